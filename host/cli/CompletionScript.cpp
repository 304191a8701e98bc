#include "CompletionScript.h"

#include <map>
#include <string_view>

#include "OptionTable.h"

namespace {

// The hand-written part; @NAME@ is filled in from the table.
constexpr std::string_view kTemplate =
    R"SCRIPT(# bash completion of taskhost: commands, options with their values, plug-in names and file names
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
@VALUE_CASES@    *) return 1 ;;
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
        @VALUE_OPTIONS@) [[ "${COMP_WORDS[i + 1]}" == "=" ]] && ((++i)); ((++i)) ;;
        -?*) ;;
        *) if [[ -z "$command" ]]; then command="$word"; else words+=("$word"); fi ;;
        esac
    done

    if [[ "$cur" == -* ]]; then
        local options="@ALL_OPTIONS@"
        case "$command" in
@COMMAND_OPTIONS@        esac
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
)SCRIPT";

void Replace(std::string& s, std::string_view sName, const std::string& sValue)
{
    const std::size_t n = s.find(sName);
    if (n != std::string::npos)
        s.replace(n, sName.size(), sValue);
}

// The names of an option as words: "-o --output".
std::string Names(const COptionSpec& spec)
{
    std::string s = spec.szLong;
    if (spec.cShort)
        s = std::string("-") + spec.cShort + " " + s;
    return s;
}

}  // namespace

std::string BashCompletionScript()
{
    std::string sAll, sValueCases, sValueOptions;
    std::map<std::string, std::string> commandOptions;
    for (const COptionSpec& spec : HostOptionTable()) {
        if (spec.szCommand)
            commandOptions[spec.szCommand] += " " + Names(spec);
        else
            sAll += (sAll.empty() ? "" : " ") + Names(spec);
        if (!spec.szValue)
            continue;
        std::string sPattern = spec.szLong;
        if (spec.cShort)
            sPattern = std::string("-") + spec.cShort + " | " + sPattern;
        sValueOptions += (sValueOptions.empty() ? "" : " | ") + sPattern;
        // What the value offers; nothing for a value that is free text.
        std::string sAction = "COMPREPLY=()";
        const std::string_view sComplete = spec.szComplete ? spec.szComplete : "";
        if (sComplete.rfind("values:", 0) == 0)
            sAction =
                "mapfile -t COMPREPLY < <(compgen -W \"" + std::string(sComplete.substr(7)) + "\" -- \"$cur\")";
        else if (sComplete.rfind("files:", 0) == 0)
            sAction = "_taskhost_files \"$cur\" " + std::string(sComplete.substr(6));
        else if (sComplete == "files")
            sAction = "_taskhost_files \"$cur\"";
        sValueCases += "    " + sPattern + ") " + sAction + " ;;\n";
    }
    std::string sCommandOptions;
    for (const auto& [sCommand, sOptions] : commandOptions)
        sCommandOptions += "        " + sCommand + ") options+=\"" + sOptions + "\" ;;\n";

    std::string s(kTemplate);
    Replace(s, "@VALUE_CASES@", sValueCases);
    Replace(s, "@VALUE_OPTIONS@", sValueOptions);
    Replace(s, "@ALL_OPTIONS@", sAll);
    Replace(s, "@COMMAND_OPTIONS@", sCommandOptions);
    return s;
}
