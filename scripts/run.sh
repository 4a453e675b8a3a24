#!/usr/bin/env bash
# Installs what is missing, builds Velmora, starts our reference server with
# demo data on a free loopback port and runs the app against it; arguments go
# to kivo_ui. The server stops when the window closes. The app runs with a settings
# folder of its own, so the demo never reads or changes the user's settings (its
# remembered password is kept under the demo server's address).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh kivo_ui kivo_server

server_out=$(mktemp)
settings=$(mktemp -d)
build/server/kivo_server --demo --font-service --listen 127.0.0.1:0 \
  >"$server_out" 2>build/kivo_server.log &
server=$!
trap 'kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; rm -rf "$server_out" "$settings"' EXIT
for _ in $(seq 300); do
  grep -q '^listening on ' "$server_out" && break
  kill -0 "$server" 2>/dev/null || break
  sleep 0.1
done
api=$(sed -n 's/^listening on //p' "$server_out")
if [[ -z $api ]]; then
  echo "kivo_server did not start; see build/kivo_server.log" >&2
  exit 1
fi
grep '^demo administrator' "$server_out" || true
echo "Server: $api (request log: build/kivo_server.log)"
XDG_CONFIG_HOME=$settings KIVO_API_ADDRESS=$api KIVO_FONT_SERVICE=$(sed -n 's/^font service on //p' "$server_out") \
  build/bundle/kivo_ui "$@"
