// Meshes, levels of detail and server materials: selection with hysteresis
// remembered per view, the pairs of a level, their routing into a view's
// draw lists by chunk draw kind and blend group, and the materials' copy on
// write.

#include "buffers/RenderBuffer.h"
#include "buffers/RenderChunk.h"
#include "drawlists/AlphaDrawList.h"
#include "drawlists/ClientHackDrawList.h"
#include "drawlists/DecalDrawList.h"
#include "drawlists/DepthDrawList.h"
#include "drawlists/DrawListGroup.h"
#include "drawlists/OpaqueDrawList.h"
#include "drawlists/PrePassDrawList.h"
#include "drawlists/TerrainDrawList.h"
#include "materials/RenderMaterial.h"
#include "nullbackend/RenderServerManagerNull.h"
#include "scene/CullContext.h"
#include "scene/RenderMesh.h"
#include "scene/RenderNode.h"
#include "views/RenderTarget.h"
#include "views/RenderView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace rendermeshtests {

using namespace E2;

// A member of a scene at the given index.
RenderSceneNode* MakeMember(int32_t index, uint32_t extraFlags = 0, uint32_t clearedFlags = 0)
{
    auto* node = new RenderSceneNode();
    node->SetSceneMembership(nullptr, index);
    node->SceneFlags() = (node->SceneFlags() | extraFlags) & ~clearedFlags;
    return node;
}

// The draw matrix of a node at distance d straight ahead.
Matrix4 At(float d)
{
    return RigidMatrix({0, 0, -d}, Quaternion{});
}

class MeshTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_view = new RenderView(64, 64, false, 0);
        m_a = new RenderLOD();
        m_b = new RenderLOD();
        m_mesh = new RenderMesh();
        m_mesh->SetLODCount(2);
        m_mesh->SetLOD(0, m_a, 10.0f);
        m_mesh->SetLOD(1, m_b, 20.0f);
    }
    void TearDown() override
    {
        m_mesh->Release();
        m_a->Release();
        m_b->Release();
        m_view->Release();
    }
    RenderView* m_view = nullptr;
    RenderLOD* m_a = nullptr;
    RenderLOD* m_b = nullptr;
    RenderMesh* m_mesh = nullptr;
};

// Coarser entries are taken as soon as the distance passes a range, finer
// ones only 1.1 times inside their squared range, unless the member turns
// hysteresis off; each choice is remembered in the view by scene index.
TEST_F(MeshTest, LevelsSwitchWithHysteresisRememberedPerView)
{
    const struct
    {
        float distance;
        uint32_t flags;
        int32_t want;
    } steps[] = {
        {5.0f, 0, 0},   // no memory: the first entry covering it
        {15.0f, 0, 1},  // moving away from A
        {9.6f, 0, 1},   // 9.6^2 x 1.1 = 101.4 > 100: keeps B
        {9.5f, 0, 0},   // 9.5^2 x 1.1 = 99.3 < 100: back to A
        {15.0f, 0, 1},  //
        {9.9f, 0x200, 0}, // no hysteresis: A just below 10
        {25.0f, 0, -1}, // from A, nothing coarser covers it and nothing is finer
        {25.0f, 0, -1}, // no memory, nothing covers it
        {19.0f, 0, 1},
        {25.0f, 0, -1}, // beyond the last entry from the last: nothing
    };
    for (size_t i = 0; i < sizeof steps / sizeof steps[0]; ++i) {
        SCOPED_TRACE(i);
        RenderSceneNode* member = MakeMember(3, steps[i].flags);
        EXPECT_EQ(m_mesh->SelectLOD(m_view, member, At(steps[i].distance)), steps[i].want);
        EXPECT_EQ(m_view->GetLODMemory(3), steps[i].want);
        member->Release();
    }
    // Past a range with only an empty coarser entry: the nearest finer one.
    m_mesh->SetLODCount(3);
    m_mesh->SetLODDistance(2, 30.0f);
    RenderSceneNode* fallback = MakeMember(5);
    m_view->SetLODMemory(5, 1);
    EXPECT_EQ(m_mesh->SelectLOD(m_view, fallback, At(25.0f)), 0);
    fallback->Release();
    m_mesh->SetLODCount(2);

    // Another member of the same view has a memory of its own.
    RenderSceneNode* other = MakeMember(4);
    EXPECT_EQ(m_view->GetLODMemory(4), 0);
    EXPECT_EQ(m_mesh->SelectLOD(m_view, other, At(15.0f)), 1);
    EXPECT_EQ(m_view->GetLODMemory(3), -1); // untouched
    other->Release();
}

