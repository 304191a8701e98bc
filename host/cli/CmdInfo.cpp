// taskhost info PLUGIN: what a plug-in library says about itself.
#include <iomanip>

#include "HostCommands.h"
#include "PluginLibrary.h"
#include "TerminalText.h"

namespace {

void PrintText(std::ostream& out, const char* szLabel, const char* szText)
{
    // The field is one wider than the longest label, "default extension:" with 18 characters, so
    // the values line up. The width holds for the label alone; a longer label would push its value
    // out of line.
    out << "  " << std::left << std::setw(19) << szLabel;
    // A null pointer is an answer of its own, distinct from "".
    if (szText)
        out << '"' << EscapeForTerminal(szText) << "\"\n";
    else
        out << "null\n";
}

// Keeps two failures apart: bExported false means the plug-in has no such converter, while a null
// pConverter with bExported true means its create call gave nothing. The getters run only after
// both checks.
template <typename Converter>
void PrintConverter(std::ostream& out, const char* szKind, bool bExported, const Converter& pConverter)
{
    out << szKind << ": ";
    if (!bExported) {
        out << "none\n";
        return;
    }
    if (!pConverter) {
        out << "exported, but its create call returned null\n";
        return;
    }
    out << "yes\n";
    PrintText(out, "menu text:", pConverter->GetMenuText());
    PrintText(out, "file filter:", pConverter->GetFileFilter());
    PrintText(out, "default extension:", pConverter->GetDefaultExtension());
}

}  // namespace

int CmdInfo(const CommandArgs& args, std::ostream& out)
{
    if (args.size() != 1)
        throw CUsageError("info takes one plug-in name or path");
    CPluginLibrary library(args[0]);
    out << "plug-in: " << EscapeForTerminal(library.Path()) << "\n";
    out << "interface version: " << library.InterfaceVersion() << "\n";
    {
        // The block ends the exporter pointer's life before the importer is created, and library,
        // declared earlier, outlives both.
        ExporterPtr pExporter = library.CreateExporter();
        PrintConverter(out, "exporter", library.HasExporter(), pExporter);
    }
    {
        ImporterPtr pImporter = library.CreateImporter();
        PrintConverter(out, "importer", library.HasImporter(), pImporter);
    }
    return 0;
}
