#!/usr/bin/env bash
# Composition renderer: ms per frame on one core for a dissolve, a page curl, a 4-photo
# slideshow frame and a title at 1280x720, and browser previews at 100x75, against QPainter.
set -euo pipefail
"$BUILD/bin/bench_composition" "$ROOT/tests/platform/compositions"
