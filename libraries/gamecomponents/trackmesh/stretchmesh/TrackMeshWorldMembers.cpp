#include "stretchmesh/TrackMeshWorldMembers.h"

#include "graph/TrackWorldMembers.h"
#include "graph/WorldCel.h"
#include "ground/GroundStitchedDraw.h"
#include "ground/GroundWorldMember.h"
#include "origin/W2RenderOriginObserver.h"
#include "renderables/W2RenderWorld.h"
#include "state/W2WorldState.h"
#include "stitched/StitchedMeshWorldSink.h"
#include "stitching/StitchWorldBuffer.h"
#include "stitching/StitchWorldVertexBuffer.h"
#include "stitching/StitchedMeshWorld.h"
#include "stretchmesh/TrackBridgeGroundHoles.h"
#include "stretchmesh/TrackMeshSpecServices.h"
#include "world/TrackMeshWorld.h"

#include <mutex>

// The world as the render client sees it, with the stitched-mesh world its
// track meshes go to. Made and deleted on the world's thread.
class TrackMeshWorldMember::RenderWorld final : public W2RenderWorld
{
public:
    RenderWorld(W2WorldState& world, ClientScene* scene, WorldCel& cel)
        : m_world(world), m_scene(scene), m_observer(std::make_unique<W2RenderOriginObserver>(nullptr, this)),
          m_stitcher(std::make_unique<StitchedMeshWorld>(this)), m_sink(*m_stitcher), m_cel(cel)
    {
        m_track.stitched = &m_sink;
        m_track.ground = cel.GetGround();
        m_registered = !TrackMeshWorld::ForCel(&cel);
        if (m_registered)
            TrackMeshWorld::Register(&cel, &m_track);
        if (GroundWorldMember* ground = GroundWorldMember::Find(world); ground && !ground->Host().GetDrawSink()) {
            m_groundDraw = std::make_unique<GroundStitchedDraw>(ground->GetGround(), m_sink);
            ground->Host().SetDrawSink(m_groundDraw.get());
        }
    }
    // After the cell's meshes went: the ground stops drawing here, then
    // every request and buffer goes with the stitched world, then the
    // ground's draw (its requests ask it for their materials until then).
    ~RenderWorld() override
    {
        if (m_registered && TrackMeshWorld::ForCel(&m_cel) == &m_track)
            TrackMeshWorld::Unregister(&m_cel);
        // A ground that went first (its part is deleted before this one) took
        // its passes with it; one still here is cleared, as the world's clear
        // does next: its sections hold passes of this world, and their areas
        // build on the worker, handing them to the draw.
        if (GroundWorldMember* ground = GroundWorldMember::Find(m_world);
            ground && m_groundDraw && ground->Host().GetDrawSink() == m_groundDraw.get()) {
            ground->GetGround().Clear();
            ground->Host().SetDrawSink(nullptr);
        }
        m_stitcher->Shutdown(true);
        m_groundDraw.reset();
        m_stitcher.reset();
        m_observer.reset();
    }
    // The ground's draw sink made here (null: the ground draws elsewhere, or there is none).
    GroundStitchedDraw* GetGroundDraw() const { return m_groundDraw.get(); }

    ClientScene* GetRenderScene() const override { return m_scene; }
    HolvarRenderCommandThread* GetRenderThread() const override { return nullptr; }
    const W2RenderOriginObserver* GetWorldObserver() const override { return m_observer.get(); }
    StitchedMeshWorld* GetStitchedMeshWorld() const override { return m_stitcher.get(); }

    void Update(const WorldCoordinate& focus, double time)
    {
        m_track.focus = focus;
        m_track.worldTime = time;
        m_track.RunLODUpdates();
        m_stitcher->OnWorldUpdate();
    }

private:
    W2WorldState& m_world;
    ClientScene* m_scene;
    std::unique_ptr<W2RenderOriginObserver> m_observer;
    std::unique_ptr<StitchedMeshWorld> m_stitcher;
    StitchedMeshWorldSink m_sink;
    std::unique_ptr<GroundStitchedDraw> m_groundDraw;
    TrackMeshWorld m_track;
    WorldCel& m_cel;
    bool m_registered = false;
};

