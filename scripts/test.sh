#!/usr/bin/env bash
# Installs what is needed, builds, starts the private servers the tests use and runs every test.
# Extra arguments go to ctest.
#
# Servers, each started only when its tool is installed (tests that need a missing one skip):
#   - a private PulseAudio with the null sink "korvane_null" and the input "korvane_mic", a
#     microphone that hears what the sink plays (PULSE_SERVER), for the sound tests;
#   - a private X server (KORVANE_TEST_DISPLAY) for the window and capture tests that run inside
#     the test programs; it has no window manager, since the capture tests place windows exactly.
# The user-road tests (tests/roads) start their own X server, window manager, session bus and
# accessibility bus each, so they run side by side; they share the sound server.
# Nothing of the caller's session is used: its display, sound server and buses stay untouched.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${KORVANE_BUILD_DIR:-$root/build}"
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh"

runtime="$(mktemp -d /tmp/korvane-test-XXXXXX)"
chmod 700 "$runtime"
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" >/dev/null 2>&1 || true; done
  for pid in "${pids[@]}"; do
    for _ in 1 2 3 4 5 6 7 8 9 10; do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
    kill -9 "$pid" >/dev/null 2>&1 || true
  done
  rm -rf "$runtime"
}
trap cleanup EXIT
unset DISPLAY WAYLAND_DISPLAY PULSE_SERVER DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS
export XDG_RUNTIME_DIR="$runtime"

# The sound server runs as whoever runs the tests (root included), keeps its socket, cookie and
# state in the private runtime folder and lets only local clients in (the folder is 0700).
start_sound() {
  command -v pulseaudio >/dev/null || { echo "test: no pulseaudio; sound tests will skip"; return; }
  export PULSE_RUNTIME_PATH="$runtime/pulse"
  if HOME="$runtime" XDG_CONFIG_HOME="$runtime/config" timeout 30 \
       pulseaudio --daemonize=yes --exit-idle-time=-1 --disallow-exit --system=false -n \
       --use-pid-file=yes --log-level=error \
       --load="module-null-sink sink_name=korvane_null" \
       --load="module-remap-source master=korvane_null.monitor source_name=korvane_mic" \
       --load="module-native-protocol-unix auth-anonymous=1" </dev/null >"$runtime/pulse.log" 2>&1 \
     && [ -S "$PULSE_RUNTIME_PATH/native" ]; then
    pids+=("$(cat "$PULSE_RUNTIME_PATH/pid" 2>/dev/null || true)")
    export PULSE_SERVER="unix:$PULSE_RUNTIME_PATH/native"
    if timeout 10 pactl info >/dev/null 2>&1; then
      echo "test: private sound server on $PULSE_SERVER (sink korvane_null)"
      return
    fi
  fi
  echo "test: the private sound server did not start; sound tests will skip"
  cat "$runtime/pulse.log" || true
  unset PULSE_SERVER
}

# The X server picks a free display itself (-displayfd), so several runs can share a machine.
start_x() {
  command -v Xvfb >/dev/null || { echo "test: no Xvfb; X server tests will skip"; return; }
  mkfifo "$runtime/displayfd"
  exec {fd}<>"$runtime/displayfd"
  Xvfb -displayfd "$fd" -screen 0 1920x1080x24 -nolisten tcp -noreset >"$runtime/xvfb.log" 2>&1 &
  pids+=("$!")
  local number=""
  read -r -t 20 number <&"$fd" || true
  exec {fd}>&-
  if [ -z "$number" ]; then
    echo "test: the X server did not start; X server tests will skip"
    return
  fi
  export KORVANE_TEST_DISPLAY=":$number"
  echo "test: private X server on :$number"
}

start_sound
start_x
cd "$build"
status=0
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$(nproc)" "$@" || status=$?
echo "test: user-road screenshots are in $build/road-artifacts"
exit "$status"
