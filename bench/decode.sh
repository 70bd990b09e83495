#!/usr/bin/env bash
# Decode benchmark: a 5-second 1080p H.264 clip decoded to RGBA frames through the media engine
# against the ffmpeg command with the same thread count. THREADS and ROUNDS may be set.
set -euo pipefail
: "${BUILD:?}" "${ROOT:?}"
threads="${THREADS:-4}"
rounds="${ROUNDS:-3}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i testsrc2=size=1920x1080:rate=30:duration=5 \
  -c:v libx264 -preset veryfast -pix_fmt yuv420p -y "$work/clip.mp4"
# The ratio must clear 0.9: say so in the exit status too.
out="$("$BUILD/bin/bench_decode" "$work/clip.mp4" "$threads" "$rounds")"
echo "$out"
echo "$out" | awk '/ratio/ { for (i = 1; i <= NF; ++i) if ($i == "ratio") r = $(i + 1) } END { exit (r + 0 >= 0.9) ? 0 : 1 }' \
  || echo "decode benchmark: ratio below 0.9"
