#!/usr/bin/env bash
# Per-template frame times: every shipped transition, slideshow and title style at 1280x720 on
# one core (sharpened where the timeline sharpens, pixels read out), best and median ms.
set -euo pipefail
"$BUILD/bin/bench_template-frames" "$ROOT/resources"
