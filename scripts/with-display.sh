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
# What the server and the window manager print is kept for a test to show when a program loses
# its display.
display_log=$(mktemp)
Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp 3>"$fifo" >"$display_log" 2>&1 &
xvfb_pid=$!
read -r number <"$fifo"
rm -f "$fifo"
wm_pid=""
trap 'kill $wm_pid $xvfb_pid 2>/dev/null || true; rm -f "$display_log"' EXIT

export DISPLAY=":$number" VELTRANE_DISPLAY_LOG=$display_log VELTRANE_DISPLAY_PID=$xvfb_pid
for _ in $(seq 1 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
openbox >>"$display_log" 2>&1 &
wm_pid=$!
# Wait until the window manager announces itself on the root window: it registers the window
# protocol atoms (WM_DELETE_WINDOW among them) as it starts, and the framework asks for them only if
# they exist. A program that opened its window before that has no close protocol, and the window
# manager kills its connection when the window is closed (the framework then exits with 1, saying
# nothing): under load, a start of more than half a second did that to the standalone tests.
for _ in $(seq 1 200); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.05
done
# Then the half second the window manager was always given for the rest of its start.
sleep 0.5

"$@"
