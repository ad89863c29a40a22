#!/usr/bin/env bash
# Runs a command on a virtual display of its own at a whole desktop scale, as
# a Linux desktop on a high-density screen gives it:
#
#   with_display.sh SCALE COMMAND [ARGS...]
#
# The framework takes the scale from the XSETTINGS that xsettingsd serves,
# and reads the displays only once the root window has a work area.
set -euo pipefail

scale=$1
shift
width=2400 height=1600

displayfile=$(mktemp)
settings=$(mktemp)
Xvfb -noreset -displayfd 3 -screen 0 "${width}x${height}x24" -nolisten tcp 3>"$displayfile" 2>/dev/null &
xvfb=$!
xsettings=
trap 'kill $xsettings $xvfb 2>/dev/null; rm -f "$displayfile" "$settings"' EXIT
for _ in $(seq 50); do [[ -s $displayfile ]] && break; sleep 0.1; done
export DISPLAY=":$(cat "$displayfile")"

xprop -root -f _NET_WORKAREA 32c -set _NET_WORKAREA "0, 0, $width, $height"
echo "Gdk/WindowScalingFactor $scale" > "$settings"
xsettingsd -c "$settings" > /dev/null 2>&1 &
xsettings=$!

# Served once xsettingsd's window is up.
for _ in $(seq 50); do
    xwininfo -root -children | grep -q '"xsettingsd"' && break
    sleep 0.1
done

"$@"
