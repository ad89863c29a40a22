#!/usr/bin/env bash
# Cross-builds Morvent for 64-bit Arm Linux (Raspberry Pi 4 and 5, arm64
# laptops) with Debian's aarch64 GCC: the VST3, the LV2, the standalone app
# and morvent-render. It installs the cross compiler and qemu-user, makes an
# arm64 sysroot of its own (the system's packages stay as they are), and
# takes the editor's pictures from a build for this machine, so that arm64
# shows the same pixels.
#
#   scripts/build-arm64.sh [BUILD_FOLDER]     (default build/arm64)
#
# The VST3: BUILD_FOLDER/Morvent_artefacts/Release/VST3/Morvent.vst3, its
# plug-in in Contents/aarch64-linux/. MORVENT_ARM64_TESTS=ON also builds the
# tests, which run under qemu (scripts/test.sh runs them).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
folder=$(mkdir -p "${1:-$root/build/arm64}" && cd "${1:-$root/build/arm64}" && pwd)
sysroot=${MORVENT_ARM64_SYSROOT:-$root/build/arm64-sysroot}

"$root/scripts/setup.sh" --arm64
"$root/scripts/arm64-sysroot.sh" "$sysroot"

# The pictures, drawn for this machine (by MORVENT_ARTWORK_BUILD, a build
# folder of this tree for this machine, when given).
artwork_build=${MORVENT_ARTWORK_BUILD:-$folder/artwork}
[[ -f $artwork_build/CMakeCache.txt ]] || cmake -S "$root" -B "$artwork_build" -G Ninja -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build "$artwork_build" --target MorventArtwork

tests=${MORVENT_ARM64_TESTS:-OFF}
cmake -S "$root" -B "$folder" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/aarch64-linux-gnu.cmake" \
    -DMORVENT_ARM64_SYSROOT="$sysroot" \
    -DJUCE_DIR="$(dirname "$(dpkg -L juce-modules-source | grep -m1 '/JUCEConfig.cmake$')")" \
    -DMORVENT_PREBUILT_ARTWORK="$artwork_build/resources/artwork" \
    -DMORVENT_BUILD_TESTS="$tests" > /dev/null
cmake --build "$folder"

echo "arm64 VST3: $folder/Morvent_artefacts/Release/VST3/Morvent.vst3"
echo "arm64 LV2: $folder/Morvent_artefacts/Release/LV2/Morvent.lv2"
