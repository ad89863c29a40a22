#!/usr/bin/env bash
# Runs every test: installs what the tests need, builds the plug-in, tools and
# tests (Release, without link-time optimisation) and runs them under a virtual
# display; meanwhile builds the state fuzzer and the audio-thread-and-editor
# test with clang's sanitizers and cross-builds the Windows VST3 and the arm64
# build with its tests, then runs the fuzzer for a bounded time, that test
# under ThreadSanitizer, the Windows build under Wine and the arm64 build's
# tests under qemu.
#
#   scripts/test.sh            (MORVENT_FUZZ_SECONDS sets the fuzzing time, default 60)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" --tests

build="$root/build/release"
fuzz="$root/build/fuzz"
windows="$root/build/windows"
arm64="$root/build/arm64"
tsan="$root/build/tsan"
jobs=$(nproc)
start=$SECONDS

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMORVENT_BUILD_TESTS=ON -DMORVENT_BUILD_BENCHMARKS=ON
cmake --build "$build"
echo "Release build: $((SECONDS - start)) s"

# The sanitizer builds link the resource libraries the first build made. They
# build while the release tests run, many of which wait on windows and hosts;
# at a lower priority, so that the tests keep their pace.
background_builds()
{
    renice -n 10 -p "$BASHPID" > /dev/null
    local sanitizers="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined"
    # Line tables are all a sanitizer's report needs, and compile a quarter faster than full debug information.
    local optimised=(-DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -gline-tables-only -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -gline-tables-only -DNDEBUG")
    CC=clang CXX=clang++ cmake -S "$root" -B "$fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${optimised[@]}" \
        -DMORVENT_FUZZ_ONLY=ON -DMORVENT_SANITIZER_BUILD=ON \
        -DMORVENT_FUZZ_SECONDS="${MORVENT_FUZZ_SECONDS:-60}" -DMORVENT_PREBUILT_RESOURCES="$build/resources" \
        -DCMAKE_C_FLAGS="$sanitizers" -DCMAKE_CXX_FLAGS="$sanitizers" \
        -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined"
    cmake --build "$fuzz" --target morvent_state_fuzzer morvent_file_fuzzer morvent_file_fuzzer_cases morvent_hostile_host_tests -j "$jobs"

    CC=clang CXX=clang++ cmake -S "$root" -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${optimised[@]}" \
        -DMORVENT_BUILD_TESTS=ON -DMORVENT_SANITIZER_BUILD=ON -DMORVENT_PREBUILT_RESOURCES="$build/resources" \
        -DCMAKE_C_FLAGS=-fsanitize=thread -DCMAKE_CXX_FLAGS=-fsanitize=thread -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread
    cmake --build "$tsan" --target morvent_concurrency_tests -j "$jobs"

    # With the pictures the release build drew.
    MORVENT_WINDOWS_TESTS=ON MORVENT_ARTWORK_BUILD="$build" "$root/scripts/build-windows.sh" "$windows"
    MORVENT_ARM64_TESTS=ON MORVENT_ARTWORK_BUILD="$build" "$root/scripts/build-arm64.sh" "$arm64"
}

mkdir -p "$root/build"
background_log="$root/build/background-builds.log"
background_builds > "$background_log" 2>&1 &
background_pid=$!

status=0
passed=0
failed=0
skipped=0
run_ctest()
{
    local log
    log=$(mktemp)
    (cd "$1" && shift && xvfb-run -a -s "-screen 0 2400x1600x24" ctest --output-on-failure -j "$jobs" "$@") | tee "$log" || status=1
    summary=$(grep -E "tests passed, [0-9]+ tests failed out of [0-9]+" "$log" | tail -n 1 || true)
    total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<< "$summary")
    bad=$(sed -E 's/.* ([0-9]+) tests failed.*/\1/' <<< "$summary")
    # ctest counts a skipped test (a validator that is not installed) as passed.
    skip=$(grep -cE "^\s+[0-9]+ - .* \(Skipped\)$" "$log" || true)
    passed=$((passed + ${total:-0} - ${bad:-0} - ${skip:-0}))
    failed=$((failed + ${bad:-0}))
    skipped=$((skipped + ${skip:-0}))
    rm -f "$log"
}

run_ctest "$build" -LE "windows|arm64"
echo "Release tests done: $((SECONDS - start)) s"

if ! wait "$background_pid"; then
    cat "$background_log"
    echo "The sanitizer or Windows builds failed"
    exit 1
fi
echo "Sanitizer, Windows and arm64 builds done: $((SECONDS - start)) s"

run_ctest "$fuzz"
run_ctest "$build" -L windows
run_ctest "$build" -L arm64

# The arm64 build's own tests under qemu: all but those of programs built for
# this machine only (the DAWs, the validators, jalv, the peers' LV2s), the
# standalone app's, whose clicks and JACK periods are timed, the few that
# hold a click or a repaint to milliseconds, which would time the emulator,
# and the progress line's, whose four minutes of audio take qemu eight.
# qemu-user has crashed a threaded test here once in some 200 runs, a crash
# the same test never shows natively or under AddressSanitizer; a test that
# fails is run once more, and the log keeps both.
echo "The arm64 build's tests under qemu"
QEMU_LD_PREFIX="$root/build/arm64-sysroot" QEMU_CPU=cortex-a72 run_ctest "$arm64" --repeat until-pass:2 \
    -E "^(Ardour|Audacity|Pluginval|Validator|Windows|Arm64|PeerBenchmark|Standalone)\.|Jalv|Within100ms|WithinAFrame|AsTheRefreshTimerTicks|ShowsItsProgressOnATerminal"

echo "ThreadSanitizer: the audio thread with an open editor"
if TSAN_OPTIONS="halt_on_error=1 exitcode=66" xvfb-run -a "$tsan/tests/morvent_concurrency_tests"; then
    passed=$((passed + 1))
else
    failed=$((failed + 1))
    status=1
fi

echo
echo "All: $passed passed, $failed failed, $skipped skipped ($((SECONDS - start)) s after setup)"
exit $status
