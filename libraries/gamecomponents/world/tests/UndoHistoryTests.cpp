/*
 * Exercises the undo history of a running world with a small item type that belongs to the tests.
 * Notes live in two lists, each served by a handler installed for one undo kind, and a factory
 * creates notes from a stream. A typical test opens a step, records references to items around its
 * edits, ends the step, then undoes or redoes it and looks at the lists, counters and modified
 * flags. Work on the world runs on the world's thread. The settings, the handler table, the
 * restore log and the write-failure switch are shared by all tests, so the fixture puts them in a
 * known state each time.
 */
#include "items/WorldItemHandle.h"
#include "items/WorldItemRegistry.h"
#include "items/WorldList.h"
#include "persistence/W2WorldStateLoadSave.h"
#include "streams/CXStreamDynamicBuffer.h"
#include "system/WorldItemFactory.h"
#include "undo/UndoHistory.h"
#include "undo/UndoItemKindHandler.h"
#include "undo/UndoItemRef.h"
#include "undo/UndoStateBuffer.h"

#include "WorldThreadTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace undohistorytest {

constexpr uint32_t kNoteClass = WorldItemFactory::ClassIdOf("tnNt");

// Holds one "kind:value" entry per restored item, in the order the history restored them. It
// outlives the single test, so SetUp has to clear it.
std::vector<std::string>& RestoreOrder()
{
    static std::vector<std::string> order;
    return order;
}

// A list item with a value and a layer: layers 128 and up are the session's.
class Note : public WorldListItem
{
public:
    explicit Note(uint32_t value = 0, uint8_t layer = 0) : value(value), layer(layer) {}
    uint32_t GetClassId() const override { return kNoteClass; }
    // Bit 1 is set for each note, and the layer picks 16 or 8 as the second bit: layer 129 gives
    // 17, layer 0 gives 9.
    uint32_t GetCategoryMask() const override { return 1 | (layer >= 128 ? 16 : 8); }
    KUID GetAssetKUID() const override { return KUID(300, 1, 0); }
    // Reads fields in exactly the order Save writes them: 4 bytes of value, 1 of layer, 4 of size,
    // then the payload. A note without payload takes 9 bytes. Change both methods together, or
    // later fields are read from the wrong place.
    void Load(CXStream& stream) override
    {
        stream.ReadBytes(&value, 4);
        stream.ReadBytes(&layer, 1);
        uint32_t size = 0;
        stream.ReadBytes(&size, 4);
        payload.resize(size);
        if (size)
            stream.ReadBytes(payload.data(), size);
    }
    void Save(CXStream& stream) override
    {
        stream.Write(&value, 4);
        stream.Write(&layer, 1);
        const uint32_t size = uint32_t(payload.size());
        stream.Write(&size, 4);
        if (size)
            stream.Write(payload.data(), size);
        // The bytes are already written at this point, so the stream's error state is the sign of
        // failure that the recording code can notice.
        if (failWrites)
            stream.SetError(CXResult(-5));
    }
    void CheckReferences() override { ++checks; }

    uint32_t value;
    uint8_t layer;
    std::vector<uint8_t> payload;
    int checks = 0;
    // One switch for all notes, because the history calls Save itself and a test has no other way
    // to reach that call.
    static inline bool failWrites = false;
};

class NoteFactory : public WorldItemFactory
{
public:
    NoteFactory() : WorldItemFactory(kNoteClass, Zel::PString("note")) {}
    // Without a stream the note keeps its defaults, value 0 and layer 0. The caller receives a
    // bare pointer to a newly allocated item.
    WorldFactoryItem* Create(W2WorldState*, CXStream* stream) override
    {
        Note* note = new Note();
        if (stream)
            note->Load(*stream);
        return note;
    }
};
// Nothing here uses this object by name. It is constructed during static initialisation, before
// the tests run, and gives the note class a creator for items that have to be made again from
// their state.
const NoteFactory g_noteFactory;

