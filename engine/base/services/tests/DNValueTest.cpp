/*
 * Exercises in-memory data nodes from the outside: shared null objects, folders, iterators, the
 * messages they send, and metadata. Most tests build a folder with NewFolder, change it directly
 * or through an iterator on one of its entries, and read it back by index, key or walk. Tests
 * about announcements tie a listener to one folder or iterator with a CXMessagePipe, which has to
 * exist before the change is made. Iterators hold a position and a reference to their folder, so
 * many expectations concern what happens to them when the folder changes or loses its other
 * holders.
 */
#include "datanode/DNValue.h"

#include "tasks/CXMessage.h"
#include "tasks/CXMessagePipe.h"
#include "datanode/CXMessageDNValueParam.h"
#include "datanode/DNChildMessage.h"
#include "datanode/DNIteratorRegistry.h"
#include "datanode/DNMemoryDataValue.h"
#include "datanode/DNMemoryIterator.h"
#include "datanode/DNMemoryValue.h"
#include "datanode/DNObjectPool.h"
#include "datanode/DNStdMetaData.h"
#include "datanode/DNTree.h"
#include "text/CXValueKind.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

DNValueHandle NewFolder()
{
    return DNValueHandle::Adopt(new DNMemoryValue());
}

// Copies the characters, so the result outlives the temporary CXString that callers such as
// Text(null->DebugText()) pass in.
std::string Text(const CXString& s)
{
    return std::string(s.View());
}

// Records the names of the messages it hears and what they carried.
class Recorder : public CXMessageTarget
{
public:
    // Names and subjects grow with each message heard, folders and keys only with child messages,
    // so the same index in the two pairs can mean different messages. Subjects and folders are
    // kept as raw pointers without a reference; the test must hold the objects while it compares
    // them.
    void HandleMessage(CXResult& result, const CXMessage& message) override
    {
        names.push_back(Text(message.Name()));
        subjects.push_back(message.Subject());
        // The static_cast checks nothing at run time, so the name decides whether the message may
        // be read as a DNChildMessage.
        if (message.Is("DNValue::addChild") || message.Is("DNValue::removeChild")) {
            const auto* child = static_cast<const DNChildMessage*>(&message);
            folders.push_back(child->Folder());
            // The key is read during delivery and stored as text, because after a removal the
            // iterator no longer leads to the removed entry.
            DNValueHandle key = child->Iterator()->GetKey();
            keys.push_back(Text(key->GetString()));
        }
        result = CXResultOK;
    }
    std::vector<std::string> names;
    std::vector<CXMessageTarget*> subjects;
    std::vector<DNValue*> folders;
    std::vector<std::string> keys;
};

TEST(DNValueTest, SharedNullObjectsAnswerNeutrally)
{
    DNValueHandle null = DNValue::NullValue();
    EXPECT_EQ(null.Get(), DNValue::NullValue().Get());
    EXPECT_EQ(Text(null->DebugText()), "DNValue{}");
    EXPECT_EQ(null->GetKind(), DNKindEmpty);
    EXPECT_EQ(null->Count(), 0u);
    EXPECT_TRUE(null->GetData().IsEmpty());
    // The object is shared by all who ask for the null value, so a write that took effect would
    // show up in unrelated handles.
    EXPECT_EQ(null->SetData(DNData::FromInt(1)), CXResultNotHandled);
    EXPECT_TRUE(null->Append()->IsEnd());
    // The null hands back itself instead of a null pointer, so a chain of calls can go on without
    // a check at each step.
    EXPECT_TRUE(null->CreateFolder().Get() == null.Get());
    null->SetChild(DNData::FromText("a"), DNData::FromInt(1));
    EXPECT_EQ(null->Count(), 0u);
    // Starts at 5 so that the 0 below proves the out argument is written even when the query is
    // not handled.
    int64_t word = 5;
    EXPECT_EQ(null->ReservedQuery(word), CXResultNotHandled);
    EXPECT_EQ(word, 0);

    DNIteratorHandle end = DNIterator::EndIterator();
    EXPECT_EQ(end.Get(), DNIterator::EndIterator().Get());
    EXPECT_TRUE(end->IsEnd());
    EXPECT_EQ(Text(end->DebugText()), "DNIterator{}");
    EXPECT_EQ(end->GetValue().Get(), null.Get());
    EXPECT_EQ(end->GetFolder().Get(), null.Get());
    EXPECT_EQ(DNTree::Get().Get(), null->GetTree().Get());
    EXPECT_EQ(DNTree::Get()->GetRoot().Get(), null.Get());
}

