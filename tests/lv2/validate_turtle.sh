#!/usr/bin/env bash
# The LV2 bundle's Turtle against the LV2 specifications that lv2-dev
# installs, by sord_validate: every class, domain and range as they define.
#   validate_turtle.sh BUNDLE
set -euo pipefail
mapfile -t specifications < <(dpkg -L lv2-dev | grep '\.ttl$')
report=$(sord_validate "${specifications[@]}" "$1"/*.ttl 2>&1)
echo "$report"
grep -qE "^Found 0 errors among" <<< "$report"
