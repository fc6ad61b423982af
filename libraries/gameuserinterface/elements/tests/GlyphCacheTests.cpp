/*
 * Exercises the glyph texture that all fonts draw from, through the calls that fill, search, bind
 * and empty it. A font turns a code point into a key, looks it up in the 1024 x 1024 texture and,
 * on a miss, has its face render coverage that is then stored under that key. The fixture swaps in
 * a face of known metrics that counts its renderings, so cell sizes and cache hits can be checked
 * exactly. The texture and the face factory are global, so the fixture resets both around each
 * test. The last test stands outside the fixture and follows real text from layout to a saved and
 * reloaded picture.
 */
#include "ElementTestSupport.h"

#include "draw/DisplayInterface.h"
#include "fonts/TTFont.h"
#include "fonts/TTFontTexture.h"
#include "text/TTFontPath.h"

#include "image/ZelBitmap.h"
#include "image/ZelImageFile.h"
#include "io/ZelIOSlaveMemoryDynamic.h"
#include "io/ZelMemoryBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using uitest::RecordingDrawTarget;

// A face of fixed metrics (every glyph advances `advance` pixels, a solid
// block of coverage) that counts its rendering calls.
class CountingFace : public TTFontFace
{
public:
    CountingFace(int32_t height, double advance, std::shared_ptr<std::atomic<int>> renders)
        : m_height(height), m_advance(advance), m_renders(std::move(renders))
    {
    }
    int32_t GetHeight() const override { return m_height; }
    // Integer arithmetic: a height of 12 gives an ascent of 9, so Render covers rows 2 to 8.
    int32_t GetAscent() const override { return m_height * 3 / 4; }
    double GetAdvance(uint32_t) override { return m_advance; }
    bool Render(uint32_t, int32_t penX, int32_t cellWidth, int32_t cellHeight, std::vector<uint8_t>& coverage) override
    {
        // Counted on entry, so a test can tell a cache hit (no change) from a miss.
        ++*m_renders;
        // The caller's vector is resized and zeroed first, since the loops below write only the
        // covered pixels; both loops also stop at the cell's edge, so a glyph wider than its cell
        // is cut rather than written out of bounds.
        coverage.assign(size_t(cellWidth) * size_t(cellHeight), 0);
        for (int32_t y = 2; y < GetAscent() && y < cellHeight; ++y)
            for (int32_t x = penX; x < penX + int32_t(m_advance) && x < cellWidth; ++x)
                coverage[size_t(y) * size_t(cellWidth) + size_t(x)] = 255;
        return true;
    }

private:
    int32_t m_height;
    double m_advance;
    // Shared with the fixture and with the factory, so the count can still be read after the font
    // that owned the face is destroyed.
    std::shared_ptr<std::atomic<int>> m_renders;
};

