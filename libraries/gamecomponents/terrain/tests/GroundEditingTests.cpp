/*
 * Checks the ways of editing the ground: height and displacement brushes, height bitmap import and
 * export, texture painting, and the undo buffer that takes edits back. The tests share one ground
 * of two classic sections lying side by side, so an edit near x = 0 can be read back through both.
 * A test sets a starting state, runs an edit through the ground or a brush, and then reads
 * vertices through accessors or compares whole saved section records byte for byte. Expected
 * values are worked out from a 10 m vertex grid and from heights limited to -3000..3000 m.
 */
#include "TerrainTestSupport.h"

#include "ground/GroundEditing.h"
#include "sections/GroundSectionClassic.h"
#include "vertices/GroundVertexAccessor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

const KUID kGrass(321, 45, 0);

// The sections lie at cells (-1, 0) and (0, 0), each 720 m wide, and their vertex grids overlap at
// the border: x = -10, 0 and 10 in the east section are x = 710, 720 and 730 in the west one.
// Tests rely on this overlap to see that both copies of a shared vertex stay equal.
class GroundEditingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        west = ground.AddSection(PackedCellKey(-1, 0), GSECTION::kTagClassic);
        east = ground.AddSection(PackedCellKey(0, 0), GSECTION::kTagClassic);
        // This has to stand before the LoadNow calls, which would go through a null pointer if a
        // section had not been added. A fatal failure in SetUp also keeps the test body from
        // running.
        ASSERT_TRUE(west && east);
        west->LoadNow();
        east->LoadNow();
    }

    // A point without a vertex gives NAN, which is equal to no number, so the caller's expectation
    // fails instead of passing on a made-up height.
    float HeightOf(GSECTION* s, float x, float y)
    {
        GroundVertexAccessorRef v = s->GetVertexAccessor(x, y);
        return v ? v->GetHeight() : NAN;
    }
    // The accessor is dereferenced without a check, so callers must pass a point for which the
    // section has a vertex.
    void SetHeight(GSECTION* s, float x, float y, float h) { s->GetVertexAccessor(x, y)->SetHeight(h); }
    // Returns the section's saved form, which lets a test compare heights, textures and water at
    // once. The record offset is put back after the save, so taking a snapshot does not change
    // where the section's file record is said to be.
    std::vector<uint8_t> Record(GSECTION* s)
    {
        CXStreamDynamicBuffer out;
        const int64_t keep = s->RecordOffset();
        EXPECT_TRUE(s->SaveSection(out));
        s->SetRecordOffset(keep);
        return StreamBytes(out);
    }

    // The host must be declared before the ground: members are built in this order and destroyed
    // in reverse, so the host the ground was built with outlives it.
    GroundWorkerHost host;
    Ground ground{host};
    GSECTION* west = nullptr;
    GSECTION* east = nullptr;
};

// The brush's weight falls in a straight line from 1 at the centre to 0 at the radius, so a vertex
// at distance d gains 10 x (1 - d / 25) metres. The vertices left out of the 5 x 5 square are its
// four corners, 28.28 m away.
TEST_F(GroundEditingTest, AHeightBrushChangesExactlyTheVerticesWithinItsRadius)
{
    GEAdjustHeight raise(10.0f);
    raise.Init(ground, nullptr);
    // 21 of the 25 grid vertices within 20 m in x and y lie closer than 25 m.
    EXPECT_EQ(GroundEffector::ApplyBrush(raise, WorldCoordinate(0, 0, 100.0f, 100.0f, 0.0f), 25.0f), 21);
    struct Case
    {
        float x, y, height;
    };
    const Case cases[] = {
        {100, 100, 10.0f},                                       // centre, weight 1
        {110, 100, 6.0f},                                        // 10 m: 1 - 10/25
        {100, 80, 2.0f},                                         // 20 m: 1 - 20/25
        {110, 110, 10.0f * (1.0f - std::sqrt(200.0f) / 25.0f)},  // 14.14 m
        {120, 110, 10.0f * (1.0f - std::sqrt(500.0f) / 25.0f)},  // 22.36 m
        {120, 120, 0.0f},                                        // 28.28 m: outside
        {130, 100, 0.0f},                                        // 30 m: outside
        {125, 100, 0.0f},                                        // not a vertex: the one at 120 answers
    };
    for (const Case& c : cases) {
        // This point lies between vertices and is answered by (120, 100), 20 m from the centre: 10
        // x (1 - 20 / 25) = 2. The 0 in its table row is not used.
        if (c.x == 125) {
            EXPECT_FLOAT_EQ(HeightOf(east, c.x, c.y), 2.0f);
            continue;
        }
        EXPECT_NEAR(HeightOf(east, c.x, c.y), c.height, 1e-4f) << c.x << ", " << c.y;
    }
    // Lowering past the limit stops at -3000 m.
    GEAdjustHeight sink(-1.0e6f);
    // With a radius of 5 m only the vertex under the centre is reached, at weight 1, so the whole
    // -1000000 m is asked for and the limit alone decides the result.
    sink.Init(ground, nullptr);
    EXPECT_EQ(GroundEffector::ApplyBrush(sink, WorldCoordinate(0, 0, 300.0f, 300.0f, 0.0f), 5.0f), 1);
    EXPECT_EQ(HeightOf(east, 300, 300), -3000.0f);
}