TEST_F(MeshTest, InRangeOnlyWhileSomeEntryCoversTheDistance)
{
    RenderSceneNode* member = MakeMember(0);
    EXPECT_TRUE(m_mesh->IsInRange(m_view, member, At(12.0f)));
    m_view->SetLODMemory(0, -1);
    EXPECT_FALSE(m_mesh->IsInRange(m_view, member, At(30.0f)));
    RenderMesh empty;
    EXPECT_FALSE(empty.IsInRange(m_view, member, At(1.0f)));
    EXPECT_EQ(empty.SelectLOD(m_view, member, At(1.0f)), -1);
    member->Release();
}

// One entry of unlimited range is chosen at any distance without touching
// the memory.
TEST_F(MeshTest, ASingleUnlimitedEntryIsAlwaysChosen)
{
    RenderMesh mesh;
    mesh.SetLODCount(1);
    mesh.SetLOD(0, m_a, -1.0f);
    ASSERT_EQ(mesh.GetEntry(0)->rangeSquared, RenderMesh::kUnlimited);
    RenderSceneNode* member = MakeMember(2);
    m_view->SetLODMemory(2, 7);
    EXPECT_EQ(mesh.SelectLOD(m_view, member, At(1e30f)), 0);
    EXPECT_EQ(m_view->GetLODMemory(2), 7);
    member->Release();
}

TEST_F(MeshTest, EntriesAreSetOnlyInsideTheTable)
{
    m_mesh->SetLOD(2, m_a, 5.0f); // beyond the count: nothing
    EXPECT_EQ(m_mesh->GetLODCount(), 2);
    m_mesh->SetLOD(1, m_a, -3.0f); // a negative range keeps the stored one
    EXPECT_EQ(m_mesh->GetEntry(1)->lod, m_a);
    EXPECT_EQ(m_mesh->GetEntry(1)->rangeSquared, 400.0f);
    m_mesh->SetLODDistance(1, -1.0f);
    EXPECT_EQ(m_mesh->GetEntry(1)->rangeSquared, 400.0f);
    m_mesh->SetLODDistance(1, 30.0f);
    EXPECT_EQ(m_mesh->GetEntry(1)->rangeSquared, 900.0f);
    m_mesh->SetLODDistance(5, 1.0f);
    // Entries hold their levels; growing adds unlimited empty entries and
    // cutting lets the cut levels go.
    EXPECT_EQ(m_a->GetRefCount(), 3);
    m_mesh->SetLODCount(4);
    EXPECT_EQ(m_mesh->GetEntry(3)->lod, nullptr);
    EXPECT_EQ(m_mesh->GetEntry(3)->rangeSquared, RenderMesh::kUnlimited);
    m_mesh->SetLODCount(1);
    EXPECT_EQ(m_a->GetRefCount(), 2);
    EXPECT_EQ(m_b->GetRefCount(), 1);
}

TEST(RenderLODs, PairsGrowOnRequestAndCloseTheirGaps)
{
    auto* lod = new RenderLOD();
    auto* chunk = new RenderChunk();
    auto* material = new RenderMaterial();
    lod->SetChunk(chunk, 2, false); // beyond and not growing: nothing
    EXPECT_EQ(lod->GetChunkCount(), 0u);
    lod->SetChunk(chunk, 2, true);
    EXPECT_EQ(lod->GetChunkCount(), 3u);
    EXPECT_EQ(lod->GetChunk(0), nullptr);
    EXPECT_EQ(lod->GetChunk(2), chunk);
    EXPECT_EQ(chunk->GetRefCount(), 2);
    lod->SetChunk(chunk, 0, false);
    lod->SetChunk(nullptr, 2, false); // replaced: the old one let go
    EXPECT_EQ(chunk->GetRefCount(), 2);
    lod->SetMaterial(material, 0, true);
    lod->RemoveEntry(0); // from both arrays
    EXPECT_EQ(lod->GetChunkCount(), 2u);
    EXPECT_EQ(lod->GetMaterialCount(), 0u);
    EXPECT_EQ(chunk->GetRefCount(), 1);
    EXPECT_EQ(material->GetRefCount(), 1);
    lod->RemoveEntry(5);
    EXPECT_EQ(lod->GetChunkCount(), 2u);
    lod->SetChunk(chunk, 1, false);
    lod->Release();
    EXPECT_EQ(chunk->GetRefCount(), 1);
    chunk->Release();
    material->Release();
}

