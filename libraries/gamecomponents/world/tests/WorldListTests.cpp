/*
 * Checks WorldList, the items' undo reservations and the per-thread load context through small
 * fake items that record what the list does to them. The list tests build their own lists, so ids,
 * cursors and reservations start fresh in each. The handle registry is reached through static
 * calls instead, so a test that sets an entry also has to see it gone again. Several tests trace
 * one life cycle in order: add, remove or delete, then look at the slot, the cursors and the
 * spatial index.
 */
#include "coordinates/SpatialCellIndex.h"
#include "items/WorldItemLoadContext.h"
#include "items/WorldItemRegistry.h"
#include "items/WorldList.h"
#include "kuid/KUIDSet.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Events
{
    // Holds the hooks in call order, so one vector comparison checks both which hooks ran and
    // their sequence.
    std::vector<std::string> lines;
};

class Item : public WorldListItem
{
public:
    explicit Item(Events* events = nullptr, uint32_t mask = kWorldCategoryItem) : m_events(events), m_mask(mask) {}
    ~Item() override
    {
        // Written from the destructor, so the event log must be declared before the item's last
        // use ends and outlive it.
        if (m_events)
            m_events->lines.push_back("delete");
    }
    uint32_t GetCategoryMask() const override { return m_mask; }
    void OnAddToList() override
    {
        if (m_events)
            m_events->lines.push_back("add " + std::to_string(GetId()));
    }
    void OnRemoveFromList() override
    {
        // Reads the list pointer inside the hook: the text shows whether the item was still
        // attached at that moment, which cannot be found out afterwards.
        if (m_events)
            m_events->lines.push_back("remove " + std::to_string(GetId()) + (GetList() ? " in list" : " no list"));
    }
    void GetBounds(WorldBox& box) const override
    {
        // Every fake item reports the same small box, so any number of them shares one spatial
        // cell; the CellCount checks of 1 or 0 rely on this.
        WorldCoordinate at(0, 0, 10.0f, 10.0f, 0.0f, true);
        box.InitAround(at, 1.0f);
    }

private:
    Events* m_events;
    uint32_t m_mask;
};

struct HandleStub
{};
// Gives a non-null address for registry entries. No WorldItemHandle lives there, so nothing may
// read through the pointer.
WorldItemHandle* LiveHandle()
{
    static HandleStub stub;
    return reinterpret_cast<WorldItemHandle*>(&stub);
}

TEST(WorldList, ModesHandOutEvenOddAndLowestIds)
{
    struct Case
    {
        int32_t mode;
        std::vector<uint32_t> ids;
    };
    // Mode 7 is none of the named modes and is expected to behave as the odd one.
    const Case cases[] = {
        {WorldList::kModeEven, {0, 2, 4, 6}},
        {WorldList::kModeOdd, {1, 3, 5, 7}},
        {WorldList::kModeLowest, {0, 1, 2, 3}},
        {7, {1, 3, 5, 7}},
    };
    for (const Case& c : cases) {
        WorldList list(nullptr, 9, 3);
        for (uint32_t want : c.ids)
            EXPECT_EQ(list.Add(new Item(), c.mode), want) << "mode " << c.mode;
        EXPECT_EQ(list.CountItems(), c.ids.size());
        // One past the highest id would be 7 after the even ids 0 to 6, so an even bound shows
        // that Add grows it in pairs, unlike AddWithId, which may leave it odd.
        EXPECT_EQ(list.GetIdBound() % 2, 0u);
    }
}

TEST(WorldList, AnItemInAListIsRefused)
{
    WorldList a(nullptr, 0, 1), b(nullptr, 0, 2);
    Item* item = new Item();
    EXPECT_EQ(a.Add(item, 0), 0u);
    // Refusal is reported as kWorldNoId because 0 is a real id, the one list a has just given out.
    EXPECT_EQ(b.Add(item, 0), kWorldNoId);
    EXPECT_FALSE(b.AddWithId(item, 8));
    EXPECT_EQ(item->GetList(), &a);
    EXPECT_EQ(b.CountItems(), 0u);
    Item other;
    EXPECT_FALSE(a.AddWithId(&other, 0)) << "an occupied slot";
    EXPECT_EQ(other.GetList(), nullptr);
}

