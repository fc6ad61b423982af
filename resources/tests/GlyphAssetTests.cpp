/*
 * Checks how CustomGlyphs finds, queues and lists glyphs for asset pictures. The fixture writes
 * one TGA to a temporary folder, opens an accessor on it and registers a picture source that
 * counts its calls, so a test can tell a fresh load from an answer out of the list. Background
 * requests only queue until Update runs, while the other requests load before they return. The
 * picture source is registered globally, so TearDown has to take it away again.
 */
#include "FakeRenderClient.h"
#include "TestSupport.h"
#include "storage/HolvarAssetAccessorFolder.h"
#include "textures/TextureCache.h"
#include "ui/CustomGlyphs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace restest;

namespace {

// Asset pictures from one folder: "pic.tga" for every asset but 404.
class FolderPictures : public GlyphPictureSource
{
public:
    explicit FolderPictures(HolvarAssetAccessor* accessor) : m_accessor(accessor) {}
    bool FindAssetPicture(const KUID& kuid, int32_t size, CXAutoReference<HolvarAssetAccessor>& accessor,
                          CXString& fileName) override
    {
        // Counted before the refusal below, so asking for a missing picture shows up here as well.
        ++asked;
        lastSize = size;
        if (kuid.contentId == 404)
            return false;
        accessor = CXAutoReference<HolvarAssetAccessor>::Share(m_accessor);
        fileName = CXString("pic.tga");
        return true;
    }
    int asked = 0;
    int32_t lastSize = 0;

private:
    // Not owned: the fixture's reference keeps the accessor alive while this source is in use.
    HolvarAssetAccessor* m_accessor;
};

class AssetGlyphs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(m_temp / "asset");
        // A 16 x 16 32-bit TGA.
        std::vector<uint8_t> tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16, 0, 16, 0, 32, 0x28};
        // The 18 header bytes are followed by 16 * 16 * 4 = 1024 bytes of 0xFF, which makes a file
        // of 1042 bytes.
        tga.resize(tga.size() + 16 * 16 * 4, 0xFF);
        std::ofstream(m_temp / "asset/pic.tga", std::ios::binary)
            .write(reinterpret_cast<const char*>(tga.data()), std::streamsize(tga.size()));
        m_accessor = CXAutoReference<HolvarAssetAccessor>::Adopt(
            new HolvarAssetAccessorFolder(CXString((m_temp / "asset").c_str()), CXString("")));
        m_pictures = std::make_unique<FolderPictures>(m_accessor.Get());
        CustomGlyphs::SetPictureSource(m_pictures.get());
    }
    void TearDown() override
    {
        // The glyphs go first, while the source and the render client still exist. The source must
        // be unregistered before the fixture destroys m_pictures, or CustomGlyphs would keep a
        // dangling pointer into the next test.
        m_glyphs.Clear();
        CustomGlyphs::SetPictureSource(nullptr);
        TextureCache::Clear();
    }

    // The order of these members matters, since they are destroyed from the last to the first: the
    // glyphs go before the client they use, and the accessor before the folder it reads.
    vosktest::TempFolder m_temp{"vosk-glyphs"};
    CXAutoReference<HolvarAssetAccessor> m_accessor;
    std::unique_ptr<FolderPictures> m_pictures;
    FakeRenderClient m_client;
    CustomGlyphs m_glyphs;
};

} // namespace

