#!/usr/bin/env bash
# Configures and builds the whole suite into build/ (programs and libraries in build/bin).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
# ccache keys on paths relative to the checkout, so a fresh clone elsewhere
# still hits the cache of an earlier build.
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=true
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-5G}
jobs=$(nproc)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" > build.configure.log 2>&1 || { cat build.configure.log; exit 1; }
cmake --build build -j "$jobs"
