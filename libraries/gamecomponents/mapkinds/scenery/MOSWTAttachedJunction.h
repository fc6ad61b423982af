#pragma once

#include "context/GSGameObject.h"
#include "graph/JunctionBase.h"
#include "objects/MapKindWorld.h"
#include "state/WorldUpdateLists.h"

#include <cstdint>

class MOSceneryWithTrack;

// A junction of a scenery object's own track: the junction logic of one of
// its vertices, owned by the object (no mesh, no track position, no record
// of its own). The owner binds it to a vertex when it lays its track. Its
// detector posts "Junction" messages for trains near the vertex (150 m, inner
// 10 m). Junction i replicates as (owner's list key, owner id, 2i + 1) and
// keys its permit mutex with 2i + 2, so the junctions of one owner never
// share an id.
//
// World thread only; no lock.
class MOSWTAttachedJunction : public GSRuntime::GSGameObject, public JunctionBase
{
public:
    static constexpr float kRadius = 150.0f;
    static constexpr float kInnerRadius = 10.0f;

    MOSWTAttachedJunction(MapKindWorld* world, MOSceneryWithTrack* owner, int32_t index, const int32_t sharing[3]);
    ~MOSWTAttachedJunction() override;

    MOSceneryWithTrack* GetOwner() const { return m_owner; }
    int32_t GetIndex() const { return m_index; }
    void ReleaseFromOwner();
    // The detector, once the junction's node has a router.
    void CreateTrigger();
    TriggerBase* GetTrigger() { return m_node.IsLinked() ? &m_node.trigger : nullptr; }

    MapKindReplicationId GetReplicationId() const;
    MapKindReplicationId GetPermitKey() const;
    const int32_t* GetMutexSharing() const { return m_sharing; }

private:
    class Services : public JunctionServices
    {
    public:
        explicit Services(MOSWTAttachedJunction* junction) : junction(junction) {}
        bool HasAuthority() const override;
        bool IsJoinedClient(uint32_t peer) const override;
        void PostMessage(const char* major, const char* minor) override;
        void SendToServer(const char* major, const char* minor, int32_t dir) override;
        void MarkDirty() override;
        double Now() const override;
        MOSWTAttachedJunction* junction;
    };
    class TriggerNode : public WorldUpdateNode
    {
    public:
        bool UpdateNode(float step) override
        {
            trigger.Update(step);
            return true;
        }
        TriggerBase trigger;
    };

    Services m_services{this};
    MapKindWorld* m_world;
    MOSceneryWithTrack* m_owner;
    int32_t m_index;
    int32_t m_sharing[3] = {0, 0, 0};
    TriggerNode m_node;
};
