/*
 * Places area, portal and dig holes on classic (10 m) and quad (5 m) terrain sections and checks
 * which vertices they list, which heights they hold and when they go away. A fixture owns one
 * ground and its host, and hands out loaded sections. The tests add holes straight to a section or
 * through the ground, then read them back as copies by owner and kind. Requests made through the
 * ground for area holes, dig holes and removals take effect when the host runs its queued world
 * calls, so those tests call RunWorldCalls before they look at the result.
 */
#include "TerrainTestSupport.h"

#include "sections/GroundSectionClassic.h"
#include "sections/GroundSectionQuad.h"
#include "vertices/GroundVertexAccessor.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

using XY = std::pair<float, float>;

// Member order matters here: ground is built from host, so host must be declared first, which also
// makes it outlive ground on destruction.
class GroundHoleTest : public ::testing::Test
{
protected:
    // Uses EXPECT rather than ASSERT because a fatal gtest assertion cannot sit in a function that
    // returns a value. The cast is unchecked, so the tag has to be one that creates a grid
    // section.
    GroundGridSection* Loaded(int16_t cx, int16_t cy, uint32_t tag)
    {
        GSECTION* s = ground.AddSection(PackedCellKey(cx, cy), tag);
        EXPECT_NE(s, nullptr);
        if (s != nullptr)
            s->LoadNow();
        return static_cast<GroundGridSection*>(s);
    }
    // Keeps the order of the indices, so comparisons against it also pin the order in which a hole
    // lists its vertices. Unlike At, it has no case for negative indices.
    static std::vector<XY> Positions(const GroundGridSection* s, const std::vector<int32_t>& indices)
    {
        std::vector<XY> out;
        for (int32_t i : indices) {
            const WorldCoordinate p = s->VertexPosition(i);
            out.emplace_back(p.x, p.y);
        }
        return out;
    }
    XY At(const GroundGridSection* s, int32_t index) const
    {
        // Negative indices mark unused slots, such as portal vertices 7 and 8 of a straight
        // classic portal. They map to (-1, -1), which is no grid position, so a whole array can be
        // compared.
        if (index < 0)
            return {-1.0f, -1.0f};
        const WorldCoordinate p = s->VertexPosition(index);
        return {p.x, p.y};
    }
    GroundHole Hole(GroundGridSection* s, int kind)
    {
        GroundHole h;
        // A missing hole is a non-fatal failure and yields a default GroundHole, so cases that
        // expect no hole call GetHole directly. The result is a copy and does not follow later
        // loads or unloads.
        EXPECT_TRUE(s->GetHole(&owner, kind, h));
        return h;
    }

    GroundWorkerHost host;
    Ground ground{host};
    // The address is the hole's owner key and the value is not used. Tests that need a second
    // owner take the address of another int.
    int owner = 0;
};

TEST_F(GroundHoleTest, AClassicAreaHoleListsItsVerticesAndHoldsItsHeight)
{
    GroundGridSection* s = Loaded(0, 0, GSECTION::kTagClassic);
    s->AddAreaHole(&owner, WorldCoordinate(0, 0, 300.0f, 400.0f, 50.0f), 2, 3, 2, false);
    const GroundHole h = Hole(s, 2);
    // Width 3 and depth 2 at 10 m give x 290 to 310 and y 390 to 400, listed column by column with
    // y running fastest.
    EXPECT_EQ(Positions(s, h.covered),
              (std::vector<XY>{{290, 390}, {290, 400}, {300, 390}, {300, 400}, {310, 390}, {310, 400}}));
    // Areas under (340, 440), (260, 440), (260, 360), (340, 360): (1, 1) for all four.
    EXPECT_EQ(h.areas, (std::array<int32_t, 4>{{4, 4, 4, 4}}));
    // The height query sees the hole at x offsets -10..+20 and y offsets -10..+10.
    for (float x = 270.0f; x <= 330.0f; x += 10.0f) {
        for (float y = 380.0f; y <= 420.0f; y += 10.0f) {
            // The held height reaches one spacing past the last covered vertex: 310 + 10 = 320 in
            // x and 400 + 10 = 410 in y. Of the 35 samples, 4 x 3 = 12 fall inside.
            const bool inside = x >= 290.0f && x <= 320.0f && y >= 390.0f && y <= 410.0f;
            EXPECT_EQ(s->GetHeightAt(x, y), inside ? 50.0f : 0.0f) << x << ", " << y;
        }
    }
    // The stored vertex is untouched.
    EXPECT_EQ(s->GetVertexAccessor(300.0f, 400.0f)->GetHeight(), 0.0f);
    s->RemoveHole(&owner, 2);
    EXPECT_EQ(s->HoleCount(), 0u);
    EXPECT_EQ(s->GetHeightAt(300.0f, 400.0f), 0.0f);
}

