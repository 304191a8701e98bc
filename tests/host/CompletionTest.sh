#!/usr/bin/env bash
# The bash completion of taskhost: CompletionTest.sh SCRIPT GENERATOR TASKHOST. Checks that SCRIPT
# is what GENERATOR makes of the option table, that it offers exactly the options of TASKHOST
# --help, and completes a few command lines in a scratch folder, comparing the candidates.
set -euo pipefail
script="$1" generator="$2" taskhost="$3"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
failures=0
if ! diff -u "$script" <("$generator") >"$dir/diff"; then
    echo "FAIL: $script is not what the option table gives; run scripts/make-completion.sh"
    cat "$dir/diff"
    failures=$((failures + 1))
fi
cd "$dir"
touch plan.gan plan.mm plan.json notes.txt tasks.ics shot.png
mkdir sub d.json
# shellcheck disable=SC1090
source "$script"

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
# --from takes a task folder, an iCalendar file or a folder of them; a folder named like a file
# is offered once.
expect "taskhost import outlooktasks --from " "d.json plan.json sub tasks.ics "
expect "taskhost import outlooktasks -o " "d.json plan.json sub "
expect "taskhost import outlooktasks --look " "classic themed "
expect "taskhost import outlooktasks --look = th" "themed "
expect "taskhost import outlooktasks --picture " "d.json shot.png sub "
expect "taskhost convert --format " "gan json mm "
expect "taskhost import outlooktasks --look themed --from tasks.ics -" \
    "--codepage --dry-run --from --help --in-place --into --keep --look --max-input-size --output --picture --progress --quiet --remove --strict --version --window --yes -h -o -q "
expect "taskhost import outlooktasks -o x.json --wi" "--window "
expect "taskhost info g" "ganttconv "
expect "taskhost import mindmapconv " "d.json plan.mm sub "
expect "taskhost --codepage 1252 convert plan.gan " "d.json plan.gan plan.json plan.mm sub "
expect "taskhost export ganttconv " "d.json plan.json sub "
expect "taskhost export ganttconv plan.json " "d.json plan.gan sub "
expect "taskhost import ganttconv plan.gan --in" "--in-place --into "
expect "taskhost import ganttconv plan.gan --into " "d.json plan.json sub "
expect "taskhost --codepage 2859" "28591 "
expect "taskhost convert --q" "--quiet "
expect "taskhost help " "convert export help import info "

# Every option of the help, and no other, is offered for some command.
help_options="$("$taskhost" --help | grep -oE '^  (-[a-z], )?--[a-z-]+' | tr -d ',' | tr ' ' '\n' | grep . | sort -u | tr '\n' ' ')"
offered=""
for command in "" info export import convert help; do
    COMP_WORDS=(taskhost $command -)
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _taskhost
    offered+="$(printf '%s\n' "${COMPREPLY[@]}")"$'\n'
done
offered="$(printf '%s' "$offered" | grep . | sort -u | tr '\n' ' ')"
if [[ "$offered" != "$help_options" ]]; then
    echo "FAIL: the completion offers '$offered', the help lists '$help_options'"
    failures=$((failures + 1))
fi

complete -p taskhost | grep -q -- "-F _taskhost" || { echo "FAIL: taskhost has no completion"; failures=$((failures + 1)); }
((failures == 0)) && echo "all completions as expected"
exit $((failures != 0))
