/*
 * Replays scripted XML documents into a CXmlDocument tree and through CXmlStreamWriter, and
 * expects both saved files to hold identical bytes. Further tests make the writer's Save fail, by
 * a misused call, a refusing or throwing callback or a faked disk error, and expect the old file
 * content with nothing left beside it. Op lists drive both paths, so a new equality case needs
 * only a new list. The fixture owns the scratch directory and clears injected faults after a test,
 * since fault settings are not part of a writer.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

#include "CodePageScope.h"
#include "FaultSeams.h"
#include "File.h"
#include "TestPaths.h"
#include "XmlDocument.h"
#include "XmlStreamWriter.h"

namespace {

namespace fs = std::filesystem;

// One call of a document made both ways: into a CXmlDocument's tree and through the writer.
struct Op {
    // kStart opens an element that needs a later kEnd, and kAttribute belongs to the innermost
    // open one. kText and kCdata are complete child elements made in one call, so they take no
    // kEnd.
    enum Kind { kStart, kAttribute, kText, kCdata, kEnd } nKind;
    std::string sName;
    std::string sValue;
};

Op Start(const char* sz) { return {Op::kStart, sz, ""}; }
Op Attr(const char* sz, std::string s) { return {Op::kAttribute, sz, std::move(s)}; }
Op Text(const char* sz, std::string s) { return {Op::kText, sz, std::move(s)}; }
Op Cdata(const char* sz, std::string s) { return {Op::kCdata, sz, std::move(s)}; }
Op End() { return {Op::kEnd, "", ""}; }

struct Settings {
    int nEncoding;
    BOOL bDeclaration;
    // Longest attribute value that stays an attribute. With 4, "abc" stays, while "abcdefgh" is
    // written as an element.
    int nMaxAttribLen;
};

class XmlStreamWriterTest : public ::testing::Test {
protected:
    void TearDown() override { ResetFaultSeams(); }

    // What CXmlDocument::Save writes for the tree the calls build (the first is the root's start).
    std::string SavedTree(const std::vector<Op>& ops, const Settings& s)
    {
        // The document's constructor already makes the root, so the first op supplies only its
        // name and the loop starts at 1. An empty list would make front() undefined.
        CXmlDocument doc(ops.front().sName.c_str());
        doc.SetSaveEncoding(s.nEncoding);
        doc.SetWriteDeclaration(s.bDeclaration);
        doc.SetMaxAttributeLength(s.nMaxAttribLen);
        // Stack of open elements whose back receives the next attribute or child. The root's own
        // kEnd empties it, so no op may follow that one: Start r, Start e, End, End goes 1, 2, 1,
        // 0.
        std::vector<CXmlElement*> open{doc.Root()};
        for (std::size_t i = 1; i < ops.size(); ++i) {
            const Op& op = ops[i];
            switch (op.nKind) {
            case Op::kStart:
                open.push_back(open.back()->AddItem(op.sName.c_str(), nullptr, XIT_ELEMENT));
                break;
            case Op::kAttribute:
                // The pointer carries no length, while the writer gets the whole std::string. Op
                // values must therefore hold no zero byte, or the two paths would receive
                // different text.
                open.back()->AddItem(op.sName.c_str(), op.sValue.c_str(), XIT_ATTRIBUTE);
                break;
            case Op::kText:
                open.back()->AddItem(op.sName.c_str(), op.sValue.c_str(), XIT_ELEMENT);
                break;
            case Op::kCdata:
                open.back()->AddItem(op.sName.c_str(), op.sValue.c_str(), XIT_CDATA);
                break;
            case Op::kEnd:
                open.pop_back();
                break;
            }
        }
        const std::string sPath = m_dir.File("tree.xml");
        // EXPECT is used because ASSERT needs a function returning void. GoogleTest evaluates the
        // streamed message only on failure, after Save has run, so GetLastError reports this save.
        EXPECT_TRUE(doc.Save(sPath.c_str())) << doc.GetLastError();
        return testpaths::ReadFile(sPath);
    }

    // Starts at the first op, unlike SavedTree, because the writer has no root until StartElement
    // is called. It keeps no stack here: EndElement closes whatever the writer has open.
    static void Play(const std::vector<Op>& ops, CXmlStreamWriter& w)
    {
        for (const Op& op : ops) {
            switch (op.nKind) {
            case Op::kStart:
                w.StartElement(op.sName.c_str());
                break;
            case Op::kAttribute:
                w.AddAttribute(op.sName.c_str(), op.sValue);
                break;
            case Op::kText:
                w.AddTextElement(op.sName.c_str(), op.sValue);
                break;
            case Op::kCdata:
                w.AddCdataElement(op.sName.c_str(), op.sValue);
                break;
            case Op::kEnd:
                w.EndElement();
                break;
            }
        }
    }

    std::string Streamed(const std::vector<Op>& ops, const Settings& s)
    {
        CXmlStreamWriter w;
        w.SetSaveEncoding(s.nEncoding);
        w.SetWriteDeclaration(s.bDeclaration);
        w.SetMaxAttributeLength(s.nMaxAttribLen);
        // Differs from SavedTree's file name, so the two results can be made in either order
        // within one EXPECT_EQ.
        const std::string sPath = m_dir.File("stream.xml");
        EXPECT_TRUE(w.Save(sPath.c_str(), [&](CXmlStreamWriter& writer) {
            Play(ops, writer);
            return true;
        })) << w.GetLastError();
        return testpaths::ReadFile(sPath);
    }

    // Counts the entries directly in the scratch directory, whatever their names, so a leftover
    // temporary shows up without the test knowing what it is called.
    int FileCount() const
    {
        int n = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(m_dir.Path()))
            ++n;
        return n;
    }

    testpaths::ScratchDir m_dir;
};

// The writer's bytes are the tree's in every encoding and setting, for escapes, control
// characters, characters beyond ASCII, sections, long attributes and empty elements.
TEST_F(XmlStreamWriterTest, WritesTheBytesSaveWritesForTheSameTree)
{
    struct CCase {
        const char* szName;
        std::vector<Op> ops;
    };
    // Built in a loop to give far more text than the other cases: 30000 items with two attributes,
    // the second holding characters that need escaping and a byte beyond ASCII, so these may fall
    // anywhere relative to a piece's edge.
    std::vector<Op> many{Start("list")};
    for (int i = 0; i < 30000; ++i) {
        many.push_back(Start("item"));
        many.push_back(Attr("n", std::to_string(i)));
        many.push_back(Attr("label", "caf\xE9 & <more> \"quoted\" to fill the pieces"));
        many.push_back(End());
    }
    many.push_back(End());
    const std::vector<CCase> cases = {
        {"empty root", {Start("r"), End()}},
        {"nested with attributes",
         {Start("project"), Attr("name", "P"), Start("tasks"), Start("task"), Attr("id", "1"),
          Text("notes", "Buy"), End(), Start("task"), Attr("id", "2"), End(), End(), Text("empty", ""), End()}},
        {"escapes and control characters",
         {Start("r"), Attr("a", "x&y<z>w\"v'u\tt\ns\rq\x01p\x1Fo"), Text("t", "x&y<z>w\"v'\tt\ns\rq\x01p\x1F"),
          Cdata("c", "a\x02b\tc\n]]>d"), End()}},
        {"characters beyond ASCII (code page 1252 bytes)",
         {Start("r"), Attr("a", "caf\xE9 \x80"), Text("t", "\xFC\xDF"), Cdata("c", "\xE9x\xE9"), End()}},
        {"UTF-8 and characters beyond the basic plane",
         {Start("r"), Attr("a", "\xC3\xA9\xF0\x9F\x98\x80"), Text("t", "\xEF\xBF\xBF"), Cdata("c", "\xE2\x82\xAC"),
          End()}},
        {"long attributes become elements before the children",
         {Start("r"), Attr("short", "abc"), Attr("long", "abcdefgh & <i>"), Attr("next", "xy"), Start("child"),
          Attr("longer", "0123456789"), End(), End()}},
        {"a long attribute alone", {Start("r"), Start("e"), Attr("long", "abcdefgh"), End(), End()}},
        {"many elements over several pieces", many},
    };
    for (const unsigned nCodePage : {1252u, 65001u}) {
        // Must outlive both saves, since the comparison is about how the same bytes are read under
        // one code page. A lone \xE9 is a letter in 1252 but malformed in UTF-8 (65001); there the
        // test asks only that both paths agree.
        CodePageScope codePage(nCodePage);
        // Limit 4 turns the longer attributes into elements, and INT_MAX keeps them as attributes.
        // Five settings, two code pages and eight documents give 80 comparisons.
        for (const Settings& s : {Settings{XE_SYSTEM, TRUE, XML_MAX_ATTRIBUTE_LENGTH}, Settings{XE_UTF8, TRUE, 4},
                                  Settings{XE_ASCII, FALSE, 4}, Settings{XE_ASCII, TRUE, INT_MAX},
                                  Settings{XE_UTF8, FALSE, XML_MAX_ATTRIBUTE_LENGTH}}) {
            for (const CCase& c : cases) {
                SCOPED_TRACE(std::string(c.szName) + ", code page " + std::to_string(nCodePage) + ", encoding " +
                             std::to_string(s.nEncoding) + ", declaration " + std::to_string(s.bDeclaration) +
                             ", attributes up to " + std::to_string(s.nMaxAttribLen));
                EXPECT_EQ(Streamed(c.ops, s), SavedTree(c.ops, s));
            }
        }
    }
}

// A document that cannot be made, whatever the reason, leaves the previous file as it was and no
// temporary beside it, through a temporary, a file with hard links and a descriptor alike.
TEST_F(XmlStreamWriterTest, AFailedSaveLeavesThePreviousFile)
{
    struct CCase {
        const char* szName;
        // A plain function pointer, so only lambdas without captures fit. A case has to work
        // through the writer it is handed.
        bool (*write)(CXmlStreamWriter& w);
        // Expected from GetLastError after the failed save. The loop below also uses it to tell
        // the disk case, whose error comes from the injected fault, from the document errors.
        int nError;
    };
    static const CCase cases[] = {
        {"the caller gives up",
         [](CXmlStreamWriter& w) {
             // The document itself is complete, so only the false result can make Save fail.
             w.StartElement("r");
             w.EndElement();
             return false;
         },
         XERR_DOM},
        {"the caller throws midway",
         [](CXmlStreamWriter& w) -> bool {
             // The lambda declares bool because its body has no return; a deduced void would not
             // convert to the write pointer. The values alone come to 4.7 million characters
             // (100000 times 47) before the throw, and Save must turn the exception into a false
             // result.
             w.StartElement("r");
             for (int i = 0; i < 100000; ++i)
                 w.AddTextElement("task", "a value long enough to fill more than one piece");
             throw std::runtime_error("host call failed");
         },
         XERR_DOM},
        {"an element left open",
         [](CXmlStreamWriter& w) {
             // Only "a" is closed, and the callback still reports success, so Save has to notice
             // the open "r" itself.
             w.StartElement("r");
             w.StartElement("a");
             w.EndElement();
             return true;
         },
         XERR_DOM},
        {"no element at all", [](CXmlStreamWriter&) { return true; }, XERR_DOM},
        {"two document elements",
         [](CXmlStreamWriter& w) {
             w.StartElement("r");
             w.EndElement();
             w.StartElement("s");
             w.EndElement();
             return true;
         },
         XERR_DOM},
        {"an invalid element name late in the document",
         [](CXmlStreamWriter& w) {
             w.StartElement("r");
             for (int i = 0; i < 100000; ++i)
                 w.AddTextElement("task", "a value long enough to fill more than one piece");
             // The name is bad because of its space. The calls go on and the callback returns
             // true, so the writer must remember the error until Save ends, after much valid text
             // has already been made.
             w.StartElement("a b");
             w.EndElement();
             w.EndElement();
             return true;
         },
         XERR_DOM},
        {"an invalid attribute name",
         [](CXmlStreamWriter& w) {
             w.StartElement("r");
             w.AddAttribute("1a", "v");
             w.EndElement();
             return true;
         },
         XERR_DOM},
        {"an attribute after a child",
         [](CXmlStreamWriter& w) {
             // The child comes after the start tag's attributes, so an attribute added now has no
             // place left in a document written in order.
             w.StartElement("r");
             w.AddTextElement("a", "x");
             w.AddAttribute("late", "v");
             w.EndElement();
             return true;
         },
         XERR_DOM},
        {"the disk fills after the first piece",
         [](CXmlStreamWriter& w) {
             // Armed inside the callback, so writes made before it do not count towards the fault.
             platform::CFile::SetFaultForTesting(platform::CFile::faultWrite, platform::ERROR_DISK_FULL, 1);
             w.StartElement("r");
             // IsOk turns false once a write has failed, which ends the loop early; the callback
             // then passes that state on as its own result.
             for (int i = 0; i < 100000 && w.IsOk(); ++i)
                 w.AddTextElement("task", "a value long enough to fill more than one piece");
             w.EndElement();
             return w.IsOk();
         },
         112},
    };
    const std::string sOld = "<old>previous content</old>";
    for (const CCase& c : cases) {
        // The string is both the trace label and the selector compared below. Eight document
        // errors run on three targets and the disk error on one, 25 runs in total.
        for (const char* szTarget : {"plain", "hard link", "descriptor"}) {
            // A file written in place gets the text in one write once it is whole.
            if (c.nError != XERR_DOM && std::strcmp(szTarget, "plain") != 0)
                continue;
            SCOPED_TRACE(std::string(c.szName) + ", " + szTarget);
            const std::string sPath = m_dir.File("keep.xml");
            const std::string sLink = m_dir.File("link.xml");
            testpaths::WriteFile(sPath, sOld);
            // With a second name on the same file, renaming a new file over keep.xml would
            // separate the two names, so this target calls for another way of writing.
            if (std::strcmp(szTarget, "hard link") == 0)
                fs::create_hard_link(sPath, sLink);
            CXmlStreamWriter w;
            if (std::strcmp(szTarget, "descriptor") == 0) {
                // Opened without O_TRUNC, so the old content is still there for the save to
                // preserve.
                const int fd = ::open(sPath.c_str(), O_RDWR | O_CLOEXEC);
                ASSERT_GE(fd, 0);
                EXPECT_FALSE(w.Save(("/proc/self/fd/" + std::to_string(fd)).c_str(), c.write));
                ::close(fd);
            } else {
                EXPECT_FALSE(w.Save(sPath.c_str(), c.write));
            }
            EXPECT_EQ(w.GetLastError(), c.nError);
            // Called by hand to clear the disk fault before the next file access; otherwise it
            // could reach the following runs.
            TearDown();
            EXPECT_EQ(testpaths::ReadFile(sPath), sOld);
            EXPECT_EQ(FileCount(), std::strcmp(szTarget, "hard link") == 0 ? 2 : 1);
            // Does nothing when no link was made. After a hard link run it is needed, because
            // create_hard_link throws if the name already exists.
            fs::remove(sLink);
        }
    }

    // A path that cannot be written is refused before anything is made.
    CXmlStreamWriter w;
    bool bCalled = false;
    // Assigns and returns true, so a refusal cannot come from the callback. The flag is checked
    // after both saves and covers the two paths together.
    auto write = [&](CXmlStreamWriter&) { return bCalled = true; };
    EXPECT_FALSE(w.Save(m_dir.File("no-such-folder/out.xml").c_str(), write));
    EXPECT_EQ(w.GetLastError(), 3);
    EXPECT_FALSE(w.Save("", write));
    EXPECT_FALSE(bCalled);
}

// A descriptor's empty file gets the text as it is made, and a save after a failed one works.
TEST_F(XmlStreamWriterTest, ADescriptorsFileAndAWriterUsedAgain)
{
    const std::string sPath = m_dir.File("fd.xml");
    testpaths::WriteFile(sPath, "");
    const int fd = ::open(sPath.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    CXmlStreamWriter w;
    // Set once and still in force for the second save, whose expected text has no declaration.
    w.SetWriteDeclaration(FALSE);
    EXPECT_FALSE(w.Save(("/proc/self/fd/" + std::to_string(fd)).c_str(), [](CXmlStreamWriter& writer) {
        writer.StartElement("r");
        return false;
    }));
    // The callback had started an element before giving up, yet none of it may remain in the file.
    EXPECT_EQ(testpaths::ReadFile(sPath), "");
    // Same writer and same open descriptor as the failed save: neither the old error nor the
    // element left open may carry over.
    EXPECT_TRUE(w.Save(("/proc/self/fd/" + std::to_string(fd)).c_str(), [](CXmlStreamWriter& writer) {
        writer.StartElement("r");
        writer.AddAttribute("n", 7);
        writer.EndElement();
        return true;
    }));
    ::close(fd);
    // An element without content takes the short form, the integer 7 becomes text, and the file
    // ends in a CRLF line break.
    EXPECT_EQ(testpaths::ReadFile(sPath), "<r n=\"7\"/>\r\n");
}

}  // namespace