// Within 15 m lie the 3 x 3 vertices from x = -10 to 10 and y = 90 to 110. If the two sections'
// copies were treated as separate vertices, the count would be 18 and the border could rise by 20
// m instead of 10 m.
TEST_F(GroundEditingTest, ABrushOnASectionBorderChangesTheSharedVertexOnce)
{
    GEAdjustHeight raise(10.0f);
    raise.Init(ground, nullptr);
    // Both sections list the vertices near x = 0 / 720; each is changed once.
    EXPECT_EQ(GroundEffector::ApplyBrush(raise, WorldCoordinate(0, 0, 0.0f, 100.0f, 0.0f), 15.0f), 9);
    EXPECT_FLOAT_EQ(HeightOf(east, 0, 100), 10.0f);
    EXPECT_FLOAT_EQ(HeightOf(west, 720, 100), 10.0f);
    EXPECT_NEAR(HeightOf(east, 10, 100), 10.0f / 3.0f, 1e-4f);
    EXPECT_NEAR(HeightOf(west, 710, 100), 10.0f / 3.0f, 1e-4f);
    EXPECT_NEAR(HeightOf(west, 730, 100), 10.0f / 3.0f, 1e-4f); // the west copy of (0; 10, 100)
    // A corner of the 3 x 3 square, close to the edge of the brush: 10 x (1 - 14.14 / 15) is about
    // 0.57 m.
    EXPECT_NEAR(HeightOf(east, -10, 110), 10.0f * (1.0f - std::sqrt(200.0f) / 15.0f), 1e-4f);
    EXPECT_EQ(HeightOf(east, 20, 100), 0.0f);
}

// Undo is judged by the sections' saved bytes, so a leftover in a vertex, a layer or a water cell
// shows up, not just a wrong height at one point. The two heights set first are not recorded and
// form the state to return to: (700, 40) in the west lies under the brush, while (50, 50) in the
// east is 50 m from its centre and stays outside.
TEST_F(GroundEditingTest, UndoRestoresTheSectionRecordsBytes)
{
    SetHeight(east, 50, 50, 7.0f);
    SetHeight(west, 700, 40, -3.0f);
    const std::vector<uint8_t> eastBefore = Record(east);
    const std::vector<uint8_t> westBefore = Record(west);
    const int64_t eastOffset = east->RecordOffset();

    GroundUndoBuffer undo(ground);
    GEAdjustHeight raise(25.0f);
    raise.Init(ground, &undo);
    // Both strokes fall into one step, so undo must go back to the heights before the first.
    // Recording a vertex again at the second stroke and restoring that value would bring back
    // half-raised ground.
    undo.BeginStep();
    GroundEffector::ApplyBrush(raise, WorldCoordinate(0, 0, 0.0f, 50.0f, 0.0f), 40.0f);
    GroundEffector::ApplyBrush(raise, WorldCoordinate(0, 0, 0.0f, 50.0f, 0.0f), 40.0f);
    undo.SetRouteModified();
    undo.EndStep();
    // One record per vertex, however often the step touched it.
    EXPECT_EQ(undo.RecordCount(), 45u);
    EXPECT_TRUE(undo.RouteModified());
    EXPECT_NE(Record(east), eastBefore);
    EXPECT_NE(Record(west), westBefore);

    ground.ApplyHeightBitmap(nullptr, 0, 1.0f, WorldBox(), false, false, 0.0f, &undo); // nothing: no step
    EXPECT_EQ(undo.StepCount(), 1u);
    ASSERT_TRUE(undo.UndoLastStep());
    EXPECT_EQ(Record(east), eastBefore);
    EXPECT_EQ(Record(west), westBefore);
    EXPECT_FLOAT_EQ(HeightOf(west, 720, 50), 0.0f);
    // The single step has been used up, so a further undo reports false.
    EXPECT_FALSE(undo.UndoLastStep());

    // A section recorded whole comes back whole, its file record left where it was.
    undo.BeginStep();
    // Both records are taken before the edits, because they hold the state that undo puts back.
    undo.RecordModifySection(*east);
    undo.RecordWaterCell(*east, 3, 4);
    east->SetWaterHeight(3, 4, 12.5f);
    east->ClearTextureLayersFrom(0);
    SetHeight(east, 50, 50, 99.0f);
    undo.EndStep();
    EXPECT_EQ(east->RecordOffset(), eastOffset);
    ASSERT_TRUE(undo.UndoLastStep());
    float water = 0.0f;
    // Cell (3, 4) had no water before the step, so undo has to remove the water again rather than
    // set some earlier height.
    EXPECT_FALSE(east->GetWaterHeight(3, 4, water));
    EXPECT_EQ(Record(east), eastBefore);
    // The cleared layers had reached the west copies of the border; they come back too.
    EXPECT_EQ(Record(west), westBefore);
}

