#!/usr/bin/env bash
# Installs every system package the build, the tests and the benchmarks need (Debian 12).
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev
  libsqlite3-dev
  libfreexl-dev libminizip-dev libxlsxwriter-dev zlib1g-dev libexpat1-dev
  qtkeychain-qt6-dev
  libgtest-dev libgmock-dev libbenchmark-dev libssl-dev
  python3 python3-cryptography python3-xlwt
  fonts-noto-cjk qt6-translations-l10n
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${packages[@]}"
