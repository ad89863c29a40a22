#!/usr/bin/env bash
# Runs a Windows program under Wine, in a prefix of its own (WINEPREFIX, by
# default beside the build tree's programs) and without Wine's debug output.
#
#   scripts/wine-run.sh PROGRAM.exe [ARG ...]
set -euo pipefail

export WINEPREFIX=${WINEPREFIX:-$(cd "$(dirname "$0")/.." && pwd)/build/wine-prefix}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
mkdir -p "$WINEPREFIX"
exec wine "$@"
