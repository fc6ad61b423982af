#include "DrivePng.h"
#include "DriveRenderer.h"
#include "DriveSampleContent.h"
#include "DriveViewChain.h"
#include "GameSampleDrive.h"
#include "GameDrivePostProcessing.h"
#include "GamePicturePasses.h"
#include "PostProcessingSettings.h"
#include "postprocess/PostProcessingController.h"
#include "postprocess/PostProcessingEffectBloom.h"
#include "postprocess/PostProcessingEffectSSAO.h"
#include "precache/PrecacheManager.h"
#include "textures/ServerResourceRenderClient.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using game::GameDrivePostProcessing;
using game::GamePicturePasses;

namespace {

constexpr int32_t kWidth = 24, kHeight = 16;
using Rgb = std::array<int, 3>;
const Rgb kGround{50, 50, 50};
const Rgb kSky{140, 185, 235};
const Rgb kSpot{255, 255, 255};

// A small drawn picture: dark ground on the left, sky on the right, a 2 x 2
// white light in the ground.
drive::DrivePicture Fixture()
{
    drive::DrivePicture picture;
    picture.width = kWidth;
    picture.height = kHeight;
    picture.rgb.resize(size_t(kWidth * kHeight * 3));
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x) {
            const bool spot = (x == 5 || x == 6) && (y == 7 || y == 8);
            const Rgb& c = spot ? kSpot : x < 12 ? kGround : kSky;
            for (int i = 0; i < 3; ++i)
                picture.rgb[size_t((y * kWidth + x) * 3 + i)] = uint8_t(c[size_t(i)]);
        }
    return picture;
}

Rgb Pixel(const drive::DrivePicture& p, int32_t x, int32_t y)
{
    const size_t at = size_t((y * p.width + x) * 3);
    return {p.rgb[at], p.rgb[at + 1], p.rgb[at + 2]};
}

int Sum(const Rgb& c)
{
    return c[0] + c[1] + c[2];
}

// The sun high in the sky half of the picture.
GamePicturePasses::Sun SkySun()
{
    GamePicturePasses::Sun sun;
    sun.inFront = true;
    sun.x = 18;
    sun.y = 3;
    return sun;
}

using Choices = std::vector<std::pair<const char*, int32_t>>;
using Texts = std::vector<std::pair<const char*, const char*>>;

// The controller in the manual mode with the settings window's choices and
// texts applied, as the window leaves it.
void ApplyManual(PostProcessingController& chain, const Choices& choices, const Texts& texts)
{
    PostProcessingSettings settings(&chain);
    settings.SetMode(PostProcessingSettings::kManualMode);
    for (const auto& [id, value] : choices)
        EXPECT_TRUE(settings.SetChoice(id, value)) << id;
    for (const auto& [id, text] : texts)
        EXPECT_TRUE(settings.SetText(id, text)) << id;
    settings.Apply(&chain);
}

// The sample drive for pictures of the size, stepped once; null (with a
// failure) when it does not open.
std::unique_ptr<game::GameDrive> OpenSampleDrive(game::GameSampleDriveSource& source, int32_t w, int32_t h)
{
    std::string error;
    std::unique_ptr<game::GameDrive> open = source.Open(w, h, error);
    EXPECT_NE(open, nullptr) << error;
    if (open)
        open->Step(1.0f / 30.0f);
    return open;
}

} // namespace

