#!/usr/bin/env bash
# Builds the plug-in, installs VorlundV2.vst3 into ~/.vst3 and renders a demo groove through the
# installed module at a few settings.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh

build=${VORLUND_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" --parallel "${VORLUND_JOBS:-$(nproc)}" --target VorlundV2_VST3 vorlund-host

bundle="$build/VorlundV2_artefacts/Release/VST3/VorlundV2.vst3"
installed="$HOME/.vst3/VorlundV2.vst3"
mkdir -p "$HOME/.vst3"
rm -rf "$installed"
cp -R "$bundle" "$installed"
echo "installed $installed"

out="${VORLUND_DEMO_DIR:-$PWD/demo-output}"
mkdir -p "$out"
host="$build/tools/vorlund-host"

"$host" --module "$installed" --info
"$host" --module "$installed" --render "$out/groove-dry.wav" --set "poweR power=off"
"$host" --module "$installed" --render "$out/groove-console.wav" --set knob1=9
"$host" --module "$installed" --render "$out/groove-tape-compressed.wav" --set "TypeC power=on" --set knob1=6 \
    --set knob2=10 --set knob9=3 --set knob10=3 --set knob11=4 --set os=4x
"$host" --module "$installed" --render "$out/groove-vinyl.wav" --set "TypeD power=on" --set knob1=4 \
    --set knob3=3 --set knob6=-4 --set knob7=70

echo
echo "demo files are in $out"