// Installs the counting face for each test and starts it with an empty texture. Fonts must be made
// through MakeFont, after SetUp has installed the factory.
class GlyphCache : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TTFontTexture::Get().Reset();
        // Copied to a local so that the factory captures the counter itself and not the fixture's
        // `this`, which would dangle if the factory were called after the test object is gone.
        auto renders = m_renders;
        SetTTFontFaceFactory([renders](const std::string&, int32_t height, uint32_t flags, int32_t,
                                       int32_t) -> std::unique_ptr<TTFontFace> {
            // The face's advance is its height's digits: "Fixed" at 12 -> 9.
            (void)flags;
            // Height 12 gives the advance of 9 that most expected widths build on; other heights
            // give height - 1, so a test can choose the cell width by the height, as 1022 gives
            // 1021.
            return std::make_unique<CountingFace>(height, height == 12 ? 9.0 : double(height - 1), renders);
        });
    }
    void TearDown() override
    {
        // The factory outlives the test, and the off-screen text test installs none of its own, so
        // the counting face must not be left in place for it.
        SetTTFontFaceFactory(nullptr);
        TTFontTexture::Get().Reset();
    }

    std::unique_ptr<TTFont> MakeFont(uint32_t flags, int32_t height = 12)
    {
        auto font = std::make_unique<TTFont>();
        // EXPECT rather than ASSERT, because ASSERT returns without a value and so does not
        // compile in a function that returns one.
        EXPECT_TRUE(font->Init("Fixed", height, flags, 0, 1));
        return font;
    }

    int Renders() const { return m_renders->load(); }

    // Fills the texture with 100 images of 100 x 100 (102 x 102 with border:
    // ten rows of ten from the bottom) under shared keys, which no font's
    // glyph can meet.
    static std::vector<uint64_t> FillTexture()
    {
        // Ten cells of 102 take 1020 of the 1024 texels in each direction. The strips of 4 left
        // over cannot hold a plain 'A', which needs 12 x 14 with its border.
        std::vector<uint32_t> block(100 * 100, 0xFF00FF00u);
        std::vector<uint64_t> keys;
        for (int i = 0; i < 100; ++i) {
            keys.push_back(TTFont::NewSharedGlyphKey());
            EXPECT_TRUE(TTFontTexture::Get().Add(keys.back(), 100, 100, block.data())) << i;
        }
        return keys;
    }

    // GoogleTest builds a new fixture object for each test, so the count starts at 0 every time.
    std::shared_ptr<std::atomic<int>> m_renders = std::make_shared<std::atomic<int>>(0);
};

// Checks the three widths a glyph reports against the advance of 9. They must add up to it
// whatever the style, or styled text would be spaced differently from plain text.
TEST_F(GlyphCache, MetricsFollowTheStyleAndAlwaysAddUpToTheAdvance)
{
    struct Case
    {
        uint32_t flags;
        double xOffset, cellWidth, overhang;
        int32_t bitmapWidth, cellHeight;
    };
    // The plain cell is one wider than the advance: 0 + 10 - 1 = 9. Italic adds a third of the
    // width to the cell and takes it back in the overhang. Shadow starts 2 early, giving -2 + 13 -
    // 2 = 9, and makes the cell one row higher. With both, the cell is 11 + 3.67 + 2 = 16.67 wide,
    // stored as 16 whole texels.
    const Case cases[] = {
        {0, 0.0, 10.0, -1.0, 10, 12},
        {TTFontStyle::kItalic, 0.0, 10.0 + 10.0 / 3.0, -1.0 - 10.0 / 3.0, 13, 12},
        {TTFontStyle::kShadow, -2.0, 13.0, -2.0, 13, 13},
        {TTFontStyle::kItalic | TTFontStyle::kShadow, -2.0, 11.0 + 11.0 / 3.0 + 2.0, -2.0 - 11.0 / 3.0, 16, 13},
        {TTFontStyle::kDarkShadow, -2.0, 13.0, -2.0, 13, 13},
    };
    for (const Case& c : cases) {
        auto font = MakeFont(c.flags);
        float origin[2];
        float size[2];
        // Started at 1, so a value GetGlyph leaves unset cannot pass for an expected 0.
        double xOffset = 1, cellWidth = 1, overhang = 1;
        ASSERT_TRUE(font->GetGlyph('A', origin, size, xOffset, cellWidth, overhang)) << c.flags;
        EXPECT_DOUBLE_EQ(xOffset, c.xOffset) << c.flags;
        EXPECT_DOUBLE_EQ(cellWidth, c.cellWidth) << c.flags;
        EXPECT_DOUBLE_EQ(overhang, c.overhang) << c.flags;
        // A tolerance is needed because the thirds in the italic cases have no exact binary form.
        EXPECT_NEAR(xOffset + cellWidth + overhang, 9.0, 1e-12) << c.flags;
        // Sizes come back as fractions of the texture's side; times 1024 they are texels again.
        EXPECT_FLOAT_EQ(size[0] * 1024.0f, float(c.bitmapWidth)) << c.flags;
        EXPECT_FLOAT_EQ(size[1] * 1024.0f, float(c.cellHeight)) << c.flags;
        EXPECT_GT(origin[0], 0.0f);
    }
}

