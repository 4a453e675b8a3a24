#!/usr/bin/env bash
# Runs a command inside a display and a private D-Bus session (started by the
# caller) with a fresh, unlocked gnome-keyring as the Secret Service, and with a
# home of its own so nothing of the user's desktop settings leaks in or out.
set -euo pipefail
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
export XDG_RUNTIME_DIR="$scratch/runtime" XDG_DATA_HOME="$scratch/data"
export XDG_CONFIG_HOME="$scratch/config" XDG_CACHE_HOME="$scratch/cache"
mkdir -p "$XDG_RUNTIME_DIR" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME"
chmod 700 "$XDG_RUNTIME_DIR"
unset NO_AT_BRIDGE
# The keyring needs a non-empty password to create an unlocked login collection.
printf 'ci' | gnome-keyring-daemon --unlock --components=secrets >/dev/null
"$@"
