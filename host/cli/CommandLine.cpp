/*
 * Turns the argument vector into a CCommandLine: a command, its words and the options given. The
 * work has two stages. ParseCommandLine walks the arguments once, looks each option up in the
 * option table and lets ApplyOption check and store its value. CheckOptions then needs the
 * finished line, because it judges options against the command and against each other, whatever
 * their order. Some settings go straight into the shared HostOptions() instead of the result, so
 * they stay set even when a later argument throws. Each refusal is a CUsageError.
 */
#include "CommandLine.h"

#include <cstdint>

#include "CodePage.h"
#include "OptionTable.h"
#include "TaskConversion.h"

// Digits are summed from the left ("1252" gives 1, 12, 125, 1252), so signs and spaces are
// refused. Whether the number names a code page is left to the platform layer, asked last.
unsigned ParseCodePage(std::string_view s)
{
    unsigned n = 0;
    // Five digits hold every code page there is (28591, 65001); more would overflow the sum.
    if (s.empty() || s.size() > 5)
        throw CUsageError("--codepage needs a number of up to five digits, not \"" + std::string(s) + "\"");
    for (char c : s) {
        if (c < '0' || c > '9')
            throw CUsageError("--codepage needs a number, not " + std::string(s));
        n = n * 10 + static_cast<unsigned>(c - '0');
    }
    if (!platform::IsValidCodePage(n))
        throw CUsageError("unknown code page " + std::string(s));
    return n;
}

// Bytes, or kibi-, mebi- or gibibytes with K, M or G; at least 1, at most 2^62.
std::uint64_t ParseSize(std::string_view s)
{
    const std::string sWhat = "--max-input-size needs a size such as 1000000, 512K, 64M or 2G";
    std::uint64_t nFactor = 1;
    if (!s.empty()) {
        switch (s.back()) {
        case 'k':
        case 'K':
            nFactor = std::uint64_t{1} << 10;
            break;
        case 'm':
        case 'M':
            nFactor = std::uint64_t{1} << 20;
            break;
        case 'g':
        case 'G':
            nFactor = std::uint64_t{1} << 30;
            break;
        default:
            break;
        }
        // A factor other than 1 means a suffix was found. A lone "K" becomes empty here and is
        // refused by the next check.
        if (nFactor != 1)
            s.remove_suffix(1);
    }
    // Nineteen digits stay below 10^19, which fits in 64 bits, so the sum below cannot wrap.
    if (s.empty() || s.size() > 19)
        throw CUsageError(sWhat);
    std::uint64_t n = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            throw CUsageError(sWhat);
        n = n * 10 + static_cast<std::uint64_t>(c - '0');
    }
    constexpr std::uint64_t kMax = std::uint64_t{1} << 62;
    // The limit is divided instead of n multiplied, so the test itself cannot overflow. For "2G",
    // 2 is compared with 2^62 / 2^30 = 2^32 and the result is 2147483648.
    if (n == 0 || n > kMax / nFactor)
        throw CUsageError(sWhat);
    return n * nFactor;
}

namespace {

// Sets what one option says; sValue is its value ("" for an option without one).
void ApplyOption(CCommandLine& line, const COptionSpec& spec, const std::string& sSpelling, const std::string& sValue)
{
    ImportOptions& importOptions = line.importOptions;
    // Keeps the spelling as typed, so that CheckOptions can name the option the way the user wrote
    // it. Only the address of spec is stored, so the table entry must outlive line.
    line.given.push_back({&spec, sSpelling});
    switch (spec.id) {
    case HostOption::CodePage:
        line.nCodePage = ParseCodePage(sValue);
        break;
    case HostOption::Strict:
        HostOptions().bStrict = true;
        break;
    case HostOption::MaxInputSize:
        HostOptions().nMaxInputSize = ParseSize(sValue);
        break;
    case HostOption::Format:
        if (sValue != "gan" && sValue != "mm" && sValue != "json")
            throw CUsageError("--format takes gan, mm or json, not " + sValue);
        HostOptions().sFormat = sValue;
        break;
    case HostOption::Output:
        importOptions.sOutput = sValue;
        break;
    case HostOption::InPlace:
        HostOptions().bInPlace = true;
        break;
    case HostOption::Into:
        importOptions.sInto = sValue;
        break;
    case HostOption::DryRun:
        importOptions.bDryRun = true;
        break;
    case HostOption::Yes:
        importOptions.bYes = true;
        break;
    case HostOption::Remove:
    case HostOption::Keep: {
        const bool bRemove = spec.id == HostOption::Remove;
        // Repeating the same option is harmless; only the opposite one throws. Left unset, the
        // value tells CmdImport to leave the stored profile option alone.
        if (importOptions.bRemoveOutlookTasks && *importOptions.bRemoveOutlookTasks != bRemove)
            throw CUsageError("--remove and --keep exclude each other");
        importOptions.bRemoveOutlookTasks = bRemove;
        break;
    }
    case HostOption::From:
        importOptions.sFrom = sValue;
        break;
    case HostOption::Picture:
        importOptions.sPicture = sValue;
        break;
    case HostOption::Window:
        importOptions.bWindow = true;
        break;
    case HostOption::Look:
        if (sValue != "classic" && sValue != "themed")
            throw CUsageError("--look takes classic or themed, not " + sValue);
        importOptions.sLook = sValue;
        break;
    case HostOption::Quiet:
        line.bQuiet = true;
        break;
    case HostOption::Progress:
        line.bProgress = true;
        break;
    case HostOption::Help:
        line.bHelp = true;
        break;
    case HostOption::Version:
        line.bVersion = true;
        break;
    }
}

}  // namespace

