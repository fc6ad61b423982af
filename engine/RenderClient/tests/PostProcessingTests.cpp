/*
 * Checks which post-processing passes the controller and the single effects build, in what order,
 * and what they send to the server. The controller tests switch modes, weather, cab view and
 * quality setting on a fake world, then read the current chain and the recorded bindings. The
 * effect tests construct one effect at a time and compare pass names, stored values after
 * clamping, and the floats of uploaded parameter blocks. Passes are looked up in the record by
 * server handle, so helpers turn handles into the record's text form and parse recorded lines
 * back. Take is called before a step to limit the record to what that step sends; Matching and
 * Count leave the record as it is, so several checks can follow one Take.
 */
#include "postprocess/ClientPostProcChain.h"
#include "postprocess/PostProcessingController.h"
#include "postprocess/PostProcessingEffectBloom.h"
#include "postprocess/PostProcessingEffectDepthOfField.h"
#include "postprocess/PostProcessingEffectSSAO.h"
#include "postprocess/PostProcessingEffectSunShafts.h"
#include "postprocess/PostProcessingWorld.h"
#include "view/ClientView.h"

#include "RecordingServerInterface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Names = std::vector<std::string>;

// Gives an object's handle in the form the recorded lines use, for instance #12, so expectations
// can be built for objects whose number is not known beforehand.
std::string H(const E2::ClientObject* o)
{
    return "#" + std::to_string(o->GetServerHandle());
}

// Lists the passes in the order they run through the effect, by name only. Two passes with the
// same name are told apart by comparing pointers instead.
Names PassNames(const PostProcessingEffect& effect)
{
    Names out;
    for (const auto& p : effect.Passes())
        out.push_back(p->GetName().TextOrEmpty());
    return out;
}

// The floats of every block upload since the last Take, as "Block@pass: a b c".
struct Upload
{
    std::string effect, block;
    std::vector<float> words;
};
// Parses each recorded line into effect, block and buffer, then fetches the bytes recorded for
// that buffer. The record is not emptied, so a second call after the same Take returns the same
// uploads, which some tests rely on.
std::vector<Upload> Uploads(RecordingServerInterface& server)
{
    std::vector<Upload> out;
    for (const std::string& line : server.Matching("SetPostProcEffectObject ")) {
        std::istringstream in(line);
        std::string op, effect, block, buffer;
        in >> op >> effect >> block >> buffer;
        // The buffer is written as a handle such as #12; dropping the first character leaves the
        // number 12.
        const std::vector<uint8_t> bytes = server.CopiedBytes(std::stoull(buffer.substr(1)));
        // Whole floats only: 16 bytes give 4 words, and up to 3 trailing bytes would be left out.
        // The check below skips the copy for an empty vector, whose data pointer may be null.
        std::vector<float> words(bytes.size() / 4);
        if (!words.empty())
            std::memcpy(words.data(), bytes.data(), words.size() * 4);
        out.push_back({effect, block, words});
    }
    return out;
}

// Reduces uploads to their block names in sending order, for tests that care which blocks went out
// and not what was in them.
Names BlockNames(const std::vector<Upload>& uploads)
{
    Names out;
    for (const Upload& u : uploads)
        out.push_back(u.block);
    return out;
}

// Environment with fixed sun values and a dimming that tests write directly. Each SetSunGlowFlag
// call is appended to glow, so its last element is the flag as it now stands.
class Environment : public PostProcessingEnvironment
{
public:
    void GetSunPosition(float out[3]) const override { std::memcpy(out, sun, sizeof sun); }
    void GetSunColour(float out[4]) const override { std::memcpy(out, colour, sizeof colour); }
    float GetWeatherDimming() const override { return dimming; }
    void SetSunGlowFlag(bool on) override { glow.push_back(on); }
    float sun[3] = {0.1f, 0.5f, 0.8f};
    float colour[4] = {1, 0.9f, 0.8f, 1};
    float dimming = 0;
    std::vector<bool> glow;
};

// Stand-alone world whose answers are plain fields, so a test changes the weather, the cab or the
// setting between two controller calls. Clearing withEnvironment makes GetEnvironment return null.
class World : public PostProcessingWorld
{
public:
    PostProcessingEnvironment* GetEnvironment() override { return withEnvironment ? &environment : nullptr; }
    bool IsInCabView() override { return inCab; }
    int32_t GetPostProcessingSetting() override { return setting; }
    Environment environment;
    bool withEnvironment = true;
    bool inCab = false;
    int32_t setting = 1;
};

