#include "XmlTextReader.h"

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <deque>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "AsciiText.h"
#include "ComError.h"
#include "XmlDom.h"
#include "XmlElement.h"
#include "XmlNameTable.h"
#include "XmlWellFormedness.h"

namespace {

// Byte classes, as the DOM component reads names and text.
enum : unsigned char {
    kSpace = 1,
    // May stand in a name: letters, digits, '_', ':', '-', '.', and every byte of a character
    // beyond ASCII.
    kSymbol = 2,
    // May begin a name: the same without digits, '-' and '.'.
    kStartSymbol = 4,
    // Ends a run of plain text.
    kTextStop = 8,
    // Needs a look inside an attribute value.
    kValueStop = 16,
};

constexpr std::array<unsigned char, 256> MakeClasses()
{
    std::array<unsigned char, 256> a{};
    for (unsigned char c : {' ', '\t', '\r', '\n'})
        a[c] |= kSpace;
    for (int c = 0; c < 256; ++c) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80)
            a[static_cast<std::size_t>(c)] |= kSymbol | kStartSymbol;
        else if ((c >= '0' && c <= '9') || c == '-' || c == '.')
            a[static_cast<std::size_t>(c)] |= kSymbol;
    }
    for (unsigned char c : {'\0', '<', '&'})
        a[c] |= kTextStop;
    for (unsigned char c : {'\0', '<', '&', '"', '\''})
        a[c] |= kValueStop;
    // And every byte that makes a value other than plain ASCII (TAB, LF and CR among them).
    for (int c = 0; c < 256; ++c) {
        if (c < 0x20 || c >= 0x80)
            a[static_cast<std::size_t>(c)] |= kValueStop;
    }
    return a;
}

constexpr std::array<unsigned char, 256> kClasses = MakeClasses();

inline bool Is(char c, unsigned char nClass) { return (kClasses[static_cast<unsigned char>(c)] & nClass) != 0; }

// Scans a word at a time (8 bytes, 4 on 32-bit platforms) where a byte at a time would cost
// most of a load: a word is passed over when none of its bytes needs a look.
using CWord = std::size_t;
constexpr CWord kOnes = ~CWord{0} / 0xFF;
constexpr CWord kHighs = kOnes * 0x80;

// The high bit of each byte of x below n (n at most 0x80): exact up to the first such byte,
// which is all a scan needs.
constexpr CWord BytesBelow(CWord x, unsigned n) { return (x - kOnes * n) & ~x & kHighs; }

// A superset of the bytes of kValueStop in a word, cheaper than the set itself: bytes below
// '(' (control characters, the terminator, the quotes and '&' among them, but also the space
// and a few signs), '<' and bytes beyond ASCII.
constexpr CWord ValueStopCandidates(CWord x)
{
    return BytesBelow(x, '(') | BytesBelow(x ^ (kOnes * '<'), 1) | (x & kHighs);
}

// The first byte of kValueStop from p on; words are read only below pLimit.
inline const char* SkipToValueStop(const char* p, const char* pLimit)
{
    while (pLimit - p >= static_cast<std::ptrdiff_t>(sizeof(CWord))) {
        CWord x;
        std::memcpy(&x, p, sizeof x);
        if (const CWord nCandidates = ValueStopCandidates(x)) {
            if constexpr (std::endian::native != std::endian::little)
                break;
            p += std::countr_zero(nCandidates) / 8;
            if (Is(*p, kValueStop))
                return p;
            ++p;
        } else {
            p += sizeof(CWord);
        }
    }
    while (!Is(*p, kValueStop))
        ++p;
    return p;
}

// The first '<' or '&' from p on, or the terminator.
char* NextTextStop(char* p)
{
    char* pLt = std::strchr(p, '<');
    char* pEnd = pLt ? pLt : p + std::strlen(p);
    void* pAmp = std::memchr(p, '&', static_cast<std::size_t>(pEnd - p));
    return pAmp ? static_cast<char*>(pAmp) : pEnd;
}

// The start of the first sSeek from p on, or the terminator.
char* Find(char* p, const char* szSeek)
{
    char* pFound = std::strstr(p, szSeek);
    return pFound ? pFound : p + std::strlen(p);
}

// Attribute names of one tag compared pair by pair up to this many; more are sorted.
constexpr std::size_t kPairwiseNames = 8;

// A character reference's number written as the component writes it: UTF-8 up to U+FFFF
// (surrogates too, which DomToAnsi joins), four bytes of the same bit pattern above. False for
// zero, which ends the text for the component.
bool AppendReferenced(std::string& sOut, std::uint32_t ch)
{
    auto put = [&sOut](std::uint32_t b) { sOut += static_cast<char>(static_cast<unsigned char>(b & 0xFF)); };
    if (ch == 0)
        return false;
    if (ch < 0x80) {
        put(ch);
    } else if (ch < 0x800) {
        put(0xC0 | (ch >> 6));
        put(0x80 | (ch & 0x3F));
    } else if (ch < 0x10000) {
        put(0xE0 | (ch >> 12));
        put(0x80 | ((ch >> 6) & 0x3F));
        put(0x80 | (ch & 0x3F));
    } else {
        put(0xF0 | (ch >> 18));
        put(0x80 | ((ch >> 12) & 0x3F));
        put(0x80 | ((ch >> 6) & 0x3F));
        put(0x80 | (ch & 0x3F));
    }
    return true;
}

