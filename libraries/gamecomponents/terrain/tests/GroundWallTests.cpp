/*
 * Checks the walls that close the open borders of ground sections, and the stitching of quad
 * borders to classic ones. A section has to be loaded and shown; its Update then builds a strip
 * mesh and a deep mesh for each open border and hands them to the host, which keeps them by handle
 * until they are released. The tests change neighbours, heights, display mode or visibility, call
 * Update, and compare the edge flags with the meshes still live. Heights along a shared border are
 * visible from both sections.
 */
#include "TerrainTestSupport.h"

#include "sections/GroundSectionClassic.h"
#include "sections/GroundSectionQuad.h"
#include "vertices/GroundVertexAccessor.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>

namespace {

// Keeps what the ground hands to the stitched-mesh world.
class WallHost : public GroundWorkerHost
{
public:
    // Handles start at 1 and are not reused. The mesh is copied into the map, so the tests can
    // inspect it after the caller's own is gone.
    uint64_t SubmitGroundWall(const GroundWallMesh& mesh) override
    {
        std::lock_guard<std::mutex> hold(lock);
        live[++next] = mesh;
        return next;
    }
    void ReleaseStitchedMesh(uint64_t handle) override
    {
        std::lock_guard<std::mutex> hold(lock);
        // Erasing must remove exactly one entry, so releasing a handle twice, or one that was
        // never given out, fails the test.
        EXPECT_EQ(live.erase(handle), 1u) << "handle " << handle;
        ++released;
    }
    // The live walls of a texture, by their first vertex.
    std::vector<GroundWallMesh> Live(const KUID& texture)
    {
        std::lock_guard<std::mutex> hold(lock);
        std::vector<GroundWallMesh> out;
        for (const auto& [h, m] : live) {
            if (m.texture == texture)
                out.push_back(m);
        }
        return out;
    }
    std::mutex lock;
    std::map<uint64_t, GroundWallMesh> live;
    uint64_t next = 0;
    size_t released = 0;
};

const KUID kStrip(-1, 712, 127);
const KUID kDeep(-1, 723, 127);

class GroundWallTest : public ::testing::Test
{
protected:
    // The cast holds because the tests pass only the classic and quad tags, both of which are grid
    // sections.
    GroundGridSection* Shown(int16_t cx, int16_t cy, uint32_t tag)
    {
        GSECTION* s = ground.AddSection(PackedCellKey(cx, cy), tag);
        EXPECT_NE(s, nullptr);
        s->LoadNow();
        s->SetShown(true);
        return static_cast<GroundGridSection*>(s);
    }
    void SetHeight(GSECTION* s, float x, float y, float h) { s->GetVertexAccessor(x, y)->SetHeight(h); }
    // Entry 1 is the border towards the +x neighbour and entry 3 the one towards +y.
    std::vector<bool> Walls(GroundGridSection* s)
    {
        return {s->HasEdgeWall(0), s->HasEdgeWall(1), s->HasEdgeWall(2), s->HasEdgeWall(3)};
    }
    // The result points into the vector passed in, so that vector must outlive it; a temporary
    // lasts only to the end of the full expression. Exact comparison works because the border
    // coordinates are whole numbers.
    static const GroundWallMesh* Starting(const std::vector<GroundWallMesh>& meshes, float x, float y)
    {
        for (const GroundWallMesh& m : meshes) {
            if (!m.vertices.empty() && m.vertices[0].position[0] == x && m.vertices[0].position[1] == y)
                return &m;
        }
        return nullptr;
    }