// Fixture for the controller tests. The view is made in SetUp, when m_server already exists, and
// released in TearDown, before the members are destroyed. A controller local to a test body is
// gone before the view it was given is released.
class ControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_server.SetAutoFinish(true);
        m_view = new ClientView();
        m_view->Init(8, 0, 1366, 768, nullptr);
    }
    void TearDown() override { m_view->Release(); }
    // Each chain effect's name, with " > target" where its first output was named.
    Names Describe(const ClientPostProcChain& chain)
    {
        // Maps an effect's handle to its output target. A later line for the same effect replaces
        // the earlier one, so the newest name is shown, and an effect without such a line keeps
        // its bare name. Only calls since the last Take are seen.
        std::map<std::string, std::string> outputs;
        for (const std::string& line : m_server.Matching("SetPostProcEffectOutput ")) {
            std::istringstream in(line);
            std::string op, effect, output, target;
            in >> op >> effect >> output >> target;
            outputs[effect] = target;
        }
        Names out;
        for (const auto& e : chain.GetEffects()) {
            std::string text = e->GetName().TextOrEmpty();
            auto it = outputs.find(H(e.Get()));
            if (it != outputs.end())
                text += " > " + it->second;
            out.push_back(text);
        }
        return out;
    }
    // The last source an input of the effect was bound to.
    std::string InputOf(const ClientPostProcEffect* effect, const std::string& input)
    {
        // Later lines overwrite earlier ones, so the newest binding wins; an input that was not
        // bound gives an empty string. The space after the input's name in the search keeps it
        // from matching a longer name that starts the same way.
        std::string source;
        for (const std::string& line : m_server.Matching("SetPostProcEffectInput " + H(effect) + " " + input + " "))
            source = line.substr(line.find(input + " ") + input.size() + 1);
        // Cuts at the first space after the source. Without a space, find returns npos and substr
        // keeps the whole rest.
        return source.substr(0, source.find(' '));
    }
    RecordingServerInterface m_server;
    World m_world;
    ClientView* m_view = nullptr;
};

TEST_F(ControllerTest, TheModesStringTheirSetsIntoTheDocumentedChains)
{
    PostProcessingController controller(&m_world, m_view);
    EXPECT_EQ(controller.GetMode(), PostProcessingController::kAutoLow);
    auto low = controller.GetCurrentChain();
    Names lowNames;
    for (const auto& e : low->GetEffects())
        lowNames.push_back(e->GetName().TextOrEmpty());
    EXPECT_EQ(lowNames, (Names{"DepthMultisample", "ColorMultisample", "SunSinglePass", "BloomSinglePass",
                               "ReinhardToneMapping_uniform", "SSAO_High", "BlurHorizontal_7", "BlurVertical_7",
                               "CombineMultiply", "DOFFarOnly"}));
    // Indices count in the list above: 2 is SunSinglePass and 8 is CombineMultiply. The combine
    // reads TmpOut3, which the tone mapping at index 4 writes, so the blurred SSAO result is
    // multiplied onto the picture from before the SSAO pass.
    EXPECT_EQ(InputOf(low->GetEffects()[2].Get(), "PreviousTarget"), "ColorTex");
    EXPECT_EQ(InputOf(low->GetEffects()[8].Get(), "combineWithTex"), "TmpOut3");
    EXPECT_EQ(Describe(*low)[4], "ReinhardToneMapping_uniform > TmpOut3");
    // The view must have been given the very chain the controller reports; the last such call
    // counts, as earlier ones may have been superseded.
    EXPECT_EQ(m_server.Matching("SetViewPostProcChain").back(),
              "SetViewPostProcChain " + H(m_view) + " " + H(low.Get()));

    controller.SetMode(PostProcessingController::kAutoHigh);
    auto high = controller.GetCurrentChain();
    EXPECT_EQ(Describe(*high),
              (Names{"DepthMultisample > DepthTex", "ColorMultisample > ColorTex", "SunShafts > sunImage", "RadialBlur",
                     "RadialBlur", "RadialBlur", "SunShaftsCombine", "BloomSinglePass",
                     "ReinhardToneMapping_uniform > TmpOut3", "SSAO_High", "BlurHorizontal_7", "BlurVertical_7",
                     "CombineMultiply > TmpOut4", "DOFDownsample > TmpOutput", "BlurHorizontal_7",
                     "BlurVertical_7 > BlurredOutput", "DOFNearCoC", "DOFBlur", "DOFFarCoC"}));
    // Indices in the longer chain: 2 SunShafts, 6 SunShaftsCombine, 12 CombineMultiply, 13
    // DOFDownsample, 18 DOFFarCoC. The sun combine goes back to ColorTex, from before the shafts,
    // and the far pass goes back to TmpOut4, the same picture the depth of field started from.
    EXPECT_EQ(InputOf(high->GetEffects()[2].Get(), "PreviousTarget"), "ColorTex");
    EXPECT_EQ(InputOf(high->GetEffects()[6].Get(), "originalImage"), "ColorTex");
    EXPECT_EQ(InputOf(high->GetEffects()[12].Get(), "combineWithTex"), "TmpOut3");
    EXPECT_EQ(InputOf(high->GetEffects()[13].Get(), "PreviousTarget"), "TmpOut4");
    EXPECT_EQ(InputOf(high->GetEffects()[18].Get(), "originalInput"), "TmpOut4");
    EXPECT_FALSE(controller.UsesEnvironmentSun());

    // With no sun shafts in the chain the environment draws its own sun again; both the getter and
    // the last flag passed to the environment must say so.
    controller.SetMode(PostProcessingController::kDisabled);
    EXPECT_EQ(Describe(*controller.GetCurrentChain()), (Names{"ColorMultisampleAlpha1"}));
    EXPECT_TRUE(controller.UsesEnvironmentSun());
    EXPECT_EQ(m_world.environment.glow.back(), true);

    // Manual: nothing enabled, or only effects without passes, gives the one-effect chain.
    auto empty = CXAutoReference<PostProcessingEffect>::Adopt(new PostProcessingEffect(""));
    // The two effects contribute nothing for different reasons: this one is enabled but has no
    // pass, while the Greyscale one is not enabled yet.
    empty->SetEnabled(true);
    auto grey = CXAutoReference<PostProcessingEffect>::Adopt(new PostProcessingEffect("Greyscale"));
    controller.AddManualEffect(empty.Get());
    controller.AddManualEffect(grey.Get());
    controller.SetMode(PostProcessingController::kManual);
    EXPECT_EQ(Describe(*controller.GetCurrentChain()), (Names{"ColorMultisampleAlpha1"}));
    EXPECT_TRUE(controller.UsesEnvironmentSun()); // no manual sun shafts
    // One usable effect is enough to leave the one-effect chain: ColorMultisample now writes
    // ColorTex and the Greyscale pass follows it.
    grey->SetEnabled(true);
    controller.RebuildChain();
    EXPECT_EQ(Describe(*controller.GetCurrentChain()), (Names{"ColorMultisample > ColorTex", "Greyscale"}));
}

