#!/usr/bin/env bash
# Builds the timeline, editor and capture tests with ThreadSanitizer (into build-tsan, or
# $KORVANE_BUILD_DIR) and runs the stress tests under it: the players', render controllers' and
# photo track's (the frame thread renders while the main thread edits and deletes) and the
# recorders' (stop and destruction while the capture call-back or the capture loop runs). Fails
# on the first report. Slow (minutes); for
# developers, not part of CI. Extra arguments go to the test program (e.g. --gtest_repeat=5).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${KORVANE_BUILD_DIR:-$root/build-tsan}"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVANE_TSAN=ON >/dev/null
else
  cmake "$build" -DKORVANE_TSAN=ON >/dev/null
fi
cmake --build "$build" --target test_timeline test_editor test_capture -j4

tests='PlayControl.*:PreviewMotionControl.*:GoldenTimeline.*:UnionRenderController.*'
tests+=':TextRenderController.*:SlideshowRenderController.*:MotionRenderer.*:SlideshowBackground.*'
export QT_QPA_PLATFORM=offscreen
# tests/tsan.supp ignores only Qt's own internal handovers (see the comments there).
# die_after_fork=0: the capture tests read their movies back with ffprobe (a fork after threads).
# A report ends the program with status 66.
export TSAN_OPTIONS="suppressions=$root/tests/tsan.supp halt_on_error=1 exitcode=66 second_deadlock_stack=1 die_after_fork=0"
"$build/tests/test_timeline" --gtest_filter="$tests" "$@"
# The photo track edited on the main thread while the frame thread reads it.
"$build/tests/test_editor" --gtest_filter='PhotoTrackThread*' "$@"
"$build/tests/test_capture" --gtest_filter='AudioRecorder.StopDuringCallbacksIsClean:MovieGenerator*' "$@"
# The screen recorder's cases run only with a test X server (KORVANE_TEST_DISPLAY). Under the
# sanitizer's slowdown the capture cannot keep 30 frames a second, so their frame counts fail;
# only a report (status 66) counts here.
status=0
"$build/tests/test_capture" --gtest_filter='ScreenRecorder.*' "$@" || status=$?
if [ "$status" -eq 66 ]; then
  exit 66
fi
echo "tsan: no ThreadSanitizer report"
