// The well-formedness checks that the DOM component makes while it parses and that a tolerant
// parser may skip: attribute names unique within their element, no raw '<' in an attribute
// value, and every '&' in text or a value the start of a predefined entity or character
// reference. One pass over the text; comments, CDATA sections, processing instructions and the
// document type declaration are passed over. Markup it cannot follow ends the check without a
// fault: the parser refuses such text itself.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

struct CXmlWellFormednessFault {
    std::size_t nOffset = 0;  // in bytes from the start of the text
    std::size_t nLine = 0;    // from 1
    std::size_t nColumn = 0;  // from 1, in characters of UTF-8 text
    std::string sReason;      // "duplicate attribute "name"", ...
};

// TRUE when the text has none of these faults; otherwise FALSE and, when pFault is given, the
// first fault.
bool CheckXmlWellFormedness(std::string_view sText, CXmlWellFormednessFault* pFault = nullptr);

}  // namespace platform
