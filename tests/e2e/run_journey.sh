#!/usr/bin/env bash
# Runs one journey on a screen of its own (larger than the window, so the
# window manager places and focuses it as a desktop would), in a private D-Bus
# session with its own accessibility bus and an unlocked keyring.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
# The test command gives the journeys display numbers of their own
# (scripts/display-numbers.sh); alone, the search starts at xvfb-run's 99.
exec xvfb-run -a -n "${KIVO_JOURNEY_SERVERNUM:-99}" -s "-screen 0 1600x1000x24 -nolisten tcp" \
  dbus-run-session -- bash "$here/../../scripts/headless-env.sh" \
  /usr/bin/python3 "$here/journeys.py" "$@"
