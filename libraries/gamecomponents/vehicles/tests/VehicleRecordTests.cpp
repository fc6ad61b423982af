/*
 * Checks what a vehicle writes and accepts as bytes: its saved record through Save and Load, and
 * its replication records through WriteReplicationData and SetReplicationData. The input is taken
 * from a real vehicle, built by hand with Bytes, or made by cutting and patching a real record at
 * offsets worked out from its layout. The tests show which record changes a vehicle, depending on
 * its completeness, its flags and whether the owner sent it, and which log lines damaged ones
 * leave. The last test runs a host's world and a client's world side by side and carries a
 * derailed vehicle from one to the other.
 */
#include "VehiclesTestSupport.h"

#include "LogContextCapture.h"
#include "PlatformPhysics.h"

#include "physics/TrainCarPhysicsCore.h"
#include "streams/CXStreamDynamicBuffer.h"
#include "streams/CXStreamStaticBuffer.h"

#include <cmath>
#include <cstring>

namespace vehicletest::recordtests {

// Copies the bytes out because the stream that holds them ends with this function.
std::vector<uint8_t> Saved(MOVehicle& v)
{
    CXStreamDynamicBuffer out;
    v.Save(out);
    return std::vector<uint8_t>(out.GetData(), out.GetData() + out.GetSize());
}

// Takes the bytes by value: the stream is attached to writable memory, and the private copy stays
// alive until Load has returned.
void Load(MOVehicle& v, std::vector<uint8_t> bytes)
{
    CXStreamStaticBuffer in;
    in.Attach(bytes.data(), bytes.size(), bytes.size());
    v.Load(in);
}

// Builds a record by hand, one field after another. The methods return the object itself, so a
// record reads as one chain in file order.
struct Bytes
{
    std::vector<uint8_t> b;
    // Lowest byte first: 0x01020304 is written as 04 03 02 01.
    Bytes& U(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            b.push_back(uint8_t(v >> (8 * i)));
        return *this;
    }
    // Writes the float's bit pattern through U, so it has the same byte order as the integers.
    Bytes& F(float f)
    {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        return U(v);
    }
    Bytes& B(bool v)
    {
        b.push_back(v ? 1 : 0);
        return *this;
    }
    // The length word counts the closing zero. "2000" becomes the length 5, four characters and a
    // zero, 9 bytes together.
    Bytes& S(const char* text)
    {
        U(uint32_t(std::strlen(text) + 1));
        for (const char* p = text; *p; ++p)
            b.push_back(uint8_t(*p));
        b.push_back(0);
        return *this;
    }
};

class VehicleRecordTest : public ::testing::Test
{
public:
    static void SetUpTestSuite() { EnsureVehicleAssets(); }

protected:
    WorldCel cel;
    uint32_t stretch = 0;
    std::unique_ptr<TestVehicleWorld> world;
    // Gathers the log lines that the tests on damaged records look for.
    vosktest::LogContextCapture log;
    void SetUp() override
    {
        const uint32_t a = cel.NewTrackVertex(At(0, 0)), b = cel.NewTrackVertex(At(1000, 0));
        stretch = Lay(cel, a, b);
        world = std::make_unique<TestVehicleWorld>(&cel);
    }
    // The map object's and the trackside record of a vehicle at 100 m, version 3.
    Bytes OlderHead(uint32_t version)
    {
        Bytes h;
        h.U(version);
        // This byte and the 29 zeros make up the 30 bytes of the map object's record.
        h.b.push_back(1);
        h.b.insert(h.b.end(), 29, 0);
        h.U(3).F(0).F(0).B(false);
        // The stretch number begins at byte 51, after 4 + 30 + 4 + 8 + 1 + 4 bytes, the same place
        // where the test of a lost stretch patches a saved record.
        h.U(0).U(stretch).F(100.0f).U(1);
        h.B(false).B(false);
        return h;
    }
};

TEST_F(VehicleRecordTest, TheVersionFifteenRecordRoundTripsWithItsPhysicsBlockAndOdometer)
{
    std::unique_ptr<MOVehicle> v = MakeVehicle(*world, kWagon, Trackpos(&cel, stretch, 100.0f, 1), "v");
    ASSERT_NE(v, nullptr);
    v->SetRunningNumberText("1003", false);
    v->SetVelocity(2.5f);
    // Moves the vehicle from 100 to 112.5 and runs up 12.5 on both the odometer and the trip
    // meter.
    v->MoveAlongTrack(12.5f);
    v->UpdatePlacement(); // as the step does after the move
    const std::vector<uint8_t> first = Saved(*v);

    // Starts at 500, far from the saved place, so a distance of 112.5 can come only from the
    // record.
    std::unique_ptr<MOVehicle> copy = MakeVehicle(*world, kWagon, Trackpos(&cel, stretch, 500.0f, 1), "copy");
    Load(*copy, first);
    EXPECT_DOUBLE_EQ(copy->GetOdometer(), 12.5);
    EXPECT_DOUBLE_EQ(copy->GetTripMeter(), 12.5);
    EXPECT_EQ(copy->GetRunningNumber(), "1003");
    EXPECT_FLOAT_EQ(copy->GetTrackpos().distance, 112.5f);
    ASSERT_NE(copy->GetCore(), nullptr);
    EXPECT_NEAR(copy->GetCore()->GetVelocity(), 2.5, 1e-6);
    // Saving the copy again has to give the same bytes, which also covers the fields that are not
    // checked one by one above.
    EXPECT_EQ(Saved(*copy), first);
}

TEST_F(VehicleRecordTest, HandMadeOlderRecordsLoadWithTheirRules)
{
    // Version 1: no length word, no odometer.
    Bytes v1 = OlderHead(1);
    // The fields carry no names or tags, so their order and width are all the reader has to go by.
    // Leaving one out would shift everything behind it.
    v1.F(0.1f)
        .F(0.2f)
        .U(0)
        .U(0)
        .B(true)
        .B(true)
        .F(0)
        .F(0.08f)
        .F(0)
        .F(0.01f)
        .F(7.0f) // obsolete float
        .B(false)
        .F(0)
        .S("2000")
        .B(false)
        .B(true)
        .U(1)
        .B(false)
        .F(0)
        .F(0)
        .U(0)
        .B(true)
        .F(0)
        .F(0)
        .U(3)
        .U(3);
    std::unique_ptr<MOVehicle> one = MakeVehicle(*world, kWagon, Trackpos(&cel, stretch, 300.0f, 1), "one");
    Load(*one, v1.b);
    EXPECT_EQ(one->GetRunningNumber(), "2000");
    // The 0.01 written just ahead of the obsolete float. Had that float been skipped or read
    // twice, the text and the fields after it would be out of step.
    EXPECT_FLOAT_EQ(one->GetTrackGradient(), 0.01f);
    // The record holds no odometer, so the reading is zero.
    EXPECT_DOUBLE_EQ(one->GetOdometer(), 0.0);
    EXPECT_FALSE(one->IsDerailedVehicle());

    // Version 13: the obsolete float is still there; the limits' read-back rules apply.
    Bytes v13 = OlderHead(13);
    v13.F(0)
        .F(0)
        .U(0)
        .U(0)
        .B(true)
        .B(true)
        .F(0)
        .F(0.08f)
        .F(0)
        .F(0)
        .F(9.0f) // obsolete float
        .B(false)
        .F(0)
        .S("1004")
        .B(true)
        .B(false)
        .B(false)
        .U(0)
        .B(false)
        .F(0)
        .F(0)
        .U(0)
        .B(true)
        .F(0)
        .F(0)
        .U(3)
        .U(3)
        .F(0)    // tractive effort 0: the spec's
        .F(1.5f) // wheelslip traction above 1: 0.25
        .F(1.0f) // sanding 1 or less: 1.1
        .F(0)
        .F(2500000)
        .F(8)
        .F(12.0f) // cabin sway 12: 10
        .U(0)
        .F(0)
        .F(0)
        .F(0)
        .F(0)
        .F(0)
        .F(0)
        .F(1)
        .B(true)
        .B(false)
        .B(true)
        .B(false)
        .B(true)
        .B(false)
        .F(1)
        .F(0.13f)
        .B(false)
        .U(0) // an empty physics block
        .F(44.0f)
        .F(4.0f)
        .B(false);
    std::unique_ptr<MOVehicle> thirteen = MakeVehicle(*world, kWagon, Trackpos(&cel, stretch, 600.0f, 1), "thirteen");
    Load(*thirteen, v13.b);
    EXPECT_EQ(thirteen->GetRunningNumber(), "1004");
    // These two values stand behind the empty physics block, so they come out right only if a
    // length of 0 makes the reader step over the block and go on.
    EXPECT_DOUBLE_EQ(thirteen->GetOdometer(), 44.0);
    EXPECT_DOUBLE_EQ(thirteen->GetTripMeter(), 4.0);
    // The record holds 1.5, which is out of range and is replaced by 0.25, not clamped to 1.
    EXPECT_DOUBLE_EQ(thirteen->GetWheelslipTractionMultiplier(), 0.25);
    // The expected value is the float 1.1 widened to double, which differs from the double 1.1 by
    // about 2e-8 and would fail an exact comparison.
    EXPECT_DOUBLE_EQ(thirteen->GetSandingTractionMultiplier(), double(1.1f));
}

// Loads a saved record cut at each possible length and asks only that the vehicle stays usable,
// not that the load succeeds.
TEST_F(VehicleRecordTest, EveryCutOfASavedRecordLoadsWithoutHarmAndLeavesFiniteState)
{
    std::unique_ptr<MOVehicle> source = MakeVehicle(*world, kWagon, Trackpos(&cel, stretch, 112.5f, 1), "source");
    ASSERT_NE(source, nullptr);
    source->SetRunningNumberText("1003", false);
    source->SetVelocity(2.5f);
    const std::vector<uint8_t> whole = Saved(*source);
    // Makes sure that the loop has a real record to cut.
    ASSERT_GT(whole.size(), 100u);
    // One vehicle takes all the cuts in turn, so damage left by one load would carry into the next
    // and show in the full load at the end.
    std::unique_ptr<MOVehicle> v = MakeVehicle(*world, kWagon, Trackpos(&cel, stretch, 300.0f, 1), "v");
    ASSERT_NE(v, nullptr);
    // Runs from an empty record to one that lacks just its last byte.
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        SCOPED_TRACE(cut);
        Load(*v, std::vector<uint8_t>(whole.begin(), whole.begin() + std::ptrdiff_t(cut)));
        EXPECT_TRUE(std::isfinite(v->GetVelocityValue()));
        EXPECT_TRUE(std::isfinite(v->GetOdometer()) && std::isfinite(v->GetTripMeter()));
        EXPECT_TRUE(std::isfinite(v->GetPosition().x));
        // A cut can fall inside the text or its length word, and the number must still stay within
        // 16 characters.
        EXPECT_LE(v->GetRunningNumber().size(), 16u);
    }
    // The whole record still loads after all that.
    Load(*v, whole);
    EXPECT_EQ(v->GetRunningNumber(), "1003");
}

