#include "TaskConversion.h"

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <new>

#include "AsciiText.h"
#include "CodePage.h"
#include "HostCommands.h"
#include "HostError.h"
#include "ImportDiagnosis.h"
#include "InputFile.h"
#include "PluginLibrary.h"
#include "Progress.h"
#include "ReplacingFile.h"
#include "TaskListFile.h"
#include "TerminalText.h"

namespace {

// A converter is foreign code: whatever it throws ends as a failure of this command.
template <typename Fn>
bool CallConverter(const std::string& sPlugin, const char* szWhat, Fn fn)
{
    try {
        return fn();
    } catch (const std::bad_alloc&) {
        throw CHostError(sPlugin + " ran out of memory during " + szWhat);
    } catch (const std::exception& e) {
        throw CHostError(sPlugin + " failed during " + szWhat + ": " + e.what());
    } catch (...) {
        throw CHostError(sPlugin + " failed during " + szWhat + " with an unknown exception");
    }
}

// How many texts that lost characters are named one by one before the rest are counted.
constexpr std::size_t kNamedLosses = 5;

}  // namespace

CHostOptions& HostOptions()
{
    static CHostOptions options;
    return options;
}

void ReportLostCharacters(const std::string& sFile, const std::vector<std::string>& places, bool bWriting)
{
    if (places.empty())
        return;
    const std::string sCodePage = std::to_string(platform::GetACP());
    const std::string sWhat = bWriting
                                  ? "some bytes are not valid in code page " + sCodePage + " and became U+FFFD"
                                  : "some characters have no place in code page " + sCodePage + " and became '?'";
    if (HostOptions().bStrict) {
        // A list that cannot be read without loss is unreadable input; a loss on the way out
        // is a failed conversion.
        if (!bWriting)
            throw CTaskListError(sFile, places.front(), sWhat + " (--strict refuses any loss)");
        throw CHostError(sFile + ": " + places.front() + ": " + sWhat + " (--strict refuses any loss)");
    }
    for (std::size_t i = 0; i < places.size() && i < kNamedLosses; ++i)
        std::cerr << "taskhost: warning: " << EscapeForTerminal(sFile) << ": " << EscapeForTerminal(places[i])
                  << ": " << sWhat << "\n";
    if (places.size() > kNamedLosses)
        std::cerr << "taskhost: warning: " << EscapeForTerminal(sFile) << ": " << places.size() - kNamedLosses
                  << " more " << (places.size() - kNamedLosses == 1 ? "text" : "texts")
                  << " lost characters the same way\n";
}

std::string TaskListText(const CHostTaskTree& tree, const std::string& sForName)
{
    std::vector<std::string> lost;
    std::string sText;
    try {
        sText = WriteTaskList(tree, &lost);
    } catch (const CTaskListError& e) {
        throw CHostError("cannot write " + sForName + e.what());
    }
    ReportLostCharacters(sForName, lost, true);
    return sText;
}

void SaveTasks(const CHostTaskTree& tree, const std::string& sPath)
{
    if (sPath == "-") {
        std::string sText = TaskListText(tree, "standard output");
        ProgressClear();
        std::cout << sText;
        return;
    }
    // Written as it is made, not built whole first: the text is larger than the file it came from.
    std::vector<std::string> lost;
    SaveTaskListFile(tree, sPath, &lost, [&] { ReportLostCharacters(sPath, lost, true); });
}

std::string PluginForFile(const std::string& sPath)
{
    std::string sExtension = platform::ToLowerAscii(std::filesystem::path(sPath).extension().string());
    if (sExtension == ".gan")
        return "ganttconv";
    if (sExtension == ".mm")
        return "mindmapconv";
    if (sExtension == ".json")
        return "";
    throw CInputError("cannot tell the format of " + sPath + ": use .gan, .mm or .json" +
                      (sPath == "-" ? std::string(" (or --format)") : std::string()));
}

namespace {

std::string PluginForFormat(const std::string& sFormat)
{
    return sFormat == "gan" ? "ganttconv" : sFormat == "mm" ? "mindmapconv" : "";
}

// The format of bytes on standard input: JSON starts with an object, XML with a declaration,
// comments or a document type before its document element, whose name tells the format.
std::string SniffFormat(std::string_view s)
{
    auto skipSpace = [&] {
        while (!s.empty() && (s[0] == ' ' || s[0] == '\t' || s[0] == '\r' || s[0] == '\n'))
            s.remove_prefix(1);
    };
    if (s.substr(0, 3) == "\xEF\xBB\xBF")
        s.remove_prefix(3);
    skipSpace();
    if (!s.empty() && s[0] == '{')
        return "json";
    for (;;) {
        skipSpace();
        if (s.substr(0, 2) == "<?" || s.substr(0, 2) == "<!") {
            const char* szEnd = s.substr(0, 4) == "<!--" ? "-->" : s[1] == '?' ? "?>" : ">";
            const std::size_t n = s.find(szEnd);
            if (n == std::string_view::npos)
                return "";
            s.remove_prefix(n + std::strlen(szEnd));
            continue;
        }
        if (s.empty() || s[0] != '<')
            return "";
        s.remove_prefix(1);
        std::size_t n = 0;
        while (n < s.size() && s[n] != ' ' && s[n] != '\t' && s[n] != '\r' && s[n] != '\n' && s[n] != '>' &&
               s[n] != '/')
            ++n;
        const std::string_view sName = s.substr(0, n);
        return sName == "project" ? "gan" : sName == "map" ? "mm" : "";
    }
}

}  // namespace

