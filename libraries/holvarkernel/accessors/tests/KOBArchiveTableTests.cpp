/*
 * Writes small crak files byte by byte and checks how KOBArchiveTable takes them in. Crak builds a
 * 20-byte head and a chain of links, each with a kuid and the offset of the next link, and
 * FakeIndex records what the table reports to the index. A good file must yield a record and mark
 * its kuids, while a damaged one must change neither table nor index. Later tests store and reload
 * the table, and ask the process-wide table through a search filter.
 */
#include "AccessorTestSupport.h"
#include "streams/CXStreamDynamicBuffer.h"
#include "filters/KOBFilterElementBool.h"
#include "index/AssetIndexRec.h"
#include "tables/KOBAccessorFilterServices.h"
#include "tables/KOBArchiveTable.h"

#include <gtest/gtest.h>

#include <set>

using namespace accessortest;

namespace {

// Low byte first: 77 becomes 4D 00 00 00. Each cast to char keeps just the lowest eight bits of
// the shifted value.
std::string U32(uint32_t v)
{
    return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
}

// Eight bytes, with the content number first and the packed word second, the reverse of the order
// in which GetPacked fills them.
std::string Kuid(const KUID& kuid)
{
    uint32_t packed = 0;
    int32_t content = 0;
    kuid.GetPacked(packed, content);
    return U32(uint32_t(content)) + U32(packed);
}

// A version 1 head with its chain: each link followed by a few asset bytes.
std::string Crak(uint32_t id, const std::vector<KUID>& kuids, int endAdjust = 0)
{
    std::string chain;
    const uint32_t start = 20;
    uint32_t at = start;
    for (const KUID& kuid : kuids) {
        // A link takes 8 bytes of kuid and 4 of offset, and 3 filler bytes follow it. With three
        // kuids the links lie at 20, 35 and 50.
        const uint32_t next = at + 12 + 3;
        chain += Kuid(kuid) + U32(next) + "xyz";
        at = next;
    }
    // Eight FF bytes stand where the next kuid would be and end the chain. For three kuids they
    // start at 65, so the end offset is 73; endAdjust shifts only the stated offset, not the data.
    chain += std::string(8, '\xFF');
    const uint32_t end = start + uint32_t(chain.size()) + endAdjust;
    return "crak" + U32(1) + U32(0) + U32(end) + U32(id) + chain;
}

class FakeIndex : public KOBArchiveIndexServices
{
public:
    // Installs itself on construction and puts the previous services back on destruction. The
    // tests declare it before their local table, so it outlives that table.
    FakeIndex() : m_previous(Install(this)) {}
    ~FakeIndex() override { Install(m_previous); }
    void MarkArchived(const KUID& kuid) override { marked.insert(kuid); }
    void ClearArchived(const KUID& kuid) override { marked.erase(kuid); }
    void MarkChanged() override { ++changes; }
    std::set<KUID> marked;
    int changes = 0;

private:
    KOBArchiveIndexServices* m_previous;
};

// C has a negative first number and a third number of 127, so the packed form has to bring back
// both the sign and the high value.
const KUID A(1, 100, 0), B(1, 101, 0), C(-3, 7, 127);

} // namespace

TEST(KOBArchiveTable, AHandMadeArchiveRegistersItsKuids)
{
    vosktest::TempFolder temp("vosk-crak");
    WriteFile(temp / "content.crak", Crak(77, {A, B, C}));
    FakeIndex index;
    KOBArchiveTable table;
    KOBArchiveRecord* record = table.AddArchiveFile(CXString((temp / "content.crak").c_str()));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->GetArchiveId(), 77u);
    EXPECT_EQ(record->GetKuids(), (std::vector<KUID>{A, B, C}));
    EXPECT_STREQ(record->GetName().Text(), "content");
    EXPECT_EQ(record->GetStatus(), 1u);
    EXPECT_TRUE(table.ContainsAsset(B));
    EXPECT_EQ(index.marked, (std::set<KUID>{A, B, C}));
    // Adding the same path again returns the existing record instead of making a second one.
    EXPECT_EQ(table.AddArchiveFile(CXString((temp / "content.crak").c_str())), record);
    EXPECT_EQ(table.GetCount(), 1u);
    // Clearing a record's kuids must also take their marks out of the index.
    record->ClearKuids();
    EXPECT_TRUE(index.marked.empty());
}