TEST_F(ControllerTest, TheWeatherDrivesBloomAndToneMapping)
{
    PostProcessingController controller(&m_world, m_view);
    controller.SetMode(PostProcessingController::kAutoHigh);
    m_world.environment.dimming = 0.05f;
    controller.Update(0.02);
    PostProcessingEffectBloom* bloom = controller.GetBloom(true);
    PostProcessingEffectTonemapping* tone = controller.GetTonemapping(true);
    // The bloom values lie midway between two pairs seen in these tests: 0.325 between 0.55 and
    // the 0.1 of full dimming, and 0.375 between 0.65 and 0.1.
    EXPECT_FLOAT_EQ(bloom->GetIntensity(), 0.325f);
    EXPECT_FLOAT_EQ(bloom->GetThreshold(), 0.375f);
    EXPECT_FLOAT_EQ(tone->GetStrength(), 0.65f);
    EXPECT_FLOAT_EQ(tone->GetExposure(), 1.75f);
    // The low set keeps its values outside its mode.
    EXPECT_FLOAT_EQ(controller.GetBloom(false)->GetIntensity(), 0.55f);
    // Full dimming: both bloom values reach 0.1, strength and exposure 1.
    m_world.environment.dimming = 0.5f;
    // The dimming is read in Update, so a changed field has no effect on the effects until the
    // next frame.
    controller.Update(0.02);
    EXPECT_FLOAT_EQ(bloom->GetIntensity(), 0.1f);
    EXPECT_FLOAT_EQ(bloom->GetThreshold(), 0.1f);
    EXPECT_FLOAT_EQ(tone->GetStrength(), 1.0f);
    EXPECT_FLOAT_EQ(tone->GetExposure(), 1.0f);
    // The same weather again sends no new parameters; the sizes go every frame.
    m_server.Take();
    controller.Update(0.02);
    // The parameter setters skip a value equal to the stored one, so steady weather costs no
    // uploads.
    EXPECT_EQ(m_server.Count("SetPostProcEffectObject"), 0u);
    EXPECT_GT(m_server.Count("SetPostProcEffectRenderSize"), 0u);
    // Without environment nothing follows the weather.
    m_world.withEnvironment = false;
    m_world.environment.dimming = 0.0f;
    controller.Update(0.02);
    // The dimming was put back to 0 together with removing the environment. Were it still read,
    // the intensity would climb away from 0.1.
    EXPECT_FLOAT_EQ(bloom->GetIntensity(), 0.1f);
}