// Offers the same bytes under three sets of flags and expects the return value and the vehicle's
// state to agree in each case.
TEST_F(VehicleRecordTest, ATrainsReplicatedRecordReachesItsVehiclesOnlyFromTheHost)
{
    std::unique_ptr<MOVehicle> source = MakeVehicle(*world, kWagon, Trackpos(&cel, stretch, 100.0f, 1), "source");
    // The source is derailed so that the record carries something a vehicle on the track does not
    // have.
    ASSERT_TRUE(source && source->Derail(true, true));
    CXStreamDynamicBuffer record;
    ASSERT_TRUE(source->WriteReplicationData(4097, 8, record));
    const std::vector<uint8_t> bytes(record.GetData(), record.GetData() + record.GetSize());
    struct Case
    {
        uint32_t flags;
        bool applied;
    };
    for (const Case& c : {Case{4097, true}, Case{4099, true}, Case{784, false}}) {
        SCOPED_TRACE(c.flags);
        // A new vehicle for each case, since one derailed by an earlier case would hide a refusal.
        std::unique_ptr<MOVehicle> v = MakeVehicle(*world, kWagon, Trackpos(&cel, stretch, 300.0f, 1), "v");
        ASSERT_NE(v, nullptr);
        std::vector<uint8_t> copy = bytes;
        CXStreamStaticBuffer in;
        in.Attach(copy.data(), copy.size(), copy.size());
        // The call through TrainVehicle takes three arguments and says nothing of an owner, so the
        // flags alone decide here.
        TrainVehicle& asCar = *v;
        EXPECT_EQ(asCar.SetReplicationData(c.flags, 8, in), c.applied);
        EXPECT_EQ(v->IsDerailedVehicle(), c.applied);
    }
}

