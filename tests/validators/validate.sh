#!/usr/bin/env bash
# Runs a validator that hosts trust on the built plug-in, with a private HOME
# and TMPDIR inside the build tree so that it writes nothing elsewhere.
#
#   validate.sh vst3-validator VST3_BUNDLE WORK_DIR
#   validate.sh pluginval VST3_BUNDLE WORK_DIR
#   validate.sh pluginval LV2_URI WORK_DIR LV2_BUNDLE
#
# The tools come from $VST3_VALIDATOR and $PLUGINVAL, by default the prebuilt
# ones in ../shared/tools beside the repository. A missing tool fails under CI
# (CI=true) and is reported as skipped elsewhere.
set -euo pipefail

kind=$1 target=$2 work=$3 lv2_bundle=${4:-}
[[ -d "$target" ]] && target=$(cd "$target" && pwd)
tools=$(cd "$(dirname "$0")/../.." && pwd)/../shared/tools

case "$kind" in
    vst3-validator) tool=${VST3_VALIDATOR:-$tools/validator} ;;
    pluginval)      tool=${PLUGINVAL:-$tools/pluginval-extended} ;;
    *) echo "unknown validator $kind" >&2; exit 2 ;;
esac

if [[ ! -x "$tool" ]]; then
    if [[ "${CI:-}" == "true" ]]; then
        echo "$kind not found at $tool" >&2
        exit 1
    fi
    echo "skipped: $kind not found at $tool (set ${kind/vst3-validator/VST3_VALIDATOR}${kind/pluginval/} to run it)"
    exit 77
fi

rm -rf "$work"
mkdir -p "$work/home" "$work/tmp"
export HOME="$work/home" TMPDIR="$work/tmp"

if [[ -n "$lv2_bundle" ]]; then
    mkdir -p "$HOME/.lv2"
    ln -s "$lv2_bundle" "$HOME/.lv2/"
fi

case "$kind" in
    vst3-validator) exec "$tool" -e "$target" ;;
    pluginval)      exec "$tool" --strictness-level 10 --validate-in-process --timeout-ms 600000 --validate "$target" ;;
esac
