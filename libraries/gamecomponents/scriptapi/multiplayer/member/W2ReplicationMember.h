#pragma once

#include "persistence/W2ReplicationFiles.h"
#include "replication/ReplicationManager.h"
#include "state/W2WorldMembers.h"

#include <memory>

class W2WorldState;

namespace GSRuntime {
class GSNode;
} // namespace GSRuntime

// The world's side of its replication manager: the local player is the
// online account's name, a session keeps the world's time running through
// the clock's override, the loading screen holds a joining client back, and
// load errors go to the world's error report. Gameplay messages without a
// node of their own are posted, with their container, from the world's
// game-script node to every listener (destination 0) once one is set.
class W2ReplicationWorld : public ReplicationWorld
{
public:
    // What a layer above adds to the world's manager: the objects of permit
    // creation records, and the end of the manager (before it goes).
    class Objects
    {
    public:
        virtual ~Objects() = default;
        virtual ReplicationNode* CreatePermit(ReplicationNode& mutex, const ReplicationID& id, uint32_t mask) = 0;
        // False for a node these objects did not make.
        virtual bool DestroyPermit(ReplicationNode& node) = 0;
        virtual void OnManagerEnding() = 0;
        // After the manager's update each frame, outside its own calls.
        virtual void Update() {}
    };

    // What makes this machine's copies of the server's trains (the world's
    // trains host, through a layer that reaches it).
    class Trains
    {
    public:
        virtual ~Trains() = default;
        virtual ReplicationNode* CreateTrain() = 0;
        // False for a node these trains did not make.
        virtual bool DestroyTrain(ReplicationNode& node) = 0;
    };
    // The same for the server's driver characters (the world's drivers host).
    class Drivers
    {
    public:
        virtual ~Drivers() = default;
        virtual ReplicationNode* CreateDriver(uint32_t driverId) = 0;
        virtual bool DestroyDriver(ReplicationNode& node) = 0;
        // The world's driver command list's switch for order lists (off without one).
        virtual bool GetReplicateOrderLists() { return false; }
        virtual void SetReplicateOrderLists(bool /*on*/) {}
    };

    explicit W2ReplicationWorld(W2WorldState& world) : m_world(world) {}
    // Null unsets; the objects must stay until unset or the manager ends.
    void SetObjects(Objects* objects) { m_objects = objects; }
    Objects* GetObjects() const { return m_objects; }
    // Null unsets; the trains must stay until unset or the manager ends.
    void SetTrains(Trains* trains) { m_trains = trains; }
    Trains* GetTrains() const { return m_trains; }
    // Null unsets; the drivers must stay until unset or the manager ends.
    void SetDrivers(Drivers* drivers) { m_drivers = drivers; }
    Drivers* GetDrivers() const { return m_drivers; }
    ReplicationNode* CreatePermit(ReplicationNode& mutex, const ReplicationID& id, uint32_t mask) override
    {
        return m_objects ? m_objects->CreatePermit(mutex, id, mask) : nullptr;
    }
    ReplicationNode* CreateTrain() override { return m_trains ? m_trains->CreateTrain() : nullptr; }
    ReplicationNode* CreateDriver(uint32_t driverId) override
    {
        return m_drivers ? m_drivers->CreateDriver(driverId) : nullptr;
    }
    bool GetReplicateOrderLists() override { return m_drivers && m_drivers->GetReplicateOrderLists(); }
    void SetReplicateOrderLists(bool on) override
    {
        if (m_drivers)
            m_drivers->SetReplicateOrderLists(on);
    }
    void DeleteCreated(ReplicationNode* node) override
    {
        if (node)
            Destroy(*node);
    }
    void DestroyObject(ReplicationNode& node, bool) override { Destroy(node); }

    std::string OnlineName() override;
    void SetNoPause(bool on) override;
    // The world's driver interface (its module of the driver's role); a
    // client joins once there is one. The module is ready as soon as the
    // world has it (the world sets it once the module has started).
    bool HasDriverModule() override;
    bool IsDriverModuleReady() override { return HasDriverModule(); }
    bool IsLoadingScreenShown() override;
    void ReportLoadError(const std::string& heading, const std::string& detail) override;
    void PostScriptMessage(const char* major, const char* minor, const TagContainer& container) override;

    // The node must stay in its router until it is replaced or cleared
    // (null). World thread.
    void SetScriptNode(GSRuntime::GSNode* node) { m_scriptNode = node; }
    GSRuntime::GSNode* GetScriptNode() const { return m_scriptNode; }

private:
    // Whichever made the node ends it.
    void Destroy(ReplicationNode& node)
    {
        if (m_objects && m_objects->DestroyPermit(node))
            return;
        if (m_trains && m_trains->DestroyTrain(node))
            return;
        if (m_drivers)
            m_drivers->DestroyDriver(node);
    }

    W2WorldState& m_world;
    GSRuntime::GSNode* m_scriptNode = nullptr;
    Objects* m_objects = nullptr;
    Trains* m_trains = nullptr;
    Drivers* m_drivers = nullptr;
};

// The world's Replication part: it owns the manager, made and deleted with
// the world on its thread, updates it on the frame's unscaled step and ends
// its session when the world shuts it down.
class W2ReplicationMember : public W2WorldMember
{
public:
    explicit W2ReplicationMember(W2WorldState& world);
    ~W2ReplicationMember() override;

    void Call(W2MemberCall call, float step, int32_t frame) override;
    ReplicationManager& Manager() { return *m_manager; }
    W2ReplicationWorld& World() { return m_adapter; }

    // The manager of the world's Replication part, or null when the part is
    // not this one.
    static ReplicationManager* Find(W2WorldState& world);
    static W2ReplicationMember* Of(W2WorldState& world);

private:
    W2ReplicationWorld m_adapter;
    std::unique_ptr<ReplicationManager> m_manager;
};

// Member services that make the Replication part and leave every other part
// to the services they wrap (none: the world goes on without them).
class W2ReplicationMemberServices : public W2WorldMemberServices
{
public:
    explicit W2ReplicationMemberServices(W2WorldMemberServices* inner = nullptr) : m_inner(inner) {}

    W2WorldMember* CreateMember(W2WorldMemberKind kind, W2WorldState& world) override;
    void OnOwnMember(W2WorldMemberKind kind, bool created, W2WorldState& world) override;

private:
    W2WorldMemberServices* m_inner;
};

// The saved game's replicated node list, through the world's manager: its
// dynamic nodes' dependencies, and the list with creation records.
class W2ReplicationSavedState : public W2ReplicationFiles
{
public:
    void SaveState(W2WorldState& world, CXStream& stream) override;
    void LoadState(W2WorldState& world, CXStream& stream) override;
    void CollectDependencies(W2WorldState& world, KUIDSet& dependencies) override;
};
