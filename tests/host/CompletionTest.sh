#!/usr/bin/env bash
# The bash completion of taskhost: CompletionTest.sh SCRIPT. Completes a few command lines in a
# scratch folder and compares the candidates.
set -euo pipefail
script="$1"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
cd "$dir"
touch plan.gan plan.mm plan.json notes.txt tasks.ics
mkdir sub
# shellcheck disable=SC1090
source "$script"

failures=0
# expect "WORDS..." EXPECTED: completes the last word of WORDS.
expect()
{
    local line="$1" expected="$2"
    read -r -a COMP_WORDS <<<"$line"
    [[ "$line" == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _taskhost
    local got
    got="$(printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ')"
    if [[ "$got" != "$expected" ]]; then
        echo "FAIL: '$line': got '$got', expected '$expected'"
        failures=$((failures + 1))
    fi
}

expect "taskhost con" "convert "
expect "taskhost " "convert export help import info "
expect "taskhost info g" "ganttconv "
expect "taskhost import mindmapconv " "plan.mm sub "
expect "taskhost --codepage 1252 convert plan.gan " "plan.gan plan.json plan.mm sub "
expect "taskhost export ganttconv " "plan.json sub "
expect "taskhost export ganttconv plan.json " "plan.gan sub "
expect "taskhost import ganttconv plan.gan --in" "--into "
expect "taskhost import ganttconv plan.gan --into " "plan.json sub "
expect "taskhost import outlooktasks --from " "plan.json sub tasks.ics "
expect "taskhost --codepage 2859" "28591 "
expect "taskhost convert --q" "--quiet "
expect "taskhost help " "convert export help import info "

complete -p taskhost | grep -q -- "-F _taskhost" || { echo "FAIL: taskhost has no completion"; failures=$((failures + 1)); }
((failures == 0)) && echo "all completions as expected"
exit $((failures != 0))
