/*
 * Checks the 5 m quad section: its record format, height interpolation, vertex lookup, borders and
 * conversion to and from the classic kind. Records are written byte by byte, loaded through a
 * stream and, in one test, saved again for an exact comparison. The grid has 148 vertices a side
 * and starts 10 m outside the cell, so column c lies at c * 5 - 10, from -10 to 725. The outer
 * columns and rows overlap the neighbouring cells, which is where sections share vertices.
 */
#include "TerrainTestSupport.h"

#include "sections/GroundSectionClassic.h"
#include "sections/GroundSectionQuad.h"
#include "vertices/GVERTEX.h"
#include "vertices/GroundVertexAccessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <shared_mutex>

namespace {

class GroundSectionQuadTest : public GroundSectionFixture
{
protected:
    GSECTION* Loaded(int16_t cx, int16_t cy, uint32_t tag = GSECTION::kTagQuad)
    {
        return GroundSectionFixture::Loaded(cx, cy, tag);
    }
    bool HasVertexAt(GSECTION* s, float x, float y)
    {
        // GetVertexAtLocked expects its caller to hold the vertex ring lock, and shared access is
        // enough for a lookup.
        std::shared_lock<std::shared_mutex> ring(ground.VertexRingLock());
        return s->GetVertexAtLocked(WorldCoordinate(s->CellX(), s->CellY(), x, y, 0.0f)) != nullptr;
    }
};

// A version 14 quad record: slots 5 <kuid:12:34> and 6 <kuid:7:8:2>, one
// water cell, every vertex on slot 5 except (3, 2) at 7.5 m and (10, 10)
// with two layers at -3.25 m. Written the way the writer writes it.
std::vector<uint8_t> QuadFixture()
{
    ByteWriter w;
    w.I32(250);
    for (int i = 0; i < 250; ++i) {
        // A used slot has a vertex count as a float, then the second number of the KUID, then the
        // first with the revision shifted up by 25 bits; an unused slot is a lone zero. Slot 5
        // counts all 21904 vertices, since the two-layer vertex uses it as well, and slot 6 counts
        // one.
        if (i == 5)
            w.F32(float(GroundSectionQuad::kVertexCount)).I32(34).I32(12);
        else if (i == 6)
            w.F32(1.0f).I32(8).I32(7 | (2 << 25));
        else
            w.I32(0);
    }
    // One water cell: column 3, row 4, height 2.5.
    w.I32(1).I16(3).I16(4).F32(2.5f);
    for (int row = 0; row < GroundSectionQuad::kSide; ++row) {
        for (int col = 0; col < GroundSectionQuad::kSide; ++col) {
            // The first byte picks the form. After 253 comes one texture and a height, after 254
            // one texture and no height, and otherwise layers of three bytes follow until 255 and
            // the height. Column 3, row 2 lies at (5, 0), and column 10, row 10 at (40, 40).
            if (col == 3 && row == 2)
                w.U8(253).U8(5).U8(0).F32(7.5f);
            else if (col == 10 && row == 10)
                w.U8(5).U8(128).U8(0).U8(6).U8(127).U8(0x12).U8(255).F32(-3.25f);
            else
                w.U8(254).U8(5).U8(0);
        }
    }
    return w.bytes;
}

TEST_F(GroundSectionQuadTest, ANewQuadSectionIsAFlatFiveMetreGrid)
{
    GSECTION* s = Loaded(0, 0);
    ASSERT_TRUE(s->IsLoaded());
    EXPECT_EQ(s->GetTypeTag(), GSECTION::kTagQuad);
    EXPECT_EQ(s->GetVertexSpacing(), 5.0f);
    EXPECT_TRUE(s->IsModified());
    // The last vertex, column and row 147. The next step to 730 and the one before the first, at
    // -15, must give no accessor.
    GroundVertexAccessorRef a = s->GetVertexAccessor(725.0f, 725.0f);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->GetLayerTexture(0), GSECTION::kDefaultTexture);
    EXPECT_EQ(a->GetPosition().x, 725.0f);
    EXPECT_FALSE(s->GetVertexAccessor(730.0f, 0.0f));
    EXPECT_FALSE(s->GetVertexAccessor(-15.0f, 0.0f));
}

