/*
 * Checks how a bridge stretch stores, reloads and deletes the tracks it carries, against a real
 * cell. One fixture lays out a bridge with two carried tracks and keeps its own copy of their ids,
 * which the tests compare with what the bridge reports later. The save tests compare whole byte
 * vectors, or build older records by hand and cut them short to see which entries survive. The
 * delete tests take the same layout apart from different ends and count what is left in the cell.
 */
#include "TrackTestSupport.h"

#include "graph/TrackBridge.h"
#include "kuid/KUID.h"
#include "streams/CXStreamDynamicBuffer.h"
#include "streams/CXStreamStaticBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

std::vector<uint8_t> Bytes(CXStreamDynamicBuffer& out)
{
    return std::vector<uint8_t>(out.GetData(), out.GetData() + out.GetSize());
}

// Appends the four bytes as they lie in memory, so a hand-built record has the byte order of the
// machine running the test.
void Put(std::vector<uint8_t>& bytes, int32_t v)
{
    uint8_t b[4];
    std::memcpy(b, &v, 4);
    bytes.insert(bytes.end(), b, b + 4);
}

// A bridge from (0,0) to (100,0) carrying two tracks 5 m to either side.
struct Viaduct
{
    WorldCel cel;
    uint32_t start = 0, end = 0, bridge = 0;
    std::vector<TrackBridge::TrackEntry> entries;
    Viaduct()
    {
        start = cel.NewTrackVertex(At(0, 0));
        end = cel.NewTrackVertex(At(100, 0));
        bridge = cel.NewTrackBridge(0);
        // Connect links the carried tracks, but the bridge comes from NewTrackBridge and is tied
        // to its two vertices here. The reload test then expects start as its start vertex id and
        // 100 m as its length.
        cel.GetTrackVertex(start)->AddLink(int32_t(bridge));
        cel.GetTrackVertex(end)->AddLink(int32_t(bridge));
        B().SetTrackAsset(KUID(88, 4100, 1));
        // The +5 track goes in first, so entries[0] is that one; the tests compare entry lists in
        // order.
        for (float side : {5.0f, -5.0f}) {
            const uint32_t a = cel.NewTrackVertex(At(0, side)), b = cel.NewTrackVertex(At(100, side));
            const uint32_t s = cel.Connect(a, b);
            entries.push_back(TrackBridge::TrackEntry{int32_t(a), int32_t(b), int32_t(s)});
            B().AddTrackEntry(entries.back());
        }
    }
    // Looks the bridge up by id on every call, so it may be used only while the bridge is still in
    // the cell: after a delete there is nothing to dereference.
    TrackBridge& B() { return *dynamic_cast<TrackBridge*>(cel.GetTrackStretch(bridge)); }
};

} // namespace

TEST(TrackBridgeTests, BridgesAndTheirTracksReloadAndResaveByteIdentical)
{
    Viaduct v;
    CXStreamDynamicBuffer out;
    v.cel.Save(out, WorldCel::kMaskRoute);
    std::vector<uint8_t> bytes = Bytes(out);

    WorldCel back;
    CXStreamStaticBuffer in;
    in.Attach(bytes.data(), bytes.size(), bytes.size());
    ASSERT_TRUE(back.Load(in, WorldCel::kMaskRoute));
    // The id from the first cell is used in the second, so this also requires that ids survive a
    // reload.
    auto* bridge = dynamic_cast<TrackBridge*>(back.GetTrackStretch(v.bridge));
    ASSERT_NE(bridge, nullptr);
    EXPECT_EQ(bridge->GetTrackEntries(), v.entries);
    EXPECT_EQ(bridge->GetTrackKUID(), KUID(88, 4100, 1));
    EXPECT_EQ(bridge->GetStartVertexId(), int32_t(v.start));
    EXPECT_NEAR(bridge->GetLength(), 100.0f, 1e-3f);
    // The bridge and its two carried tracks are each a stretch of the cell.
    EXPECT_EQ(back.CountStretches(), 3u);

    CXStreamDynamicBuffer again;
    back.Save(again, WorldCel::kMaskRoute);
    EXPECT_EQ(Bytes(again), bytes);
}

