#!/usr/bin/env bash
# Starts the real bundle on the current display with the stored theme choice
# dark, then light, and checks the window: titled "Velmora", 1280 by 720, and
# the page in the theme's page background (#121212 dark, #E0E0E0 light).
set -euo pipefail
kivo_ui="$1"
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
pid=""
cleanup() {
  [[ -n "$pid" ]] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
# The home screen loads at once: keep it on loopback, where nothing answers.
export KIVO_API_ADDRESS=http://127.0.0.1:9/kivo-api

# Starts kivo_ui with isDark = $1 and waits until the window's brightness lies
# in [$2, $3]; the stock theme's own light grey (about 0.96) is outside both.
check() {
  local is_dark="$1" low="$2" high="$3"
  export XDG_CONFIG_HOME="$work/$is_dark"
  mkdir -p "$XDG_CONFIG_HOME/velmora"
  printf '{"isDark": %s}\n' "$is_dark" >"$XDG_CONFIG_HOME/velmora/preferences.json"
  "$kivo_ui" &
  pid=$!
  local window
  window="$(timeout 20 xdotool search --sync --name '^Velmora$' | head -1)"
  local geometry
  geometry="$(xdotool getwindowgeometry "$window" | awk '/Geometry/ {print $2}')"
  if [[ "$geometry" != 1280x720 ]]; then
    echo "isDark=$is_dark: window is $geometry, not 1280x720"
    return 1
  fi
  local brightness="" deadline=$((SECONDS + 15))
  while ((SECONDS < deadline)); do
    brightness="$("$here/window_colour.sh" "$window")"
    if awk -v b="$brightness" -v lo="$low" -v hi="$high" 'BEGIN { exit !(b >= lo && b <= hi) }'; then
      echo "isDark=$is_dark: brightness $brightness"
      kill "$pid"
      wait "$pid" 2>/dev/null || true
      pid=""
      return 0
    fi
    sleep 0.1
  done
  echo "isDark=$is_dark: brightness $brightness, wanted $low..$high"
  return 1
}

check true 0.05 0.09
check false 0.86 0.90
