/*
 * Tests the two-way relation table: forward lists are set per KUID, and the reverse lists, record
 * status bits and dependant searches have to follow. Some tests use a table of their own, while
 * the status test works on the process-wide dependency table, which it clears before and after.
 * The obsoletion lookups are process-wide too and are unhooked once used. The last test sends a
 * table through a stream and feeds the reader old, wrong and shortened blocks.
 */
#include "index/AssetRelationTable.h"

#include "index/AssetIndex.h"
#include "kuid/KUIDSet.h"
#include "streams/CXStreamDynamicBuffer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Keeps the set's own iteration order, so the expected lists below are written in that order.
std::vector<KUID> V(const KUIDSet& set)
{
    return std::vector<KUID>(set.begin(), set.end());
}

const KUID P(1, 1, 0), Q(1, 2, 0), R(1, 3, 0), S(1, 4, 0);

TEST(RelationTable, ReverseListsFollowForwardChanges)
{
    AssetRelationTable table(false);
    table.SetRelations(P, KUIDSet{Q, R});
    table.SetRelations(Q, KUIDSet{R});
    // Replaces P's list {Q, R} by {R, S}: P has to leave Q's reverse list, stay in R's beside Q,
    // and enter S's.
    table.SetRelations(P, KUIDSet{R, S});
    KUIDSet forward, reverseQ, reverseR, reverseS;
    table.GetForward(P, forward);
    table.GetReverse(Q, reverseQ);
    table.GetReverse(R, reverseR);
    table.GetReverse(S, reverseS);
    EXPECT_EQ(V(forward), (std::vector<KUID>{R, S}));
    EXPECT_TRUE(reverseQ.IsEmpty());
    EXPECT_EQ(V(reverseR), (std::vector<KUID>{P, Q}));
    EXPECT_EQ(V(reverseS), (std::vector<KUID>{P}));
    // A null KUID is not accepted as an owner, so Q's reverse list stays empty.
    table.SetRelations(KUID::Null(), KUIDSet{Q});
    KUIDSet none;
    table.GetReverse(Q, none);
    EXPECT_TRUE(none.IsEmpty());
    // An empty list withdraws P from all its targets. R keeps Q, whose own list was not changed.
    table.SetRelations(P, KUIDSet{});
    KUIDSet cleared;
    table.GetReverse(R, cleared);
    EXPECT_EQ(V(cleared), (std::vector<KUID>{Q}));
}

TEST(RelationTable, DependencyChangesBringRecordBitsUpToDate)
{
    AssetIndex index;
    index.StartEmptySettings();
    for (const KUID& kuid : {P, Q, R}) {
        AssetIndexRec record(kuid);
        // Both bits start out set, so a cleared bit proves an update and a set one proves that the
        // record was left alone.
        record.status1 = AssetIndexRec::kMissingDependencies | AssetIndexRec::kFaultyDependencies;
        ASSERT_TRUE(index.AddOrMergeRecord(record, nullptr));
    }
    // The status updates read the process's dependency table.
    AssetRelationTable& table = AssetRelationTable::Dependencies();
    table.Clear();
    index.TakeDirtyFlags();
    // Passing the index makes the table update the records at both ends of the relation: P as the
    // owner and Q as the new target.
    table.SetRelations(P, KUIDSet{Q}, &index);
    {
        AssetRecordLock p = index.LockRecord(P, false);
        ASSERT_TRUE(p);
        EXPECT_TRUE(p->status2 & AssetIndexRec::kHasDependencies);
        AssetRecordLock q = index.LockRecord(Q, false);
        // Q depends on nothing: it misses nothing and has no faulty dependency.
        EXPECT_FALSE(q->status2 & AssetIndexRec::kHasDependencies);
        EXPECT_EQ(q->status1 & (AssetIndexRec::kMissingDependencies | AssetIndexRec::kFaultyDependencies), 0);
        EXPECT_TRUE(q->status1 & AssetIndexRec::kMissingDependenciesKnown);
        EXPECT_TRUE(q->cacheFlags & AssetIndexRec::kFaultyDependenciesKnown);
        // R was not touched.
        AssetRecordLock r = index.LockRecord(R, false);
        EXPECT_TRUE(r->status1 & AssetIndexRec::kMissingDependencies);
    }
    EXPECT_TRUE(index.TakeDirtyFlags() & AssetIndex::kDirtyRecords);
    // The same list again changes nothing and marks nothing.
    table.SetRelations(P, KUIDSet{Q}, &index);
    EXPECT_EQ(index.TakeDirtyFlags(), 0u);
    // Other tests in the process use this table too, so the relations must not stay behind.
    table.Clear();
}

