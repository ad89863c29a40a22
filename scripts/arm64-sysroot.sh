#!/usr/bin/env bash
# Makes a sysroot of Debian's arm64 libraries for the arm64 cross-build, in a
# folder of its own: apt resolves and downloads the packages with a private
# state (no multiarch set-up, nothing of the system's own packages installed
# or upgraded), and dpkg-deb unpacks them there. The cross compiler's own C
# and C++ libraries stay its own: their -dev packages are not unpacked.
#
#   scripts/arm64-sysroot.sh SYSROOT
#
# Made again only when the list of packages changes.
set -euo pipefail

sysroot=$(mkdir -p "$1" && cd "$1" && pwd)

packages=(
    libhwy-dev liblz4-dev libpng-dev libjpeg62-turbo-dev libfreetype-dev zlib1g-dev
    libsndfile1-dev libmpg123-dev libebur128-dev
    libasound2-dev libjack-jackd2-dev lv2-dev
    libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev libxrender-dev libxcomposite-dev
    libgtest-dev liblilv-dev     # the tests, and their LV2 host
)
# What the cross compiler brings for itself.
toolchain_own='^(libc6-dev|libc-dev-bin|linux-libc-dev|libcrypt-dev|libnsl-dev|libtirpc-dev|rpcsvc-proto|libstdc\+\+-[0-9]+-dev|libgcc-[0-9]+-dev)_'

stamp="$sysroot/.packages"
if [[ -f $stamp && $(cat "$stamp") == "${packages[*]}" ]]; then
    exit 0
fi

state="$sysroot/.apt"
rm -rf "$state"
mkdir -p "$state/lists/partial" "$state/archives/partial"
touch "$state/status"
apt=(apt-get -qq
    -o Dir::State="$state" -o Dir::State::Lists="$state/lists" -o Dir::State::status="$state/status"
    -o Dir::Cache="$state" -o Dir::Cache::archives="$state/archives"
    -o APT::Architecture=arm64 -o APT::Architectures=arm64 -o Debug::NoLocking=1)

echo "Downloading the arm64 sysroot's packages into $sysroot"
"${apt[@]}" update
"${apt[@]}" install -y --download-only --no-install-recommends "${packages[@]}" > /dev/null

find "$sysroot" -mindepth 1 -maxdepth 1 ! -name .apt -exec rm -rf {} +
for deb in "$state/archives"/*.deb; do
    [[ $(basename "$deb") =~ $toolchain_own ]] && continue
    dpkg-deb -x "$deb" "$sysroot"
done

# A link to an absolute path points into the sysroot.
find "$sysroot" -path "$state" -prune -o -type l -lname '/*' -print | while read -r link; do
    ln -sfn "$sysroot$(readlink "$link")" "$link"
done

rm -rf "$state"
echo "${packages[*]}" > "$stamp"
