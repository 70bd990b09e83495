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

# The median of the numbers given.
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { printf "%.2f", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# rounds NAME_A COMMAND_A NAME_B COMMAND_B: with ROUNDS > 1, runs the two shell commands (each
# prints its wall seconds) one after the other ROUNDS - 1 more times, after the first round the
# caller measured as FIRST_A and FIRST_B, and prints every time, the medians and their ratio.
# On a machine whose load changes, the medians of alternating runs compare more fairly.
rounds() {
  local count="${ROUNDS:-1}" a_times=("$FIRST_A") b_times=("$FIRST_B")
  [ "$count" -gt 1 ] || return 0
  for ((r = 2; r <= count; ++r)); do
    a_times+=("$(eval "$2")")
    b_times+=("$(eval "$4")")
  done
  local ma mb
  ma=$(median "${a_times[@]}")
  mb=$(median "${b_times[@]}")
  echo "$count rounds: $1 ${a_times[*]} s (median $ma), $3 ${b_times[*]} s (median $mb)"
  echo "ratio of the medians $1/$3 $(awk -v a="$ma" -v b="$mb" 'BEGIN { printf "%.3f", a / b }')"
}
