/*
 * Checks that nodes and folders built in a DNNodeArena behave like nodes made one by one, and that
 * their memory is given back block by block. Entries and ReadLikeTree build key and value handles,
 * MakeFolder moves them into a folder, and the tests then read, change, share and release the
 * result. The block tests take LiveBlocks as a baseline before an arena exists and compare against
 * it later. They reach that baseline again once the arena is gone and the last handle to its nodes
 * is dropped.
 */
#include "datanode/DNNodeArena.h"

#include "memory/CXSafePointer.h"
#include "tasks/CXMessage.h"
#include "tasks/CXMessagePipe.h"
#include "text/CXStringArena.h"
#include "datanode/DNMemoryDataValue.h"
#include "datanode/DNMemoryValue.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// Keeps message names in the order they arrive. Each name is copied into a std::string, so the
// list can be compared after the messages are gone.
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
    // Value i equals its index, so a test can recognise an entry after it has moved: n = 3 gives
    // k0: 0, k1: 1, k2: 2. Until MakeFolder takes them, these handles keep the nodes alive.
    for (uint64_t i = 0; i < n; ++i)
        entries.push_back({arena.MakeData(Text("k" + std::to_string(i))), arena.MakeData(DNData::FromInt(int32_t(i)))});
    return entries;
}

