// Reading a document's text straight into an element tree: one pass over the UTF-8 text that
// makes the checks of well-formedness on the way and builds the items as their tags are read,
// with no DOM in between. It reads exactly what the DOM component reads and makes the items a
// copy out of it would make (see CXmlDocument::Load). Not part of the library's interface.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "XmlElement.h"

class CXmlTextReader {
public:
    enum EResult {
        kRead,
        // Not well-formed, or not a document (no document element, or more than one).
        kNotWellFormed,
        // Nested deeper than allowed, or its element texts would be copied beyond the budget.
        kTooLarge,
        // Used inside: the text has a document type or a declaration the checks on the way
        // cannot follow, and is read again with the check of the whole text.
        kRestart,
    };

    // sExpectedRoot: the document element's base name (case-insensitive, without blanks); the
    // items are built only when it matches. sKeepMarkup: elements of this name keep their
    // content as markup. nTextBudget: the bytes the element texts may take in all.
    CXmlTextReader(std::string_view sExpectedRoot, std::string_view sKeepMarkup, std::size_t nTextBudget,
                   int nMaxNesting);

    // Reads sText (no zero characters; its terminator ends it), which is changed while it is
    // read and is as it was afterwards. The items go below root, which must have none; root's
    // value and type are set from the document element's own text when it has some.
    // Throws std::bad_alloc, and what the DOM adapter throws for kept markup.
    EResult Read(std::string& sText, CXmlElement& root);

    // After kRead: whether the document element is the one expected (else nothing was built).
    bool RootMatches() const { return m_bRootMatches; }
    // Whether the document element has text of its own (root's value and type were set).
    bool HasRootText() const { return m_bRootText; }
    // The declaration's pseudo-attributes, each as name="value" followed by a space, in the
    // system code page; empty when the document does not begin with a declaration.
    const std::string& GetHeader() const { return m_sHeader; }

    // The pages of the text already read may go back to the system while the read goes on
    // (where the system allows it), for a caller that has no use for the text afterwards: it
    // is then no longer what it was, which ReleasedText tells. Not done for a text that a
    // second read could need (a document type or a declaration after the document element's
    // start, where the checks on the way give way to the check of the whole text).
    void SetReleaseRead(bool bRelease) { m_bRelease = bRelease; }
    // Elements of this name (case-insensitive) written as empty-element tags are kept compactly
    // under their parent until one is asked for as an element (see CXmlDocument::SetCompactItems).
    void SetCompactItems(std::string_view sName) { m_sCompactItems = sName; }
    bool ReleasedText() const { return m_bReleased; }

private:
    struct CState;
    static void SetLoaded(CXmlElement& element, std::string_view sValue);
    using CAttributeText = CXmlElement::CLoadedAttribute;
    static void SetAttributes(CXmlElement& element, const std::vector<CAttributeText>& attrs);

    std::string m_sExpectedRoot;
    std::string m_sKeepMarkup;
    std::string m_sCompactItems;
    std::size_t m_nTextBudget;
    int m_nMaxNesting;
    bool m_bRootMatches = false;
    bool m_bRootText = false;
    bool m_bRelease = false;
    bool m_bReleased = false;
    std::string m_sHeader;
};