// Each effect of the developer's manual list, chosen as the settings window
// chooses it and strung by the chain, changes a drawn picture as its
// definition says; ambient occlusion and depth of field, which read the
// view's depth, leave it as drawn.
TEST(GamePicturePasses, EachManualEffectChangesADrawnPictureAsItsDefinitionSays)
{
    using Check = std::function<void(const drive::DrivePicture& drawn, const drive::DrivePicture& done)>;
    struct Case
    {
        const char* name;
        std::vector<std::pair<const char*, int32_t>> choices;
        std::vector<std::pair<const char*, const char*>> texts;
        GamePicturePasses::Sun sun;
        Check check;
    };
    const Case cases[] = {
        {"bloom",
         {{"bloom.enabled", 1}},
         {},
         {},
         [](const auto& drawn, const auto& done) {
             EXPECT_EQ(Pixel(done, 1, 1), Pixel(drawn, 1, 1)) << "dark ground far from the light";
             EXPECT_GT(Sum(Pixel(done, 7, 8)), Sum(Pixel(drawn, 7, 8))) << "the light's glow beside it";
             EXPECT_GT(Sum(Pixel(done, 20, 12)), Sum(Pixel(drawn, 20, 12))) << "the bright sky";
         }},
        {"bloom above every colour",
         {{"bloom.enabled", 1}},
         {{"bloom.threshold", "1.5"}},
         {},
         [](const auto& drawn, const auto& done) { EXPECT_EQ(done.rgb, drawn.rgb); }},
        {"sobel horizontal",
         {{"conv.enabled", 1}, {"conv.kind", 0}},
         {},
         {},
         [](const auto&, const auto& done) {
             EXPECT_EQ(Pixel(done, 2, 2), (Rgb{0, 0, 0})) << "no edge";
             EXPECT_EQ(Pixel(done, 20, 13), (Rgb{0, 0, 0}));
             EXPECT_GT(Sum(Pixel(done, 11, 2)), 300) << "the ground's edge against the sky";
         }},
        {"sobel horizontal, mean",
         {{"conv.enabled", 1}, {"conv.kind", 0}, {"conv.combine", 2}},
         {},
         {},
         [](const auto&, const auto& done) {
             EXPECT_EQ(Pixel(done, 2, 2), (Rgb{25, 25, 25})) << "half of 50 and 0";
         }},
        {"box blur",
         {{"conv.enabled", 1}, {"conv.kind", 6}},
         {},
         {},
         [](const auto& drawn, const auto& done) {
             EXPECT_EQ(Pixel(done, 2, 2), Pixel(drawn, 2, 2)) << "flat ground stays";
             const Rgb edge = Pixel(done, 11, 2);
             EXPECT_GT(edge[2], kGround[2]);
             EXPECT_LT(edge[2], kSky[2]);
         }},
        {"sharpen, in greyscale",
         {{"conv.enabled", 1}, {"conv.kind", 5}, {"conv.grey", 1}},
         {},
         {},
         [](const auto&, const auto& done) {
             EXPECT_EQ(Pixel(done, 2, 2), kGround) << "flat grey ground stays";
             const Rgb sky = Pixel(done, 20, 12);
             EXPECT_EQ(sky[0], sky[1]) << "greyscale";
             EXPECT_EQ(sky[1], sky[2]);
             EXPECT_LT(Sum(Pixel(done, 11, 2)), 3 * kGround[0]) << "darker at the edge's dark side";
         }},
        {"Reinhard tone mapping",
         {{"tone.enabled", 1}, {"tone.method", 2}},
         {{"tone.exposure", "1"}, {"tone.strength", "1"}},
         {},
         [](const auto&, const auto& done) {
             EXPECT_EQ(Pixel(done, 5, 7), (Rgb{128, 128, 128})) << "1 / (1 + 1)";
             EXPECT_EQ(Pixel(done, 2, 2), (Rgb{42, 42, 42})) << "0.196 / 1.196";
         }},
        {"sun shafts",
         {{"sun.enabled", 1}},
         {},
         SkySun(),
         [](const auto& drawn, const auto& done) {
             const int nearSun = Sum(Pixel(done, 17, 4)) - Sum(Pixel(drawn, 17, 4));
             const int far = Sum(Pixel(done, 20, 15)) - Sum(Pixel(drawn, 20, 15));
             EXPECT_GT(nearSun, 0);
             EXPECT_GT(nearSun, far) << "the shafts fade away from the sun";
             const int ground = Sum(Pixel(done, 0, 15)) - Sum(Pixel(drawn, 0, 15));
             EXPECT_LT(10 * ground, nearSun) << "the dark ground far off takes a little of the shafts";
         }},
        {"sun shafts with the sun behind the eye",
         {{"sun.enabled", 1}},
         {},
         {},
         [](const auto& drawn, const auto& done) { EXPECT_EQ(done.rgb, drawn.rgb); }},
        {"the sun's glow",
         {{"sun.enabled", 1}, {"sun.sunonly", 1}},
         {},
         SkySun(),
         [](const auto& drawn, const auto& done) {
             EXPECT_GT(Sum(Pixel(done, 18, 3)) - Sum(Pixel(drawn, 18, 3)), 100) << "at the sun";
             EXPECT_LT(Sum(Pixel(done, 2, 14)) - Sum(Pixel(drawn, 2, 14)), 10) << "across the picture";
         }},
        {"ambient occlusion",
         {{"ssao.enabled", 1}},
         {},
         {},
         [](const auto& drawn, const auto& done) { EXPECT_EQ(done.rgb, drawn.rgb); }},
        {"depth of field",
         {{"dof.enabled", 1}},
         {},
         {},
         [](const auto& drawn, const auto& done) { EXPECT_EQ(done.rgb, drawn.rgb); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PostProcessingController chain(nullptr, nullptr);
        PostProcessingSettings settings(&chain);
        settings.SetMode(PostProcessingSettings::kManualMode);
        for (const auto& [id, value] : c.choices)
            ASSERT_TRUE(settings.SetChoice(id, value)) << id;
        for (const auto& [id, text] : c.texts)
            ASSERT_TRUE(settings.SetText(id, text)) << id;
        settings.Apply(&chain);
        const drive::DrivePicture drawn = Fixture();
        drive::DrivePicture done = drawn;
        GameDrivePostProcessing::Apply(chain, done, c.sun);
        ASSERT_EQ(done.rgb.size(), drawn.rgb.size());
        c.check(drawn, done);
    }
}

// The chain's order holds: tone mapping after bloom brings the bloom's
// light back below white, and a value edited without a rebuild reaches the
// picture once the chain's effects are refreshed. The automatic low set
// tones the picture; disabled, it stays as drawn.
TEST(GamePicturePasses, EffectsRunInTheChainsOrderWithTheirRefreshedValues)
{
    PostProcessingController chain(nullptr, nullptr);
    PostProcessingSettings settings(&chain);
    const drive::DrivePicture drawn = Fixture();
    auto processed = [&] {
        drive::DrivePicture done = drawn;
        GameDrivePostProcessing::Apply(chain, done, {});
        return done;
    };
    settings.Apply(&chain);
    EXPECT_NE(processed().rgb, drawn.rgb) << "automatic low";
    settings.SetMode(0);
    settings.Apply(&chain);
    EXPECT_EQ(processed().rgb, drawn.rgb) << "disabled";
    settings.SetMode(PostProcessingSettings::kManualMode);
    settings.SetChoice("bloom.enabled", 1);
    settings.Apply(&chain);
    EXPECT_EQ(Pixel(processed(), 5, 7), kSpot) << "bloom alone: white and above";
    settings.SetChoice("tone.enabled", 1);
    settings.SetChoice("tone.method", 2);
    settings.SetText("tone.strength", "1");
    settings.Apply(&chain);
    const Rgb toned = Pixel(processed(), 5, 7);
    EXPECT_LT(toned[0], 255) << "tone mapping after the bloom";
    EXPECT_GT(toned[0], 150);

    // Edited in place, as the window does, then refreshed.
    auto* bloom = dynamic_cast<PostProcessingEffectBloom*>(chain.GetManualList()[1].Get());
    ASSERT_NE(bloom, nullptr);
    settings.SetChoice("tone.enabled", 0);
    settings.Apply(&chain);
    const Rgb before = Pixel(processed(), 7, 8);
    bloom->SetIntensity(5.0f);
    EXPECT_EQ(Pixel(processed(), 7, 8), before) << "not yet refreshed";
    chain.RefreshBuiltEffects();
    EXPECT_GT(Sum(Pixel(processed(), 7, 8)), Sum(before));
}

// The programs' own arithmetic: tone-mapping operators at exposure 1 and
// full strength, and the sun's weight of its distance.
TEST(GamePicturePasses, ToneMappingOperatorsAndTheSunsFallOff)
{
    struct Case
    {
        int32_t method;
        float in, out;
    };
    const Case cases[] = {
        {3, 1.0f, 0.5f},   {3, 0.25f, 0.2f},   {2, 1.0f, 1.0f - std::exp(-1.0f)},
        {2, 0.0f, 0.0f},   {1, 0.0f, 0.0f},    {1, 11.2f, 1.0f},
        {4, 0.004f, 0.0f}, {4, 1.0f, 0.8412f},
    };
    for (const Case& c : cases) {
        GamePicturePasses::Image image;
        image.width = image.height = 1;
        image.rgb = {c.in, c.in, c.in};
        ASSERT_TRUE(GamePicturePasses::ToneMap(image, c.method, 1.0f, 1.0f));
        EXPECT_NEAR(image.rgb[0], c.out, 1e-3f) << c.method << " " << c.in;
    }
    GamePicturePasses::Image image;
    image.width = image.height = 1;
    image.rgb = {0.5f, 0.5f, 0.5f};
    EXPECT_TRUE(GamePicturePasses::ToneMap(image, 3, 1.0f, 0.0f));
    EXPECT_FLOAT_EQ(image.rgb[0], 0.5f) << "no strength, no change";
    EXPECT_FALSE(GamePicturePasses::ToneMap(image, 0, 1.0f, 1.0f));
    EXPECT_FALSE(GamePicturePasses::Convolve(image, 11, false, 0, 0, 1));
    EXPECT_FLOAT_EQ(GamePicturePasses::SunWeight(0.0f, 0.075f), 1.0f);
    EXPECT_FLOAT_EQ(GamePicturePasses::SunWeight(0.075f, 0.075f), 0.5f);
    EXPECT_LT(GamePicturePasses::SunWeight(0.3f, 0.075f), 0.06f);
}

// Changes tells ahead what Run does: each effect it says changes a picture
// changes one, and each it says leaves it (so the drive makes no image of
// its picture for it) leaves it untouched: the sun's effects with the sun
// behind the eye, a method or definition with no program here.
TEST(GamePicturePasses, AnEffectChangesThePictureExactlyWhenItSaysItWill)
{
    using Effect = PostProcessingBuiltEffect;
    auto effect = [](Effect::Kind kind, int32_t method, const char* definition = "", bool sunOnly = false) {
        Effect e;
        e.kind = kind;
        e.method = method;
        e.definition = Zel::PString(definition);
        e.sunOnly = sunOnly;
        e.intensity = e.strength = e.exposure = e.alphaMask = 1.0f;
        e.falloff = 0.3f;
        e.passes = e.samples = 2;
        e.blurRadius = e.passSize = 1.0f;
        return e;
    };
    GamePicturePasses::Sun ahead, behind;
    ahead.inFront = true;
    ahead.x = 8;
    ahead.y = 2;
    struct Case
    {
        const char* name;
        Effect effect;
        const GamePicturePasses::Sun* sun;
        bool changes;
    };
    const Case cases[] = {
        {"bloom", effect(Effect::kBloom, 3), &behind, true},
        {"sobel", effect(Effect::kConvolution, 1), &behind, true},
        {"no filter", effect(Effect::kConvolution, 0), &behind, false},
        {"filter 11", effect(Effect::kConvolution, 11), &behind, false},
        {"Reinhard", effect(Effect::kTonemapping, 3), &behind, true},
        {"no operator", effect(Effect::kTonemapping, 0), &behind, false},
        {"operator 5", effect(Effect::kTonemapping, 5), &behind, false},
        {"shafts, sun ahead", effect(Effect::kSunShafts, 0), &ahead, true},
        {"shafts, sun behind", effect(Effect::kSunShafts, 0), &behind, false},
        {"glow, sun ahead", effect(Effect::kSunShafts, 0, "", true), &ahead, true},
        {"glow, sun behind", effect(Effect::kSunShafts, 0, "", true), &behind, false},
        {"greyscale", effect(Effect::kPlain, 0, "Greyscale"), &behind, true},
        {"sepia", effect(Effect::kPlain, 0, "Sepia"), &behind, true},
        {"another plain pass", effect(Effect::kPlain, 0, "Blur"), &behind, false},
        {"ambient occlusion", effect(Effect::kSSAO, 0), &ahead, false},
        {"depth of field", effect(Effect::kDepthOfField, 0), &ahead, false},
    };
    // A coloured gradient under a bright sky.
    GamePicturePasses::Image picture;
    picture.width = 16;
    picture.height = 8;
    for (int32_t y = 0; y < picture.height; ++y)
        for (int32_t x = 0; x < picture.width; ++x)
            for (float v : {y < 4 ? 0.95f : 0.1f + 0.05f * float(x), 0.3f + 0.02f * float(y), 0.6f})
                picture.rgb.push_back(v);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GamePicturePasses::Changes(c.effect, *c.sun), c.changes);
        GamePicturePasses::Image image = picture;
        EXPECT_EQ(GamePicturePasses::Run(c.effect, image, *c.sun), c.changes);
        EXPECT_EQ(image.rgb != picture.rgb, c.changes);
    }
}

