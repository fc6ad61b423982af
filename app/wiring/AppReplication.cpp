/*
 * Ties multiplayer replication to worlds as their parts come and go. InstallReplicationServices
 * runs once and hooks into the world member services, the vehicle worlds and the driver lists.
 * From then on, a vehicle world or driver list made in a world with a replication member gets a
 * bundle of hosts on that member's manager, kept in a locked map until the list or vehicle world
 * ends. The Undo member's creation binds the script context to the manager; its end first makes
 * the bundles let go of that manager. Teardown therefore has two stages: leave the manager, then
 * unhook from the world's objects.
 */
#include "AppReplication.h"

#include "binding/GSMultiplayerGameBinding.h"
#include "exceptions/GSOWorldScriptMembers.h"
#include "member/W2ReplicationMember.h"
#include "state/W2WorldState.h"
#include "train/TrainVehicle.h"
#include "values/GSObject.h"
#include "world/GSOWorld.h"

#include "AppWorldPermits.h"
#include "MapKindReplication.h"
#include "QueueReplication.h"
#include "ReplicatedDriverWorld.h"
#include "ReplicatedTrainWorld.h"
#include "commands/DriverCommandList.h"
#include "driver/DriverCharacterList.h"
#include "TrainReplication.h"
#include "world/VehicleWorld.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

namespace {

// Null until InstallReplicationServices has run. It is stored after the binding's Install, so a
// thread that reads a non-null pointer sees an installed binding.
std::atomic<GSMultiplayerGameBinding*> g_binding{nullptr};

// A vehicle's script object stands for its train in multiplayer calls.
ReplicationNode* ResolveVehicleTrain(GSRuntime::GSObject* object)
{
    // The cast turns a null object, or one that is no TrainVehicle, into null, so NodeOfVehicle
    // has to accept null.
    return TrainReplication::NodeOfVehicle(dynamic_cast<const TrainVehicle*>(object));
}

// One world's hosts of its vehicles' part: the kinds' (signals, levers,
// turntables, buildables) and the trains' of its trains' world, which also
// makes and ends the copies of the server's trains for the world's manager.
class VehicleHosts final : public W2ReplicationWorld::Trains
{
public:
    VehicleHosts(W2ReplicationMember& member, VehicleWorld& vehicles, QueueReplication* worldQueues)
        : m_member(&member), m_vehicles(vehicles), m_kinds(&member.Manager())
    {
        vehicles.SetReplication(&m_kinds);
        // The world's queue host when its track has one, else one of the vehicles' part.
        if (!worldQueues) {
            // Held by this object because the world has no queue host to lend; a lent one leaves
            // m_ownQueues null, and DropManager then doesn't touch it.
            m_ownQueues = std::make_unique<QueueReplication>(&member.Manager());
            worldQueues = m_ownQueues.get();
        }
        vehicles.SetQueueReplication(worldQueues);
        TrainWorld* trains = vehicles.GetTrainWorld();
        // Null when there is no train world or when it doesn't implement the slot. No
        // TrainReplication is made then, CreateTrain answers null and DestroyTrain false.
        m_slot = dynamic_cast<TrainReplicationSlot*>(trains);
        if (m_slot) {
            m_trains = std::make_unique<TrainReplication>(&member.Manager(), *trains);
            m_slot->SetTrainReplication(m_trains.get());
        }
        // Comes last, so that m_trains is already in place when the manager can first ask for a
        // train copy.
        member.World().SetTrains(this);
    }
    ~VehicleHosts() override
    {
        // Runs before the pointers are cleared, while the hosts are still whole. The members are
        // destroyed only after this body, so the vehicle world no longer points at them by then.
        // The VehicleWorld must still be alive here.
        DropManager();
        m_vehicles.SetReplication(nullptr);
        m_vehicles.SetQueueReplication(nullptr);
        if (m_slot)
            m_slot->SetTrainReplication(nullptr);
    }
    VehicleHosts(const VehicleHosts&) = delete;
    VehicleHosts& operator=(const VehicleHosts&) = delete;

