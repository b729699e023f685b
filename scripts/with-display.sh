#!/usr/bin/env bash
# Runs a command with a private X server and a minimal window manager (JUCE's windows need the
# window-manager atoms a bare X server lacks). Uses the current display when one is set, unless
# VELTRANE_SCREEN asks for a private screen of its own size (for example 1440x900).
set -euo pipefail

screen=${VELTRANE_SCREEN:-}

if [ -z "$screen" ] && [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
    exec "$@"
fi

screen=${screen:-1920x1080}

# The server picks a free display number itself, so runs started side by side never share one.
fifo=$(mktemp -u)
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
xvfb_pid=$!
read -r number <"$fifo"
rm -f "$fifo"
wm_pid=""
trap 'kill $wm_pid $xvfb_pid 2>/dev/null || true' EXIT

export DISPLAY=":$number"
for _ in $(seq 1 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
openbox >/dev/null 2>&1 &
wm_pid=$!
sleep 0.5
# The framework looks up the window protocol atoms (WM_DELETE_WINDOW among them) only if they exist,
# and the window manager registers them as it starts. A program that opened its window before that
# had no close protocol: closing the window made the window manager kill its connection, and the
# framework exited with 1, saying nothing. On a busy machine the start can take over half a second.
for _ in $(seq 1 200); do
    [ -n "$(xlsatoms -name WM_DELETE_WINDOW 2>/dev/null)" ] && break
    sleep 0.05
done

"$@"