TEST_F(GroundSectionQuadTest, AHandMadeRecordLoadsAndSavesToTheSameBytes)
{
    const std::vector<uint8_t> fixture = QuadFixture();
    GSECTION* s = ground.AddSection(PackedCellKey(2, 3), GSECTION::kTagQuad);
    auto in = StreamOf(fixture);
    ASSERT_TRUE(s->LoadSectionFromStream(*in, 14));
    // The reader must stop exactly at the end of the record, as a byte too few or too many would
    // misplace whatever is read next from the stream.
    EXPECT_EQ(in->GetPosition(), int64_t(fixture.size()));
    EXPECT_EQ(s->GetHeightAt(5.0f, 0.0f), 7.5f);
    // Between vertices (2, 2) and (3, 2): their mean.
    EXPECT_EQ(s->GetHeightAt(2.5f, 0.0f), 3.75f);
    EXPECT_EQ(s->GetHeightAt(40.0f, 40.0f), -3.25f);
    EXPECT_EQ(s->WaterCount(), 1);
    float h = 0.0f;
    EXPECT_TRUE(s->GetWaterHeight(3, 4, h));
    EXPECT_EQ(h, 2.5f);
    GroundVertexAccessorRef a = s->GetVertexAccessor(40.0f, 40.0f);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->GetLayerTexture(0), KUID(12, 34, 0));
    EXPECT_EQ(a->GetLayerTexture(1), KUID(7, 8, 2));
    a.reset();
    // Byte equality also covers the order of the slots and the choice of the shortest vertex form.
    EXPECT_EQ(Save(s), fixture);
}

TEST_F(GroundSectionQuadTest, HeightsInterpolateOnTheFiveMetreGrid)
{
    GSECTION* s = Loaded(0, 0);
    SetHeight(s, -10.0f, -10.0f, 9.0f);
    SetHeight(s, 100.0f, 100.0f, 10.0f);
    SetHeight(s, 105.0f, 100.0f, 20.0f);
    SetHeight(s, 100.0f, 105.0f, 30.0f);
    SetHeight(s, 105.0f, 105.0f, 60.0f);
    SetHeight(s, 720.0f, 725.0f, 4.0f);
    SetHeight(s, 725.0f, 725.0f, 8.0f);
    const struct
    {
        float x, y, h;
    } cases[] = {
        {-10.0f, -10.0f, 9.0f},
        {100.0f, 100.0f, 10.0f},
        {102.5f, 100.0f, 15.0f},
        {100.0f, 102.5f, 20.0f},
        // 15 at y 100 and 45 at y 105 for x 102.5; three quarters up
        {102.5f, 103.75f, 37.5f},
        {725.0f, 725.0f, 8.0f},
        // Halfway between (720, 725) and (725, 725)
        {722.5f, 725.0f, 6.0f},
        {720.0f, 725.0f, 4.0f},
    };
    // Points on one grid line mix two vertices: (100, 102.5) lies halfway between 10 and 30 and
    // gives 20. Points inside a cell mix all four corners.
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(s->GetHeightAt(c.x, c.y), c.h) << c.x << ", " << c.y;
}

TEST_F(GroundSectionQuadTest, GridPositionsAreFoundWithinATenthOfAMetre)
{
    GSECTION* s = Loaded(0, 0);
    const struct
    {
        float x;
        bool found;
    } cases[] = {{2.55f, false}, {5.05f, true}, {4.95f, true}, {-10.0f, true}, {725.0f, true}, {730.0f, false}, {-15.0f, false}};
    // 5.05 and 4.95 are 0.05 from the vertex at 5 and match, while 2.55 is more than 2 m from both
    // neighbours and does not.
    for (const auto& c : cases)
        EXPECT_EQ(HasVertexAt(s, c.x, 100.0f), c.found) << c.x;

    GroundGridVertex g;
    ASSERT_TRUE(s->FindGridVertex(WorldCoordinate(0, 0, 7.0f, 724.0f, 0.0f), g));
    EXPECT_EQ(g.section, s);
    EXPECT_EQ(g.spacing, 5.0f);
    // x 7 goes to the vertex at 5, 2 m away, and y 724 to the one at 720, 4 m away, not to the
    // last row at 725.
    EXPECT_FLOAT_EQ(g.distance, std::sqrt(2.0f * 2.0f + 4.0f * 4.0f));
    EXPECT_TRUE(g.edge); // row 146
    ASSERT_TRUE(s->FindGridVertex(WorldCoordinate(0, 0, 100.0f, 100.0f, 0.0f), g));
    EXPECT_FALSE(g.edge);

    WorldCoordinateSet set;
    s->CollectVertexCoordinates(s->GetSectionBox(), set);
    // Equal coordinates would merge in the set, so the full 21904 also shows that no position is
    // reported twice. The set is sorted, which puts the corner at -10 first and the one at 725
    // last.
    ASSERT_EQ(set.size(), size_t(148 * 148));
    EXPECT_EQ(set.begin()->x, -10.0f);
    EXPECT_EQ(set.begin()->y, -10.0f);
    EXPECT_EQ(set.rbegin()->x, 725.0f);
    EXPECT_EQ(set.rbegin()->y, 725.0f);
}