TEST_F(GlyphCache, ControlCharactersWhiteSpaceAndTheApostrophe)
{
    // "Plain" here means without a line: the font is italic and shadowed, which shows that white
    // space takes the bare advance of 9 and none of the style's extra width.
    auto plain = MakeFont(TTFontStyle::kItalic | TTFontStyle::kShadow);
    auto lined = MakeFont(TTFontStyle::kUnderline);
    TTFontTexture& texture = TTFontTexture::Get();
    float origin[2];
    float size[2];
    double b, w, k;
    // Nothing to draw and no room taken.
    for (uint32_t cp : {0u, 8u, 10u, 13u, 31u, 0x110000u, 0xFFFFFFFFu}) {
        // Filled with 7 so that the zeros must have been written by the call.
        b = w = k = 7;
        ASSERT_TRUE(plain->GetGlyph(cp, origin, size, b, w, k)) << cp;
        EXPECT_EQ(b + w + k, 0.0) << cp;
        EXPECT_EQ(size[0] + size[1] + origin[0] + origin[1], 0.0f) << cp;
    }
    // White space in an unlined font: the space advance, no entry.
    for (uint32_t cp : {9u, 0x20u, 0xA0u, 0x3000u}) {
        ASSERT_TRUE(plain->GetGlyph(cp, origin, size, b, w, k)) << cp;
        EXPECT_EQ(b, 0.0);
        EXPECT_EQ(w, 9.0);
        EXPECT_EQ(k, 0.0);
        EXPECT_EQ(size[0], 0.0f);
    }
    EXPECT_EQ(texture.GetCellCount(), 0u);
    EXPECT_EQ(Renders(), 0);
    // In a lined font white space is drawn as U+0020, under U+0020's key.
    ASSERT_TRUE(lined->GetGlyph('\t', origin, size, b, w, k));
    // The drawn cell's width, advance plus one, where the unlined font above gave the bare 9.
    EXPECT_EQ(w, 10.0);
    EXPECT_GT(size[0], 0.0f);
    ASSERT_TRUE(lined->GetGlyph(0x3000, origin, size, b, w, k));
    // The tab made the entry and U+3000 found it, so two different white space characters share
    // one cell.
    EXPECT_EQ(texture.GetCellCount(), 1u);
    float probe[2];
    float probeSize[2];
    EXPECT_TRUE(texture.Lookup(TTFont::MakeGlyphKey(lined->GetFontId(), 0x20), probe, probeSize));
    EXPECT_FALSE(texture.Lookup(TTFont::MakeGlyphKey(lined->GetFontId(), 9), probe, probeSize));
    // U+2019 is U+0027: one entry, the same rectangle.
    float quote[2];
    float quoteSize[2];
    // The curly quote is asked for first, so this call is the one that creates the entry and shows
    // under which key it is stored.
    ASSERT_TRUE(lined->GetGlyph(0x2019, quote, quoteSize, b, w, k));
    ASSERT_TRUE(lined->GetGlyph('\'', origin, size, b, w, k));
    EXPECT_EQ(quote[0], origin[0]);
    EXPECT_EQ(quote[1], origin[1]);
    EXPECT_EQ(texture.GetCellCount(), 2u);
    EXPECT_FALSE(texture.Lookup(TTFont::MakeGlyphKey(lined->GetFontId(), 0x2019), probe, probeSize));
    // Above U+FFFF nothing is white space, whatever the low bits say.
    ASSERT_TRUE(plain->GetGlyph(0x13000, origin, size, b, w, k));
    // The low sixteen bits of 0x13000 are 0x3000, which is white space; a test on a truncated code
    // point would give an empty size here.
    EXPECT_GT(size[0], 0.0f);
}

