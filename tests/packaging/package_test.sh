#!/usr/bin/env bash
# Builds the Debian packages from a build tree, unpacks them into a scratch
# root and checks that what they install works where it lands: the launcher's
# run path, the desktop entry, the icons and AppStream data, and kivo_server
# started by the service's own command line against a scratch state directory.
#   package_test.sh BUILD_DIR
set -euo pipefail
build_dir="$1"
work="$(mktemp -d)"
server=""
cleanup() {
  if [[ -n "$server" ]]; then
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

cpack --config "$build_dir/CPackConfig.cmake" -B "$work/cpack" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; exit 1; }
client_deb=("$work"/cpack/velmora_*_*.deb)
server_deb=("$work"/cpack/velmora-server_*_*.deb)
[[ -f "${client_deb[0]}" && -f "${server_deb[0]}" ]] ||
  { ls "$work/cpack" >&2; echo "FAIL: both packages expected" >&2; exit 1; }
root="$work/root"
for deb in "${client_deb[0]}" "${server_deb[0]}"; do
  dpkg-deb -x "$deb" "$root"
done

# Dependencies are computed from the binaries: the system libraries they link
# appear, our private libraries (shipped inside the package) do not.
while read -r deb pattern; do
  depends="$(dpkg-deb -f "$deb" Depends)"
  if ! grep -Eq "$pattern" <<<"$depends"; then
    fail "$(basename "$deb") Depends lacks $pattern: $depends"
  fi
