#include "CommandLine.h"

#include <cstdint>

#include "CodePage.h"
#include "TaskConversion.h"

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
        if (nFactor != 1)
            s.remove_suffix(1);
    }
    if (s.empty() || s.size() > 19)
        throw CUsageError(sWhat);
    std::uint64_t n = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            throw CUsageError(sWhat);
        n = n * 10 + static_cast<std::uint64_t>(c - '0');
    }
    constexpr std::uint64_t kMax = std::uint64_t{1} << 62;
    if (n == 0 || n > kMax / nFactor)
        throw CUsageError(sWhat);
    return n * nFactor;
}

CCommandLine ParseCommandLine(int argc, char** argv)
{
    CCommandLine line;
    ImportOptions& importOptions = line.importOptions;
    std::vector<std::string> words;
    bool bOptionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view sArg = argv[i];
        auto next = [&](const char* szOption) -> std::string {
            if (i + 1 >= argc)
                throw CUsageError(std::string(szOption) + " needs a value");
            return argv[++i];
        };
        if (bOptionsEnded || sArg.size() < 2 || sArg[0] != '-') {
            words.emplace_back(sArg);
        } else if (sArg == "--") {
            bOptionsEnded = true;
        } else if (sArg == "-h" || sArg == "--help") {
            line.bHelp = true;
        } else if (sArg == "--version") {
            line.bVersion = true;
        } else if (sArg == "-q" || sArg == "--quiet") {
            line.bQuiet = true;
        } else if (sArg == "--progress") {
            line.bProgress = true;
        } else if (sArg == "--codepage") {
            line.nCodePage = ParseCodePage(next("--codepage"));
        } else if (sArg.rfind("--codepage=", 0) == 0) {
            line.nCodePage = ParseCodePage(sArg.substr(11));
        } else if (sArg == "--strict") {
            HostOptions().bStrict = true;
        } else if (sArg == "--max-input-size") {
            HostOptions().nMaxInputSize = ParseSize(next("--max-input-size"));
        } else if (sArg.rfind("--max-input-size=", 0) == 0) {
            HostOptions().nMaxInputSize = ParseSize(sArg.substr(17));
        } else if (sArg == "-o" || sArg == "--output") {
            importOptions.sOutput = next("-o");
        } else if (sArg == "--into") {
            importOptions.sInto = next("--into");
            line.bImportOption = true;
        } else if (sArg == "--dry-run") {
            importOptions.bDryRun = line.bImportOption = true;
        } else if (sArg == "--yes") {
            importOptions.bYes = line.bImportOption = true;
        } else if (sArg == "--remove" || sArg == "--keep") {
            if (importOptions.bRemoveOutlookTasks && *importOptions.bRemoveOutlookTasks != (sArg == "--remove"))
                throw CUsageError("--remove and --keep exclude each other");
            importOptions.bRemoveOutlookTasks = sArg == "--remove";
            line.bImportOption = true;
        } else if (sArg == "--from") {
            importOptions.sFrom = next("--from");
            line.bImportOption = true;
        } else if (sArg == "--picture") {
            importOptions.sPicture = next("--picture");
            line.bImportOption = true;
        } else if (sArg == "--window") {
            importOptions.bWindow = line.bImportOption = true;
        } else if (sArg == "--look") {
            importOptions.sLook = next("--look");
            if (*importOptions.sLook != "classic" && *importOptions.sLook != "themed")
                throw CUsageError("--look takes classic or themed, not " + *importOptions.sLook);
            line.bImportOption = true;
        } else {
            throw CUsageError("unknown option " + std::string(sArg));
        }
    }
    if (!words.empty()) {
        line.sCommand = words.front();
        line.args.assign(words.begin() + 1, words.end());
    }
    importOptions.bQuiet = line.bQuiet;
    return line;
}

void CheckOptions(const CCommandLine& line)
{
    const ImportOptions& options = line.importOptions;
    if (options.sOutput && line.sCommand != "import")
        throw CUsageError("-o belongs to import only");
    if (line.bImportOption && line.sCommand != "import")
        throw CUsageError(
            "--yes, --remove, --keep, --from, --into, --dry-run, --picture, --window and --look belong to "
            "import only");
    if (options.sPicture && options.bWindow)
        throw CUsageError("--picture and --window exclude each other");
    if (options.sInto && options.sOutput)
        throw CUsageError("--into and -o exclude each other: --into writes the list it names");
    if (options.bDryRun && !options.sInto)
        throw CUsageError("--dry-run goes with --into");
}

const char* HostVersion() { return TASKHOST_VERSION; }