TEST(DNValueTest, DataNodeAndFolderBasics)
{
    DNValueHandle data = DNValueHandle::Adopt(new DNMemoryDataValue(DNData::FromInt(7)));
    // To code that counts or walks, a data node looks like an empty folder, so such code needs no
    // kind check first.
    EXPECT_EQ(data->Count(), 0u);
    EXPECT_TRUE(data->Begin()->IsEnd());
    EXPECT_EQ(data->GetKind(), DNKindInt);
    EXPECT_TRUE(data->GetData().Equals(DNData::FromInt(7)));
    // Setting a datum may change the node's kind: the int 7 gives way to a string here.
    EXPECT_EQ(data->SetData(DNData::FromText("x")), CXResultOK);
    EXPECT_EQ(data->GetKind(), DNKindString);

    DNValueHandle folder = NewFolder();
    EXPECT_EQ(folder->GetKind(), DNKindFolder);
    EXPECT_TRUE(folder->GetData().IsEmpty());
    folder->SetChild(DNData::FromText("a"), DNData::FromInt(1));
    folder->SetChild(DNData::FromText("b"), DNData::FromInt(2));
    EXPECT_EQ(folder->Count(), 2u);
    // Index 2 is the first one past two entries. Both this and a far larger index give an end
    // iterator rather than an error.
    EXPECT_TRUE(folder->At(2)->IsEnd());
    EXPECT_TRUE(folder->At(100)->IsEnd());
    EXPECT_EQ(folder->At(1)->GetValue()->GetInt(0), 2);

    // FindOrAppend of a present key appends nothing.
    DNIteratorHandle again = folder->FindOrAppend(DNData::FromText("a"));
    EXPECT_EQ(folder->Count(), 2u);
    EXPECT_EQ(again->GetValue()->GetInt(0), 1);
    DNIteratorHandle fresh = folder->FindOrAppend(DNData::FromText("c"));
    EXPECT_EQ(folder->Count(), 3u);
    EXPECT_EQ(Text(fresh->GetKey()->GetString()), "c");
    // The appended entry has its key but an empty value; filling it is left to the caller.
    EXPECT_EQ(fresh->GetValue()->GetKind(), DNKindEmpty);

    DNValueHandle b = folder->At(1)->GetValue();
    DNIteratorHandle found = folder->FindValue(b);
    ASSERT_FALSE(found->IsEnd());
    EXPECT_EQ(Text(found->GetKey()->GetString()), "b");
    // The node data was not put in this folder, so the search runs through the entries and ends
    // without a hit.
    EXPECT_TRUE(folder->FindValue(data)->IsEnd());
}

TEST(DNValueTest, FindConvertsTheSearchDatumToTheKeyKind)
{
    struct Case
    {
        DNData key;
        DNData search;
        bool found;
    };
    // The direction of conversion matters. Text "05" sought among int keys becomes 5 and hits,
    // while int 5 sought among text keys becomes "5", which differs from "05". "5x" does not pass
    // as the number 5, and true becomes "True" to match a text key.
    const Case cases[] = {
        {DNData::FromInt(5), DNData::FromText("5"), true},   {DNData::FromText("5"), DNData::FromInt(5), true},
        {DNData::FromText("05"), DNData::FromInt(5), false}, {DNData::FromInt(5), DNData::FromText("05"), true},
        {DNData::FromInt(5), DNData::FromText("5x"), false}, {DNData::FromText("True"), DNData::FromBool(true), true},
    };
    for (const Case& c : cases) {
        // A new folder for each case leaves one key to match, so a hit cannot come from an earlier
        // case.
        DNValueHandle folder = NewFolder();
        DNIteratorHandle it = folder->Append();
        it->SetKeyData(c.key);
        it->SetValueData(DNData::FromInt(42));
        DNIteratorHandle hit = folder->Find(c.search);
        EXPECT_EQ(!hit->IsEnd(), c.found) << Text(c.search.Bytes());
    }
}

