// The picture target: interface geometry rasterised into an RGB picture, by
// pixel centres, with the glyph atlas sampled and alpha blended over it.

#include "ElementTestSupport.h"

#include "draw/DisplayInterface.h"
#include "draw/DrawTarget2DImage.h"
#include "fonts/TTFont.h"
#include "fonts/TTFontTexture.h"
#include "text/TTFontPath.h"
#include "TestSupport.h"
#include "storage/HolvarAssetAccessorFolder.h"
#include "textures/HolvarTextureResource.h"
#include "textures/TextureFile.h"
#include "ui/TextureGroup.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using uitest::FixedFaces;

constexpr int32_t kWidth = 64, kHeight = 48;

struct Picture
{
    explicit Picture(uint8_t grey = 0) : rgb(size_t(kWidth) * kHeight * 3, grey) {}
    std::array<int, 3> At(int32_t x, int32_t y) const
    {
        const size_t i = (size_t(y) * kWidth + size_t(x)) * 3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
    std::vector<uint8_t> rgb;
};

UIVertex V(float x, float y, uint32_t colour, float u = 0.0f, float v = 0.0f)
{
    return UIVertex{x, y, 0.0f, colour, u, v};
}

class DrawTarget2DImageTest : public ::testing::Test
{
protected:
    void SetUp() override { TTFontTexture::Get().Reset(); }
    void TearDown() override { TTFontTexture::Get().Reset(); }
};

TEST_F(DrawTarget2DImageTest, ARectangleCoversThePixelsWhoseCentresItHoldsOnce)
{
    // Half-transparent red over mid grey: a pixel blended twice (the quad's
    // shared diagonal) would come out redder than one blended once.
    Picture picture(100);
    DrawTarget2DImage target(picture.rgb.data(), kWidth, kHeight);
    auto display = std::make_unique<DisplayInterface>();
    display->Begin(0, 0, kWidth, kHeight, &target);
    display->FillRectPixels(10, 10, 20, 20, 1.0f, 0.0f, 0.0f, 0.5f);
    display->End();

    struct Case
    {
        int32_t x, y;
        bool inside;
    };
    const Case cases[] = {
        {10, 10, true}, {19, 19, true}, {15, 15, true}, {12, 17, true}, {17, 12, true}, // the diagonal's pixels too
        {9, 15, false}, {20, 15, false}, {15, 9, false}, {15, 20, false}, {20, 20, false},
    };
    for (const Case& c : cases) {
        const std::array<int, 3> expected = c.inside ? std::array<int, 3>{178, 50, 50} : std::array<int, 3>{100, 100, 100};
        const std::array<int, 3> got = picture.At(c.x, c.y);
        for (int channel = 0; channel < 3; ++channel)
            EXPECT_NEAR(got[size_t(channel)], expected[size_t(channel)], 1) << "pixel " << c.x << "," << c.y;
    }
    EXPECT_EQ(target.GetPixelsWritten(), 100u);
}

TEST_F(DrawTarget2DImageTest, ColoursBlendAcrossATriangleAndAlphaZeroLeavesThePicture)
{
    Picture picture(0);
    DrawTarget2DImage target(picture.rgb.data(), kWidth, kHeight);
    // Colours pack red in the low byte: a left edge of opaque red, a right edge of opaque blue.
    const UIVertex quad[4] = {V(0, 0, 0xFF0000FFu), V(40, 0, 0xFFFF0000u), V(40, 10, 0xFFFF0000u),
                              V(0, 10, 0xFF0000FFu)};
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    target.DrawIndexed(nullptr, quad, 4, indices, 6);
    const std::array<int, 3> left = picture.At(0, 5), middle = picture.At(20, 5), right = picture.At(39, 5);
    EXPECT_GT(left[0], 245);
    EXPECT_LT(left[2], 10);
    EXPECT_NEAR(middle[0], 124, 4);
    EXPECT_NEAR(middle[2], 130, 4);
    EXPECT_LT(right[0], 10);
    EXPECT_GT(right[2], 245);

    // A clear triangle writes nothing.
    Picture untouched(77);
    DrawTarget2DImage clear(untouched.rgb.data(), kWidth, kHeight);
    const UIVertex ghost[3] = {V(0, 0, 0x00FFFFFFu), V(30, 0, 0x00FFFFFFu), V(0, 30, 0x00FFFFFFu)};
    clear.DrawIndexed(nullptr, ghost, 3, indices, 3);
    EXPECT_EQ(clear.GetPixelsWritten(), 0u);
    EXPECT_EQ(untouched.At(5, 5), (std::array<int, 3>{77, 77, 77}));
}

TEST_F(DrawTarget2DImageTest, GeometryOffThePictureOrNamingNoVertexIsLeftOut)
{
    Picture picture(0);
    DrawTarget2DImage target(picture.rgb.data(), kWidth, kHeight);
    const uint32_t white = 0xFFFFFFFFu;
    struct Case
    {
        const char* what;
        std::array<UIVertex, 3> triangle;
        std::array<uint16_t, 3> indices;
        uint64_t pixels; // written by this case
    };
    const Case cases[] = {
        {"far past every edge", {V(-1e6f, -1e6f, white), V(3e6f, -1e6f, white), V(-1e6f, 3e6f, white)}, {0, 1, 2},
         uint64_t(kWidth) * kHeight},
        {"wholly left of the picture", {V(-50, 0, white), V(-10, 0, white), V(-50, 40, white)}, {0, 1, 2}, 0},
        {"an index past the vertices", {V(0, 0, white), V(40, 0, white), V(0, 40, white)}, {0, 1, 7}, 0},
        {"no area", {V(0, 0, white), V(10, 10, white), V(20, 20, white)}, {0, 1, 2}, 0},
        {"not a number", {V(0, 0, white), V(std::nanf(""), 0, white), V(0, 40, white)}, {0, 1, 2}, 0},
    };
    uint64_t before = 0;
    for (const Case& c : cases) {
        target.DrawIndexed(nullptr, c.triangle.data(), 3, c.indices.data(), 3);
        EXPECT_EQ(target.GetPixelsWritten() - before, c.pixels) << c.what;
        before = target.GetPixelsWritten();
    }
    // A target without pixels draws nothing and has no size.
    DrawTarget2DImage none(nullptr, kWidth, kHeight);
    EXPECT_EQ(none.GetWidth(), 0);
    const Case& all = cases[0];
    none.DrawIndexed(nullptr, all.triangle.data(), 3, all.indices.data(), 3);
    EXPECT_EQ(none.GetPixelsWritten(), 0u);
}

TEST_F(DrawTarget2DImageTest, TextShowsTheAtlasGlyphsInItsColourAndSolidShapesTheWhiteCell)
{
    // Fixed faces: every glyph is a filled block from row 1 to the ascent, 5 wide.
    FixedFaces faces;
    TTFont font;
    ASSERT_TRUE(font.Init("Fixed", 12, 0, 0, 1));
    Picture picture(0);
    DrawTarget2DImage target(picture.rgb.data(), kWidth, kHeight);
    auto display = std::make_unique<DisplayInterface>();
    display->Begin(0, 0, kWidth, kHeight, &target);
    display->FillRectPixels(0, 30, 8, 40, 0.0f, 1.0f, 0.0f, 1.0f);
    {
        TTFontPath path(display.get(), &font, 1.0f, 1.0f, 0.0f, 1.0f);
        display->PushState();
        display->Translate(20, 5);
        display->Scale(1.0f / 3.0f, 1.0f / 3.0f);
        path.DrawString(0, 0, "II", false);
        display->PopState();
    }
    display->End();
    EXPECT_EQ(TTFontTexture::Get().GetBoundTarget(), nullptr) << "the atlas was given back";

    // The solid rectangle in green, through the atlas's white cell.
    EXPECT_EQ(picture.At(4, 35), (std::array<int, 3>{0, 255, 0}));
    // The two glyph blocks in yellow, the gap between them dark.
    int yellow = 0;
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 18; x < 40; ++x)
            if (picture.At(x, y) == std::array<int, 3>{255, 255, 0})
                ++yellow;
    EXPECT_GE(yellow, 2 * 5 * 6);
    EXPECT_EQ(picture.At(19, 12), (std::array<int, 3>{0, 0, 0})) << "left of the first glyph";
    EXPECT_EQ(picture.At(60, 12), (std::array<int, 3>{0, 0, 0})) << "right of the text";
}

