#include "ElementTestSupport.h"

#include "controls/IClock.h"
#include "controls/IColors.h"
#include "draw/DisplayInterface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace colorstests {

// Two keyframes with colours of their own for each item.
class Environment : public UIClockEnvironment
{
public:
    std::vector<float> GetKeyframeTimes() const override { return times; }
    bool IsRunning() const override { return false; }
    int32_t AddKeyframe(float) override { return -1; }
    void RemoveKeyframe(int32_t) override {}
    int32_t MoveKeyframe(int32_t index, float) override { return index; }
    void RebuildKeyframes() override {}
    float* GetKeyframeColour(int32_t keyframe, int32_t item) override
    {
        return keyframe >= 0 && keyframe < 2 && item >= 1 && item <= 5 ? colours[keyframe][item - 1] : nullptr;
    }
    bool SampleColours(float time, float (&out)[5][4]) const override
    {
        sampledAt = time;
        for (auto& c : out)
            c[0] = c[1] = c[2] = c[3] = 0.5f;
        return true;
    }
    std::vector<float> times{0.25f, 0.75f};
    float colours[2][5][4] = {};
    mutable float sampledAt = -1.0f;
};

class Editor : public UIClockEditor
{
public:
    bool IsEditingLocked() const override { return locked; }
    int32_t GetActiveEnvironmentTool() const override { return 0; }
    void MarkWorldChanged() override {}
    float* GetWaterColour() override { return water; }
    bool locked = false;
    float water[4] = {0.1f, 0.2f, 0.3f, 1.0f};
};

// A component field: what it is bound to and whether it is enabled.
class Component : public IElement
{
public:
    void BindFloatVariable(float* variable) override { bound = variable; }
    float* bound = nullptr;
};

class ColorsFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        clock = new IClock(&environment, &editor);
        clock->SetIdFromText("TIME");
        clock->left = 0;
        clock->top = 0;
        clock->right = 140;
        clock->bottom = 140;
        clock->Configure(0, 1, 0, 1, 0, 0, 0);
        IElement::AttachChild(&dialog, clock);
        const char* ids[] = {"FRED", "FGRE", "FBLU"};
        for (int i = 0; i < 3; ++i) {
            components[i] = new Component();
            components[i]->SetIdFromText(ids[i]);
            IElement::AttachChild(&dialog, components[i]);
        }
        colors = new IColors(&environment, &editor);
        colors->left = 200;
        colors->top = 0;
        colors->right = 350;
        colors->bottom = 100;
        IElement::AttachChild(&dialog, colors);
    }
    void TearDown() override
    {
        delete colors;
        for (Component* c : components)
            delete c;
        delete clock;
    }
    // A press and its release at a point of the panel.
    void Press(float x, float y)
    {
        colors->OnMouseButton(0, UIPoint{200 + x, y}, UIMouse::kLeftDown);
        colors->OnMouseButton(0, UIPoint{200 + x, y}, UIMouse::kLeftWasDown);
    }
    void SelectKeyframe(float time)
    {
        const UIPoint rim{70.0f - 60.0f * std::sin(6.28f * time), 70.0f + 60.0f * std::cos(6.28f * time)};
        clock->OnMouseButton(0, rim, 0);
        clock->OnMouseButton(0, rim, UIMouse::kLeftDown);
        clock->OnMouseButton(0, rim, UIMouse::kLeftWasDown);
    }

    Environment environment;
    Editor editor;
    IElement dialog;
    IClock* clock = nullptr;
    Component* components[3] = {};
    IColors* colors = nullptr;
};

TEST_F(ColorsFixture, ItemsByPosition)
{
    struct Case
    {
        float x, y;
        int32_t item;
    };
    const Case cases[] = {{50, 5, IColors::kSkyTop},    {50, 40, IColors::kSkyMiddle}, {50, 90, IColors::kSkyBottom},
                          {130, 10, IColors::kAmbient}, {130, 30, IColors::kSun},      {130, 70, IColors::kWater},
                          {130, 50, IColors::kNone},    {105, 50, IColors::kNone},     {110, 10, IColors::kNone}};
    for (const Case& c : cases)
        EXPECT_EQ(IColors::ItemAt(UIPoint{c.x, c.y}), c.item) << c.x << "," << c.y;
}