// At the '&' at p: appends what the reference stands for to sOut (unless bEnded) and returns
// the place after it. bStrict: only the predefined entities and well-formed character
// references are allowed, null for anything else; otherwise a reference the component does
// not decode stays as written. bEnded is set by a reference to character zero.
const char* ReadReference(const char* p, bool bStrict, std::string& sOut, bool& bEnded)
{
    const char* q = p + 1;
    if (*q == '#') {
        ++q;
        const bool bHex = *q == 'x';
        if (bHex)
            ++q;
        const char* pDigits = q;
        std::uint32_t nCode = 0;
        for (;; ++q) {
            const char c = *q;
            const unsigned nLower = static_cast<unsigned char>(c | ' ');
            if (c >= '0' && c <= '9')
                nCode = (bHex ? 16 : 10) * nCode + static_cast<std::uint32_t>(c - '0');
            else if (bHex && nLower >= 'a' && nLower <= 'f')
                nCode = 16 * nCode + (nLower - 'a' + 10);
            else
                break;
        }
        if (*q != ';' || q == pDigits) {
            if (bStrict)
                return nullptr;
            if (!bEnded)
                sOut += '&';
            return p + 1;
        }
        if (!bEnded && !AppendReferenced(sOut, nCode))
            bEnded = true;
        return q + 1;
    }
    static constexpr struct {
        const char* szName;
        std::size_t nLen;
        char c;
    } kEntities[] = {{"lt;", 3, '<'}, {"gt;", 3, '>'}, {"amp;", 4, '&'}, {"apos;", 5, '\''}, {"quot;", 5, '"'}};
    for (const auto& entity : kEntities) {
        if (std::strncmp(q, entity.szName, entity.nLen) == 0) {
            if (!bEnded)
                sOut += entity.c;
            return q + entity.nLen;
        }
    }
    if (bStrict)
        return nullptr;
    if (!bEnded)
        sOut += '&';
    return p + 1;
}

// Text for the tree: as it is when it is ASCII, else converted into sScratch.
std::string_view ToTree(std::string_view sUtf8, std::string& sScratch)
{
    if (IsAsciiText(sUtf8))
        return sUtf8;
    sScratch = DomToAnsi(sUtf8);
    return sScratch;
}

std::string_view BaseName(std::string_view sName)
{
    const std::size_t nColon = sName.rfind(':');
    return nColon == std::string_view::npos ? sName : sName.substr(nColon + 1);
}

// One element whose content is being read.
struct CXmlTextFrame {
    // The full name as written, for the end tag.
    const char* pName = nullptr;
    std::size_t nName = 0;
    // The item that the element's own text sets; null when there is none (the element was
    // not made an item, or its value is its markup).
    CXmlElement* pXI = nullptr;
    // Child elements become items of pXI.
    bool bItems = false;
    // A child node (element, text, CDATA section) has been read: white space alone is text
    // only while there is none.
    bool bHasChild = false;
    // The last child was text or CDATA: adjacent pieces form one value, which is set once the
    // run ends (in svRun while it is one piece of the text itself, else in sRun).
    bool bInRun = false;
    bool bRunOwned = false;
    int nRunType = XIT_ELEMENT;
    std::string_view svRun;
    std::string sRun;
    // Whether the element has text of its own, and where the text of all its descendants run
    // together (its value when it has none) begins in the text of the whole document.
    bool bHasText = false;
    std::size_t nAllStart = 0;
    // An element that keeps its content as markup: its item and where its start tag begins.
    CXmlElement* pKeep = nullptr;
    const char* pKeepStart = nullptr;
};

}  // namespace

struct CXmlTextReader::CState {
    struct CAttribute {
        std::string_view sName;
        // The value as written, or (pValue null) decoded at nOffset in sValues.
        const char* pValue = nullptr;
        std::size_t nOffset = 0;
        std::size_t nLength = 0;
        // The value is known to be ASCII.
        bool bAscii = false;
    };