// A view of an output mode with its draw lists, and pairs filed into them.
class RoutingTest : public ::testing::Test
{
protected:
    void SetUp() override { OffscreenRenderTarget::SetServer(&m_server); }
    void TearDown() override
    {
        for (RenderResource* r : m_owned)
            r->Release();
        OffscreenRenderTarget::SetServer(nullptr);
    }
    RenderView* MakeView(int32_t outputMode)
    {
        auto* view = new RenderView(64, 64, false, 0);
        view->Init(outputMode, 64, 64, 0, false);
        m_owned.push_back(view);
        return view;
    }
    // A chunk of the draw kind with a vertex buffer, and a material of the
    // blend group.
    void AddPair(RenderLOD& lod, int32_t index, int32_t kind, int32_t group, uint8_t primitive = 3)
    {
        auto* chunk = new RenderChunk();
        auto* vertices = new RenderVertexBuffer();
        chunk->SetVertexBuffer(vertices);
        vertices->Release();
        chunk->EnsureProxy()->primitive = primitive;
        chunk->Flags() = uint8_t(kind);
        auto* material = new RenderMaterial();
        auto* proxy = new MaterialProxy(0, group);
        material->SetProxy(proxy);
        proxy->Release();
        lod.SetChunk(chunk, index, true);
        lod.SetMaterial(material, index, true);
        chunk->Release();
        material->Release();
    }
    // Where each list's buckets stand, as one line.
    static std::string Filed(const DrawListGroup& g)
    {
        std::string out;
        auto add = [&](const char* name, uint32_t n) {
            if (n)
                out += std::string(out.empty() ? "" : " ") + name + "=" + std::to_string(n);
        };
        for (int h = 0; h < 2; ++h) {
            const std::string half = std::to_string(h);
            add(("opaque" + half).c_str(), g.opaque->GetHalf(h).GetCount());
            add(("prepass" + half).c_str(), g.prePass->GetHalf(h).GetCount());
            add(("decal" + half).c_str(), g.decal->GetHalf(h).GetCount());
            add(("depth" + half).c_str(), g.depth->GetHalf(h).GetCount());
            add(("terrain" + half).c_str(), g.terrain->GetPass(h).GetCount());
            for (int k = 0; k < AlphaDrawList::kKinds; ++k)
                add(("alpha" + half + "." + std::to_string(k)).c_str(), g.alpha->GetBucket(h, k).GetCount());
            for (int p = 0; p < ClientHackDrawList::kPriorities; ++p)
                add(("client" + half + "." + std::to_string(p)).c_str(), g.client->GetBucket(h, p).GetCount());
        }
        return out;
    }
    // The member keeps its default flags but those cleared.
    std::string Collect(RenderLOD& lod, RenderView* view, uint32_t clearedFlags, size_t* instances = nullptr)
    {
        DrawListGroup* lists = m_server.AcquireDrawListGroup();
        CullContext context(nullptr, 1, 1, nullptr);
        context.BeginView(nullptr, view, nullptr);
        context.SetDrawLists(lists);
        RenderSceneNode* member = MakeMember(0, 0, clearedFlags);
        lod.Collect(context, member, member, view, At(5.0f));
        context.EndView();
        member->Release();
        const std::string filed = Filed(*lists);
        if (instances)
            *instances = lists->GetInstanceCount();
        lists->Release();
        return filed;
    }

    RenderServerManagerNull m_server;
    std::vector<RenderResource*> m_owned;
};

