#!/usr/bin/env bash
# The standalone app on JACK, against jackd's dummy backend on a server of
# its own and a virtual display: its ports appear, a signal played into them
# comes out through the car as morvent-render renders it, the power switch
# lets it through unchanged and the knob's wheel turns it up; while its
# window is unmapped the animating app's message thread rests; with no JACK
# server and no input device the notice says so.
#
#   standalone_jack_test.sh PATH/TO/Morvent PATH/TO/morvent-render PATH/TO/morvent-jack-probe [OUT_FOLDER]
set -euo pipefail

app=$1
render=$2
probe=$3
out=${4:-$(mktemp -d)}
mkdir -p "$out"
failures=0
checks=0

export JACK_DEFAULT_SERVER="morvent-test-$$"
displayfile=$(mktemp)
home=$(mktemp -d)
jackd_pid=
app_pid=
Xvfb -noreset -displayfd 3 -screen 0 1200x800x24 -nolisten tcp 3>"$displayfile" 2>/dev/null &
xvfb=$!
trap 'kill $app_pid $jackd_pid 2>/dev/null || true; kill $xvfb 2>/dev/null || true; rm -rf "$home" "$displayfile"' EXIT
for _ in $(seq 50); do [[ -s $displayfile ]] && break; sleep 0.1; done
export DISPLAY=":$(cat "$displayfile")"

check() { # name, condition (a shell test)
    checks=$((checks + 1))
    if eval "$2"; then echo "ok   $1"; else echo "FAIL $1"; failures=$((failures + 1)); fi
}

start_app() {
    HOME=$home "$app" > "$out/app.log" 2>&1 &
    app_pid=$!
    window=$(xdotool search --sync --name '^Morvent$' | head -n 1)
    sleep 2
}
stop_app() { kill "$app_pid" 2>/dev/null || true; wait "$app_pid" 2>/dev/null || true; app_pid=; }

# The input starts muted against feedback; this user has unmuted it before.
mkdir -p "$home/.config"
cat > "$home/.config/Morvent.settings" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="shouldMuteInput" val="0"/>
</PROPERTIES>
EOF

# With no JACK server, and no sound card (none here), the notice says why
# nothing plays. The notice is black text on yellow between the title bar and
# the picture.
start_app
import -window "$window" "$out/no-input.png"
notice=$(convert "$out/no-input.png" -format "%[hex:p{4,40}]" info:)
check "with neither JACK nor an input device, the notice shows though the input was unmuted ($notice)" "[[ $notice == FAFAD2* ]]"

# Made smaller by its corner, then closed as a user closes it, with the
# title bar's close button: it keeps its size for the next start, and the
# user's choice to hear the input, not the mute for want of one.
eval "$(xdotool getwindowgeometry --shell "$window")"
xdotool mousemove --sync $(( X + WIDTH - 2 )) $(( Y + HEIGHT - 2 )) mousedown 1 \
    mousemove --sync $(( X + WIDTH - 102 )) $(( Y + HEIGHT - 40 )) mouseup 1
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$window")"
resized_width=$WIDTH
xdotool mousemove --sync $(( X + WIDTH - 20 )) $(( Y + 16 )) click 1
for _ in $(seq 50); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
check "closed, the app has quit and kept the input unmuted" \
    "! kill -0 $app_pid 2>/dev/null && grep -q 'name=\"shouldMuteInput\" val=\"0\"' '$home/.config/Morvent.settings'"
stop_app

# Without real-time scheduling, beside the builds the test script runs at
# once, a period of 256 frames (5 ms) was now and then missed by the probe
# and the app alike, which drops a period and shifts the recording; one of
# 2,048 frames (43 ms) leaves room.
jackd --no-realtime -d dummy -r 48000 -p 2048 > "$out/jackd.log" 2>&1 &
jackd_pid=$!
for _ in $(seq 50); do jack_lsp > /dev/null 2>&1 && break; sleep 0.1; done

start_app
eval "$(xdotool getwindowgeometry --shell "$window")"
check "started again, the window has the size it was left at ($WIDTH wide, left at $resized_width)" \
    "(( resized_width < 800 && WIDTH == resized_width ))"
ports=$(jack_lsp 2>/dev/null | grep '^Morvent:' | sort | tr '\n' ' ')
check "the app's JACK ports appear ($ports)" "[[ '$ports' == 'Morvent:in_1 Morvent:in_2 Morvent:out_1 Morvent:out_2 ' ]]"

# Noise and a sweep, and what morvent-render makes of them.
sox -n -r 48000 -e float -b 32 -c 2 "$out/in.wav" synth 12 sine 20-20000 whitenoise gain -12 2> /dev/null
"$render" "$out/in.wav" "$out/expected.wav" > /dev/null

# Played through the app: the power goes off at 4 s, on again at 7 s, and the
# wheel turns the knob up at 9.5 s.
"$probe" play Morvent "$out/in.wav" "$out/recorded.wav" > "$out/probe.log" 2>&1 &
probe_pid=$!
eval "$(xdotool getwindowgeometry --shell "$window")"
at() { # a point of the 960 x 510 canvas in the window (a 4-pixel border), below the notice if any
    local width=$(( WIDTH - 8 )) height=$(( (WIDTH - 8) * 510 / 960 ))
    sx=$(( X + 4 + $1 * width / 960 )) sy=$(( Y + HEIGHT - 4 - height + $2 * height / 510 ))
}
sleep 4
at 780 255; xdotool mousemove --sync "$sx" "$sy" click 1
sleep 3
xdotool click 1
sleep 2.5
at 891 452; xdotool mousemove --sync "$sx" "$sy"
for _ in 1 2 3 4; do xdotool click 4; sleep 0.05; done
wait "$probe_pid" || true
check "the probe played and recorded through the app" "[[ -f '$out/recorded.wav' ]]"

if [[ -f $out/recorded.wav ]]; then
    "$probe" compare "$out/recorded.wav" "$out/expected.wav" 0.5 3.5 > "$out/on.log" 2>&1 && on=1 || on=0
    check "through the car it is morvent-render's output, sample for sample ($(cat "$out/on.log"))" "(( on ))"
    "$probe" compare "$out/recorded.wav" "$out/in.wav" 4.6 6.6 > "$out/off.log" 2>&1 && off=1 || off=0
    check "with the power off it is the input, sample for sample ($(cat "$out/off.log"))" "(( off ))"
    up=$("$probe" gain "$out/recorded.wav" 7.6 9.3 10.6 11.6)
    check "the wheel turned the level up ($up dB)" "(( \$(echo \"$up > 0.5\" | bc) ))"
fi

# The message thread's CPU time in ticks, while music plays: mapped, then
# unmapped (once the editor has noticed, within a second).
message_thread_ticks() { awk '{ print $14 + $15 }' "/proc/$app_pid/task/$app_pid/stat"; }
over() { local before after; before=$(message_thread_ticks); sleep "$1"; after=$(message_thread_ticks); echo $(( after - before )); }
"$probe" play Morvent "$out/in.wav" "$out/recorded-again.wav" > /dev/null 2>&1 &
probe_pid=$!
sleep 1
shown_ticks=$(over 4)
xdotool windowunmap "$window"
sleep 1.5
hidden_ticks=$(over 4)
xdotool windowmap "$window"
wait "$probe_pid" || true
check "unmapped, the message thread takes a fraction of its time shown ($hidden_ticks against $shown_ticks ticks in 4 s)" \
    "(( shown_ticks >= 4 && hidden_ticks * 5 <= shown_ticks ))"

echo "$((checks - failures)) passed, $failures failed"
(( failures == 0 ))
