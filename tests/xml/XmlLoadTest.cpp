#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "ComponentDifference.h"
#include "CodePage.h"
#include "DomComponent.h"
#include "FaultSeams.h"
#include "File.h"
#include "TestPaths.h"
#include "XmlDocument.h"

namespace {

class XmlLoadTest : public ::testing::Test {
protected:
    void TearDown() override { ResetFaultSeams(); }

    std::string Write(const std::string& sContent, const char* szName = "in.xml")
    {
        std::string sPath = m_dir.File(szName);
        testpaths::WriteFile(sPath, sContent);
        return sPath;
    }

    // Loads the text; the root must be "r".
    bool LoadText(CXmlDocument& doc, const std::string& sContent, const char* szRoot = "r")
    {
        return doc.Load(Write(sContent).c_str(), szRoot) != FALSE;
    }

    testpaths::ScratchDir m_dir;
};

TEST_F(XmlLoadTest, ItemMapping)
{
    CXmlDocument doc;
    ASSERT_TRUE(LoadText(doc, "<r><task id=\"7\" name=\"A\"/>"
                              "<notes><![CDATA[a<b]]></notes>"
                              "<a>x<b>y</b>z</a>"
                              "<c><![CDATA[c]]>t</c>"
                              "<same>e</same>"
                              "<p:pre xmlns:p=\"u\">v</p:pre>"
                              "<box><in>1</in><in>2</in></box>"
                              "<blank> </blank>"
                              "</r>"));
    const CXmlElement* pRoot = doc.Root();
    const CXmlElement* pTask = pRoot->GetItem("task");
    ASSERT_NE(pTask, nullptr);
    EXPECT_EQ(pTask->GetType(), XIT_ELEMENT);
    EXPECT_EQ(pTask->GetValue(), "");
    EXPECT_EQ(pTask->GetItemValue("id"), "7");
    EXPECT_EQ(pTask->GetItem("id")->GetType(), XIT_ATTRIBUTE);
    EXPECT_EQ(pTask->GetItem("name")->GetType(), XIT_ATTRIBUTE);

    EXPECT_EQ(pRoot->GetItemValue("notes"), "a<b");
    EXPECT_EQ(pRoot->GetItem("notes")->GetType(), XIT_CDATA);

    // Text after an element replaces the text before it.
    EXPECT_EQ(pRoot->GetItemValue("a"), "z");
    EXPECT_EQ(pRoot->GetItemValue("a", "b"), "y");
    // Text right after a CDATA section continues it and makes the item an element.
    EXPECT_EQ(pRoot->GetItemValue("c"), "ct");
    EXPECT_EQ(pRoot->GetItem("c")->GetType(), XIT_ELEMENT);

    EXPECT_EQ(pRoot->GetItemValue("pre"), "v");
    EXPECT_EQ(pRoot->GetItemValue("pre", "xmlns:p"), "u");

    // A container keeps the text of everything below it run together; repeated elements chain.
    const CXmlElement* pBox = pRoot->GetItem("box");
    EXPECT_EQ(pBox->GetValue(), "12");
    EXPECT_EQ(pBox->GetItemValue("in"), "1");
    EXPECT_EQ(pBox->GetItem("in")->GetSibling()->GetValue(), "2");
    EXPECT_EQ(pRoot->GetItemValue("blank"), " ");
}

TEST_F(XmlLoadTest, AttributeAndElementOfOneNameFormAChain)
{
    CXmlDocument doc;
    ASSERT_TRUE(LoadText(doc, "<r><t k=\"attr\"><k>elem</k></t></r>"));
    const CXmlElement* pK = doc.Root()->GetItem("t", "k");
    ASSERT_NE(pK, nullptr);
    EXPECT_EQ(pK->GetType(), XIT_ATTRIBUTE);
    EXPECT_EQ(pK->GetValue(), "attr");
    ASSERT_NE(pK->GetSibling(), nullptr);
    EXPECT_EQ(pK->GetSibling()->GetValue(), "elem");
}

// Failure codes of a load, and what the tree looks like afterwards.
TEST_F(XmlLoadTest, FailureTable)
{
    struct CCase {
        const char* szName;
        const char* szContent;  // null: no file
        const char* szRoot;
        int nError;
        bool bTreeKept;
    };
    static const CCase cases[] = {
        {"missing file", nullptr, "r", 2, true},
        {"not XML", "this is no markup", "r", XERR_DOM, true},
        {"empty file", "", "r", XERR_DOM, true},
        {"unclosed element", "<r><a></r>", "r", XERR_DOM, true},
        {"two document elements", "<r/><r/>", "r", XERR_DOM, true},
        {"wrong document element", "<tasks/>", "r", XERR_WRONG_ROOT, false},
        {"no expected name", "<r/>", "", XERR_WRONG_ROOT, false},
        {"entity declarations", "<!DOCTYPE r [<!ENTITY e \"boom\">]><r>&e;</r>", "r", XERR_DOM, true},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.szName);
        CXmlDocument doc;
        doc.AddItem("previous", "1");
        std::string sPath = c.szContent ? Write(c.szContent) : m_dir.File("none.xml");
        EXPECT_FALSE(doc.Load(sPath.c_str(), c.szRoot));
        EXPECT_EQ(doc.GetLastError(), c.nError);
        EXPECT_EQ(doc.GetItem("previous") != nullptr, c.bTreeKept);
        EXPECT_FALSE(doc.GetItem("r"));
    }
}

// Text that is not well-formed fails as a parse failure, as the component refuses it; what only
// looks like such a fault loads.
TEST_F(XmlLoadTest, NotWellFormedTextIsAParseFailure)
{
    struct CCase {
        const char* szName;
        const char* szContent;
        const char* szExpected;  // the value of attribute "a" of the loaded "e"; null: refused
    };
    static const CCase cases[] = {
        {"duplicate attribute", "<r><e a=\"first\" a='second'/></r>", nullptr},
        {"duplicate among many", "<r><e a=\"1\" b=\"2\" c=\"3\" d=\"4\" b=\"5\"/></r>", nullptr},
        {"duplicate on the document element", "<r x=\"1\" x=\"1\"><e a=\"v\"/></r>", nullptr},
        {"undefined entity in text", "<r><e a=\"v\">&foo;</e></r>", nullptr},
        {"undefined entity in a value", "<r><e a=\"&foo;\"/></r>", nullptr},
        {"undefined entity with an external DTD",
         "<!DOCTYPE r SYSTEM \"r.dtd\"><r><e a=\"v\">&undeclared;</e></r>", nullptr},
        {"bare & in text", "<r><e a=\"v\">fish & chips</e></r>", nullptr},
        {"bare & in a value", "<r><e a=\"fish & chips\"/></r>", nullptr},
        {"& at the end of a value", "<r><e a=\"x&\"/></r>", nullptr},
        {"reference without ;", "<r><e a=\"&amp\"/></r>", nullptr},
        {"empty character reference", "<r><e a=\"&#;\"/></r>", nullptr},
        {"hex digits in a decimal reference", "<r><e a=\"&#1F;\"/></r>", nullptr},
        {"raw < in a value", "<r><e a=\"1 < 2\"/></r>", nullptr},
        {"raw < in a single-quoted value", "<r><e a='<b>'/></r>", nullptr},

        {"distinct names", "<r><e a=\"1\" A=\"2\" p:a=\"3\" xmlns:p=\"urn:p\"/></r>", "1"},
        {"one name on two elements", "<r a=\"0\"><e a=\"1\"/></r>", "1"},
        {"predefined references", "<r><e a=\"&lt;&gt;&amp;&apos;&quot;\"/></r>", "<>&'\""},
        {"character references", "<r><e a=\"&#65;&#x42;&#x0043;\"/></r>", "ABC"},
        {"surrogate references", "<r><e a=\"&#55357;&#56832;&#xd83d;&#xde00;\">&#xd83d;&#xde00;</e></r>", "??"},
        {"> in a value", "<r><e a=\"1 > 0\"/></r>", "1 > 0"},
        {"the other quote in a value", "<r><e a=\"it's\" b='say \"hi\"'/></r>", "it's"},
        {"< and & in CDATA", "<r><e a=\"v\"><![CDATA[1 < 2 & a=\"x\" a=\"y\"]]></e></r>", "v"},
        {"< and & in a comment", "<r><!-- <e a=\"1\" a=\"2\"> & --><e a=\"v\"/></r>", "v"},
        {"& in a processing instruction", "<?pi a & b?><r><e a=\"v\"/></r>", "v"},
        {"document type with an internal subset",
         "<!DOCTYPE r [<!ATTLIST e a CDATA \"x & ] y\"><!-- ]> & -->]><r><e a=\"v\"/></r>", "v"},
        {"blanks around =", "<r><e a = \"v\" b\n=\n'w'/></r>", "v"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.szName);
        platform::SetACPForTesting(1252);
        CXmlDocument doc;
        doc.AddItem("previous", "1");
        bool bLoaded = LoadText(doc, c.szContent);
        if (!c.szExpected) {
            EXPECT_FALSE(bLoaded);
            EXPECT_EQ(doc.GetLastError(), XERR_DOM);
            EXPECT_TRUE(doc.GetItem("previous"));
            continue;
        }
        ASSERT_TRUE(bLoaded) << doc.GetLastError();
        ASSERT_TRUE(doc.GetItem("e"));
        EXPECT_EQ(doc.GetItem("e")->GetItemValue("a"), c.szExpected);
    }
    platform::SetACPForTesting(0);
}

