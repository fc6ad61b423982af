#include "permits/GameMutex.h"

#include "items/WorldList.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

class RecordingHost : public GamePermitHost
{
public:
    bool authority = true;
    uint32_t next = 100;
    std::vector<uint32_t> refused;
    std::vector<std::pair<uint32_t, uint32_t>> granted; // recipient, permit

    bool HasAuthority() const override { return authority; }
    uint32_t IssuePermitNumber(uint32_t requester) override
    {
        for (uint32_t r : refused)
            if (r == requester)
                return 0;
        return next++;
    }
    void PostPermitGranted(uint32_t recipient, uint32_t permit) override { granted.emplace_back(recipient, permit); }
};

class RecordingObserver : public GameMutexObserver
{
public:
    std::vector<std::string> heard;
    void OnMutexDeleted() override
    {
        heard.push_back("deleted");
        GameMutexObserver::OnMutexDeleted();
    }
    void OnMutexLocked() override { heard.push_back("locked"); }
    void OnMutexReleased() override { heard.push_back("released"); }
};

using Permit = std::unique_ptr<GamePermit>;

Permit Make(RecordingHost& host, GameMutex* mutex, uint32_t recipient, int32_t mask)
{
    return Permit(GamePermit::Create(host.IssuePermitNumber(recipient), mutex, recipient, mask));
}

} // namespace

TEST(GameMutexTests, MasksDecideWhoShares)
{
    // Each row: a first permit granted on a free mutex, then whether a second one is granted beside it.
    const struct
    {
        int32_t first, second;
        bool shares;
    } cases[] = {
        {0, 0, false},                                       // the mutex alone, twice
        {0, int32_t(0x80000001u), false},                    // alone, then shared
        {int32_t(0x80000001u), 0, false},                    // shared, then alone
        {int32_t(0x80000001u), int32_t(0x80000001u), true},  // the same direction
        {int32_t(0x80000001u), int32_t(0x80000002u), false}, // the other direction
        {1, 1, false},                                       // a junction's directions are each exclusive
        {1, 2, false},
        {3, 1, false},                                       // without the share bit: alone
        {1, int32_t(0x80000001u), false},                    // the top bit needs the top bit
        {int32_t(0x80000003u), 1, false},
        {int32_t(0x80000003u), int32_t(0x80000001u), true},  // shared bits still held
    };
    for (const auto& c : cases) {
        RecordingHost host;
        GameMutex mutex(&host, 0, GameMutexKey{8, 2, 0});
        Permit a = Make(host, &mutex, 1, c.first);
        ASSERT_TRUE(a);
        EXPECT_TRUE(a->IsGranted());
        EXPECT_EQ(mutex.GetGrantedMask(), c.first);
        Permit b = Make(host, &mutex, 2, c.second);
        EXPECT_EQ(b->IsGranted(), c.shares) << std::hex << c.first << " then " << c.second;
        EXPECT_EQ(mutex.GetGrantedMask(), c.shares ? (c.first & c.second) : c.first);
        // The first one's release lets the second in either way.
        a->Release(false);
        EXPECT_TRUE(b->IsGranted());
        EXPECT_EQ(mutex.GetGrantedMask(), c.second);
        b.reset();
        EXPECT_EQ(mutex.GetGrantedMask(), GameMutex::kFree);
        EXPECT_EQ(mutex.CountPermits(), 0u);
    }
}

TEST(GameMutexTests, GrantsAreAnnouncedObserversToldOnFirstAndLast)
{
    RecordingHost host;
    RecordingObserver owner;
    std::unique_ptr<GameMutex> mutex(GameMutex::CreateForObserver(nullptr, &owner, &host, 7, GameMutexKey{8, 4, 0}));
    ASSERT_TRUE(mutex);
    EXPECT_EQ(owner.GetGameMutex(), mutex.get());
    const int32_t east = int32_t(0x80000001u), west = int32_t(0x80000002u);
    Permit a = Make(host, mutex.get(), 10, east);
    Permit b = Make(host, mutex.get(), 11, east);
    Permit c = Make(host, mutex.get(), 12, west);
    Permit quiet(GamePermit::Create(host.IssuePermitNumber(13), mutex.get(), GamePermitHost::kNoRecipient, east));
    EXPECT_EQ(owner.heard, (std::vector<std::string>{"locked"}));
    EXPECT_TRUE(quiet->IsGranted());
    // The recipients of granted permits hear of it, in grant order; no recipient, no message.
    ASSERT_EQ(host.granted.size(), 2u);
    EXPECT_EQ(host.granted[0], std::make_pair(10u, a->GetIdentity()));
    EXPECT_EQ(host.granted[1], std::make_pair(11u, b->GetIdentity()));
    EXPECT_FALSE(c->IsGranted());

    a.reset();
    b->Release(true);
    EXPECT_FALSE(c->IsGranted()); // the quiet permit still holds east
    quiet.reset();
    EXPECT_TRUE(c->IsGranted());
    EXPECT_EQ(host.granted.back(), std::make_pair(12u, c->GetIdentity()));
    // Never free in between: no released/locked pair.
    EXPECT_EQ(owner.heard, (std::vector<std::string>{"locked"}));
    c.reset();
    EXPECT_EQ(owner.heard, (std::vector<std::string>{"locked", "released"}));
    // Releasing twice does nothing more.
    b->Release(true);
    EXPECT_EQ(owner.heard.size(), 2u);
}

