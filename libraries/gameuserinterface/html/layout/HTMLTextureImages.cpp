/*
 * Turns image paths from pages into textures, sizes and drawn quads, with one cache behind them.
 * Sizes, draws and texture-group look-ups go through Find, which loads a path on first use and
 * stamps it for eviction. A path with the asset prefix leads to an entry of an asset's textures;
 * other paths are read as folder and file. GetTextureGroupImage and GetAssetImage hand out paths
 * that GetImageSize and DrawImage accept back.
 */
#include "layout/HTMLTextureImages.h"

#include "box/SubFileCache.h"
#include "draw/DisplayInterface.h"
#include "draw/DrawTarget2D.h"
#include "image/ZelBitmap.h"
#include "listdraw/ListDrawing.h"
#include "storage/HolvarAssetAccessorFolder.h"
#include "textures/HolvarTextureResource.h"
#include "ui/TextureGroup.h"

#include <cstdio>

namespace {

// Paths of asset textures: the prefix, the KUID's text, a space, the entry.
constexpr const char* kAssetPrefix = "asset-image:";

// The index is part of the key, so two entries of one group are cached apart. Entry 4 ends in "
// 4", and Find splits the text again at its last space.
std::string AssetPath(const KUID& kuid, int32_t index)
{
    return std::string(kAssetPrefix) + kuid.ToString().TextOrEmpty() + " " + std::to_string(index);
}

} // namespace

struct HTMLTextureImages::Image
{
    std::unique_ptr<TextureGroup> own;                   // a file's
    std::unique_ptr<ListDrawing::AssetTextures> asset;   // an asset's
    int32_t slot = 0;
    int32_t width = -1, height = -1; // unknown until asked
    uint64_t used = 0;

    TextureGroup* Group() const { return own ? own.get() : asset ? asset->Group() : nullptr; }
};

HTMLTextureImages::HTMLTextureImages() = default;

// Defined here, where Image is a complete type, since destroying the map deletes the images it
// holds.
HTMLTextureImages::~HTMLTextureImages() = default;

// Returns null for an empty path or an asset path without a space. The pointer belongs to the
// cache: finding a different path may evict it, finding the same path again leaves it valid.
HTMLTextureImages::Image* HTMLTextureImages::Find(const std::string& path)
{
    if (path.empty())
        return nullptr;
    auto found = m_images.find(path);
    if (found == m_images.end()) {
        if (m_images.size() >= kMaxImages) {
            // At kMaxImages one must go before the new one is added. The scan takes the smallest
            // stamp: of 7, 3 and 9, the entry stamped 3 is erased.
            auto oldest = m_images.begin();
            for (auto it = m_images.begin(); it != m_images.end(); ++it)
                if (it->second->used < oldest->second->used)
                    oldest = it;
            m_images.erase(oldest);
        }
        auto image = std::make_unique<Image>();
        if (path.rfind(kAssetPrefix, 0) == 0) {
            const std::string rest = path.substr(std::char_traits<char>::length(kAssetPrefix));
            const size_t space = rest.rfind(' ');
            if (space == std::string::npos)
                return nullptr;
            image->asset = std::make_unique<ListDrawing::AssetTextures>(KUID::Parse(rest.substr(0, space).c_str(), false));
            image->slot = std::atoi(rest.c_str() + space + 1);
        } else {
            // Both kinds of slash split the path: "pages/img/a.png" gives folder "pages/img" and
            // file "a.png", while a bare "a.png" gets the folder ".".
            const size_t slash = path.find_last_of("/\\");
            const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
            const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
            CXAutoReference<HolvarAssetAccessor> accessor =
                HolvarAssetAccessorFolder::Make(CXString(folder.c_str()), CXString("page images"));
            image->own = std::make_unique<TextureGroup>(CXString("HTMLTextureImages"), nullptr);
            image->own->SetEntryFromFile(0, accessor.Get(), CXString(file.c_str()));
            // Plain pictures may load as they are.
            if (HolvarTextureResource* resource = image->own->GetEntry(0, false).GetTextureResource())
                resource->SetSource(accessor.Get(), CXString(file.c_str()), HolvarTextureResource::IsPlainPictureName(path.c_str()));
        }
        found = m_images.emplace(path, std::move(image)).first;
    }
    found->second->used = ++m_uses;
    return found->second.get();
}

