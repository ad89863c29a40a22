#!/usr/bin/env bash
# The arm64 build under qemu against this machine's: morvent-render and the
# VST3 give the same output bit for bit over a table of cases (rates, sample
# formats, mono, level, block sizes, power on and off), saved state crosses
# both ways unchanged, and the VST3 lies where arm64 hosts look for it.
#
#   arm64_test.sh X86_BUILD_FOLDER ARM64_BUILD_FOLDER OUT_FOLDER
#
# The arm64 programs run through qemu's binfmt_misc entry, with their
# libraries from the sysroot named by QEMU_LD_PREFIX.
set -euo pipefail

x86=$(cd "$1" && pwd)
if [[ ! -x $2/tools/morvent-render ]]; then
    echo "No arm64 build with its tests at $2: MORVENT_ARM64_TESTS=ON scripts/build-arm64.sh makes one"
    [[ "${CI:-}" == "true" ]] && exit 1
    exit 77
fi
arm64=$(cd "$2" && pwd)
out=$(mkdir -p "$3" && cd "$3" && pwd)
root=$(cd "$(dirname "$0")/../.." && pwd)
export QEMU_LD_PREFIX=${QEMU_LD_PREFIX:-$root/build/arm64-sysroot}
export QEMU_CPU=${QEMU_CPU:-cortex-a72}

check_path=tests/windows/morvent_plugin_check_artefacts/Release/morvent_plugin_check
bundle=Morvent_artefacts/Release/VST3/Morvent.vst3

source "$root/tests/support/checks.sh"

check "the arm64 VST3 is in Contents/aarch64-linux" test -f "$arm64/$bundle/Contents/aarch64-linux/Morvent.so"
check "it is an arm64 program" sh -c "file '$arm64/$bundle/Contents/aarch64-linux/Morvent.so' | grep -q 'ARM aarch64'"

# morvent-render: name, rate, sox's encoding, channels, options.
render_cases=(
    "48 kHz 24-bit stereo|48000|-e signed -b 24|2|"
    "44.1 kHz 16-bit stereo at +6 dB|44100|-e signed -b 16|2|--level 6"
    "96 kHz float stereo in blocks of 64|96000|-e float -b 32|2|--block 64"
    "48 kHz float mono|48000|-e float -b 32|1|"
    "48 kHz 24-bit stereo, power off|48000|-e signed -b 24|2|--off"
    "44.1 kHz 24-bit stereo at -12.5 dB in blocks of 4096|44100|-e signed -b 24|2|--level -12.5 --block 4096"
    "96 kHz 16-bit mono, power off at +3 dB|96000|-e signed -b 16|1|--off --level 3"
    "22.05 kHz float stereo in blocks of 1|22050|-e float -b 32|2|--block 1"
)
for entry in "${render_cases[@]}"; do
    IFS='|' read -r name rate encoding channels options <<< "$entry"
    input="$out/input-$rate-${encoding// /}-$channels.wav"
    # A sweep on the left and noise on the right (or the sweep alone), at -6 dBFS.
    if (( channels == 2 )); then
        sox -n -r "$rate" $encoding -c 2 "$input" synth 2 sine 20-20000 whitenoise gain -6 2> /dev/null
    else
        sox -n -r "$rate" $encoding -c 1 "$input" synth 2 sine 20-20000 gain -6 2> /dev/null
    fi
    same_render() {
        # shellcheck disable=SC2086
        "$x86/tools/morvent-render" $options "$input" "$out/x86.wav" &&
        "$arm64/tools/morvent-render" $options "$input" "$out/arm64.wav" &&
        cmp "$out/x86.wav" "$out/arm64.wav"
    }
    check "morvent-render, $name: the same file" same_render
done

# The VST3 through the check program on each side: rate, power, level, block.
plugin_cases=("44100 on 0 512" "48000 off 0 512" "96000 on 6 64" "48000 on -13.5 4096" "44100 off 24 1" "192000 on -24 333")
for entry in "${plugin_cases[@]}"; do
    read -r rate power level block <<< "$entry"
    same_audio() {
        "$x86/$check_path" "$x86/$bundle" process "$rate" "$power" "$out/x86.raw" "$level" "$block" &&
        "$arm64/$check_path" "$arm64/$bundle" process "$rate" "$power" "$out/arm64.raw" "$level" "$block" &&
        cmp "$out/x86.raw" "$out/arm64.raw"
    }
    check "the VST3 at $rate Hz, power $power, $level dB, blocks of $block: the same samples" same_audio
done

# State saved on one side, restored on the other and saved again, is what
# restoring and saving it on its own side gives.
crosses() { # from, to
    local from=$1 to=$2
    "${!from}/$check_path" "${!from}/$bundle" save-state "$out/$from.state" &&
    "${!from}/$check_path" "${!from}/$bundle" restore-state "$out/$from.state" "$out/$from-again.state" > "$out/$from.values" &&
    "${!to}/$check_path" "${!to}/$bundle" restore-state "$out/$from.state" "$out/$to-from-$from.state" > "$out/$to-from-$from.values" &&
    cmp "$out/$from-again.state" "$out/$to-from-$from.state" &&
    diff "$out/$from.values" "$out/$to-from-$from.values"
}
check "state saved on x86-64 restores on arm64 unchanged" crosses x86 arm64
check "state saved on arm64 restores on x86-64 unchanged" crosses arm64 x86

checks_done
