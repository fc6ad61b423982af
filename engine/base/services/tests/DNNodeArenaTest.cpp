#include "datanode/DNNodeArena.h"

#include "memory/CXSafePointer.h"
#include "tasks/CXMessage.h"
#include "tasks/CXMessagePipe.h"
#include "datanode/DNMemoryDataValue.h"
#include "datanode/DNMemoryValue.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

class NameRecorder : public CXMessageTarget
{
public:
    void HandleMessage(CXResult& result, const CXMessage& message) override
    {
        names.emplace_back(message.Name().View());
        result = CXResultOK;
    }
    std::vector<std::string> names;
};

DNData Text(const std::string& text)
{
    return DNData::FromBytes(text.data(), text.size(), DNKindString);
}

// n entries {"k<i>": i} made in the arena.
std::vector<DNMemoryValue::Entry> Entries(DNNodeArena& arena, uint64_t n)
{
    std::vector<DNMemoryValue::Entry> entries;
    for (uint64_t i = 0; i < n; ++i)
        entries.push_back({arena.MakeData(Text("k" + std::to_string(i))), arena.MakeData(DNData::FromInt(int32_t(i)))});
    return entries;
}

TEST(DNNodeArenaTest, FoldersGetTheCapacityTheirAppendsWouldGive)
{
    const uint64_t counts[] = {0, 1, 3, 4, 5, 32, 33, 36, 37, 255, 256, 257, 600, 5000};
    for (uint64_t n : counts) {
        SCOPED_TRACE(n);
        DNMemoryValue appended;
        for (uint64_t i = 0; i < n; ++i)
            appended.AppendEntry(DNValueHandle(), DNValueHandle());
        EXPECT_EQ(DNMemoryValue::CapacityAfter(n), appended.Capacity());

        DNNodeArena arena;
        std::vector<DNMemoryValue::Entry> entries = Entries(arena, n);
        DNValueHandle folder = arena.MakeFolder(entries.data(), n);
        auto* memory = dynamic_cast<DNMemoryValue*>(folder.Get());
        ASSERT_NE(memory, nullptr);
        EXPECT_EQ(memory->Capacity(), appended.Capacity());
        ASSERT_EQ(folder->Count(), n);
        for (uint64_t i = 0; i < n; ++i) {
            EXPECT_EQ(entries[i].key.Get(), nullptr); // moved into the folder
            EXPECT_EQ(memory->ValueNodeAt(i)->GetInt(-1), int32_t(i));
        }
        // It grows past its capacity as an appended folder does.
        for (uint64_t i = n; i < n + 40; ++i) {
            folder->Append()->SetValueData(DNData::FromInt(int32_t(i)));
            appended.AppendEntry(DNValueHandle(), DNValueHandle());
            EXPECT_EQ(memory->Capacity(), appended.Capacity());
        }
        EXPECT_EQ(memory->ValueNodeAt(n + 39)->GetInt(-1), int32_t(n + 39));
        if (n) {
            EXPECT_EQ(memory->ValueNodeAt(n - 1)->GetInt(-1), int32_t(n - 1));
        }
    }
}

TEST(DNNodeArenaTest, NodesAreOrdinaryCountedWatchedAndHeard)
{
    DNNodeArena arena;
    std::vector<DNMemoryValue::Entry> entries = Entries(arena, 3);
    DNValueHandle folder = arena.MakeFolder(entries.data(), entries.size());
    EXPECT_EQ(folder->GetKind(), DNKindFolder);
    EXPECT_EQ(folder->ReferenceCount(), 1u);

    DNValueHandle one = folder->Find(DNData::FromText("k1"))->GetValue();
    ASSERT_NE(dynamic_cast<DNMemoryDataValue*>(one.Get()), nullptr);
    EXPECT_EQ(one->ReferenceCount(), 2u);
    EXPECT_EQ(one->GetInt(0), 1);
    EXPECT_EQ(one->SetData(DNData::FromText("changed")), CXResultOK);
    EXPECT_STREQ(folder->At(1)->GetValue()->GetString().Text(), "changed");
    EXPECT_EQ(one->GetMetaData()->Count(), 1u);

    // Listeners hear changes; safe pointers are cleared when a node dies.
    NameRecorder recorder;
    {
        CXMessagePipe pipe(&recorder, folder.Get());
        folder->Remove(folder->At(0));
        folder->Append();
    }
    EXPECT_EQ(recorder.names, (std::vector<std::string>{"DNValue::removeChild", "DNValue::addChild"}));
    EXPECT_EQ(folder->Count(), 3u);

    CXSafePointer<DNValue> watched(one.Get());
    CXSafePointer<DNValue> watchedFolder(folder.Get());
    folder->Remove(folder->Find(DNData::FromText("k1")));
    EXPECT_EQ(watched.Get(), one.Get()); // still held here
    one.Reset();
    EXPECT_EQ(watched.Get(), nullptr);
    EXPECT_EQ(watchedFolder.Get(), folder.Get());
    folder.Reset();
    EXPECT_EQ(watchedFolder.Get(), nullptr);
}

TEST(DNNodeArenaTest, ABlockIsGivenBackWithItsLastPieceOnceTheArenaLeftIt)
{
    const uint64_t before = DNNodeArena::LiveBlocks();
    DNValueHandle first;
    DNValueHandle last;
    DNValueHandle subtree;
    {
        DNNodeArena arena;
        // Enough nodes for several blocks.
        std::vector<DNMemoryValue::Entry> entries = Entries(arena, 3000);
        first = entries.front().value;
        last = entries.back().value;
        std::vector<DNMemoryValue::Entry> inner = Entries(arena, 10);
        subtree = arena.MakeFolder(inner.data(), inner.size());
        DNValueHandle folder = arena.MakeFolder(entries.data(), entries.size());
        EXPECT_GT(DNNodeArena::LiveBlocks(), before + 2);
        // Freeing a folder while the arena still makes nodes in its block keeps the block.
        folder.Reset();
        EXPECT_GE(DNNodeArena::LiveBlocks(), before + 1);
    }
    // Only the blocks of the nodes still held are left: the first one's, and
    // the last one's with the subtree (which may spill into one more).
    const uint64_t held = DNNodeArena::LiveBlocks() - before;
    EXPECT_GE(held, 2u);
    EXPECT_LE(held, 3u);
    EXPECT_EQ(first->GetInt(-1), 0);
    first.Reset();
    EXPECT_EQ(DNNodeArena::LiveBlocks(), before + held - 1);
    // A subtree freed on its own.
    EXPECT_EQ(subtree->Count(), 10u);
    subtree.Reset();
    EXPECT_EQ(last->GetInt(-1), 2999);
    last.Reset();
    EXPECT_EQ(DNNodeArena::LiveBlocks(), before);

    // An arena that made nothing holds nothing.
    {
        DNNodeArena idle;
    }
    EXPECT_EQ(DNNodeArena::LiveBlocks(), before);
}

TEST(DNNodeArenaTest, NodesMayBeFreedOnOtherThreads)
{
    const uint64_t before = DNNodeArena::LiveBlocks();
    std::vector<DNValueHandle> halves[2];
    {
        DNNodeArena arena;
        for (int i = 0; i < 4000; ++i)
            halves[i % 2].push_back(arena.MakeData(DNData::FromInt(i)));
    }
    std::thread a([&] { halves[0].clear(); });
    std::thread b([&] { halves[1].clear(); });
    a.join();
    b.join();
    EXPECT_EQ(DNNodeArena::LiveBlocks(), before);
}

} // namespace
