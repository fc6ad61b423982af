/*
 * Creates the track parts of a world on request and finds them again by kind. The cell, the
 * circuit registry, the layer table and the spline cache refer to one another, so creation wires
 * up whichever partners exist by then and the lookups give null for the rest. The cell's member
 * also passes the world's calls on to the cell and unhooks it from the registry when it goes.
 */
#include "graph/TrackWorldMembers.h"

#include "graph/TrackLayersMember.h"

#include "spline/CachedSplineList.h"
#include "state/W2WorldState.h"

WorldCelMember::~WorldCelMember()
{
    // The destructor's body runs before m_cel is destroyed, so the address is still good here. The
    // registry is left alone if it has meanwhile been given another cell.
    TrackCircuitBlockManager* circuits = m_world ? TrackWorldMembers::GetTrackCircuits(*m_world) : nullptr;
    if (circuits && circuits->GetCel() == &m_cel)
        circuits->SetCel(nullptr);
}

void WorldCelMember::Call(W2MemberCall call, float, int32_t)
{
    if (call == W2MemberCall::Clear)
        m_cel.Clear();
    else if (call == W2MemberCall::RefreshStretches)
        m_cel.RefreshAllStretches();
    // The world's frame names the cell's update RebuildWaiting.
    else if (call == W2MemberCall::RebuildWaiting || call == W2MemberCall::Update) {
        // Registered first, so that stretches still waiting for registration are in place when the
        // rebuild runs.
        m_cel.RegisterWaitingStretches();
        m_cel.RebuildWaitingStretches();
    }
}

W2WorldMember* TrackWorldMembers::CreateOwnMember(W2WorldMemberKind kind, W2WorldState& world)
{
    switch (kind) {
    case W2WorldMemberKind::ObjectLayers: {
        auto* layers = new TrackLayersMember();
        // A kind's lock or its layers changed: the cell's stretches of that
        // kind work their layer state out again (the cell is looked up as
        // it is then: it comes after the layers and goes before them).
        layers->GetTable().AddKindObserver([&world](int kind) {
            if (WorldCel* cel = GetWorldCel(world))
                cel->ResetLayerKindState(kind);
        });
        return layers;
    }
    case W2WorldMemberKind::TrackCircuits:
        // The cell may not exist yet and is then passed as null; the WorldCell case below hands it
        // over once it is made.
        return new TrackCircuitBlockManager(&world, GetWorldCel(world), m_sink);
    case W2WorldMemberKind::SplineCache:
        return new CachedSplineList();
    case W2WorldMemberKind::WorldCell: {
        auto* cel = new WorldCelMember(&world);
        // The spline cache has to be made before the cell: it is looked up once here, and a
        // missing one is set as null.
        cel->GetCel().SetSplineList(dynamic_cast<CachedSplineList*>(world.GetMember(W2WorldMemberKind::SplineCache)));
        if (TrackCircuitBlockManager* circuits = GetTrackCircuits(world))
            circuits->SetCel(&cel->GetCel());
        return cel;
    }
    default:
        return nullptr;
    }
}


TrackCircuitBlockManager* TrackWorldMembers::GetTrackCircuits(const W2WorldState& world)
{
    return dynamic_cast<TrackCircuitBlockManager*>(world.GetMember(W2WorldMemberKind::TrackCircuits));
}

WorldCel* TrackWorldMembers::GetWorldCel(const W2WorldState& world)
{
    // The cast of a null member is null as well, so an absent part and one of another type give
    // the same answer.
    auto* member = dynamic_cast<WorldCelMember*>(world.GetMember(W2WorldMemberKind::WorldCell));
    return member ? &member->GetCel() : nullptr;
}

LayerTable* TrackWorldMembers::GetLayerTable(const W2WorldState& world)
{
    auto* member = dynamic_cast<TrackLayersMember*>(world.GetMember(W2WorldMemberKind::ObjectLayers));
    return member ? &member->GetTable() : nullptr;
}
