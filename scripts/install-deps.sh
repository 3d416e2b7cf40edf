#!/usr/bin/env bash
# Installs the Debian packages Quorvel needs to build, test and run its demo.
# Idempotent and non-interactive; uses sudo when not run as root.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools linguist-qt6 libgl-dev
  libgtest-dev libgmock-dev libbenchmark-dev libicu-dev
  libxcb1-dev libxcb-ewmh-dev libxcb-icccm4-dev libxcb-xinput-dev libxcb-xfixes0-dev
  xvfb openbox xterm xdotool x11-utils x11-xserver-utils imagemagick
  libqt6svg6 dbus-daemon adwaita-icon-theme
  fonts-dejavu-core fonts-noto-cjk
  # Window managers whose own behaviour the live tests check (one short test
  # each, skipped where the manager is absent).
  mutter jwm fvwm awesome i3-wm herbstluftwm xfwm4
)
# kwin-x11 pulls in much of KDE (about 150 packages) and tint2 serves only the
# comparison script (with python3-xlib): installed on request (QUORVEL_ALL_WINDOW_MANAGERS=1), so
# CI stays quick and their tests skip there with the reason. marco aborts at
# start without the MATE mouse settings schema, which it does not depend on.
if [ "${QUORVEL_ALL_WINDOW_MANAGERS:-0}" = 1 ]; then
  packages+=(kwin-x11 tint2 fluxbox icewm metacity marco mate-settings-daemon-common python3-xlib)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -qq
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