// Text drawn through a display that a shape left in solid mode shows the
// same glyphs as through a textured one, not one white-cell box a word, and
// the display gets its solid mode back; for each way text is drawn.
TEST_F(DrawTarget2DImageTest, TextDrawnAfterASolidShapeShowsItsGlyphsAndGivesTheModeBack)
{
    FixedFaces faces;
    TTFont font;
    ASSERT_TRUE(font.Init("Fixed", 12, 0, 0, 1));
    struct Case
    {
        const char* name;
        std::function<void(TTFontPath&)> draw;
    };
    const Case cases[] = {
        {"DrawString", [](TTFontPath& path) { path.DrawString(0, 0, "II I", false); }},
        {"DrawStringColClip",
         [](TTFontPath& path) {
             path.DrawStringColClip(0, 0, "II I", 1000.0, nullptr, nullptr, false, -1, -1, false, false);
         }},
        {"AddChar",
         [](TTFontPath& path) {
             path.BeginChars();
             double pen = 0.0;
             for (const char c : std::string("II I"))
                 pen += path.AddChar(float(pen), 18.0f, uint32_t(c), false);
             path.EndChars();
         }},
    };
    for (const Case& c : cases) {
        // solid: a shape was drawn in solid mode just before and left it on.
        auto draw = [&](bool solid, bool& solidAfter) {
            Picture picture(0);
            DrawTarget2DImage target(picture.rgb.data(), kWidth, kHeight);
            DisplayInterface display;
            display.Begin(0, 0, kWidth, kHeight, &target);
            if (solid) {
                display.SetTextureMode(false);
                display.AddVertex(0, 40, 0, 0, 0.0f, 1.0f, 0.0f, 1.0f);
                display.AddVertex(8, 40, 1, 0, 0.0f, 1.0f, 0.0f, 1.0f);
                display.AddVertex(8, 48, 1, 1, 0.0f, 1.0f, 0.0f, 1.0f);
                display.AddVertex(0, 48, 0, 1, 0.0f, 1.0f, 0.0f, 1.0f);
                display.FlushPolygon(true);
            }
            TTFontPath path(&display, &font, 1.0f, 1.0f, 0.0f, 1.0f);
            display.PushState();
            display.Translate(10, 5);
            display.Scale(1.0f / 3.0f, 1.0f / 3.0f);
            c.draw(path);
            display.PopState();
            solidAfter = display.IsSolidMode();
            display.SetTextureMode(true);
            TTFontTexture::Get().Unbind(&target);
            display.End();
            return picture;
        };
        bool solidAfter = false;
        const Picture textured = draw(false, solidAfter);
        EXPECT_FALSE(solidAfter) << c.name;
        const Picture afterShape = draw(true, solidAfter);
        EXPECT_TRUE(solidAfter) << c.name << ": the solid mode is given back";
        int yellow = 0, differ = 0;
        for (int32_t y = 0; y < 40; ++y)
            for (int32_t x = 0; x < kWidth; ++x) {
                const std::array<int, 3> pixel = afterShape.At(x, y);
                differ += pixel != textured.At(x, y) ? 1 : 0;
                yellow += pixel == std::array<int, 3>{255, 255, 0} ? 1 : 0;
            }
        EXPECT_EQ(differ, 0) << c.name << ": pixels unlike the textured display's";
        // Three blocks of at least 5 x 6 pixels, well short of three whole 6 x 12 cells.
        EXPECT_GE(yellow, 3 * 5 * 6) << c.name;
        EXPECT_LT(yellow, 3 * 6 * 11) << c.name << ": the cells are not filled";
        EXPECT_EQ(afterShape.At(4, 44), (std::array<int, 3>{0, 255, 0})) << c.name;
    }
}

} // namespace