// All four levels differ, so turning or mirroring the image puts a different set of heights on the
// corners of the box.
GroundHeightBitmap TwoByTwo()
{
    // Levels 128, 138 / 148, 158: heights 0, 10 / 20, 30 at scale 1.
    GroundHeightBitmap b;
    b.Resize(2, 2);
    b.Set(0, 0, GroundHeightBitmap::Grey(128));
    b.Set(1, 0, GroundHeightBitmap::Grey(138));
    b.Set(0, 1, GroundHeightBitmap::Grey(148));
    b.Set(1, 1, GroundHeightBitmap::Grey(158));
    return b;
}

// With orientation 0 the columns run against x: vertex (0, 0) gets pixel (1, 0), height 10, and
// vertex (10, 0) gets pixel (0, 0), height 0. Orientation 4 swaps the axes, so x picks the row and
// y the column. Orientation 8 runs columns along x but rows against y, and 12 swaps the axes and
// reverses both. 16 gives the same result as 0, and 7 writes height 0 at all four vertices.
TEST_F(GroundEditingTest, HeightBitmapOrientationsPlaceTheImageOnTheBox)
{
    struct Case
    {
        int32_t orientation;
        float h00, h10, h01, h11; // vertices (0,0), (10,0), (0,10), (10,10) of the box
    };
    const Case cases[] = {
        {0, 10, 0, 30, 20}, {16, 10, 0, 30, 20}, {4, 0, 20, 10, 30},
        {8, 20, 30, 0, 10}, {12, 30, 10, 20, 0}, {7, 0, 0, 0, 0},
    };
    const GroundHeightBitmap bitmap = TwoByTwo();
    for (const Case& c : cases) {
        // No pixel gives 99, so a vertex that was left alone cannot pass for one that was written
        // with 0, as orientation 7 expects.
        for (float x : {0.0f, 10.0f})
            for (float y : {0.0f, 10.0f})
                SetHeight(east, 200 + x, 300 + y, 99.0f);
        // Snapping moves both corners down to the grid: 203..218 becomes 200..210 and 304..319
        // becomes 300..310. Rounding to the nearest vertex would take in x = 220, which the last
        // check rules out.
        WorldCoordinate lo(0, 0, 203.0f, 304.0f, -1.0f);
        WorldCoordinate hi(0, 0, 218.0f, 319.0f, 1.0f);
        WorldBox box;
        box.InitSpanning(lo, hi);
        ground.ApplyHeightBitmap(&bitmap, c.orientation, 1.0f, box, true, false, 0.0f, nullptr);
        EXPECT_FLOAT_EQ(HeightOf(east, 200, 300), c.h00) << c.orientation;
        EXPECT_FLOAT_EQ(HeightOf(east, 210, 300), c.h10) << c.orientation;
        EXPECT_FLOAT_EQ(HeightOf(east, 200, 310), c.h01) << c.orientation;
        EXPECT_FLOAT_EQ(HeightOf(east, 210, 310), c.h11) << c.orientation;
        EXPECT_FLOAT_EQ(HeightOf(east, 220, 300), 0.0f) << "outside the snapped box";
    }
}

