#!/usr/bin/env bash
# Builds and runs every test: once as a normal build, once under AddressSanitizer
# and UndefinedBehaviorSanitizer, and the fuzz target over its corpus.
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

echo "== Fuzz target: its corpus, then a short run =="
CC=clang CXX=clang++ cmake -S "$root" -B "$root/build/fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVANTLE_FUZZ=ON -DVANTLE_GUI=OFF >/dev/null
cmake --build "$root/build/fuzz" -j "$jobs"
fuzzer="$root/build/fuzz/fuzz/transpile_fuzz"
artifacts="$root/build/fuzz/artifacts"
found=$(mktemp -d)
trap 'rm -rf "$found"' EXIT
mkdir -p "$artifacts"
"$fuzzer" -artifact_prefix="$artifacts/" "$root"/fuzz/corpus/*
"$fuzzer" -dict="$root/fuzz/krel.dict" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
    -max_total_time=20 -print_final_stats=1 -artifact_prefix="$artifacts/" \
    "$found" "$root/fuzz/corpus"
# The carry rule over pairs of files: the same corpus, each file split into a before and an after.
carried=$(mktemp -d)
seen=$(mktemp -d)
trap 'rm -rf "$found" "$carried" "$seen"' EXIT
"$root/build/fuzz/fuzz/carry_fuzz" -artifact_prefix="$artifacts/" "$root"/fuzz/corpus/*
"$root/build/fuzz/fuzz/carry_fuzz" -dict="$root/fuzz/krel.dict" -max_len=8192 -timeout=10 \
    -rss_limit_mb=2048 -max_total_time=10 -print_final_stats=1 -artifact_prefix="$artifacts/" \
    "$carried" "$root/fuzz/corpus"
# The reader of the stores of what was seen.
"$root/build/fuzz/fuzz/seenFiles_fuzz" -artifact_prefix="$artifacts/" "$root"/fuzz/seenCorpus/*
"$root/build/fuzz/fuzz/seenFiles_fuzz" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
    -max_total_time=10 -print_final_stats=1 -artifact_prefix="$artifacts/" "$seen" \
    "$root/fuzz/seenCorpus"
# The reader of parameters files.
parameters=$(mktemp -d)
trap 'rm -rf "$found" "$carried" "$seen" "$parameters"' EXIT
"$root/build/fuzz/fuzz/parameters_fuzz" -artifact_prefix="$artifacts/" "$root"/fuzz/parametersCorpus/*
"$root/build/fuzz/fuzz/parameters_fuzz" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
    -max_total_time=10 -print_final_stats=1 -artifact_prefix="$artifacts/" "$parameters" \
    "$root/fuzz/parametersCorpus"
