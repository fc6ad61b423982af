/*
 * Checks how a font description becomes a GDI font, how text is measured, wrapped and shortened in
 * it, and where a segment crosses a line. Most expected widths are measured with the spec itself,
 * so the tests do not depend on the pixel widths of a particular font; one comparison with
 * GetTextExtentPoint32W ties them to GDI. Sans makes the usual spec, Described reads a font's
 * properties back, and IsWholeUTF8 checks where a text was cut. The expected font heights presume
 * a screen of 96 dots per inch.
 */
#include "fonts/CXFontSpec.h"

#include <gtest/gtest.h>

#include <string>

namespace {

CXFontSpec Sans(int32_t points, uint8_t style = 0)
{
    CXFontSpec spec;
    spec.SetFace(CXString("DejaVu Sans"));
    spec.SetSize(points);
    spec.SetStyle(style);
    return spec;
}

// GetObjectW gives back the values the font was created with, so lfHeight is the height asked for
// and not that of the face GDI picked. For a null font the check fails and the result is all
// zeros.
LOGFONTW Described(HFONT font)
{
    LOGFONTW described{};
    EXPECT_EQ(GetObjectW(font, sizeof described, &described), int(sizeof described));
    return described;
}

// Makes a copy, so the result outlives a temporary such as the one Shorten returns.
std::string Str(const CXString& s) { return std::string(s.View()); }

// Finds characters cut at either end: a cut at the start leaves a continuation byte (0x80 to 0xBF)
// in the lead position, and a cut at the end leaves a lead byte that asks for more bytes than
// remain. Overlong forms are not looked for. An empty text counts as whole.
bool IsWholeUTF8(const std::string& text)
{
    for (size_t i = 0; i < text.size();) {
        const uint8_t lead = uint8_t(text[i]);
        const size_t n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        if ((lead & 0xC0) == 0x80 || i + n > text.size())
            return false;
        for (size_t k = 1; k < n; ++k)
            if ((uint8_t(text[i + k]) & 0xC0) != 0x80)
                return false;
        i += n;
    }
    return true;
}

} // namespace

TEST(CXFontSpec, TheFontIsTheSizeInPointsAtTheScreenResolutionTwoPixelsSmaller)
{
    CXFontSpec spec = Sans(13, CXFontSpec::kBold | CXFontSpec::kItalic);
    const HFONT font = spec.GetGDIFont();
    ASSERT_NE(font, nullptr);
    // The properties are copied out before the changes below, because the font belongs to spec and
    // is deleted when the size changes.
    const LOGFONTW first = Described(font);
    EXPECT_EQ(first.lfHeight, -15); // 2 - MulDiv(13, 96, 72)
    EXPECT_EQ(first.lfWeight, 700);
    EXPECT_EQ(first.lfItalic, 1);
    EXPECT_EQ(first.lfUnderline, 0);
    // A change drops the cached font: the next one has the new size and weight.
    spec.SetSize(24);
    // The style is replaced and not added to, so bold and italic are gone from the second font.
    // Its height is 2 - 24 * 96 / 72 = -30.
    spec.SetStyle(CXFontSpec::kUnderline);
    const LOGFONTW second = Described(spec.GetGDIFont());
    EXPECT_EQ(second.lfHeight, -30);
    EXPECT_EQ(second.lfWeight, 400);
    EXPECT_EQ(second.lfUnderline, 1);
    EXPECT_EQ(second.lfItalic, 0);
}

TEST(CXFontSpec, CopyTakesEveryFieldAndMergeOnlyWhatTheOtherHas)
{
    CXFontSpec base = Sans(10);
    CXColor colour;
    colour.SetRGBA(0.1f, 0.2f, 0.3f, 0.4f);
    base.SetColour(colour);
    base.SetAlignment(CXFontSpec::kAlignRight);

    CXFontSpec other;
    other.SetStyle(CXFontSpec::kStrikeOut);
    CXColor white;
    white.SetRGBA(1, 1, 1, 1);
    other.SetColour(white);
    other.SetAlignment(CXFontSpec::kAlignCentre);

    CXFontSpec merged = base;
    // Style, colour and alignment are taken over even though other has neither face nor size.
    merged.MergeFrom(other);
    EXPECT_EQ(Str(merged.GetFace()), "DejaVu Sans"); // the other has no face
    EXPECT_EQ(merged.GetSize(), 10);                 // nor a size
    EXPECT_EQ(merged.GetStyle(), CXFontSpec::kStrikeOut);
    EXPECT_EQ(merged.GetAlignment(), CXFontSpec::kAlignCentre);
    EXPECT_EQ(merged.GetColour().r, 1.0f);

    other.SetFace(CXString("DejaVu Serif"));
    other.SetSize(20);
    merged.MergeFrom(other);
    EXPECT_EQ(Str(merged.GetFace()), "DejaVu Serif");
    EXPECT_EQ(merged.GetSize(), 20);

    CXFontSpec copied;
    copied.CopyFrom(base);
    EXPECT_EQ(Str(copied.GetFace()), "DejaVu Sans");
    EXPECT_EQ(copied.GetSize(), 10);
    EXPECT_EQ(copied.GetAlignment(), CXFontSpec::kAlignRight);
    EXPECT_EQ(copied.GetColour().a, 0.4f);
}

