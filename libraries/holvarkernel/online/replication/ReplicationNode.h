#pragma once

#include "containers/TagContainer.h"

#include <cstdint>
#include <string>

class CXStream;
class ReplicationManager;
class ReplicationPeer;

// The key of every replicated object: class, number, sub, compared in that
// order. The null id (all zero) is never attached. On the wire and in saved
// games it takes 6 bytes (u8 class, u32 number little-endian, u8 sub).
struct ReplicationID
{
    static constexpr uint8_t kAllocated = 13;
    static constexpr uint8_t kDriverCommands = 12;
    static constexpr uint8_t kEnvironment = 14;

    uint8_t idClass = 0;
    uint32_t number = 0;
    uint8_t sub = 0;

    bool IsNull() const { return idClass == 0 && number == 0 && sub == 0; }
    auto operator<=>(const ReplicationID&) const = default;
    // "%X-%X-%X".
    std::string Text() const;
};

// Who sends and who receives node data: a source value (0x1000 the host,
// 0x300 the owning client, 0x100 another client) plus a receiver value (0x10
// the host, 3 the owning client, 1 another client). Only three sums are valid.
namespace ReplicationMode {
constexpr uint32_t kSourceHost = 0x1000;
constexpr uint32_t kSourceOwner = 0x300;
constexpr uint32_t kSourceOther = 0x100;
constexpr uint32_t kToHost = 0x10;
constexpr uint32_t kToOwner = 3;
constexpr uint32_t kToOther = 1;
constexpr uint32_t kOwnerToServer = 784;
constexpr uint32_t kServerToClient = 4097;
constexpr uint32_t kServerToOwner = 4099;
} // namespace ReplicationMode

// Categories of node data: 0 with an owner change, 1 to 6 periodic state,
// 7 creation, 8 deletion, 11 saved games only.
namespace ReplicationCategory {
constexpr uint32_t kOwner = 0;
constexpr uint32_t kFirstPeriodic = 1;
constexpr uint32_t kLastPeriodic = 6;
constexpr uint32_t kCreation = 7;
constexpr uint32_t kDeletion = 8;
constexpr uint32_t kStatusReport = 9;
constexpr uint32_t kSavedOnly = 11;
} // namespace ReplicationCategory

// Creation kinds a creation record carries: static nodes 0, then dynamic ones.
namespace ReplicationKind {
constexpr uint32_t kStatic = 0;
constexpr uint32_t kTrain = 1;
constexpr uint32_t kDriver = 2;
constexpr uint32_t kPermit = 3;
} // namespace ReplicationKind

constexpr uint32_t kReplicationNodeTypes = 11;
// "trains" ... "buildables"; the empty text for type 10 and beyond.
const char* ReplicationNodeTypeName(uint32_t type);

// How one game object takes part in replication. Node classes of other
// layers derive from it and attach themselves to their world's manager once
// their id is known. A null peer means the data is for a saved game.
//
// The manager's (world-state) thread; no lock.
class ReplicationNode
{
public:
    ReplicationNode() = default;
    ReplicationNode(const ReplicationNode&) = delete;
    ReplicationNode& operator=(const ReplicationNode&) = delete;
    // Detaches from the manager without telling the peers.
    virtual ~ReplicationNode();

    virtual bool HasReplicationData(uint32_t mode, uint32_t category, ReplicationPeer* peer);
    // False: nothing usable was written and the manager drops what was.
    virtual bool GetReplicationData(uint32_t mode, uint32_t category, CXStream& stream, ReplicationPeer* peer);
    // Implementations check the mode and refuse sources that may not set them.
    virtual bool SetReplicationData(uint32_t mode, uint32_t category, CXStream& stream);
    virtual uint32_t GetReplicationType() const { return 0; }
    virtual void HandleGameplayMessage(const char* major, const char* minor, const TagContainer& container);
    virtual ReplicationID GetReplicationID() const = 0;
    virtual uint32_t GetCreationKind() const { return ReplicationKind::kStatic; }
    // After the owner field took the new owner.
    virtual void OnOwnerChanged(const std::string& previousOwner);

    // True without a manager or a session; otherwise whether this is the host.
    bool HasAuthority() const;
    bool IsLocallyOwned() const;
    // Unowned and system-owned ("$...") nodes are the host's in a session.
    bool IsServerControlled() const;
    void SendMessage(const char* major, const char* minor, const TagContainer* container);
    void BroadcastMessage(const char* major, const char* minor, const TagContainer* container);
    void MarkDirty();

    ReplicationManager* GetManager() const { return m_manager; }
    const std::string& GetOwner() const { return m_owner; }
    bool IsReplica() const { return m_isReplica; }

private:
    friend class ReplicationManager;
    ReplicationManager* m_manager = nullptr;
    std::string m_owner; // lower case; empty = no owner
    bool m_isReplica = false;
};