// Notes as one undo kind over a list of the test's own.
class NoteKind : public UndoListItemKind
{
public:
    // Installs the handler under its kind number while it lives; the destructor puts null back so
    // that the table keeps no pointer to a destroyed handler. The list is held by reference and
    // must outlive the handler.
    NoteKind(int32_t kind, WorldList& list) : m_kind(kind), m_list(list) { UndoItemKindHandler::Install(kind, this); }
    ~NoteKind() override { UndoItemKindHandler::Install(m_kind, nullptr); }
    WorldList* GetList(W2WorldState&) override { return &m_list; }
    bool IsSessionItem(W2WorldState& world, const UndoItemRef& ref) override
    {
        // A reference may no longer lead to an item, so a null result counts as not belonging to
        // the session.
        auto* note = static_cast<Note*>(Resolve(world, ref));
        return note && note->layer >= 128;
    }
    void OnRestored(W2WorldState&, WorldListItem* item) override
    {
        RestoreOrder().push_back(std::to_string(m_kind) + ":" + std::to_string(static_cast<Note*>(item)->value));
    }

private:
    int32_t m_kind;
    WorldList& m_list;
};

class UndoHistoryTest : public ::testing::Test
{
protected:
    // The settings are put in place before the world starts, and the shared log and failure switch
    // are cleared so that an earlier test cannot influence this one.
    void SetUp() override
    {
        worldtest::UseSettings(false);
        RestoreOrder().clear();
        Note::failWrites = false;
        world = worldtest::StartedWorld("undo");
    }
    void TearDown() override
    {
        // The history goes first, while the lists its handles refer to are still filled and the
        // world still exists. The world is destroyed after its thread has finished this cleanup.
        worldtest::OnWorldThread(*world, [&] {
            world->GetUndoHistory()->Clear();
            notes.RemoveAll();
            objects.RemoveAll();
        });
        world.reset();
        worldtest::UseSettings(false);
    }
    // Runs the body on the world's thread. An ASSERT that fails inside the body leaves the lambda
    // alone, so code after Run in a test would still execute.
    template <typename F>
    void Run(F&& body)
    {
        ASSERT_TRUE(worldtest::OnWorldThread(*world, body));
    }
    Note* Add(uint32_t value, uint8_t layer = 0)
    {
        Note* note = new Note(value, layer);
        notes.Add(note, layer >= 128 ? 1 : 0);
        return note;
    }
    Note* NoteAt(uint32_t id) { return static_cast<Note*>(notes.GetItem(id)); }
    // Uses kind 4, so it suits items in the notes list; items in the objects list need a reference
    // of kind 7.
    UndoItemRef Ref(const Note* note, bool context = false) { return UndoItemRef::ForItem(4, note, context); }
    UndoHistory& History() { return *world->GetUndoHistory(); }

    std::unique_ptr<W2WorldState> world;
    WorldList notes{nullptr, 0, 40};
    WorldList objects{nullptr, 0, 41};
    // The handlers are declared after the lists because members are destroyed in reverse order:
    // each handler is uninstalled before the list it refers to disappears.
    NoteKind noteKind{4, notes};
    NoteKind objectKind{7, objects};
};

TEST_F(UndoHistoryTest, ACreationUndoneAndRedone)
{
    Run([&] {
        UndoStateBuffer* step = History().BeginStep();
        Note* note = Add(5);
        // Recorded after the note joined the list, because the reference relies on the id the list
        // gave it.
        step->RecordCreate(Ref(note));
        History().EndStep();
        EXPECT_EQ(History().UndoCount(), 1u);
        EXPECT_TRUE(History().IsRouteModified());

        WorldBox box;
        EXPECT_TRUE(History().Undo(box));
        EXPECT_EQ(notes.CountItems(), 0u);
        EXPECT_EQ(History().RedoCount(), 1u);
        EXPECT_TRUE(History().Redo(box));
        ASSERT_EQ(notes.CountItems(), 1u);
        // The note is looked up by id again, as the undo removed the first object and the old
        // pointer must not be used.
        EXPECT_EQ(NoteAt(0)->value, 5u) << "made again at its id with its state";
        EXPECT_FALSE(History().Redo(box));
    });
}

