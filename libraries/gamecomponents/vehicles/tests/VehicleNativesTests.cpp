/*
 * Calls the vehicle and locomotive script natives by their signature text through the script
 * machine, then reads the outcome back through a second native or from the vehicle itself.
 * Arguments and results travel as 64-bit slots, which F, AsFloat and ArgRef pack and unpack. The
 * fixture lays a fresh track and world for each test and gathers the texts of raised script
 * exceptions in one process-wide list, so a test clears that list before the step it checks. The
 * fixture's Host supplies the replication role, and a test changes that role midway to act as a
 * client.
 */
#include "VehiclesTestSupport.h"

#include "ScriptNativeCall.h"
#include "frame/GSORaise.h"
#include "frame/GSORestrictedCall.h"
#include "library/GSMachine.h"
#include "script/MOVehicleNatives.h"
#include "context/GSContext.h"
#include "controls/CarControls.h"
#include "physics/TrainCarPhysicsCore.h"
#include "spec/EngineSpec.h"
#include "values/GSScriptInstance.h"
#include "values/GSString.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace vehicletest::nativetests {

// The raise observer set in SetUp is a lambda that captures nothing, so it reaches the list
// through this function's static. The static outlives a single test, which is why SetUp empties
// it.
std::vector<std::string>& Raised()
{
    static std::vector<std::string> texts;
    return texts;
}

// A script reference to a native object, as the runtime hands natives their
// object arguments.
struct ArgRef
{
    // Wraps the object in an instance held by value, so a test releases no reference for it,
    // unlike the strings it makes with new. Keep the ArgRef alive while its slot value is in use.
    explicit ArgRef(GSRuntime::GSObjectReference* object) : header(nullptr, object, nullptr) {}
    uint64_t Ref() { return header.MainReference(); }
    GSRuntime::GSScriptInstance header;
    uint64_t member0 = 0;
};

// Carries the float's bits, not its numeric value, in the low half of the slot: 1.0f becomes
// 0x3F800000, where a plain conversion would give 1.
uint64_t F(float f)
{
    return std::bit_cast<uint32_t>(f);
}

// The inverse of F. The upper 32 bits are cut off before the bits are read as a float.
float AsFloat(uint64_t slot)
{
    return std::bit_cast<float>(uint32_t(slot));
}

// Answers no to both ownership questions, so once role is set to Client the vehicle counts as
// somebody else's.
struct Roles : GSOReplicationRoles
{
    Role role = Role::None;
    Role GetRole() const override { return role; }
    bool IsLocallyOwned(const void*) const override { return false; }
    bool IsServerControlled(const void*) const override { return false; }
};

// Hands out the address of its own roles member, so a test that changes host.roles.role need not
// set the host again.
struct Host : VehicleScriptHost
{
    Roles roles;
    const GSOReplicationRoles* GetReplicationRoles() const override { return &roles; }
    GSRuntime::GSObjectReference* GetBogeyObject(oBogey&) override { return nullptr; }
    uint64_t MakeAssetObject(GSRuntime::GSContext*, const SpecReference&) override { return 0; }
};

class VehicleNativesTest : public ::testing::Test
{
public:
    // Runs once for the suite, because the natives are registered with the machine that
    // GSMachine::Get() shares between tests.
    static void SetUpTestSuite()
    {
        EnsureVehicleAssets();
        MOVehicleNatives::RegisterNatives();
    }

protected:
    // Declared before the world, which keeps a pointer to it, so it is destroyed after the world.
    WorldCel cel;
    uint32_t straight = 0;
    std::unique_ptr<TestVehicleWorld> world;
    std::vector<std::unique_ptr<MOVehicle>> vehicles;
    Host host;

