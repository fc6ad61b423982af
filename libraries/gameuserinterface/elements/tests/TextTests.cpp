#include "ElementTestSupport.h"

#include "clock/AppClock.h"
#include "draw/DisplayInterface.h"
#include "fonts/TTFont.h"
#include "fonts/TTFontTexture.h"
#include "text/TTFontPath.h"

#include "TestSupport.h"
#include "strings/InterfaceTextDB.h"
#include "text/CXString.h"

#include <gtest/gtest.h>

#include <fstream>
#include <filesystem>
#include <memory>
#include <string>

namespace {

using uitest::FixedFaces;
using uitest::RecordingDrawTarget;

// A 12-pixel font whose every glyph advances 5 pixels: a glyph's cell is 6
// wide with an overlap of -1, so the pen moves 15 text units a character.
class TextFixture : public ::testing::Test
{
protected:
    // The atlas is emptied before the font is made, so cells from an earlier test cannot serve
    // this one.
    void SetUp() override
    {
        TTFontTexture::Get().Reset();
        ASSERT_TRUE(font.Init("Fixed", 12, 0, 0, 1));
        display = std::make_unique<DisplayInterface>();
        display->Begin(0, 0, target.GetWidth(), target.GetHeight(), &target);
    }
    void TearDown() override { display->End(); }

    // Counts glyph quads at six indices each. Calls of four vertices are taken for bars and carets
    // and left out, which also leaves out a batch of a single glyph, so the strings counted with
    // this need two glyphs or more.
    size_t Quads() const
    {
        size_t n = 0;
        for (const auto& call : target.calls)
            if (call.atlasBound && call.vertices.size() != 4)
                n += call.indices.size() / 6;
        return n;
    }

