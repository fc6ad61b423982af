/*
 * Checks the binary form in which WorldList saves and loads its items, profile data, game state
 * and junction data, by comparing bytes, stream positions, loaded items and log lines. Streams are
 * either saved from a filled list or built word by word, then handed to a list. For a record of a
 * new item the list goes to the factory of the record's class, the factory has the fake item read
 * its own data, and the item notes the window and load context it saw. The factories are shared
 * namespace-scope objects, while the lists and buffers are local to each test. Many tests check
 * the position after loading, because whatever follows a block is read from there.
 */
#include "items/WorldItemLoadContext.h"
#include "items/WorldList.h"
#include "results/ResultsLog.h"
#include "strings/InterfaceTextDB.h"
#include "streams/CXStreamDynamicBuffer.h"
#include "system/WorldItemFactory.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kClassA = WorldItemFactory::ClassIdOf("fkAA");
constexpr uint32_t kClassB = WorldItemFactory::ClassIdOf("fkBB");
// No factory is constructed for this class below, so a record carrying it reaches the path where
// an item cannot be created.
constexpr uint32_t kClassNoFactory = WorldItemFactory::ClassIdOf("zzNo");

// An item whose data is a value word and a byte count of filler; it records
// what it was given so the tests see windows and load contexts.
class FakeItem : public WorldListItem
{
public:
    FakeItem(uint32_t classId, uint32_t mask) : m_classId(classId), m_mask(mask) {}
    uint32_t GetClassId() const override { return m_classId; }
    uint32_t GetCategoryMask() const override { return m_mask; }
    KUID GetAssetKUID() const override { return m_kuid; }
    // Runs both for a new item, through the factory, and for an existing item that the list
    // reloads in place. The load context has to be set in both cases, since the item has no other
    // source for its KUID.
    void Load(CXStream& stream) override
    {
        seenVersion = WorldItemLoadContext::DataVersion();
        seenKUID = WorldItemLoadContext::AssetKUIDOrNull();
        // The stream passed in is a window on one record, so its size is the record's data size,
        // not that of the whole stream.
        windowSize = stream.GetSize();
        stream.ReadBytes(&value, 4);
        stream.ReadBytes(&filler, 4);
        // An item that reads beyond its window must not disturb the list.
        if (filler == 0xBAD)
            for (int i = 0; i < 64; ++i) {
                uint32_t junk;
                stream.ReadBytes(&junk, 4);
            }
        // Taking over the KUID from the context lets a loaded list be saved again with the same
        // KUID words; without it the byte comparison after a reload would fail.
        m_kuid = seenKUID;
    }
    void Save(CXStream& stream) override
    {
        stream.Write(&value, 4);
        stream.Write(&filler, 4);
    }
    // Profile, state and junction data are one word each, so their records have a size of 4 in the
    // hand-built streams.
    void SaveProfileData(CXStream& stream) override { stream.Write(&profile, 4); }
    void LoadProfileData(CXStream& stream) override { stream.ReadBytes(&profile, 4); }
    void SaveGameState(CXStream& stream) override { stream.Write(&state, 4); }
    void LoadGameState(CXStream& stream) override { stream.ReadBytes(&state, 4); }
    void SaveJunctionDirectionData(CXStream& stream) override { stream.Write(&junction, 4); }
    void LoadJunctionDirectionData(CXStream& stream) override
    {
        // Counts calls rather than values, so a test can tell a skipped record from one that was
        // handed over but held nothing.
        ++junctionLoads;
        stream.ReadBytes(&junction, 4);
    }

    uint32_t value = 0;
    uint32_t filler = 0;
    uint32_t profile = 0;
    uint32_t state = 0;
    uint32_t junction = 0;
    int junctionLoads = 0;
    // Starts at a value no test uses as a data version, so an item that was never loaded cannot
    // pass for one that saw version 9.
    int32_t seenVersion = -99;
    KUID seenKUID;
    uint64_t windowSize = 0;
    KUID m_kuid;

private:
    uint32_t m_classId;
    uint32_t m_mask;
};

