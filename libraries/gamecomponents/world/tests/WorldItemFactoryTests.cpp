/*
 * Feeds hand-built record streams to a WorldList and checks which calls the item factories make
 * and which items end up in the list. Bytes lays out the records, LoadList wraps them as a
 * complete list of a chosen data version, and RecordingKinds answers the factories with FakeObject
 * items while noting each call as text. The expected texts fix both the decoded values and the
 * order of the calls. Kind services and the library maker are installed globally, so a test must
 * remove what it installs before the next one runs.
 */
#include "factories/WorldItemKinds.h"
#include "items/WorldItemLoadContext.h"
#include "items/WorldList.h"
#include "streams/CXStreamDynamicBuffer.h"
#include "system/WorldItemFactory.h"
#include "text/CXString.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Declared apart from its definition to carry the attribute, which lets the compiler check the
// arguments against the format.
std::string Text(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Text(const char* format, ...)
{
    // Longer results are cut to 255 characters; vsnprintf ends the text with a zero in either
    // case.
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

// A map object of any kind: it saves its placement as its generic record.
class FakeObject : public WorldListItem
{
public:
    FakeObject(uint32_t classId, const KUID& kuid) : m_classId(classId), m_kuid(kuid) {}
    uint32_t GetClassId() const override { return m_classId; }
    KUID GetAssetKUID() const override { return m_kuid; }
    void Load(CXStream& stream) override
    {
        // Only x and the heading are stored, eight bytes in all. The cells, y and z do not survive
        // a generic save, so tests check those through the recorded SetPosition call.
        stream.ReadBytes(&position.x, 4);
        stream.ReadBytes(&heading, 4);
    }
    void Save(CXStream& stream) override
    {
        stream.Write(&position.x, 4);
        stream.Write(&heading, 4);
    }
    uint32_t m_classId;
    KUID m_kuid;
    WorldCoordinate position;
    float heading = 0.0f;
};

// Records every call in order.
class RecordingKinds : public WorldItemKindServices
{
public:
    // Installed for exactly as long as the object lives. Tests declare it before their list, so
    // the list and its items go first.
    RecordingKinds() { WorldItemKindServices::Install(this); }
    ~RecordingKinds() override { WorldItemKindServices::Install(nullptr); }

    WorldListItem* Construct(const WorldItemKind& kind, W2WorldState*, const KUID& kuid, uint32_t mode) override
    {
        // Takes the id apart from the highest byte down to give its four letters, with a zero to
        // end them.
        char id[5] = {char(kind.classId >> 24), char(kind.classId >> 16), char(kind.classId >> 8), char(kind.classId),
                      0};
        calls.push_back(Text("Construct %s %s mode=%u", id, kuid.ToString().TextOrEmpty(), mode));
        // The log shows the id found in the record, but the item gets the class that kind creates.
        // A "scOb" record is logged as scOb and yields an item of class "mOBJ".
        return new FakeObject(kind.createsClass, kuid);
    }
    bool HasSpec(WorldListItem*) override { return hasSpec; }
    bool ShouldBecomeStub(WorldListItem*) override { return false; }
    WorldListItem* MakeStubFrom(W2WorldState*, const KUID& kuid, WorldListItem* failed) override
    {
        calls.push_back("MakeStubFrom");
        auto* stub = new FakeObject(WorldItemFactory::ClassIdOf("mobs"), kuid);
        // Only the position is taken over from the failed item; the stub's heading stays 0.
        stub->position = static_cast<FakeObject*>(failed)->position;
        return stub;
    }
    void ClearFlags(WorldListItem*, uint32_t mask) override { calls.push_back(Text("ClearFlags 0x%x", mask)); }
    void OnLoaded(WorldListItem*) override { calls.push_back("OnLoaded"); }
    void SetPosition(WorldListItem* item, const WorldCoordinate& p) override
    {
        static_cast<FakeObject*>(item)->position = p;
        calls.push_back(Text("SetPosition %d %d %g %g %g n=%d", p.cellX, p.cellY, p.x, p.y, p.z, p.normalised));
    }
    void SetRotation(WorldListItem* item, float heading, bool fine) override
    {
        static_cast<FakeObject*>(item)->heading = heading;
        calls.push_back(Text("SetRotation %g fine=%d", heading, fine));
    }
    void SetPositionAndRotation(WorldListItem*, const WorldCoordinate& p, float heading) override
    {
        // Recorded only: unlike SetPosition and SetRotation, this leaves the item's own fields
        // unchanged.
        calls.push_back(Text("SetPositionAndRotation %g %g %g %g", p.x, p.y, p.z, heading));
    }
    void SetName(WorldListItem*, const CXString& name) override { calls.push_back(Text("SetName %s", name.Text())); }
    void SetTrackpos(WorldListItem*, const WorldTrackposRecord& at) override
    {
        calls.push_back(Text("SetTrackpos %d %g %s", at.stretchId, at.distance, at.forward ? "forward" : "backward"));
    }
    void SetTarget(WorldListItem*, const WorldCoordinate& p) override { calls.push_back(Text("SetTarget %g", p.x)); }
    void SetTriggerRadius(WorldListItem*, float radius, int32_t mode) override
    {
        calls.push_back(Text("SetTriggerRadius %g %d", radius, mode));
    }
    bool StretchLength(W2WorldState*, int32_t id, float& length) override
    {
        // Stretch 12 is the one that exists, 100 long. For another id the call fails and length is
        // not written.
        if (id != 12)
            return false;
        length = 100.0f;
        return true;
    }

    bool hasSpec = true;
    std::vector<std::string> calls;
};

// Builds a stream by appending values; the methods return the object so that calls can be chained.
struct Bytes
{
    std::vector<uint8_t> data;
    template <typename T>
    Bytes& operator<<(T v)
    {
        // The type of the argument sets the width, which is why the tests spell out their casts:
        // int16_t(2) adds two bytes and uint32_t(2) adds four. Bytes are in the machine's order,
        // without padding.
        uint8_t b[sizeof v];
        std::memcpy(b, &v, sizeof v);
        data.insert(data.end(), b, b + sizeof v);
        return *this;
    }
    Bytes& Name(const char* text)
    {
        // The stored length counts the closing zero: "shed" is written as 5, the four letters and
        // a zero, nine bytes together.
        const uint32_t n = uint32_t(std::strlen(text));
        *this << uint32_t(n + 1);
        data.insert(data.end(), text, text + n + 1);
        return *this;
    }
    Bytes& Record(uint32_t id, const char (&cls)[5], const KUID& kuid, const Bytes& body)
    {
        // The header is the id, the class, the two halves of the KUID with the content first, and
        // the body's size. The size comes from the body itself, so a body that is deliberately too
        // short still gives a well-formed record.
        uint32_t packed;
        int32_t content;
        kuid.GetPacked(packed, content);
        *this << id << WorldItemFactory::ClassIdOf(cls) << content << packed << uint32_t(body.data.size());
        data.insert(data.end(), body.data.begin(), body.data.end());
        return *this;
    }
};

void LoadList(WorldList& list, int32_t dataVersion, const Bytes& records)
{
    Bytes stream;
    stream << uint32_t(5) << dataVersion;
    stream.data.insert(stream.data.end(), records.data.begin(), records.data.end());
    // Closes the list in the form WorldList writes itself, as the resave test below compares the
    // same words with the output of SaveItems. The data version must be the same here as at the
    // start.
    stream << uint32_t(0xFFFFFFFF) << uint32_t(16) << uint32_t(0xFEEDCEEB) << uint32_t(5) << dataVersion
           << uint32_t(0xFFFFFFFF);
    CXStreamDynamicBuffer in;
    in.Write(stream.data.data(), stream.data.size());
    // Writing left the position at the end, so it goes back to the start before the load.
    in.Seek(0, 0);
    list.Load(in, true, 0);
    // The list must consume the stream to its last byte, even when a record made no item or was
    // cut short. A reader that strays past a record or stops early is caught here, whichever test
    // called.
    EXPECT_EQ(in.GetPosition(), int64_t(stream.data.size()));
}

TEST(WorldItemFactories, TheTableRegistersInOrderAndReadsEveryClassId)
{
    WorldLinkItemFactories();
    uint32_t count = 0;
    const WorldItemKind* kinds = WorldItemKindTable(count);
    // Fatal because the fixed index 26 below needs all 27 entries. Adding a kind means changing
    // this number and, if it goes at the end, the last id.
    ASSERT_EQ(count, 27u);
    EXPECT_EQ(kinds[0].classId, WorldItemFactory::ClassIdOf("BHVR"));
    EXPECT_EQ(kinds[26].classId, WorldItemFactory::ClassIdOf("tsOb"));
    for (uint32_t i = 0; i < count; ++i) {
        WorldItemFactory* factory = WorldItemFactory::FindByClassId(kinds[i].classId);
        ASSERT_NE(factory, nullptr) << i;
        EXPECT_STREQ(factory->KindName().TextOrEmpty(), kinds[i].kindName);
    }
    // The ids that are read but never written again.
    for (const char* old : {"scOb", "flOb", "spOb", "mkOb", "tgOb", "tsOb", "mPAS"}) {
        // The cast turns the pointer back into the five-character array that ClassIdOf takes. It
        // holds only for texts of exactly four letters plus the closing zero.
        const WorldItemKind* kind =
            FindWorldItemKind(WorldItemFactory::ClassIdOf(*reinterpret_cast<const char(*)[5]>(old)));
        ASSERT_NE(kind, nullptr) << old;
        // A different created class means that such an item is saved under the new id after
        // loading.
        EXPECT_NE(kind->createsClass, kind->classId) << old;
    }
}

TEST(WorldItemFactories, WithoutServicesNothingIsMadeAndTheRecordIsReported)
{
    WorldLinkItemFactories();
    // No RecordingKinds exists in this test, so the factory has nothing to build the item with.
    // The record is still stepped over, since LoadList expects the whole stream to be read.
    WorldList list(nullptr, 9, 3);
    Bytes records;
    records.Record(0, "mOBJ", KUID(5, 6, 0), Bytes() << 1.0f << 2.0f);
    LoadList(list, 9, records);
    EXPECT_EQ(list.CountItems(), 0u);
}

TEST(WorldItemFactories, VersionFiveSceneryRecordLoadsAsAMapObjectAndResavesAsTheGenericRecord)
{
    RecordingKinds kinds;
    WorldList list(nullptr, 9, 3);
    Bytes body;
    // The old layout repeats the KUID inside the body, then has two 16-bit cells, x, y, z, the
    // heading and the name. Each shows up in the expected calls: cells 2 and -1, position 10 20 3,
    // rotation 1.5.
    body << int32_t(77) << uint32_t(0) /* kuid <kuid:0:77> */ << int16_t(2) << int16_t(-1) << 10.0f << 20.0f << 3.0f
         << 1.5f;
    body.Name("shed");
    Bytes records;
    records.Record(4, "scOb", KUID(0, 77, 0), body);
    LoadList(list, 5, records);
    ASSERT_EQ(list.CountItems(), 1u);
    auto* object = dynamic_cast<FakeObject*>(list.GetItem(4));
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->GetClassId(), WorldItemFactory::ClassIdOf("mOBJ"));
    // Rotation and name are set before OnLoaded, but the position only after it. The order is part
    // of what is checked.
    EXPECT_EQ(kinds.calls, (std::vector<std::string>{"Construct scOb <kuid:0:77> mode=0", "ClearFlags 0x100001",
                                                     "SetRotation 1.5 fine=0", "SetName shed", "OnLoaded",
                                                     "SetPosition 2 -1 10 20 3 n=0"}));

    CXStreamDynamicBuffer out;
    list.SaveItems(out, 0, 0);
    Bytes want;
    want << uint32_t(5) << int32_t(9);
    // The resaved record is under the new class and holds just what FakeObject::Save writes, x 10
    // and heading 1.5. The version around it is the list's own 9, not the 5 it was loaded from.
    want.Record(4, "mOBJ", KUID(0, 77, 0), Bytes() << 10.0f << 1.5f);
    want << uint32_t(0xFFFFFFFF) << uint32_t(16) << uint32_t(0xFEEDCEEB) << uint32_t(5) << int32_t(9)
         << uint32_t(0xFFFFFFFF);
    EXPECT_EQ(std::vector<uint8_t>(out.GetData(), out.GetData() + out.GetSize()), want.data);

    // At version 3 the position has no cells and there is no name.
    kinds.calls.clear();
    Bytes old;
    // Without cells in the record the position is reported in cell 0 0, and without a name no
    // SetName call is made.
    old << int32_t(77) << uint32_t(0) << 10.0f << 20.0f << 3.0f << 0.5f;
    Bytes oldRecords;
    oldRecords.Record(6, "flOb", KUID(0, 77, 0), old);
    LoadList(list, 3, oldRecords);
    EXPECT_EQ(kinds.calls,
              (std::vector<std::string>{"Construct flOb <kuid:0:77> mode=0", "ClearFlags 0x100001",
                                        "SetRotation 0.5 fine=0", "OnLoaded", "SetPosition 0 0 10 20 3 n=0"}));
}

TEST(WorldItemFactories, LegacyTracksideFacingZeroIsReversedOnItsStretch)
{
    struct Case
    {
        int32_t stretch;
        float distance;
        uint8_t facing;
        uint32_t forward;
        const char* placed;
    };
    // With facing 0 on the 100 long stretch 12, the distance is measured from the other end and
    // the direction flips: 30 forward becomes 70 backward. A distance of 120 would give -20 and
    // comes out as 0. Facing 1 changes nothing, and neither does stretch 40, whose length is
    // unknown.
    const Case cases[] = {
        {12, 30.0f, 0, 1, "SetTrackpos 12 70 backward"}, {12, 120.0f, 0, 1, "SetTrackpos 12 0 backward"},
        {12, 30.0f, 0, 0, "SetTrackpos 12 70 forward"},  {12, 30.0f, 1, 1, "SetTrackpos 12 30 forward"},
        {40, 30.0f, 0, 1, "SetTrackpos 40 30 forward"},
    };
    for (const Case& c : cases) {
        RecordingKinds kinds;
        WorldList list(nullptr, 9, 3);
        Bytes body;
        // The facing takes a single byte, so the KUID after it begins at an odd offset. An int in
        // its place would shift everything that follows.
        body << uint32_t(0) << c.stretch << c.distance << c.forward << c.facing << int32_t(9) << uint32_t(0);
        body.Name("s1");
        Bytes records;
        records.Record(0, "sgOb", KUID(0, 9, 0), body);
        LoadList(list, 3, records);
        // Fatal, since the four entries are read by index below.
        ASSERT_EQ(kinds.calls.size(), 4u);
        EXPECT_EQ(kinds.calls[0], "Construct sgOb <kuid:0:9> mode=0");
        EXPECT_EQ(kinds.calls[1], c.placed) << c.distance << " " << int(c.facing);
        EXPECT_EQ(kinds.calls[2], "SetName s1");
        EXPECT_EQ(kinds.calls[3], "OnLoaded");
    }
}

TEST(WorldItemFactories, OtherLegacyLayouts)
{
    struct Case
    {
        const char* name;
        const char* cls;
        int32_t version;
        Bytes body;
        std::vector<std::string> calls;
    };
    std::vector<Case> cases;
    // The KUID in the expected text is fixed by the kind and is not the one in the record's
    // header. SetTarget logs x only, so 4 stands for the second point 4 5 6.
    cases.push_back({"camera at version 1",
                     "cmOb",
                     1,
                     Bytes() << 1.0f << 2.0f << 3.0f << 4.0f << 5.0f << 6.0f,
                     {"Construct cmOb <kuid:-1:6130> mode=1", "SetPosition 0 0 1 2 3 n=0", "SetTarget 4", "OnLoaded"}});
    // Version 2 adds one word after the two points, and its value 3 arrives as the mode. At
    // version 1, without that word, the mode is 1.
    cases.push_back({"camera at version 2",
                     "cmOb",
                     2,
                     Bytes() << 1.0f << 2.0f << 3.0f << 4.0f << 5.0f << 6.0f << uint32_t(3),
                     {"Construct cmOb <kuid:-1:6130> mode=3", "SetPosition 0 0 1 2 3 n=0", "SetTarget 4", "OnLoaded"}});
    // The turntable gets position and rotation in one call after OnLoaded, whereas the crossing
    // below has its rotation set before and its position after.
    cases.push_back(
        {"turntable at version 3",
         "ttOb",
         3,
         Bytes() << int32_t(8) << uint32_t(0) << 1.0f << 2.0f << 3.0f << 0.25f,
         {"Construct ttOb <kuid:0:8> mode=0", "ClearFlags 0x1", "OnLoaded", "SetPositionAndRotation 1 2 3 0.25"}});
    Bytes crossing;
    crossing << int32_t(8) << uint32_t(0) << 1.0f << 2.0f << 3.0f << 0.25f;
    crossing.Name("x");
    // A list of words ended by 0xFFFFFFFF. The words cause no call, but they have to be read up to
    // the end mark.
    crossing << uint32_t(5) << uint32_t(6) << uint32_t(0xFFFFFFFF);
    cases.push_back({"crossing at version 4",
                     "obCr",
                     4,
                     crossing,
                     {"Construct obCr <kuid:0:8> mode=0", "ClearFlags 0x1", "SetRotation 0.25 fine=0", "SetName x",
                      "OnLoaded", "SetPosition 0 0 1 2 3 n=0"}});
    Bytes cut;
    // The record ends after one word, with no end mark. Reading has to stop at the record's end,
    // and the item is still completed and kept.
    cut << int32_t(8) << uint32_t(0) << 1.0f << 2.0f << 3.0f << 0.25f << uint32_t(5);
    cases.push_back({"crossing whose word list runs out",
                     "obCr",
                     3,
                     cut,
                     {"Construct obCr <kuid:0:8> mode=0", "ClearFlags 0x1", "SetRotation 0.25 fine=0", "OnLoaded",
                      "SetPosition 0 0 1 2 3 n=0"}});
    Bytes mark;
    // The leading 0 is followed by a stretch, a distance and a direction, which become SetTrackpos
    // 3 5 forward. The 99 appears in none of the expected calls.
    mark << uint32_t(0) << int32_t(3) << 5.0f << uint32_t(1) << uint32_t(99);
    mark.Name("m");
    cases.push_back({"track mark",
                     "mkOb",
                     3,
                     mark,
                     {"Construct mkOb <kuid:-1:6131> mode=0", "ClearFlags 0x100000", "SetTrackpos 3 5 forward",
                      "SetName m", "OnLoaded"}});
    Bytes trigger;
    // Here the track position is just the word 1, with no stretch, distance or direction after it,
    // and it is reported as 0 0 forward. The next value is already the radius 12.5, which is
    // applied after OnLoaded.
    trigger << uint32_t(99) << uint32_t(1) << 12.5f;
    trigger.Name("t");
    cases.push_back({"trigger with a null trackpos",
                     "tgOb",
                     1,
                     trigger,
                     {"Construct tgOb <kuid:-1:6132> mode=0", "SetTrackpos 0 0 forward", "SetName t", "OnLoaded",
                      "SetTriggerRadius 12.5 0"}});
    for (Case& c : cases) {
        // New services and a new list for each case, so the recorded calls belong to that case
        // alone.
        RecordingKinds kinds;
        WorldList list(nullptr, 9, 3);
        Bytes records;
        records.Record(0, *reinterpret_cast<const char(*)[5]>(c.cls), KUID(0, 8, 0), c.body);
        LoadList(list, c.version, records);
        EXPECT_EQ(kinds.calls, c.calls) << c.name;
        EXPECT_EQ(list.CountItems(), 1u) << c.name;
    }
}

TEST(WorldItemFactories, GenericMapObjectWithoutASpecBecomesAStub)
{
    RecordingKinds kinds;
    kinds.hasSpec = false;
    WorldList list(nullptr, 9, 3);
    Bytes records;
    // The item is constructed and reads its record before the missing spec is noticed. That is why
    // the stub can take x = 7 from it, and why ClearFlags appears twice, once for each item, but
    // OnLoaded only once.
    records.Record(2, "mOBJ", KUID(0, 50, 0), Bytes() << 7.0f << 0.5f);
    LoadList(list, 9, records);
    auto* stub = dynamic_cast<FakeObject*>(list.GetItem(2));
    ASSERT_NE(stub, nullptr);
    EXPECT_EQ(stub->GetClassId(), WorldItemFactory::ClassIdOf("mobs"));
    EXPECT_EQ(stub->position.x, 7.0f);
    EXPECT_EQ(kinds.calls, (std::vector<std::string>{"Construct mOBJ <kuid:0:50> mode=0", "ClearFlags 0x100001",
                                                     "MakeStubFrom", "ClearFlags 0x100001", "OnLoaded"}));
}

} // namespace

