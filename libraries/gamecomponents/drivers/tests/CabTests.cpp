/*
 * Runs the cab's controls, notch overlay, interior use count, camera list and script natives
 * without a renderer or a game. Configuration text is parsed into tag containers, from which
 * controls are built against a fake interior that writes down what they ask of it. The tests then
 * play the pointer, the frame update or a script, and compare the written log, vertices and values
 * with worked numbers. Most tests depend on order: the log is emptied when it is read, so each
 * comparison covers just the calls since the last one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cab/CabInteriorUse.h"
#include "cab/CabinControlSet.h"
#include "cab/CabinScriptNatives.h"
#include "ScriptNativeCall.h"
#include "context/GSGameObject.h"
#include "library/GSMachine.h"
#include "streams/CXStreamDynamicBuffer.h"

namespace cab_tests {

// Turns configuration text into a tag container by way of a memory stream, so the tests use the
// same loader as a stored configuration. A text that doesn't parse fails the test and is printed,
// but the container is still returned.
TagContainer Config(const std::string& text)
{
    CXStreamDynamicBuffer stream;
    stream.Write(text.data(), text.size());
    // Writing leaves the stream at its end, so it is rewound before the loader reads it.
    stream.Seek(0, 0);
    TagContainer config = TagContainer::MakeNew();
    // EXPECT rather than ASSERT, because gtest's fatal macros return without a value and can't be
    // used in a function that returns one.
    EXPECT_TRUE(config.LoadFromStream(stream, false)) << text;
    return config;
}

// An interior asset's configuration: the main mesh, then one mesh per child of "attachment".
const char* const kInterior = R"(
kind "interior"
attachment
{
  throttle
  {
    kind "lever"
    limits 0,1
    notches 0,0.25,0.5,0.75,1
    notchheight 1,2,3,2,1
    tooltip-text "Throttle"
  }
  speedo
  {
    kind "needle"
    limits 0,40
    value 10
  }
  lights
  {
    kind "switch"
  }
  horn
  {
    kind "button"
  }
  lamp
  {
    kind "light"
    fade-time 0.25
  }
  throttle-knob
  {
    kind "collision-proxy"
    collision-parent "throttle"
  }
  firebox
  {
    kind "firebox"
  }
  plain
  {
    kind "statue"
  }
}
)";

// An interior whose cab script records UserSetControl calls and whose cab
// sounds record the events, in one log.
struct FakeInterior : CabinInterior
{
    // Index 0 is the main mesh with an empty configuration, so child i of "attachment" becomes
    // mesh i + 1: "throttle" is 1, "throttle-knob" is 6. The names and entries must stay the same
    // length, as one index serves both.
    explicit FakeInterior(const TagContainer& config)
    {
        names.push_back("main");
        entries.push_back(TagContainer::MakeNew());
        const TagContainer attachment = config.GetSoup(Zel::PString("attachment"));
        for (uint64_t i = 0; i < attachment.GetTagCount(); ++i) {
            names.push_back(attachment.GetTagName(i).TextOrEmpty());
            entries.push_back(attachment.GetSoupAt(i));
        }
    }
    std::string GetMeshName(uint32_t i) const override { return names[i]; }
    int32_t FindMeshIndex(const std::string& name) const override
    {
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == name)
                return int32_t(i);
        return -1;
    }
    // Keeps just the last height and turn for each mesh; the other two coordinates are dropped.
    void SetMeshTransform(uint32_t i, float, float, float z, float turn) override
    {
        turns[i] = turn;
        lifts[i] = z;
    }
    void SetMeshVisible(uint32_t i, bool visible, float fade) override
    {
        shown[i] = visible;
        fades[i] = fade;
    }
    // A mesh whose visibility was never set counts as visible, so a control needn't show its mesh
    // first.
    bool IsMeshVisible(uint32_t i) const override
    {
        const auto it = shown.find(i);
        return it == shown.end() || it->second;
    }
    // Logs the settled value, not the one gliding under the pointer, with two decimals so that the
    // expected strings are exact.
    void UserSetControl(CabinControl& c) override
    {
        char text[64];
        std::snprintf(text, sizeof text, "UserSetControl %s %.2f", c.GetName().c_str(), double(c.GetSettledValue()));
        log.push_back(text);
    }
    std::shared_ptr<void> PlaySound(const char* event, const std::string& object, bool looping) override
    {
        log.push_back(std::string(looping ? "loop " : "") + event + " " + object);
        // The handle must not be null, so a control that keeps it for a looping sound holds
        // something it can release.
        return std::make_shared<int>(0);
    }
    // Each call replaces the marks and raises the count, by which a test tells a rebuild from an
    // overlay left alone.
    void ShowOverlay(uint32_t, const std::vector<CabinOverlayVertex>& v, const std::vector<uint16_t>& i) override
    {
        vertices = v;
        indices = i;
        ++overlays;
    }
    // Only the vertices are emptied; the indices and the count stay, so "no overlay" is read from
    // the vertices.
    void RemoveOverlay(uint32_t) override { vertices.clear(); }
    void RegisterLabel(CabinControl&, bool on) override { labelled = on; }
    void RecordFireLife(float life) override { fireLife = life; }
    // Hands over the log and leaves it empty, so the next comparison starts from here.
    std::vector<std::string> Take()
    {
        std::vector<std::string> out;
        out.swap(log);
        return out;
    }

    std::vector<std::string> names;
    std::vector<TagContainer> entries;
    std::map<uint32_t, float> turns, lifts, fades;
    std::map<uint32_t, bool> shown;
    std::vector<std::string> log;
    std::vector<CabinOverlayVertex> vertices;
    std::vector<uint16_t> indices;
    int overlays = 0;
    bool labelled = false;
    float fireLife = -1.0f;
};

using Log = std::vector<std::string>;

// The pointer over mesh i only.
CabinControlSet::RayTest Over(uint32_t mesh)
{
    // The second argument is both input and output: the nearest distance so far, lowered on a hit.
    // The mesh reports a hit at distance 1 only if nothing as near was found before.
    return [mesh](uint32_t i, float& best) {
        if (i != mesh || best <= 1.0f)
            return false;
        best = 1.0f;
        return true;
    };
}

// A built interior ready for input. The interior is declared before the set because members are
// destroyed in reverse order: the controls hold on to the interior and must go first.
struct Cab
{
    Cab() : interior(Config(kInterior))
    {
        set.Build(interior, interior.entries);
        // Building makes the switch and the button report their initial values; these are thrown
        // away so that a test sees only what it causes itself.
        interior.Take();
    }
    FakeInterior interior;
    CabinControlSet set;
};

TEST(CabinControls, TheInteriorsControlsAreMadeByKind)
{
    FakeInterior interior(Config(kInterior));
    CabinControlSet set;
    set.Build(interior, interior.entries);
    // Eight children of "attachment" and the main mesh; the count is of meshes, including those
    // without a control.
    ASSERT_EQ(set.Count(), 9u);
    EXPECT_EQ(set.GetControl(0), nullptr) << "the main mesh";
    const char* kinds[] = {"lever", "needle", "switch", "button", "light", "collision-proxy", "firebox"};
    for (uint32_t i = 1; i <= 7; ++i) {
        ASSERT_NE(set.GetControl(i), nullptr) << i;
        EXPECT_EQ(set.GetControl(i)->GetKind(), kinds[i - 1]);
    }
    EXPECT_EQ(set.GetControl(8), nullptr) << "an unknown kind stays a plain mesh";
    EXPECT_EQ(set.GetControl(6)->GetInputTarget(), set.GetControl(1)) << "the proxy hands over to the throttle";
    // Reading a missing key of the map would give false, so this also proves that the visibility
    // was set and not just left alone.
    EXPECT_TRUE(interior.shown[6]);
    EXPECT_EQ(set.GetFireBox(), set.GetControl(7));
    // The needle shows its value at once: 10 of 0..40 is a quarter of the sweep.
    EXPECT_FLOAT_EQ(interior.turns[2], -CabinControl::kDefaultAngle1 * 0.25f);
    // The switch and the button report their initial values.
    EXPECT_EQ(interior.Take(), (Log{"UserSetControl lights 0.00", "UserSetControl horn 0.00"}));
    EXPECT_EQ(set.GetControl(1)->GetTooltip(), "Throttle");
    // Without "tooltip-text" the tooltip is a fixed prefix followed by the mesh name.
    EXPECT_EQ(set.GetControl(2)->GetTooltip(), "belko_spec_text_speedo");
}

// Hover over the throttle's proxy, press, drag up by 100 pixels, release:
// the lever settles to the notch at 0.25 and 0.5 on the way, the cab script
// hears each settled value, and the sounds come in order.
TEST(CabinControls, DraggingALeverReportsItsNotchesWithTheirSounds)
{
    // Each step of 50 pixels adds 0.15 to the lever's value, giving 0.15, 0.30, 0.45 and 0.60. The
    // nearest notches are 0.25, 0.25, 0.5 and 0.5, so only the first and third steps change the
    // settled value and make a report.
    Cab c;
    c.set.UpdateHover(Over(6));
    EXPECT_EQ(c.set.GetHovered(), c.set.GetControl(1));
    c.set.MouseDown();
    for (int i = 0; i < 4; ++i)
        c.set.Drag(0, -50, true);
    c.set.MouseUp();
    EXPECT_EQ(c.interior.Take(),
              (Log{"mouseenter throttle", "mousedown throttle", "beginselect throttle", "UserSetControl throttle 0.25",
                   "lever-low throttle", "change-notch throttle", "UserSetControl throttle 0.50", "lever-low throttle",
                   "change-notch throttle", "mouseup throttle", "endselect throttle"}))
        << "the second and fourth steps stay in their notch";
    CabinControl& lever = *c.set.GetControl(1);
    EXPECT_NEAR(lever.GetValue(), 0.6f, 1e-5f);
    EXPECT_FLOAT_EQ(lever.GetSettledValue(), 0.5f);
    // Released between notches, it glides a fifth of the way per update.
    c.set.Update();
    // One fifth of the distance back to the notch: 0.6 + (0.5 - 0.6) / 5 = 0.58.
    EXPECT_NEAR(lever.GetValue(), 0.58f, 1e-5f);
    // A drag in the same notch reports nothing.
    c.set.Drag(0, -1, true);
    EXPECT_EQ(c.interior.Take(), Log{});
    // A locked lever, or a train not driven from the cab, refuses drags.
    lever.SetLocked(true);
    // 300 pixels are worth 0.9, enough to reach the top from here, so an unchanged settled value
    // shows that the drag was refused.
    c.set.Drag(0, -300, true);
    lever.SetLocked(false);
    c.set.Drag(0, -300, false);
    EXPECT_EQ(lever.GetSettledValue(), 0.5f);
    // Up to the top notch: "lever-high" and the looping sound.
    c.set.Drag(0, -300, true);
    // The value would pass 1 and is held at the maximum. The notch at 0.75 is jumped over without
    // a report, as only the notch settled on counts.
    EXPECT_EQ(c.interior.Take(), (Log{"UserSetControl throttle 1.00", "lever-high throttle", "change-notch throttle",
                                      "loop looping throttle"}));
}

TEST(CabinControls, SwitchesButtonsLightsAndTheFirebox)
{
    Cab c;
    // The switch toggles on each release.
    c.set.UpdateHover(Over(3));
    c.set.MouseDown();
    c.set.MouseUp();
    c.set.MouseDown();
    c.set.MouseUp();
    // The new value is reported last, after "endselect"; pressing alone changes nothing.
    EXPECT_EQ(c.interior.Take(),
              (Log{"mouseenter lights", "mousedown lights", "beginselect lights", "mouseup lights", "endselect lights",
                   "UserSetControl lights 1.00", "mousedown lights", "beginselect lights", "mouseup lights",
                   "endselect lights", "UserSetControl lights 0.00"}));
    // A button plays "mouseup" on press and release and reports its maximum, then its minimum.
    c.set.UpdateHover(Over(4));
    c.set.MouseDown();
    c.set.MouseUp();
    // Moving the pointer to another control first sends "mouseleave" to the old one. The button,
    // unlike the switch, reports on the press as well as on the release.
    EXPECT_EQ(c.interior.Take(),
              (Log{"mouseleave lights", "mouseenter horn", "mouseup horn", "endselect horn", "UserSetControl horn 1.00",
                   "mouseup horn", "endselect horn", "UserSetControl horn 0.00"}));
    // A light shows its mesh from 1.0 on, and keeps its stored value.
    CabinControl& lamp = *c.set.GetControl(5);
    // The threshold is exact: 0.99 is still dark. The value drives the mesh only, so GetValue
    // stays 0 afterwards.
    lamp.ApplyValue(0.99f);
    EXPECT_FALSE(c.interior.shown[5]);
    lamp.ApplyValue(1.0f);
    EXPECT_TRUE(c.interior.shown[5]);
    EXPECT_FLOAT_EQ(c.interior.fades[5], 0.25f);
    EXPECT_FLOAT_EQ(lamp.GetValue(), 0.0f);
    // The firebox takes its named values.
    CabinControl& fire = *c.set.GetControl(7);
    // A life of 1.7 comes out as 1.0 in the interior's record once UpdateFire has run. Names the
    // firebox doesn't know return false, and so does a known name given to another kind of
    // control.
    EXPECT_TRUE(fire.SetNamedValue("fire-life", 1.7f));
    EXPECT_TRUE(fire.SetNamedValue("door-open", 0.95f));
    EXPECT_FALSE(fire.SetNamedValue("smoke", 1.0f));
    EXPECT_FALSE(c.set.GetControl(1)->SetNamedValue("fire-life", 1.0f));
    c.set.UpdateFire(0.1f);
    EXPECT_FLOAT_EQ(c.interior.fireLife, 1.0f);
    EXPECT_TRUE(static_cast<CabinFireBox&>(fire).IsDoorOpen());
}

// Snapping and the configuration's fallbacks.
TEST(CabinControls, SnappingAndDefaults)
{
    struct Case
    {
        const char* config;
        float in;
        float out;
    };
    // In the last case the notches are fractions of the limits: 7.4 of 0 to 10 is 0.74, which is
    // 0.24 from the notch at 0.5 and 0.26 from the one at 1, so it snaps to 0.5, or 5.0 in the
    // control's own units.
    const Case cases[] = {
        {"kind \"lever\"\nnotches 0,1\nnotchheight 1,1\n", 0.5f, 0.0f},  // equally near: the first
        {"kind \"lever\"\nnotches 0.5\nnotchheight 1\n", 0.3f, 0.3f},    // one notch: no snapping
        {"kind \"lever\"\nnotches 0,0.5,1\n", 0.9f, 0.0f},                // no heights: the minimum
        {"kind \"lever\"\nlimits 0,10\nnotches 0,0.5,1\nnotchheight 1,1,1\n", 7.4f, 5.0f},
    };
    for (const Case& k : cases) {
        FakeInterior interior(Config("attachment\n{\n  x\n  {\n" + std::string(k.config) + "  }\n}\n"));
        auto control = CabinControl::Create(interior, 1, interior.entries[1]);
        ASSERT_NE(control, nullptr);
        EXPECT_FLOAT_EQ(control->Snap(k.in), k.out) << k.config;
    }
    // A third limit leaves the maximum at 1, and a single angle leaves the second angle at its
    // default.
    FakeInterior interior(Config("attachment\n{\n  x\n  {\n    kind \"lever\"\n    limits 0,1,2\n    angles 1\n  }\n}\n"));
    auto lever = CabinControl::Create(interior, 1, interior.entries[1]);
    EXPECT_FLOAT_EQ(lever->GetMaximum(), 1.0f);
    EXPECT_FLOAT_EQ(lever->GetAngle1(), CabinControl::kDefaultAngle1);
    // SetValue moves a control only by more than 0.005.
    lever->SetValue(0.004f);
    EXPECT_FLOAT_EQ(lever->GetSettledValue(), 0.0f);
    // This lever has no notches, so 0.3 is kept as it is.
    lever->SetValue(0.3f);
    EXPECT_FLOAT_EQ(lever->GetSettledValue(), 0.3f);
}

// The notch overlay: one quad per notch of height 1 to 3 at the angle where
// the handle points at the notch, coloured by its place and whether it is reached.
TEST(CabinLeverOverlay, TheMarksLieWhereTheHandlePointsAndAreColouredByPlace)
{
    Cab c;
    CabinControl& lever = *c.set.GetControl(1);
    c.set.UpdateHover(Over(1));
    // A drag needs only the hovered control, not a press. 84 pixels at 0.003 each give 0.252,
    // nearest to 0.25.
    c.set.Drag(0, -84, true); // settles at 0.25
    c.set.Update();
    ASSERT_EQ(c.interior.overlays, 1);
    EXPECT_TRUE(c.interior.labelled);
    const auto& v = c.interior.vertices;
    // Four corners and six indices for each of the five notches; the second quad's indices
    // therefore start at vertex 4.
    ASSERT_EQ(v.size(), 20u);
    ASSERT_EQ(c.interior.indices.size(), 30u);
    EXPECT_EQ(c.interior.indices[6], 4);
    const float pi = 3.14159265f;
    for (size_t j = 0; j < 5; ++j) {
        const float notch = lever.GetNotches()[j];
        // Notch 0 points along +y and higher notches turn clockwise. With a sweep of 4.712389, the
        // notch at 0.5 lies at 1.570796 - 2.356194 = -0.785398. The remainder folds the angle into
        // the range that atan2 returns.
        const float theta = pi / 2.0f - CabinControl::kDefaultAngle1 * notch;
        EXPECT_NEAR(std::atan2(v[4 * j].y, v[4 * j].x), std::remainder(theta, 2.0f * pi), 1e-4f) << j;
        EXPECT_NEAR(std::hypot(v[4 * j].x, v[4 * j].y), 0.25f, 1e-5f);
    }
    EXPECT_NEAR(v[0].x, 0.0f, 1e-5f) << "the notch at 0 lies along +y";
    EXPECT_NEAR(v[16].y, 0.0f, 1e-5f) << "the notch at 1 lies along -x";
    EXPECT_LT(v[16].x, 0.0f);
    // Height 2 is the lower quarter of the tick; height 3 is wider.
    EXPECT_FLOAT_EQ(v[4 + 1].z, -0.075f / 4.0f);
    EXPECT_FLOAT_EQ(v[0 + 1].z, 0.075f / 2.0f);
    // Vertices 8 and 10 are opposite corners of the notch at 0.5, the one of height 3. Both angles
    // are well away from the jump at pi, so they can be subtracted directly.
    EXPECT_NEAR(std::atan2(v[8].y, v[8].x) - std::atan2(v[10].y, v[10].x), 0.2f, 1e-4f);
    // Opacity 0.1: notch 0 (q = 1, reached) is red-ish, notch 0.25 reached,
    // notch 1 (q = 0, not reached) green.
    const float a = 0.05f;
    EXPECT_FLOAT_EQ(v[0].red, 1.0f);
    EXPECT_FLOAT_EQ(v[0].green, 0.2f);
    EXPECT_FLOAT_EQ(v[0].alpha, 0.1f * 0.2f);
    EXPECT_FLOAT_EQ(v[16].red, 0.0f);
    EXPECT_FLOAT_EQ(v[16].green, 0.5f);
    // A mark that isn't reached gets half the overlay's opacity: 0.1 / 2 = 0.05.
    EXPECT_FLOAT_EQ(v[16].alpha, a);
    float rgba[4];
    // Half-way along and not reached: red is half of its full 0.5, while green is still at 0.5.
    // The opacity doesn't enter into red or green.
    CabinLever::OverlayColour(0.5f, false, 1.0f, rgba);
    EXPECT_FLOAT_EQ(rgba[0], 0.25f);
    EXPECT_FLOAT_EQ(rgba[1], 0.5f);
    // Each opacity step rebuilds the marks; leaving fades them out and removes them.
    c.set.Update();
    EXPECT_EQ(c.interior.overlays, 2);
    c.set.UpdateHover([](uint32_t, float&) { return false; });
    // Two updates brought the opacity to 0.2 in steps of 0.1, so two more take it back to zero;
    // the third must not bring the marks back.
    for (int i = 0; i < 3; ++i)
        c.set.Update();
    EXPECT_TRUE(c.interior.vertices.empty());
    EXPECT_FALSE(c.interior.labelled);
}

} // namespace cab_tests

namespace cab_tests {

// Counts the interiors made and dropped, so a test can tell one that was kept from one that was
// replaced. Dropping doesn't reset the active and locked flags here, so they go false only if
// CabInteriorUse clears them itself.
struct Owner : CabInteriorOwner
{
    bool HasInteriorSpec() const override { return spec; }
    bool IsCabinVisibleFromOutside() const override { return outside; }
    bool CreateInterior() override
    {
        ++made;
        return true;
    }
    void DestroyInterior() override { ++dropped; }
    void SetInteriorActive(bool a) override { active = a; }
    void SetCabViewLock(bool l) override { locked = l; }
    bool spec = true, outside = false, active = false, locked = false;
    int made = 0, dropped = 0;
};

// Two interior cameras keep the interior until both have stopped.
TEST(CabInteriorUse, TwoCamerasKeepTheInteriorUntilBothRelease)
{
    Owner owner;
    CabInteriorUse use(owner);
    use.OnInteriorCameraUse(true);
    // The second camera raises the use count but must not make a second interior.
    use.OnInteriorCameraUse(true);
    EXPECT_EQ(owner.made, 1);
    EXPECT_TRUE(owner.locked);
    use.OnCameraAttached(true, false);
    EXPECT_TRUE(owner.active);
    use.OnInteriorCameraUse(false);
    EXPECT_TRUE(use.HasInterior()) << "one camera still uses it";
    EXPECT_EQ(owner.dropped, 0);
    use.OnInteriorCameraUse(false);
    EXPECT_FALSE(use.HasInterior());
    EXPECT_EQ(owner.dropped, 1);
    EXPECT_FALSE(owner.active);
    EXPECT_FALSE(owner.locked);
    // An interior seen from outside stays with its owner.
    Owner outside;
    outside.outside = true;
    CabInteriorUse seen(outside);
    seen.EnsureInterior();
    EXPECT_TRUE(seen.HasInterior());
    // The interior already exists, so a camera coming and going neither makes nor drops one.
    seen.OnInteriorCameraUse(true);
    seen.OnInteriorCameraUse(false);
    EXPECT_TRUE(seen.HasInterior());
    EXPECT_EQ(outside.made, 1);
    // A rebuild is one drop and one new interior, hence the counts 2 and 1.
    seen.RebuildInterior();
    EXPECT_EQ(outside.made, 2);
    EXPECT_EQ(outside.dropped, 1);
    // Without an interior spec nothing is made.
    Owner none;
    none.spec = false;
    CabInteriorUse nothing(none);
    nothing.OnInteriorCameraUse(true);
    EXPECT_FALSE(nothing.HasInterior());
}

TEST(InteriorCameras, TheListEndsAtTheFirstMissingOrMisshapenCamera)
{
    struct Case
    {
        const char* text;
        size_t count;
        int32_t defaultCamera;
        float firstX;
    };
    // Cameras of three, four and five values are accepted. One of six ends the list at once, and
    // then the single "camera" entry is used. A default beyond the list, 5 with one camera,
    // becomes 0; with no camera configured there is one at the origin.
    const Case cases[] = {
        {"cameralist\n{\n camera0 1,2,3\n camera1 4,5,6,7\n camera2 1,1,1,1,1\n a 0\n b 0\n}\ncameradefault 2\n", 3, 2, 1.0f},
        {"cameralist\n{\n camera0 1,2,3,4,5,6\n}\ncamera 7,8,9\n", 1, 0, 7.0f},
        {"cameralist\n{\n camera0 1,2,3\n}\ncameradefault 5\n", 1, 0, 1.0f},
        {"kind \"interior\"\n", 1, 0, 0.0f},
    };
    for (const Case& c : cases) {
        const InteriorCameras cams = InteriorCameras::Read(Config(c.text));
        EXPECT_EQ(cams.cameras.size(), c.count) << c.text;
        EXPECT_EQ(cams.defaultCamera, c.defaultCamera) << c.text;
        // Each case yields at least one camera, so index 0 exists.
        EXPECT_FLOAT_EQ(cams.cameras[0].values[0], c.firstX) << c.text;
    }
}

} // namespace cab_tests

namespace cab_tests {

// The "CabinControl" natives act on the bound control.
TEST(CabinScriptNatives, ScriptsReadAndSetTheirControl)
{
    // Must come first, as the calls below look the natives up in the machine by class and
    // signature.
    CabinScriptNatives::RegisterNatives();
    EXPECT_EQ(CabinScriptNatives::CountRegistered(),
              CabinScriptNatives::kControlNativeCount + CabinScriptNatives::kCabinNativeCount);
    FakeInterior interior(Config("attachment\n{\n  x\n  {\n    kind \"lever\"\n    notches 0,0.5,1\n    notchheight 1,1,1\n  }\n}\n"));
    auto lever = CabinControl::Create(interior, 1, interior.entries[1]);
    GSRuntime::GSGameObject self, stranger;
    CabinScriptNatives::Bind(&self, lever.get());
    // Arguments travel as 64-bit slots, so a float is passed as its bit pattern and not converted
    // to a whole number. The result tells whether the native ran and which value it returned.
    auto call = [&](GSRuntime::GSObjectReference* on, const char* signature, std::vector<uint64_t> args = {}) {
        GSRuntime::GSNativeFunction* native = GSMachine::Get().FindNative("CabinControl", signature);
        EXPECT_NE(native, nullptr) << signature;
        return vosktest::RunNative(native, on, args);
    };
    float f = 0.3f;
    uint32_t bits = 0;
    std::memcpy(&bits, &f, 4);
    EXPECT_TRUE(call(&self, "$void@CabinControl::SetValue(float)", {bits}).called);
    EXPECT_FLOAT_EQ(lever->GetValue(), 0.5f) << "0.3 snaps to the notch at 0.5 at once";
    // A script's change plays the notch sound but isn't reported through UserSetControl, unlike a
    // drag by the user.
    EXPECT_EQ(interior.Take(), (Log{"change-notch x"}));
    const auto value = call(&self, "$float@CabinControl::GetValue()");
    float got = 0.0f;
    std::memcpy(&got, &value.value, 4);
    EXPECT_FLOAT_EQ(got, 0.5f);
    call(&self, "$void@CabinControl::SetLocked(bool)", {1});
    EXPECT_TRUE(lever->IsLocked());
    EXPECT_EQ(call(&self, "$bool@CabinControl::IsLocked()").value, 1u);
    call(&self, "$void@CabinControl::SetVisible(bool)", {0});
    EXPECT_EQ(call(&self, "$bool@CabinControl::IsVisible()").value, 0u);
    // Hiding by script is immediate, with no fade.
    EXPECT_FLOAT_EQ(interior.fades[1], 0.0f);
    // A zero slot is a null string, which leaves the tooltip empty.
    call(&self, "$void@CabinControl::SetText(string)", {0});
    EXPECT_EQ(lever->GetTooltip(), "");
    call(&self, "$void@CabinControl::SetUserLimits(float,float)", {bits, bits});
    EXPECT_FLOAT_EQ(lever->GetMaximum(), 1.0f) << "user limits change nothing";
    EXPECT_FALSE(call(&stranger, "$float@CabinControl::GetValue()").called);
    // The game object outlives its control here. The call after this must find no binding rather
    // than reach the destroyed lever.
    lever.reset();
    EXPECT_FALSE(call(&self, "$float@CabinControl::GetValue()").called) << "a control that goes unbinds itself";
}

} // namespace cab_tests
