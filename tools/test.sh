#!/usr/bin/env bash
# Builds everything and runs every test (unit, integration through the built modules, GUI under Xvfb).
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh

build=${VORLUND_BUILD_DIR:-build}
jobs=${VORLUND_JOBS:-$(nproc)}

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" --parallel "$jobs"

bash tools/run-under-xvfb.sh ctest --test-dir "$build" --output-on-failure --parallel "$jobs" --timeout 900
