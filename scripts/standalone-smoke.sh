#!/usr/bin/env bash
# Starts the standalone program with a private HOME, waits for its window, closes it like a user
# would and checks that it quits cleanly.
set -euo pipefail
app=$1
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT

# Under the sanitizers the X libraries' per-connection allocations read as leaks once they are
# unloaded at exit; memory errors still abort.
HOME=$home ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" "$app" >"$home/log" 2>&1 &
pid=$!

window=""
for _ in $(seq 1 600); do
    # By process as well as by title: other tests may have their own standalone window open.
    window=$(xdotool search --all --pid $pid --name "^Veltrane Siren$" 2>/dev/null | head -n 1 || true)
    [ -n "$window" ] && break
    kill -0 $pid 2>/dev/null || { echo "the program exited before showing its window"; cat "$home/log"; exit 1; }
    sleep 0.2
done
[ -n "$window" ] || { echo "no window appeared"; kill $pid; exit 1; }
echo "window $window is up"
sleep 1

# Asked again now and then, of the window as it is now: on a busy machine the window manager may
# not have taken the window over yet, and the framework may have replaced its first native window.
for i in $(seq 1 1200); do
    if [ $((i % 30)) -eq 1 ]; then
        current=$(xdotool search --all --pid $pid --name "^Veltrane Siren$" 2>/dev/null | head -n 1 || true)
        [ -n "$current" ] && window=$current
        wmctrl -i -c "$window" || true
    fi
    kill -0 $pid 2>/dev/null || break
    sleep 0.1
done
if kill -0 $pid 2>/dev/null; then
    echo "the program did not quit after its window was closed"; kill -9 $pid; exit 1
fi
wait $pid
status=$?
echo "exit status $status"
exit $status
