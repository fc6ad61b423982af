#pragma once

#include "context/GSGameObject.h"
#include "graph/JunctionBase.h"
#include "graph/JunctionMutexPermits.h"
#include "objects/MapKindWorld.h"
#include "state/WorldUpdateLists.h"

#include <cstdint>
#include <memory>

class MOSceneryWithTrack;

// A junction of a scenery object's own track: the junction logic of one of
// its vertices, owned by the object (no mesh, no track position, no record
// of its own). The owner binds it to a vertex when it lays its track. Its
// detector posts "Junction" messages for trains near the vertex (150 m, inner
// 10 m). Junction i replicates as (owner's list key, owner id, 2i + 1) and
// keys its permit mutex with 2i + 2, so the junctions of one owner never
// share an id. Its permits are made on that mutex, in the world cel's
// mutex list with its permit host, once the owner has an id; the mutex goes
// with the junction or its owner.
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
    // The junction's game mutex; null until the owner, in a list, built its
    // track or a permit was asked for.
    GameMutex* GetPermitMutex() const { return m_services.permits ? m_services.permits->GetGameMutex() : nullptr; }
    // Makes the mutex when the owner has a key and the cel a permit host, so
    // that a server's permits find it on a client that asked for none;
    // false when it has none.
    bool EnsurePermitMutex();
    // The mutex and its permits go (the owner leaves its list); a junction
    // they held is free and back at its captured setting.
    void DropPermits();
    const int32_t* GetMutexSharing() const { return m_sharing; }

    // The junction's own step, then the owner's track-graph observers (the
    // signals whose searches passed its track) learn that it changed.
    void CaptureDirection() override;
    void ApplyCapturedDirection() override;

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
        bool RunUserToggleScript() override;
        uint32_t CreatePermit(uint32_t requesterNode, int32_t mask) override;
        void ReleasePermit(uint32_t permit, bool force) override;
        bool CreateOwnPermit(int32_t mask) override;
        void ReleaseOwnPermit() override;
        GamePermit* MakePermit(uint32_t requesterNode, int32_t mask) override;
        // The junction's permits with their mutex made; null without a
        // permit host or while the owner has no id.
        JunctionMutexPermits* Permits();
        MOSWTAttachedJunction* junction;
        std::unique_ptr<JunctionMutexPermits> permits;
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
