#!/usr/bin/env bash
# What the open window costs in the built standalone program: starts it on a private 1920x1080
# X server with HOME in a temporary folder and no audio device, sets the window up as a player
# would (xdotool), waits for it to settle and prints the CPU time of the process (user + system,
# from /proc) over a stretch of wall time, in percent of one core.
#
# Usage: standalone-cpu.sh APP SCENARIO [SECONDS]
#   SCENARIO  idle       the window as it opens (strips collapsed)
#             expanded   the delay and reverb strips expanded
#             hold       HOLD latched (the siren sounds, the display animates)
#             learn      MIDI learn on, nothing armed
# VELTRANE_CPU_SHOT=<file.png> keeps a screenshot taken after the measurement;
# VELTRANE_CPU_PROFILE=<file> records a perf profile of the process while measuring (at
# VELTRANE_CPU_PROFILE_HZ samples a second, 199 unless set).
set -euo pipefail

app=$1; scenario=$2; seconds=${3:-10}

if [ -z "${VELTRANE_CPU_INNER:-}" ]; then
    VELTRANE_SCREEN=${VELTRANE_SCREEN:-1920x1080} VELTRANE_CPU_INNER=1 exec "$(dirname "$0")/with-display.sh" "$0" "$app" "$scenario" "$seconds"
fi

source "$(dirname "$0")/standalone-start.sh"
sleep 3
window=$(find_window)

# The framework's standalone window: a 1-pixel frame around a 26-pixel title bar and the editor.
click_editor() {
    eval "$(xdotool getwindowgeometry --shell "$window")"
    xdotool mousemove "$((X + 1 + $1))" "$((Y + 27 + $2))" click 1
}

case $scenario in
    idle) ;;
    expanded) click_editor 742 366 ;;                  # the delay strip's expand zone at 100 %
    hold)
        xdotool windowactivate --sync "$window" 2>/dev/null || true
        click_editor 600 20                            # an empty spot of the header takes the focus
        sleep 0.5
        xdotool keydown h; sleep 0.3; xdotool keyup h ;;
    learn) click_editor 1208 19 ;;                     # MIDI LEARN
    *) echo "unknown scenario $scenario"; exit 1 ;;
esac

# The pointer leaves the window, so no hover look changes while measuring.
xdotool mousemove 1919 1079
sleep 3

ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }
hz=$(getconf CLK_TCK)
start=$(ticks); t0=$(date +%s.%N)
if [ -n "${VELTRANE_CPU_PROFILE:-}" ]; then
    perf record -q -F ${VELTRANE_CPU_PROFILE_HZ:-199} --call-graph dwarf,16384 -p "$pid" -o "$VELTRANE_CPU_PROFILE" -- sleep "$seconds" >/dev/null 2>&1
else
    sleep "$seconds"
fi
end=$(ticks); t1=$(date +%s.%N)
[ -n "${VELTRANE_CPU_SHOT:-}" ] && import -window root "$VELTRANE_CPU_SHOT"
awk -v d="$((end - start))" -v hz="$hz" -v t0="$t0" -v t1="$t1" 'BEGIN { printf "%.1f\n", 100 * d / hz / (t1 - t0) }'
