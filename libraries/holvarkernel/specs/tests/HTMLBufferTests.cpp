/*
 * Tests HTMLBuffer from escaping, formatting and storage growth up to loading a page and filling
 * in its $ marks, then the interface string table and the replacement of marks in plain text. The
 * page tests share a fixture with a temporary folder and an accessor on it: a page is written,
 * parameters are set, and LoadFromFile produces the filled-in text. A buffer keeps its parameters,
 * page bytes and unchanged flag between calls, so the steps inside a test depend on their order.
 */
#include "html/HTMLBuffer.h"

#include "files/TagFolderAccessor.h"
#include "strings/InterfaceTextDB.h"
#include "system/VoskLog.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Stops at the first NUL, so bytes behind one can be seen only through GetLength or CopyText.
std::string Text(const HTMLBuffer& buffer)
{
    return buffer.GetText().TextOrEmpty();
}

TEST(HTMLBuffer, EscapingTurnsLineEndsAndMarkupIntoText)
{
    struct Case
    {
        const char* in;
        const char* out;
    };
    // A CR and LF next to each other, in either order, make one break, while two equal characters
    // make two. An ampersand is escaped even where it already begins an entity, so the reader sees
    // exactly the text that was put in.
    const Case cases[] = {
        {"a\r\nb", "a<br>b"},
        {"a\n\rb", "a<br>b"},
        {"a\n\nb", "a<br><br>b"},
        {"a\r\rb", "a<br><br>b"},
        {"<b>&amp;</b>", "&lt;b&gt;&amp;amp;&lt;/b&gt;"},
        {"say \"hi\" it's", "say &quot;hi&quot; it&#39;s"},
        {"\" onmouseover=\"x", "&quot; onmouseover=&quot;x"},
        {"plain", "plain"},
    };
    for (const Case& c : cases) {
        HTMLBuffer buffer;
        buffer.AppendEscaped(c.in);
        EXPECT_EQ(Text(buffer), c.out) << c.in;
        EXPECT_FALSE(buffer.IsUnchanged());
    }
    HTMLBuffer empty;
    empty.AppendEscaped("");
    // Null is treated like the empty string: nothing is added and the flag stays set.
    empty.AppendEscaped(nullptr);
    EXPECT_TRUE(empty.IsUnchanged());
    EXPECT_EQ(empty.GetLength(), 0u);
}

TEST(HTMLBuffer, HeaderTextsFormatsAndTheUnchangedFlag)
{
    // The opening tags written by the constructor do not count as a change.
    HTMLBuffer header(true);
    EXPECT_EQ(Text(header), "<HTML><BODY>");
    EXPECT_TRUE(header.IsUnchanged());
    header.AppendBytes("x", 1);
    EXPECT_TRUE(header.IsUnchanged()); // raw bytes leave the flag alone
    header.AppendText("<i>");
    EXPECT_FALSE(header.IsUnchanged());
    EXPECT_EQ(Text(header), "<HTML><BODY>x<i>");
    header.Clear(false);
    EXPECT_TRUE(header.IsUnchanged());
    EXPECT_EQ(header.GetLength(), 0u);

    // The argument is far longer than a small fixed buffer would hold, and it must come through
    // uncut.
    const std::string long5000(5000, 'q');
    HTMLBuffer formatted;
    formatted.AppendFormat("[%s]%d", long5000.c_str(), 7);
    EXPECT_EQ(Text(formatted), "[" + long5000 + "]7");

    HTMLBuffer from("abc");
    EXPECT_FALSE(from.IsUnchanged());
    // Appends four bytes, the NUL and "def", which makes seven in all; CopyText reports eight
    // because it counts the terminator it adds.
    from.AppendBytes("\0def", 4);
    EXPECT_EQ(Text(from), "abc"); // up to the NUL
    uint64_t size = 0;
    const std::unique_ptr<char[]> copy = from.CopyText(size);
    ASSERT_EQ(size, 8u);
    EXPECT_EQ(std::string(copy.get(), 7), std::string("abc\0def", 7));
    EXPECT_EQ(copy[7], 0);
}

