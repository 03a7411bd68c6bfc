#!/usr/bin/env bash
# Builds and runs every test: once as a normal build, once under AddressSanitizer
# and UndefinedBehaviorSanitizer, and the fuzz targets over their corpora.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh" test
jobs=$(nproc)

# fsrs-rs's Node binding, the reference the figures and the fit are compared
# with, goes into the build folder, never the checkout. Without Node 20 or
# later, or when it cannot be installed, those tests skip and say why.
install_reference() {
    local into="$1/reference"
    local lock="$root/tests/reference/package-lock.json"
    if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
        echo "No Node and npm on PATH: the comparison with fsrs-rs will be skipped"
        return 0
    fi
    local major
    major=$(node -p 'process.versions.node.split(".")[0]' 2>/dev/null || echo 0)
    if ((major < 20)); then
        echo "Node $(node --version) is older than 20: the comparison with fsrs-rs will be skipped"
        return 0
    fi
    mkdir -p "$into"
    if cmp -s "$lock" "$into/package-lock.json" &&
        [[ -f $into/node_modules/@open-spaced-repetition/binding/package.json ]]; then
        return 0
    fi
    cp "$root/tests/reference/package.json" "$lock" "$into/"
    # npm ci refuses this lock: the package names builds for other platforms
    # that the registry lacks at this version, so no lock can list them; npm
    # install keeps to the lock's versions and checksums all the same.
    if ! (cd "$into" && { npm ci --no-audit --no-fund --loglevel=error >/dev/null 2>&1 ||
        npm install --no-save --no-audit --no-fund --loglevel=error >/dev/null; }); then
        rm -f "$into/package-lock.json"
        echo "fsrs-rs's binding could not be installed: the comparison with it will be skipped"
    fi
}

echo "== Tests =="
cmake -S "$root" -B "$root/build/test" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
install_reference "$root/build/test"
cmake --build "$root/build/test" -j "$jobs"
ctest --test-dir "$root/build/test" --output-on-failure -j "$jobs"

echo "== Tests under AddressSanitizer and UndefinedBehaviorSanitizer =="
cmake -S "$root" -B "$root/build/asan" -DCMAKE_BUILD_TYPE=Debug -DVANTLE_SANITIZE=ON >/dev/null
install_reference "$root/build/asan"
cmake --build "$root/build/asan" -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
LSAN_OPTIONS=suppressions="$root/tests/lsan.supp" \
    ctest --test-dir "$root/build/asan" --output-on-failure -j "$jobs"

echo "== Fuzz targets: each one's corpus, then a short run =="
CC=clang CXX=clang++ cmake -S "$root" -B "$root/build/fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVANTLE_FUZZ=ON -DVANTLE_GUI=OFF >/dev/null
cmake --build "$root/build/fuzz" -j "$jobs"
artifacts="$root/build/fuzz/artifacts"
found=$(mktemp -d)
trap 'rm -rf "$found"' EXIT
mkdir -p "$artifacts"
# target, corpus, dictionary ("-" for none), longest input, seconds of the
# timed run; the carry rule's target splits each question file into a before
# and an after, the seen files' one reads the stores of what was seen, the
# parameters' one the parameters files.
while read -r target corpus dictionary longest seconds; do
    fuzzer="$root/build/fuzz/fuzz/$target"
    words=()
    if [[ $dictionary != - ]]; then
        words=(-dict="$root/fuzz/$dictionary")
    fi
    mkdir -p "$found/$target"
    "$fuzzer" -artifact_prefix="$artifacts/" "$root"/fuzz/"$corpus"/*
    "$fuzzer" "${words[@]}" -max_len="$longest" -timeout=10 -rss_limit_mb=2048 \
        -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$artifacts/" \
        "$found/$target" "$root/fuzz/$corpus"
done <<'TARGETS'
transpile_fuzz corpus krel.dict 4096 20
carry_fuzz corpus krel.dict 8192 10
seenFiles_fuzz seenCorpus - 4096 10
parameters_fuzz parametersCorpus - 4096 10
logs_fuzz logCorpus log.dict 4096 15
replay_fuzz replayCorpus log.dict 4096 15
statistics_fuzz statisticsCorpus log.dict 4096 15
TARGETS
