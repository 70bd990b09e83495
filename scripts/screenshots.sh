#!/usr/bin/env bash
# Regenerates the window screenshots in docs/screenshots from the screenshot tests, and those of
# docs/screenshots/roads from the user-road tests (the real program under a private X server).
# Usage: scripts/screenshots.sh
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${KORVANE_BUILD_DIR:-$root/build}"
[ -f "$build/build.ninja" ] || cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# Every window test folder renders its own screenshots (ScreenshotTest.*).
for suite in shell editor inspector capture; do
  [ -d "$root/tests/$suite" ] || continue
  cmake --build "$build" --target "test_$suite"
  QT_QPA_PLATFORM=offscreen KORVANE_UPDATE_SCREENSHOTS=1 KORVANE_SOURCE_DIR="$root" \
    "$build/tests/test_$suite" --gtest_filter='ScreenshotTest.*'
done
# The user roads keep pictures of the real program's windows on their way (tests/roads).
cmake --build "$build"
(cd "$build" && ctest -R '^road\.' --output-on-failure) || echo "screenshots: some roads failed; their pictures may be missing"
mkdir -p "$root/docs/screenshots/roads"
for kept in "$build"/road-artifacts/*/kept/*.png; do
  [ -e "$kept" ] && cp "$kept" "$root/docs/screenshots/roads/"
done