TEST(CXFontSpec, WidthsAddUpCodePointsAndStopAtABrokenSequence)
{
    CXFontSpec spec = Sans(12);
    const double a = spec.MeasureWidth(CXString("W"));
    const double b = spec.MeasureWidth(CXString("i"));
    ASSERT_GT(a, b);
    ASSERT_GT(b, 0);
    EXPECT_EQ(spec.MeasureWidth(CXString("WiW")), 2 * a + b);
    // 0xFF occurs nowhere in UTF-8, so the sum ends before the last W. The escape ends at that W
    // because it is not a hex digit; a letter from A to F would be read as part of it.
    EXPECT_EQ(spec.MeasureWidth(CXString("Wi\xFFW")), a + b);
    EXPECT_EQ(spec.MeasureWidth(CXString("")), 0);
    // The same as the font draws it.
    HDC dc = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    const HGDIOBJ old = SelectObject(dc, spec.GetGDIFont());
    SIZE size{};
    ASSERT_TRUE(GetTextExtentPoint32W(dc, u"W", 1, &size));
    EXPECT_EQ(a, double(size.cx));
    // The font has to leave the context before the context goes, as it still belongs to spec,
    // which deletes it later.
    SelectObject(dc, old);
    DeleteDC(dc);

    CXFontSpec::LineMetrics metrics;
    ASSERT_TRUE(spec.GetLineMetrics(metrics));
    int32_t w = 0;
    int32_t h = 0;
    ASSERT_TRUE(spec.MeasureCodePoint('W', w, h));
    // The three metrics add up to h - 2, so a line advances by 2 pixels less than the measured
    // height.
    EXPECT_EQ(metrics.ascent, h - 5);
    EXPECT_EQ(metrics.descent, 3);
    EXPECT_EQ(metrics.leading, 0);
}