    void SetUp() override
    {
        const uint32_t a = cel.NewTrackVertex(At(0, 0)), b = cel.NewTrackVertex(At(1000, 0));
        straight = Lay(cel, a, b);
        world = std::make_unique<TestVehicleWorld>(&cel);
        // Drops what an earlier test left in the static list before the observer starts adding to
        // it.
        Raised().clear();
        GSOSetRaiseObserver([](const char* text) { Raised().emplace_back(text); });
        // The natives get a pointer into this fixture, so TearDown has to take it back before the
        // fixture dies.
        MOVehicleNatives::SetHost(&host);
    }
    void TearDown() override
    {
        // Undoes SetUp in an order that leaves nothing dangling: the host and observer are
        // unhooked first, then the vehicles go, and last the world they were made in.
        MOVehicleNatives::SetHost(nullptr);
        GSOSetRaiseObserver(nullptr);
        vehicles.clear();
        world.reset();
    }
    // The fixture keeps ownership. The returned pointer holds until the vehicle leaves the vector,
    // at the latest in TearDown.
    MOVehicle* Add(const KUID& kuid, float at, const char* name)
    {
        vehicles.push_back(MakeVehicle(*world, kuid, Trackpos(&cel, straight, at, 1), name));
        return vehicles.back().get();
    }
    // Takes the class name from the part after the @, so "$void@Locomotive::SetHasDriver(bool)" is
    // looked up under Locomotive. A signature without "@Locomotive::" falls to Vehicle, even if
    // the word stands among its parameters.
    static const char* ClassOf(const char* signature)
    {
        return std::strstr(signature, "@Locomotive::") ? "Locomotive" : "Vehicle";
    }
    // Finds the native by class and signature and runs it on self. In the outcome, called tells
    // whether the native ran and pushed whether it left a return value; a void setter is checked
    // by reading the state back instead.
    vosktest::NativeCallOutcome Call(GSRuntime::GSObjectReference* self, const char* signature,
                                     const std::vector<uint64_t>& args = {})
    {
        GSRuntime::GSNativeFunction* native = GSMachine::Get().FindNative(ClassOf(signature), signature);
        EXPECT_NE(native, nullptr) << signature;
        return vosktest::RunNative(native, self, args);
    }
    // Demands that the native both ran and pushed a value before decoding it, so a refused call
    // cannot pass as a reading of 0.
    float GetF(MOVehicle* v, const char* signature, const std::vector<uint64_t>& args = {})
    {
        const auto out = Call(v, signature, args);
        EXPECT_TRUE(out.called && out.pushed) << signature;
        return AsFloat(out.value);
    }
    // Serves natives that return int and bool alike; a bool arrives as 0 or 1.
    int64_t GetI(MOVehicle* v, const char* signature, const std::vector<uint64_t>& args = {})
    {
        const auto out = Call(v, signature, args);
        EXPECT_TRUE(out.called && out.pushed) << signature;
        return int64_t(out.value);
    }
};

// Every signature of the two classes, as the Part lists them.
std::vector<std::string> AllSignatures()
{
    // A file that cannot be opened yields an empty list, which the caller's check for 100
    // signatures turns into a failure.
    std::ifstream in(std::string(VOSK_VEHICLES_FIXTURES) + "/natives/signatures.txt");
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            out.push_back(line);
    return out;
}

// Looks up the listed signatures one by one, so a renamed native or a changed parameter type fails
// with its own text in the message.
TEST_F(VehicleNativesTest, TheHundredNativesAreRegisteredBySignatureAndRunOnlyOnVehicles)
{
    const std::vector<std::string> signatures = AllSignatures();
    ASSERT_EQ(signatures.size(), 100u);
    // Compares the registry's total with the two class constants; the loop below then shows that
    // the listed signatures can be found.
    EXPECT_EQ(MOVehicleNatives::CountRegistered(),
              MOVehicleNatives::kVehicleNativeCount + MOVehicleNatives::kLocomotiveNativeCount);
    size_t locomotive = 0;
    GSRuntime::GSGameObject stranger;
    for (const std::string& s : signatures) {
        GSRuntime::GSNativeFunction* native = GSMachine::Get().FindNative(ClassOf(s.c_str()), s.c_str());
        ASSERT_NE(native, nullptr) << s;
        // Adds 1 for a Locomotive signature and 0 otherwise. The expected 6 out of 100 leaves 94
        // for Vehicle.
        locomotive += std::strcmp(ClassOf(s.c_str()), "Locomotive") == 0;
        // On an object that is no vehicle the call fails without running.
        EXPECT_FALSE(vosktest::RunNative(native, &stranger, {0, 0, 0}).called) << s;
    }
    EXPECT_EQ(locomotive, 6u);
}