CCommandLine ParseCommandLine(int argc, char** argv)
{
    CCommandLine line;
    std::vector<std::string> words;
    bool bOptionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string sArg = argv[i];
        // Captures i by reference, so taking a value also moves the loop past it. The value is
        // taken as it stands, even with a leading dash: "-o -" means standard output.
        auto next = [&](const std::string& sOption) -> std::string {
            if (i + 1 >= argc)
                throw CUsageError(sOption + " needs a value");
            return argv[++i];
        };
        // "-" alone is a word: standard input or output.
        if (bOptionsEnded || sArg.size() < 2 || sArg[0] != '-') {
            words.push_back(sArg);
        } else if (sArg == "--") {
            // Later arguments are all words, a second "--" included.
            bOptionsEnded = true;
        } else if (sArg[1] == '-') {
            // --name, --name VALUE, --name=VALUE
            const std::size_t nEquals = sArg.find('=');
            // Without an equals sign, nEquals is npos and substr gives the whole argument.
            const std::string sName = sArg.substr(0, nEquals);
            const COptionSpec* pSpec = FindLongOption(sName);
            if (!pSpec)
                throw CUsageError("unknown option " + sName);
            if (nEquals != std::string::npos && !pSpec->szValue)
                throw CUsageError(sName + " takes no value");
            std::string sValue;
            if (pSpec->szValue)
                sValue = nEquals != std::string::npos ? sArg.substr(nEquals + 1) : next(sName);
            ApplyOption(line, *pSpec, sName, sValue);
        } else {
            // -q, -qh, -o VALUE, -oVALUE
            for (std::size_t k = 1; k < sArg.size(); ++k) {
                const std::string sName = std::string("-") + sArg[k];
                const COptionSpec* pSpec = FindShortOption(sArg[k]);
                // An unknown first letter reports the whole argument, a later one just itself:
                // "-qx" complains of "-x" if q is known.
                if (!pSpec)
                    throw CUsageError("unknown option " + (k == 1 ? sArg : sName));
                if (pSpec->szValue) {
                    // The rest of the argument is the value, so "-qofile" sets -q and then -o to
                    // "file". The loop must stop here, or the letters of the value would be read
                    // as options.
                    ApplyOption(line, *pSpec, sName, k + 1 < sArg.size() ? sArg.substr(k + 1) : next(sName));
                    break;
                }
                ApplyOption(line, *pSpec, sName, "");
            }
        }
    }
    // The first word is the command even when options come before it. With no words sCommand stays
    // empty, which is not an error here.
    if (!words.empty()) {
        line.sCommand = words.front();
        line.args.assign(words.begin() + 1, words.end());
    }
    // Copied after the loop, since CmdImport is handed the import options and not the whole line.
    line.importOptions.bQuiet = line.bQuiet;
    return line;
}

void CheckOptions(const CCommandLine& line)
{
    const ImportOptions& options = line.importOptions;
    // A null szCommand marks an option that goes with every command. An option tied to a command
    // is also refused when no command was given.
    for (const CGivenOption& given : line.given)
        if (given.pSpec->szCommand && line.sCommand != given.pSpec->szCommand)
            throw CUsageError(given.sSpelling + " belongs to " + given.pSpec->szCommand + " only");
    if (options.sPicture && options.bWindow)
        throw CUsageError("--picture and --window exclude each other");
    if (options.sInto && options.sOutput)
        throw CUsageError("--into and -o exclude each other: --into writes the list it names");
    if (options.bDryRun && !options.sInto)
        throw CUsageError("--dry-run goes with --into");
    if (options.sInto && *options.sInto == "-")
        throw CUsageError("--into needs a file: the list it names is read and written back");
}

const char* HostVersion() { return TASKHOST_VERSION; }