TEST(TrackBridgeTests, OlderRecordsReadTheirEntries)
{
    WorldCel cel;
    // The stretch's own record, as version 2 carries it.
    TrackStretch plain(&cel, 0);
    plain.SetTrackAsset(KUID(88, 4100, 1));
    CXStreamDynamicBuffer record;
    plain.Save(record);
    const std::vector<uint8_t> stretchRecord = Bytes(record);
    // The old table has five slots, stored as three columns: all stretch ids, then all starts,
    // then all ends. A stretch id of -1 marks an unused slot even when its vertex ids are filled
    // in, so only slots 0 and 2 count, giving {1, 6, 10} and {3, 8, 12} in start, end, stretch
    // order.
    const int32_t stretches[5] = {10, -1, 12, -1, -1}, starts[5] = {1, 2, 3, 4, 5}, ends[5] = {6, 7, 8, 9, 10};
    auto entryTable = [&](std::vector<uint8_t>& bytes) {
        for (const int32_t* row : {stretches, starts, ends})
            for (int k = 0; k < 5; ++k)
                Put(bytes, row[k]);
    };
    const std::vector<TrackBridge::TrackEntry> expected = {{1, 6, 10}, {3, 8, 12}};

    std::vector<uint8_t> v2;
    Put(v2, 2);
    v2.insert(v2.end(), stretchRecord.begin(), stretchRecord.end());
    entryTable(v2);

    std::vector<uint8_t> v1;
    Put(v1, 1);
    // Version 1 has no stretch record: the start and end vertex ids follow the version number
    // directly, then the asset id, then the table.
    Put(v1, 4);
    Put(v1, 6);
    uint32_t packed = 0;
    int32_t content = 0;
    KUID(88, 4100, 1).GetPacked(packed, content);
    // The content half goes ahead of the packed half; the other way round, the asset read back
    // would not match.
    Put(v1, content);
    Put(v1, int32_t(packed));
    entryTable(v1);

    for (const auto* bytes : {&v2, &v1}) {
        TrackBridge b(&cel, 0);
        CXStreamStaticBuffer in;
        in.Attach(const_cast<uint8_t*>(bytes->data()), bytes->size(), bytes->size());
        b.Load(in);
        EXPECT_EQ(b.GetTrackEntries(), expected);
        EXPECT_EQ(b.GetTrackKUID(), KUID(88, 4100, 1));
    }
    // Version 1 is loaded once more on its own because only that record was given known vertex
    // ids, 4 and 6.
    TrackBridge first(&cel, 0);
    CXStreamStaticBuffer in;
    in.Attach(v1.data(), v1.size(), v1.size());
    first.Load(in);
    EXPECT_EQ(first.GetStartVertexId(), 4);
    EXPECT_EQ(first.GetEndVertexId(), 6);

    // Another version reads nothing; a cut record keeps what it read, with 0 for the rest.
    std::vector<uint8_t> v4;
    Put(v4, 4);
    Put(v4, 99);
    TrackBridge other(&cel, 0);
    CXStreamStaticBuffer in4;
    in4.Attach(v4.data(), v4.size(), v4.size());
    other.Load(in4);
    EXPECT_TRUE(other.GetTrackEntries().empty());
    // Cut inside the end ids: only the entry read whole is kept, never one
    // with ids that were not read.
    std::vector<uint8_t> cut(v2.begin(), v2.end() - 4 * 3);
    TrackBridge shortOne(&cel, 0);
    CXStreamStaticBuffer inCut;
    inCut.Attach(cut.data(), cut.size(), cut.size());
    shortOne.Load(inCut);
    EXPECT_EQ(shortOne.GetTrackEntries(), (std::vector<TrackBridge::TrackEntry>{{1, 6, 10}}));
    // Version 3 cut inside its second entry keeps the first.
    Viaduct v;
    CXStreamDynamicBuffer saved;
    v.B().Save(saved);
    std::vector<uint8_t> v3 = Bytes(saved);
    // The last four bytes belong to the second entry, which is then incomplete.
    v3.resize(v3.size() - 4);
    TrackBridge third(&cel, 0);
    CXStreamStaticBuffer in3;
    in3.Attach(v3.data(), v3.size(), v3.size());
    third.Load(in3);
    EXPECT_EQ(third.GetTrackEntries(), (std::vector<TrackBridge::TrackEntry>{v.entries[0]}));
}

TEST(TrackBridgeTests, ABridgeTakesItsTracksAlongWhenItGoes)
{
    {
        Viaduct v;
        v.cel.DeleteTrackStretch(v.bridge);
        EXPECT_EQ(v.cel.CountStretches(), 0u);
        // The carried tracks' vertices are left to the cell.
        for (const auto& e : v.entries)
            EXPECT_NE(v.cel.GetTrackVertex(uint32_t(e.startVertex)), nullptr);
    }
    {
        Viaduct v;
        // Unlike deleting the bridge, this removes the carried tracks together with their vertices
        // and leaves the bridge, so one stretch remains.
        v.B().DeleteTrackEntries();
        EXPECT_TRUE(v.B().GetTrackEntries().empty());
        EXPECT_EQ(v.cel.CountStretches(), 1u);
        // The ids come from the fixture's copy, since the bridge's own list is empty by now.
        for (const auto& e : v.entries)
            EXPECT_EQ(v.cel.GetTrackVertex(uint32_t(e.startVertex)), nullptr);
    }
    {
        // The editor's area delete at the bridge's start takes the bridge and its tracks.
        Viaduct v;
        v.cel.GetTrackVertex(v.start)->DeleteWithStretches();
        EXPECT_EQ(v.cel.CountStretches(), 0u);
        EXPECT_EQ(v.cel.GetTrackVertex(v.end), nullptr);
        // All six vertices go: the two of the bridge and the four of its tracks.
        EXPECT_EQ(v.cel.CountVertices(), 0u);
    }
    {
        // Entries naming the bridge itself, or bridges naming each other, delete nothing twice.
        Viaduct v;
        const uint32_t other = v.cel.NewTrackBridge(0);
        v.B().AddTrackEntry({-1, -1, int32_t(v.bridge)});
        v.B().AddTrackEntry({-1, -1, int32_t(other)});
        // Closes a ring: the first bridge lists itself and the second, and the second lists the
        // first. The delete has to end with all four stretches gone.
        dynamic_cast<TrackBridge*>(v.cel.GetTrackStretch(other))->AddTrackEntry({-1, -1, int32_t(v.bridge)});
        v.cel.DeleteTrackStretch(v.bridge);
        EXPECT_EQ(v.cel.CountStretches(), 0u);
        Viaduct w;
        w.B().AddTrackEntry({-1, -1, int32_t(w.bridge)});
        // Deleting the entries must skip the one that names the bridge itself, or the bridge would
        // vanish during its own call.
        w.B().DeleteTrackEntries();
        EXPECT_NE(w.cel.GetTrackStretch(w.bridge), nullptr);
    }
    {
        // Clearing a cell with bridges in it.
        Viaduct v;
        v.cel.Clear();
        EXPECT_EQ(v.cel.CountStretches(), 0u);
    }
}
