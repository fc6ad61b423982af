/*
 * Drives an IClock through drawing, stepping and mouse events, with small fakes for the
 * environment that holds the keyframes and the editor that holds the lock and current tool. The
 * fixture lays the clock out as a 140 by 140 square, so its centre is (70, 70), and keeps one
 * display frame open from SetUp to TearDown. A test sets the fakes' public fields, feeds the clock
 * events or draws, then reads the outcome from the clock and from those same fields.
 */
#include "ElementTestSupport.h"

#include "controls/IClock.h"
#include "draw/DisplayInterface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

namespace {

class FakeEnvironment : public UIClockEnvironment
{
public:
    // Returns a copy, so the stored times change only through the calls below or by a test writing
    // the field.
    std::vector<float> GetKeyframeTimes() const override { return times; }
    bool IsRunning() const override { return running; }
    int32_t AddKeyframe(float time) override
    {
        times.push_back(time);
        return int32_t(times.size()) - 1;
    }
    void RemoveKeyframe(int32_t index) override
    {
        // The last entry fills the gap, so order is not kept in general: removing index 1 of {0.1,
        // 0.4, 0.7} gives {0.1, 0.7}, but removing index 0 would give {0.7, 0.4}. The index must
        // be valid.
        times[size_t(index)] = times.back();
        times.pop_back();
    }
    // In order again, as the environment keeps them: the moved one's new index.
    int32_t MoveKeyframe(int32_t index, float time) override
    {
        times[size_t(index)] = time;
        // The other times must already be in order; then at most one of the two loops moves
        // anything. Setting index 1 of {0.1, 0.4, 0.7} to 0.8 swaps once with 0.7 and returns 2.
        for (; index > 0 && times[size_t(index) - 1] > times[size_t(index)]; --index)
            std::swap(times[size_t(index) - 1], times[size_t(index)]);
        for (; size_t(index) + 1 < times.size() && times[size_t(index) + 1] < times[size_t(index)]; ++index)
            std::swap(times[size_t(index) + 1], times[size_t(index)]);
        return index;
    }
    void RebuildKeyframes() override { ++rebuilds; }
    std::vector<float> times;
    bool running = false;
    int32_t rebuilds = 0;
};

class FakeEditor : public UIClockEditor
{
public:
    bool IsEditingLocked() const override { return locked; }
    int32_t GetActiveEnvironmentTool() const override { return tool; }
    void MarkWorldChanged() override { ++changes; }
    bool locked = false;
    int32_t tool = 0;
    int32_t changes = 0;
};

class ClockFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        clock = std::make_unique<IClock>(&environment, &editor);
        clock->left = 0;
        clock->top = 0;
        clock->right = 140;
        clock->bottom = 140;
        display = std::make_unique<DisplayInterface>();
        display->Begin(0, 0, 800, 600, &target);
    }
    void TearDown() override { display->End(); }
    void Draw()
    {
        display->PushState();
        clock->Draw(*display);
        display->PopState();
    }
    // The point r units from the centre in the direction of value t.
    UIPoint At(float t, float r) const { return UIPoint{70.0f - r * std::sin(6.28f * t), 70.0f + r * std::cos(6.28f * t)}; }

    // Members are destroyed in reverse order, so the fakes outlive the clock that was given their
    // addresses, and the target outlives the display.
    FakeEnvironment environment;
    FakeEditor editor;
    std::unique_ptr<IClock> clock;
    uitest::RecordingDrawTarget target;
    std::unique_ptr<DisplayInterface> display;
};

TEST_F(ClockFixture, CircularHandsTakeTheShortWay)
{
    clock->Configure(0, 1, 0, 24, 0, 0.01f, 0.95f);
    clock->ActivateSecondary(); // 0.96
    clock->ActivateSecondary();
    for (int i = 0; i < 9; ++i)
        clock->ActivateSecondary(); // to 0.05 through 1.0
    // Eleven steps of 0.01 from 0.95 make 1.06, which wraps to 0.06.
    EXPECT_NEAR(clock->GetTargetValue(), 0.06f, 1e-4);
    float before = clock->GetDisplayValue();
    Draw();
    const float after = clock->GetDisplayValue();
    // Forward through 0, not back down from 0.95.
    EXPECT_TRUE(after > before || after < 0.5f) << before << " -> " << after;
    // The shown value approaches the target over repeated draws, so the final check needs many
    // frames.
    for (int i = 0; i < 60; ++i)
        Draw();
    EXPECT_NEAR(clock->GetDisplayValue(), 0.06f, 1e-3);
}