// The three equal requests leave one queue entry. The size is part of a glyph's identity, so
// asking for 32 after 64 loads the same picture again as a second glyph.
TEST_F(AssetGlyphs, ABackgroundRequestQueuesOnceAndTheNextUpdateLoadsIt)
{
    const KUID asset(600, 7, 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(m_glyphs.GetGlyphForAsset(asset, CustomGlyphs::kLoadInBackground, 64));
    EXPECT_EQ(m_glyphs.GetPendingCount(), 1u);
    EXPECT_EQ(m_pictures->asked, 0) << "nothing asked on the drawing thread";
    m_glyphs.Update();
    EXPECT_EQ(m_glyphs.GetPendingCount(), 0u);
    EXPECT_EQ(m_pictures->asked, 1);
    EXPECT_EQ(m_pictures->lastSize, 64);
    CXAutoReference<CustomGlyph> glyph = m_glyphs.GetGlyphForAsset(asset, CustomGlyphs::kLoadInBackground, 64);
    ASSERT_TRUE(glyph);
    EXPECT_EQ(glyph->width, 16);
    EXPECT_TRUE(glyph->m_image) << "16 x 16 waits for the atlas";
    EXPECT_STREQ(glyph->label.Text(), CXString::Format("asset: %s", asset.ToString().Text()).Text());
    CXAutoReference<CustomGlyph> other = m_glyphs.GetGlyphForAsset(asset, 0, 32);
    EXPECT_TRUE(other) << "without the flag the picture loads at once";
    EXPECT_NE(other.Get(), glyph.Get()) << "another size is another glyph";
    EXPECT_EQ(m_pictures->lastSize, 32);
}

// Seven queued requests become five glyphs and two still pending after the first Update, and the
// second Update finishes them.
TEST_F(AssetGlyphs, AtMostFivePicturesLoadPerUpdate)
{
    for (int32_t i = 0; i < 7; ++i)
        m_glyphs.GetGlyphForAsset(KUID(600, i, 0), CustomGlyphs::kLoadInBackground, 64);
    m_glyphs.Update();
    EXPECT_EQ(m_glyphs.GetPendingCount(), 2u);
    EXPECT_EQ(m_glyphs.GetGlyphCount(), 5u);
    m_glyphs.Update();
    EXPECT_EQ(m_glyphs.GetGlyphCount(), 7u);
}

// The first request asks the source and is refused. The second gets its empty answer from the
// list, so asked stays at 1. A null kuid gives no glyph either.
TEST_F(AssetGlyphs, AMissingPictureStaysListedWithoutContentAndIsNotAskedAgain)
{
    const KUID missing(600, 404, 0);
    EXPECT_FALSE(m_glyphs.GetGlyphForAsset(missing, 0, 64));
    EXPECT_FALSE(m_glyphs.GetGlyphForAsset(missing, 0, 64));
    EXPECT_EQ(m_pictures->asked, 1);
    EXPECT_FALSE(m_glyphs.GetGlyphForAsset(KUID::Null(), 0, 64));
}

// A name in the "<kuid:...>" form goes to the picture source instead of being opened as a file,
// and a version left out reads as 0.
TEST_F(AssetGlyphs, KuidNamesTakeTheAssetPathInAnyCase)
{
    CXAutoReference<CustomGlyph> glyph = m_glyphs.GetGlyph(m_accessor.Get(), CXString("<KUID:600:9>"), 64);
    ASSERT_TRUE(glyph);
    EXPECT_EQ(glyph->kuid, KUID(600, 9, 0));
    // Without an accessor only what is listed already is served.
    EXPECT_EQ(m_glyphs.GetGlyph(nullptr, CXString("<kuid:600:9>"), 64).Get(), glyph.Get());
    // Neither of these two lookups may reach the source, so the count below still stands at the
    // one load made for 600:9.
    EXPECT_FALSE(m_glyphs.GetGlyph(nullptr, CXString("<kuid:600:10>"), 64));
    EXPECT_FALSE(m_glyphs.GetGlyph(nullptr, CXString("pic.tga"), 64));
    EXPECT_EQ(m_pictures->asked, 1);
    // A picture by file name.
    CXAutoReference<CustomGlyph> byFile = m_glyphs.GetGlyph(m_accessor.Get(), CXString("pic.tga"), 0);
    ASSERT_TRUE(byFile);
    EXPECT_EQ(m_glyphs.GetGlyph(m_accessor.Get(), CXString("pic.tga"), 0).Get(), byFile.Get());
    EXPECT_FALSE(m_glyphs.GetGlyph(m_accessor.Get(), CXString("none.tga"), 0));
}
