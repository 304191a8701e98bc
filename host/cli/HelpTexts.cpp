// What taskhost --help and taskhost help COMMAND print.
#include <string>
#include <string_view>

#include "CommandLine.h"
#include "OptionTable.h"

namespace {

// Ends at the heading of the options because GeneralHelpText puts the list made from the table
// straight after it. The commands and plug-in names are typed by hand here and again in the
// template of the completion script, so a new command or plug-in has to be added in both places,
// and a new command in CommandHelpText too.
const char* const kGeneralHelpStart =
    "Usage: taskhost [OPTIONS] COMMAND ARGUMENTS\n"
    "       taskhost help COMMAND    (or taskhost COMMAND --help): a command with examples\n"
    "       taskhost --version\n"
    "\n"
    "Loads task-list converter plug-ins and drives them with an in-memory task tree that is read\n"
    "from and written to JSON task-list files.\n"
    "\n"
    "Commands:\n"
    "  info PLUGIN                       what a plug-in offers: interface version, exporter and\n"
    "                                    importer with their menu text, file filter, extension\n"
    "  export PLUGIN TASKS.json OUT      write a task list to OUT with the plug-in's exporter\n"
    "  import PLUGIN IN [-o TASKS.json]  read IN with the plug-in's importer into a new task list\n"
    "                                    (printed on standard output without -o)\n"
    "  import PLUGIN IN --into TASKS.json [--dry-run]\n"
    "                                    add the imported tasks to an existing task list\n"
    "  import outlooktasks [-o TASKS.json] [--yes] [--remove|--keep] [--from SOURCE]\n"
    "                                    the tasks of the Outlook task folder (no IN), from the\n"
    "                                    \"Outlook.Application\" server (outlookserver.so beside\n"
    "                                    taskhost unless the server registry names another);\n"
    "                                    SOURCE is the server's task source: a .json folder,\n"
    "                                    an .ics file, a folder of .ics files or an http(s)://\n"
    "                                    CalDAV collection\n"
    "  convert IN OUT                    import, then export, each side chosen by its extension:\n"
    "                                    .gan (ganttconv), .mm (mindmapconv), .json (task list)\n"
    "  help [COMMAND]                    this text, or the help of a command\n"
    "\n"
    "PLUGIN is a name (ganttconv, mindmapconv, outlooktasks), looked for next to taskhost, or the\n"
    "path of a plug-in library.\n"
    "\n"
    "An input or output named - is standard input or output; an input may also be a pipe\n"
    "(/dev/stdin, <(command)). convert - OUT tells the format of standard input from its first\n"
    "bytes (or --format); convert IN - and import ... -o - write the task list on standard output.\n"
    "\n"
    "Options:\n";

// After the options.
const char* const kGeneralHelpEnd =
    "\n"
    "A run that takes longer than a second shows \"taskhost: N tasks read, M written\" on\n"
    "standard error while it works, when that is a terminal (or with --progress).\n"
    "\n"
    "An output file is replaced only when the whole conversion succeeded; an output that is the\n"
    "input file itself is refused unless --in-place is given.\n"
    "\n"
    "Exit status:\n"
    "  0  done\n"
    "  1  the conversion failed: the converter reported failure or threw, the dialog was\n"
    "     cancelled, a plug-in could not be loaded, an output could not be written\n"
    "  2  a wrong command line, or an input that cannot be read or is no valid task list: a\n"
    "     missing file, a folder, an unknown extension, an output that is the input; or no\n"
    "     way to show a plug-in's dialog (no terminal, no DISPLAY)\n";

// CommandHelpText returns this text as it stands, like the other command texts below. None of them
// takes anything from the option table, so a renamed option has to be changed in them by hand,
// while the options list of the general help follows the table by itself.
const char* const kInfoHelp =
    "Usage: taskhost info PLUGIN\n"
    "\n"
    "Loads the plug-in and prints what it offers: its interface version, and for its exporter\n"
    "and its importer the menu text, the file filter and the default extension. PLUGIN is a\n"
    "name looked for next to taskhost (ganttconv, mindmapconv, outlooktasks) or a path.\n"
    "\n"
    "Examples:\n"
    "  taskhost info ganttconv\n"
    "  taskhost info ./build/bin/mindmapconv.so\n";

// The usage line names only some of the general options. --strict and --max-input-size belong to
// no single command in the table either, but appear only in the options list of the general help.
const char* const kExportHelp =
    "Usage: taskhost [--codepage N] [--quiet] export PLUGIN TASKS.json OUT\n"
    "\n"
    "Reads the task list TASKS.json and writes it to OUT with the plug-in's exporter. OUT is\n"
    "written under a temporary name beside it and replaces an existing file only when the\n"
    "exporter succeeded. Prints \"wrote OUT (N tasks)\" unless --quiet.\n"
    "\n"
    "Examples:\n"
    "  taskhost export ganttconv plan.json plan.gan\n"
    "  taskhost export mindmapconv plan.json plan.mm\n"
    "  taskhost export ganttconv - - < plan.json > plan.gan            # standard streams\n"
    "  taskhost --codepage 1252 export ganttconv plan.json plan.gan   # as a windows-1252 system\n";

// That a malformed --into list stops the run before any dialog rests on the order of steps in
// CmdImport, which loads that list first and calls ImportWithPlugin afterwards. The CmdImport of
// the Windows build answers --yes, --from, --window, --picture and --look with a usage error, and
// refuses --dry-run together with --remove. The quoted "wrote TASKS.json (N tasks)" repeats what
// the command prints, so the two change together.
const char* const kImportHelp =
    "Usage: taskhost import PLUGIN IN [-o TASKS.json]\n"
    "       taskhost import PLUGIN IN --into TASKS.json [--dry-run]\n"
    "       taskhost import outlooktasks [-o TASKS.json | --into TASKS.json [--dry-run]]\n"
    "                [--yes] [--remove|--keep] [--from SOURCE]\n"
    "                [--window | --picture FILE] [--look classic|themed]\n"
    "\n"
    "Reads IN with the plug-in's importer into a new task list: printed on standard output (also\n"
    "with -o -), or written to TASKS.json with -o (\"wrote TASKS.json (N tasks)\" unless --quiet).\n"
    "IN - reads standard input.\n"
    "\n"
    "With --into the imported tasks are added at the top level of the existing list TASKS.json,\n"
    "with the ids after the list's largest, in the order of the tree; a dependency on an\n"
    "imported task follows it to its new id, any other dependency is kept as it is. An imported\n"
    "task with the externalId of a task of the list updates that task in place (its id and\n"
    "place stay) instead of adding a copy. The list is read before the import (a missing or\n"
    "malformed list stops the run before any dialog) and written back through a temporary\n"
    "file. --dry-run prints the tasks that would be added or updated, with their ids, and\n"
    "changes nothing.\n"
    "\n"
    "outlooktasks reads no IN: it imports from the \"Outlook.Application\" server, through its\n"
    "selection dialog. --yes answers the dialog with OK, --remove and --keep set its option\n"
    "(kept in the profile for later runs), --from names the server's task source, which is\n"
    "checked before anything opens (a source that cannot give tasks: status 2).\n"
    "\n"
    "Examples:\n"
    "  taskhost import mindmapconv plan.mm -o plan.json\n"
    "  taskhost import ganttconv plan.gan > plan.json\n"
    "  curl -s https://example.org/plan.mm | taskhost import mindmapconv - -o plan.json\n"
    "  taskhost import ganttconv extra.gan --into plan.json --dry-run\n"
    "  taskhost import ganttconv extra.gan --into plan.json\n"
    "  taskhost import outlooktasks --from folder.json --yes --keep -o outlook.json\n";

// The words gan, mm and json also stand in the table's --format entry, as help text and as the
// values the shell completion offers, so a new format touches both places. --in-place is shown in
// this usage line but is tied to no command in the table, so the completion offers it with every
// command.
const char* const kConvertHelp =
    "Usage: taskhost [--codepage N] [--quiet] [--format FORMAT] [--in-place] convert IN OUT\n"
    "\n"
    "Imports IN and exports OUT, each side chosen by its extension: .gan (ganttconv), .mm\n"
    "(mindmapconv), .json (the host's task list, read and written by the host itself); the\n"
    "input's by --format gan|mm|json when given. IN - reads standard input, its format told\n"
    "from its first bytes without --format; OUT - writes the task list on standard output.\n"
    "OUT replaces an existing file only when the whole conversion succeeded, and never IN\n"
    "itself unless --in-place. Prints \"wrote OUT (N tasks)\" unless --quiet.\n"
    "\n"
    "Examples:\n"
    "  taskhost convert plan.json plan.gan\n"
    "  taskhost convert plan.gan plan.mm\n"
    "  taskhost convert plan.mm plan.json\n"
    "  taskhost convert - plan.json < plan.gan\n"
    "  taskhost convert --in-place plan.json plan.json                 # rewrite it tidily\n";

// The same text serves both spellings because --help is tied to no command in the table and may
// follow each of them.
const char* const kHelpHelp = "Usage: taskhost help [COMMAND]\n"
                              "\n"
                              "Prints the help of taskhost, or of one command with examples (the same as\n"
                              "taskhost COMMAND --help).\n"
                              "\n"
                              "Examples:\n"
                              "  taskhost help\n"
                              "  taskhost help import\n";

// The options as the table gives them: names in a column of 20, the text after it (or on the
// next line when the names are longer), continuation lines indented to the text.
std::string OptionsHelp()
{
    // Width of the names together with the gap after them; the two blanks at the start of each
    // line are not counted in it.
    constexpr std::size_t kColumn = 20;
    // The help text starts after 2 + 20 = 22 characters, and continuation lines get the same 22
    // blanks so that they line up under it.
    const std::string sIndent(2 + kColumn, ' ');
    std::string sHelp;
    for (const COptionSpec& spec : HostOptionTable()) {
        std::string sNames = OptionHelpNames(spec);
        sHelp += "  " + sNames;
        // The + 2 keeps at least two blanks between names and text, so names of up to 18
        // characters stay on the line. "-o, --output FILE" has 17 and is padded with 3 blanks;
        // "--max-input-size SIZE" has 21, so its text moves to the next line. The test also keeps
        // the subtraction below from wrapping around, as both sizes are unsigned.
        if (sNames.size() + 2 > kColumn)
            sHelp += "\n" + sIndent;
        else
            sHelp += std::string(kColumn - sNames.size(), ' ');
        // Copied character by character so that the indentation can follow each line break inside
        // the text. An entry that ended in a line break would leave a line of blanks, which is why
        // the entries of the table end without one.
        for (const char* p = spec.szHelp; *p; ++p) {
            sHelp += *p;
            if (*p == '\n')
                sHelp += sIndent;
        }
        // Closes the entry; after the last one, the line break that opens kGeneralHelpEnd then
        // makes the empty line below the list.
        sHelp += "\n";
    }
    return sHelp;
}

}  // namespace

// The caller gets a bare pointer, so the text has to outlive the call: it is put together at the
// first call and kept in a static string until the program ends. Later calls return the same
// pointer, which the caller must not free.
const char* GeneralHelpText()
{
    static const std::string s_sHelp = std::string(kGeneralHelpStart) + OptionsHelp() + kGeneralHelpEnd;
    return s_sHelp.c_str();
}

// Compares the whole word, upper and lower case being different: "import" finds its text, "Import"
// and "imp" find none. The pointers lead to string literals, so they stay valid for the whole run
// and need no freeing.
const char* CommandHelpText(std::string_view sCommand)
{
    if (sCommand == "info")
        return kInfoHelp;
    if (sCommand == "export")
        return kExportHelp;
    if (sCommand == "import")
        return kImportHelp;
    if (sCommand == "convert")
        return kConvertHelp;
    if (sCommand == "help")
        return kHelpHelp;
    // A caller has to test for null before printing, since an unknown word, or an empty one when
    // no command was given, ends here.
    return nullptr;
}
