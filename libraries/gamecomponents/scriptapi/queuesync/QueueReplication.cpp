/*
 * Connects product queues to the replication manager, with one node per attached queue held in a
 * map keyed by the queue's address. On the sending side, a changed queue marks its node dirty, and
 * the queue's saved form is written when the node is asked for its data; a receiver without
 * authority reads that form back into its own queue. Transfers go the other way: a request is
 * packed into a message on the destination's node, and the side with authority checks ownership
 * before applying it. Attach must come first, since sending and change notices do nothing for a
 * queue without a node.
 */
#include "QueueReplication.h"

#include "containers/BCSRawData.h"
#include "replication/ReplicationManager.h"
#include "streams/CXStream.h"
#include "system/VoskLog.h"

#include <cctype>
#include <cstdio>
#include <string>

namespace QueueReplicationLocal {

std::string Lower(std::string text)
{
    // The cast to unsigned char matters because tolower is undefined for negative values, which a
    // plain char can hold for non-ASCII text.
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

ReplicationID ToReplicationID(const GSOQueueNodeID& id)
{
    return ReplicationID{id.idClass, id.number, id.sub};
}

} // namespace QueueReplicationLocal

using namespace QueueReplicationLocal;

// Holds references to its host and queue, so both must outlive the node.
class QueueReplication::QueueNode : public ReplicationNode
{
public:
    QueueNode(QueueReplication& host, GSOProductQueue& queue, const ReplicationID& id, bool vehicle)
        : m_host(host), m_queue(queue), m_id(id), m_vehicle(vehicle)
    {
    }

    GSOProductQueue& Queue() const { return m_queue; }

    // The owning client needs the queue's state as much as the others do.
    static bool FromServer(uint32_t mode)
    {
        return mode == ReplicationMode::kServerToClient || mode == ReplicationMode::kServerToOwner;
    }
    uint32_t DataType() const { return m_vehicle ? kVehicleData : kObjectData; }

    bool HasReplicationData(uint32_t mode, uint32_t category, ReplicationPeer* peer) override
    {
        // A vehicle's queue reports data only when asked about a specific peer.
        if (m_vehicle && !peer)
            return false;
        return category == DataType() && FromServer(mode);
    }
    bool GetReplicationData(uint32_t mode, uint32_t category, CXStream& stream, ReplicationPeer*) override
    {
        // A mode or category that doesn't match writes nothing, yet the call still returns true.
        if (category == DataType() && FromServer(mode))
            m_queue.Write(stream);
        return true;
    }
    bool SetReplicationData(uint32_t mode, uint32_t category, CXStream& stream) override
    {
        // The authority check keeps the side that owns the state from having its queue overwritten
        // by incoming data.
        if (category == DataType() && FromServer(mode) && !HasAuthority())
            m_queue.Read(stream);
        return true;
    }
    uint32_t GetReplicationType() const override { return kNodeType; }
    ReplicationID GetReplicationID() const override { return m_id; }

