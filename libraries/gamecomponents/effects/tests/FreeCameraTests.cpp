/*
 * Steers the free camera with input bits, mouse movement and a world whose terrain, clock and
 * pointer the test controls, and checks where the goal, angles and distance end up. Control owns
 * the input words that its PlannerCameraControl reads on each Step, so a test changes them between
 * steps. The movement style comes from settings shared by all cameras, which is why tests that
 * depend on it hold a SettingsScope. The last test goes through actors in an ActorList, where the
 * mouse is gathered between updates.
 */
#include "CameraTestSupport.h"
#include "cameras/CameraMaths.h"
#include "cameras/oCameraRoaming.h"
#include "cameras/oCarCameraRoaming.h"
#include "streams/CXStreamDynamicBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using cameratest::SlopeWorld;

// Sets the movement style for one test and puts all the settings back in the destructor, so they
// are restored even when a failed ASSERT leaves the test early. Without it the style would leak
// into the tests that run after.
class SettingsScope
{
public:
    explicit SettingsScope(int32_t style) : m_saved(CameraSettings::Get())
    {
        CameraSettings s = m_saved;
        s.compassMovementStyle = style;
        CameraSettings::Set(s);
    }
    ~SettingsScope() { CameraSettings::Set(m_saved); }

private:
    CameraSettings m_saved;
};

struct Control
{
    // The control gets the addresses of the two words, not their values, so a Control has to stay
    // where it was made.
    explicit Control(SlopeWorld& world) : control(world) { control.SetInputSources(&input, &buttons); }
    void Step(float dt, float mx = 0.0f, float my = 0.0f)
    {
        const float mouse[2] = {mx, my};
        control.Update(dt, mouse);
    }
    uint32_t input = 0;
    uint32_t buttons = 0;
    PlannerCameraControl control;
};

// The saved state as plain bytes, so that two cameras can be compared in full without reading
// their fields one by one.
std::vector<uint8_t> Saved(const PlannerCameraControl& control)
{
    CXStreamDynamicBuffer stream;
    control.Write(stream);
    std::vector<uint8_t> bytes(size_t(stream.GetSize()));
    stream.Seek(0, 0);
    stream.ReadBytes(bytes.data(), bytes.size());
    return bytes;
}

} // namespace

TEST(FreeCamera, TheSettingAndTheSwapBitChooseTheStyle)
{
    struct Case
    {
        int32_t setting;
        bool swap;
        bool goalMoves; // style A moves the goal; style B turns
    };
    // Setting 0 is style B and setting 1 style A, and the swap bit turns either into the other.
    const Case cases[] = {{0, false, false}, {0, true, true}, {1, false, true}, {1, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.setting) + (c.swap ? " swapped" : ""));
        SettingsScope settings(c.setting);
        SlopeWorld world;
        Control free(world);
        free.input = PlannerCameraControl::kRight | (c.swap ? PlannerCameraControl::kSwapStyle : 0);
        free.Step(0.1f);
        // Both effects are checked in each case: the same key must move the goal or turn the view,
        // never both.
        EXPECT_EQ(free.control.GetGoal().x != 0.0f, c.goalMoves);
        EXPECT_EQ(free.control.GetViewYaw() != 0.0f, !c.goalMoves);
    }
}

TEST(FreeCamera, TheGoalCannotBeDrivenOffTheLoadedTerrain)
{
    SettingsScope settings(1); // style A
    SlopeWorld world;
    world.loadedBelowX = 100.0f;
    Control free(world);
    free.control.JumpTo(WorldCoordinate(0, 0, 99.0f, 0.0f, 0.0f, true), 0.5f, 0.0f, 50.0f);
    free.input = PlannerCameraControl::kRight;
    free.Step(0.1f); // (50 * 2 + 10) * 0.1 = 11 m: onto the unloaded side
    // The step is refused whole. The goal stays at 99 and is not moved up to the edge at 100.
    EXPECT_FLOAT_EQ(free.control.GetGoal().x, 99.0f);
    free.input = PlannerCameraControl::kLeft;
    free.Step(0.1f);
    // The way back is open at the same speed: 99 - 11 = 88.
    EXPECT_FLOAT_EQ(free.control.GetGoal().x, 88.0f);
}

