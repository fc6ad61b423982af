/*
 * Checks how trains are built, saved, loaded, replicated and removed, using harness vehicles on a
 * straight track. DataWorld joins a track, a world and a train list, and the trains it makes
 * belong to that list. Save tests write a train in one world and read it in another; RecordWriter
 * builds records of chosen versions by hand, and replication tests pass a byte stream between
 * worlds or forge one. FixedClockScope holds the global clock still where a result depends on the
 * time. The last tests cover the list's own work: cleanup, the physics hold and the default test
 * train.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "HarnessConsist.h"
#include "LogCapture.h"
#include "TrainTrackFixture.h"
#include "TrainsTestSupport.h"
#include "factories/WorldItemKinds.h"
#include "physics/TrainCarPhysicsCore.h"
#include "services/TrainsClock.h"
#include "streams/CXStreamDynamicBuffer.h"
#include "system/VoskLog.h"
#include "train/TrainControls.h"
#include "train/TrainItemServices.h"
#include "train/TrainList.h"

using trains_test::StraightTrack;

namespace {

// These two are the only assets a DataWorld can make; tests use other numbers when they need one
// that cannot be made.
constexpr KUID kLoco{700001, 500, 0};
constexpr KUID kWagon{700001, 501, 0};

double FixedClock()
{
    // Loaded trains take their bailTime from the clock, so a fixed value can be checked exactly
    // and does not differ between two runs.
    return 100.0;
}

// A world that can make locomotives and wagons, with its own track and list.
struct DataWorld
{
    DataWorld()
    {
        // The world points at the track and the list, and the list is built on the world, so a
        // DataWorld has to stay where it was constructed.
        world.cel = &track.cel;
        world.trainList = &list;
        world.vehicleKinds.push_back({kLoco, "loco", 80000.0, true, 10.0f, 10.0f, nullptr});
        world.vehicleKinds.push_back({kWagon, "wagon", 30000.0, false, 7.5f, 7.5f, nullptr});
    }
    // Runs before the members are destroyed, so the trains go while the world and track they use
    // still exist.
    ~DataWorld() { list.RemoveAll(); }
    TrainControls* MakeTrain(float frontX)
    {
        // The wagon is turned, so a test that checks this train also checks that the reversed flag
        // is carried over. The returned pointer belongs to the list.
        std::vector<TrainConsistEntry> entries = {{kLoco, "4021", true}, {kWagon, "", false}};
        return list.CreateTrain(entries, track.At(frontX), 0, false);
    }

    StraightTrack track;
    HarnessWorld world;
    TrainList list{world};
};

std::vector<uint8_t> Bytes(CXStreamDynamicBuffer& b)
{
    return std::vector<uint8_t>(b.GetData(), b.GetData() + b.GetSize());
}

// Whether a line holding the text was logged.
bool Logged(LogCapture& log, const std::string& text)
{
    // The text may stand anywhere in a line, so callers can search for one word or for a whole
    // message.
    for (const LogCapture::Line& line : log.Take())
        if (line.text.find(text) != std::string::npos)
            return true;
    return false;
}

// Installs the fixed clock and puts the earlier one back on destruction, also when a failed ASSERT
// leaves the test early, so that later tests do not run on a stopped clock.
struct FixedClockScope
{
    FixedClockScope() : before(TrainsClock::Install(&FixedClock)) {}
    ~FixedClockScope() { TrainsClock::Install(before); }
    TrainsClock::Source before;
};

// A consist's turned vehicles face against their train wherever they stand,
// the front one too: the train keeps the consist's order (the vehicles
// behind a turned front one join at its front end, behind it) and stands
// from the front place back.
TEST(TrainData, ATurnedVehicleOfAConsistFacesAgainstItsTrainTheFrontOneToo)
{
    struct Case
    {
        const char* what;
        std::vector<bool> forward;
    };
    const Case cases[] = {
        {"all forward", {true, true, true}},
        {"the front one turned", {false, true, true}},
        {"the middle one turned", {true, false, true}},
        {"all turned", {false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DataWorld w;
        std::vector<TrainConsistEntry> entries;
        // The first entry is the locomotive and the rest are wagons, numbered 71, 72 and 73 in
        // consist order so that the order can be read back.
        for (size_t i = 0; i < c.forward.size(); ++i)
            entries.push_back({i == 0 ? kLoco : kWagon, std::to_string(71 + i), c.forward[i]});
        TrainControls* train = w.list.CreateTrain(entries, w.track.At(500.0f), 0, false);
        ASSERT_NE(train, nullptr);
        ASSERT_EQ(train->GetVehicles().size(), entries.size());
        std::vector<std::string> numbers;
        std::vector<bool> reversed;
        for (TrainVehicle* v : train->GetVehicles()) {
            numbers.push_back(static_cast<HarnessVehicle*>(v)->runningNumber);
            reversed.push_back(v->IsReversedInTrain());
        }
        EXPECT_EQ(numbers, (std::vector<std::string>{"71", "72", "73"}));
        std::vector<bool> turned;
        // An entry that is not forward must read as reversed: false, true, true has to give true,
        // false, false.
        for (const bool f : c.forward)
            turned.push_back(!f);
        EXPECT_EQ(reversed, turned);
    }
}

// A route's train list written and read into a second world reads back the
// same train and writes the same bytes; the advisory limit and the EP brake
// mode come back too.
TEST(TrainData, AListFileOfTrainsReadsBackIntoASecondWorldByteForByte)
{
    // Has to outlive both saves, since the byte comparison at the end would be upset by a clock
    // that moved on between them.
    FixedClockScope clock;
    DataWorld a;
    TrainControls* train = a.MakeTrain(300.0f);
    ASSERT_NE(train, nullptr);
    ASSERT_EQ(train->GetVehicles().size(), 2u);
    // From here the train gets values of its own choosing, so that a field lost on the way shows
    // up as a difference.
    train->SetReverser(2);
    train->throttle = 0.4f;
    train->SetHeadlightState(true);
    train->SetAdvisoryLimit(8.0f);
    train->epBrakeMode = 1;
    train->SetPriority(3);
    static_cast<HarnessVehicle*>(train->GetVehicles()[1])->properties = "<soup>";
    CXStreamDynamicBuffer first;
    a.list.SaveItems(first, 8, 8);

    DataWorld b;
    TrainItemServices services(b.world);
    WorldLinkItemFactories();
    // Loading makes trains and vehicles through these installed services, which build into the
    // second world; they have to be in place before Load.
    WorldItemKindServices::Install(&services);
    first.Seek(0, 0);
    b.list.Load(first, true, 0);
    // Taken out before the first ASSERT that could leave the test, because the installed pointer
    // refers to a local object.
    WorldItemKindServices::Install(nullptr);
    const std::vector<TrainControls*> trains = b.list.GetTrains();
    ASSERT_EQ(trains.size(), 1u);
    TrainControls& back = *trains[0];
    EXPECT_EQ(back.GetId(), train->GetId());
    ASSERT_EQ(back.GetVehicles().size(), 2u);
    auto* loco = static_cast<HarnessVehicle*>(back.GetVehicles()[0]);
    auto* wagon = static_cast<HarnessVehicle*>(back.GetVehicles()[1]);
    EXPECT_EQ(loco->kuid, kLoco);
    EXPECT_EQ(loco->runningNumber, "4021");
    EXPECT_TRUE(wagon->IsReversedInTrain());
    EXPECT_EQ(wagon->properties, "<soup>");
    EXPECT_FLOAT_EQ(back.throttle, 0.4f);
    EXPECT_EQ(back.reverser, 2);
    EXPECT_TRUE(back.GetHeadlight());
    EXPECT_FLOAT_EQ(back.GetAdvisoryLimit(), 8.0f);
    EXPECT_EQ(back.epBrakeMode, 1);
    EXPECT_EQ(back.GetPriority(), 3);
    Trackpos front, original;
    ASSERT_TRUE(back.GetFrontEndPosition(front));
    ASSERT_TRUE(train->GetFrontEndPosition(original));
    // The two places lie on different tracks, so they are compared by their distance along each
    // track and not as track positions.
    EXPECT_NEAR(b.track.XOf(front), a.track.XOf(original), 1e-3f);

    CXStreamDynamicBuffer second;
    b.list.SaveItems(second, 8, 8);
    // Covers the fields that have no check of their own above.
    EXPECT_EQ(Bytes(first), Bytes(second));
}

// Hand-made records of the older versions.
struct RecordWriter
{
    // The methods append raw values and return the writer, so a record can be written as one chain
    // in stream order. Nothing rewinds the buffer; the test does that before loading.
    CXStreamDynamicBuffer s;
    RecordWriter& U8(uint8_t v)
    {
        s.WriteByte(v);
        return *this;
    }
    RecordWriter& U32(uint32_t v)
    {
        s.Write(&v, 4);
        return *this;
    }
    RecordWriter& F32(float v)
    {
        s.Write(&v, 4);
        return *this;
    }
    // One vehicle with a harness record and the front place.
    RecordWriter& Vehicles(const KUID& kuid, int32_t version, uint32_t length = 0)
    {
        U32(1);
        // Front place: null flag, stretch 0, distance 300, forward.
        U32(0).U32(0).F32(300.0f).U32(1);
        uint32_t packed = 0;
        int32_t content = 0;
        kuid.GetPacked(packed, content);
        U32(uint32_t(content)).U32(packed).U8(0).U32(0);
        CXStreamDynamicBuffer record;
        // A throwaway vehicle supplies a valid record body, so this code need not know its layout.
        HarnessVehicle("r", 1000, true, 5, 5).SaveRecord(record);
        // Records carry the body's length from version 4 on. A length of 0 means the true size;
        // another value is written as given, to make a record that lies about its body.
        if (version >= 4)
            U32(length ? length : uint32_t(record.GetSize()));
        s.Write(record.GetData(), record.GetSize());
        return *this;
    }
    RecordWriter& State(int32_t version)
    {
        // The fields change with the version: up to 5 there are four extra words, from 3 two more
        // floats, from 7 one more byte and from 8 two more. A field added or dropped here shifts
        // what follows, and the check words in Tail then no longer line up.
        U8(1).F32(0.0f).U8(0);
        if (version <= 5)
            U32(0).U32(0).U32(0);
        U32(2);
        if (version <= 5)
            U32(0);
        // The 2.0 here is the train brake setting that the older-record test reads back.
        U8(1).U32(0).U8(0).F32(0.0f).F32(2.0f).U32(2).U32(0).F32(0.0f).U32(1).U32(1).U32(1).U32(1).F32(0.25f);
        F32(20.0f).F32(5.0f).U8(0).U32(1).U8(1).U8(0).F32(0.0f).U8(0).U8(0).F32(0.0f);
        if (version >= 3)
            F32(0.0f);
        // 6 becomes the advisory limit and 4 the second advisory limit.
        F32(6.0f).F32(2.0f).F32(4.0f);
        if (version >= 3)
            F32(0.0f);
        U8(0).U8(0).U8(0).U8(1).U32(1);
        // Read back as HasMoved; older records have no such byte and leave it false.
        if (version >= 7)
            U8(1);
        if (version >= 8)
            U8(1).U8(0);
        return *this;
    }
    RecordWriter& Tail(int32_t version, uint8_t layer = 3)
    {
        // Two fixed check words close the state. The loader compares them to find out whether it
        // has read the fields before them at the right places.
        U32(0xFEEDCEEB).U32(0xDECAFBAD);
        U32(0); // the vehicle's property text, empty
        // The train's priority.
        U32(2);
        if (version >= 5)
            U8(layer);
        if (version >= 9)
            U32(0);
        return *this;
    }
};

TEST(TrainData, OlderRecordsLoadWithTheirDefaults)
{
    struct Case
    {
        int32_t version;
        uint8_t layer;     // the vehicles' layer afterwards
        bool hasMoved;     // from version 7
        bool highbeam;     // from version 8 (read 0 here); true before
        float fireDraught; // kept before version 3
    };
    const Case cases[] = {
        {0, 128, false, true, 9.0f},
        {4, 128, false, true, 0.0f},
        {8, 3, true, false, 0.0f},
    };
    for (const Case& c : cases) {
        FixedClockScope clock;
        DataWorld w;
        RecordWriter r;
        // Version 0 has no tag and no version number: such a record starts straight with its
        // vehicles, and the loader has to tell it by the missing tag.
        if (c.version > 0)
            r.U32(0xCAFFA1DA).U32(uint32_t(c.version));
        r.Vehicles(kLoco, c.version).State(c.version).Tail(c.version);
        // Layer 7 is given at construction, and a record older than version 5 has no layer to
        // replace it.
        TrainControls train(w.world, 7);
        // These three are set to values that differ from the record's, so the checks can tell a
        // value that was kept from one that was loaded or reset.
        train.fireDraught = 9.0f;
        train.SetAdvisoryLimit(3.0f);
        train.epBrakeMode = 1;
        r.s.Seek(0, 0);
        LogCapture log;
        train.Load(r.s);
        ASSERT_EQ(train.GetVehicles().size(), 1u) << c.version;
        EXPECT_EQ(train.GetVehicles()[0]->GetLayer(0), c.layer) << c.version;
        EXPECT_EQ(train.GetLayer(), c.version >= 5 ? 3 : 7) << c.version;
        EXPECT_EQ(train.HasMoved(), c.hasMoved) << c.version;
        EXPECT_EQ(train.GetHighbeam(), c.highbeam) << c.version;
        EXPECT_FLOAT_EQ(train.fireDraught, c.fireDraught) << c.version;
        EXPECT_FLOAT_EQ(train.GetSpeedLimit(), 20.0f) << c.version;
        EXPECT_FLOAT_EQ(train.GetAdvisoryLimit(), 6.0f) << c.version;
        EXPECT_FLOAT_EQ(train.GetSecondAdvisoryLimit(), 4.0f) << c.version;
        EXPECT_EQ(train.epBrakeMode, 0) << c.version;
        EXPECT_FLOAT_EQ(train.trainBrakeSetting, 2.0f) << c.version;
        EXPECT_EQ(train.GetPriority(), 2) << c.version;
        EXPECT_DOUBLE_EQ(train.bailTime, 100.0) << c.version;
        EXPECT_FALSE(Logged(log, "Corrupt")) << c.version;
        // Nothing may be left over: a loader that took too few fields for this version would stop
        // short of the end.
        EXPECT_EQ(r.s.GetBytesLeft(), 0u) << c.version;
    }
}

// A damaged record leaves the train as it was, with its vehicles, and no
// vehicle made for it stays behind.
TEST(TrainData, DamagedRecordsChangeNothingAndLeaveNoVehicles)
{
    struct Case
    {
        const char* what;
        const char* line;
        int32_t version;
        // 0 writes the true length, as in RecordWriter.
        uint32_t length;
        KUID kuid;
        // Writes a wrong second check word and ends the record there.
        bool badChecks;
    };
    const Case cases[] = {
        {"unknown version", "Unknown file format version!", 11, 0, kLoco, false},
        {"block too long", "Traincar Data length (16777216) is invalid. aborting.", 10, 0x01000000, kLoco, false},
        {"block beyond the record", "Traincar Data length (4096) is invalid. aborting.", 10, 4096, kLoco, false},
        {"unknown asset", "Unable to load asset for MOVehicle", 10, 0, KUID(9, 9, 0), false},
        {"bad check words", "Corrupt TrainControls data", 10, 0, kLoco, true},
    };
    for (const Case& c : cases) {
        FixedClockScope clock;
        DataWorld w;
        TrainControls* train = w.MakeTrain(200.0f);
        ASSERT_NE(train, nullptr);
        train->throttle = 0.7f;
        // Kept as pointers, so the comparison after the load shows that the same vehicles are
        // still there and not equal new ones.
        const std::vector<TrainVehicle*> before = train->GetVehicles();
        // Counts the vehicles the world holds; any made during a load that then fails have to be
        // gone again.
        const size_t made = w.world.made.size();
        RecordWriter r;
        r.U32(0xCAFFA1DA).U32(uint32_t(c.version)).Vehicles(c.kuid, c.version, c.length).State(c.version);
        if (c.badChecks)
            r.U32(0xFEEDCEEB).U32(1);
        else
            r.Tail(c.version);
        r.s.Seek(0, 0);
        LogCapture log;
        train->Load(r.s);
        EXPECT_TRUE(Logged(log, std::string("TrainControls::Load> ") + c.line)) << c.what;
        EXPECT_EQ(train->GetVehicles(), before) << c.what;
        EXPECT_FLOAT_EQ(train->throttle, 0.7f) << c.what;
        EXPECT_EQ(w.world.made.size(), made) << c.what;
        // Being in the train's list is not enough: the vehicles must also still point back at this
        // train.
        for (TrainVehicle* v : before)
            EXPECT_EQ(v->GetTrain(), train) << c.what;
    }
}

// The server's train reaches a client through the creation record and the
// regular levels; the client's copy takes the same consist, place and values.
TEST(TrainReplication, TwoWorldsConvergeOnTheSameConsistAndPlace)
{
    DataWorld server, client;
    // Both worlds run as multiplayer; one is the server, and the other gives up authority so that
    // it follows what it is sent.
    server.world.multiplayer = client.world.multiplayer = true;
    server.world.server = true;
    client.world.authority = false;
    TrainControls* train = server.MakeTrain(600.0f);
    ASSERT_NE(train, nullptr);
    train->SetSpeedLimit(12.0f);
    train->SetHeadlightState(true);
    train->SetClassificationSignal(2);
    train->SetAutopilotMode(2);
    train->throttle = 0.5f;

    // Starts with no list and no vehicles. The creation record puts it in the client's list, which
    // is checked before the test goes on.
    auto* copy = new TrainControls(client.world, 0);
    auto send = [&](uint32_t kind, int32_t level, TrainControls& to) {
        // A fresh buffer for each message. No bytes may be left after reading, so writer and
        // reader must agree on the layout of each level sent.
        CXStreamDynamicBuffer wire;
        EXPECT_TRUE(train->WriteReplicationData(kind, level, wire, nullptr)) << level;
        wire.Seek(0, 0);
        EXPECT_TRUE(to.SetReplicationData(kind, level, wire)) << level;
        EXPECT_EQ(wire.GetBytesLeft(), 0u) << level;
    };
    // Level 7 is the creation record and has to come first: it gives the copy its id, its list and
    // its vehicles, which the other levels then refer to.
    send(TrainControls::kServerToOthers, 7, *copy);
    ASSERT_EQ(copy->GetList(), &client.list);
    EXPECT_EQ(copy->GetId(), train->GetId());
    // Level 0 is sent as to the train's owner, the others as to everyone else.
    for (int32_t level : {0, 1, 2, 3, 4, 5, 6, 8, 11})
        send(level == 0 ? TrainControls::kServerToOwner : TrainControls::kServerToOthers, level, *copy);
    ASSERT_EQ(copy->GetVehicles().size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(copy->GetVehicles()[i]->GetVehicleId(), train->GetVehicles()[i]->GetVehicleId());
        EXPECT_EQ(copy->GetVehicles()[i]->IsReversedInTrain(), train->GetVehicles()[i]->IsReversedInTrain());
    }
    EXPECT_EQ(static_cast<HarnessVehicle*>(copy->GetVehicles()[0])->runningNumber, "4021");
    Trackpos a, b;
    ASSERT_TRUE(train->GetFrontEndPosition(a));
    ASSERT_TRUE(copy->GetFrontEndPosition(b));
    EXPECT_NEAR(client.track.XOf(b), server.track.XOf(a), 0.01f);
    EXPECT_FLOAT_EQ(copy->GetSpeedLimit(), 12.0f);
    EXPECT_TRUE(copy->GetHeadlight());
    EXPECT_EQ(copy->GetClassificationSignal(), 2);
    EXPECT_EQ(copy->GetAutopilotMode(), 2);
    EXPECT_FLOAT_EQ(copy->throttle, 0.5f);

    // 40 m ahead with the half-second correction: a glide of 80 m/s.
    Trackpos ahead;
    train->GetVehicles()[0]->GetTrackpos(ahead);
    ahead.cel = &client.track.cel; // as the client reads it, bound to its own track
    ahead.Advance(40.0f);
    copy->ApplyReplicatedPosition(*copy->GetVehicles()[0], ahead, 0.5f);
    EXPECT_NEAR(copy->GetGlideVelocity(), 80.0, 1e-3);
    // 150 m away: the train is put there at once.
    ahead.Advance(110.0f);
    copy->ApplyReplicatedPosition(*copy->GetVehicles()[0], ahead, 0.5f);
    // A jump leaves no distance to make up, so the glide from the first correction has to be
    // cleared.
    EXPECT_EQ(copy->GetGlideVelocity(), 0.0);
    Trackpos moved;
    copy->GetVehicles()[0]->GetTrackpos(moved);
    EXPECT_NEAR(client.track.XOf(moved), server.track.XOf(ahead), 0.01f);
}

// Peers' records are outside input: values stay within range, a count the
// record cannot hold changes nothing, and the host takes no ids it holds.
TEST(TrainReplication, PeerRecordsAreCheckedBeforeTheyAreApplied)
{
    DataWorld w;
    TrainControls* train = w.MakeTrain(600.0f);
    ASSERT_NE(train, nullptr);
    ASSERT_EQ(train->GetVehicles().size(), 2u);
    w.world.multiplayer = true;
    struct Control
    {
        float throttle;
        uint8_t reverser, dynamic;
        int32_t mode;
        float expectThrottle;
        int32_t expectReverser, expectMode;
    };
    // NaN fails every comparison, so a plain range check could let it through. The train must keep
    // the 0.25 it had.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Control cases[] = {
        {nan, 2, 1, 0, 0.25f, 2, 1},
        {1e9f, 99, 7, 99, 1.0f, 2, 4},
        {-3.0f, 255, 2, 3, 0.0f, 0, 3},
    };
    for (const Control& c : cases) {
        // Set again for each case, because the case before has changed it.
        train->throttle = 0.25f;
        CXStreamDynamicBuffer wire;
        for (uint8_t b : {uint8_t(2), uint8_t(0)})
            wire.WriteByte(b);
        const float loco = 0.0f, velocity = 0.0f;
        wire.Write(&loco, 4);
        wire.Write(&c.throttle, 4);
        for (uint8_t b : {c.reverser, c.dynamic, uint8_t(0), uint8_t(0)})
            wire.WriteByte(b);
        wire.Write(&velocity, 4);
        wire.WriteByte(0);
        wire.Write(&c.mode, 4);
        const uint16_t none = 0xFFFF; // unsigned: far more entries than the record holds
        wire.Write(&none, 2);
        wire.Seek(0, 0);
        // The call fails because of the count, yet the values read before it have been applied
        // within their ranges: a refusal does not undo them.
        EXPECT_FALSE(train->SetReplicationData(TrainControls::kServerToOwner, 0, wire));
        EXPECT_FLOAT_EQ(train->throttle, c.expectThrottle) << c.throttle;
        EXPECT_EQ(train->reverser, c.expectReverser) << int(c.reverser);
        EXPECT_GE(train->dynamicBrakeMode, 0);
        EXPECT_LE(train->dynamicBrakeMode, 2);
        EXPECT_EQ(train->GetAutopilotMode(), c.expectMode) << c.mode;
        EXPECT_EQ(train->GetVehicles().size(), 2u) << "a damaged count detaches nothing";
    }

    // The host refuses a client's creation record for ids it already holds.
    w.world.server = true;
    for (bool sameTrainId : {true, false}) {
        CXStreamDynamicBuffer wire;
        // The first pass reuses the train's own id. The second uses a free id, so that only the
        // vehicle id is one the host already holds.
        const int32_t trainId = sameTrainId ? int32_t(train->GetId()) : 1001;
        wire.Write(&trainId, 4);
        wire.WriteByte(0);
        const uint32_t count = 1;
        wire.Write(&count, 4);
        const int32_t vehicleId = int32_t(train->GetVehicles()[1]->GetVehicleId());
        wire.Write(&vehicleId, 4);
        wire.WriteByte(1);
        uint32_t packed = 0;
        int32_t content = 0;
        kWagon.GetPacked(packed, content);
        wire.Write(&content, 4);
        wire.Write(&packed, 4);
        const uint32_t empty = 0;
        wire.Write(&empty, 4);
        wire.Seek(0, 0);
        auto intruder = std::make_unique<TrainControls>(w.world, 0);
        EXPECT_FALSE(intruder->SetReplicationData(TrainControls::kOwnerToServer, 7, wire)) << sameTrainId;
        EXPECT_EQ(train->GetVehicles().size(), 2u) << sameTrainId;
        // With a train id in use the newcomer does not enter the list. With a free id it does, and
        // only its vehicle is refused, so two trains are listed.
        EXPECT_EQ(w.list.GetTrains().size(), sameTrainId ? 1u : 2u);
        // Taken off the list before the unique_ptr frees it, or the list would keep a pointer to a
        // destroyed train.
        if (intruder->GetList())
            intruder->GetList()->Remove(intruder.get());
    }
}

TEST(TrainReplication, RelevanceFollowsKindLevelAndDistance)
{
    DataWorld w;
    TrainControls* train = w.MakeTrain(100.0f);
    ASSERT_NE(train, nullptr);
    TrainReplicationPeer near, far;
    // The peers stand 4000 and 6000 to the side of the train, one on each side of the distance at
    // which levels 3 to 6 stop being sent. Level 2 ignores distance.
    near.viewpoint = WorldCoordinate(0, 0, 100.0f, 4000.0f, 0.0f);
    far.viewpoint = WorldCoordinate(0, 0, 100.0f, 6000.0f, 0.0f);
    EXPECT_TRUE(train->IsRelevant(TrainControls::kServerToOthers, 2, &far));
    for (int32_t level : {3, 4, 5, 6})
        EXPECT_FALSE(train->IsRelevant(TrainControls::kServerToOthers, level, &far)) << level;
    EXPECT_TRUE(train->IsRelevant(TrainControls::kServerToOthers, 3, &near));
    // A peer that is watching one of the train's vehicles gets the levels however far away it is.
    far.viewedVehicle = train->GetVehicles()[1]->GetVehicleId();
    EXPECT_TRUE(train->IsRelevant(TrainControls::kServerToOthers, 5, &far));
    EXPECT_FALSE(train->IsRelevant(TrainControls::kServerToOthers, 8, nullptr));
    EXPECT_TRUE(train->IsRelevant(TrainControls::kServerToOthers, 7, nullptr));
    EXPECT_FALSE(train->IsRelevant(TrainControls::kServerToOwner, 7, nullptr));
    // Level 3 for the owner carries nothing and still succeeds.
    CXStreamDynamicBuffer wire;
    EXPECT_TRUE(train->WriteReplicationData(TrainControls::kServerToOwner, 3, wire, nullptr));
    // Checked before the next call, which shares the buffer. Level 9 is not one the train can
    // write, so it returns false.
    EXPECT_EQ(wire.GetSize(), 0u);
    EXPECT_FALSE(train->WriteReplicationData(TrainControls::kServerToOthers, 9, wire, nullptr));
}

// An empty train hears "Cleanup" at once and goes 17 steps later, unless its
// script says it is busy; a client never starts counting.
TEST(TrainList, EmptyTrainsAreCleanedUpAndDeleted)
{
    for (bool client : {false, true}) {
        DataWorld w;
        w.world.drivingModule = true;
        w.world.multiplayer = client;
        auto* empty = new TrainControls(w.world, 0);
        ASSERT_NE(w.list.Add(empty, WorldList::kModeEven), kWorldNoId);
        // The busy answer holds the train through 30 steps, well past the 17 after which it would
        // otherwise go.
        w.world.scriptAnswers["$bool@Train::IsBusy()"] = true;
        for (int step = 0; step < 30; ++step)
            w.list.Update(0.1f);
        EXPECT_EQ(w.list.GetTrains().size(), 1u) << client;
        // Sent once in 30 steps, not once a step; a client sends none.
        EXPECT_EQ(w.world.Count("Cleanup"), client ? 0u : 1u);
        w.world.scriptAnswers["$bool@Train::IsBusy()"] = false;
        // The waiting time has already run out, so one step without the busy answer removes the
        // train. The pointer must not be used after this.
        w.list.Update(0.1f);
        EXPECT_EQ(w.list.GetTrains().size(), client ? 1u : 0u) << client;
    }
}

TEST(TrainList, TrainsAreBuiltFromTheEntriesThatCanBeMade)
{
    DataWorld w;
    // The middle entry cannot be made and is left out, so the wagon moves up to index 1 of the
    // train.
    std::vector<TrainConsistEntry> entries = {{kLoco, "", true}, {KUID(5, 5, 0), "", true}, {kWagon, "77", true}};
    TrainControls* train = w.list.CreateTrain(entries, w.track.At(500.0f), 130, false);
    ASSERT_NE(train, nullptr);
    EXPECT_EQ(train->GetVehicles().size(), 2u);
    EXPECT_EQ(train->GetId() % 2, 1u) << "a session train takes an odd id";
    EXPECT_EQ(static_cast<HarnessVehicle*>(train->GetVehicles()[1])->runningNumber, "77");
    EXPECT_EQ(train->GetActiveFocus().vehicle, train->GetVehicles()[0]);
    EXPECT_EQ(w.list.CreateTrain({}, w.track.At(500.0f), 0, false), nullptr);
    // When no entry can be made the result is null, the same as for an empty list, and the count
    // below shows that no empty train stays behind.
    EXPECT_EQ(w.list.CreateTrain({{KUID(5, 5, 0), "", true}}, w.track.At(500.0f), 0, false), nullptr);
    EXPECT_EQ(w.list.GetTrains().size(), 1u);
    // The physics hold stops every train.
    w.list.SetPhysicsHold(true);
    // At 5 m/s the half second would carry the train 2.5 m; the hold has to keep it in place in
    // spite of its speed.
    train->SetTrainVelocity(5.0f);
    Trackpos before, after;
    train->GetFrontEndPosition(before);
    w.list.Update(0.5f);
    train->GetFrontEndPosition(after);
    EXPECT_FLOAT_EQ(before.distance, after.distance);
}

struct FakeAssets : TrainAssetServices
{
    KUID stored;
    std::vector<KUID> rated, all;
    KUID GetStoredAvatarTrain() override { return stored; }
    void StoreAvatarTrain(const KUID& k) override { stored = k; }
    bool GetConsistEntries(const KUID& k, std::vector<TrainConsistEntry>& e) override
    {
        // One asset stands for a saved consist of two vehicles. For others the entries are left
        // alone and the answer is false.
        if (k != KUID(1, 1, 0))
            return false;
        e = {{kLoco, "", true}, {kWagon, "", false}};
        return true;
    }
    bool IsVehicle(const KUID& k) override { return k == kLoco; }
    std::vector<KUID> FindLocomotives(bool wellRated) override { return wellRated ? rated : all; }
    // Takes the last one instead of a random one, so the outcome is known. It needs a count of at
    // least 1, since 0 would wrap round to the largest index.
    uint32_t RandomIndex(uint32_t count) override { return count - 1; }
};

// The first test-track run has a train too: the locomotive picked is used at once.
TEST(TrainList, TheDefaultTestTrainIsUsedFromTheFirstRun)
{
    FakeAssets assets;
    // The well-rated list stays empty, so the choice has to fall back to all locomotives, where
    // the last of the two is picked.
    assets.all = {kLoco, KUID(700001, 502, 0)};
    std::vector<TrainConsistEntry> entries;
    FillDefaultTestTrain(entries, assets);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].kuid, KUID(700001, 502, 0));
    EXPECT_EQ(assets.stored, KUID(700001, 502, 0));
    assets.stored = KUID(1, 1, 0);
    FillDefaultTestTrain(entries, assets);
    // Two, not three: the entries from the first call are replaced, not added to.
    EXPECT_EQ(entries.size(), 2u);
    assets.all.clear();
    assets.stored = KUID::Null();
    // With nothing stored and no locomotive to find, the old entries are cleared and nothing is
    // stored.
    FillDefaultTestTrain(entries, assets);
    EXPECT_TRUE(entries.empty());
    EXPECT_TRUE(assets.stored.IsNull());
}

} // namespace
