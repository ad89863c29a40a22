#!/usr/bin/env bash
# Drives the standalone app in a real window on its own virtual display, as a
# user would with a mouse: the power switch, the information overlay, keys
# after a click, a drag on the level knob and resizing by the corner.
# Screenshots go to OUT_FOLDER.
# At a desktop SCALE of 2 the display is a high-density one, as a Linux
# desktop sets it up: every size and click below is in its pixels.
#
#   standalone_test.sh PATH/TO/Morvent [OUT_FOLDER] [SCALE]
set -euo pipefail

app=$1
out=${2:-$(mktemp -d)}
scale=${3:-1}
mkdir -p "$out"
failures=0
checks=0
screen_width=$(( 1400 * scale )) screen_height=$(( 1000 * scale ))

displayfile=$(mktemp)
home=$(mktemp -d)
Xvfb -noreset -displayfd 3 -screen 0 "${screen_width}x${screen_height}x24" -nolisten tcp 3>"$displayfile" 2>/dev/null &
xvfb=$!
xsettings=
app_pid=
trap 'kill $app_pid $xsettings $xvfb 2>/dev/null || true; rm -rf "$home" "$displayfile"' EXIT
for _ in $(seq 50); do [[ -s $displayfile ]] && break; sleep 0.1; done
export DISPLAY=":$(cat "$displayfile")"

# The framework takes the desktop's scale from the XSETTINGS that xsettingsd
# serves, once the root window has a work area.
if (( scale != 1 )); then
    xprop -root -f _NET_WORKAREA 32c -set _NET_WORKAREA "0, 0, $screen_width, $screen_height"
    echo "Gdk/WindowScalingFactor $scale" > "$home/xsettingsd.conf"
    xsettingsd -c "$home/xsettingsd.conf" > /dev/null 2>&1 &
    xsettings=$!
    for _ in $(seq 50); do xwininfo -root -children | grep -q '"xsettingsd"' && break; sleep 0.1; done
fi

HOME=$home "$app" > "$out/app.log" 2>&1 &
app_pid=$!

window=$(xdotool search --sync --name '^Morvent$' | head -n 1)
sleep 2

check() { # name, condition (a shell test)
    checks=$((checks + 1))
    if eval "$2"; then echo "ok   $1"; else echo "FAIL $1"; failures=$((failures + 1)); fi
}

geometry() { eval "$(xdotool getwindowgeometry --shell "$window")"; }

# The editor fills the window below the title and notice bars, inside a
# border as wide as the one at the sides.
editor_origin() {
    geometry
    border=$(( (WIDTH - editor_width) / 2 ))
    ex=$(( X + border ))
    ey=$(( Y + HEIGHT - border - editor_height ))
}
editor_width=$(( 800 * scale ))
editor_height=$(( 425 * scale ))
editor_origin

# A point of the 960 x 510 canvas, on the screen.
at() { sx=$(( ex + $1 * editor_width / 960 )); sy=$(( ey + $2 * editor_height / 510 )); }

shot() { import -window root "$out/$1.png"; }
pixel() { # shot, canvas x, canvas y -> "r g b"
    at "$2" "$3"
    convert "$out/$1.png" -format "%[fx:int(255*p{$sx,$sy}.r)] %[fx:int(255*p{$sx,$sy}.g)] %[fx:int(255*p{$sx,$sy}.b)]" info:
}
green() { local r g b; read -r r g b <<< "$(pixel "$1" 780 367)"; (( g > 150 && g > r + 60 )); }
dark() { local r g b; read -r r g b <<< "$(pixel "$1" "$2" "$3")"; (( r + g + b < 150 )); }

# xdotool's --sync waits for the pointer to move, which it never does when it
# is already there (it gives up after some 16 s).
move_to() { # screen x, y
    local here
    here=$(xdotool getmouselocation | sed -E 's/x:([0-9]+) y:([0-9]+).*/\1 \2/')
    [[ $here == "$1 $2" ]] || xdotool mousemove --sync "$1" "$2"
}
click() { at "$1" "$2"; move_to "$sx" "$sy"; xdotool click 1; sleep "${3:-0.6}"; } # canvas x, y[, settle time]

# A click's repaint can take longer on a loaded machine: the screen is taken
# again until the condition holds, for up to 4 s more, before it counts.
shown() { # name, shot, condition
    local tries=0
    shot "$2"
    while ! eval "$3" && (( ++tries <= 16 )); do sleep 0.25; shot "$2"; done
    check "$1" "$3"
}

shot start
check "opens at 800 x 425 with the power on" "green start"
check "the window is $WIDTH display pixels wide, the editor and its border at scale $scale" "(( WIDTH >= 800 * scale && WIDTH < 820 * scale ))"

click 780 255
shown "a click on the power button turns it off" power-off "! green power-off"
click 780 255
shown "a second click turns it on again" power-on "green power-on"