// Classic sections take 63 units (7 x 9) but not 64 (8 x 8). Quad sections cover four vertices to
// a unit, so 63 units give 252 and 2 x 32, which would give 256, is refused. The 127 x 0 and 128 x
// 0 pair covers nothing either way, which shows that the width has its own limit.
TEST_F(GroundHoleTest, AreaHoleSizesAreLimitedPerKind)
{
    GroundGridSection* classic = Loaded(0, 0, GSECTION::kTagClassic);
    GroundGridSection* quad = Loaded(2, 0, GSECTION::kTagQuad);
    const struct
    {
        GroundGridSection* s;
        int width, depth;
        bool accepted;
        size_t covered;
    } cases[] = {
        {classic, 8, 8, false, 0}, {classic, 7, 9, true, 63}, {classic, 63, 1, true, 63}, {classic, 64, 1, false, 0},
        {quad, 8, 8, false, 0},    {quad, 7, 9, true, 252},   {quad, 127, 0, true, 0},     {quad, 128, 0, false, 0},
        {quad, 1, 63, true, 252},  {quad, 2, 32, false, 0},
    };
    int kind = 100;
    for (const auto& c : cases) {
        // A fresh kind for each case keeps a hole accepted earlier from being found in place of a
        // refused one.
        ++kind;
        c.s->AddAreaHole(&owner, WorldCoordinate(c.s->CellX(), 0, 360.0f, 360.0f, 1.0f), kind, c.width, c.depth, false);
        GroundHole h;
        EXPECT_EQ(c.s->GetHole(&owner, kind, h), c.accepted) << c.width << " x " << c.depth;
        if (c.accepted) {
            EXPECT_EQ(h.covered.size(), c.covered) << c.width << " x " << c.depth;
        }
    }
}

