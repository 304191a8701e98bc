/*
 * Most tests build a small tree in memory, save it into a scratch folder and compare the file's
 * bytes with text spelled out in the test. The failure tests set a fault or choose a bad name or
 * destination, then check the return value, the error code and what is left on disk. The
 * replacement tests also look at inodes, modes and links to tell a file written in place from one
 * that was replaced. The scratch folder belongs to the fixture, so it is new for every test, while
 * code page and faults are process-wide and must be reset between tests. Expected texts use code
 * page 1252 unless a test sets another.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "CodePage.h"
#include "DomComponent.h"
#include "FaultSeams.h"
#include "File.h"
#include "TestPaths.h"
#include "XmlDocument.h"

namespace {

namespace fs = std::filesystem;

// Resets the process-wide seams whatever a test did.
class XmlSaveTest : public ::testing::Test {
protected:
    // Two tests also call this by hand after each of their cases, so it has to stay harmless when
    // run several times in one test. The framework runs it after a failed ASSERT too, when the
    // rest of the body is skipped.
    void TearDown() override { ResetFaultSeams(); }

    // The text a save of the document writes.
    std::string Saved(CXmlDocument& doc)
    {
        // The name is the same on every call, so a second call in a test saves over the first
        // result, and a test may load out.xml itself afterwards.
        std::string sPath = m_dir.File("out.xml");
        // An ASSERT cannot be used in a function that returns a value. After a failed save the
        // read below still runs, and the message shows the error code.
        EXPECT_TRUE(doc.Save(sPath.c_str())) << doc.GetLastError();
        return testpaths::ReadFile(sPath);
    }

    // Counts the entries directly in the scratch folder, subfolders included but not what they
    // hold. A temporary file left behind by a save shows up as one entry too many.
    int FileCount() const
    {
        int n = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(m_dir.Path()))
            ++n;
        return n;
    }

    testpaths::ScratchDir m_dir;
};

// The blank before the closing mark and the CRLF are part of the expected bytes. It fits a
// document without a loaded header that is saved in the system encoding while the system code page
// is 1252.
constexpr const char* kDecl1252 = "<?xml version=\"1.0\" encoding=\"windows-1252\" ?>\r\n";

TEST_F(XmlSaveTest, EightLineExampleByteForByte)
{
    CXmlDocument doc("project");
    // Both containers are added as attributes but come out as elements, because they have items of
    // their own. Of the three attribute items only id, which has none, is written as an attribute.
    CXmlElement* pTask = doc.AddItem("tasks", nullptr, XIT_ATTRIBUTE)->AddItem("task", nullptr, XIT_ATTRIBUTE);
    pTask->AddItem("id", 1, XIT_ATTRIBUTE);
    pTask->AddItem("notes", "Buy milk", XIT_ELEMENT);
    EXPECT_EQ(Saved(doc), std::string(kDecl1252) + "<project>\r\n"
                                                   "<tasks>\r\n"
                                                   "<task id=\"1\">\r\n"
                                                   "<notes>Buy milk</notes>\r\n"
                                                   "</task>\r\n"
                                                   "</tasks>\r\n"
                                                   "</project>\r\n");
}

// The writer's mapping of items to markup, one tree per row.
TEST_F(XmlSaveTest, ItemsToMarkup)
{
    // The builder is a plain function pointer, so the lambdas in the table cannot capture
    // anything. A null body marks the one row whose expected text is put together in the loop.
    struct CCase {
        const char* szName;
        void (*build)(CXmlElement& root);
        const char* szBody;  // after the declaration line
    };
    static const CCase cases[] = {
        {"empty root", [](CXmlElement&) {}, "<r/>\r\n"},
        {"long attribute becomes an element",
         [](CXmlElement& r) { r.AddItem("a", std::string(8193, 'x').c_str(), XIT_ATTRIBUTE); }, nullptr},
        {"empty container is an empty attribute", [](CXmlElement& r) { r.AddItem("c", nullptr, XIT_ATTRIBUTE); },
         "<r c=\"\"/>\r\n"},
        {"only the first of two same-name attributes",
         [](CXmlElement& r) {
             // XML allows an attribute name once per element, so the value 2 has no place in the
             // file and is not written.
             r.AddItem("a", "1", XIT_ATTRIBUTE);
             r.AddItem("a", "2", XIT_ATTRIBUTE);
         },
         "<r a=\"1\"/>\r\n"},
        {"chain written at the place of the first",
         [](CXmlElement& r) {
             // The three task items form one chain although other was added between them. In the
             // file they stand together where the first one was, so the order of adding is not
             // kept across different names.
             r.AddItem("task")->AddItem("id", 1, XIT_ATTRIBUTE);
             r.AddItem("other", "o");
             r.AddItem("task")->AddItem("id", 2, XIT_ATTRIBUTE);
             r.AddItem("task")->AddItem("id", 3, XIT_ATTRIBUTE);
         },
         "<r>\r\n<task id=\"1\"/>\r\n<task id=\"2\"/>\r\n<task id=\"3\"/>\r\n<other>o</other>\r\n</r>\r\n"},
        {"elements before text",
         [](CXmlElement& r) {
             // The item e has both a value and items: y and z are written first and the value x
             // last. No line break follows the section of z, as it would become part of the text
             // around x.
             CXmlElement* p = r.AddItem("e", "x");
             p->AddItem("y", "1");
             p->AddItem("z", nullptr, XIT_CDATA);
         },
         "<r>\r\n<e>\r\n<y>1</y>\r\n<z><![CDATA[]]></z>x</e>\r\n</r>\r\n"},
        {"markup characters escaped",
         [](CXmlElement& r) {
             // Inside double quotes the > and the apostrophe can stay as they are. In element text
             // > is escaped as well, which the next item shows.
             r.AddItem("a", "<&>\"'", XIT_ATTRIBUTE);
             r.AddItem("t", "a><b & c");
         },
         "<r a=\"&lt;&amp;>&quot;'\">\r\n<t>a&gt;&lt;b &amp; c</t>\r\n</r>\r\n"},
        // A reader that keeps white space would take a break beside a section as part of it.
        {"no break inside or beside CDATA", [](CXmlElement& r) { r.AddItem("n", "1><2", XIT_CDATA); },
         "<r>\r\n<n><![CDATA[1><2]]></n>\r\n</r>\r\n"},
        {"CDATA holding ]]> split into two sections", [](CXmlElement& r) { r.AddItem("n", "a]]>b", XIT_CDATA); },
         "<r>\r\n<n><![CDATA[a]]]]><![CDATA[>b]]></n>\r\n</r>\r\n"},
        {"CDATA item writes neither its items nor its chain",
         [](CXmlElement& r) {
             CXmlElement* p = r.AddItem("n", "v", XIT_CDATA);
             r.AddItem("n", "second", XIT_CDATA);
             p->AddItem("sub", "s");
         },
         "<r>\r\n<n><![CDATA[v]]></n>\r\n</r>\r\n"},
        {"line ends in text kept", [](CXmlElement& r) { r.AddItem("t", "a\r\nb"); },
         "<r>\r\n<t>a\r\nb</t>\r\n</r>\r\n"},
        {"tabs and line ends in attribute values as references",
         [](CXmlElement& r) { r.AddItem("a", "1\t2\n3\r4", XIT_ATTRIBUTE); }, "<r a=\"1&#09;2&#10;3&#13;4\"/>\r\n"},
        {"an attribute item with items is an element, its chain too",
         [](CXmlElement& r) {
             // The item q makes the first p an element. The second p has no items, yet it follows
             // the first and is written as an element too, so its value u is not lost as a second
             // attribute of the same name would be.
             r.AddItem("p", "t", XIT_ATTRIBUTE)->AddItem("q", "1", XIT_ATTRIBUTE);
             r.AddItem("p", "u", XIT_ATTRIBUTE);
         },
         "<r>\r\n<p q=\"1\">t</p>\r\n<p>u</p>\r\n</r>\r\n"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.szName);
        CXmlDocument doc("r");
        c.build(*doc.Root());
        std::string sText = Saved(doc);
        // This must stop the test on a mismatch: with a text shorter than the declaration, the
        // substr calls below would throw.
        ASSERT_EQ(sText.compare(0, std::strlen(kDecl1252), kDecl1252), 0) << sText;
        // The row without a body holds 8193 characters, too long for an attribute under the
        // default setting, so the value is expected as element text.
        if (c.szBody)
            EXPECT_EQ(sText.substr(std::strlen(kDecl1252)), c.szBody);
        else
            EXPECT_EQ(sText.substr(std::strlen(kDecl1252)),
                      "<r>\r\n<a>" + std::string(8193, 'x') + "</a>\r\n</r>\r\n");
    }
}

TEST_F(XmlSaveTest, Settings)
{
    CXmlDocument doc("r");
    doc.AddItem("a", "12345", XIT_ATTRIBUTE);
    doc.SetWriteDeclaration(FALSE);
    EXPECT_EQ(Saved(doc), "<r a=\"12345\"/>\r\n");
    // The value has five characters, one more than the new limit of 4, so the same item changes
    // from attribute to element. The declaration stays off, since settings last from one save to
    // the next.
    doc.SetMaxAttributeLength(4);
    EXPECT_EQ(Saved(doc), "<r>\r\n<a>12345</a>\r\n</r>\r\n");
}

TEST_F(XmlSaveTest, DeclarationFollowsTheSystemCodePage)
{
    struct CCase {
        unsigned nCodePage;
        const char* szDecl;
    };
    for (const CCase& c : {CCase{1252, "windows-1252"}, CCase{1251, "windows-1251"}, CCase{65001, "UTF-8"},
                           CCase{28591, "ISO-8859-1"}, CCase{28605, "ISO-8859-15"}, CCase{20127, "US-ASCII"}}) {
        // The page is set before the document is made and saved. The test does not set it back
        // itself but leaves that to TearDown.
        platform::SetACPForTesting(c.nCodePage);
        CXmlDocument doc("r");
        EXPECT_EQ(Saved(doc), std::string("<?xml version=\"1.0\" encoding=\"") + c.szDecl + "\" ?>\r\n<r/>\r\n");
    }
}

TEST_F(XmlSaveTest, OutputEncodings)
{
    CXmlDocument doc("r");
    doc.AddItem("a", "caf\xE9", XIT_ATTRIBUTE);  // é in code page 1252
    doc.AddItem("t", "\x80 \xE9");               // € é
    doc.AddItem("c", "\xE9x\xE9", XIT_CDATA);

    // The save encoding is the system page here, so the bytes of the values come out unchanged.
    EXPECT_EQ(Saved(doc), std::string(kDecl1252) +
                              "<r a=\"caf\xE9\">\r\n<t>\x80 \xE9</t>\r\n<c><![CDATA[\xE9x\xE9]]></c>\r\n</r>\r\n");

    // The values are converted from 1252 on the way out: the byte E9 becomes C3 A9, and 80, the
    // euro sign, becomes E2 82 AC.
    doc.SetSaveEncoding(XE_UTF8);
    EXPECT_EQ(Saved(doc), "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n"
                          "<r a=\"caf\xC3\xA9\">\r\n<t>\xE2\x82\xAC \xC3\xA9</t>\r\n"
                          "<c><![CDATA[\xC3\xA9x\xC3\xA9]]></c>\r\n</r>\r\n");

    // What ASCII lacks becomes a decimal reference: E9 is 233 and the euro sign, U+20AC, is 8364.
    // A reference inside a CDATA section would be plain text, so the section is closed before it
    // and opened again after it. The value with é at both ends therefore starts and ends with an
    // empty section.
    doc.SetSaveEncoding(XE_ASCII);
    std::string sAscii = Saved(doc);
    EXPECT_EQ(sAscii, "<?xml version=\"1.0\" encoding=\"US-ASCII\" ?>\r\n"
                      "<r a=\"caf&#233;\">\r\n<t>&#8364; &#233;</t>\r\n"
                      "<c><![CDATA[]]>&#233;<![CDATA[x]]>&#233;<![CDATA[]]></c>\r\n</r>\r\n");

    // Each form reads back into the same tree.
    for (int nEncoding : {XE_SYSTEM, XE_UTF8, XE_ASCII}) {
        SCOPED_TRACE(nEncoding);
        doc.SetSaveEncoding(nEncoding);
        std::string sPath = m_dir.File("enc.xml");
        ASSERT_TRUE(doc.Save(sPath.c_str()));
        CXmlDocument back;
        ASSERT_TRUE(back.Load(sPath.c_str(), "r")) << back.GetLastError();
        EXPECT_EQ(back.Root()->GetItemValue("a"), "caf\xE9");
        EXPECT_EQ(back.Root()->GetItemValue("t"), "\x80 \xE9");
        EXPECT_EQ(back.Root()->GetItemValue("c"), "\xE9x\xE9");
        // The type must survive the ASCII form too, where the value is a mix of sections and
        // references rather than one section.
        EXPECT_EQ(back.Root()->GetItem("c")->GetType(), XIT_CDATA);
    }
}

// Characters beyond U+FFFF as programs that count in UTF-16 units read them, and characters
// XML 1.0 does not allow replaced, so that a strict reader takes the file.
TEST_F(XmlSaveTest, CharactersBeyondTheBasicPlaneAndCharactersXmlForbids)
{
    // With UTF-8 as the system page, saving as XE_SYSTEM and as XE_UTF8 must give the same bytes,
    // and the loop checks both.
    platform::SetACPForTesting(65001);
    struct CCase {
        const char* szName;
        const char* szText;   // UTF-8, the system code page here
        const char* szUtf8;   // written in UTF-8
        const char* szAscii;  // written in ASCII
    };
    // Some literals are split before the letter b because a hex escape takes in every hex digit
    // that follows, and b is one. In the surrogate row the three bytes ED A0 BD are not valid
    // UTF-8, so each byte is replaced by its own U+FFFD, written as EF BF BD or as 65533.
    const CCase cases[] = {
        {"emoji",
         "a\xF0\x9F\x98\x80"
         "b",
         "a\xF0\x9F\x98\x80"
         "b",
         "a&#55357;&#56832;b"},
        {"highest code point", "\xF4\x8F\xBF\xBD", "\xF4\x8F\xBF\xBD", "&#56319;&#57341;"},
        {"U+FFFF",
         "a\xEF\xBF\xBF"
         "b",
         "a\xEF\xBF\xBD"
         "b",
         "a&#65533;b"},
        {"U+FFFE", "\xEF\xBF\xBE", "\xEF\xBF\xBD", "&#65533;"},
        {"U+FFFD stays", "\xEF\xBF\xBD", "\xEF\xBF\xBD", "&#65533;"},
        {"a surrogate in UTF-8 form",
         "a\xED\xA0\xBD"
         "b",
         "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"
         "b",
         "a&#65533;&#65533;&#65533;b"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.szName);
        CXmlDocument doc("r");
        doc.AddItem("a", c.szText, XIT_ATTRIBUTE);
        doc.AddItem("t", c.szText);
        doc.AddItem("c", c.szText, XIT_CDATA);
        doc.SetWriteDeclaration(FALSE);
        doc.SetSaveEncoding(XE_UTF8);
        const std::string sUtf8 = c.szUtf8;
        EXPECT_EQ(Saved(doc), "<r a=\"" + sUtf8 + "\">\r\n<t>" + sUtf8 + "</t>\r\n<c><![CDATA[" + sUtf8 +
                                  "]]></c>\r\n</r>\r\n");
        doc.SetSaveEncoding(XE_SYSTEM);
        EXPECT_EQ(Saved(doc), "<r a=\"" + sUtf8 + "\">\r\n<t>" + sUtf8 + "</t>\r\n<c><![CDATA[" + sUtf8 +
                                  "]]></c>\r\n</r>\r\n");
        // Beyond U+FFFF the ASCII form holds a pair of UTF-16 units. For U+1F600, taking off
        // 0x10000 leaves 0xF600; its upper ten bits give D83D, which is 55357, and its lower ten
        // bits give DE00, which is 56832.
        doc.SetSaveEncoding(XE_ASCII);
        const std::string sAscii = c.szAscii;
        const std::string sText = Saved(doc);
        // A search from the end limited to position 0 tests only whether the text starts this way.
        // The CDATA part is left out, as its split into sections differs by row, and is checked by
        // loading the file.
        EXPECT_EQ(sText.rfind("<r a=\"" + sAscii + "\">\r\n<t>" + sAscii + "</t>\r\n<c>", 0), 0u) << sText;
        // Read back, each pair of references is one character again, also between sections.
        CXmlDocument back;
        // Loads the file that the ASCII save just wrote. The values are compared with the written
        // form and not with the input, because a replaced character stays replaced.
        ASSERT_TRUE(back.Load(m_dir.File("out.xml").c_str(), "r"));
        EXPECT_EQ(back.Root()->GetItemValue("a"), sUtf8);
        EXPECT_EQ(back.Root()->GetItemValue("t"), sUtf8);
        EXPECT_EQ(back.Root()->GetItemValue("c"), sUtf8);
    }
    // A failed ASSERT above skips this line, so the reset in TearDown is needed even here.
    platform::SetACPForTesting(0);
}

TEST_F(XmlSaveTest, AsciiOutputRefusesNamesOutsideAscii)
{
    CXmlDocument doc("r");
    // A character reference may stand in a value but not in a name, so ASCII has no way to write
    // this element. The save has to fail, and without creating the file.
    doc.AddItem("n\xE9", "v");
    doc.SetSaveEncoding(XE_ASCII);
    std::string sPath = m_dir.File("out.xml");
    EXPECT_FALSE(doc.Save(sPath.c_str()));
    EXPECT_EQ(doc.GetLastError(), XERR_DOM);
    EXPECT_FALSE(fs::exists(sPath));
}

// A loaded declaration is written again, but its encoding always names the bytes written.
TEST_F(XmlSaveTest, LoadedDeclarationNamesTheWrittenEncoding)
{
    std::string sPath = m_dir.File("in.xml");
    testpaths::WriteFile(sPath, "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><r/>");
    CXmlDocument doc("r");
    ASSERT_TRUE(doc.Load(sPath.c_str(), "r"));
    // The loaded text has no blank before its closing mark, yet the header ends with one. That
    // blank is seen again before the closing mark in the saved declaration.
    EXPECT_EQ(doc.GetHeader(), "version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ");
    // Only the encoding is changed to match the bytes of this save; version and standalone are
    // carried over from the loaded file.
    EXPECT_EQ(Saved(doc), "<?xml version=\"1.0\" encoding=\"windows-1252\" standalone=\"yes\" ?>\r\n<r/>\r\n");
    doc.SetSaveEncoding(XE_UTF8);
    EXPECT_EQ(Saved(doc), "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\r\n<r/>\r\n");
}

TEST_F(XmlSaveTest, SaveOverALongerFileLeavesNothingOfIt)
{
    std::string sPath = m_dir.File("out.xml");
    // The old content is far longer than the new, so a save that wrote over it without cutting the
    // file would leave a tail of z.
    testpaths::WriteFile(sPath, std::string(100000, 'z'));
    CXmlDocument doc("r");
    ASSERT_TRUE(doc.Save(sPath.c_str()));
    EXPECT_EQ(testpaths::ReadFile(sPath), std::string(kDecl1252) + "<r/>\r\n");
    EXPECT_EQ(FileCount(), 1);
    // Saving to a path does not leave the document open on that file.
    EXPECT_FALSE(doc.IsOpen());
}

// Every failing save leaves the previous file byte for byte and no temporary file.
TEST_F(XmlSaveTest, FailedSaveLeavesThePreviousFile)
{
    struct CCase {
        const char* szName;
        void (*arrange)(CXmlDocument& doc);
        // Either XERR_DOM or a system code: 5 is access denied, 32 a sharing violation, 112 a full
        // disk. Without a DOM the code is 0, so a caller must judge a save by its return value and
        // not by the error code.
        int nError;
    };
    static const CCase cases[] = {
        {"DOM unavailable", [](CXmlDocument&) { platform::SetDomAvailableForTesting(false); }, 0},
        {"DOM call fails", [](CXmlDocument&) { platform::SetDomCallFailureForTesting(E_OUTOFMEMORY, 3); }, XERR_DOM},
        {"invalid element name", [](CXmlDocument& doc) { doc.AddItem("a b"); }, XERR_DOM},
        {"invalid attribute name", [](CXmlDocument& doc) { doc.AddItem("1a", "v", XIT_ATTRIBUTE); }, XERR_DOM},
        {"no file can be opened",
         [](CXmlDocument&) {
             platform::CFile::SetFaultForTesting(platform::CFile::faultOpen, platform::ERROR_ACCESS_DENIED);
         },
         5},
        {"no temporary file, and the write in place fails",
         [](CXmlDocument&) {
             // Refusing the temporary by access rights makes the save turn to writing in place.
             // The write fault then strikes on that path, and the old content must be there even
             // so.
             platform::CFile::SetFaultForTesting(platform::CFile::faultTemporary, platform::ERROR_ACCESS_DENIED);
             platform::CFile::SetFaultForTesting(platform::CFile::faultWrite, platform::ERROR_DISK_FULL);
         },
         112},
        {"temporary file refused otherwise than by access rights",
         [](CXmlDocument&) {
             // Only a refusal by access rights leads to a write in place. A full disk ends the
             // save at once with its own code.
             platform::CFile::SetFaultForTesting(platform::CFile::faultTemporary, platform::ERROR_DISK_FULL);
         },
         112},
        {"write fails",
         [](CXmlDocument&) {
             platform::CFile::SetFaultForTesting(platform::CFile::faultWrite, platform::ERROR_DISK_FULL);
         },
         112},
        {"rename fails",
         [](CXmlDocument&) {
             // At this point the new text is complete in the temporary file, which has to be
             // removed when it cannot take the old file's place.
             platform::CFile::SetFaultForTesting(platform::CFile::faultRename, platform::ERROR_SHARING_VIOLATION);
         },
         32},
    };
    const std::string sOld = "<old>previous content</old>";
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.szName);
        std::string sPath = m_dir.File("keep.xml");
        testpaths::WriteFile(sPath, sOld);
        CXmlDocument doc("r");
        doc.AddItem("x", "1");
        // Runs last before the save, so that a fault strikes the save and not the preparation of
        // the file or the tree.
        c.arrange(doc);
        EXPECT_FALSE(doc.Save(sPath.c_str()));
        EXPECT_EQ(doc.GetLastError(), c.nError);
        // Clears this case's fault before the next case begins. The error code has to be read
        // first.
        TearDown();
        EXPECT_EQ(testpaths::ReadFile(sPath), sOld);
        EXPECT_EQ(FileCount(), 1);
    }
}

TEST_F(XmlSaveTest, InvalidRootNamesFail)
{
    for (const char* szRoot : {"", "a b", "x y=\"1\"", "<r>", "1r"}) {
        SCOPED_TRACE(szRoot);
        // The constructor takes these names without complaint; they are first refused when the
        // tree is saved. A name is not read as markup, so neither the attribute in the third nor
        // the brackets in the fourth is accepted.
        CXmlDocument doc(szRoot);
        std::string sPath = m_dir.File("bad.xml");
        EXPECT_FALSE(doc.Save(sPath.c_str()));
        EXPECT_EQ(doc.GetLastError(), XERR_DOM);
        EXPECT_FALSE(fs::exists(sPath));
    }
}

TEST_F(XmlSaveTest, FolderProblemsGiveSystemCodes)
{
    CXmlDocument doc("r");
    EXPECT_FALSE(doc.Save(m_dir.File("missing/out.xml").c_str()));
    // 3 is the system's code for a path not found: the save does not create missing folders. The 5
    // below is access denied, given when the destination is itself a folder, which must stay.
    EXPECT_EQ(doc.GetLastError(), 3);
    fs::create_directory(m_dir.Path() / "dir");
    EXPECT_FALSE(doc.Save(m_dir.File("dir").c_str()));
    EXPECT_EQ(doc.GetLastError(), 5);
    EXPECT_TRUE(fs::is_directory(m_dir.Path() / "dir"));
    // For an empty or null path only the failure is fixed here, not which error code it sets.
    EXPECT_FALSE(doc.Save(""));
    EXPECT_FALSE(doc.Save(nullptr));
}

// A destination that cannot be written fails with the system code and leaves what is there
// byte for byte, with no file left beside it.
TEST_F(XmlSaveTest, UnwritableFolder)
{
    // A folder that is a regular file binds every user, the superuser included.
    std::string sNotFolder = m_dir.File("plain.xml");
    testpaths::WriteFile(sNotFolder, "old");
    CXmlDocument doc("r");
    EXPECT_FALSE(doc.Save((sNotFolder + "/f.xml").c_str()));
    EXPECT_EQ(doc.GetLastError(), 3);
    EXPECT_EQ(testpaths::ReadFile(sNotFolder), "old");
    EXPECT_EQ(FileCount(), 1);

    // Access rights do not bind the superuser.
    if (::geteuid() == 0)
        return;
    fs::path folder = m_dir.Path() / "ro";
    fs::create_directory(folder);
    std::string sNew = (folder / "new.xml").string();
    // With read and execute but no write right, the folder can be listed and entered, but no file
    // can be created in it.
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(doc.Save(sNew.c_str()));
    EXPECT_EQ(doc.GetLastError(), 5);
    // Write access is given back so that the folder can be cleared away after the test.
    fs::permissions(folder, fs::perms::owner_all);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 0);
}

// The word struct is required, because a function named stat hides the type. The call follows
// symbolic links, so it describes the file a link ends at.
struct stat StatOf(const std::string& sPath)
{
    // Zeroed first, so a failed call gives zeros to compare and not random values.
    struct stat st {};
    EXPECT_EQ(::stat(sPath.c_str(), &st), 0) << sPath;
    return st;
}

// A folder that takes no new file (simulated: the seam refuses the temporary as access rights
// would) over a file that may be written: the file is written in place, from the complete
// text, and nothing of its old content stays.
TEST_F(XmlSaveTest, FolderThatTakesNoNewFileIsWrittenInPlace)
{
    std::string sPath = m_dir.File("in-place.xml");
    testpaths::WriteFile(sPath, std::string(100000, 'z'));
    // The inode tells the two ways of saving apart: writing in place keeps it, while replacing the
    // file by a rename gives the path a new one.
    const ino_t nInode = StatOf(sPath).st_ino;
    // The fault stays set for the next two saves. The first finds a file to write over; the second
    // has none, so the refusal itself is reported as code 5.
    platform::CFile::SetFaultForTesting(platform::CFile::faultTemporary, platform::ERROR_ACCESS_DENIED);
    CXmlDocument doc("r");
    ASSERT_TRUE(doc.Save(sPath.c_str())) << doc.GetLastError();
    EXPECT_EQ(testpaths::ReadFile(sPath), std::string(kDecl1252) + "<r/>\r\n");
    EXPECT_EQ(StatOf(sPath).st_ino, nInode);
    EXPECT_EQ(FileCount(), 1);

    // A new file cannot be made there at all.
    EXPECT_FALSE(doc.Save(m_dir.File("new.xml").c_str()));
    EXPECT_EQ(doc.GetLastError(), 5);
    EXPECT_EQ(FileCount(), 1);

    if (::geteuid() == 0)
        return;
    // The real thing, where access rights bind.
    fs::path folder = m_dir.Path() / "ro";
    fs::create_directory(folder);
    std::string sInside = (folder / "f.xml").string();
    testpaths::WriteFile(sInside, "old");
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    // The code 0 takes the simulated fault away, so that only the folder's real access rights
    // refuse the temporary. The file inside was created earlier and can still be written.
    platform::CFile::SetFaultForTesting(platform::CFile::faultTemporary, 0);
    EXPECT_TRUE(doc.Save(sInside.c_str())) << doc.GetLastError();
    fs::permissions(folder, fs::perms::owner_all);
    EXPECT_EQ(testpaths::ReadFile(sInside), std::string(kDecl1252) + "<r/>\r\n");
}

// A replaced file is a new file with the old one's mode, owner and group.
TEST_F(XmlSaveTest, ReplacedFileKeepsModeOwnerAndGroup)
{
    std::string sPath = m_dir.File("kept.xml");
    testpaths::WriteFile(sPath, "old");
    // A mode other than the common 0644 for new files or the 0600 of private ones, so finding it
    // afterwards shows that it was taken over from the old file.
    ASSERT_EQ(::chmod(sPath.c_str(), 0640), 0);
    // Only the superuser may give a file away.
    const bool bRoot = ::geteuid() == 0;
    if (bRoot) {
        // The ids need not belong to an account, since chown takes plain numbers. They differ from
        // the superuser's own, which a new file would otherwise have.
        ASSERT_EQ(::chown(sPath.c_str(), 12345, 23456), 0);
    }
    const struct stat before = StatOf(sPath);
    CXmlDocument doc("r");
    ASSERT_TRUE(doc.Save(sPath.c_str())) << doc.GetLastError();
    const struct stat after = StatOf(sPath);
    // The old file exists until the new one takes its place, so the two cannot share an inode, and
    // a difference proves the replacement. The mask in the next check removes the file type from
    // the mode.
    EXPECT_NE(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(testpaths::ReadFile(sPath), std::string(kDecl1252) + "<r/>\r\n");
    EXPECT_EQ(FileCount(), 1);
}

// A text of several pieces (the save writes about 1 MiB at a time) is written byte for byte
// through a path, through a descriptor and into an open file, with characters beyond ASCII
// converted back to the system code page piece by piece.
TEST_F(XmlSaveTest, ALargeTextIsWrittenInPiecesWithTheSameBytes)
{
    CXmlDocument doc("r");
    std::string sExpected = std::string(kDecl1252) + "<r>";
    for (int i = 0; i < 60000; ++i) {
        const std::string sValue = "caf\xE9 " + std::to_string(i) + " & more";
        doc.AddItem("task", sValue.c_str())->AddItem("id", i, XIT_ATTRIBUTE);
        // The expected text grows along with the tree and independently of the writer. Most rows
        // take 47 bytes, so 60000 of them come to about 2.8 million, enough for at least three
        // pieces; the size check below guards this if the row text changes.
        sExpected +=
            "\r\n<task id=\"" + std::to_string(i) + "\">caf\xE9 " + std::to_string(i) + " &amp; more</task>";
    }
    sExpected += "\r\n</r>\r\n";
    ASSERT_GT(sExpected.size(), std::size_t{2} << 20);

    EXPECT_EQ(Saved(doc), sExpected);

    CXmlDocument copy("r");
    const std::string sTemp = m_dir.File("temp.xml");
    for (const std::string sOld : {"", "an older and longer content that the save must leave nothing of"}) {
        SCOPED_TRACE(sOld);
        testpaths::WriteFile(sTemp, sOld);
        const int fd = ::open(sTemp.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        // This path leads to the file behind the descriptor, so the save writes into that very
        // file. The descriptor must stay open until the save is done, as the path goes away with
        // it.
        const std::string sFd = "/proc/self/fd/" + std::to_string(fd);
        EXPECT_TRUE(doc.Save(sFd.c_str())) << doc.GetLastError();
        ::close(fd);
        EXPECT_EQ(testpaths::ReadFile(sTemp), sExpected);

        testpaths::WriteFile(sTemp, sOld);
        // The third way: the document holds the file open and SaveContent writes into it. It is
        // closed before the bytes are read back.
        ASSERT_TRUE(doc.Open(sTemp.c_str(), XF_READWRITE));
        EXPECT_TRUE(doc.SaveContent()) << doc.GetLastError();
        doc.Close();
        EXPECT_EQ(testpaths::ReadFile(sTemp), sExpected);
    }
}

// A save that fails after pieces of the new text were written leaves the previous file as it
// was and no temporary file: a file replaced through a temporary, one with hard links (written
// in place, so only once the text is complete), and a descriptor's file.
TEST_F(XmlSaveTest, AFailureAfterThePiecesBeganLeavesThePreviousFile)
{
    struct CCase {
        const char* szName;
        bool bBadName;
        // The number of writes that succeed before the fault strikes; -1 sets no fault at all.
        int nWritesBefore;
        int nError;
        // A file written over in place gets one write of the whole text.
        bool bTemporaryOnly;
    };
    static const CCase cases[] = {
        {"an invalid name late in the tree", true, -1, XERR_DOM, false},
        {"the second write fails", false, 1, 112, true},
    };
    const std::string sOld = "<old>previous content</old>";
    for (const CCase& c : cases) {
        for (const char* szTarget : {"plain", "hard link", "descriptor"}) {
            // Where the whole text goes out in one write, a fault waiting for the second would not
            // strike and the save would succeed.
            if (c.bTemporaryOnly && std::strcmp(szTarget, "plain") != 0)
                continue;
            SCOPED_TRACE(std::string(c.szName) + ", " + szTarget);
            const std::string sPath = m_dir.File("keep.xml");
            const std::string sLink = m_dir.File("link.xml");
            testpaths::WriteFile(sPath, sOld);
            if (std::strcmp(szTarget, "hard link") == 0)
                fs::create_hard_link(sPath, sLink);
            CXmlDocument doc("r");
            // Each item takes 62 bytes, so the text is about 6 MB, several pieces long. The
            // invalid name is added after all of these, so the writer reaches it when earlier
            // pieces are already out.
            for (int i = 0; i < 100000; ++i)
                doc.AddItem("task", "a value long enough to fill more than one piece");
            if (c.bBadName)
                doc.AddItem("a b");
            if (c.nWritesBefore >= 0)
                platform::CFile::SetFaultForTesting(platform::CFile::faultWrite, platform::ERROR_DISK_FULL,
                                                    c.nWritesBefore);
            if (std::strcmp(szTarget, "descriptor") == 0) {
                const int fd = ::open(sPath.c_str(), O_RDWR | O_CLOEXEC);
                ASSERT_GE(fd, 0);
                EXPECT_FALSE(doc.Save(("/proc/self/fd/" + std::to_string(fd)).c_str()));
                ::close(fd);
            } else {
                EXPECT_FALSE(doc.Save(sPath.c_str()));
            }
            EXPECT_EQ(doc.GetLastError(), c.nError);
            TearDown();
            EXPECT_EQ(testpaths::ReadFile(sPath), sOld);
            // The hard link is an entry of its own, so two entries are right for that target;
            // anything more is a leftover.
            EXPECT_EQ(FileCount(), std::strcmp(szTarget, "hard link") == 0 ? 2 : 1);
            // Does nothing when no link was made. A link left here would make the next creation
            // fail and would turn the plain target into one with two names.
            fs::remove(sLink);
        }
    }
}

// Every name of a file with hard links sees the new content: it is written in place.
TEST_F(XmlSaveTest, HardLinksKeepTheirFile)
{
    std::string sPath = m_dir.File("a.xml");
    std::string sOther = m_dir.File("b.xml");
    testpaths::WriteFile(sPath, std::string(5000, 'z'));
    fs::create_hard_link(sPath, sOther);
    CXmlDocument doc("r");
    // Saves through one name and reads through both. A rename would have left the first name on
    // the old file with its 5000 letters.
    ASSERT_TRUE(doc.Save(sOther.c_str())) << doc.GetLastError();
    const std::string sExpected = std::string(kDecl1252) + "<r/>\r\n";
    EXPECT_EQ(testpaths::ReadFile(sPath), sExpected);
    EXPECT_EQ(testpaths::ReadFile(sOther), sExpected);
    EXPECT_EQ(StatOf(sPath).st_ino, StatOf(sOther).st_ino);
    EXPECT_EQ(StatOf(sPath).st_nlink, 2u);
    EXPECT_EQ(FileCount(), 2);
}

// Names up to the file system's limit can be saved, and saved over: a temporary's name is kept
// within the limit too.
TEST_F(XmlSaveTest, LongFileNames)
{
    // The limit counts bytes, not characters: 125 letters of two bytes plus the extension make 254
    // bytes but only 129 characters.
    std::string sAccents;
    for (int i = 0; i < 125; ++i)
        sAccents += "\xC3\xA9";
    const std::string names[] = {
        std::string(246, 'n') + ".xml",  // 250 bytes
        std::string(251, 'm') + ".xml",  // 255 bytes
        "x." + std::string(253, 'e'),    // 255 bytes, nearly all extension
        sAccents + ".xml",               // 254 bytes of two-byte characters
        std::string(255, 'p'),           // 255 bytes, no extension
    };
    for (const std::string& sName : names) {
        SCOPED_TRACE(sName.size());
        ASSERT_LE(sName.size(), 255u);
        std::string sPath = m_dir.File(sName);
        CXmlDocument doc("r");
        ASSERT_TRUE(doc.Save(sPath.c_str())) << doc.GetLastError();
        // The first save creates the file and the second replaces it. The added item makes the two
        // texts differ, so the check shows that the second one arrived.
        doc.AddItem("second");
        ASSERT_TRUE(doc.Save(sPath.c_str())) << doc.GetLastError();
        EXPECT_EQ(testpaths::ReadFile(sPath), std::string(kDecl1252) + "<r>\r\n<second/>\r\n</r>\r\n");
        EXPECT_EQ(FileCount(), 1);
        // Without this, the count of one file would be wrong for the next name.
        fs::remove(sPath);
    }
}

TEST_F(XmlSaveTest, SaveThroughALinkReplacesTheFileItNames)
{
    std::string sTarget = m_dir.File("target.xml");
    std::string sLink = m_dir.File("link.xml");
    testpaths::WriteFile(sTarget, "old");
    // A rename onto the link's own path would put a regular file where the link was. The save must
    // therefore find the target first and replace that.
    fs::create_symlink(sTarget, sLink);
    CXmlDocument doc("r");
    ASSERT_TRUE(doc.Save(sLink.c_str()));
    EXPECT_TRUE(fs::is_symlink(sLink));
    EXPECT_EQ(testpaths::ReadFile(sTarget), std::string(kDecl1252) + "<r/>\r\n");

    // A relative link into another folder, through a second link, and a link to a file not yet
    // there: the links stay, the file they end at is written, nothing is left beside it.
    fs::create_directory(m_dir.Path() / "sub");
    std::string sFar = m_dir.File("sub/far.xml");
    testpaths::WriteFile(sFar, "old");
    // A relative link counts from the folder it lies in, not from the current folder. Saving to
    // rel2.xml passes through rel.xml and ends at sub/far.xml.
    fs::create_symlink("sub/far.xml", m_dir.File("rel.xml"));
    fs::create_symlink("rel.xml", m_dir.File("rel2.xml"));
    // The target does not exist yet, so the save has to create sub/later.xml and must not treat
    // the broken link as an error.
    fs::create_symlink("sub/later.xml", m_dir.File("dangling.xml"));
    for (const char* szLink : {"rel2.xml", "dangling.xml"}) {
        SCOPED_TRACE(szLink);
        ASSERT_TRUE(doc.Save(m_dir.File(szLink).c_str())) << doc.GetLastError();
        EXPECT_TRUE(fs::is_symlink(m_dir.File(szLink)));
    }
    EXPECT_TRUE(fs::is_symlink(m_dir.File("rel.xml")));
    EXPECT_EQ(testpaths::ReadFile(sFar), std::string(kDecl1252) + "<r/>\r\n");
    EXPECT_EQ(testpaths::ReadFile(m_dir.File("sub/later.xml")), std::string(kDecl1252) + "<r/>\r\n");
    // Only far.xml and later.xml may be there; a temporary file left beside the target would be a
    // third entry.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir.Path() / "sub"), fs::directory_iterator()), 2);
}

}  // namespace
