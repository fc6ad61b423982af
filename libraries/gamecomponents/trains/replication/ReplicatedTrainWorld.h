#pragma once

#include "TrainReplication.h"
#include "replication/ReplicationManager.h"
#include "train/TrainWorld.h"

#include <string>

class TagContainer;

// Where a trains' world takes its replication host: whoever joins the world
// to its replication manager finds the slot (a cross-cast from the world's
// TrainWorld) and sets the host, and unsets it before the host goes.
class TrainReplicationSlot
{
public:
    virtual ~TrainReplicationSlot() = default;
    // Null unsets.
    void SetTrainReplication(TrainReplication* host) { m_host = host; }
    TrainReplication* GetTrainReplication() const { return m_host; }

protected:
    TrainReplication* m_host = nullptr;
};

// A trains' world whose multiplayer answers come from its host once one is
// set (a game of one before): trains join and leave the host with the
// list, ownership and authority are the host's, a session is the host's
// manager's. A template over the world it extends, so a world that is
// already a TrainWorld of its own kind (a test's, the program's) gains it.
//
// World thread only, as its host.
template <class Base = TrainWorld>
class ReplicatedTrainWorld : public Base, public TrainReplicationSlot
{
public:
    using Base::Base;

    bool IsMultiplayerConnected() const override { return Manager() && Manager()->InSession(); }
    bool IsServer() const override { return Manager() && Manager()->InSession() && Manager()->IsServer(); }
    std::string GetLocalPlayerName() const override
    {
        return Manager() ? Manager()->GetLocalName() : Base::GetLocalPlayerName();
    }
    bool IsLocallyOwned(const TrainControls& train) const override
    {
        return !m_host || m_host->IsLocallyOwned(train);
    }
    bool IsServerControlled(const TrainControls& train) const override
    {
        return !m_host || m_host->IsServerControlled(train);
    }
    bool HasAuthority(const TrainControls& train) const override { return !m_host || m_host->HasAuthority(train); }
    bool IsRegisteredForReplication(const TrainControls& train) const override
    {
        return m_host && m_host->IsRegistered(train);
    }
    bool IsOwnedByAnotherPlayer(const TrainControls& train) const override
    {
        return m_host && m_host->IsOwnedByAnotherPlayer(train);
    }
    void SetReplicationOwner(TrainControls& train, const std::string& owner) override
    {
        if (m_host)
            m_host->SetOwner(train, owner);
    }
    std::string GetReplicationOwner(const TrainControls& train) const override
    {
        return m_host ? m_host->GetOwner(train) : std::string();
    }
    bool SenderOwnsTrain(const TrainControls& train, const std::string& sender) const override
    {
        return m_host && m_host->SenderOwnsTrain(train, sender);
    }
    void SendToServer(TrainControls& train, const char* major, const char* minor, const TagContainer& data) override
    {
        if (m_host)
            m_host->SendToServer(train, major, minor, data);
    }
    void OnTrainEntersList(TrainControls& train) override
    {
        Base::OnTrainEntersList(train);
        if (m_host)
            m_host->Add(train);
    }
    void OnTrainLeavesList(TrainControls& train) override
    {
        if (m_host)
            m_host->Remove(train);
        Base::OnTrainLeavesList(train);
    }

private:
    ReplicationManager* Manager() const { return m_host ? m_host->GetManager() : nullptr; }
};
