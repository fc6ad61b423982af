/*
 * Exercises a Ground through the life of its sections: they are added by packed cell key, found by
 * world position, given heights through vertex accessors, then saved, loaded, unloaded and
 * deleted. Except in the last test no worker runs, so a load request is served at once, and queued
 * unloads wait in the host until RunWorldCalls. The lazy-load tests save sections of a second
 * Ground into a byte buffer, then give the bytes and record offsets to the Ground under test,
 * which reads a section when a query needs it. The last test starts the worker and makes such
 * reads from many threads.
 */
#include "TerrainTestSupport.h"

#include "sections/GroundSectionClassic.h"
#include "vertices/GroundVertexAccessor.h"
#include "workers/HolvarWorker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

class GroundTest : public ::testing::Test
{
protected:
    // Declared before the ground because the ground is built from it. Members are destroyed in
    // reverse order, so the host also outlives the ground.
    GroundWorkerHost host;
    Ground ground{host};
};

// A ground file stand-in: a few records behind a header, offsets by cell.
struct Records
{
    // Sixteen filler bytes take the place of a header, so the first record starts at 16 and not at
    // 0, the offset that stands for default data.
    std::vector<uint8_t> bytes = std::vector<uint8_t>(16, 0xEE);
    std::vector<std::pair<uint32_t, int64_t>> offsets;

    // Appends one record by copying the bytes so far into a fresh stream and letting the section
    // save itself behind them. The offset is read after SaveSection because saving is what sets
    // it. A failed save returns from Add alone and not from the test, and leaves bytes and offsets
    // as they were.
    void Add(Ground& source, GSECTION* section)
    {
        auto out = std::make_unique<CXStreamDynamicBuffer>();
        out->Write(bytes.data(), bytes.size());
        ASSERT_TRUE(section->SaveSection(*out));
        offsets.emplace_back(section->Cell(), section->RecordOffset());
        bytes = StreamBytes(*out);
        (void)source;
    }
};

TEST_F(GroundTest, ANewGroundHasOneClassicSectionAtTheOrigin)
{
    EXPECT_TRUE(ground.InitEmpty());
    EXPECT_EQ(ground.CountSections(), 1);
    GSECTION* s = ground.FindSection(WorldCoordinate(0, 0, 5.0f, 5.0f, 0.0f), true);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetTypeTag(), GSECTION::kTagClassic);
    // Key 0 is the cell InitEmpty has just filled. A second section for it is refused with null,
    // and the count stays at one.
    EXPECT_EQ(ground.AddSection(0, GSECTION::kTagClassic), nullptr);
    EXPECT_EQ(ground.CountSections(), 1);
    EXPECT_EQ(ground.HashBucketCount(), 29u);
    EXPECT_EQ(ground.GetHeightAt(WorldCoordinate(0, 0, 5.0f, 5.0f, 0.0f)), 0.0f);
    EXPECT_FALSE(ground.IncompleteData());
    // Cell (4, 4) has no section, so the answer is the z of the coordinate passed in, 17, and the
    // ground notes that data was missing. GetHeightAtZ answers with its second argument, -2, in
    // the same case.
    EXPECT_EQ(ground.GetHeightAt(WorldCoordinate(4, 4, 5.0f, 5.0f, 17.0f)), 17.0f);
    EXPECT_TRUE(ground.IncompleteData());
    EXPECT_EQ(ground.GetHeightAtZ(WorldCoordinate(4, 4, 5.0f, 5.0f, 17.0f), -2.0f), -2.0f);
}

