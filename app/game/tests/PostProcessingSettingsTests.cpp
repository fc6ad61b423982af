// The post-processing settings window's values: initial values and shown
// forms, which rows take input in which state, edits clamped as the effects
// clamp them, and the state handed to a real chain (its manual list, mode,
// enabled effects and options), which a later window takes over.

#include "PostProcessingSettings.h"

#include "RecordingServerInterface.h"
#include "postprocess/ClientPostProcChain.h"
#include "postprocess/PostProcessingController.h"
#include "postprocess/PostProcessingEffectBloom.h"
#include "postprocess/PostProcessingEffectDepthOfField.h"
#include "postprocess/PostProcessingEffectSSAO.h"
#include "postprocess/PostProcessingEffectSunShafts.h"
#include "postprocess/PostProcessingWorld.h"
#include "view/ClientView.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace postprocessingsettingstest {

// The world's environment with a fixed sun direction, a white sun and no dimming, so a chain built
// over it gets the same values at every run.
class Environment : public PostProcessingEnvironment
{
public:
    // sun is an array member, so sizeof counts all three floats (12 bytes); sizeof out would give
    // the size of a pointer.
    void GetSunPosition(float out[3]) const override { std::memcpy(out, sun, sizeof sun); }
    void GetSunColour(float out[4]) const override { std::memcpy(out, colour, sizeof colour); }
    float GetWeatherDimming() const override { return 0.0f; }
    void SetSunGlowFlag(bool) override {}
    float sun[3] = {0.1f, 0.5f, 0.8f};
    float colour[4] = {1, 1, 1, 1};
};

// The least a PostProcessingController needs from a world. The environment is a member, so the
// pointer handed out is good for as long as the World itself.
class World : public PostProcessingWorld
{
public:
    PostProcessingEnvironment* GetEnvironment() override { return &environment; }
    bool IsInCabView() override { return false; }
    int32_t GetPostProcessingSetting() override { return 1; }
    Environment environment;
};

// Holds what a chain is built from. The chains and settings are locals of the test bodies, so they
// are gone before TearDown releases the view they were given.
class PostProcessingSettingsTest : public ::testing::Test
{
protected:
    // The view comes from new but is given back through Release, not delete.
    void SetUp() override
    {
        server.SetAutoFinish(true);
        view = new ClientView();
        view->Init(8, 0, 1024, 768, nullptr);
    }
    void TearDown() override { view->Release(); }

    RecordingServerInterface server;
    World world;
    ClientView* view = nullptr;
};

// No chain is involved here: the settings make their own effects and can be read and edited alone.
TEST_F(PostProcessingSettingsTest, ANewWindowShowsTheInitialValuesWithEveryRowDisabledOutsideTheManualMode)
{
    PostProcessingSettings settings;
    EXPECT_EQ(settings.GetMode(), 2);
    struct Shown
    {
        const char* id;
        const char* text;
    };
    // Real values show six decimals, so 0.00005 reads 0.000050, while counts such as the blur
    // passes show none.
    const Shown texts[] = {{"sun.intensity", "2.000000"}, {"sun.blurpasses", "3"},       {"sun.samplecount", "8"},
                           {"sun.passsize", "128.000000"}, {"bloom.threshold", "0.650000"}, {"conv.threshold", "0.250000"},
                           {"tone.exposure", "2.500000"}, {"ssao.minz", "0.000050"},    {"dof.farend", "3000.000000"},
                           {"dof.d2", "0.400000"}};
    for (const Shown& s : texts)
        EXPECT_EQ(settings.GetText(s.id), s.text) << s.id;
    // Popups show indices: bloom passes 1, sample count 3 as 0, photographic as 1, high quality as 2.
    EXPECT_EQ(settings.GetValue("bloom.blurpasses"), 1);
    EXPECT_EQ(settings.GetValue("bloom.samplecount"), 0);
    EXPECT_EQ(settings.GetValue("tone.method"), 1);
    EXPECT_EQ(settings.GetValue("ssao.quality"), 2);
    EXPECT_EQ(settings.GetValue("sun.downsample"), 1);
    EXPECT_EQ(settings.GetText("sun.enabled"), "") << "a check box shows no text";
    // The mode overrules everything else: even the check boxes that switch a group on are disabled
    // here.
    for (const PostProcessingSettings::Row& row : PostProcessingSettings::Rows())
        EXPECT_FALSE(settings.IsEnabled(row.id)) << row.id;
    // The row count and the last row's y pin the table; adding, removing or moving rows at its end
    // means changing these numbers too.
    EXPECT_EQ(PostProcessingSettings::Rows().size(), 49u);
    EXPECT_EQ(PostProcessingSettings::Rows().back().y, 1440);
}