// Drives one table through the same steps for nine setters: a refused value must raise its text
// and leave the old value, an accepted one must raise nothing and read back.
TEST_F(VehicleNativesTest, SettersCheckTheirRangesWithTheirExceptionTexts)
{
    MOVehicle* v = Add(kLoco, 100.0f, "loco");
    const struct
    {
        const char* setter;
        const char* getter;
        // The pairs sit at or near the edge of the range. For wheelslip traction 1.01 is refused
        // and 1.0 accepted, so the upper bound of 1 is itself allowed; for sanding 0.99 is refused
        // and 1.0 accepted.
        float refused, accepted;
        // Compared whole, so it has to match the raised text character for character.
        const char* text;
    } cases[] = {
        {"$void@Vehicle::SetWheelslipTractionMultiplier(float)", "$float@Vehicle::GetWheelslipTractionMultiplier()",
         1.01f, 1.0f, "Invalid wheelslip traction multiplier parameter"},
        {"$void@Vehicle::SetWheelslipMomentumMultiplier(float)", "$float@Vehicle::GetWheelslipMomentumMultiplier()",
         0.0f, 0.5f, "Invalid wheelslip traction multiplier parameter"},
        {"$void@Vehicle::SetSandingTractionMultiplier(float)", "$float@Vehicle::GetSandingTractionMultiplier()", 0.99f,
         1.0f, "Invalid sanding traction multiplier parameter"},
        {"$void@Vehicle::SetTractionMultiplier(float)", "$float@Vehicle::GetTractionMultiplier()", 0.0f, 2.0f,
         "Invalid straction multiplier parameter must be > 0"},
        {"$void@Vehicle::SetCabinSwayAmount(float)", "$float@Vehicle::GetCabinSwayAmount()", -0.1f, 7.0f,
         "Invalid cabin sway parameter"},
        {"$void@Vehicle::SetMaximumCouplerCompressionStress(float)",
         "$float@Vehicle::GetMaximumCouplerCompressionStress()", -1.0f, 3.0f,
         "Invalid maximum coupler compression stress parameter"},
        {"$void@Vehicle::SetMaximumCouplerExpansionStress(float)", "$float@Vehicle::GetMaximumCouplerExpansionStress()",
         -1.0f, 5.0f, "Invalid maximum coupler expansion stress parameter"},
        {"$void@Vehicle::SetMaximumCoupleVelocity(float)", "$float@Vehicle::GetMaximumCoupleVelocity()", -1.0f, 4.0f,
         "Invalid maximum couple velocity parameter"},
        {"$void@Vehicle::SetMaximumTractiveEffort(float)", "$float@Vehicle::GetMaximumTractiveEffort()", -1.0f, 9.0f,
         "Invalid maximum tractive effort parameter"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setter);
        // Read before the refused call, since the value a setter must leave alone differs from
        // case to case.
        const float before = GetF(v, c.getter);
        Raised().clear();
        Call(v, c.setter, {F(c.refused)});
        // Comparing the complete list also proves that the text was raised exactly once.
        EXPECT_EQ(Raised(), std::vector<std::string>{c.text});
        EXPECT_FLOAT_EQ(GetF(v, c.getter), before) << "a refused value changes nothing";
        Raised().clear();
        Call(v, c.setter, {F(c.accepted)});
        EXPECT_TRUE(Raised().empty());
        EXPECT_FLOAT_EQ(GetF(v, c.getter), c.accepted);
    }
    // The expansion limit read back is the one coupler breakage uses, not the spec's.
    EXPECT_FLOAT_EQ(v->GetMaxExpansionStress(), 5.0f);
    // After the setter has put the working limit at 5.0, the default getter still reads the spec.
    EXPECT_FLOAT_EQ(GetF(v, "$float@Vehicle::GetDefaultMaximumCouplerExpansionStress()"),
                    v->Spec().GetMaxCouplerExpansionStress());

    // Two letters and nine digits: cut to eight characters, then the letters go.
    GSRuntime::GSContext context;
    auto* text = new GSRuntime::GSString(&context, "AB123456789");
    // The reference passed as the argument is given back at the end of the test with
    // GSReleaseReference.
    const uint64_t ref = text->GetInstance(nullptr);
    Call(v, "$void@Vehicle::SetRunningNumber(string)", {ref});
    // The result fixes the order of the two steps: "AB123456789" is cut to "AB123456" and then
    // loses its letters. Dropping the letters first would have left "12345678".
    EXPECT_EQ(v->GetRunningNumber(), "123456");
    // Setting a number from script also switches the automatic number off.
    EXPECT_EQ(GetI(v, "$bool@Vehicle::HasAutomaticRunningNumber()"), 0);
    GSRuntime::GSReleaseReference(ref);
}