TEST_F(RoutingTest, ColourViewsFileByDrawKindAndBlendGroup)
{
    RenderView* colour = MakeView(4);
    const struct
    {
        int32_t kind, group;
        const char* want; // members ask for the first half by default (0x80)
    } cases[] = {
        {0, MaterialProxy::kNoBlend, "opaque0=1"},
        {0, MaterialProxy::kDistanceSort, "alpha0.1=1"},
        {0, MaterialProxy::kAlphaCoverage, "alpha0.0=1"},
        {0, MaterialProxy::kPFX, "alpha0.2=1"},
        {0, MaterialProxy::kDecal, ""},
        {0, MaterialProxy::kUseDefault, ""},
        {1, MaterialProxy::kNoBlend, "prepass0=1"},
        {2, MaterialProxy::kNoBlend, "client0.0=1"},
        {10, MaterialProxy::kNoBlend, "client0.8=1"},
        {11, MaterialProxy::kNoBlend, "terrain0=1"},
        {12, MaterialProxy::kNoBlend, "terrain1=1"},
        {13, MaterialProxy::kNoBlend, "client0.9=1"},
        {21, MaterialProxy::kNoBlend, "client0.17=1"},
        {22, MaterialProxy::kNoBlend, "decal0=1"},
        {23, MaterialProxy::kNoBlend, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + "/" + std::to_string(c.group));
        RenderLOD lod;
        AddPair(lod, 0, c.kind, c.group);
        size_t instances = 99;
        EXPECT_EQ(Collect(lod, colour, 0, &instances), c.want);
        // A record is kept only when something was filed with it.
        EXPECT_EQ(instances, std::string(c.want).empty() ? 0u : 1u);
    }
    // Without scene flag 0x80 the second half; terrain has passes, not halves.
    RenderLOD lod;
    AddPair(lod, 0, 0, MaterialProxy::kNoBlend);
    AddPair(lod, 1, 22, MaterialProxy::kNoBlend);
    AddPair(lod, 2, 12, MaterialProxy::kNoBlend);
    EXPECT_EQ(Collect(lod, colour, 0x80), "opaque1=1 decal1=1 terrain1=1");
}

TEST_F(RoutingTest, DepthViewsFileShadowCastersOnly)
{
    RenderView* depth = MakeView(6);
    const struct
    {
        int32_t kind, group;
        uint8_t primitive;
        const char* want;
    } cases[] = {
        {0, MaterialProxy::kNoBlend, 3, "depth0=1"},
        {0, MaterialProxy::kAlphaCoverage, 3, "depth1=1"},
        {0, MaterialProxy::kDistanceSort, 3, ""},
        {1, MaterialProxy::kNoBlend, 3, ""},
        {2, MaterialProxy::kNoBlend, 3, "depth0=1"},
        {11, MaterialProxy::kNoBlend, 3, "depth0=1"},
        {12, MaterialProxy::kNoBlend, 3, ""},
        {21, MaterialProxy::kNoBlend, 3, "depth0=1"},
        {22, MaterialProxy::kNoBlend, 3, ""},
        {0, MaterialProxy::kNoBlend, 2, ""}, // lines cast no shadow
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + "/" + std::to_string(c.group) + "/" + std::to_string(c.primitive));
        RenderLOD lod;
        AddPair(lod, 0, c.kind, c.group, c.primitive);
        EXPECT_EQ(Collect(lod, depth, 0), c.want);
    }
}

// Pairs that are not complete draw nothing: arrays of different lengths,
// a missing chunk or material, a material without proxy, a chunk without
// geometry; views outside the colour and depth formats draw nothing.
TEST_F(RoutingTest, IncompletePairsAndOtherFormatsDrawNothing)
{
    RenderView* colour = MakeView(4);
    {
        RenderLOD lod;
        AddPair(lod, 0, 0, MaterialProxy::kNoBlend);
        lod.SetChunk(nullptr, 1, true);
        size_t instances = 99;
        EXPECT_EQ(Collect(lod, colour, 0, &instances), "");
        EXPECT_EQ(instances, 0u);
        lod.SetMaterial(nullptr, 1, true);
        EXPECT_EQ(Collect(lod, colour, 0), "opaque0=1");
    }
    {
        RenderLOD lod;
        AddPair(lod, 0, 0, MaterialProxy::kNoBlend);
        lod.GetMaterial(0)->SetProxy(nullptr);
        EXPECT_EQ(Collect(lod, colour, 0), "");
    }
    {
        RenderLOD lod;
        AddPair(lod, 0, 0, MaterialProxy::kNoBlend);
        auto* bare = new RenderChunk(); // no proxy, no geometry
        lod.SetChunk(bare, 0, false);
        bare->Release();
        EXPECT_EQ(Collect(lod, colour, 0), "");
    }
    RenderLOD lod;
    AddPair(lod, 0, 0, MaterialProxy::kNoBlend);
    auto* none = new RenderView(64, 64, false, 0); // output mode 0
    m_owned.push_back(none);
    EXPECT_EQ(Collect(lod, none, 0), "");
}

