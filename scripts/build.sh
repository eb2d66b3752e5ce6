#!/usr/bin/env bash
# Configures and builds the whole suite into build/ (programs and libraries in build/bin).
#   CMAKE_BUILD_PARALLEL_LEVEL  compile jobs at once; by default the machine's
#                               cores, but no more than its available memory
#                               allows at about 2 GB per job (the heaviest
#                               units, the Qt WebEngine pages and the engine's
#                               OpenCV stages, need that much each).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
# ccache keys on paths relative to the checkout, so a fresh clone elsewhere
# still hits the cache of an earlier build.
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=true
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-5G}

default_jobs() {
  local cores available_kb by_memory
  cores=$(nproc)
  available_kb=$(awk '/^MemAvailable:/ { print $2 }' /proc/meminfo 2> /dev/null || true)
  if [ -z "$available_kb" ]; then
    echo "$cores"
    return
  fi
  by_memory=$((available_kb / (2 * 1024 * 1024)))
  [ "$by_memory" -ge 1 ] || by_memory=1
  echo $((cores < by_memory ? cores : by_memory))
}
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(default_jobs)}
echo "build: $jobs jobs at once"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" > build.configure.log 2>&1 || { cat build.configure.log; exit 1; }
cmake --build build -j "$jobs"