// Damages a record in three ways: a version that is too high, a block length that cannot be right,
// and a stretch that does not exist. The third is loaded, not refused, and leaves the vehicle
// derailed.
TEST_F(VehicleRecordTest, DamagedRecordsAreRefusedWithTheirLogLines)
{
    std::unique_ptr<MOVehicle> v = MakeVehicle(*world, kWagon, Trackpos(&cel, stretch, 100.0f, 1), "v");
    // One above version 15, the one that Save writes. The record is nothing but this word.
    Load(*v, Bytes().U(16).b);
    EXPECT_TRUE(log.Has("3 MOVehicle::Load> corrupted file or future version number"));

    std::vector<uint8_t> record = Saved(*v);
    // The physics block's length word follows the automatic fireman byte; find it by its value 0 + block.
    std::unique_ptr<MOVehicle> w = MakeVehicle(*world, kWagon, Trackpos(&cel, stretch, 200.0f, 1), "w");
    // Taking the core away leaves an empty physics block, which puts its length word at a fixed
    // distance from the end of the record.
    w->SetPhysicsModel(0);
    std::vector<uint8_t> empty = Saved(*w);
    // Without a core the block is empty: the length word is the 4 bytes before the last 33.
    const size_t lengthAt = empty.size() - 33 - 4;
    // Equals 16777216, the number that the log line repeats.
    const uint32_t huge = 0x1000000;
    std::memcpy(empty.data() + lengthAt, &huge, 4);
    Load(*w, empty);
    EXPECT_TRUE(log.Has("3 MOVehicle::Load> TrainCarPhysics Data length (16777216) is invalid. aborting."));

    // A record whose stretch is gone loads derailed.
    std::vector<uint8_t> lost = record;
    const uint32_t missing = 77;
    // Skips the version (4), the map object's record (30) and the 4 + 8 + 1 + 4 bytes ahead of the
    // stretch number, so the write lands at byte 51. Stretch 77 is not in this world.
    std::memcpy(lost.data() + 4 + 30 + 4 + 8 + 1 + 4, &missing, 4);
    std::unique_ptr<MOVehicle> x = MakeVehicle(*world, kWagon, Trackpos(&cel, stretch, 300.0f, 1), "x");
    Load(*x, lost);
    EXPECT_TRUE(x->IsDerailedVehicle());
    EXPECT_TRUE(log.Has("3 MOVehicle::Load> insane trackpos"));
}