TEST_F(UndoHistoryTest, MadeAndDeletedInOneStepLeavesAnEmptyStepThatStillMarksTheSession)
{
    Run([&] {
        UndoStateBuffer* step = History().BeginStep();
        Note* note = Add(1, 130);
        step->RecordCreate(Ref(note));
        // The deletion cancels the creation recorded before it, leaving nothing to restore. The
        // record must come before the delete, while the item still exists. Layer 130 makes it a
        // session item, so the session flag is set and the route flag is not.
        step->RecordDelete(Ref(note));
        delete note;
        EXPECT_TRUE(step->IsEmpty());
        History().EndStep();
        EXPECT_EQ(History().UndoCount(), 0u);
        EXPECT_TRUE(world->GetLoadSave()->IsSessionChanged());
        EXPECT_FALSE(History().IsRouteModified());
    });
}

TEST_F(UndoHistoryTest, DisabledUndoRecordsNothingButKeepsTheModifiedFlags)
{
    // Passing true switches undo off here. The world is already running, so the setting has to
    // take effect without a restart; TearDown switches it back.
    worldtest::UseSettings(true);
    Run([&] {
        Note* note = Add(7, 129);
        UndoStateBuffer* step = History().BeginStep();
        step->RecordModify(Ref(note));
        note->value = 8;
        EXPECT_TRUE(step->IsEmpty());
        History().EndStep();
        EXPECT_TRUE(world->GetLoadSave()->IsSessionChanged());
        WorldBox box;
        EXPECT_FALSE(History().Undo(box));
        EXPECT_EQ(note->value, 8u);
    });
}

TEST_F(UndoHistoryTest, OnlyTheFirstStateOfAStepCounts)
{
    Run([&] {
        Note* note = Add(1);
        UndoStateBuffer* step = History().BeginStep();
        step->RecordModify(Ref(note, true));
        note->value = 2;
        // The second record finds the note already in the step and keeps the state with value 1.
        // Undo thus goes from 3 straight to 1, and the intermediate 2 is never restored.
        step->RecordModify(Ref(note));
        note->value = 3;
        ASSERT_EQ(step->Modified().Size(), 1u);
        EXPECT_EQ(step->Modified()[0].context, 0) << "a second, ordinary record clears the context flag";
        History().EndStep();
        WorldBox box;
        ASSERT_TRUE(History().Undo(box));
        EXPECT_EQ(NoteAt(0)->value, 1u);
        EXPECT_GT(NoteAt(0)->checks, 0) << "restored items repair their references";
        ASSERT_TRUE(History().Redo(box));
        EXPECT_EQ(NoteAt(0)->value, 3u);
    });
}

TEST_F(UndoHistoryTest, ADeletedItemComesBackAtItsReservedIdAndDeferredOnesLast)
{
    Run([&] {
        Note* a = Add(10);
        Note* b = Add(11);
        Note* object = new Note(20);
        objects.Add(object, 0);
        UndoStateBuffer* step = History().BeginStep();
        // The last argument marks the reference as deferred. The object is recorded first but
        // restored last: records 7:20, 4:10, 4:11 come back as 4:10, 4:11, 7:20.
        step->RecordDelete(UndoItemRef::ForItem(7, object, false, true));
        step->RecordDelete(Ref(a));
        step->RecordModify(Ref(b));
        const uint32_t idA = a->GetId();
        delete object;
        delete a;
        b->value = 12;
        EXPECT_TRUE(notes.IsReserved(idA)) << "the step's handle keeps the id";
        // A new note added while the id is reserved must receive another one; otherwise the
        // deleted note could not return to its place.
        Note* squatter = Add(99);
        EXPECT_NE(squatter->GetId(), idA);
        History().EndStep();

        WorldBox box;
        ASSERT_TRUE(History().Undo(box));
        ASSERT_NE(NoteAt(idA), nullptr);
        EXPECT_EQ(NoteAt(idA)->value, 10u);
        // Reading through the old pointer works because undoing a modification writes the state
        // into the existing object, unlike undoing a deletion, which makes a new one.
        EXPECT_EQ(b->value, 11u);
        ASSERT_EQ(objects.CountItems(), 1u);
        EXPECT_EQ(RestoreOrder(), (std::vector<std::string>{"4:10", "4:11", "7:20"}));
    });
}

