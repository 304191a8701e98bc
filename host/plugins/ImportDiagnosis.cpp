/*
 * Turns the bytes of a refused import into one short reason, or an empty string when no check
 * objects. ImportWithPlugin first gets the root name from ExpectedDocumentElement, then calls
 * DiagnoseXmlImport once the converter has returned false. There pugixml and a separate
 * well-formedness checker look at the same bytes, and the parsed tree is tested for entity
 * declarations, root name and depth. The first test that objects supplies the answer, so their
 * order decides which fault is told.
 */
#include "ImportDiagnosis.h"

#include <cstring>

#include <pugixml.hpp>

#include "AsciiText.h"
#include "XmlWellFormedness.h"

namespace {

std::string LineColumn(const std::string& sText, std::size_t nOffset)
{
    std::size_t nLine = 1, nColumn = 1;
    for (std::size_t i = 0; i < nOffset && i < sText.size(); ++i) {
        if (sText[i] == '\n') {
            ++nLine;
            // UTF-8 continuation bytes (10xxxxxx) add no column, so a two-byte letter counts once.
            nColumn = 1;
        } else if ((static_cast<unsigned char>(sText[i]) & 0xC0) != 0x80) {
            ++nColumn;
        }
    }
    return "line " + std::to_string(nLine) + ", column " + std::to_string(nColumn);
}

}  // namespace

std::string ExpectedDocumentElement(const char* szDefaultExtension)
{
    std::string sExtension = szDefaultExtension ? szDefaultExtension : "";
    if (platform::EqualNoCaseAscii(sExtension, "gan"))
        return "project";
    if (platform::EqualNoCaseAscii(sExtension, "mm"))
        return "map";
    return "";
}

std::string DiagnoseXmlImport(const std::string& sBytes, const std::string& sExpectedRoot)
{
    pugi::xml_document doc;
    // parse_default drops the document type; parse_doctype keeps it as a node for the entity test
    // below.
    pugi::xml_parse_result result = doc.load_buffer(sBytes.data(), sBytes.size(),
                                                    pugi::parse_default | pugi::parse_doctype, pugi::encoding_auto);
    if (result.status == pugi::status_out_of_memory)
        return "out of memory";
    // The converters' component refuses what pugixml lets pass; the bytes are read as they
    // are, which suits every encoding but UTF-16.
    platform::CXmlWellFormednessFault fault;
    const bool bUtf16 = sBytes.size() >= 2 &&
                        (sBytes[0] == '\0' || sBytes[1] == '\0' || (sBytes[0] == '\xFF' && sBytes[1] == '\xFE') ||
                         (sBytes[0] == '\xFE' && sBytes[1] == '\xFF'));
    const bool bFault = !bUtf16 && !platform::CheckXmlWellFormedness(sBytes, &fault);
    auto faultText = [&fault] {
        return "not well-formed at line " + std::to_string(fault.nLine) + ", column " +
               std::to_string(fault.nColumn) + ": " + fault.sReason;
    };
    // When both parsers object, the checker's fault is told unless it lies after pugixml's.
    if (!result) {
        // The first fault in the file; the offset counts in the text as parsed, for a UTF-8
        // file that is the file.
        if (bFault && fault.nOffset <= static_cast<std::size_t>(result.offset))
            return faultText();
        return "not well-formed at " + LineColumn(sBytes, static_cast<std::size_t>(result.offset)) + " (" +
               result.description() + ")";
    }
    pugi::xml_node element;
    for (pugi::xml_node child = doc.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_doctype && std::strstr(child.value(), "<!ENTITY"))
            return "an entity declaration is refused (entities are never expanded)";
        if (child.type() == pugi::node_element && !element)
            element = child;
    }
    // Reached when pugixml accepted the text; an entity declaration has already been reported
    // ahead of this fault.
    if (bFault)
        return faultText();
    if (!element)
        return "no document element";
    if (!sExpectedRoot.empty() && !platform::EqualNoCaseAscii(element.name(), sExpectedRoot))
        return std::string("document element \"") + element.name() + "\" where \"" + sExpectedRoot +
               "\" was expected";

    // Depth first without recursion, along the parent links.
    int nDepth = 1;
    // The root counts as depth 1, so 10000 levels pass and 10001 are refused. In <a><b/><c/></a>
    // the walk goes a, b, c at depths 1, 2, 2, then climbs to a and ends.
    for (pugi::xml_node node = element; node;) {
        pugi::xml_node child = node.first_child();
        while (child && child.type() != pugi::node_element)
            child = child.next_sibling();
        if (child) {
            node = child;
            if (++nDepth > TASKHOST_XML_MAX_NESTING)
                return "elements nested deeper than " + std::to_string(TASKHOST_XML_MAX_NESTING) + " levels";
            continue;
        }
        // Climbs until an ancestor has another element beside it; stopping at the root keeps the
        // walk inside it, and the empty node ends the outer loop.
        for (;;) {
            if (node == element) {
                node = pugi::xml_node();
                break;
            }
            pugi::xml_node next = node.next_sibling();
            while (next && next.type() != pugi::node_element)
                next = next.next_sibling();
            if (next) {
                node = next;
                break;
            }
            node = node.parent();
            --nDepth;
        }
    }
    return "";
}