TEST_F(GlyphCache, KeysKeepEveryFontApartAndFontIdsAreNeverReused)
{
    // The font id fills the upper 32 bits and the code point the lower 32, so no code point can
    // spill into the id. In the next line id 2048 is 0x800 in the upper half.
    EXPECT_EQ(TTFont::MakeGlyphKey(3, 0x41), 0x0000000300000041ull);
    EXPECT_EQ(TTFont::MakeGlyphKey(2048, 0x41), 0x0000080000000041ull);
    auto first = MakeFont(0);
    auto second = MakeFont(0);
    // Neighbouring ids are needed for the U+100041 check below, which looks for a clash between a
    // font and the next one.
    ASSERT_EQ(second->GetFontId(), first->GetFontId() + 1);
    TTFontTexture& texture = TTFontTexture::Get();
    TTGlyph a;
    TTGlyph b;
    ASSERT_TRUE(first->GetGlyph('A', a));
    ASSERT_TRUE(second->GetGlyph('A', b));
    EXPECT_EQ(texture.GetCellCount(), 2u);
    EXPECT_NE(a.u, b.u);
    // A code point from U+100000 on no longer lands on the next font's keys.
    TTGlyph high;
    // If the id were shifted by only 20 bits, this code point of the first font would have the
    // same key as 'A' of the second, and the count would stay at 2.
    ASSERT_TRUE(first->GetGlyph(0x100041, high));
    EXPECT_EQ(texture.GetCellCount(), 3u);
    // The same font asked again: a hit, no rendering.
    const int renders = Renders();
    ASSERT_TRUE(first->GetGlyph('A', b));
    EXPECT_EQ(b.u, a.u);
    EXPECT_EQ(Renders(), renders);
    // A font made after one is destroyed takes a new id; the old entries stay.
    const int32_t oldId = second->GetFontId();
    second.reset();
    auto third = MakeFont(0);
    EXPECT_GT(third->GetFontId(), oldId);
    // Neither destroying a font nor making one touches the texture. Because ids are not reused,
    // the third font cannot pick up the cells of the second, and its 'A' below becomes a fourth
    // entry.
    EXPECT_EQ(texture.GetCellCount(), 3u);
    ASSERT_TRUE(third->GetGlyph('A', b));
    EXPECT_EQ(texture.GetCellCount(), 4u);
    // Shared images take keys of their own, never reused.
    const uint64_t k1 = TTFont::NewSharedGlyphKey();
    const uint64_t k2 = TTFont::NewSharedGlyphKey();
    EXPECT_NE(k1, k2);
    // Bit 63 marks shared keys. In a font's key it is the sign bit of the id, so the two kinds
    // stay apart as long as ids are not negative.
    EXPECT_NE(k1 & (1ull << 63), 0u);
}

TEST_F(GlyphCache, AFullTextureRefusesWhileUsedAndEmptiesAfterTheUnbind)
{
    TTFontTexture& texture = TTFontTexture::Get();
    const std::vector<uint64_t> keys = FillTexture();
    auto font = MakeFont(0);
    float origin[2];
    float size[2];
    ASSERT_TRUE(texture.Lookup(keys[7], origin, size));
    TTGlyph glyph;
    // There is no room, and entries have been used since the last unbind. Emptying the texture now
    // would spoil quads that already hold its coordinates, so the request fails instead.
    EXPECT_FALSE(font->GetGlyph('A', glyph));
    // The metrics are set even when the glyph cannot be stored.
    EXPECT_EQ(glyph.w, 10.0);
    EXPECT_EQ(glyph.du, 0.0f);
    EXPECT_EQ(texture.GetCellCount(), 100u);
    EXPECT_TRUE(texture.Lookup(keys[7], origin, size));
    // The drawer flushes: bind, draw, unbind. Then the same request empties
    // the texture and succeeds.
    RecordingDrawTarget target;
    // The unbind is what ends the period of use; until it has run, the request for 'A' would go on
    // failing.
    ASSERT_TRUE(TTFont::BindGlyphTexture(&target, "TTFontPath::FlushChars"));
    TTFont::UnbindGlyphTexture(&target);
    EXPECT_FALSE(texture.WasUsedSinceUnbind());
    EXPECT_TRUE(font->GetGlyph('A', glyph));
    EXPECT_GT(glyph.du, 0.0f);
    // The texture is emptied as a whole, not cell by cell: of the 100 images none is left.
    // Coordinates kept from before must be looked up again.
    EXPECT_EQ(texture.GetCellCount(), 1u);
    EXPECT_FALSE(texture.Lookup(keys[7], origin, size));
}