TEST(DNValueTest, KeylessEntriesAreCountedButNeverFound)
{
    DNValueHandle folder = NewFolder();
    // This entry has no key at all, whereas the next one has a key that is an empty string. The
    // two must stay distinct although both could be printed as nothing.
    folder->Append()->SetValueData(DNData::FromText("text"));
    folder->SetChild(DNData::FromText(""), DNData::FromInt(1));
    EXPECT_EQ(folder->Count(), 2u);
    // The empty text finds the second entry (an empty string key), never the keyless first.
    DNIteratorHandle it = folder->Find(DNData::FromText(""));
    ASSERT_FALSE(it->IsEnd());
    EXPECT_EQ(it->GetValue()->GetInt(0), 1);
    // Walking does show keyless entries, so a loop that reads keys must be ready for an empty one.
    int walked = 0;
    for (DNIteratorHandle w = folder->Begin(); !w->IsEnd(); w->Next())
        ++walked;
    EXPECT_EQ(walked, 2);
}

TEST(DNValueTest, EntryArrayGrowsBySmallThenLargeSteps)
{
    DNValueHandle folder = NewFolder();
    // Capacity is read through the concrete type; the unchecked cast is valid because NewFolder
    // creates a DNMemoryValue.
    auto* memory = static_cast<DNMemoryValue*>(folder.Get());
    std::vector<uint64_t> capacities;
    // Element i - 1 holds the capacity after the i-th append, so capacities[32] belongs to the
    // 33rd entry. The checked values climb from 4 to 36, jump to 256 when the 37th entry arrives,
    // and reach 512 with the 257th.
    for (int i = 1; i <= 257; ++i) {
        folder->Append();
        capacities.push_back(memory->Capacity());
    }
    EXPECT_EQ(capacities[0], 4u);
    EXPECT_EQ(capacities[4], 8u);
    EXPECT_EQ(capacities[31], 32u);
    EXPECT_EQ(capacities[32], 36u); // the 33rd entry
    EXPECT_EQ(capacities[35], 36u);
    EXPECT_EQ(capacities[36], 256u); // the 37th
    EXPECT_EQ(capacities[255], 256u);
    EXPECT_EQ(capacities[256], 512u);

    // Then it doubles: a folder of 200,000 entries is moved a dozen times,
    // not hundreds.
    uint32_t moves = 0;
    // Counting starts at 512. Doubling from there passes 200,000 at 262,144, which takes nine
    // steps and so fits the limit of ten below.
    uint64_t last = memory->Capacity();
    for (int i = 257; i < 200000; ++i) {
        folder->Append();
        // A changed capacity stands for one move of the array, since the array itself is not
        // visible here.
        if (memory->Capacity() != last) {
            ++moves;
            last = memory->Capacity();
        }
    }
    EXPECT_LE(moves, 10u);
    // Bounds the unused room: 262,144 slots for 200,000 entries is well under twice the need.
    EXPECT_LT(memory->Capacity(), 2u * 200000u);
}

TEST(DNValueTest, RemoveClosesTheGapAndIteratorsKeepTheirIndex)
{
    DNValueHandle folder = NewFolder();
    for (const char* name : {"a", "b", "c"})
        folder->SetChild(DNData::FromText(name), DNData::FromText(name));
    DNIteratorHandle third = folder->At(2);
    // Removing "a" shifts "b" to index 0 and "c" to index 1. The returned iterator stands on index
    // 0 again, so a loop that removes while walking must go on from it without calling Next.
    DNIteratorHandle next = folder->Remove(folder->At(0));
    ASSERT_FALSE(next->IsEnd());
    EXPECT_EQ(static_cast<DNMemoryIterator*>(next.Get())->Index(), 0);
    EXPECT_EQ(Text(next->GetKey()->GetString()), "b");
    // The iterator that stood on the third entry now stands past the count.
    EXPECT_FALSE(third->IsEnd());
    // The iterator still holds index 2 while the count is 2. A false IsEnd therefore does not
    // prove that an entry is there: reading gives an empty value, and the write below is dropped
    // instead of extending the folder.
    EXPECT_EQ(third->GetValue()->GetKind(), DNKindEmpty);
    third->SetValueData(DNData::FromInt(9));
    EXPECT_EQ(folder->Count(), 2u);

    // Nothing follows the last entry, so its removal returns an end iterator. The refused removals
    // below return one too, so only the count tells the cases apart.
    EXPECT_TRUE(folder->Remove(folder->At(1))->IsEnd());
    EXPECT_EQ(folder->Count(), 1u);
    // An iterator of another folder changes nothing.
    DNValueHandle other = NewFolder();
    other->Append();
    EXPECT_TRUE(folder->Remove(other->Begin())->IsEnd());
    EXPECT_TRUE(folder->Remove(DNIterator::EndIterator())->IsEnd());
    EXPECT_EQ(folder->Count(), 1u);
}

