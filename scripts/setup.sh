#!/usr/bin/env bash
# Installs what Morvent needs on Debian 12, from Debian's archive only.
#   scripts/setup.sh          build dependencies
#   scripts/setup.sh --tests  also what the tests and benchmarks need
#   scripts/setup.sh --windows also the Windows cross-build's toolchain and Wine
#   scripts/setup.sh --arm64  also the arm64 cross-build's compiler and qemu
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config
    patch                        # mending framework files in the build tree
    juce-modules-source          # the framework: modules and CMake config
    libsndfile1-dev              # morvent-render's audio files: WAV, AIFF, FLAC, CAF, Ogg, Opus
    libmpg123-dev                # morvent-render's MP3 input
    libebur128-dev               # morvent-render's loudness matching
    libhwy-dev                   # vector code with run-time dispatch
    liblz4-dev                   # the animation's frames, packed in the binary and in memory
    libpng-dev                   # the pictures the artwork tool draws
    lv2-dev                      # the LV2 plug-in format
    libjack-jackd2-dev           # the standalone app's JACK support (libjack is loaded at run time)
    fonts-dejavu-core            # lettering in the response plot
)

if [[ "${1:-}" == "--tests" ]]; then
    packages+=(
        libgtest-dev libbenchmark-dev
        clang libclang-rt-14-dev     # the libFuzzer build
        lilv-utils                   # lv2info
        sordi                        # sord_validate, over the LV2 bundle
        xvfb xauth xdotool x11-utils imagemagick
        xsettingsd                   # a desktop scale of 2 under Xvfb
        sox libsox-fmt-all bc        # the speed comparison, and the files sox writes and reads
        ffmpeg                       # the files ffmpeg writes, and its decode to hold renders to
        liblilv-dev                  # the LV2 host of the LV2 test and the peer benchmark
        lsp-plugins-lv2 x42-plugins calf-plugins   # the peers it times
        ardour python3               # the test in a real DAW; the include check
        audacity                     # the test in Audacity, through its scripting pipe
        jackd2                       # the standalone app on JACK's dummy backend
    )
fi

if [[ "${1:-}" == "--windows" ]]; then
    packages+=(
        g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix   # posix threads, for std::thread
        libz-mingw-w64-dev
        wine wine64                  # the build's and the tests' Windows programs
        dpkg-dev                     # apt-get source, for the libraries built from Debian's sources
    )
fi

if [[ "${1:-}" == "--arm64" ]]; then
    packages+=(
        g++-aarch64-linux-gnu        # the cross compiler, with its C and C++ libraries
        qemu-user qemu-user-binfmt   # arm64 programs run here, also when another program starts them
    )
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if (( ${#missing[@]} )); then
    sudo=""
    [[ $(id -u) -ne 0 ]] && sudo="sudo"
    echo "Installing: ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" > /dev/null
fi

# Without systemd (in a container) nothing registers qemu with the kernel's
# binfmt_misc, through which a program started by an arm64 test runs.
if [[ "${1:-}" == "--arm64" && ! -e /proc/sys/fs/binfmt_misc/qemu-aarch64 ]]; then
    sudo=""
    [[ $(id -u) -ne 0 ]] && sudo="sudo"
    [[ -e /proc/sys/fs/binfmt_misc/register ]] || $sudo mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc || true
    $sudo sh -c 'cat /usr/lib/binfmt.d/qemu-aarch64.conf > /proc/sys/fs/binfmt_misc/register' ||
        echo "setup.sh: qemu is not registered with binfmt_misc; arm64 programs started by others will not run"
fi