// The border takes one texel on either side, so 1022 + 2 = 1024 is the largest side that fits.
TEST_F(GlyphCache, SidesUpTo1022FitAndLongerOnesAreRefused)
{
    TTFontTexture& texture = TTFontTexture::Get();
    struct Case
    {
        int32_t width, height;
        bool stored;
    };
    const Case cases[] = {{1022, 1022, true}, {1023, 4, false}, {4, 1023, false}, {0, 4, false}, {1022, 3, true}};
    for (const Case& c : cases) {
        // Emptied for each case, since key 5 is used again and a key that has an entry would be
        // refused whatever its size.
        texture.Reset();
        // At least one pixel even for the width of 0, so the refusal comes from the size and not
        // from an empty buffer.
        std::vector<uint32_t> pixels(size_t(std::max(c.width, 1)) * size_t(std::max(c.height, 1)), 0xFFFFFFFFu);
        EXPECT_EQ(texture.Add(5, c.width, c.height, pixels.data()), c.stored) << c.width << "x" << c.height;
        EXPECT_EQ(texture.GetCellCount(), c.stored ? 1u : 0u);
    }
    // A glyph whose cell is 1023 wide is refused; one of 1022 fits.
    texture.Reset();
    auto wide = MakeFont(0, 1022);  // advance 1021: cell 1022
    auto wider = MakeFont(0, 1023); // advance 1022: cell 1023
    TTGlyph glyph;
    EXPECT_TRUE(wide->GetGlyph('M', glyph));
    EXPECT_FLOAT_EQ(glyph.du * 1024.0f, 1022.0f);
    // The 1022 glyph took the whole texture; without this the next refusal could be blamed on lack
    // of room.
    texture.Reset();
    EXPECT_FALSE(wider->GetGlyph('M', glyph));
    EXPECT_EQ(texture.GetCellCount(), 0u);
}