TEST_F(GroundTest, HeightsAcrossCellsComeFromTheRightSection)
{
    GSECTION* a = ground.AddSection(PackedCellKey(-1, 0), GSECTION::kTagClassic);
    GSECTION* b = ground.AddSection(PackedCellKey(0, 0), GSECTION::kTagClassic);
    ASSERT_TRUE(a && b);
    {
        // A cell is 720 m wide, so x = -30 in cell 0 is the same place as x = 690 in cell -1. The
        // height set here must therefore be found under both spellings below.
        GroundVertexAccessorRef v = ground.GetVertexAccessorAt(WorldCoordinate(0, 0, -30.0f, 100.0f, 0.0f));
        ASSERT_TRUE(v);
        EXPECT_EQ(v->GetSection(), a); // an inner vertex of cell -1 beats a border vertex
        v->SetHeight(9.0f);
    }
    EXPECT_EQ(ground.GetHeightAt(WorldCoordinate(-1, 0, 690.0f, 100.0f, 0.0f)), 9.0f);
    EXPECT_EQ(ground.GetHeightAt(WorldCoordinate(0, 0, -30.0f, 100.0f, 0.0f)), 9.0f);
    WorldBox box;
    ASSERT_TRUE(ground.GetBounds(box));
    // Two cells side by side span 1440 m; the box reaches one metre further, 720 + 721 = 1441.
    EXPECT_FLOAT_EQ(box.maxX - box.minX, 720.0f + 721.0f);
    EXPECT_EQ(ground.FindNearestSection(WorldCoordinate(0, 0, -100.0f, 0.0f, 0.0f), true), a);
    // The box is 20 m square around (690, 100), the vertex raised to 9, so the result is that
    // height and not the -1 passed as the starting value.
    EXPECT_EQ(ground.GetMaximumHeightInBox([&] {
        WorldBox q;
        WorldCoordinate lo(-1, 0, 680.0f, 90.0f, 0.0f), hi(-1, 0, 700.0f, 110.0f, 0.0f);
        q.InitSpanning(lo, hi);
        return q;
    }(), -1.0f), 9.0f);
    // x goes down to a multiple of ten, 15.5 to 10, while z stays as it was.
    const WorldCoordinate snapped = Ground::SnapDown10(WorldCoordinate(0, 0, 15.5f, -0.5f, 3.0f));
    EXPECT_EQ(snapped.x, 10.0f);
    EXPECT_EQ(snapped.z, 3.0f);
}

// A hint remembers the section last found and knows nothing of its deletion. The lookups after
// DeleteSection and Clear pass the same hint again, so a ground that took it at its word would
// return a pointer to a deleted section instead of null.
TEST_F(GroundTest, HintsAreDroppedWhenSectionsGo)
{
    GSECTION* a = ground.AddSection(0, GSECTION::kTagClassic);
    GroundSectionHint hint;
    EXPECT_EQ(ground.FindSection(WorldCoordinate(0, 0, 1, 1, 0), true, &hint), a);
    EXPECT_EQ(hint.section, a);
    ground.DeleteSection(a);
    EXPECT_EQ(ground.FindSection(WorldCoordinate(0, 0, 1, 1, 0), true, &hint), nullptr);
    GSECTION* b = ground.AddSection(0, GSECTION::kTagClassic);
    EXPECT_EQ(ground.FindSection(WorldCoordinate(0, 0, 1, 1, 0), true, &hint), b);
    ground.Clear();
    EXPECT_EQ(ground.FindSection(WorldCoordinate(0, 0, 1, 1, 0), true, &hint), nullptr);
    EXPECT_EQ(ground.CountSections(), 0);
}

// Every listener is told of a section DeleteSection removes, once, with the
// section gone from the list but not yet deleted; none tells nobody. A listener removed (by itself while told, or by its
// owner) hears no more; a new one replaces its owner's.
TEST_F(GroundTest, SectionListenersAreToldOfEachSectionThatGoesBeforeItIsDeleted)
{
    GSECTION* a = ground.AddSection(PackedCellKey(1, 2), GSECTION::kTagClassic);
    GSECTION* b = ground.AddSection(PackedCellKey(3, 4), GSECTION::kTagClassic);
    GSECTION* c = ground.AddSection(PackedCellKey(5, 6), GSECTION::kTagClassic);
    ASSERT_TRUE(a && b && c);
    std::vector<std::string> told;
    int owners[3] = {};
    const auto record = [&](const char* who) {
        // who is captured by value because it is a parameter of record, which has returned by the
        // time the listener runs. The rest are references to the test's own objects, which live
        // until its end.
        return [&, who](GSECTION& s) {
            told.push_back(std::string(who) + " " + std::to_string(s.CellX()) + "," + std::to_string(s.CellY()) +
                           (ground.FindSection(WorldCoordinate(s.CellX(), s.CellY(), 1, 1, 0), true) ? " listed"
                                                                                                     : " unlisted"));
        };
    };
    ground.AddSectionListener(&owners[0], record("first"));
    // Removes itself from inside its own call, so the ground must stand a change to its listeners
    // while it is telling them. The removal is the last statement: nothing captured is used after
    // it.
    ground.AddSectionListener(&owners[1], [&](GSECTION& s) {
        told.push_back("once " + std::to_string(s.CellX()));
        ground.RemoveSectionListener(&owners[1]);
    });
    ground.AddSectionListener(&owners[2], record("stale"));
    // Same owner key as the listener before it, so this one takes its place and "stale" never
    // appears in told.
    ground.AddSectionListener(&owners[2], record("third"));

    ground.DeleteSection(a);
    ground.DeleteSection(nullptr);
    ground.RemoveSectionListener(&owners[2]);
    ground.DeleteSection(b);
    // The first deletion reaches three listeners in the order they were added. By the second,
    // "once" has removed itself and "third" has been removed through its key, which leaves one
    // line.
    const std::vector<std::string> expected = {"first 1,2 unlisted", "once 1", "third 1,2 unlisted",
                                               "first 3,4 unlisted"};
    EXPECT_EQ(told, expected);
    EXPECT_EQ(ground.CountSections(), 1);
    ground.RemoveSectionListener(&owners[0]);
    ground.DeleteSection(c);
    EXPECT_EQ(told.size(), expected.size());
}

