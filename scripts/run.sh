#!/usr/bin/env bash
# Installs what is missing, builds the suite and runs its main job on local defaults.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
if [ -x build/bin/orvo-demo ]; then
  exec build/bin/orvo-demo "$@"
fi
echo "The suite has no runnable job yet: the recognition engine's batch demo arrives with the engine."