TEST(FreeCamera, FarOutThePitchIsLoweredAndGivenBack)
{
    SlopeWorld world;
    Control free(world);
    free.control.JumpTo(WorldCoordinate(0, 0, 0.0f, 0.0f, 0.0f, true), 1.2f, 0.0f, 400.0f);
    free.control.Normalise();
    // At 400 m a pitch of 1.2 is too steep and is cut to a quarter of pi, about 0.785, while the
    // wanted pitch is put aside.
    EXPECT_FLOAT_EQ(free.control.GetViewPitch(), cameramath::kPi / 4);
    EXPECT_FLOAT_EQ(free.control.GetSavedPitch(), 1.2f);
    free.control.ZoomBy(1.0f, true); // 400 - 40 = 360
    free.control.ZoomBy(1.0f, true); // 360 - 36 = 324
    free.control.ZoomBy(1.0f, true); // 324 - 32.4 = 291.6
    free.control.Normalise();
    // 291.6 m is near enough for the full pitch again. It comes back exactly, and the saved pitch
    // returns to -1, which stands for none.
    EXPECT_FLOAT_EQ(free.control.GetViewPitch(), 1.2f);
    EXPECT_EQ(free.control.GetSavedPitch(), -1.0f);
}

TEST(FreeCamera, TiltingOnAtThePitchLimitZoomsInDownTo300Metres)
{
    SettingsScope settings(0); // style B
    SlopeWorld world;
    Control free(world);
    // Level (pitch 1.5): at or above the limit at every distance beyond 300 m.
    free.control.JumpTo(WorldCoordinate(0, 0, 0.0f, 0.0f, 0.0f, true), 1.5f, 0.0f, 2000.0f);
    free.input = PlannerCameraControl::kBack;
    // The view distance eases towards the desired one, so the loop waits until it is within a
    // centimetre of 300. The limit of 500 steps keeps a camera that stops short from hanging the
    // test.
    for (int i = 0; i < 500 && free.control.GetViewDistance() > 300.01f; ++i) {
        free.Step(0.1f);
        ASSERT_EQ(free.control.GetViewPitch(), 1.5f) << "zooms instead of tilting while beyond 300 m";
        ASSERT_GE(free.control.GetDesiredDistance(), 300.0f);
    }
    EXPECT_FLOAT_EQ(free.control.GetDesiredDistance(), 300.0f);
}

TEST(FreeCamera, TheLookButtonMovesTheGoalAtOnceThenFollowsAfterAPause)
{
    SettingsScope settings(0); // style B
    SlopeWorld world;
    Control free(world);
    free.control.JumpTo(WorldCoordinate(0, 0, 0.0f, 0.0f, 0.0f, true), 0.5f, 0.0f, 50.0f);
    free.control.SetPointedPosition(WorldCoordinate(0, 0, 30.0f, 0.0f, 0.0f, false));
    free.input = PlannerCameraControl::kMouseLook;
    // The input word holds the bits that are down and the buttons word those that changed in this
    // frame, so it is cleared before the next step.
    free.buttons = PlannerCameraControl::kMouseLook; // went down this frame
    free.Step(0.05f);
    EXPECT_FLOAT_EQ(free.control.GetGoal().x, 30.0f);
    free.buttons = 0;
    free.control.SetPointedPosition(WorldCoordinate(0, 0, 40.0f, 0.0f, 0.0f, false));
    // The pause is measured on the world's clock, not by the dt given to Step, so the test moves
    // the clock itself: 0.1 s after the press is short of 0.15, and 0.2 s is past it.
    world.clock += 0.1;
    free.Step(0.05f);
    EXPECT_FLOAT_EQ(free.control.GetGoal().x, 30.0f) << "held for 0.1 s: stays";
    world.clock += 0.1;
    free.Step(0.05f);
    EXPECT_FLOAT_EQ(free.control.GetGoal().x, 40.0f) << "after 0.15 s it follows the pointer";
    world.interfaceTakesPointer = true;
    free.control.SetPointedPosition(WorldCoordinate(0, 0, 50.0f, 0.0f, 0.0f, false));
    free.Step(0.05f);
    EXPECT_FLOAT_EQ(free.control.GetGoal().x, 40.0f) << "the interface has the pointer";
}