    CXmlTextReader& reader;
    CXmlElement& root;
    char* s = nullptr;
    // The end of the text (its terminator): scans read whole words only below it.
    const char* pLimit = nullptr;
    std::vector<CXmlTextFrame> frames;
    // A node at the top (element, declaration, document type, CDATA section) has been read.
    bool bSeenNode = false;
    bool bSeenRoot = false;
    // The document element matched: items are built and element texts gathered.
    bool bBuild = false;
    // The well-formedness rules are checked on the way; not in a document with a document type
    // or with a declaration whose pseudo-attributes end before its "?>", where the check of the
    // whole text makes them, as it ends or passes over text where it cannot follow the markup.
    bool bStrict = true;
    std::size_t nTextUsed = 0;
    std::vector<CAttribute> attributes;
    // The attribute names of the last tag read of an element name, in order: the tags of one
    // name nearly always repeat them, so that a tag's names are compared with these as they are
    // read, not scanned, checked for repeats and looked up in the name table one by one.
    struct CKnownName {
        std::string sName;
        // Its first bytes (up to 8, the rest zero) and a mask of them, for a comparison in one step.
        std::uint64_t nWord = 0;
        std::uint64_t nMask = 0;
        // Its number in the name table (of its form in the system code page) and that form,
        // once entered.
        std::uint32_t nTree = CXmlNameTable::kNoName;
        std::string_view sTree;
    };
    struct CNameRun {
        std::string sElement;
        std::vector<CKnownName> names;
        // What the element's name makes of it as an item, worked out on its first tag: its base
        // name in the system code page (empty: no item), its number once entered, and whether
        // its elements keep their markup or are kept compactly.
        bool bKnown = false;
        std::string sBase;
        std::uint32_t nBase = CXmlNameTable::kNoName;
        bool bKeep = false;
        bool bCompact = false;
    };
    static constexpr std::size_t kNameRuns = 16;
    std::array<CNameRun, kNameRuns> runs;
    std::size_t nRuns = 0;
    std::size_t nNextRun = 0;
    std::size_t nLastRun = 0;
    std::size_t nRunBefore = 0;
    // The run of the tag being read (its names are the tag's, in order), null for none; whether
    // every name of the tag was one of the run before, which then holds no name twice.
    CNameRun* pTagRun = nullptr;
    bool bRunMatched = false;
    CNameRun& RunOf(std::string_view sElement);
    bool NameAt(const char* p, const CKnownName& name) const;
    // The first byte of the word at p that ValueStopCandidates gives; null when there is none,
    // when no whole word is left, or where a word's bytes are not in memory order.
    const char* FirstCandidateInWord(const char* p) const
    {
        if constexpr (std::endian::native == std::endian::little) {
            if (pLimit - p >= static_cast<std::ptrdiff_t>(sizeof(CWord))) {
                CWord x;
                std::memcpy(&x, p, sizeof x);
                if (const CWord nCandidates = ValueStopCandidates(x))
                    return p + std::countr_zero(nCandidates) / 8;
            }
        }
        return nullptr;
    }
    std::string sValues;
    std::string sText, sConverted, sName, sValue, sDiscard;
    std::vector<std::string> converted;
    // The "?>" of each declaration, read as "/>" for as long as the text is read: the component
    // reads it so wherever its pseudo-attributes end.
    std::vector<char*> marks;
    // The text of every element below the document element, in document order: an element's
    // descendants' text run together is a part of it, which the element shows without a copy
    // of its own once the read is done (SetSharedTexts).
    std::string allText;
    struct CSharedText {
        CXmlElement* pXI;
        std::size_t nStart;
        std::size_t nLength;
    };
    std::vector<CSharedText> sharedTexts;
    void SetSharedTexts();
    // With the reader's m_bRelease: the text below pReleased is given back to the system (or
    // kept: what the open elements still need), looked at again once s reaches pNextRelease.
    char* pReleased = nullptr;
    const char* pNextRelease = nullptr;
    // The names of open elements whose text was given back.
    std::deque<std::string> keptNames;
    void StartReleasing();
    void Release();

    void RestoreMarks()
    {
        for (char* pMark : marks)
            *pMark = '?';
        marks.clear();
    }
    std::vector<CAttributeText> pairs;

    CState(CXmlTextReader& r, CXmlElement& rootElement) : reader(r), root(rootElement) {}

    EResult Run(char* pText);
    EResult StartTag();
    EResult EndTag();
    // The element ends at its end tag; s is after it.
    EResult Close();
    EResult Question();
    EResult Exclamation();
    EResult Text();
    EResult TopLevelText();
    EResult Piece(std::string_view sUtf8, int nType, bool bStable);
    // pNames: the names the tag likely has (null: none, and none are kept); they become the
    // tag's own.
    int Attributes(bool bDeclaration, CNameRun* pNames);
    bool Value(char cQuote, bool bDeclaration, CAttribute& attribute);
    bool NamesDistinct() const;
    std::string_view ValueOf(const CAttribute& attribute) const
    {
        return attribute.pValue ? std::string_view(attribute.pValue, attribute.nLength)
                                : std::string_view(sValues).substr(attribute.nOffset, attribute.nLength);
    }
    void AddAttributes(CXmlElement& element);
    // The attributes read, in the system code page, into pairs.
    void MakePairs();
    void EndRun(CXmlTextFrame& frame);
    std::string KeptMarkup(const char* pStart, const char* pEnd) const;
    static char* Doctype(char* p);
};

CXmlTextReader::CXmlTextReader(std::string_view sExpectedRoot, std::string_view sKeepMarkup,
                               std::size_t nTextBudget, int nMaxNesting)
    : m_sExpectedRoot(sExpectedRoot), m_sKeepMarkup(sKeepMarkup), m_nTextBudget(nTextBudget),
      m_nMaxNesting(nMaxNesting)
{}

CXmlTextReader::EResult CXmlTextReader::Read(std::string& sText, CXmlElement& root)
{
    m_bRootMatches = false;
    m_bRootText = false;
    m_bReleased = false;
    m_sHeader.clear();
    CState state(*this, root);
    state.pLimit = sText.data() + sText.size();
    EResult result = state.Run(sText.data());
    state.RestoreMarks();
    if (result == kRead)
        state.SetSharedTexts();
    if (result != kRestart)
        return result;
    // Read again with the checks of the whole text instead of those on the way.
    root.Reset();
    if (m_bRootText)
        SetLoaded(root, std::string_view());
    m_bRootMatches = false;
    m_bRootText = false;
    m_sHeader.clear();
    if (!platform::CheckXmlWellFormedness(sText))
        return kNotWellFormed;
    CState lenient(*this, root);
    lenient.bStrict = false;
    lenient.pLimit = sText.data() + sText.size();
    result = lenient.Run(sText.data());
    lenient.RestoreMarks();
    if (result == kRead)
        lenient.SetSharedTexts();
    return result;
}

void CXmlTextReader::SetLoaded(CXmlElement& element, std::string_view sValue) { element.SetLoadedValue(sValue); }

void CXmlTextReader::SetAttributes(CXmlElement& element, const std::vector<CAttributeText>& attrs)
{
    element.SetLoadedAttributes(attrs);
}