// The section keeps the hole's placement across loading and unloading, while the vertex list
// exists just while it is loaded and is worked out again on each load.
TEST_F(GroundHoleTest, HolesOfAnUnloadedSectionAreDerivedWhenItLoads)
{
    GSECTION* plain = ground.AddSection(0, GSECTION::kTagQuad);
    auto* s = static_cast<GroundGridSection*>(plain);
    s->AddAreaHole(&owner, WorldCoordinate(0, 0, 300.0f, 400.0f, 9.0f), 2, 2, 2, false);
    EXPECT_TRUE(Hole(s, 2).covered.empty());
    s->LoadNow();
    GroundHole h = Hole(s, 2);
    // 2 x 2 units with four quad vertices each make 16, a 4 x 4 block from (290, 390) to (305,
    // 405).
    ASSERT_EQ(h.covered.size(), 16u);
    EXPECT_EQ(At(s, h.covered.front()), XY(290.0f, 390.0f));
    EXPECT_EQ(At(s, h.covered.back()), XY(305.0f, 405.0f));
    // Two 5 m vertices to each 10 m unit: x 290..315 and y 390..415 are held.
    const struct
    {
        float x, y, h;
    } cases[] = {{290, 400, 9}, {315, 400, 9}, {285, 400, 0}, {320, 400, 0}, {300, 415, 9}, {300, 420, 0}, {300, 385, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(s->GetHeightAt(c.x, c.y), c.h) << c.x << ", " << c.y;
    s->Unload();
    EXPECT_EQ(s->HoleCount(), 1u);
    EXPECT_TRUE(Hole(s, 2).covered.empty());
    EXPECT_EQ(s->GetHeightAt(300.0f, 400.0f), 0.0f); // not loaded
    s->LoadNow();
    EXPECT_EQ(s->GetHeightAt(300.0f, 400.0f), 9.0f);
    EXPECT_EQ(Hole(s, 2).covered.size(), 16u);
}

TEST_F(GroundHoleTest, ClassicPortalsFindTheirVerticesByDirection)
{
    GroundGridSection* s = Loaded(0, 0, GSECTION::kTagClassic);
    const float south[3] = {0.0f, -1.0f, 0.0f};
    s->AddPortalHole(&owner, WorldCoordinate(0, 0, 301.0f, 399.0f, 20.0f), south, 0, 1.0f, 0.1f);
    GroundHole h = Hole(s, 0);
    // The position (301, 399) snaps to vertex (300, 400). Facing south, vertices 1 to 3 run east
    // to west through it and 4 to 6 repeat them one spacing behind, at y 410. The covered ones are
    // vertices 2 and 3.
    const XY expected[8] = {{310, 400}, {300, 400}, {290, 400}, {310, 410}, {300, 410}, {290, 410}, {-1, -1}, {-1, -1}};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(At(s, h.portal[size_t(i)]), expected[i]) << "vertex " << i + 1;
    EXPECT_EQ(Positions(s, h.covered), (std::vector<XY>{{300, 400}, {290, 400}}));
    EXPECT_TRUE(h.triangles.empty());

    const float diagonal[3] = {1.0f, 1.0f, 0.0f};
    s->AddPortalHole(&owner, WorldCoordinate(0, 0, 300.0f, 400.0f, 20.0f), diagonal, 1, 0.0f, 0.0f);
    h = Hole(s, 1);
    // Vertices 1 to 3 lie across the diagonal, 4 to 6 are the same shifted by (-10, -10) against
    // the direction, and 7 and 8 fill the gaps between the two rows. Vertices 4 to 8 are the
    // covered ones.
    const XY diag[8] = {{290, 410}, {300, 400}, {310, 390}, {280, 400}, {290, 390}, {300, 380}, {290, 400}, {300, 390}};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(At(s, h.portal[size_t(i)]), diag[i]) << "vertex " << i + 1;
    EXPECT_EQ(Positions(s, h.covered), (std::vector<XY>{{280, 400}, {290, 390}, {300, 380}, {290, 400}, {300, 390}}));
    ASSERT_EQ(h.triangles.size(), 4u);
    // (vertex 1, Q3, vertex 4) and (Q4, vertex 3, vertex 6)
    EXPECT_EQ(At(s, h.triangles[0][1]), XY(280.0f, 410.0f));
    EXPECT_EQ(At(s, h.triangles[3][0]), XY(310.0f, 380.0f));
    EXPECT_EQ(s->HoleCount(), 2u);
}

// Adding a portal under the same owner and kind replaces the old one. In doing so it writes the
// height of old vertex 3 into the stored heights of the old back row, here 7 over the -4 and the
// two zeros.
TEST_F(GroundHoleTest, MovingAClassicPortalLevelsTheGroundBehindTheOldOne)
{
    GroundGridSection* s = Loaded(0, 0, GSECTION::kTagClassic);
    const float south[3] = {0.0f, -1.0f, 0.0f};
    s->AddPortalHole(&owner, WorldCoordinate(0, 0, 300.0f, 400.0f, 20.0f), south, 0, 0.0f, 0.0f);
    s->GetVertexAccessor(290.0f, 400.0f)->SetHeight(7.0f); // vertex 3
    s->GetVertexAccessor(300.0f, 410.0f)->SetHeight(-4.0f);
    s->AddPortalHole(&owner, WorldCoordinate(0, 0, 100.0f, 100.0f, 20.0f), south, 0, 0.0f, 0.0f);
    EXPECT_EQ(s->HoleCount(), 1u);
    for (float x : {290.0f, 300.0f, 310.0f})
        EXPECT_EQ(s->GetVertexAccessor(x, 410.0f)->GetHeight(), 7.0f) << x;
    EXPECT_EQ(At(s, Hole(s, 0).portal[1]), XY(100.0f, 100.0f));
}

TEST_F(GroundHoleTest, QuadPortalsTakeRowsAcrossTheirAxis)
{
    GroundGridSection* s = Loaded(0, 0, GSECTION::kTagQuad);
    const float north[3] = {0.0f, 1.0f, 0.0f};
    s->AddPortalHole(&owner, WorldCoordinate(0, 0, 300.0f, 400.0f, 20.0f), north, 0, 0.0f, 0.0f);
    GroundHole h = Hole(s, 0);
    // Facing north, the near row passes through the portal position and the far row lies one 5 m
    // spacing behind it. The covered vertices are the first four of the six in the far row.
    EXPECT_EQ(Positions(s, h.nearRow), (std::vector<XY>{{290, 400}, {295, 400}, {300, 400}, {305, 400}, {310, 400}, {315, 400}}));
    EXPECT_EQ(Positions(s, h.farRow), (std::vector<XY>{{290, 395}, {295, 395}, {300, 395}, {305, 395}, {310, 395}, {315, 395}}));
    EXPECT_EQ(Positions(s, h.covered), (std::vector<XY>{{290, 395}, {295, 395}, {300, 395}, {305, 395}}));

    const float south[3] = {0.0f, -1.0f, 0.0f};
    s->AddPortalHole(&owner, WorldCoordinate(0, 0, 300.0f, 400.0f, 20.0f), south, 1, 0.0f, 0.0f);
    h = Hole(s, 1);
    EXPECT_EQ(Positions(s, h.covered), (std::vector<XY>{{305, 400}, {300, 400}, {295, 400}, {290, 400}}));

    const float diagonal[3] = {0.7f, 0.7f, 0.0f};
    // Holes are told apart by owner and kind together, so kind 0 of a second owner does not
    // replace the first owner's kind 0. That is why the section ends with three holes.
    int other = 0;
    s->AddPortalHole(&other, WorldCoordinate(0, 0, 300.0f, 400.0f, 20.0f), diagonal, 0, 0.0f, 0.0f);
    GroundHole d;
    ASSERT_TRUE(s->GetHole(&other, 0, d));
    EXPECT_EQ(Positions(s, d.nearRow), (std::vector<XY>{{290, 410}, {295, 405}, {300, 400}, {305, 395}, {310, 390}}));
    EXPECT_EQ(Positions(s, d.farRow), (std::vector<XY>{{285, 405}, {290, 400}, {295, 395}, {300, 390}, {305, 385}}));
    EXPECT_EQ(d.mouth.size(), 6u);
    EXPECT_EQ(d.covered.size(), 11u);
    EXPECT_EQ(d.triangles.size(), 11u);
    // S1 = (295, 405); probe 1 = S1 + q + h = (290, 405), the first mouth vertex.
    EXPECT_EQ(At(s, d.mouth[0]), XY(290.0f, 405.0f));
    EXPECT_EQ(s->HoleCount(), 3u);
}

TEST_F(GroundHoleTest, APortalThatLeavesTheGridIsDroppedAndOneWithoutDirectionRefused)
{
    GroundGridSection* s = Loaded(0, 0, GSECTION::kTagQuad);
    const float north[3] = {0.0f, 1.0f, 0.0f};
    // The near row reaches 15 m east of its centre vertex, as in the north case above, so from 717
    // it would pass the section's edge at 720.
    s->AddPortalHole(&owner, WorldCoordinate(0, 0, 717.0f, 400.0f, 20.0f), north, 0, 0.0f, 0.0f);
    EXPECT_EQ(s->HoleCount(), 0u);
    const float none[3] = {0.0f, 0.0f, 0.0f};
    // Captured from here on, so the count covers the refused portal and not the one dropped before
    // it.
    LogCapture log;
    s->AddPortalHole(&owner, WorldCoordinate(0, 0, 300.0f, 400.0f, 20.0f), none, 0, 0.0f, 0.0f);
    EXPECT_EQ(s->HoleCount(), 0u);
    EXPECT_EQ(log.Count("GroundSectionQuad::AddPortalHole> A portal at (0, 0; 300.0, 400.0) has no direction"), 1u);
}

TEST_F(GroundHoleTest, TheGroundHandsHolesToTheSectionsTheyReach)
{
    GroundGridSection* west = Loaded(0, 0, GSECTION::kTagClassic);
    GroundGridSection* east = Loaded(1, 0, GSECTION::kTagClassic);
    GroundGridSection* far = Loaded(5, 0, GSECTION::kTagClassic);
    // Width 3 around x 700 holds 690 to 720. In the east section's own coordinates that is -30 to
    // 0, so both sections need the hole for their heights to agree along the shared edge.
    ground.RequestAreaHoles(&owner, WorldCoordinate(0, 0, 700.0f, 300.0f, 12.0f), 2, 3, 3, false);
    EXPECT_EQ(west->HoleCount(), 0u); // queued for the world thread
    EXPECT_EQ(host.RunWorldCalls(), 1u);
    EXPECT_EQ(west->HoleCount(), 1u);
    EXPECT_EQ(east->HoleCount(), 1u);
    EXPECT_EQ(far->HoleCount(), 0u);
    EXPECT_EQ(west->GetHeightAt(700.0f, 300.0f), 12.0f);
    EXPECT_EQ(east->GetHeightAt(-20.0f, 300.0f), 12.0f);
    EXPECT_EQ(east->GetHeightAt(0.0f, 300.0f), 12.0f);

    const float dir[3] = {1.0f, 0.0f, 0.0f};
    // Portals added this way reach the sections at once, without a queued call. At 5 m from the
    // border both neighbours get the hole, while at 50 m just the eastern one does.
    ground.AddPortalHoles(&owner, WorldCoordinate(1, 0, 5.0f, 300.0f, 3.0f), dir, 0, 0.0f, 0.0f);
    EXPECT_EQ(west->HoleCount(), 2u);
    EXPECT_EQ(east->HoleCount(), 2u);
    ground.AddPortalHoles(&owner, WorldCoordinate(1, 0, 50.0f, 300.0f, 3.0f), dir, 1, 0.0f, 0.0f);
    EXPECT_EQ(west->HoleCount(), 2u);
    EXPECT_EQ(east->HoleCount(), 3u);

    // One queued call removes kind 2 from both sections. The portals of kinds 0 and 1 stay,
    // leaving one hole in the west and two in the east.
    ground.RequestHoleRemoval(&owner, 2);
    EXPECT_EQ(host.RunWorldCalls(), 1u);
    EXPECT_EQ(west->HoleCount(), 1u);
    EXPECT_EQ(east->HoleCount(), 2u);
    EXPECT_EQ(west->GetHeightAt(700.0f, 300.0f), 0.0f);
}

} // namespace

namespace {

// A map object's dig hole is its area hole: made and moved on the world
// thread, held at the placed height, left out of the owner's own height
// query, and gone when removed or sized to nothing.
TEST_F(GroundHoleTest, ADigHoleIsTheObjectsAreaHoleAndItsOwnHeightLeavesItOut)
{
    GroundGridSection* s = Loaded(0, 0, GSECTION::kTagClassic);
    int other = 0;
    const int8_t size[2] = {3, 2};
    ground.UpdateDigHole(&owner, WorldCoordinate(0, 0, 300.0f, 400.0f, -4.0f), size);
    EXPECT_EQ(s->HoleCount(), 0u);
    EXPECT_EQ(host.RunWorldCalls(), 1u);
    const GroundHole h = Hole(s, GroundHole::kArea);
    EXPECT_EQ(h.width, 3);
    EXPECT_EQ(h.depth, 2);
    EXPECT_EQ(h.covered.size(), 6u);
    const WorldCoordinate at(0, 0, 300.0f, 400.0f, 0.0f);
    EXPECT_EQ(ground.GetHeightAt(at), -4.0f);
    EXPECT_EQ(ground.GetHeightBeside(at, &owner), 0.0f);
    EXPECT_EQ(ground.GetHeightBeside(at, &other), -4.0f);

    // Moved: the old place is plain ground again.
    ground.UpdateDigHole(&owner, WorldCoordinate(0, 0, 500.0f, 400.0f, -4.0f), size);
    EXPECT_EQ(host.RunWorldCalls(), 1u);
    EXPECT_EQ(s->HoleCount(), 1u);
    EXPECT_EQ(ground.GetHeightAt(at), 0.0f);
    EXPECT_EQ(ground.GetHeightAt(WorldCoordinate(0, 0, 500.0f, 400.0f, 0.0f)), -4.0f);

    // A zero in one dimension is enough to remove the hole, even with a depth of 3.
    const int8_t none[2] = {0, 3};
    ground.UpdateDigHole(&owner, WorldCoordinate(0, 0, 500.0f, 400.0f, -4.0f), none);
    EXPECT_EQ(host.RunWorldCalls(), 1u);
    EXPECT_EQ(s->HoleCount(), 0u);

    // The update and the removal are queued as two calls and must run in that order. Run the other
    // way round, the hole would be left behind.
    ground.UpdateDigHole(&owner, WorldCoordinate(0, 0, 300.0f, 400.0f, -4.0f), size);
    ground.RemoveDigHole(&owner);
    EXPECT_EQ(host.RunWorldCalls(), 2u);
    EXPECT_EQ(s->HoleCount(), 0u);
    EXPECT_TRUE(s->GetHoleCut().Empty());
    EXPECT_EQ(ground.GetHeightAt(at), 0.0f);
}

} // namespace
