/*
 * Saves the nodes of one replication manager to a stream and loads that stream into a second
 * manager, whose world stands for a fresh game. The stream holds the nodes of list 1 first, which
 * must already exist when loading, and then those of list 2, which the load can create through
 * FakeWorld. Values are read back from the fake nodes, and entries that fail are found in the
 * world's loadErrors.
 */
#include "ReplicationTestSupport.h"

#include "streams/CXStreamDynamicBuffer.h"

using namespace repltest;

namespace {

std::vector<uint8_t> Bytes(CXStreamDynamicBuffer& stream)
{
    return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetSize());
}

} // namespace

// The eight zero bytes are two u32 counts, one for each list, so a reader finds both even when
// there is nothing to load.
TEST(ReplicationNodeList, AnEmptyWorldWritesTwoZeroCounts)
{
    FakeWorld world("alice");
    ReplicationManager manager(world);
    CXStreamDynamicBuffer stream;
    manager.SaveNodeList(stream, true);
    EXPECT_EQ(Bytes(stream), std::vector<uint8_t>(8, 0));
}

TEST(ReplicationNodeList, ASavedListRestoresStaticStateAndRecreatesTrains)
{
    FakeWorld savedWorld("alice");
    ReplicationManager saved(savedWorld);
    FakeNode signal({7, 1, 0});
    signal.values[1] = 0x11223344;
    FakeNode savedOnly({7, 2, 0});
    savedOnly.has[1] = false;
    savedOnly.has[11] = true;
    savedOnly.values[11] = 99;
    FakeNode silent({7, 3, 0});
    silent.has[1] = false;
    FakeNode train({5, 8, 0}, ReplicationKind::kTrain, 0);
    train.values[1] = 17;
    train.values[7] = 3;
    for (FakeNode* node : {&signal, &savedOnly, &silent})
        saved.AddNode(*node, 1);
    saved.AddNode(train, 2);

    CXStreamDynamicBuffer stream;
    saved.SaveNodeList(stream, true);
    // The length in an entry counts itself: 12 is 4 bytes of length, 4 of mode and 4 of data, and
    // the id of the next entry follows at once. No category is stored, which is why the loading
    // side gives savedOnly2 the same flags as savedOnly.
    const std::vector<uint8_t> bytes = Bytes(stream);
    // Two static entries (the silent node is left out): id, length, mode 4097, data.
    const std::vector<uint8_t> head = {2, 0, 0, 0, 7, 1, 0, 0, 0, 0, 12, 0, 0, 0, 0x01, 0x10, 0, 0,
                                       0x44, 0x33, 0x22, 0x11, 7, 2, 0, 0, 0, 0};
    ASSERT_GE(bytes.size(), head.size());
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + std::ptrdiff_t(head.size())), head);

    FakeWorld loadedWorld("alice");
    ReplicationManager loaded(loadedWorld);
    // Without this pointer a created train would not join the manager, and the FindNode check
    // below would get no train.
    loadedWorld.manager = &loaded;
    FakeNode signal2({7, 1, 0});
    FakeNode savedOnly2({7, 2, 0});
    savedOnly2.has[1] = false;
    savedOnly2.has[11] = true;
    FakeNode silent2({7, 3, 0});
    for (FakeNode* node : {&signal2, &savedOnly2, &silent2})
        loaded.AddNode(*node, 1);
    stream.Seek(0, 0);
    loaded.LoadNodeList(stream, true);
    // Ending exactly at the end shows that both lists were consumed with nothing left over.
    EXPECT_EQ(stream.GetPosition(), int64_t(bytes.size()));
    EXPECT_EQ(signal2.values[1], 0x11223344u);
    EXPECT_EQ(savedOnly2.values[11], 99u);
    ASSERT_EQ(loadedWorld.created.size(), 1u);
    EXPECT_EQ(loadedWorld.created[0]->id, (ReplicationID{5, 8, 0}));
    EXPECT_EQ(loadedWorld.created[0]->values[1], 17u);
    // This value travels in the creation record, while values[1] comes from the train's ordinary
    // state.
    EXPECT_EQ(loadedWorld.created[0]->values[7], 3u);
    EXPECT_EQ(loaded.FindNode({5, 8, 0}, 2), loadedWorld.created[0].get());
    EXPECT_TRUE(loadedWorld.loadErrors.empty());

    // Without creation records the dynamic entries are ids only.
    CXStreamDynamicBuffer idsOnly;
    saved.SaveNodeList(idsOnly, false);
    EXPECT_LT(idsOnly.GetSize(), stream.GetSize());
    idsOnly.Seek(0, 0);
    // Cleared so that the 17 below can only come from the second load. The train still exists from
    // the first load, so its id is enough to find it.
    loadedWorld.created[0]->values[1] = 0;
    loaded.LoadNodeList(idsOnly, false);
    EXPECT_EQ(loadedWorld.created[0]->values[1], 17u);
}

