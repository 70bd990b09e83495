#!/usr/bin/env bash
# Timeline player: median and 95th-percentile ms per 1280x720 timeline frame (motion,
# transition, slideshow, title over all) on one core and on all cores, against QPainter.
set -euo pipefail
"$BUILD/bin/bench_timeline" "$ROOT/tests/timeline/render-templates/"
