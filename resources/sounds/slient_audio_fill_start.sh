#!/usr/bin/env bash
# Remakes slient_audio_fill_start.wav: 0.1 s of digital silence, 16-bit stereo at 44100 Hz.
# The export joins it at time 0, so the joined sound always begins at the timeline's start.
set -euo pipefail
cd "$(dirname "$0")"
ffmpeg -hide_banner -loglevel error -y -f lavfi -i anullsrc=r=44100:cl=stereo -t 0.1 \
  -c:a pcm_s16le -map_metadata -1 -fflags +bitexact -flags:a +bitexact slient_audio_fill_start.wav
