# bash completion of taskhost: commands, options, plug-in names and file names by extension.
# Source it from ~/.bashrc, or put it into ~/.local/share/bash-completion/completions/taskhost.

_taskhost_files()
{
    # Files with the extensions given (none: every file), and folders to walk into.
    local cur="$1" ext
    shift
    if (($# == 0)); then
        mapfile -t -O "${#COMPREPLY[@]}" COMPREPLY < <(compgen -f -- "$cur")
        return
    fi
    mapfile -t -O "${#COMPREPLY[@]}" COMPREPLY < <(compgen -d -- "$cur")
    for ext in "$@"; do
        mapfile -t -O "${#COMPREPLY[@]}" COMPREPLY < <(compgen -f -X "!*.$ext" -- "$cur")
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

_taskhost()
{
    local cur="${COMP_WORDS[COMP_CWORD]}" prev=""
    ((COMP_CWORD > 0)) && prev="${COMP_WORDS[COMP_CWORD - 1]}"
    COMPREPLY=()
    local commands="info export import convert help"
    local plugins="ganttconv mindmapconv outlooktasks"
    local options="--codepage --quiet --progress --help --version"

    case "$prev" in
    --codepage)
        mapfile -t COMPREPLY < <(compgen -W "1250 1251 1252 1253 1254 1255 1256 1257 1258 20127 28591 28605 65001" -- "$cur")
        return
        ;;
    -o | --output | --into)
        _taskhost_files "$cur" json
        return
        ;;
    --from)
        # The sources of the stand-in server: .json and .ics files, folders of .ics files.
        _taskhost_files "$cur" json ics
        return
        ;;
    esac

    # The command and the words after it, options and their values left out.
    local command="" i word
    local -a words=()
    for ((i = 1; i < COMP_CWORD; ++i)); do
        word="${COMP_WORDS[i]}"
        case "$word" in
        --codepage | -o | --output | --into | --from) ((++i)) ;;
        -*) ;;
        *) if [[ -z "$command" ]]; then command="$word"; else words+=("$word"); fi ;;
        esac
    done

    if [[ "$cur" == -* ]]; then
        case "$command" in
        import) options+=" -o --into --dry-run --yes --remove --keep --from" ;;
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
