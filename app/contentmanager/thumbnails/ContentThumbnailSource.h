#pragma once

#include "kuid/KUID.h"
#include "text/CXString.h"

#include <cstdint>
#include <memory>
#include <vector>

// A thumbnail the asset database is generating; signalled when the
// generation has ended. Destroying it releases the wait.
class ContentThumbnailWait
{
public:
    virtual ~ContentThumbnailWait() = default;
    virtual bool IsSignalled() = 0;
};

// Where the thumbnail loader finds pictures: the asset database's thumbnail
// service and the asset's files. Called on the loader's thread only.
class ContentThumbnailSource
{
public:
    struct Reply
    {
        // A picture file inside the asset ("thumbnail_0.jpg"), or empty.
        CXString path;
        // A generation the request started, or null.
        std::unique_ptr<ContentThumbnailWait> wait;
    };

    virtual ~ContentThumbnailSource() = default;
    virtual Reply RequestThumbnail(const KUID& asset, int32_t kind, int32_t size) = 0;
    // The whole file through the asset's accessor; false when unreadable.
    virtual bool ReadAssetFile(const KUID& asset, const CXString& path, std::vector<uint8_t>& bytes) = 0;
};

// The installed assets' own pictures: the entry of the configuration's
// "thumbnails" container closest to the requested width (a 240 x 180 one
// first), read through the asset's accessor. It starts no generations.
class AssetConfigThumbnailSource : public ContentThumbnailSource
{
public:
    Reply RequestThumbnail(const KUID& asset, int32_t kind, int32_t size) override;
    bool ReadAssetFile(const KUID& asset, const CXString& path, std::vector<uint8_t>& bytes) override;

    // Any thread: an installed asset's file whole (false when unreadable or
    // too large for a picture), and the file entry of a texture group's
    // "textures" names (empty when none).
    static bool ReadInstalledFile(const KUID& asset, const CXString& path, std::vector<uint8_t>& bytes);
    static CXString TextureFile(const KUID& group, int32_t entry);
};
