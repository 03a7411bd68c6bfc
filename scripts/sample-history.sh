#!/usr/bin/env bash
# Gives a copy of the shipped memorybase a made-up year of practice, so that the
# statistics window (File -> Statistics, Ctrl+T) has something to show. The
# checkout's memorybase/ is never written.
#   scripts/sample-history.sh [FOLDER]      copies memorybase/ into FOLDER (default: a new
#                                           temporary folder) and prints the copy's path
#   scripts/sample-history.sh --screenshot  also refreshes docs/statistics.png from such a copy
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
screenshot=false
if [[ ${1:-} == --screenshot ]]; then
    screenshot=true
    shift
fi
target=${1:-$(mktemp -d)}
mkdir -p "$target"
target=$(cd "$target" && pwd)
case "$target/" in
"$root/memorybase/"*)
    echo "sample-history.sh: $target lies in the shipped memorybase; choose another folder" >&2
    exit 2
    ;;
esac
copy="$target/memorybase"
if [[ -e $copy ]]; then
    echo "sample-history.sh: $copy exists already" >&2
    exit 2
fi

# The generator and the picture are built beside the tests, which need their packages.
"$root/scripts/deps.sh" test
build="$root/build/sample"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVANTLE_BENCH=OFF >/dev/null
cmake --build "$build" --target statistics_sample statistics_screenshot -j "$(nproc)" >/dev/null
cp -R "$root/memorybase" "$copy"
"$build/tests/gui/statistics/statistics_sample" "$copy" >&2
if $screenshot; then
    xvfb-run -a -s "-screen 0 1280x1024x24" \
        "$build/tests/gui/statistics/statistics_screenshot" "$copy" "$root/docs/statistics.png"
    echo "docs/statistics.png refreshed" >&2
fi
echo "$copy"
