#include "TerrainTestSupport.h"

#include "ground/Ground.h"
#include "material/ClientMaterial.h"
#include "sections/GroundGridSection.h"
#include "streams/CXStreamDynamicBuffer.h"
#include "streams/CXStreamStaticBuffer.h"
#include "time/CXTestClock.h"
#include "vertices/GroundVertexAccessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Ground textures with map colours: <kuid:1:1> red, <kuid:1:2> blue; the
// default texture resolves to nothing. The command frame is the test's.
class ColourHost : public GroundWorkerHost
{
public:
    uint32_t CommandFrame() const override { return frame; }
    uint32_t frame = 1;
    bool GroundTextureColour(const KUID& kuid, float out[4]) override
    {
        if (kuid == KUID(1, 1, 0) || kuid == KUID(1, 2, 0)) {
            const bool red = kuid == KUID(1, 1, 0);
            out[0] = red ? 1.0f : 0.0f;
            out[1] = 0.0f;
            out[2] = red ? 0.0f : 1.0f;
            out[3] = 1.0f;
            return true;
        }
        return false;
    }
};

class GroundMinimapTest : public ::testing::Test
{
protected:
    GroundGridSection* Section(uint32_t tag)
    {
        auto* s = static_cast<GroundGridSection*>(ground.AddSection(0, tag));
        s->LoadNow();
        return s;
    }
    static std::array<uint8_t, 4> Pixel(const std::vector<uint8_t>& image, int px, int py)
    {
        const size_t i = size_t(py * 64 + px) * 4;
        return {image[i], image[i + 1], image[i + 2], image[i + 3]};
    }

    ColourHost host;
    Ground ground{host};
    // Flat normals light (0, 0, 1) by 1 / sqrt(1.09).
    const float light = 1.0f / std::sqrt(1.09f);
};

TEST_F(GroundMinimapTest, PixelsMixTheTexturesOfTheirFourVerticesLitByTheirNormals)
{
    for (uint32_t tag : {GSECTION::kTagClassic, GSECTION::kTagQuad}) {
        GroundGridSection* s = Section(tag);
        const float spacing = s->GetVertexSpacing();
        // The whole section red, then the vertex at the origin blue.
        for (float y = 0.0f; y <= 720.0f; y += spacing) {
            for (float x = 0.0f; x <= 720.0f; x += spacing)
                s->GetVertexAccessor(x, y)->SetLayerTexture(0, KUID(1, 1, 0));
        }
        s->GetVertexAccessor(0.0f, 0.0f)->SetLayerTexture(0, KUID(1, 2, 0));
        std::vector<uint8_t> image;
        ASSERT_TRUE(s->RenderMinimapImage(image));
        ASSERT_EQ(image.size(), 64u * 64u * 4u);
        const uint8_t full = uint8_t(int(1.0f * light * 255.0f));
        // Pixel (0, 0) sits on the blue vertex; (10, 10) is all red.
        EXPECT_EQ(Pixel(image, 0, 0), (std::array<uint8_t, 4>{full, 0, 0, 255})) << tag;
        EXPECT_EQ(Pixel(image, 10, 10), (std::array<uint8_t, 4>{0, 0, full, 255})) << tag;
        // Pixel (1, 0): 1.125 cells (classic) or 2.25 (quad) in; the classic one
        // still mixes an eighth of the blue vertex.
        const std::array<uint8_t, 4> p = Pixel(image, 1, 0);
        if (tag == GSECTION::kTagClassic) {
            EXPECT_EQ(p[0], 0);
            EXPECT_EQ(p[2], full);
        }
        ground.DeleteSection(s);
    }
}