CXmlTextReader::EResult CXmlTextReader::CState::Run(char* pText)
{
    s = pText;
    pNextRelease = nullptr;
    // A byte-order mark is no text.
    if (s[0] == '\xEF' && s[1] == '\xBB' && s[2] == '\xBF')
        s += 3;
    while (*s) {
        if (pNextRelease && s >= pNextRelease)
            Release();
        EResult result = kRead;
        if (*s == '<') {
            ++s;
            if (Is(*s, kStartSymbol))
                result = StartTag();
            else if (*s == '/')
                result = EndTag();
            else if (*s == '?')
                result = Question();
            else if (*s == '!')
                result = Exclamation();
            else
                result = kNotWellFormed;
        } else if (frames.empty()) {
            result = TopLevelText();
        } else {
            // White space alone is text only as the one content of an element.
            char* pMark = s;
            while (Is(*s, kSpace))
                ++s;
            if (*s == '<' || !*s) {
                if (s[0] != '<' || s[1] != '/' || frames.back().bHasChild)
                    continue;
            }
            s = pMark;
            result = Text();
        }
        if (result != kRead)
            return result;
    }
    return frames.empty() && bSeenRoot ? kRead : kNotWellFormed;
}

CXmlTextReader::EResult CXmlTextReader::CState::StartTag()
{
    const char* pName = s;
    while (Is(*s, kSymbol))
        ++s;
    const std::size_t nName = static_cast<std::size_t>(s - pName);
    attributes.clear();
    sValues.clear();
    pTagRun = &RunOf(std::string_view(pName, nName));
    bRunMatched = true;
    int nEnd = 0;  // 1: the element is open, 2: it is empty
    if (*s == '>') {
        ++s;
        nEnd = 1;
    } else if (*s == '/') {
        if (s[1] != '>')
            return kNotWellFormed;
        s += 2;
        nEnd = 2;
    } else if (Is(*s, kSpace)) {
        ++s;
        nEnd = Attributes(false, pTagRun);
    }
    // Names that all stand in the run as they did in an earlier tag are distinct.
    if (nEnd == 0 || (bStrict && !bRunMatched && !NamesDistinct()))
        return kNotWellFormed;

    const std::string_view sFullName(pName, nName);
    // What the element's frame holds while its content is read.
    CXmlElement* pXI = nullptr;
    bool bItems = false;
    CXmlElement* pKeep = nullptr;
    if (frames.empty()) {
        // More than one document element is no document.
        if (bSeenRoot)
            return kNotWellFormed;
        bSeenRoot = bSeenNode = true;
        reader.m_bRootMatches =
            platform::EqualNoCaseAscii(ToTree(BaseName(sFullName), sName), reader.m_sExpectedRoot);
        bBuild = reader.m_bRootMatches;
        if (reader.m_bRelease && bStrict)
            StartReleasing();
        if (bBuild) {
            AddAttributes(root);
            pXI = &root;
            bItems = true;
        }
    } else {
        if (frames.size() >= static_cast<std::size_t>(reader.m_nMaxNesting))
            return kTooLarge;
        CXmlTextFrame& parent = frames.back();
        EndRun(parent);
        parent.bHasChild = true;
        if (parent.bItems) {
            CNameRun& run = *pTagRun;
            if (!run.bKnown) {
                run.sBase = ToTree(BaseName(sFullName), sName);
                run.bKeep =
                    !reader.m_sKeepMarkup.empty() && platform::EqualNoCaseAscii(run.sBase, reader.m_sKeepMarkup);
                run.bCompact = !run.bKeep && !reader.m_sCompactItems.empty() &&
                               platform::EqualNoCaseAscii(run.sBase, reader.m_sCompactItems);
                run.bKnown = true;
            }
            // An element without a local name is no item; its text still counts for its parent.
            if (!run.sBase.empty()) {
                // An empty element of the name its reader keeps compactly has no item to build.
                if (nEnd == 2 && run.bCompact) {
                    MakePairs();
                    if (parent.pXI->AddCompactChild(run.sBase, pairs))
                        return kRead;
                }
                if (run.nBase == CXmlNameTable::kNoName)
                    run.nBase = CXmlNameTable::Intern(run.sBase);
                CXmlElement* pNew = parent.pXI->AddLoadedItem(run.nBase);
                AddAttributes(*pNew);
                if (run.bKeep) {
                    pKeep = pNew;
                } else {
                    pXI = pNew;
                    bItems = true;
                }
            }
        }
    }
    // An empty element has no content to read, nor text, nor markup to keep: it needs no frame.
    if (nEnd == 2)
        return kRead;
    CXmlTextFrame& frame = frames.emplace_back();
    frame.pName = pName;
    frame.nName = nName;
    frame.pXI = pXI;
    frame.bItems = bItems;
    if (pKeep) {
        frame.pKeep = pKeep;
        frame.pKeepStart = pName - 1;
    }
    frame.nAllStart = allText.size();
    return kRead;
}

CXmlTextReader::EResult CXmlTextReader::CState::EndTag()
{
    ++s;
    if (frames.empty())
        return kNotWellFormed;
    const CXmlTextFrame& frame = frames.back();
    const char* pName = s;
    while (Is(*s, kSymbol))
        ++s;
    if (static_cast<std::size_t>(s - pName) != frame.nName || std::memcmp(pName, frame.pName, frame.nName) != 0)
        return kNotWellFormed;
    while (Is(*s, kSpace))
        ++s;
    if (*s != '>')
        return kNotWellFormed;
    ++s;
    return Close();
}

