/*
 * Checks the requests that carry ground walls and ground passes to the stitched mesh world: their
 * geometry, stitch class and material. The wall test follows walls from Append through GetMaterial
 * into the stitched buffers, then tries geometry that Append must refuse. The pass test builds
 * passes over one shared geometry and counts which material call each of them makes. The wall
 * texture source and the shared material cache are static state, so the wall fixture resets both
 * when it goes out of scope.
 */
#include "SharedMaterialCache.h"
#include "renderclient/ClientTexture.h"
#include "requests/StitchedMeshRequestGround.h"

#include "TrackMeshFixtures.h"

#include <gtest/gtest.h>

namespace {

// Textures for the walls of known assets, counted.
struct WallTextures
{
    explicit WallTextures(const KUID& known) : known(known)
    {
        // The source holds a pointer to this object, so the object must stay where it is until its
        // destructor unregisters the source.
        StitchedMeshRequestGroundWall::SetTextureSource([this](const KUID& asset, CXAutoReference<ClientTexture>& out) {
            // Counted before the asset check, so a refused lookup counts too.
            ++asked;
            // The constructor's parameter hides the member of the same name and is not captured,
            // hence the explicit this.
            if (asset != this->known)
                return false;
            out = texture;
            return true;
        });
    }
    ~WallTextures()
    {
        // Without this a later lookup would call into a destroyed object, and a material left in
        // the cache would be found by name without its texture being asked for.
        StitchedMeshRequestGroundWall::SetTextureSource({});
        SharedMaterialCache::Clear();
    }
    KUID known;
    CXAutoReference<ClientTexture> texture = ClientTexture::Create();
    int asked = 0;
};

// A wall strip of four vertices and two triangles at height z.
void AppendQuad(StitchedMeshRequestGroundWall& wall, float z)
{
    const GroundWallRequestVertex v[4] = {{{0, 0, z}, {0, 1, 0}, {0, 0}},
                                          {{1, 0, z}, {0, 1, 0}, {1, 0}},
                                          {{0, 0, z - 1}, {0, 1, 0}, {0, 1}},
                                          {{1, 0, z - 1}, {0, 1, 0}, {1, 1}}};
    // The triangles share the edge from 1 to 2. Indices count from 0 in each call, whatever the
    // wall already holds.
    const uint16_t i[6] = {0, 1, 2, 2, 1, 3};
    EXPECT_TRUE(wall.Append(v, 4, i, 6));
}

// Stands in for the builder that passes ask for materials. A layer call succeeds and a section
// call comes back empty, so the case table covers both a found and a failed material.
struct RecordingPassMaterials : GroundPassMaterials
{
    CXAutoReference<MeshRenderMaterial> LayerMaterial(const void*, const KUID&, bool grid, bool alpha, int32_t flags) override
    {
        ++layer;
        lastGrid = grid;
        lastAlpha = alpha;
        lastFlags = flags;
        return material;
    }
    CXAutoReference<MeshRenderMaterial> SectionMaterial(const void*) override
    {
        ++section;
        return CXAutoReference<MeshRenderMaterial>();
    }
    CXAutoReference<MeshRenderMaterial> material = MeshRenderMaterial::Create();
    int layer = 0;
    int section = 0;
    bool lastGrid = false;
    bool lastAlpha = false;
    int32_t lastFlags = 0;
};

} // namespace

