// What the three source files of CXmlDocument (the file, the writer, the loader) share; not part
// of the library's interface.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "XmlDocument.h"

struct CPseudoAttribute {
    std::string sName;
    std::string sValue;
};

// The name="value" pairs of a declaration text; quotes of either kind.
std::vector<CPseudoAttribute> ParsePseudoAttributes(const std::string& sText);

// The run-together text of each element that needs it: with an item handler, which must see
// an element's value the moment it is added, made before the copy and kept by DOM node;
// otherwise (bOnDemand) gathered during the copy and set when an element's children are done.
struct CXmlDocument::CDomTexts {
    bool bOnDemand = false;
    std::unordered_map<const void*, std::string> mapTexts;
};
