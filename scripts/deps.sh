#!/usr/bin/env bash
# Installs the Debian packages the project needs that this machine lacks.
# Usage: scripts/deps.sh run         what building and starting the application needs
#        scripts/deps.sh screenshot  that, and a virtual display to take pictures of windows
#        scripts/deps.sh test        that, and what the tests, benchmarks and fuzzer need
set -euo pipefail

mode=${1:-run}
run_packages=(build-essential cmake qtbase5-dev libqscintilla2-qt5-dev libfmt-dev libxxhash-dev
    libnlopt-cxx-dev libeigen3-dev pkg-config)
# pkg-config finds md4c for a benchmark; llvm brings llvm-symbolizer, by which the fuzzer's
# reports name their functions; locales: the test of cooldowns under a decimal-comma locale
# builds one from its sources.
test_packages=(libgtest-dev libbenchmark-dev libmd4c-dev pkg-config xvfb xauth clang
    libclang-rt-14-dev llvm locales)
# xvfb-run takes its display's key from xauth.
screenshot_packages=(xvfb xauth)
# One locale with a decimal comma, generated for the whole system.
test_locale=de_DE.UTF-8

case "$mode" in
run) packages=("${run_packages[@]}") ;;
screenshot) packages=("${run_packages[@]}" "${screenshot_packages[@]}") ;;
test) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
*)
    echo "usage: $0 [run|screenshot|test]" >&2
    exit 2
    ;;
esac

sudo=()
[[ $(id -u) -ne 0 ]] && sudo=(sudo)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [[ ${#missing[@]} -gt 0 ]]; then
    echo "Installing missing packages: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    "${sudo[@]}" apt-get update -qq
    "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# locale -a names it in its normalised form (de_DE.utf8).
normalised=${test_locale/%UTF-8/utf8}
if [[ "$mode" == test ]] && ! locale -a 2>/dev/null | grep -qx "$normalised"; then
    echo "Generating the locale $test_locale"
    # Listed in /etc/locale.gen, so that the next locale-gen (an upgrade of locales) keeps it.
    if ! grep -q "^$test_locale UTF-8" /etc/locale.gen 2>/dev/null; then
        echo "$test_locale UTF-8" | "${sudo[@]}" tee -a /etc/locale.gen >/dev/null
    fi
    "${sudo[@]}" locale-gen >/dev/null
fi
