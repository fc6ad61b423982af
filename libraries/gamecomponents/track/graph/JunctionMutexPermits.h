#pragma once

#include "permits/GameMutex.h"

#include <cstdint>
#include <map>
#include <memory>

class JunctionBase;

// A junction's game mutex and the permits made on it, for the services of a
// junction to put behind their permit hooks: CreatePermit, ReleasePermit,
// CreateOwnPermit and ReleaseOwnPermit of JunctionServices forward here. The
// mutex tells the junction when it is taken (CaptureDirection) and when it
// is free again (ApplyCapturedDirection).
// Permits are named by their identity numbers and owned here until released.
// Set the junction to null before the junction goes.
//
// World thread only; no lock.
class JunctionMutexPermits : public GameMutexObserver
{
public:
    // ownNode: the junction's own message node, for its own permit's identity.
    JunctionMutexPermits(GamePermitHost* host, uint32_t ownNode) : m_host(host), m_ownNode(ownNode) {}
    // Every permit goes (forced), then the mutex.
    ~JunctionMutexPermits() override;

    void SetJunction(JunctionBase* junction) { m_junction = junction; }
    // Makes the mutex once; false when it cannot be listed.
    bool EnsureMutex(WorldList* list, const GameMutexKey& key);

    uint32_t CreatePermit(uint32_t requesterNode, int32_t mask);
    void ReleasePermit(uint32_t handle, bool force);
    bool CreateOwnPermit(int32_t mask);
    // A permit the caller owns; null without a mutex or an identity.
    GamePermit* MakePermit(uint32_t requesterNode, int32_t mask);
    void ReleaseOwnPermit();

    const GamePermit* FindPermit(uint32_t handle) const;
    const GamePermit* GetOwnPermit() const { return m_own.get(); }
    size_t CountPermits() const { return m_permits.size(); }

    void OnMutexLocked() override;
    void OnMutexReleased() override;

private:
    GamePermitHost* m_host;
    uint32_t m_ownNode;
    JunctionBase* m_junction = nullptr;
    std::map<uint32_t, std::unique_ptr<GamePermit>> m_permits;
    std::unique_ptr<GamePermit> m_own;
};
