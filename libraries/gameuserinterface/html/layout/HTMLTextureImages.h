#pragma once

#include "layout/GlyphLine.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

class TextureGroup;

// The program's inline images for pages. A page image is a local file (the
// box has already confined it to the page's folder): it loads through the
// texture resources, plain pictures (".bmp", ".jpg", ".jpeg", ".tga",
// ".png") decoded directly, so their size is known before any upload.
// Texture-group entries and asset images are the textures the element
// framework resolves for the asset, named by a path of their own; the
// built-in check boxes <kuid:-3:10202> (ticked) and <kuid:-3:10203> are files
// of the installation's folder (SubFileCache::GetInstallationFolder). Images are
// kept for later draws, at most kMaxImages, the least recently used going
// first. Interface thread.
class HTMLTextureImages : public HTMLImageSource
{
public:
    static constexpr size_t kMaxImages = 128;

    HTMLTextureImages();
    ~HTMLTextureImages() override;

    bool GetImageSize(const std::string& path, float requested, float& width, float& height) override;
    bool DrawImage(DisplayInterface& display, const std::string& path, float x0, float y0, float x1, float y1,
                   const float* colour, uint32_t flip) override;
    std::string GetTextureGroupImage(const KUID& group, int32_t index) override;
    std::string GetAssetImage(const KUID& asset) override;

    size_t CountCached() const { return m_images.size(); }

private:
    struct Image;
    Image* Find(const std::string& path);

    std::map<std::string, std::unique_ptr<Image>> m_images;
    uint64_t m_uses = 0;
};