TEST(GameMutexTests, ARecipientsNextPermitGoesWithTheOneItHolds)
{
    RecordingHost host;
    GameMutex mutex(&host, 0, GameMutexKey{8, 6, 0});
    // A mutex guarding an object: the holder's next permit goes whatever it asks.
    mutex.SetGuardedNode(77);
    const int32_t east = int32_t(0x80000001u), west = int32_t(0x80000002u);
    Permit held = Make(host, &mutex, 20, east);
    Permit other = Make(host, &mutex, 21, west);
    EXPECT_FALSE(other->IsGranted());
    // Queued right after its own granted permit, ahead of the waiting one, and granted with it.
    Permit more = Make(host, &mutex, 20, west);
    EXPECT_TRUE(more->IsGranted());
    EXPECT_FALSE(other->IsGranted());
    EXPECT_EQ(mutex.GetGrantedMask(), east & west);
    held.reset();
    more.reset();
    EXPECT_TRUE(other->IsGranted());
}

// On track the holder's next permit goes with the one it holds only within
// what is held; a waiting permit of another recipient still waits.
TEST(GameMutexTests, OnTrackARecipientsNextPermitStaysWithinWhatIsHeld)
{
    RecordingHost host;
    GameMutex line(&host, 0, GameMutexKey{8, 14, 0});
    const int32_t east = int32_t(0x80000001u), west = int32_t(0x80000002u);
    Permit held = Make(host, &line, 20, east);
    Permit other = Make(host, &line, 21, east | west);
    EXPECT_FALSE(other->IsGranted());
    Permit again = Make(host, &line, 20, east);
    EXPECT_TRUE(again->IsGranted());
    Permit back = Make(host, &line, 20, west);
    EXPECT_FALSE(back->IsGranted());
    EXPECT_FALSE(other->IsGranted());
    EXPECT_EQ(line.GetGrantedMask(), east);
}

TEST(GameMutexTests, OnlyTheAuthorityGrantsAndReleases)
{
    RecordingHost host;
    host.authority = false;
    GameMutex mutex(&host, 0, GameMutexKey{8, 8, 0});
    Permit a = Make(host, &mutex, 30, 0);
    ASSERT_TRUE(a);
    EXPECT_FALSE(a->IsGranted());
    EXPECT_FALSE(mutex.IsHeld());
    a->Release(false); // a client's release waits for the server
    EXPECT_FALSE(a->IsReleased());
    EXPECT_EQ(mutex.CountPermits(), 1u);
    host.authority = true;
    mutex.GrantWaiting();
    EXPECT_TRUE(a->IsGranted());
    a->Release(false);
    EXPECT_TRUE(a->IsReleased());
    EXPECT_FALSE(mutex.IsHeld());
    // No identity, no mutex: no permit.
    EXPECT_EQ(GamePermit::Create(0, &mutex, 30, 0), nullptr);
    EXPECT_EQ(GamePermit::Create(5, nullptr, 30, 0), nullptr);
}

TEST(GameMutexTests, DeletingTheMutexRevokesPermitsAndTellsObservers)
{
    RecordingHost host;
    WorldList list(nullptr, 1, 0);
    RecordingObserver owner, other;
    GameMutex* mutex = GameMutex::CreateForObserver(&list, &owner, &host, 0, GameMutexKey{8, 10, 0});
    ASSERT_TRUE(mutex);
    mutex->AddObserver(&other);
    EXPECT_EQ(list.CountItems(), 1u);
    Permit granted = Make(host, mutex, 40, 0);
    Permit waiting = Make(host, mutex, 41, 0);
    owner.ReleaseMutex();
    EXPECT_EQ(owner.GetGameMutex(), nullptr);
    EXPECT_EQ(other.GetGameMutex(), nullptr);
    EXPECT_EQ(list.CountItems(), 0u);
    // The owner left before the delete; the other hears of it.
    EXPECT_EQ(owner.heard, (std::vector<std::string>{"locked"}));
    EXPECT_EQ(other.heard, (std::vector<std::string>{"locked", "deleted"}));
    for (GamePermit* p : {granted.get(), waiting.get()}) {
        EXPECT_TRUE(p->IsRevoked());
        EXPECT_FALSE(p->IsGranted());
        EXPECT_EQ(p->GetMutex(), nullptr);
    }
    granted->Release(false); // nothing left to leave
    EXPECT_TRUE(granted->IsReleased());

    // An observer that goes first leaves the mutex behind, unharmed.
    GameMutex* kept = nullptr;
    {
        RecordingObserver brief;
        kept = GameMutex::CreateForObserver(&list, &brief, &host, 0, GameMutexKey{8, 12, 0});
    }
    Permit p = Make(host, kept, 50, 0);
    EXPECT_TRUE(p->IsGranted());
    p.reset();
    delete kept;
    EXPECT_EQ(list.CountItems(), 0u);
}
