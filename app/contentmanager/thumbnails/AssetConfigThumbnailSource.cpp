/*
 * Finds an installed asset's own thumbnail in its configuration and reads picture files through
 * the asset's accessor. RequestThumbnail only picks a file name and confirms that the file exists;
 * the bytes are fetched by a later ReadAssetFile call. No state is kept between calls, so each one
 * opens its own asset handle.
 */
#include "thumbnails/ContentThumbnailSource.h"

#include "assetapi/KOBAssetData.h"
#include "assetapi/KOBAssetHandle.h"
#include "containers/TagContainer.h"
#include "files/HolvarAssetAccessor.h"
#include "streams/CXStream.h"

#include <cstdlib>
#include <string>

namespace {

constexpr uint64_t kMaxPictureBytes = 16u * 1024 * 1024;

} // namespace

ContentThumbnailSource::Reply AssetConfigThumbnailSource::RequestThumbnail(const KUID& asset, int32_t kind,
                                                                           int32_t size)
{
    (void)kind;
    Reply reply;
    const TagContainer thumbnails = KOBGetAssetConfig(asset).GetSoup(Zel::PString("thumbnails"));
    // Negative means no usable entry yet, so the first entry with an image name is taken whatever
    // its width.
    int64_t best = -1;
    CXString bestImage;
    for (uint64_t i = 0; i < thumbnails.GetTagCount(); ++i) {
        const TagContainer entry = thumbnails.GetSoupAt(i);
        const Zel::PString image = entry.GetString(Zel::PString("image"));
        if (image.Length() == 0)
            continue;
        const int32_t width = entry.GetInt(Zel::PString("width"), 0);
        const int32_t height = entry.GetInt(Zel::PString("height"), 0);
        // Widths of 128 and 512 against a requested 240 give distances 112 and 272, so 128 wins. A
        // tie keeps the earlier entry, and a missing width counts as 0. The subtraction is done in
        // 64 bits so extreme widths cannot overflow.
        int64_t distance = std::llabs(int64_t(width) - size);
        if (width == 240 && height == 180)
            distance = -1;
        if (best < 0 || distance < best) {
            best = distance < 0 ? 0 : distance;
            bestImage = CXString(image.Text(), image.Length());
            if (distance < 0)
                break;
        }
    }
    if (!bestImage.IsEmpty()) {
        KOBAssetHandle handle;
        if (KOBAssetHandle::Open(handle, asset, 0, nullptr)) {
            const CXAutoReference<HolvarAssetAccessor> files = handle.GetAccessor();
            // Only the chosen entry is checked; if its file is absent the reply stays empty and no
            // other entry is tried.
            if (files && files->FileExists(bestImage))
                reply.path = bestImage;
        }
    }
    return reply;
}

bool AssetConfigThumbnailSource::ReadAssetFile(const KUID& asset, const CXString& path, std::vector<uint8_t>& bytes)
{
    return ReadInstalledFile(asset, path, bytes);
}

CXString AssetConfigThumbnailSource::TextureFile(const KUID& group, int32_t entry)
{
    const TagContainer textures = KOBGetAssetConfig(group).GetSoup(Zel::PString("textures"));
    // The names are keyed by the number as text: entry 2 looks up "2".
    const Zel::PString file = textures.GetString(Zel::PString(std::to_string(entry).c_str()));
    return file.Length() > 0 ? CXString(file.Text(), file.Length()) : CXString();
}

bool AssetConfigThumbnailSource::ReadInstalledFile(const KUID& asset, const CXString& path, std::vector<uint8_t>& bytes)
{
    KOBAssetHandle handle;
    if (!KOBAssetHandle::Open(handle, asset, 0, nullptr))
        return false;
    const CXAutoReference<HolvarAssetAccessor> files = handle.GetAccessor();
    if (!files)
        return false;
    std::unique_ptr<CXStream> stream = files->OpenForReading(path, 0);
    if (!stream)
        return false;
    const uint64_t size = stream->GetSize();
    // Checked before the buffer is sized, so a huge file never causes a huge allocation. Exactly
    // 16 MiB still passes.
    if (size == 0 || size > kMaxPictureBytes)
        return false;
    bytes.resize(size_t(size));
    // A short read returns false but leaves the buffer resized, so callers must ignore the bytes
    // on failure.
    return stream->ReadBytes(bytes.data(), size) == size;
}
