#!/usr/bin/env bash
# Plays the built standalone program as a user would on a screen of a chosen size: starts it under
# a private X server of that size with HOME in a temporary folder, drives it with xdotool, captures
# the screen with ImageMagick and closes the window through the window manager.
#
# Usage: standalone-screen.sh APP SCREEN OUTDIR NAME [STEP ...]
#   SCREEN  e.g. 1440x900
#   STEP    expect-size WxH   the editor's size (the window less its frame and title bar)
#           scale PERCENT     choose PERCENT from the interface-size menu (75 90 100 110 125 150)
#           key KEY MS        hold a key (xdotool name) for MS milliseconds, screenshot key-KEY while held
#           focus             click an empty spot of the header, as a player clicks into the window
#           tap KEY           press and release a key, held long enough for the editor's 33 ms poll
#           hold KEY MS       press a key and keep it down while the window is closed, released only
#                             once the program has quit; screenshot hold-KEY after MS milliseconds
#           shot LABEL        screenshot OUTDIR/NAME-LABEL.png
#           lit LABEL X Y W H the area (content units) is clearly brighter in screenshot LABEL than in
#                             the first screenshot taken (a pad lit against the window as it opened)
#           saved ELEMENT ATTRIBUTE VALUE
#                             once the program has quit, the session it saved in its settings file
#                             holds VALUE (within 1e-4) in that attribute of that element
set -euo pipefail

app=$1; screen=$2; outdir=$3; name=$4; shift 4

if [ -z "${VELTRANE_SCREEN_INNER:-}" ]; then
    VELTRANE_SCREEN=$screen VELTRANE_SCREEN_INNER=1 exec "$(dirname "$0")/with-display.sh" "$0" "$app" "$screen" "$outdir" "$name" "$@"
fi

# The framework's standalone window: a 1-pixel frame around a 26-pixel title bar and the editor.
frame_w=2; frame_h=28; title_h=26; border=1

mkdir -p "$outdir"
source "$(dirname "$0")/standalone-start.sh"

# Lets the window manager take the window over and the editor's timer run a few times.
settle() { sleep "${1:-1.5}"; window=$(find_window); }
settle 2

geometry() { xdotool getwindowgeometry --shell "$window"; }
editor_size() {
    eval "$(geometry)"
    echo "$((WIDTH - frame_w))x$((HEIGHT - frame_h))"
}
shot() {
    import -window root "$outdir/$name-$1.png"
    echo "screenshot $outdir/$name-$1.png"
    [ -n "$baseline" ] || baseline="$outdir/$name-$1.png"
}
click_editor() {
    # Clicks at editor coordinates (window pixels, not content units).
    eval "$(geometry)"
    xdotool mousemove "$((X + border + $1))" "$((Y + border + title_h + $2))" click 1
}

brightness() {
    # Mean brightness 0..1 of an area of a screenshot.
    convert "$1" -crop "$2" +repage -colorspace Gray -format "%[fx:mean]" info:
}