# Keys are the host's: after a click on the power button, on the pill (twice,
# so the overlay is closed again) and on the knob, Return and Space change
# nothing.
click 780 255
shown "the power is off before the keys" keys-off "! green keys-off"
xdotool key Return space
sleep 0.6
shot keys-after-power
check "Return and Space after a click on the power button leave it off" "! green keys-after-power"
click 780 255
shown "a click turns the power on again" keys-on "green keys-on"
click 897 51
click 897 51
xdotool key Return space
sleep 0.6
shot keys-after-info
check "Return and Space after a click on the pill leave the overlay closed" "! dark keys-after-info 300 250"
click 891 452
xdotool key Return space
sleep 0.6
shot keys-after-knob
check "Return and Space after a click on the knob leave the power on" "green keys-after-knob"

# The overlay's panel is dark where the scene shows its light dashboard.
check "overlay closed: the dashboard shows" "! dark power-on 300 250"
click 897 51
shown "the info pill opens the overlay" info-open "dark info-open 300 250"
click 780 255
click 897 51
shown "the pill closes it again" info-closed "! dark info-closed 300 250"
check "the power area took no click while it was open" "green info-closed"

# After the window has been left alone for a while, a click must show within
# 100 ms, the screen taken once: the power switch after each pause, then the
# overlay opening and closing and the knob's bubble after 4.5 s each.
click_after() { sleep "$1"; click "$2" "$3" 0.1; } # pause, canvas x, y
expect_green=1
for pause in 0.5 2 3.5 10; do
    click_after "$pause" 780 255
    shot "idle-$pause"
    expect_green=$(( 1 - expect_green ))
    if (( expect_green )); then
        check "after $pause s alone, a click turns the power on within 100 ms" "green idle-$pause"
    else
        check "after $pause s alone, a click turns the power off within 100 ms" "! green idle-$pause"
    fi
done
click_after 4.5 897 51
shot idle-info-open
check "after 4.5 s alone, the info pill opens the overlay within 100 ms" "dark idle-info-open 300 250"
click_after 4.5 897 51
shot idle-info-closed
check "after 4.5 s alone, the pill closes it within 100 ms" "! dark idle-info-closed 300 250"
sleep 4.5
at 891 452
move_to "$sx" "$sy"
xdotool mousedown 1
sleep 0.1
shot idle-knob-held
check "after 4.5 s alone, the bubble shows within 100 ms of a press on the knob" "dark idle-knob-held 795 452"
xdotool mouseup 1
sleep 0.6

# Drag the knob up: the bubble appears at its left while the button is held.
at 891 452
move_to "$sx" "$sy"
xdotool mousedown 1
for step in $(seq 1 8); do move_to "$sx" $(( sy - 5 * scale * step )); sleep 0.05; done
sleep 0.5
shot knob-held
check "the bubble shows while the knob is held" "dark knob-held 795 452"
xdotool mouseup 1
sleep 0.6
shot knob-released
check "the bubble goes on release" "! dark knob-released 795 452"
at 891 452
crop="$(( 32 * scale ))x$(( 32 * scale ))+$(( sx - 16 * scale ))+$(( sy - 16 * scale ))"
convert "$out/start.png" -crop "$crop" +repage "$out/knob-before.png"
convert "$out/knob-released.png" -crop "$crop" +repage "$out/knob-after.png"
changed=$(compare -metric AE "$out/knob-before.png" "$out/knob-after.png" null: 2>&1 || true)
changed=${changed%%[^0-9]*}
check "the knob's dot has turned ($changed pixels changed)" "(( ${changed:-0} > 10 ))"

# Resize by the corner, far smaller and far larger than allowed.
drag_corner() {
    editor_origin
    local cx=$(( ex + editor_width - 4 )) cy=$(( ey + editor_height - 4 ))
    move_to "$cx" "$cy"
    xdotool mousedown 1
    # The pointer stops at the screen's edge.
    local right=$(( screen_width - 1 )) bottom=$(( screen_height - 1 ))
    for step in $(seq 1 10); do
        move_to $(( cx + step * $1 / 10 > right ? right : cx + step * $1 / 10 )) $(( cy + step * $2 / 10 > bottom ? bottom : cy + step * $2 / 10 ))
        sleep 0.05
    done
    xdotool mouseup 1
    sleep 0.8
    geometry
    editor_width=$(( WIDTH - 2 * border ))
    editor_height=$(( editor_width * 510 / 960 ))
}

drag_corner $(( -500 * scale )) $(( -300 * scale ))
shot smallest
check "the window stops at 666 wide ($editor_width)" "(( editor_width == 666 * scale ))"
drag_corner $(( 600 * scale )) $(( 400 * scale ))
shot largest
check "the window stops at 960 wide ($editor_width)" "(( editor_width == 960 * scale ))"
editor_origin
check "the power button still works at 960 x 510" "green largest"

echo "$((checks - failures)) passed, $failures failed"
(( failures == 0 ))
