#!/usr/bin/env bash
# Runs a command on a private virtual display with a small window manager, then tears both down.
#
#   tools/run-under-xvfb.sh COMMAND [ARGS...]      e.g. tools/run-under-xvfb.sh ctest --test-dir build
#
# JUCE looks up the window manager's atoms (WM_STATE and its kin) only when they exist and hands
# the missing ones to X as atom 0, which aborts the program at its first window; openbox creates
# them, as any desktop does. The display is chosen by Xvfb itself (-displayfd), so several runs
# can share a machine. The command's exit code is passed on.
set -euo pipefail

if [ $# -eq 0 ]; then
  echo "usage: $0 COMMAND [ARGS...]" >&2
  exit 2
fi

screen_size="${VORLUND_XVFB_SCREEN:-1920x1280x24}"
work="$(mktemp -d "${TMPDIR:-/tmp}/vorlund-xvfb-XXXXXX")"
xvfb_pid=""
wm_pid=""

cleanup() {
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null && wait "$wm_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

Xvfb -displayfd 3 -screen 0 "$screen_size" -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!

for _ in $(seq 1 200); do
  [ -s "$work/display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || { cat "$work/xvfb.log" >&2; echo "Xvfb did not start" >&2; exit 1; }
  sleep 0.05
done

[ -s "$work/display" ] || { echo "Xvfb gave no display" >&2; exit 1; }
export DISPLAY=":$(tr -d '[:space:]' <"$work/display")"

# A throw-away configuration keeps the user's own openbox settings out of the tests.
mkdir -p "$work/config" "$work/cache"
XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" openbox --sm-disable >"$work/openbox.log" 2>&1 &
wm_pid=$!

# The window manager announces itself on the root window once it manages the screen.
for _ in $(seq 1 200); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  kill -0 "$wm_pid" 2>/dev/null || { cat "$work/openbox.log" >&2; echo "openbox did not start" >&2; exit 1; }
  sleep 0.05
done

xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' \
  || { echo "openbox did not take the display" >&2; exit 1; }

set +e
"$@"
status=$?
set -e
exit "$status"
