#!/usr/bin/env bash
# Installs what is needed, builds, installs into build/install and starts the program.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${KORVANE_BUILD_DIR:-$root/build}"
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh"
cmake --install "$build" --prefix "$build/install" >/dev/null
exec "$build/install/bin/KorvaneStudio" "$@"
