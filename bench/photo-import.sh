#!/usr/bin/env bash
# Photo import: 100 photos of 24 MP onto the photo track, per photo and the main thread's
# longest stall; against Qt decoding one such photo.
set -euo pipefail
"$BUILD/bin/bench_photo-import" "$ROOT/resources"