TEST(DNValueTest, IteratorsWalkCloneCompareAndReleaseTheirFolder)
{
    DNValueHandle folder = NewFolder();
    folder->Append();
    folder->Append();
    // Taken after the temporary iterators of the two appends are gone. Later checks compare with
    // this base, so they do not depend on how many references the folder starts with.
    const uint32_t base = folder->ReferenceCount();
    {
        DNIteratorHandle it = folder->Begin();
        EXPECT_EQ(folder->ReferenceCount(), base + 1);
        DNIteratorHandle clone = it->Clone();
        EXPECT_TRUE(DNIterator::IsEqual(it.Get(), clone.Get()));
        clone->Next();
        EXPECT_FALSE(DNIterator::IsEqual(it.Get(), clone.Get()));
        // Index 1 was the last entry, so this step reaches the end and gives up the clone's folder
        // reference. Only the one held by it remains, hence base + 1.
        clone->Next();
        EXPECT_TRUE(clone->IsEnd());
        EXPECT_EQ(folder->ReferenceCount(), base + 1);
        // An iterator that has run off its folder equals the shared end iterator, although it is a
        // separate object.
        EXPECT_TRUE(DNIterator::IsEqual(clone.Get(), DNIterator::EndIterator().Get()));
        // Stepping back from the first entry also leads to the end, and releases the folder just
        // as running off the back does.
        it->Previous();
        EXPECT_TRUE(it->IsEnd());
        EXPECT_EQ(folder->ReferenceCount(), base);
        const std::string text = Text(folder->At(1)->DebugText());
        // Finding the prefix at position 0 means the text starts with it. The index 1 is then
        // looked for as ": 1/", and the rest of the text is left open.
        EXPECT_EQ(text.rfind("DNMemoryIterator{", 0), 0u);
        EXPECT_NE(text.find(": 1/"), std::string::npos);
    }
    EXPECT_EQ(folder->ReferenceCount(), base);
}

TEST(DNValueTest, GetFolderMakesAFolderOnceAndKeepsDataNodes)
{
    DNValueHandle folder = NewFolder();
    DNIteratorHandle empty = folder->Append();
    // The entry's value was empty, so the call creates a folder and stores it in the entry. The
    // second call must return that same node, or children added through the first result would be
    // lost.
    DNValueHandle made = empty->GetFolder();
    EXPECT_EQ(made->GetKind(), DNKindFolder);
    EXPECT_EQ(empty->GetFolder().Get(), made.Get());

    DNIteratorHandle text = folder->Append();
    text->SetValueData(DNData::FromText("s"));
    // A value that already holds data is returned as it is, not replaced. Callers must check the
    // kind before they treat the result as a folder.
    EXPECT_EQ(text->GetFolder()->GetKind(), DNKindString);
}

TEST(DNValueTest, FoldersAnnounceAppendAndRemove)
{
    DNValueHandle folder = NewFolder();
    Recorder recorder;
    // Declared after the folder and the recorder, so it is destroyed before both of the objects it
    // connects.
    CXMessagePipe pipe(&recorder, folder.Get());
    DNIteratorHandle it = folder->Append();
    // The key is set after the append was announced, so "k" can only reach the recorder with the
    // removal.
    it->SetKeyData(DNData::FromText("k"));
    folder->Remove(it);
    ASSERT_EQ(recorder.folders.size(), 2u);
    EXPECT_EQ(recorder.names[0], "DNValue::addChild");
    // Uses back() rather than index 1 because names would also hold any other message heard in
    // between, while folders and keys hold child messages only.
    EXPECT_EQ(recorder.names.back(), "DNValue::removeChild");
    EXPECT_EQ(recorder.folders[0], folder.Get());
    EXPECT_EQ(recorder.subjects[0], static_cast<CXMessageTarget*>(folder.Get()));
    // The removal is announced while the entry is still there.
    EXPECT_EQ(recorder.keys[1], "k");
}

