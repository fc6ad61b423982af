#pragma once

#include "replication/ReplicationSeams.h"

class GSOOnlineAccess;
class GSOOnlineGroup;

// A multiplayer session's messaging through a script's OnlineAccess object
// and, when given, its OnlineGroup: what the replication manager sends goes
// straight to the online endpoint under the access object's asset (the
// script's posting budget does not apply), and it takes the messages the
// access object received. The session holds one count on each object's
// instance while it lives, so a script dropping them ends nothing early.
//
// Lock: every call takes GSOOnlineAccess::Lock(), the online objects' lock
// (the endpoint's own is taken inside it). Used on the world thread.
class GSReplicationSession : public ReplicationSession
{
public:
    GSReplicationSession(GSOOnlineAccess& access, GSOOnlineGroup* group);
    ~GSReplicationSession() override;

    GSReplicationSession(const GSReplicationSession&) = delete;
    GSReplicationSession& operator=(const GSReplicationSession&) = delete;

    int32_t SendToUser(const std::string& user, const TagContainer& message) override;
    bool NextMessage(std::string& sender, TagContainer& message) override;
    // 7 while the endpoint is online, 6 while it connects, otherwise 5 (lost).
    uint32_t EndpointState() override;
    // The endpoint keeps no send queue the session could see.
    bool IsQueueBusy() override { return false; }
    // The messaging transport fragments: packets of at most 1197 bytes.
    int32_t FragmentMode() override { return 1; }

    bool HasGroup() override { return m_group != nullptr; }
    // Open while joining or joined: a disconnected or detached group is closed.
    bool IsGroupOpen() override;
    // Once the service's member list has arrived (the group is joined).
    bool HasMemberList() override;
    std::vector<Member> Members() override;
    std::string GroupName() override;
    void SetNativeHandlerMode(bool native) override;
    void PostGroupMessage(const char* major, const char* minor) override;

    GSOOnlineAccess& Access() const { return m_access; }
    GSOOnlineGroup* Group() const { return m_group; }

private:
    GSOOnlineAccess& m_access;
    GSOOnlineGroup* m_group;
    uint64_t m_accessInstance = 0;
    uint64_t m_groupInstance = 0;
};
