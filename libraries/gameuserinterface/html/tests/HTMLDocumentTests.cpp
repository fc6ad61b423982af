/*
 * Checks the HTML parser by writing its token tree out as text and comparing that with literals.
 * Parse builds a document and passes its first token to Dump, which follows the sibling chain and
 * calls itself for children. The remaining tests read a document directly: how deep it nests, the
 * text it yields and how the typed attribute readers convert, fall back or fail.
 */
#include "document/HTMLDocument.h"

#include "EngineLogCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The tree as text: text 'x', entity &x, tag name[attr=value ...]{children}.
std::string Dump(const HTMLToken* t)
{
    std::string out;
    for (; t; t = t->next) {
        // Puts a space between siblings. The recursive call starts with an empty string of its
        // own, so the first child follows the brace directly, as in "b{'x' 'y'}".
        if (!out.empty())
            out += " ";
        if (t->kind == HTMLToken::kText) {
            // Text and names are read by pointer and length, so no terminating zero is relied on.
            out += "'" + std::string(t->text, t->length) + "'";
            continue;
        }
        out += std::string(t->text, t->length);
        if (!t->attributes.empty()) {
            out += "[";
            for (size_t i = 0; i < t->attributes.size(); ++i) {
                const HTMLAttribute& a = t->attributes[i];
                out += (i ? " " : "") + std::string(a.name, a.nameLength);
                // A null value prints the bare name, which is how "[b c]" shows two attributes
                // without values. A value that is present but has length zero would print "name=".
                if (a.value)
                    out += "=" + std::string(a.value, a.valueLength);
            }
            out += "]";
        }
        if (t->firstChild)
            out += "{" + Dump(t->firstChild) + "}";
    }
    return out;
}

std::string Parse(const std::string& page)
{
    // The result is a string of its own, so nothing points into the document once it goes out of
    // scope here.
    HTMLDocument document(page, Zel::PString("test"));
    return Dump(document.First());
}