TEST(GroundRequestTests, WallsOfOneTextureShareAMaterialAndABuffer)
{
    const KUID grass(1000, 40, 0);
    WallTextures textures(grass);
    MeshTestWorld w;
    auto* first = new StitchedMeshRequestGroundWall(grass, 4, 0);
    AppendQuad(*first, 0.0f);
    AppendQuad(*first, -1.0f);
    // The second append's indices are raised by the four vertices before it.
    ASSERT_EQ(first->GetIndexCount(0), 12u);
    const uint16_t* idx = first->GetIndexData(0, 12);
    // Slot 6 is the second strip's first index, 0 + 4, and slot 11 its last, 3 + 4.
    EXPECT_EQ(idx[6], 4);
    EXPECT_EQ(idx[11], 7);
    EXPECT_EQ(first->stitchClass, 2);
    EXPECT_FALSE(first->optionFlags.load() & StitchedMeshRequest::kOptionDrawA);
    auto* second = new StitchedMeshRequestGroundWall(grass, 4, 0);
    AppendQuad(*second, 5.0f);
    // Same texture but another cell, so only the cell can keep it out of the others' buffer.
    auto* elsewhere = new StitchedMeshRequestGroundWall(grass, 5, 0);
    AppendQuad(*elsewhere, 5.0f);
    const CXAutoReference<MeshRenderMaterial> m1 = first->GetMaterial(0);
    const CXAutoReference<MeshRenderMaterial> m2 = second->GetMaterial(0);
    ASSERT_TRUE(m1);
    EXPECT_EQ(m1.Get(), m2.Get());
    EXPECT_EQ(textures.asked, 1) << "the second wall finds the shared material by name";
    EXPECT_EQ(first->GetMaterialName(), Zel::PString((std::string("groundwall_") + grass.ToString().Text() + "_m.onetex").c_str()));
    EXPECT_EQ(m1->GetType(), Zel::PString("StdOneTex"));
    ASSERT_NE(m1->FindParameter(Zel::PString("specPower")), nullptr);
    // Draw group 1: a stitched buffer of walls files its chunk after the terrain's passes.
    EXPECT_EQ(int(m1->GetDrawGroup()), 1);
    EXPECT_EQ(m1->GetTexture(Zel::PString("texture0")), textures.texture.Get());

    w.stitched.AddRequest(first);
    w.stitched.AddRequest(second);
    w.stitched.AddRequest(elsewhere);
    // One buffer for the two walls of cell (4, 0), with the second one's
    // indices rebased; cell (5, 0) has its own.
    ASSERT_EQ(w.stitched.Buffers().size(), 2u);
    const StitchedMeshStandIn::Buffer* shared = nullptr;
    // Found by its cell, so the test does not depend on the order of the buffers.
    for (const auto& b : w.stitched.Buffers())
        if (b->cellX == 4)
            shared = b.get();
    ASSERT_NE(shared, nullptr);
    ASSERT_EQ(shared->indices.size(), 18u);
    // The first wall brings 8 vertices and 12 indices, so the second wall's six indices run from
    // slot 12, 0 + 8, to slot 17, 3 + 8.
    EXPECT_EQ(shared->indices[12], 8);
    EXPECT_EQ(shared->indices[17], 11);

    // A texture without a spec gives no material: the wall is skipped.
    auto* unknown = new StitchedMeshRequestGroundWall(KUID(1000, 41, 0), 4, 0);
    AppendQuad(*unknown, 0.0f);
    EXPECT_FALSE(unknown->GetMaterial(0));
    // Never added to the stitched world, so the test still has to delete it.
    delete unknown;
    // Geometry the wall's indices cannot name is refused whole.
    StitchedMeshRequestGroundWall bad(grass, 4, 0);
    const GroundWallRequestVertex one[1] = {{{0, 0, 0}, {0, 1, 0}, {0, 0}}};
    // Index 1 would need a second vertex and only one is given. The vertex count of 0 below shows
    // that nothing of the call was kept.
    const uint16_t beyond[3] = {0, 0, 1};
    EXPECT_FALSE(bad.Append(one, 1, beyond, 3));
    EXPECT_EQ(bad.GetVertexCount(0), 0u);
    // 65536 vertices use up the 16-bit indices 0 to 65535, so this is the largest wall that is
    // accepted.
    std::vector<GroundWallRequestVertex> many(65536, one[0]);
    EXPECT_TRUE(bad.Append(many.data(), uint32_t(many.size()), nullptr, 0));
    EXPECT_FALSE(bad.Append(one, 1, nullptr, 0)) << "a 65537th vertex could not be indexed";
    EXPECT_EQ(bad.GetVertexCount(0), 65536u);
    // An empty wall has no data.
    StitchedMeshRequestGroundWall empty(grass, 4, 0);
    EXPECT_EQ(empty.GetVertexData(0, 0, 32), nullptr);
    EXPECT_EQ(empty.GetIndexData(0, 0), nullptr);
}

TEST(GroundRequestTests, APassTakesItsClassAndMaterialFromItsLayer)
{
    CXAutoReference<GroundPassGeometry> geometry = CXAutoReference<GroundPassGeometry>::Adopt(new GroundPassGeometry);
    geometry->vertexCount = 3;
    geometry->indexCount = 3;
    // Three vertices of 48 bytes, the stride checked at the end. Their content does not matter
    // here.
    geometry->vertices.assign(3 * 48, 0);
    geometry->indices = {0, 1, 2};
    RecordingPassMaterials materials;
    // Only its address is used, as an opaque section pointer.
    const int section = 0;
    struct Case
    {
        bool alpha, grid, sectionMaterial;
        int32_t stitchClass;
        int layerCalls, sectionCalls;
    };
    // Class 1 needs alpha without grid, and the section call needs sectionMaterial without grid,
    // so grid overrides both.
    const Case cases[] = {
        {true, false, false, 1, 1, 0},  // a blending layer
        {true, true, false, 0, 1, 0},   // the grid is class 0 even when it blends
        {false, false, false, 0, 1, 0}, // the base layer
        {false, false, true, 0, 0, 1},  // the section's own material
        {false, true, true, 0, 1, 0},   // the grid always asks the builder
    };
    for (const Case& c : cases) {
        // One recorder serves all the cases, so its counters start again for each.
        materials.layer = materials.section = 0;
        StitchedMeshRequestGroundPass pass(geometry, 7, KUID(1000, 42, 0), c.alpha, c.grid, c.sectionMaterial, &section, 3, 1,
                                           &materials);
        EXPECT_EQ(pass.stitchClass, c.stitchClass);
        EXPECT_EQ(pass.cellX, 3);
        EXPECT_TRUE(pass.stateFlags.load() & StitchedMeshRequest::kStatePriority);
        EXPECT_EQ(pass.GetChunkCount(), 1u);
        EXPECT_EQ(pass.GetVertexCount(0), 3u);
        // The same pointer, not just equal values: the pass hands out the shared geometry's own
        // indices.
        EXPECT_EQ(pass.GetIndexData(0, 3), geometry->indices.data());
        pass.GetMaterial(0);
        pass.GetMaterial(0); // resolved once, failures included
        EXPECT_EQ(materials.layer, c.layerCalls);
        EXPECT_EQ(materials.section, c.sectionCalls);
        // After a section call lastFlags would still hold an earlier case's value, so it is
        // checked only when the layer was asked.
        if (c.layerCalls) {
            EXPECT_EQ(materials.lastFlags, 7);
        }
    }
    StitchedMeshRequestGroundPass pass(geometry, 0, KUID::Null(), false, false, false, &section, 0, 0, &materials);
    ASSERT_NE(pass.GetVertexDecl(0), nullptr);
    EXPECT_EQ(pass.GetVertexDecl(0)->GetStream(0).stride, 48u); // position, packed colour, normal, tangent, uv
}