    WallHost host;
    Ground ground{host};
};

TEST_F(GroundWallTest, ALoneClassicSectionIsWalledOnEveryBorder)
{
    GroundGridSection* s = Shown(0, 0, GSECTION::kTagClassic);
    for (float y = 0.0f; y <= 720.0f; y += 10.0f)
        SetHeight(s, 0.0f, y, 100.0f);
    s->Update(0.1f);
    EXPECT_EQ(Walls(s), (std::vector<bool>{true, true, true, true}));
    const auto strips = host.Live(kStrip);
    const auto deeps = host.Live(kDeep);
    ASSERT_EQ(strips.size(), 4u);
    ASSERT_EQ(deeps.size(), 4u);
    // West: column 2 from (0, 0) up; east: column 74 from (720, 0).
    const GroundWallMesh* west = Starting(strips, 0.0f, 0.0f);
    const GroundWallMesh* east = Starting(strips, 720.0f, 0.0f);
    const GroundWallMesh* westDeep = Starting(deeps, 0.0f, 0.0f);
    ASSERT_TRUE(west && east && westDeep);
    EXPECT_EQ(west->owner, s);
    // 720 m at 10 m spacing gives 73 columns of two vertices, 146 in all. The 72 quads between
    // them take 6 indices each, 432.
    ASSERT_EQ(west->vertices.size(), 146u);
    ASSERT_EQ(west->indices.size(), 432u);
    EXPECT_EQ(west->vertices[145].position[1], 720.0f);
    // Even vertices are the top row and odd ones the bottom. The strip drops 4 m from the ground,
    // 100 to 96, and the deep wall carries on from there to -4200. Its v is -z / 10, so 96 gives
    // -9.6 and -4200 gives 420, and its bottom row runs one u step ahead of the top.
    const struct
    {
        const GroundWallMesh* mesh;
        int vertex;
        float z, u, v;
    } cases[] = {
        {west, 0, 100.0f, 0.0f, 0.0f},      {west, 1, 96.0f, 0.0f, 1.0f},         {west, 3, 96.0f, 1.0f, 1.0f},
        {westDeep, 0, 96.0f, 0.0f, -9.6f},  {westDeep, 1, -4200.0f, 1.0f, 420.0f}, {westDeep, 5, -4200.0f, 3.0f, 420.0f},
        {east, 0, 0.0f, 0.0f, 0.0f},        {east, 1, -4.0f, 0.0f, 1.0f},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.mesh->vertices[size_t(c.vertex)].position[2], c.z) << c.vertex;
        EXPECT_EQ(c.mesh->vertices[size_t(c.vertex)].u, c.u) << c.vertex;
        EXPECT_FLOAT_EQ(c.mesh->vertices[size_t(c.vertex)].v, c.v) << c.vertex;
    }
    EXPECT_EQ(std::vector<uint16_t>(west->indices.begin(), west->indices.begin() + 6), (std::vector<uint16_t>{0, 2, 3, 0, 3, 1}));
    // Both walls list their vertices towards +y but face opposite ways, so the east one has each
    // triangle in reverse order.
    EXPECT_EQ(std::vector<uint16_t>(east->indices.begin(), east->indices.begin() + 6), (std::vector<uint16_t>{3, 2, 0, 1, 3, 0}));
    EXPECT_EQ(westDeep->indices, west->indices);
    // Flat ground: (P - Q) x (R - Q) points down.
    EXPECT_EQ(east->vertices[0].normal[2], -1.0f);
    // A second frame keeps them.
    s->Update(0.1f);
    EXPECT_EQ(host.released, 0u);
}

TEST_F(GroundWallTest, ClassicWallsFollowTheirNeighboursLoadsAndTheView)
{
    GroundGridSection* s = Shown(0, 0, GSECTION::kTagClassic);
    GroundGridSection* east = Shown(1, 0, GSECTION::kTagClassic);
    s->Update(0.1f);
    EXPECT_EQ(Walls(s), (std::vector<bool>{true, false, true, true}));
    // A classic section counts only loaded neighbours, so unloading the east one opens that border
    // again at the next Update.
    east->Unload();
    s->Update(0.1f);
    EXPECT_EQ(Walls(s), (std::vector<bool>{true, true, true, true}));
    // A height change releases the walls at once; the next frame rebuilds them with it.
    const size_t before = host.released;
    SetHeight(s, 0.0f, 0.0f, 30.0f);
    EXPECT_EQ(Walls(s), (std::vector<bool>{false, false, false, false}));
    // Four borders with a strip and a deep mesh each make 8 releases.
    EXPECT_EQ(host.released, before + 8);
    s->Update(0.1f);
    ASSERT_NE(Starting(host.Live(kStrip), 0.0f, 0.0f), nullptr);
    EXPECT_EQ(Starting(host.Live(kStrip), 0.0f, 0.0f)->vertices[0].position[2], 30.0f);
    // Another display mode, then out of view: no walls.
    ground.SetAreaDisplayMode(1);
    // Display mode and visibility take effect in Update, unlike a height edit, which drops the
    // walls straight away.
    s->Update(0.1f);
    EXPECT_EQ(Walls(s), (std::vector<bool>{false, false, false, false}));
    ground.SetAreaDisplayMode(0);
    s->Update(0.1f);
    EXPECT_EQ(Walls(s), (std::vector<bool>{true, true, true, true}));
    s->SetShown(false);
    s->Update(0.1f);
    EXPECT_EQ(Walls(s), (std::vector<bool>{false, false, false, false}));
    EXPECT_TRUE(host.Live(kStrip).empty());
}

