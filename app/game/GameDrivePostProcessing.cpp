#include "GameDrivePostProcessing.h"

#include "DrivePng.h"
#include "client/ClientTextures.h"
#include "DriveRenderer.h"
#include "DriveViewChain.h"
#include "index/AssetIndex.h"
#include "interface/RenderInterfaceValues.h"
#include "log/ZelLogChannel.h"
#include "postprocess/PostProcessingController.h"
#include "postprocess/PostProcessingWorld.h"
#include "server/ServerInterfaceMain.h"
#include "settings/AppSettings.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <memory>
#include <optional>

namespace game {

namespace {

std::atomic<int32_t> g_showing{0};

// What this thread's last frame ran of the chain on its view: the build
// (the controller's rebuild count) and which of its built effects.
struct ViewRun
{
    const PostProcessingController* chain = nullptr;
    int32_t build = -1;
    std::vector<bool> onView;
};
thread_local ViewRun t_viewRun;

// A parameter block on the server, loaded before the frame draws.
uint64_t LoadBlock(E2::ServerInterfaceMain& server, const std::vector<uint8_t>& bytes, std::vector<uint64_t>& made)
{
    const uint64_t buffer = server.RegisterClientObject(E2::KindUniformBuffer, Zel::String());
    if (!buffer || bytes.empty())
        return buffer;
    made.push_back(buffer);
    auto loaded = std::make_shared<std::promise<bool>>();
    std::future<bool> heard = loaded->get_future();
    if (!server.LoadUniformBuffer(buffer, bytes.data(), uint32_t(bytes.size()), false, true,
                                  [loaded](E2::RenderResource*, bool ok) { loaded->set_value(ok); }))
        return buffer;
    // The queue thread loads it at once; a stalled server draws the pass
    // with what the block held before.
    if (heard.wait_for(std::chrono::seconds(10)) != std::future_status::ready)
        Zel::LogWarning("GameDrivePostProcessing::StringViewChain> a parameter block was not loaded in time");
    return buffer;
}

// What the drive's chain reads of its world: no environment effects (the
// drive's sun comes from its view), no cab view, and the user's setting.
class DriveWorld : public PostProcessingWorld
{
public:
    PostProcessingEnvironment* GetEnvironment() override { return nullptr; }
    bool IsInCabView() override { return false; }
    int32_t GetPostProcessingSetting() override
    {
        // Before the settings load (a program without its database) the
        // setting's default, without the wait a read would make.
        if (!AssetIndex::Global().AreSettingsLoaded())
            return 1;
        // Afresh at each drive: the chain outlives the drives it serves.
        return AppSettings::GetPostProcessing(false);
    }
};

uint8_t Channel(float value)
{
    return uint8_t(std::lround(std::clamp(value, 0.0f, 255.0f)));
}

} // namespace

PostProcessingController& GameDrivePostProcessing::Chain()
{
    // Never freed: the window keeps its address, and a drive's thread may
    // still draw as the program's statics go.
    static PostProcessingController* const chain = [] {
        static DriveWorld* const world = new DriveWorld();
        auto* made = new PostProcessingController(world, nullptr);
        drive::DriveViewChain::Install([](E2::ServerInterfaceMain& server, std::vector<uint64_t>& objects) {
            PostProcessingController* shown = Current();
            return shown ? StringViewChain(*shown, server, objects) : uint64_t(0);
        });
        return made;
    }();
    return *chain;
}

uint64_t GameDrivePostProcessing::StringViewChain(PostProcessingController& chain, E2::ServerInterfaceMain& server,
                                                  std::vector<uint64_t>& made)
{
    t_viewRun = ViewRun{};
    if (chain.GetMode() == PostProcessingController::kDisabled)
        return 0;
    const int32_t build = chain.GetRebuildCount();
    const std::vector<PostProcessingBuiltEffect> effects = chain.GetBuiltEffects();
    t_viewRun.chain = &chain;
    t_viewRun.build = build;
    t_viewRun.onView.assign(effects.size(), false);
    // An effect goes on the view only whole: every pass's definition is the
    // server's (a part of an effect would change the picture wrongly).
    struct Made
    {
        size_t effect;
        std::vector<uint64_t> passes;
    };
    std::vector<Made> strung;
    bool depth = false;
    for (size_t i = 0; i < effects.size(); ++i) {
        const PostProcessingBuiltEffect& effect = effects[i];
        if (effect.records.empty())
            continue;
        // The sun's effects stay with the picture in memory: the drive's
        // world has no environment to give the chain the sun's place, and
        // the picture's pass places it from the frame's camera.
        if (effect.kind == PostProcessingBuiltEffect::kSunShafts)
            continue;
        Made entry{i, {}};
        for (const ClientPostProcPassRecord& record : effect.records) {
            const uint64_t pass =
                server.RegisterClientObject(E2::KindPostProcEffect, Zel::String(record.name.TextOrEmpty()));
            if (!pass)
                break;
            entry.passes.push_back(pass);
        }
        if (entry.passes.size() != effect.records.size()) {
            for (uint64_t& pass : entry.passes)
                server.ReleaseServerObject(&pass);
            continue;
        }
        made.insert(made.end(), entry.passes.begin(), entry.passes.end());
        depth = depth || effect.needsDepth;
        strung.push_back(std::move(entry));
    }
    if (strung.empty())
        return 0;
    const uint64_t handle = server.RegisterClientObject(E2::KindPostProcChain, Zel::String());
    if (!handle)
        return 0;
    const Zel::PString output("StdOutput0");
    // The head the controller strings: the view's depth and colour by name.
    auto head = [&](const char* name, const char* target) {
        const uint64_t pass = server.RegisterClientObject(E2::KindPostProcEffect, Zel::String(name));
        if (!pass)
            return uint64_t(0);
        made.push_back(pass);
        server.SetPostProcEffectOutput(pass, output, Zel::PString(target));
        server.AddPostProcEffect(handle, pass);
        return pass;
    };
    if (depth)
        head("DepthMultisample", "DepthTex");
    uint64_t last = head("ColorMultisample", "ColorTex");
    for (const Made& entry : strung) {
        const PostProcessingBuiltEffect& effect = effects[entry.effect];
        // What the effect reads by name is what the pass before it on the
        // view writes (effects left to the picture in memory drop out).
        if (last && !effect.input.IsNull())
            server.SetPostProcEffectOutput(last, output, effect.input);
        for (size_t k = 0; k < entry.passes.size(); ++k) {
            const ClientPostProcPassRecord& record = effect.records[k];
            const uint64_t pass = entry.passes[k];
            for (const ClientPostProcPassRecord::Input& in : record.inputs)
                server.SetPostProcEffectInput(pass, in.input, in.source, in.filter == 0, in.filter);
            for (const auto& [out, target] : record.outputs)
                server.SetPostProcEffectOutput(pass, out, target);
            for (const auto& [block, bytes] : record.blocks)
                if (const uint64_t buffer = LoadBlock(server, bytes, made))
                    server.SetPostProcEffectObject(pass, block, buffer);
            // Textures with their texels (the occlusion's noise) are loaded
            // on this server too; one without stays unbound here.
            for (const ClientPostProcPassRecord::Texture& bound : record.textures) {
                const ClientPostProcPassRecord::Picture& picture = *bound.picture;
                if (const uint64_t texture = E2::LoadClientTexture(server, picture.texels.data(), picture.texels.size(),
                                                                   picture.width, picture.height)) {
                    made.push_back(texture);
                    server.SetPostProcEffectTexture(pass, bound.source, texture);
                }
            }
            if (record.width > 0 && record.height > 0)
                server.SetPostProcEffectRenderSize(pass, record.width, record.height);
            server.AddPostProcEffect(handle, pass);
            last = pass;
        }
        t_viewRun.onView[entry.effect] = true;
    }
    made.push_back(handle);
    return handle;
}

PostProcessingController* GameDrivePostProcessing::Current()
{
    return g_showing.load() > 0 ? &Chain() : nullptr;
}

void GameDrivePostProcessing::BeginShowing()
{
    // A drive begins as a world's chain is made: the user's quality setting
    // chooses its automatic set (the manual mode keeps its effects).
    Chain().ApplyQualitySetting();
    ++g_showing;
}

void GameDrivePostProcessing::EndShowing()
{
    --g_showing;
}

void GameDrivePostProcessing::Greyscale(uint8_t rgb[3])
{
    const uint8_t luma = Channel(0.299f * rgb[0] + 0.587f * rgb[1] + 0.114f * rgb[2]);
    rgb[0] = rgb[1] = rgb[2] = luma;
}

void GameDrivePostProcessing::Sepia(uint8_t rgb[3])
{
    const float r = rgb[0], g = rgb[1], b = rgb[2];
    rgb[0] = Channel(0.393f * r + 0.769f * g + 0.189f * b);
    rgb[1] = Channel(0.349f * r + 0.686f * g + 0.168f * b);
    rgb[2] = Channel(0.272f * r + 0.534f * g + 0.131f * b);
}

void GameDrivePostProcessing::Apply(drive::DrivePicture& picture, const drive::DriveView* view)
{
    if (PostProcessingController* chain = Current())
        Apply(*chain, picture, SunOnPicture(view, picture.width, picture.height));
}

GamePicturePasses::Sun GameDrivePostProcessing::SunOnPicture(const drive::DriveView* view, int32_t width,
                                                             int32_t height)
{
    GamePicturePasses::Sun sun;
    sun.inFront = drive::DriveScreenPointOfDirection(view, width, height, drive::kDriveToSun, sun.x, sun.y);
    return sun;
}

void GameDrivePostProcessing::Apply(PostProcessingController& chain, drive::DrivePicture& picture,
                                    const GamePicturePasses::Sun& sun)
{
    if (chain.GetMode() == PostProcessingController::kDisabled)
        return;
    const std::vector<PostProcessingBuiltEffect> effects = chain.GetBuiltEffects();
    if (effects.empty())
        return;
    // The effects this thread's frame ran on its view are done.
    const bool sameBuild = t_viewRun.chain == &chain && t_viewRun.build == chain.GetRebuildCount() &&
                           t_viewRun.onView.size() == effects.size();
    // The picture in floats only once an effect changes it: the chain's
    // sun effects with the sun behind the eye, or effects all run on the
    // view, leave it as drawn (a frame's image and its way back are most of
    // the world thread's time for such a chain under the sanitizers).
    std::optional<GamePicturePasses::Image> image;
    bool changed = false;
    for (size_t i = 0; i < effects.size(); ++i) {
        if ((sameBuild && t_viewRun.onView[i]) || !GamePicturePasses::Changes(effects[i], sun))
            continue;
        if (!image)
            image = GamePicturePasses::FromPicture(picture);
        changed = GamePicturePasses::Run(effects[i], *image, sun) || changed;
    }
    if (changed)
        GamePicturePasses::ToPicture(*image, picture);
}

} // namespace game
