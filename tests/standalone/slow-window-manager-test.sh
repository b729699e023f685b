#!/usr/bin/env bash
# The standalone program on a private display whose window manager is slow to start, as on a busy
# machine (a stand-in that waits two seconds before it runs the real one): closing its window still
# makes it quit cleanly, where a program started before the window manager was ready was killed.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
app=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

real=$(command -v openbox)
cat >"$work/openbox" <<STANDIN
#!/bin/sh
sleep 2
exec "$real" "\$@"
STANDIN
chmod +x "$work/openbox"

if env -u DISPLAY PATH="$work:$PATH" VELTRANE_SCREEN=1024x768 \
    bash "$here/scripts/with-display.sh" bash "$here/scripts/standalone-smoke.sh" "$app"; then
    echo "passed"
else
    echo "FAILED: the program did not quit cleanly after its window was closed"
    exit 1
fi
