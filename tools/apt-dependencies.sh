#!/usr/bin/env bash
# Installs the Debian packages that building and testing SELVANE needs (run as root).
set -euo pipefail

packages=(
    juce-modules-source cmake ninja-build g++ pkg-config
    libgtest-dev libbenchmark-dev
    libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev
    libfreetype-dev libfontconfig1-dev libasound2-dev
    libpng-dev
    libflac-dev libvorbis-dev libogg-dev
    libexpat1-dev
    fonts-cabin
    xvfb xauth libxtst6
)

if [[ "${1:-}" == "--with-sanitizers" ]]; then
    packages+=(clang libclang-rt-14-dev)
fi

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done

if ((${#missing[@]})); then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
