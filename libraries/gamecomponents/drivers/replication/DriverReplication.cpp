/*
 * Keeps one node per driver and tracks its stage by the map that holds it. A local driver enters
 * m_nodes through Add. A driver from the server starts in CreateDriver as a node without a driver
 * in m_pending; ReadCreation then makes the driver, records it in m_copies and moves the node to
 * m_nodes. Remove takes a node away and leaves the driver alone, while DestroyCopy also deletes
 * the driver. The command list has its own node and three callbacks, set on attaching and cleared
 * on detaching.
 */
#include "DriverReplication.h"

#include "commands/DriverCommandList.h"
#include "commands/DriverCommands.h"
#include "driver/DriverScript.h"
#include "items/WorldList.h"
#include "kuid/KUID.h"
#include "replication/ReplicationManager.h"
#include "streams/CXStreamDynamicBuffer.h"
#include "system/VoskLog.h"

#include <cstdio>
#include <utility>

namespace DriverReplicationLocal {

// Turns a network peer into the form DriverScript::IsRelevant takes. With no peer or with camera
// mode 0 it returns false and leaves out untouched, and the caller passes a null client. A
// negative targetId becomes 0xFFFFFFFF, while 12 stays 12.
bool ToTrainPeer(const ReplicationPeer* peer, TrainReplicationPeer& out)
{
    if (!peer || peer->cameraMode == 0)
        return false;
    out.id = TrainReplicationId{peer->focus.idClass, int32_t(peer->focus.number), peer->focus.sub};
    out.viewedVehicle = peer->targetId >= 0 ? uint32_t(peer->targetId) : 0xFFFFFFFFu;
    out.viewpoint = WorldCoordinate(peer->camera.cellX, peer->camera.cellY, peer->camera.x, peer->camera.y,
                                    peer->camera.z, peer->camera.normalised);
    return true;
}

// The driver's own creation fields: asset (8 bytes), list id (4), then seat and name.
constexpr size_t kAssetBytes = 8;
constexpr size_t kIdBytes = 4;

} // namespace DriverReplicationLocal

using namespace DriverReplicationLocal;

// Carries one driver's records between the manager and the DriverScript. The null checks are
// needed because a node from CreateDriver has no driver until ReadCreation adopts one.
class DriverReplication::DriverNode : public ReplicationNode
{
public:
    // A copy owns its driver until the driver is in the list.
    DriverNode(DriverReplication& host, DriverScript* driver, uint32_t pendingId)
        : m_host(host), m_driver(driver), m_pendingId(pendingId)
    {
    }

    DriverScript* Driver() const { return m_driver; }

    bool HasReplicationData(uint32_t mode, uint32_t category, ReplicationPeer* peer) override
    {
        TrainReplicationPeer client;
        return m_driver && m_driver->IsRelevant(mode, int32_t(category), ToTrainPeer(peer, client) ? &client : nullptr);
    }
    bool GetReplicationData(uint32_t mode, uint32_t category, CXStream& stream, ReplicationPeer*) override
    {
        if (!m_driver)
            return false;
        if (category != ReplicationCategory::kCreation)
            return m_driver->WriteReplicationData(mode, int32_t(category), stream);
        // The driver writes asset, id and the rest in that order, so the record is built aside and
        // rearranged: of 20 bytes, 8 to 11 go out first, then 0 to 7, then 12 to 19. Fewer than 12
        // bytes fail before anything reaches stream.
        CXStreamDynamicBuffer own;
        if (!m_driver->WriteReplicationData(mode, int32_t(category), own) ||
            own.GetSize() < kAssetBytes + kIdBytes)
            return false;
        // The id first: the manager reads it before it asks for the copy.
        const uint8_t* bytes = own.GetData();
        stream.Write(bytes + kAssetBytes, kIdBytes);
        stream.Write(bytes, kAssetBytes);
        stream.Write(bytes + kAssetBytes + kIdBytes, own.GetSize() - kAssetBytes - kIdBytes);
        return true;
    }
    bool SetReplicationData(uint32_t mode, uint32_t category, CXStream& stream) override
    {
        if (category != ReplicationCategory::kCreation)
            return m_driver && m_driver->SetReplicationData(mode, int32_t(category), stream);
        return m_host.ReadCreation(*this, mode, stream);
    }
    uint32_t GetReplicationType() const override { return 7; }
    ReplicationID GetReplicationID() const override
    {
        // The id is taken from the driver on each call and is empty until the driver is in a list,
        // so AddNode has to come after the list insertion.
        if (!m_driver || !m_driver->GetList())
            return ReplicationID{};
        const TrainReplicationId id = m_driver->GetReplicationId();
        return ReplicationID{id.kind, uint32_t(id.id), id.extra};
    }
    uint32_t GetCreationKind() const override { return ReplicationKind::kDriver; }
    void OnOwnerChanged(const std::string&) override
    {
        if (!m_driver)
            return;
        m_driver->SetOwner(GetOwner());
        m_driver->OnOwnerChanged();
    }

