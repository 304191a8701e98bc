/*
 * Checks the DOM wrappers: documents are built from a declaration and a root name or loaded from
 * text, then read and changed through their nodes. A bad root name or an unavailable component
 * shows as an invalid wrapper, while InsertElement and SetAttribute report failure by throwing
 * CComError. The hooks for the component, its failure code and the code page outlast a test, so
 * each test that sets one puts it back.
 */
#include <gtest/gtest.h>

#include <string>

#include "ComponentDifference.h"
#include "CodePage.h"
#include "ComError.h"
#include "DomComponent.h"
#include "XmlDom.h"

namespace {

TEST(XmlDomTest, NewDocumentWithDeclarationAndRoot)
{
    TASKCONV_LINUX_PARSER_ONLY("it ends the declaration and the document with a line break");
    CXmlDomDocument doc("version=\"1.0\" encoding=\"windows-1252\"", "project");
    ASSERT_TRUE(doc.IsValid());
    EXPECT_EQ(doc.GetXml(TRUE), "<?xml version=\"1.0\" encoding=\"windows-1252\" ?><project/>");
    EXPECT_EQ(doc.GetDocumentElement().GetBaseName(), "project");
}

TEST(XmlDomTest, HeaderOfLoadedAndPlainDocuments)
{
    TASKCONV_LINUX_PARSER_ONLY("it ends the declaration and the document with a line break");
    CXmlDomDocument loaded;
    ASSERT_TRUE(loaded.LoadXml("<?xml version=\"1.0\" encoding=\"UTF-8\"?><r/>"));
    EXPECT_EQ(loaded.GetHeader(FALSE), "version=\"1.0\" encoding=\"UTF-8\" ");
    CXmlDomDocument plain;
    ASSERT_TRUE(plain.LoadXml("<r/>"));
    // A text without a declaration gets a default one, which lacks the space that the loaded one
    // carries at its end.
    EXPECT_EQ(plain.GetHeader(TRUE), "<?xml version=\"1.0\" encoding=\"windows-1252\"?>");
    // Text that merely mentions a declaration is not taken for one.
    ASSERT_TRUE(plain.LoadXml("<r>&lt;?xml</r>"));
    EXPECT_EQ(plain.GetXml(TRUE), "<?xml version=\"1.0\" encoding=\"windows-1252\"?><r>&lt;?xml</r>");
}

TEST(XmlDomTest, NamesMustBeXmlNames)
{
    for (const char* szName : {"a b", "1a", "", "x y=\"1\"", "a>"}) {
        SCOPED_TRACE(szName);
        CXmlDomDocument doc(nullptr, szName);
        // A bad root name leaves a valid document without a document element.
        EXPECT_TRUE(doc.IsValid());
        EXPECT_FALSE(doc.GetDocumentElement().IsValid());
    }
    CXmlDomDocument doc(nullptr, "r");
    CXmlDomNode root = doc.GetDocumentElement();
    EXPECT_THROW(root.InsertElement(0, "a b"), platform::CComError);
    EXPECT_THROW(root.SetAttribute("", "v"), platform::CComError);
    // After the first character a colon, digits, a point, a hyphen and the byte E9 are accepted;
    // "-a" below fails on its first character.
    EXPECT_NO_THROW(root.InsertElement(0, "ns:el\xE9_1.-"));
    EXPECT_TRUE(IsXmlName("_a:b"));
    EXPECT_FALSE(IsXmlName("-a"));
}

TEST(XmlDomTest, NodeOperations)
{
    TASKCONV_LINUX_PARSER_ONLY("an attribute set again moves to the end of the element's attributes");
    CXmlDomDocument doc;
    ASSERT_TRUE(doc.LoadXml("<r a=\"1\" b=\"2\">t<x>u<y>v</y></x><![CDATA[w]]></r>"));
    CXmlDomNode root = doc.GetDocumentElement();
    EXPECT_EQ(root.GetNodeType(), XDN_ELEMENT);
    // Text is gathered from the whole subtree in document order: "t", then "u" and "v" from x,
    // then the CDATA "w".
    EXPECT_EQ(root.GetText(), "tuvw");
    EXPECT_EQ(root.GetAttributeCount(), 2);
    EXPECT_EQ(root.GetAttributeName(1), "b");
    EXPECT_EQ(root.GetAttributeValue(1), "2");
    EXPECT_EQ(root.GetAttributeName(2), "");
    EXPECT_EQ(root.GetChildCount(), 3);
    CXmlDomNode text = root.GetChild(0);
    EXPECT_EQ(text.GetNodeType(), XDN_TEXT);
    EXPECT_EQ(text.GetBaseName(), "");
    EXPECT_EQ(text.GetAttributeCount(), 0);
    EXPECT_EQ(root.GetChild(2).GetNodeType(), XDN_CDATA);
    EXPECT_FALSE(root.GetChild(3).IsValid());
    EXPECT_EQ(root.GetOwnerDocument().GetNodeType(), XDN_DOCUMENT);

    root.SetAttribute("a", "new");
    EXPECT_EQ(root.GetAttributeCount(), 2);
    EXPECT_EQ(root.GetAttributeValue(0), "new");
    // All three children give way to one text node. Inserting at 0 then goes before it, and 5,
    // past the two children there are by then, appends.
    root.SetText("only");
    EXPECT_EQ(root.GetChildCount(), 1);
    root.InsertElement(0, "first");
    root.InsertElement(5, "last");
    EXPECT_EQ(root.GetXml(), "<r a=\"new\" b=\"2\"><first/>only<last/></r>");
}

// On a wrapper without a node, reads give empty values and SetText does nothing, but setting an
// attribute, inserting and asking for the owner throw.
TEST(XmlDomTest, InvalidWrappersAndUnavailableComponent)
{
    CXmlDomNode none;
    EXPECT_EQ(none.GetText(), "");
    EXPECT_EQ(none.GetChildCount(), 0);
    EXPECT_FALSE(none.GetChild(0).IsValid());
    none.SetText("ignored");
    try {
        none.SetAttribute("a", "b");
        FAIL() << "no exception";
    } catch (const platform::CComError& e) {
        EXPECT_EQ(e.Error(), E_POINTER);
    }
    EXPECT_THROW(none.InsertElement(0, "a"), platform::CComError);
    EXPECT_THROW(none.GetOwnerDocument(), platform::CComError);

    // The component is switched off just for the constructor. The document stays invalid once it
    // is back, so LoadXml fails and the getters give empty strings.
    platform::SetDomAvailableForTesting(false);
    CXmlDomDocument doc("version=\"1.0\"", "r");
    platform::SetDomAvailableForTesting(true);
    EXPECT_FALSE(doc.IsValid());
    EXPECT_FALSE(doc.LoadXml("<r/>"));
    EXPECT_EQ(doc.GetHeader(TRUE), "");
    EXPECT_EQ(doc.GetXml(TRUE), "");
}

TEST(XmlDomTest, FailingCallsRaiseTheirCode)
{
    CXmlDomDocument doc(nullptr, "r");
    // Fetched before the failure is set, so the insertion is the call that meets it.
    CXmlDomNode root = doc.GetDocumentElement();
    platform::SetDomCallFailureForTesting(E_OUTOFMEMORY);
    try {
        root.InsertElement(0, "a");
        FAIL() << "no exception";
    } catch (const platform::CComError& e) {
        EXPECT_EQ(e.Error(), E_OUTOFMEMORY);
    }
    platform::SetDomCallFailureForTesting(S_OK);
}

TEST(XmlDomTest, ConversionsAtTheBoundary)
{
    platform::SetACPForTesting(1252);
    EXPECT_EQ(AnsiToDom("caf\xE9"), "caf\xC3\xA9");
    // The bytes D0 96 are U+0416, 1046 in decimal, which code page 1252 lacks: it becomes "?" or,
    // with the flag, a character reference.
    EXPECT_EQ(DomToAnsi("\xD0\x96 \xC3\xA9"), "? \xE9");
    EXPECT_EQ(DomToAnsi("\xD0\x96 \xC3\xA9", true), "&#1046; \xE9");
    platform::SetACPForTesting(65001);
    // Bytes that are no UTF-8 reach the component as replacement characters, one for each
    // maximal ill-formed part, exactly as the platform's conversion makes them.
    EXPECT_EQ(AnsiToDom("a\xFF"), "a\xEF\xBF\xBD");
    EXPECT_EQ(AnsiToDom("\xC3\xA9\xC3"), "\xC3\xA9\xEF\xBF\xBD");
    // The literal is split because "b" is a hex digit and would be read into the escape before it.
    // The cut-off sequences E2 82 and F0 9F 98 give one replacement character each.
    const char szIllFormed[] = "a\xE2\x82"
                               "b\xF0\x9F\x98";
    EXPECT_EQ(AnsiToDom(szIllFormed), "a\xEF\xBF\xBD"
                                      "b\xEF\xBF\xBD");
    EXPECT_EQ(AnsiToDom(szIllFormed), platform::AnsiToUtf8(szIllFormed));
    platform::SetACPForTesting(0);
}

}  // namespace
