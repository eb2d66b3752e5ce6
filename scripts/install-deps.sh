#!/usr/bin/env bash
# Installs every Debian package the suite needs to build, test and run.
# Idempotent: on a machine that already has them it only checks and exits.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config ccache git
  qtbase5-dev qttools5-dev qttools5-dev-tools qtwebengine5-dev libqt5webchannel5-dev
  libqt5svg5-dev libqt5network5
  libopencv-dev libopencv-contrib-dev libjpeg62-turbo-dev
  libzbar-dev zint
  libsqlite3-dev sqlite3 zlib1g-dev libminizip-dev rapidjson-dev libjsoncpp-dev
  libcurl4-openssl-dev libssl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libcpp-httplib-dev
  libsane-dev sane-utils
  libjs-jquery clang-format
  xvfb xauth fonts-noto-cjk qttranslations5-l10n curl
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all ${#PACKAGES[@]} packages present"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
