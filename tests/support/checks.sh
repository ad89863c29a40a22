# The checks of a test script that runs programs: sourced after `out` names
# the folder for their output. `check NAME COMMAND...` runs the command and
# says ok or FAIL with the end of its output; `checks_done` sums them up and
# fails if any did.
failures=0
checks=0

check() { # name, command...
    local name=$1
    shift
    checks=$((checks + 1))
    if "$@" > "$out/last.log" 2>&1; then
        echo "ok   $name"
    else
        echo "FAIL $name"
        sed 's/^/     /' "$out/last.log" | tail -n 20
        failures=$((failures + 1))
    fi
}

checks_done() {
    echo "$((checks - failures)) passed, $failures failed"
    (( failures == 0 ))
}