TEST(WorldList, RemovedIdIsReusedUnlessAHandleReservesIt)
{
    // Both passes remove the middle of ids 0, 2 and 4. Without a registry entry id 2 is free at
    // once; with one it stays reserved, so the even search passes the occupied 4 and yields 6.
    for (bool registered : {false, true}) {
        WorldList list(nullptr, 0, 3);
        Item* items[3];
        for (auto& item : items)
            list.Add(item = new Item(), 0);
        if (registered)
            WorldItemRegistry::Set(items[1], LiveHandle());
        list.Remove(items[1]);
        EXPECT_EQ(list.IsReserved(2), registered);
        EXPECT_EQ(list.FindFreeId(0), registered ? 6u : 2u);
        list.UnreserveId(2);
        EXPECT_EQ(list.FindFreeId(0), 2u);
        // The same item goes back to its old id, which is what undoing a removal needs the
        // reservation for.
        EXPECT_TRUE(list.AddWithId(items[1], 2));
        WorldItemRegistry::Erase(items[1]);
    }
}

// A released handle leaves a null entry; that id can no longer be restored by
// undo, so it must not stay reserved for ever.
TEST(WorldList, AReleasedHandleDoesNotKeepTheIdReserved)
{
    WorldList list(nullptr, 0, 3);
    Item* a = new Item();
    Item* b = new Item();
    list.Add(a, 0);
    list.Add(b, 0);
    WorldItemRegistry::Set(b, nullptr);
    EXPECT_TRUE(WorldItemRegistry::Contains(b));
    // Deleted while still in the list, at id 2: the deletion itself must take the item out, drop
    // the null entry and free the id.
    delete b;
    EXPECT_FALSE(list.IsReserved(2));
    EXPECT_FALSE(WorldItemRegistry::Contains(b));
    EXPECT_EQ(list.FindFreeId(0), 2u);
}

TEST(WorldList, AddWithIdGrowsTheBoundInOneStepAndRefusesIdsOutOfRange)
{
    LogCapture log;
    WorldList list(nullptr, 0, 3);
    EXPECT_TRUE(list.AddWithId(new Item(), 1000));
    EXPECT_EQ(list.GetIdBound(), 1001u);
    // The jump to id 1000 leaves the even cursor alone, so the next plain add still starts at 0.
    EXPECT_EQ(list.Add(new Item(), 0), 0u);
    Item occupant;
    EXPECT_FALSE(list.AddWithId(&occupant, 1000));

    // The first id past the range and the two highest 32-bit values, where computing id + 1 for
    // the bound could wrap to 0.
    for (uint32_t id : {WorldList::kMaxId, 0xFFFFFFFEu, 0xFFFFFFFFu}) {
        Item item;
        EXPECT_FALSE(list.AddWithId(&item, id)) << id;
        EXPECT_EQ(item.GetList(), nullptr);
    }
    EXPECT_EQ(list.GetIdBound(), 1001u);
    // Id 1000 needs only page 0, so a longer table would mean that a refused id had allocated
    // space before being checked.
    EXPECT_LE(list.PageTableLength(), 2u);
    const auto lines = log.Take();
    // One line for each out-of-range id; the refusal of the occupied id 1000 logs nothing.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].text.rfind("WorldList::AddWithId> item id 16777216 is out of range", 0), 0u);

    Item* last = new Item();
    // The limit itself is excluded: 16777215 is the last usable id and brings the bound to exactly
    // 16777216.
    EXPECT_TRUE(list.AddWithId(last, WorldList::kMaxId - 1));
    EXPECT_EQ(list.GetItem(WorldList::kMaxId - 1), last);
    EXPECT_EQ(list.GetIdBound(), WorldList::kMaxId);
}

// Each block of 1024 ids has two pages of 512 slots, the even ids on the first and the odd on the
// second. Id 1025 is in block 1 and odd, so page 1 * 2 + 1 = 3, slot 0; id 1023 is in block 0 and
// odd, so page 1, slot 1023 / 2 = 511.
TEST(WorldList, IdsMapToPagesBySlotAndParity)
{
    struct Case
    {
        uint32_t id;
        uint64_t page;
        uint32_t slot;
    };
    for (const Case& c : {Case{1024, 2, 0}, Case{1025, 3, 0}, Case{1023, 1, 511}, Case{0, 0, 0}, Case{2, 0, 1}}) {
        EXPECT_EQ(WorldList::PageIndexOf(c.id), c.page) << c.id;
        EXPECT_EQ(WorldList::SlotOf(c.id), c.slot) << c.id;
        WorldList list(nullptr, 0, 3);
        Item* item = new Item();
        ASSERT_TRUE(list.AddWithId(item, c.id));
        EXPECT_EQ(list.PageTableLength(), c.page + 1);
        EXPECT_TRUE(list.HasPage(c.page));
        EXPECT_EQ(list.GetItem(c.id), item);
        // Flipping the lowest bit gives the neighbour of other parity, which has the same slot
        // number on the other page; it must not find this item.
        EXPECT_EQ(list.GetItem(c.id ^ 1), nullptr);
    }
}