TEST_F(ControllerTest, EnteringAndLeavingTheCabRebuildOnceEach)
{
    PostProcessingController controller(&m_world, m_view);
    controller.SetMode(PostProcessingController::kAutoHigh);
    // Counts are compared with this value, since making the controller and setting the mode may
    // already have rebuilt the chain.
    const int32_t before = controller.GetRebuildCount();
    controller.Update(0.02);
    EXPECT_EQ(controller.GetRebuildCount(), before);
    m_world.inCab = true;
    controller.Update(0.02);
    // A second frame in the cab finds the state unchanged and must not rebuild again, so the count
    // stays one above the start.
    controller.Update(0.02);
    EXPECT_EQ(controller.GetRebuildCount(), before + 1);
    // In the cab the depth of field takes its one-pass form, which is why DOFFarOnly ends the
    // chain. On leaving, the full form returns and DOFFarCoC is last again.
    EXPECT_TRUE(controller.GetDepthOfField(true)->IsFarOnlyForm());
    EXPECT_EQ(Describe(*controller.GetCurrentChain()).back(), "DOFFarOnly");
    m_world.inCab = false;
    controller.Update(0.02);
    EXPECT_EQ(controller.GetRebuildCount(), before + 2);
    EXPECT_EQ(Describe(*controller.GetCurrentChain()).back(), "DOFFarCoC");
}

TEST_F(ControllerTest, TheQualitySettingRebuildsOnceAndLeavesManualAlone)
{
    PostProcessingController controller(&m_world, m_view);
    // The rows run in order on one controller, so each starts from the mode the row before left.
    // Asking for setting 2 twice rebuilds both times although the mode stays the same. Setting 7
    // matches no mode: the disabled mode of the row before it stays, without a rebuild.
    const struct
    {
        int32_t setting;
        int32_t mode;
        int32_t rebuilds;
    } steps[] = {{2, PostProcessingController::kAutoHigh, 1},
                 {2, PostProcessingController::kAutoHigh, 1},
                 {1, PostProcessingController::kAutoLow, 1},
                 {0, PostProcessingController::kDisabled, 1},
                 {7, PostProcessingController::kDisabled, 0}};
    for (const auto& s : steps) {
        SCOPED_TRACE(s.setting);
        m_world.setting = s.setting;
        const int32_t before = controller.GetRebuildCount();
        controller.ApplyQualitySetting();
        EXPECT_EQ(controller.GetMode(), s.mode);
        EXPECT_EQ(controller.GetRebuildCount() - before, s.rebuilds);
    }
    controller.SetMode(PostProcessingController::kManual);
    // Setting 2 gave kAutoHigh in the table above; in manual mode it changes neither the mode nor
    // the chain.
    m_world.setting = 2;
    const int32_t before = controller.GetRebuildCount();
    controller.ApplyQualitySetting();
    EXPECT_EQ(controller.GetMode(), PostProcessingController::kManual);
    EXPECT_EQ(controller.GetRebuildCount(), before);
}

// --- The effects ---

class PostProcessingEffects : public ::testing::Test
{
protected:
    // The effects are locals of the test bodies, so they are destroyed while m_server still
    // exists.
    void SetUp() override { m_server.SetAutoFinish(true); }
    RecordingServerInterface m_server;
};