TEST(HTMLBuffer, StorageGrowsToTwiceItsSpacePlusTheAppend)
{
    HTMLBuffer buffer;
    buffer.AppendText("abcd");
    // An append that doesn't fit reserves twice the old space plus its own length: 0 * 2 + 4 = 4,
    // then 4 * 2 + 2 = 10 for "ef". The last four bytes bring the length to exactly 10, so nothing
    // grows.
    EXPECT_EQ(buffer.GetReserved(), 4u);
    buffer.AppendText("ef");
    EXPECT_EQ(buffer.GetReserved(), 10u);
    buffer.AppendText("ghij");
    EXPECT_EQ(buffer.GetReserved(), 10u);
}

class HTMLPages : public ::testing::Test
{
protected:
    void SetUp() override { accessor = new TagFolderAccessor(CXString(temp.Path().c_str()), CXString("t")); }
    // The accessor is reference counted and held by a raw pointer, so the fixture gives up its
    // reference here. The folder goes later, with the fixture object.
    void TearDown() override { accessor->Release(); }
    void Write(const std::string& name, const std::string& text)
    {
        std::ofstream(temp / name, std::ios::binary) << text;
    }
    vosktest::TempFolder temp{"vosk-html"};
    TagFolderAccessor* accessor = nullptr;
};

TEST_F(HTMLPages, ParametersAreFilledInEscapedAndStrayMarksDropped)
{
    // The character after $ is a hexadecimal digit in either case, so $a and $A are both parameter
    // 10. A mark with any other character loses both characters ("$$x" gives "x"), an unset
    // parameter gives nothing, and a $ at the end is dropped.
    Write("page.html", "<p>$1|$a|$A|$$x|$Gy|$9|end$");
    HTMLBuffer page;
    page.SetParam(1, "%s", "one");
    page.SetParam(10, "<script>\"%d\"</script>", 10);
    // One hexadecimal digit reaches parameters 0 to 15, so 16 is ignored and reads back as empty.
    page.SetParam(16, "%s", "ignored");
    ASSERT_TRUE(page.LoadFromFile(accessor, CXString("page.html")));
    EXPECT_EQ(Text(page), "<p>one|&lt;script&gt;&quot;10&quot;&lt;/script&gt;|&lt;script&gt;&quot;10&quot;&lt;/script&gt;|x|y||end");
    EXPECT_FALSE(page.IsUnchanged());
    EXPECT_EQ(page.GetParam(16), "");

    // The same page again reads no file: its bytes are kept.
    std::filesystem::remove(temp / "page.html");
    page.SetParam(1, "%s", "two");
    ASSERT_TRUE(page.LoadFromFile(accessor, CXString("page.html")));
    // The flag tells whether the page's own bytes changed, not the result: it is set here although
    // parameter 1 gave a different text.
    EXPECT_TRUE(page.IsUnchanged());
    EXPECT_EQ(Text(page).substr(0, 7), "<p>two|");
}

TEST_F(HTMLPages, AMissingPageLeavesTheBufferEmptyAndIsTriedAgain)
{
    // Static, so that the lambda can use it without a capture. The clear is needed when the test
    // runs more than once in a process.
    static std::vector<std::string> lines;
    lines.clear();
    const VoskLog::Sink previous = VoskLog::SetSink([](int32_t level, const char* text) {
        lines.push_back(std::to_string(level) + " " + text);
    });
    HTMLBuffer page;
    page.AppendText("old");
    // A failed load also discards the earlier text, so "old" can't be taken for the page.
    EXPECT_FALSE(page.LoadFromFile(accessor, CXString("missing.html")));
    EXPECT_EQ(page.GetLength(), 0u);
    Write("missing.html", "now here");
    EXPECT_TRUE(page.LoadFromFile(accessor, CXString("missing.html")));
    EXPECT_EQ(Text(page), "now here");
    // Restored before the ASSERT below, which leaves the test at once when it fails.
    VoskLog::SetSink(previous);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "3 HTMLBuffer::LoadFromFile> unable to load 'missing.html'");
}