namespace {

// The four texels of the skins below, 0xAARRGGBB, rows top down.
constexpr uint32_t kTexels[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A 2 by 2 TGA of the texels: 32 bits, stored bottom row first.
std::vector<uint8_t> Tga()
{
    std::vector<uint8_t> tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 32, 8};
    for (int row : {1, 0})
        for (int col = 0; col < 2; ++col) {
            const uint32_t t = kTexels[row * 2 + col];
            for (int shift : {0, 8, 16, 24})
                tga.push_back(uint8_t(t >> shift));
        }
    return tga;
}

// A compiled 2 by 2 texture of the texels (blue, green, red, alpha a texel) in the given format.
std::vector<uint8_t> Texture(uint32_t format)
{
    texturefile::TextureImage image = texturefile::MakeTextureImage(6, format, 2, 2, 1);
    if (format == texturefile::kFormatRGBA) {
        image.images[0].clear();
        for (uint32_t t : kTexels)
            for (int shift : {0, 8, 16, 24})
                image.images[0].push_back(uint8_t(t >> shift));
    }
    return texturefile::WriteTextureFile(image);
}

// The 2 by 2 corner of one block-compressed block: red and blue, then the
// two colours a third and two thirds of the way from red to blue.
constexpr uint32_t kBlockTexels[4] = {0xFFFF0000u, 0xFF0000FFu, 0xFFAA0055u, 0xFF5500AAu};
std::vector<uint8_t> BlockTexture()
{
    texturefile::TextureImage image;
    image.width = image.height = 2;
    image.mipCount = 1;
    image.format = texturefile::kFormatDXT1;
    image.images.push_back({0x00, 0xF8, 0x1F, 0x00, 0x04, 0x0E, 0x00, 0x00});
    return texturefile::WriteTextureFile(image);
}

} // namespace