TEST_F(GroundTest, IsLoadedRefusesWideRectanglesOnceWithAWarning)
{
    ground.InitEmpty();
    LogCapture log;
    // A section is 36 grid cells wide. Columns 0 to 360 touch sections 0 to 10, eleven of them;
    // rows -324 to 10 in the tall rectangle touch sections -9 to 0, ten. Both exceed the nine that
    // the square below still has.
    GridRect wide{false, 0, 36 * 10, 0, 10};
    EXPECT_FALSE(ground.IsLoaded(wide));
    EXPECT_FALSE(ground.IsLoaded(wide));
    GridRect tall{false, 0, 10, -36 * 9, 10};
    EXPECT_FALSE(ground.IsLoaded(tall));
    // The only test that asks for too much: one line for the process.
    EXPECT_EQ(log.Count("Ground::IsLoaded> request has excessive dimensions. not loading."), 1u);

    // Nine by nine is visited; the first unloaded section is requested.
    GridRect square{false, -36 * 4, 36 * 4 + 35, -36 * 4, 36 * 4 + 35};
    EXPECT_FALSE(ground.IsLoaded(square));
    // InitEmpty made a single section. The other cells of the square have none and do not count as
    // unloaded, which is why the second call can answer true.
    GSECTION* s = ground.GetSectionByIndex(0);
    EXPECT_TRUE(s->IsLoaded()); // no worker: the request loaded it at once
    EXPECT_TRUE(ground.IsLoaded(square));
}

TEST_F(GroundTest, SectionsLoadLazilyFromTheKeptOpenFile)
{
    GroundWorkerHost sourceHost;
    Ground source(sourceHost);
    Records file;
    for (int16_t cx = 0; cx < 3; ++cx) {
        GSECTION* s = source.AddSection(PackedCellKey(cx, 0), GSECTION::kTagClassic);
        s->LoadNow();
        GroundVertexAccessorRef v = s->GetVertexAccessor(100.0f, 100.0f);
        // The heights are 10, 20 and 30 by cell, so a read that took another cell's record would
        // show at once.
        v->SetHeight(float(cx + 1) * 10.0f);
        v.reset();
        file.Add(source, s);
    }
    for (const auto& [cell, offset] : file.offsets) {
        GSECTION* s = ground.AddSection(cell, GSECTION::kTagClassic);
        s->SetRecordOffset(offset);
    }
    // Without a stream a section with a record stays unloaded.
    EXPECT_EQ(ground.GetHeightAt(WorldCoordinate(1, 0, 100.0f, 100.0f, 0.0f)), 0.0f);
    EXPECT_TRUE(ground.IncompleteData());
    EXPECT_EQ(ground.LoadedSetSize(), 0u);

    ground.SetFileStream(StreamOf(file.bytes));
    // Clears what the query without a stream left behind, so that the check after the next two
    // reads speaks for them alone.
    ground.ClearIncompleteData();
    EXPECT_EQ(ground.GetHeightAt(WorldCoordinate(1, 0, 100.0f, 100.0f, 0.0f)), 20.0f);
    EXPECT_EQ(ground.GetHeightAt(WorldCoordinate(2, 0, 100.0f, 100.0f, 0.0f)), 30.0f);
    EXPECT_FALSE(ground.IncompleteData());
    // Cell 0 has not been asked for, so two of the three sections are loaded.
    EXPECT_EQ(ground.LoadedSetSize(), 2u);
    GSECTION* s = ground.FindSection(WorldCoordinate(1, 0, 0, 0, 0), false);
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(s->IsModified());
    // What was read saves to the same bytes as its source wrote.
    CXStreamDynamicBuffer out;
    ASSERT_TRUE(s->SaveSection(out));
    const auto& [cell1, offset1] = file.offsets[1];
    const auto& [cell2, offset2] = file.offsets[2];
    (void)cell1;
    (void)cell2;
    const std::vector<uint8_t> written = StreamBytes(out);
    // Records lie back to back, so the record of cell 1 ends where that of cell 2 begins.
    EXPECT_EQ(written, std::vector<uint8_t>(file.bytes.begin() + offset1, file.bytes.begin() + offset2));
}

