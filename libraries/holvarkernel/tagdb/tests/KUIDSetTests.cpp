/*
 * Checks the unique id counter, the ordered KUID set, the block list that keeps insertion order,
 * and the generator of new KUIDs. The containers are tested directly, the set also against a
 * std::set model. The generator is reached through static calls, so its fixture installs a fake
 * services object before each test and puts the former one back afterwards. Tests place a base,
 * installed records or replacements in that fake, ask for KUIDs, then look at what was stored and
 * how often.
 */
#include "kuid/KUIDBlockList.h"
#include "kuid/KUIDGenerator.h"
#include "kuid/KUIDSet.h"
#include "kuid/NewUniqueID.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

std::vector<KUID> Elements(const KUIDSet& set)
{
    return std::vector<KUID>(set.begin(), set.end());
}

// No other test of this program asks for unique ids, so this one is first.
TEST(NewUniqueID, FirstIdIsOneAndConcurrentCallersGetDistinctIds)
{
    EXPECT_EQ(NewUniqueID(), 1u);
    std::vector<uint64_t> a(20000), b(20000);
    std::thread first([&] {
        for (uint64_t& id : a)
            id = NewUniqueID();
    });
    std::thread second([&] {
        for (uint64_t& id : b)
            id = NewUniqueID();
    });
    // Each thread fills only its own vector, and both joins come before the first read, so the
    // vectors need no lock.
    first.join();
    second.join();
    // A set drops repeats, so it reaches 40000 entries only if no id was handed out twice, within
    // a thread or across both.
    std::set<uint64_t> all(a.begin(), a.end());
    all.insert(b.begin(), b.end());
    EXPECT_EQ(all.size(), a.size() + b.size());
    EXPECT_EQ(all.count(0), 0u);
    // The id 1 went to the first call above, so a second 1 would mean the counter had restarted.
    EXPECT_EQ(all.count(1), 0u);
}

TEST(KUIDSet, KeepsDistinctKUIDsInUnsignedFieldOrder)
{
    KUIDSet set;
    EXPECT_TRUE(set.IsEmpty());
    EXPECT_TRUE(set.Insert(KUID(-1, 0, 127)).second);
    EXPECT_TRUE(set.Insert(KUID(7, 2, 0)).second);
    const auto inserted = set.Insert(KUID(7, 1, 3));
    EXPECT_TRUE(inserted.second);
    const auto again = set.Insert(KUID(7, 1, 3));
    EXPECT_FALSE(again.second);
    // A refused insert still returns the position of the element already there.
    EXPECT_EQ(again.first, inserted.first);
    // User ids compare as unsigned, so -1 counts as 0xFFFFFFFF and sorts after 7. Content id
    // decides before version: (7, 1, 3) precedes (7, 2, 0).
    EXPECT_EQ(Elements(set), (std::vector<KUID>{KUID(7, 1, 3), KUID(7, 2, 0), KUID(-1, 0, 127)}));
}

TEST(KUIDSet, LowerBoundFindAndErase)
{
    KUIDSet set{KUID(1, 1, 0), KUID(1, 3, 0), KUID(1, 5, 0), KUID(2, 0, 0)};
    // For an absent key LowerBound gives the next greater element, here (1, 3, 0) for (1, 2, 0),
    // whereas Find gives End().
    EXPECT_EQ(*set.LowerBound(KUID(1, 2, 0)), KUID(1, 3, 0));
    EXPECT_EQ(*set.LowerBound(KUID(1, 3, 0)), KUID(1, 3, 0));
    EXPECT_EQ(set.LowerBound(KUID(3, 0, 0)), set.End());
    EXPECT_EQ(set.Find(KUID(1, 2, 0)), set.End());
    EXPECT_NE(set.Find(KUID(1, 5, 0)), set.End());

    // EraseNode returns the successor of the erased element, which lets a caller go on iterating.
    const auto next = set.EraseNode(set.Find(KUID(1, 3, 0)));
    EXPECT_EQ(*next, KUID(1, 5, 0));
    EXPECT_EQ(set.Size(), 3u);
    set.EraseRange(set.Begin(), set.End());
    EXPECT_TRUE(set.IsEmpty());

    // A large set stays ordered through many inserts and erases (rebalancing).
    KUIDSet big;
    std::set<KUID> model;
    // The fixed seed and wrapping unsigned arithmetic repeat the same sequence on each run, so a
    // failure can be reproduced.
    uint32_t x = 12345;
    for (int i = 0; i < 5000; ++i) {
        x = x * 1103515245u + 12345u;
        // User ids run from -40 to 56 and content ids from 0 to 299; the negative ones also test
        // the unsigned order.
        const KUID kuid(int32_t(x % 97) - 40, int32_t((x >> 8) % 300), 0);
        // Bit 16 picks erase or insert. An erase may name an absent KUID, which must leave both
        // sets unchanged.
        if (x & 0x10000) {
            big.Erase(kuid);
            model.erase(kuid);
        } else {
            big.Insert(kuid);
            model.insert(kuid);
        }
    }
    EXPECT_EQ(Elements(big), std::vector<KUID>(model.begin(), model.end()));
    big.Clear();
    EXPECT_EQ(big.Size(), 0u);
}