// The drive's sun falls on the picture where the frame's camera sees it: at
// the centre when looked at, above the middle when the camera looks level
// under it, the ray through its pixel pointing at it; nowhere when it is
// behind the eye.
TEST(GamePicturePasses, TheDrivesSunFallsWhereItsCameraSeesIt)
{
    drive::DriveView toSun = drive::DriveOwnView();
    toSun.target = toSun.eye;
    toSun.target.x += drive::kDriveToSun[0] * 100.0f;
    toSun.target.y += drive::kDriveToSun[1] * 100.0f;
    toSun.target.z += drive::kDriveToSun[2] * 100.0f;
    const GamePicturePasses::Sun ahead = GameDrivePostProcessing::SunOnPicture(&toSun, 64, 48);
    ASSERT_TRUE(ahead.inFront);
    EXPECT_NEAR(ahead.x, 31.5f, 0.01f) << "looking straight at it: the picture's centre";
    EXPECT_NEAR(ahead.y, 23.5f, 0.01f);

    drive::DriveView away = toSun;
    away.target = toSun.eye;
    away.target.x -= drive::kDriveToSun[0] * 100.0f;
    away.target.y -= drive::kDriveToSun[1] * 100.0f;
    away.target.z -= drive::kDriveToSun[2] * 100.0f;
    EXPECT_FALSE(GameDrivePostProcessing::SunOnPicture(&away, 64, 48).inFront);

    // The ray through the sun's pixel points at the sun.
    drive::DriveView level = toSun;
    level.target.z = level.eye.z + 5.0f;
    const GamePicturePasses::Sun seen = GameDrivePostProcessing::SunOnPicture(&level, 64, 48);
    ASSERT_TRUE(seen.inFront);
    EXPECT_LT(seen.y, 23.5f) << "above the middle: the sun is high";
    float origin[3], direction[3];
    ASSERT_TRUE(drive::DriveScreenRay(&level, 64, 48, seen.x, seen.y, origin, direction));
    const float n =
        std::sqrt(drive::kDriveToSun[0] * drive::kDriveToSun[0] + drive::kDriveToSun[1] * drive::kDriveToSun[1] +
                  drive::kDriveToSun[2] * drive::kDriveToSun[2]);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(direction[i], drive::kDriveToSun[i] / n, 1e-3f) << i;
}

