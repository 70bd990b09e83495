#!/usr/bin/env bash
# 1280x720 H.264 and 720x480 DVD MPEG-2 encoding through LMFFMovieFileOutput against the ffmpeg
# command, same frames and settings.
set -euo pipefail
: "${BUILD:?BUILD is the build folder}"
"$BUILD/bin/bench_encode" "${ENCODE_FRAMES:-240}"
"$BUILD/bin/bench_encode" "${ENCODE_FRAMES:-240}" "" dvd