TEST(KUIDBlockList, TheHundredAndTwentyNinthAppendStartsASecondBlock)
{
    KUIDBlockList list;
    EXPECT_TRUE(list.Find(KUID(1, 0, 0)).IsNull());
    // Content ids 0 to 127 fill the first block exactly, so the block count must still be 1.
    for (int32_t i = 0; i < 128; ++i)
        list.Append(KUID(5, i, 0));
    EXPECT_EQ(list.BlockCount(), 1u);
    list.Append(KUID(5, 128, 0));
    EXPECT_EQ(list.BlockCount(), 2u);
    EXPECT_EQ(list.Size(), 129u);

    const KUIDBlockList::Position first = list.Find(KUID(5, 3, 0));
    ASSERT_FALSE(first.IsNull());
    EXPECT_EQ(first.block, list.FirstBlock());
    const KUIDBlockList::Position second = list.Find(KUID(5, 128, 0));
    ASSERT_FALSE(second.IsNull());
    EXPECT_EQ(second.block, list.FirstBlock()->next);
    // The first block's previous link leads to the last block, so the tail can be reached without
    // walking the list.
    EXPECT_EQ(list.FirstBlock()->previous, second.block);

    // Duplicates are kept; Find returns the first in insertion order.
    list.Append(KUID(5, 3, 0));
    EXPECT_EQ(list.Find(KUID(5, 3, 0)).entry, first.entry);
    std::vector<KUID> order;
    list.ForEach([&](const KUID& kuid) { order.push_back(kuid); });
    ASSERT_EQ(order.size(), 130u);
    EXPECT_EQ(order[128], KUID(5, 128, 0));
    EXPECT_EQ(order[129], KUID(5, 3, 0));
    EXPECT_EQ(list.At(129), KUID(5, 3, 0));

    // The copy owns its entries: clearing the source must not empty it.
    KUIDBlockList copy = list;
    EXPECT_EQ(copy.Size(), 130u);
    list.Clear();
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(copy.At(0), KUID(5, 0, 0));
}

// The index, obsoletion tables and settings as the database would give them.
class FakeGeneratorServices : public KUIDGenerator::Services
{
public:
    // The mutex is recursive, so a thread holding the index may lock it again. The count of holds
    // changes only under the mutex and must end at 0.
    void LockIndex() override
    {
        m_lock.lock();
        ++holds;
    }
    void UnlockIndex() override
    {
        --holds;
        m_lock.unlock();
    }
    bool HasRecord(const KUID& kuid) override { return records.count(kuid) != 0; }
    // A KUID without a replacement resolves to itself; an answer that differs marks it as
    // replaced.
    KUID ResolveObsoletion(const KUID& kuid) override
    {
        const auto found = replaced.find(kuid);
        return found == replaced.end() ? kuid : found->second;
    }
    KUID ReadBaseSetting() override { return stored; }
    // Counts each call, even with an unchanged base, so a test can tell whether the generator
    // skipped a needless write.
    void WriteBaseSetting(const KUID& base) override
    {
        stored = base;
        ++writes;
    }

    std::recursive_mutex m_lock;
    int holds = 0;
    std::set<KUID> records;
    std::map<KUID, KUID> replaced;
    KUID stored;
    int writes = 0;
};

