#pragma once

#include "DriverReplication.h"
#include "driver/DriverScript.h"
#include "replication/ReplicationManager.h"

#include <string>

// Where a drivers' world takes its replication host: whoever joins the world
// to its replication manager finds the slot (a cross-cast from the world's
// DriverWorld), sets the host and unsets it before the host goes.
class DriverReplicationSlot
{
public:
    virtual ~DriverReplicationSlot() = default;
    // Null unsets.
    void SetDriverReplication(DriverReplication* host) { m_host = host; }
    DriverReplication* GetDriverReplication() const { return m_host; }

protected:
    DriverReplication* m_host = nullptr;
};

// A drivers' world whose replication answers come from its host once one is
// set (a game of one before): drivers join and leave the host with their
// list, a session and the authority are the host's manager's, and a driver
// acts only where its node is this player's or the server's. A template over
// the world it extends, as ReplicatedTrainWorld.
//
// World thread only, as its host.
template <class Base = DriverWorld>
class ReplicatedDriverWorld : public Base, public DriverReplicationSlot
{
public:
    using Base::Base;

    bool IsMultiplayerConnected() const override { return Manager() && Manager()->InSession(); }
    bool IsServer() const override { return Manager() && Manager()->InSession() && Manager()->IsServer(); }
    void AddReplicationNode(DriverScript& driver) override
    {
        if (m_host)
            m_host->Add(driver);
    }
    void RemoveReplicationNode(DriverScript& driver) override
    {
        if (m_host)
            m_host->Remove(driver);
    }
    bool HasReplicationManager() const override { return Manager() != nullptr; }
    bool HasAuthority(const DriverScript&) const override { return !m_host || m_host->HasAuthority(); }
    std::string GetLocalPlayerName() const override
    {
        return Manager() ? Manager()->GetLocalName() : Base::GetLocalPlayerName();
    }
    bool MayAct(const DriverScript& driver) const override
    {
        const ReplicationNode* node = m_host ? m_host->NodeOf(driver) : nullptr;
        if (!node || !IsMultiplayerConnected())
            return true;
        return node->IsLocallyOwned() || node->IsServerControlled();
    }

private:
    ReplicationManager* Manager() const { return m_host ? m_host->GetManager() : nullptr; }
};
