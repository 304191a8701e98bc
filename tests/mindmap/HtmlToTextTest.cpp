// The text a reader gets from rich content, and the note form of our comments.
#include <gtest/gtest.h>

#include "CodePage.h"
#include "CodePageScope.h"
#include "FreeMindNote.h"
#include "HtmlToText.h"

namespace {

struct RenderCase {
    const char* szName;
    const char* szMarkup;
    const char* szText;
};

// The expectations show two modes. Content inside an html element collapses white space and turns
// blocks into lines, while other text keeps its white space and loses only tags and entities. A br
// at a paragraph's end adds no line, yet an empty paragraph does: a, two empty ones and b give
// "a\n\n\nb". Expected bytes outside ASCII are in code page 1252, such as \xA9 for &copy;.
const RenderCase kRenderCases[] = {
    {"plain text keeps its white space", "  a &amp; b\n  c ", "  a & b\n  c "},
    {"plain text without markup elements", "x<b>y</b>", "xy"},
    {"paragraph white space collapses",
     "<html>\n  <head>\n    \n  </head>\n  <body>\n    <p>\n      Hello\n         world\n    </p>\n  </body>\n</html>\n",
     "Hello world"},
    {"paragraphs are lines", "<html><body><p>a</p><p>b</p></body></html>", "a\nb"},
    {"br ends a line", "<html><body><p>This linebreak:<br />is a bold</p></body></html>",
     "This linebreak:\nis a bold"},
    {"two br make an empty line", "<html><body><p>a<br/><br/>b</p></body></html>", "a\n\nb"},
    {"br at a paragraph end adds nothing", "<html><body><p>a<br/></p><p>b</p></body></html>", "a\nb"},
    {"empty paragraphs are empty lines", "<html><body><p>a</p><p/><p>\n   \n</p><p>b</p></body></html>", "a\n\n\nb"},
    {"inline elements run together",
     "<html><body><p>\n<b>Test</b>map and <i><b>bold</b></i> <u>x</u>.\n</p></body></html>", "Testmap and bold x."},
    {"list items are lines, nested lists add no blank lines",
     "<html><body><ul><li>a</li><li><ol><li>b1</li><li>b2</li></ol></li><li>c</li></ul></body></html>",
     "a\nb1\nb2\nc"},
    {"table rows are lines, cells are spaced",
     "<html><body><table><tr><td>t11</td><td>t21</td></tr><tr><td>t12</td><td>t22</td></tr></table></body></html>",
     "t11 t21\nt12 t22"},
    {"headings and divisions are lines", "<html><body><h3>Title</h3><div>x</div>y</body></html>", "Title\nx\ny"},
    {"text beside paragraphs",
     "<html><body>\n Now this is a\n\n <p>\n <b>hand</b>-crafted\n </p>\n It does not conform.\n</body></html>",
     "Now this is a\nhand-crafted\nIt does not conform."},
    {"head, script, style and comments are dropped",
     "<html><head><title>T</title><style>p {}</style></head><body><script>x()</script>"
     "<p>a<!-- <p>hidden</p> --></p></body></html>",
     "a"},
    {"entities and character references",
     "<html><body><p>&lt;&gt;&quot;&apos;&amp; &#65;&#x42; &copy;</p></body></html>", "<>\"'& AB \xA9"},
    {"unknown entity stays", "<html><body><p>&bogus; &#;</p></body></html>", "&bogus; &#;"},
    {"no-break spaces are kept as spaces", "<html><body><p>&#160;&#160;a&#160; &#160;b&#xa0;</p></body></html>",
     "  a   b "},
    {"raw no-break space byte",
     "<html><body><p>a\xA0\xA0"
     "b</p></body></html>",
     "a  b"},
    {"character reference of white space collapses", "<html><body><p>a&#10;&#9; b</p></body></html>", "a b"},
    {"pre keeps white space and line feeds",
     "<html><body><pre>\nline1\n\tline2  x</pre><p>after</p></body></html>", "line1\n\tline2  x\nafter"},
    {"attribute value holding >", "<html><body><p title=\"a>b\" class='c'>x</p></body></html>", "x"},
    {"CDATA text is literal", "<html><body><p><![CDATA[a<b &amp;]]></p></body></html>", "a<b &amp;"},
    {"upper-case tags", "<HTML><BODY><P>a</P><P>b</P></BODY></HTML>", "a\nb"},
    {"html without body", "<html><p>a</p></html>", "a"},
    {"empty html", "<html><head/><body/></html>", ""},
    {"unterminated tag does not run away", "<html><body><p>a</p><p", "a"},
    {"words and single spaces in every mode",
     "<html><head><title>a b</title></head><body><pre> x y  z </pre><p> a b &amp; c d\xA0 e </p>f g</body></html>",
     " x y  z \na b & c d  e\nf g"},
    {"plain words and single spaces", " a b  c &amp; d e ", " a b  c & d e "},
};

TEST(HtmlToText, RendersAsAReaderSeesIt)
{
    CodePageScope cp(1252);
    for (const RenderCase& c : kRenderCases)
        EXPECT_EQ(HtmlToText(c.szMarkup), c.szText) << c.szName;
}

TEST(HtmlToText, DecodesCharacterReferencesToTheSystemCodePage)
{
    // The markup is pure ASCII, so only the output depends on the code page. It names U+00E9,
    // U+3059 and U+0416 (decimal 1046); a character that the code page lacks becomes '?'. Code
    // page 1252 holds just the first and 1251 just the last, while UTF-8 writes them in two, three
    // and two bytes.
    const char* szMarkup = "<html><body><p>&#xe9;&#x3059;&#1046;</p></body></html>";
    {
        CodePageScope cp(1252);
        EXPECT_EQ(HtmlToText(szMarkup), "\xE9??");
    }
    {
        CodePageScope cp(1251);
        EXPECT_EQ(HtmlToText(szMarkup), "??\xC6");
    }
    {
        CodePageScope cp(65001);
        EXPECT_EQ(HtmlToText(szMarkup), "\xC3\xA9\xE3\x81\x99\xD0\x96");
        // A UTF-8 no-break space is one character.
        EXPECT_EQ(HtmlToText("<html><p>a\xC2\xA0\xC2\xA0"
                             "b</p></html>"),
                  "a  b");
    }
    {
        // US-ASCII holds no no-break space: the plain form shows '?', the rendered a space.
        CodePageScope cp(20127);
        EXPECT_EQ(HtmlToText("<html><p>&#160;a</p></html>"), " a");
        EXPECT_EQ(HtmlToText("&#160;a"), "?a");
    }
}

// The two texts differ just where the note loses something: CR LF and CR come back as LF, and a
// tab or another control character as a space. Blank lines and runs of spaces survive.
struct NoteCase {
    const char* szName;
    const char* szComments;
    const char* szReadBack;
};

// What a reader of the note that we export sees again.
const NoteCase kNoteCases[] = {
    {"one line", "Buy milk", "Buy milk"},
    {"lines", "a\nb\nc", "a\nb\nc"},
    {"CR LF and CR end lines", "a\r\nb\rc", "a\nb\nc"},
    {"blank lines", "\n\na\n\n\nb\n", "\n\na\n\n\nb\n"},
    {"leading and trailing spaces", "  lead\ntrail  \n ", "  lead\ntrail  \n "},
    {"runs of spaces", "a   b  c d", "a   b  c d"},
    {"tabs show as spaces", "\tx\ty\t\tz", " x y  z"},
    {"markup characters", "a < b && c > d <p>", "a < b && c > d <p>"},
    {"non-ASCII", "caf\xE9 \xA9", "caf\xE9 \xA9"},
    {"control characters become spaces",
     "a\x01"
     "b",
     "a b"},
};

TEST(FreeMindNote, ReadsBackAsTheComments)
{
    for (unsigned nCodePage : {1252u, 65001u}) {
        CodePageScope cp(nCodePage);
        for (const NoteCase& c : kNoteCases) {
            // The lone bytes \xE9 and \xA9 are not valid UTF-8, so this case has no meaning under
            // 65001.
            if (nCodePage == 65001 && std::string(c.szName) == "non-ASCII")
                continue;
            EXPECT_EQ(GetNoteText(c.szComments), c.szReadBack) << c.szName << " in " << nCodePage;
        }
    }
}

// The check is one-sided. A true result promises that the note reads back byte for byte, but false
// promises nothing: " lead" and "two\nlines" are expected to be false, although leading spaces and
// LF line ends do read back exactly in the cases above.
TEST(FreeMindNote, PlainCommentsAreKnownToReadBackAsTheyAre)
{
    struct Case {
        const char* szComments;
        bool bPlain;
    } const kCases[] = {
        {"Call Ann & Ben <re: \"plan\"> at 5; caf\xC3\xA9", true},
        {"x", true},
        {"", false},
        {" lead", false},
        {"trail ", false},
        {"two  spaces", false},
        {"tab\there", false},
        {"two\nlines", false},
        {"carriage\rreturn", false},
        {"control\x01char", false},
    };
    for (unsigned nCodePage : {1252u, 65001u, 20127u}) {
        CodePageScope cp(nCodePage);
        for (const Case& c : kCases) {
            const std::string sComments = c.szComments;
            EXPECT_EQ(NoteTextIsComments(sComments), c.bPlain) << sComments << " in " << nCodePage;
            // This asks the function again instead of using bPlain, so a wrongly true answer also
            // has to prove itself against the real note text.
            if (NoteTextIsComments(sComments)) {
                EXPECT_EQ(GetNoteText(sComments), sComments) << nCodePage;
            }
        }
    }
    // A raw no-break space of the code page reads back as a plain one.
    for (const char* sz : {"a\xA0", "a\xC2\xA0"}) {
        // The byte after the 'a' picks the code page: \xA0 alone is the no-break space of 1252,
        // and \xC2 starts its UTF-8 form.
        CodePageScope cp(sz[1] == '\xA0' ? 1252 : 65001);
        // The "b" is appended here because in the literal it would be read as a further digit of
        // the \xA0 escape.
        const std::string sComments = std::string(sz) + "b";
        EXPECT_FALSE(NoteTextIsComments(sComments));
        EXPECT_EQ(GetNoteText(sComments), "a b");
    }
}

TEST(FreeMindNote, WritesSpacesThatHtmlWouldDropAsNoBreakSpaces)
{
    CodePageScope cp(1252);
    // A lone tab is both first and last on its line.
    std::vector<std::string> expected = {" \xA0\xA0"
                                         "a b \xA0"
                                         "c\xA0 ",
                                         "  ", " \xA0 "};
    // The input splits into three lines: "  a b  c ", an empty one and a tab, with CR LF counting
    // as one break. Each gets one plain space at either end as padding, so the empty line is two
    // spaces. Inside, white space at the start or end of a line becomes no-break spaces, a single
    // inner space stays plain, and of the two before "c" only the second is changed.
    EXPECT_EQ(GetNoteParagraphs("  a b  c \r\n\n\t"), expected);
    // The final line feed opens another, empty line, hence the second paragraph.
    EXPECT_EQ(GetNoteMarkup("a<b\n"), "<html><head></head><body><p> a&lt;b </p><p>  </p></body></html>");
}

TEST(FreeMindNote, CodePageWithoutNoBreakSpaceKeepsPlainSpaces)
{
    CodePageScope cp(20127);
    // One padding space and the two leading spaces make the three before "a".
    EXPECT_EQ(GetNoteParagraphs("  a"), std::vector<std::string>{"   a "});
    // Being plain, the spaces collapse when the note is read: the leading two vanish and the inner
    // two become one.
    EXPECT_EQ(GetNoteText("  a  b"), "a b");
}

}  // namespace