// Visits skip blocks of ids without a page, yet see every item in id order,
// even pages of a block whose odd page alone exists and the last id there is.
TEST(WorldList, VisitsSkipEmptyBlocksAndSeeEveryItemInIdOrder)
{
    WorldList list(nullptr, 0, 3);
    const std::vector<uint32_t> ids = {0, 5, 1023, 2047, 4096 * 300 + 1, 4096 * 300 + 2, WorldList::kMaxId - 1};
    for (const uint32_t id : ids)
        ASSERT_TRUE(list.AddWithId(new Item(), id)) << id;
    std::vector<uint32_t> seen;
    list.ForEach([&](WorldListItem* item) { seen.push_back(item->GetId()); });
    EXPECT_EQ(seen, ids);
    // NextPagedId works by blocks of 1024, not by occupied ids. Id 6 is free but its block has
    // pages, so it is returned unchanged; 2048 skips to 1228800, the start of the block holding
    // 1228801. From 1024 it must not skip, though only the odd page exists there, and a start at
    // the end is returned as it is.
    const struct
    {
        uint64_t from;
        uint64_t next;
    } cases[] = {
        {0, 0}, {6, 6}, {1024, 1024}, {2048, 4096 * 300}, {4096 * 300 + 3, 4096 * 300 + 3},
        {4096 * 301, WorldList::kMaxId - 1024}, {WorldList::kMaxId, WorldList::kMaxId},
    };
    for (const auto& c : cases)
        EXPECT_EQ(list.NextPagedId(c.from, list.SlotCount()), c.next) << c.from;
    // A visitor may delete what it is given; RemoveAll finds every item.
    list.ForEach([&](WorldListItem* item) {
        if (item->GetId() == 5) {
            list.Remove(item);
            // The item is gone when the visitor returns, so the visit must not read it again to
            // find the next one.
            delete item;
        }
    });
    EXPECT_EQ(list.CountItems(), ids.size() - 1);
    list.RemoveAll();
    EXPECT_EQ(list.CountItems(), 0u);
}

TEST(WorldList, RemoveCallsTheHookWhileTheItemStillHasItsListAndClearsTheSlot)
{
    Events events;
    // The index outlives the list, whose end clears it.
    SpatialCellIndex index;
    WorldList list(nullptr, 0, 3);
    list.SetSpatialIndex(&index);
    Item* item = new Item(&events);
    list.Add(item, 1);
    EXPECT_EQ(index.CellCount(), 1u);
    list.Remove(item);
    EXPECT_EQ(index.CellCount(), 0u);
    EXPECT_EQ(list.GetItem(1), nullptr);
    // The id and the list pointer are cleared only after the hook, which the recorded "remove 1 in
    // list" proves.
    EXPECT_EQ(item->GetId(), kWorldNoId);
    EXPECT_EQ(item->GetList(), nullptr);
    delete item;
    EXPECT_EQ(events.lines, (std::vector<std::string>{"add 1", "remove 1 in list", "delete"}));
}

TEST(WorldList, DeleteItemsSelectsByMaskAndValue)
{
    struct Case
    {
        uint32_t mask, value;
        uint32_t left;
    };
    // An item is deleted when its category and the value agree in the bits of the mask. With mask
    // 24 and value 16 only category 17 matches (17 & 24 = 16), so three stay. Mask 0 compares 0
    // with 0 and deletes everything, whatever the value: 77 acts like 0.
    for (const Case& c : {Case{8, 8, 2}, Case{24, 16, 3}, Case{0, 0, 0}, Case{0, 77, 0}}) {
        SpatialCellIndex index;
        WorldList list(nullptr, 0, 3);
        list.SetSpatialIndex(&index);
        list.Add(new Item(nullptr, 1 | 8), 0);
        list.Add(new Item(nullptr, 1 | 16), 1);
        list.Add(new Item(nullptr, 1 | 8), 0);
        list.Add(new Item(nullptr, 1), 1);
        list.DeleteItems(c.mask, c.value);
        EXPECT_EQ(list.CountItems(), c.left) << c.mask << " " << c.value;
        uint32_t kept = 0;
        list.ForEach([&](WorldListItem* item) {
            kept++;
            EXPECT_NE(item->GetCategoryMask() & c.mask, c.value & c.mask);
        });
        EXPECT_EQ(kept, c.left);
        // The deleted items must leave the index as well; the survivors share one cell.
        EXPECT_EQ(index.CellCount(), c.left ? 1u : 0u);
    }
}

