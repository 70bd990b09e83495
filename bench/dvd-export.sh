#!/usr/bin/env bash
# DVD export benchmark, all in one run on this machine:
#   export     a slideshow of PHOTOS generated photos (1600x1200 JPEGs; each slot lasts as its
#              templates say, 6 s with the dissolve, so 100 photos make about 10 minutes) with
#              music, through slideshow-export --dvd ntsc --aspect 4:3 --no-menu
#              --dvd-output iso: the timeline rendered and encoded to MPEG-2/AC-3, then
#              dvdauthor and mkisofs through the DVD workflow;
#   reference  the same frames (the export's title read back from its ISO and stored as raw
#              720x480 video beforehand, untimed) and as long a tone, encoded by
#              `ffmpeg -target ntsc-dvd`, then dvdauthor and mkisofs -dvd-video, as a shell
#              pipeline would make the same ISO from frames it already had (video at the
#              export's 8000 kbit/s).
# No menu on either side. Target: export <= 1.2 x reference. SYNTHETIC=1 adds the earlier
# reference that encodes a generated picture (ffmpeg's testsrc2) instead of the same frames.
# Set PHOTOS to change the length (e.g. PHOTOS=20 for a 2-minute run), and ROUNDS (e.g. 3) to add
# rounds of the export and the reference, alternating, compared by their medians.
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

# --- the same frames, as raw video ----------------------------------------------------------------
# The title's VOB files, joined in order, decoded once to raw frames that the reference reads.
mapfile -t vobs < <(isoinfo -i "$work/export.iso" -f | grep -E '^/VIDEO_TS/VTS_01_[1-9]\.VOB' | sed 's/;1$//' | sort)
[ ${#vobs[@]} -gt 0 ] || { echo "dvd-export: the ISO holds no title" >&2; exit 1; }
for vob in "${vobs[@]}"; do isoinfo -i "$work/export.iso" -x "$vob;1"; done >"$work/title.vob"
ff -i "$work/title.vob" -map 0:v:0 -frames:v "$frames" -f rawvideo -pix_fmt yuv420p "$work/frames.yuv"
rm -f "$work/title.vob"
raw_frames=$(( $(stat -c %s "$work/frames.yuv") / (720 * 480 * 3 / 2) ))
echo "read back $raw_frames frames of the export"

# --- the reference pipeline ---------------------------------------------------------------------
# reference NAME [ENCODER OPTIONS...]: the pipeline into "$work/NAME.iso".
reference() {
  local name="$1"
  shift
  rm -rf "${work:?}/$name" "$work/$name.mpg" "$work/$name.iso"
  ffmpeg -nostdin -hide_banner -loglevel error -y \
    -f rawvideo -pix_fmt yuv420p -video_size 720x480 -framerate 30000/1001 -i "$work/frames.yuv" \
    -f lavfi -i "sine=frequency=330:sample_rate=48000" \
    -t "$seconds" -target ntsc-dvd -b:v 8000k -aspect 4:3 "$@" "$work/$name.mpg"
  VIDEO_FORMAT=NTSC dvdauthor -o "$work/$name" -t "$work/$name.mpg"
  VIDEO_FORMAT=NTSC dvdauthor -o "$work/$name" -T
  mkisofs -quiet -dvd-video -V Benchmark -o "$work/$name.iso" "$work/$name"
}
synthetic() {
  ffmpeg -nostdin -hide_banner -loglevel error -y \
    -f lavfi -i "testsrc2=size=720x480:rate=30000/1001" -f lavfi -i "sine=frequency=330:sample_rate=48000" \
    -frames:v "$frames" -t "$seconds" -target ntsc-dvd -b:v 8000k -aspect 4:3 "$work/syn.mpg"
  VIDEO_FORMAT=NTSC dvdauthor -o "$work/syn" -t "$work/syn.mpg"
  VIDEO_FORMAT=NTSC dvdauthor -o "$work/syn" -T
  mkisofs -quiet -dvd-video -V Benchmark -o "$work/syn.iso" "$work/syn"
}
export -f reference synthetic
export work frames seconds
reference_s=$(measure bash -c 'reference ref')
echo "reference, same frames (ffmpeg -target ntsc-dvd + dvdauthor + mkisofs): ${reference_s} s, ISO $(stat -c %s "$work/ref.iso") bytes"
ratio=$(awk -v e="$export_s" -v r="$reference_s" 'BEGIN { printf "%.3f", e / r }')
echo "ratio export/reference $ratio (target <= 1.2)"
# More rounds of the export and of the reference, alternating, with ROUNDS > 1.
export_once() {
  rm -f "$work/export.iso"
  measure "$exporter" --dvd ntsc --aspect 4:3 --no-menu --dvd-output iso --dvd-name Benchmark \
    --music "$work/music.wav" --out "$work/export.iso" "${list[@]}"
}
FIRST_A="$export_s" FIRST_B="$reference_s" rounds export export_once reference "measure bash -c 'reference ref'"
# The export's encoder makes constant-rate MPEG-2 with rate-distortion macroblock decisions;
# the same pipeline with those settings shows what the rest of the export costs. (The rates need
# the stream specifier: -target sets its own with one, and those outrank a bare -minrate, which
# would leave the video at -target's variable rate, far below 8000k on these frames.)
matched_s=$(measure bash -c 'reference matched -mbd rd -minrate:v 8000k -maxrate:v 8000k')
echo "reference with the export's encoder settings (-mbd rd, constant 8000k): ${matched_s} s, ISO $(stat -c %s "$work/matched.iso") bytes"
echo "ratio export/matched reference $(awk -v e="$export_s" -v r="$matched_s" 'BEGIN { printf "%.3f", e / r }')"
if [ "${SYNTHETIC:-0}" = 1 ]; then
  synthetic_s=$(measure bash -c synthetic)
  echo "synthetic reference (testsrc2): ${synthetic_s} s; ratio $(awk -v e="$export_s" -v r="$synthetic_s" 'BEGIN { printf "%.3f", e / r }')"
fi