// A row takes input when three things agree: the manual mode, its group's check box, and the
// choice within the group that it depends on. The group's check box itself needs only the mode.
TEST_F(PostProcessingSettingsTest, RowsTakeInputInTheManualModeWhenTheirGroupAndWhatTheyHangOnAllowIt)
{
    PostProcessingSettings settings;
    settings.SetMode(PostProcessingSettings::kManualMode);
    EXPECT_TRUE(settings.IsEnabled("bloom.enabled"));
    EXPECT_FALSE(settings.IsEnabled("bloom.threshold")) << "its group is not checked";
    // These stay checked on this object until the end of the test, where the switch to another
    // mode relies on it.
    for (const char* group : {"sun.enabled", "bloom.enabled", "conv.enabled", "tone.enabled", "ssao.enabled",
                              "dof.enabled"})
        ASSERT_TRUE(settings.SetChoice(group, 1));
    struct Case
    {
        const char* id;
        bool before;
        const char* change; // a choice that moves it
        int32_t value;
        bool after;
    };
    // Each controlling choice is paired with a row it leaves alone where there is one: sun.sunonly
    // stops the sampling rows but not sun.intensity, and no blur passes stop bloom.spread but not
    // bloom.threshold. The last case unchecks the group itself.
    const Case cases[] = {
        {"sun.downsample", true, "sun.sunonly", 1, false},     {"sun.samplecount", true, "sun.sunonly", 1, false},
        {"sun.intensity", true, "sun.sunonly", 1, true},       {"bloom.downsample", true, "bloom.blurpasses", 0, false},
        {"bloom.spread", true, "bloom.blurpasses", 0, false},  {"bloom.threshold", true, "bloom.blurpasses", 0, true},
        {"conv.threshold", false, "conv.combine", 1, true},    {"conv.intensity", false, "conv.combine", 1, true},
        {"conv.kind", true, "conv.combine", 2, true},          {"dof.near", true, "dof.foreground", 0, false},
        {"dof.d1", true, "dof.foreground", 0, false},          {"dof.farstart", true, "dof.foreground", 0, true},
        {"tone.method", true, "tone.enabled", 0, false},
    };
    // New settings for each case keep one case's change out of the next.
    for (const Case& c : cases) {
        PostProcessingSettings fresh;
        fresh.SetMode(PostProcessingSettings::kManualMode);
        // The group's check box is found from the row's id: for "sun.downsample" the dot is at 3,
        // so the prefix "sun" gives "sun.enabled".
        fresh.SetChoice(std::string(c.id).substr(0, std::string(c.id).find('.')) + ".enabled", 1);
        EXPECT_EQ(fresh.IsEnabled(c.id), c.before) << c.id;
        fresh.SetChoice(c.change, c.value);
        EXPECT_EQ(fresh.IsEnabled(c.id), c.after) << c.id << " after " << c.change;
    }
    // Another mode takes every row's input away again.
    settings.SetMode(1);
    // Both groups' boxes are still checked, so it is the mode alone that disables these rows.
    EXPECT_FALSE(settings.IsEnabled("bloom.enabled"));
    EXPECT_FALSE(settings.IsEnabled("bloom.threshold"));
}

