#include "VehiclesTestSupport.h"

#include "EnvironmentTestSupport.h"
#include "RecordingServerInterface.h"
#include "renderables/W2AttachmentPoint.h"
#include "textures/HolvarTextureResource.h"
#include "world/VehicleLights.h"
#include "controls/EngineControls.h"

#include <cmath>

namespace vehicletest::lightstests {

class VehicleLightsTest : public ::testing::Test
{
public:
    static void SetUpTestSuite() { EnsureVehicleAssets(); }

protected:
    void SetUp() override
    {
        const uint32_t a = cel.NewTrackVertex(At(0, 0)), b = cel.NewTrackVertex(At(1000, 0));
        straight = Lay(cel, a, b);
        world = std::make_unique<TestVehicleWorld>(&cel);
        loco = MakeVehicle(*world, kSteamLoco, Trackpos(&cel, straight, 100.0f, 1), "steam");
        ASSERT_NE(loco, nullptr);
        // A real engine lights its headlight only with fuel.
        engine = dynamic_cast<EngineControls*>(loco->GetControls());
        ASSERT_NE(engine, nullptr);
        engine->fuel = 100.0;
    }
    void TearDown() override
    {
        loco.reset();
        world.reset();
    }
    // A point below the body, its +y turned by the angle about the vertical.
    W2AttachmentPoint* Point(const char* name, float turn)
    {
        auto* point = new W2AttachmentPoint();
        point->SetName(Zel::PString(name));
        body.AddChild(point);
        point->SetLocalOrientation(Zel::Quaternion{0, 0, std::sin(turn / 2), std::cos(turn / 2)});
        return point;
    }