    // Declared ahead of the font so that the faces exist before it and outlast it; likewise the
    // target outlasts the display that draws into it.
    FixedFaces faces;
    TTFont font;
    RecordingDrawTarget target{30000, 600};
    std::unique_ptr<DisplayInterface> display;
};

TEST_F(TextFixture, MarkedCharacterGetsABarUnderIt)
{
    TTFontPath path(display.get(), &font);
    const float width = path.DrawString(0, 50, "x\\|yz", true);
    // Three characters move the pen to 45. The last overlap of -3 is then taken back, which gives
    // 45 + 3 = 48, the right edge of z.
    EXPECT_FLOAT_EQ(width, 48.0f);
    ASSERT_EQ(target.calls.size(), 2u);
    EXPECT_EQ(target.calls[0].vertices.size(), 12u); // three glyph quads
    EXPECT_EQ(target.calls[0].indices.size(), 18u);
    // The bar: under y (x0 15, 18 wide), 6 units tall about the line's bottom (y 59).
    const auto& bar = target.calls[1];
    ASSERT_EQ(bar.vertices.size(), 4u);
    EXPECT_FLOAT_EQ(bar.vertices[0].x, 15.0f);
    EXPECT_FLOAT_EQ(bar.vertices[0].y, 56.0f);
    EXPECT_FLOAT_EQ(bar.vertices[2].x, 33.0f);
    EXPECT_FLOAT_EQ(bar.vertices[2].y, 62.0f);
    // A string that fits one batch is flushed once, under the label of the final flush.
    EXPECT_EQ(target.binds.front(), "TTFontPath::DrawString> quads#4");
}

TEST_F(TextFixture, WidthsEndAtTheLastGlyph)
{
    TTFontPath path(display.get(), &font);
    // The trailing space is not counted: 45 - 15 = 30. Without it the width reaches the right edge
    // of b, 30 + 3 = 33.
    EXPECT_FLOAT_EQ(path.DrawString(0, 50, "ab ", false), 30.0f);
    EXPECT_FLOAT_EQ(path.DrawString(0, 50, "ab", false), 33.0f);
    // MeasureString adds plain advances and keeps the widest line: "cde" is 3 x 15 = 45. A limit
    // of 2 bytes stops after "ab".
    EXPECT_DOUBLE_EQ(path.MeasureString("ab\ncde", -1), 45.0);
    EXPECT_DOUBLE_EQ(path.MeasureString("ab\ncde", 2), 30.0);
    EXPECT_DOUBLE_EQ(path.MeasureString("", -1), 0.0);
    EXPECT_DOUBLE_EQ(path.MeasureString("ab", 0), 0.0);
    EXPECT_EQ(TTFontPath::CountLines("a\nb\nc"), 3);
    EXPECT_EQ(TTFontPath::CountLines(""), 1);
    EXPECT_EQ(TTFontPath::CountLines(nullptr), 1);
}

TEST_F(TextFixture, ColourCodesChangeThePathColour)
{
    TTFontPath path(display.get(), &font);
    path.DrawStringColClip(0, 0, "^900Red", 10000, nullptr, nullptr, false, -1, -1, false, false);
    EXPECT_EQ(Quads(), 3u);
    ASSERT_FALSE(target.calls.empty());
    // Red sits in the lowest byte and alpha in the highest. The digits 9, 0, 0 are ninths, so red
    // is 1 and the rest 0.
    EXPECT_EQ(target.calls[0].vertices[0].colour, 0xFF0000FFu);
    // The code changes the path's own colour, which stays in force after the call returns.
    EXPECT_FLOAT_EQ(path.GetColour()[0], 1.0f);
    EXPECT_FLOAT_EQ(path.GetColour()[1], 0.0f);

    target.calls.clear();
    path.DrawStringColClip(0, 0, "^9xRed", 10000, nullptr, nullptr, false, -1, -1, false, false);
    EXPECT_EQ(Quads(), 6u); // not a colour code: drawn as it stands
}

TEST_F(TextFixture, NewlinesAndWrapsStartLines)
{
    TTFontPath path(display.get(), &font);
    // Each line is 36 units tall (3 x 12).
    EXPECT_FLOAT_EQ(path.DrawStringColClip(0, 0, "ab\ncd", 10000, nullptr, nullptr, false, -1, -1, false, false),
                    36.0f);
    // The height returned is that of the lines above the last one. At width 50 a line holds three
    // characters (45), so eight characters take two breaks: 2 x 36 = 72.
    EXPECT_FLOAT_EQ(path.DrawStringColClip(0, 0, "abcdefgh", 50, nullptr, nullptr, false, -1, -1, false, false), 72.0f);
    // WrapText counts in pixels, not in text units. "aaa " fills exactly 20, and "bbb" would need
    // 15 more, so it moves to the next line with the space left behind.
    const auto lines = path.WrapText("aaa bbb", 20);
    EXPECT_EQ(lines, (std::vector<std::string>{"aaa ", "bbb"}));
    EXPECT_EQ(path.WrapText("", 20), (std::vector<std::string>{""}));
}

TEST_F(TextFixture, LongTextIsDrawnInBatches)
{
    TTFontPath path(display.get(), &font);
    // At 15 units each the text ends at x 22500, inside the 30000 wide target.
    const std::string text(1500, 'a');
    path.DrawString(0, 100, text.c_str(), true);
    ASSERT_EQ(target.calls.size(), 2u);
    EXPECT_EQ(target.calls[0].indices.size(), 6u * 1024u);
    // The first batch closes at 1024 quads, leaving 1500 - 1024 = 476.
    EXPECT_EQ(target.calls[1].indices.size(), 6u * 476u);
    EXPECT_EQ(target.binds, (std::vector<std::string>{"TTFontPath::DrawString> quads#3", "TTFontPath::DrawString> quads#4"}));
}

TEST_F(TextFixture, CaretBlinksAndHidesUnderASelection)
{
    struct Case
    {
        double clock;
        int32_t start, end;
        bool caret;
    };
    // The caret shows while twice the clock, cut to an integer, is odd: 0.5 gives 1, 1.2 gives 2,
    // 1.6 gives 3. The selection 0..2 hides it, while 1..1 is empty and does not.
    const Case cases[] = {{0.5, -1, -1, true}, {1.2, -1, -1, false}, {1.6, -1, -1, true}, {0.5, 0, 2, false},
                          {0.5, 1, 1, true}};
    for (const Case& c : cases) {
        target.calls.clear();
        AppClock::Set(c.clock);
        TTFontPath path(display.get(), &font);
        int32_t caret = 1;
        path.DrawStringColClip(0, 0, "abc", 1000, &caret, nullptr, false, c.start, c.end, true, false);
        bool drewCaret = false;
        // The caret before index 1 is a bar from x 12 to 15 and 36 tall. The three letters share
        // one call of twelve vertices, so they cannot be mistaken for it.
        for (const auto& call : target.calls)
            if (call.vertices.size() == 4 && call.vertices[0].x == 15.0f - 3.0f && call.vertices[2].y == 36.0f)
                drewCaret = true;
        EXPECT_EQ(drewCaret, c.caret) << c.clock << " " << c.start << ".." << c.end;
    }
    // The clock is shared, so it goes back to zero for later tests.
    AppClock::Set(0.0);
}

TEST_F(TextFixture, HitTestPutsTheCaretNearestThePoint)
{
    TTFontPath path(display.get(), &font);
    struct Case
    {
        float x, y;
        int32_t caret;
    };
    // Characters are 15 units wide; a point past a glyph's middle takes the index after it.
    const Case cases[] = {{2, 5, 0}, {10, 5, 1}, {20, 5, 1}, {40, 5, 3}, {2, 40, 4}, {10, 40, 5}, {100, 40, 6}};
    for (const Case& c : cases) {
        int32_t caret = -1;
        // A fresh point for each case, because the call writes the caret's position back into it.
        UIPoint hit{c.x, c.y};
        path.DrawStringColClip(0, 0, "abc\nde", 1000, &caret, &hit, true, -1, -1, false, false);
        EXPECT_EQ(caret, c.caret) << c.x << "," << c.y;
    }
}

TEST_F(TextFixture, TruncationKeepsWholeCharacters)
{
    TTFontPath path(display.get(), &font);
    // Three characters need 45, so two remain. From the left, 90 shrinks by 15 a character until
    // 30 fits.
    EXPECT_STREQ(path.TruncateToWidth("abcdef", 40).TextOrEmpty(), "ab");
    EXPECT_STREQ(path.TruncateToWidth("abc", 1000).TextOrEmpty(), "abc");
    EXPECT_STREQ(path.TruncateLeftToWidth("abcdef", 40).TextOrEmpty(), "ef");
    // The box is 45 wide and reaches 18 above and below the middle, hence x 46 and y 19 fall
    // outside.
    EXPECT_TRUE(path.HitTestString(0, "abc", UIPoint{44, 0}, false));
    EXPECT_FALSE(path.HitTestString(0, "abc", UIPoint{46, 0}, false));
    EXPECT_FALSE(path.HitTestString(0, "abc", UIPoint{10, 19}, false));
    EXPECT_FALSE(path.HitTestString(0, "", UIPoint{0, 0}, false));
}

TEST_F(TextFixture, CharactersQueuedOneByOne)
{
    TTFontPath path(display.get(), &font);
    EXPECT_TRUE(path.BeginChars());
    EXPECT_DOUBLE_EQ(path.AddChar(0, 50, 'a', true), 15.0);
    EXPECT_DOUBLE_EQ(path.AddChar(15, 50, ' ', true), 15.0);
    EXPECT_DOUBLE_EQ(path.AddChar(30, 50, 'b', true), 15.0);
    path.EndChars();
    ASSERT_EQ(target.calls.size(), 1u);
    // The space advances the pen but queues no quad, so two letters make eight vertices.
    EXPECT_EQ(target.calls[0].vertices.size(), 8u);
    EXPECT_EQ(target.binds, (std::vector<std::string>{"TTFontPath::FlushChars"}));
    EXPECT_EQ(TTFontTexture::Get().GetBoundTarget(), nullptr);

    TTFontPath noFont(display.get(), nullptr);
    EXPECT_FLOAT_EQ(noFont.DrawString(0, 0, "abc", true), 0.0f);
    EXPECT_DOUBLE_EQ(noFont.MeasureString("abc", -1), 0.0);
}

TEST(TTFontPath, LineBreaksFollowTheInterfaceLanguage)
{
    vosktest::TempFolder folder("vosk-ui-lang");
    std::filesystem::create_directories(folder / "strings");
    // The stream is a temporary that closes at the end of its statement, so the file is complete
    // before the table is told to read it again. Invalidate drops the strings loaded for the
    // previous language.
    const auto table = [&](const char* language) {
        std::ofstream(folder / "strings/core.txt") << "$main_username_language \"" << language << "\"\n";
        InterfaceTextDB::SetFolder(CXString(folder.Path().c_str()));
        InterfaceTextDB::Invalidate();
    };
    struct Case
    {
        uint32_t previous, next;
        bool english, japanese;
    };
    // Text start and a preceding space allow a break in either language, and two ASCII letters in
    // neither. For the others only Japanese text may break, and 0xFF21 lies in a range that
    // forbids it.
    const Case cases[] = {
        {0, 'a', true, true},           {' ', 'a', true, true},         {'a', 'b', false, false},
        {0x4E00, 0x4E01, false, true},  {0x3042, 'a', false, true},     {0xFF21, 0x4E00, false, false},
        {0x10400, 0x4E00, false, true}, // in none of the named ranges
    };
    table("english");
    for (const Case& c : cases)
        EXPECT_EQ(TTFontPath::CanBreakBetween(c.previous, c.next), c.english) << std::hex << c.previous;
    table("japanese");
    for (const Case& c : cases)
        EXPECT_EQ(TTFontPath::CanBreakBetween(c.previous, c.next), c.japanese) << std::hex << c.previous;
    // Later tests must not read strings from the temporary folder.
    InterfaceTextDB::SetFolder(CXString());
    InterfaceTextDB::Invalidate();
}

TEST(TTFont, GlyphMetricsFollowTheStyle)
{
    FixedFaces faces;
    TTFontTexture::Get().Reset();
    struct Case
    {
        uint32_t flags;
        double b, w, k;
        int32_t outline;
    };
    // In all three styles b + w + k comes to 5: 6 - 1, 8 - 3 and -2 + 9 - 2. Slant and shadow
    // widen the cell without changing that sum.
    const Case cases[] = {
        {0, 0, 6, -1, 0},
        {TTFontStyle::kItalic, 0, 8, -3, 0},
        {TTFontStyle::kShadow, -2, 9, -2, 1},
    };
    for (const Case& c : cases) {
        TTFont font;
        ASSERT_TRUE(font.Init("Fixed", 12, c.flags, 0, 1));
        TTGlyph glyph;
        ASSERT_TRUE(font.GetGlyph('A', glyph));
        EXPECT_DOUBLE_EQ(glyph.b, c.b) << c.flags;
        EXPECT_DOUBLE_EQ(glyph.w, c.w) << c.flags;
        EXPECT_DOUBLE_EQ(glyph.k, c.k) << c.flags;
        EXPECT_EQ(font.GetOutlineMargin(), c.outline);
        EXPECT_EQ(font.GetLineHeight(), 12 + c.outline);
        EXPECT_GT(glyph.du, 0.0f);
        // White space is a blank of the space width; control characters are nothing.
        ASSERT_TRUE(font.GetGlyph(' ', glyph));
        EXPECT_FLOAT_EQ(glyph.du, 0.0f);
        EXPECT_DOUBLE_EQ(glyph.w, 5.0);
        ASSERT_TRUE(font.GetGlyph(7, glyph));
        EXPECT_DOUBLE_EQ(glyph.w, 0.0);
        EXPECT_DOUBLE_EQ(font.GetAdvance(7), 0.0);
        EXPECT_DOUBLE_EQ(font.GetAdvance('\t'), 5.0);
    }
}

TEST(TTFont, FreeTypeFacesRasteriseIntoTheAtlas)
{
    TTFontTexture::Get().Reset();
    TTFont font;
    ASSERT_TRUE(font.Init("Arial", 16, 0, 0, 1));
    EXPECT_EQ(font.GetLineHeight(), 16);
    EXPECT_GT(font.GetAscent(), 8);
    EXPECT_GT(font.GetAdvance('W'), font.GetAdvance('i'));
    TTGlyph glyph;
    ASSERT_TRUE(font.GetGlyph('W', glyph));
    ASSERT_GT(glyph.du, 0.0f);
    // The cell holds coverage: some texel in it is not transparent.
    const auto& pixels = TTFontTexture::Get().GetPixels();
    // Coordinates are fractions of a 1024 texel atlas; adding 0.5 before the cast rounds to the
    // nearest texel.
    const int32_t x0 = int32_t(glyph.u * 1024.0f + 0.5f);
    const int32_t y0 = int32_t(glyph.v * 1024.0f + 0.5f);
    const int32_t w = int32_t(glyph.du * 1024.0f + 0.5f);
    const int32_t h = int32_t(glyph.dv * 1024.0f + 0.5f);
    uint32_t inked = 0;
    for (int32_t y = y0; y < y0 + h; ++y)
        for (int32_t x = x0; x < x0 + w; ++x)
            if (pixels[size_t(y) * 1024 + size_t(x)] >> 24)
                ++inked;
    EXPECT_GT(inked, 10u);
}

} // namespace
