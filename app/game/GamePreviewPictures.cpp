/*
 * Renders a still picture of an asset into a bitmap by way of a preview world. The size set
 * beforehand decides how large the world is made; InitRenderView must succeed before a render can,
 * and Close drops the world until it is called again. A render blocks its thread while it polls
 * for the load, then draws into a byte buffer and converts that to the bitmap's layout.
 */
#include "GamePreviewPictures.h"

#include "draw/DisplayInterface.h"
#include "draw/DrawTarget2DImage.h"
#include "image/ZelBitmap.h"
#include "log/ZelLogChannel.h"
#include "preview/PreviewServices.h"

#include <atomic>
#include <thread>
#include <vector>

namespace game {

namespace {

std::unique_ptr<ContentPreviewWindow> MakePictures()
{
    return std::make_unique<GamePreviewPictures>();
}

} // namespace

GamePreviewPictures::GamePreviewPictures(std::chrono::milliseconds loadLimit) : m_loadLimit(loadLimit) {}

GamePreviewPictures::~GamePreviewPictures() = default;

void GamePreviewPictures::Install()
{
    ContentPreviewWindow::InstallFactory(&MakePictures);
}

bool GamePreviewPictures::WaitForRendererInit()
{
    return PreviewServices::IsInstalled();
}

bool GamePreviewPictures::InitRenderView()
{
    // An existing world is kept, so repeated calls do not create another.
    if (!m_world)
        m_world = PreviewServices::Get().CreateWorld(m_width, m_height);
    return m_world != nullptr;
}

void GamePreviewPictures::SetSize(int32_t width, int32_t height)
{
    // A size out of range is ignored and the previous one stays in force, which keeps the buffer
    // and bitmap sizes below valid.
    if (width <= 0 || height <= 0 || width > Zel::Bitmap::MaxSide || height > Zel::Bitmap::MaxSide)
        return;
    m_width = width;
    m_height = height;
    if (m_world)
        m_world->Resize(width, height);
}

bool GamePreviewPictures::RenderAssetPreview(const KUID& asset, int32_t mode, Zel::Bitmap& out)
{
    (void)mode; // the list icon is the same view at its own size
    if (!m_world || asset.IsNull())
        return false;
    std::atomic<int32_t> pending{1};
    m_world->PostLoadObjectPreview(asset, &pending);
    // The steady clock keeps the limit unaffected by changes to the system time.
    const auto deadline = std::chrono::steady_clock::now() + m_loadLimit;
    while (pending.load() > 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            Zel::LogWarning("GamePreviewPictures::RenderAssetPreview> %s did not load in time",
                            asset.ToString().TextOrEmpty());
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Zero-filled, so anything the drawing leaves uncovered is black.
    std::vector<uint8_t> rgb(size_t(m_width) * size_t(m_height) * 3, 0);
    bool drawn = false;
    {
        DrawTarget2DImage target(rgb.data(), m_width, m_height);
        DisplayInterface display;
        display.Begin(0, 0, m_width, m_height, &target);
        const float w = float(m_width), h = float(m_height);
        const float x[4] = {0, w, w, 0}, y[4] = {0, 0, h, h};
        const float u[4] = {0, 1, 1, 0}, v[4] = {1, 1, 0, 0}; // the picture comes upside down
        drawn = m_world->DrawCapture(display, x, y, u, v);
        display.End();
    }
    // The bitmap is not created unless the drawing succeeded, so a failed draw leaves the caller's
    // bitmap alone.
    if (!drawn || !out.Create(Zel::Size{m_width, m_height}, 0, Zel::Bitmap::XRGB32, nullptr, 0))
        return false;
    for (int32_t row = 0; row < m_height; ++row) {
        uint8_t* to = out.Row(row);
        const uint8_t* from = &rgb[size_t(row) * size_t(m_width) * 3];
        for (int32_t col = 0; col < m_width; ++col, to += 4, from += 3) {
            // The bitmap stores blue first and a fourth byte: RGB 10, 20, 30 is written as 30, 20,
            // 10, 255.
            to[0] = from[2];
            to[1] = from[1];
            to[2] = from[0];
            to[3] = 255;
        }
    }
    return true;
}

void GamePreviewPictures::Close()
{
    m_world.reset();
}

} // namespace game