TEST_F(PostProcessingEffects, BloomKernelAndPassCountRules)
{
    // The arguments are threshold, intensity, kernel size and number of blur passes. One blur pass
    // means one horizontal and one vertical pass between the first pass and the combine.
    PostProcessingEffectBloom bloom(0.65f, 0.55f, 3, 1);
    EXPECT_EQ(PassNames(bloom), (Names{"BloomSinglePass", "BlurHorizontal_3", "BlurVertical_3", "CombineAdd"}));
    // Naming an input replaces the first pass: BloomSinglePass gives way to
    // BloomFirstPassDownsample, while the rest of the list keeps its names.
    bloom.SetInputTarget(Zel::PString("In"));
    EXPECT_EQ(PassNames(bloom),
              (Names{"BloomFirstPassDownsample", "BlurHorizontal_3", "BlurVertical_3", "CombineAdd"}));
    // Kernel sizes are kept odd and between 3 and 11: 4 goes up to 5 and 10 to 11, 0 is raised to
    // 3, 12 is lowered to 11, and 7 stays.
    const struct
    {
        uint32_t asked, stored;
    } kernels[] = {{0, 3}, {4, 5}, {10, 11}, {12, 11}, {7, 7}};
    for (const auto& k : kernels) {
        bloom.SetKernelSize(k.asked);
        EXPECT_EQ(bloom.GetKernelSize(), k.stored) << k.asked;
    }
    bloom.SetKernelSize(3);
    // One more than the limit of 10 passes.
    bloom.SetBlurPasses(11);
    EXPECT_EQ(bloom.GetBlurPasses(), 10u);
    bloom.SetBlurPasses(1);
    // A copy of the pass list, not a reference, so the old pointers can still be compared after
    // the list changes.
    const auto before = bloom.Passes();
    bloom.SetBlurPasses(2);
    EXPECT_EQ(PassNames(bloom), (Names{"BloomFirstPassDownsample", "BlurHorizontal_3", "BlurVertical_3",
                                       "BlurHorizontal_3", "BlurVertical_3", "CombineAdd"}));
    // Indices 1 and 2 are the blur pair of the old list. Both are replaced when the count grows,
    // while the combine at the end stays the same object.
    for (size_t i = 1; i < 3; ++i)
        EXPECT_NE(bloom.Passes()[i].Get(), before[i].Get()); // fresh
    EXPECT_EQ(bloom.Passes().back().Get(), before.back().Get());
    m_server.Take();
    bloom.SetKernelSize(5);
    EXPECT_EQ(PassNames(bloom), (Names{"BloomFirstPassDownsample", "BlurHorizontal_5", "BlurVertical_5",
                                       "BlurHorizontal_5", "BlurVertical_5", "CombineAdd"}));
    const auto uploads = Uploads(m_server);
    // A new kernel size uploads one block for each of the four blur passes. They sit at indices 1
    // to 4 behind the first pass, hence the i + 1 below.
    ASSERT_EQ(uploads.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(uploads[i].block, "BlurParams");
        EXPECT_EQ(uploads[i].effect, H(bloom.Passes()[i + 1].Get()));
        EXPECT_EQ(uploads[i].words, (std::vector<float>{2.0f, 0.5f}));
    }
    bloom.SetBlurPasses(1);
    EXPECT_EQ(PassNames(bloom),
              (Names{"BloomFirstPassDownsample", "BlurHorizontal_5", "BlurVertical_5", "CombineAdd"}));
    EXPECT_TRUE(bloom.UsesNamedInput());

    // Downsampling: half size for all but the last pass; off sends {0, 0} to every pass.
    m_server.Take();
    bloom.Update(0, 1366, 768);
    // Four passes give three sizes, as the last one gets none; 1366 x 768 halves to 683 x 384.
    EXPECT_EQ(m_server.Count("SetPostProcEffectRenderSize"), 3u);
    EXPECT_EQ(m_server.Matching("SetPostProcEffectRenderSize")[0],
              "SetPostProcEffectRenderSize " + H(bloom.Passes()[0].Get()) + " 683x384");
    m_server.Take();
    bloom.SetDownsample(false);
    EXPECT_EQ(m_server.Matching("SetPostProcEffectRenderSize").size(), 4u);
    // Turning downsampling off also swaps the first pass for the variant without Downsample in its
    // name.
    EXPECT_EQ(PassNames(bloom)[0], "BloomFirstPass");

    // No blur pass: the single pass, no named input, no size even downsampling.
    PostProcessingEffectBloom single(0.65f, 0.55f, 3, 0);
    EXPECT_EQ(PassNames(single), (Names{"BloomSinglePass"}));
    EXPECT_FALSE(single.UsesNamedInput());
    m_server.Take();
    single.Update(0, 800, 600);
    single.SetThreshold(0.65f); // unchanged: nothing sent
    single.SetIntensity(0.55f);
    EXPECT_TRUE(m_server.Take().empty());
    // Held at the upper limit of 10. The block is uploaded whole, so the unchanged intensity 0.55
    // travels with the new threshold.
    single.SetThreshold(20.0f);
    EXPECT_EQ(single.GetThreshold(), 10.0f);
    EXPECT_EQ(Uploads(m_server).back().words, (std::vector<float>{10.0f, 0.55f}));
}

TEST_F(PostProcessingEffects, ConvolutionNamesAndParameters)
{
    // Kind 0 builds no pass, so a new threshold has nowhere to go and nothing is sent.
    PostProcessingEffectConvolution none(0);
    EXPECT_TRUE(none.Passes().empty());
    m_server.Take();
    none.SetThreshold(0.5f);
    EXPECT_TRUE(m_server.Take().empty());
    PostProcessingEffectConvolution conv(1);
    conv.SetGreyscale(true);
    conv.SetCombineMode(2);
    // The pass name is put together from the settings: kind 1 gives SobelHorizontal, the flag adds
    // Greyscale, and combine mode 2 gives Mean where mode 1 gives Add.
    EXPECT_EQ(PassNames(conv), (Names{"ConvolutionSobelHorizontalGreyscaleMean"}));
    m_server.Take();
    conv.SetThreshold(0.5f);
    EXPECT_TRUE(Uploads(m_server).empty()); // "Mean" takes no parameters
    // The Add variant does take parameters, so switching to it sends its block at once, without
    // another call to SetThreshold.
    conv.SetCombineMode(1);
    EXPECT_EQ(PassNames(conv), (Names{"ConvolutionSobelHorizontalGreyscaleAdd"}));
    EXPECT_EQ(BlockNames(Uploads(m_server)), (Names{"AddParams"}));
    conv.SetKind(11);
    EXPECT_TRUE(conv.Passes().empty());
}