    RecordingServerInterface server;
    envtest::TestWorld environment;
    ResourceHandle texture{SpecReference(), new HolvarTextureResource(), true};
    W2AttachmentPoint body;
    WorldCel cel;
    uint32_t straight = 0;
    std::unique_ptr<TestVehicleWorld> world;
    std::unique_ptr<MOVehicle> loco;
    EngineControls* engine = nullptr;
};

// Headlights pointing forward and backward and a ditch light: each burns in
// its own headlight direction, the one across the body never; the spec's
// colours and beam values set them up and light them.
TEST_F(VehicleLightsTest, HeadlightsBurnTowardsTheLitEndWithTheirBeamValues)
{
    const float kPi = 3.14159265f;
    // A vehicle's mesh faces its front along its -y: a point turned half
    // round points forward.
    Point("a.light0", kPi);        // forward
    Point("a.light1", 0);          // backward
    Point("a.light2", kPi / 2);    // across
    Point("a.light4", kPi);        // past the missing 3
    Point("a.ditch0", kPi + 0.1f); // forward
    VehicleLights lights(*loco);
    ASSERT_EQ(lights.Start(environment, body, texture), 4u);
    EXPECT_EQ(lights.GetHeadlightCount(), 3u);
    EXPECT_TRUE(lights.HasDitchLights());
    EXPECT_TRUE(loco->HasDitchlight()) << "the train learns of them";
    const auto& l = lights.GetLights();
    EXPECT_EQ(l[0].mark, VehicleLights::kForward);
    EXPECT_EQ(l[1].mark, VehicleLights::kBackward);
    EXPECT_EQ(l[2].mark, VehicleLights::kUnmarked);
    EXPECT_EQ(l[3].mark, VehicleLights::kForward);
    EXPECT_EQ(l[0].corona->GetParent(), l[0].point) << "a corona hangs from its point";
    EXPECT_FLOAT_EQ(l[3].corona->colour[0], 1.0f); // "ditch_color" 255,0,0
    EXPECT_FLOAT_EQ(l[3].corona->colour[1], 0.0f);
    EXPECT_FLOAT_EQ(l[0].corona->maximumDistanceSquared, 1000.0f * 1000.0f);
    EXPECT_FLOAT_EQ(l[3].corona->maximumDistanceSquared, 200.0f * 200.0f);

    loco->SetHeadlightOn(true);
    loco->SetHighBeams(false);
    loco->UpdateLights();
    ASSERT_EQ(loco->GetHeadlightMode(), 1);
    lights.Update(0.0, 0.5f, false);
    EXPECT_EQ(lights.GetMode(), 1);
    EXPECT_TRUE(l[0].corona->IsEnabled());
    EXPECT_FALSE(l[1].corona->IsEnabled());
    EXPECT_TRUE(l[2].corona->IsEnabled()) << "an unmarked light is left as it is";
    EXPECT_TRUE(l[3].corona->IsEnabled());
    // m = 0.5 x 0.2 + 0.8 = 0.9, over the low beams 4, 2, then the default 2.
    EXPECT_FLOAT_EQ(l[0].corona->maximumIntensity, 0.9f / 4);
    EXPECT_FLOAT_EQ(l[1].corona->maximumIntensity, 0.9f / 2);
    EXPECT_FLOAT_EQ(l[3].corona->maximumIntensity, 0.9f / 2);

    // Standing reversed in its train the vehicle lights its back end.
    loco->SetReversedInTrain(true);
    loco->UpdateLights();
    ASSERT_EQ(loco->GetHeadlightMode(), 2);
    lights.Update(0.0, 0.5f, false);
    EXPECT_EQ(lights.GetMode(), 2);
    EXPECT_FALSE(l[0].corona->IsEnabled());
    EXPECT_TRUE(l[1].corona->IsEnabled());
    EXPECT_FALSE(l[3].corona->IsEnabled());

    // Seen from the cab nothing burns; with the headlight off nothing does.
    lights.Update(0.0, 0.5f, true);
    EXPECT_FALSE(l[1].corona->IsEnabled());
    EXPECT_FALSE(l[3].corona->IsEnabled());
    loco->SetHeadlightOn(false);
    loco->UpdateLights();
    lights.Update(0.0, 0.0f, false);
    EXPECT_EQ(lights.GetMode(), 0);
    EXPECT_FALSE(l[0].corona->IsEnabled());
    EXPECT_FALSE(l[1].corona->IsEnabled());

    lights.Stop();
    EXPECT_FALSE(loco->HasDitchlight());
    for (W2AttachmentPoint* child : body.GetChildren())
        EXPECT_TRUE(child->GetChildren().empty()) << child->GetName().TextOrEmpty();
    EXPECT_TRUE(lights.GetLights().empty());
}

// At night two neighbouring flashing ditch lights alternate: when one is at
// its brightest the other is dark; the headlights keep their beam values.
TEST_F(VehicleLightsTest, FlashingDitchLightsAlternate)
{
    Point("a.light0", 0);
    Point("a.ditch0", 0);
    Point("a.ditch1", 0);
    VehicleLights lights(*loco);
    ASSERT_EQ(lights.Start(environment, body, texture), 3u);
    loco->SetHeadlightOn(true);
    loco->SetDitchFlashing(true);
    loco->UpdateLights();
    const auto& l = lights.GetLights();
    // Flash scale 1: the wave is cos(4 now + i pi) x 0.65 + 0.5 for the i-th
    // corona (the ditch lights are 1 and 2); at now = pi / 4 corona 1 is at
    // cos 2 pi (bright, clamped to 1) and corona 2 at cos 3 pi (dark).
    lights.Update(3.14159265 / 4, 1.0f, false);
    EXPECT_FLOAT_EQ(l[0].corona->maximumIntensity, 1.0f) << "high beams: 1 over 1";
    EXPECT_FLOAT_EQ(l[1].corona->maximumIntensity, 1.0f);
    EXPECT_FLOAT_EQ(l[2].corona->maximumIntensity, 0.0f);
    lights.Update(3.14159265 / 2, 1.0f, false);
    EXPECT_FLOAT_EQ(l[1].corona->maximumIntensity, 0.0f);
    EXPECT_FLOAT_EQ(l[2].corona->maximumIntensity, 1.0f);
    loco->SetDitchFlashing(false);
    lights.Update(3.14159265 / 2, 1.0f, false);
    EXPECT_FLOAT_EQ(l[1].corona->maximumIntensity, 1.0f) << "steady: the beam value again";
}

// Without the shared texture there are no coronas; a vehicle whose lights
// all point across has none that burn, and its mode stays 0.
TEST_F(VehicleLightsTest, WithoutATextureNoneAndWithNoMarkedLightTheModeStaysOff)
{
    Point("a.light0", 3.14159265f / 2);
    VehicleLights lights(*loco);
    EXPECT_EQ(lights.Start(environment, body, ResourceHandle()), 0u);
    ASSERT_EQ(lights.Start(environment, body, texture), 1u);
    EXPECT_FALSE(loco->HasDitchlight());
    loco->SetHeadlightOn(true);
    loco->UpdateLights();
    lights.Update(0.0, 1.0f, false);
    EXPECT_EQ(lights.GetMode(), 0);
    // High beams, as a vehicle starts: full night over the high beam value 1.
    EXPECT_FLOAT_EQ(lights.GetLights()[0].corona->maximumIntensity, 1.0f);
}

// The headlight beam: a locomotive's only, in the light scene while its
// headlight burns at night, as bright as the night on high beams and a
// quarter of that on low beams; a lit end with a neighbour lights nothing.
TEST_F(VehicleLightsTest, ALocomotivesBeamLightsTheWorldOnlyAtNightWhileItsHeadlightBurns)
{
    const MOVehicle::HeadlightBeam* beam = loco->GetHeadlightBeam();
    ASSERT_NE(beam, nullptr) << "a locomotive has one";
    EXPECT_FLOAT_EQ(beam->colour[0], 0.6f);
    EXPECT_FLOAT_EQ(MOVehicle::HeadlightBeam::kConeAngle, 0.6981317f);
    std::unique_ptr<MOVehicle> wagon = MakeVehicle(*world, kWagon, Trackpos(&cel, straight, 300.0f, 1), "wagon");
    ASSERT_NE(wagon, nullptr);
    EXPECT_EQ(wagon->GetHeadlightBeam(), nullptr) << "a wagon lights no line";

    struct Case
    {
        bool on;
        float night;
        bool high;
        bool lit;
        float intensity;
    };
    const Case cases[] = {
        {true, 1.0f, true, true, 200000.0f},   // full night, high beams
        {true, 0.5f, false, true, 25000.0f},   // half night, low beams
        {true, 0.1f, true, false, 20000.0f},   // dusk: not yet night
        {true, 0.0f, true, false, 0.0f},       // day
        {false, 1.0f, true, false, 200000.0f}, // switched off
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "on " << c.on << ", night " << c.night << ", high " << c.high);
        world->nightLevel = c.night;
        loco->SetHeadlightOn(c.on);
        loco->SetHighBeams(c.high);
        loco->UpdateLights();
        EXPECT_EQ(beam->inLightScene, c.lit);
        EXPECT_FLOAT_EQ(beam->intensity, c.intensity);
    }
    // Its lit end coupled to another: mode 0 and no beam.
    world->nightLevel = 1.0f;
    loco->SetHeadlightOn(true);
    loco->UpdateLights();
    ASSERT_TRUE(beam->inLightScene);
    loco->SetReversedInTrain(true);
    loco->End(2).neighbour = wagon.get();
    loco->UpdateLights();
    EXPECT_EQ(loco->GetHeadlightMode(), 0);
    EXPECT_FALSE(beam->inLightScene);
    loco->End(2).neighbour = nullptr;
}