TEST_F(GroundMinimapTest, EveryPixelMixesTheFourVerticesAroundIt)
{
    // An irregular pattern of red and blue vertices: a pixel that read a
    // vertex of a neighbouring row or column would come out another colour.
    const auto red = [](int c, int r) { return (c * 7 + r * 3) % 5 < 2; };
    for (uint32_t tag : {GSECTION::kTagClassic, GSECTION::kTagQuad}) {
        SCOPED_TRACE(tag);
        GroundGridSection* s = Section(tag);
        const float spacing = s->GetVertexSpacing();
        const int cells = int(std::lround(720.0f / spacing));
        for (int r = 0; r <= cells; ++r) {
            for (int c = 0; c <= cells; ++c)
                s->GetVertexAccessor(float(c) * spacing, float(r) * spacing)
                    ->SetLayerTexture(0, red(c, r) ? KUID(1, 1, 0) : KUID(1, 2, 0));
        }
        std::vector<uint8_t> image;
        ASSERT_TRUE(s->RenderMinimapImage(image));
        ASSERT_EQ(image.size(), 64u * 64u * 4u);
        int wrong = 0;
        for (int py = 0; py < 64; ++py) {
            for (int px = 0; px < 64; ++px) {
                const float gx = float(px) * float(cells) / 64.0f;
                const float gy = float(py) * float(cells) / 64.0f;
                const int c = int(gx);
                const int r = int(gy);
                const float fx = gx - float(c);
                const float fy = gy - float(r);
                const float w[4] = {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
                const bool reds[4] = {red(c, r), red(c + 1, r), red(c, r + 1), red(c + 1, r + 1)};
                float redPart = 0.0f;
                float bluePart = 0.0f;
                for (int k = 0; k < 4; ++k)
                    (reds[k] ? redPart : bluePart) += w[k];
                const auto byte = [&](float v) { return int(v * light * 255.0f); };
                const std::array<uint8_t, 4> p = Pixel(image, px, py);
                // Stored blue, green, red; rounding may differ by one.
                if (std::abs(int(p[0]) - byte(bluePart)) > 1 || p[1] != 0 ||
                    std::abs(int(p[2]) - byte(redPart)) > 1 || p[3] != 255)
                    ++wrong;
            }
        }
        EXPECT_EQ(wrong, 0);
        ground.DeleteSection(s);
    }
}

TEST_F(GroundMinimapTest, WaterAboveTheGroundBluesItAndUnresolvedTexturesAreGrey)
{
    GroundGridSection* s = Section(GSECTION::kTagClassic);
    // The default texture resolves to no spec: grey, 0.5 before the light.
    std::vector<uint8_t> image;
    ASSERT_TRUE(s->RenderMinimapImage(image));
    const uint8_t grey = uint8_t(int(0.5f * light * 255.0f));
    EXPECT_EQ(Pixel(image, 20, 20), (std::array<uint8_t, 4>{grey, grey, grey, 255}));
    // Water at 1 m over ground at 0: (0.5 * 0.5 + 0.25, ..., 0.5 * 0.5 + 0.5) for blue.
    for (int ix = 0; ix < 36; ++ix) {
        for (int iy = 0; iy < 36; ++iy)
            ASSERT_NE(s->SetWaterHeight(ix, iy, 1.0f), nullptr);
    }
    ASSERT_TRUE(s->RenderMinimapImage(image));
    const uint8_t rg = uint8_t(int(0.5f * light * 255.0f));
    const uint8_t b = uint8_t(int(0.75f * light * 255.0f));
    EXPECT_EQ(Pixel(image, 20, 20), (std::array<uint8_t, 4>{b, rg, rg, 255}));
    // Water below the ground changes nothing.
    s->GetVertexAccessor(400.0f, 400.0f)->SetHeight(5.0f);
    s->GetVertexAccessor(410.0f, 400.0f)->SetHeight(5.0f);
    s->GetVertexAccessor(400.0f, 410.0f)->SetHeight(5.0f);
    s->GetVertexAccessor(410.0f, 410.0f)->SetHeight(5.0f);
    ASSERT_TRUE(s->RenderMinimapImage(image));
    // Pixel 36 lies at 405 m: between those four vertices.
    EXPECT_EQ(Pixel(image, 36, 36), (std::array<uint8_t, 4>{grey, grey, grey, 255}));
}

TEST_F(GroundMinimapTest, AnUnloadedSectionGivesNoImage)
{
    auto* s = static_cast<GroundGridSection*>(ground.AddSection(PackedCellKey(3, 3), GSECTION::kTagQuad));
    std::vector<uint8_t> image;
    EXPECT_FALSE(s->RenderMinimapImage(image));
    EXPECT_TRUE(image.empty());
}

// Each saved section carries its minimap block right after its record, and
// the block reads back as the image to the precision of its 5-6-5 words.
TEST_F(GroundMinimapTest, SavedSectionsCarryTheirMinimapBlocks)
{
    for (uint32_t tag : {GSECTION::kTagClassic, GSECTION::kTagQuad}) {
        GroundGridSection* s = Section(tag);
        for (float y = 0.0f; y <= 360.0f; y += s->GetVertexSpacing())
            for (float x = 0.0f; x <= 720.0f; x += s->GetVertexSpacing())
                s->GetVertexAccessor(x, y)->SetLayerTexture(0, KUID(1, 2, 0));
        std::vector<uint8_t> image;
        ASSERT_TRUE(s->RenderMinimapImage(image));
        CXStreamDynamicBuffer file;
        ASSERT_TRUE(ground.Save(file));
        const uint8_t* bytes = file.GetData();
        int32_t count = 0, record = 0, minimap = 0;
        std::memcpy(&count, bytes + 4, 4);
        ASSERT_EQ(count, 1) << tag;
        std::memcpy(&record, bytes + 8 + 12, 4);
        std::memcpy(&minimap, bytes + 8 + 16, 4);
        ASSERT_GT(minimap, record) << tag;
        EXPECT_EQ(uint64_t(minimap) + 64u * 64u * 2u, file.GetSize()) << tag;
        CXStreamStaticBuffer block;
        block.Attach(const_cast<uint8_t*>(bytes) + minimap, 64u * 64u * 2u, 64u * 64u * 2u);
        std::vector<uint8_t> read;
        int size = 0;
        ASSERT_TRUE(GSECTION::ReadMinimapBlock(block, 14, read, size));
        ASSERT_EQ(size, 64);
        ASSERT_EQ(read.size(), image.size());
        const int tolerance[4] = {8, 4, 8, 0};
        for (size_t i = 0; i < image.size(); ++i)
            ASSERT_LE(std::abs(int(read[i]) - int(image[i])), tolerance[i % 4]) << tag << " byte " << i;
        // Where the image is blue (row 10) and where grey (row 50), the words say so.
        EXPECT_GT(Pixel(read, 10, 10)[0], Pixel(read, 10, 10)[2]);
        EXPECT_LE(std::abs(int(Pixel(read, 10, 50)[0]) - int(Pixel(read, 10, 50)[2])), 8);
        ground.DeleteSection(s);
    }
}

TEST_F(GroundMinimapTest, ASectionWithoutAnImageWritesNoBlock)
{
    GSECTION* s = ground.AddSection(PackedCellKey(2, 2), GSECTION::kTagQuad);
    CXStreamDynamicBuffer out;
    s->SetMinimapOffset(77);
    ASSERT_TRUE(s->WriteMinimapBlock(out));
    EXPECT_EQ(s->MinimapOffset(), 0);
    EXPECT_EQ(out.GetSize(), 0u);
    // A block cut short is no block.
    uint8_t half[100] = {};
    CXStreamStaticBuffer cut;
    cut.Attach(half, sizeof half, sizeof half);
    std::vector<uint8_t> pixels;
    int size = 0;
    EXPECT_FALSE(GSECTION::ReadMinimapBlock(cut, 14, pixels, size));
}

// Keeps the pixels of every texture handed to the render client.
class PixelClient : public ResourceRenderClient
{
public:
    PixelClient() { ResourceRenderClient::Install(this); }
    ~PixelClient() override { ResourceRenderClient::Install(nullptr); }
    bool LoadTexturePixels(ClientTextureBuffer& buffer, std::unique_ptr<uint8_t[]> pixels, uint64_t bytes) override
    {
        loads.emplace_back(&buffer, std::vector<uint8_t>(pixels.get(), pixels.get() + bytes));
        buffer.SetLoadState(kTextureLoaded);
        return true;
    }
    const std::vector<uint8_t>* PixelsOf(const ClientMaterial& material) const
    {
        const CXAutoReference<ClientTexture>& texture = material.GetTexture(Zel::PString("texMain"));
        if (!texture.Get())
            return nullptr;
        CXAutoReference<ClientTextureBuffer> buffer = texture->GetBuffer();
        for (const auto& [b, p] : loads)
            if (b == buffer.Get())
                return &p;
        return nullptr;
    }
    std::vector<std::pair<const ClientTextureBuffer*, std::vector<uint8_t>>> loads;
};

// A section unchanged since its record was read takes its minimap from the
// ground file; a change makes it draw the minimap from its vertices. Each
// frame builds at most one minimap of the ground unless forced.
TEST_F(GroundMinimapTest, AMinimapMaterialIsReadFromTheFileWhileUnchangedAndBuiltOnceAFrame)
{
    PixelClient client;
    GroundGridSection* s = Section(GSECTION::kTagClassic);
    for (float y = 0.0f; y <= 720.0f; y += s->GetVertexSpacing())
        for (float x = 0.0f; x <= 720.0f; x += s->GetVertexSpacing())
            s->GetVertexAccessor(x, y)->SetLayerTexture(0, KUID(1, 2, 0));
    auto file = std::make_unique<CXStreamDynamicBuffer>();
    ASSERT_TRUE(ground.Save(*file));
    ASSERT_GT(s->MinimapOffset(), 0);
    // The stored block says red everywhere; the vertices say blue.
    uint8_t* block = const_cast<uint8_t*>(file->GetData()) + s->MinimapOffset();
    for (int i = 0; i < 64 * 64; ++i) {
        block[i * 2] = 0x1F;
        block[i * 2 + 1] = 0x00;
    }
    ground.SetFileStream(std::move(file));
    s->Unload();
    s->LoadNow();
    ASSERT_TRUE(s->IsLoaded());
    ASSERT_FALSE(s->IsModified());

    CXAutoReference<ClientMaterial> material = s->GetMinimapMaterial(false);
    ASSERT_TRUE(material.Get());
    EXPECT_EQ(material->GetDescriptor().GetType(), Zel::PString("TerrainStd"));
    EXPECT_EQ(std::string(material->GetDescriptor().GetInstanceName().TextOrEmpty()).rfind("minimap_", 0), 0u);
    const std::vector<uint8_t>* read = client.PixelsOf(*material);
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->size(), 64u * 64u * 4u);
    EXPECT_EQ(Pixel(*read, 30, 30), (std::array<uint8_t, 4>{0, 0, 255, 255})) << "from the file's block";
    // Asked again it is the same material.
    EXPECT_EQ(s->GetMinimapMaterial(false).Get(), material.Get());

    // A second section in the same frame waits for the next one, unless forced.
    GroundGridSection* other = static_cast<GroundGridSection*>(ground.AddSection(PackedCellKey(1, 0), GSECTION::kTagClassic));
    other->LoadNow();
    EXPECT_EQ(other->GetMinimapMaterial(false).Get(), nullptr);
    EXPECT_TRUE(other->GetMinimapMaterial(true).Get());

    // Changed, the section draws its minimap from its vertices.
    s->MarkModified();
    EXPECT_EQ(s->GetMinimapMaterial(false).Get(), material.Get()) << "this frame's build is taken";
    host.frame = 2;
    CXAutoReference<ClientMaterial> redrawn = s->GetMinimapMaterial(false);
    ASSERT_TRUE(redrawn.Get());
    EXPECT_NE(redrawn.Get(), material.Get());
    const std::vector<uint8_t>* drawn = client.PixelsOf(*redrawn);
    ASSERT_NE(drawn, nullptr);
    EXPECT_GT(Pixel(*drawn, 30, 30)[0], Pixel(*drawn, 30, 30)[2]) << "blue from the vertices";
}