TEST_F(HTMLPages, APageTooLargeOnceFilledInIsRefusedAndLeavesTheBufferEmpty)
{
    static std::vector<std::string> lines;
    lines.clear();
    const VoskLog::Sink previous = VoskLog::SetSink([](int32_t level, const char* text) {
        lines.push_back(std::to_string(level) + " " + text);
    });
    // 40,000 marks of a 2,000-byte parameter: 80 MB from an 80 KB file.
    std::string marks;
    for (int i = 0; i < 40000; ++i)
        marks += "$0";
    Write("marks.html", marks);
    HTMLBuffer page;
    page.AppendText("old");
    page.SetParam(0, "%s", std::string(2000, 'x').c_str());
    EXPECT_FALSE(page.LoadFromFile(accessor, CXString("marks.html")));
    EXPECT_EQ(page.GetLength(), 0u);
    // The refusal comes before the storage has grown to the size of the result.
    EXPECT_LT(page.GetReserved(), HTMLBuffer::kMaxPageBytes);
    // With a short parameter the same page fits.
    page.SetParam(0, "%s", "ab");
    EXPECT_TRUE(page.LoadFromFile(accessor, CXString("marks.html")));
    EXPECT_EQ(page.GetLength(), 80000u);
    VoskLog::SetSink(previous);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "3 HTMLBuffer::LoadFromFile> 'marks.html' would be 80000000 bytes with its parameters, more "
                        "than 67108864");
}

TEST(InterfaceTexts, TheLanguageLabelComesFromTheInstalledStringTable)
{
    // The folder is a static setting, so it is emptied again at the end, and the loaded texts are
    // invalidated after each change.
    InterfaceTextDB::SetFolder(CXString(VOSK_RESOURCES_DIR));
    InterfaceTextDB::Invalidate();
    EXPECT_STREQ(InterfaceTextDB::GetString("$lnch_lang", true).TextOrEmpty(), "Language");
    EXPECT_STREQ(InterfaceTextDB::GetString("$lnch_lang_fr", true).TextOrEmpty(), "French");
    InterfaceTextDB::SetFolder(CXString());
    InterfaceTextDB::Invalidate();
}

} // namespace

#include "text/HolvarTextParameters.h"

namespace {

TEST(TextParameters, EveryMarkPresentBeforeIsReplacedOnce)
{
    struct Case
    {
        const char* text;
        const char* find;
        const char* with;
        const char* out;
    };
    // Text that was put in is not searched again; otherwise replacing $(NAME) by [$(NAME)] would
    // never end. So "aaa" with a turned into aa gives six letters. A null replacement removes the
    // mark, and a null mark changes nothing.
    const Case cases[] = {
        {"a $(NAME) b $(NAME)", "$(NAME)", "x", "a x b x"},
        {"$(NAME)$(NAME)", "$(NAME)", "[$(NAME)]", "[$(NAME)][$(NAME)]"},
        {"keep", "$(NAME)", "x", "keep"},
        {"a $(N) b", "$(N)", nullptr, "a  b"},
        {"aaa", "a", "aa", "aaaaaa"},
        {"same", nullptr, "x", "same"},
    };
    for (const Case& c : cases) {
        CXTextBuilder text;
        text.AssignText(c.text);
        HolvarTextReplaceAll(text, c.find, c.with);
        EXPECT_EQ(text.View(), c.out) << c.text;
    }
    CXTextBuilder formatted;
    formatted.AssignText("Asset $(KUID) has $(COUNT) files; $(COUNT) in all.");
    HolvarTextReplaceAllFormat(formatted, "$(COUNT)", "%d", 12);
    HolvarTextReplaceAllFormat(formatted, "$(KUID)", "<kuid:%d:%d>", 1, 2);
    EXPECT_EQ(formatted.View(), "Asset <kuid:1:2> has 12 files; 12 in all.");
}

} // namespace