TEST(WorldList, RemoveAllForgetsReservationsAndCursorsButNotHandles)
{
    WorldList list(nullptr, 0, 3);
    Item* a = new Item();
    list.Add(a, 0);
    list.Add(new Item(), 1);
    list.CountHandle();
    WorldItemRegistry::Set(a, LiveHandle());
    list.Remove(a);
    // The reservation is made when the item is removed, so erasing the entry afterwards does not
    // lift it; id 0 is still reserved below.
    WorldItemRegistry::Erase(a);
    delete a;
    EXPECT_TRUE(list.IsReserved(0));
    list.RemoveAll();
    EXPECT_FALSE(list.IsReserved(0));
    EXPECT_EQ(list.NextEvenId(), 0u);
    EXPECT_EQ(list.NextOddId(), 1u);
    EXPECT_EQ(list.GetIdBound(), 0u);
    EXPECT_EQ(list.PageTableLength(), 0u);
    // The count belongs to handles that outside code may still hold, so emptying the list must not
    // reset it.
    EXPECT_EQ(list.HandleCount(), 1u);
}

// The membership stamp moves with every item that joins or leaves the list,
// and with nothing else: a refused add, a same-id change, a lookup, a visit
// or a data version leave it as it was. Two lists never share one.
TEST(WorldList, TheMembershipStampMovesExactlyWhenAnItemJoinsOrLeaves)
{
    // Built with equal arguments, so differing stamps cannot come from the constructor's values.
    WorldList list(nullptr, 3, 1), other(nullptr, 3, 1);
    EXPECT_NE(list.GetMembershipStamp(), 0u);
    EXPECT_NE(list.GetMembershipStamp(), other.GetMembershipStamp());
    Item* kept = new Item();
    ASSERT_EQ(list.Add(kept, WorldList::kModeEven), 0u);
    Item* refused = new Item();
    ASSERT_EQ(other.Add(refused, WorldList::kModeEven), 0u);
    struct Case
    {
        const char* what;
        std::function<void()> step;
        bool moves;
    };
    Item* spare = nullptr;
    // The steps run in this order and build on each other: the first makes the spare item at id 1,
    // a later one removes it, and another tries to remove it again once it is out. Reordering them
    // changes the expected results.
    const Case cases[] = {
        {"an add", [&] { spare = new Item(); list.Add(spare, WorldList::kModeOdd); }, true},
        {"an add with its id", [&] { list.AddWithId(new Item(), 40); }, true},
        {"an item of another list refused", [&] { list.Add(refused, WorldList::kModeEven); }, false},
        {"an occupied id refused", [&] { list.AddWithId(refused, 0); }, false},
        {"the same id", [&] { kept->ChangeId(0); }, false},
        {"a lookup and a visit", [&] { list.GetItem(1); list.ForEach([](WorldListItem*) {}); }, false},
        {"a data version", [&] { list.PushDataVersion(5); list.PopDataVersion(); }, false},
        {"another id", [&] { kept->ChangeId(8); }, true},
        {"a remove", [&] { list.Remove(spare); }, true},
        {"a delete", [&] { delete list.GetItem(40); }, true},
        {"a remove of an item it does not hold", [&] { list.Remove(spare); }, false},
        {"everything removed", [&] { list.RemoveAll(); }, true},
        {"nothing left to remove", [&] { list.RemoveAll(); }, false},
    };
    for (const Case& c : cases) {
        const uint64_t before = list.GetMembershipStamp();
        c.step();
        EXPECT_EQ(list.GetMembershipStamp() != before, c.moves) << c.what;
        EXPECT_NE(list.GetMembershipStamp(), other.GetMembershipStamp()) << c.what;
    }
    // Remove gave the item back without deleting it, so the RemoveAll steps could not reach it.
    delete spare;
}

