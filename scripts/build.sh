#!/usr/bin/env bash
# The main job: installs the build dependencies, builds Release, installs the
# plug-ins where Linux hosts look for them and the programs into a bin folder,
# then renders the built-in demo through the car response.
#
#   scripts/build.sh [BIN_FOLDER]     (default ~/.local/bin)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
bin=${1:-$HOME/.local/bin}
build="$root/build/release"

"$root/scripts/setup.sh"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" --target Morvent_All morvent-render

artefacts="$build/Morvent_artefacts/Release"
mkdir -p "$HOME/.vst3" "$HOME/.lv2" "$bin"
rm -rf "$HOME/.vst3/Morvent.vst3" "$HOME/.lv2/Morvent.lv2"
cp -R "$artefacts/VST3/Morvent.vst3" "$HOME/.vst3/"
cp -R "$artefacts/LV2/Morvent.lv2" "$HOME/.lv2/"
install -m 755 "$artefacts/Standalone/Morvent" "$bin/Morvent"
install -m 755 "$build/tools/morvent-render" "$bin/morvent-render"

demo="$root/demo"
mkdir -p "$demo"
(cd "$demo" && "$bin/morvent-render")

cat <<MSG

Installed:
  VST3 plug-in      $HOME/.vst3/Morvent.vst3
  LV2 plug-in       $HOME/.lv2/Morvent.lv2
  standalone app    $bin/Morvent
  renderer          $bin/morvent-render
Demo renders are in $demo.
MSG
case ":$PATH:" in
    *":$bin:"*) ;;
    *) echo "Add $bin to your PATH to run Morvent and morvent-render by name." ;;
esac