// SetText does not ask whether the row is enabled: no case here leaves the initial mode, and the
// edits are stored all the same.
TEST_F(PostProcessingSettingsTest, EditsAreReadAsNumbersAndClampedAsTheEffectsClampThem)
{
    struct Case
    {
        const char* id;
        const char* typed;
        const char* shown;
    };
    // Text that is no number keeps the old value, as does a count too large for 32 bits. Empty
    // text differs by kind: a real row keeps its 4.000000, a count goes to 2. A count of -3 ends
    // at 32, not at 2. Not every row has bounds: ssao.radius takes -7 as it is. dof.near stops at
    // 799 and dof.farend at 801, so these edits cannot make the two meet.
    const Case cases[] = {
        {"sun.radius", "25", "12.000000"},     {"sun.radius", "x", "4.000000"},      {"sun.radius", "", "4.000000"},
        {"sun.radius", "1.2.3", "4.000000"},   {"sun.radius", "-", "4.000000"},      {"sun.radius", "5.5", "5.500000"},
        {"sun.samplecount", "-3", "32"},       {"sun.samplecount", "", "2"},         {"sun.samplecount", "4x", "8"},
        {"sun.samplecount", "99999999999", "8"}, {"sun.blurpasses", "0", "1"},       {"bloom.intensity", "-1", "0.100000"},
        {"ssao.minz", "0.5", "0.010000"},      {"ssao.maxz", "0", "0.000050"},       {"ssao.radius", "-7", "-7.000000"},
        {"dof.near", "900", "799.000000"},     {"dof.farstart", "1", "5.000000"},    {"dof.farend", "100", "801.000000"},
    };
    for (const Case& c : cases) {
        PostProcessingSettings settings;
        // True says that the row is an edit box, not that the text was accepted: "x" returns true
        // as well and leaves the value alone.
        EXPECT_TRUE(settings.SetText(c.id, c.typed)) << c.id;
        EXPECT_EQ(settings.GetText(c.id), c.shown) << c.id << " typed '" << c.typed << "'";
    }
    PostProcessingSettings settings;
    EXPECT_FALSE(settings.SetText("bloom.blurpasses", "3")) << "a popup is no edit box";
    EXPECT_FALSE(settings.SetText("no.such", "3"));

    // The weights keep their sum at 1: the effect moves the others, and all three show it.
    ASSERT_TRUE(settings.SetText("dof.d0", "0.9"));
    // The tolerances allow for float storage: 0.9 as a float is off by about 2e-8, and the sum
    // adds the rounding of three weights.
    const double d0 = settings.GetValue("dof.d0"), d1 = settings.GetValue("dof.d1"), d2 = settings.GetValue("dof.d2");
    EXPECT_NEAR(d0, 0.9, 1e-6);
    EXPECT_NEAR(d0 + d1 + d2, 1.0, 1e-5);
    // GetEffect returns the base type; the cast holds because the index passed names the slot of
    // this very effect class.
    auto* dof = static_cast<PostProcessingEffectDepthOfField*>(settings.GetEffect(PostProcessingSettings::kDepthOfField));
    // Read from the effect, this shows that the other two weights moved there and not just in the
    // displayed text.
    EXPECT_FLOAT_EQ(dof->GetD1(), float(d1));
    EXPECT_FLOAT_EQ(dof->GetD2(), float(d2));
    // An edit reaches its effect at once.
    ASSERT_TRUE(settings.SetText("bloom.threshold", "3.5"));
    EXPECT_FLOAT_EQ(static_cast<PostProcessingEffectBloom*>(settings.GetEffect(PostProcessingSettings::kBloom))
                        ->GetThreshold(),
                    3.5f);
}

