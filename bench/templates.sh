#!/usr/bin/env bash
# Template renderers: ms per frame on one core for a dissolve, a page curl, a 4-photo slideshow
# frame and a title at 1280x720 (sharpening and reading the pixels included), and browser
# previews at 100x75, with the shipped templates; against QPainter drawing a dissolve.
set -euo pipefail
"$BUILD/bin/bench_templates" "$ROOT/resources" "$ROOT/tests/platform/compositions"