TEST(DNValueTest, EveryIteratorOnTheEntryAnnouncesItsChange)
{
    DNValueHandle folder = NewFolder();
    folder->Append();
    folder->Append();
    // Two separate iterators on entry 0 and one on entry 1 as a control: a change must reach the
    // first two and leave the third silent.
    DNIteratorHandle first = folder->At(0);
    DNIteratorHandle twin = folder->At(0);
    DNIteratorHandle elsewhere = folder->At(1);
    Recorder onFirst, onTwin, onElsewhere;
    CXMessagePipe p1(&onFirst, first.Get());
    CXMessagePipe p2(&onTwin, twin.Get());
    CXMessagePipe p3(&onElsewhere, elsewhere.Get());

    first->SetValueData(DNData::FromInt(3));
    EXPECT_EQ(onFirst.names, std::vector<std::string>{"DNIterator::valueChanged"});
    EXPECT_EQ(onTwin.names, std::vector<std::string>{"DNIterator::valueChanged"});
    // Each iterator announces in its own name, so the twin's listener sees the twin as subject
    // even though the write went through first.
    EXPECT_EQ(onTwin.subjects[0], static_cast<CXMessageTarget*>(twin.Get()));
    EXPECT_TRUE(onElsewhere.names.empty());

    // Writes through the other iterator this time, to show that the notice travels both ways.
    twin->SetKeyData(DNData::FromText("k"));
    EXPECT_EQ(onFirst.names.back(), "DNIterator::keyChanged");
    EXPECT_EQ(onTwin.names.back(), "DNIterator::keyChanged");
    EXPECT_TRUE(onElsewhere.names.empty());
}

// A listener that moves the announcing iterator off the folder while the
// folder's other references are gone.
class Mover : public CXMessageTarget
{
public:
    void HandleMessage(CXResult& result, const CXMessage&) override
    {
        // In the test below the folder has one entry, so Next runs off the end and releases the
        // folder's last outside reference while SetValueData is still at work on it.
        if (iterator)
            iterator->Next();
        ++heard;
        result = CXResultOK;
    }
    // Holds no reference; the test's own handle keeps the iterator alive.
    DNIterator* iterator = nullptr;
    int heard = 0;
};

TEST(DNValueTest, AListenerMayMoveTheIteratorDuringTheAnnouncement)
{
    // Declared outside the block so that it outlives the folder handle and is left as the folder's
    // only holder.
    DNIteratorHandle it;
    {
        DNValueHandle folder = NewFolder();
        folder->Append();
        it = folder->Begin();
    }
    Mover mover;
    mover.iterator = it.Get();
    CXMessagePipe pipe(&mover, it.Get());
    it->SetValueData(DNData::FromInt(1));
    // The step made by the listener sends it no further message, so it is called once and does not
    // recurse.
    EXPECT_EQ(mover.heard, 1);
    EXPECT_TRUE(it->IsEnd());
}

TEST(DNValueTest, RegistryHoldsFourInlineThenAMapAndIsFreedEmpty)
{
    DNValueHandle folder = NewFolder();
    for (int i = 0; i < 5; ++i)
        folder->Append();
    DNObjectPool& pool = DNIteratorRegistry::Pool();
    // Pages hold 64 objects, so pages times 64 less the free ones gives the objects in use.
    // Comparing with the earlier figure hides whatever else the pool holds.
    auto inUse = [&pool] { return 64 * pool.PageCount() - pool.FreeCount(); };
    const uint64_t before = inUse();
    {
        std::vector<DNIteratorHandle> iterators;
        // Five is one more than the registry holds inline, so the last iterator goes through the
        // map.
        for (uint32_t i = 0; i < 5; ++i)
            iterators.push_back(folder->At(i));
        // All five are told of a change to entry 4 only through the fifth.
        Recorder recorder;
        CXMessagePipe pipe(&recorder, iterators[4].Get());
        iterators[4]->SetValueData(DNData::FromInt(4));
        EXPECT_EQ(recorder.names.size(), 1u);
        // One pool object serves all five iterators of the folder, whichever way it stores them.
        EXPECT_EQ(inUse(), before + 1);
    }
    EXPECT_EQ(inUse(), before);
}