TEST_F(GroundTest, ARecordOffsetOutsideTheFileIsRefused)
{
    GSECTION* s = ground.AddSection(0, GSECTION::kTagClassic);
    // 1 << 20 is 1048576, far past the end of the 64-byte stream. The load gives up with a log
    // line, and the section stays unloaded.
    s->SetRecordOffset(1 << 20);
    ground.SetFileStream(StreamOf(std::vector<uint8_t>(64, 0)));
    LogCapture log;
    s->LoadNow();
    EXPECT_FALSE(s->IsLoaded());
    EXPECT_EQ(log.Count("GroundSectionClassic::ReadRecord> Record offset 1048576 of cell (0, 0) lies outside the file"), 1u);
}

TEST_F(GroundTest, OnlyTheIdlestUnmodifiedSectionIsUnloaded)
{
    GSECTION* a = ground.AddSection(0, GSECTION::kTagClassic);
    GSECTION* b = ground.AddSection(PackedCellKey(1, 0), GSECTION::kTagClassic);
    GSECTION* c = ground.AddSection(PackedCellKey(2, 0), GSECTION::kTagClassic);
    for (GSECTION* s : {a, b, c})
        s->LoadNow();
    // Fresh sections are modified; unmodify two of them through a reload.
    CXStreamDynamicBuffer out;
    ASSERT_TRUE(a->SaveSection(out));
    for (GSECTION* s : {a, b}) {
        auto in = StreamOf(StreamBytes(out));
        ASSERT_TRUE(s->LoadSectionFromStream(*in, 14));
    }
    // Loading from a stream marks the data modified; reading a kept file does not.
    EXPECT_TRUE(a->IsModified());
    a->Unload();
    b->Unload();
    const std::vector<uint8_t> bytes = StreamBytes(out);
    ground.SetFileStream(StreamOf(bytes));
    a->SetRecordOffset(0); // default data: modified
    b->SetRecordOffset(0);
    // Read both from the kept file at offset 0 of another file with a header.
    std::vector<uint8_t> withHeader(8, 0);
    // Eight bytes in front move the record from 0 to 8. At offset 0 the sections would get default
    // data, which counts as modified and is not unloaded.
    withHeader.insert(withHeader.end(), bytes.begin(), bytes.end());
    ground.SetFileStream(StreamOf(withHeader));
    a->SetRecordOffset(8);
    b->SetRecordOffset(8);
    a->LoadNow();
    b->LoadNow();
    ASSERT_FALSE(a->IsModified());
    ASSERT_FALSE(b->IsModified());

    ground.UpdateLoadedSections(30.0f);
    // a and b age by the same calls, so b is given five seconds more to make it the idler one: 30
    // + 5 + 31 against 30 + 31.
    b->SetIdleTime(b->IdleTime() + 5.0f);
    ground.UpdateLoadedSections(31.0f);
    EXPECT_EQ(host.PendingWorldCalls(), 1u); // b: 66 s; a: 61 s; c is modified
    EXPECT_TRUE(b->IsUnloadPending());
    EXPECT_FALSE(a->IsUnloadPending());
    // UpdateLoadedSections only queued the unload with the host and marked b as pending; running
    // the queue is what takes its data away.
    host.RunWorldCalls();
    EXPECT_FALSE(b->IsLoaded());
    EXPECT_TRUE(a->IsLoaded());
    EXPECT_TRUE(c->IsLoaded());

    // a is idle and unmodified, so only the suspension holds it back here, and only its being
    // shown holds it back in the second round. b is already gone and c is modified.
    host.SetLoadingSuspended(true);
    ground.UpdateLoadedSections(100.0f);
    EXPECT_EQ(host.PendingWorldCalls(), 0u);
    host.SetLoadingSuspended(false);
    a->SetShown(true);
    ground.UpdateLoadedSections(100.0f);
    EXPECT_EQ(host.PendingWorldCalls(), 0u);
}

