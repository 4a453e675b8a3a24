#!/usr/bin/env bash
# Runs a command headless: Xvfb, a private D-Bus session, an unlocked keyring.
# KIVO_XVFB_SERVERNUM is the first display number tried (default 99), so that
# displays started side by side do not race for the same free number; the test
# command's numbers come from display-numbers.sh.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
exec xvfb-run -a -n "${KIVO_XVFB_SERVERNUM:-99}" -s "-screen 0 1280x800x24 -nolisten tcp" \
  dbus-run-session -- bash "$here/headless-env.sh" "$@"
