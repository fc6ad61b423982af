/*
 * Drives the name labels of levers and triggers through fading, showing and drawing without a real
 * screen or clock. Make builds an object from configuration text and puts it in the list;
 * UpdateNameLabels then moves its opacity by the step it is given, and the label joins or leaves
 * the world's overlay. The test sets the world's time by hand, apart from that step, so the
 * pointer's question can run out independently of the fade. For drawing, the overlay gets a camera
 * and the label draws into a canvas that records each text.
 */
#include "MapKindsTestSupport.h"

#include "items/WorldList.h"
#include "junctions/MOJunction.h"
#include "overlays/LabelOverlay.h"
#include "trackside/MOTrackside.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace kindstest;

namespace {

// A world with a label overlay and a clock of the test's.
class LabelWorld : public TestKindWorld
{
public:
    using TestKindWorld::TestKindWorld;
    LabelOverlay* GetLabelOverlay() const override { return labels.get(); }
    // Stands still until a test sets now; the step passed to UpdateNameLabels does not move it.
    double GetGlobalTime() const override { return now; }
    double now = 0.0;
    std::unique_ptr<LabelOverlay> labels = std::make_unique<LabelOverlay>(nullptr);
};

// Each text drawn: where the pen stood, its size, opacity and text.
class TextCanvas final : public LabelCanvas
{
public:
    struct Text
    {
        float x, y, size, alpha;
        std::string text;
    };
    void Setup(int32_t, int32_t, int32_t, int32_t, const float (&)[4]) override {}
    void BeginDraw() override {}
    void EndDraw() override {}
    void SetFont(const char*) override {}
    // Position, size and alpha are kept as pen state and copied into each text when it is drawn,
    // so a text records whatever was set last before it.
    void MoveTo(float x, float y) override { m_at[0] = x, m_at[1] = y; }
    void Scale(float s) override { m_size = s; }
    void SetColour(const float (&c)[4]) override { m_alpha = c[3]; }
    // A fixed 8 units a character, so "Junction 31" with its 11 characters measures 88 whatever
    // the font or scale.
    float MeasureText(const char* t) override { return float(std::strlen(t)) * 8.0f; }
    void DrawText(const char* t, float) override { texts.push_back({m_at[0], m_at[1], m_size, m_alpha, t}); }
    int32_t GetGlyphItemCount() override { return 0; }
    float GetLineHeight() override { return 20.0f; }
    std::vector<Text> texts;

private:
    float m_at[2] = {0, 0};
    float m_size = 0.0f;
    float m_alpha = 0.0f;
};

// A lever takes part in labels without any tag, whereas scenery needs planner-name-label set to 1.
const char* kLever = "kind \"mojunction\"\n";
const char* kNamedTrigger = "kind \"scenery\"\ntrackside 0\ntrigger 1\nplanner-name-label 1\n";

class NameLabelTest : public ::testing::Test
{
protected:
    // The track comes first because the world is given its cel. The objects come last and so would
    // be destroyed first, before the list and the world they belong to.
    TwoStretchTrack track;
    LabelWorld world{&track.cel};
    SpecMaker specs;
    WorldList list{nullptr, 9, 3};
    std::vector<std::unique_ptr<MapKindBase>> objects;

    // The returned pointer is borrowed: objects owns it, and it dangles after objects.clear(). A
    // lever gets its track position before OnCreated, and the object joins the list only once it
    // has a position.
    MapKindBase* Make(const char* config, int32_t id, const WorldCoordinate& at = At(0, 0))
    {
        SpecReference spec = specs.Make(config);
        MapKindBase* made = MapKindSpec::Of(spec)->ConstructObject(&world);
        objects.emplace_back(made);
        // A lever 8 m from the track's west end: that end's vertex is its junction.
        if (auto* lever = dynamic_cast<MOJunction*>(made))
            lever->SetTrackpos(Trackpos(&track.cel, track.first, 8.0f, 1));
        made->OnCreated();
        made->StorePosition(at);
        EXPECT_TRUE(list.AddWithId(made, uint32_t(id)));
        return made;
    }
    void TearDown() override
    {
        // An object already removed by its test has no list and is skipped; the rest leave the
        // list before they are deleted.
        for (const auto& object : objects)
            if (object->GetList())
                list.Remove(object.get());
        objects.clear();
    }
};

} // namespace