// The sample drive drawn on Mesa, looking towards its sun: each manual
// effect changes the drawn picture as it should (bloom only brightens, the
// edge filter blacks the flat sky out, tone mapping at full strength pulls
// the brightest colour down, the shafts brighten the sky towards the sun),
// while the effects that read depth leave it as drawn.
TEST(GamePicturePasses, TheSampleDrivesDrawnPictureTakesEachEffect)
{
    ASSERT_TRUE(vosktest::SampleDriveContentInstalled());
    drive::DriveOptions options;
    options.shaderFolder = VOSK_SOURCE_DIR "/data";
    game::GameSampleDriveSource source(options);
    std::string error;
    constexpr int32_t w = 64, h = 48;
    std::unique_ptr<game::GameDrive> open = OpenSampleDrive(source, w, h);
    ASSERT_NE(open, nullptr);
    drive::DriveView view = drive::DriveOwnView();
    view.target = view.eye;
    view.target.x += drive::kDriveToSun[0] * 100.0f;
    view.target.y += drive::kDriveToSun[1] * 100.0f;
    view.target.z += 20.0f;
    open->SetView(&view);
    drive::DrivePicture drawn;
    ASSERT_TRUE(open->Draw(drawn, error)) << error;
    ASSERT_EQ(drawn.rgb.size(), size_t(w * h * 3));
    const GamePicturePasses::Sun sun = GameDrivePostProcessing::SunOnPicture(&view, w, h);
    ASSERT_TRUE(sun.inFront);
    ASSERT_GT(sun.y, -float(h)) << "the sun in the sky above the picture's top, or on it";
    // The sky's colour at the top row, as the view clears it.
    const Rgb sky = Pixel(drawn, w / 2, 0);

    auto processed = [&](const Choices& choices, const Texts& texts) {
        PostProcessingController chain(nullptr, nullptr);
        ApplyManual(chain, choices, texts);
        drive::DrivePicture done = drawn;
        GameDrivePostProcessing::Apply(chain, done, sun);
        return done;
    };
    {
        SCOPED_TRACE("bloom");
        const drive::DrivePicture done = processed({{"bloom.enabled", 1}}, {{"bloom.threshold", "0.5"}});
        size_t brighter = 0;
        for (size_t i = 0; i < drawn.rgb.size(); ++i) {
            EXPECT_GE(done.rgb[i], drawn.rgb[i]) << i;
            brighter += done.rgb[i] > drawn.rgb[i];
        }
        EXPECT_GT(brighter, drawn.rgb.size() / 10);
    }
    {
        SCOPED_TRACE("sobel vertical");
        const drive::DrivePicture done = processed({{"conv.enabled", 1}, {"conv.kind", 1}}, {});
        EXPECT_EQ(Pixel(done, w / 2, 1), (Rgb{0, 0, 0})) << "the flat sky has no edge";
        EXPECT_NE(done.rgb, drawn.rgb);
    }
    {
        SCOPED_TRACE("Hable tone mapping");
        const drive::DrivePicture done =
            processed({{"tone.enabled", 1}, {"tone.method", 0}}, {{"tone.exposure", "1"}, {"tone.strength", "1"}});
        const Rgb toned = Pixel(done, w / 2, 0);
        EXPECT_LT(toned[2], sky[2]) << "the sky's blue mapped down";
        EXPECT_GT(toned[2], toned[0]) << "and still blue";
    }
    {
        SCOPED_TRACE("sun shafts");
        const drive::DrivePicture done = processed({{"sun.enabled", 1}}, {});
        const int32_t x = std::clamp(int32_t(std::lround(sun.x)), 0, w - 1);
        EXPECT_GT(Sum(Pixel(done, x, 0)), Sum(Pixel(drawn, x, 0))) << "the sky under the sun";
    }
    for (const char* depth : {"ssao.enabled", "dof.enabled"}) {
        SCOPED_TRACE(depth);
        EXPECT_EQ(processed({{depth, 1}}, {}).rgb, drawn.rgb);
    }
    open.reset();
    PrecacheManager::Shutdown();
}

