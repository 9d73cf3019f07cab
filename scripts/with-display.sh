#!/usr/bin/env bash
# Runs a command with a virtual display and a session bus of its own, as a desktop would give.
# Several may run at once (the end-to-end files do): each takes the first display number no
# other server holds (from 200, above the numbers `xvfb-run -a` tries), which Xvfb's lock
# file settles, and admits only holders of its cookie.
set -euo pipefail
export GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1 GDK_BACKEND=x11
if [[ -n ${KALEMO_HAVE_DISPLAY:-} ]]; then exec "$@"; fi
export KALEMO_HAVE_DISPLAY=1

work=$(mktemp -d "${TMPDIR:-/tmp}/kalemo-display-XXXXXX")
xvfb=""
cleanup() {
  [[ -n $xvfb ]] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 143' TERM INT HUP

export XAUTHORITY=$work/Xauthority
: >"$XAUTHORITY"
cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
display=""
for ((n = 200; n < 700; n++)); do
  [[ -e /tmp/.X$n-lock ]] && continue
  xauth -q -f "$XAUTHORITY" add ":$n" . "$cookie"
  : >"$work/ready"
  # Xvfb writes the number to the ready file once it takes clients; it exits at once when
  # another server got the number first.
  Xvfb ":$n" -auth "$XAUTHORITY" -nolisten tcp -screen 0 1920x1080x24 -displayfd 3 3>"$work/ready" 2>"$work/xvfb.log" &
  xvfb=$!
  for ((wait_ms = 0; wait_ms < 10000; wait_ms += 20)); do
    if [[ -s $work/ready ]]; then display=:$n; break; fi
    kill -0 "$xvfb" 2>/dev/null || break
    sleep 0.02
  done
  [[ -n $display ]] && break
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
  xvfb=""
done
if [[ -z $display ]]; then
  echo "with-display: no virtual display could be started" >&2
  cat "$work/xvfb.log" >&2 2>/dev/null || true
  exit 1
fi
export DISPLAY=$display
status=0
dbus-run-session -- "$@" || status=$?
exit $status
