#pragma once

#include "items/WorldListItem.h"

#include <cstdint>
#include <vector>

class GameMutex;
class GamePermit;
class WorldList;

// The name of a mutex, the same on every peer: a kind (8 for graph lines),
// a number (a line's lowest stretch id) and an extra byte.
struct GameMutexKey
{
    uint8_t kind = 0;
    uint32_t number = 0;
    uint8_t extra = 0;
    bool operator==(const GameMutexKey&) const = default;
};

// What permits need of the multiplayer layer and the script router.
class GamePermitHost
{
public:
    static constexpr uint32_t kNoRecipient = 0xFFFFFFFF;
    virtual ~GamePermitHost() = default;
    // No multiplayer game, or this machine is the server: only it grants.
    virtual bool HasAuthority() const { return true; }
    // The identity number of a new permit asked for by a requester's node;
    // 0 when none is issued (the requester is controlled by another peer, or
    // nothing issues numbers).
    virtual uint32_t IssuePermitNumber(uint32_t requesterNode) = 0;
    // The message "Permit", "Granted" to a recipient's node.
    virtual void PostPermitGranted(uint32_t recipientNode, uint32_t permitNumber) = 0;

    // What the multiplayer layer keeps of each mutex and permit: told when
    // one is made (a mutex at the end of its constructor, a permit just
    // before it is queued), when its replicated state (held mask; permit
    // state) changed, and when it goes: a mutex before its permits are
    // revoked; a permit once it is released for good (released, revoked or
    // destroyed, whichever is first), after which it never calls the host
    // again. The host must outlive the mutexes it serves.
    virtual void OnMutexCreated(GameMutex&) {}
    virtual void OnMutexChanged(GameMutex&) {}
    virtual void OnMutexDestroyed(GameMutex&) {}
    virtual void OnPermitCreated(GamePermit&) {}
    virtual void OnPermitChanged(GamePermit&) {}
    virtual void OnPermitReleased(GamePermit&) {}
    // A release asked for on a machine without the authority: the request
    // goes to the authority, and nothing changes here until its state comes.
    virtual void RequestRelease(GamePermit&) {}
};

// Base of the objects that own a game mutex (lines, junctions): told when
// the mutex grants its first permit, when its last granted permit ends and
// when it is deleted (it has dropped the observer by then).
class GameMutexObserver
{
public:
    GameMutexObserver() = default;
    GameMutexObserver(const GameMutexObserver&) = delete;
    GameMutexObserver& operator=(const GameMutexObserver&) = delete;
    // Leaves the mutex's observers; the mutex stays.
    virtual ~GameMutexObserver();

    virtual void OnMutexDeleted() { m_mutex = nullptr; }
    virtual void OnMutexLocked() {}
    virtual void OnMutexReleased() {}

    GameMutex* GetGameMutex() const { return m_mutex; }
    // Leaves the mutex and deletes it, revoking its permits; nothing without one.
    void ReleaseMutex();

private:
    friend class GameMutex;
    GameMutex* m_mutex = nullptr;
};

// Grants permits by their masks. A mask without the top bit asks for the
// guarded object alone (0 for all of it, 1, 2 and 4 for a junction's
// directions); a mask with the top bit set shares with granted masks that
// hold all its bits (0x80000001 with 0x80000001, not with 0x80000002). The
// combined mask of the granted permits is -1 exactly when none is granted.
// Only the authority grants; a permit that directly follows a granted permit
// of the same recipient is granted with it, whatever it asks on a mutex that
// guards an object, within the held mask on track, and while such a pair
// waits no other permit is granted.
//
// Deleting the mutex revokes its permits (they leave the queue; their owners
// keep the objects) and tells its observers. Observers hear of changes only
// once an operation is complete, so they may make or release permits then.
//
// World thread only; no lock.
class GameMutex : public WorldListItem
{
public:
    static constexpr uint32_t kClassId = 0x474D7478; // GMtx
    static constexpr int32_t kFree = -1;
    static constexpr int32_t kTopBit = int32_t(0x80000000u);

    // A mutex keyed so, added to the list when one is given (it leaves the
    // list when deleted), with the observer linked in and holding it.
    static GameMutex* CreateForObserver(WorldList* list, GameMutexObserver* observer, GamePermitHost* host,
                                        uint32_t ownerNode, const GameMutexKey& key);
    GameMutex(GamePermitHost* host, uint32_t ownerNode, const GameMutexKey& key);
    ~GameMutex() override;