TEST_F(UndoHistoryTest, ANewEditAfterAnUndoEmptiesTheRedoList)
{
    Run([&] {
        Note* note = Add(1);
        History().BeginStep()->RecordModify(Ref(note));
        note->value = 2;
        History().EndStep();
        WorldBox box;
        ASSERT_TRUE(History().Undo(box));
        EXPECT_EQ(History().RedoCount(), 1u);
        History().BeginStep()->RecordModify(Ref(note));
        // The redo list is already empty while the new step is still open, not just once it ends.
        EXPECT_EQ(History().RedoCount(), 0u);
        History().EndStep();
        EXPECT_FALSE(History().Redo(box));
    });
}

TEST_F(UndoHistoryTest, TooManyModificationsInvalidateTheStepAndDiscardTheHistory)
{
    Run([&] {
        Note* first = Add(0);
        History().BeginStep()->RecordModify(Ref(first));
        History().EndStep();
        ASSERT_EQ(History().UndoCount(), 1u);

        UndoStateBuffer* step = History().BeginStep();
        // The loop runs kMaxModified + 2 times, which passes the limit: with a limit of 3 it would
        // record 5 items. Each round adds a fresh note, as repeated records of one note would
        // count once.
        for (uint32_t i = 0; i <= UndoStateBuffer::kMaxModified + 1; ++i)
            step->RecordModify(Ref(Add(i + 1)));
        EXPECT_TRUE(step->IsInvalid());
        // An invalid step gives up its handles at once, so it reserves no ids. Ending it also
        // removes the valid step recorded before, since the count falls from 1 to 0.
        EXPECT_EQ(step->HandleCount(), 0u);
        History().EndStep();
        EXPECT_EQ(History().UndoCount(), 0u);
        WorldBox box;
        EXPECT_FALSE(History().Undo(box));
    });
}

// Mended: a deletion whose state could not be written would come back empty
// on undo; the step becomes invalid instead, and the open step is closed
// through the same test before an undo.
TEST_F(UndoHistoryTest, AStateThatCouldNotBeWrittenInvalidatesTheStep)
{
    Run([&] {
        Note* kept = Add(3);
        // This valid step gives the history something to lose, so the final count of 0 shows that
        // the whole history was discarded.
        History().BeginStep()->RecordModify(Ref(kept));
        History().EndStep();

        Note* note = Add(4);
        UndoStateBuffer* step = History().BeginStep();
        // Writing fails just for the deletion record; the step opened above and the later undo
        // work with the switch off.
        Note::failWrites = true;
        step->RecordDelete(Ref(note));
        Note::failWrites = false;
        EXPECT_TRUE(step->IsInvalid());
        delete note;
        WorldBox box;
        // The step was not ended by the test. Undo closes it first, finds it invalid and has
        // nothing left to undo.
        EXPECT_FALSE(History().Undo(box)) << "the invalid open step discards the history";
        EXPECT_EQ(History().UndoCount(), 0u);
    });
}

TEST_F(UndoHistoryTest, TrimmingKeepsTheNewestStepWhateverItsSize)
{
    Run([&] {
        Note* small = Add(1);
        History().BeginStep()->RecordModify(Ref(small));
        History().EndStep();
        // Eight states of 300 KiB: one step above the 2 MiB the list keeps.
        UndoStateBuffer* big = History().BeginStep();
        // 8 * 300 KiB is 2400 KiB, above the 2048 KiB limit even before the few bytes of each
        // note's other fields.
        for (uint32_t i = 0; i < 8; ++i) {
            Note* heavy = Add(100 + i);
            heavy->payload.assign(300 * 1024, uint8_t(i));
            big->RecordModify(Ref(heavy));
        }
        EXPECT_GT(big->OrdinaryStateBytes(), UndoHistory::kMaxStateBytes);
        History().EndStep();
        EXPECT_EQ(History().UndoCount(), 1u) << "the older step goes, the big newest one stays";

        History().BeginStep()->RecordModify(Ref(small));
        History().EndStep();
        EXPECT_EQ(History().UndoCount(), 1u) << "now the big step is the oldest and goes";
        WorldBox box;
        // Changed after the step ended and without a record. Undo still gives 1, the value held
        // when the note was recorded.
        small->value = 5;
        ASSERT_TRUE(History().Undo(box));
        EXPECT_EQ(small->value, 1u);
        EXPECT_FALSE(History().Undo(box));
    });
}

