#!/usr/bin/env bash
# Builds the libraries the Windows plug-in needs and Debian ships no mingw
# build of (Highway, LZ4, libpng, libjpeg-turbo) from Debian's own sources,
# with Debian's patches, as static libraries in a prefix. A library already
# in the prefix is not built again.
#
#   scripts/build-windows-deps.sh FOLDER     (sources in FOLDER/src, libraries in FOLDER/prefix)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
folder=$(mkdir -p "$1" && cd "$1" && pwd)
prefix="$folder/prefix"
toolchain="$root/cmake/toolchains/mingw-w64-x86_64.cmake"
mkdir -p "$folder/src" "$prefix"

# apt-get source needs the archive's source lists: the binary ones, as source.
sources=/etc/apt/sources.list.d/morvent-deb-src.sources
if ! apt-get indextargets --format '$(CREATED_BY)' 2>/dev/null | grep -q '^Sources$'; then
    sudo=""
    [[ $(id -u) -ne 0 ]] && sudo="sudo"
    sed -n '/^Types:/,/^$/p' /etc/apt/sources.list.d/debian.sources | sed 's/^Types: deb$/Types: deb-src/' | $sudo tee "$sources" > /dev/null
    $sudo apt-get update -qq
fi

# the library that marks it built, Debian source package, CMake source subfolder, CMake options...
build() {
    local stamp=$1 package=$2 subfolder=$3
    shift 3
    [[ -e "$prefix/lib/$stamp" ]] && return
    local src
    src=$(find "$folder/src" -maxdepth 1 -mindepth 1 -type d -name "$package-*" | head -n 1)
    if [[ -z $src ]]; then
        # The newest source first; a security update's may be missing from the mirror.
        local version
        for version in $(apt-cache showsrc "$package" | awk '/^Version:/ { print $2 }' | sort -r -V); do
            (cd "$folder/src" && apt-get source -qq "$package=$version" > "$folder/source-$package.log" 2>&1) && break
        done
        src=$(find "$folder/src" -maxdepth 1 -mindepth 1 -type d -name "$package-*" | head -n 1)
        [[ -n $src ]] || { cat "$folder/source-$package.log"; echo "No source of $package could be fetched"; exit 1; }
    fi
    echo "Building $package for Windows"
    cmake -S "$src/$subfolder" -B "$folder/build/$package" -G Ninja -Wno-dev -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DMORVENT_WINDOWS_PREFIX="$prefix" -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DBUILD_SHARED_LIBS=OFF "$@" > "$folder/build-$package.log"
    cmake --build "$folder/build/$package" --target install >> "$folder/build-$package.log"
}

build libhwy.a highway . -DHWY_ENABLE_TESTS=OFF -DHWY_ENABLE_EXAMPLES=OFF -DHWY_ENABLE_CONTRIB=OFF -DHWY_ENABLE_INSTALL=ON
build liblz4.a lz4 build/cmake -DLZ4_BUILD_CLI=OFF -DLZ4_BUILD_LEGACY_LZ4C=OFF
build libpng16.a libpng1.6 . -DPNG_SHARED=OFF -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF
build libjpeg.a libjpeg-turbo . -DENABLE_SHARED=OFF -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF
# The framework reads JPEG through its internals, as Debian's package allows.
cp "$(find "$folder/src" -maxdepth 2 -path '*/libjpeg-turbo-*/jpegint.h' | head -n 1)" "$prefix/include/"