TEST_F(GroundTest, EnsureSectionTypeKeepsASectionOfTheKindAsked)
{
    GSECTION* a = ground.AddSection(0, GSECTION::kTagClassic);
    // Asking for the kind a cell already has returns the same section, so pointers to it stay
    // good. A cell without a section, as (1, 0) below, gets a new one.
    EXPECT_EQ(ground.EnsureSectionType(0, GSECTION::kTagClassic), a);
    GSECTION* q = ground.AddSection(PackedCellKey(3, 3), GSECTION::kTagQuad);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->GetTypeTag(), GSECTION::kTagQuad);
    EXPECT_EQ(ground.EnsureSectionType(PackedCellKey(3, 3), GSECTION::kTagQuad), q);
    ground.DeleteSection(q);
    GSECTION* b = ground.EnsureSectionType(PackedCellKey(1, 0), GSECTION::kTagClassic);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(ground.CountSections(), 2);
}

class GroundWorkerTest : public ::testing::Test
{
protected:
    // The worker exists before the test body builds its grounds and goes after the body has
    // destroyed them.
    void SetUp() override { m_worker = HolvarWorker::CreateSingleton(); }
    void TearDown() override { HolvarWorker::DestroySingleton(); }
    HolvarWorker* m_worker = nullptr;
};

TEST_F(GroundWorkerTest, QueriesRunBesideBackgroundLoads)
{
    GroundWorkerHost sourceHost;
    Ground source(sourceHost);
    Records file;
    constexpr int kSide = 4;
    for (int16_t cy = 0; cy < kSide; ++cy) {
        for (int16_t cx = 0; cx < kSide; ++cx) {
            GSECTION* s = source.AddSection(PackedCellKey(cx, cy), GSECTION::kTagClassic);
            s->LoadNow();
            GroundVertexAccessorRef v = s->GetVertexAccessor(360.0f, 360.0f);
            // The height is the cell's number, row times four plus column, so each of the sixteen
            // sections answers with its own value.
            v->SetHeight(float(cy * kSide + cx));
            v.reset();
            file.Add(source, s);
        }
    }
    {
        GroundWorkerHost host;
        Ground ground(host);
        for (const auto& [cell, offset] : file.offsets)
            ground.AddSection(cell, GSECTION::kTagClassic)->SetRecordOffset(offset);
        ground.SetFileStream(StreamOf(file.bytes));

        std::atomic<int> wrong{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t) {
            threads.emplace_back([&, t] {
                // One hint for each thread: a lookup writes to it, so sharing one would be a data
                // race.
                GroundSectionHint hint;
                for (int i = 0; i < 200; ++i) {
                    // Sixteen steps in a row visit the sixteen cells, and t makes the threads
                    // start at different ones. For t = 1 and i = 6, cx = 7 % 4 = 3 and cy = (1 +
                    // 1) % 4 = 2, so the height expected is 2 * 4 + 3 = 11.
                    const int cx = (i + t) % kSide;
                    const int cy = (i / kSide + t) % kSide;
                    // The z passed in is 0, the answer for a section that is not loaded. That is
                    // right for cell (0, 0) alone, so a query that did not wait for its data would
                    // be counted as wrong elsewhere.
                    const float h = ground.GetHeightAt(WorldCoordinate(int16_t(cx), int16_t(cy), 360.0f, 360.0f, 0.0f), &hint);
                    if (h != float(cy * kSide + cx))
                        wrong.fetch_add(1);
                    if (i % 50 == 0) {
                        GridRect r{false, 0, 36 * kSide - 1, 0, 36 * kSide - 1};
                        ground.IsLoaded(r);
                    }
                }
            });
        }
        // Runs on the main thread while the others query, so the same section may be wanted by a
        // query, by IsLoaded and by this request at once.
        for (int i = 0; i < kSide * kSide; ++i)
            ground.GetSectionByIndex(uint32_t(i))->RequestLoad();
        for (auto& th : threads)
            th.join();
        EXPECT_EQ(wrong.load(), 0);
        // Sixteen, however many requests each section had: a section enters the loaded set once.
        EXPECT_EQ(ground.LoadedSetSize(), size_t(kSide * kSide));
    }
}

} // namespace
