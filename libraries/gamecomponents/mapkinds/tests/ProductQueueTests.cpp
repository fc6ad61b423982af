/*
 * Pins down what a product queue accepts, how it removes units, how its record is laid out byte by
 * byte, and how placed objects carry their queues in their profile data. The products come from
 * the fixture's database: coal and gravel share a category and mix, sand refuses to mix, and
 * parcels belong to another category. Coal and gravel units each have a variant byte in one array
 * shared by the queue's entries, every entry owning a run of it. Many checks therefore look at the
 * variants of one entry after another has been changed.
 */
#include "KindsDatabaseFixture.h"

#include "products/ProductAssetSpec.h"
#include "products/ProductQueue.h"
#include "LogContextCapture.h"
#include "MapKindsTestSupport.h"
#include "items/WorldBaseItem.h"
#include "objects/MapKindSpec.h"
#include "streams/CXStreamDynamicBuffer.h"

#include <memory>

using namespace kindstest;

namespace {

class ProductQueueTest : public KindsDatabaseTest
{
protected:
    SpecReference coal = FindProductSpec(kCoal);
    SpecReference gravel = FindProductSpec(kGravel);
    SpecReference sand = FindProductSpec(kSand);
    SpecReference parcels = FindProductSpec(kParcels);

    // A fatal failure in SetUp keeps the test body from running, so the tests use the four specs
    // without checking them again.
    void SetUp() override { ASSERT_TRUE(coal && gravel && sand && parcels); }
    std::vector<uint8_t> Written(ProductQueue& queue)
    {
        CXStreamDynamicBuffer out;
        queue.Write(out);
        return Bytes(out);
    }
};

// A queue that counts its change notices.
class CountingQueue : public ProductQueue
{
public:
    void OnChanged() override { ++changes; }
    // Tests that fill the queue first set this back to 0, so that it counts just the operation
    // under test.
    int changes = 0;
};

} // namespace

TEST_F(ProductQueueTest, AdditionsFollowTheRoomCategoryAndMixingRules)
{
    struct Step
    {
        const char* what;
        int32_t size;
        // These pointers lead to the fixture's own members, which outlive the table. A null
        // product in a step stands for an empty spec reference.
        std::vector<std::pair<SpecReference*, uint32_t>> before; // added first
        SpecReference* product;
        uint32_t amount;
        uint32_t added;
    };
    // Most rows are decided by room, category or mixing, but the last two meet other limits. A
    // queue with ten free places takes just four of five parcels, and 200 coal units leave 256 -
    // 200 = 56 variant bytes for gravel although 100 places are free.
    const Step steps[] = {
        {"room for five of ten", 5, {}, &coal, 10, 5},
        {"a full queue takes nothing", 5, {{&coal, 5}}, &coal, 1, 0},
        {"no product", 10, {}, nullptr, 3, 0},
        {"another category", 10, {{&coal, 2}}, &parcels, 1, 0},
        {"both mix", 10, {{&coal, 2}}, &gravel, 3, 3},
        {"the first mixes, the second does not", 10, {{&coal, 2}}, &sand, 3, 0},
        {"the first does not mix", 10, {{&sand, 2}}, &coal, 3, 0},
        {"more of the first product", 10, {{&sand, 2}}, &sand, 3, 3},
        {"five unique units", 10, {}, &parcels, 5, 4},
        {"256 instance units in a queue of 300", 300, {{&coal, 200}}, &gravel, 100, 56},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        ProductQueue queue;
        queue.SetSize(step.size);
        for (const auto& [p, n] : step.before)
            ASSERT_EQ(queue.AddProduct(*p, n, nullptr, true), n);
        const SpecReference none;
        const SpecReference& product = step.product ? *step.product : none;
        const int32_t before = queue.GetCount();
        // The trial run comes before the committed one because a committed addition would use up
        // the room it asks about. Both must give the same number, for example 5 for ten units
        // offered to a queue of five.
        EXPECT_EQ(queue.AddProduct(product, step.amount, nullptr, false), step.added) << "without commit";
        EXPECT_EQ(queue.GetCount(), before) << "without commit nothing changes";
        EXPECT_EQ(queue.AddProduct(product, step.amount, nullptr, true), step.added);
        EXPECT_EQ(queue.GetCount(), before + int32_t(step.added));
    }
}