class FakeFactory : public WorldItemFactory
{
public:
    FakeFactory(uint32_t classId, uint32_t mask) : WorldItemFactory(classId, Zel::PString("fake")), m_mask(mask) {}
    // The factory must consume the record's data itself: it returns an item that has already been
    // loaded from the stream.
    WorldFactoryItem* Create(W2WorldState*, CXStream* stream) override
    {
        FakeItem* item = new FakeItem(ClassId(), m_mask);
        item->Load(*stream);
        return item;
    }

private:
    uint32_t m_mask;
};

// Makes something that is not a list item: the list must delete it.
class NotAnItem : public WorldFactoryItem
{
public:
    // Overrides a virtual destructor, so deletion through a WorldFactoryItem pointer is counted
    // too. The count runs across tests, so compare it with a value taken beforehand.
    ~NotAnItem() override { ++destroyed; }
    static inline int destroyed = 0;
};
class NotAnItemFactory : public WorldItemFactory
{
public:
    NotAnItemFactory() : WorldItemFactory(WorldItemFactory::ClassIdOf("nIte"), Zel::PString("")) {}
    WorldFactoryItem* Create(W2WorldState*, CXStream*) override { return new NotAnItem(); }
};

// Nothing refers to these objects by name; constructing them is what makes their classes available
// to the lists. The masks equal those used in Fill, so a reloaded item is picked by the same save
// filter as the original.
const FakeFactory g_factoryA(kClassA, 1 | 4 | 32);
const FakeFactory g_factoryB(kClassB, 1 | 8);
const NotAnItemFactory g_notAnItem;

// Returns a copy of the whole buffer, whatever its current position, so the result stays valid
// when the buffer is rewound and read later.
std::vector<uint8_t> Bytes(CXStreamDynamicBuffer& buffer)
{
    const uint64_t size = buffer.GetSize();
    return std::vector<uint8_t>(buffer.GetData(), buffer.GetData() + size);
}

// Builds a stream from 32-bit words in the machine's byte order. Into leaves the words unchanged,
// so their byte count can still be compared with the position after loading.
struct Words
{
    std::vector<uint8_t> bytes;
    // Returns the object itself, so a chain can start from a temporary. The case tables copy the
    // result before that temporary ends.
    Words& operator<<(uint32_t w)
    {
        uint8_t b[4];
        std::memcpy(b, &w, 4);
        bytes.insert(bytes.end(), b, b + 4);
        return *this;
    }
    void Into(CXStreamDynamicBuffer& buffer) const
    {
        buffer.Write(bytes.data(), bytes.size());
        // Rewinds after writing; otherwise the loader would start at the end of the data.
        buffer.Seek(0, 0);
    }
};

// Gives null when the id is empty or holds something other than a FakeItem, so check the result
// wherever the item may be absent.
FakeItem* Fake(WorldList& list, uint32_t id)
{
    return dynamic_cast<FakeItem*>(list.GetItem(id));
}

// Adds six items under ids with gaps, alternating the two classes. For i = 3 that is id 5, class
// fkBB, mask 9, value 103, filler 21, profile 503, state 903 and junction 43. The fillers stay at
// 35 or below, so none triggers the over-reading in Load. A failed assertion here leaves only this
// helper, not the calling test.
void Fill(WorldList& list)
{
    const uint32_t ids[] = {0, 1, 2, 5, 1030, 1031};
    for (uint32_t i = 0; i < 6; ++i) {
        FakeItem* item = new FakeItem(i % 2 ? kClassB : kClassA, i % 2 ? 1 | 8 : 1 | 4 | 32);
        item->value = 100 + i;
        item->filler = i * 7;
        item->profile = 500 + i;
        item->state = 900 + i;
        item->junction = 40 + i;
        item->m_kuid = KUID(1000 + i, 20 + i, i % 3);
        ASSERT_TRUE(list.AddWithId(item, ids[i]));
    }
}

