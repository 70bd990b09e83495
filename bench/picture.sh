#!/usr/bin/env bash
# Picture layer: ms per 1280x720 frame on one core and all cores, against QPainter's scaling.
set -euo pipefail
"$BUILD/bin/bench_picture"
