#!/usr/bin/env bash
# Installs the Debian packages needed to build Quenmira and run its tests.
# Idempotent: returns quickly when everything is already present.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-positioning-dev libqt6positioning6-plugins libqt6svg6
  qt6-qpa-plugins
  libx11-dev libxrandr-dev libxcb1-dev
  xvfb x11-xserver-utils xauth
  dbus dbus-x11
  faketime
  qt6-webengine-dev qt6-webchannel-dev
  openssl nodejs
  fonts-dejavu-core
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