// A library record is made by the maker the world's scripts install, never
// by the kind services: the maker is asked for the record's KUID and the
// item it gives reads the record; a KUID it refuses, or no maker, makes
// nothing.
TEST(WorldItemFactories, LibraryRecordsAreMadeByTheInstalledMakerAlone)
{
    // Static so that the maker below can use it without a capture. It is cleared first because it
    // would otherwise keep its lines if the test ran again in the same process.
    static std::vector<std::string> asked;
    asked.clear();
    RecordingKinds kinds;
    WorldLinkItemFactories();
    Bytes records;
    records.Record(0, "gslb", KUID(5, 6, 0), Bytes() << 1.5f << 2.5f);
    records.Record(2, "gslb", KUID(5, 7, 0), Bytes() << 3.0f << 4.0f);
    {
        // The same records are loaded with no maker installed: both are skipped, and the list goes
        // out of scope before the second load.
        WorldList list(nullptr, 9, 12);
        LoadList(list, 9, records);
        EXPECT_EQ(list.CountItems(), 0u) << "no maker";
    }
    InstallWorldLibraryItemMaker([](W2WorldState*, const KUID& kuid) -> WorldListItem* {
        asked.push_back(kuid.ToString().Text());
        // Refuses the second record's KUID, so of the two records only the one with id 0 becomes
        // an item.
        if (kuid.contentId == 7)
            return nullptr;
        return new FakeObject(WorldItemFactory::ClassIdOf("gslb"), kuid);
    });
    WorldList list(nullptr, 9, 12);
    LoadList(list, 9, records);
    // Removed straight after the load, before the checks, so that a fatal failure below cannot
    // leave it installed for later tests.
    InstallWorldLibraryItemMaker(nullptr);
    EXPECT_EQ(asked, (std::vector<std::string>{"<kuid:5:6>", "<kuid:5:7>"}));
    // The text after the check is evaluated only when the check fails, and then calls has a first
    // entry to show.
    EXPECT_TRUE(kinds.calls.empty()) << kinds.calls.front();
    ASSERT_EQ(list.CountItems(), 1u);
    auto* made = dynamic_cast<FakeObject*>(list.GetItem(0));
    ASSERT_NE(made, nullptr);
    // The values 1.5 and 2.5 come from the record's body, which shows that the item the maker
    // returned was then loaded from the stream.
    EXPECT_EQ(made->position.x, 1.5f);
    EXPECT_EQ(made->heading, 2.5f);
}