// Gives the direct successor, or the null KUID when there is none.
KUID Newest(const KUID& kuid)
{
    // Q replaces P; S replaces R.
    if (kuid == P)
        return Q;
    if (kuid == R)
        return S;
    return KUID::Null();
}

// The reverse of Newest. The two have to agree, because a search goes up to the newest version and
// then down to what it replaced.
void Replaced(const KUID& kuid, KUIDSet& out)
{
    if (kuid == Q)
        out.Insert(P);
    if (kuid == S)
        out.Insert(R);
}

TEST(RelationTable, DependantsOfAnOldVersionAreFoundThroughTheNewOne)
{
    AssetRelationTable::SetObsoletionLookups(&Newest, &Replaced);
    AssetRelationTable table(true);
    const KUID a(7, 1, 0), b(7, 2, 0), c(7, 3, 0);
    table.SetRelations(a, KUIDSet{P});
    table.SetRelations(b, KUIDSet{Q});
    table.SetRelations(c, KUIDSet{S});
    KUIDSet dependants;
    table.GetDependants(P, dependants);
    // P leads to its successor Q, which b depends on, and Q leads back to P, which a depends on.
    // For the set below, R leads to S in the same way and adds c.
    EXPECT_EQ(V(dependants), (std::vector<KUID>{a, b}));
    KUIDSet ofSet;
    table.GetDependantsOfSet(KUIDSet{P, R}, ofSet);
    EXPECT_EQ(V(ofSet), (std::vector<KUID>{a, b, c}));
    EXPECT_TRUE(table.FamilyHasDependencies(a));
    // P and Q are depended upon but have no lists of their own, so being a target does not count.
    EXPECT_FALSE(table.FamilyHasDependencies(P));
    // The hooks are static and would affect later tables. Without them the same search finds just
    // the direct dependant a.
    AssetRelationTable::SetObsoletionLookups(nullptr, nullptr);
    KUIDSet alone;
    table.GetDependants(P, alone);
    EXPECT_EQ(V(alone), (std::vector<KUID>{a}));
}

TEST(RelationTable, BlocksRoundTripAndOldHeadersAreHandled)
{
    AssetRelationTable table(true);
    table.SetRelations(P, KUIDSet{Q, R});
    table.SetRelations(S, KUIDSet{R});
    CXStreamDynamicBuffer buffer;
    table.Write(buffer);
    // Writing leaves the position at the end, so the stream is rewound before it is read.
    buffer.Seek(0, 0);
    AssetRelationTable back(true);
    ASSERT_TRUE(back.Read(buffer));
    // The reader must consume exactly what was written, or data stored after the block would be
    // read from the wrong place.
    EXPECT_EQ(buffer.GetBytesLeft(), 0u);
    KUIDSet reverse;
    back.GetReverse(R, reverse);
    EXPECT_EQ(V(reverse), (std::vector<KUID>{P, S}));

    // Header 2 is an empty dependency table; a group table takes only 0.
    CXStreamDynamicBuffer empty;
    const uint16_t two = 2, one = 1;
    empty.Write(&two, 2);
    empty.Seek(0, 0);
    EXPECT_TRUE(back.Read(empty));
    KUIDSet nothing;
    back.GetForward(P, nothing);
    // The table held P's list from the first read, so a successful read replaces the old contents
    // instead of adding to them.
    EXPECT_TRUE(nothing.IsEmpty());
    CXStreamDynamicBuffer old;
    old.Write(&one, 2);
    old.Seek(0, 0);
    AssetRelationTable groups(false);
    EXPECT_FALSE(groups.Read(old));

    // A sub-table version other than 0 fails; a truncated block fails.
    CXStreamDynamicBuffer bad;
    const uint16_t three = 3;
    bad.Write(&three, 2);
    StreamWriteInt32(bad, 1);
    bad.Seek(0, 0);
    EXPECT_FALSE(back.Read(bad));
    CXStreamDynamicBuffer whole;
    table.Write(whole);
    // Each cut is shorter than the whole block, starting with 0 bytes, so each read has to run out
    // of data and report failure.
    for (uint64_t cut = 0; cut < whole.GetSize(); cut += 3) {
        CXStreamDynamicBuffer part;
        whole.Seek(0, 0);
        // The extra byte keeps the buffer non-empty, so that its pointer is usable for the cut of
        // 0 bytes.
        std::vector<uint8_t> bytes(static_cast<size_t>(cut) + 1);
        whole.ReadBytes(bytes.data(), cut);
        part.Write(bytes.data(), cut);
        part.Seek(0, 0);
        AssetRelationTable reader(true);
        EXPECT_FALSE(reader.Read(part)) << cut;
    }
}

} // namespace