TEST_F(GroundMinimapTest, AnIdleMinimapGoesAfterTenSecondsUnlessSomebodyHoldsIt)
{
    CXTestClock clock;
    clock.Install();
    GroundGridSection* s = Section(GSECTION::kTagQuad);
    CXAutoReference<ClientMaterial> held = s->GetMinimapMaterial(true);
    ASSERT_TRUE(held.Get());
    clock.AdvanceMillis(11000);
    s->ReleaseIdleMinimap();
    EXPECT_TRUE(s->HasMinimapMaterial()) << "still held by its user";

    held = CXAutoReference<ClientMaterial>();
    clock.AdvanceMillis(9000);
    EXPECT_TRUE(s->GetMinimapMaterial(true).Get()) << "a use restarts the ten seconds";
    clock.AdvanceMillis(9000);
    s->ReleaseIdleMinimap();
    EXPECT_TRUE(s->HasMinimapMaterial());
    clock.AdvanceMillis(2000);
    s->ReleaseIdleMinimap();
    EXPECT_FALSE(s->HasMinimapMaterial());

    // An unloaded section without a stored block has no image, so no material.
    s->Unload();
    EXPECT_EQ(s->GetMinimapMaterial(true).Get(), nullptr);
    EXPECT_FALSE(s->HasMinimapMaterial());
    clock.Uninstall();
}

} // namespace
