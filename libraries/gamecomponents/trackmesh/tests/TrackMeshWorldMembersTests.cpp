#include "graph/TrackWorldMembers.h"
#include "graph/WorldCel.h"
#include "ground/GroundStitchedDraw.h"
#include "ground/GroundWorldMember.h"
#include "state/W2WorldState.h"
#include "stretchmesh/TrackMeshSpecServices.h"
#include "stretchmesh/TrackMeshWorldMembers.h"

#include "interface/VertexDecl.h"
#include "requests/StitchedMeshRequestGround.h"
#include "nodes/ClientScene.h"
#include "renderables/W2RenderWorld.h"
#include "stitched/StitchedMeshRequest.h"
#include "stitched/StitchedMeshSink.h"
#include "stitching/StitchWorldBuffer.h"
#include "stitching/StitchWorldVertexBuffer.h"
#include "stitching/StitchedMeshWorld.h"
#include "world/TrackMeshWorld.h"

#include "PostedJobSupport.h"
#include "RecordingServerInterface.h"
#include "ScriptedFrameClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace trackmeshmemberstest {

// The ground part of the test's worlds; the track's parts come from the
// track's own member services.
class GroundPart : public W2ChainedMemberServices
{
public:
    using W2ChainedMemberServices::W2ChainedMemberServices;

protected:
    W2WorldMember* CreateOwnMember(W2WorldMemberKind kind, W2WorldState&) override
    {
        return kind == W2WorldMemberKind::Ground ? new GroundWorldMember() : nullptr;
    }
};

struct Installed
{
    explicit Installed(W2WorldMemberServices* services) { W2WorldMemberServices::Install(services); }
    ~Installed() { W2WorldMemberServices::Install(nullptr); }
};

// A world made with the track-mesh part: without a scene its cell builds no
// meshes until its owner attaches the part's services, over the world's
// ground; the world's end takes them from the cell before either goes.
TEST(TrackMeshWorldMembers, AWorldsCellBuildsWithItsTrackMeshPartsServices)
{
    GroundPart ground(nullptr);
    TrackWorldMembers track(&ground, nullptr);
    TrackMeshWorldMembers meshes(&track);
    Installed installed(&meshes);
    auto world = std::make_unique<W2WorldState>(nullptr, nullptr, nullptr, CXString("TrackMeshMembers"));
    TrackMeshSpecServices* services = nullptr;
    ASSERT_TRUE(vosktest::RunPostedJob(*world, [&] {
        TrackMeshWorldMember* member = TrackMeshWorldMember::Find(*world);
        ASSERT_NE(member, nullptr);
        WorldCel* cel = TrackWorldMembers::GetWorldCel(*world);
        ASSERT_NE(cel, nullptr);
        EXPECT_EQ(cel->GetMeshServices(), nullptr) << "a scene-less world shows no meshes";
        ASSERT_TRUE(member->AttachToCel());
        services = member->GetServices();
        ASSERT_NE(services, nullptr);
        EXPECT_EQ(cel->GetMeshServices(), services);
        EXPECT_NE(services->Ground(), nullptr) << "the world's ground cuts tunnel holes";
        EXPECT_TRUE(member->AttachToCel()) << "asked again, it is already attached";
        EXPECT_EQ(member->GetRenderWorld(), nullptr) << "a scene-less world stitches into no scene of its own";
        EXPECT_EQ(TrackMeshWorld::ForCel(cel), nullptr);
        // A frame moves the services' clock by its step.
        const double before = services->WorldTime();
        world->UpdateInFence(0.5f, 1);
        EXPECT_GE(services->WorldTime(), before + 0.5);
    }));
    world.reset();
}

// Without a cell there is nothing to attach to; a cell with services of its
// own keeps them.
TEST(TrackMeshWorldMembers, ACellWithItsOwnServicesKeepsThem)
{
    GroundPart ground(nullptr);
    TrackMeshWorldMembers withoutTrack(&ground);
    {
        Installed installed(&withoutTrack);
        auto world = std::make_unique<W2WorldState>(nullptr, nullptr, nullptr, CXString("NoCell"));
        ASSERT_TRUE(vosktest::RunPostedJob(*world, [&] {
            TrackMeshWorldMember* member = TrackMeshWorldMember::Find(*world);
            ASSERT_NE(member, nullptr);
            EXPECT_FALSE(member->AttachToCel());
            EXPECT_EQ(member->GetServices(), nullptr);
        }));
    }
    TrackWorldMembers track(&ground, nullptr);
    TrackMeshWorldMembers meshes(&track);
    Installed installed(&meshes);
    auto world = std::make_unique<W2WorldState>(nullptr, nullptr, nullptr, CXString("OwnServices"));
    ASSERT_TRUE(vosktest::RunPostedJob(*world, [&] {
        TrackMeshWorldMember* member = TrackMeshWorldMember::Find(*world);
        WorldCel* cel = TrackWorldMembers::GetWorldCel(*world);
        ASSERT_TRUE(member && cel);
        EXPECT_EQ(cel->GetMeshServices(), nullptr);
        TrackMeshSpecServices own;
        cel->SetMeshServices(&own);
        EXPECT_FALSE(member->AttachToCel());
        EXPECT_EQ(cel->GetMeshServices(), &own);
        cel->SetMeshServices(nullptr);
        EXPECT_TRUE(member->AttachToCel()) << "once the cell has none, it takes the part's";
        EXPECT_EQ(cel->GetMeshServices(), member->GetServices());
    }));
    world.reset();
}

