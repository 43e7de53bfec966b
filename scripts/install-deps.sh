#!/usr/bin/env bash
# Installs every system package the build, the tests and the benchmarks need (Debian 12).
# Safe to run again: when every package is there already it changes nothing and needs no network
# (the package lists are fetched only when something is missing).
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

installed=" $(dpkg-query -W -f='${db:Status-Status}:${Package} ' "${packages[@]}" 2>/dev/null || true)"
missing=()
for p in "${packages[@]}"; do
  case "$installed" in *" installed:$p "*) ;; *) missing+=("$p") ;; esac
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: every package is installed already"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${packages[@]}"
