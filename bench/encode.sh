#!/usr/bin/env bash
# 1280x720 H.264 encoding through LMFFMovieFileOutput against the ffmpeg command, same frames.
set -euo pipefail
: "${BUILD:?BUILD is the build folder}"
"$BUILD/bin/bench_encode" "${ENCODE_FRAMES:-240}"
