// The XML event reader: callback order and arguments, quoting, CDATA,
// stopping results, attribute lookup, and malformed input that must end
// quietly without reading past the end of the text.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "xml.h"

namespace {

// Runs short XML texts through xml_Parse and compares what its callbacks report with an expected
// list. Parse passes a Recorder to the reader as the user pointer; each callback casts it back and
// appends one line to events, so a single vector shows both the order and the arguments of the
// calls. Events wraps Parse for texts whose parse should return 0, while tests that need a
// stopping result set up their own Recorder. The last tests call the attribute lookup and the two
// scanning functions directly.
struct Recorder {
    std::vector<std::string> events;
    std::string stopOnTag;     // onTag returns 9 for this name
    std::string stopOnElement; // onElement returns 4 for this name
};

// The 4 returned here differs from OnTag's 9, so the value coming out of xml_Parse tells which
// callback stopped it.
i32 ORQ_CALL OnElement(void *user, char *name, char *text)
{
    Recorder *r = (Recorder *)user;
    r->events.push_back(std::string("element ") + name + " | " + text);
    return r->stopOnElement == name ? 4 : 0;
}

i32 ORQ_CALL OnTag(void *user, char *name)
{
    Recorder *r = (Recorder *)user;
    r->events.push_back(std::string("tag ") + name);
    return r->stopOnTag == name ? 9 : 0;
}

void ORQ_CALL OnCData(void *user, const char *text, u32 length)
{
    Recorder *r = (Recorder *)user;
    // The string is built from length alone, so the content need not end in a NUL. Writing the
    // length as well makes an empty section visible, as "cdata  #0".
    r->events.push_back("cdata " + std::string(text, length) + " #" + std::to_string(length));
}

// Parses a copy of text in a heap block of exactly its size, so that the
// sanitizer catches any read past the terminating NUL.
i32 Parse(Recorder &r, const char *text, bool withCData = true)
{
    // The NUL is counted, so even an empty text gets a block of one byte.
    size_t n = strlen(text) + 1;
    char *copy = (char *)malloc(n);
    memcpy(copy, text, n);
    // The members are filled by position: user pointer, element, tag and CDATA callback. A null
    // last member stands for a client that wants no CDATA.
    XmlHandler handler = {&r, OnElement, OnTag, withCData ? OnCData : nullptr};
    i32 result = xml_Parse(&handler, copy);
    free(copy);
    return result;
}

// A non-zero result fails the test but does not end it; the events gathered so far are still
// returned for the comparison.
std::vector<std::string> Events(const char *text)
{
    Recorder r;
    EXPECT_EQ(Parse(r, text), 0) << text;
    return r.events;
}

typedef std::vector<std::string> Ev;

// The cases fix which callback a construct reaches. An opening tag with neither attributes nor
// text goes to onTag, and one with attributes or plain text goes to onElement. With both, the
// attributes stay in the name, as in "t id="1"". A text element's closing tag is not reported, nor
// is a self-closed element without attributes, such as <e/>.
TEST(XmlParse, ReportsElementsTagsAndTextInDocumentOrder)
{
    struct Case {
        const char *text;
        Ev expected;
    } cases[] = {
        {"<a><b x=\"1\"/></a>", {"tag a", "element b | x=\"1\"", "tag /a"}},
        {"<version>1.51</version>", {"element version | 1.51"}},
        {"<t id=\"1\">Hi</t>", {"element t id=\"1\" | Hi"}},
        {"<?xml version=\"1.0\"?><!-- note --><r><e/></r>", {"tag r", "tag /r"}},
        {"<shader name=\"glow\" pass=\"2\"><v>x</v></shader>",
         {"element shader | name=\"glow\" pass=\"2\"", "element v | x", "tag /shader"}},
        {"<a title=\"x > y\"><b/></a>", {"element a | title=\"x > y\"", "tag /a"}},
        {"<a><b k=\"<c>\"/></a>", {"tag a", "element b | k=\"<c>\"", "tag /a"}},
        {"<p\tq=\"1\"\n/>", {"element p | q=\"1\"\n"}},
        {"<x></x>", {"element x | "}},
        {"no markup at all", {}},
        {"", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Events(c.text), c.expected) << c.text;
}

TEST(XmlParse, CDataPassesContentAndLength)
{
    EXPECT_EQ(Events("<s><![CDATA[abc]]></s>"), (Ev{"tag s", "cdata abc #3", "tag /s"}));
    EXPECT_EQ(Events("<s><![CDATA[]]></s>"), (Ev{"tag s", "cdata  #0", "tag /s"}));
    EXPECT_EQ(Events("<![CDATA[a<b>\"c]]><z k=\"v\"/>"), (Ev{"cdata a<b>\"c #6", "element z | k=\"v\""}));
    Recorder r;
    EXPECT_EQ(Parse(r, "<![CDATA[skipped]]><q a=\"1\"/>", false), 0);
    EXPECT_EQ(r.events, (Ev{"element q | a=\"1\""})) << "no onCData: the section is skipped";
}

// A result ends the parse only from an opening tag or from an element reported with its
// attributes; xml_Parse then returns that same value and nothing later is reported.
TEST(XmlParse, NonZeroResultsStopWhereTheyMay)
{
    Recorder r;
    r.stopOnTag = "a";
    EXPECT_EQ(Parse(r, "<a><b x=\"1\"/></a>"), 9);
    EXPECT_EQ(r.events, (Ev{"tag a"}));

    Recorder s;
    s.stopOnElement = "b";
    EXPECT_EQ(Parse(s, "<a><b x=\"1\"/><c y=\"2\"/></a>"), 4);
    EXPECT_EQ(s.events, (Ev{"tag a", "element b | x=\"1\""}));

    Recorder t;
    t.stopOnElement = "v";
    EXPECT_EQ(Parse(t, "<r><v>1</v><w>2</w></r>"), 0) << "a text element's result is ignored";
    EXPECT_EQ(t.events, (Ev{"tag r", "element v | 1", "element w | 2", "tag /r"}));

    Recorder u;
    // The empty <b/> makes a arrive as a tag instead of a text element, so that its closing tag is
    // reported and can return 9.
    u.stopOnTag = "/a";
    EXPECT_EQ(Parse(u, "<a><b/></a><c><d/></c>"), 0) << "a closing tag's result is ignored";
    EXPECT_EQ(u.events, (Ev{"tag a", "tag /a", "tag c", "tag /c"}));
}

// Constructs cut off by the end of the text end the parse with 0 and report
// nothing of themselves.
TEST(XmlParse, TruncatedInputEndsQuietly)
{
    // Whatever was complete before the cut is still reported. In "<a>text</a" the element arrives
    // although its closing tag has no ">", while an unclosed quote in the text hides the rest and
    // leaves no event.
    struct Case {
        const char *text;
        Ev expected;
    } cases[] = {
        {"<a><![CDATA[never closed", {"tag a"}},
        {"<a><![CDATA[almost]]", {"tag a"}},
        {"<a><!-- no end", {"tag a"}},
        {"<?xml version=\"1.0\"", {}},
        {"<a x=\"1\"", {}},
        {"<a x=\"1>\"", {}},
        {"<a>text</a", {"element a | text"}},
        {"<a><b>t</b></a", {"tag a", "element b | t"}},
        {"<a>unclosed \"quote</a>", {}},
        {"<", {}},
        {"<<<", {}},
        {"</", {}},
        {"<a>", {}},
        {"<a/", {}},
        {"<a><", {"tag a"}},
        {">>><\"", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Events(c.text), c.expected) << c.text;
    // The callbacks would dereference the null user pointer, so this also shows that a null text
    // reaches none of them.
    XmlHandler handler = {nullptr, OnElement, OnTag, OnCData};
    EXPECT_EQ(xml_Parse(&handler, nullptr), 0);
}

// Random texts made of the characters that drive the reader: every parse
// must end, and (under the sanitizer) never touch memory past the text.
TEST(XmlParse, RandomMarkupNeverRunsOffTheText)
{
    const char pieces[][10] = {"<", ">",  "/",         "\"",  "!",    "?",   "[",  "]",  " ",
                               "a", "b=", "<![CDATA[", "]]>", "<!--", "-->", "</", "/>", "\n"};
    const size_t pieceCount = sizeof pieces / sizeof pieces[0];
    // A fixed seed makes each run build the same 3000 texts, so a failure can be repeated. A text
    // has 1 to 24 pieces; the first has 1 + 12345 % 24 = 10.
    u32 seed = 12345;
    for (int round = 0; round < 3000; round++) {
        std::string text;
        int n = 1 + (int)(seed % 24);
        for (int i = 0; i < n; i++) {
            seed = seed * 1664525u + 1013904223u;
            // The piece comes from the upper half of the seed, because the low bits of such a
            // generator repeat after a short period.
            text += pieces[(seed >> 16) % pieceCount];
        }
        Recorder r;
        Parse(r, text.c_str());
        seed = seed * 1664525u + 1013904223u;
    }
}

// The key is searched as plain text and the value is what lies between the next two quotes. So
// "nam" finds the value of name, and "id" found inside "xid" yields the text between that value's
// closing quote and the next opening one.
TEST(XmlAttributes, FindsValuesByPlainTextKey)
{
    const char *attrs = "id=\"a1\" name=\"x\"";
    EXPECT_STREQ(xml_GetAttribute(attrs, "id"), "a1");
    EXPECT_STREQ(xml_GetAttribute(attrs, "nam"), "x");
    EXPECT_STREQ(xml_GetAttribute(attrs, "name"), "x");
    EXPECT_STREQ(xml_GetAttribute("w=\"1\" x=\"\"", "x"), "");
    EXPECT_EQ(xml_GetAttribute(attrs, "size"), nullptr);
    EXPECT_EQ(xml_GetAttribute("id=a1", "id"), nullptr) << "no quote";
    EXPECT_EQ(xml_GetAttribute("id=\"a1", "id"), nullptr) << "unterminated value";
    // The key may match inside another attribute's value.
    EXPECT_STREQ(xml_GetAttribute("a=\"xid\" id=\"2\"", "id"), " id=");
}

TEST(XmlAttributes, LongValuesAreCutTo255)
{
    std::string value(300, 'v');
    std::string attrs = "k=\"" + value + "\"";
    const char *got = xml_GetAttribute(attrs.c_str(), "k");
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(std::string(got), value.substr(0, 255));
    // Both lookups return the same address, so the second overwrites the first result. A caller
    // must use or copy a value before the next call.
    const char *first = xml_GetAttribute("a=\"1\"", "a");
    const char *second = xml_GetAttribute("b=\"2\"", "b");
    EXPECT_EQ(first, second) << "one static buffer";
    EXPECT_STREQ(second, "2");
}

TEST(XmlScan, FindSpaceAndFindUnquotedSkipQuotedRuns)
{
    // The quoted run covers indexes 1 to 6 and hides the space at 3 and the ">" at 5. The first
    // matches outside it are the tab at 8 and the ">" at 10.
    char text[] = "a\"b c>\"d\te>";
    EXPECT_EQ(xml_FindSpace(text), text + 8);
    EXPECT_EQ(xml_FindUnquoted(text, '>'), text + 10);
    char spaces[] = "x\r\v\f";
    EXPECT_EQ(xml_FindSpace(spaces), spaces + 1);
    char none[] = "\"open quote >";
    EXPECT_EQ(xml_FindSpace(none), nullptr);
    EXPECT_EQ(xml_FindUnquoted(none, '>'), nullptr);
    char empty[] = "";
    EXPECT_EQ(xml_FindUnquoted(empty, '>'), nullptr);
    EXPECT_EQ(xml_FindUnquoted(nullptr, '>'), nullptr);
    EXPECT_EQ(xml_FindSpace(empty), nullptr);
}

} // namespace