failures=0
baseline=""
saved_checks=()
held=()
while [ $# -gt 0 ]; do
    step=$1; shift
    case $step in
        expect-size)
            actual=$(editor_size)
            if [ "$actual" = "$1" ]; then echo "editor size $actual"; else echo "FAIL: editor size $actual, expected $1"; failures=$((failures + 1)); fi
            shift ;;
        scale)
            index=0
            for p in 75 90 100 110 125 150; do index=$((index + 1)); [ "$p" = "$1" ] && break; done
            # A slow build may open the menu after the keys were sent: try again, waiting longer,
            # while the editor's width is not yet the chosen scale's.
            for wait in 0.7 2 4; do
                size=$(editor_size); width=${size%x*}
                [ $(( (width * 100 + 762) / 1524 )) = "$1" ] && break
                # The scale button sits at (1334, 9, 56, 20) content units of a 1524-unit width.
                cx=$(( (1362 * width + 762) / 1524 )); cy=$(( (19 * width + 762) / 1524 ))
                xdotool windowactivate --sync "$window" 2>/dev/null || true
                click_editor "$cx" "$cy"
                sleep "$wait"
                for _ in $(seq 1 "$index"); do xdotool key Down; sleep 0.05; done
                xdotool key Return
                settle "$(echo "$wait" | awk '{ print $1 < 1.5 ? 1.5 : $1 }')"
            done
            shift ;;
        key)
            xdotool windowactivate --sync "$window" 2>/dev/null || true
            xdotool keydown "$1"; sleep "$(awk "BEGIN { print $2 / 1000 }")"
            shot "key-$1"
            xdotool keyup "$1"; settle 0.5
            shift 2 ;;
        focus)
            xdotool windowactivate --sync "$window" 2>/dev/null || true
            size=$(editor_size); width=${size%x*}
            click_editor "$(( (600 * width + 762) / 1524 ))" "$(( (20 * width + 762) / 1524 ))"
            settle 1 ;;
        hold)
            xdotool windowactivate --sync "$window" 2>/dev/null || true
            xdotool keydown "$1"; held+=("$1"); sleep "$(awk "BEGIN { print $2 / 1000 }")"
            shot "hold-$1"
            shift 2 ;;
        tap)
            xdotool windowactivate --sync "$window" 2>/dev/null || true
            xdotool keydown "$1"; sleep 0.3; xdotool keyup "$1"; settle 1
            shift ;;
        shot)
            shot "$1"; shift ;;
        lit)
            eval "$(geometry)"
            scale_num=$((WIDTH - frame_w))
            crop="$(( ($4 * scale_num + 762) / 1524 ))x$(( ($5 * scale_num + 762) / 1524 ))+$(( X + border + ($2 * scale_num + 762) / 1524 ))+$(( Y + border + title_h + ($3 * scale_num + 762) / 1524 ))"
            now=$(brightness "$outdir/$name-$1.png" "$crop"); before=$(brightness "$baseline" "$crop")
            if awk "BEGIN { exit !($now > $before + 0.04) }"; then
                echo "lit in $1: brightness $before -> $now"
            else
                echo "FAIL: not lit in $1 ($crop): brightness $before -> $now"; failures=$((failures + 1))
            fi
            shift 5 ;;
        saved)
            saved_checks+=("$1 $2 $3"); shift 3 ;;
        *)
            echo "unknown step $step"; exit 2 ;;
    esac
done

for i in $(seq 1 600); do
    if [ $((i % 30)) -eq 1 ]; then
        current=$(find_window); [ -n "$current" ] && window=$current
        wmctrl -i -c "$window" || true
    fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then echo "FAIL: the program did not quit after its window was closed"; exit 1; fi
status=0
wait "$pid" || status=$?
[ "$status" -eq 0 ] || { echo "FAIL: exit status $status"; cat "$home/log"; exit 1; }
pid=""
for key in ${held[@]+"${held[@]}"}; do xdotool keyup "$key"; done

# Reads an attribute of the session in the settings file: the framework keeps the plug-in state as
# its own base64 text of the binary XML container (magic, length, UTF-8 text).
saved_value() {
    python3 - "$home/.config/Veltrane Siren.settings" "$1" "$2" <<'PY'
import struct, sys, xml.etree.ElementTree as ET
path, element, attribute = sys.argv[1:4]
text = next(v.get("val") for v in ET.parse(path).getroot().iter("VALUE") if v.get("name") == "filterState")
size, chars = text.split(".", 1)
table = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
data = bytearray(int(size))
bit = 0
for ch in chars:
    value = table.index(ch)
    for b in range(6):
        if bit // 8 < len(data) and (value >> b) & 1:
            data[bit // 8] |= 1 << (bit % 8)
        bit += 1
length = struct.unpack("<I", data[4:8])[0]
session = ET.fromstring(bytes(data[8:8 + length]).rstrip(b"\0").decode("utf-8"))
print(session.find(element).get(attribute))
PY
}

for check in ${saved_checks[@]+"${saved_checks[@]}"}; do
    read -r element attribute expected <<<"$check"
    actual=$(saved_value "$element" "$attribute" || echo "unreadable")
    if awk "BEGIN { d = $actual - $expected; exit !(\"$actual\" != \"unreadable\" && d < 1e-4 && d > -1e-4) }" 2>/dev/null; then
        echo "saved $element $attribute $actual"
    else
        echo "FAIL: saved $element $attribute $actual, expected $expected"; failures=$((failures + 1))
    fi
done

[ "$failures" -eq 0 ] || exit 1
echo "passed"
