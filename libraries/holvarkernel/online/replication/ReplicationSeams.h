#pragma once

#include "replication/ReplicationWire.h"

#include "containers/TagContainer.h"
#include "kuid/KUID.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

class ReplicationNode;

// What the replication manager needs of a session's online access object
// and online group (the script classes above this layer adapt theirs). An
// implementation takes the online-access lock inside each call. A session
// without a group answers HasGroup false and has no members.
class ReplicationSession
{
public:
    struct Member
    {
        std::string name;
        int32_t state = 0; // 3 present
    };

    virtual ~ReplicationSession() = default;

    // One online message (a container whose raw-data tag "data" is a packet).
    virtual int32_t SendToUser(const std::string& user, const TagContainer& message) = 0;
    // The next received message and its sender; false when none waits.
    virtual bool NextMessage(std::string& sender, TagContainer& message) = 0;
    // The online endpoint's state: 7 connected, 5 connection lost.
    virtual uint32_t EndpointState() = 0;
    virtual bool IsQueueBusy() = 0;
    // The transport's fragment mode: 0 no packet limit, 1 packets of 1197 bytes.
    virtual int32_t FragmentMode() = 0;

    virtual bool HasGroup() = 0;
    virtual bool IsGroupOpen() = 0;
    // Whether the group has received its member list.
    virtual bool HasMemberList() = 0;
    virtual std::vector<Member> Members() = 0;
    virtual std::string GroupName() = 0;
    virtual void SetNativeHandlerMode(bool native) = 0;
    // ("MultiplayerGame", minor) to the group's message target.
    virtual void PostGroupMessage(const char* major, const char* minor) = 0;
};

// What the manager needs of its world. Defaults are those of a world without
// a driver module, trains, drivers or permits.
class ReplicationWorld
{
public:
    virtual ~ReplicationWorld() = default;

    // The account's online name (the local player); empty when logged out.
    virtual std::string OnlineName() = 0;
    // The load-and-save state's flag: no session starts while it is set.
    virtual bool IsLoadSaveBusy() { return false; }
    // Keeps the world's time running while a pause is requested.
    virtual void SetNoPause(bool on) { (void)on; }
    virtual bool HasDriverModule() { return false; }
    virtual bool IsDriverModuleReady() { return false; }
    virtual bool IsLoadingScreenShown() { return false; }
    // The local player's status report (positions normalised).
    virtual void CaptureStatus(ReplicationStatusReport& report) { (void)report; }
    // A script message from the world's game-script node, destination 0.
    virtual void PostScriptMessage(const char* major, const char* minor, const TagContainer& container)
    {
        (void)major, (void)minor, (void)container;
    }
    virtual void ReportLoadError(const std::string& heading, const std::string& detail)
    {
        (void)heading, (void)detail;
    }
    // The interface string table's text for a "$" key (the key when missing).
    virtual std::string InterfaceText(const char* key) { return key; }

    // Objects built from a peer's creation record. Each attaches its node once
    // its id is known (at the latest in its SetReplicationData of category 7).
    virtual ReplicationNode* CreateTrain() { return nullptr; }
    virtual ReplicationNode* CreateDriver(uint32_t driverId)
    {
        (void)driverId;
        return nullptr;
    }
    virtual ReplicationNode* CreatePermit(ReplicationNode& mutex, const ReplicationID& id, uint32_t argument)
    {
        (void)mutex, (void)id, (void)argument;
        return nullptr;
    }
    // Deletes an object one of the creators made whose creation data was refused.
    virtual void DeleteCreated(ReplicationNode* node) { (void)node; }
    // Destroys the object of a dynamic node the manager has already taken out:
    // a train (with keepForCleanup its vehicles go and its script cleans up),
    // a driver (out of the driver list) or a permit (released, or deleted when
    // it is a replica). The node must not be used afterwards.
    virtual void DestroyObject(ReplicationNode& node, bool keepForCleanup) { (void)node, (void)keepForCleanup; }
    // Route-layer and session-layer dependencies of the node's world item.
    virtual void CollectDependencies(ReplicationNode& node, std::set<KUID>& dependencies)
    {
        (void)node, (void)dependencies;
    }
    // A restricted script call refused: the script layer prints the error and
    // the running script's call stack.
    virtual void ReportRestrictedCall() {}
    // The driver command list's flag allowing driver order lists to replicate.
    virtual bool GetReplicateOrderLists() { return false; }
    virtual void SetReplicateOrderLists(bool on) { (void)on; }
};
