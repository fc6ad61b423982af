/*
 * Queues permits on a mutex, grants those whose masks fit together, and passes each change to the
 * host and the observers. A permit enters through Create and Enqueue and leaves through Release
 * and Unlink; both paths run GrantPass, so an arrival or a departure can grant permits already
 * waiting. The combined mask m_granted is derived from the granted permits on the authority and
 * overwritten by ApplyReplicatedMask elsewhere. Mutex, permits and observers hold raw pointers to
 * one another, so whichever goes first clears the other side's pointer.
 */
#include "permits/GameMutex.h"

#include "items/WorldList.h"

#include <algorithm>

GameMutexObserver::~GameMutexObserver()
{
    if (m_mutex)
        m_mutex->RemoveObserver(this);
}

void GameMutexObserver::ReleaseMutex()
{
    GameMutex* mutex = m_mutex;
    if (!mutex)
        return;
    // Leaving first clears m_mutex, hence the local copy, and keeps this observer from getting
    // OnMutexDeleted for a deletion it asked for itself.
    mutex->RemoveObserver(this);
    delete mutex;
}

GameMutex* GameMutex::CreateForObserver(WorldList* list, GameMutexObserver* observer, GamePermitHost* host,
                                        uint32_t ownerNode, const GameMutexKey& key)
{
    auto* mutex = new GameMutex(host, ownerNode, key);
    if (list && list->Add(mutex, WorldList::kModeEven) == kWorldNoId) {
        // The constructor has already announced the mutex to the host; deleting it here sends the
        // matching OnMutexDestroyed. The observer is not linked yet and keeps the mutex it had.
        delete mutex;
        return nullptr;
    }
    if (observer) {
        // AddObserver overwrites the observer's pointer, so the old mutex must drop the observer
        // first or it would keep a pointer to it. The old mutex itself stays alive.
        if (observer->m_mutex && observer->m_mutex != mutex)
            observer->m_mutex->RemoveObserver(observer);
        mutex->AddObserver(observer);
    }
    return mutex;
}

GameMutex::GameMutex(GamePermitHost* host, uint32_t ownerNode, const GameMutexKey& key)
    : m_host(host), m_owner(ownerNode), m_key(key)
{
    if (m_host)
        m_host->OnMutexCreated(*this);
}

GameMutex::~GameMutex()
{
    if (m_host)
        m_host->OnMutexDestroyed(*this);
    // Revoked permits leave the queue; whoever owns them keeps the objects.
    const std::vector<GamePermit*> revoked = std::move(m_queue);
    m_queue.clear();
    for (GamePermit* p : revoked) {
        // With m_released set, the owner's later delete returns early from Release and never
        // reaches this mutex.
        p->m_mutex = nullptr;
        p->m_granted = false;
        p->m_revoked = true;
        p->m_released = true;
    }
    // Revoked permits are released for good: the host lets them go.
    if (m_host)
        for (GamePermit* p : revoked)
            m_host->OnPermitReleased(*p);
    m_granted = kFree;
    // The list is read afresh on every turn, so an observer may remove others from inside
    // OnMutexDeleted. OnMutexReleased is not sent here, even if permits were held.
    while (!m_observers.empty()) {
        GameMutexObserver* o = m_observers.back();
        m_observers.pop_back();
        o->m_mutex = nullptr;
        o->OnMutexDeleted();
    }
    if (WorldList* list = GetList())
        list->Remove(this);
}

size_t GameMutex::CountGranted() const
{
    return size_t(std::count_if(m_queue.begin(), m_queue.end(), [](const GamePermit* p) { return p->m_granted; }));
}

void GameMutex::AddObserver(GameMutexObserver* observer)
{
    if (!observer || std::find(m_observers.begin(), m_observers.end(), observer) != m_observers.end())
        return;
    m_observers.push_back(observer);
    observer->m_mutex = this;
}

void GameMutex::RemoveObserver(GameMutexObserver* observer)
{
    const auto it = std::find(m_observers.begin(), m_observers.end(), observer);
    if (it == m_observers.end())
        return;
    m_observers.erase(it);
    // The observer may already point at another mutex, and that link must survive.
    if (observer->m_mutex == this)
        observer->m_mutex = nullptr;
}

