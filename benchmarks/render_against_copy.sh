#!/usr/bin/env bash
# Renders a one-hour 48 kHz 24-bit stereo WAV with morvent-render and copies it
# with `sox IN OUT`, in turn, five times each, and prints each pair's times and
# the median of their ratios.
#
#   benchmarks/render_against_copy.sh [path/to/morvent-render]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
render=${1:-$root/build/release/tools/morvent-render}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

sox -n -r 48000 -b 24 -c 2 "$work/hour.wav" synth 3600 pinknoise vol 0.3

seconds() { local start=$(date +%s.%N); "$@" > /dev/null 2>&1; echo "$(date +%s.%N) - $start" | bc -l; }

ratios=()
for run in 1 2 3 4 5; do
    morvent=$(seconds "$render" "$work/hour.wav" "$work/morvent.wav")
    copy=$(seconds sox "$work/hour.wav" "$work/copy.wav")
    ratio=$(echo "$morvent / $copy" | bc -l)
    ratios+=("$ratio")
    printf 'run %d: morvent-render %.2f s, sox copy %.2f s, ratio %.2f\n' "$run" "$morvent" "$copy" "$ratio"
done

printf 'median ratio: %.2f\n' "$(printf '%s\n' "${ratios[@]}" | sort -g | sed -n 3p)"