TEST_F(PostProcessingEffects, DepthOfFieldBandsFocusAndForms)
{
    // The three bands sum to 1 and none falls below 0.01; the last row shows the starting values
    // 0.3, 0.3 and 0.4. Asking for d0 = 0.9 leaves 0.1: d1 drops to its floor of 0.01 and d2 takes
    // the remaining 0.09. Asking for d0 = 1.0 gives 0.98, because the other two need 0.01 each.
    const struct
    {
        const char* name;
        int band;
        float value;
        float d0, d1, d2;
    } bands[] = {
        {"d0 0.9", 0, 0.9f, 0.9f, 0.01f, 0.09f},  {"d0 1.0", 0, 1.0f, 0.98f, 0.01f, 0.01f},
        {"d1 0.5", 1, 0.5f, 0.3f, 0.5f, 0.2f},    {"d2 0.0", 2, 0.0f, 0.69f, 0.3f, 0.01f},
        {"unchanged", 0, 0.3f, 0.3f, 0.3f, 0.4f},
    };
    for (const auto& b : bands) {
        SCOPED_TRACE(b.name);
        // A fresh effect for each row, since setting one band moves the others and would carry
        // over into the next row.
        PostProcessingEffectDepthOfField dof;
        if (b.band == 0)
            dof.SetD0(b.value);
        else if (b.band == 1)
            dof.SetD1(b.value);
        else
            dof.SetD2(b.value);
        EXPECT_NEAR(dof.GetD0(), b.d0, 1e-6);
        EXPECT_NEAR(dof.GetD1(), b.d1, 1e-6);
        EXPECT_NEAR(dof.GetD2(), b.d2, 1e-6);
    }
    PostProcessingEffectDepthOfField dof;
    dof.SetFarFocusStart(5000);
    EXPECT_EQ(dof.GetFarFocusStart(), 2999.0f);
    // A near focus at or below 0 keeps a small positive distance, so the
    // near parameters stay finite.
    m_server.Take();
    dof.SetNearFocus(-3);
    EXPECT_EQ(dof.GetNearFocus(), PostProcessingEffectDepthOfField::kMinNearFocus);
    const auto near = Uploads(m_server);
    ASSERT_FALSE(near.empty());
    EXPECT_EQ(near[0].block, "DOFNearParams");
    EXPECT_TRUE(std::isfinite(near[0].words[0]));

    // Full form at a quarter of 1366 x 768; the sky toggle keeps the far
    // pass's original input.
    dof.SetInputTarget(Zel::PString("TmpOut4"));
    m_server.Take();
    dof.Update(0, 1366, 768);
    // The full form has six passes and the last gets no size, so five are sent. A quarter of 1366
    // is 341.5, cut to 341; a quarter of 768 is 192.
    EXPECT_EQ(m_server.Count("SetPostProcEffectRenderSize"), 5u);
    EXPECT_EQ(m_server.Matching("SetPostProcEffectRenderSize")[0],
              "SetPostProcEffectRenderSize " + H(dof.Passes()[0].Get()) + " 341x192");
    // Kept to show that the sky toggle replaces the far pass at the end and leaves the first pass
    // alone.
    const auto first = dof.Passes()[0];
    dof.SetBlurSky(true);
    EXPECT_EQ(PassNames(dof).back(), "DOFFarCoCSkyBlur");
    EXPECT_EQ(dof.Passes()[0].Get(), first.Get());
    const std::string far = H(dof.Passes()[5].Get());
    // The replaced far pass is a new server object with no bindings of its own, so both inputs
    // have to be bound again, each exactly once.
    EXPECT_EQ(m_server.Count("SetPostProcEffectInput " + far + " blurredInput BlurredOutput"), 1u);
    EXPECT_EQ(m_server.Count("SetPostProcEffectInput " + far + " originalInput TmpOut4"), 1u);

    // Near blur off: the one-pass far-only form.
    m_server.Take();
    dof.SetBlurForeground(false);
    // The sky setting carries over into the one-pass form and picks its SkyBlur variant.
    EXPECT_EQ(PassNames(dof), (Names{"DOFFarOnlySkyBlur"}));
    EXPECT_FALSE(dof.UsesNamedInput());
    EXPECT_EQ(BlockNames(Uploads(m_server)), (Names{"DOFFarOnlyParams"}));
    m_server.Take();
    dof.Update(0, 1366, 768);
    // The far-only form sends no render size, unlike the five of the full form.
    EXPECT_EQ(m_server.Count("SetPostProcEffectRenderSize"), 0u);
}