TEST_F(ColorsFixture, WithoutAKeyframeOnlyTheWaterIsPicked)
{
    Press(50, 5);
    Press(130, 10);
    EXPECT_EQ(colors->GetEditItem(), IColors::kNone);
    Press(130, 70);
    EXPECT_EQ(colors->GetEditItem(), IColors::kWater);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(components[i]->bound, &editor.water[i]);
        EXPECT_TRUE(components[i]->IsEnabled());
    }
    // Clearing the pick binds the spares and disables the fields.
    colors->ClearPick();
    for (Component* c : components) {
        EXPECT_NE(c->bound, nullptr);
        EXPECT_NE(c->bound, &editor.water[0]);
        EXPECT_FALSE(c->IsEnabled());
    }
    // Locked editing picks no water.
    editor.locked = true;
    Press(130, 70);
    EXPECT_EQ(colors->GetEditItem(), IColors::kNone);

    // Drawn without a selected keyframe, the preview is the environment at 0.9.
    uitest::RecordingDrawTarget target;
    DisplayInterface display;
    display.Begin(0, 0, 800, 600, &target);
    colors->Draw(display);
    display.End();
    EXPECT_FLOAT_EQ(environment.sampledAt, 0.9f);
    EXPECT_GT(target.TriangleCount(), 0u);
    EXPECT_FALSE(target.bound); // the glyph atlas is let go again
}

TEST_F(ColorsFixture, AnotherKeyframeRebindsTheSameItem)
{
    SelectKeyframe(0.25f);
    ASSERT_EQ(clock->GetSelectedKeyframe(), 0);
    Press(130, 30);
    EXPECT_EQ(colors->GetEditItem(), IColors::kSun);
    EXPECT_EQ(components[0]->bound, &environment.colours[0][4][0]);
    EXPECT_EQ(components[2]->bound, &environment.colours[0][4][2]);
    SelectKeyframe(0.75f);
    ASSERT_EQ(clock->GetSelectedKeyframe(), 1);
    colors->Refresh();
    EXPECT_EQ(components[1]->bound, &environment.colours[1][4][1]);
}

// Two panels share the component fields (the edit world dialog's sky and
// environment panels). Without a selected keyframe the water picked in one
// stays bound and enabled however often the other, with nothing picked, is
// drawn or pressed on; a keyframe colour picked in the other goes once the
// keyframe is let go, and leaves the fields to the pick still held.
TEST_F(ColorsFixture, APanelWithNothingPickedLeavesTheSharedFieldsToTheOthersWater)
{
    auto* other = new IColors(&environment, &editor);
    other->SetIdFromText("ESKY");
    other->left = 400;
    other->top = 0;
    other->right = 550;
    other->bottom = 100;
    IElement::AttachChild(&dialog, other);
    const auto waterBound = [&] {
        for (int i = 0; i < 3; ++i)
            if (components[i]->bound != &editor.water[i] || !components[i]->IsEnabled())
                return false;
        return true;
    };
    uitest::RecordingDrawTarget target;
    DisplayInterface display;
    const auto drawBoth = [&] {
        display.Begin(0, 0, 800, 600, &target);
        colors->Draw(display);
        other->Draw(display);
        display.End();
    };

    Press(130, 70);
    ASSERT_EQ(colors->GetEditItem(), IColors::kWater);
    drawBoth();
    EXPECT_TRUE(waterBound()) << "the other panel's draw";
    other->OnMouseButton(0, UIPoint{450, 50}, 0);
    EXPECT_TRUE(waterBound()) << "the pointer over the other panel";
    EXPECT_EQ(other->GetEditItem(), IColors::kNone);

    // A keyframe's sun picked in the other panel while the water stays here.
    SelectKeyframe(0.25f);
    ASSERT_EQ(clock->GetSelectedKeyframe(), 0);
    other->OnMouseButton(0, UIPoint{530, 30}, UIMouse::kLeftDown);
    ASSERT_EQ(other->GetEditItem(), IColors::kSun);
    EXPECT_EQ(components[0]->bound, &environment.colours[0][4][0]);
    // The keyframe let go: the sun goes at the other panel's next draw.
    clock->OnMouseButton(0, UIPoint{70, 90}, UIMouse::kLeftDown);
    clock->OnMouseButton(0, UIPoint{70, 90}, UIMouse::kLeftDown);
    clock->OnMouseButton(0, UIPoint{70, 90}, 0);
    ASSERT_EQ(clock->GetSelectedKeyframe(), -1);
    display.Begin(0, 0, 800, 600, &target);
    other->Draw(display);
    display.End();
    EXPECT_EQ(other->GetEditItem(), IColors::kNone);
    EXPECT_EQ(colors->GetEditItem(), IColors::kWater);
    colors->Refresh();
    drawBoth();
    EXPECT_TRUE(waterBound());
    delete other;
}

} // namespace colorstests
