#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing Velmora
# need; only what is missing, so a second run costs nothing.
set -euo pipefail

packages=(
  build-essential cmake pkg-config ccache clang clang-format clang-tidy libclang-rt-14-dev llvm
  libgtk-3-dev libgtkmm-3.0-dev libsoup-3.0-dev libsecret-1-dev nlohmann-json3-dev
  librsvg2-dev librsvg2-bin libsqlite3-dev librlottie-dev libsodium-dev libpoppler-glib-dev
  # the server's district store, and the real PostgreSQL its tests start
  libpq-dev postgresql
  # the load balancer the several-servers tests put in front of two servers
  haproxy
  xvfb xauth x11-utils dbus dbus-x11 gnome-keyring at-spi2-core python3-pyatspi
  fonts-noto-core fonts-material-design-icons-iconfont
  # used directly: gdk-pixbuf decodes logos, FreeType and fontconfig check fetched fonts
  libgdk-pixbuf-2.0-dev libfreetype-dev libfontconfig-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xdotool imagemagick poppler-utils python3-fonttools openssl curl
  # the end-to-end journeys: a window manager to give the window the focus, and
  # GNOME's screen reader with the speech server it talks to (its dummy output
  # needs no sound device)
  openbox orca speech-dispatcher
  # the datasheet benchmark's yardstick: the same table rendered from HTML
  weasyprint
  # the Debian packages: file for cpack's dependency scan, then their checks
  file lintian desktop-file-utils appstream
)

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
  [[ "$status" == installed ]] || missing+=("$package")
done
sudo=()
if ((EUID != 0)); then
  sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
if ((${#missing[@]} > 0)); then
  echo "Installing: ${missing[*]}"
  "${sudo[@]}" apt-get update -q
  "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# Noto Sans Display Medium (the datasheet's text font, which kivo_server
# --font-service serves) is only in fonts-noto-extra, 334 MB installed: take
# just its one file from the package.
noto_medium=/usr/local/share/fonts/truetype/noto/NotoSansDisplay-Medium.ttf
if [[ ! -f $noto_medium ]]; then
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT
  (cd "$tmp" && { apt-get download fonts-noto-extra >/dev/null 2>&1 ||
    { "${sudo[@]}" apt-get update -q && apt-get download fonts-noto-extra; }; })
  dpkg-deb --fsys-tarfile "$tmp"/fonts-noto-extra_*.deb |
    tar -x -C "$tmp" ./usr/share/fonts/truetype/noto/NotoSansDisplay-Medium.ttf
  "${sudo[@]}" install -D -m 0644 "$tmp/usr/share/fonts/truetype/noto/NotoSansDisplay-Medium.ttf" \
    "$noto_medium"
  "${sudo[@]}" fc-cache /usr/local/share/fonts
fi