// Pins down where images land and what surrounds them, then the used marks and the bound target
// across a bind and unbind.
TEST_F(GlyphCache, ShortImagesPackFromTheTopTallOnesFromTheBottomWithEdgeBorders)
{
    TTFontTexture& texture = TTFontTexture::Get();
    // After a reset there is no texture until the first image is added, and until then binding
    // fails.
    EXPECT_FALSE(texture.HasTexture());
    RecordingDrawTarget target;
    EXPECT_FALSE(TTFont::BindSharedGlyphTexture(&target, "CustomGlyph"));
    const uint32_t small[4] = {0x11111111u, 0x22222222u, 0x33333333u, 0x44444444u};
    ASSERT_TRUE(texture.Add(1, 2, 2, small));
    std::vector<uint32_t> tall(3 * 40, 0x55555555u);
    ASSERT_TRUE(texture.Add(2, 3, 40, tall.data()));
    ASSERT_TRUE(texture.Add(3, 2, 2, small));
    float origin[2];
    float size[2];
    struct Case
    {
        uint64_t key;
        float x, y, w, h;
    };
    // The first image takes columns 0 to 3 with its border, so the third starts at 4 and its own
    // texels at 5. The tall one needs 40 rows and a border row below, so it starts at 1024 - 41 =
    // 983.
    const Case cases[] = {{1, 1, 1, 2, 2}, {2, 1, 1024 - 41, 3, 40}, {3, 5, 1, 2, 2}};
    for (const Case& c : cases) {
        ASSERT_TRUE(texture.Lookup(c.key, origin, size)) << c.key;
        EXPECT_FLOAT_EQ(origin[0] * 1024.0f, c.x) << c.key;
        EXPECT_FLOAT_EQ(origin[1] * 1024.0f, c.y) << c.key;
        EXPECT_FLOAT_EQ(size[0] * 1024.0f, c.w) << c.key;
        EXPECT_FLOAT_EQ(size[1] * 1024.0f, c.h) << c.key;
    }
    // The border repeats the edge texels, corners included.
    const std::vector<uint32_t>& px = texture.GetPixels();
    auto at = [&](int x, int y) { return px[size_t(y) * 1024 + size_t(x)]; };
    // A 2 x 2 image becomes 4 x 4, each texel doubled outwards, so filtered sampling at a glyph's
    // edge blends with its own colour and not with a neighbour's.
    const uint32_t expected[4][4] = {{0x11111111u, 0x11111111u, 0x22222222u, 0x22222222u},
                                     {0x11111111u, 0x11111111u, 0x22222222u, 0x22222222u},
                                     {0x33333333u, 0x33333333u, 0x44444444u, 0x44444444u},
                                     {0x33333333u, 0x33333333u, 0x44444444u, 0x44444444u}};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(at(x, y), expected[y][x]) << x << "," << y;
    EXPECT_EQ(at(0, 1023), 0x55555555u);
    // The top right corner of the tall image's border: column 4 follows its columns 1 to 3, and
    // row 982 lies just above its first row. Column 5, checked next, is untouched.
    EXPECT_EQ(at(4, 1023 - 41), 0x55555555u);
    EXPECT_EQ(at(5, 1023), 0u);
    // A key that has an entry is not stored twice; Remove forgets it.
    EXPECT_FALSE(texture.Add(1, 2, 2, small));
    EXPECT_TRUE(texture.Remove(1));
    EXPECT_FALSE(texture.Lookup(1, origin, size));
    EXPECT_FALSE(texture.Remove(1));
    // Binding holds the mutex until the unbind, which clears the used marks.
    ASSERT_TRUE(TTFont::BindSharedGlyphTexture(&target, "CustomGlyph"));
    EXPECT_EQ(texture.GetBoundTarget(), &target);
    EXPECT_TRUE(texture.WasUsedThisFrame(2));
    TTFont::UnbindGlyphTexture(&target);
    EXPECT_FALSE(texture.WasUsedThisFrame(2));
    EXPECT_EQ(texture.GetBoundTarget(), nullptr);
    EXPECT_FALSE(TTFont::BindGlyphTexture(nullptr, "none"));
}

TEST_F(GlyphCache, SharedImagesAreStoredOnceUnderTheirKeys)
{
    Zel::Bitmap image(Zel::Size{6, 5}, Zel::Bitmap::ARGB32);
    ASSERT_NE(image.Pixels(), nullptr);
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 6; ++x)
            image.PutPixel(Zel::Point{x, y}, 0xFF0000FFu, image.Bounds());
    const uint64_t key = TTFont::NewSharedGlyphKey();
    float origin[2];
    float size[2];
    // The first call is made with the texture locked by the caller and the later one without; both
    // must work.
    TTFontTexture::Get().Lock();
    ASSERT_TRUE(TTFont::FindOrAddSharedGlyph(key, image, origin, size));
    TTFontTexture::Get().Unlock();
    EXPECT_FLOAT_EQ(size[0] * 1024.0f, 6.0f);
    EXPECT_FLOAT_EQ(size[1] * 1024.0f, 5.0f);
    // Rounded rather than truncated, since a product that falls just short of a whole number would
    // otherwise name the texel before it.
    const int32_t x = int32_t(std::lround(origin[0] * 1024.0f));
    const int32_t y = int32_t(std::lround(origin[1] * 1024.0f));
    EXPECT_EQ(TTFontTexture::Get().GetPixels()[size_t(y) * 1024 + size_t(x)], 0xFF0000FFu);
    float again[2];
    ASSERT_TRUE(TTFont::FindOrAddSharedGlyph(key, image, again, size));
    EXPECT_EQ(again[0], origin[0]);
    EXPECT_EQ(TTFontTexture::Get().GetCellCount(), 1u);
    Zel::Bitmap empty;
    // The key is new, so nothing can be found under it, and an image without pixels cannot be
    // added either.
    EXPECT_FALSE(TTFont::FindOrAddSharedGlyph(TTFont::NewSharedGlyphKey(), empty, again, size));
}