// Separates the owner's right from the flags: the same record with the same flags is refused or
// applied depending on the owner argument. The second half follows a running number that arrives
// by record.
TEST_F(VehicleRecordTest, ReplicatedPlacementAndPhysicsComeOnlyFromTheHostOrTheOwner)
{
    std::unique_ptr<MOVehicle> v = MakeVehicle(*world, kWagon, Trackpos(&cel, stretch, 100.0f, 1), "v");
    CXStreamDynamicBuffer out;
    ASSERT_TRUE(v->WriteReplicationData(4097, 8, out));
    std::vector<uint8_t> derail(out.GetData(), out.GetData() + out.GetSize());
    // The last byte of this record is the derailed mark. The vehicle itself stays on the track, so
    // a change in it comes from the record.
    derail.back() = 1;
    // Attaches a new stream on every call, so each attempt reads from the first byte again.
    auto apply = [&](uint32_t flags, bool owner) {
        CXStreamStaticBuffer in;
        in.Attach(derail.data(), derail.size(), derail.size());
        return v->SetReplicationData(flags, 8, in, owner);
    };
    EXPECT_FALSE(apply(784, false)) << "a client's record";
    EXPECT_FALSE(v->IsDerailedVehicle());
    EXPECT_TRUE(apply(784, true)) << "from the train's owner";
    EXPECT_TRUE(v->IsDerailedVehicle());

    // A replicated running number goes through the registry.
    std::unique_ptr<MOVehicle> w = MakeVehicle(*world, kWagon, Trackpos(&cel, stretch, 300.0f, 1), "w");
    w->SetRunningNumberText("1001", false);
    CXStreamDynamicBuffer six;
    ASSERT_TRUE(w->WriteReplicationData(784, 6, six));
    std::unique_ptr<MOVehicle> z = MakeVehicle(*world, kWagon, Trackpos(&cel, stretch, 500.0f, 1), "z");
    std::vector<uint8_t> bytes(six.GetData(), six.GetData() + six.GetSize());
    CXStreamStaticBuffer in;
    in.Attach(bytes.data(), bytes.size(), bytes.size());
    // Under the flags and owner value that were refused above for the derailment, a running number
    // is accepted.
    ASSERT_TRUE(z->SetReplicationData(784, 6, in, false));
    EXPECT_EQ(z->GetRunningNumber(), "1001");
    // The registry must count both holders of 1001: it stays in use when w goes and becomes free
    // when z goes too.
    w.reset();
    EXPECT_TRUE(world->IsRunningNumberUsed(1001)) << "z still holds it";
    z.reset();
    EXPECT_FALSE(world->IsRunningNumberUsed(1001));
    // A kind the vehicle does not write gives false.
    EXPECT_FALSE(v->WriteReplicationData(4097, 9, out));
}