TEST_F(GroundSectionQuadTest, BordersLinkWithEveryVertexOfAQuadAndEverySecondOfAClassic)
{
    GSECTION* quad = Loaded(0, 0);
    GSECTION* quadNorth = Loaded(0, 1);
    GSECTION* classicEast = Loaded(1, 0, GSECTION::kTagClassic);
    ASSERT_EQ(classicEast->GetTypeTag(), GSECTION::kTagClassic);
    // The classic east neighbour shares the 10 m positions of the border.
    SetHeight(classicEast, 0.0f, 300.0f, 12.0f);
    // Cells are 720 m wide, so x 720 in the quad is x 0 of its east neighbour.
    EXPECT_EQ(quad->GetHeightAt(720.0f, 300.0f), 12.0f);
    SetHeight(quad, 720.0f, 310.0f, -6.0f);
    EXPECT_EQ(classicEast->GetHeightAt(0.0f, 310.0f), -6.0f);
    // A 5 m position has no classic vertex: it stays the quad's own.
    SetHeight(quad, 720.0f, 305.0f, 30.0f);
    // The classic section interpolates between its own vertices at y 300 and y 310, so the 30 set
    // on the quad's vertex does not show here.
    EXPECT_EQ(classicEast->GetHeightAt(0.0f, 305.0f), 3.0f); // (12 - 6) / 2
    // Between two quads every border vertex is shared.
    SetHeight(quad, 305.0f, 720.0f, 5.0f);
    EXPECT_EQ(quadNorth->GetHeightAt(305.0f, 0.0f), 5.0f);
    // Rows below 0 belong to the overlap: y -5 in the north section is y 715 in the south one.
    SetHeight(quadNorth, 305.0f, -5.0f, 2.0f);
    EXPECT_EQ(quad->GetHeightAt(305.0f, 715.0f), 2.0f);
    EXPECT_TRUE(quadNorth->IsModified());
}

TEST_F(GroundSectionQuadTest, VerticesOutOfRangeAreReset)
{
    const struct
    {
        std::vector<uint8_t> record;
        float height;
        bool defaultTexture;
    } cases[] = {
        {[] { ByteWriter w; w.U8(253).U8(0).U8(0).F32(20000.0f); return w.bytes; }(), 3000.0f, true},
        {[] { ByteWriter w; w.U8(253).U8(0).U8(0).F32(-16000.0f); return w.bytes; }(), -3000.0f, true},
        {[] { ByteWriter w; w.U8(0).U8(100).U8(0).U8(0).U8(100).U8(0).U8(255).F32(5.0f); return w.bytes; }(), 0.0f, true},
        {[] { ByteWriter w; w.U8(0).U8(128).U8(0).U8(0).U8(128).U8(0).U8(255).F32(5.0f); return w.bytes; }(), 5.0f, false},
    };
    // Heights beyond 3000 either way are cut to that limit and the texture falls back to the
    // default. Two layers of 100 add up to 200 and the vertex is reset to height 0, while two of
    // 128 add up to 256 and are kept with their height.
    for (const auto& c : cases) {
        ByteWriter w;
        // A table of one slot, KUID 3:99, so that a vertex that keeps its texture can be told from
        // one reset to the default.
        w.I32(1).F32(1.0f).I32(99).I32(3);
        w.I32(0);
        w.Raw(c.record.data(), c.record.size());
        // Starts at 1 because the case's own record has taken vertex 0, the one at (-10, -10) that
        // is checked below.
        for (int i = 1; i < GroundSectionQuad::kVertexCount; ++i)
            w.U8(254).U8(0).U8(0);
        GSECTION* s = ground.AddSection(0, GSECTION::kTagQuad);
        auto in = StreamOf(w.bytes);
        ASSERT_TRUE(s->LoadSectionFromStream(*in, 14));
        EXPECT_EQ(s->GetHeightAt(-10.0f, -10.0f), c.height);
        GroundVertexAccessorRef a = s->GetVertexAccessor(-10.0f, -10.0f);
        EXPECT_EQ(a->GetLayerTexture(0) == GSECTION::kDefaultTexture, c.defaultTexture);
        a.reset();
        // Frees cell key 0, which the next case uses again for its new section.
        ground.DeleteSection(s);
    }
}