    uint32_t PendingId() const { return m_pendingId; }
    void Adopt(DriverScript* driver) { m_driver = driver; }

private:
    DriverReplication& m_host;
    DriverScript* m_driver;
    uint32_t m_pendingId;
};

class DriverReplication::CommandListNode : public ReplicationNode
{
public:
    explicit CommandListNode(DriverCommandList& list) : m_list(list) {}
    DriverCommandList& List() const { return m_list; }

    bool HasReplicationData(uint32_t mode, uint32_t category, ReplicationPeer*) override
    {
        return m_list.IsRelevant(mode, int32_t(category));
    }
    bool GetReplicationData(uint32_t mode, uint32_t category, CXStream& stream, ReplicationPeer*) override
    {
        return m_list.WriteReplicationData(mode, int32_t(category), stream);
    }
    bool SetReplicationData(uint32_t mode, uint32_t category, CXStream& stream) override
    {
        ReplicationManager* manager = GetManager();
        // Only a client in a session takes a list record, and only in the server-to-others mode.
        // Otherwise the record is logged and refused, and the list stays as it was.
        if (mode != DriverCommandList::kServerToOthers || !manager || !manager->InSession() || manager->IsServer()) {
            VoskLog::LogToCurrent(2, "DriverCommandList::SetReplicationData> Source not authorised");
            return false;
        }
        return m_list.SetReplicationData(mode, int32_t(category), stream);
    }
    uint32_t GetReplicationType() const override { return kCommandListType; }
    ReplicationID GetReplicationID() const override { return ReplicationID{kCommandListKind, 0, 0}; }

private:
    DriverCommandList& m_list;
};

DriverReplication::DriverReplication(ReplicationManager* manager, DriverWorld& world, WorldList& drivers)
    : m_manager(manager), m_world(world), m_drivers(drivers)
{
}

DriverReplication::~DriverReplication()
{
    // The list goes first, while m_manager is still set, so that its node leaves through
    // RemoveNode. The drivers themselves are not deleted here.
    DetachCommandList();
    DropManager();
    m_pending.clear();
}

void DriverReplication::AttachCommandList(DriverCommandList& list)
{
    if (m_commandList && &m_commandList->List() == &list)
        return;
    DetachCommandList();
    m_commandList = std::make_unique<CommandListNode>(list);
    CommandListNode* node = m_commandList.get();
    // The callbacks are set before the manager check, so a list on a host without a manager has
    // them too. This one holds a bare node pointer, which DetachCommandList must clear before the
    // node dies.
    list.onChanged = [node] { node->MarkDirty(); };
    list.isConnectedClient = [this] { return m_manager && m_manager->InSession() && !m_manager->IsServer(); };
    list.clearRemoteDriversQueues = [this] {
        for (auto& [driver, driverNode] : m_nodes)
            if (driverNode->Driver() && !driverNode->IsLocallyOwned())
                driverNode->Driver()->GetCommands().Clear();
    };
    if (!m_manager)
        return;
    if (m_manager->FindNode(node->GetReplicationID(), 0)) {
        VoskLog::LogToCurrent(2, "DriverReplication::AttachCommandList> node 12:0:0 is taken; the list is not replicated");
        return;
    }
    m_manager->AddNode(*node, 1);
}

void DriverReplication::DetachCommandList()
{
    if (!m_commandList)
        return;
    DriverCommandList& list = m_commandList->List();
    list.onChanged = nullptr;
    list.isConnectedClient = nullptr;
    list.clearRemoteDriversQueues = nullptr;
    if (m_manager && m_commandList->GetManager() == m_manager)
        m_manager->RemoveNode(*m_commandList, 1);
    m_commandList.reset();
}

ReplicationNode* DriverReplication::GetCommandListNode() const
{
    return m_commandList.get();
}

bool DriverReplication::HasAuthority() const
{
    return !m_manager || !m_manager->InSession() || m_manager->IsServer();
}

