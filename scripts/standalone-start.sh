# Sourced by the standalone scripts: starts the built program "$app" with HOME in a temporary
# folder ($home, its output in $home/log), kills it and removes the folder on exit, and waits for
# its window ($window; find_window looks it up again).
home=$(mktemp -d)
pid=""
cleanup() { [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null || true; rm -rf "$home"; }
trap cleanup EXIT

HOME=$home ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" "$app" >"$home/log" 2>&1 &
pid=$!

find_window() { xdotool search --all --onlyvisible --pid "$pid" --name "^Veltrane Siren$" 2>/dev/null | head -n 1 || true; }

window=""
for _ in $(seq 1 600); do
    window=$(find_window)
    [ -n "$window" ] && break
    kill -0 "$pid" 2>/dev/null || { echo "the program exited before showing its window"; cat "$home/log"; exit 1; }
    sleep 0.2
done
[ -n "$window" ] || { echo "no window appeared"; exit 1; }