// Values are scanned a word at a time: whatever needs a look inside a value (a reference, white
// space, a byte beyond ASCII, the other quote, a '<') is found at every place in a word, after
// every start of the value in a word, and up to the end of the text.
TEST_F(XmlLoadTest, ValuesAreReadWhereverTheirSpecialBytesFall)
{
    struct CCase {
        const char* szWritten;
        const char* szRead;  // null: the document is refused
    };
    static const CCase cases[] = {
        {"&amp;", "&"}, {"&#65;", "A"}, {"\t", " "},    {"\r\n", " "}, {"\n", " "},    {"\xC3\xA9", "\xE9"},
        {"'", "'"},     {" ", " "},     {"!#%", "!#%"}, {"(", "("},    {"<", nullptr}, {"&bad;", nullptr},
    };
    platform::SetACPForTesting(1252);
    for (const CCase& c : cases) {
        for (std::size_t nLength = 0; nLength <= 17; ++nLength) {
            for (std::size_t nAt = 0; nAt <= nLength; ++nAt) {
                // The value starts at another place of a word for each length of the name before it.
                const std::string sName(1 + nLength % 8, 'n');
                const std::string sBefore(nAt, 'x'), sAfter(nLength - nAt, 'y');
                const std::string sValue = sBefore + c.szWritten + sAfter;
                SCOPED_TRACE(sName + "=\"" + sValue + "\"");
                const std::string sDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
                for (const std::string& sText : {sDeclaration + "<r><e " + sName + "=\"" + sValue + "\"/></r>",
                                                 sDeclaration + "<r " + sName + "=\"" + sValue + "\"/>"}) {
                    CXmlDocument doc;
                    const bool bLoaded = LoadText(doc, sText);
                    ASSERT_EQ(bLoaded, c.szRead != nullptr) << sText;
                    if (!bLoaded)
                        continue;
                    const CXmlElement* pHolder = doc.GetItem("e") ? doc.GetItem("e") : doc.Root();
                    ASSERT_TRUE(pHolder);
                    EXPECT_EQ(pHolder->GetItemValue(sName.c_str()), sBefore + c.szRead + sAfter);
                }
            }
        }
    }
    platform::SetACPForTesting(0);
}

// The tags of one element name are read against the names of the last such tag: tags that
// repeat them, change their order, leave some out, add some, or have names that only begin like
// them load as any tag does, and a repeated name is refused wherever it stands.
TEST_F(XmlLoadTest, AttributeNamesOfTagsOfOneName)
{
    struct CCase {
        const char* szName;
        const char* szTags;    // the tags "e" inside "r"
        const char* szValues;  // "name=value " of each "e", in order, "|" after each; null: refused
    };
    static const CCase cases[] = {
        {"the same names", "<e a='1' b='2'/><e a='3' b='4'/>", "a=1 b=2 |a=3 b=4 |"},
        {"another order", "<e a='1' b='2' c='3'/><e c='4' a='5' b='6'/><e a='7' b='8' c='9'/>",
         "a=1 b=2 c=3 |a=5 b=6 c=4 |a=7 b=8 c=9 |"},
        {"fewer and more", "<e a='1' b='2'/><e a='3'/><e a='4' b='5' c='6'/><e/><e b='7'/>",
         "a=1 b=2 |a=3 |a=4 b=5 c=6 ||b=7 |"},
        {"a name that begins like a known one", "<e id='1' n='2'/><e idx='3' id='4'/><e i='5' nn='6'/>",
         "id=1 n=2 |id=4 idx=3 |i=5 nn=6 |"},
        {"long names", "<e attributename='1' attributenamf='2'/><e attributenamf='3' attributename='4'/>",
         "attributename=1 attributenamf=2 |attributename=4 attributenamf=3 |"},
        {"blanks around =", "<e a = '1' b\n='2'/><e a='3' b= '4'/>", "a=1 b=2 |a=3 b=4 |"},
        {"names beyond ASCII", "<e \xC3\xA9='1' a='2'/><e \xC3\xA9='3' a='4'/><e a='5' \xC3\xA9='6'/>",
         "a=2 \xE9=1 |a=4 \xE9=3 |a=5 \xE9=6 |"},
        {"a repeat after the known names", "<e a='1' b='2'/><e a='1' b='2' a='3'/>", nullptr},
        {"a repeat inside the known names", "<e a='1' b='2' c='3'/><e a='1' a='2'/>", nullptr},
        {"a repeat in the first tag", "<e a='1' b='2' b='3'/>", nullptr},
        {"a repeat of a later name", "<e a='1' b='2'/><e b='1' a='2' b='3'/>", nullptr},
    };
    platform::SetACPForTesting(1252);
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.szName);
        CXmlDocument doc;
        const bool bLoaded =
            LoadText(doc, std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><r>") + c.szTags + "</r>");
        ASSERT_EQ(bLoaded, c.szValues != nullptr);
        if (!bLoaded)
            continue;
        std::string sValues;
        for (const CXmlElement* pE = doc.GetItem("e"); pE; pE = pE->GetSibling()) {
            std::vector<std::string> values;
            for (POSITION pos = pE->GetFirstItemPos(); pos;) {
                const CXmlElement* pItem = pE->GetNextItem(pos);
                values.push_back(pItem->GetName() + "=" + pItem->GetValue() + " ");
            }
            std::sort(values.begin(), values.end());
            for (const std::string& s : values)
                sValues += s;
            sValues += "|";
        }
        EXPECT_EQ(sValues, c.szValues);
    }
    platform::SetACPForTesting(0);
}

TEST_F(XmlLoadTest, FailuresOfTheFileAndTheComponent)
{
    std::string sPath = Write("<r><a>1</a></r>");
    CXmlDocument doc;
    EXPECT_FALSE(doc.Load(m_dir.File("missing/in.xml").c_str(), "r"));
    EXPECT_EQ(doc.GetLastError(), 3);

    platform::CFile::SetFaultForTesting(platform::CFile::faultRead, 1117);
    EXPECT_FALSE(doc.Load(sPath.c_str(), "r"));
    EXPECT_EQ(doc.GetLastError(), 1117);
    TearDown();

    platform::SetDomAvailableForTesting(false);
    EXPECT_FALSE(doc.Load(sPath.c_str(), "r"));
    EXPECT_EQ(doc.GetLastError(), 0);
    TearDown();

    // A load with an item handler goes through the DOM, and so does kept markup: a failing
    // call there fails the load.
    struct CAll : IXmlItemHandler {
        BOOL OnItem(const char*, const char*) override { return TRUE; }
    } handler;
    platform::SetDomCallFailureForTesting(E_FAIL, 4);
    EXPECT_FALSE(doc.Load(sPath.c_str(), "r", &handler));
    EXPECT_EQ(doc.GetLastError(), XERR_DOM);
    TearDown();
    platform::SetDomCallFailureForTesting(E_FAIL, 0);
    doc.SetKeepMarkup("a");
    EXPECT_FALSE(doc.Load(sPath.c_str(), "r"));
    EXPECT_EQ(doc.GetLastError(), XERR_DOM);
    doc.SetKeepMarkup(nullptr);
    TearDown();

    EXPECT_FALSE(doc.Load("", "r"));
    EXPECT_EQ(doc.GetLastError(), XERR_DOM);  // unchanged
    CXmlDocument fresh;
    EXPECT_FALSE(fresh.LoadContent("r", nullptr));
    EXPECT_EQ(fresh.GetLastError(), XERR_NO_FILE);
    EXPECT_TRUE(doc.Load(sPath.c_str(), "r"));
    EXPECT_EQ(doc.GetLastError(), 0);
    EXPECT_TRUE(doc.IsOpen());  // kept open for reading until the next open or close
}

TEST_F(XmlLoadTest, RootNameMatching)
{
    CXmlDocument doc;
    EXPECT_TRUE(LoadText(doc, "<Project/>", "project"));
    EXPECT_TRUE(LoadText(doc, "<map/>", " map "));
    CXmlDocument named("map");
    EXPECT_TRUE(LoadText(named, "<MAP><node/></MAP>", nullptr));
    EXPECT_EQ(named.Root()->GetName(), "map");
    EXPECT_TRUE(named.GetItem("node"));
}

