#pragma once

#include "kuid/KUID.h"
#include "kuid/KUIDSet.h"
#include "tasks/KOBTask.h"

#include <cstdint>
#include <memory>
#include <vector>

class TagContainer;
namespace Zel {
class Bitmap;
}

// The small game render window the thumbnail job draws asset previews in.
// Called on the job's thread; each call blocks until the render server
// answers.
class ContentPreviewWindow
{
public:
    virtual ~ContentPreviewWindow() = default;
    virtual bool WaitForRendererInit() = 0;
    virtual bool InitRenderView() = 0;
    virtual void SetSize(int32_t width, int32_t height) = 0;
    // Mode 0: the thumbnail view, 1: the rail-vehicle list icon.
    virtual bool RenderAssetPreview(const KUID& asset, int32_t mode, Zel::Bitmap& out) = 0;
    virtual void Close() = 0;

    // Makes the window for a new job; none until the renderer's layer
    // installs one (the job then ends with the renderer error).
    using Factory = std::unique_ptr<ContentPreviewWindow> (*)();
    static void InstallFactory(Factory factory);
    static std::unique_ptr<ContentPreviewWindow> Make();
};

// Renders pictures of assets and stores them in the assets: a 240 x 180 JPEG
// thumbnail ("thumbnail_N.jpg") and, for rail vehicles, a 128 x 64 list icon
// ("icon_N.tga" with its "icon_N.texture.txt"), each listed in the
// configuration's "thumbnails" container, then commits the asset. Old
// pictures of the same size are replaced unless only missing ones are asked
// for; other entries are left alone.
class KOBTaskGenThumbnails : public KOBTaskThread
{
public:
    KOBTaskGenThumbnails(const KUIDSet& assets, bool onlyMissing, bool mainThumbnail, bool trainIcon);
    void Run() override;

private:
    std::vector<KUID> m_assets;
    bool m_onlyMissing;
    bool m_mainThumbnail;
    bool m_trainIcon;
};