// The free body runs on the host alone: each of the host's frequent
// records (kind 1, to every client and to the owner) carries a derailed
// vehicle's placement, so a client's copy falls and slides with it, frame
// by frame, and stands where the host's came to rest. A cut record moves
// nothing; a client's own record is not applied.
TEST_F(VehicleRecordTest, AHostsDerailedPlacementReachesTheClientsCopyWithEachFrequentRecord)
{
    vx::Transform pose;
    // With a half height of 1 the slab's top lies at z = -2, the height at which the wagon is
    // expected to come to rest.
    pose.p = vx::Vec3{500.0f, 0.0f, -3.0f};
    vx::RigidActor slab(vx::RigidActor::Kind::kStatic, pose);
    ASSERT_NE(slab.CreateShape(vx::Geometry::Box(vx::Vec3{600.0f, 100.0f, 1.0f}),
                               vx::Ref<vx::Material>::Adopt(new vx::Material(0.5f, 0.5f, 0.0f)),
                               vx::kSimulationShape | vx::kSceneQueryShape),
              nullptr);
    // The world keeps a pointer to this local slab, so the list is emptied at the end of the test,
    // before the slab is gone.
    world->ground = {&slab};
    // The client's machine: the same track in a world of its own.
    WorldCel clientCel;
    const uint32_t clientStretch = Lay(clientCel, clientCel.NewTrackVertex(At(0, 0)), clientCel.NewTrackVertex(At(1000, 0)));
    TestVehicleWorld clientWorld(&clientCel);
    clientWorld.multiplayerClient = true;
    clientWorld.ground = {&slab};
    std::unique_ptr<MOVehicle> host = MakeVehicle(*world, kWagon, Trackpos(&cel, stretch, 300.0f, 1), "host");
    std::unique_ptr<MOVehicle> copy =
        MakeVehicle(clientWorld, kWagon, Trackpos(&clientCel, clientStretch, 300.0f, 1), "copy");
    ASSERT_TRUE(host && copy);
    host->SetVelocity(6.0f);
    host->UpdateAfterPhysics();
    host->OnTimeUpdate(0.02f);
    // The place on the track before the derailment, from which the slide and the fall are
    // measured.
    const WorldCoordinate left = host->GetPosition();
    ASSERT_TRUE(host->Derail(true, true));

    // Writes the host's frequent record afresh, so each frame sends the placement of that moment.
    const auto record = [&](uint32_t flags) {
        CXStreamDynamicBuffer out;
        EXPECT_TRUE(host->WriteReplicationData(flags, 1, out));
        return std::vector<uint8_t>(out.GetData(), out.GetData() + out.GetSize());
    };
    const auto apply = [&](std::vector<uint8_t> bytes, uint32_t flags) {
        CXStreamStaticBuffer in;
        in.Attach(bytes.data(), bytes.size(), bytes.size());
        TrainVehicle& asCar = *copy;
        return asCar.SetReplicationData(flags, 1, in);
    };
    // The distance between the two copies. They live in separate worlds, so it compares positions,
    // not objects.
    const auto apart = [&] {
        const WorldCoordinate::Vector d = copy->GetPosition().Difference(host->GetPosition());
        return std::hypot(d.x, d.y, d.z);
    };
    float lowest = left.z;
    // Stops when the body rests, or after 400 steps of 0.02 s, which is 8 seconds.
    for (int frame = 0; frame < 400 && !host->GetFreeBody()->IsResting(); ++frame) {
        world->RunTimeUpdates(0.02f);
        // Even frames use 4099 and odd ones 4097, so both sets of flags are tested along the way.
        // The client's world steps after the record is applied, and that step must not move the
        // copy away again.
        ASSERT_TRUE(apply(record(frame % 2 ? 4097u : 4099u), frame % 2 ? 4097u : 4099u));
        clientWorld.RunTimeUpdates(0.02f);
        ASSERT_TRUE(copy->IsDerailedVehicle());
        ASSERT_LT(apart(), 1e-3f) << "frame " << frame;
        lowest = std::min(lowest, copy->GetPosition().z);
    }
    // Tells a loop that ended because the body came to rest from one that ran out of frames.
    ASSERT_TRUE(host->GetFreeBody()->IsResting());
    EXPECT_NEAR(copy->GetPosition().z, -2.0f, 0.02f) << "on the ground with the host's";
    // The square makes the check independent of direction: more than 9 means a slide of over 3 m
    // along x either way.
    EXPECT_GT(copy->GetPosition().Difference(left).x * copy->GetPosition().Difference(left).x, 9.0f) << "slid on";
    EXPECT_LT(lowest, left.z - 1.0f);
    for (const oBogey* bogey : copy->GetBogeys())
        EXPECT_TRUE(std::isfinite(bogey->GetLocalPosition()[2]));

    // Cut short anywhere in the placement, or sent by a client: it stays.
    const std::vector<uint8_t> whole = record(4097);
    const WorldCoordinate before = copy->GetPosition();
    for (size_t cut = 3; cut < whole.size(); ++cut) {
        SCOPED_TRACE(cut);
        // The return value is left aside; what counts is that the copy has not moved.
        apply(std::vector<uint8_t>(whole.begin(), whole.begin() + std::ptrdiff_t(cut)), 4097);
        const WorldCoordinate::Vector d = copy->GetPosition().Difference(before);
        EXPECT_LT(std::hypot(d.x, d.y, d.z), 1e-4f);
    }
    EXPECT_TRUE(log.Has("2 MOVehicle::SetReplicationData> a derailed vehicle's placement is cut short"));
    // A wagon pushed 5 m aside on the host: a client's record of it is not applied.
    std::vector<uint8_t> moved = whole;
    float y = 0.0f;
    // The placement fills the last 28 bytes of the record, and its y is the second float in them,
    // 4 bytes in.
    std::memcpy(&y, moved.data() + moved.size() - 28 + 4, 4);
    y += 5.0f;
    std::memcpy(moved.data() + moved.size() - 28 + 4, &y, 4);
    apply(moved, 784);
    EXPECT_LT(std::hypot(copy->GetPosition().Difference(before).y, 0.0f), 1e-4f) << "a client's record";
    // The same bytes that did nothing under the client's flags now move the copy, so the refusal
    // came from the flags and not from the patch.
    ASSERT_TRUE(apply(moved, 4097));
    EXPECT_NEAR(copy->GetPosition().Difference(before).y, 5.0f, 1e-3f) << "the host's";

    // As the host's train sends it: its level-1 record to the other clients
    // names the vehicle by id and carries its record; the client's train
    // hands it to its copy, which stands where the host's rests again.
    clientWorld.trains.vehiclesById[host->GetVehicleId()] = copy.get();
    // The copy stands 5 m off at this point, so the train's record has to bring it back for the
    // check below to hold.
    CXStreamDynamicBuffer level1;
    ASSERT_TRUE(host->GetTrain()->WriteReplicationData(TrainControls::kServerToOthers, 1, level1, nullptr));
    std::vector<uint8_t> trainBytes(level1.GetData(), level1.GetData() + level1.GetSize());
    CXStreamStaticBuffer trainIn;
    trainIn.Attach(trainBytes.data(), trainBytes.size(), trainBytes.size());
    // Goes in at the client's train, not at the vehicle, so the lookup by id is part of what is
    // tested.
    ASSERT_TRUE(copy->GetTrain()->SetReplicationData(TrainControls::kServerToOthers, 1, trainIn));
    EXPECT_LT(apart(), 1e-3f) << "through the train's record";
    // The map holds a plain pointer to the copy, which is destroyed before the client's world.
    clientWorld.trains.vehiclesById.clear();
    world->ground.clear();
}

} // namespace vehicletest::recordtests