TEST(DNValueTest, MetadataOfADataNodeReportsItsKind)
{
    struct Case
    {
        DNData datum;
        const char* kind;
    };
    // Only some kinds have a name. A 64-bit integer and a four-character kind report an empty
    // string instead.
    const Case cases[] = {
        {DNData::FromInt(1), "int"},         {DNData::FromText("s"), "string"},
        {DNData::FromBool(true), "boolean"}, {DNData::FromBytes("ab", 2, DNKindRaw), "raw"},
        {DNData::FromInt64(1), ""},          {DNData::FromBytes("12345678", 8, CXFourCharCode('v', 'c', '2', 'f')), ""},
    };
    for (const Case& c : cases) {
        DNValueHandle node = DNValueHandle::Adopt(new DNMemoryDataValue(c.datum));
        DNValueHandle meta = node->GetMetaData();
        EXPECT_EQ(meta->GetKind(), DNKindFolder);
        ASSERT_EQ(meta->Count(), 1u);
        DNIteratorHandle it = meta->Begin();
        EXPECT_EQ(Text(it->GetKey()->GetString()), "kind");
        EXPECT_EQ(it->GetValue()->GetKind(), DNKindString);
        // The fallback differs from all expected names, so an empty result shows that the entry
        // really holds an empty string.
        EXPECT_EQ(Text(it->GetValue()->GetString(CXString("default"))), c.kind);
    }
    DNValueHandle node = DNValueHandle::Adopt(new DNMemoryDataValue(DNData::FromInt(1)));
    DNValueHandle meta = node->GetMetaData();
    EXPECT_FALSE(meta->Find(DNData::FromText("kind"))->IsEnd());
    EXPECT_TRUE(meta->Find(DNData::FromInt(1))->IsEnd());
    // The kind has no setter.
    DNIteratorHandle it = meta->Begin();
    // The write is dropped without an error, so the test reads the kind again from both the
    // metadata and the node.
    it->SetValueData(DNData::FromText("float"));
    EXPECT_EQ(Text(meta->Begin()->GetValue()->GetString()), "int");
    EXPECT_EQ(node->GetKind(), DNKindInt);
    it->Next();
    EXPECT_TRUE(it->IsEnd());
}

TEST(DNValueTest, WholeEntriesAreAnnouncedWhenSomeoneCanHear)
{
    DNValueHandle folder = NewFolder();
    auto* memory = static_cast<DNMemoryValue*>(folder.Get());
    // AppendEntry takes a finished key and value, so the entry is complete at the moment it is
    // announced.
    memory->AppendEntry(memory->CreateKey(DNData::FromText("quiet")), memory->CreateData(DNData::FromInt(1)));
    EXPECT_TRUE(memory->IsUnobserved());
    {
        Recorder recorder;
        CXMessagePipe pipe(&recorder, folder.Get());
        EXPECT_FALSE(memory->IsUnobserved());
        memory->AppendEntry(memory->CreateKey(DNData::FromText("heard")), memory->CreateData(DNData::FromInt(2)));
        // The recorder hears one message for the whole entry, with no separate ones for key and
        // value.
        EXPECT_EQ(recorder.names, std::vector<std::string>{"DNValue::addChild"});
    }
    // An iterator left past the end designates the next entry appended, and hears its key and value.
    DNIteratorHandle stale = folder->At(1);
    folder->Remove(folder->At(1));
    Recorder onStale;
    CXMessagePipe pipe(&onStale, stale.Get());
    memory->AppendEntry(memory->CreateKey(DNData::FromText("third")), memory->CreateData(DNData::FromInt(3)));
    EXPECT_EQ(onStale.names, (std::vector<std::string>{"DNIterator::keyChanged", "DNIterator::valueChanged"}));
    EXPECT_STREQ(stale->GetKey()->GetString().Text(), "third");
    EXPECT_EQ(folder->Count(), 2u);
    EXPECT_EQ(memory->ValueNodeAt(0)->GetInt(0), 1);
    // Past the end this gives a plain null pointer, not the shared null value, so callers must
    // test it before use.
    EXPECT_EQ(memory->KeyNodeAt(2), nullptr);
}

TEST(DNValueTest, ParameterMessageCarriesNamedValues)
{
    // Serves only as the message's subject here; nothing is delivered to it.
    Recorder sender;
    CXMessageDNValueParam message("column-changed", &sender);
    message.SetChild(DNData::FromText("column-id"), DNData::FromInt(3));
    message.SetChild(DNData::FromText("icon-flag"), DNData::FromInt(1));
    // The key is present already, so its value 3 is replaced by 4 and the count stays at 2.
    message.SetChild(DNData::FromText("column-id"), DNData::FromInt(4));
    EXPECT_TRUE(message.Is("column-changed"));
    EXPECT_EQ(message.Subject(), &sender);
    EXPECT_EQ(message.Count(), 2u);
    EXPECT_EQ(message.Find(DNData::FromText("column-id"))->GetValue()->GetInt(0), 4);
    EXPECT_EQ(message.Find(DNData::FromText("icon-flag"))->GetValue()->GetInt(0), 1);
}

} // namespace