// The new height is (level - 128) x scale + offset, plus the old height when relative, and is then
// limited. Level 138 with scale 0.5, offset -1 and start -2 gives 5 - 1 - 2 = 2. Level 200 with
// scale 100 would give 7200 and stops at 3000.
TEST_F(GroundEditingTest, HeightBitmapLevelsScaleOffsetRelativeAndLimits)
{
    struct Case
    {
        uint8_t level;
        float scale, offset;
        bool relative;
        float start, expected;
    };
    const Case cases[] = {
        {128, 1.0f, 10.0f, false, 4.0f, 10.0f},    {128, 1.0f, 10.0f, true, 4.0f, 14.0f},
        {200, 100.0f, 0.0f, false, 0.0f, 3000.0f}, {0, 100.0f, 0.0f, false, 0.0f, -3000.0f},
        {138, 0.5f, -1.0f, true, -2.0f, 2.0f},
    };
    for (const Case& c : cases) {
        GroundHeightBitmap b;
        b.Resize(4, 4);
        for (auto& p : b.pixels)
            p = GroundHeightBitmap::Grey(c.level);
        // The box meets the border: x = 0 is also the west section's x = 720.
        for (float x : {-10.0f, 0.0f, 10.0f})
            SetHeight(east, x, 100, c.start);
        // The box has no depth in y, so it covers just the row y = 100. The relative cases also
        // show that the shared vertex is changed once: a second pass through the other section
        // would turn 4 + 10 = 14 into 24.
        WorldCoordinate lo(0, 0, -10.0f, 100.0f, 0.0f);
        WorldCoordinate hi(0, 0, 10.0f, 100.0f, 0.0f);
        WorldBox box;
        box.InitSpanning(lo, hi);
        ground.ApplyHeightBitmap(&b, 0, c.scale, box, false, c.relative, c.offset, nullptr);
        EXPECT_FLOAT_EQ(HeightOf(east, 0, 100), c.expected) << int(c.level);
        EXPECT_FLOAT_EQ(HeightOf(west, 720, 100), c.expected) << int(c.level);
        EXPECT_FLOAT_EQ(HeightOf(east, -10, 100), c.expected) << int(c.level);
        EXPECT_FLOAT_EQ(HeightOf(east, 10, 100), c.expected) << int(c.level);
    }
    // A pixel array that does not match its size is refused.
    GroundHeightBitmap broken;
    // The size claims 10000 pixels but the array has three, so the check must come before pixels
    // are looked up by column and row.
    broken.width = 100;
    broken.height = 100;
    broken.pixels.assign(3, GroundHeightBitmap::Grey(255));
    WorldCoordinate lo(0, 0, 0.0f, 0.0f, 0.0f);
    WorldCoordinate hi(0, 0, 10.0f, 10.0f, 0.0f);
    WorldBox box;
    box.InitSpanning(lo, hi);
    LogCapture log;
    ground.ApplyHeightBitmap(&broken, 0, 1.0f, box, false, false, 0.0f, nullptr);
    EXPECT_EQ(log.Count("Ground::ApplyHeightBitmap> "), 1u);
    EXPECT_FLOAT_EQ(HeightOf(east, 10, 10), 0.0f);
}

// The 4 x 4 vertices of the box (200..230, 300..330) of the east section.
WorldBox StampBox()
{
    WorldCoordinate lo(0, 0, 200.0f, 300.0f, -1.0f);
    WorldCoordinate hi(0, 0, 230.0f, 330.0f, 1.0f);
    WorldBox box;
    box.InitSpanning(lo, hi);
    return box;
}