// Follows named settings from the native into the train's controls, where values are scaled,
// clamped or rounded, and back out through the getter.
TEST_F(VehicleNativesTest, EngineSettingsActOnTheTrainAndUnknownNamesRaise)
{
    MOVehicle* v = Add(kLoco, 100.0f, "loco");
    ASSERT_NE(v->GetControls(), nullptr);
    TrainControls* train = v->GetTrain();
    GSRuntime::GSContext context;
    // Makes a script string and returns its reference. The five references made here are released
    // at the end of the test.
    auto text = [&context](const char* t) { return (new GSRuntime::GSString(&context, t))->GetInstance(nullptr); };
    const uint64_t throttle = text("throttle"), brake = text("loco-auto-brake"), pantograph = text("pantograph"),
                   headlight = text("headlight"), bogus = text("no-such-setting");
    Call(v, "$void@Locomotive::SetEngineSetting(string,float)", {throttle, F(4.0f)});
    const float notches = v->GetControls()->GetSpec()->motor.throttleNotches;
    // Script counts in notches while the train stores a fraction. With 8 notches, for instance, a
    // setting of 4 would be stored as 0.5 and read back as 4.
    EXPECT_FLOAT_EQ(train->throttle, 4.0f / notches);
    EXPECT_FLOAT_EQ(GetF(v, "$float@Locomotive::GetEngineSetting(string)", {throttle}), 4.0f);
    // The brake setting is held between 0 and 32: 40 is stored as 32, and -3 below as 0, without
    // being refused.
    Call(v, "$void@Locomotive::SetEngineSetting(string,float)", {brake, F(40.0f)});
    EXPECT_FLOAT_EQ(train->locoBrakeSetting, 32.0f);
    Call(v, "$void@Locomotive::SetEngineSetting(string,float)", {brake, F(-3.0f)});
    EXPECT_FLOAT_EQ(train->locoBrakeSetting, 0.0f);
    // The pantograph state is a whole number, and 1.6 gives 2, so the value is rounded; truncation
    // would give 1.
    Call(v, "$void@Locomotive::SetEngineSetting(string,float)", {pantograph, F(1.6f)});
    EXPECT_EQ(train->GetPantographState(), 2);
    // The headlight does not keep the number it is given: 0.4 reads back as 0.5, while 0 reads
    // back as 0.
    Call(v, "$void@Locomotive::SetEngineSetting(string,float)", {headlight, F(0.4f)});
    EXPECT_FLOAT_EQ(GetF(v, "$float@Locomotive::GetEngineSetting(string)", {headlight}), 0.5f);
    Call(v, "$void@Locomotive::SetEngineSetting(string,float)", {headlight, F(0.0f)});
    EXPECT_FLOAT_EQ(GetF(v, "$float@Locomotive::GetEngineSetting(string)", {headlight}), 0.0f);

    Raised().clear();
    // An unknown name raises and still pushes 0, so GetF succeeds here. The texts below are
    // expected in the order of the three calls.
    EXPECT_FLOAT_EQ(GetF(v, "$float@Locomotive::GetEngineSetting(string)", {bogus}), 0.0f);
    EXPECT_FLOAT_EQ(GetF(v, "$float@Vehicle::GetEngineParam(string)", {bogus}), 0.0f);
    Call(v, "$void@Locomotive::SetEngineSetting(string,float)", {bogus, F(1.0f)});
    EXPECT_EQ(Raised(),
              (std::vector<std::string>{"Locomotive.GetEngineSetting> Unable to find setting 'no-such-setting'",
                                        "Locomotive.GetEngineParam> Unable to find setting 'no-such-setting'",
                                        "Locomotive.SetEngineSetting> Unable to find setting 'no-such-setting'"}));
    for (uint64_t r : {throttle, brake, pantograph, headlight, bogus})
        GSRuntime::GSReleaseReference(r);
}