TEST_F(GroundWallTest, QuadWallsStopAtEveryNeighbourLoadedOrNot)
{
    GroundGridSection* q = Shown(0, 0, GSECTION::kTagQuad);
    ground.AddSection(PackedCellKey(0, 1), GSECTION::kTagClassic); // not loaded
    q->Update(0.1f);
    // The neighbour at (0, 1) exists but is not loaded, and that is enough to leave out border 3.
    // A classic section would be walled there.
    EXPECT_EQ(Walls(q), (std::vector<bool>{true, true, true, false}));
    const auto strips = host.Live(kStrip);
    const auto deeps = host.Live(kDeep);
    const GroundWallMesh* west = Starting(strips, 0.0f, 0.0f);
    ASSERT_NE(west, nullptr);
    // Quad vertices are 5 m apart, so a border has 145 columns and 290 vertices.
    ASSERT_EQ(west->vertices.size(), 290u);
    EXPECT_EQ(west->vertices[1].position[2], -2.0f);
    const GroundWallMesh* westDeep = Starting(deeps, 0.0f, 0.0f);
    ASSERT_NE(westDeep, nullptr);
    // The quad strip drops 2 m and v is -z / 5: the top at -2 gives 0.4 and the bottom at -4200
    // gives 840.
    EXPECT_FLOAT_EQ(westDeep->vertices[0].v, 0.4f);
    EXPECT_EQ(westDeep->vertices[1].v, 840.0f);
    // Unloading releases the walls itself, with no Update in between.
    q->Unload();
    EXPECT_TRUE(host.Live(kStrip).empty());
}

TEST_F(GroundWallTest, QuadBordersNextToAClassicSectionAreStitched)
{
    GroundGridSection* q = Shown(0, 0, GSECTION::kTagQuad);
    GroundGridSection* c = Shown(1, 0, GSECTION::kTagClassic);
    // x = 0 of the classic section is the same border as x = 720 of the quad.
    SetHeight(c, 0.0f, 300.0f, 10.0f);
    SetHeight(c, 0.0f, 310.0f, 20.0f);
    // The classic edits reached the quad through the shared vertices.
    EXPECT_EQ(q->PendingAreaFlags() & 1u, 1u);
    EXPECT_EQ(q->GetHeightAt(720.0f, 300.0f), 10.0f);
    // The classic grid has no vertex at y = 305, so this one is untouched until Update sets it to
    // the mean of its neighbours, (10 + 20) / 2 = 15.
    EXPECT_EQ(q->GetVertexAccessor(720.0f, 305.0f)->GetHeight(), 0.0f);
    q->Update(0.1f);
    EXPECT_EQ(q->PendingAreaFlags(), 0u);
    EXPECT_EQ(q->GetVertexAccessor(720.0f, 305.0f)->GetHeight(), 15.0f);
    // Vertices of the strip with no linked neighbours keep their heights.
    SetHeight(q, 715.0f, 305.0f, 4.0f);
    q->Update(0.1f);
    EXPECT_EQ(q->GetVertexAccessor(715.0f, 305.0f)->GetHeight(), 4.0f);
    // A west quad neighbour is no reason to stitch.
    GroundGridSection* w = Shown(-1, 0, GSECTION::kTagQuad);
    // Stitching would have put (8 + 0) / 2 = 4 at y = 305; between two quads it stays 0.
    SetHeight(w, 720.0f, 300.0f, 8.0f);
    w->Update(0.1f);
    EXPECT_EQ(w->GetVertexAccessor(720.0f, 305.0f)->GetHeight(), 0.0f);
}

} // namespace
