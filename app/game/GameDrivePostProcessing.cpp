#include "GameDrivePostProcessing.h"

#include "DrivePng.h"
#include "DriveRenderer.h"
#include "postprocess/PostProcessingController.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace game {

namespace {

std::atomic<int32_t> g_showing{0};

uint8_t Channel(float value)
{
    return uint8_t(std::lround(std::clamp(value, 0.0f, 255.0f)));
}

} // namespace

PostProcessingController& GameDrivePostProcessing::Chain()
{
    // Never freed: the window keeps its address, and a drive's thread may
    // still draw as the program's statics go.
    static PostProcessingController* const chain = new PostProcessingController(nullptr, nullptr);
    return *chain;
}

PostProcessingController* GameDrivePostProcessing::Current()
{
    return g_showing.load() > 0 ? &Chain() : nullptr;
}

void GameDrivePostProcessing::BeginShowing()
{
    Chain();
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
    if (chain.GetMode() != PostProcessingController::kManual)
        return;
    const std::vector<PostProcessingBuiltEffect> effects = chain.GetBuiltEffects();
    if (effects.empty())
        return;
    GamePicturePasses::Image image = GamePicturePasses::FromPicture(picture);
    bool changed = false;
    for (const PostProcessingBuiltEffect& effect : effects)
        changed = GamePicturePasses::Run(effect, image, sun) || changed;
    if (changed)
        GamePicturePasses::ToPicture(image, picture);
}

} // namespace game