TEST(CXFontSpec, WrappedHeightBreaksAtLineEndsAndAtSpacesPastTheWidth)
{
    CXFontSpec spec = Sans(12);
    int32_t w = 0;
    int32_t line = 0;
    spec.MeasureCodePoint('o', w, line);
    ASSERT_GT(line, 0);
    const double joint = spec.MeasureWidth(CXString("one two"));
    struct Case
    {
        const char* text;
        double width;
        int lines;
    };
    // Wrapped heights count whole measured heights of a letter, not the smaller sum of the line
    // metrics. At joint - 1 the pair is one pixel too wide and breaks at its space.
    const Case cases[] = {
        {"one\ntwo", 10000, 2},
        {"one\r\rtwo", 10000, 2}, // an empty line adds nothing
        {"one two", joint - 1, 2},
        {"one two", joint + 100, 1},
        {"one two three", spec.MeasureWidth(CXString("one")) + 1, 3},
        // A word wider than the width is not split.
        {"incomprehensibilities", 5, 1},
        {"", 100, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(spec.MeasureWrappedHeight(CXString(c.text), c.width), double(c.lines * line)) << c.text;
}

TEST(CXFontSpec, FitLengthKeepsWholeCharactersThatFitWithTheAppendedOne)
{
    CXFontSpec spec = Sans(12);
    const char* text = "abcdef";
    const double three = spec.MeasureWidth(CXString("abc"));
    int32_t dots = 0;
    int32_t h = 0;
    spec.MeasureCodePoint(0x2026, dots, h);
    EXPECT_EQ(spec.FitLength(text, 6, 10000, 0x2026), 6u); // fits whole: nothing appended
    EXPECT_EQ(spec.FitLength(text, 6, three, 0), 3u);
    // A width that is met exactly still fits. With one pixel less, as in the next check, "abc" and
    // the ellipsis no longer fit together and c is dropped as well.
    EXPECT_EQ(spec.FitLength(text, 6, three + dots, 0x2026), 3u);
    EXPECT_EQ(spec.FitLength(text, 6, three + dots - 1, 0x2026), 2u);
    EXPECT_EQ(spec.FitLength(text, 6, 1, 0), 0u);

    // Two-byte letters: every answer lies on a character boundary.
    const std::string accents = "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9";
    const double one = spec.MeasureWidth(CXString("\xC3\xA9"));
    // Stops at 4 of the 5 letters, so the text is cut each time. For n = 3 the width holds three
    // letters and half a pixel, and the answer is 6 bytes.
    for (int n = 1; n <= 4; ++n) {
        const uint64_t kept = spec.FitLength(accents.data(), uint32_t(accents.size()), one * n + 0.5, 0);
        EXPECT_EQ(kept, uint64_t(2 * n)) << n;
    }
    // A three-byte character that does not fit gives 0, never a part of it.
    EXPECT_EQ(spec.FitLength("\xE2\x82\xAC\xE2\x82\xAC", 6, 1, 0), 0u);
}

TEST(CXFontSpec, ShortenKeepsTheBeginningOrTheEndByAlignment)
{
    CXFontSpec spec = Sans(12);
    const CXString text("Goods wagon");
    const double full = spec.MeasureWidth(text);
    const double dots = spec.MeasureWidth(CXString("\xE2\x80\xA6"));
    EXPECT_EQ(Str(spec.Shorten(text, full)), "Goods wagon");
    // Leaves no pixel to spare, so the space after "Goods" is already too much.
    const double room = spec.MeasureWidth(CXString("Goods")) + dots;
    EXPECT_EQ(Str(spec.Shorten(text, room)), "Goods\xE2\x80\xA6");
    spec.SetAlignment(CXFontSpec::kAlignCentre);
    EXPECT_EQ(Str(spec.Shorten(text, room)), "Goods\xE2\x80\xA6");
    for (int32_t alignment : {int32_t(CXFontSpec::kAlignRight), int32_t(CXFontSpec::kAlignLeftKeepEnd)}) {
        spec.SetAlignment(alignment);
        EXPECT_EQ(Str(spec.Shorten(text, spec.MeasureWidth(CXString("wagon")) + dots)), "\xE2\x80\xA6wagon")
            << alignment;
    }
    // Less than 2 bytes beside the ellipsis: nothing.
    spec.SetAlignment(CXFontSpec::kAlignLeft);
    // One pixel beside the ellipsis holds no letter, and the result is empty, not a lone ellipsis.
    EXPECT_EQ(Str(spec.Shorten(text, dots + 1)), "");
    // Multi-byte letters are never cut, at either end.
    const CXString accents("\xC3\xA9t\xC3\xA9 \xC3\xA0 \xC3\xA9t\xC3\xA9");
    for (int32_t alignment : {int32_t(CXFontSpec::kAlignLeft), int32_t(CXFontSpec::kAlignRight)}) {
        spec.SetAlignment(alignment);
        // The width grows in steps of 3 pixels and stays below that of the whole text, so the cut
        // moves through a mix of one-byte and two-byte characters.
        for (double width = dots + 2; width < spec.MeasureWidth(accents); width += 3) {
            const std::string shortened = Str(spec.Shorten(accents, width));
            EXPECT_TRUE(IsWholeUTF8(shortened)) << alignment << " " << width;
            if (!shortened.empty()) {
                EXPECT_LE(spec.MeasureWidth(CXString(shortened.c_str())), width);
            }
        }
    }
}

TEST(CXFontSpec, SegmentAndLineCrossing)
{
    struct Case
    {
        CXSegment2F segment;
        CXLine2F line;
        bool crosses;
        CXPoint2F at;
    };
    // The segment ends at start + direction, so direction also carries its length. In the halfway
    // case the points (4t, 4t) meet the line x + y = 4 at t = 0.5, which is (2, 2). The last two
    // cases would need t = -1 and t = 3.
    const Case cases[] = {
        // Parallel.
        {{{0, 0}, {1, 0}}, {{0, 1}, {2, 0}}, false, {}},
        // Crossing at t = 1 exactly: the segment's end.
        {{{0, 0}, {2, 0}}, {{2, -1}, {0, 1}}, true, {2, 0}},
        // Halfway.
        {{{0, 0}, {4, 4}}, {{0, 4}, {1, -1}}, true, {2, 2}},
        // The crossing lies before the start or past the end.
        {{{0, 0}, {1, 0}}, {{-1, 5}, {0, 1}}, false, {}},
        {{{0, 0}, {1, 0}}, {{3, 5}, {0, 1}}, false, {}},
    };
    for (const Case& c : cases) {
        // No case crosses at -99, so the value shows whether the function wrote to point.
        CXPoint2F point{-99, -99};
        EXPECT_EQ(CXSegmentLineIntersection(c.segment, c.line, point), c.crosses);
        if (c.crosses) {
            EXPECT_FLOAT_EQ(point.x, c.at.x);
            EXPECT_FLOAT_EQ(point.y, c.at.y);
        } else {
            EXPECT_EQ(point.x, -99); // untouched
        }
    }
}
