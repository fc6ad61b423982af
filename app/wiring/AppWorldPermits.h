#pragma once

#include "state/W2WorldMembers.h"

// Each world whose track has a cell gets a permit host (permits and their
// mutexes as replication nodes of the world's manager, when it has one) and
// the host of its product queues' nodes; permit copies of clients' creation
// records are made and ended through the world's replication part, and
// "Permit", "Granted" is posted from the world's World object. Wraps the
// services it is given; install it outside the track's member services.
class AppWorldPermitMembers : public W2WorldMemberServices
{
public:
    explicit AppWorldPermitMembers(W2WorldMemberServices* inner);
    ~AppWorldPermitMembers() override;
    AppWorldPermitMembers(const AppWorldPermitMembers&) = delete;
    AppWorldPermitMembers& operator=(const AppWorldPermitMembers&) = delete;
    W2WorldMember* CreateMember(W2WorldMemberKind kind, W2WorldState& world) override;
    void OnOwnMember(W2WorldMemberKind kind, bool created, W2WorldState& world) override;

    // The world's permit host and queue host; null while it has none.
    static class PermitReplication* GetPermits(const W2WorldState& world);
    static class QueueReplication* GetQueues(const W2WorldState& world);
    // A world's own track cell made by services outside these (the drive's)
    // gets the hosts too, when these services are installed (they end the
    // hosts with the world's mutexes) and the cel has no permit host yet.
    // False when nothing was made. World thread.
    static bool AdoptWorldCel(W2WorldState& world, class WorldCel& cel);

private:
    W2WorldMemberServices* m_inner;
};
