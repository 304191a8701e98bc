# bash completion of taskhost: commands, options with their values, plug-in names and file names
# by extension. Made from the option table of taskhost (host/cli/OptionTable.cpp) by
# taskhost-completion; do not edit, run scripts/make-completion.sh instead.
# Source it from ~/.bashrc, or put it into ~/.local/share/bash-completion/completions/taskhost.

_taskhost_files()
{
    # Folders to walk into, and files with the extensions given (none: every file).
    local cur="$1" ext name
    shift
    if (($# == 0)); then
        mapfile -t -O "${#COMPREPLY[@]}" COMPREPLY < <(compgen -f -- "$cur")
        return
    fi
    mapfile -t -O "${#COMPREPLY[@]}" COMPREPLY < <(compgen -d -- "$cur")
    for ext in "$@"; do
        while IFS= read -r name; do
            # A folder named like a file (d.json) is already there.
            [[ -d "$name" ]] || COMPREPLY+=("$name")
        done < <(compgen -f -X "!*.$ext" -- "$cur")
    done
}

# The extension a plug-in reads and writes.
_taskhost_plugin_extension()
{
    case "$1" in
    ganttconv | *ganttconv.so) echo gan ;;
    mindmapconv | *mindmapconv.so) echo mm ;;
    esac
}

# The values of an option that takes one: true when it takes one.
_taskhost_option_value()
{
    local option="$1" cur="$2"
    case "$option" in
    --codepage) mapfile -t COMPREPLY < <(compgen -W "1250 1251 1252 1253 1254 1255 1256 1257 1258 20127 28591 28605 65001" -- "$cur") ;;
    --max-input-size) mapfile -t COMPREPLY < <(compgen -W "64M 256M 1G" -- "$cur") ;;
    --format) mapfile -t COMPREPLY < <(compgen -W "gan mm json" -- "$cur") ;;
    -o | --output) _taskhost_files "$cur" json ;;
    --into) _taskhost_files "$cur" json ;;
    --from) _taskhost_files "$cur" json ics ;;
    --picture) _taskhost_files "$cur" png ;;
    --look) mapfile -t COMPREPLY < <(compgen -W "classic themed" -- "$cur") ;;
    *) return 1 ;;
    esac
    return 0
}

_taskhost()
{
    local cur="${COMP_WORDS[COMP_CWORD]}" prev=""
    ((COMP_CWORD > 0)) && prev="${COMP_WORDS[COMP_CWORD - 1]}"
    COMPREPLY=()
    local commands="info export import convert help"
    local plugins="ganttconv mindmapconv outlooktasks"

    # --option=value: bash splits it at the '='.
    if [[ "$cur" == "=" ]] && ((COMP_CWORD > 0)); then
        prev="${COMP_WORDS[COMP_CWORD - 1]}"
        cur=""
    elif [[ "$prev" == "=" ]] && ((COMP_CWORD > 1)); then
        prev="${COMP_WORDS[COMP_CWORD - 2]}"
    fi
    _taskhost_option_value "$prev" "$cur" && return

    # The command and the words after it, options and their values left out.
    local command="" i word
    local -a words=()
    for ((i = 1; i < COMP_CWORD; ++i)); do
        word="${COMP_WORDS[i]}"
        case "$word" in
        --codepage | --max-input-size | --format | -o | --output | --into | --from | --picture | --look) [[ "${COMP_WORDS[i + 1]}" == "=" ]] && ((++i)); ((++i)) ;;
        -?*) ;;
        *) if [[ -z "$command" ]]; then command="$word"; else words+=("$word"); fi ;;
        esac
    done

    if [[ "$cur" == -* ]]; then
        local options="--codepage --strict --max-input-size --in-place -q --quiet --progress -h --help --version"
        case "$command" in
        convert) options+=" --format" ;;
        import) options+=" -o --output --into --dry-run --yes --remove --keep --from --picture --window --look" ;;
        esac
        mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
        return
    fi

    local n=${#words[@]}
    case "$command" in
    "") mapfile -t COMPREPLY < <(compgen -W "$commands" -- "$cur") ;;
    help) ((n == 0)) && mapfile -t COMPREPLY < <(compgen -W "$commands" -- "$cur") ;;
    info) ((n == 0)) && mapfile -t COMPREPLY < <(compgen -W "$plugins" -- "$cur") ;;
    export)
        case $n in
        0) mapfile -t COMPREPLY < <(compgen -W "ganttconv mindmapconv" -- "$cur") ;;
        1) _taskhost_files "$cur" json ;;
        2) _taskhost_files "$cur" $(_taskhost_plugin_extension "${words[0]}") ;;
        esac
        ;;
    import)
        case $n in
        0) mapfile -t COMPREPLY < <(compgen -W "$plugins" -- "$cur") ;;
        1) [[ "${words[0]}" != outlooktasks ]] && _taskhost_files "$cur" $(_taskhost_plugin_extension "${words[0]}") ;;
        esac
        ;;
    convert) ((n < 2)) && _taskhost_files "$cur" gan mm json ;;
    esac
}

complete -o filenames -F _taskhost taskhost