    // The nodes leave the manager, which stops making copies here; the
    // objects keep their hosts (now of a game of one) until the world ends.
    void DropManager()
    {
        // A null m_member marks the work as done, which makes a second call harmless. When a world
        // ends, OnWorldEnding drops the manager first; the destructor's later call returns here
        // and doesn't touch a member that may be gone.
        if (!m_member)
            return;
        // Clears the registration only if it is still this object's, so hosts registered since
        // then stay in place.
        if (m_member->World().GetTrains() == this)
            m_member->World().SetTrains(nullptr);
        m_kinds.DropManager();
        if (m_trains)
            m_trains->DropManager();
        if (m_ownQueues)
            m_ownQueues->DropManager();
        m_member = nullptr;
    }
    ReplicationNode* CreateTrain() override { return m_trains ? m_trains->CreateTrain() : nullptr; }
    bool DestroyTrain(ReplicationNode& node) override { return m_trains && m_trains->DestroyCopy(node); }

private:
    W2ReplicationMember* m_member;
    VehicleWorld& m_vehicles;
    MapKindReplication m_kinds;
    TrainReplicationSlot* m_slot = nullptr;
    std::unique_ptr<TrainReplication> m_trains;
    std::unique_ptr<QueueReplication> m_ownQueues;
};

// The hosts of every world's vehicles' part, by world. The lock guards the
// map alone; a world's hosts are used on its own thread only.
class VehicleReplication final : public VehicleWorld::ReplicationServices
{
public:
    void OnVehicleWorldMade(VehicleWorld& vehicles) override
    {
        W2WorldState* world = vehicles.GetWorldState();
        W2ReplicationMember* member = world ? W2ReplicationMember::Of(*world) : nullptr;
        if (!member)
            return;
        // A track cell made outside the permit services (the drive's) gets its permit and queue hosts here.
        if (WorldCel* cel = vehicles.GetWorldCel())
            AppWorldPermitMembers::AdoptWorldCel(*world, *cel);
        // The queue host is looked up after the adoption above, which may just have made it. Null
        // is allowed: VehicleHosts then makes its own.
        auto made = std::make_unique<VehicleHosts>(*member, vehicles, AppWorldPermitMembers::GetQueues(*world));
        std::unique_ptr<VehicleHosts> replaced;
        std::lock_guard<std::mutex> hold(m_lock);
        std::unique_ptr<VehicleHosts>& slot = m_worlds[&vehicles];
        replaced = std::move(slot);
        slot = std::move(made);
    }
    void OnVehicleWorldEnding(VehicleWorld& vehicles) override
    {
        // Declared outside the locked block, so the hosts are destroyed after the lock is released
        // and their teardown doesn't run under it.
        std::unique_ptr<VehicleHosts> gone;
        {
            std::lock_guard<std::mutex> hold(m_lock);
            const auto found = m_worlds.find(&vehicles);
            if (found == m_worlds.end())
                return;
            gone = std::move(found->second);
            m_worlds.erase(found);
        }
    }
    // The world's manager is about to go: its vehicles' nodes leave it first.
    void OnWorldEnding(W2WorldState& world)
    {
        // DropManager runs under the lock, and std::mutex is not recursive: nothing it calls may
        // come back into this class. The entries stay in the map, since the hosts last until their
        // vehicle world ends.
        std::lock_guard<std::mutex> hold(m_lock);
        for (auto& [vehicles, hosts] : m_worlds)
            if (vehicles->GetWorldState() == &world)
                hosts->DropManager();
    }

private:
    std::mutex m_lock;
    // The keys are dereferenced in OnWorldEnding, so an entry must be erased before its vehicle
    // world is destroyed.
    std::map<const VehicleWorld*, std::unique_ptr<VehicleHosts>> m_worlds;
};

VehicleReplication& Vehicles()
{
    static VehicleReplication vehicles;
    return vehicles;
}

// One world's host of its driver list (when the list's DriverWorld has the
// slot), which makes and ends the copies of the server's drivers for the
// world's manager, with the world's driver command list as its node.
class DriverHosts final : public W2ReplicationWorld::Drivers
{
public:
    DriverHosts(W2ReplicationMember& member, DriverCharacterList& list, DriverReplicationSlot& slot)
        : m_member(&member), m_slot(slot), m_host(&member.Manager(), list.GetDriverWorld(), list)
    {
        slot.SetDriverReplication(&m_host);
        // Null when the driver world has no command list: order list replication then reads as off
        // and setting it does nothing.
        if ((m_commands = list.GetDriverWorld().GetCommandList()))
            m_host.AttachCommandList(*m_commands);
        member.World().SetDrivers(this);
    }
    ~DriverHosts() override
    {
        // The manager is left first, then the command list and the slot are released. Both are
        // reached through the driver world, so that must outlive this object.
        DropManager();
        m_host.DetachCommandList();
        m_slot.SetDriverReplication(nullptr);
    }
    DriverHosts(const DriverHosts&) = delete;
    DriverHosts& operator=(const DriverHosts&) = delete;