TEST_F(GlyphCache, ShadowFontsGetADarkHaloAroundTheirCoverage)
{
    // One covered pixel in the middle of a 7 x 7 rendering: (alpha, colour)
    // of the centre, a first-ring and a second-ring neighbour.
    struct Case
    {
        uint32_t flags;
        uint32_t centre, ring1, ring2;
    };
    // The halo is black with only its alpha set, fainter in the second ring than in the first.
    // Dark shadow uses about twice the alpha of plain shadow: 85 and 42 against 42 and 21.
    const Case cases[] = {
        {0, 0xFFFFFFFFu, 0u, 0u},
        {TTFontStyle::kShadow, 0xFFFFFFFFu, 42u << 24, 21u << 24},
        {TTFontStyle::kDarkShadow, 0xFFFFFFFFu, 85u << 24, 42u << 24},
    };
    for (const Case& c : cases) {
        auto font = MakeFont(c.flags);
        Zel::Bitmap bitmap(Zel::Size{7, 7}, Zel::Bitmap::ARGB32);
        // The background is opaque black, yet a plain font must turn it into 0: coverage is read
        // from the colour, not from the alpha that came in.
        for (int32_t y = 0; y < 7; ++y)
            for (int32_t x = 0; x < 7; ++x)
                bitmap.PutPixel(Zel::Point{x, y}, x == 3 && y == 3 ? 0xFFFFFFFFu : 0xFF000000u, bitmap.Bounds());
        font->ProcessGlyphBitmap(bitmap, bitmap.Bounds(), 'A');
        auto word = [&](int x, int y) {
            uint32_t v;
            std::memcpy(&v, bitmap.Row(y) + x * 4, 4);
            return v;
        };
        EXPECT_EQ(word(3, 3), c.centre) << c.flags;
        // Both neighbours lie on the diagonal, one and two steps from the centre at (3, 3). The
        // corner (0, 0) is three steps away, beyond the halo, and must stay empty.
        EXPECT_EQ(word(4, 2), c.ring1) << c.flags;
        EXPECT_EQ(word(5, 1), c.ring2) << c.flags;
        EXPECT_EQ(word(0, 0), 0u) << c.flags;
    }
    // Rendered through the lookup, a shadow glyph's cell has dark texels
    // left of the glyph (the 2 pixels of room at its start).
    auto shadow = MakeFont(TTFontStyle::kShadow);
    TTGlyph glyph;
    ASSERT_TRUE(shadow->GetGlyph('A', glyph));
    const int32_t x0 = int32_t(std::lround(glyph.u * 1024.0f));
    const int32_t y0 = int32_t(std::lround(glyph.v * 1024.0f));
    // The solid block starts in row 2 and, after the 2 pixels of room, in column 2. So (1, 4) lies
    // in the halo only, and (4, 4) within the glyph.
    const uint32_t left = TTFontTexture::Get().GetPixels()[size_t(y0 + 4) * 1024 + size_t(x0 + 1)];
    const uint32_t inside = TTFontTexture::Get().GetPixels()[size_t(y0 + 4) * 1024 + size_t(x0 + 4)];
    EXPECT_GT(left >> 24, 0u);
    EXPECT_EQ(left & 0x00FFFFFFu, 0u);
    EXPECT_EQ(inside, 0xFFFFFFFFu);
}