TEST_F(ProductQueueTest, InstanceUnitsGetVariantsOfTheirMeshTable)
{
    ProductQueue queue;
    queue.SetSize(5);
    // No variant data is passed, so the queue picks a variant for each unit itself. The test can
    // therefore check just the range, 1 to 3, and not exact values.
    EXPECT_EQ(queue.AddProduct(coal, 10, nullptr, true), 5u);
    EXPECT_EQ(queue.GetInstanceBytesUsed(), 5u);
    for (uint32_t u = 0; u < 5; ++u) {
        const uint8_t* variant = queue.GetUnitVariant(u);
        ASSERT_NE(variant, nullptr);
        EXPECT_GE(*variant, 1);
        EXPECT_LE(*variant, 3) << "coal has three meshes";
    }
    // Five units weigh 5000, so one unit of coal weighs 1000.
    EXPECT_FLOAT_EQ(queue.GetTotalMass(), 5000.0f);
    EXPECT_EQ(queue.GetProductAtUnit(4), coal.Get());
    // Units are numbered from 0 over the whole queue, so 5 is one past the end and gives null.
    EXPECT_EQ(queue.GetProductAtUnit(5), nullptr);
}

TEST_F(ProductQueueTest, RemovingFromTheFirstEntryMovesTheSecondsUnitsWithTheirVariants)
{
    CountingQueue queue;
    queue.SetSize(20);
    // Fixed variants make the move visible: taking three coal units turns the bytes 1 2 3 1, 2 1 2
    // into 1, 2 1 2, and gravel's run now starts at unit 1 instead of unit 4.
    const uint8_t coalUnits[4] = {1, 2, 3, 1};
    const uint8_t gravelUnits[3] = {2, 1, 2};
    ASSERT_EQ(queue.AddProduct(coal, 4, coalUnits, true), 4u);
    ASSERT_EQ(queue.AddProduct(gravel, 3, gravelUnits, true), 3u);
    queue.changes = 0;
    EXPECT_EQ(queue.RemoveProduct(0, 3), 3u);
    // One removal gives one notice, however many units leave and however many bytes are moved.
    EXPECT_EQ(queue.changes, 1);
    EXPECT_EQ(queue.GetInstanceBytesUsed(), 4u);
    EXPECT_EQ(*queue.GetUnitVariant(0), 1) << "the first coal unit stays";
    for (uint32_t u = 0; u < 3; ++u)
        EXPECT_EQ(*queue.GetUnitVariant(1 + u), gravelUnits[u]);
    // Units moved to another queue keep their variants.
    ProductQueue other;
    other.SetSize(10);
    // The last two of gravel's units 2, 1, 2 are 1 and 2, and the other queue must store exactly
    // these instead of picking its own.
    EXPECT_EQ(other.AddProduct(gravel, 2, queue.GetLastUnitsData(1, 2), true), 2u);
    EXPECT_EQ(*other.GetUnitVariant(0), 1);
    EXPECT_EQ(*other.GetUnitVariant(1), 2);

    // Emptied, the queue takes any category again.
    EXPECT_EQ(queue.RemoveProduct(0, 9), 1u);
    // Entry 0 is gravel by now. The call before asked for nine units, got the single coal unit
    // left, and the emptied entry went away, so gravel moved up from index 1.
    EXPECT_EQ(queue.RemoveProduct(0, 3), 3u);
    EXPECT_EQ(queue.GetEntryCount(), 0u);
    EXPECT_EQ(queue.GetCategory(), nullptr);
    EXPECT_EQ(queue.AddProduct(parcels, 1, nullptr, true), 1u);
    EXPECT_EQ(queue.RemoveProduct(5, 1), 0u) << "no such entry";
    EXPECT_EQ(queue.RemoveProduct(0, 0), 0u);
}

