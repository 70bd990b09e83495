#!/usr/bin/env bash
# Builds the benchmarks and runs each of them; every one prints its ratio against a reference
# measured in the same run. Name benchmarks to run only those.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${KORVANE_BENCH_BUILD_DIR:-$root/build-bench}"
bash "$root/scripts/install-deps.sh"
KORVANE_BUILD_DIR="$build" bash "$root/scripts/build.sh" -DCMAKE_BUILD_TYPE=Release -DKORVANE_BUILD_BENCH=ON -DKORVANE_BUILD_TESTS=OFF
export KORVANE_RESOURCE_DIR="$root/resources" KORVANE_HELPER_DIR="$build/bin" QT_QPA_PLATFORM=offscreen
wanted=("$@")
for script in "$root"/bench/*.sh; do
  [ -e "$script" ] || continue
  name="$(basename "$script" .sh)"
  if [ ${#wanted[@]} -gt 0 ] && [[ ! " ${wanted[*]} " == *" $name "* ]]; then continue; fi
  echo "== $name"
  BUILD="$build" ROOT="$root" bash "$script"
done