TEST(WorldListStream, EmptyListIsFormatVersionEndAndATwentyByteProfileBlock)
{
    WorldList list(nullptr, 9, 3);
    CXStreamDynamicBuffer out;
    list.SaveItems(out, 0, 0);
    Words want;
    // Format 5, data version 9 and the end marker, then the profile block. Its size word counts
    // the bytes after itself: four words give 16, and with the size word the block takes 20 bytes.
    want << 5 << 9 << 0xFFFFFFFF << 16 << 0xFEEDCEEB << 5 << 9 << 0xFFFFFFFF;
    EXPECT_EQ(Bytes(out), want.bytes);
}

TEST(WorldListStream, SavedListReloadsIntoAFreshListAndResavesByteIdentical)
{
    LogCapture log;
    WorldList list(nullptr, 9, 3);
    Fill(list);
    CXStreamDynamicBuffer first;
    // The filter 4, 4 selects the items with bit 4 in their mask, which are the class fkAA items
    // at ids 0, 2 and 1030. The filter 0, 0 used further down selects all six.
    list.SaveItems(first, 4, 4);
    const std::vector<uint8_t> firstBytes = Bytes(first);

    // The first record: id 0, class fkAA as a little-endian word, its KUID and 8 data bytes.
    ASSERT_GT(firstBytes.size(), 28u);
    const uint8_t head[] = {5, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0, 'A', 'A', 'k', 'f'};
    EXPECT_EQ(std::memcmp(firstBytes.data(), head, sizeof head), 0);
    uint32_t size;
    // Format and version take 8 bytes, then id 4, class 4 and KUID 8, which puts the size word at
    // offset 24 and the item data at 28.
    std::memcpy(&size, firstBytes.data() + 24, 4);
    EXPECT_EQ(size, 8u);

    WorldList fresh(nullptr, 9, 3);
    first.Seek(0, 0);
    fresh.Load(first, true, WorldList::kLoadProfileData);
    // The end of the stream is reached only if the profile block after the items was consumed as
    // well.
    EXPECT_EQ(first.GetPosition(), int64_t(firstBytes.size()));
    EXPECT_EQ(fresh.CountItems(), 3u);
    for (uint32_t id : {0u, 2u, 1030u}) {
        FakeItem* item = Fake(fresh, id);
        ASSERT_NE(item, nullptr) << id;
        EXPECT_EQ(item->GetClassId(), kClassA);
        EXPECT_EQ(item->windowSize, 8u);
        EXPECT_EQ(item->seenVersion, 9);
        EXPECT_EQ(item->profile, Fake(list, id)->profile);
        EXPECT_EQ(item->seenKUID, Fake(list, id)->m_kuid);
    }
    CXStreamDynamicBuffer second;
    fresh.SaveItems(second, 4, 4);
    // Covers what the field checks above leave out, such as the order of the records and the
    // profile block.
    EXPECT_EQ(Bytes(second), firstBytes);

    // Every item, even and odd, both classes.
    CXStreamDynamicBuffer all;
    list.SaveItems(all, 0, 0);
    WorldList again(nullptr, 9, 3);
    all.Seek(0, 0);
    again.Load(all, true, WorldList::kLoadProfileData);
    EXPECT_EQ(again.CountItems(), 6u);
    EXPECT_EQ(Fake(again, 1031)->GetClassId(), kClassB);
    EXPECT_EQ(Fake(again, 1031)->value, 105u);
    CXStreamDynamicBuffer allAgain;
    again.SaveItems(allAgain, 0, 0);
    EXPECT_EQ(Bytes(allAgain), Bytes(all));
    // A load without problems logs nothing, not even the title of its own scope.
    for (const auto& line : log.Take())
        ADD_FAILURE() << line.text;
}

