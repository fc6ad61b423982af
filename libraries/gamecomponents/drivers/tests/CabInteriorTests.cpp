/*
 * Drives a cab interior through pointer, key and time calls, and through its script natives,
 * against a fake host instead of a world. A config text is parsed into tags, the Host turns these
 * into a list of meshes, and a CabInteriorObject is built over that Host. What the cab asks for
 * comes back to the Host, which answers from plain fields and writes script calls and sounds into
 * one shared log, so a test can check their order against each other. Host flags have to be set
 * before the Initialise or SetActive call they are meant to influence.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ScriptNativeCall.h"
#include "cab/CabInteriorObject.h"
#include "cab/CabinScriptNatives.h"
#include "context/GSGameObject.h"
#include "library/GSMachine.h"
#include "streams/CXStreamDynamicBuffer.h"

namespace cab_interior_tests {

TagContainer Config(const std::string& text)
{
    // The text goes through a memory stream because the tags load from a stream; it is rewound
    // after the write so that loading starts at the first byte. A failed parse only marks the test
    // as failed and prints the text, and the container is still returned.
    CXStreamDynamicBuffer stream;
    stream.Write(text.data(), text.size());
    stream.Seek(0, 0);
    TagContainer config = TagContainer::MakeNew();
    EXPECT_TRUE(config.LoadFromStream(stream, false)) << text;
    return config;
}

// An interior "config.txt" with one control of each kind the cab must handle.
const char* const kConfig = R"(
kind "interior"
attachment
{
  reverser
  {
    kind "lever"
    limits -1,1
    notches 0,0.5,1
    notchheight 3,1,3
  }
  brake-gauge
  {
    kind "needle"
  }
  headlight
  {
    kind "switch"
  }
  bell
  {
    kind "button"
  }
  dome
  {
    kind "light"
  }
  reverser-handle
  {
    kind "collision-proxy"
    collision-parent "reverser"
  }
  firebox
  {
    kind "firebox"
  }
}
)";

// The mesh object and the "Cabin" script of the test: the script writes
// down each UserSetControl and key, the cab sounds each event.
struct Host : CabInteriorHost
{
    explicit Host(const TagContainer& config)
    {
        // Entry 0 is the main mesh with an empty config, and the attachments follow in config
        // order. For kConfig that gives reverser 1, brake-gauge 2, headlight 3, bell 4, dome 5,
        // reverser-handle 6 and firebox 7; the tests use these numbers directly, so reordering
        // kConfig breaks them.
        names.push_back("main");
        configs.push_back(TagContainer());
        const TagContainer attachment = config.GetSoup(Zel::PString("attachment"));
        for (uint64_t i = 0; i < attachment.GetTagCount(); ++i) {
            names.push_back(attachment.GetTagName(i).TextOrEmpty());
            configs.push_back(attachment.GetSoupAt(i));
        }
    }
    uint32_t GetMeshCount() const override { return uint32_t(names.size()); }
    std::string GetMeshName(uint32_t i) const override { return names[i]; }
    TagContainer GetMeshConfig(uint32_t i) const override { return configs[i]; }
    bool HasScriptInstance() const override { return script; }
    void CallUserSetControl(CabinControl& c, float value) override
    {
        // Two decimals keep the logged text stable for exact comparison, as in "UserSetControl
        // reverser -1.00".
        char text[80];
        std::snprintf(text, sizeof text, "UserSetControl %s %.2f", c.GetName().c_str(), double(value));
        log.push_back(text);
    }
    void CallUserPressKey(const std::string& command) override { log.push_back("UserPressKey " + command); }
    void CallUpdate() override { log.push_back("Update"); }
    void LoadCabSounds() override { log.push_back("load cabin.txt"); }
    void ClearCabSounds() override { log.push_back("clear cab sounds"); }
    std::shared_ptr<void> PlaySound(const char* event, const std::string& object, bool looping) override
    {
        log.push_back(std::string(looping ? "loop " : "") + event + " " + object);
        // The handle is a dummy but not null, so to the cab the sound counts as started.
        return std::make_shared<int>(0);
    }
    double Now() const override { return now; }
    bool ParentIsVehicle() const override { return true; }
    bool ParentHasCarControlsAndTrain() const override { return true; }
    bool ParentTrainDrivenFromCab() const override { return driven; }
    bool IsDCCMode() const override { return dcc; }
    bool GetShovelCoalMass(float& kg) const override
    {
        kg = shovel;
        return steam;
    }
    int32_t TakeCoalUnits(int32_t wanted) override
    {
        // Records the request before limiting it to the stock. The stock itself is not reduced, so
        // a test empties it by setting coal to 0.
        asked = wanted;
        return std::min(wanted, coal);
    }
    bool AddCoalToFirebox(double kg) override
    {
        added = kg;
        return true;
    }
    std::vector<std::string> Take()
    {
        // Swapping empties the log, so each check sees only what happened since the previous Take.
        std::vector<std::string> out;
        out.swap(log);
        return out;
    }

    // Parallel lists: the same index in both names one mesh.
    std::vector<std::string> names;
    std::vector<TagContainer> configs;
    std::vector<std::string> log;
    bool script = true, driven = true, dcc = false, steam = true;
    // The clock stands still until a test moves it, which makes elapsed times exact.
    double now = 1000.0;
    float shovel = 5.0f;
    int32_t coal = 10, asked = 0;
    double added = 0.0;
};

using Log = std::vector<std::string>;

// A ray test that hits one mesh only. best carries the nearest distance so far in and the new one
// out, and a hit that is not strictly nearer counts as a miss.
CabinControlSet::RayTest Over(uint32_t mesh, float distance = 1.0f)
{
    return [mesh, distance](uint32_t i, float& best) {
        if (i != mesh || best <= distance)
            return false;
        best = distance;
        return true;
    };
}

// Hover the reverser's handle, press, drag 200 pixels up, release: the cab
// script hears the snapped values, the sounds come in their order.
TEST(CabInteriorObject, APointerDragReachesTheCabScriptWithSnappedValues)
{
    Host host(Config(kConfig));
    CabInteriorObject cab(host);
    cab.Initialise();
    EXPECT_EQ(host.Take(), (Log{"UserSetControl headlight 0.00", "UserSetControl bell 0.00"}));
    EXPECT_NEAR(cab.GetTimeSinceLastUserActivity(), 0.0, 1e-9) << "the two reports stamp the activity";
    cab.SetActive(true);
    EXPECT_EQ(host.Take(), (Log{"load cabin.txt"}));
    // Mesh 6 is the reverser-handle, a collision proxy whose parent is the reverser, so the events
    // below name the reverser and not the handle.
    cab.UpdateHover(Over(6));
    cab.MouseDown();
    cab.Drag(0, 100);
    cab.Drag(0, -100);
    cab.Drag(0, -200);
    cab.MouseUp();
    // Over a range of 2 a pixel moves 0.006: down 100 to -0.6 (the notch at
    // -1), up 100 to 0 (the notch at 0), up 200 more to the top.
    EXPECT_EQ(host.Take(), (Log{"mouseenter reverser", "mousedown reverser", "beginselect reverser",
                                "UserSetControl reverser -1.00", "lever-low reverser", "change-notch reverser",
                                "UserSetControl reverser 0.00", "lever-low reverser", "change-notch reverser",
                                "UserSetControl reverser 1.00", "lever-high reverser", "change-notch reverser",
                                "loop looping reverser", "mouseup reverser", "endselect reverser"}));
    // The drag stamped its activity at 1000, so moving the clock to 1005 gives 5 seconds.
    host.now = 1005.0;
    EXPECT_NEAR(cab.GetTimeSinceLastUserActivity(), 5.0, 1e-9);
    cab.Update();
    EXPECT_EQ(host.Take().front(), "Update") << "the script updates before the controls";
    cab.UserPressKey("train_cabin_throttle_0");
    EXPECT_EQ(host.Take(), (Log{"UserPressKey train_cabin_throttle_0"}));
}

TEST(CabInteriorObject, DrivingRulesAndTheInputModes)
{
    Host host(Config(kConfig));
    CabInteriorObject cab(host);
    cab.Initialise();
    // An autopilot train: hovering works, drags are refused, no cab sounds.
    host.driven = false;
    cab.SetActive(true);
    cab.UpdateHover(Over(1));
    cab.Drag(0, -500);
    EXPECT_EQ(cab.GetControlSet().GetControl(1)->GetSettledValue(), 0.0f);
    EXPECT_FALSE(cab.AreCabSoundsOn());
    // In DCC mode the hover is not updated.
    Host dccHost(Config(kConfig));
    dccHost.dcc = true;
    CabInteriorObject dcc(dccHost);
    dcc.Initialise();
    dcc.UpdateHover(Over(1));
    EXPECT_EQ(dcc.GetControlSet().GetHovered(), nullptr);
    // The nearer of two hits wins; at the same distance the earlier entry.
    Host twoHost(Config(kConfig));
    CabInteriorObject two(twoHost);
    two.Initialise();
    two.UpdateHover([](uint32_t i, float& best) {
        // Mesh 2 is hit at 2.0 and mesh 3 at 1.0; -1 marks a miss. The later entry replaces the
        // earlier one because it is nearer.
        const float d = i == 2 ? 2.0f : i == 3 ? 1.0f : -1.0f;
        if (d < 0 || d >= best)
            return false;
        best = d;
        return true;
    });
    EXPECT_EQ(two.GetControlSet().GetHovered(), two.GetControlSet().GetControl(3));
    two.UpdateHover([](uint32_t i, float& best) {
        // Both meshes lie at 1.0. Once mesh 2 has set best to 1.0, mesh 3 is no longer strictly
        // nearer and misses.
        if ((i != 2 && i != 3) || 1.0f >= best)
            return false;
        best = 1.0f;
        return true;
    });
    EXPECT_EQ(two.GetControlSet().GetHovered(), two.GetControlSet().GetControl(2));
    // Without a script no report is made and no activity stamped.
    Host bare(Config(kConfig));
    // Cleared before Initialise, since that call makes the first reports.
    bare.script = false;
    CabInteriorObject quiet(bare);
    quiet.Initialise();
    EXPECT_EQ(bare.Take(), Log{});
    // With no activity stamped the answer is 3600 seconds, although the host's clock stands at
    // 1000.
    EXPECT_NEAR(quiet.GetTimeSinceLastUserActivity(), 3600.0, 1e-9);
}

TEST(CabInteriorObject, TheCabinNativesAnswers)
{
    Host host(Config(kConfig));
    CabInteriorObject cab(host);
    cab.Initialise();
    const auto controls = cab.GetControls();
    // Seven attachments plus the main mesh. The list keeps mesh numbering, so slot 0 is null and
    // bell is found at 4.
    ASSERT_EQ(controls.size(), 8u);
    EXPECT_EQ(controls[0], nullptr);
    EXPECT_EQ(cab.GetNamedControl("bell"), controls[4]);
    EXPECT_EQ(cab.GetNamedControl("main"), nullptr);
    EXPECT_EQ(cab.GetNamedControl("nothing"), nullptr);
    struct Light
    {
        float in, kept;
    };
    // Intensity is held to 0..1. NAN needs its own case because every ordered comparison with it
    // is false, so a plain clamp could let it through; it has to end as 0.
    for (const Light l : {Light{-1.0f, 0.0f}, Light{2.0f, 1.0f}, Light{0.4f, 0.4f}, Light{NAN, 0.0f}}) {
        cab.SetCabLightIntensity(l.in);
        EXPECT_FLOAT_EQ(cab.GetCabLightIntensity(), l.kept) << l.in;
    }
    // One shovel: 5 kg of 0.86 kg units is 5 units.
    EXPECT_TRUE(cab.FireAddCoal());
    // 5 / 0.86 is about 5.8, and only whole units are taken, so 5 are asked for. The firebox then
    // gets 5 * 0.86 = 4.3 kg, not the full 5.
    EXPECT_EQ(host.asked, 5);
    EXPECT_DOUBLE_EQ(host.added, 5 * 0.86);
    host.coal = 0;
    EXPECT_FALSE(cab.FireAddCoal()) << "an empty coal queue";
    host.steam = false;
    EXPECT_FALSE(cab.FireAddCoal()) << "a diesel cab";
    // The firebox's fire life is recorded each time update.
    cab.GetControlSet().GetControl(7)->SetNamedValue("fire-life", 0.4f);
    cab.TimeUpdate(0.1f);
    EXPECT_FLOAT_EQ(cab.GetFireLife(), 0.4f);
    // A cab of its main mesh only has no controls to list.
    Host mainOnly(Config("kind \"interior\"\n"));
    CabInteriorObject empty(mainOnly);
    empty.Initialise();
    EXPECT_TRUE(empty.GetControls().empty());
}

} // namespace cab_interior_tests

namespace cab_interior_tests {

// The "Cabin" natives act on the bound cab; the lamp's object comes back
// from GetNamedControl, and a cab that goes unbinds itself.
TEST(CabinScriptNatives, TheCabinNativesActOnTheBoundCab)
{
    CabinScriptNatives::RegisterNatives();
    Host host(Config(kConfig));
    // Held by pointer so that the test can destroy the cab while its script object lives on; the
    // host is declared first and so outlives it.
    auto cab = std::make_unique<CabInteriorObject>(host);
    cab->Initialise();
    GSRuntime::GSGameObject self, lamp;
    CabinScriptNatives::Bind(&self, cab.get());
    CabinScriptNatives::Bind(&lamp, cab->GetNamedControl("dome"));
    auto call = [&](const char* signature, std::vector<uint64_t> args = {}) {
        GSRuntime::GSNativeFunction* native = GSMachine::Get().FindNative("Cabin", signature);
        EXPECT_NE(native, nullptr) << signature;
        return vosktest::RunNative(native, &self, args);
    };
    float f = 2.0f;
    uint32_t bits = 0;
    // A native's arguments are raw 64-bit slots, so the float's bit pattern is copied. Converting
    // 2.0 to the integer 2 would be read back as a tiny fraction near zero. As 2.0 is above the
    // range, the cab keeps 1.0.
    std::memcpy(&bits, &f, 4);
    ASSERT_TRUE(call("$void@Cabin::SetCabLightIntensity(float)", {bits}).called);
    EXPECT_FLOAT_EQ(cab->GetCabLightIntensity(), 1.0f);
    const auto coal = call("$bool@Cabin::FireAddCoal()");
    EXPECT_EQ(coal.value, 1u);
    EXPECT_FALSE(call("$CabinControl@Cabin::GetNamedControl(string)", {0}).pushed) << "a null name is refused";
    cab.reset();
    // The same script object is used again: the destroyed cab has removed its binding, so the call
    // fails instead of reaching freed memory.
    EXPECT_FALSE(call("$bool@Cabin::FireAddCoal()").called);
    // The lamp's script object is a local, so its binding is dropped by hand before it goes out of
    // scope.
    CabinScriptNatives::Unbind(&lamp);
}

} // namespace cab_interior_tests