// Column 0 lies at the west edge here, where ApplyHeightBitmap with orientation 0 puts it in the
// east. Vertex (200, 300) is the south-west corner and takes row 3: 10 + 60 x 3 = 190 m. Vertex
// (200, 330) takes row 0 and rises by 10 m.
TEST_F(GroundEditingTest, ADisplacementStampLaysItsImageNorthUpOverTheBox)
{
    // Each pixel its own grey: 10 + 16 x column + 60 x row (at most 238).
    GroundHeightBitmap image;
    image.Resize(4, 4);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
            image.Set(x, y, GroundHeightBitmap::Grey(uint8_t(10 + 16 * x + 60 * y)));
    // Strength 255 raises each vertex by its pixel's grey, in metres.
    EXPECT_EQ(ground.ApplyDisplacement(&image, Ground::kDisplaceRaise, 255.0f, StampBox(), false, false, 0.0f, nullptr),
              16);
    for (int32_t i = 0; i < 4; ++i)
        for (int32_t j = 0; j < 4; ++j) {
            // Column i from the west edge, row 0 at the north edge.
            const float expected = float(10 + 16 * i + 60 * (3 - j));
            EXPECT_NEAR(HeightOf(east, 200.0f + 10.0f * float(i), 300.0f + 10.0f * float(j)), expected, 1e-3f)
                << i << ", " << j;
        }
    EXPECT_EQ(HeightOf(east, 240, 300), 0.0f) << "outside the box";
    EXPECT_EQ(HeightOf(east, 200, 290), 0.0f) << "outside the box";
}