TEST_F(ClockFixture, BoundVariablesAreClampedAndSnapped)
{
    clock->Configure(0, 1, 0, 24, 0.5f, 0.01f, 0);
    int32_t hour = 30;
    clock->BindIntVariable(&hour);
    // Drawing also writes the clamped value back into the bound variable: 30 becomes 24, the end
    // of the range.
    Draw();
    EXPECT_EQ(hour, 24);
    hour = 0;
    Draw();
    clock->ActivateSecondary(); // 0.01 of a turn is 0.24 h: snapped away
    EXPECT_FLOAT_EQ(clock->GetTargetValue(), 0.0f);
    IClock coarse;
    coarse.Configure(0, 1, 0, 24, 0.5f, 0.03f, 0);
    coarse.ActivateSecondary(); // 0.72 h snaps to half an hour
    // The snap step is in hours but the target is a fraction of a turn, so half an hour reads as
    // 0.5 / 24 = 1/48.
    EXPECT_NEAR(coarse.GetTargetValue(), 1.0f / 48.0f, 1e-6);
}

TEST_F(ClockFixture, RimPressesEditKeyframesAndInnerPressesDragTheHand)
{
    clock->Configure(0, 1, 0, 1, 0, 0, 0);
    // At(0.25f, 30) is about (40, 70). Down alone is a press, down with was-down a held move,
    // was-down alone a release. Radius 30 grabs the hand, while radius 60 further on works on
    // keyframes.
    clock->OnMouseButton(0, At(0.25f, 30), UIMouse::kLeftDown);
    EXPECT_EQ(clock->GetDragMode(), 1);
    clock->OnMouseButton(0, At(0.25f, 30), UIMouse::kLeftDown | UIMouse::kLeftWasDown);
    EXPECT_NEAR(clock->GetTargetValue(), 0.25f, 1e-3);
    clock->OnMouseButton(0, At(0.25f, 30), UIMouse::kLeftWasDown);
    EXPECT_EQ(clock->GetDragMode(), 0);

    environment.times = {0.1f, 0.4f, 0.7f};
    editor.tool = 89;
    clock->OnMouseButton(0, At(0.4f, 60), UIMouse::kLeftDown);
    EXPECT_EQ(clock->GetDragMode(), 2);
    EXPECT_EQ(clock->GetSelectedKeyframe(), 1);
    // With tool 89 the press selects the keyframe and the held event after it removes it, which
    // also clears the selection.
    clock->OnMouseButton(0, At(0.4f, 60), UIMouse::kLeftDown | UIMouse::kLeftWasDown);
    EXPECT_EQ(environment.times.size(), 2u);
    EXPECT_EQ(clock->GetSelectedKeyframe(), -1);
    clock->OnMouseButton(0, At(0.1f, 60), 0);
    clock->OnMouseButton(0, At(0.1f, 60), UIMouse::kLeftDown);
    clock->OnMouseButton(0, At(0.1f, 60), UIMouse::kLeftDown | UIMouse::kLeftWasDown);
    EXPECT_EQ(environment.times.size(), 2u); // never fewer than two

    // A keyframe dragged past its neighbours stays the selected one at its new place.
    environment.times = {0.1f, 0.4f, 0.7f};
    editor.tool = 88;
    clock->OnMouseButton(0, At(0.4f, 60), 0);
    clock->OnMouseButton(0, At(0.4f, 60), UIMouse::kLeftDown);
    ASSERT_EQ(clock->GetSelectedKeyframe(), 1);
    clock->OnMouseButton(0, At(0.8f, 60), UIMouse::kLeftDown | UIMouse::kLeftWasDown);
    EXPECT_EQ(clock->GetSelectedKeyframe(), 2);
    EXPECT_NEAR(environment.times[2], 0.8f, 1e-3);
    // The times are now {0.1, 0.7, 0.8} with the last one selected; at 0.05 it passes both others
    // and ends at index 0.
    clock->OnMouseButton(0, At(0.05f, 60), UIMouse::kLeftDown | UIMouse::kLeftWasDown);
    EXPECT_EQ(clock->GetSelectedKeyframe(), 0);
    EXPECT_NEAR(environment.times[0], 0.05f, 1e-3);
    EXPECT_NEAR(clock->GetTargetValue(), 0.05f, 1e-3) << "the hand shows the dragged keyframe's time";
    clock->OnMouseButton(0, At(0.05f, 60), UIMouse::kLeftWasDown);

    editor.tool = 87;
    environment.times.assign(30, 0.5f);
    clock->OnMouseButton(0, At(0.9f, 60), 0);
    clock->OnMouseButton(0, At(0.9f, 60), UIMouse::kLeftDown);
    clock->OnMouseButton(0, At(0.9f, 60), UIMouse::kLeftDown | UIMouse::kLeftWasDown);
    EXPECT_EQ(environment.times.size(), 31u);
    // The fake appends, so the new keyframe after 30 existing ones gets index 30.
    EXPECT_EQ(clock->GetSelectedKeyframe(), 30);
    clock->OnMouseButton(0, At(0.9f, 60), UIMouse::kLeftDown | UIMouse::kLeftWasDown);
    EXPECT_EQ(environment.times.size(), 31u); // at most 31
    EXPECT_GT(editor.changes, 0);

    editor.locked = true;
    editor.tool = 89;
    clock->OnMouseButton(0, At(0.9f, 60), UIMouse::kLeftDown | UIMouse::kLeftWasDown);
    EXPECT_EQ(environment.times.size(), 31u);
}

} // namespace