// The installation's noise asset reaches the occlusion effect (no "unable
// to create random texture" line) with its texels, and the drive's server
// binds it to the occlusion pass on its view: the samples turned by the
// noise give another picture than the unturned ones of an unbound noise.
TEST(GamePicturePasses, TheOcclusionPassOnTheDrivesViewReadsTheInstalledNoiseTexture)
{
    ASSERT_TRUE(vosktest::SampleDriveContentInstalled());
    // The program's client of the resources' textures, which the effect's
    // own noise texture loads through.
    ServerResourceRenderClient textures;
    ResourceRenderClient::Install(&textures);
    drive::DriveOptions options;
    options.shaderFolder = VOSK_SOURCE_DIR "/data";
    game::GameSampleDriveSource source(options);
    std::string error;
    constexpr int32_t w = 64, h = 48;
    std::unique_ptr<game::GameDrive> open = OpenSampleDrive(source, w, h);
    ASSERT_NE(open, nullptr);
    drive::DriveView view = drive::DriveOwnView();
    open->SetView(&view);

    struct Run
    {
        drive::DrivePicture picture;
        std::vector<std::string> log;
        size_t noiseTextures = 0;
        size_t strung = 0;
    };
    auto occluded = [&](bool installed) {
        Run run;
        PostProcessingNoiseTexture::InstallLoader(installed ? &PostProcessingNoiseTexture::LoadInstalled
                                                            : PostProcessingNoiseTexture::Loader());
        {
            LogCapture log;
            PostProcessingController chain(nullptr, nullptr);
            ApplyManual(chain, {{"ssao.enabled", 1}}, {});
            for (const LogCapture::Line& line : log.Take())
                run.log.push_back(line.text);
            for (const PostProcessingBuiltEffect& effect : chain.GetBuiltEffects())
                for (const ClientPostProcPassRecord& record : effect.records)
                    for (const ClientPostProcPassRecord::Texture& texture : record.textures)
                        if (texture.source == Zel::PString("randomTex") && texture.picture &&
                            texture.picture->width == 64 && texture.picture->height == 64)
                            ++run.noiseTextures;
            drive::DriveViewChain::Install([&](E2::ServerInterfaceMain& server, std::vector<uint64_t>& made) {
                const uint64_t handle = GameDrivePostProcessing::StringViewChain(chain, server, made);
                run.strung = made.size();
                return handle;
            });
            EXPECT_TRUE(open->Draw(run.picture, error)) << error;
            drive::DriveViewChain::Install(nullptr);
        }
        PostProcessingNoiseTexture::InstallLoader(nullptr);
        return run;
    };
    const char* const failure = "PostProcessingEffectSSAO::PostProcessingEffectSSAO> unable to create random texture";
    const Run unturned = occluded(false);
    EXPECT_NE(std::find(unturned.log.begin(), unturned.log.end(), failure), unturned.log.end());
    EXPECT_EQ(unturned.noiseTextures, 0u);
    const Run turned = occluded(true);
    EXPECT_EQ(std::find(turned.log.begin(), turned.log.end(), failure), turned.log.end());
    EXPECT_EQ(turned.noiseTextures, 1u);
    // The noise's texture is one more object on the drive's server.
    EXPECT_EQ(turned.strung, unturned.strung + 1);
    ASSERT_EQ(turned.picture.rgb.size(), size_t(w * h * 3));
    ASSERT_EQ(unturned.picture.rgb.size(), turned.picture.rgb.size());
    EXPECT_NE(turned.picture.rgb, unturned.picture.rgb);
    open.reset();
    PrecacheManager::Shutdown();
    ResourceRenderClient::Install(nullptr);
}