    void DropManager()
    {
        if (!m_member)
            return;
        if (m_member->World().GetDrivers() == this)
            m_member->World().SetDrivers(nullptr);
        m_host.DropManager();
        m_member = nullptr;
    }
    ReplicationNode* CreateDriver(uint32_t driverId) override { return m_host.CreateDriver(driverId); }
    bool DestroyDriver(ReplicationNode& node) override { return m_host.DestroyCopy(node); }
    bool GetReplicateOrderLists() override { return m_commands && m_commands->GetAllowDriverOrderListReplication(); }
    void SetReplicateOrderLists(bool on) override
    {
        if (m_commands)
            m_commands->SetAllowDriverOrderListReplication(on);
    }

private:
    W2ReplicationMember* m_member;
    DriverReplicationSlot& m_slot;
    DriverCommandList* m_commands = nullptr;
    DriverReplication m_host;
};

// Keeps one DriverHosts for each driver list, by the same scheme as the vehicle worlds: the lock
// covers the map, and a list must be reported as ending before it is destroyed, because
// OnWorldEnding reads its owner through the key.
class DriverListReplication final : public DriverCharacterList::ReplicationServices
{
public:
    void OnDriverListMade(DriverCharacterList& list) override
    {
        W2WorldState* world = list.GetOwner();
        W2ReplicationMember* member = world ? W2ReplicationMember::Of(*world) : nullptr;
        // A driver world that doesn't implement the slot has nowhere to hang a host, so its list
        // gets none and its drivers stay unreplicated here.
        auto* slot = dynamic_cast<DriverReplicationSlot*>(&list.GetDriverWorld());
        if (!member || !slot)
            return;
        auto made = std::make_unique<DriverHosts>(*member, list, *slot);
        std::unique_ptr<DriverHosts> replaced;
        std::lock_guard<std::mutex> hold(m_lock);
        std::unique_ptr<DriverHosts>& entry = m_lists[&list];
        replaced = std::move(entry);
        entry = std::move(made);
    }
    void OnDriverListEnding(DriverCharacterList& list) override
    {
        // Declared before the lock guard and so destroyed after it: the hosts' teardown runs with
        // the lock already released.
        std::unique_ptr<DriverHosts> gone;
        std::lock_guard<std::mutex> hold(m_lock);
        const auto found = m_lists.find(&list);
        if (found == m_lists.end())
            return;
        gone = std::move(found->second);
        m_lists.erase(found);
    }
    void OnWorldEnding(W2WorldState& world)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        for (auto& [list, hosts] : m_lists)
            if (list->GetOwner() == &world)
                hosts->DropManager();
    }

private:
    std::mutex m_lock;
    std::map<const DriverCharacterList*, std::unique_ptr<DriverHosts>> m_lists;
};

DriverListReplication& Drivers()
{
    static DriverListReplication drivers;
    return drivers;
}

} // namespace

// Makes no members itself; creation goes down the chain of services, and null comes back when
// there is none.
W2WorldMember* AppReplicationMembers::CreateMember(W2WorldMemberKind kind, W2WorldState& world)
{
    return m_inner ? m_inner->CreateMember(kind, world) : nullptr;
}

void AppReplicationMembers::OnOwnMember(W2WorldMemberKind kind, bool created, W2WorldState& world)
{
    if (m_inner)
        m_inner->OnOwnMember(kind, created, world);
    // Other kinds are only passed on. The replication member and the script context must both
    // exist by the time the Undo member is created, as a world lacking either is left unbound and
    // isn't tried again here.
    if (kind != W2WorldMemberKind::Undo)
        return;
    if (!created) {
        // Done ahead of the lookups below, so that a world without a script context still gets its
        // nodes out of the manager.
        Vehicles().OnWorldEnding(world);
        Drivers().OnWorldEnding(world);
    }
    W2ReplicationMember* replication = W2ReplicationMember::Of(world);
    HolvarScriptContext* context = GSOWorldScriptMembers::GetScriptContext(world);
    if (!replication || !context)
        return;
    if (created) {
        m_binding.Bind(*context, replication->Manager());
        replication->World().SetScriptNode(GSOWorldScriptMembers::GetWorldObject(world));
    } else {
        // Undoes the creation in reverse: the script node is taken away before the context is
        // unbound.
        replication->World().SetScriptNode(nullptr);
        m_binding.Unbind(*context);
    }
}

void InstallReplicationServices()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // The statics in this block last until the program exits, since the services keep bare
        // pointers to them.
        static GSMultiplayerGameBinding binding;
        binding.Install();
        GSMultiplayerGameBinding::SetNodeResolver(&ResolveVehicleTrain);
        g_binding.store(&binding);
        // Get must be read before Install below, so that the services in force until now become
        // the inner end of the chain. A call then passes from bound to members to those earlier
        // services.
        static W2ReplicationMemberServices members(W2WorldMemberServices::Get());
        static AppReplicationMembers bound(&members, binding);
        W2WorldMemberServices::Install(&bound);
        static W2ReplicationSavedState savedState;
        W2ReplicationFiles::Install(&savedState);
        VehicleWorld::InstallReplicationServices(&Vehicles());
        DriverCharacterList::InstallReplicationServices(&Drivers());
    });
}

// Null before installation, so callers have to check.
GSMultiplayerGameBinding* GetReplicationBinding()
{
    return g_binding.load();
}