TEST(WorldListStream, RecordsWithoutAFactoryAreReportedAndTheOthersLoad)
{
    LogCapture log;
    Words w;
    w << 5 << 2;
    w << 0 << kClassNoFactory << 7 << 3 << 8 << 1 << 2;
    w << 2 << kClassA << 7 << 3 << 8 << 42 << 0;
    // This factory does return an object, but of the wrong type, so the list must both delete it
    // and report the record. Its data size is 0, so the next record follows directly.
    w << 4 << WorldItemFactory::ClassIdOf("nIte") << 7 << 3 << 0;
    w << 6 << kClassNoFactory << 7 << 3 << 4 << 1;
    w << 0xFFFFFFFF << 16 << 0xFEEDCEEB << 5 << 2 << 0xFFFFFFFF;
    CXStreamDynamicBuffer in;
    w.Into(in);
    const int destroyed = NotAnItem::destroyed;
    WorldList list(nullptr, 9, 3);
    list.Load(in, true, 0);
    EXPECT_EQ(list.CountItems(), 1u);
    EXPECT_EQ(Fake(list, 2)->value, 42u);
    EXPECT_EQ(NotAnItem::destroyed, destroyed + 1);
    // The data of records that gave no item, 8, 0 and 4 bytes here, must still be stepped over, or
    // the next id would be read from the middle of it.
    EXPECT_EQ(in.GetPosition(), int64_t(w.bytes.size()));
    std::vector<std::string> unable;
    std::vector<std::string> titles;
    std::vector<std::string> all;
    for (const auto& line : log.Take()) {
        all.push_back(line.text);
        if (line.text.find("Unable to create asset") != std::string::npos)
            unable.push_back(line.text);
        if (line.text.rfind("WorldList::Load> loading", 0) == 0)
            titles.push_back(line.text);
    }
    ASSERT_EQ(unable.size(), 3u);
    EXPECT_EQ(unable[0], "WorldList::LoadSingleItem> Unable to create asset <kuid:3:7> of item class 'zzNo'");
    EXPECT_EQ(titles, (std::vector<std::string>{"WorldList::Load> loading listClass=3 clear=1 flags=0x0"}));
    // Each message comes after the titles of the scopes it was logged in.
    const std::vector<std::string> want = {
        "WorldList::Load> loading listClass=3 clear=1 flags=0x0",
        "WorldList::LoadSingleItem> creating classID='zzNo' itemID=0 kuid=<kuid:3:7>",
        "WorldList::LoadSingleItem> Unable to create asset <kuid:3:7> of item class 'zzNo'",
        "WorldList::LoadSingleItem> creating classID='nIte' itemID=4 kuid=<kuid:3:7>",
        "WorldList::LoadSingleItem> Unable to create asset <kuid:3:7> of item class 'nIte'",
        "WorldList::LoadSingleItem> creating classID='zzNo' itemID=6 kuid=<kuid:3:7>",
        "WorldList::LoadSingleItem> Unable to create asset <kuid:3:7> of item class 'zzNo'",
    };
    // Item 2 loads without a message, so its scope title is absent: a title appears only once
    // something is logged inside its scope.
    EXPECT_EQ(all, want);
}

TEST(WorldListStream, ShortAndOverlongItemsStillLandOnTheNextRecord)
{
    Words w;
    w << 5 << 1;
    // The size is 20 but the item reads only 8 bytes, leaving three filler words that the list has
    // to skip.
    w << 0 << kClassA << 7 << 3 << 20 << 11 << 0 << 0xAAAAAAAA << 0xAAAAAAAA << 0xAAAAAAAA;
    // With filler 0xBAD the item tries 64 more reads, 256 bytes past its 8-byte window. The record
    // for id 4 loads properly only if those reads take nothing from the outer stream.
    w << 2 << kClassA << 7 << 3 << 8 << 12 << 0xBAD;
    w << 4 << kClassA << 7 << 3 << 8 << 13 << 0;
    w << 0xFFFFFFFF;
    CXStreamDynamicBuffer in;
    w.Into(in);
    WorldList list(nullptr, 9, 3);
    list.Load(in, true, 0);
    ASSERT_EQ(list.CountItems(), 3u);
    EXPECT_EQ(Fake(list, 0)->value, 11u);
    EXPECT_EQ(Fake(list, 0)->windowSize, 20u);
    EXPECT_EQ(Fake(list, 2)->value, 12u);
    EXPECT_EQ(Fake(list, 4)->value, 13u);
    EXPECT_EQ(in.GetPosition(), int64_t(w.bytes.size()));
}