TEST_F(ProductQueueTest, TheRecordRoundTripsAndDamagedRecordsLeaveTheQueueAsItWas)
{
    ProductQueue queue;
    queue.SetSize(12);
    const uint8_t units[3] = {3, 1, 2};
    ASSERT_EQ(queue.AddProduct(coal, 3, units, true), 3u);
    // Gravel's variants are left to the queue, which is why the expected record below reads its
    // five variant bytes back from the queue.
    ASSERT_EQ(queue.AddProduct(gravel, 2, nullptr, true), 2u);
    const std::vector<uint8_t> record = Written(queue);

    // version, size, count, 2 entries, 5 bytes, slots, category
    std::vector<uint8_t> expected;
    for (uint32_t w : {0u, 12u, 5u, 2u})
        PutU32(expected, w);
    // Each entry takes four words, 16 bytes: the two halves of the KUID with the content number
    // first, then the unit count and the start of its run in the variant bytes. Coal fills bytes 0
    // to 2, so gravel starts at 3.
    for (auto [kuid, count, run] : {std::tuple{kCoal, 3u, 0u}, std::tuple{kGravel, 2u, 3u}}) {
        uint32_t packed;
        int32_t content;
        kuid.GetPacked(packed, content);
        PutU32(expected, uint32_t(content));
        PutU32(expected, packed);
        PutU32(expected, count);
        PutU32(expected, run);
    }
    PutU32(expected, 5);
    for (uint32_t u = 0; u < 5; ++u)
        expected.push_back(*queue.GetUnitVariant(u));
    PutU32(expected, 0);
    uint32_t packed;
    int32_t content;
    kBulkGoods.GetPacked(packed, content);
    PutU32(expected, uint32_t(content));
    PutU32(expected, packed);
    EXPECT_EQ(record, expected);

    CountingQueue copy;
    ReadStream in(record);
    ASSERT_TRUE(copy.Read(in.stream));
    // A successful read tells of the change once, not once per entry.
    EXPECT_EQ(copy.changes, 1);
    EXPECT_EQ(Written(copy), record);
    EXPECT_EQ(copy.GetCategory(), FindProductCategorySpec(kBulkGoods).Get());

    // When cut is set the record is just shortened, and at and value are ignored.
    struct Damaged
    {
        const char* what;
        size_t at;
        uint32_t value;
        size_t cut; // bytes kept (0: all)
    };
    // Byte 0 holds the version and byte 12 the entry count. Keeping 30 bytes leaves the 16-byte
    // header and 14 bytes of the first entry; dropping the last 4 splits the category's KUID in
    // half.
    const Damaged damaged[] = {
        {"version 1", 0, 1, 0},
        {"an entry count beyond the record", 12, 1000, 0},
        {"an entry count of four billion", 12, 0xFFFFFFFFu, 0},
        {"cut inside the entries", 0, 0, 30},
        {"cut before the category", 0, 0, record.size() - 4},
    };
    for (const Damaged& d : damaged) {
        SCOPED_TRACE(d.what);
        std::vector<uint8_t> bytes = record;
        if (d.cut)
            bytes.resize(d.cut);
        else
            std::memcpy(bytes.data() + d.at, &d.value, 4);
        // The target has a size and contents unlike the record's, so anything taken over before
        // the damage is noticed would show. A refused read must also send no change notice.
        CountingQueue target;
        target.SetSize(3);
        ASSERT_EQ(target.AddProduct(parcels, 2, nullptr, true), 2u);
        target.changes = 0;
        ReadStream damagedIn(bytes);
        EXPECT_FALSE(target.Read(damagedIn.stream));
        EXPECT_EQ(target.GetSize(), 3);
        EXPECT_EQ(target.GetCount(), 2);
        EXPECT_EQ(target.GetEntryProduct(0).Get(), parcels.Get());
        EXPECT_EQ(target.changes, 0);
    }
}

TEST_F(ProductQueueTest, RunsOutsideTheUsedBytesOrOverlappingAnEarlierOneAreEmptied)
{
    ProductQueue queue;
    queue.SetSize(12);
    const uint8_t coalUnits[3] = {3, 1, 2};
    const uint8_t gravelUnits[2] = {2, 1};
    ASSERT_EQ(queue.AddProduct(coal, 3, coalUnits, true), 3u);
    ASSERT_EQ(queue.AddProduct(gravel, 2, gravelUnits, true), 2u);
    const std::vector<uint8_t> record = Written(queue);
    // Entry records start at byte 16; each is 16 bytes, its offset at +12.
    const size_t secondOffset = 16 + 16 + 12;
    // Five bytes are in use and gravel needs two. A run at 4 would end at 6, outside them; one at
    // 2 shares byte 2 with coal; and 0xFFFFFFFF + 2 wraps to 1 in 32 bits, so a plain check of the
    // sum would accept it.
    const uint32_t offsets[] = {4, 2, 0xFFFFFFFFu};
    for (uint32_t offset : offsets) {
        SCOPED_TRACE(offset);
        std::vector<uint8_t> bytes = record;
        std::memcpy(bytes.data() + secondOffset, &offset, 4);
        ProductQueue read;
        ReadStream in(bytes);
        ASSERT_TRUE(read.Read(in.stream));
        // A bad run does not make the whole read fail: the entry stays in the list with no units,
        // and its two bytes no longer count as used.
        ASSERT_EQ(read.GetEntryCount(), 2u);
        EXPECT_EQ(read.GetEntryAmount(0), 3u);
        EXPECT_EQ(read.GetEntryAmount(1), 0u) << "the run lies outside or over another";
        EXPECT_EQ(read.GetCount(), 3);
        EXPECT_EQ(read.GetInstanceBytesUsed(), 3u);
        for (uint32_t u = 0; u < 3; ++u)
            EXPECT_EQ(*read.GetUnitVariant(u), coalUnits[u]);
        // Units added later land behind the kept ones and change nobody's.
        EXPECT_EQ(read.AddProduct(gravel, 2, gravelUnits, true), 2u);
        EXPECT_EQ(*read.GetUnitVariant(0), 3);
        EXPECT_EQ(*read.GetUnitVariant(3), 2);
    }
}

