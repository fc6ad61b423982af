/*
 * Checks how texture handles count and own their resources, how a texture group fills, binds and
 * clears its entries, and how the glyph list turns pictures into textures or atlas cells. The
 * tests share a fixture that empties the static texture cache and installs a glyph list of its
 * own, then undoes both. Loads and drawn components land in a fake render client, and the tests
 * read pixels, vertices and handles back from its records. Small pictures need an atlas set before
 * they can be drawn; large ones carry their own texture.
 */
#include "AssetFolder.h"
#include "BitmapTestSupport.h"
#include "FakeRenderClient.h"
#include "TestSupport.h"
#include "image/ZelBitmap.h"
#include "storage/HolvarAssetAccessorFolder.h"
#include "textures/HolvarTextureResource.h"
#include "textures/TextureCache.h"
#include "textures/TextureFile.h"
#include "ui/CustomGlyphs.h"
#include "ui/TextureGroup.h"
#include "ui/UIDrawBatch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <fstream>

using namespace restest;

namespace {

// Says when it goes.
class WatchedResource : public HolvarTextureResource
{
public:
    // The flag is borrowed and written by the destructor, so it must outlive the resource. It is
    // not reset here; callers start it at false.
    explicit WatchedResource(bool* gone) : m_gone(gone) {}
    ~WatchedResource() override { *m_gone = true; }

private:
    bool* m_gone;
};

class Groups : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The cache is static, so a texture left by an earlier test could answer a request that
        // should reach the client.
        TextureCache::Clear();
        CustomGlyphs::Install(&m_glyphs);
    }
    void TearDown() override
    {
        // Empties the list while it is still the installed one, then uninstalls it before the
        // fixture destroys m_glyphs, so the static pointer does not outlive its target.
        m_glyphs.Clear();
        CustomGlyphs::Install(nullptr);
        TextureCache::Clear();
    }

    AssetFolder m_folder{"vosk-groups"};
    // Bound to what m_folder returns, so m_folder has to be declared first.
    const CXAutoReference<HolvarAssetAccessor>& m_accessor = m_folder.Reference();
    FakeRenderClient m_client;
    CustomGlyphs m_glyphs;
};

} // namespace

TEST_F(Groups, AnOwnedResourceOutlivesItsOwnerWhileACopyStillUsesIt)
{
    bool gone = false;
    auto* resource = new WatchedResource(&gone);
    // On the heap so that the owner can end while the copy is still in scope.
    auto* owner = new ResourceHandle(SpecHandle(), resource, true);
    EXPECT_EQ(resource->GetUseCount(), 1);
    ResourceHandle copy = *owner;
    EXPECT_FALSE(copy.IsOwned()) << "a copy never owns";
    EXPECT_EQ(resource->GetUseCount(), 2);
    delete owner;
    EXPECT_FALSE(gone) << "the copy still points at it";
    EXPECT_EQ(copy.GetResource(), resource);
    // The copy is no owner, yet its leaving deletes the resource: the uses went 1, 2, 1 and now 0,
    // and an owner had once held it.
    copy.Destroy();
    EXPECT_TRUE(gone) << "the last use of an owned resource deletes it";

    bool kept = false;
    auto* unowned = new WatchedResource(&kept);
    {
        // Neither handle owns, so leaving the scope takes the uses from 2 to 0 without a delete,
        // and the test has to delete the resource itself.
        ResourceHandle a(SpecHandle(), unowned, false);
        ResourceHandle b = a;
        EXPECT_EQ(unowned->GetUseCount(), 2);
    }
    EXPECT_FALSE(kept) << "nobody owned it";
    EXPECT_EQ(unowned->GetUseCount(), 0);
    delete unowned;
}

TEST_F(Groups, MovingAnOwnerCarriesOwnershipAndUses)
{
    bool gone = false;
    auto* resource = new WatchedResource(&gone);
    ResourceHandle owner(SpecHandle(), resource, true);
    // A move hands the use over instead of adding one: the count stays 1 where a copy would make
    // it 2.
    ResourceHandle moved = std::move(owner);
    EXPECT_TRUE(moved.IsOwned());
    EXPECT_EQ(owner.GetResource(), nullptr);
    EXPECT_EQ(resource->GetUseCount(), 1);
    // Assigning an empty handle gives up the one remaining use, and with ownership moved here that
    // deletes the resource.
    moved = ResourceHandle();
    EXPECT_TRUE(gone);
}

