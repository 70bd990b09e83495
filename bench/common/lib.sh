# Shell helpers shared by the export benchmark scripts; sourced, with BUILD, ROOT and work set.
# (Kept under bench/common/ so that scripts/bench.sh does not run it as a benchmark.)

# Sets `exporter` to the slideshow-export driver. The driver is a test tool; a benchmark build
# without tests builds it in a folder of its own.
find_exporter() {
  exporter="$BUILD/bin/slideshow-export"
  if [ ! -x "$exporter" ]; then
    local tools="${KORVANE_BENCH_TOOLS_DIR:-$ROOT/build-bench-tools}"
    [ -f "$tools/build.ninja" ] || cmake -S "$ROOT" -B "$tools" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$tools" -j4 --target slideshow-export QTMovieHelperTask >/dev/null
    exporter="$tools/bin/slideshow-export"
    export KORVANE_HELPER_DIR="$tools/bin"
  fi
  export KORVANE_RESOURCE_DIR="${KORVANE_RESOURCE_DIR:-$ROOT/resources}" QT_QPA_PLATFORM=offscreen
}

ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }

# Runs a command with its output dropped and prints /usr/bin/time's figures in FORMAT
# (e.g. "%e" for wall seconds); on failure the command's error output goes to stderr. The
# command's error output stays in "$work/stderr.txt" for the caller to read.
timed() {
  local format="$1"
  shift
  /usr/bin/time -f "$format" -o "$work/time.txt" "$@" >/dev/null 2>"$work/stderr.txt" \
    || { cat "$work/stderr.txt" >&2; return 1; }
  cat "$work/time.txt"
}