// A skin bound into the picture target is its entry's file read into
// memory: a plain picture decoded, a compiled texture taken at full size (its
// compressed blocks decoded). A quad over it shows each texel (nearest) times the
// vertex colour; after the reset the same quad is untextured again. What
// cannot be read binds nothing and says so.
TEST_F(DrawTarget2DImageTest, ASkinBindsItsPictureFileAndQuadsShowItsTexels)
{
    vosktest::TempFolder folder{"vosk-ui-skins"};
    ASSERT_FALSE(folder.Path().empty());
    WriteFile(folder / "skin.tga", Tga());
    WriteFile(folder / "skin.texture", Texture(texturefile::kFormatRGBA));
    WriteFile(folder / "packed.texture", BlockTexture());
    std::vector<uint8_t> cut = BlockTexture();
    cut.pop_back();
    WriteFile(folder / "cut.texture", cut);
    auto accessor = CXAutoReference<HolvarAssetAccessor>::Adopt(
        new HolvarAssetAccessorFolder(CXString(folder.Path().c_str()), CXString("fixture")));
    DrawTarget2DImage::ForgetPictures();

    struct Case
    {
        const char* file;
        bool binds;
        const uint32_t* texels;
    };
    const Case cases[] = {{"skin.tga", true, kTexels},          {"skin.texture", true, kTexels},
                          {"packed.texture", true, kBlockTexels}, {"cut.texture", false, nullptr},
                          {"missing.texture", false, nullptr},    {"missing.tga", false, nullptr},
                          {nullptr, false, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file ? c.file : "an empty slot");
        TextureGroup skin(CXString("skin"), nullptr);
        if (c.file)
            skin.SetEntryFromFile(0, accessor.Get(), CXString(c.file));
        if (HolvarTextureResource* resource = skin.GetEntry(0, false).GetTextureResource())
            resource->SetSource(accessor.Get(), CXString(c.file), HolvarTextureResource::IsPlainPictureName(c.file));
        Picture picture(100);
        DrawTarget2DImage target(picture.rgb.data(), kWidth, kHeight);
        int32_t width = -1, height = -1;
        EXPECT_EQ(target.BindSkin(skin, 0, &width, &height), c.binds);
        EXPECT_EQ(width, c.binds ? 2 : 0);
        EXPECT_EQ(height, c.binds ? 2 : 0);
        if (!c.binds)
            continue;
        // A white quad from (10, 10) to (30, 30), half grey in the second run.
        for (uint32_t colour : {0xFFFFFFFFu, 0xFF808080u}) {
            const UIVertex quad[4] = {V(10, 10, colour, 0, 0), V(30, 10, colour, 1, 0), V(30, 30, colour, 1, 1),
                                      V(10, 30, colour, 0, 1)};
            const uint16_t fan[6] = {0, 1, 2, 0, 2, 3};
            target.DrawIndexed(nullptr, quad, 4, fan, 6);
            const float shade = float(colour & 0xFF) / 255.0f;
            const int32_t at[4][2] = {{12, 12}, {28, 12}, {12, 28}, {28, 28}};
            for (int i = 0; i < 4; ++i) {
                const uint32_t t = c.texels[i];
                const std::array<int, 3> got = picture.At(at[i][0], at[i][1]);
                EXPECT_NEAR(got[0], int((t >> 16) & 0xFF) * shade, 1) << i;
                EXPECT_NEAR(got[1], int((t >> 8) & 0xFF) * shade, 1) << i;
                EXPECT_NEAR(got[2], int(t & 0xFF) * shade, 1) << i;
            }
        }
        target.ResetSkin(skin);
        const UIVertex flat[4] = {V(40, 10, 0xFF0000FFu, 0, 0), V(50, 10, 0xFF0000FFu, 1, 0),
                                  V(50, 20, 0xFF0000FFu, 1, 1), V(40, 20, 0xFF0000FFu, 0, 1)};
        const uint16_t fan[6] = {0, 1, 2, 0, 2, 3};
        target.DrawIndexed(nullptr, flat, 4, fan, 6);
        EXPECT_EQ(picture.At(45, 15), (std::array<int, 3>{255, 0, 0})) << "untextured after the reset";
    }
    DrawTarget2DImage::ForgetPictures();
}