// A script's headlight colour is its beam's from the next light update; a
// wagon, which has no beam, keeps none.
// A script that rolls its vehicle by the track gives up the suspension's own
// roll: the bend between the bogeys at speed, times the cabin sway, drives a
// roll rate whose share is the roll; without it the roll follows the
// suspension and lags its input. Pitch by speed is the velocity's share.
TEST_F(VehicleNativesTest, RollByTrackAndPitchBySpeedTakeTheBodyFromTheSuspension)
{
    // Two legs of 20 m meet at x = 2000, the second turned by one radian, which puts its far end
    // near (2010.8, 16.8).
    const uint32_t corner = cel.NewTrackVertex(At(2000, 0));
    const uint32_t start = cel.NewTrackVertex(At(1980, 0));
    const uint32_t beyond = cel.NewTrackVertex(At(2000 + 20 * std::cos(1.0f), 20 * std::sin(1.0f)));
    const uint32_t in = Lay(cel, start, corner);
    Lay(cel, corner, beyond);
    cel.GetTrackStretch(in)->SetTrackCondition(1.0f);
    struct Case
    {
        float rollByTrack;
        float pitchBySpeed;
    };
    // The first case sets neither share and is the reference for the suspension's own behaviour;
    // the other two set one share each, so roll and pitch are tested apart.
    for (const Case& c : {Case{0.0f, 0.0f}, Case{2.0f, 0.0f}, Case{0.0f, 0.01f}}) {
        SCOPED_TRACE(testing::Message() << c.rollByTrack << " " << c.pitchBySpeed);
        // Distance 20 is the very end of the first leg, so the bogeys straddle the corner. Add is
        // not used because it places vehicles on the straight.
        vehicles.push_back(MakeVehicle(*world, kWagon, Trackpos(&cel, in, 20.0f, 1), "v"));
        MOVehicle* v = vehicles.back().get();
        Call(v, "$void@Vehicle::SetRollBasedOnTrack(float)", {F(c.rollByTrack)});
        Call(v, "$void@Vehicle::SetPitchBasedOnSpeed(float)", {F(c.pitchBySpeed)});
        Call(v, "$void@Vehicle::SetCabinSwayAmount(float)", {F(0.5f)});
        v->SetVelocity(8.0f);
        v->UpdateAfterPhysics();
        v->UpdatePlacement();
        v->UpdatePlacement();
        const float bend = v->GetBogeyAngleDifference();
        ASSERT_GT(std::fabs(bend), 0.05f) << "the bogeys stand either side of the bend";
        v->UpdateSuspension(0.02f);
        const float* s = v->GetSuspensionState();
        if (c.rollByTrack != 0.0f) {
            // The factors 8, -0.05 and 0.5 (the cabin sway set above) make -0.2 times the bend, so
            // the clamp takes hold from a bend of 0.5. A bend of 0.3 gives -0.06, a rate of
            // -0.0012 over 0.02 s, and with a share of 2 a roll of -0.0024.
            const float g = std::clamp(bend * 8.0f * -0.05f * 0.5f, -0.1f, 0.1f);
            EXPECT_NEAR(s[5], g * 0.02f, 1e-6f) << "roll rate";
            EXPECT_NEAR(s[1], g * 0.02f * c.rollByTrack, 1e-6f) << "roll input";
            EXPECT_FLOAT_EQ(s[3], s[1]) << "the roll is its input";
        } else {
            EXPECT_NE(s[1], 0.0f) << "the bend leans the suspension's input";
            EXPECT_NE(s[3], s[1]) << "which the roll follows";
        }
        if (c.pitchBySpeed != 0.0f) {
            // The velocity of 8 times the share of 0.01.
            EXPECT_FLOAT_EQ(s[2], 0.08f);
            EXPECT_FLOAT_EQ(s[4], 0.0f);
        }
        // Clears the corner for the next case, which puts its own vehicle at the same spot.
        vehicles.pop_back();
    }
}

