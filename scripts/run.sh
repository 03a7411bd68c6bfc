#!/usr/bin/env bash
# Builds VantleApp (and vantle-check) and starts it on the memorybase shipped with the project.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
cmake -S "$root" -B "$root/build/app" -DCMAKE_BUILD_TYPE=Release -DVANTLE_BENCH=OFF >/dev/null
cmake --build "$root/build/app" --target VantleApp vantle-check -j "$(nproc)"
exec "$root/build/app/qtapp/VantleApp" "$@"
