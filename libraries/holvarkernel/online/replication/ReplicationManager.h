#pragma once

#include "replication/ReplicationMessageQueue.h"
#include "replication/ReplicationNode.h"
#include "replication/ReplicationRecords.h"
#include "replication/ReplicationSeams.h"
#include "replication/ReplicationWire.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class CXStream;
class ReplicationManager;

// Another player of the session as this machine sees it; on a client the
// host is one of them. Node classes read the reported camera to limit what
// they send to the peer.
class ReplicationPeer
{
public:
    static constexpr size_t kTimers = 12;

    ReplicationPeer(ReplicationManager& manager, std::string name, ReplicationMessageSender* sender,
                    int32_t fragmentMode, int64_t now);

    std::string name;
    uint32_t cameraMode = 0;
    int32_t targetId = -1;
    ReplicationID focus;
    ReplicationCoordinate camera;
    ReplicationCoordinate target;
    std::array<std::map<ReplicationID, ReplicationNode*>, 7> dirtyNodes;
    std::map<ReplicationID, std::array<std::vector<uint8_t>, 7>> sentCache;
    ReplicationID dynamicResume;
    ReplicationID staticResume;
    uint32_t sentCount = 0;
    // Host: 2 new, 3 greeted, 4 static nodes, 5 dynamic nodes, 6 running.
    uint32_t state = 0;
    uint8_t byte = 0;
    uint32_t serialStart = 1;
    std::array<int64_t, kTimers> nextDue{};
    std::array<uint32_t, kTimers> cycleCount{};
    double sendDebt = 0;
    ReplicationMessageQueue channel;
    bool queueFullLogged = false;
    ReplicationStringTable stringTable{true};
    ReplicationManager* manager;
};

// Runs a multiplayer game for one world: the host holds the authoritative
// world; clients join it through the session's online messages (hello 0,
// byte 1, ready 2, progress 3, complete 4), receive every replicated node and
// then exchange state, creations, deletions, owners and gameplay messages.
// Traffic to each peer is paced at 4000 bytes a second plus 1000 a packet.
//
// Peers are outside input: a message from a player without a peer is dropped;
// the join messages 1, 3 and 4 and all node data, owners and pings are taken
// only from the host, and 0, 2 and 6 only on the host; a client may create or
// delete only ids of its own creator byte, in serial order, and set state
// only of nodes it owns. Every record is bounded by its message.
//
// Times are whole monotonic nanoseconds of the kernel clock. The world-state
// thread; no lock of its own (the session takes the online-access lock).
class ReplicationManager : private ReplicationMessageSender
{
public:
    struct TypeStatistics
    {
        uint32_t current = 0;
        uint32_t peak = 0;
        uint32_t added = 0;
        uint32_t recordsSent = 0;
        uint32_t bytesSent = 0;
        uint32_t recordsReceived = 0;
        uint32_t bytesReceived = 0;
    };

    static constexpr double kBytesPerSecond = 4000;
    static constexpr double kBytesPerPacket = 1000;
    static constexpr uint32_t kRecordsPerStep = 100;
    static constexpr uint32_t kOverdueBudget = 500;
    // Bounds on what peers can make this machine hold.
    static constexpr size_t kMaxPendingNodes = 65536;
    static constexpr size_t kMaxPendingBytes = 8u << 20;
    static constexpr size_t kMaxQueuedBytes = 256u << 10;
    static constexpr size_t kMaxMessagesPerUpdate = 4096;

    explicit ReplicationManager(ReplicationWorld& world);
    ~ReplicationManager() override;
    ReplicationManager(const ReplicationManager&) = delete;
    ReplicationManager& operator=(const ReplicationManager&) = delete;

    // Session and update. The session object must stay alive until the
    // session ends (EndSession, or the manager's destructor, calls it).
    bool StartSession(const std::string& serverName, bool participates, ReplicationSession* session);
    void EndSession();
    void Update(float elapsed);
    bool InSession() const { return m_session != nullptr; }
    bool IsServer() const { return m_isServer; }
    uint32_t GetLocalState() const { return m_localState; }
    float GetLoadProgress() const { return m_loadProgress; }
    uint8_t GetOwnByte() const { return m_ownByte; }
    const std::string& GetLocalName() const { return m_localName; }
    const std::string& GetServerName() const { return m_serverName; }
    ReplicationWorld& GetWorld() { return m_world; }

    // Node registry: type 1 static, 2 dynamic; which 0 both, 1 static, 2 dynamic.
    void AddNode(ReplicationNode& node, uint32_t type);
    void RemoveNode(ReplicationNode& node, uint32_t which);
    void DetachNode(ReplicationNode& node);
    ReplicationNode* FindNode(const ReplicationID& id, uint32_t which) const;
    ReplicationID AllocateID();
    bool SetNodeOwner(ReplicationNode& node, const std::string& name);
    void ReleaseNodesOwnedBy(const std::string& name);
    void MarkNodeDirty(ReplicationNode& node);
    void DestroyNode(ReplicationNode& node, bool keepForCleanup);
    size_t CountStaticNodes() const { return m_staticNodes.size(); }
    size_t CountDynamicNodes() const { return m_dynamicNodes.size(); }

