/*
 * Gives each world with a track cell its hosts for permit and queue replication, kept in a
 * registry by the world's address. They are made when the cell part is created, or by
 * AdoptWorldCel for a cell that came about another way, and are then wired to the cell and to the
 * world's replication part, if it has one. A granted permit goes out as a script message from the
 * World object. The hosts end when the world's game mutexes have gone.
 */
#include "AppWorldPermits.h"

#include "PermitReplication.h"
#include "QueueReplication.h"
#include "exceptions/GSOWorldScriptMembers.h"
#include "graph/TrackWorldMembers.h"
#include "member/W2ReplicationMember.h"
#include "router/GSNode.h"
#include "script/TrackScriptRouting.h"
#include "state/W2WorldState.h"
#include "world/GSOWorld.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

namespace AppWorldPermitsLocal {

// One world's hosts; the world's replication part makes and ends permit
// copies through them and tells them when its manager ends.
class WorldPermits : public W2ReplicationWorld::Objects
{
public:
    // The manager may be null, for a world without a replication part. The callback keeps a
    // reference to the world, so the hosts must not outlive it.
    WorldPermits(W2WorldState& world, ReplicationManager* manager)
        : permits(manager, {[&world](uint32_t recipient, uint32_t) { PostGranted(world, recipient); }, nullptr}),
          queues(manager)
    {
    }
    ReplicationNode* CreatePermit(ReplicationNode& mutex, const ReplicationID& id, uint32_t mask) override
    {
        return permits.CreatePermitReplica(mutex, id, mask);
    }
    bool DestroyPermit(ReplicationNode& node) override { return permits.DestroyReplica(node); }
    // Only the manager is let go here; the hosts stay registered, and the cell keeps its pointer
    // to the permits.
    void OnManagerEnding() override
    {
        permits.DropManager();
        queues.DropManager();
    }
    void Update() override { permits.Update(); }

    // From the world's World object to the recipient's node.
    static void PostGranted(W2WorldState& world, uint32_t recipient)
    {
        // Without a World object or its router the message is dropped, not kept for later.
        GSOWorld* source = GSOWorldScriptMembers::GetWorldObject(world);
        if (!source || !source->router)
            return;
        TrackScriptRouter(source->router).Post(int32_t(source->nodeId), int32_t(recipient), "Permit", "Granted");
    }

    PermitReplication permits;
    QueueReplication queues;
};

// The lock guards the map, not the hosts in it. Find returns a plain pointer after releasing it,
// so that pointer holds only until the world's entry is erased or replaced.
struct Registry
{
    std::mutex lock;
    std::map<const W2WorldState*, std::unique_ptr<WorldPermits>> worlds;
};

Registry& Worlds()
{
    static Registry registry;
    return registry;
}

// The services installed now; only while there are some may hosts be made
// outside them (their OnOwnMember ends the hosts).
std::atomic<int32_t> g_installed{0};

WorldPermits* Find(const W2WorldState& world)
{
    Registry& r = Worlds();
    std::lock_guard<std::mutex> hold(r.lock);
    const auto it = r.worlds.find(&world);
    return it == r.worlds.end() ? nullptr : it->second.get();
}

} // namespace AppWorldPermitsLocal

AppWorldPermitMembers::AppWorldPermitMembers(W2WorldMemberServices* inner) : m_inner(inner)
{
    AppWorldPermitsLocal::g_installed.fetch_add(1);
}

AppWorldPermitMembers::~AppWorldPermitMembers()
{
    AppWorldPermitsLocal::g_installed.fetch_sub(1);
}

// Refuses, changing nothing, when no services are installed, the cell is not this world's own, the
// cell already has a permit host, or the world already has hosts.
bool AppWorldPermitMembers::AdoptWorldCel(W2WorldState& world, WorldCel& cel)
{
    if (AppWorldPermitsLocal::g_installed.load() == 0 || TrackWorldMembers::GetWorldCel(world) != &cel ||
        cel.GetPermitHost() || AppWorldPermitsLocal::Find(world))
        return false;
    W2ReplicationMember* replication = W2ReplicationMember::Of(world);
    auto made = std::make_unique<AppWorldPermitsLocal::WorldPermits>(world, replication ? &replication->Manager()
                                                                                        : nullptr);
    // The cell keeps this address. It stays valid when the hosts are moved into the registry
    // below, as only the owning pointer moves.
    cel.SetPermitServices(world.GetGameMutexes(), &made->permits);
    // An Objects entry set by someone else is left in place, unlike in CreateMember, which
    // replaces it.
    if (replication && !replication->World().GetObjects())
        replication->World().SetObjects(made.get());
    AppWorldPermitsLocal::Registry& r = AppWorldPermitsLocal::Worlds();
    std::lock_guard<std::mutex> hold(r.lock);
    r.worlds[&world] = std::move(made);
    return true;
}

W2WorldMember* AppWorldPermitMembers::CreateMember(W2WorldMemberKind kind, W2WorldState& world)
{
    W2WorldMember* member = m_inner ? m_inner->CreateMember(kind, world) : nullptr;
    // The inner services make the part first; a cell part that is null or of another type fails
    // the cast and is returned without hosts.
    auto* cel = kind == W2WorldMemberKind::WorldCell ? dynamic_cast<WorldCelMember*>(member) : nullptr;
    if (!cel)
        return member;
    W2ReplicationMember* replication = W2ReplicationMember::Of(world);
    auto made = std::make_unique<AppWorldPermitsLocal::WorldPermits>(world, replication ? &replication->Manager()
                                                                                        : nullptr);
    cel->GetCel().SetPermitServices(world.GetGameMutexes(), &made->permits);
    if (replication)
        replication->World().SetObjects(made.get());
    AppWorldPermitsLocal::Registry& r = AppWorldPermitsLocal::Worlds();
    std::lock_guard<std::mutex> hold(r.lock);
    // Hosts still registered for this world end here, after the cell and the replication part
    // point to the new ones.
    r.worlds[&world] = std::move(made);
    return member;
}

void AppWorldPermitMembers::OnOwnMember(W2WorldMemberKind kind, bool created, W2WorldState& world)
{
    if (m_inner)
        m_inner->OnOwnMember(kind, created, world);
    // The hosts outlive the mutex list, whose mutexes tell them as they go.
    if (kind != W2WorldMemberKind::GameMutexes || created)
        return;
    // Declared outside the locked block, so the hosts are destroyed at the end of the method:
    // after the registry lock is released, and after the replication part has let go of them.
    std::unique_ptr<AppWorldPermitsLocal::WorldPermits> gone;
    {
        AppWorldPermitsLocal::Registry& r = AppWorldPermitsLocal::Worlds();
        std::lock_guard<std::mutex> hold(r.lock);
        const auto it = r.worlds.find(&world);
        if (it == r.worlds.end())
            return;
        gone = std::move(it->second);
        r.worlds.erase(it);
    }
    if (W2ReplicationMember* replication = W2ReplicationMember::Of(world))
        if (replication->World().GetObjects() == gone.get())
            replication->World().SetObjects(nullptr);
}

// Null for a world without hosts: before its cell is made or adopted, and after its game mutexes
// have ended.
PermitReplication* AppWorldPermitMembers::GetPermits(const W2WorldState& world)
{
    AppWorldPermitsLocal::WorldPermits* p = AppWorldPermitsLocal::Find(world);
    return p ? &p->permits : nullptr;
}

QueueReplication* AppWorldPermitMembers::GetQueues(const W2WorldState& world)
{
    AppWorldPermitsLocal::WorldPermits* p = AppWorldPermitsLocal::Find(world);
    return p ? &p->queues : nullptr;
}
