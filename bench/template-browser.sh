#!/usr/bin/env bash
# Template browser: time to fill the motion, transition and title tabs with live previews
# (every tile hovered until its first 100x75 frame is shown) and the hover preview's frame rate,
# through the real browser and the shared frame thread; against QPainter drawing a thumbnail.
set -euo pipefail
"$BUILD/bin/bench_template-browser" "$ROOT/resources"
