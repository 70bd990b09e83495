#!/usr/bin/env bash
# Export benchmark, all in one run on this machine:
#   export  a 12-photo slideshow (4000x3000 JPEGs, a motion, a transition, a title, music)
#           at 1280x720, 30 fps, through slideshow-export (the timeline converter);
#   (a)     the ffmpeg command encoding the same number of frames of generated video with
#           -preset fast -profile:v main -g 12 at the same bit rate: the limit;
#   (b)     the same slideshow made by the ffmpeg command's zoompan and xfade filters.
# Each photo slot lasts as its templates say (5 s of motion after a 1 s dissolve), so 12 photos
# make 72 s; (a) and (b) are given the same number of frames and the same length.
# (a') encodes the export's own frames (read back from it) the same way, for pictures as hard to
# encode as the export's. Targets: export <= 1.18 x (a), export faster than (b). Then the peak
# memory of an export of MEMORY_PHOTOS photos of 24 megapixels (100 by default, at 10 fps to keep
# it short; 0 skips), target <= 1.5 GB. Set EXPORT_PHOTOS, BITRATE, MEMORY_PHOTOS to change the runs,
# and ROUNDS (e.g. 5) to add rounds of the export and (a), alternating, compared by their medians.
set -euo pipefail
: "${BUILD:?BUILD is the build folder}" "${ROOT:?ROOT is the source folder}"
photos="${EXPORT_PHOTOS:-12}"
bitrate="${BITRATE:-8000}"
memory_photos="${MEMORY_PHOTOS:-100}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# shellcheck source=common/lib.sh
source "$ROOT/bench/common/lib.sh"
find_exporter

# Wall seconds and peak resident kilobytes of a command: "SECONDS KB".
measure() { timed "%e %M" "$@"; }

echo "making $photos photos of 4000x3000 and the music"
ff -f lavfi -i "testsrc2=size=4000x3000:rate=1:duration=$photos" -q:v 3 "$work/photo%03d.jpg"
ff -f lavfi -i "sine=frequency=330:duration=25" -ac 2 "$work/music.wav"
list=("$work"/photo*.jpg)

# --- the export -------------------------------------------------------------------------------
read -r export_s export_kb < <(measure "$exporter" --size 1280x720 --fps 30 --bitrate "$bitrate" \
  --motion ZoomIn --transition Dissolve --title "Benchmark@1-5" --music "$work/music.wav" \
  --out "$work/export.mov" "${list[@]}")
frames="$(ffprobe -v error -select_streams v:0 -count_packets -show_entries stream=nb_read_packets -of csv=p=0 "$work/export.mov")"
length="$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$work/export.mov")"
echo "export: ${export_s} s for $frames frames (${length} s of movie), peak ${export_kb} KB"

# --- (a) encoding the same frames, the limit ---------------------------------------------------
read -r encode_s _ < <(measure ffmpeg -nostdin -hide_banner -loglevel error -y \
  -f lavfi -i "testsrc2=size=1280x720:rate=30" -frames:v "$frames" \
  -c:v libx264 -preset fast -profile:v main -g 12 -b:v "${bitrate}k" -pix_fmt yuv420p "$work/encode.mp4")
echo "(a) ffmpeg encode of $frames frames: ${encode_s} s"

# --- (a') the export's own frames, read back and stored raw beforehand (untimed), encoded the
# same way: the same limit for pictures as hard to encode as the export's --------------------------
ff -i "$work/export.mov" -map 0:v:0 -f rawvideo -pix_fmt yuv420p "$work/frames.yuv"
read -r same_s _ < <(measure ffmpeg -nostdin -hide_banner -loglevel error -y \
  -f rawvideo -pix_fmt yuv420p -video_size 1280x720 -framerate 30 -i "$work/frames.yuv" \
  -c:v libx264 -preset fast -profile:v main -g 12 -b:v "${bitrate}k" -pix_fmt yuv420p "$work/same.mp4")
rm -f "$work/frames.yuv"
echo "(a') ffmpeg encode of the export's own $frames frames: ${same_s} s"

