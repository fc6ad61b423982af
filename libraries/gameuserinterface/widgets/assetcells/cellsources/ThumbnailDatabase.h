#pragma once

#include "thumbnails/IThumbnailDownloader.h"

#include <map>
#include <memory>
#include <string>

class AssetCellDatabase;
class KOBAssetImageCache;

// The thumbnail elements' service over the local content database. A local
// asset's thumbnail n is entry n of its config's "thumbnails", a file of its
// own folder (a name that leaves it or a missing file give none), named by a
// path of its own ("asset-file:<kuid> <file>", archived assets too) that
// FilePicture reads through the asset's accessor. Any other source (an asset
// not held locally) is the image cache's: its cached picture file by its
// folder path, or the event of the fetch it started, pending until the
// fetch ends (the next request then finds the file, or nothing when the
// fetch failed). Pictures of files are decoded once for
// their size and kept (at most kMaxPictures, the least recently used going
// first); an asset's picture is its thumbnail chosen by width, else entry 0
// of its texture group (drawn whole, as a 1 by 1 picture, while the texture
// tells no size before its upload). Interface thread.
class ThumbnailDatabase final : public ThumbnailService
{
public:
    static constexpr size_t kMaxPictures = 128;

    // Asset pictures are chosen as the cells choose them; pictures of assets
    // not held locally come from the image cache (the process's when null).
    explicit ThumbnailDatabase(AssetCellDatabase& cells, KOBAssetImageCache* images = nullptr);
    ~ThumbnailDatabase() override;

    std::string RequestThumbnail(const KUID& asset, int32_t source, int32_t index, int32_t size,
                                 Pending& pending) override;
    bool IsLocal(const KUID& asset) override;
    Picture FilePicture(const std::string& path, int32_t size) override;
    Picture AssetPicture(const KUID& asset, int32_t size) override;

    size_t CountCachedPictures() const { return m_pictures.size(); }
    // Lets every picture go (its specs and textures with it).
    void Clear();

    // Installs one process-wide instance over the program's cell services (never destroyed).
    static void InstallForProgram();

private:
    struct CachedPicture;
    CachedPicture* Find(const std::string& key);
    Picture Store(const std::string& key, std::unique_ptr<CachedPicture> made);

    AssetCellDatabase& m_cells;
    KOBAssetImageCache* m_images;
    std::map<std::string, std::unique_ptr<CachedPicture>> m_pictures;
    uint64_t m_uses = 0;
};