    void HandleGameplayMessage(const char* major, const char* minor, const TagContainer& container) override
    {
        if (std::string(major) != "Product" || std::string(minor) != "Transfer" || !HasAuthority())
            return;
        // Only the sender is lowered here; the owner is compared as stored, so a match needs an
        // owner name in lower case.
        const std::string sender =
            Lower(std::string(container.GetString(TagContainer::MakeTagName("__sender")).TextOrEmpty()));
        const BCSRawDataPtr data = container.GetDataBlock(TagContainer::MakeTagName("buf"));
        const int32_t len = container.GetInt(TagContainer::MakeTagName("len"), 0);
        const uint8_t* bytes = data ? data->GetBytes() : nullptr;
        const size_t size = data ? size_t(data->GetLength()) : 0;
        // The player must own one end of the transfer.
        bool owns = !GetOwner().empty() && GetOwner() == sender;
        // The source is looked up only when the destination's owner didn't match. Its id fills the
        // record's first 6 bytes, hence the size check before reading them.
        if (!owns && bytes && size >= 6) {
            GSOQueueNodeID source;
            source.idClass = bytes[0];
            // Little-endian: bytes 2A 01 00 00 give 0x2A + 0x100 = 298.
            source.number = uint32_t(bytes[1]) | uint32_t(bytes[2]) << 8 | uint32_t(bytes[3]) << 16 |
                            uint32_t(bytes[4]) << 24;
            source.sub = bytes[5];
            if (GSOProductQueue* from = m_host.FindQueue(source))
                if (const ReplicationNode* node = m_host.NodeOf(*from))
                    owns = !node->GetOwner().empty() && node->GetOwner() == sender;
        }
        if (!owns) {
            char line[256];
            std::snprintf(line, sizeof line,
                          "QueueReplication::HandleGameplayMessage> transfer into %s from %s refused: it owns neither "
                          "queue",
                          m_id.Text().c_str(), sender.c_str());
            VoskLog::LogToCurrent(2, line);
            return;
        }
        m_queue.ApplyTransferRequest(bytes, size, len);
    }

private:
    QueueReplication& m_host;
    GSOProductQueue& m_queue;
    ReplicationID m_id;
    bool m_vehicle;
};

QueueReplication::QueueReplication(ReplicationManager* manager) : m_manager(manager) {}

QueueReplication::~QueueReplication()
{
    // Each queue left in the map is called through its pointer, so it must still be alive; a queue
    // destroyed earlier has to be detached first.
    for (auto& entry : m_nodes)
        const_cast<GSOProductQueue*>(entry.first)->SetReplication(nullptr);
    m_nodes.clear();
}

bool QueueReplication::Attach(GSOProductQueue& queue, const ReplicationID& id, bool vehicleQueue)
{
    if (!m_manager || id.IsNull() || m_nodes.count(&queue) || m_manager->FindNode(id, 0))
        return false;
    auto node = std::make_unique<QueueNode>(*this, queue, id, vehicleQueue);
    m_manager->AddNode(*node, 1);
    // AddNode's outcome is read from the node's manager. The queue is touched only after this
    // check, so a refused one keeps its old id and replication.
    if (node->GetManager() != m_manager)
        return false;
    queue.SetNodeID(GSOQueueNodeID{id.idClass, id.number, id.sub});
    queue.SetReplication(this);
    m_nodes[&queue] = std::move(node);
    return true;
}

void QueueReplication::Detach(GSOProductQueue& queue)
{
    const auto it = m_nodes.find(&queue);
    if (it == m_nodes.end())
        return;
    // The manager gives up the node before the erase below destroys it.
    if (m_manager)
        m_manager->RemoveNode(*it->second, 1);
    queue.SetReplication(nullptr);
    queue.SetNodeID(GSOQueueNodeID{});
    m_nodes.erase(it);
}

ReplicationNode* QueueReplication::NodeOf(const GSOProductQueue& queue) const
{
    const auto it = m_nodes.find(&queue);
    return it == m_nodes.end() ? nullptr : it->second.get();
}

void QueueReplication::DropManager()
{
    if (!m_manager)
        return;
    for (const auto& entry : m_nodes)
        m_manager->DetachNode(*entry.second);
    // With a null manager, IsClient answers false, FindQueue finds nothing and Attach refuses,
    // while the map keeps its nodes so Detach still works.
    m_manager = nullptr;
}

bool QueueReplication::IsClient() const
{
    return m_manager && m_manager->InSession() && !m_manager->IsServer();
}

void QueueReplication::SendTransferRequest(GSOProductQueue& destination, const std::vector<uint8_t>& record)
{
    ReplicationNode* node = NodeOf(destination);
    if (!node)
        return;
    TagContainer message = TagContainer::MakeNew();
    message.SetInt(TagContainer::MakeTagName("len"), int32_t(record.size()));
    message.SetRawData(TagContainer::MakeTagName("buf"), BCSRawData::CreateCopy(record.data(), record.size()));
    node->SendMessage("Product", "Transfer", &message);
}

GSOProductQueue* QueueReplication::FindQueue(const GSOQueueNodeID& id)
{
    if (!m_manager)
        return nullptr;
    // The cast gives null both for an unknown id and for a node that isn't a queue's.
    auto* node = dynamic_cast<QueueNode*>(m_manager->FindNode(ToReplicationID(id), 1));
    return node ? &node->Queue() : nullptr;
}

void QueueReplication::OnQueueChanged(GSOProductQueue& queue)
{
    if (ReplicationNode* node = NodeOf(queue))
        node->MarkDirty();
}