TEST(ReplicationNodeList, UnknownUnreadableAndRefusedEntriesAreReportedAndTheRestStillReads)
{
    FakeWorld savedWorld("alice");
    ReplicationManager saved(savedWorld);
    FakeNode missing({7, 9, 0});
    FakeNode wide({7, 2, 0});
    wide.padding = 3;
    FakeNode last({7, 4, 0});
    last.values[1] = 5;
    FakeNode refused({5, 1, 0}, ReplicationKind::kTrain, 0);
    FakeNode after({5, 2, 0}, ReplicationKind::kTrain, 0);
    after.values[1] = 6;
    // Each bad entry stands before a good one in its list, so last and after are read correctly
    // only if the reader skips to the end of the failed entry.
    for (FakeNode* node : {&missing, &wide, &last})
        saved.AddNode(*node, 1);
    saved.AddNode(refused, 2);
    saved.AddNode(after, 2);
    CXStreamDynamicBuffer stream;
    saved.SaveNodeList(stream, true);

    FakeWorld loadedWorld("alice");
    ReplicationManager loaded(loadedWorld);
    loadedWorld.manager = &loaded;
    FakeNode narrow({7, 2, 0}); // reads fewer bytes than were written
    FakeNode last2({7, 4, 0});
    loaded.AddNode(narrow, 1);
    loaded.AddNode(last2, 1);
    loadedWorld.refuseCreations = 1; // the first train refuses its creation data
    stream.Seek(0, 0);
    // For 7-2-0 the writer put 4 value bytes and 3 padding bytes, but narrow takes just 4. That
    // mismatch is reported and the 3 bytes are skipped.
    loaded.LoadNodeList(stream, true);
    EXPECT_EQ(last2.values[1], 5u);
    EXPECT_EQ(stream.GetPosition(), int64_t(stream.GetSize()));
    ASSERT_EQ(loadedWorld.loadErrors.size(), 3u);
    EXPECT_EQ(loadedWorld.loadErrors[0], "$savegame_err_unknown_node|$savegame_err_replication_node_list\r\n  7-9-0");
    EXPECT_EQ(loadedWorld.loadErrors[1],
              "$savegame_err_invalid_read|$savegame_err_replication_node_list\r\n\r\n7-2-0");
    EXPECT_EQ(loadedWorld.loadErrors[2],
              "$savegame_err_failed_create|$savegame_err_replication_node_list\r\n\r\n5-1-0");
    // The refused train was deleted again, which leaves the second one as the sole element of
    // created.
    EXPECT_EQ(loadedWorld.deletedCreations, 1);
    ASSERT_EQ(loadedWorld.created.size(), 1u);
    EXPECT_EQ(loadedWorld.created[0]->id, (ReplicationID{5, 2, 0}));
    EXPECT_EQ(loadedWorld.created[0]->values[1], 6u);
}