CXmlTextReader::EResult CXmlTextReader::CState::Close()
{
    CXmlTextFrame& frame = frames.back();
    if (frame.pXI)
        EndRun(frame);
    // An element with children keeps them as markup; one without has none.
    if (frame.pKeep && frame.bHasChild)
        SetLoaded(*frame.pKeep, KeptMarkup(frame.pKeepStart, s));
    const std::size_t nDepth = frames.size();
    if (bBuild && nDepth > 1 && frame.pXI && !frame.bHasText && allText.size() > frame.nAllStart)
        sharedTexts.push_back({frame.pXI, frame.nAllStart, allText.size() - frame.nAllStart});
    frames.pop_back();
    return kRead;
}

void CXmlTextReader::CState::SetSharedTexts()
{
    if (sharedTexts.empty())
        return;
    // As a value of its own would have them.
    ReplaceControlChars(allText.data(), allText.size(), ' ');
    char* pShared = root.AllocInArena(allText.size() + 1);
    if (pShared) {
        std::memcpy(pShared, allText.data(), allText.size());
        pShared[allText.size()] = '\0';
    }
    for (const CSharedText& text : sharedTexts) {
        if (pShared && text.nLength > CXmlValue::kInline)
            text.pXI->m_value.SetShared(pShared + text.nStart, text.nLength);
        else
            SetLoaded(*text.pXI, std::string_view(allText).substr(text.nStart, text.nLength));
    }
}

namespace {

// How far the read gets between two looks at what it may give back.
constexpr std::size_t kReleaseStep = std::size_t{2} << 20;

}  // namespace

void CXmlTextReader::CState::StartReleasing()
{
#if defined(__linux__)
    // A declaration or a document type after the start of the document element ends the read
    // on the way or restarts it on the whole text, which must then still be there.
    for (const char* p = std::strchr(s, '?'); p; p = std::strchr(p + 1, '?')) {
        if (p[-1] == '<')
            return;
    }
    if (std::strstr(s, "<!DOCTYPE"))
        return;
    pReleased = s;
    pNextRelease = s + kReleaseStep;
#endif
}

void CXmlTextReader::CState::Release()
{
#if defined(__linux__)
    pNextRelease = s + kReleaseStep;
    // What the open elements still point at stays: a run of text read as it is written, the
    // markup an element keeps; their names are copied.
    const char* pLimit = s;
    for (const CXmlTextFrame& frame : frames) {
        if (frame.pKeep && frame.pKeepStart < pLimit)
            pLimit = frame.pKeepStart;
        if (frame.bInRun && !frame.bRunOwned && frame.svRun.data() < pLimit)
            pLimit = frame.svRun.data();
    }
    static const std::uintptr_t nPage = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const std::uintptr_t nFrom = (reinterpret_cast<std::uintptr_t>(pReleased) + nPage - 1) & ~(nPage - 1);
    const std::uintptr_t nTo = reinterpret_cast<std::uintptr_t>(pLimit) & ~(nPage - 1);
    if (nTo <= nFrom)
        return;
    for (CXmlTextFrame& frame : frames) {
        const auto nName = reinterpret_cast<std::uintptr_t>(frame.pName);
        if (nName + frame.nName > nFrom && nName < nTo) {
            keptNames.emplace_back(frame.pName, frame.nName);
            frame.pName = keptNames.back().data();
        }
    }
    if (::madvise(reinterpret_cast<void*>(nFrom), nTo - nFrom, MADV_DONTNEED) == 0)
        reader.m_bReleased = true;
    pReleased = reinterpret_cast<char*>(nTo);
#endif
}

std::string CXmlTextReader::CState::KeptMarkup(const char* pStart, const char* pEnd) const
{
    // The element alone, serialised by the DOM component as a load through it would have it.
    CXmlDomDocument dom;
    if (!dom.IsValid() || !dom.LoadXmlUtf8(std::string_view(pStart, static_cast<std::size_t>(pEnd - pStart))))
        throw platform::CComError(E_FAIL);
    return dom.GetDocumentElement().GetInnerXml();
}

void CXmlTextReader::CState::EndRun(CXmlTextFrame& frame)
{
    if (!frame.bInRun)
        return;
    SetLoaded(*frame.pXI, frame.bRunOwned ? std::string_view(frame.sRun) : frame.svRun);
    frame.pXI->SetType(frame.nRunType);
    if (frame.pXI == &root)
        reader.m_bRootText = true;
    frame.sRun.clear();
    frame.bInRun = false;
}

CXmlTextReader::EResult CXmlTextReader::CState::Piece(std::string_view sUtf8, int nType, bool bStable)
{
    CXmlTextFrame& frame = frames.back();
    frame.bHasChild = true;
    std::string_view sPiece = sUtf8;
    if (!IsAsciiText(sUtf8)) {
        sConverted = DomToAnsi(sUtf8);
        sPiece = sConverted;
        bStable = false;
    }
    // Each element holds the text of everything below it: a piece costs its length once for
    // every element around it but the document element.
    const std::size_t nDepth = frames.size();
    if (nDepth > 1) {
        nTextUsed += sPiece.size() * (nDepth - 1);
        if (nTextUsed > reader.m_nTextBudget)
            return kTooLarge;
    }
    if (frame.pXI) {
        if (!frame.bInRun && bStable) {
            frame.svRun = sPiece;
            frame.bRunOwned = false;
        } else {
            if (frame.bInRun && !frame.bRunOwned)
                frame.sRun.assign(frame.svRun);
            else if (!frame.bInRun)
                frame.sRun.clear();
            frame.sRun += sPiece;
            frame.bRunOwned = true;
        }
        frame.bInRun = true;
        frame.nRunType = nType;
    }
    if (bBuild && nDepth > 1) {
        allText += sPiece;
        frame.bHasText = true;
    }
    return kRead;
}