TEST_F(PostProcessingEffects, SunShaftStepsAndPasses)
{
    PostProcessingEffectSunShafts sun;
    EXPECT_EQ(PassNames(sun), (Names{"SunShafts", "RadialBlur", "RadialBlur", "RadialBlur", "SunShaftsCombine"}));
    // The step grows in proportion to the pass number, by 1/32 for each: pass 3 gives 3 x 0.03125
    // = 0.09375.
    const struct
    {
        uint32_t pass;
        float step;
    } steps[] = {{1, 0.03125f}, {2, 0.0625f}, {3, 0.09375f}};
    for (const auto& s : steps)
        EXPECT_FLOAT_EQ(sun.RadialStep(s.pass), s.step) << s.pass;
    m_server.Take();
    sun.SetBlurPasses(1);
    EXPECT_EQ(PassNames(sun), (Names{"SunShafts", "RadialBlur", "SunShaftsCombine"}));
    // Taking passes away uploads nothing, as the remaining pass keeps its parameters. Growing back
    // to three uploads the block for all three radial passes.
    EXPECT_TRUE(Uploads(m_server).empty());
    sun.SetBlurPasses(3);
    EXPECT_NE(sun.Passes()[2].Get(), sun.Passes()[3].Get());
    EXPECT_EQ(BlockNames(Uploads(m_server)), (Names{"RadialBlurParams", "RadialBlurParams", "RadialBlurParams"}));
    // Upload 2 belongs to the third radial pass, and its fifth float holds that pass's step. The
    // record was not taken in between, so the uploads can be read again.
    EXPECT_FLOAT_EQ(Uploads(m_server)[2].words[4], 0.09375f);

    // A new position with the same colour: sun and radial parameters at the next Update.
    sun.Update(0, 1024, 768);
    m_server.Take();
    const float position[3] = {0.3f, 0.2f, 0.1f};
    const float colour[4] = {1, 1, 1, 1};
    sun.SetSun(position, colour);
    // SetSun stores the position and leaves the sending to Update, so several changes within a
    // frame need not each cost an upload.
    EXPECT_TRUE(Uploads(m_server).empty());
    sun.Update(0, 1024, 768);
    EXPECT_EQ(BlockNames(Uploads(m_server)),
              (Names{"SunShaftsParams", "RadialBlurParams", "RadialBlurParams", "RadialBlurParams"}));
    // Five passes, and the combine at the end gets no size.
    EXPECT_EQ(m_server.Count("SetPostProcEffectRenderSize"), 4u);

    m_server.Take();
    // The sun-only form is a single pass. It reads no named input, gets no render size, and its
    // parameters are sent on the switch itself.
    sun.SetSunOnly(true);
    EXPECT_FALSE(sun.UsesNamedInput());
    EXPECT_EQ(BlockNames(Uploads(m_server)), (Names{"SunSinglePassParams"}));
    m_server.Take();
    sun.SetIntensity(3);
    sun.Update(0, 800, 600);
    EXPECT_EQ(m_server.Count("SetPostProcEffectRenderSize"), 0u);
    EXPECT_EQ(BlockNames(Uploads(m_server)), (Names{"SunSinglePassParams"}));

    PostProcessingEffectTonemapping tone(0, 1, 0.5f);
    EXPECT_TRUE(tone.Passes().empty());
    tone.SetMethod(3);
    EXPECT_EQ(PassNames(tone), (Names{"ReinhardToneMapping_uniform"}));
    tone.SetExposure(0);
    // Exposure has a floor of 0.01, so 0 is raised to it; strength has a ceiling of 1, so 2 is
    // lowered to it.
    EXPECT_EQ(tone.GetExposure(), 0.01f);
    tone.SetStrength(2);
    EXPECT_EQ(tone.GetStrength(), 1.0f);
}