TEST(KOBArchiveTable, LoopingTruncatedOrOffEndChainsChangeNothing)
{
    vosktest::TempFolder temp("vosk-crak");
    const std::string good = Crak(5, {A, B});
    std::string looping = good;
    // The offset field is 8 bytes into the first link, at 28. It should hold 35 and is set to 20,
    // the link's own start.
    looping.replace(20 + 8, 4, U32(20)); // the first link leads back to itself
    std::string backwards = good;
    // The second link starts at 35. Its offset now leads to 21, inside the first link, so a chain
    // may not go back even to a place where no link starts.
    backwards.replace(20 + 15 + 8, 4, U32(21));
    // The cut at 30 leaves the head and 10 of the first link's 12 bytes; the cut at 14 falls
    // inside the 20-byte head.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"looping", looping},
        {"backwards", backwards},
        {"end offset one byte off", Crak(5, {A, B}, 1)},
        {"end offset one byte short", Crak(5, {A, B}, -1)},
        {"wrong magic", "crap" + good.substr(4)},
        {"version 2", "crak" + U32(2) + good.substr(8)},
        {"truncated in the chain", good.substr(0, 30)},
        {"truncated in the head", good.substr(0, 14)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        WriteFile(temp / "bad.crak", c.second);
        FakeIndex index;
        KOBArchiveTable table;
        EXPECT_EQ(table.AddArchiveFile(CXString((temp / "bad.crak").c_str())), nullptr);
        EXPECT_EQ(table.GetCount(), 0u);
        EXPECT_TRUE(index.marked.empty());
        // Checks that a refused file does not report a change to the index either.
        EXPECT_EQ(index.changes, 0);
    }
}

TEST(KOBArchiveTable, TheTableSurvivesWriteAndReadWithItsUpdateStates)
{
    vosktest::TempFolder temp("vosk-crak");
    WriteFile(temp / "one.crak", Crak(1, {A}));
    WriteFile(temp / "two.crak", Crak(2, {B, C}));
    FakeIndex index;
    KOBArchiveTable table;
    KOBArchiveRecord* one = table.AddArchiveFile(CXString((temp / "one.crak").c_str()));
    KOBArchiveRecord* two = table.AddArchiveFile(CXString((temp / "two.crak").c_str()));
    ASSERT_TRUE(one && two);
    // The table is stored while this update is still open. The reloaded record must therefore come
    // back as interrupted and refuse a new update, while the other record is unaffected.
    ASSERT_TRUE(two->TryBeginUpdate());
    EXPECT_EQ(table.AddArchiveFile(CXString((temp / "two.crak").c_str())), nullptr) << "a busy record is not updated";
    CXStreamDynamicBuffer stream;
    table.WriteTable(stream);
    stream.Seek(0, 0);
    KOBArchiveTable copy;
    ASSERT_TRUE(copy.ReadTable(stream));
    ASSERT_EQ(copy.GetCount(), 2u);
    KOBArchiveRecord* again = copy.FindArchive(2);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->IsInterrupted());
    EXPECT_FALSE(again->TryBeginUpdate());
    EXPECT_EQ(again->GetKuids(), (std::vector<KUID>{B, C}));
    EXPECT_EQ(std::string(again->GetPath().Text()), temp / "two.crak");
    EXPECT_FALSE(copy.FindArchive(1)->IsInterrupted());

    // Every cut of the stored table fails or reads whole records only.
    const std::string bytes(reinterpret_cast<const char*>(stream.GetData()), stream.GetSize());
    // Each prefix from 8 bytes up to one short of the full length must be refused. The count must
    // then be 0, so records read completely before the cut are not kept.
    for (size_t cut = 8; cut < bytes.size(); ++cut) {
        std::string part = bytes.substr(0, cut);
        CXStreamDynamicBuffer cutStream;
        cutStream.Write(part.data(), part.size());
        cutStream.Seek(0, 0);
        KOBArchiveTable damaged;
        EXPECT_FALSE(damaged.ReadTable(cutStream)) << cut;
        EXPECT_EQ(damaged.GetCount(), 0u);
    }
}

TEST(KOBArchiveTable, TheInArchiveSearchAsksTheProcessTable)
{
    vosktest::TempFolder temp("vosk-crak");
    WriteFile(temp / "content.crak", Crak(78, {A}));
    FakeIndex index;
    KOBAccessorFilterServices services;
    KOBFilterServices* previous = KOBFilterServices::Install(&services);
    ASSERT_NE(KOBArchiveTable::Get().AddArchiveFile(CXString((temp / "content.crak").c_str())), nullptr);
    KOBFilterElementBool inArchive(KOBFilterElementBool::kInArchive);
    AssetIndexRec archived(A), loose(B);
    archived.status0 = loose.status0 = AssetIndexRec::kLocallyEnabled;
    // With false as the second argument the filter does not settle the question and answers
    // Unknown. With true it gets a definite answer from the table.
    EXPECT_EQ(inArchive.Match(archived, false), KOBFilterMatch::Unknown);
    EXPECT_EQ(inArchive.Match(archived, true), KOBFilterMatch::Match);
    EXPECT_EQ(inArchive.Match(loose, true), KOBFilterMatch::NoMatch);
    // A negative answer is noted on the record as well, so the flag means that the question was
    // settled, not that the asset is in an archive.
    EXPECT_TRUE(loose.status0 & AssetIndexRec::kInArchiveKnown);
    // This table belongs to the process and outlives the test, so it is emptied while the fake
    // index is still installed. Otherwise its record would carry over into later tests.
    KOBArchiveTable::Get().ClearArchives();
    KOBFilterServices::Install(previous);
}