class KUIDGeneratorTest : public ::testing::Test
{
protected:
    void SetUp() override { m_previous = KUIDGenerator::SetServices(&services); }
    // The fake dies with the fixture, so the generator must stop pointing to it first.
    void TearDown() override { KUIDGenerator::SetServices(m_previous); }

    FakeGeneratorServices services;
    KUIDGenerator::Services* m_previous = nullptr;
};

TEST_F(KUIDGeneratorTest, FirstUseWithoutABaseMakesALocalBaseAndStoresTheResult)
{
    EXPECT_EQ(KUIDGenerator::GetUserId(), -2);
    const KUID first = KUIDGenerator::NewKUID();
    EXPECT_EQ(first.userId, -2);
    EXPECT_EQ(first.version, 127);
    EXPECT_GE(first.contentId, 2);
    EXPECT_LE(first.contentId, 0x3FFFFFFF);
    EXPECT_EQ(services.stored, first);
    EXPECT_EQ(KUIDGenerator::GetBase(), first);
    // The random base was stored first, then the handed-out KUID.
    EXPECT_EQ(services.writes, 2);
    EXPECT_EQ(KUIDGenerator::NewKUID(), KUID(-2, first.contentId + 1, 127));
    EXPECT_EQ(services.holds, 0);
}

TEST_F(KUIDGeneratorTest, SkipsInstalledAndReplacedKUIDs)
{
    services.stored = KUID(500, 10, 0);
    services.records.insert(KUID(500, 11, 0));
    services.replaced[KUID(500, 12, 0)] = KUID(77, 1, 0);
    // 11 is installed and 12 is replaced, so 13 is the first free content id after the base's 10.
    EXPECT_EQ(KUIDGenerator::NewKUID(), KUID(500, 13, 0));
    EXPECT_EQ(services.stored, KUID(500, 13, 0));
    EXPECT_EQ(KUIDGenerator::GetUserId(), 500);
}

TEST_F(KUIDGeneratorTest, NextContentIdOnlyForAuthorBases)
{
    services.stored = KUID(500, 10, 0);
    KUIDGenerator::LoadBase();
    // The number given becomes the last used one, so the next KUID gets 101. Zero and negative
    // numbers are ignored, hence 102 afterwards.
    KUIDGenerator::SetNextContentId(100);
    EXPECT_EQ(KUIDGenerator::NewKUID(), KUID(500, 101, 0));
    KUIDGenerator::SetNextContentId(0);
    KUIDGenerator::SetNextContentId(-5);
    EXPECT_EQ(KUIDGenerator::NewKUID(), KUID(500, 102, 0));

    // With a negative user id in the base the request for 100 has no effect, and counting goes on
    // from 40 to 41.
    EXPECT_TRUE(KUIDGenerator::SetBase(KUID(-2, 40, 127)));
    KUIDGenerator::SetNextContentId(100);
    EXPECT_EQ(KUIDGenerator::NewKUID(), KUID(-2, 41, 127));
}

TEST_F(KUIDGeneratorTest, SetBaseRefusesNullAndWritesOnlyChanges)
{
    EXPECT_FALSE(KUIDGenerator::SetBase(KUID::Null()));
    EXPECT_TRUE(KUIDGenerator::SetBase(KUID(9, 1, 0)));
    // Setting the same base again succeeds but writes nothing.
    EXPECT_TRUE(KUIDGenerator::SetBase(KUID(9, 1, 0)));
    EXPECT_EQ(services.writes, 1);
}

TEST_F(KUIDGeneratorTest, AnAccountLoginMovesTheBaseToTheAccount)
{
    services.stored = KUID(-2, 50, 127);
    KUIDGenerator::LoadBase();
    KUIDGenerator::OnAccountUserId(4321);
    // The account's numbering starts from 100000, so the first KUID is 100001. A repeated login
    // must not restart it, or 100001 would be handed out twice.
    EXPECT_EQ(KUIDGenerator::NewKUID(), KUID(4321, 100001, 0));
    // The same account again changes nothing.
    KUIDGenerator::OnAccountUserId(4321);
    EXPECT_EQ(KUIDGenerator::NewKUID(), KUID(4321, 100002, 0));
    // An ill-formed user id is ignored.
    KUIDGenerator::OnAccountUserId(0x2000000);
    EXPECT_EQ(KUIDGenerator::GetUserId(), 4321);
}

} // namespace
