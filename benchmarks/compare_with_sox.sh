#!/usr/bin/env bash
# Renders the same 60-second stereo file with morvent-render and with SoX
# applying the same sixteen stages and the left-channel delay, and prints both
# timings and their ratio from one run.
#
#   benchmarks/compare_with_sox.sh [path/to/morvent-render]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
render=${1:-$root/build/release/tools/morvent-render}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

sox -n -r 48000 -b 24 -c 2 "$work/mix.wav" synth 60 pinknoise vol 0.5

# The car response as SoX effects: RBJ designs with Q widths, in the same order.
car=(highpass 26 0.71q
     bass 2.2 135 1q    equalizer 130 2.6q -5.3   equalizer 314 1.6666666q -19.2
     equalizer 945 5q -19.3   equalizer 2460 1.7q -2.7   treble 2.6 13300 1q
     bass -4.5 43.8 1q  equalizer 87 0.6q 7.0     equalizer 264 3.1q 5.8
     equalizer 1010 2.1q 7.5  equalizer 8800 2.1q -6.5   treble 7.6 10900 1q
     bass -2.5 90 1q    equalizer 84.5 0.6q -2.4  treble -2.4 7100 1q
     delay 0.00173 0)

seconds() { local start=$(date +%s.%N); "$@" > /dev/null 2>&1; echo "$(date +%s.%N) - $start" | bc -l; }

morvent=$(seconds "$render" "$work/mix.wav" "$work/morvent.wav")
soxtime=$(seconds sox -V1 "$work/mix.wav" "$work/sox.wav" "${car[@]}")

printf 'morvent-render: %.3f s\nSoX:            %.3f s\nSoX / morvent-render: %.2fx\n' \
    "$morvent" "$soxtime" "$(echo "$soxtime / $morvent" | bc -l)"
