// What is wrong with a refused XML file, on Windows: the host's own look at the file reads it
// with pugixml, which the Windows build does not carry, so only the format is told and the
// failure itself is reported as the converter's.
#include "ImportDiagnosis.h"

#include "AsciiText.h"

std::string ExpectedDocumentElement(const char* szDefaultExtension)
{
    std::string sExtension = szDefaultExtension ? szDefaultExtension : "";
    if (platform::EqualNoCaseAscii(sExtension, "gan"))
        return "project";
    if (platform::EqualNoCaseAscii(sExtension, "mm"))
        return "map";
    return "";
}

std::string DiagnoseXmlImport(const std::string& /*sBytes*/, const std::string& /*sExpectedRoot*/) { return ""; }
