#!/usr/bin/env bash
# Builds SELVANE in Release, installs the bundle to ~/.vst3 and loads the installed bundle the
# way a host does, printing what the host sees.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/apt-dependencies.sh

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSELVANE_BUILD_TESTS=OFF -DSELVANE_BUILD_BENCH=OFF
cmake --build "$build" --target SELVANE_VST3 selvane-hostcheck

bundle="$build/plugin/SELVANE_artefacts/Release/VST3/SELVANE.vst3"
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/SELVANE.vst3"
cp -R "$bundle" "$HOME/.vst3/SELVANE.vst3"
echo "Installed $HOME/.vst3/SELVANE.vst3"

"$build/tools/hostcheck/selvane-hostcheck" "$HOME/.vst3/SELVANE.vst3"
