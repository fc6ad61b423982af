#pragma once

#include "tasks/KOBTaskGenThumbnails.h"

#include <chrono>
#include <cstdint>
#include <memory>

class PreviewWorld;

namespace game {

// The content manager's thumbnail job draws its pictures as the game's 3-D
// views do: one preview world of the installed PreviewServices for the job,
// each asset loaded into it and the world's picture drawn upright into the
// bitmap (32-bit, opaque, of the size last set). A load that does not end
// within the limit, or a world with nothing to draw, gives no picture.
//
// Threads: the job's thread calls it; the preview world runs its loads and
// draws on its own.
class GamePreviewPictures final : public ContentPreviewWindow
{
public:
    explicit GamePreviewPictures(std::chrono::milliseconds loadLimit = std::chrono::seconds(60));
    ~GamePreviewPictures() override;

    // Makes these the thumbnail job's render windows.
    static void Install();

    bool WaitForRendererInit() override;
    bool InitRenderView() override;
    void SetSize(int32_t width, int32_t height) override;
    bool RenderAssetPreview(const KUID& asset, int32_t mode, Zel::Bitmap& out) override;
    void Close() override;

private:
    const std::chrono::milliseconds m_loadLimit;
    std::unique_ptr<PreviewWorld> m_world;
    int32_t m_width = 240;
    int32_t m_height = 180;
};

} // namespace game