// One triangle of "S0_P3fN3fT02f" vertices in a material of its own.
class TriangleRequest : public StitchedMeshRequest
{
public:
    TriangleRequest() : m_material(MeshRenderMaterial::Create())
    {
        m_material->SetDescriptor(Zel::PString("StdOneTex"), Zel::PString("member triangle"));
        stitchClass = 6;
    }
    uint64_t GetChunkCount() override { return 1; }
    CXAutoReference<MeshRenderMaterial> GetMaterial(uint64_t) override { return m_material; }
    const E2::VertexDecl* GetVertexDecl(uint64_t) override { return E2::GetVertexDecl(Zel::PString("S0_P3fN3fT02f")); }
    uint64_t GetVertexCount(uint64_t) override { return 3; }
    uint64_t GetIndexCount(uint64_t) override { return 3; }
    const uint8_t* GetVertexData(uint64_t, uint64_t, uint32_t) override
    {
        return reinterpret_cast<const uint8_t*>(m_vertices);
    }
    const uint16_t* GetIndexData(uint64_t, uint64_t) override { return m_indices; }

private:
    CXAutoReference<MeshRenderMaterial> m_material;
    const float m_vertices[24] = {0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 1, 0, 1};
    const uint16_t m_indices[3] = {0, 1, 2};
};

