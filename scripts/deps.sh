#!/usr/bin/env bash
# Installs the Debian packages the project needs that this machine lacks.
# Usage: scripts/deps.sh [test]   (with "test": also what the tests, benchmarks and fuzzer need)
set -euo pipefail

packages=(build-essential cmake pkg-config qtbase5-dev libqscintilla2-qt5-dev libfmt-dev)
if [[ "${1:-}" == test ]]; then
    packages+=(libgtest-dev libbenchmark-dev libmd4c-dev xvfb xauth clang libclang-rt-14-dev)
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing missing packages: ${missing[*]}"
sudo=()
[[ $(id -u) -ne 0 ]] && sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
