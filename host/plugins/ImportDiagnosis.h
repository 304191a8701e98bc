// What is wrong with an XML file that a converter refused to import, told from the file's
// bytes: the host's own look at it, so that a failure says more than that it failed.
#pragma once

#include <string>

// Elements nested deeper than this are refused by the converters' XML loader.
inline constexpr int TASKHOST_XML_MAX_NESTING = 10000;

// The document element a converter with that default extension expects ("project" for "gan",
// "map" for "mm"), or "" when the host does not know the format as XML.
std::string ExpectedDocumentElement(const char* szDefaultExtension);

// "not well-formed at line L, column C (what)" or "...column C: what", "document element "x" where "project" was
// expected", "an entity declaration is refused", "elements nested deeper than 10000 levels", or
// "" when the host finds nothing wrong.
std::string DiagnoseXmlImport(const std::string& sBytes, const std::string& sExpectedRoot);