// The weight is grey / 255, or (grey - 128) / 127 about mid grey, where grey 1 gives -1. Raising
// adds weight x strength and lowering subtracts it. Levelling moves the ground by that fraction of
// the way to the given height and at most all the way: from 5 towards 25, a half gives 15 and a
// factor of 4 still stops at 25.
TEST_F(GroundEditingTest, ADisplacementStampRaisesLowersAndLevelsByItsImagesWeight)
{
    struct Case
    {
        const char* what;
        int32_t mode;
        float strength;
        bool aboutMidGrey;
        float height;
        uint8_t grey;
        float start, expected;
        int32_t changed;
    };
    using G = Ground;
    // The last column counts the vertices that changed, not those the box covers. A weight of 0, a
    // negative weight when levelling, an unknown mode and a strength of NAN all return 0 and leave
    // the ground as it was.
    const Case cases[] = {
        {"white raises by the strength", G::kDisplaceRaise, 2.0f, false, 0.0f, 255, 5.0f, 7.0f, 16},
        {"black leaves the ground", G::kDisplaceRaise, 2.0f, false, 0.0f, 0, 5.0f, 5.0f, 0},
        {"a fifth grey raises a fifth", G::kDisplaceRaise, 1.0f, false, 0.0f, 51, 5.0f, 5.2f, 16},
        {"lowering", G::kDisplaceLower, 3.0f, false, 0.0f, 255, 5.0f, 2.0f, 16},
        {"mid grey is still about mid grey", G::kDisplaceRaise, 2.0f, true, 0.0f, 128, 5.0f, 5.0f, 0},
        {"white about mid grey raises", G::kDisplaceRaise, 2.0f, true, 0.0f, 255, 5.0f, 7.0f, 16},
        {"dark about mid grey lowers", G::kDisplaceRaise, 2.0f, true, 0.0f, 1, 5.0f, 3.0f, 16},
        {"levelling half way", G::kDisplaceLevel, 0.5f, false, 25.0f, 255, 5.0f, 15.0f, 16},
        {"levelling no further than the height", G::kDisplaceLevel, 4.0f, false, 25.0f, 255, 5.0f, 25.0f, 16},
        {"levelling down", G::kDisplaceLevel, 1.0f, false, -10.0f, 255, 5.0f, -10.0f, 16},
        {"a negative weight does not level", G::kDisplaceLevel, 1.0f, true, 25.0f, 0, 5.0f, 5.0f, 0},
        {"the upper limit", G::kDisplaceRaise, 1.0e6f, false, 0.0f, 255, 5.0f, 3000.0f, 16},
        {"the lower limit", G::kDisplaceLower, 1.0e6f, false, 0.0f, 255, 5.0f, -3000.0f, 16},
        {"an unknown mode", 3, 2.0f, false, 0.0f, 255, 5.0f, 5.0f, 0},
        {"a strength that is no number", G::kDisplaceRaise, NAN, false, 0.0f, 255, 5.0f, 5.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (float x : {200.0f, 210.0f, 220.0f, 230.0f})
            for (float y : {300.0f, 310.0f, 320.0f, 330.0f})
                SetHeight(east, x, y, c.start);
        SetHeight(east, 240, 310, c.start);
        // The 3 x 3 image does not match the 4 x 4 vertices, but since it has a single grey, the
        // pixel a vertex reads makes no difference.
        GroundHeightBitmap image;
        image.Resize(3, 3);
        for (uint32_t& p : image.pixels)
            p = GroundHeightBitmap::Grey(c.grey);
        EXPECT_EQ(ground.ApplyDisplacement(&image, c.mode, c.strength, StampBox(), false, c.aboutMidGrey, c.height,
                                           nullptr),
                  c.changed);
        EXPECT_NEAR(HeightOf(east, 200, 300), c.expected, 1e-3f);
        EXPECT_NEAR(HeightOf(east, 230, 330), c.expected, 1e-3f);
        EXPECT_NEAR(HeightOf(east, 220, 310), c.expected, 1e-3f);
        EXPECT_EQ(HeightOf(east, 240, 310), c.start) << "outside the box";
    }
    // Snapped to the 10 m grid, the box's east edge moves onto the vertex at 410 m.
    WorldCoordinate lo(0, 0, 404.0f, 404.0f, 0.0f);
    WorldCoordinate hi(0, 0, 419.0f, 419.0f, 0.0f);
    WorldBox box;
    box.InitSpanning(lo, hi);
    GroundHeightBitmap westWhite;
    westWhite.Resize(2, 1);
    westWhite.Set(0, 0, GroundHeightBitmap::Grey(255));
    westWhite.Set(1, 0, GroundHeightBitmap::Grey(0));
    SetHeight(east, 410, 410, 0.0f);
    // The vertex lies (410 - 404) / (419 - 404) = 0.4 of the way across the box, so it reads white
    // and goes from 0 to 1.
    ground.ApplyDisplacement(&westWhite, Ground::kDisplaceRaise, 1.0f, box, false, false, 0.0f, nullptr);
    EXPECT_EQ(HeightOf(east, 410, 410), 1.0f) << "0.4 of the way across: the west pixel";
    // The metre from the first stamp is still there. Black adds nothing, so an unchanged 1 shows
    // that the east pixel was read; the west one would have made it 2.
    ground.ApplyDisplacement(&westWhite, Ground::kDisplaceRaise, 1.0f, box, true, false, 0.0f, nullptr);
    EXPECT_EQ(HeightOf(east, 410, 410), 1.0f) << "at the snapped east edge: the east pixel";
    // A malformed image is refused with a line.
    GroundHeightBitmap broken;
    broken.width = 10;
    broken.height = 10;
    broken.pixels.assign(3, GroundHeightBitmap::Grey(255));
    LogCapture log;
    EXPECT_EQ(ground.ApplyDisplacement(&broken, Ground::kDisplaceRaise, 1.0f, StampBox(), false, false, 0.0f, nullptr),
              0);
    EXPECT_EQ(log.Count("Ground::ApplyDisplacement> "), 1u);
    EXPECT_EQ(ground.ApplyDisplacement(nullptr, Ground::kDisplaceRaise, 1.0f, StampBox(), false, false, 0.0f, nullptr),
              0);
}

// The test begins no step of its own: the first stamp opens one, the second joins it, and the
// caller closes it, so one undo must take back both. The start heights vary with x, 6.0 at 200 and
// 6.3 at 230, so putting back one flat height would not pass.
TEST_F(GroundEditingTest, TheDisplacementBrushStampsThroughTheGroundInOneStepThatUndoes)
{
    for (float x : {200.0f, 210.0f, 220.0f, 230.0f})
        for (float y : {300.0f, 310.0f, 320.0f, 330.0f})
            SetHeight(east, x, y, 4.0f + x / 100.0f);
    const std::vector<uint8_t> before = Record(east);
    GroundUndoBuffer undo(ground);
    GroundHeightBitmap image;
    image.Resize(2, 2);
    image.Set(0, 0, GroundHeightBitmap::Grey(255)); // north-west: up
    image.Set(1, 0, GroundHeightBitmap::Grey(128));
    image.Set(0, 1, GroundHeightBitmap::Grey(128));
    image.Set(1, 1, GroundHeightBitmap::Grey(1)); // south-east: down
    GEDisplacementBrush brush;
    brush.Init(ground, &undo);
    brush.SetDisplacement(&GroundDisplacementStamp::Get());
    // Rate 300: strength 3; the brush's flag stamps about mid grey.
    ASSERT_TRUE(brush.Apply(300.0f, Ground::kDisplaceRaise, &image, StampBox(), true, 0.0f));
    EXPECT_TRUE(undo.HasOpenStep()) << "the ground opened a step, left to the tool to close";
    EXPECT_EQ(undo.StepCount(), 1u);
    // The north-west corner reads white, weight 1: 6 + 3 = 9. The south-east corner reads grey 1,
    // weight -1: 6.3 - 3 = 3.3.
    EXPECT_NEAR(HeightOf(east, 200, 330), 6.0f + 3.0f, 1e-3f);
    EXPECT_NEAR(HeightOf(east, 230, 300), 6.3f - 3.0f, 1e-3f);
    EXPECT_NEAR(HeightOf(east, 230, 330), 6.3f, 1e-3f) << "mid grey";
    // A second stamp in the open step adds to it, each vertex recorded once.
    ASSERT_TRUE(brush.Apply(300.0f, Ground::kDisplaceRaise, &image, StampBox(), true, 0.0f));
    EXPECT_EQ(undo.StepCount(), 1u);
    EXPECT_NEAR(HeightOf(east, 200, 330), 12.0f, 1e-3f);
    undo.EndStep();
    // The test never calls SetRouteModified, so the flag has to come from the stamps.
    EXPECT_TRUE(undo.RouteModified());
    ASSERT_TRUE(undo.UndoLastStep());
    EXPECT_EQ(Record(east), before);
    EXPECT_NEAR(HeightOf(east, 200, 330), 6.0f, 1e-3f);
}

// The box is sampled 1 m apart with x falling as the column rises, so column c reads x = 255 - c.
// Heights are scaled around level 128: column 155 reads x = 100 and gives 128 + 100 x 128 / 255 =
// 178.2, stored as 178. Column 0 would give 256 and is held at 255.
TEST_F(GroundEditingTest, ExportGivesMidGreyForFlatGroundAndPutsMinimumXInColumn255)
{
    WorldCoordinate lo(0, 0, 0.0f, 0.0f, 0.0f);
    WorldCoordinate hi(0, 0, 256.0f, 256.0f, 0.0f);
    WorldBox box;
    box.InitSpanning(lo, hi);
    GroundHeightBitmap flat;
    ground.ExportHeightBitmap(flat, box);
    ASSERT_EQ(flat.width, 256);
    for (uint32_t p : flat.pixels)
        ASSERT_EQ(p, GroundHeightBitmap::Grey(128));

    // Height = x: the samples reach 0..255 m, the factor is 128 / 255.
    for (int row = 0; row < 76; ++row)
        for (int col = 0; col < 76; ++col)
            SetHeight(east, float(col - 2) * 10.0f, float(row - 2) * 10.0f, float(col - 2) * 10.0f);
    GroundHeightBitmap slope;
    ground.ExportHeightBitmap(slope, box);
    struct Case
    {
        int column;
        uint8_t level;
    };
    const Case cases[] = {{255, 128}, {155, 178}, {55, 228}, {0, 255}};
    for (const Case& c : cases) {
        for (int j : {0, 100, 255})
            EXPECT_EQ(slope.At(c.column, j), GroundHeightBitmap::Grey(c.level)) << c.column << ", " << j;
    }
}

// A stroke gives the texture's layer the weight 255, adding the layer if needed, then scales the
// weights back and sorts them strongest first. The first stroke ends in a tie with the default
// texture in front, so a second one is needed before picking can return grass.
TEST_F(GroundEditingTest, PaintingATextureBlendsWeightsAndPickReadsTheStrongestLayer)
{
    WorldCoordinate lo(0, 0, 95.0f, 95.0f, 0.0f);
    WorldCoordinate hi(0, 0, 105.0f, 105.0f, 0.0f);
    WorldBox box;
    box.InitSpanning(lo, hi);
    GroundUndoBuffer undo(ground);
    const std::vector<uint8_t> before = Record(east);

    ground.PaintTexture(box, kGrass, 3, 5, &undo);
    {
        GroundVertexAccessorRef v = east->GetVertexAccessor(100, 100);
        ASSERT_EQ(v->GetLayerCount(), 2);
        // (255, 255) normalised: trunc(255 x 255 / 510) each; equal weights keep their order.
        EXPECT_EQ(v->GetLayerTexture(0), GSECTION::kDefaultTexture);
        EXPECT_FLOAT_EQ(v->GetLayerWeight(0), 127.0f / 255.0f);
        EXPECT_EQ(v->GetLayerTexture(1), kGrass);
        EXPECT_FLOAT_EQ(v->GetLayerWeight(1), 127.0f / 255.0f);
    }
    ground.PaintTexture(box, kGrass, 3, 5, &undo);
    KUID picked;
    int32_t rotation = -1;
    int32_t scale = -1;
    ASSERT_TRUE(ground.PickTexture(WorldCoordinate(0, 0, 100.0f, 100.0f, 0.0f), picked, rotation, scale));
    EXPECT_EQ(picked, kGrass);
    EXPECT_EQ(rotation, 3);
    EXPECT_EQ(scale, 5);
    {
        // (127, 255) normalised: 255 x 255 / 382 = 170, 127 x 255 / 382 = 84, sorted.
        GroundVertexAccessorRef v = east->GetVertexAccessor(100, 100);
        EXPECT_FLOAT_EQ(v->GetLayerWeight(0), 170.0f / 255.0f);
        EXPECT_FLOAT_EQ(v->GetLayerWeight(1), 84.0f / 255.0f);
        EXPECT_EQ(v->GetLayerTexture(1), GSECTION::kDefaultTexture);
    }
    // The neighbours 10 m away are outside the 2 m brush.
    ASSERT_TRUE(ground.PickTexture(WorldCoordinate(0, 0, 110.0f, 100.0f, 0.0f), picked, rotation, scale));
    EXPECT_EQ(picked, GSECTION::kDefaultTexture);
    EXPECT_EQ(east->GetVertexAccessor(110, 100)->GetLayerCount(), 1);
    EXPECT_TRUE(undo.RouteModified());
    // No step was begun or ended in this test, yet a single undo takes back both strokes.
    ASSERT_TRUE(undo.UndoLastStep());
    GroundVertexAccessorRef v = east->GetVertexAccessor(100, 100);
    EXPECT_EQ(v->GetLayerCount(), 1);
    EXPECT_EQ(v->GetLayerTexture(0), GSECTION::kDefaultTexture);
    v.reset();
    EXPECT_EQ(Record(east), before);
}

// The stroke leaves (100, 100) with two layers and a rotation and scale of its own. The checks
// after it therefore show that painting all ground replaces the layers and resets their transform,
// rather than adding a layer or keeping the old settings.
TEST_F(GroundEditingTest, PaintingAllGroundLeavesEveryVertexOneFullLayerOfTheTexture)
{
    // A painted stroke first, so some vertices hold two layers with a transform.
    WorldCoordinate lo(0, 0, 95.0f, 95.0f, 0.0f);
    WorldCoordinate hi(0, 0, 105.0f, 105.0f, 0.0f);
    WorldBox box;
    box.InitSpanning(lo, hi);
    ground.PaintTexture(box, kGrass, 3, 5, nullptr);
    ASSERT_EQ(east->GetVertexAccessor(100, 100)->GetLayerCount(), 2);

    ground.PaintAllWithTexture(KUID());
    EXPECT_EQ(east->GetVertexAccessor(100, 100)->GetLayerCount(), 2) << "a null texture paints nothing";

    const KUID gravel(321, 46, 0);
    ground.PaintAllWithTexture(gravel);
    // The points take in the vertex painted before, untouched ones, and some that both sections
    // hold, such as (0, 0) in the east and (710, 0) in the west.
    const struct { GSECTION* section; float x, y; } at[] = {
        {east, 100, 100}, {east, 0, 0}, {east, 710, 710}, {west, 100, 100}, {west, 710, 0},
    };
    for (const auto& c : at) {
        GroundVertexAccessorRef v = c.section->GetVertexAccessor(c.x, c.y);
        ASSERT_TRUE(v) << c.x << "," << c.y;
        EXPECT_EQ(v->GetLayerCount(), 1) << c.x << "," << c.y;
        EXPECT_EQ(v->GetLayerTexture(0), gravel) << c.x << "," << c.y;
        EXPECT_FLOAT_EQ(v->GetLayerWeight(0), 1.0f);
        EXPECT_FLOAT_EQ(v->GetLayerRotation(0), 0.0f);
        EXPECT_FLOAT_EQ(v->GetLayerScale(0), 0.0f);
    }
    KUID picked;
    int32_t rotation = -1;
    int32_t scale = -1;
    // Rotation and scale start at -1, so the zeros checked below must have been written by the
    // call.
    ASSERT_TRUE(ground.PickTexture(WorldCoordinate(-1, 0, 300.0f, 300.0f, 0.0f), picked, rotation, scale));
    EXPECT_EQ(picked, gravel);
    EXPECT_EQ(rotation, 0);
    EXPECT_EQ(scale, 0);
}

} // namespace