TEST(HTMLDocumentTest, FixturePagesParseToTheirTrees)
{
    const struct
    {
        const char* page;
        // For "<b>x</i>y</B>z" the tree is "b{'x' 'y'} 'z'": the stray </i> closes nothing yet
        // splits the text in two, and </B> closes <b> despite its case. In "<br/>x" the slash
        // joins the name, so "br/" is an ordinary tag that takes x as its child; with a space
        // before it the slash is an attribute and br stays childless.
        const char* tree;
    } cases[] = {
        {"", ""},
        {"<html><body>Hi <b>you</b></body></html>", "html{body{'Hi ' b{'you'}}}"},
        // White space between tags goes; a space next to visible text stays.
        {"<p>  <b> x</b>  </p>", "p{b{' x'}}"},
        {"a &amp; b &nbsp;c", "'a ' &amp ' b ' &nbsp 'c'"},
        // An "&" followed by a space swallows the text up to the next tag.
        {"x & y z<b>w</b>", "'x ' & y z b{'w'}"},
        // A "<" followed by a space: a nameless tag whose words are attributes.
        {"a < b c>d</x>", "'a ' [b c]{'d'}"},
        {"<br/>x", "br/{'x'}"},
        {"<br />x", "br[/] 'x'"},
        {"<img src=a.png><hr><meta x>t", "img[src=a.png] hr meta[x] 't'"},
        {"<a href=\"a>b c\">l</a>", "a[href=a>b c]{'l'}"},
        {"<td width=50%><td width='50%'><td width=\"50%\">", "td[width=50%]{td[width=50%]{td[width=50%]}}"},
        // Unclosed rows and cells close at the next row; closing the table closes them all.
        {"<table><tr><td>1<td>2<tr><td>3</table>z", "table{tr{td{'1' td{'2'}}} tr{td{'3'}}} 'z'"},
        {"<table><tr><td><b>x<tr>y</table>", "table{tr{td{b{'x'}}} tr{'y'}}"},
        {"<!-- a <b> c -->x", "'x'"},
        {"<!DOCTYPE html><HTML><Body>x</BODY></html>", "HTML{Body{'x'}}"},
        {"<b>x</i>y</B>z", "b{'x' 'y'} 'z'"},
        {"<b x='unterminated", "b[x=unterminated]"},
        {"<a", "a"},
        {"</nothing>x<", "'x'"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Parse(c.page), c.tree) << c.page;
}

TEST(HTMLDocumentTest, NestingIsBounded)
{
    std::string page;
    for (int i = 0; i < 1000; ++i)
        page += "<b>";
    page += "x";
    HTMLDocument document(page, Zel::PString("deep"));
    uint32_t depth = 0;
    // Walks first children alone, so it measures one path down. The bound also limits recursive
    // walks such as Dump, which use one call per level.
    for (const HTMLToken* t = document.First(); t; t = t->firstChild)
        ++depth;
    EXPECT_EQ(depth, HTMLDocument::kMaxDepth + 1);
    EXPECT_EQ(document.GetText(), "x");
}

TEST(HTMLDocumentTest, GetTextGivesLeavesInDocumentOrder)
{
    const struct
    {
        const char* page;
        // In the third row <br> gives a newline, &nbsp; a space and &copy; nothing at all. Table
        // cells are joined without a separator, so 1 and 2 read "12".
        const char* text;
    } cases[] = {
        {"", ""},
        {"<p><b><i>x</i></b> y</p>", "x y"},
        {"a<br>b&lt;&gt;&amp;&quot;&nbsp;&copy;c", "a\nb<>&\" c"},
        {"<table><tr><td>1</td><td>2</td></tr></table>", "12"},
        {"it&#39;s &apos;x&apos;", "it's 'x'"},
    };
    for (const auto& c : cases) {
        HTMLDocument document(c.page, Zel::PString("t"));
        EXPECT_EQ(document.GetText(), c.text) << c.page;
    }
}

TEST(HTMLDocumentTest, AttributeReadersFollowTheirRules)
{
    HTMLDocument document(std::string("<x c=#ff8000 c8=#00000080 bad=red i=12 px=12px n=-7 f=-1.5 ff=1.2.3 "
                                      "p=50% big=200% e=\"\" flag s=\"Hello\" A=upper>"),
                          Zel::PString("t"));
    const HTMLToken* t = document.First();
    ASSERT_NE(t, nullptr);
    // Starts out of range, so that a component the reader fails to write shows up.
    float rgba[4] = {9, 9, 9, 9};
    EXPECT_TRUE(t->GetAttributeColour("c", rgba));
    EXPECT_FLOAT_EQ(rgba[0], 1.0f);
    // The pairs of #ff8000 are red, green and blue: 0x80 is 128, hence 128/255. With no fourth
    // pair alpha is 1; in #00000080 the fourth pair is alpha, again 128/255.
    EXPECT_FLOAT_EQ(rgba[1], 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(rgba[3], 1.0f);
    EXPECT_TRUE(t->GetAttributeColour("c8", rgba));
    EXPECT_FLOAT_EQ(rgba[3], 128.0f / 255.0f);
    float keep[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    // A value that is no hex colour fails and leaves the caller's array as it was, so a default
    // put there beforehand survives.
    EXPECT_FALSE(t->GetAttributeColour("bad", keep));
    EXPECT_FLOAT_EQ(keep[0], 0.5f);
    EXPECT_EQ(t->GetAttributeInt("i", 3), 12);
    // A value that is present but not a whole number gives 0, not the fallback 3. The fallback is
    // for a missing attribute or an empty value, as the two checks on "missing" and "e" show.
    EXPECT_EQ(t->GetAttributeInt("px", 3), 0);
    EXPECT_EQ(t->GetAttributeInt("n", 3), -7);
    EXPECT_EQ(t->GetAttributeInt("missing", 3), 3);
    EXPECT_EQ(t->GetAttributeInt("e", 3), 3);
    EXPECT_FLOAT_EQ(t->GetAttributeFloat("f", 0), -1.5f);
    // Two points make the number malformed, so the result is 0 and not the fallback 4.
    EXPECT_FLOAT_EQ(t->GetAttributeFloat("ff", 4), 0.0f);
    float length = 0;
    EXPECT_TRUE(t->GetAttributeLength("p", 300, length));
    EXPECT_FLOAT_EQ(length, 150.0f);
    // With a first reference of 0 the percentage is taken of the secondary one: 50 % of 80 is 40.
    EXPECT_TRUE(t->GetAttributeLength("p", 0, length, 80));
    EXPECT_FLOAT_EQ(length, 40.0f);
    EXPECT_TRUE(t->GetAttributeLength("big", 100, length, 10));
    EXPECT_FLOAT_EQ(length, 100.0f); // 200 % halved with a secondary reference
    EXPECT_FALSE(t->GetAttributeLength("missing", 100, length));
    // Unlike the colour reader, a failed length reader overwrites its output: the 100 from the
    // call before is gone.
    EXPECT_FLOAT_EQ(length, 0.0f);
    EXPECT_TRUE(t->HasAttribute("flag"));
    EXPECT_TRUE(t->HasAttribute("FLAG"));
    // A percentage is not absolute, and neither is an attribute without a value.
    EXPECT_FALSE(t->IsAttributeAbsolute("p"));
    EXPECT_TRUE(t->IsAttributeAbsolute("i"));
    EXPECT_FALSE(t->IsAttributeAbsolute("flag"));
    EXPECT_EQ(t->GetAttributeString("s"), "Hello");
    EXPECT_STREQ(t->GetAttributeLower("a").TextOrEmpty(), "upper");
    EXPECT_STREQ(t->GetAttributeLower("s").TextOrEmpty(), "hello");
    EXPECT_STREQ(t->GetAttributeInterned("s").TextOrEmpty(), "Hello");
    char buffer[512];
    EXPECT_TRUE(t->GetAttributeText("s", buffer));
    EXPECT_STREQ(buffer, "Hello");
    EXPECT_FALSE(t->GetAttributeText("missing", buffer));
    // Failure empties the buffer, which still held "Hello" from the call before.
    EXPECT_STREQ(buffer, "");
}

} // namespace