    // Gameplay messages (a null container sends an empty one).
    void BroadcastGameplayMessage(const char* major, const char* minor, const TagContainer* container,
                                  ReplicationNode* node);
    void SendGameplayMessageToClient(const std::string& player, const char* major, const char* minor,
                                     const TagContainer* container, ReplicationNode* node);
    void SendGameplayMessageToServer(const char* major, const char* minor, const TagContainer* container,
                                     ReplicationNode* node);
    void DeliverGameplayMessage(const std::string& sender, const char* major, const char* minor,
                                const TagContainer* container, ReplicationNode* node);

    // Queries and permissions.
    bool CheckRestrictedCall(const ReplicationNode* node, bool allowOnServer);
    bool IsLoadingClient(const std::string& name) const;
    float GetClientLoadProgress(const std::string& name) const;
    std::string GetGameChatChannel() const;
    void GetPlayerNames(std::set<std::string>& names) const;
    void CollectDynamicNodeDependencies(std::set<KUID>& dependencies);
    ReplicationStringTable* GetClientStringTable() { return m_isServer ? nullptr : &m_stringTable; }
    std::string DescribeWorstNodeType() const;
    void RenameLocalPlayer(const std::string& name);
    const TypeStatistics& GetStatistics(uint32_t type) const;
    // Milliseconds from ping to echo (the outstanding ping's age when larger).
    int32_t GetLatencyMillis() const;
    ReplicationPeer* FindPeer(const std::string& name);
    size_t CountPeers() const { return m_peers.size(); }

    // The saved game's node list (with or without creation records).
    void SaveNodeList(CXStream& stream, bool withCreation);
    void LoadNodeList(CXStream& stream, bool withCreation);

    static double GetCategoryInterval(uint32_t index);

private:
    friend class ReplicationNode;

    int32_t SendToPeer(const Zel::PString& peer, TagContainer& message) override;

    void UpdateClients();
    void ProcessNetworkMessages();
    void ProcessNetworkMessage(ReplicationPeer& peer, uint32_t type, const uint8_t* payload, size_t length);
    void IdleServer(float elapsed);
    void IdleClient(float elapsed);
    uint64_t SendCreationDataToClient(ReplicationPeer& peer, int64_t budget);
    uint64_t UpdateNodes(ReplicationPeer& peer, uint32_t category, int64_t budget);
    void SendPacket(ReplicationPeer& peer);
    void ReduceDebt(ReplicationPeer& peer, float elapsed);
    void Post(const char* minor);
    void Append(ReplicationPeer& peer, uint32_t type, const std::vector<uint8_t>& bytes);
    ReplicationPeer* HostPeer();
    int32_t MemberState(const std::vector<ReplicationSession::Member>& members, const std::string& name) const;

    // Records.
    uint32_t ModeFor(ReplicationPeer* peer, ReplicationNode& node) const;
    size_t WriteCreationRecord(ReplicationPeer* peer, ReplicationNode& node, std::vector<uint8_t>& out, bool compress);
    size_t WriteStateRecord(ReplicationPeer& peer, ReplicationNode& node, uint32_t category,
                            std::vector<uint8_t>& out, bool forced);
    void WriteDeletionRecord(ReplicationPeer* peer, ReplicationNode& node, std::vector<uint8_t>& out);
    bool WriteOwnerRecord(ReplicationPeer& peer, ReplicationNode& node, std::vector<uint8_t>& out);
    void WriteGameplayRecord(const ReplicationID& id, const char* major, const char* minor,
                             const TagContainer* container, std::vector<uint8_t>& out);
    ReplicationNode* CreateNodeFromData(const ReplicationID& id, CXStream& stream, ReplicationPeer* peer);
    void ReceiveCreations(ReplicationPeer& peer, ReplicationReader& reader);
    void ReceiveDeletions(ReplicationPeer& peer, ReplicationReader& reader);
    void ReceiveStates(ReplicationPeer& peer, ReplicationReader& reader);
    void ReceiveOwners(ReplicationReader& reader);
    void UnpackGameplayMessages(ReplicationPeer& peer, ReplicationReader& reader);
    uint32_t ReceiveMode(ReplicationPeer& peer, ReplicationNode& node) const;
    bool WriteNodeState(uint32_t mode, ReplicationNode& node, std::vector<uint8_t>& out);
    bool ReadNodeState(ReplicationNode* node, CXStream& stream);

    void EraseStatic(const ReplicationID& id);
    void EraseDynamic(const ReplicationID& id);
    void CountSent(ReplicationNode* node, size_t bytes);
    void CountReceived(ReplicationNode* node, size_t bytes);
    static std::string Lower(const std::string& text);
    static int64_t Now();

    ReplicationWorld& m_world;
    ReplicationSession* m_session = nullptr;
    bool m_isServer = false;
    uint32_t m_localState = 0;
    float m_loadProgress = 0;
    int64_t m_nextPingTime = 0; // -1 while a ping is outstanding
    int64_t m_pingSentTime = 0;
    double m_pingTime = 0;
    std::map<ReplicationID, ReplicationNode*> m_dynamicNodes;
    std::map<ReplicationID, ReplicationNode*> m_staticNodes;
    std::map<ReplicationID, std::array<std::optional<std::vector<uint8_t>>, 7>> m_pendingData;
    size_t m_pendingBytes = 0;
    std::array<TypeStatistics, kReplicationNodeTypes> m_statistics{};
    std::map<uint8_t, uint32_t> m_serialByCreator;
    uint32_t m_nextSerial = 1;
    uint8_t m_ownByte = 1;
    ReplicationStringTable m_stringTable{false};
    std::map<std::string, std::unique_ptr<ReplicationPeer>> m_peers;
    std::string m_localName;
    std::string m_serverName;
};