bool DriverReplication::Add(DriverScript& driver)
{
    if (m_nodes.count(&driver))
        return true;
    // During ReadCreation the list insertion can lead back here before the driver is in m_nodes.
    // Its entry in m_copies prevents a second node for the same driver.
    for (const auto& [node, copy] : m_copies)
        if (copy == &driver)
            return true;
    if (!driver.GetList())
        return false;
    auto node = std::make_unique<DriverNode>(*this, &driver, 0);
    if (m_manager)
        m_manager->AddNode(*node, 2);
    m_nodes[&driver] = std::move(node);
    return true;
}

void DriverReplication::Remove(DriverScript& driver)
{
    const auto found = m_nodes.find(&driver);
    if (found == m_nodes.end())
        return;
    // Held locally so that the node outlives its map entry until the manager has let it go. With
    // the m_copies entry gone too, a later DestroyCopy cannot delete this driver again.
    std::unique_ptr<DriverNode> node = std::move(found->second);
    m_nodes.erase(found);
    m_copies.erase(node.get());
    if (m_manager && node->GetManager() == m_manager)
        m_manager->RemoveNode(*node, 2);
}

ReplicationNode* DriverReplication::CreateDriver(uint32_t driverId)
{
    auto node = std::make_unique<DriverNode>(*this, nullptr, driverId);
    DriverNode* made = node.get();
    m_pending[made] = std::move(node);
    return made;
}

bool DriverReplication::ReadCreation(DriverNode& node, uint32_t mode, CXStream& stream)
{
    const auto pending = m_pending.find(&node);
    if (pending == m_pending.end() || node.Driver())
        return false;
    int32_t content = 0, packed = 0;
    if (stream.ReadBytes(&content, 4) != 4 || stream.ReadBytes(&packed, 4) != 4)
        return false;
    const KUID asset = KUID::Unpack(uint32_t(packed), content);
    // A taken id is refused before a driver is made. The node stays pending, so DestroyCopy can
    // still end it.
    if (m_drivers.GetItem(node.PendingId())) {
        char line[160];
        std::snprintf(line, sizeof line, "DriverReplication::ReadCreation> driver %u exists already", node.PendingId());
        VoskLog::LogToCurrent(2, line);
        return false;
    }
    auto* driver = new DriverScript(m_world, asset, std::string());
    // In the list the driver is a copy of this node, not a node of its own.
    std::unique_ptr<DriverNode> own = std::move(pending->second);
    m_pending.erase(pending);
    node.Adopt(driver);
    m_copies[&node] = driver;
    // The driver reads the rest of the stream itself, once it is in the list. If either step
    // fails, the m_copies entry and the node's pointer are cleared before the driver is deleted,
    // and the node returns to m_pending.
    if (!m_drivers.AddWithId(driver, node.PendingId()) || !driver->SetReplicationData(mode, 7, stream)) {
        m_copies.erase(&node);
        node.Adopt(nullptr);
        delete driver;
        m_pending[&node] = std::move(own);
        return false;
    }
    m_nodes[driver] = std::move(own);
    if (m_manager)
        m_manager->AddNode(node, 2);
    return true;
}

bool DriverReplication::DestroyCopy(ReplicationNode& node)
{
    std::unique_ptr<DriverNode> gone;
    DriverScript* driver = nullptr;
    if (auto pending = m_pending.find(&node); pending != m_pending.end()) {
        gone = std::move(pending->second);
        m_pending.erase(pending);
    } else if (auto copy = m_copies.find(&node); copy != m_copies.end()) {
        driver = copy->second;
        m_copies.erase(copy);
        if (auto entry = m_nodes.find(driver); entry != m_nodes.end()) {
            gone = std::move(entry->second);
            m_nodes.erase(entry);
        }
    }
    if (!gone)
        return false;
    // The map entries are already gone, so if deleting the driver leads to Remove, it finds
    // nothing. The manager lets go of the node first because the node reads its id from the
    // driver. For a pending node, driver is null and the delete does nothing.
    if (m_manager && gone->GetManager() == m_manager)
        m_manager->DetachNode(*gone);
    delete driver;
    return true;
}

void DriverReplication::DropManager()
{
    if (!m_manager)
        return;
    if (m_commandList && m_commandList->GetManager() == m_manager)
        m_manager->DetachNode(*m_commandList);
    // The nodes leave the manager but stay in m_nodes, and their drivers live on. Afterwards
    // HasAuthority is true, and Remove works on the maps alone.
    for (auto& [driver, node] : m_nodes)
        if (node->GetManager() == m_manager)
            m_manager->DetachNode(*node);
    m_manager = nullptr;
}

ReplicationNode* DriverReplication::NodeOf(const DriverScript& driver) const
{
    const auto found = m_nodes.find(&driver);
    return found == m_nodes.end() ? nullptr : found->second.get();
}