TEST_F(PostProcessingEffects, OcclusionEffectsAndThePlainEffect)
{
    {
        PostProcessingEffectSSAO ssao; // no loader: logged, no noise texture
        EXPECT_FALSE(ssao.HasNoiseTexture());
        m_server.Take();
        // A new quality means a new first pass, so the parameter block must be uploaded again.
        ssao.SetQuality(1);
        EXPECT_EQ(PassNames(ssao)[0], "SSAO_Mid");
        EXPECT_EQ(BlockNames(Uploads(m_server)), (Names{"SSAOParams"}));
        // The minimum is capped at 0.01, and the stored value then acts as the floor for the
        // maximum. That is why the order of these two setters matters here: the 0 asked for next
        // is raised to 0.01.
        ssao.SetMinZDiff(0.5f);
        EXPECT_EQ(ssao.GetMinZDiff(), 0.01f);
        ssao.SetMaxZDiff(0.0f);
        EXPECT_EQ(ssao.GetMaxZDiff(), 0.01f); // not below the minimum
        m_server.Take();
        ssao.SetDownsample(false);
        // Switching off sends a size to all four passes straight away. Switching on sends nothing
        // by itself; the reduced sizes depend on the width and height passed to Update.
        EXPECT_EQ(m_server.Count("SetPostProcEffectRenderSize"), 4u);
        m_server.Take();
        ssao.SetDownsample(true);
        EXPECT_TRUE(m_server.Take().empty());
    }
    {
        auto texture = ClientTexture::Create();
        auto picture = std::make_shared<ClientPostProcPassRecord::Picture>();
        // Two by two texels with 4 bytes each, 16 bytes in all, enough to tell this picture from
        // an empty one.
        picture->texels.assign(2 * 2 * 4, 0x80);
        picture->width = picture->height = 2;
        // The loader is shared by effects made from here on; the SSAO effect above was constructed
        // before it and so had no noise. The lambda holds its own references to the texture and
        // the picture.
        PostProcessingNoiseTexture::InstallLoader([texture, picture] {
            return PostProcessingNoiseTexture::Noise{texture, picture};
        });
        PostProcessingEffectDefaultLow low;
        EXPECT_EQ(PassNames(low), (Names{"SSAO_High_SingleChannel", "DefaultLowReinhard"}));
        EXPECT_EQ(m_server.Count("SetPostProcEffectTexture " + H(low.Passes()[0].Get()) + " randomTex"), 1u);
        // The pass's record keeps the noise's texels for another server.
        const ClientPostProcPassRecord& record = low.Passes()[0]->GetRecord();
        ASSERT_EQ(record.textures.size(), 1u);
        EXPECT_EQ(record.textures[0].source, Zel::PString("randomTex"));
        // Compares the shared pointers, so the record must refer to the same picture and not to a
        // copy with equal texels.
        EXPECT_EQ(record.textures[0].picture, picture);
        {
            PostProcessingEffectSSAO ssao;
            ASSERT_TRUE(ssao.HasNoiseTexture());
            m_server.Take();
            ssao.SetQuality(0); // a fresh pass 0 gets the noise and its record again
            // The old pass took its texture binding with it when it was replaced, so the noise has
            // to be bound to the new pass 0 and noted in its record.
            EXPECT_EQ(m_server.Count("SetPostProcEffectTexture " + H(ssao.Passes()[0].Get()) + " randomTex"), 1u);
            ASSERT_EQ(ssao.Passes()[0]->GetRecord().textures.size(), 1u);
            EXPECT_EQ(ssao.Passes()[0]->GetRecord().textures[0].picture, picture);
        }
        m_server.Take();
        low.Update(0, 1024, 768);
        EXPECT_EQ(m_server.Count("SetPostProcEffectRenderSize"), 1u);
        EXPECT_TRUE(Uploads(m_server).empty());
        // The size feeds into the parameters: 1024 x 768 sent no block, but 800 x 600 does, with
        // 1/800 = 0.00125 as its seventh float. There was no Take in between, so the single block
        // comes from this Update.
        low.Update(0, 800, 600);
        EXPECT_EQ(BlockNames(Uploads(m_server)), (Names{"Params"}));
        EXPECT_FLOAT_EQ(Uploads(m_server)[0].words[6], 1.0f / 800.0f);
        // The loader would otherwise outlive the test, and the check that an effect without a
        // loader has no noise texture would depend on the order of tests.
        PostProcessingNoiseTexture::InstallLoader(nullptr);
    }
    PostProcessingEffect plain("");
    plain.SetInputTarget(Zel::PString("x"));
    EXPECT_TRUE(plain.Passes().empty());
    PostProcessingEffect grey("Greyscale");
    grey.SetInputTarget(Zel::PString("A"));
    grey.SetInputTarget(Zel::PString("B"));
    // Must hold before the index below. Both targets went to the one pass, and the later binding B
    // was sent once.
    ASSERT_EQ(grey.Passes().size(), 1u);
    EXPECT_EQ(m_server.Count("SetPostProcEffectInput " + H(grey.Passes()[0].Get()) + " PreviousTarget B"), 1u);
}

} // namespace