// A picture in memory (a rendered preview's) drawn over a quad: each texel
// where its quarter of the quad lies, the texture coordinates as given (here
// flipped upside down), tinted by the colour; the texels are the target's own
// copy. Out of range sizes and a target that cannot show pictures draw nothing.
TEST_F(DrawTarget2DImageTest, APictureInMemoryDrawsOverAQuadWithItsTextureCoordinates)
{
    Picture picture(100);
    DrawTarget2DImage target(picture.rgb.data(), kWidth, kHeight);
    auto display = std::make_unique<DisplayInterface>();
    display->Begin(0, 0, kWidth, kHeight, &target);
    std::vector<uint32_t> texels(std::begin(kTexels), std::end(kTexels));
    const float x[4] = {10, 30, 30, 10}, y[4] = {10, 10, 30, 30};
    const float u[4] = {0, 1, 1, 0}, v[4] = {1, 1, 0, 0};
    const float white[4] = {1, 1, 1, 1};
    ASSERT_TRUE(display->DrawPictureQuad(texels.data(), 2, 2, x, y, u, v, white));
    texels.assign(4, 0u);
    // Upside down: the picture's bottom row at the top.
    const int32_t at[4][2] = {{12, 28}, {28, 28}, {12, 12}, {28, 12}};
    for (int i = 0; i < 4; ++i) {
        const uint32_t t = kTexels[i];
        EXPECT_EQ(picture.At(at[i][0], at[i][1]),
                  (std::array<int, 3>{int((t >> 16) & 0xFF), int((t >> 8) & 0xFF), int(t & 0xFF)}))
            << i;
    }
    // Half the colour, the same quad at the right: texels at half strength.
    const float x2[4] = {40, 60, 60, 40};
    const float half[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    std::vector<uint32_t> again(std::begin(kTexels), std::end(kTexels));
    ASSERT_TRUE(display->DrawPictureQuad(again.data(), 2, 2, x2, y, u, v, half));
    EXPECT_NEAR(picture.At(42, 28)[0], 128, 1);
    EXPECT_NEAR(picture.At(42, 28)[1], 0, 1);
    // A flat quad after it is untextured again.
    display->FillRectPixels(2, 34, 8, 44, 0.0f, 0.0f, 1.0f, 1.0f);
    EXPECT_EQ(picture.At(5, 40), (std::array<int, 3>{0, 0, 255}));

    const struct
    {
        const char* name;
        const uint32_t* texels;
        int32_t width, height;
    } refused[] = {{"no texels", nullptr, 2, 2}, {"no width", again.data(), 0, 2}, {"too tall", again.data(), 1, 9000}};
    for (const auto& c : refused) {
        const std::array<int, 3> before = picture.At(48, 40);
        const float fx[4] = {44, 54, 54, 44}, fy[4] = {34, 34, 44, 44};
        EXPECT_FALSE(display->DrawPictureQuad(c.texels, c.width, c.height, fx, fy, u, v, white)) << c.name;
        EXPECT_EQ(picture.At(48, 40), before) << c.name;
    }
    display->End();
}
