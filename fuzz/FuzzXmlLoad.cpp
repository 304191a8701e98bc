// CXmlDocument::Load on arbitrary bytes, plainly and keeping "richcontent" as markup (and the
// "attribute" elements compactly), then a save of what was loaded; a load that reads the text
// itself must give what one through the DOM (with an item handler) gives; and the
// well-formedness check alone, with the place of its fault.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "CodePage.h"
#include "FuzzScratch.h"
#include "XmlDocument.h"
#include "XmlWellFormedness.h"

namespace {

struct CAll : IXmlItemHandler {
    BOOL OnItem(const char*, const char*) override { return TRUE; }
};

void Dump(const CXmlElement* pXI, std::string& sOut)
{
    sOut += pXI->Name() + " " + std::to_string(pXI->GetType()) + " [" + pXI->GetValue() + "] {";
    POSITION pos = pXI->GetFirstItemPos();
    while (pos) {
        for (const CXmlElement* p = pXI->GetNextItem(pos); p; p = p->GetSibling())
            Dump(p, sOut);
    }
    sOut += "}";
}

std::string Outcome(CXmlDocument& doc, BOOL bLoaded)
{
    std::string sOut = std::to_string(bLoaded) + " " + std::to_string(doc.GetLastError()) + " " + doc.GetHeader();
    Dump(doc.Root(), sOut);
    return sOut;
}

// The values of the "attribute" items of every "node" reached through GetItem, as the FreeMind
// import reads them (a cursor, which makes no elements of items kept compactly).
void CursorView(const CXmlElement* pXI, std::string& sOut)
{
    for (CXmlItemCursor a(pXI, "attribute", {"NAME", "VALUE"}); a; a.Next()) {
        for (std::size_t n = 0; n < 2; ++n) {
            const char* sz = a.GetValue(n);
            sOut += sz ? std::string("[") + sz + "]" : std::string("-");
        }
    }
    sOut += "{";
    for (const CXmlElement* p = pXI->GetItem("node"); p; p = p->GetSibling())
        CursorView(p, sOut);
    sOut += "}";
}

void LoadAndSave(const std::string& sPath, const char* szRoot, const char* szKeepMarkup, const char* szCompact)
{
    CXmlDocument doc(szRoot);
    if (szKeepMarkup)
        doc.SetKeepMarkup(szKeepMarkup);
    doc.SetCompactItems(szCompact);
    const BOOL bLoaded = doc.Load(sPath.c_str());
    {
        CAll handler;
        CXmlDocument viaDom(szRoot);
        if (szKeepMarkup)
            viaDom.SetKeepMarkup(szKeepMarkup);
        const BOOL bLoadedViaDom = viaDom.Load(sPath.c_str(), nullptr, &handler);
        std::string sCursor, sCursorViaDom;
        CursorView(doc.Root(), sCursor);
        CursorView(viaDom.Root(), sCursorViaDom);
        if (sCursor != sCursorViaDom || Outcome(doc, bLoaded) != Outcome(viaDom, bLoadedViaDom))
            __builtin_trap();
    }
    if (bLoaded)
        doc.Save(fuzz::ScratchPath("out.xml").c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize)
{
    // The first byte picks the system code page, so the UTF-8 paths are reached as well.
    if (nSize == 0)
        return 0;
    platform::SetACPForTesting(pData[0] & 1 ? 65001 : 1252);
    platform::CXmlWellFormednessFault fault;
    if (!platform::CheckXmlWellFormedness(std::string_view(reinterpret_cast<const char*>(pData) + 1, nSize - 1),
                                          &fault) &&
        (fault.nOffset >= nSize - 1 || fault.nLine == 0 || fault.sReason.empty()))
        __builtin_trap();
    const std::string sPath = fuzz::WriteScratch("in.xml", pData + 1, nSize - 1);
    // The element names of the two formats, so the tree below the document element is copied.
    LoadAndSave(sPath, "project", nullptr, nullptr);
    // FreeMind's attributes kept compactly, as its import loads them.
    LoadAndSave(sPath, "map", "richcontent", "attribute");
    return 0;
}