std::string PluginForInput(const std::string& sPath)
{
    if (!HostOptions().sFormat.empty())
        return PluginForFormat(HostOptions().sFormat);
    // A stream without a name that tells (/dev/stdin, <(command)) is looked at as "-" is.
    if (!IsStreamInput(sPath) || std::filesystem::path(sPath).has_extension())
        return PluginForFile(sPath);
    const std::string sFormat = SniffFormat(ReadInputFile(sPath, HostOptions().nMaxInputSize));
    if (sFormat.empty())
        throw CInputError("cannot tell the format of " + InputDisplayName(sPath) +
                          " (neither JSON nor a GanttProject or FreeMind file): give --format gan, mm or json");
    return PluginForFormat(sFormat);
}

void CheckNotTheInput(const std::string& sInput, const std::string& sOutput)
{
    if (HostOptions().bInPlace || sInput == "-" || sOutput == "-" || sInput.empty() || sOutput.empty())
        return;
    namespace fs = std::filesystem;
    std::error_code ec;
    bool bSame = fs::equivalent(sInput, sOutput, ec);
    if (ec) {
        // One of them does not exist yet: the same name can still mean the same file.
        std::error_code ec1, ec2;
        fs::path in = fs::weakly_canonical(sInput, ec1), out = fs::weakly_canonical(sOutput, ec2);
        bSame = !ec1 && !ec2 && in == out;
    }
    if (bSame)
        throw CUsageError("the output " + sOutput + " is the input " + sInput +
                          " itself; give --in-place to replace it");
}

void LoadTasks(const std::string& sPath, CHostTaskTree& tree)
{
    ReportLostCharacters(InputDisplayName(sPath),
                         LoadTaskListFile(sPath, tree, HostOptions().nMaxInputSize).lostPlaces, false);
}

void ImportWithPlugin(const std::string& sPlugin, const std::string& sInput, CHostTaskTree& tree)
{
    CPluginLibrary library(sPlugin);
    library.RequireKnownVersion();
    if (!library.HasImporter())
        throw CHostError("plug-in " + sPlugin + " has no importer");
    ImporterPtr pImporter = library.CreateImporter();
    if (!pImporter)
        throw CHostError("plug-in " + sPlugin + " could not create its importer");
    // An importer without a default extension reads no file (it takes its tasks elsewhere).
    // Any other reads the file the host opened and checked (a stream: the bytes the host read
    // from it, once), never the name again.
    std::string sBytes;
    std::unique_ptr<CConverterInput> pCopy;
    const std::string sExpectedRoot = ExpectedDocumentElement(pImporter->GetDefaultExtension());
    if (pImporter->GetDefaultExtension()) {
        if (sInput.empty())
            throw CUsageError("import takes a plug-in and an input file");
        pCopy = std::make_unique<CConverterInput>(sInput, HostOptions().nMaxInputSize);
    }
    const char* szPath = pCopy ? pCopy->Path().c_str() : sInput.c_str();
    bool bOk = CallConverter(sPlugin, "import", [&] { return pImporter->Import(szPath, &tree); });
    if (pCopy)
        pCopy->CheckLimit();
    if (!bOk && pCopy && !sExpectedRoot.empty())
        sBytes = pCopy->ReadBack();
    if (!bOk) {
        std::string sWhy = pCopy && !sExpectedRoot.empty() ? DiagnoseXmlImport(sBytes, sExpectedRoot) : "";
        throw CHostError(sPlugin + " could not import " +
                         (sInput.empty() ? std::string("its tasks") : InputDisplayName(sInput)) +
                         (sWhy.empty() ? " (the converter reported failure)" : ": " + sWhy));
    }
}

void ExportWithPlugin(const std::string& sPlugin, CHostTaskTree& tree, const std::string& sOutput)
{
    CPluginLibrary library(sPlugin);
    library.RequireKnownVersion();
    if (!library.HasExporter())
        throw CHostError("plug-in " + sPlugin + " has no exporter");
    ExporterPtr pExporter = library.CreateExporter();
    if (!pExporter)
        throw CHostError("plug-in " + sPlugin + " could not create its exporter");
    if (sOutput == "-") {
        // The exporter writes a file by its path: an anonymous one, copied out once complete.
        CInputCopy copy(std::string(), "standard output");
        if (!CallConverter(sPlugin, "export", [&] { return pExporter->Export(&tree, copy.Path().c_str()); }))
            throw CHostError(sPlugin + " could not export to standard output (the converter reported failure)");
        const std::string sBytes = copy.ReadBack();
        ProgressClear();
        std::cout << sBytes;
        return;
    }
    CReplacingFile file(sOutput);
    bool bOk = CallConverter(sPlugin, "export", [&] { return pExporter->Export(&tree, file.TempPath().c_str()); });
    if (!bOk) {
#ifndef _WIN32
        // A converter cannot say why; a file that reached the file-size limit tells.
        struct rlimit limit {};
        if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
            file.WrittenSize() >= limit.rlim_cur)
            throw CHostError(sPlugin + " could not export to " + sOutput + ": " + std::strerror(EFBIG));
#endif
        throw CHostError(sPlugin + " could not export to " + sOutput + " (the converter reported failure)");
    }
    file.Commit();
}

std::string TaskCountText(const CHostTaskTree& tree)
{
    std::size_t n = tree.TaskCount();
    return std::to_string(n) + (n == 1 ? " task" : " tasks");
}