TEST(WorldListStream, DamagedStreamsEndTheListWithoutLoopingOrOverreading)
{
    struct Case
    {
        const char* name;
        Words words;
        uint32_t items;
    };
    std::vector<Case> cases;
    cases.push_back({"size above the limit", Words() << 5 << 1 << 0 << kClassA << 7 << 3 << 0x1000000, 0});
    // The record claims 64 bytes while only 8 are left, so no item may be made from it.
    cases.push_back({"size beyond the stream", Words() << 5 << 1 << 0 << kClassA << 7 << 3 << 64 << 1 << 2, 0});
    cases.push_back({"cut in a header", Words() << 5 << 1 << 2 << kClassA << 7, 0});
    // The record itself is complete, so its item is kept although the stream ends where the next
    // id should be.
    cases.push_back({"no end marker", Words() << 5 << 1 << 2 << kClassA << 7 << 3 << 8 << 1 << 2, 1});
    cases.push_back({"huge id", Words() << 5 << 1 << 0xFFFFFFF0 << kClassA << 7 << 3 << 8 << 1 << 2 << 0xFFFFFFFF, 0});
    cases.push_back({"format 0", Words() << 0 << 1, 0});
    cases.push_back({"format 9", Words() << 9, 0});
    cases.push_back({"format 2 cut", Words() << 2 << 4 << kClassA << 1, 1});
    for (Case& c : cases) {
        LogCapture log;
        CXStreamDynamicBuffer in;
        c.words.Into(in);
        WorldList list(nullptr, 9, 3);
        list.Load(in, true, WorldList::kLoadProfileData);
        EXPECT_EQ(list.CountItems(), c.items) << c.name;
        // The id table must not grow to fit an id from a damaged stream. With id 0xFFFFFFF0 the
        // bound has to stay small, not only the item count.
        EXPECT_LE(list.GetIdBound(), 8u) << c.name;
    }
}

TEST(WorldListStream, FormatOneReadsOnlyItsFormatWordAndUnknownFormatsAreLogged)
{
    LogCapture log;
    Words w;
    w << 1 << 0 << kClassA;
    CXStreamDynamicBuffer in;
    w.Into(in);
    WorldList list(nullptr, 9, 3);
    list.Load(in, false, 0);
    // Only the format word is consumed; the two words after it stay unread and nothing is logged.
    EXPECT_EQ(in.GetPosition(), 4);
    EXPECT_TRUE(log.Take().empty());

    Words bad;
    bad << 7 << 1;
    CXStreamDynamicBuffer badIn;
    bad.Into(badIn);
    list.Load(badIn, false, 0x40);
    EXPECT_EQ(badIn.GetPosition(), 4);
    const auto lines = log.Take();
    ASSERT_EQ(lines.size(), 2u);
    // The title reports the flags as passed, and it appears here because the unknown format is
    // logged inside its scope.
    EXPECT_EQ(lines[0].text, "WorldList::Load> loading listClass=3 clear=0 flags=0x40");
    EXPECT_EQ(lines[1].text, "WorldList::Load> File format #7 is not recognised.");
}

TEST(WorldListStream, ProfileBlocksSkippedWithoutTheFlagOrAboveVersionFive)
{
    for (uint32_t version : {5u, 6u}) {
        for (uint32_t flags : {0u, 4u}) {
            WorldList list(nullptr, 9, 3);
            FakeItem* item = new FakeItem(kClassA, 1 | 4);
            list.AddWithId(item, 0);
            Words w;
            // The eight words after the size word make 32 bytes, so the block ends at 36, just
            // before 0xABCD. That last word shows whether the loader goes too far.
            w << 32 << 0xFEEDCEEB << version << 9 << 0 << kClassA << 4 << 77 << 0xFFFFFFFF << 0xABCD;
            CXStreamDynamicBuffer in;
            w.Into(in);
            list.LoadProfileData(in, flags);
            EXPECT_EQ(in.GetPosition(), 36) << version << " " << flags;
            // The value 77 arrives only with version 5 and flag 4 together. In the other three
            // combinations the item keeps 0, yet the position is the same.
            EXPECT_EQ(item->profile, version == 5 && flags == 4 ? 77u : 0u) << version << " " << flags;
        }
    }
}