// Sets one colour on a locomotive and a wagon, and shows that the beam takes it over at
// UpdateLights, not in the setter.
TEST_F(VehicleNativesTest, TheHeadlightColourIsTheBeamsAndAWagonHasNone)
{
    MOVehicle* loco = Add(kLoco, 100.0f, "loco");
    MOVehicle* wagon = Add(kWagon, 300.0f, "wagon");
    for (MOVehicle* v : {loco, wagon})
        Call(v, "$void@Vehicle::SetHeadlightColor(float,float,float)", {F(1.0f), F(0.5f), F(0.0f)});
    // The call on a wagon leaves its script state without a colour, so nothing waits there for a
    // beam.
    EXPECT_FALSE(wagon->ScriptState().hasHeadlightColor);
    ASSERT_NE(loco->GetHeadlightBeam(), nullptr);
    EXPECT_FLOAT_EQ(loco->GetHeadlightBeam()->colour[1], 0.6f) << "until the lights update";
    loco->UpdateLights();
    const float* colour = loco->GetHeadlightBeam()->colour;
    EXPECT_FLOAT_EQ(colour[0], 1.0f);
    EXPECT_FLOAT_EQ(colour[1], 0.5f);
    EXPECT_FLOAT_EQ(colour[2], 0.0f);
    EXPECT_FLOAT_EQ(colour[3], 1.0f);
}