// Text drawn with a real face into an off-screen picture: every recorded glyph
// quad is sampled from the shared texture, the picture is written as TGA and
// read back, and the glyphs' coverage is there.
TEST(GlyphCacheDump, TextDrawnOffScreenAndDumpedAsTGAShowsItsGlyphs)
{
    // This test has no fixture, so it empties the shared texture itself, here and at its end.
    TTFontTexture::Get().Reset();
    TTFont font;
    ASSERT_TRUE(font.Init("Arial", 16, 0, 0, 1));
    RecordingDrawTarget target(600, 120);
    DisplayInterface display;
    display.Begin(0, 0, target.GetWidth(), target.GetHeight(), &target);
    TTFontPath path(&display, &font);
    path.DrawString(10, 60, "Vosk HUD", true);
    display.End();

    const int32_t W = 600;
    const int32_t H = 120;
    Zel::Bitmap picture(Zel::Size{W, H}, Zel::Bitmap::ARGB32);
    for (int32_t y = 0; y < H; ++y)
        std::memset(picture.Row(y), 0, size_t(W) * 4u);
    const std::vector<uint32_t>& texels = TTFontTexture::Get().GetPixels();
    ASSERT_FALSE(texels.empty());
    size_t quads = 0;
    for (const auto& call : target.calls) {
        if (!call.atlasBound)
            continue;
        // Four vertices make a quad, and the first and third are opposite corners, enough to give
        // both the rectangle and its texture coordinates.
        for (size_t q = 0; q + 3 < call.vertices.size(); q += 4) {
            const UIVertex& a = call.vertices[q];
            const UIVertex& c = call.vertices[q + 2];
            ++quads;
            for (int32_t y = int32_t(a.y); y < int32_t(c.y); ++y)
                for (int32_t x = int32_t(a.x); x < int32_t(c.x); ++x) {
                    if (x < 0 || y < 0 || x >= W || y >= H)
                        continue;
                    // The half samples at the pixel's centre: in a quad 10 pixels wide the first
                    // pixel reads 5% of the way across, not on the edge.
                    const float u = a.u + (c.u - a.u) * (float(x - a.x) + 0.5f) / (c.x - a.x);
                    const float v = a.v + (c.v - a.v) * (float(y - a.y) + 0.5f) / (c.y - a.y);
                    // A coordinate of exactly 1.0 would give 1024, one past the last texel.
                    const int32_t tx = std::clamp(int32_t(u * 1024.0f), 0, 1023);
                    const int32_t ty = std::clamp(int32_t(v * 1024.0f), 0, 1023);
                    const uint32_t texel = texels[size_t(ty) * 1024 + size_t(tx)];
                    // Empty texels are skipped because neighbouring quads can overlap, and a later
                    // glyph's blank margin would wipe out ink already copied.
                    if (texel >> 24)
                        std::memcpy(picture.Row(y) + x * 4, &texel, 4);
                }
        }
    }
    EXPECT_EQ(quads, 7u); // "Vosk HUD" less its space
    Zel::IOSlaveMemoryDynamic sink;
    ASSERT_TRUE(Zel::ImageFile::Save(picture, sink, "dump.tga"));
    Zel::MemoryBuffer buffer;
    ASSERT_TRUE(buffer.Wrap(sink.Data(), sink.GetSize()));
    Zel::Bitmap loaded;
    ASSERT_TRUE(Zel::ImageFile::LoadFromMemory(loaded, buffer, "dump.tga"));
    ASSERT_EQ(loaded.Width(), W);
    ASSERT_EQ(loaded.Height(), H);
    // Inked columns form several separate runs (one per glyph, roughly).
    int32_t runs = 0;
    bool inRun = false;
    uint32_t inked = 0;
    // A run is a stretch of columns with ink between blank ones. Ink is judged by alpha, so this
    // also shows that the alpha channel survived the TGA round trip.
    for (int32_t x = 0; x < W; ++x) {
        bool any = false;
        for (int32_t y = 0; y < H; ++y)
            if (loaded.GetPixel(Zel::Point{x, y}) >> 24) {
                any = true;
                ++inked;
            }
        if (any && !inRun)
            ++runs;
        inRun = any;
    }
    // Fewer than the seven glyphs, since neighbours that touch merge into one run.
    EXPECT_GE(runs, 5);
    EXPECT_GT(inked, 150u);
    TTFontTexture::Get().Reset();
}

} // namespace
