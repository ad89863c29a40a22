#!/usr/bin/env bash
# Removes what scripts/build.sh installed: the plug-ins and the two programs.
# The build folder and the demo renders stay; delete them by hand if wanted.
#
#   scripts/uninstall.sh [BIN_FOLDER]     (default ~/.local/bin, as for build.sh)
set -euo pipefail

bin=${1:-$HOME/.local/bin}

for path in "$HOME/.vst3/Morvent.vst3" "$HOME/.lv2/Morvent.lv2" "$bin/Morvent" "$bin/morvent-render"; do
    if [[ -e $path ]]; then
        rm -rf "$path"
        echo "removed $path"
    fi
done
