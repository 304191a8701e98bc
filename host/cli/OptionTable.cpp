/*
 * Holds the options of taskhost as one constant table and answers lookups in it by long name, by
 * short letter or as a whole. The lookups return pointers into the table, so an entry found this
 * way stays valid for the whole run and is never owned by the caller. The help and the completion
 * script walk the same entries from first to last, so a new entry reaches both without further
 * code, in the place it has in the table.
 */
#include "OptionTable.h"

namespace {

// The order is the help's.
const COptionSpec kOptions[] = {
    {HostOption::CodePage, "--codepage", 0, "N", nullptr,
     "the system ANSI code page the plug-ins and the host speak: 1250 to\n"
     "1258, 28591, 28605, 20127 or 65001 (UTF-8, the default)",
     "values:1250 1251 1252 1253 1254 1255 1256 1257 1258 20127 28591 28605 65001"},
    {HostOption::Strict, "--strict", 0, nullptr, nullptr,
     "fail when a text loses characters to the code page (a warning\notherwise)", nullptr},
    {HostOption::MaxInputSize, "--max-input-size", 0, "SIZE", nullptr,
     "the largest input read, in bytes, or with K, M or G (256M)", "values:64M 256M 1G"},
    {HostOption::Format, "--format", 0, "FORMAT", "convert",
     "(convert) the format of IN whatever its name: gan, mm or json; for\n"
     "IN - (standard input) it is told from the first bytes without it",
     "values:gan mm json"},
    {HostOption::Output, "--output", 'o', "FILE", "import",
     "(import) write the task list to FILE (- : standard output)", "files:json"},
    {HostOption::InPlace, "--in-place", 0, nullptr, nullptr,
     "let the output be the input file itself (refused otherwise)", nullptr},
    {HostOption::Into, "--into", 0, "TASKS.json", "import",
     "(import) add the imported tasks to this existing list", "files:json"},
    {HostOption::DryRun, "--dry-run", 0, nullptr, "import",
     "(import --into) print what would be added; change nothing", nullptr},
    {HostOption::Yes, "--yes", 0, nullptr, "import",
     "(import) answer the plug-in's dialog with OK at once; without it the\n"
     "dialog appears in the terminal (and the import refuses without one)",
     nullptr},
    {HostOption::Remove, "--remove", 0, nullptr, "import",
     "(import) remove the imported tasks from Outlook (kept for later runs)", nullptr},
    {HostOption::Keep, "--keep", 0, nullptr, "import", "(import) keep them in Outlook (kept for later runs)",
     nullptr},
    {HostOption::From, "--from", 0, "SOURCE", "import",
     "(import) where the Outlook server takes its tasks from: a .json\n"
     "folder, an .ics file, an http(s):// CalDAV collection or memory:",
     "files:json ics"},
    {HostOption::Picture, "--picture", 0, "FILE", "import",
     "(import) write the plug-in's dialog as it opens to the PNG FILE, then\n"
     "cancel it: nothing is imported or removed",
     "files:png"},
    {HostOption::Window, "--window", 0, nullptr, "import",
     "(import) run the dialog in a window on the desktop (needs DISPLAY)", nullptr},
    {HostOption::Look, "--look", 0, "LOOK", "import",
     "(import) classic (visual styles off for this run) or themed", "values:classic themed"},
    {HostOption::Quiet, "--quiet", 'q', nullptr, nullptr,
     "no informational lines such as \"wrote plan.gan (9 tasks)\"", nullptr},
    {HostOption::Progress, "--progress", 0, nullptr, nullptr,
     "the progress line also when standard error is no terminal", nullptr},
    {HostOption::Help, "--help", 'h', nullptr, nullptr, "this text; after a command, that command's help", nullptr},
    {HostOption::Version, "--version", 0, nullptr, nullptr, "the version of taskhost", nullptr},
};

}  // namespace

// The span takes its length from the array type, so an added entry is counted by itself.
std::span<const COptionSpec> HostOptionTable() { return kOptions; }

// Matches the whole name with its dashes: "--output" is found, while "--out" and
// "--output=plan.json" are not, so a value joined by '=' has to be cut off before the call.
const COptionSpec* FindLongOption(std::string_view sName)
{
    for (const COptionSpec& spec : kOptions)
        if (sName == spec.szLong)
            return &spec;
    return nullptr;
}

// Takes the letter without its dash, so 'o' finds --output.
const COptionSpec* FindShortOption(char c)
{
    // Options without a short name hold 0 there. Without the first test, a search for the
    // character 0 would return --codepage, the first such entry.
    for (const COptionSpec& spec : kOptions)
        if (spec.cShort && spec.cShort == c)
            return &spec;
    return nullptr;
}

// Builds "-o, " + "--output" + " FILE" for an option that has all three parts, and plain
// "--strict" for one with neither letter nor value. OptionsHelp measures the result to place the
// help text, so a longer value name can push that text to the next line.
std::string OptionHelpNames(const COptionSpec& spec)
{
    std::string s;
    if (spec.cShort)
        s = std::string("-") + spec.cShort + ", ";
    s += spec.szLong;
    if (spec.szValue)
        s += std::string(" ") + spec.szValue;
    return s;
}