# --- (b) the ffmpeg command's zoompan + xfade slideshow -------------------------------------------
per=$(awk -v l="$length" -v n="$photos" 'BEGIN { printf "%.3f", (l + (n - 1)) / n }') # each photo's seconds, 1 s fades
zoom_frames=$(awk -v p="$per" 'BEGIN { printf "%d", p * 30 + 0.5 }')
inputs=()
graph=""
for i in "${!list[@]}"; do
  inputs+=(-i "${list[$i]}")
  graph+="[$i:v]scale=2560:-2,zoompan=z='min(zoom+0.0015,1.5)':x='iw/2-(iw/zoom/2)':y='ih/2-(ih/zoom/2)':d=$zoom_frames:s=1280x720:fps=30,setsar=1,format=yuv420p[v$i];"
done
prev="v0"
for ((i = 1; i < ${#list[@]}; ++i)); do
  offset=$(awk -v p="$per" -v i="$i" 'BEGIN { printf "%.3f", i * (p - 1) }')
  graph+="[$prev][v$i]xfade=transition=fade:duration=1:offset=$offset[x$i];"
  prev="x$i"
done
graph="${graph%;}"
read -r filters_s _ < <(measure ffmpeg -nostdin -hide_banner -loglevel error -y "${inputs[@]}" \
  -stream_loop -1 -i "$work/music.wav" -filter_complex "$graph" -map "[$prev]" -map "${#list[@]}:a" -shortest \
  -c:v libx264 -preset fast -profile:v main -g 12 -b:v "${bitrate}k" -pix_fmt yuv420p -c:a aac "$work/filters.mp4")
echo "(b) ffmpeg zoompan + xfade slideshow: ${filters_s} s"

# More rounds of the export and of (a), alternating, with ROUNDS > 1.
export_once() {
  rm -f "$work/export.mov"
  measure "$exporter" --size 1280x720 --fps 30 --bitrate "$bitrate" --motion ZoomIn --transition Dissolve \
    --title "Benchmark@1-5" --music "$work/music.wav" --out "$work/export.mov" "${list[@]}" | cut -d' ' -f1
}
encode_once() {
  measure ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "testsrc2=size=1280x720:rate=30" \
    -frames:v "$frames" -c:v libx264 -preset fast -profile:v main -g 12 -b:v "${bitrate}k" -pix_fmt yuv420p \
    "$work/encode.mp4" | cut -d' ' -f1
}
FIRST_A="$export_s" FIRST_B="$encode_s" rounds export export_once "(a)" encode_once

ratio_a=$(awk -v e="$export_s" -v a="$encode_s" 'BEGIN { printf "%.3f", e / a }')
ratio_b=$(awk -v e="$export_s" -v b="$filters_s" 'BEGIN { printf "%.3f", e / b }')
echo "ratio export/(a) $ratio_a (target <= 1.18)"
echo "ratio export/(a') $(awk -v e="$export_s" -v a="$same_s" 'BEGIN { printf "%.3f", e / a }')"
echo "ratio export/(b) $ratio_b (target < 1)"

# --- peak memory with many large photos --------------------------------------------------------
if [ "$memory_photos" -gt 0 ]; then
  echo "making $memory_photos photos of 6000x4000"
  rm -f "$work"/photo*.jpg "$work"/*.mov "$work"/*.mp4
  ff -f lavfi -i "testsrc2=size=6000x4000:rate=1:duration=$memory_photos" -q:v 5 "$work/big%03d.jpg"
  read -r memory_s memory_kb < <(measure "$exporter" --size 1280x720 --fps 10 --bitrate "$bitrate" \
    --motion ZoomIn --transition Dissolve --title "Memory@1-5" --music "$work/music.wav" \
    --out "$work/memory.mov" "$work"/big*.jpg)
  memory_mb=$(awk -v k="$memory_kb" 'BEGIN { printf "%.0f", k / 1024 }')
  echo "peak memory, $memory_photos photos of 24 MP: ${memory_mb} MB in ${memory_s} s (target <= 1536 MB)"
fi