TrackMeshWorldMember::TrackMeshWorldMember(W2WorldState& world) : m_world(world) {}

W2RenderWorld* TrackMeshWorldMember::GetRenderWorld() const
{
    return m_render.get();
}

StitchedMeshWorld* TrackMeshWorldMember::GetStitchedMeshWorld() const
{
    return m_render ? m_render->GetStitchedMeshWorld() : nullptr;
}

TrackMeshWorldMember::~TrackMeshWorldMember()
{
    Detach();
}

TrackMeshWorldMember* TrackMeshWorldMember::Find(const W2WorldState& world)
{
    return dynamic_cast<TrackMeshWorldMember*>(world.GetMember(W2WorldMemberKind::StitchedMeshes));
}

bool TrackMeshWorldMember::AttachToCel()
{
    WorldCel* cel = TrackWorldMembers::GetWorldCel(m_world);
    if (!cel)
        return false;
    if (m_cel == cel && m_services && cel->GetMeshServices() == m_services.get())
        return true;
    if (cel->GetMeshServices())
        return false;
    if (!m_services) {
        // The ground is made before the cell and deleted after it.
        if (Ground* ground = GroundWorldMember::FindGround(m_world))
            m_holes = std::make_unique<TrackBridgeGroundHoles>(*ground);
        m_services = std::make_unique<TrackMeshSpecServices>(m_holes.get());
        m_services->SetWorldTime(m_time);
    }
    m_cel = cel;
    // The stretches build as soon as they have services: their stitched world first.
    if (m_world.GetScene() && !m_render)
        m_render = std::make_unique<RenderWorld>(m_world, m_world.GetScene(), *cel);
    cel->SetMeshServices(m_services.get());
    return true;
}

void TrackMeshWorldMember::Detach()
{
    // Only a cell still holding these services is told: the cell may have
    // gone with its part, or taken other services since.
    if (m_cel && m_services && TrackWorldMembers::GetWorldCel(m_world) == m_cel &&
        m_cel->GetMeshServices() == m_services.get())
        m_cel->SetMeshServices(nullptr);
    m_cel = nullptr;
    m_render.reset();
}

void TrackMeshWorldMember::Call(W2MemberCall call, float step, int32_t)
{
    if (call == W2MemberCall::Clear) {
        Detach();
    } else if (call == W2MemberCall::UpdateInFence) {
        if (step > 0.0f)
            m_time += double(step);
        if (m_services)
            m_services->SetWorldTime(m_time);
        if (m_render)
            m_render->Update(m_world.GetFocusCoordinate(), m_time);
    }
}

W2WorldMember* TrackMeshWorldMembers::CreateMember(W2WorldMemberKind kind, W2WorldState& world)
{
    if (W2WorldMember* made = m_inner ? m_inner->CreateMember(kind, world) : nullptr)
        return made;
    if (kind == W2WorldMemberKind::StitchedMeshes)
        return new TrackMeshWorldMember(world);
    return nullptr;
}

void TrackMeshWorldMembers::OnOwnMember(W2WorldMemberKind kind, bool created, W2WorldState& world)
{
    if (m_inner)
        m_inner->OnOwnMember(kind, created, world);
    // The world's vehicle registry is made after its cell, from whichever
    // services made that. Only a world with a scene shows the meshes: a
    // scene-less one (a drive's, which paints its own picture, a precache's)
    // would load them for nothing, and their textures would reach a picture
    // server that ends before them.
    if (kind == W2WorldMemberKind::Vehicles && created && world.GetScene())
        if (TrackMeshWorldMember* member = TrackMeshWorldMember::Find(world))
            member->AttachToCel();
}

void TrackMeshWorldMembers::InstallForProgram()
{
    static std::once_flag once;
    std::call_once(once, [] {
        static TrackMeshWorldMembers members(W2WorldMemberServices::Get());
        W2WorldMemberServices::Install(&members);
        // The stitched-mesh worlds of the program's worlds build real buffers.
        StitchWorldBuffer::SetFactory(
            [](const StitchWorldBuffer::Key& key) -> StitchWorldBuffer* { return new StitchWorldVertexBuffer(key); });
    });
}
