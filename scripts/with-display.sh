#!/usr/bin/env bash
# Runs a command with a virtual display and a session bus, as a desktop would give.
set -euo pipefail
export GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1 GDK_BACKEND=x11
if [[ -n ${KALEMO_HAVE_DISPLAY:-} ]]; then exec "$@"; fi
export KALEMO_HAVE_DISPLAY=1
exec xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- "$@"