TEST(WorldListStream, DamagedProfileRecordsEndTheBlockAtItsEnd)
{
    struct Case
    {
        const char* name;
        Words records;
        const char* message;
    };
    std::vector<Case> cases;
    // The list holds one item, at id 0, so id 40 lies outside it; the message shows 40 against 1.
    cases.push_back({"bad id", Words() << 40 << kClassA << 4 << 1,
                     "WorldList::LoadProfileData> bad item id: 40 / 1 (classid='fkAA')"});
    cases.push_back({"invalid size", Words() << 0 << kClassA << 0xFEEDCEEB,
                     "WorldList::LoadProfileData> bad item data.  Item size is invalid (classid='fkAA')"});
    cases.push_back({"past the end", Words() << 0 << kClassA << 400,
                     "WorldList::LoadProfileData> bad item data.  Item size exceeds end of list (classid='fkAA')"});
    // The item at id 0 is of class fkAA. The message names the class from the record, not that of
    // the item.
    cases.push_back({"mismatched", Words() << 0 << kClassB << 4 << 1,
                     "WorldList::LoadProfileData> mismatched item classid (classid='fkBB')"});
    for (Case& c : cases) {
        LogCapture log;
        WorldList list(nullptr, 9, 3);
        list.AddWithId(new FakeItem(kClassA, 5), 0);
        Words w;
        // The leading 0 holds the place of the block size, which is known only after the records
        // have been added.
        w << 0 << 0xFEEDCEEB << 5 << 9;
        w.bytes.insert(w.bytes.end(), c.records.bytes.begin(), c.records.bytes.end());
        // Three zero words follow the end marker inside the block, so stopping at the marker
        // instead of moving to the block's end would give a wrong position.
        w << 0xFFFFFFFF << 0 << 0 << 0;
        // The size leaves out its own word. With the four-word bad id record the block has 12
        // words, 48 bytes, so the size is 44 and loading must end at 48.
        const uint32_t size = uint32_t(w.bytes.size() - 4);
        std::memcpy(w.bytes.data(), &size, 4);
        w << 0x5555;
        CXStreamDynamicBuffer in;
        w.Into(in);
        list.LoadProfileData(in, 4);
        EXPECT_EQ(in.GetPosition(), int64_t(size + 4)) << c.name;
        bool found = false;
        for (const auto& line : log.Take())
            found |= line.text == c.message;
        EXPECT_TRUE(found) << c.name;
        EXPECT_EQ(list.GetDataVersion(), 9);
    }
}

TEST(WorldListStream, VersionZeroProfileBlockReportsEveryRecordAsMismatched)
{
    LogCapture log;
    WorldList list(nullptr, 9, 3);
    list.AddWithId(new FakeItem(kClassA, 5), 0);
    Words w;
    // Without the 0xFEEDCEEB word the block counts as version 0, whose records have no class: id
    // 0, size 4, data 1. Those three words are the 12 bytes of the block, so the end marker after
    // them is not read.
    w << 12 << 0 << 4 << 1 << 0xFFFFFFFF;
    CXStreamDynamicBuffer in;
    w.Into(in);
    list.LoadProfileData(in, 4);
    EXPECT_EQ(in.GetPosition(), 16);
    const auto lines = log.Take();
    ASSERT_FALSE(lines.empty());
    // The missing class counts as 0, which prints as four blanks and cannot match fkAA, so the
    // item's profile stays 0.
    EXPECT_EQ(lines.back().text, "WorldList::LoadProfileData> mismatched item classid (classid='    ')");
    EXPECT_EQ(Fake(list, 0)->profile, 0u);
}