// A real engine's headlight burns only with fuel; where it burns it points
// to the end without a neighbour; at night (or in a tunnel) the night mesh
// shows while the headlight is on, and the forward or backward one while it
// lights that end.
TEST_F(VehicleLightsTest, TheHeadlightNeedsFuelAndTheNightMeshesFollowItsEnd)
{
    struct Case
    {
        double fuel;
        bool on;
        bool reversed;
        float night;
        int32_t mode;
        bool nightMesh, forward, backward;
    };
    const Case cases[] = {
        {100.0, true, false, 1.0f, 1, true, true, false},   // fuelled, night: the front end
        {100.0, true, true, 1.0f, 2, true, false, true},    // reversed: the back end
        {0.0, true, false, 1.0f, 0, true, false, false},    // no fuel: no headlight
        {100.0, true, false, 0.0f, 1, false, true, false},  // day: no night mesh
        {100.0, false, false, 1.0f, 0, false, false, false}, // switched off
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "fuel " << c.fuel << ", on " << c.on << ", reversed " << c.reversed
                                        << ", night " << c.night);
        engine->fuel = c.fuel;
        loco->SetReversedInTrain(c.reversed);
        loco->SetHeadlightOn(c.on);
        world->nightLevel = c.night;
        loco->UpdateLights();
        EXPECT_EQ(loco->GetHeadlightMode(), c.mode);
        EXPECT_EQ(loco->GetNightMeshes().night, c.nightMesh);
        EXPECT_EQ(loco->GetNightMeshes().forward, c.forward);
        EXPECT_EQ(loco->GetNightMeshes().backward, c.backward);
    }
}

