#!/usr/bin/env bash
# Draws the README's pictures from a build of this tree: the editor with the
# overlay closed and open (the artwork tool's composite, as the editor stacks
# its layers, at half size) and the car response as morvent-render plots it.
#
#   scripts/readme-images.sh     (writes docs/images/, builds in build/release)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/release"
images="$root/docs/images"

"$root/scripts/setup.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build "$build" --target morvent-render morvent-artwork MorventArtwork

artwork="$build/tools/artwork/morvent-artwork_artefacts/Release/morvent-artwork"
mkdir -p "$images"
"$artwork" --composite "$build/resources/artwork/1x" "$images/editor.png" 480 255 --frame 96
"$artwork" --composite "$build/resources/artwork/1x" "$images/editor-overlay.png" 480 255 --open --frame 96
"$build/tools/morvent-render" --response --plot "$images/response.png" > /dev/null
ls -l "$images"
