#!/usr/bin/env bash
# Cross-builds the Windows VST3 with Debian's mingw-w64, installing what it
# needs: the toolchain and Wine, the libraries Debian has no mingw build of
# (from Debian's sources), and the editor's pictures, drawn by a build for
# this machine so that Windows shows the same pixels.
#
#   scripts/build-windows.sh [BUILD_FOLDER]     (default build/windows)
#
# The bundle: BUILD_FOLDER/Morvent_artefacts/Release/VST3/Morvent.vst3, its
# plug-in Contents/x86_64-win/Morvent.vst3 (stripped, static runtime).
# MORVENT_WINDOWS_TESTS=ON also builds the programs the Wine test runs.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
folder=$(mkdir -p "${1:-$root/build/windows}" && cd "${1:-$root/build/windows}" && pwd)

"$root/scripts/setup.sh" --windows
# The kernels' tests build GoogleTest from the sources libgtest-dev ships.
[[ ${MORVENT_WINDOWS_TESTS:-OFF} == ON ]] && "$root/scripts/setup.sh" --tests
"$root/scripts/build-windows-deps.sh" "$folder/deps"

# The pictures, drawn for this machine (by MORVENT_ARTWORK_BUILD, a Linux
# build folder of this tree, when given).
artwork_build=${MORVENT_ARTWORK_BUILD:-$folder/artwork}
[[ -f $artwork_build/CMakeCache.txt ]] || cmake -S "$root" -B "$artwork_build" -G Ninja -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build "$artwork_build" --target MorventArtwork

cmake -S "$root" -B "$folder" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/mingw-w64-x86_64.cmake" \
    -DMORVENT_WINDOWS_PREFIX="$folder/deps/prefix" \
    -DJUCE_DIR="$(dirname "$(dpkg -L juce-modules-source | grep -m1 '/JUCEConfig.cmake$')")" \
    -Dhwy_DIR="$folder/deps/prefix/lib/cmake/hwy" \
    -DMORVENT_PREBUILT_ARTWORK="$artwork_build/resources/artwork" \
    -DMORVENT_WINDOWS_TESTS="${MORVENT_WINDOWS_TESTS:-OFF}" > /dev/null
targets=(Morvent_VST3)
[[ ${MORVENT_WINDOWS_TESTS:-OFF} == ON ]] && targets+=(morvent_plugin_check morvent_kernel_tests)
cmake --build "$folder" --target "${targets[@]}"

plugin="$folder/Morvent_artefacts/Release/VST3/Morvent.vst3/Contents/x86_64-win/Morvent.vst3"
x86_64-w64-mingw32-strip "$plugin"
echo "Windows VST3: $(dirname "$(dirname "$(dirname "$plugin")")")"