// One long sequence on a wagon and a locomotive in which later steps rely on earlier ones:
// coupling makes the common train that the driver and speed checks need, and the derailment comes
// last because it takes the wagon off the track.
TEST_F(VehicleNativesTest, RepositionReverseAndRestrictedCalls)
{
    MOVehicle* a = Add(kWagon, 100.0f, "a");
    MOVehicle* b = Add(kLoco, 300.0f, "b");
    // No front neighbour: a null argument matches the empty end 1.
    EXPECT_EQ(GetI(a, "$int@Vehicle::GetCouplingDirection(Vehicle)", {0}), 1);
    ArgRef bRef(b), aRef(a);
    Raised().clear();
    Call(a, "$float@Vehicle::GetCouplingStress(Vehicle)", {bRef.Ref()});
    EXPECT_EQ(Raised(), std::vector<std::string>{"Specified vehicle not coupled here"});
    Raised().clear();
    // A null object stops the call with no return value at all, so pushed is checked here, not a
    // result of 0.
    EXPECT_FALSE(Call(a, "$bool@Vehicle::Couple(Vehicle)", {0}).pushed);
    EXPECT_EQ(Raised(), std::vector<std::string>{"null object at parameter 1"});

    // Placed against b's back end and coupled there: one train.
    b->SetVelocity(2.0f);
    // Puts end 1 of a against end 2 of b. The neighbour checks below read the joint from both
    // sides, and a takes over b's speed of 2.
    EXPECT_EQ(GetI(a, "$bool@Vehicle::Reposition(Vehicle,int,int)", {bRef.Ref(), 1, 2}), 1);
    EXPECT_EQ(a->GetNeighbourVehicle(1), b);
    EXPECT_EQ(b->GetNeighbourVehicle(2), a);
    EXPECT_EQ(a->GetTrain(), b->GetTrain());
    EXPECT_FLOAT_EQ(float(a->GetCore()->GetVelocity()), 2.0f);
    // The answer is again 1, now because b itself is coupled at that end; before, end 1 matched
    // the null argument by being empty.
    EXPECT_EQ(GetI(a, "$int@Vehicle::GetCouplingDirection(Vehicle)", {bRef.Ref()}), 1);
    // Uncouple(3) does nothing.
    Call(a, "$void@Vehicle::Uncouple(int)", {3});
    EXPECT_TRUE(a->End(1).coupled);

    // One driver in the train.
    Call(a, "$void@Locomotive::SetHasDriver(bool)", {1});
    Call(b, "$void@Locomotive::SetHasDriver(bool)", {1});
    // Giving b a driver takes the one from a, as both are now in the same train.
    EXPECT_TRUE(b->HasDriverPresent());
    EXPECT_FALSE(a->HasDriverPresent());
    // A driver present ranks the train above one with nobody aboard.
    EXPECT_EQ(world->TrainPriority(*b->GetTrain()), 2);
    Call(b, "$void@Locomotive::SetHasDriver(bool)", {0});
    EXPECT_EQ(world->TrainPriority(*b->GetTrain()), 1);
    Call(b, "$void@Locomotive::SetHasDriver(bool)", {1});

    // Reverse turns the vehicle and its speed.
    const bool reversed = a->IsReversedInTrain();
    EXPECT_EQ(GetI(a, "$bool@Vehicle::Reverse()"), 1);
    EXPECT_NE(a->IsReversedInTrain(), reversed);
    EXPECT_FLOAT_EQ(float(a->GetCore()->GetVelocity()), -2.0f);

    // A client that does not own the train changes nothing and is told false.
    host.roles.role = GSOReplicationRoles::Role::Client;
    // The refusal shows in two ways: the native still pushes a value, which is 0, and the
    // orientation stays as the last successful call left it.
    EXPECT_EQ(GetI(a, "$bool@Vehicle::Reverse()"), 0);
    EXPECT_EQ(a->IsReversedInTrain(), !reversed);
    Call(a, "$void@Vehicle::SetOdometerDistance(float)", {F(77.0f)});
    // A void setter has no result to tell of the refusal, so the unchanged odometer is the
    // evidence.
    EXPECT_FLOAT_EQ(GetF(a, "$float@Vehicle::GetOdometerDistance()"), 0.0f);
    Call(a, "$void@Vehicle::SetMaximumCouplerExpansionStress(float)", {F(-5.0f)});
    EXPECT_FLOAT_EQ(a->GetMaxExpansionStress(), a->Spec().GetMaxCouplerExpansionStress());
    host.roles.role = GSOReplicationRoles::Role::Server;
    // Repeats the call that was refused to the client, now as server; the role is what makes the
    // difference.
    Call(a, "$void@Vehicle::SetOdometerDistance(float)", {F(77.0f)});
    EXPECT_FLOAT_EQ(GetF(a, "$float@Vehicle::GetOdometerDistance()"), 77.0f);

    // A derailed vehicle is in no tunnel.
    a->Derail(true, true);
    EXPECT_EQ(GetI(a, "$bool@Vehicle::IsInTunnel()"), 0);
    EXPECT_EQ(GetI(a, "$bool@Vehicle::IsDerailed()"), 1);
}

} // namespace vehicletest::nativetests
