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
    mutex->RemoveObserver(this);
    delete mutex;
}

GameMutex* GameMutex::CreateForObserver(WorldList* list, GameMutexObserver* observer, GamePermitHost* host,
                                        uint32_t ownerNode, const GameMutexKey& key)
{
    auto* mutex = new GameMutex(host, ownerNode, key);
    if (list && list->Add(mutex, WorldList::kModeEven) == kWorldNoId) {
        delete mutex;
        return nullptr;
    }
    if (observer) {
        if (observer->m_mutex && observer->m_mutex != mutex)
            observer->m_mutex->RemoveObserver(observer);
        mutex->AddObserver(observer);
    }
    return mutex;
}

GameMutex::GameMutex(GamePermitHost* host, uint32_t ownerNode, const GameMutexKey& key)
    : m_host(host), m_owner(ownerNode), m_key(key)
{
}

GameMutex::~GameMutex()
{
    // Revoked permits leave the queue; whoever owns them keeps the objects.
    for (GamePermit* p : m_queue) {
        p->m_mutex = nullptr;
        p->m_granted = false;
        p->m_revoked = true;
    }
    m_queue.clear();
    m_granted = kFree;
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
    if (observer->m_mutex == this)
        observer->m_mutex = nullptr;
}

bool GameMutex::MaySharePermit(int32_t mask, int32_t combined)
{
    if (combined == kFree)
        return true;
    // A mask of 0 asks for the mutex alone: never beside another.
    if (mask == 0)
        return false;
    if ((mask & combined) != mask)
        return false;
    return !(mask & kTopBit) || (combined & kTopBit);
}

void GameMutex::Grant(GamePermit* permit)
{
    permit->m_granted = true;
    m_granted = m_granted == kFree ? permit->m_mask : (m_granted & permit->m_mask);
}

void GameMutex::GrantPass()
{
    if (m_host && !m_host->HasAuthority())
        return;
    std::vector<GamePermit*> granted;
    if (m_granted != kFree) {
        // A recipient's next permit goes with the one it holds.
        for (size_t i = 1; i < m_queue.size(); ++i) {
            GamePermit* p = m_queue[i];
            const GamePermit* before = m_queue[i - 1];
            if (!p->m_granted && before->m_granted && before->m_recipient == p->m_recipient) {
                Grant(p);
                granted.push_back(p);
            }
        }
    }
    if (granted.empty())
        for (GamePermit* p : m_queue)
            if (!p->m_granted && MaySharePermit(p->m_mask, m_granted)) {
                Grant(p);
                granted.push_back(p);
            }
    if (m_host)
        for (const GamePermit* p : granted)
            if (p->m_recipient != GamePermitHost::kNoRecipient)
                m_host->PostPermitGranted(p->m_recipient, p->m_identity);
}

void GameMutex::GrantWaiting()
{
    const bool wasHeld = IsHeld();
    GrantPass();
    TellObservers(wasHeld);
}

void GameMutex::TellObservers(bool wasHeld)
{
    if (wasHeld == IsHeld())
        return;
    // A copy: an observer may leave, or make permits, while told.
    const std::vector<GameMutexObserver*> observers = m_observers;
    for (GameMutexObserver* o : observers) {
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
    const bool wasHeld = IsHeld();
    m_queue.erase(it);
    permit->m_mutex = nullptr;
    permit->m_granted = false;
    m_granted = kFree;
    for (const GamePermit* p : m_queue)
        if (p->m_granted)
            m_granted = m_granted == kFree ? p->m_mask : (m_granted & p->m_mask);
    GrantPass();
    TellObservers(wasHeld);
}

GamePermit* GamePermit::Create(uint32_t identity, GameMutex* mutex, uint32_t recipientNode, int32_t mask)
{
    if (!mutex || identity == 0)
        return nullptr;
    auto* permit = new GamePermit(identity, mutex, recipientNode, mask);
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
    if (mutex && !force && mutex->m_host && !mutex->m_host->HasAuthority())
        return;
    m_released = true;
    if (mutex)
        mutex->Unlink(this);
}