// A locomotive whose only headlight points backward lights nothing running
// forward (mode 0, no beam at night) and lights its back end reversed;
// without its lights its mode is not limited by them.
TEST_F(VehicleLightsTest, ADirectionNoCoronaBurnsInLightsNothing)
{
    Point("a.light0", 0); // backward
    VehicleLights lights(*loco);
    ASSERT_EQ(lights.Start(environment, body, texture), 1u);
    const MOVehicle::HeadlightBeam* beam = loco->GetHeadlightBeam();
    ASSERT_NE(beam, nullptr);
    world->nightLevel = 1.0f;
    loco->SetHeadlightOn(true);
    loco->UpdateLights();
    EXPECT_EQ(loco->GetHeadlightMode(), 0);
    EXPECT_FALSE(beam->inLightScene);
    EXPECT_FALSE(loco->GetNightMeshes().forward);
    loco->SetReversedInTrain(true);
    loco->UpdateLights();
    EXPECT_EQ(loco->GetHeadlightMode(), 2);
    EXPECT_TRUE(beam->inLightScene);
    loco->SetReversedInTrain(false);
    lights.Stop();
    loco->UpdateLights();
    EXPECT_EQ(loco->GetHeadlightMode(), 1) << "no lights: not limited by them";
}

// A change of the high beams brightens (x4) or dims (x0.25) the marked
// coronas of a locomotive with a beam at once, before its next update; an
// unmarked corona, an unchanged setting and a wagon (no beam) keep theirs.
// Stopped lights are no longer touched.
TEST_F(VehicleLightsTest, AChangeOfHighBeamsScalesTheMarkedCoronasAtOnce)
{
    const float kPi = 3.14159265f;
    Point("a.light0", kPi);     // forward
    Point("a.light1", kPi / 2); // across
    VehicleLights lights(*loco);
    ASSERT_EQ(lights.Start(environment, body, texture), 2u);
    ASSERT_NE(loco->GetHeadlightBeam(), nullptr);
    loco->SetHeadlightOn(true);
    loco->SetHighBeams(false);
    loco->UpdateLights();
    lights.Update(0.0, 0.5f, false);
    const auto& l = lights.GetLights();
    // m = 0.9 over the low beams 4 and 2.
    ASSERT_FLOAT_EQ(l[0].corona->maximumIntensity, 0.9f / 4);
    ASSERT_FLOAT_EQ(l[1].corona->maximumIntensity, 0.9f / 2);
    struct Case
    {
        bool high;
        float marked;
    };
    const Case cases[] = {
        {true, 0.9f}, {true, 0.9f}, {false, 0.225f}, {false, 0.225f}, {true, 0.9f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "high " << c.high);
        loco->SetHighBeams(c.high);
        EXPECT_EQ(loco->GetHighBeams(), c.high);
        EXPECT_FLOAT_EQ(l[0].corona->maximumIntensity, c.marked);
        EXPECT_FLOAT_EQ(l[1].corona->maximumIntensity, 0.9f / 2) << "an unmarked corona keeps its brightness";
    }
    lights.Update(0.0, 0.5f, false);
    EXPECT_FLOAT_EQ(l[0].corona->maximumIntensity, 0.9f / 1) << "the update: over the high beam value 1";

    std::unique_ptr<MOVehicle> wagon = MakeVehicle(*world, kWagon, Trackpos(&cel, straight, 300.0f, 1), "wagon");
    ASSERT_NE(wagon, nullptr);
    W2AttachmentPoint wagonBody;
    auto* lamp = new W2AttachmentPoint();
    lamp->SetName(Zel::PString("a.light0"));
    wagonBody.AddChild(lamp);
    lamp->SetLocalOrientation(Zel::Quaternion{0, 0, 1, 0});
    VehicleLights wagonLights(*wagon);
    ASSERT_EQ(wagonLights.Start(environment, wagonBody, texture), 1u);
    ASSERT_EQ(wagon->GetHeadlightBeam(), nullptr);
    wagon->SetHeadlightOn(true);
    wagon->UpdateLights();
    wagonLights.Update(0.0, 0.5f, false);
    const float before = wagonLights.GetLights()[0].corona->maximumIntensity;
    wagon->SetHighBeams(false);
    EXPECT_FLOAT_EQ(wagonLights.GetLights()[0].corona->maximumIntensity, before) << "no beam: left to the update";
    wagonLights.Stop();
    wagonLights.ForgetVehicle();
    wagon.reset();

    lights.Stop();
    loco->SetHighBeams(false);
    EXPECT_FALSE(loco->GetHighBeams()) << "stopped lights are not touched";
}

} // namespace vehicletest::lightstests
