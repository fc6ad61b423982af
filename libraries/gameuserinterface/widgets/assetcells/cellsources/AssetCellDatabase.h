#pragma once

#include "grids/AssetCellServices.h"
#include "ui/CustomGlyphs.h"

#include <map>
#include <memory>
#include <mutex>

// The program's asset cell services: consists' cars from their specs,
// kinds, usability and names from the content database's records, the size
// level from the interface's scale mode. Lists ask from the interface
// thread each frame, so the kind of a KUID whose config was read is kept (a
// KUID keeps its kind; an unknown one is asked again, as it may be installed
// later). Images:
//   Texture   a "texture" asset's own texture;
//   Thumbnail the config's "thumbnails" entry that fits the requested pixels
//             (the narrowest at least that wide, else the widest), a file of
//             the asset's own folder (a name that leaves it gives none);
//   Badge     entry 0 of a "texture-group" asset.
// Each image is kept (at most kMaxImages, the least recently used going
// first); a KUID with no such image is remembered as having none once its
// config was read. Images are made and drawn on the interface thread.
//
// Lock order: the kind cache's mutex alone (released before any database or
// spec call). The image cache has no lock: it is the interface thread's.
class AssetCellDatabase final : public AssetCellServices, public GlyphPictureSource
{
public:
    AssetCellDatabase();
    ~AssetCellDatabase() override;

    // A KUID that names no consist, or one whose spec is refused, gives no cars.
    bool GetConsistCars(const KUID& consist, std::vector<TrainCarInstance>& cars) override;
    // The config's "kind" is exactly "texture".
    bool IsTextureAsset(const KUID& kuid) override;
    // A record, its usable bit, and neither faulty nor missing or faulty dependencies.
    bool IsAssetUsable(const KUID& kuid) override;
    // The record's display name; empty for an unknown asset.
    std::string GetDisplayName(const KUID& kuid) override;
    // The scale mode, clamped to 0..2.
    int32_t GetInterfaceSizeLevel() override;

    bool HasImage(Image image, const KUID& kuid, int32_t pixels, bool background) override;
    // Binds the image and draws the quad with its texture coordinates.
    bool DrawImage(DisplayInterface& display, Image image, const KUID& kuid, int32_t pixels, bool background,
                   const Quad& quad, const float* colour) override;

    // The thumbnail file for the size (the choice above), through the asset's own accessor.
    bool FindAssetPicture(const KUID& kuid, int32_t size, CXAutoReference<HolvarAssetAccessor>& accessor,
                          CXString& fileName) override;

    static constexpr size_t kMaxImages = 256;
    size_t CountCachedImages() const { return m_images.size(); }
    // Lets every image go (its specs and textures with it).
    void ClearImages();

    // Installs one process-wide instance (idempotent) as the cells' services and
    // the glyph cache's picture source; the composition root calls it.
    static void InstallForProgram();
    // The process-wide instance InstallForProgram installs (never destroyed).
    static AssetCellDatabase& ForProgram();

private:
    struct CachedImage;
    struct ImageKey
    {
        Image image;
        KUID kuid;
        int32_t pixels;
        bool operator<(const ImageKey& other) const;
    };
    // The cached image (null when the asset has none); made on first use.
    CachedImage* FindImage(Image image, const KUID& kuid, int32_t pixels);
    std::unique_ptr<CachedImage> MakeImage(Image image, const KUID& kuid, int32_t pixels, bool& known);

    std::mutex m_mutex;
    std::map<KUID, bool> m_isTexture;
    std::map<ImageKey, std::unique_ptr<CachedImage>> m_images;
    uint64_t m_uses = 0;
};