// Follows one set of effects through its life: made by the settings, put into the chain by Apply,
// shared with a second settings object, and switched off by a change of mode.
TEST_F(PostProcessingSettingsTest, ApplyFillsTheChainsManualListSetsItsModeAndSwitchesTheCheckedEffectsOn)
{
    PostProcessingController chain(&world, view);
    PostProcessingSettings settings(&chain);
    EXPECT_EQ(settings.GetMode(), PostProcessingController::kAutoLow) << "the chain's mode is shown";
    // Must be harmless, since the settings window also works with no world open.
    settings.Apply(nullptr); // no chain: nothing
    settings.SetMode(PostProcessingSettings::kManualMode);
    settings.SetChoice("bloom.enabled", 1);
    settings.SetChoice("bloom.samplecount", 2);
    settings.SetChoice("grey.enabled", 1);
    settings.Apply(&chain);
    ASSERT_EQ(chain.GetManualList().size(), 8u);
    // The manual list keeps the order of the Effect enum and holds the settings' own objects, not
    // copies, so later edits need no second Apply to reach them.
    for (int32_t i = 0; i < PostProcessingSettings::kEffectCount; ++i)
        EXPECT_EQ(chain.GetManualList()[size_t(i)].Get(), settings.GetEffect(PostProcessingSettings::Effect(i))) << i;
    EXPECT_EQ(chain.GetMode(), PostProcessingController::kManual);
    auto* bloom = static_cast<PostProcessingEffectBloom*>(settings.GetEffect(PostProcessingSettings::kBloom));
    EXPECT_TRUE(bloom->IsEnabled());
    // The taps are 3 + 2 * index: 3 + 2 * 2 = 7, and index 0 gives the 3 of a new window.
    EXPECT_EQ(bloom->GetKernelSize(), 7u) << "sample count index 2 is 7 taps";
    EXPECT_TRUE(settings.GetEffect(PostProcessingSettings::kGreyscale)->IsEnabled());
    // Unchecked effects are in the list too; being listed does not enable them.
    EXPECT_FALSE(settings.GetEffect(PostProcessingSettings::kSunShafts)->IsEnabled());
    // The chain shows the greyscale pass now.
    bool grey = false;
    for (const auto& effect : chain.GetCurrentChain()->GetEffects())
        grey = grey || std::string(effect->GetName().TextOrEmpty()) == "Greyscale";
    EXPECT_TRUE(grey);

    // A later window takes the chain's effects and shows what they report.
    ASSERT_TRUE(settings.SetText("bloom.threshold", "1.5"));
    {
        // Given nothing but the chain, this object finds a filled manual list and adopts its
        // effects. The threshold of 1.5 was set without another Apply and is still seen, because
        // both objects share one bloom effect.
        PostProcessingSettings later(&chain);
        EXPECT_EQ(later.GetEffect(PostProcessingSettings::kBloom), bloom);
        EXPECT_EQ(later.GetMode(), PostProcessingSettings::kManualMode);
        EXPECT_EQ(later.GetValue("bloom.enabled"), 1);
        // The index has to be worked back from the effect's 7 taps: (7 - 3) / 2 = 2.
        EXPECT_EQ(later.GetValue("bloom.samplecount"), 2);
        EXPECT_EQ(later.GetText("bloom.threshold"), "1.500000");
        later.Apply(&chain);
        EXPECT_EQ(chain.GetManualList().size(), 8u) << "a list the chain holds is not added again";
    }

    // Another mode: every effect goes off, the chain takes the mode.
    settings.SetMode(2);
    // The check boxes for bloom and grey were never cleared; leaving the manual mode is enough for
    // Apply to disable their effects.
    settings.Apply(&chain);
    EXPECT_EQ(chain.GetMode(), PostProcessingController::kAutoHigh);
    for (int32_t i = 0; i < PostProcessingSettings::kEffectCount; ++i)
        EXPECT_FALSE(settings.GetEffect(PostProcessingSettings::Effect(i))->IsEnabled()) << i;
}

} // namespace postprocessingsettingstest