TEST(WorldList, ChangeIdTakeFreeIdAndDataVersions)
{
    WorldList list(nullptr, 14, 1);
    Item* item = new Item();
    list.Add(item, 0);
    EXPECT_TRUE(item->ChangeId(0));
    // Taking an id moves the odd cursor on to 3 but puts nothing in the slot, so the item can
    // still change to id 1 below.
    EXPECT_EQ(list.TakeFreeId(1), 1u);
    EXPECT_EQ(list.NextOddId(), 3u);
    EXPECT_TRUE(item->ChangeId(1));
    EXPECT_EQ(list.GetItem(0), nullptr);
    EXPECT_EQ(list.GetItem(1), item);

    list.PushDataVersion(3);
    list.PushDataVersion(5);
    EXPECT_EQ(list.GetDataVersion(), 5);
    list.PopDataVersion();
    list.PopDataVersion();
    // One pop more than there were pushes: it must be ignored, leaving the constructor's version
    // 14 as the floor.
    list.PopDataVersion();
    EXPECT_EQ(list.GetDataVersion(), 14);
}

} // namespace

namespace {

TEST(WorldItemLoadContext, ValuesBelongToTheCallingThread)
{
    const KUID kuid(3, 4, 5);
    static int worldStandIn;
    // Only the address is compared; no world exists behind it.
    W2WorldState* world = reinterpret_cast<W2WorldState*>(&worldStandIn);
    WorldItemLoadContext::Set(world, &kuid, 7);
    // Both start with values that differ from the expected 0 and null, so the checks prove that
    // the thread really stored its defaults.
    int32_t otherVersion = -1;
    const KUID* otherKUID = &kuid;
    std::thread other([&] {
        otherVersion = WorldItemLoadContext::DataVersion();
        otherKUID = WorldItemLoadContext::AssetKUID();
        WorldItemLoadContext::Set(nullptr, nullptr, 99);
    });
    // Joining orders the thread's writes before the reads below, and lets its own Set with 99
    // finish before this thread's 7 is checked.
    other.join();
    EXPECT_EQ(otherVersion, 0);
    EXPECT_EQ(otherKUID, nullptr);
    EXPECT_EQ(WorldItemLoadContext::DataVersion(), 7);
    EXPECT_EQ(WorldItemLoadContext::World(), world);
    EXPECT_EQ(WorldItemLoadContext::AssetKUIDOrNull(), kuid);
    WorldItemLoadContext::Clear();
    EXPECT_EQ(WorldItemLoadContext::World(), nullptr);
    EXPECT_TRUE(WorldItemLoadContext::AssetKUIDOrNull().IsNull());
}

} // namespace

namespace {

class DependentItem : public WorldListItem
{
public:
    DependentItem(uint32_t mask, const KUID& kuid) : m_mask(mask), m_kuid(kuid) {}
    uint32_t GetCategoryMask() const override { return m_mask; }
    void CollectDependencies(KUIDSet& set, uint32_t mask) override
    {
        seenMask = mask;
        set.Insert(m_kuid);
    }
    // Stays 0 while the list has not asked this item, so it tells a skipped item from a visited
    // one.
    uint32_t seenMask = 0;

private:
    uint32_t m_mask;
    KUID m_kuid;
};

TEST(WorldList, DependenciesComeFromItemsWithEveryBitOfTheMaskAndTheOrdinaryBit)
{
    WorldList list(nullptr, 0, 3);
    auto* route = new DependentItem(1 | 8, KUID(1, 1, 0));
    auto* session = new DependentItem(1 | 16, KUID(2, 2, 0));
    auto* notOrdinary = new DependentItem(8, KUID(3, 3, 0));
    list.Add(route, 0);
    list.Add(session, 1);
    list.Add(notOrdinary, 0);
    KUIDSet set;
    // The list adds bit 0 to the mask, making 9, and wants both bits: category 9 passes, 17 has
    // only bit 0 and 8 only bit 3. With mask 0 just bit 0 is needed, so 9 and 17 both pass.
    list.CollectDependencies(set, 8);
    EXPECT_EQ(set, (KUIDSet{KUID(1, 1, 0)}));
    EXPECT_EQ(route->seenMask, 9u);
    EXPECT_EQ(notOrdinary->seenMask, 0u);
    KUIDSet all;
    list.CollectDependencies(all, 0);
    EXPECT_EQ(all, (KUIDSet{KUID(1, 1, 0), KUID(2, 2, 0)}));
}

} // namespace