// Which objects take part and which of them the world's switches (or the
// pointer's question, for a quarter second) show after one step.
TEST_F(NameLabelTest, TheWorldsSwitchesShowTheLabelsOfTheirKindsAndThePointerOneObjectsForAQuarterSecond)
{
    // The three switches stand in the order triggers, junctions, vehicles. A lever answers to
    // either of the first two, a named trigger or track mark to the first alone.
    const struct Case
    {
        const char* what;
        const char* config;
        MapKindLabelOptions options;
        bool asked;
        bool takesPart;
        bool shown;
    } cases[] = {
        {"lever, junctions on", kLever, {false, true, false}, false, true, true},
        {"lever, vehicles on", kLever, {false, false, true}, false, true, false},
        {"lever, triggers on (it is one)", kLever, {true, false, false}, false, true, true},
        {"lever without its tag's label", "kind \"mojunction\"\nplanner-name-label 0\n", {false, true, false}, false,
         true, true},
        {"named trigger, triggers on", kNamedTrigger, {true, false, false}, false, true, true},
        {"named trigger, junctions on", kNamedTrigger, {false, true, true}, false, true, false},
        {"named track mark, triggers on", "kind \"scenery\"\ntrackside 0\ntrackmark 1\nplanner-name-label 1\n",
         {true, false, false}, false, true, true},
        {"named trigger asked about", kNamedTrigger, {false, false, false}, true, true, true},
        {"trigger without the tag", "kind \"scenery\"\ntrackside 0\ntrigger 1\n", {true, true, true}, true, false,
         false},
    };
    int32_t id = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        world.SetLabelOptions(c.options);
        world.now = 10.0;
        MapKindBase* object = Make(c.config, ++id);
        EXPECT_EQ(object->TakesPartInNameLabels(), c.takesPart);
        if (c.asked)
            object->RequestNameLabel();
        // The question was asked at 10.0, so at 10.2 it is 0.2 s old and still holds. The step of
        // 0.1 s raises the opacity to 0.3.
        world.now = 10.2;
        world.UpdateNameLabels(0.1f);
        EXPECT_EQ(object->IsNameLabelShown(), c.shown);
        EXPECT_FLOAT_EQ(object->GetNameLabelOpacity(), c.shown ? 0.3f : 0.0f);
        EXPECT_EQ(world.labels->CountProviders(), c.shown ? 1u : 0u);
        if (c.asked) {
            // Past a quarter second since the question the label fades.
            world.now = 10.3;
            // Now the question is 0.3 s old and has lapsed, and with the switches off nothing else
            // wants the label: 0.3 - 3 * 0.05 = 0.15.
            world.UpdateNameLabels(0.05f);
            EXPECT_FLOAT_EQ(object->GetNameLabelOpacity(), c.shown ? 0.15f : 0.0f);
        }
        list.Remove(object);
        EXPECT_EQ(world.labels->CountProviders(), 0u) << "it leaves the overlay with the list";
        EXPECT_FALSE(object->IsNameLabelShown());
        // Gone, a lever lets its junction go for the next.
        objects.clear();
    }
    EXPECT_EQ(world.CountNameLabels(), 0u);
}

// Wanted, a label's opacity rises by 3 a second to 1; unwanted it fades by as
// much and leaves the overlay once below 0. A deleted object leaves at once.
TEST_F(NameLabelTest, ALabelFadesInAndOutAndLeavesTheOverlayWithItsObject)
{
    world.SetLabelOptions({false, true, false});
    MapKindBase* lever = Make(kLever, 12);
    const float rising[] = {0.3f, 0.6f, 0.9f, 1.0f, 1.0f};
    for (float expected : rising) {
        // The result tells whether anything changed. The fourth step still climbs from 0.9 to the
        // cap of 1 and the fifth changes nothing, so either answer is accepted at full opacity.
        EXPECT_TRUE(world.UpdateNameLabels(0.1f) || expected == 1.0f);
        EXPECT_FLOAT_EQ(lever->GetNameLabelOpacity(), expected);
    }
    EXPECT_FALSE(world.UpdateNameLabels(0.1f)) << "nothing changed at full opacity";
    world.SetLabelOptions({});
    const float falling[] = {0.7f, 0.4f, 0.1f};
    for (float expected : falling) {
        EXPECT_TRUE(world.UpdateNameLabels(0.1f));
        // Compared with a tolerance, since repeated subtraction gathers rounding error.
        EXPECT_NEAR(lever->GetNameLabelOpacity(), expected, 1e-5f);
        EXPECT_EQ(world.labels->CountProviders(), 1u);
    }
    // 0.1 - 0.3 falls below 0, so this step takes the label out, and that too counts as a change.
    EXPECT_TRUE(world.UpdateNameLabels(0.1f));
    EXPECT_FALSE(lever->IsNameLabelShown());
    EXPECT_EQ(world.labels->CountProviders(), 0u);

    world.SetLabelOptions({false, true, false});
    world.UpdateNameLabels(0.1f);
    ASSERT_EQ(world.labels->CountProviders(), 1u);
    // Deleted while still in the list and with its label showing, so the object's own end must
    // take it off the overlay without another update.
    objects.clear();
    EXPECT_EQ(world.labels->CountProviders(), 0u) << "a deleted object leaves the overlay";
    EXPECT_EQ(world.CountNameLabels(), 0u);
}

