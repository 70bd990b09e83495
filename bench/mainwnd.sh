#!/usr/bin/env bash
# Main window: start-up to the window shown; preview frame time and dropped frames while a
# 60 s, 12-photo slideshow with a title and music plays at 1280x720, against QPainter.
set -euo pipefail
"$BUILD/bin/bench_mainwnd" "$ROOT/tests/timeline/render-templates/"