// The mesh files the pairs of the level it selects.
TEST_F(RoutingTest, AMeshFilesTheLevelItSelects)
{
    RenderView* colour = MakeView(4);
    auto* near = new RenderLOD();
    auto* far = new RenderLOD();
    AddPair(*near, 0, 0, MaterialProxy::kNoBlend);
    AddPair(*far, 0, 22, MaterialProxy::kNoBlend);
    RenderMesh mesh;
    mesh.SetLODCount(2);
    mesh.SetLOD(0, near, 4.0f);
    mesh.SetLOD(1, far, 100.0f);
    near->Release();
    far->Release();
    DrawListGroup* lists = m_server.AcquireDrawListGroup();
    CullContext context(nullptr, 1, 1, nullptr);
    context.BeginView(nullptr, colour, nullptr);
    context.SetDrawLists(lists);
    RenderSceneNode* member = MakeMember(0);
    mesh.Collect(context, member, member, colour, At(3.0f));
    EXPECT_EQ(Filed(*lists), "opaque0=1");
    mesh.Collect(context, member, member, colour, At(50.0f));
    EXPECT_EQ(Filed(*lists), "opaque0=1 decal0=1");
    EXPECT_EQ(lists->GetInstanceCount(), 2u);
    mesh.Collect(context, member, member, colour, At(500.0f));
    EXPECT_EQ(lists->GetInstanceCount(), 2u);
    context.EndView();
    member->Release();
    lists->Release();
}

// A change to a proxy a draw entry still holds goes to a copy; further
// changes go to that copy while nobody else holds it.
TEST(RenderMaterials, ChangesToAProxyInUseGoToOneCopy)
{
    auto* material = new RenderMaterial();
    auto* proxy = new MaterialProxy(0, MaterialProxy::kNoBlend);
    material->SetProxy(proxy);
    proxy->Release(); // the material's is the only reference now
    MaterialProxy::RenderStateOverride blend;
    blend.sourceBlend = 2;
    blend.destinationBlend = 3;
    ASSERT_TRUE(material->SetOverride(blend)); // nobody else holds it: in place
    EXPECT_EQ(material->GetCopyCount(), 0);
    EXPECT_EQ(material->GetProxy(), proxy);

    proxy->AddRef(); // a draw entry of the frame in flight
    blend.sourceBlend = 4;
    ASSERT_TRUE(material->SetOverride(blend));
    blend.sourceBlend = 5;
    ASSERT_TRUE(material->SetOverride(blend));
    EXPECT_EQ(material->GetCopyCount(), 1);
    ASSERT_NE(material->GetProxy(), proxy);
    EXPECT_EQ(proxy->GetRenderStateOverride()->sourceBlend, 2); // what the draw reads is unchanged
    EXPECT_EQ(material->GetProxy()->GetRenderStateOverride()->sourceBlend, 5);
    EXPECT_EQ(material->GetProxy()->GetBlendGroup(), MaterialProxy::kNoBlend);
    proxy->Release();

    ASSERT_TRUE(material->ClearOverride());
    EXPECT_EQ(material->GetCopyCount(), 1);
    EXPECT_EQ(material->GetProxy()->GetRenderStateOverride(), nullptr);

    auto* clone = new RenderMaterial();
    EXPECT_FALSE(clone->SetOverride(blend)); // no proxy yet
    ASSERT_TRUE(clone->EnsureProxy(material));
    EXPECT_NE(clone->GetProxy(), material->GetProxy());
    EXPECT_EQ(clone->GetBlendGroup(), MaterialProxy::kNoBlend);
    clone->Release();
    material->Release();
}

} // namespace rendermeshtests