TEST_F(XmlLoadTest, ControlCharacterLoadsOnTheSecondAttempt)
{
    CXmlDocument doc;
    ASSERT_TRUE(LoadText(doc, "<r><t>a\x01z</t></r>"));
    EXPECT_EQ(doc.Root()->GetItemValue("t"), "a z");
}

TEST_F(XmlLoadTest, HeaderKeepsTheDeclarationAsLoaded)
{
    CXmlDocument doc;
    ASSERT_TRUE(LoadText(doc, "<?xml version=\"1.0\" encoding=\"UTF-8\"?><r/>"));
    EXPECT_EQ(doc.GetHeader(), "version=\"1.0\" encoding=\"UTF-8\" ");
    ASSERT_TRUE(LoadText(doc, "<r/>"));
    EXPECT_EQ(doc.GetHeader(), "version=\"1.0\" encoding=\"windows-1252\"");
}

// Bytes of each encoding read on a 1252, a 1251 and a UTF-8 system.
TEST_F(XmlLoadTest, DeclaredEncodings)
{
    // "Zürich – Жук" in each encoding, as far as it holds the characters.
    const std::string sUtf8Text = "Z\xC3\xBCrich \xE2\x80\x93 \xD0\x96\xD1\x83\xD0\xBA";
    // Without a byte-order mark the declaration tells UTF-16.
    auto utf16 = [&](bool bBigEndian, bool bMark = true) {
        // Z ü r i c h space – space Ж у к
        const unsigned short units[] = {'<',    'r', '>',   'Z',   0xFC,  'r', 'i', 'c', 'h', ' ',
                                        0x2013, ' ', 0x416, 0x443, 0x43A, '<', '/', 'r', '>'};
        std::vector<unsigned short> all;
        if (!bMark) {
            for (char c : std::string("<?xml version=\"1.0\" encoding=\"UTF-16\"?>"))
                all.push_back(static_cast<unsigned short>(c));
        }
        all.insert(all.end(), std::begin(units), std::end(units));
        std::string s = !bMark ? "" : bBigEndian ? "\xFE\xFF" : "\xFF\xFE";
        for (unsigned short u : all) {
            char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
            s += bBigEndian ? hi : lo;
            s += bBigEndian ? lo : hi;
        }
        return s;
    };
    struct CCase {
        const char* szName;
        std::string sFile;
        unsigned nSystem;
        std::string sExpected;
    };
    const std::vector<CCase> cases = {
        {"UTF-8 on 1252", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><r>" + sUtf8Text + "</r>", 1252,
         "Z\xFCrich \x96 ???"},
        {"UTF-8 on 1251", "<?xml version=\"1.0\" encoding=\"utf-8\"?><r>" + sUtf8Text + "</r>", 1251,
         "Z?rich \x96 \xC6\xF3\xEA"},
        {"UTF-8 on 65001", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><r>" + sUtf8Text + "</r>", 65001, sUtf8Text},
        {"UTF-8 with BOM", "\xEF\xBB\xBF<r>" + sUtf8Text + "</r>", 1252, "Z\xFCrich \x96 ???"},
        {"UTF-16 LE", utf16(false), 1252, "Z\xFCrich \x96 ???"},
        {"UTF-16 LE on 65001", utf16(false), 65001, sUtf8Text},
        {"UTF-16 BE", utf16(true), 65001, sUtf8Text},
        {"UTF-16 BE on 1252", utf16(true), 1252, "Z\xFCrich \x96 ???"},
        {"UTF-16 BE without a byte-order mark", utf16(true, false), 1251, "Z?rich \x96 \xC6\xF3\xEA"},
        {"windows-1251 on 1252", "<?xml version=\"1.0\" encoding=\"windows-1251\"?><r>\xC6\xF3\xEA \x96</r>", 1252,
         "??? \x96"},
        {"windows-1251 on 65001", "<?xml version=\"1.0\" encoding=\"windows-1251\"?><r>\xC6\xF3\xEA \x96</r>",
         65001, "\xD0\x96\xD1\x83\xD0\xBA \xE2\x80\x93"},
        {"ISO-8859-1 on 65001", "<?xml version='1.0' encoding='ISO-8859-1'?><r>Z\xFCrich</r>", 65001,
         "Z\xC3\xBCrich"},
        {"no declaration: system code page", "<r>\xC6\xF3\xEA</r>", 1251, "\xC6\xF3\xEA"},
        {"not UTF-8 as declared: system code page", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><r>Z\xFCrich</r>",
         1252, "Z\xFCrich"},
        {"unknown encoding: system code page", "<?xml version=\"1.0\" encoding=\"x-none\"?><r>\xE9</r>", 1252,
         "\xE9"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.szName);
        platform::SetACPForTesting(c.nSystem);
        CXmlDocument doc;
        ASSERT_TRUE(LoadText(doc, c.sFile)) << doc.GetLastError();
        EXPECT_EQ(doc.Root()->GetValue(), c.sExpected);
    }
}

// FreeMind and Freeplane write a character beyond U+FFFF as two references, one per UTF-16 unit.
TEST_F(XmlLoadTest, SurrogatePairReferencesAreOneCharacter)
{
    struct CCase {
        const char* szName;
        const char* szRefs;
        unsigned nSystem;
        const char* szExpected;
    };
    const CCase cases[] = {
        {"pair", "pair &#xd83d;&#xde00;", 65001, "pair \xF0\x9F\x98\x80"},
        {"pair in decimal", "&#55357;&#56832;", 65001, "\xF0\x9F\x98\x80"},
        {"highest pair", "&#xDBFF;&#xDFFD;", 65001, "\xF4\x8F\xBF\xBD"},
        {"pair on 1252", "pair &#xd83d;&#xde00;", 1252, "pair ?"},
        {"lone high", "a&#xd83d;b", 65001,
         "a\xEF\xBF\xBD"
         "b"},
        {"lone low", "a&#xde00;b", 65001,
         "a\xEF\xBF\xBD"
         "b"},
        {"low before high", "&#xde00;&#xd83d;", 65001, "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"high at the end", "x&#xd83d;", 65001, "x\xEF\xBF\xBD"},
        {"two highs then a low", "&#xd83d;&#xd83d;&#xde00;", 65001, "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
        {"lone on 1252", "a&#xd83d;", 1252, "a?"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.szName);
        platform::SetACPForTesting(c.nSystem);
        CXmlDocument doc;
        ASSERT_TRUE(LoadText(doc, std::string("<r a=\"") + c.szRefs + "\"><t>" + c.szRefs + "</t></r>"));
        EXPECT_EQ(doc.Root()->GetItemValue("a"), c.szExpected);
        EXPECT_EQ(doc.Root()->GetItemValue("t"), c.szExpected);
    }
    platform::SetACPForTesting(0);
}

// An option for formats that are UTF-8 whatever they declare: a file without a declared
// encoding is read as UTF-8 when it is valid UTF-8, otherwise in the system code page.
TEST_F(XmlLoadTest, UndeclaredFilesAsUtf8)
{
    struct CCase {
        const char* szName;
        std::string sFile;
        bool bUtf8;
        const char* szExpected;  // in windows-1252
    };
    const CCase cases[] = {
        {"UTF-8 by default in the system code page", "<r>Caf\xC3\xA9</r>", false, "Caf\xC3\xA9"},
        {"UTF-8 with the option", "<r>Caf\xC3\xA9</r>", true, "Caf\xE9"},
        {"declaration without encoding", "<?xml version=\"1.0\"?><r>Caf\xC3\xA9</r>", true, "Caf\xE9"},
        {"not UTF-8: the system code page", "<r>Caf\xE9</r>", true, "Caf\xE9"},
        {"a declared encoding wins", "<?xml version=\"1.0\" encoding=\"windows-1252\"?><r>Caf\xC3\xA9</r>", true,
         "Caf\xC3\xA9"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.szName);
        platform::SetACPForTesting(1252);
        CXmlDocument doc;
        doc.SetReadUndeclaredAsUtf8(c.bUtf8 ? TRUE : FALSE);
        ASSERT_TRUE(LoadText(doc, c.sFile));
        EXPECT_EQ(doc.Root()->GetValue(), c.szExpected);
    }
    platform::SetACPForTesting(0);
}

TEST_F(XmlLoadTest, DocumentTypeWithoutEntitiesIsIgnored)
{
    CXmlDocument doc;
    ASSERT_TRUE(LoadText(doc, "<?xml version=\"1.0\"?><!DOCTYPE r SYSTEM \"http://example.invalid/r.dtd\">"
                              "<r><!-- note --><t>a &amp; &#233;</t><?pi data?></r>"));
    // Only the predefined and numeric references are decoded (another one is refused).
    EXPECT_EQ(doc.Root()->GetItemValue("t"), "a & \xE9");
    EXPECT_EQ(doc.Root()->GetValue(), "");
    EXPECT_FALSE(doc.Root()->GetItem("pi"));
}

TEST_F(XmlLoadTest, KeepMarkup)
{
    platform::SetACPForTesting(1252);
    CXmlDocument doc;
    doc.SetKeepMarkup("richcontent");
    ASSERT_TRUE(LoadText(doc,
                         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><map><node TEXT=\"n\">"
                         "<RichContent TYPE=\"NOTE\"><html><body><p>a &amp; b</p><p>caf\xC3\xA9 \xD0\x96</p>"
                         "</body></html></RichContent><node TEXT=\"child\"/></node></map>",
                         "map"));
    const CXmlElement* pNode = doc.GetItem("node");
    const CXmlElement* pRich = pNode->GetItem("richcontent");
    ASSERT_NE(pRich, nullptr);
    EXPECT_EQ(pRich->GetType(), XIT_ELEMENT);
    EXPECT_EQ(pRich->GetItemValue("TYPE"), "NOTE");
    EXPECT_EQ(pRich->GetValue(), "<html><body><p>a &amp; b</p><p>caf\xE9 &#1046;</p></body></html>");
    EXPECT_FALSE(pRich->GetItem("html"));
    EXPECT_EQ(pNode->GetItemValue("node", "TEXT"), "child");
}

TEST_F(XmlLoadTest, ObserverStopsTheNodeBeingCopied)
{
    TASKCONV_LINUX_PARSER_ONLY(
        "two references to one node are two COM objects, so the texts an item handler sees cannot be found by node");
    struct CStopAt : IXmlItemHandler {
        std::vector<std::string> seen;
        BOOL OnItem(const char* szName, const char* szValue) override
        {
            seen.push_back(std::string(szName) + "=" + szValue);
            return std::string(szName) != "stop";
        }
    } handler;
    CXmlDocument doc;
    ASSERT_TRUE(
        doc.Load(Write("<r><a x=\"1\" stop=\"2\" y=\"3\"><in/></a><b><stop>s</stop><lost/></b><c>t</c></r>").c_str(),
                 "r", &handler));
    EXPECT_EQ(handler.seen, (std::vector<std::string>{"a=", "x=1", "stop=2", "b=s", "stop=s", "c=t"}));
    EXPECT_FALSE(doc.Root()->GetItem("a", "y"));
    EXPECT_FALSE(doc.Root()->GetItem("a", "in"));
    EXPECT_FALSE(doc.Root()->GetItem("b", "lost"));
    EXPECT_TRUE(doc.Root()->GetItem("c"));
}

// Every item's name, type and value, depth first, for comparing trees.
void DumpTree(const CXmlElement* pXI, int nDepth, std::string& sOut)
{
    sOut += std::string(static_cast<std::size_t>(nDepth), ' ') + pXI->Name() + " " +
            std::to_string(pXI->GetType()) + " [" + pXI->GetValue() + "]\n";
    POSITION pos = pXI->GetFirstItemPos();
    while (pos) {
        for (const CXmlElement* p = pXI->GetNextItem(pos); p; p = p->GetSibling())
            DumpTree(p, nDepth + 1, sOut);
    }
}

// Without an item handler the run-together texts are gathered during the copy, with one they
// are made before it: the trees must be the same, whatever is below an element (text beside
// elements, CDATA, kept markup, an element without a local name, non-ASCII text, deep nesting).
TEST_F(XmlLoadTest, RunTogetherTextsWithAndWithoutAHandler)
{
    TASKCONV_LINUX_PARSER_ONLY(
        "two references to one node are two COM objects, so the texts an item handler sees cannot be found by node");
    struct CAll : IXmlItemHandler {
        BOOL OnItem(const char*, const char*) override { return TRUE; }
    } handler;
    const std::string sXml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><r>top<a><b>x<c>y</c>z</b><d><![CDATA[c1]]><e>q</e></d></a>"
        "<f><keep k=\"1\"><i>in</i>side</keep><g>caf\xC3\xA9</g><p:>lost<h>h</h></p:></f>"
        "<n1><n2><n3><n4><n5>deep</n5>\xD0\x96</n4></n3></n2></n1><blank> </blank><empty/></r>";
    std::string sPath = Write(sXml);
    std::string sWithout, sWith;
    {
        CXmlDocument doc;
        doc.SetKeepMarkup("keep");
        ASSERT_TRUE(doc.Load(sPath.c_str(), "r"));
        DumpTree(doc.Root(), 0, sWithout);
        EXPECT_EQ(doc.Root()->GetItemValue("a"), "xyzc1q");
        EXPECT_EQ(doc.Root()->GetItemValue("f"), "insidecaf\xE9losth");
        EXPECT_EQ(doc.Root()->GetItemValue("n1"), "deep?");
    }
    {
        CXmlDocument doc;
        doc.SetKeepMarkup("keep");
        ASSERT_TRUE(doc.Load(sPath.c_str(), "r", &handler));
        DumpTree(doc.Root(), 0, sWith);
    }
    EXPECT_EQ(sWithout, sWith);
}

// What one load gives: result, failure code, declaration and the whole tree.
std::string LoadOutcome(const std::string& sPath, const char* szRoot, IXmlItemHandler* pHandler,
                        const char* szCompact = nullptr)
{
    CXmlDocument doc;
    doc.AddItem("previous", "1");
    doc.SetKeepMarkup("richcontent");
    doc.SetCompactItems(szCompact);
    const BOOL bLoaded = doc.Load(sPath.c_str(), szRoot, pHandler);
    std::string sOut =
        std::to_string(bLoaded) + " " + std::to_string(doc.GetLastError()) + " [" + doc.GetHeader() + "]\n";
    DumpTree(doc.Root(), 0, sOut);
    return sOut;
}

// A load without an item handler reads the text itself, one with a handler goes through the
// DOM: both give the same result, failure code, declaration and tree, for real files, for the
// corners of the syntax, and for damaged copies of both.
TEST_F(XmlLoadTest, DirectReadingAgreesWithTheDom)
{
    TASKCONV_LINUX_PARSER_ONLY(
        "two references to one node are two COM objects, so the texts an item handler sees cannot be found by node");
    struct CAll : IXmlItemHandler {
        BOOL OnItem(const char*, const char*) override { return TRUE; }
    } handler;
    std::vector<std::string> texts = {
        "<r a=\"1\"\tb='2'\r\nc = \"x\ty\r\nz\rw\"/>",
        "<r>  </r>",
        "<r><a>  </a><b> <c/> </b><d><!--c-->  </d><e>x<!--c--> y</e><f><![CDATA[]]> </f></r>",
        "<r>a&amp;b&lt;&gt;&apos;&quot;&#65;&#x42;&#xe9;&#233;&#x10437;&#xD801;&#xDC37;&#xD800;x</r>",
        "<r a=\"&#0;b\">c&#0;d<![CDATA[e]]></r>",
        "<r a=\"x&#10;y&#9;z\">&#4294967361;</r>",
        "<r>&unknown;</r>",
        "<r a=\"<\"/>",
        "<r a=\"1\" a=\"2\"/>",
        "<r A=\"1\" a=\"2\"/>",
        "<r a=\"1\"b=\"2\"/>",
        "<r a=\"1\"/ >",
        "<r></R>",
        "<r></r >",
        "<r></ r>",
        "< r/>",
        "<r/>trailing &amp; text<!--c--><?pi x?>",
        "<r/>&bad;",
        "lead<r/>",
        "<![CDATA[x]]><r/>",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><r/>",
        "<?XML version='1.1' standalone='yes' ?><r/>",
        "<?xml?><r/>",
        "<?xml version=\"1&amp;0\" x=\"&bad;\"?><r/>",
        "<!--c--><?xml version=\"2\"?><r/>",
        "<r/><?xml version=\"2\"?>",
        "<r><?xml version=\"2\"?></r>",
        "<?xml-stylesheet href=\"s\"?><?pi?><r><?p?></r>",
        "<!DOCTYPE r><r/>",
        "<!DOCTYPE r [<!ELEMENT r ANY><!-- > --><?pi > ?>]><r>&amp;</r>",
        "<!DOCTYPE r [<!ENTITY e \"x\">]><r/>",
        "<!DOCTYPE r SYSTEM \"a>b\"><r/>",
        "<r><!DOCTYPE r></r>",
        "<!DOCTYPE r [<!x \"y\">}><r a=\"<\" a=\"&e;\">&e;</r>",
        "<r a=\"1\">&amp;<a/></r><!DOCTYPE r>",
        "<?xml\t/>x<r a=\"1\"?>",
        "<?xml v=\"1\" >t<a/></xml><r/><!--?>-->",
        "<?xml v=\"1\" >t<a/></xml><r/><!DOCTYPE r><!--?>-->",
        "<r>\x01<a\x02/></r>",
        "<r><a\x01b=\"1\"/></r>",
        "<r><p:q xmlns:p=\"u\" p:x=\"1\">t</p:q><p:>lost<i>in</i></p:><:a/></r>",
        "<r><richcontent t=\"1\"><html><body><p>a &amp; b</p>  <p>\xC3\xA9</p></body></html></richcontent>"
        "<richcontent/><richcontent></richcontent><richcontent>x<![CDATA[y]]></richcontent></r>",
        "<r>\xEF\xBB\xBFx</r>",
        "\xEF\xBB\xBF<r>x</r>",
        "<r>caf\xE9</r>",
        "<r><a>1<b>2</b>3</a><a>4</a><A>5</A></r>",
        "<r/ >",
        "<r",
        "<r>",
        "<r></r><",
        "<r>]]></r>",
        "<r><!-- a -- b --></r>",
        "<r><!---></r>",
        "<r><e a='1' b='2' c='3'/><e a='4' b='5' c='6'/><e c='7' a='8'/><e a='9' b='0' b='1'/><e/><e a='2' bc='3'/></r>",
        "<!DOCTYPE r><r><e a='1' b='2'/><e b='3' a='4'/><e a='5' b='6' c='7'/></r>",
    };
    for (const std::filesystem::path& dir :
         {testpaths::CorpusDir() / "gan", testpaths::CorpusDir() / "mm", testpaths::DataDir(),
          testpaths::DataDir() / ".." / ".." / "fuzz" / "seeds" / "xml",
          testpaths::DataDir() / ".." / ".." / "fuzz" / "seeds" / "gan",
          testpaths::DataDir() / ".." / ".." / "fuzz" / "seeds" / "mm"}) {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
            const std::string sExt = entry.path().extension().string();
            if (sExt == ".gan" || sExt == ".mm" || sExt == ".xml")
                texts.push_back(testpaths::ReadFile(entry.path()));
        }
    }
    // Damaged copies: bytes taken out, doubled, or replaced by pieces of markup.
    static const char* const pieces[] = {"<",
                                         ">",
                                         "&",
                                         "&amp;",
                                         "&#0;",
                                         "&#x41;",
                                         "\"",
                                         "'",
                                         " ",
                                         "\r\n",
                                         "\t",
                                         "/",
                                         "<![CDATA[",
                                         "]]>",
                                         "<!--",
                                         "-->",
                                         "<?xml version='1.0'?>",
                                         "</",
                                         "/>",
                                         "=",
                                         ":",
                                         "\x01",
                                         "\xC3\xA9",
                                         "\xE9",
                                         "<!DOCTYPE r>",
                                         "<a>",
                                         "</a>",
                                         "?>"};
    std::mt19937 random(27);
    const std::size_t nOriginals = texts.size();
    for (std::size_t i = 0; i < nOriginals; ++i) {
        for (int k = 0; k < 40; ++k) {
            std::string s = texts[i];
            for (int nEdits = 1 + static_cast<int>(random() % 3); nEdits > 0 && !s.empty(); --nEdits) {
                const std::size_t nAt = random() % s.size();
                const std::size_t nLen = std::min<std::size_t>(1 + random() % 8, s.size() - nAt);
                switch (random() % 3) {
                case 0:
                    s.erase(nAt, nLen);
                    break;
                case 1:
                    s.insert(nAt, s.substr(nAt, nLen));
                    break;
                default:
                    s.replace(nAt, random() % 2, pieces[random() % std::size(pieces)]);
                    break;
                }
            }
            texts.push_back(std::move(s));
        }
    }
    for (unsigned nCodePage : {1252u, 65001u}) {
        platform::SetACPForTesting(nCodePage);
        for (const std::string& sText : texts) {
            const std::string sPath = Write(sText);
            for (const char* szRoot : {"r", "project", "map"}) {
                SCOPED_TRACE(std::string(szRoot) + " " + std::to_string(nCodePage) + ": " + sText.substr(0, 300));
                const std::string sDirect = LoadOutcome(sPath, szRoot, nullptr);
                ASSERT_EQ(sDirect, LoadOutcome(sPath, szRoot, &handler));
                // Children kept compactly make the same tree once walked.
                ASSERT_EQ(sDirect, LoadOutcome(sPath, szRoot, nullptr,
                                               std::string_view(szRoot) == "map" ? "attribute" : "a"));
            }
        }
    }
}

// A load keeps attributes compactly and makes an element of one only when it is asked for: the
// value look-ups, GetItem, a walk over the entries and every change of the items see the same
// items, in the same order and chains, as if each attribute had been an element from the start.
TEST_F(XmlLoadTest, AttributesOfALoadedElementAreItemsLikeAnyOther)
{
    CXmlDocument doc;
    ASSERT_TRUE(LoadText(doc, "<r><t id=\"7\" ID=\"8\" name=\"A\" x=\"a&lt;\x01\"><id>e</id><c/></t>"
                              "<u k=\"1\"/><v k=\"2\"/><w long=\"" +
                                  std::string(40, 'z') + "\"/></r>"));
    // Elements for the elements (t, its id and c, u, v, w) and for t's attributes, which the
    // id element had to join; none for the other attributes.
    EXPECT_EQ(CXmlElement::GetPoolUsedCount(), 10u);
    CXmlElement* pT = doc.GetItem("t");
    ASSERT_NE(pT, nullptr);
    EXPECT_TRUE(pT->HasItems());
    EXPECT_EQ(pT->GetItemValue("ID"), "7");
    EXPECT_EQ(pT->GetItemValueI("id"), 7);
    EXPECT_EQ(pT->GetItemValue("x"), "a< ");
    std::size_t nLength = 0;
    EXPECT_STREQ(pT->FindItemValue("NAME", nullptr, &nLength), "A");
    EXPECT_EQ(nLength, 1u);
    EXPECT_EQ(pT->FindItemValue("id", "sub"), nullptr);
    EXPECT_EQ(pT->FindItemValue("missing"), nullptr);
    EXPECT_STREQ(doc.Root()->FindItemValue("u", "k"), "1");

    // GetItem makes the element, once: the same pointer before and after a walk.
    CXmlElement* pName = pT->GetItem("name");
    ASSERT_NE(pName, nullptr);
    EXPECT_EQ(pName->GetType(), XIT_ATTRIBUTE);
    EXPECT_EQ(pName->GetParent(), pT);
    std::vector<std::string> walked;
    POSITION pos = pT->GetFirstItemPos();
    while (pos) {
        for (const CXmlElement* p = pT->GetNextItem(pos); p; p = p->GetSibling())
            walked.push_back(p->Name() + "=" + p->GetValue() + "/" + std::to_string(p->GetType()));
    }
    EXPECT_EQ(walked, (std::vector<std::string>{"id=7/1", "ID=8/1", "id=e/0", "name=A/1", "x=a< /1", "c=/0"}));
    EXPECT_EQ(pT->GetItem("name"), pName);

    // An item added under the name of an attribute kept compactly goes behind it.
    CXmlElement* pU = doc.GetItem("u");
    CXmlElement* pAdded = pU->AddItem("K", "3", XIT_ATTRIBUTE);
    ASSERT_NE(pU->GetItem("k"), nullptr);
    EXPECT_EQ(pU->GetItem("k")->GetSibling(), pAdded);
    EXPECT_EQ(pU->GetItemValue("k"), "1");

    // Taken out, an attribute's element keeps its value; the items left stay.
    CXmlElement* pV = doc.GetItem("v");
    CXmlElement* pK = pV->GetItem("k");
    ASSERT_TRUE(pV->RemoveItem(pK));
    EXPECT_FALSE(pV->GetItem("k"));
    EXPECT_FALSE(pV->HasItems());
    EXPECT_EQ(pK->GetValue(), "2");
    delete pK;

    // A loaded subtree attached to another tree brings its values along.
    CXmlDocument other;
    CXmlElement* pW = doc.GetItem("w");
    ASSERT_TRUE(doc.Root()->RemoveItem(pW));
    other.Root()->AddItem(pW);
    doc.Root()->Reset();
    EXPECT_EQ(other.Root()->GetItemValue("w", "long"), std::string(40, 'z'));
}

// Empty elements of the name a load keeps compactly are items like any other once asked for:
// GetItem, a walk and every change of the items see the tree a plain load makes, whichever of
// them comes first; the value look-ups and a cursor read them without making elements.
TEST_F(XmlLoadTest, CompactChildrenAreItemsLikeAnyOther)
{
    struct CCase {
        const char* szXml;
        // What is done to the compact load before the walk that is compared.
        const char* szFirst;
    };
    const CCase cases[] = {
        {"<r><a n=\"1\" v=\"x\"/><b/><a N=\"2\"/><c><a/></c><A n=\"3\"></A><a n=\"4\"/></r>", ""},
        {"<r><b/><a n=\"1\"/><c/><a n=\"2\"/><b/></r>", "get a"},
        {"<r><b/><a n=\"1\"/><c/><a n=\"2\"/></r>", "get b"},
        // A child of the name of an attribute, or of an element before it, is an element.
        {"<r a=\"0\"><a n=\"1\"/></r>", ""},
        {"<r><a>t</a><a n=\"1\"/></r>", ""},
        // An element of the name after the compact ones makes them elements first.
        {"<r><x/><a n=\"1\"/><a>t</a><a n=\"2\"/></r>", ""},
        // The parent's attributes made elements first go before them.
        {"<r><e t=\"1\" u=\"2\"><z/><a n=\"1\"/><y/></e></r>", "get t"},
        {"<r><e t=\"1\"><z/><a n=\"1\"/><y/></e></r>", "remove z"},
        {"<r><e t=\"1\"><z/><a n=\"1\"/><y/></e></r>", "add a"},
        {"<r><e t=\"1\"><z/><a n=\"1\"/><y/></e></r>", "add y"},
        {"<r><e t=\"1\"><z/><a n=\"1\"/><y/></e></r>", "reset e"},
    };
    auto act = [](CXmlDocument& doc, const std::string& sFirst) {
        CXmlElement* pE = doc.GetItem("e");
        if (sFirst == "get a")
            doc.GetItem("a");
        else if (sFirst == "get b")
            doc.GetItem("b");
        else if (sFirst == "get t")
            pE->GetItem("t");
        else if (sFirst == "remove z") {
            std::unique_ptr<CXmlElement> pZ(pE->GetItem("z"));
            EXPECT_TRUE(pE->RemoveItem(pZ.get()));
        } else if (sFirst == "add a")
            pE->AddItem("A", "added");
        else if (sFirst == "add y")
            pE->AddItem("y", "added");
        else if (sFirst == "reset e")
            pE->Reset();
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(std::string(c.szXml) + " " + c.szFirst);
        const std::string sPath = Write(c.szXml);
        std::string sPlain, sCompact;
        CXmlDocument plain;
        ASSERT_TRUE(plain.Load(sPath.c_str(), "r"));
        CXmlDocument compact;
        compact.SetCompactItems("A");
        ASSERT_TRUE(compact.Load(sPath.c_str(), "r"));
        act(plain, c.szFirst);
        act(compact, c.szFirst);
        DumpTree(plain.Root(), 0, sPlain);
        DumpTree(compact.Root(), 0, sCompact);
        EXPECT_EQ(sCompact, sPlain);
    }

    CXmlDocument doc;
    doc.SetCompactItems("a");
    ASSERT_TRUE(LoadText(doc, "<r><a n=\"1\" v=\"x\"/><b k=\"b\"/><a N=\"2\"/><a v=\"&lt;\x01\"/><a/></r>"));
    // An element for b only.
    EXPECT_EQ(CXmlElement::GetPoolUsedCount(), 1u);
    std::vector<std::string> read;
    for (CXmlItemCursor a(doc.Root(), "A", {"n", "V", "missing"}); a; a.Next()) {
        EXPECT_EQ(a.Element(), nullptr);
        const char* szN = a.GetValue(0);
        const char* szV = a.FindItemValue("v");
        read.push_back(std::string(szN ? szN : "-") + "/" + (szV ? szV : "-") + (a.GetValue(2) ? "!" : ""));
    }
    EXPECT_EQ(read, (std::vector<std::string>{"1/x", "2/-", "-/< ", "-/-"}));
    std::size_t nLength = 1;
    EXPECT_STREQ(doc.Root()->FindItemValue("a", nullptr, &nLength), "");
    EXPECT_EQ(nLength, 0u);
    EXPECT_STREQ(doc.Root()->FindItemValue("A", "n"), "1");
    EXPECT_EQ(doc.Root()->FindItemValue("a", "x"), nullptr);
    EXPECT_EQ(doc.Root()->GetItemValue("b", "k"), "b");
    EXPECT_TRUE(doc.Root()->HasItems());
    EXPECT_EQ(CXmlElement::GetPoolUsedCount(), 1u);

    // GetItem makes the elements, once; the cursor then walks them.
    CXmlElement* pA = doc.GetItem("a");
    ASSERT_NE(pA, nullptr);
    EXPECT_EQ(pA->GetParent(), doc.Root());
    EXPECT_EQ(pA->GetType(), XIT_ELEMENT);
    EXPECT_EQ(doc.GetItem("a"), pA);
    read.clear();
    for (CXmlItemCursor a(doc.Root(), "a", {"n"}); a; a.Next()) {
        EXPECT_NE(a.Element(), nullptr);
        read.push_back(a.GetValue(0) ? a.GetValue(0) : "-");
    }
    EXPECT_EQ(read, (std::vector<std::string>{"1", "2", "-", "-"}));
    EXPECT_EQ(pA->GetSibling()->GetSibling()->GetItemValue("v"), "< ");
    EXPECT_FALSE(pA->GetSibling()->GetSibling()->GetSibling()->HasItems());
    EXPECT_FALSE(CXmlItemCursor(nullptr, "a"));
    EXPECT_FALSE(CXmlItemCursor(doc.Root(), "nothing"));
}

// FindItemValues gives what FindItemValue gives for each name: attributes kept compactly (the
// first of a name in any case), compact children, element items, attributes made elements, and
// names no element carries.
TEST_F(XmlLoadTest, ValuesOfManyNamesInOneWalkAreTheLookUpsOfEachName)
{
    const char* const szXml = "<r><e id=\"7\" Name=\"A\" name=\"B\" k=\"\"><notes>text</notes><c/><notes>2</notes>"
                              "<x v=\"1\"/></e><f/></r>";
    const char* const aszNames[] = {"name", "ID", "k", "notes", "c", "x", "absent", "missing-from-all", "r"};
    for (const char* szFirst : {"", "get id", "compact c"}) {
        SCOPED_TRACE(szFirst);
        CXmlDocument doc;
        if (std::string(szFirst) == "compact c")
            doc.SetCompactItems("c");
        ASSERT_TRUE(LoadText(doc, szXml));
        CXmlElement* pE = doc.GetItem("e");
        ASSERT_NE(pE, nullptr);
        if (std::string(szFirst) == "get id") {
            ASSERT_NE(pE->GetItem("id"), nullptr);
        }
        for (CXmlElement* pXI : {pE, doc.GetItem("f")}) {
            const CXmlValueNames names(pXI, {aszNames[0], aszNames[1], aszNames[2], aszNames[3], aszNames[4],
                                             aszNames[5], aszNames[6], aszNames[7], aszNames[8]});
            ASSERT_EQ(names.Size(), std::size(aszNames));
            const char* apValues[std::size(aszNames)];
            std::size_t anLengths[std::size(aszNames)];
            pXI->FindItemValues(names, apValues, anLengths);
            for (std::size_t i = 0; i < std::size(aszNames); ++i) {
                SCOPED_TRACE(aszNames[i]);
                std::size_t nLength = 99;
                const char* szOne = pXI->FindItemValue(aszNames[i], nullptr, &nLength);
                ASSERT_EQ(apValues[i] == nullptr, szOne == nullptr);
                if (szOne) {
                    EXPECT_STREQ(apValues[i], szOne);
                    EXPECT_EQ(anLengths[i], nLength);
                } else {
                    EXPECT_EQ(anLengths[i], 0u);
                }
            }
        }
        std::size_t nLength = 0;
        EXPECT_STREQ(pE->FindItemValue("name", nullptr, &nLength), "A");
    }
    // Without an element to look in, no name is found.
    const CXmlValueNames none(nullptr, {"name"});
    ASSERT_EQ(none.Size(), 1u);
    CXmlDocument doc;
    ASSERT_TRUE(LoadText(doc, szXml));
    const char* szValue = "x";
    std::size_t nLength = 5;
    doc.GetItem("e")->FindItemValues(none, &szValue, &nLength);
    EXPECT_EQ(szValue, nullptr);
    EXPECT_EQ(nLength, 0u);
}

// Compact children go along wherever their parent goes: into fresh blocks when most of the
// arena dies, onto the heap with their parent taken out of the tree, into another tree.
TEST_F(XmlLoadTest, CompactChildrenFollowTheirParent)
{
    std::string sXml = "<r><dead>";
    for (int i = 0; i < 20000; ++i)
        sXml += "<a k=\"" + std::string(100, 'v') + "\"/>";
    sXml += "</dead><b><a k=\"kept\" j=\"" + std::string(30, 'j') +
            "\"/><c/><a k=\"2\"/></b>"
            "<m><a k=\"moved\"/></m></r>";
    CXmlDocument doc;
    doc.SetCompactItems("a");
    ASSERT_TRUE(LoadText(doc, sXml));
    const std::size_t nBefore = doc.Root()->GetArenaBytes();
    doc.GetItem("dead")->Reset();
    EXPECT_LT(doc.Root()->GetArenaBytes(), nBefore / 2);
    CXmlElement* pB = doc.GetItem("b");
    EXPECT_STREQ(CXmlItemCursor(pB, "a").FindItemValue("k"), "kept");
    EXPECT_EQ(pB->GetItemValue("a", "j"), std::string(30, 'j'));
    EXPECT_EQ(pB->GetItem("a")->GetSibling()->GetItemValue("k"), "2");

    std::unique_ptr<CXmlElement> pM(doc.GetItem("m"));
    ASSERT_TRUE(doc.Root()->RemoveItem(pM.get()));
    CXmlDocument other;
    other.Root()->AddItem(pM.release());
    doc.Root()->Reset();
    EXPECT_EQ(other.Root()->GetItem("m")->GetItemValue("a", "k"), "moved");
    other.Root()->Reset();
    EXPECT_EQ(CXmlElement::GetPoolUsedCount(), 0u);
}

// Deleting most of a loaded tree moves the values left into fresh blocks of its arena, those of
// attributes kept compactly too.
TEST_F(XmlLoadTest, CompactAttributesSurviveTheArenaBeingCompacted)
{
    std::string sXml = "<r><a>";
    for (int i = 0; i < 20000; ++i)
        sXml += "<e k=\"" + std::string(100, 'v') + "\"/>";
    sXml += "</a><b><e k=\"kept\" j=\"" + std::string(30, 'j') + "\"/></b></r>";
    CXmlDocument doc;
    ASSERT_TRUE(LoadText(doc, sXml));
    const std::size_t nBefore = doc.Root()->GetArenaBytes();
    doc.GetItem("a")->Reset();
    EXPECT_LT(doc.Root()->GetArenaBytes(), nBefore / 2);
    EXPECT_EQ(doc.GetItem("b")->GetItemValue("e", "k"), "kept");
    EXPECT_EQ(doc.GetItem("b")->GetItem("e")->GetItemValue("j"), std::string(30, 'j'));
}

// The run-together text of a loaded element is a part of the document's one text: it reads as a
// terminated value, survives the element leaving its tree (and the tree going), being set again,
// and the arena being compacted around it.
TEST_F(XmlLoadTest, RunTogetherTextsSharedWithTheDocumentsTextBehaveAsValuesOfTheirOwn)
{
    std::string sXml = "<r><dead>";
    for (int i = 0; i < 20000; ++i)
        sXml += "<e>" + std::string(100, 'd') + "</e>";
    sXml += "</dead><a><b>first text\x01</b><c><d>second text</d></c></a><f><g>third text</g></f><h><i>tail "
            "text</i></h></r>";
    CXmlDocument doc;
    ASSERT_TRUE(LoadText(doc, sXml));
    CXmlElement* pA = doc.GetItem("a");
    EXPECT_EQ(pA->Value(), "first text second text");
    EXPECT_STREQ(pA->ValueCStr(), "first text second text");
    EXPECT_EQ(pA->GetItemValue("c"), "second text");
    EXPECT_STREQ(doc.GetItem("h")->ValueCStr(), "tail text");
    // Most of the arena dies, so what is left is copied into fresh blocks.
    doc.GetItem("dead")->Reset();
    EXPECT_EQ(doc.GetItem("f")->Value(), "third text");
    std::unique_ptr<CXmlElement> pTaken(doc.GetItem("f"));
    ASSERT_TRUE(doc.Root()->RemoveItem(pTaken.get()));
    doc.GetItem("h")->SetValue("set again, longer than before");
    EXPECT_EQ(doc.GetItem("h")->Value(), "set again, longer than before");
    EXPECT_EQ(pA->GetItem("c")->Value(), "second text");
    doc.Root()->Reset();
    EXPECT_STREQ(pTaken->ValueCStr(), "third text");
}

// A tree with every item type, markup characters, CDATA holding "><" and "]]>" and non-ASCII
// bytes reads back as it was written, in the code pages 1252 and 1251.
TEST_F(XmlLoadTest, RoundTrip)
{
    struct CCase {
        unsigned nCodePage;
        const char* szText;
    };
    for (const CCase& c :
         {CCase{1252, "Gr\xFC\xDF\x65 \x80 \xA0\xFF"}, CCase{1251, "\xCF\xF0\xE8\xE2\xE5\xF2 \x88 \xB9"}}) {
        SCOPED_TRACE(c.nCodePage);
        platform::SetACPForTesting(c.nCodePage);
        for (int nEncoding : {XE_SYSTEM, XE_UTF8, XE_ASCII}) {
            SCOPED_TRACE(nEncoding);
            CXmlDocument doc("project");
            doc.SetSaveEncoding(nEncoding);
            CXmlElement* pTasks = doc.AddItem("tasks", nullptr, XIT_ATTRIBUTE);
            for (int i = 0; i < 3; ++i) {
                CXmlElement* pTask = pTasks->AddItem("task", nullptr, XIT_ATTRIBUTE);
                pTask->AddItem("id", i, XIT_ATTRIBUTE);
                pTask->AddItem("name", (std::string(c.szText) + " <&>\"'").c_str(), XIT_ATTRIBUTE);
                pTask->AddItem("notes", (std::string("a><b ]]> ") + c.szText + "\r\nline").c_str(), XIT_CDATA);
                pTask->AddItem("text", (std::string("x><y & ") + c.szText).c_str(), XIT_ELEMENT);
            }
            std::string sPath = m_dir.File("rt.xml");
            ASSERT_TRUE(doc.Save(sPath.c_str()));
            CXmlDocument back;
            ASSERT_TRUE(back.Load(sPath.c_str(), "project")) << back.GetLastError();
            const CXmlElement* pTask = back.Root()->GetItem("tasks", "task");
            for (int i = 0; i < 3; ++i, pTask = pTask->GetSibling()) {
                ASSERT_NE(pTask, nullptr);
                EXPECT_EQ(pTask->GetItemValueI("id"), i);
                EXPECT_EQ(pTask->GetItem("id")->GetType(), XIT_ATTRIBUTE);
                EXPECT_EQ(pTask->GetItemValue("name"), std::string(c.szText) + " <&>\"'");
                EXPECT_EQ(pTask->GetItemValue("notes"), std::string("a><b ]]> ") + c.szText + "\r\nline");
                EXPECT_EQ(pTask->GetItem("notes")->GetType(), XIT_CDATA);
                EXPECT_EQ(pTask->GetItemValue("text"), std::string("x><y & ") + c.szText);
                EXPECT_EQ(pTask->GetItem("text")->GetType(), XIT_ELEMENT);
            }
            EXPECT_EQ(pTask, nullptr);
        }
    }
}

TEST_F(XmlLoadTest, NestingLimit)
{
    auto nested = [](int nDepth) {
        std::string s;
        for (int i = 0; i < nDepth; ++i)
            s += "<r>";
        s += "x";
        for (int i = 0; i < nDepth; ++i)
            s += "</r>";
        return s;
    };
    CXmlDocument doc;
    ASSERT_TRUE(LoadText(doc, nested(XML_MAX_NESTING))) << doc.GetLastError();
    const CXmlElement* p = doc.Root();
    int nDepth = 1;
    while (p->GetItem("r")) {
        p = p->GetItem("r");
        ++nDepth;
    }
    EXPECT_EQ(nDepth, XML_MAX_NESTING);
    EXPECT_EQ(p->GetValue(), "x");
    EXPECT_EQ(doc.Root()->GetItemValue("r"), "x");

    for (int nTooDeep : {XML_MAX_NESTING + 1, 1000000}) {
        CXmlDocument deep;
        deep.AddItem("previous");
        EXPECT_FALSE(LoadText(deep, nested(nTooDeep)));
        EXPECT_EQ(deep.GetLastError(), XERR_DOM);
        EXPECT_TRUE(deep.GetItem("previous"));
    }
}

TEST_F(XmlLoadTest, LongChainAndDeepTreeSaveAndLoad)
{
    CXmlDocument doc("project");
    CXmlElement* pTasks = doc.AddItem("tasks", nullptr, XIT_ATTRIBUTE);
    for (int i = 0; i < 100000; ++i)
        pTasks->AddItem("task", nullptr, XIT_ATTRIBUTE)->AddItem("id", i, XIT_ATTRIBUTE);
    CXmlElement* p = doc.AddItem("deep");
    for (int i = 1; i < XML_MAX_NESTING - 2; ++i)
        p = p->AddItem("d", nullptr, XIT_ATTRIBUTE);
    p->SetValue("bottom");
    p->SetType(XIT_ELEMENT);
    std::string sPath = m_dir.File("big.xml");
    ASSERT_TRUE(doc.Save(sPath.c_str()));

    CXmlDocument back;
    ASSERT_TRUE(back.Load(sPath.c_str(), "project")) << back.GetLastError();
    int nCount = 0;
    for (const CXmlElement* pTask = back.Root()->GetItem("tasks", "task"); pTask; pTask = pTask->GetSibling())
        EXPECT_EQ(pTask->GetItemValueI("id"), nCount++);
    EXPECT_EQ(nCount, 100000);
    EXPECT_EQ(back.Root()->GetItemValue("deep"), "bottom");
}

TEST_F(XmlLoadTest, ManyAttributesAndManyTextPieces)
{
    // Neither may cost a walk over what came before: a pass over the element's attributes per
    // attribute saved, or a copy of the value so far per piece of text loaded.
    const int nCount = 100000;
    std::string sXml = "<r";
    for (int i = 0; i < nCount; ++i)
        sXml += " a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
    sXml += "><e>";
    for (int i = 0; i < nCount; ++i)
        sXml += "x<![CDATA[y]]>";
    sXml += "</e></r>";
    CXmlDocument doc("r");
    ASSERT_TRUE(LoadText(doc, sXml));
    std::string sExpected;
    for (int i = 0; i < nCount; ++i)
        sExpected += "xy";
    EXPECT_EQ(doc.Root()->GetItemValue("e"), sExpected);
    EXPECT_TRUE(doc.GetItem("e")->IsCDATA());

    std::string sPath = m_dir.File("out.xml");
    ASSERT_TRUE(doc.Save(sPath.c_str()));
    CXmlDocument back;
    ASSERT_TRUE(back.Load(sPath.c_str(), "r")) << back.GetLastError();
    for (int i = 0; i < nCount; i += 997)
        EXPECT_EQ(back.Root()->GetItemValue(("a" + std::to_string(i)).c_str()), std::to_string(i));
    EXPECT_EQ(back.Root()->GetItemValue(("a" + std::to_string(nCount - 1)).c_str()), std::to_string(nCount - 1));
    EXPECT_EQ(back.Root()->GetItemValue("e"), sExpected);
}

TEST(XmlDocumentTest, OpenModes)
{
    testpaths::ScratchDir dir;
    std::string sPath = dir.File("a.gan");
    testpaths::WriteFile(sPath, "content");
    CXmlDocument doc;
    EXPECT_FALSE(doc.Open(sPath.c_str(), 3));
    EXPECT_FALSE(doc.IsOpen());
    EXPECT_FALSE(doc.Open("", XF_READ));
    EXPECT_EQ(doc.GetLastError(), 0);

    ASSERT_TRUE(doc.Open(sPath.c_str(), XF_READWRITE));
    EXPECT_EQ(doc.GetLength(), 7u);
    EXPECT_EQ(doc.GetFileName(), "a.gan");
    EXPECT_EQ(doc.GetFilePath(), sPath);
    // Exclusive: a second document cannot open it meanwhile.
    CXmlDocument other;
    EXPECT_FALSE(other.Open(sPath.c_str(), XF_WRITE));
    EXPECT_EQ(other.GetLastError(), 32);
    // A second open closes the first file.
    ASSERT_TRUE(doc.Open(sPath.c_str(), XF_WRITE));
    EXPECT_EQ(doc.GetLength(), 0u);
    doc.Close();
    EXPECT_FALSE(doc.IsOpen());
    EXPECT_TRUE(other.Open(sPath.c_str(), XF_READ));

    EXPECT_FALSE(doc.Open(dir.File("no/such.gan").c_str(), XF_READ));
    EXPECT_EQ(doc.GetLastError(), 3);
    EXPECT_FALSE(doc.Open(dir.File("such.gan").c_str(), XF_READ));
    EXPECT_EQ(doc.GetLastError(), 2);
}

TEST(XmlDocumentTest, PathFunctions)
{
    std::string sDrive, sDir, sName, sExt;
    SplitPath("C:\\work\\plans\\a.b.gan", &sDrive, &sDir, &sName, &sExt);
    EXPECT_EQ(sDrive, "C:");
    EXPECT_EQ(sDir, "\\work\\plans\\");
    EXPECT_EQ(sName, "a.b");
    EXPECT_EQ(sExt, ".gan");
    SplitPath("folder/a.gan", nullptr, &sDir, nullptr, nullptr);
    EXPECT_EQ(sDir, "folder/");
    EXPECT_EQ(GetFileNameFromPath("folder/a.gan", FALSE), "a");
    EXPECT_EQ(GetFileNameFromPath("folder/a.gan", TRUE), "a.gan");
    EXPECT_EQ(GetFileNameFromPath("noext", TRUE), "noext");
    EXPECT_EQ(GetFileNameFromPath(("d/" + std::string(300, 'n') + ".e").c_str(), FALSE).size(), 255u);
    CXmlDocument doc;
    EXPECT_EQ(doc.AddItem(""), nullptr);
    EXPECT_FALSE(doc.Root()->HasItems());
}

}  // namespace

// Every element holds the text of all its descendants, so a long text under deep nesting would
// be copied once per level: that file is refused, while the same text at an ordinary depth
// loads.
TEST_F(XmlLoadTest, TextCopiesAreBoundedByTheFileSize)
{
    auto nested = [](int nDepth, const std::string& sText) {
        std::string s;
        for (int i = 0; i < nDepth; ++i)
            s += "<r>";
        s += sText;
        for (int i = 0; i < nDepth; ++i)
            s += "</r>";
        return s;
    };
    const std::string sText(40000, 'x');

    CXmlDocument deep;
    EXPECT_FALSE(LoadText(deep, nested(XML_MAX_NESTING - 1, sText)));
    EXPECT_EQ(deep.GetLastError(), XERR_DOM);

    CXmlDocument shallow;
    ASSERT_TRUE(LoadText(shallow, nested(6, sText))) << shallow.GetLastError();
    EXPECT_EQ(shallow.Root()->GetItemValue("r"), sText);
}

// A large text goes back to the system as it is read: what the open elements still point at
// (their names, a run of text read as it is written, the markup an element keeps) must stay
// readable across the pages given back, and a text that a second read could need (a processing
// instruction or a document type after the document element's start) is kept whole. Both ways
// of loading give the same outcome.
TEST_F(XmlLoadTest, ALargeTextGivenBackAsItIsReadLoadsAsTheDomReadsIt)
{
    TASKCONV_LINUX_PARSER_ONLY(
        "two references to one node are two COM objects, so the texts an item handler sees cannot be found by node");
    struct CAll : IXmlItemHandler {
        BOOL OnItem(const char*, const char*) override { return TRUE; }
    } handler;
    // About 20 MB: beyond the size from which the text is given back.
    std::string sBody;
    const std::string sLong(3 << 20, 'x');
    sBody += "<outer-element-with-a-long-name a=\"1\"><text>" + sLong + "</text>";
    sBody += "<richcontent TYPE=\"NOTE\"><html><body><p>" + sLong + "</p></body></html></richcontent>";
    for (int i = 0; i < 20000; ++i)
        sBody += "<item n=\"" + std::to_string(i) + "\" v=\"caf\xC3\xA9 &amp; more\"><x>" + std::to_string(i) +
                 "</x></item>";
    sBody += "<cdata><![CDATA[" + sLong + "]]></cdata><mixed>" + sLong + "&amp;" + sLong + "</mixed>";
    sBody += "</outer-element-with-a-long-name>";
    const struct {
        std::string sXml;
        char cLoaded;
    } cases[] = {
        {"<r>" + sBody + "</r>", '1'},
        {"<r>" + sBody + "<?pi x?></r>", '1'},
        {"<r>" + sBody + "</r><!DOCTYPE r>", '1'},
        {"<r>" + sBody + "</R>", '0'},
    };
    for (const auto& c : cases) {
        const std::string sPath = Write(c.sXml);
        const std::string sDirect = LoadOutcome(sPath, "r", nullptr);
        EXPECT_EQ(sDirect[0], c.cLoaded) << sDirect.substr(0, 40);
        EXPECT_TRUE(sDirect == LoadOutcome(sPath, "r", &handler)) << c.sXml.substr(c.sXml.size() - 20);
    }
}