TEST_F(GroundSectionQuadTest, VersionFourWaterIndicesCountQuadVertices)
{
    ByteWriter w;
    w.I32(2);
    // The index runs over rows of 148 vertices, and a water cell spans two vertices each way: 302
    // is vertex row 2, column 6, which halves to row 1, column 3.
    w.I32(148 * 2 + 6).F32(5.0f); // column 3, row 1
    w.I32(147).F32(6.0f);         // column 73: dropped
    for (int i = 0; i < GroundSectionQuad::kVertexCount; ++i)
        w.U8(254).U8(0).U8(0);
    // This record has no slot table, so the textures are supplied to the ground before loading.
    ground.SetLegacyTextures({KUID(77, 1, 0)});
    GSECTION* s = ground.AddSection(0, GSECTION::kTagQuad);
    auto in = StreamOf(w.bytes);
    ASSERT_TRUE(s->LoadSectionFromStream(*in, 4));
    float h = 0.0f;
    EXPECT_TRUE(s->GetWaterHeight(3, 1, h));
    EXPECT_EQ(h, 5.0f);
    EXPECT_EQ(s->WaterCount(), 1);
}

TEST_F(GroundSectionQuadTest, ATruncatedQuadRecordIsRefused)
{
    std::vector<uint8_t> bytes = QuadFixture();
    ASSERT_GT(bytes.size(), 2u);
    // The last vertex takes three bytes, so one byte of it remains and the reader runs out in the
    // middle of a vertex.
    bytes.erase(bytes.end() - 2, bytes.end());
    GSECTION* s = ground.AddSection(PackedCellKey(4, 4), GSECTION::kTagQuad);
    LogCapture log;
    auto in = StreamOf(bytes);
    EXPECT_FALSE(s->LoadSectionFromStream(*in, 14));
    EXPECT_FALSE(s->IsLoaded());
    EXPECT_EQ(log.Count("GroundSectionQuad::ReadRecord> The record of cell (4, 4) is damaged"), 1u);
}

TEST_F(GroundSectionQuadTest, SectionsChangeKindKeepingTheirHeights)
{
    GSECTION* a = Loaded(0, 0, GSECTION::kTagClassic);
    SetHeight(a, 100.0f, 100.0f, 7.0f);
    GSECTION* q = ground.EnsureSectionType(0, GSECTION::kTagQuad);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->GetTypeTag(), GSECTION::kTagQuad);
    // The count is still 1, so the quad took the classic section's place in the ground. The old
    // pointer must not be used from here on.
    EXPECT_EQ(ground.CountSections(), 1);
    EXPECT_EQ(q->GetHeightAt(100.0f, 100.0f), 7.0f);
    // The new 5 m vertex between two classic ones takes the height between them.
    EXPECT_EQ(q->GetHeightAt(105.0f, 100.0f), 3.5f);
    // Asking for the kind the section already has returns the same object and converts nothing.
    EXPECT_EQ(ground.EnsureSectionType(0, GSECTION::kTagQuad), q);
    GSECTION* back = ground.EnsureSectionType(0, GSECTION::kTagClassic);
    EXPECT_EQ(back->GetTypeTag(), GSECTION::kTagClassic);
    // The height at a 10 m position exists in both grids, so it survives the way there and back.
    EXPECT_EQ(back->GetHeightAt(100.0f, 100.0f), 7.0f);
}

} // namespace
