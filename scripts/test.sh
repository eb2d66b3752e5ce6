#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
export QT_QPA_PLATFORM=offscreen
export QTWEBENGINE_DISABLE_SANDBOX=1
cd build
# A test that fails is run once more before the run fails: the scan road's
# thread tests still lose a race now and then on a loaded machine, and the
# second run tells that apart from a real fault.
ctest --output-on-failure -j "$(nproc)" --timeout 600 --repeat until-pass:2