done <<EOT
${client_deb[0]} (^|, )libgtk-3-0 \(
${client_deb[0]} (^|, )libsoup-3\.0-0 \(
${client_deb[0]} (^|, )librlottie0-1 \(
${server_deb[0]} (^|, )libsqlite3-0 \(
${server_deb[0]} (^|, )libsodium23 \(
${server_deb[0]} (^|, )adduser
EOT
if dpkg-deb -f "${client_deb[0]}" Depends | grep -q kivo; then
  fail "velmora depends on its own private libraries"
fi

while read -r kind path; do
  case "$kind" in
    file) [[ -f "$root/$path" && ! -L "$root/$path" ]] || fail "missing file /$path" ;;
    exec) [[ -f "$root/$path" && -x "$root/$path" ]] || fail "missing program /$path" ;;
  esac
done <<EOT
exec usr/lib/velmora/kivo_ui
file usr/lib/velmora/lib/libkivo_app.so
file usr/lib/velmora/lib/libkivo_runtime.so
file usr/lib/velmora/lib/libkivo_http.so
file usr/lib/velmora/lib/libkivo_secret.so
file usr/lib/velmora/lib/libkivo_printing_plugin.so
file usr/lib/velmora/lib/libkivo_animation_plugin.so
file usr/lib/velmora/lib/libkivo_url_launcher_plugin.so
file usr/lib/velmora/lib/libkivo_animation_player.so
file usr/lib/velmora/lib/libkivo_datasheet_printer.so
file usr/share/doc/velmora/copyright
file usr/share/doc/velmora/changelog.Debian.gz
exec usr/bin/kivo_server
file lib/systemd/system/velmora-server.service
file lib/systemd/system/velmora-server@.service
file usr/share/doc/velmora-server/examples/haproxy.cfg
file etc/default/velmora-server
file usr/share/doc/velmora-server/README.md
file usr/share/doc/velmora-server/copyright
file usr/share/doc/velmora-server/changelog.Debian.gz
EOT

# /usr/bin/kivo_ui is a relative link, so it resolves inside any root.
link="$(readlink "$root/usr/bin/kivo_ui" || true)"
[[ "$link" == ../lib/velmora/kivo_ui ]] || fail "/usr/bin/kivo_ui links to '$link'"

# Run paths: started through its link, the launcher finds the runtime and the
# plug-ins in the unpacked tree; the libraries find one another beside them.
check_libraries() {
  local what="$1" listing="$2"
  if grep -q 'not found' <<<"$listing"; then
    fail "$what: $(grep 'not found' <<<"$listing" | tr -s ' \t' ' ')"
  fi
  local outside
  outside="$(grep -o '/[^ ]*libkivo[^ ]*' <<<"$listing" | grep -v "^$root/" || true)"
  [[ -z "$outside" ]] || fail "$what loads $outside from outside the package"
}
launcher_listing="$(LD_TRACE_LOADED_OBJECTS=1 "$root/usr/bin/kivo_ui" 2>&1 || true)"
grep -q "$root/usr/lib/velmora/lib/libkivo_runtime.so" <<<"$launcher_listing" ||
  fail "kivo_ui does not load the packaged runtime: $launcher_listing"
check_libraries kivo_ui "$launcher_listing"
for library in "$root"/usr/lib/velmora/lib/*.so; do
  check_libraries "$(basename "$library")" "$(ldd "$library" 2>&1)"
done

# The desktop entry's command and icon resolve to what the package installs.
desktop="$root/usr/share/applications/org.velmora.kivo_ui.desktop"
desktop-file-validate "$desktop" || fail "desktop-file-validate $desktop"
exec_program="$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")"
[[ -x "$root/usr/bin/$exec_program" ]] || fail "Exec=$exec_program is not in /usr/bin"
icon="$(sed -n 's/^Icon=//p' "$desktop")"
while read -r file expected; do
  actual="$(file -b "$root/usr/share/icons/hicolor/$file" 2>&1)"
  [[ "$actual" == *"$expected"* ]] || fail "icon $file: $actual"
done <<EOT
48x48/apps/$icon.png 48 x 48
128x128/apps/$icon.png 128 x 128
256x256/apps/$icon.png 256 x 256
scalable/apps/$icon.svg SVG
EOT

metainfo="$root/usr/share/metainfo/org.velmora.kivo_ui.metainfo.xml"
appstreamcli validate --no-net "$metainfo" >"$work/appstream.log" 2>&1 ||
  { cat "$work/appstream.log" >&2; fail "appstreamcli validate"; }
grep -q "<launchable type=\"desktop-id\">$(basename "$desktop")</launchable>" "$metainfo" ||
  fail "the metainfo does not launch $(basename "$desktop")"

# A release names its version once, in CMake; the changelog and the AppStream
# releases must follow it.
version="$(dpkg-deb -f "${client_deb[0]}" Version)"
for package in velmora velmora-server; do
  changelog_version="$(zcat "$root/usr/share/doc/$package/changelog.Debian.gz" |
    sed -n '1s/^[^ ]* (\([^)]*\)).*/\1/p')"
  [[ "$changelog_version" == "$version" ]] ||
    fail "$package: changelog at '$changelog_version', package at $version"
done
newest_release="$(grep -o '<release version="[^"]*"' "$metainfo" | head -1 | cut -d'"' -f2)"
[[ "$newest_release" == "${version%-*}" ]] ||
  fail "the newest AppStream release is '$newest_release', the package is $version"

# The server package: a conffile for its settings, a unit whose data folder
# is the state directory systemd makes for it.
dpkg-deb -e "${server_deb[0]}" "$work/control"
grep -qx /etc/default/velmora-server "$work/control/conffiles" ||
  fail "/etc/default/velmora-server is not a conffile"
unit="$root/lib/systemd/system/velmora-server.service"
state_directory="$(sed -n 's/^StateDirectory=//p' "$unit")"
exec_start="$(sed -n 's/^ExecStart=//p' "$unit")"
[[ "$exec_start" == *" --data /var/lib/$state_directory "* ]] ||
  fail "ExecStart does not keep its data in the state directory: $exec_start"
# shellcheck disable=SC1091 # the file comes out of the package
default_listen="$(source "$root/etc/default/velmora-server" && echo "$KIVO_LISTEN")"
unit_listen="$(sed -n 's/^Environment=KIVO_LISTEN=//p' "$unit")"
[[ "$default_listen" == 127.0.0.1:8484 && "$unit_listen" == 127.0.0.1:8484 ]] ||
  fail "the default address is not 127.0.0.1:8484: '$default_listen', '$unit_listen'"

# The first administrator, added as the Install notes say, then the server
# started by the unit's command line (its data folder and port swapped for
# scratch ones) accepts that administrator and serves the fonts.
state="$work/state"
printf 'first-password\n' | "$root/usr/bin/kivo_server" adduser admin --data "$state" 2>/dev/null ||
  fail "kivo_server adduser"
# shellcheck disable=SC2034 # all three are read by the command line expanded below
KIVO_LISTEN=127.0.0.1:0 KIVO_HTTPS="" KIVO_DATABASE=""
eval "set -- $exec_start"
args=()
for arg in "$@"; do
  case "$arg" in
    /usr/bin/kivo_server) args+=("$root$arg") ;;
    "/var/lib/$state_directory") args+=("$state") ;;
    *) args+=("$arg") ;;
  esac
done
if [[ " ${args[*]} " != *" --data $state "* ]]; then
  # Never let a server of this test touch a real data folder.
  echo "FAIL: the data folder in '$exec_start' cannot be swapped for a scratch one" >&2
  exit 1
fi
"${args[@]}" >"$work/server.out" 2>"$work/server.err" &
server=$!
for _ in $(seq 100); do
  grep -q '^font service on ' "$work/server.out" && break
  kill -0 "$server" 2>/dev/null || break
  sleep 0.1
done
api="$(sed -n 's/^listening on //p' "$work/server.out")"
fonts="$(sed -n 's/^font service on //p' "$work/server.out")"
if [[ -z "$api" || -z "$fonts" ]]; then
  fail "kivo_server did not start: $(cat "$work/server.out" "$work/server.err")"
else
  status="$(curl -s -o "$work/token" -w '%{http_code}' -H 'Content-Type: application/json' \
    --data '{"username":"admin","password":"first-password"}' "$api/signin")"
  [[ "$status" == 200 && -s "$work/token" ]] || fail "sign-in as the added administrator: $status"
  status="$(curl -s -o /dev/null -w '%{http_code}' "$fonts/css2?family=Material+Icons")"
  [[ "$status" == 200 ]] || fail "the font service answers $status"
  kill "$server"
  wait "$server" || fail "kivo_server exited with $? on SIGTERM"
  server=""
fi

# lintian: no errors; the warnings left are printed for the log.
lintian --fail-on error --tag-display-limit 0 "${client_deb[0]}" "${server_deb[0]}" ||
  fail "lintian reports errors"

if ((failures > 0)); then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "packages checked: $(basename "${client_deb[0]}") $(basename "${server_deb[0]}")"
