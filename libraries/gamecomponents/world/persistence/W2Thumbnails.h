#pragma once

#include "containers/TagContainer.h"

#include <cstdint>
#include <vector>

class HolvarAssetAccessor;

// The small pictures of routes, sessions and saved games: files in the
// asset named by the children of its configuration's "thumbnails".
//
// An entry's "image" comes from configuration that may have been
// downloaded, so only a plain relative name inside the asset is ever opened
// or written; an absolute name, a drive or a ".." component names nothing.
namespace W2Thumbnails {

// A file larger than this is not a thumbnail and is not read.
constexpr uint64_t kMaxBytes = 8u << 20;

struct PixelImage
{
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> pixels; // 0xAARRGGBB, row-major
    bool IsEmpty() const { return pixels.empty(); }
};

// The checked file name of an entry's "image"; empty when it names nothing
// inside the asset.
CXString EntryFileName(const TagContainer& entry);

// Reads the entry's file whole and decodes it by its extension (tga, bmp,
// pcx, jpg, jpeg); false, with the picture untouched, when any step fails.
bool ReadEntryPicture(HolvarAssetAccessor& accessor, const TagContainer& entry, PixelImage& out);

// The picture as a JPEG file's bytes; empty when it has no pixels.
std::vector<uint8_t> EncodeJPEG(int32_t width, int32_t height, const uint32_t* pixels);

} // namespace W2Thumbnails
