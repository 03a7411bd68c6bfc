#!/usr/bin/env bash
# Builds the application and the programs beside it (vantle-check, ...) and starts it on the
# memorybase shipped with the project. Tests and benchmarks stay out: starting the application
# needs none of their packages.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh" run
cmake -S "$root" -B "$root/build/app" -DCMAKE_BUILD_TYPE=Release -DVANTLE_TESTS=OFF \
    -DVANTLE_BENCH=OFF -DVANTLE_FUZZ=OFF -DVANTLE_SANITIZE=OFF -DVANTLE_GUI=ON >/dev/null
# The default target of this configuration is every program the project ships.
cmake --build "$root/build/app" -j "$(nproc)"
exec "$root/build/app/qtapp/VantleApp" "$@"