// The sample drive drawn on Mesa with the manual chain strung on its view:
// ambient occlusion darkens the sky along the horizon (the ground is
// nearer) and never brightens; the far depth of field blurs what lies past
// its start, so the picture changes while the flat sky's top row stays;
// bloom only brightens. None runs again in memory.
TEST(GamePicturePasses, TheEffectsItsServerDefinesChangeTheSampleDrivesPictureOnItsView)
{
    ASSERT_TRUE(vosktest::SampleDriveContentInstalled());
    drive::DriveOptions options;
    options.shaderFolder = VOSK_SOURCE_DIR "/data";
    game::GameSampleDriveSource source(options);
    std::string error;
    constexpr int32_t w = 64, h = 48;
    std::unique_ptr<game::GameDrive> open = OpenSampleDrive(source, w, h);
    ASSERT_NE(open, nullptr);
    drive::DriveView view = drive::DriveOwnView();
    open->SetView(&view);
    drive::DrivePicture drawn;
    ASSERT_TRUE(open->Draw(drawn, error)) << error;
    ASSERT_EQ(drawn.rgb.size(), size_t(w * h * 3));

    auto processed = [&](const Choices& choices, const Texts& texts, size_t& strung) {
        PostProcessingController chain(nullptr, nullptr);
        ApplyManual(chain, choices, texts);
        strung = 0;
        drive::DriveViewChain::Install([&](E2::ServerInterfaceMain& server, std::vector<uint64_t>& made) {
            const uint64_t handle = GameDrivePostProcessing::StringViewChain(chain, server, made);
            strung = made.size();
            return handle;
        });
        drive::DrivePicture done;
        EXPECT_TRUE(open->Draw(done, error)) << error;
        drive::DriveViewChain::Install(nullptr);
        GameDrivePostProcessing::Apply(chain, done, GameDrivePostProcessing::SunOnPicture(&view, w, h));
        return done;
    };
    {
        SCOPED_TRACE("ambient occlusion");
        size_t strung = 0;
        const drive::DrivePicture done = processed({{"ssao.enabled", 1}}, {}, strung);
        // Depth, colour, the four passes, their parameter blocks and the chain.
        EXPECT_GE(strung, 7u);
        ASSERT_EQ(done.rgb.size(), drawn.rgb.size());
        size_t darker = 0;
        for (size_t i = 0; i < drawn.rgb.size(); ++i) {
            EXPECT_LE(done.rgb[i], drawn.rgb[i] + 1) << i;
            darker += done.rgb[i] + 2 < drawn.rgb[i];
        }
        EXPECT_GT(darker, 0u);
        EXPECT_EQ(Pixel(done, w / 2, 0), Pixel(drawn, w / 2, 0)) << "the open sky keeps its light";
    }
    {
        SCOPED_TRACE("far depth of field");
        size_t strung = 0;
        const drive::DrivePicture done = processed({{"dof.enabled", 1}, {"dof.foreground", 0}},
                                                   {{"dof.farstart", "10"}, {"dof.farend", "20"}}, strung);
        EXPECT_GE(strung, 4u);
        ASSERT_EQ(done.rgb.size(), drawn.rgb.size());
        EXPECT_NE(done.rgb, drawn.rgb);
        EXPECT_EQ(Pixel(done, w / 2, 0), Pixel(drawn, w / 2, 0)) << "a blurred flat sky is the same sky";
    }
    {
        SCOPED_TRACE("bloom");
        size_t strung = 0;
        const drive::DrivePicture done = processed({{"bloom.enabled", 1}}, {{"bloom.threshold", "0.5"}}, strung);
        // Colour, the first pass, a blur pair at least, the combine.
        EXPECT_GE(strung, 5u);
        ASSERT_EQ(done.rgb.size(), drawn.rgb.size());
        size_t brighter = 0;
        for (size_t i = 0; i < drawn.rgb.size(); ++i) {
            EXPECT_GE(done.rgb[i] + 1, drawn.rgb[i]) << i;
            brighter += done.rgb[i] > drawn.rgb[i] + 2;
        }
        EXPECT_GT(brighter, drawn.rgb.size() / 10);
    }
    {
        // The server defines the sun's passes, but the drive's chain has no
        // sun to place on the view: the shafts stay with the picture in
        // memory, placed from the frame's camera (behind this view's eye,
        // so they add nothing; the test above shows them lit).
        SCOPED_TRACE("sun shafts");
        size_t strung = 0;
        const drive::DrivePicture done = processed({{"sun.enabled", 1}}, {}, strung);
        EXPECT_EQ(strung, 0u);
        ASSERT_FALSE(GameDrivePostProcessing::SunOnPicture(&view, w, h).inFront);
        EXPECT_EQ(done.rgb, drawn.rgb);
    }
    open.reset();
    PrecacheManager::Shutdown();
}