TEST(WorldListStream, MoveExistingToOddIdAndMatchByKUID)
{
    WorldList list(nullptr, 9, 3);
    FakeItem* old = new FakeItem(kClassA, 1);
    old->value = 1;
    list.AddWithId(old, 2);
    list.AddWithId(new FakeItem(kClassA, 1), 5);
    EXPECT_EQ(list.GetIdBound(), 6u);
    Words w;
    w << 5 << 9 << 2 << kClassA << 7 << 3 << 8 << 99 << 0 << 0xFFFFFFFF << 16 << 0xFEEDCEEB << 5 << 9 << 0xFFFFFFFF;
    CXStreamDynamicBuffer in;
    w.Into(in);
    list.Load(in, false, WorldList::kLoadMoveExisting | WorldList::kLoadMoveToOdd);
    // The ids in use end at 5, so the bound is 6 and the next odd id is 7. The old item moves
    // there as the same object, and a new one is created at id 2 from the record.
    EXPECT_EQ(list.GetItem(7), old);
    EXPECT_EQ(Fake(list, 2)->value, 99u);
    EXPECT_NE(list.GetItem(2), old);

    // By KUID: the record's id is replaced by the matching item's, which is reloaded.
    WorldList byKUID(nullptr, 9, 3);
    FakeItem* match = new FakeItem(kClassA, 1);
    // The record stores the KUID words as 7, 3, which is the KUID unpacked from 3, 7 and logged as
    // <kuid:3:7>.
    match->m_kuid = KUID::Unpack(3, 7);
    byKUID.AddWithId(new FakeItem(kClassA, 1), 0);
    byKUID.AddWithId(match, 4);
    in.Seek(0, 0);
    byKUID.Load(in, false, WorldList::kLoadMatchByKUID | WorldList::kLoadMoveExisting);
    // The match takes precedence over moving: the record says id 2, but the item at id 4 is loaded
    // in place, nothing is moved and no item is added.
    EXPECT_EQ(byKUID.GetItem(4), match);
    EXPECT_EQ(match->value, 99u);
    EXPECT_EQ(byKUID.CountItems(), 2u);
}

TEST(WorldListStream, ReloadingKeepsTheItemAndAnItemOfAnotherClassIsReplaced)
{
    WorldList list(nullptr, 9, 3);
    FakeItem* same = new FakeItem(kClassA, 1);
    list.AddWithId(same, 0);
    list.AddWithId(new FakeItem(kClassB, 1), 2);
    Words w;
    w << 5 << 9 << 0 << kClassA << 7 << 3 << 8 << 10 << 0 << 2 << kClassA << 7 << 3 << 8 << 20 << 0 << 0xFFFFFFFF;
    w << 16 << 0xFEEDCEEB << 5 << 9 << 0xFFFFFFFF;
    CXStreamDynamicBuffer in;
    w.Into(in);
    list.Load(in, false, 0);
    // The class matches, so the existing object is loaded again and pointers to it stay valid. The
    // item at id 2 has another class and gives way to a new object, so a pointer to it must not be
    // kept across the load.
    EXPECT_EQ(list.GetItem(0), same);
    EXPECT_EQ(same->value, 10u);
    EXPECT_EQ(Fake(list, 2)->GetClassId(), kClassA);
    EXPECT_EQ(Fake(list, 2)->value, 20u);
}

// Reports read the installation's English texts.
struct EnglishTexts
{
    // Installs the lookup and keeps the one it replaces, so the destructor can put it back for
    // later tests. Declare this before the logs whose text is read, so that it outlives them.
    EnglishTexts() : previous(CXTextBuilder::SetTextTagLookup(&InterfaceTextDB::LookupTextTag))
    {
        InterfaceTextDB::SetLanguage("US");
        InterfaceTextDB::SetFolder(CXString(VOSK_SOURCE_DIR "/data"));
    }
    ~EnglishTexts()
    {
        InterfaceTextDB::SetFolder(CXString());
        InterfaceTextDB::Clear();
        CXTextBuilder::SetTextTagLookup(previous);
    }
    CXTextBuilder::TextTagLookup previous;
};

