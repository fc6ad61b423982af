/*
 * Ties one Ground to its world: the world's member calls drive its setup, per-frame update and
 * clearing, and the host part tells it where the world is looking. Posted calls run before the
 * sections update, within the same Update call. Static lookups let other code reach the ground
 * from a world, including a loaded test for grid rectangles.
 */
#include "ground/GroundWorldMember.h"

#include "state/W2WorldState.h"

GroundWorldMember::GroundWorldMember() : m_host(nullptr) {}

GroundWorldMember::GroundWorldMember(W2WorldState& world) : m_host(&world)
{
    m_host.SetSpatialManager(world.GetSpatialManager());
    m_host.SetCullState(world.GetCull());
}

GroundViewState GroundWorldMember::WorldHost::ViewState() const
{
    GroundViewState view;
    if (!m_world)
        return view;
    view.focus = m_world->GetFocusCoordinate();
    view.camera = view.focus;
    // The camera looks along its own -z.
    const W2Vec3 ahead = m_world->GetFocusDirection().Rotate({0.0f, 0.0f, -1.0f});
    view.direction[0] = ahead.x;
    view.direction[1] = ahead.y;
    view.direction[2] = ahead.z;
    // Without a view host the origin cell keeps its default.
    if (W2WorldViewHost* host = m_world->GetViewHost())
        host->GetRenderOriginCell(view.originCellX, view.originCellY);
    return view;
}

GroundWorldMember::~GroundWorldMember()
{
    // This body runs before the members are destroyed, so the sections go while m_host is still
    // alive.
    m_ground.Clear();
}

void GroundWorldMember::Call(W2MemberCall call, float step, int32_t frame)
{
    (void)frame;
    switch (call) {
    case W2MemberCall::Initialise:
        m_ground.InitEmpty();
        break;
    case W2MemberCall::Update:
        m_host.RunWorldCalls();
        m_ground.UpdateLoadedSections(step);
        break;
    case W2MemberCall::Clear:
        m_ground.Clear();
        break;
    default:
        break;
    }
}

Ground* GroundWorldMember::FindGround(const W2WorldState& world)
{
    // A missing member and one of another type both give null.
    auto* member = dynamic_cast<GroundWorldMember*>(world.GetMember(W2WorldMemberKind::Ground));
    return member != nullptr ? &member->GetGround() : nullptr;
}

GroundWorldMember* GroundWorldMember::Find(const W2WorldState& world)
{
    return dynamic_cast<GroundWorldMember*>(world.GetMember(W2WorldMemberKind::Ground));
}

std::function<bool(const SpatialRect&)> GroundWorldMember::GroundLoadedTest(const W2WorldState& world)
{
    Ground* ground = FindGround(world);
    if (ground == nullptr)
        return [](const SpatialRect&) { return true; };
    return [ground](const SpatialRect& rect) {
        GridRect grid;
        grid.empty = rect.empty;
        grid.minX = rect.minX;
        grid.maxX = rect.maxX;
        grid.minY = rect.minY;
        grid.maxY = rect.maxY;
        // An empty rectangle counts as not loaded here, though a world without a ground answers
        // true for it.
        return !grid.empty && ground->IsLoaded(grid);
    };
}
