#!/usr/bin/env bash
# DVD export benchmark, all in one run on this machine:
#   export     a slideshow of PHOTOS generated photos (1600x1200 JPEGs; each slot lasts as its
#              templates say, 6 s with the dissolve, so 100 photos make about 10 minutes) with
#              music, through slideshow-export --dvd ntsc --aspect 4:3 --no-menu
#              --dvd-output iso: the timeline rendered and encoded to MPEG-2/AC-3, then
#              dvdauthor and mkisofs through the DVD workflow;
#   reference  the same number of 720x480 frames of a generated picture (ffmpeg's lavfi
#              testsrc2) and as long a tone, encoded by `ffmpeg -target ntsc-dvd`, then
#              dvdauthor and mkisofs -dvd-video, as a shell pipeline would make the same ISO
#              (video at the export's 8000 kbit/s).
# The reference renders no slideshow (it encodes a synthetic source), so it is the floor of
# what the pipeline costs. No menu on either side. Target: export <= 1.2 x reference.
# Set PHOTOS to change the length (e.g. PHOTOS=20 for a 2-minute run).
set -euo pipefail
: "${BUILD:?BUILD is the build folder}" "${ROOT:?ROOT is the source folder}"
photos="${PHOTOS:-100}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# shellcheck source=common/lib.sh
source "$ROOT/bench/common/lib.sh"
find_exporter

for tool in ffmpeg dvdauthor mkisofs; do
  command -v "$tool" >/dev/null || { echo "dvd-export: $tool is missing" >&2; exit 1; }
done

# Wall seconds of a command.
measure() { timed "%e" "$@"; }

echo "making $photos photos of 1600x1200 and the music"
ff -f lavfi -i "testsrc2=size=1600x1200:rate=1:duration=$photos" -q:v 3 "$work/photo%03d.jpg"
ff -f lavfi -i "sine=frequency=330:duration=60" -ac 2 "$work/music.wav"
list=("$work"/photo*.jpg)

# --- the export ---------------------------------------------------------------------------------
export_s=$(measure "$exporter" --dvd ntsc --aspect 4:3 --no-menu --dvd-output iso --dvd-name Benchmark \
  --music "$work/music.wav" --out "$work/export.iso" "${list[@]}")
seconds=$(sed -n 's/.*slots, \([0-9.]*\) s at.*/\1/p' "$work/stderr.txt" | head -1)
frames=$(awk -v s="$seconds" 'BEGIN { printf "%d", s * 30000 / 1001 + 0.5 }')
echo "export: ${export_s} s for ${seconds} s of slideshow ($frames frames), ISO $(stat -c %s "$work/export.iso") bytes"

# --- the reference pipeline ---------------------------------------------------------------------
reference() {
  ffmpeg -nostdin -hide_banner -loglevel error -y \
    -f lavfi -i "testsrc2=size=720x480:rate=30000/1001" -f lavfi -i "sine=frequency=330:sample_rate=48000" \
    -frames:v "$frames" -t "$seconds" -target ntsc-dvd -b:v 8000k -aspect 4:3 "$work/ref.mpg"
  VIDEO_FORMAT=NTSC dvdauthor -o "$work/ref" -t "$work/ref.mpg"
  VIDEO_FORMAT=NTSC dvdauthor -o "$work/ref" -T
  mkisofs -quiet -dvd-video -V Benchmark -o "$work/ref.iso" "$work/ref"
}
export -f reference
export work frames seconds
reference_s=$(measure bash -c reference)
echo "reference (ffmpeg -target ntsc-dvd + dvdauthor + mkisofs): ${reference_s} s, ISO $(stat -c %s "$work/ref.iso") bytes"

ratio=$(awk -v e="$export_s" -v r="$reference_s" 'BEGIN { printf "%.3f", e / r }')
echo "ratio export/reference $ratio (target <= 1.2)"