bool HTMLTextureImages::GetImageSize(const std::string& path, float requested, float& width, float& height)
{
    (void)requested;
    Image* image = Find(path);
    TextureGroup* group = image ? image->Group() : nullptr;
    if (!group || !group->IsTextureLoaded(image->slot))
        return false;
    if (image->width < 0) {
        // Zero marks the size as already asked for, so a failed decode is not repeated at every
        // layout while the image stays cached.
        image->width = image->height = 0;
        if (HolvarTextureResource* resource = group->GetEntry(image->slot, false).GetTextureResource()) {
            // A plain picture is decoded for its size; a texture file tells its own.
            if (image->own && HolvarTextureResource::IsPlainPictureName(path.c_str())) {
                if (std::unique_ptr<Zel::Bitmap> bitmap = resource->DecodeSourceImage()) {
                    image->width = bitmap->Width();
                    image->height = bitmap->Height();
                }
            } else {
                resource->GetSize(kTextureLoadNoWait, image->width, image->height);
            }
        }
    }
    if (image->width <= 0 || image->height <= 0)
        return false;
    width = float(image->width);
    height = float(image->height);
    return true;
}

bool HTMLTextureImages::DrawImage(DisplayInterface& display, const std::string& path, float x0, float y0, float x1,
                                  float y1, const float* colour, uint32_t flip)
{
    Image* image = Find(path);
    TextureGroup* group = image ? image->Group() : nullptr;
    DrawTarget2D* target = display.GetTarget();
    // A file that cannot be read draws as not loaded.
    float w = 0.0f, h = 0.0f;
    // GetImageSize finds the same path again, so image stays valid across the call. Asset images
    // skip this test and rely on the loaded check below.
    if (image && image->own && !GetImageSize(path, 0.0f, w, h))
        return false;
    if (!group || !target || !group->IsTextureLoaded(image->slot) || !target->BindSkin(*group, image->slot))
        return false;
    static const float kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    const float* c = colour ? colour : kWhite;
    // Bit 0 of flip mirrors left to right, bit 1 top to bottom. With flip 1, u0 is 1 and u1 is 0,
    // so the left edge shows the texture's right side.
    const float u0 = (flip & 1u) ? 1.0f : 0.0f, u1 = 1.0f - u0;
    const float v0 = (flip & 2u) ? 1.0f : 0.0f, v1 = 1.0f - v0;
    display.AddVertex(x0, y0, u0, v0, c[0], c[1], c[2], c[3]);
    display.AddVertex(x1, y0, u1, v0, c[0], c[1], c[2], c[3]);
    display.AddVertex(x1, y1, u1, v1, c[0], c[1], c[2], c[3]);
    display.AddVertex(x0, y1, u0, v1, c[0], c[1], c[2], c[3]);
    display.FlushPolygon(true);
    target->ResetSkin(*group);
    return true;
}

std::string HTMLTextureImages::GetTextureGroupImage(const KUID& group, int32_t index)
{
    if (index < 0)
        return {};
    const std::string path = AssetPath(group, index);
    Image* image = Find(path);
    TextureGroup* textures = image ? image->Group() : nullptr;
    if (!textures || uint32_t(index) >= textures->GetEntryCount() || !textures->IsTextureLoaded(index)) {
        // Find has cached the path even when the entry turns out unusable. Erasing it frees the
        // place and lets a later call try the asset afresh.
        m_images.erase(path);
        return {};
    }
    return path;
}

std::string HTMLTextureImages::GetAssetImage(const KUID& asset)
{
    // The installation's own pictures of its built-in content, as files of its folder.
    struct BuiltIn
    {
        KUID kuid;
        const char* file;
    };
    static const BuiltIn kBuiltIn[] = {{KUID(-3, 10202, 0), "images/checkbox-ticked.bmp"},
                                       {KUID(-3, 10203, 0), "images/checkbox-clear.bmp"}};
    // Matched by user and content id: a page names them without a version.
    for (const BuiltIn& b : kBuiltIn)
        if (asset.userId == b.kuid.userId && asset.contentId == b.kuid.contentId) {
            // An empty folder gives an empty path; the built-in ids do not fall through to the
            // texture group below.
            const std::string& folder = SubFileCache::GetInstallationFolder();
            return folder.empty() ? std::string() : folder + "/" + b.file;
        }
    return GetTextureGroupImage(asset, 0);
}