TEST(WorldListStream, GameStateRoundTripAndItsReports)
{
    EnglishTexts texts;
    WorldList list(nullptr, 9, 3);
    Fill(list);
    CXStreamDynamicBuffer out;
    list.SaveGameState(out);
    WorldList other(nullptr, 9, 3);
    Fill(other);
    // Fill gave both lists equal states, so they are cleared first; otherwise the checks would
    // pass even if nothing were loaded.
    other.ForEach([](WorldListItem* item) { static_cast<FakeItem*>(item)->state = 0; });
    out.Seek(0, 0);
    ResultsLog results;
    other.LoadGameState(out, &results);
    EXPECT_EQ(out.GetPosition(), int64_t(out.GetSize()));
    EXPECT_EQ(Fake(other, 1031)->state, 905u);
    EXPECT_EQ(Fake(other, 0)->state, 900u);

    // One item missing and one of another class: warnings, and the rest loads.
    WorldList changed(nullptr, 9, 3);
    FakeItem* kept = new FakeItem(kClassA, 1);
    changed.AddWithId(kept, 0);
    changed.AddWithId(new FakeItem(kClassA, 1), 1);
    out.Seek(0, 0);
    ResultsLog warnings;
    changed.LoadGameState(out, &warnings);
    EXPECT_EQ(kept->state, 900u);
    const std::string text = warnings.GetText().TextOrEmpty();
    EXPECT_NE(text.find("World item 1 was saved as class fkBB but is now of class fkAA."), std::string::npos) << text;
    EXPECT_NE(text.find("World item 2 of the saved data is no longer in the world."), std::string::npos) << text;
    // Six items were saved. Id 0 loads, id 1 has changed class, and ids 2, 5, 1030 and 1031 are
    // missing, which makes one plus four reports.
    EXPECT_EQ(warnings.GetEntryCount(), 5u);
    for (uint32_t i = 0; i < warnings.GetEntryCount(); ++i)
        EXPECT_EQ(warnings.GetEntry(i).level, 2) << i;

    Words header;
    header << 0xFFFFFFFF << 5;
    CXStreamDynamicBuffer bad;
    header.Into(bad);
    ResultsLog badLog;
    changed.LoadGameState(bad, &badLog);
    // The first word is not accepted as a header, so loading stops after those 4 bytes and leaves
    // the 5 unread.
    EXPECT_EQ(bad.GetPosition(), 4);
    EXPECT_NE(std::string(badLog.GetText().TextOrEmpty()).find("no valid header"), std::string::npos);
    // The report is optional: a failing load must also cope with a null log.
    changed.LoadGameState(bad, nullptr);
}

TEST(WorldListStream, JunctionBlockSkipsEmptyWindowsAndStaysInsideTheBlock)
{
    WorldList list(nullptr, 9, 3);
    Fill(list);
    CXStreamDynamicBuffer out;
    list.SaveJunctionDirectionData(out);
    WorldList other(nullptr, 9, 3);
    Fill(other);
    out.Seek(0, 0);
    other.ForEach([](WorldListItem* item) { static_cast<FakeItem*>(item)->junction = 0; });
    other.LoadJunctionDirectionData(out);
    EXPECT_EQ(Fake(other, 0)->junction, 40u);
    // Ids 0 and 1 differ in class: fkAA has mask 37 and is written, fkBB has mask 9 and is not, so
    // the cleared 0 remains.
    EXPECT_EQ(Fake(other, 1)->junction, 0u) << "only items with junction data are written";

    Words w;
    // Records here are id, size and data, without a class word: id 0 with size 0, then id 2 with
    // size 4 and value 55. The eight words after the size word make 32 bytes, and 0x7777 lies
    // outside the block.
    w << 32 << 0xFEEDCEEB << 1 << 0 << 0 << 2 << 4 << 55 << 0xFFFFFFFF << 0x7777;
    CXStreamDynamicBuffer in;
    w.Into(in);
    other.LoadJunctionDirectionData(in);
    // The one call counted comes from the earlier load, so the empty record added none.
    EXPECT_EQ(Fake(other, 0)->junctionLoads, 1) << "an empty window is not handed to the item";
    EXPECT_EQ(Fake(other, 2)->junction, 55u);
    EXPECT_EQ(in.GetPosition(), 36);
}

} // namespace