    uint32_t GetClassId() const override { return kClassId; }
    const GameMutexKey& GetKey() const { return m_key; }
    uint32_t GetOwnerNode() const { return m_owner; }
    // The script node of the object whose permits this mutex hands out
    // (GamePermitHost::kNoRecipient: none).
    void SetGuardedNode(uint32_t node) { m_guarded = node; }
    uint32_t GetGuardedNode() const { return m_guarded; }
    int32_t GetGrantedMask() const { return m_granted; }
    bool IsHeld() const { return m_granted != kFree; }
    size_t CountPermits() const { return m_queue.size(); }
    size_t CountGranted() const;

    void AddObserver(GameMutexObserver* observer);
    void RemoveObserver(GameMutexObserver* observer);

    // Grants what may be granted now (on the authority only).
    void GrantWaiting();
    // On a machine without the authority: the held mask the authority sent
    // (observers are told when it is first held and free again).
    void ApplyReplicatedMask(int32_t mask);
    GamePermitHost* GetHost() const { return m_host; }

private:
    friend class GamePermit;
    static bool MaySharePermit(int32_t mask, int32_t combined);
    void Enqueue(GamePermit* permit);
    void Unlink(GamePermit* permit);
    void GrantPass();
    void Grant(GamePermit* permit);
    void TellObservers(bool wasHeld);
    bool HasAuthority() const { return !m_host || m_host->HasAuthority(); }

    GamePermitHost* m_host;
    uint32_t m_owner;
    GameMutexKey m_key;
    std::vector<GamePermit*> m_queue;
    std::vector<GameMutexObserver*> m_observers;
    int32_t m_granted = kFree;
    uint32_t m_guarded = GamePermitHost::kNoRecipient;
};

// One request for a mutex, owned by whoever asked (a script's "Permit").
// Destroying a permit releases it.
class GamePermit
{
public:
    // Null without a mutex or an identity; otherwise queued right after the
    // recipient's other permits (or at the end) and possibly granted at once.
    static GamePermit* Create(uint32_t identity, GameMutex* mutex, uint32_t recipientNode, int32_t mask);
    ~GamePermit();
    GamePermit(const GamePermit&) = delete;
    GamePermit& operator=(const GamePermit&) = delete;

    // On the authority (or forced), unless already released: leaves the
    // mutex, which then grants what waits. Without the authority and not
    // forced, the host is asked to have the authority release it.
    void Release(bool force);

    enum class State : int32_t
    {
        Pending = 0,
        Granted = 1,
        Released = 2
    };
    State GetState() const
    {
        return m_released ? State::Released : m_granted ? State::Granted : State::Pending;
    }
    // On a machine without the authority: the state the authority sent. A
    // permit that becomes granted tells its recipient; released leaves the
    // mutex. A released permit stays released. False for a value that is no
    // state (nothing changes).
    bool ApplyReplicatedState(int32_t state);

    uint32_t GetIdentity() const { return m_identity; }
    uint32_t GetRecipient() const { return m_recipient; }
    int32_t GetMask() const { return m_mask; }
    bool IsGranted() const { return m_granted; }
    bool IsReleased() const { return m_released; }
    // The mutex went while the permit was queued.
    bool IsRevoked() const { return m_revoked; }
    GameMutex* GetMutex() const { return m_mutex; }
    // The recipient of "Granted" from now on (kNoRecipient: none); a granted
    // permit tells the new recipient at once.
    void SetRecipient(uint32_t recipientNode);

private:
    friend class GameMutex;
    GamePermit(uint32_t identity, GameMutex* mutex, uint32_t recipient, int32_t mask)
        : m_identity(identity), m_mutex(mutex), m_recipient(recipient), m_mask(mask)
    {
    }

    void TellGranted();
    // The host of its mutex: a permit whose mutex went has none.
    GamePermitHost* Host() const { return m_mutex ? m_mutex->m_host : nullptr; }

    uint32_t m_identity;
    GameMutex* m_mutex;
    uint32_t m_recipient;
    int32_t m_mask;
    bool m_granted = false;
    bool m_released = false;
    bool m_revoked = false;
};
