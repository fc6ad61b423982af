#pragma once

#include "graph/TrackCircuitBlockManager.h"
#include "graph/WorldCel.h"

class LayerTable;
#include "state/W2WorldMembers.h"

// The world's cell as one of its parts: cleared at the teardown.
class WorldCelMember : public W2WorldMember
{
public:
    explicit WorldCelMember(W2WorldState* world) : m_world(world), m_cel(world) {}
    // The registry outlives the cell: its blocks stop walking it.
    ~WorldCelMember() override;
    void Call(W2MemberCall call, float step, int32_t frame) override;
    WorldCel& GetCel() { return m_cel; }

private:
    W2WorldState* m_world;
    WorldCel m_cel;
};

// Makes the world's track parts (its object layers, its track circuit
// registry and its cell, which the registry's blocks then walk; a change of
// a whole layer kind reaches the cell, WorldCel::ResetLayerKindState) and
// hands every other part to the services it wraps (may be null). Install it where the world's services are
// installed; it must outlive every world made meanwhile.
class TrackWorldMembers : public W2ChainedMemberServices
{
public:
    TrackWorldMembers(W2WorldMemberServices* inner, TrackCircuitSink* sink) : W2ChainedMemberServices(inner), m_sink(sink)
    {
    }

    // The world's parts, null while it has none.
    static TrackCircuitBlockManager* GetTrackCircuits(const W2WorldState& world);
    static WorldCel* GetWorldCel(const W2WorldState& world);
    static LayerTable* GetLayerTable(const W2WorldState& world);

protected:
    W2WorldMember* CreateOwnMember(W2WorldMemberKind kind, W2WorldState& world) override;

private:
    TrackCircuitSink* m_sink;
};
