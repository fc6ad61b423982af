#pragma once

#include "products/GSOProductQueue.h"
#include "replication/ReplicationNode.h"

#include <map>
#include <memory>

class ReplicationManager;

// A world's product queues as static nodes of its replication manager: the
// server sends a queue's whole saved form to the clients after each change
// of its contents (data type 3 for a vehicle's queue, 6 otherwise), and a
// client's transfer is a request ("Product", "Transfer", with "len" and
// "buf") that the server makes only for a player who owns the destination
// or the source queue's node, so no player moves the goods of two others.
//
// Lock order: none; the world thread only. The host must outlive the
// queues attached to it, or they detach first.
class QueueReplication : public GSOProductQueueReplication
{
public:
    static constexpr uint32_t kNodeType = 5;
    static constexpr uint32_t kVehicleData = 3;
    static constexpr uint32_t kObjectData = 6;

    explicit QueueReplication(ReplicationManager* manager);
    ~QueueReplication() override;
    QueueReplication(const QueueReplication&) = delete;
    QueueReplication& operator=(const QueueReplication&) = delete;

    // The queue joins the manager under its owner's id; false for a null id,
    // one already taken, or a queue attached already.
    bool Attach(GSOProductQueue& queue, const ReplicationID& id, bool vehicleQueue);
    void Detach(GSOProductQueue& queue);
    ReplicationNode* NodeOf(const GSOProductQueue& queue) const;
    // Before the manager goes: every queue's node leaves it; the queues
    // stay attached as the queues of a game of one.
    void DropManager();

    bool IsClient() const override;
    void SendTransferRequest(GSOProductQueue& destination, const std::vector<uint8_t>& record) override;
    GSOProductQueue* FindQueue(const GSOQueueNodeID& id) override;
    void OnQueueChanged(GSOProductQueue& queue) override;

private:
    class QueueNode;
    ReplicationManager* m_manager;
    std::map<const GSOProductQueue*, std::unique_ptr<QueueNode>> m_nodes;
};