// The label stands 3 m over the object, sized and faded by 1 / its depth
// ahead (p): from 20 m (p 0.05) at size 0.4 + 1/3 and the object's opacity;
// a trigger adds its radius a line below at size 0.5; none beyond about
// 333 m or behind the camera, and none for a lever whose tag leaves bit 8 off.
TEST_F(NameLabelTest, ItsNameStandsThreeMetresOverTheObjectSizedByItsDistanceAndATriggersRadiusBelowIt)
{
    constexpr int32_t kWidth = 800, kHeight = 600;
    constexpr float kFov = 1.6f;
    world.SetLabelOptions({true, true, false});
    // Looking along +y, z up.
    const W2Quaternion ahead = W2Quaternion::FromAxes({1, 0, 0}, {0, 0, 1}, {0, -1, 0});
    // The camera looks along the negative of its third axis. Turning that axis round also flips
    // the first, which keeps the set right-handed with z up.
    const W2Quaternion behind = W2Quaternion::FromAxes({-1, 0, 0}, {0, 0, 1}, {0, 1, 0});
    struct Case
    {
        const char* what;
        const char* config;
        float distance;
        bool facing;
        std::vector<std::string> texts;
        float size;
    };
    // With p = 1 / distance, 250 m gives p = 0.004 and a size of 0.004 / 0.005 / 3, about 0.267;
    // 400 m gives 0.0025, under the 0.003 where labels end. The "(20.00m)" is the trigger's
    // radius, not the camera's distance, though both are 20 here. At 150 m the radius line is gone
    // while the name remains.
    const Case cases[] = {
        {"lever at 20 m", kLever, 20.0f, true, {"Junction 31"}, 0.4f + 1.0f / 3.0f},
        {"lever at 150 m", kLever, 150.0f, true, {"Junction 32"}, 1.0f / 3.0f},
        {"lever at 250 m", kLever, 250.0f, true, {"Junction 33"}, 0.004f / 0.005f / 3.0f},
        {"lever at 400 m", kLever, 400.0f, true, {}, 0.0f},
        {"lever behind", kLever, 20.0f, false, {}, 0.0f},
        {"lever without bit 8", "kind \"mojunction\"\nplanner-name-label 0\n", 20.0f, true, {}, 0.0f},
        {"trigger at 20 m", kNamedTrigger, 20.0f, true, {"Trigger 37", "(20.00m)"}, 0.4f + 1.0f / 3.0f},
        {"trigger at 150 m", kNamedTrigger, 150.0f, true, {"Trigger 38"}, 1.0f / 3.0f},
    };
    // Raised before each use, so the first object is 31. The expected names carry these ids, and
    // moving or adding a case changes the names of those after it.
    int32_t id = 30;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MapKindBase* object = Make(c.config, ++id, At(0, 50.0f, 2.0f));
        // Three steps: opacity 0.9.
        for (int i = 0; i < 3; ++i)
            world.UpdateNameLabels(0.1f);
        // Holds for the cases that draw nothing as well: being shown depends on the switches, and
        // distance or facing matters only when drawing.
        ASSERT_TRUE(object->IsNameLabelShown());
        // The camera shares the object's x and z and stands c.distance short of it along y, at y
        // 30 for 20 m and y -350 for 400 m.
        world.labels->SetProjection(kWidth, kHeight, 1.0f, kFov, W2Vec3{0.0f, 50.0f - c.distance, 2.0f},
                                    c.facing ? ahead : behind);
        TextCanvas canvas;
        EXPECT_EQ(object->DrawNameLabel(*world.labels, canvas), !c.texts.empty());
        ASSERT_EQ(canvas.texts.size(), c.texts.size());
        if (c.texts.empty()) {
            objects.clear();
            continue;
        }
        const TextCanvas::Text& name = canvas.texts[0];
        EXPECT_EQ(name.text, c.texts[0]);
        EXPECT_NEAR(name.size, c.size, 1e-4f);
        const float p = 1.0f / c.distance;
        // The 0.9 from three steps is scaled by distance: unchanged at 20 m and 150 m, and halved
        // to 0.45 at 250 m, where (0.004 - 0.003) / 0.002 = 0.5.
        EXPECT_NEAR(name.alpha, 0.9f * (p > 0.005f ? 1.0f : (p - 0.003f) / 0.002f), 1e-4f);
        // Its anchor: the middle across, 3 m over the object.
        W2ScreenPoint raised;
        // Height 5 is the object's 2 plus 3. Only cases facing the object get this far, so ahead
        // is the right camera. The projected v is a fraction of the screen's height.
        ASSERT_TRUE(world.labels->ProjectToScreen(raised, W2Vec3{0.0f, 50.0f, 5.0f}, ahead));
        EXPECT_NEAR(name.x, kWidth / 2.0f, 0.5f);
        EXPECT_NEAR(name.y, raised.v * kHeight, 0.01f);
        EXPECT_LT(name.y, kHeight / 2.0f) << "above the object";
        if (c.texts.size() > 1) {
            const TextCanvas::Text& radius = canvas.texts[1];
            EXPECT_EQ(radius.text, c.texts[1]);
            EXPECT_FLOAT_EQ(radius.size, 0.5f);
            // Screen y grows downwards, so the radius lies 0.6 * 20 * 0.5 = 6 units below the
            // name, with 20 being the canvas's line height.
            EXPECT_NEAR(radius.y - name.y, 0.6f * 20.0f * 0.5f, 0.01f) << "0.6 of a line of its size below";
        }
        objects.clear();
    }
}