CXmlTextReader::EResult CXmlTextReader::CState::Text()
{
    const char* pStart = s;
    const char* pRun = s;
    bool bDecoded = false, bEnded = false;
    for (;;) {
        s = NextTextStop(s);
        if (*s != '&')
            break;
        if (!bDecoded) {
            sText.clear();
            bDecoded = true;
        }
        if (!bEnded)
            sText.append(pRun, static_cast<std::size_t>(s - pRun));
        const char* pNext = ReadReference(s, bStrict, sText, bEnded);
        if (!pNext)
            return kNotWellFormed;
        s = const_cast<char*>(pNext);
        pRun = s;
    }
    if (!bDecoded)
        return Piece(std::string_view(pStart, static_cast<std::size_t>(s - pStart)), XIT_ELEMENT, true);
    if (!bEnded)
        sText.append(pRun, static_cast<std::size_t>(s - pRun));
    return Piece(sText, XIT_ELEMENT, false);
}

CXmlTextReader::EResult CXmlTextReader::CState::TopLevelText()
{
    // Not kept, but its references must be well-formed.
    if (!bStrict) {
        while (*s && *s != '<')
            ++s;
        return kRead;
    }
    for (;;) {
        while (!Is(*s, kTextStop))
            ++s;
        if (*s != '&')
            return kRead;
        bool bEnded = true;
        const char* pNext = ReadReference(s, true, sDiscard, bEnded);
        if (!pNext)
            return kNotWellFormed;
        s = const_cast<char*>(pNext);
    }
}

inline bool CXmlTextReader::CState::NameAt(const char* p, const CKnownName& name) const
{
    // The name's bytes at p, and no more of a name after them.
    const std::size_t n = name.sName.size();
    const auto nLeft = static_cast<std::size_t>(pLimit - p);
    if (n <= 8 && nLeft >= 8) {
        std::uint64_t x;
        std::memcpy(&x, p, 8);
        if ((x & name.nMask) != name.nWord)
            return false;
    } else if (nLeft <= n || std::memcmp(p, name.sName.data(), n) != 0) {
        return false;
    }
    return !Is(p[n], kSymbol);
}

