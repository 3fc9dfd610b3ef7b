#!/usr/bin/env bash
# Installs the Debian packages needed to build Quenmira and run its tests.
# Idempotent: returns quickly when everything is already present.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6svg6
  qt6-qpa-plugins
  libx11-dev libxrandr-dev libxcb1-dev libxcb-randr0-dev libxcb-xfixes0-dev libx11-xcb-dev
  xvfb x11-xserver-utils xauth xdotool openbox
  dbus dbus-x11 libglib2.0-bin
  faketime
  qt6-webengine-dev qt6-webchannel-dev qt6-websockets-dev
  openssl nodejs
  fonts-dejavu-core
)

# A package counts as present when it is installed, also while its triggers are still to run
# (dpkg's "triggers-pending" and "triggers-awaited" states).
missing=()
declare -A present=()
while read -r name want ok state; do
  case "$want $ok $state" in
    "install ok installed" | "install ok triggers-pending" | "install ok triggers-awaited") present["${name%%:*}"]=1 ;;
  esac
done < <(dpkg-query -W -f='${Package} ${Status}\n' "${PACKAGES[@]}" 2>/dev/null || true)
for p in "${PACKAGES[@]}"; do
  if [ -z "${present[$p]:-}" ]; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
log="$(mktemp -t quenmira-install-deps.XXXXXX.log)"
echo "Installing ${#missing[@]} Debian packages (${missing[*]}); this waits for any other package manager to finish. Log: $log"
export DEBIAN_FRONTEND=noninteractive
# Another apt or dpkg holding its lock is waited for (up to 10 minutes) instead of failing.
lock=(-o DPkg::Lock::Timeout=600)
if ! { $SUDO apt-get "${lock[@]}" update -qq && \
       $SUDO apt-get "${lock[@]}" install -y -qq --no-install-recommends "${missing[@]}"; } >"$log" 2>&1; then
  echo "Installing the Debian packages failed; the end of $log:" >&2
  tail -n 30 "$log" >&2
  exit 1
fi
