#!/usr/bin/env bash
# A private display hands over to its command only once the window manager runs: a program that
# opened its window before then would get no close protocol from the framework, and closing its
# window would kill its connection. A stand-in window manager that takes two seconds to start
# makes that wait visible.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

real=$(command -v openbox)
cat >"$work/openbox" <<STANDIN
#!/bin/sh
sleep 2
exec "$real" "\$@"
STANDIN
chmod +x "$work/openbox"

if env -u DISPLAY PATH="$work:$PATH" VELTRANE_SCREEN=640x480 bash "$here/scripts/with-display.sh" \
    sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"'; then
    echo "passed: the window manager ran when the command started"
else
    echo "FAILED: the command started before the window manager ran"
    exit 1
fi
