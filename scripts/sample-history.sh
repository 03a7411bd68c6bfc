#!/usr/bin/env bash
# Gives a copy of the shipped memorybase a made-up year of practice, so that the
# statistics window (File -> Statistics, Ctrl+T) has something to show. The
# checkout's memorybase/ is never written. Needs only what the application needs;
# --screenshot adds Xvfb.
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

# Programs of their own, built without the tests and their packages.
if $screenshot; then
    "$root/scripts/deps.sh" screenshot
else
    "$root/scripts/deps.sh" run
fi
build="$root/build/sample"
targets=(vantle-sample-history)
$screenshot && targets+=(statistics-screenshot)
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVANTLE_TESTS=OFF -DVANTLE_BENCH=OFF \
    -DVANTLE_FUZZ=OFF >/dev/null
cmake --build "$build" --target "${targets[@]}" -j "$(nproc)" >/dev/null
cp -R "$root/memorybase" "$copy"
"$build/review/vantle-sample-history" "$copy" >&2
if $screenshot; then
    xvfb-run -a -s "-screen 0 1280x1024x24" \
        "$build/qtapp/statistics-screenshot" "$copy" "$root/docs/statistics.png"
    echo "docs/statistics.png refreshed" >&2
fi
echo "$copy"