// A world with a scene: its cell builds with the part's services at once,
// and stitches through the part's render world, whose stitched-mesh world
// shows a request handed to the cell's sink as a "StitchedMeshVertexBuffer"
// node; the world's end takes the node out of the scene with the buffer.
TEST(TrackMeshWorldMembers, AWorldWithASceneStitchesItsTrackMeshesIntoItsScene)
{
    RecordingServerInterface server;
    server.SetAutoFences(true);
    ScriptedFrameClock clock;
    StitchWorldBuffer::SetFactory(
        [](const StitchWorldBuffer::Key& key) -> StitchWorldBuffer* { return new StitchWorldVertexBuffer(key); });
    {
        ClientScene scene;
        GroundPart ground(nullptr);
        TrackWorldMembers track(&ground, nullptr);
        TrackMeshWorldMembers meshes(&track);
        Installed installed(&meshes);
        auto world = std::make_unique<W2WorldState>(nullptr, &scene, nullptr, CXString("SceneMembers"));
        StitchedMeshWorld* stitcher = nullptr;
        uint64_t id = 0;
        size_t shownBefore = 0;
        ASSERT_TRUE(vosktest::RunPostedJob(*world, [&] {
            TrackMeshWorldMember* member = TrackMeshWorldMember::Find(*world);
            WorldCel* cel = TrackWorldMembers::GetWorldCel(*world);
            ASSERT_TRUE(member && cel);
            EXPECT_EQ(cel->GetMeshServices(), member->GetServices()) << "attached once the world's parts are made";
            W2RenderWorld* render = member->GetRenderWorld();
            ASSERT_NE(render, nullptr);
            EXPECT_EQ(render->GetRenderScene(), &scene);
            stitcher = member->GetStitchedMeshWorld();
            ASSERT_NE(stitcher, nullptr);
            EXPECT_EQ(render->GetStitchedMeshWorld(), stitcher);
            TrackMeshWorld* cellWorld = TrackMeshWorld::ForCel(cel);
            ASSERT_TRUE(cellWorld && cellWorld->stitched);
            // The world's own nodes aside.
            shownBefore = server.Count("AddNodeToScene") - server.Count("RemoveNodeFromScene");
            id = cellWorld->stitched->AddRequest(new TriangleRequest());
        }));
        ASSERT_NE(id, 0u);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        int32_t frame = 1;
        bool shown = false;
        while (!shown && std::chrono::steady_clock::now() < deadline) {
            server.FinishAllLoads();
            ASSERT_TRUE(vosktest::RunPostedJob(*world, [&] {
                world->UpdateInFence(0.01f, ++frame);
                shown = stitcher->IsRequestDone(id) &&
                        server.CountNamed(E2::KindGeometryNode, "StitchedMeshVertexBuffer") >= 1;
            }));
            if (!shown)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_TRUE(shown);
        EXPECT_EQ(server.CountNamed(E2::KindGeometryNode, "StitchedMeshVertexBuffer"), 1u);
        EXPECT_EQ(server.Count("AddNodeToScene") - server.Count("RemoveNodeFromScene"), shownBefore + 1);
        world.reset();
        EXPECT_EQ(server.Count("AddNodeToScene"), server.Count("RemoveNodeFromScene")) << "the buffer's node left with it";
    }
    StitchWorldBuffer::SetFactory(nullptr);
}

// In a world with a scene the ground draws through the same stitched world
// as the track: its host's draw sink is a GroundStitchedDraw over the part's
// sink, a wall the ground hands over shows as a "StitchedMeshVertexBuffer"
// node of the scene, and a ground completion queued behind it runs once it
// shows. The world's end clears the ground and takes the node out again.
TEST(TrackMeshWorldMembers, AWorldWithASceneStitchesItsGroundIntoItsScene)
{
    RecordingServerInterface server;
    server.SetAutoFences(true);
    ScriptedFrameClock clock;
    StitchWorldBuffer::SetFactory(
        [](const StitchWorldBuffer::Key& key) -> StitchWorldBuffer* { return new StitchWorldVertexBuffer(key); });
    // A wall's texture source with no texture: its shared material is made plain.
    StitchedMeshRequestGroundWall::SetTextureSource([](const KUID&, CXAutoReference<ClientTexture>&) { return true; });
    {
        ClientScene scene;
        GroundPart ground(nullptr);
        TrackWorldMembers track(&ground, nullptr);
        TrackMeshWorldMembers meshes(&track);
        Installed installed(&meshes);
        auto world = std::make_unique<W2WorldState>(nullptr, &scene, nullptr, CXString("SceneGround"));
        StitchedMeshWorld* stitcher = nullptr;
        uint64_t id = 0;
        size_t shownBefore = 0;
        std::atomic<int> completed{0};
        ASSERT_TRUE(vosktest::RunPostedJob(*world, [&] {
            GroundWorldMember* part = GroundWorldMember::Find(*world);
            TrackMeshWorldMember* member = TrackMeshWorldMember::Find(*world);
            ASSERT_TRUE(part && member);
            stitcher = member->GetStitchedMeshWorld();
            ASSERT_NE(stitcher, nullptr);
            EXPECT_NE(dynamic_cast<GroundStitchedDraw*>(part->Host().GetDrawSink()), nullptr)
                << "the ground draws through the part's stitched world";
            shownBefore = server.Count("AddNodeToScene") - server.Count("RemoveNodeFromScene");
            GroundWallMesh wall;
            wall.texture = KUID(-1, 990101, 0);
            wall.owner = &completed;
            wall.vertices = {
                {{0, 0, 0}, {0, -1, 0}, 0, 0}, {{10, 0, 0}, {0, -1, 0}, 1, 0}, {{0, 0, -5}, {0, -1, 0}, 0, 1}};
            wall.indices = {0, 1, 2};
            id = part->Host().SubmitGroundWall(wall);
            part->Host().QueueGroundCompletion(&completed, [&] { completed.fetch_add(1); });
        }));
        ASSERT_NE(id, 0u);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        int32_t frame = 1;
        bool shown = false;
        while (!shown && std::chrono::steady_clock::now() < deadline) {
            server.FinishAllLoads();
            ASSERT_TRUE(vosktest::RunPostedJob(*world, [&] {
                world->UpdateInFence(0.01f, ++frame);
                shown =
                    completed.load() == 1 && server.CountNamed(E2::KindGeometryNode, "StitchedMeshVertexBuffer") >= 1;
            }));
            if (!shown)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_TRUE(shown);
        EXPECT_TRUE(stitcher->IsRequestDone(id));
        EXPECT_EQ(server.CountNamed(E2::KindGeometryNode, "StitchedMeshVertexBuffer"), 1u);
        EXPECT_EQ(server.Count("AddNodeToScene") - server.Count("RemoveNodeFromScene"), shownBefore + 1);
        world.reset();
        EXPECT_EQ(server.Count("AddNodeToScene"), server.Count("RemoveNodeFromScene"))
            << "the wall's node left with it";
    }
    StitchedMeshRequestGroundWall::SetTextureSource(nullptr);
    StitchWorldBuffer::SetFactory(nullptr);
}

} // namespace trackmeshmemberstest