bool GameMutex::MaySharePermit(int32_t mask, int32_t combined)
{
    if (combined == kFree)
        return true;
    // Without the share bit a mask asks for the guarded object alone (0 for
    // the whole of it, 1, 2 and 4 for a junction's directions).
    if (!(mask & kTopBit))
        return false;
    // With 0x80000003 held, 0x80000001 fits, but 0x80000004 does not, because its low bit is
    // missing from the held mask.
    return (mask & combined) == mask && (combined & kTopBit);
}

void GameMutex::Grant(GamePermit* permit)
{
    permit->m_granted = true;
    // Each grant can only narrow the mask: 0x80000003 followed by 0x80000001 leaves 0x80000001,
    // and 0x80000002 then has to wait.
    m_granted = m_granted == kFree ? permit->m_mask : (m_granted & permit->m_mask);
}

void GameMutex::GrantPass()
{
    if (!HasAuthority())
        return;
    std::vector<GamePermit*> granted;
    bool sameRecipient = false;
    if (m_granted != kFree) {
        // A recipient's next permit goes with the one it holds: on a mutex
        // guarding an object whatever it asks, on track only within what is
        // held.
        for (size_t i = 1; i < m_queue.size(); ++i) {
            // Read again for each permit, since a grant earlier in the loop may have narrowed the
            // mask. kFree has all bits set, so as a limit it lets any mask through.
            const int32_t limit = m_guarded != GamePermitHost::kNoRecipient ? kFree : m_granted;
            GamePermit* p = m_queue[i];
            const GamePermit* before = m_queue[i - 1];
            if (!p->m_granted && before->m_granted && before->m_recipient == p->m_recipient) {
                // Set even when the mask test below fails: the waiting follower then holds back
                // the general pass, so other recipients cannot keep overtaking it.
                sameRecipient = true;
                if ((p->m_mask & limit) == p->m_mask) {
                    Grant(p);
                    granted.push_back(p);
                }
            }
        }
    }
    if (!sameRecipient)
        for (GamePermit* p : m_queue)
            if (!p->m_granted && MaySharePermit(p->m_mask, m_granted)) {
                // A permit further back may be granted before one that still waits, as the loop
                // skips those that do not fit. On a free mutex the first in the queue gets
                // whatever it asks, and the rest are tested against that.
                Grant(p);
                granted.push_back(p);
            }
    if (!m_host)
        return;
    // Told after the loops over m_queue, so a permit made during a call cannot disturb them.
    for (GamePermit* p : granted) {
        m_host->OnPermitChanged(*p);
        if (p->m_recipient != GamePermitHost::kNoRecipient)
            m_host->PostPermitGranted(p->m_recipient, p->m_identity);
    }
}

void GameMutex::GrantWaiting()
{
    const int32_t before = m_granted;
    GrantPass();
    if (m_host && m_granted != before)
        m_host->OnMutexChanged(*this);
    TellObservers(before != kFree);
}

void GameMutex::ApplyReplicatedMask(int32_t mask)
{
    // The permits' own granted flags are not touched here; they follow through
    // GamePermit::ApplyReplicatedState.
    if (HasAuthority() || mask == m_granted)
        return;
    const bool wasHeld = IsHeld();
    m_granted = mask;
    TellObservers(wasHeld);
}

void GameMutex::TellObservers(bool wasHeld)
{
    // A mutex that is freed and granted again within one Unlink counts as held throughout, so
    // observers hear nothing.
    if (wasHeld == IsHeld())
        return;
    // A copy: an observer may leave, or make permits, while told.
    const std::vector<GameMutexObserver*> observers = m_observers;
    for (GameMutexObserver* o : observers) {
        // An observer told earlier may have removed or destroyed this one; the pointer is used
        // only if it is still registered.
        if (std::find(m_observers.begin(), m_observers.end(), o) == m_observers.end())
            continue;
        if (wasHeld)
            o->OnMutexReleased();
        else
            o->OnMutexLocked();
    }
}

