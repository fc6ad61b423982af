#include "DriveWorldGround.h"

#include "DriveWorldTrack.h"
#include "state/W2WorldState.h"

#include "ground/Ground.h"
#include "ground/GroundStitchedDraw.h"
#include "ground/GroundWorldMember.h"
#include "render/GroundAreaDraw.h"
#include "sections/GroundGridSection.h"

#include <chrono>
#include <thread>

namespace drive {

DriveWorldGround::DriveWorldGround(W2WorldState& world) : m_world(world)
{
    GroundWorldMember* member = GroundWorldMember::Find(world);
    if (!member || member->Host().GetDrawSink())
        return;
    m_ground = &member->GetGround();
    m_host = &member->Host();
    m_draw = std::make_unique<GroundStitchedDraw>(*m_ground, m_stitched.Sink(), GroundStitchedDraw::SpecLookup(),
                                                  GroundStitchedDraw::Textures::kNone);
    m_host->SetDrawSink(this);
}

DriveWorldGround::~DriveWorldGround()
{
    if (!m_draw)
        return;
    // The sections' passes are held by their requests: they go first (their
    // builds with them), then what the stitched world still holds.
    m_ground->Clear();
    m_stitched.Stop();
    m_host->SetDrawSink(nullptr);
}

uint64_t DriveWorldGround::SubmitGroundPass(const GroundPassRequest& request)
{
    return m_draw->SubmitGroundPass(request);
}

uint64_t DriveWorldGround::SubmitGroundWall(const GroundWallMesh& mesh)
{
    return m_draw->SubmitGroundWall(mesh);
}

void DriveWorldGround::ReleaseStitchedMesh(uint64_t handle)
{
    m_draw->ReleaseStitchedMesh(handle);
}

void DriveWorldGround::QueueGroundCompletion(const void* area, std::function<void()> done)
{
    m_draw->QueueGroundCompletion(area, std::move(done));
}

bool DriveWorldGround::IsSettled()
{
    if (!m_draw)
        return true;
    if (!m_stitched.IsSettled())
        return false;
    for (int32_t i = 0; i < m_ground->CountSections(); ++i) {
        auto* section = dynamic_cast<GroundGridSection*>(m_ground->GetSectionByIndex(uint32_t(i)));
        if (!section || !section->IsLoaded() || !section->IsShown())
            continue;
        for (int a = 0; a < 9; ++a) {
            if (!section->IsAreaShown(a)) {
                // One the hierarchy queued is shown once its level is built.
                if (section->AreaNode(a).IsShownOrQueued())
                    return false;
                continue;
            }
            GroundAreaDraw* draw = section->AreaDraw(a);
            if (!draw)
                return false;
            const int shown = draw->ShownLevel();
            if (draw->IsBuilding() || draw->PendingCompletions() > 0 || section->ChooseAreaLevel(a, shown) != shown)
                return false;
        }
    }
    return true;
}

bool DriveWorldGround::AreasQueued()
{
    for (int32_t i = 0; i < m_ground->CountSections(); ++i) {
        auto* section = dynamic_cast<GroundGridSection*>(m_ground->GetSectionByIndex(uint32_t(i)));
        if (!section || !section->IsLoaded() || !section->IsShown())
            continue;
        for (int a = 0; a < 9; ++a)
            if (!section->IsAreaShown(a) && section->AreaNode(a).IsShownOrQueued())
                return true;
    }
    return false;
}

bool DriveWorldGround::Settle(bool wait)
{
    if (!m_draw)
        return true;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSettleMilliseconds);
    for (;;) {
        // A section loaded since the last show passes registers its areas
        // with the spatial hierarchy through a posted call, and an area the
        // hierarchy queued shows only once its level is built: both are
        // shown by more passes from the focus, as the frame's were.
        if (m_host->RunWorldCalls() > 0 || AreasQueued())
            DriveWorldTrack::ShowPasses(m_world, m_world.GetFocusCoordinate());
        m_ground->UpdateLoadedSections(0.0f);
        // What the areas handed over so far is in the buffers, as a stitcher
        // taking it at once would have it, whether or not the areas are waited for.
        if (wait)
            m_stitched.Update();
        else
            m_stitched.Settle();
        if (IsSettled())
            return true;
        if (!wait || std::chrono::steady_clock::now() >= until)
            return false;
        // The areas build on the worker.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

DriveWorldGround* DriveWorldGround::Find(Ground& ground)
{
    auto* host = dynamic_cast<GroundWorkerHost*>(&ground.Host());
    return host ? dynamic_cast<DriveWorldGround*>(host->GetDrawSink()) : nullptr;
}

} // namespace drive
