#!/usr/bin/env bash
# Screen capture at 1920x1080, 30 fps into H.264: ScreenRecorder against the ffmpeg command's
# x11grab on the same private X server, same picture, length, codec, bit rate and group of
# pictures (12, as every movie the media engine writes). Prints CPU per frame, frames dropped
# and the ratio of CPU per frame; then the same against x11grab with the encoder's default group
# of pictures (250), the reference of earlier notes. CAPTURE_SECONDS sets the length (10);
# CAPTURE_DISPLAYS the display numbers to try for the private X server ("160 199", first and last).
set -euo pipefail
: "${BUILD:?BUILD is the build folder}"
seconds="${CAPTURE_SECONDS:-10}"
work="$(mktemp -d)"
xvfb_pid=""
cleanup() { [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
read -r first_display last_display <<<"${CAPTURE_DISPLAYS:-160 199}"
for n in $(seq "$first_display" "$last_display"); do
  [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
  # -noreset: the root keeps the picture bench_capture paints after it leaves, so that ffmpeg
  # records the same picture (a server reset would bring back the default pattern).
  Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp -noreset >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 1 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
  export DISPLAY=":$n"
  break
done
[ -n "$xvfb_pid" ] || { echo "capture: no free display for Xvfb" >&2; exit 1; }

out="$("$BUILD/bin/bench_capture" "$seconds" "$work/korvane.mov")"
echo "$out" | head -1
ours="$(echo "$out" | awk '/^KORVANE_CPU_PER_FRAME/ {print $2}')"

expected=$(awk -v s="$seconds" 'BEGIN {printf "%d", s * 30 + 0.5}')
# x11grab with the given extra encoder options; prints its CPU per frame.
x11grab() {
  /usr/bin/time -f "%U %S" -o "$work/time.txt" ffmpeg -nostdin -hide_banner -loglevel error -y \
    -f x11grab -framerate 30 -video_size 1920x1080 -draw_mouse 1 -i "$DISPLAY" -t "$seconds" \
    -c:v libx264 -preset fast -profile:v main -pix_fmt yuv420p -b:v 8M "$@" "$work/ffmpeg.mov"
  local cpu frames
  cpu="$(awk '{print ($1 + $2) * 1000}' "$work/time.txt")"
  frames="$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$work/ffmpeg.mov")"
  echo "ffmpeg x11grab $*: $frames frames of $expected ($((expected > frames ? expected - frames : 0)) dropped), CPU $(awk -v c="$cpu" -v f="$frames" 'BEGIN {printf "%.2f", c / f}') ms/frame" >&2
  awk -v c="$cpu" -v f="$frames" 'BEGIN {printf "%.2f", c / f}'
}
theirs="$(x11grab -g 12)"
awk -v a="$ours" -v b="$theirs" 'BEGIN {printf "ratio: %.2f x the CPU per frame of ffmpeg x11grab (same group of pictures)\n", a / b}'
default_gop="$(x11grab)"
awk -v a="$ours" -v b="$default_gop" 'BEGIN {printf "ratio against the default group of pictures: %.2f\n", a / b}'
