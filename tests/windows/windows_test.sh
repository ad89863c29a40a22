#!/usr/bin/env bash
# The Windows VST3 under Wine, on its own virtual display, against the Linux
# build: Steinberg's validator, the same audio within 1e-6 at 44.1 and 96 kHz
# with the power on and off, blocks longer than prepared, state that crosses
# between the two unchanged, the UI Automation bridge, the editor's picture,
# and the vector kernels' tests as Windows programs.
#
#   windows_test.sh LINUX_CHECK LINUX_VST3_BUNDLE WINDOWS_BUILD_FOLDER OUT_FOLDER
#
# VST3_VALIDATOR_WINDOWS names Steinberg's validator built for Windows.
set -euo pipefail

absolute() { if [[ -d $1 ]]; then (cd "$1" && pwd); else echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; fi; }
linux_check=$(absolute "$1")
linux_bundle=$(absolute "$2")
if [[ ! -d $3/tests/windows ]]; then
    echo "No Windows build with its tests at $3: MORVENT_WINDOWS_TESTS=ON scripts/build-windows.sh makes one"
    [[ "${CI:-}" == "true" ]] && exit 1
    exit 77
fi
windows=$(cd "$3" && pwd)
out=$(mkdir -p "$4" && cd "$4" && pwd)
root=$(cd "$(dirname "$0")/../.." && pwd)

windows_bundle="$windows/Morvent_artefacts/Release/VST3/Morvent.vst3"
# The framework's Windows host finds a plug-in by the file inside the bundle.
windows_plugin="$windows_bundle/Contents/x86_64-win/Morvent.vst3"
windows_check="$windows/tests/windows/morvent_plugin_check_artefacts/Release/morvent_plugin_check.exe"
kernel_tests="$windows/tests/windows/morvent_kernel_tests.exe"
validator=${VST3_VALIDATOR_WINDOWS:-$root/../shared/tools/windows/validator.exe}

export WINEPREFIX="$windows/wine-prefix"
wine_run() { "$root/scripts/wine-run.sh" "$@"; }
# The check program on each platform, with its plug-in.
linux() { "$linux_check" "$linux_bundle" "$@"; }
windows() { wine_run "$windows_check" "$windows_plugin" "$@"; }

source "$root/tests/support/checks.sh"

displayfile=$(mktemp)
Xvfb -displayfd 3 -screen 0 1280x720x24 -nolisten tcp 3>"$displayfile" 2>/dev/null &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; wineserver -k 2>/dev/null || true; rm -f "$displayfile"' EXIT
for _ in $(seq 50); do [[ -s $displayfile ]] && break; sleep 0.1; done
export DISPLAY=":$(cat "$displayfile")"

# The first run makes the prefix.
wine_run cmd /c exit > /dev/null 2>&1 || true

validate() {
    wine_run "$validator" -e "$windows_bundle" > "$out/validator.log" 2>&1
    grep -E "Result: [0-9]+ tests passed, 0 tests failed" "$out/validator.log"
}
if [[ -f $validator ]]; then
    check "Steinberg's validator passes the Windows bundle" validate
else
    echo "FAIL no Windows validator at $validator (VST3_VALIDATOR_WINDOWS)"
    failures=$((failures + 1))
fi

for rate in 44100 96000; do
    for power in on off; do
        same_audio() {
            linux process "$rate" "$power" "$out/linux-$rate-$power.raw" &&
            windows process "$rate" "$power" "$out/windows-$rate-$power.raw" &&
            "$linux_check" compare "$out/linux-$rate-$power.raw" "$out/windows-$rate-$power.raw" 1e-6
        }
        check "at $rate Hz with the power $power, Windows gives Linux's output within 1e-6" same_audio
    done
done

check "blocks longer than the host prepared sound as in prepared blocks on Windows" windows longer-blocks

# Screen readers on Windows reach the controls through UI Automation: the
# framework's bridge, which loads UIAutomationCore.dll, is in the bundle.
# Its tree cannot be read here: Wine lacks UI Automation's client class, and
# the first property read through its core hangs.
has_ui_automation() { grep -aq UiaReturnRawElementProvider "$windows_plugin" && grep -aq UIAutomationCore.dll "$windows_plugin"; }
check "the Windows bundle carries the framework's UI Automation bridge" has_ui_automation

# A state saved on one platform, restored on the other, reads the same values
# and saves the same bytes.
crosses() { # the platform that saves, the one that restores
    "$1" save-state "$out/saved.bin" &&
    "$2" restore-state "$out/saved.bin" "$out/resaved.bin" | tr -d '\r' > "$out/restored.txt" &&
    grep -qx "Enabled 0" "$out/restored.txt" && grep -qx "Level 0.625" "$out/restored.txt" &&
    cmp "$out/saved.bin" "$out/resaved.bin"
}
check "Windows restores Linux's state unchanged" crosses linux windows
check "Linux restores Windows' state unchanged" crosses windows linux

# The editor at (40, 40), 800 x 425, on each platform; silent input, so the
# picture holds still.
editor_shot() { # platform
    "$1" show-editor 8 > /dev/null 2>&1 &
    local pid=$!
    sleep 6
    import -window root -crop 800x425+40+40 +repage "$out/editor-$1.png"
    wait "$pid" || true
}
editor_shot linux
editor_shot windows
# The same pictures through the same code: every pixel the same.
same_picture() {
    local differing
    differing=$(compare -metric AE "$out/editor-linux.png" "$out/editor-windows.png" "$out/editor-difference.png" 2>&1 || true)
    echo "pixels that differ: $differing"
    [[ ${differing%%[^0-9]*} == 0 ]]
}
check "the Windows editor shows the Linux editor's picture" same_picture

check "the vector kernels' tests pass as a Windows program" wine_run "$kernel_tests"

checks_done