TEST_F(Groups, SettingEntryFiveOfAnEmptyGroupLeavesZeroToFourEmpty)
{
    TextureGroup group(CXString("DlgMenuBar::m_elementsTextureGroup"), nullptr);
    EXPECT_STREQ(group.GetName().Text(), "TextureGroup DlgMenuBar::m_elementsTextureGroup");
    // This test writes no icon.texture. Setting an entry records where to load from without
    // reading the file, and index 5 grows the group to 6 entries.
    group.SetEntryFromFile(5, m_accessor.Get(), CXString("icon.texture"));
    ASSERT_EQ(group.GetEntryCount(), 6u);
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_EQ(group.GetEntry(i, false).GetResource(), nullptr) << i;
    ResourceHandle entry = group.GetEntry(5, false);
    ASSERT_NE(entry.GetTextureResource(), nullptr);
    EXPECT_STREQ(entry.GetTextureResource()->GetFileName().Text(), "icon.texture");
    EXPECT_TRUE(group.IsTextureLoaded(5)) << "sourced, not failed";
    EXPECT_FALSE(group.IsTextureLoaded(4));
    EXPECT_EQ(entry.GetResource()->GetUseCount(), 2) << "the entry's use and the copy's";
    // Past the end: the shared empty texture, or nothing.
    ResourceHandle created = group.GetEntry(7, true);
    EXPECT_NE(created.GetResource(), nullptr);
    EXPECT_EQ(created.GetResource(), group.GetEntry(9, true).GetResource());
    // Still null after the two calls with true, so those handed out the shared texture without
    // storing it in the group.
    EXPECT_EQ(group.GetEntry(7, false).GetResource(), nullptr);
    // An empty file name clears the entry and drops the group's use, 2 to 1.
    group.SetEntryFromFile(5, m_accessor.Get(), CXString());
    EXPECT_EQ(group.GetEntry(5, false).GetResource(), nullptr);
    EXPECT_EQ(entry.GetResource()->GetUseCount(), 1) << "our copy keeps the resource alive";
}