void GameMutex::Enqueue(GamePermit* permit)
{
    auto at = m_queue.end();
    for (auto it = m_queue.begin(); it != m_queue.end(); ++it)
        if ((*it)->m_recipient == permit->m_recipient)
            at = it + 1;
    m_queue.insert(at, permit);
    GrantWaiting();
}

void GameMutex::Unlink(GamePermit* permit)
{
    const auto it = std::find(m_queue.begin(), m_queue.end(), permit);
    if (it == m_queue.end())
        return;
    m_queue.erase(it);
    permit->m_mutex = nullptr;
    permit->m_granted = false;
    // Without the authority the held mask is the one the authority sent.
    if (!HasAuthority())
        return;
    const int32_t before = m_granted;
    // Narrowing cannot be undone bit by bit, so the mask is rebuilt from what is left. If
    // 0x80000003 and 0x80000001 were granted, dropping the second widens the mask from 0x80000001
    // to 0x80000003.
    m_granted = kFree;
    for (const GamePermit* p : m_queue)
        if (p->m_granted)
            m_granted = m_granted == kFree ? p->m_mask : (m_granted & p->m_mask);
    // Calling GrantPass directly, not GrantWaiting, lets the removal and the new grants reach the
    // host as one mask change.
    GrantPass();
    if (m_host && m_granted != before)
        m_host->OnMutexChanged(*this);
    TellObservers(before != kFree);
}

GamePermit* GamePermit::Create(uint32_t identity, GameMutex* mutex, uint32_t recipientNode, int32_t mask)
{
    if (!mutex || identity == 0)
        return nullptr;
    auto* permit = new GamePermit(identity, mutex, recipientNode, mask);
    // Known to the host before it may be granted, so the grant replicates.
    if (GamePermitHost* host = permit->Host())
        host->OnPermitCreated(*permit);
    // The grant may happen inside this call, so "Granted" can be posted before the caller has the
    // permit.
    mutex->Enqueue(permit);
    return permit;
}

GamePermit::~GamePermit()
{
    Release(true);
}

void GamePermit::Release(bool force)
{
    if (m_released)
        return;
    GameMutex* mutex = m_mutex;
    if (mutex && !force && !mutex->HasAuthority()) {
        if (mutex->m_host)
            mutex->m_host->RequestRelease(*this);
        return;
    }
    // Set before Unlink, whose callbacks may call Release again. The host is fetched before it as
    // well, because Unlink clears the m_mutex that Host() reads.
    m_released = true;
    GamePermitHost* host = Host();
    if (mutex)
        mutex->Unlink(this);
    if (host)
        host->OnPermitReleased(*this);
}

bool GamePermit::ApplyReplicatedState(int32_t state)
{
    if (state < int32_t(State::Pending) || state > int32_t(State::Released))
        return false;
    // The value is a valid state, so the answer is true although it is ignored.
    if (m_released || (m_mutex && m_mutex->HasAuthority()))
        return true;
    if (state == int32_t(State::Released)) {
        m_released = true;
        GamePermitHost* host = Host();
        if (GameMutex* mutex = m_mutex)
            mutex->Unlink(this);
        if (host)
            host->OnPermitReleased(*this);
        return true;
    }
    const bool wasGranted = m_granted;
    m_granted = state == int32_t(State::Granted);
    // Only the step from not granted to granted posts the message; receiving Granted twice posts
    // it once.
    if (m_granted && !wasGranted)
        TellGranted();
    return true;
}

void GamePermit::SetRecipient(uint32_t recipientNode)
{
    if (!m_mutex)
        return;
    // The permit keeps its place in the queue; later calls to Enqueue and GrantPass compare
    // against the new recipient.
    m_recipient = recipientNode;
    TellGranted();
}

void GamePermit::TellGranted()
{
    GamePermitHost* host = Host();
    if (m_granted && !m_released && m_recipient != GamePermitHost::kNoRecipient && host)
        host->PostPermitGranted(m_recipient, m_identity);
}
