/*
 * Hands out permits on a junction's mutex and passes the mutex's lock and release calls on to the
 * junction. EnsureMutex has to succeed first: until then the calls that make permits give 0, false
 * or null. Permits for requesters sit in a map under numbers issued by the host, the junction's
 * own permit is held apart, and those from MakePermit are not kept here.
 */
#include "graph/JunctionMutexPermits.h"

#include "graph/JunctionBase.h"

#include <utility>

JunctionMutexPermits::~JunctionMutexPermits()
{
    // Cleared first, so that a release the mutex reports while the permits go no longer reaches
    // the junction.
    m_junction = nullptr;
    m_own.reset();
    m_permits.clear();
    ReleaseMutex();
}

bool JunctionMutexPermits::EnsureMutex(WorldList* list, const GameMutexKey& key)
{
    if (GetGameMutex())
        return true;
    GameMutex* mutex = GameMutex::CreateForObserver(list, this, m_host, m_ownNode, key);
    // The junction's own node is the object its permits are for.
    if (mutex)
        mutex->SetGuardedNode(m_ownNode);
    return mutex != nullptr;
}

uint32_t JunctionMutexPermits::CreatePermit(uint32_t requesterNode, int32_t mask)
{
    if (!GetGameMutex() || !m_host)
        return 0;
    const uint32_t identity = m_host->IssuePermitNumber(requesterNode);
    if (identity == 0 || m_permits.count(identity) != 0)
        return 0;
    // Listed before it is queued: the grant may tell the junction at once.
    auto& slot = m_permits[identity];
    slot.reset(GamePermit::Create(identity, GetGameMutex(), requesterNode, mask));
    if (!slot) {
        m_permits.erase(identity);
        return 0;
    }
    return identity;
}

void JunctionMutexPermits::ReleasePermit(uint32_t handle, bool force)
{
    const auto it = m_permits.find(handle);
    if (it == m_permits.end())
        return;
    it->second->Release(force);
    // A permit the call leaves unreleased stays in the map, so its handle remains good for a later
    // try.
    if (!it->second->IsReleased())
        return;
    // Out of the map before it goes: the junction may make permits when told.
    std::unique_ptr<GamePermit> gone = std::move(it->second);
    m_permits.erase(it);
}

bool JunctionMutexPermits::CreateOwnPermit(int32_t mask)
{
    // With an own permit already held this returns true and keeps it; the new mask is not used.
    if (m_own || !GetGameMutex() || !m_host)
        return m_own != nullptr;
    const uint32_t identity = m_host->IssuePermitNumber(m_ownNode);
    m_own.reset(GamePermit::Create(identity, GetGameMutex(), GamePermitHost::kNoRecipient, mask));
    return m_own != nullptr;
}

void JunctionMutexPermits::ReleaseOwnPermit()
{
    // Moving it out makes m_own null before the permit is destroyed.
    std::unique_ptr<GamePermit> gone = std::move(m_own);
}

const GamePermit* JunctionMutexPermits::FindPermit(uint32_t handle) const
{
    const auto it = m_permits.find(handle);
    return it == m_permits.end() ? nullptr : it->second.get();
}

void JunctionMutexPermits::OnMutexLocked()
{
    if (m_junction)
        m_junction->CaptureDirection();
}

void JunctionMutexPermits::OnMutexReleased()
{
    if (m_junction)
        m_junction->ApplyCapturedDirection();
}

GamePermit* JunctionMutexPermits::MakePermit(uint32_t requesterNode, int32_t mask)
{
    GameMutex* mutex = GetGameMutex();
    if (!mutex || !m_host)
        return nullptr;
    return GamePermit::Create(m_host->IssuePermitNumber(requesterNode), mutex, requesterNode, mask);
}