TEST(FreeCamera, TheCameraStandsAboveTheTerrainAroundIt)
{
    SlopeWorld world;
    world.slopeX = 1.0f;
    Control free(world);
    free.control.SetDirect(true);
    free.control.JumpTo(WorldCoordinate(0, 0, 100.0f, 0.0f, 0.0f, true), 1.5f, 0.0f, 10.0f);
    // Read straight after JumpTo with no Step between, so the jump itself must already have placed
    // the camera.
    const WorldCoordinate& camera = free.control.GetCameraCoordinate();
    // The highest sample within 20 m of the camera, plus 1 m.
    EXPECT_FLOAT_EQ(camera.z, world.GetMaxHeight(camera, 20.0f, 0.0f) + 1.0f);
}

TEST(FreeCamera, TheRoamingStateRoundTripsByteForByte)
{
    SlopeWorld world;
    world.slopeX = 0.01f;
    Control first(world);
    first.control.JumpTo(WorldCoordinate(3, -2, 123.5f, 640.25f, 0.0f, true), 0.75f, 1.25f, 180.0f);
    first.control.SetPointedPosition(WorldCoordinate(3, -2, 200.0f, 10.0f, 4.0f, true));
    const std::vector<uint8_t> saved = Saved(first.control);
    ASSERT_EQ(saved.size(), PlannerCameraControl::kStateBytes);
    // Joined with or, the four bytes give 0 only if each of them is 0.
    EXPECT_EQ(saved[0] | saved[1] | saved[2] | saved[3], 0);

    Control second(world);
    CXStreamDynamicBuffer stream;
    stream.Write(saved.data(), saved.size());
    stream.Seek(0, 0);
    second.control.Read(stream);
    EXPECT_FALSE(second.control.GetFocus().normalised);
    // Saving what was just read must give the same bytes, so a field that was skipped or rounded
    // on the way would show here.
    EXPECT_EQ(Saved(second.control), saved);

    // Cut after the coordinates: distance, yaw and pitch read as 0.
    CXStreamDynamicBuffer cut;
    cut.Write(saved.data(), 68);
    cut.Seek(0, 0);
    Control third(world);
    third.control.Read(cut);
    EXPECT_EQ(third.control.GetViewDistance(), 0.0f);
    EXPECT_EQ(third.control.GetViewYaw(), 0.0f);
    EXPECT_EQ(third.control.GetViewPitch(), 0.0f);
    // The cell comes from the part before the cut, which shows that a short stream keeps what it
    // did hold.
    EXPECT_EQ(third.control.GetFocus().cellX, 3);
}

TEST(FreeCamera, RoamingCamerasGatherTheMouseAndUseItOnce)
{
    SettingsScope settings(1); // style A: the mouse turns
    SlopeWorld world;
    ActorList list(world);
    uint32_t input = 0, buttons = 0;
    auto* roaming = CreateActor<oCameraRoaming>(list, world, &input, &buttons);
    input = PlannerCameraControl::kMouseLook;
    // Movement is stored as a share of the screen and added up until the next update: 0.5 + 0.5 =
    // 1.
    roaming->Rotate(512.0f, 0.0f); // half a 1024-pixel screen
    roaming->Rotate(512.0f, 0.0f);
    EXPECT_FLOAT_EQ(roaming->GetMouse()[0], 1.0f);
    // The update uses the gathered movement and sets it back to 0. If it stayed, the view would go
    // on turning with the mouse at rest.
    list.PostUpdateActors(0.01f);
    EXPECT_EQ(roaming->GetMouse()[0], 0.0f);
    const float turned = roaming->GetViewYaw();
    EXPECT_NE(turned, 0.0f);
    list.PostUpdateActors(0.01f);
    // No new movement: only the decaying speed turns it further.
    EXPECT_LT(std::fabs(roaming->GetViewYaw() - turned), std::fabs(turned));

    roaming->ZoomBy(1.0f, true, true);
    EXPECT_EQ(roaming->GetDistance(), 25.0f) << "the orbit distance is not the roaming view's";

    auto* car = CreateActor<oCarCameraRoaming>(list, world, &input, &buttons);
    EXPECT_EQ(car->GetCar(), -1);
}