TEST_F(Groups, BindingAnEntryForDrawingGivesItsSizeOrClearsSlotZero)
{
    // Width and height differ so that swapped results would be noticed.
    texturefile::TextureImage image = texturefile::MakeTextureImage(6, texturefile::kFormatDXT1, 32, 16, 1);
    const std::vector<uint8_t> bytes = texturefile::WriteTextureFile(image);
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before the group reads it.
    std::ofstream(m_folder.Root() / "icon.texture", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    TextureGroup group(CXString("row"), nullptr);
    group.SetEntryFromFile(0, m_accessor.Get(), CXString("icon.texture"));
    UIDrawBatch batch(1, 640, 480);
    // Neither -1 is a possible size, so an output left unwritten would fail the checks.
    int32_t w = -1, h = -1;
    group.GetTextureCoords(0, batch, w, h);
    EXPECT_EQ(w, 32);
    EXPECT_EQ(h, 16);
    ASSERT_NE(batch.GetRequestedTexture(0), nullptr);
    // The group draws through the installed glyph list, which is why a glyph turns up in the
    // fixture's list.
    EXPECT_EQ(m_glyphs.GetGlyphCount(), 1u);
    // A bad index must also unbind what the last call put in slot 0, or the next quad would show
    // the wrong picture.
    group.GetTextureCoords(-1, batch, w, h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(batch.GetRequestedTexture(0), nullptr);
    // Overwriting an owning entry forgets the glyph made of it.
    group.ClearEntry(0);
    EXPECT_EQ(m_glyphs.GetGlyphCount(), 0u);
}

TEST_F(Groups, LargePicturesGetTheirOwnTextureWithTheEdgeRepeated)
{
    Zel::Bitmap picture(Zel::Size{130, 130}, Zel::Bitmap::ARGB32);
    // Each pixel stores its own position, x in bits 8 to 15 and y in bits 0 to 7, so a repeated
    // edge can be traced to its source. Both stay below 130 and fit a byte.
    for (int32_t y = 0; y < 130; ++y)
        for (int32_t x = 0; x < 130; ++x)
            bitmaptest::SetPixel32(picture, x, y, 0xFF000000u | uint32_t(x) << 8 | uint32_t(y));
    CustomGlyph glyph;
    ASSERT_TRUE(m_glyphs.LoadImageGlyph(glyph, picture));
    ASSERT_TRUE(glyph.m_texture);
    // 130 goes up to the next multiple of four, 132, which leaves two spare columns and rows: one
    // for the repeated edge, one for the fill.
    EXPECT_EQ(glyph.textureWidth, 132);
    EXPECT_EQ(glyph.textureHeight, 132);
    EXPECT_EQ(glyph.width, 130);
    ASSERT_EQ(m_client.loads.size(), 1u);
    // A reference into the client's records, so read it before the later loads in this test can
    // move them.
    const std::vector<uint8_t>& pixels = m_client.loads[0].pixels;
    ASSERT_EQ(pixels.size(), 132u * 132 * 4);
    // Rows are 132 pixels of 4 bytes: (130, 7) starts at (7 * 132 + 130) * 4 = 4216.
    auto at = [&](int x, int y) {
        uint32_t p;
        std::memcpy(&p, &pixels[(size_t(y) * 132 + size_t(x)) * 4], 4);
        return p;
    };
    EXPECT_EQ(at(129, 7), 0xFF000000u | 129u << 8 | 7u);
    EXPECT_EQ(at(130, 7), at(129, 7)) << "last column repeated";
    EXPECT_EQ(at(7, 130), at(7, 129)) << "last row repeated";
    EXPECT_EQ(at(130, 130), at(129, 129)) << "corner";
    EXPECT_EQ(at(131, 7), 0x00FF0000u) << "the rest is the fill";
    EXPECT_EQ(m_client.loads[0].buffer->GetSampler().addressU, ResourceSamplerDesc::kClampToEdge);
    EXPECT_EQ(glyph.m_texture->nominalWidth.load(), 132);

    struct Case
    {
        int32_t w, h;
        bool ok;
        int32_t textureWidth;
    };
    // The width is compared just for accepted sizes, so the 0 of a refused one is filler. 100 is a
    // multiple of four already and stays as it is.
    const Case cases[] = {{100, 200, true, 100}, {3000, 16, false, 0}, {2048, 1100, false, 0}, {64, 64, true, 64}};
    for (const Case& c : cases) {
        Zel::Bitmap b(Zel::Size{c.w, c.h}, Zel::Bitmap::ARGB32);
        CustomGlyph g;
        EXPECT_EQ(m_glyphs.LoadImageGlyph(g, b), c.ok) << c.w << "x" << c.h;
        if (c.ok) {
            EXPECT_EQ(g.textureWidth, c.textureWidth);
        }
    }
    CustomGlyph small;
    Zel::Bitmap b(Zel::Size{64, 64}, Zel::Bitmap::ARGB32);
    ASSERT_TRUE(m_glyphs.LoadImageGlyph(small, b));
    EXPECT_TRUE(small.m_image) << "small pictures wait for the atlas";
    EXPECT_FALSE(small.m_texture);
    // The atlas pointer is static too, so this check relies on the other tests setting it back to
    // null.
    UIDrawBatch batch(1, 640, 480);
    EXPECT_FALSE(m_glyphs.BindGlyph(&small, &batch, 0)) << "no atlas installed";
}

TEST_F(Groups, AGlyphHeldOnlyByTheListGoesOnThe601stUpdate)
{
    texturefile::TextureImage image = texturefile::MakeTextureImage(6, texturefile::kFormatDXT1, 8, 8, 1);
    const std::vector<uint8_t> bytes = texturefile::WriteTextureFile(image);
    std::ofstream(m_folder.Root() / "g.texture", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // The returned reference is dropped at once, leaving the list as the sole holder.
    ASSERT_TRUE(m_glyphs.GetGlyph(m_accessor.Get(), CXString("g.texture"), 0));
    // Age is counted in updates, not in time: 600 are still allowed and the next one removes the
    // glyph.
    for (int i = 0; i < 600; ++i)
        m_glyphs.Update();
    EXPECT_EQ(m_glyphs.GetGlyphCount(), 1u);
    m_glyphs.Update();
    EXPECT_EQ(m_glyphs.GetGlyphCount(), 0u);
    CXAutoReference<CustomGlyph> held = m_glyphs.GetGlyph(m_accessor.Get(), CXString("g.texture"), 0);
    for (int i = 0; i < 700; ++i)
        m_glyphs.Update();
    EXPECT_EQ(m_glyphs.GetGlyphCount(), 1u) << "a glyph somebody holds stays";
    EXPECT_EQ(m_glyphs.GetGlyph(m_accessor.Get(), CXString("g.texture"), 0).Get(), held.Get());
}

namespace {

// The interface's font atlas as the glyph tests see it: every image fits in a
// 64 x 64 cell at (128, 256); binding puts its texture in slot 0.
class FakeAtlas : public GlyphAtlas
{
public:
    // Recursive, so a thread that already holds this lock can still call Bind, which takes it
    // again.
    std::recursive_mutex& Lock() override { return m_lock; }
    bool FindOrAdd(uint64_t key, const Zel::Bitmap&, float (&cell)[4]) override
    {
        keys.insert(key);
        const float at[4] = {128, 256, 64, 64};
        std::memcpy(cell, at, sizeof at);
        return true;
    }
    // Returns with the lock held whatever the result, so a matching Unbind has to follow on the
    // same thread.
    bool Bind(UIDrawBatch& batch, const char*) override
    {
        m_lock.lock();
        ++binds;
        return batch.SetTextureSlot(texture.Get(), 0);
    }
    // The slot is emptied and the batch's held references go before the unlock, so another thread
    // cannot bind in between.
    void Unbind(UIDrawBatch& batch) override
    {
        batch.ClearTextureSlot(0);
        batch.ReleaseHeld();
        ++unbinds;
        m_lock.unlock();
    }
    void Remove(uint64_t key) override { keys.erase(key); }

    CXAutoReference<ClientTexture> texture = ClientTexture::Create();
    std::set<uint64_t> keys;
    int binds = 0, unbinds = 0;

private:
    std::recursive_mutex m_lock;
};

} // namespace

TEST_F(Groups, ASmallPictureIsDrawnFromTheAtlasCellAndTheAtlasIsLetGoAfterTheQuad)
{
    FakeAtlas atlas;
    // The static pointer refers to a local object and must be taken back before the test ends.
    CustomGlyphs::SetAtlas(&atlas);
    Zel::Bitmap picture(Zel::Size{64, 32}, Zel::Bitmap::ARGB32);
    auto glyph = CXAutoReference<CustomGlyph>::Adopt(new CustomGlyph());
    ASSERT_TRUE(m_glyphs.LoadImageGlyph(*glyph, picture));
    UIDrawBatch batch(1, 640, 480);
    batch.BeginFrame();
    const uint32_t before = glyph->ReferenceCount();
    // The rectangle has the picture's own size: 74 - 10 = 64 wide and 52 - 20 = 32 high.
    ASSERT_TRUE(m_glyphs.DrawGlyph(glyph.Get(), batch, 10, 20, 74, 52, 0xFFFFFFFFu, 1));
    EXPECT_EQ(atlas.binds, 1);
    EXPECT_EQ(atlas.unbinds, 1);
    EXPECT_EQ(glyph->ReferenceCount(), before) << "the batch let go of the glyph with the atlas";
    EXPECT_EQ(atlas.keys.count(glyph->AtlasKey()), 1u);
    // Checked before EndFrame: the quad has to reach the client before the atlas is unlocked.
    ASSERT_EQ(m_client.components.size(), 1u);
    EXPECT_EQ(m_client.components[0].texture, atlas.texture->GetServerHandle());
    EXPECT_EQ(batch.GetRequestedTexture(0), nullptr);
    batch.EndFrame();
    // Copied out now because the glyph is gone by the time the key is looked up.
    const uint64_t key = glyph->AtlasKey();
    EXPECT_EQ(key & 0x80000001ull, 0x80000001ull);
    // Drops the last reference. The atlas must still be set here, or it would not be told to
    // remove the key.
    glyph = CXAutoReference<CustomGlyph>();
    EXPECT_EQ(atlas.keys.count(key), 0u) << "a glyph that goes leaves the atlas";
    CustomGlyphs::SetAtlas(nullptr);
}

TEST_F(Groups, ALargePictureIsDrawnWithItsOwnTextureAndMirroredCoordinates)
{
    Zel::Bitmap picture(Zel::Size{130, 130}, Zel::Bitmap::ARGB32);
    auto glyph = CXAutoReference<CustomGlyph>::Adopt(new CustomGlyph());
    ASSERT_TRUE(m_glyphs.LoadImageGlyph(*glyph, picture));
    UIDrawBatch batch(1, 640, 480);
    batch.BeginFrame();
    ASSERT_TRUE(m_glyphs.DrawGlyph(glyph.Get(), batch, 0, 0, 130, 130, 0xFFFFFFFFu, 0));
    ASSERT_TRUE(m_glyphs.DrawGlyph(glyph.Get(), batch, 0, 0, 130, 130, 0xFFFFFFFFu, 2));
    batch.EndFrame();
    // Both quads wait in the batch until EndFrame, unlike the atlas case, and so can be merged.
    ASSERT_EQ(m_client.components.size(), 1u) << "two quads, one texture: one component";
    EXPECT_EQ(m_client.components[0].texture, glyph->m_texture->GetServerHandle());
    // Two quads of 4 vertices at 24 bytes make 192.
    EXPECT_EQ(m_client.components[0].vertexBytes, 8u * 24);
    // u sits at byte 16 of a vertex and v at byte 20, so uv(4, 1), the second quad's first vertex,
    // reads from 4 * 24 + 16 + 4 = 116.
    auto uv = [&](size_t vertex, size_t which) {
        float f;
        std::memcpy(&f, &m_client.components[0].vertices[vertex * 24 + 16 + which * 4], 4);
        return f;
    };
    EXPECT_FLOAT_EQ(uv(1, 0), 130.0f / 132.0f) << "u ends at the picture's edge";
    EXPECT_FLOAT_EQ(uv(0, 1), 0.0f);
    EXPECT_FLOAT_EQ(uv(4, 1), 130.0f / 132.0f) << "flag 2 mirrors v";
    EXPECT_FALSE(m_glyphs.DrawGlyph(nullptr, batch, 0, 0, 1, 1, 0, 0));
}