// Every placed kind whose spec has per-session profile data carries its
// product queues and its property soup in its profile record, as plain
// scenery does: a buildable's loaded coal comes back into a new one of the
// same asset, and an asset of another queue count reads the saved queues
// past, keeping its own.
TEST_F(ProductQueueTest, APlacedKindsProfileRecordCarriesItsQueues)
{
    WorldCel cel;
    TestKindWorld world{&cel};
    SpecMaker specs;
    const SpecReference depot = specs.Make("kind \"buildable\"\nqueues {\ncoal {\nsize 12\n}\nparcels {\nsize 3\n}\n}\n");
    const SpecReference shed = specs.Make("kind \"buildable\"\nqueues {\ncoal {\nsize 12\n}\n}\n");
    // ConstructObject hands over a plain pointer, which the unique_ptr takes into ownership. The
    // world is declared earlier in the test, so it outlives the objects placed in it.
    const auto Place = [&](const SpecReference& spec) {
        std::unique_ptr<MapKindBase> object(MapKindSpec::Of(spec)->ConstructObject(&world));
        object->SetFlagBit(MapKindBase::kBitProfileData, true);
        return object;
    };
    std::unique_ptr<MapKindBase> saved = Place(depot);
    EXPECT_NE(saved->GetCategoryMask() & kWorldCategoryProfile, 0u) << "it joins the profile pass";
    ASSERT_EQ(saved->CountQueues(), 2u);
    ASSERT_EQ(saved->GetQueue(0)->AddProduct(coal, 7, nullptr, true), 7u);
    CXStreamDynamicBuffer stream;
    saved->SaveProfileData(stream);
    // Writing leaves the stream at its end, so it goes back to the start before each read, here
    // and again after the version has been looked at.
    stream.Seek(0, 0);
    uint32_t version = 0;
    stream.ReadBytes(&version, 4);
    EXPECT_EQ(version, 102u);

    stream.Seek(0, 0);
    std::unique_ptr<MapKindBase> loaded = Place(depot);
    loaded->LoadProfileData(stream);
    ASSERT_EQ(loaded->GetQueue(0)->GetEntryCount(), 1u);
    EXPECT_EQ(loaded->GetQueue(0)->GetEntryAmount(0), 7u);
    // Nothing may be left over: a loader that stops early would leave whatever is read next from
    // the stream in the wrong place.
    EXPECT_EQ(stream.GetBytesLeft(), 0u);

    stream.Seek(0, 0);
    // The capture has to exist before the load so that it catches the mismatch message.
    vosktest::LogContextCapture log;
    std::unique_ptr<MapKindBase> other = Place(shed);
    // The shed's one queue is set up just like the depot's first, yet it stays empty: with two
    // saved queues against one, none of them is loaded.
    other->LoadProfileData(stream);
    EXPECT_TRUE(log.Has("3 MapObject::LoadProfileData> Saved data doesn't match asset"));
    EXPECT_EQ(other->GetQueue(0)->GetEntryCount(), 0u) << "its own queue keeps its contents";
    EXPECT_EQ(stream.GetBytesLeft(), 0u) << "the saved queues were read past";

    // Without profile data it is not in the pass.
    std::unique_ptr<MapKindBase> plain(MapKindSpec::Of(depot)->ConstructObject(&world));
    plain->SetFlagBit(MapKindBase::kBitProfileData, false);
    EXPECT_EQ(plain->GetCategoryMask() & kWorldCategoryProfile, 0u);
}
