#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing Velmora
# need; only what is missing, so a second run costs nothing.
set -euo pipefail

packages=(
  build-essential cmake pkg-config ccache clang clang-format libclang-rt-14-dev
  libgtk-3-dev libgtkmm-3.0-dev libsoup-3.0-dev libsecret-1-dev nlohmann-json3-dev
  librsvg2-dev librsvg2-bin libsqlite3-dev librlottie-dev libsodium-dev libpoppler-glib-dev
  xvfb xauth x11-utils dbus dbus-x11 gnome-keyring at-spi2-core python3-pyatspi
  fonts-noto-core fonts-material-design-icons-iconfont
  libgtest-dev libgmock-dev libbenchmark-dev
  xdotool imagemagick poppler-utils python3-fonttools
)

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
  [[ "$status" == installed ]] || missing+=("$package")
done
if ((${#missing[@]} == 0)); then
  exit 0
fi

sudo=()
if ((EUID != 0)); then
  sudo=(sudo)
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
