#include "ground/GroundWorldMember.h"

#include "state/W2WorldState.h"

GroundWorldMember::GroundWorldMember() = default;

GroundWorldMember::GroundWorldMember(W2WorldState& world)
{
    m_host.SetSpatialManager(world.GetSpatialManager());
    m_host.SetCullState(world.GetCull());
}

GroundWorldMember::~GroundWorldMember()
{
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
        return !grid.empty && ground->IsLoaded(grid);
    };
}