TEST(DNNodeArenaTest, FoldersGetTheCapacityTheirAppendsWouldGive)
{
    // Neighbours such as 32 and 33, or 255, 256 and 257, show a capacity that is off by a single
    // step. The 0 covers a folder made from no entries, where entries.data() may be null.
    const uint64_t counts[] = {0, 1, 3, 4, 5, 32, 33, 36, 37, 255, 256, 257, 600, 5000};
    for (uint64_t n : counts) {
        SCOPED_TRACE(n);
        // The reference folder grows one append at a time. Empty handles are enough, since the
        // comparison is about the entry count and not the contents.
        DNMemoryValue appended;
        for (uint64_t i = 0; i < n; ++i)
            appended.AppendEntry(DNValueHandle(), DNValueHandle());
        EXPECT_EQ(DNMemoryValue::CapacityAfter(n), appended.Capacity());

        DNNodeArena arena;
        std::vector<DNMemoryValue::Entry> entries = Entries(arena, n);
        DNValueHandle folder = arena.MakeFolder(entries.data(), n);
        // Capacity and ValueNodeAt are reached through DNMemoryValue, so the cast also proves the
        // concrete type. The ASSERT leaves the test before a null pointer could be used below.
        auto* memory = dynamic_cast<DNMemoryValue*>(folder.Get());
        ASSERT_NE(memory, nullptr);
        EXPECT_EQ(memory->Capacity(), appended.Capacity());
        ASSERT_EQ(folder->Count(), n);
        for (uint64_t i = 0; i < n; ++i) {
            // The vector keeps its n elements, but their handles are null now, so the values have
            // to be read through the folder.
            EXPECT_EQ(entries[i].key.Get(), nullptr); // moved into the folder
            EXPECT_EQ(memory->ValueNodeAt(i)->GetInt(-1), int32_t(i));
        }
        // It grows past its capacity as an appended folder does.
        for (uint64_t i = n; i < n + 40; ++i) {
            // Both folders get 40 more entries in step, and the capacities are compared after each
            // one, so a different growth rule shows at the first append where it matters.
            folder->Append()->SetValueData(DNData::FromInt(int32_t(i)));
            appended.AppendEntry(DNValueHandle(), DNValueHandle());
            EXPECT_EQ(memory->Capacity(), appended.Capacity());
        }
        EXPECT_EQ(memory->ValueNodeAt(n + 39)->GetInt(-1), int32_t(n + 39));
        // n is unsigned, so n - 1 would wrap to a huge index for the empty folder. For the others
        // this shows that the last original entry survived the growth.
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
    // The returned handle is the one counted reference. The arena adds none of its own, so handles
    // alone decide how long a node lives.
    EXPECT_EQ(folder->ReferenceCount(), 1u);

    DNValueHandle one = folder->Find(DNData::FromText("k1"))->GetValue();
    ASSERT_NE(dynamic_cast<DNMemoryDataValue*>(one.Get()), nullptr);
    // One reference belongs to the folder and one to this handle.
    EXPECT_EQ(one->ReferenceCount(), 2u);
    EXPECT_EQ(one->GetInt(0), 1);
    EXPECT_EQ(one->SetData(DNData::FromText("changed")), CXResultOK);
    // SetData changed the node in place: the folder reads the new text through its own reference
    // to the same node.
    EXPECT_STREQ(folder->At(1)->GetValue()->GetString().Text(), "changed");
    EXPECT_EQ(one->GetMetaData()->Count(), 1u);

    // Listeners hear changes; safe pointers are cleared when a node dies.
    NameRecorder recorder;
    {
        // The pipe is given plain pointers to the recorder and the folder, so both are declared
        // outside this scope and outlive it.
        CXMessagePipe pipe(&recorder, folder.Get());
        folder->Remove(folder->At(0));
        folder->Append();
    }
    EXPECT_EQ(recorder.names, (std::vector<std::string>{"DNValue::removeChild", "DNValue::addChild"}));
    // Three entries, less k0, plus one appended without key or value.
    EXPECT_EQ(folder->Count(), 3u);

    // Safe pointers do not keep a node alive. Remove drops the folder's reference to k1 and
    // one.Reset() the last one, and from then on watched reads null. The folder's own pointer
    // stays set until its handle goes too.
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
    // The counter is static and may include blocks from elsewhere, so the checks below use
    // differences from this value.
    const uint64_t before = DNNodeArena::LiveBlocks();
    DNValueHandle first;
    DNValueHandle last;
    DNValueHandle subtree;
    {
        DNNodeArena arena;
        // Enough nodes for several blocks.
        std::vector<DNMemoryValue::Entry> entries = Entries(arena, 3000);
        // These copies add a reference to the first and last value, which lets them outlive the
        // folder that takes over the entries.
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
    // Exactly one block goes with this handle, so the first value shares no block with the last
    // value or the subtree.
    EXPECT_EQ(DNNodeArena::LiveBlocks(), before + held - 1);
    // A subtree freed on its own.
    EXPECT_EQ(subtree->Count(), 10u);
    subtree.Reset();
    // The last value may share a block with the subtree just freed, and it must still read
    // correctly.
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
    // Even and odd numbers go to different halves, so nodes made one after the other are released
    // by different threads, and both threads give back pieces of the same blocks.
    std::vector<DNValueHandle> halves[2];
    {
        DNNodeArena arena;
        for (int i = 0; i < 4000; ++i)
            halves[i % 2].push_back(arena.MakeData(DNData::FromInt(i)));
    }
    std::thread a([&] { halves[0].clear(); });
    std::thread b([&] { halves[1].clear(); });
    // Both joins must come before the count is read, or a block could still be waiting for its
    // last piece.
    a.join();
    b.join();
    EXPECT_EQ(DNNodeArena::LiveBlocks(), before);
}

// A tree as the readers make it: texts from a string arena, nodes from a node
// arena, folders of folders. Entry i of the top folder is {"k<i>": folder of
// {"name": "text <i>", "n": "<i>"}}.
DNValueHandle ReadLikeTree(DNNodeArena& nodes, CXStringArena& texts, int count)
{
    std::vector<DNMemoryValue::Entry> top;
    for (int i = 0; i < count; ++i) {
        // These strings end with each pass while the tree is read much later, so the string arena
        // has to hold its own copy of the characters.
        const std::string text = "text " + std::to_string(i);
        const std::string number = std::to_string(i);
        std::vector<DNMemoryValue::Entry> inner;
        // The order is relied on by index in the test below: value 0 is the "name" text and value
        // 1 the "n" text.
        inner.push_back({nodes.MakeData(DNData(texts.Make("name", 4), DNKindString)),
                         nodes.MakeData(DNData(texts.Make(text.data(), text.size()), DNKindString))});
        inner.push_back({nodes.MakeData(DNData(texts.Make("n", 1), DNKindString)),
                         nodes.MakeData(DNData(texts.Make(number.data(), number.size()), DNKindString))});
        const std::string key = "k" + std::to_string(i);
        top.push_back({nodes.MakeData(DNData(texts.Make(key.data(), key.size()), DNKindString)),
                       nodes.MakeFolder(inner.data(), inner.size())});
    }
    return nodes.MakeFolder(top.data(), top.size());
}

TEST(DNNodeArenaTest, FreeingATreeKeepsWhatOthersStillHold)
{
    // Which parts outlive the tree: none, single nodes, texts, whole subtrees,
    // or a mix; on this thread or another.
    struct Case
    {
        const char* name;
        bool holdNodes;
        bool holdTexts;
        // Holding an inner folder also keeps its keys, values and their texts alive.
        bool holdFolders;
        // Chooses the thread that drops the tree. The held parts are released on the test's own
        // thread in either case.
        bool otherThread;
    };
    const Case cases[] = {
        {"nothing held", false, false, false, false},
        {"nodes held", true, false, false, false},
        {"texts held", false, true, false, false},
        {"subtrees held", false, false, true, false},
        {"all held", true, true, true, false},
        {"all held, freed on another thread", true, true, true, true},
    };
    constexpr int kCount = 3000; // several blocks of each kind
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint64_t nodeBlocks = DNNodeArena::LiveBlocks();
        const uint64_t textBlocks = CXStringArena::LiveBlocks();
        // Declared outside the arenas' scope, so the tree is read and freed after both arenas are
        // gone.
        DNValueHandle tree;
        {
            DNNodeArena nodes;
            CXStringArena texts;
            tree = ReadLikeTree(nodes, texts, kCount);
        }
        // These plain pointers add no reference and are valid only until the tree is reset.
        auto* top = static_cast<DNMemoryValue*>(tree.Get());
        std::vector<DNValueHandle> nodesHeld;
        std::vector<DNData> textsHeld;
        std::vector<DNValueHandle> foldersHeld;
        std::vector<CXSafePointer<DNValue>> watchedFreed;
        // Item k of a held list comes from entry k * 7, so item 3 must read "text 21" or "21". The
        // entries between are freed around the held ones.
        for (int i = 0; i < kCount; i += 7) {
            auto* inner = static_cast<DNMemoryValue*>(top->ValueNodeAt(uint64_t(i)));
            if (c.holdNodes)
                nodesHeld.push_back(DNValueHandle::Share(inner->ValueNodeAt(1)));
            if (c.holdTexts)
                textsHeld.push_back(inner->ValueNodeAt(0)->GetData());
            if (c.holdFolders)
                foldersHeld.push_back(DNValueHandle::Share(inner));
            // Watches the "n" value only when nothing will hold it. Held texts do not matter here,
            // as they share a text and not the node that carried it.
            if (!c.holdNodes && !c.holdFolders)
                watchedFreed.emplace_back(inner->ValueNodeAt(1));
        }
        if (c.otherThread) {
            std::thread freeing([&] { tree.Reset(); });
            freeing.join();
        } else {
            tree.Reset();
        }
        for (const CXSafePointer<DNValue>& watched : watchedFreed)
            EXPECT_EQ(watched.Get(), nullptr);
        // Nodes and folders are picked from the same entries, so with both held a node has two
        // references.
        for (size_t k = 0; k < nodesHeld.size(); ++k) {
            EXPECT_EQ(nodesHeld[k]->ReferenceCount(), c.holdFolders ? 2u : 1u); // and its held folder
            EXPECT_EQ(nodesHeld[k]->GetString().View(), std::to_string(k * 7));
        }
        for (size_t k = 0; k < textsHeld.size(); ++k)
            EXPECT_EQ(textsHeld[k].Bytes().View(), "text " + std::to_string(k * 7));
        for (size_t k = 0; k < foldersHeld.size(); ++k) {
            ASSERT_EQ(foldersHeld[k]->Count(), 2u);
            EXPECT_EQ(foldersHeld[k]->Find(DNData::FromText("name"))->GetValue()->GetString().View(),
                      "text " + std::to_string(k * 7));
        }
        // The blocks of what is held stay; the rest are given back.
        if (c.holdNodes || c.holdFolders)
            EXPECT_GT(DNNodeArena::LiveBlocks(), nodeBlocks);
        else
            EXPECT_EQ(DNNodeArena::LiveBlocks(), nodeBlocks);
        // Any kind of hold keeps text blocks, because held nodes and folders still refer to their
        // texts. With texts alone held, the node blocks above are all back.
        if (c.holdNodes || c.holdTexts || c.holdFolders)
            EXPECT_GT(CXStringArena::LiveBlocks(), textBlocks);
        else
            EXPECT_EQ(CXStringArena::LiveBlocks(), textBlocks);
        // Whatever was held gives its blocks back with its last reference.
        nodesHeld.clear();
        textsHeld.clear();
        foldersHeld.clear();
        // watchedFreed is still in scope here, which shows that safe pointers hold no block
        // either.
        EXPECT_EQ(DNNodeArena::LiveBlocks(), nodeBlocks);
        EXPECT_EQ(CXStringArena::LiveBlocks(), textBlocks);
    }
}

} // namespace