namespace {

inline bool SameText(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

CXmlTextReader::CState::CNameRun& CXmlTextReader::CState::RunOf(std::string_view sElement)
{
    // Tags mostly follow a tag of their own name or of the one before.
    for (std::size_t i : {nLastRun, nRunBefore}) {
        if (SameText(runs[i].sElement, sElement)) {
            nRunBefore = nLastRun;
            nLastRun = i;
            return runs[i];
        }
    }
    for (std::size_t i = 0; i < nRuns; ++i) {
        if (SameText(runs[i].sElement, sElement)) {
            nRunBefore = nLastRun;
            nLastRun = i;
            return runs[i];
        }
    }
    // A new name takes a free run, else the oldest.
    const std::size_t nRun = nRuns < kNameRuns ? nRuns++ : nNextRun;
    if (nRuns == kNameRuns)
        nNextRun = (nNextRun + 1) % kNameRuns;
    nRunBefore = nLastRun;
    nLastRun = nRun;
    CNameRun& run = runs[nRun];
    run = CNameRun();
    run.sElement = sElement;
    return run;
}

int CXmlTextReader::CState::Attributes(bool bDeclaration, CNameRun* pNames)
{
    // The names of the tag are the run's while they match; from the first that does not, the
    // run takes the tag's.
    std::size_t nMatched = 0;
    bool bMatching = pNames != nullptr;
    auto keepNames = [&] {
        if (!pNames || (bMatching && nMatched == attributes.size()))
            return;
        bRunMatched = false;
        pNames->names.resize(nMatched);
        for (std::size_t i = nMatched; i < attributes.size(); ++i) {
            CKnownName known;
            known.sName = attributes[i].sName;
            const std::size_t n = std::min<std::size_t>(known.sName.size(), 8);
            unsigned char abMask[8] = {};
            std::memset(abMask, 0xFF, n);
            std::memcpy(&known.nMask, abMask, 8);
            unsigned char abWord[8] = {};
            std::memcpy(abWord, known.sName.data(), n);
            std::memcpy(&known.nWord, abWord, 8);
            pNames->names.push_back(std::move(known));
        }
    };
    for (;;) {
        while (Is(*s, kSpace))
            ++s;
        if (Is(*s, kStartSymbol)) {
            const char* pName = s;
            if (bMatching && nMatched < pNames->names.size() && NameAt(s, pNames->names[nMatched])) {
                s += pNames->names[nMatched].sName.size();
                ++nMatched;
            } else {
                bMatching = false;
                while (Is(*s, kSymbol))
                    ++s;
            }
            // Made in its place: a tag that turns out wrong ends the read.
            CAttribute& attribute = attributes.emplace_back();
            attribute.sName = std::string_view(pName, static_cast<std::size_t>(s - pName));
            // Mostly written name="value".
            if (*s == '=') {
                ++s;
            } else {
                while (Is(*s, kSpace))
                    ++s;
                if (*s != '=')
                    return 0;
                ++s;
            }
            while (Is(*s, kSpace))
                ++s;
            if (*s != '"' && *s != '\'')
                return 0;
            const char cQuote = *s++;
            // Most values are short and plain: their closing quote is the first byte of the first
            // word that may need a look.
            if (const char* pStop = FirstCandidateInWord(s); pStop && *pStop == cQuote) {
                attribute.pValue = s;
                attribute.nLength = static_cast<std::size_t>(pStop - s);
                attribute.bAscii = true;
                s = const_cast<char*>(pStop) + 1;
            } else if (!Value(cQuote, bDeclaration, attribute)) {
                return 0;
            }
            // A name right after the closing quote is no attribute.
            if (Is(*s, kStartSymbol))
                return 0;
        } else if (*s == '/') {
            if (s[1] != '>')
                return 0;
            s += 2;
            keepNames();
            return 2;
        } else if (*s == '>') {
            ++s;
            keepNames();
            return 1;
        } else {
            return 0;
        }
    }
}

bool CXmlTextReader::CState::Value(char cQuote, bool bDeclaration, CAttribute& attribute)
{
    const char* pStart = s;
    const char* pRun = s;
    const std::size_t nOffset = sValues.size();
    // bPlain: only ASCII without control characters so far.
    bool bDecoded = false, bEnded = false, bPlain = true;
    for (;;) {
        s = const_cast<char*>(SkipToValueStop(s, pLimit));
        const char c = *s;
        if (c == cQuote)
            break;
        if (c == '\0')
            return false;
        if (const auto uc = static_cast<unsigned char>(c);
            uc >= 0x80 || (uc < 0x20 && c != '\t' && c != '\n' && c != '\r')) {
            bPlain = false;
            ++s;
            continue;
        }
        if (c == '"' || c == '\'') {
            ++s;
            continue;
        }
        if (c == '<') {
            // Not allowed in a value; the declaration is passed over by that rule.
            if (!bDeclaration && bStrict)
                return false;
            ++s;
            continue;
        }
        bDecoded = true;
        if (!bEnded)
            sValues.append(pRun, static_cast<std::size_t>(s - pRun));
        if (c == '&') {
            const char* pNext = ReadReference(s, !bDeclaration && bStrict, sValues, bEnded);
            if (!pNext)
                return false;
            s = const_cast<char*>(pNext);
        } else {
            // White space in a value is read as spaces, CR LF as one.
            if (!bEnded)
                sValues += ' ';
            s += (c == '\r' && s[1] == '\n') ? 2 : 1;
        }
        pRun = s;
    }
    // A reference may stand for any character: only a value read as it is written is known.
    attribute.bAscii = bPlain && !bDecoded;
    if (bDecoded) {
        if (!bEnded)
            sValues.append(pRun, static_cast<std::size_t>(s - pRun));
        attribute.pValue = nullptr;
        attribute.nOffset = nOffset;
        attribute.nLength = sValues.size() - nOffset;
    } else {
        attribute.pValue = pStart;
        attribute.nLength = static_cast<std::size_t>(s - pStart);
    }
    ++s;
    return true;
}

bool CXmlTextReader::CState::NamesDistinct() const
{
    const std::size_t n = attributes.size();
    if (n <= kPairwiseNames) {
        for (std::size_t k = 1; k < n; ++k) {
            for (std::size_t j = 0; j < k; ++j) {
                if (attributes[j].sName == attributes[k].sName)
                    return false;
            }
        }
        return true;
    }
    std::vector<std::string_view> names;
    names.reserve(n);
    for (const CAttribute& attribute : attributes)
        names.push_back(attribute.sName);
    std::sort(names.begin(), names.end());
    return std::adjacent_find(names.begin(), names.end()) == names.end();
}

void CXmlTextReader::CState::AddAttributes(CXmlElement& element)
{
    if (attributes.empty())
        return;
    MakePairs();
    SetAttributes(element, pairs);
}

void CXmlTextReader::CState::MakePairs()
{
    // Names and values in the system code page; the converted ones kept until all are given.
    const std::size_t nCount = attributes.size();
    if (converted.size() < 2 * nCount)
        converted.resize(2 * nCount);
    pairs.resize(nCount);
    std::size_t nConverted = 0;
    auto toTree = [&](std::string_view sUtf8) {
        return IsAsciiText(sUtf8) ? sUtf8 : std::string_view(converted[nConverted++] = DomToAnsi(sUtf8));
    };
    for (std::size_t i = 0; i < nCount; ++i) {
        const CAttribute& attribute = attributes[i];
        CAttributeText& pair = pairs[i];
        // The name's number, entered on the first tag of the run that has it.
        if (pTagRun) {
            CKnownName& known = pTagRun->names[i];
            if (known.nTree == CXmlNameTable::kNoName) {
                known.nTree = CXmlNameTable::Intern(toTree(attribute.sName));
                known.sTree = CXmlNameTable::NameOf(known.nTree);
            }
            pair.nName = known.nTree;
            pair.sName = known.sTree;
        } else {
            pair.nName = CXmlNameTable::kNoName;
            pair.sName = toTree(attribute.sName);
        }
        // A value read as it is written holds no control character when it is ASCII.
        pair.bClean = attribute.bAscii;
        pair.sValue =
            attribute.bAscii ? std::string_view(attribute.pValue, attribute.nLength) : toTree(ValueOf(attribute));
    }
}

CXmlTextReader::EResult CXmlTextReader::CState::Question()
{
    ++s;
    const char* pTarget = s;
    if (!Is(*s, kStartSymbol))
        return kNotWellFormed;
    while (Is(*s, kSymbol))
        ++s;
    if (!*s)
        return kNotWellFormed;
    const bool bDeclaration =
        s - pTarget == 3 && (pTarget[0] | ' ') == 'x' && (pTarget[1] | ' ') == 'm' && (pTarget[2] | ' ') == 'l';
    if (!bDeclaration) {
        // A processing instruction is passed over.
        while (*s && !(s[0] == '?' && s[1] == '>'))
            ++s;
        if (!*s)
            return kNotWellFormed;
        s += 2;
        return kRead;
    }
    // A declaration only at the top, anywhere there; the first node's is the header.
    if (!frames.empty())
        return kNotWellFormed;
    const bool bFirst = !bSeenNode;
    bSeenNode = true;
    const char ch = *s++;
    if (ch == '?') {
        if (*s != '>')
            return kNotWellFormed;
        ++s;
        return kRead;
    }
    if (!Is(ch, kSpace))
        return kNotWellFormed;
    while (Is(*s, kSpace))
        ++s;
    char* pValue = s;
    while (*s && !(s[0] == '?' && s[1] == '>'))
        ++s;
    if (!*s)
        return kNotWellFormed;
    // Its pseudo-attributes are read as a tag's, the closing "?>" as "/>".
    char* pMark = s;
    *pMark = '/';
    s = pValue;
    attributes.clear();
    sValues.clear();
    marks.push_back(pMark);
    const int nEnd = Attributes(true, nullptr);
    if (nEnd == 0)
        return kNotWellFormed;
    // The check of the whole text passes over everything up to the "?>" as one processing
    // instruction: pseudo-attributes that end elsewhere leave the checks to it.
    if (bStrict && (nEnd != 2 || s != pMark + 2))
        return kRestart;
    if (bFirst) {
        for (const CAttribute& attribute : attributes) {
            reader.m_sHeader.append(ToTree(attribute.sName, sName));
            reader.m_sHeader += "=\"";
            reader.m_sHeader.append(ToTree(ValueOf(attribute), sValue));
            reader.m_sHeader += "\" ";
        }
    }
    // A declaration closed by '>' holds what follows, up to "</xml>", as an element would: no
    // part of the document element.
    if (nEnd == 1) {
        CXmlTextFrame frame;
        frame.pName = pTarget;
        frame.nName = 3;
        frames.push_back(std::move(frame));
    }
    return kRead;
}

CXmlTextReader::EResult CXmlTextReader::CState::Exclamation()
{
    ++s;
    if (s[0] == '-') {
        if (s[1] != '-')
            return kNotWellFormed;
        s = Find(s + 2, "-->");
        if (!*s)
            return kNotWellFormed;
        s += 3;
        return kRead;
    }
    if (s[0] == '[') {
        if (std::strncmp(s + 1, "CDATA[", 6) != 0)
            return kNotWellFormed;
        s += 7;
        const char* pStart = s;
        s = Find(s, "]]>");
        if (!*s)
            return kNotWellFormed;
        const std::string_view sData(pStart, static_cast<std::size_t>(s - pStart));
        s += 3;
        // A CDATA section outside the document element makes no document.
        if (frames.empty())
            return kNotWellFormed;
        EResult result = Piece(sData, XIT_CDATA, true);
        return result;
    }
    if (std::strncmp(s, "DOCTYPE", 7) == 0) {
        if (!frames.empty())
            return kNotWellFormed;
        if (bStrict)
            return kRestart;
        bSeenNode = true;
        const char* pValue = s + 7;
        char* pEnd = Doctype(s);
        if (!pEnd)
            return kNotWellFormed;
        // Entities are never expanded: a document type that declares some is refused.
        static constexpr std::string_view kEntity = "<!ENTITY";
        if (std::string_view(pValue, static_cast<std::size_t>(pEnd - pValue)).find(kEntity) != std::string_view::npos)
            return kNotWellFormed;
        s = pEnd + 1;
        return kRead;
    }
    return kNotWellFormed;
}

namespace {

// A quoted literal, processing instruction or comment inside a document type; the place after
// it, null when it does not end.
char* DoctypePrimitive(char* p)
{
    if (*p == '"' || *p == '\'') {
        const char cQuote = *p++;
        while (*p && *p != cQuote)
            ++p;
        return *p ? p + 1 : nullptr;
    }
    if (p[0] == '<' && p[1] == '?') {
        p += 2;
        while (*p && !(p[0] == '?' && p[1] == '>'))
            ++p;
        return *p ? p + 2 : nullptr;
    }
    if (p[0] == '<' && p[1] == '!' && p[2] == '-' && p[3] == '-') {
        p += 4;
        while (*p && !(p[0] == '-' && p[1] == '-' && p[2] == '>'))
            ++p;
        return *p ? p + 3 : nullptr;
    }
    return nullptr;
}

// An ignored section "<![" ... "]]>", nested ones inside.
char* DoctypeIgnore(char* p)
{
    std::size_t nDepth = 0;
    p += 3;
    while (*p) {
        if (p[0] == '<' && p[1] == '!' && p[2] == '[') {
            p += 3;
            ++nDepth;
        } else if (p[0] == ']' && p[1] == ']' && p[2] == '>') {
            p += 3;
            if (nDepth == 0)
                return p;
            --nDepth;
        } else {
            ++p;
        }
    }
    return nullptr;
}

}  // namespace

char* CXmlTextReader::CState::Doctype(char* p)
{
    // From after "<!" to its closing '>', over the groups of an internal subset.
    std::size_t nDepth = 0;
    while (*p) {
        if (p[0] == '<' && p[1] == '!' && p[2] != '-') {
            if (p[2] == '[') {
                p = DoctypeIgnore(p);
                if (!p)
                    return nullptr;
            } else {
                p += 2;
                ++nDepth;
            }
        } else if (p[0] == '<' || p[0] == '"' || p[0] == '\'') {
            p = DoctypePrimitive(p);
            if (!p)
                return nullptr;
        } else if (*p == '>') {
            if (nDepth == 0)
                return p;
            --nDepth;
            ++p;
        } else {
            ++p;
        }
    }
    return nullptr;
}