TEST_F(UndoHistoryTest, CancelWithRevertPutsTheOpenStepBack)
{
    Run([&] {
        Note* note = Add(1);
        History().BeginStep()->RecordModify(Ref(note));
        note->value = 9;
        History().CancelStep(true);
        // Cancelling with true restores the recorded state, 9 back to 1. The step enters neither
        // the undo list nor the modified flags.
        EXPECT_EQ(NoteAt(0)->value, 1u);
        EXPECT_EQ(History().OpenStep(), nullptr);
        EXPECT_EQ(History().UndoCount(), 0u);
        EXPECT_FALSE(History().IsRouteModified());
    });
}

TEST(UndoItemRef, EqualityIgnoresTheFlagsAndGroundComparesPositions)
{
    struct Case
    {
        UndoItemRef a, b;
        bool equal;
    };
    const WorldCoordinate p(1, 2, 10.0f, 20.0f, 0.0f, true);
    const WorldCoordinate q(1, 2, 10.0f, 20.5f, 0.0f, true);
    // The pairs differ in one respect each: flag, kind, id, flag at a position, then 0.5 in the y
    // coordinate. In the last pair a reference made for a null item equals an empty one, although
    // kind 6 was passed.
    const Case cases[] = {
        {UndoItemRef::ForId(6, 4, false), UndoItemRef::ForId(6, 4, true), true},
        {UndoItemRef::ForId(6, 4, false), UndoItemRef::ForId(5, 4, false), false},
        {UndoItemRef::ForId(6, 4, false), UndoItemRef::ForId(6, 6, false), false},
        {UndoItemRef::AtPosition(1, p, false), UndoItemRef::AtPosition(1, p, true), true},
        {UndoItemRef::AtPosition(3, p, false), UndoItemRef::AtPosition(3, q, false), false},
        {UndoItemRef(), UndoItemRef::ForItem(6, nullptr, true), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.a.Equals(c.b), c.equal) << c.a.kind << " " << c.b.kind;
}

TEST_F(UndoHistoryTest, ARecordOfAnotherKindIsSkippedWhole)
{
    Run([&] {
        Note* note = Add(42);
        CXStreamDynamicBuffer records;
        Ref(note).WriteState(*world, records);
        // This file installs handlers for kinds 4 and 7 only, so the middle record has no handler
        // of the tests behind it. It still has to be written and read as a complete record, or the
        // third read would start in the wrong place.
        UndoItemRef::ForId(9, 0, false).WriteState(*world, records);
        Ref(note).WriteState(*world, records);
        note->value = 1;
        records.Seek(0, 0);
        UndoItemRef::ForId(5, note->GetId(), false).ReadState(*world, records, 0);
        EXPECT_EQ(note->value, 1u) << "kind 4 read as 5 restores nothing";
        UndoItemRef::ForId(9, 0, false).ReadState(*world, records, 0);
        Ref(note).ReadState(*world, records, 0);
        EXPECT_EQ(note->value, 42u) << "the next record starts where the skipped one ended";
        // Three reads for three records must end exactly at the end of the stream, which would
        // fail if a skipped record were consumed too far or not far enough.
        EXPECT_EQ(records.GetPosition(), int64_t(records.GetSize()));
    });
}

// Mended: a handle's id stays reserved no longer than the handle, also when
// undo placed an item at it again.
TEST_F(UndoHistoryTest, AReleasedHandleFreesTheIdOfAnItemUndoBroughtBack)
{
    Run([&] {
        Note* note = Add(1);
        const uint32_t id = note->GetId();
        History().BeginStep()->RecordDelete(Ref(note));
        delete note;
        History().EndStep();
        WorldBox box;
        ASSERT_TRUE(History().Undo(box));
        ASSERT_NE(NoteAt(id), nullptr);
        // Clearing the history releases the handle taken for the deletion. The restored note stays
        // in the list at its id; what must disappear is the reservation, the registry entry and
        // the list's handle count.
        History().Clear();
        EXPECT_FALSE(notes.IsReserved(id));
        EXPECT_EQ(WorldItemRegistry::Find(NoteAt(id)), nullptr);
        EXPECT_EQ(notes.HandleCount(), 0u);
    });
}

} // namespace undohistorytest
