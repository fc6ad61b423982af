// Compiled textures (".texture") as assets bring them: whatever the bytes, the
// reader hands the server only images that hold every byte their format and
// size need (each image's first and last byte is touched under ASan), and the
// description it sends agrees with the levels it sends.

#include "FuzzSupport.h"
#include "renderclient/ClientTexture.h"
#include "streams/CXStreamHolvarAssetFile.h"
#include "textures/TextureCache.h"

#include <algorithm>

// Each input is written to a file in the process's own folder and read back through a texture
// cache entry. During that read the installed client receives the description and the mip source
// in place of a renderer, so the per-image checks run inside ReadBinaryTexture. The entry's own
// state is checked once the read returns.
VFUZZ_QUIET_INITIALIZE()

namespace {

uint64_t BytesOf(int32_t format, int32_t w, int32_t h)
{
    // Block formats store whole 4x4 blocks, so each side rounds up: 5x3 gives 2 * 1 = 2 blocks, 16
    // bytes in DXT1, and a 1x1 level still takes one block.
    const uint64_t blocks = uint64_t((w + 3) / 4) * uint64_t((h + 3) / 4);
    switch (format) {
    case texformat::kDXT1RGBA:
        return blocks * 8;
    case texformat::kDXT3RGBA:
    case texformat::kDXT5RGBA:
        return blocks * 16;
    case texformat::kB8G8R8A8:
        return uint64_t(w) * uint64_t(h) * 4;
    // Zero makes the caller's bytes > 0 check fail, so a format not listed here is reported.
    default:
        return 0;
    }
}

class CheckingClient : public ResourceRenderClient
{
public:
    bool LoadTextureData(ClientTextureBuffer& buffer, std::unique_ptr<MipSource> source) override
    {
        const E2::TextureDesc& desc = buffer.GetDesc();
        VFUZZ_CHECK(source->levelsProvided == desc.mipCount);
        VFUZZ_CHECK(source->sliceCount == desc.arrayCount);
        VFUZZ_CHECK(desc.mipCount >= 1 && desc.mipCount <= 13);
        VFUZZ_CHECK(source->levelsProvided <= source->levelCount);
        for (int32_t level = 0; level < source->levelsProvided; ++level) {
            // The shift reaches 0 on the shorter side first: 8x2 at level 2 is 2x1, not 2x0.
            const int32_t w = std::max(1, desc.width >> level);
            const int32_t h = std::max(1, desc.height >> level);
            const uint64_t bytes = BytesOf(desc.pixelFormat, w, h);
            VFUZZ_CHECK(bytes > 0);
            for (int32_t s = 0; s < source->sliceCount; ++s) {
                const uint8_t* image = *MipSource::LevelAt(source->SliceAt(s), level);
                VFUZZ_CHECK(image != nullptr);
                // Volatile keeps the compiler from dropping these otherwise unused reads.
                volatile uint8_t sink = image[0];
                sink = image[bytes - 1];
                (void)sink;
            }
        }
        buffer.SetLoadState(kTextureLoaded);
        return true;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Static, because the installed pointer outlives this call.
    static CheckingClient client;
    static const std::string path = vfuzz::ProcessFolder("texture_file") + "/input.texture";
    ResourceRenderClient::Install(&client);
    if (size > (1u << 22) || !vfuzz::WriteFile(path, data, size))
        return 0;
    auto* stream = new CXStreamHolvarAssetFile(CXString(path.c_str()), 1);
    CXAutoReference<TextureCacheInfo> entry = CXAutoReference<TextureCacheInfo>::Adopt(new TextureCacheInfo());
    entry->AttachForReading(stream, 0);
    // Drops only this function's reference; the entry still reads the stream below.
    stream->Release();
    const bool read = entry->ReadBinaryTexture(7, "input.texture", "fuzz", kTextureOpenAllLevels);
    VFUZZ_CHECK(read == entry->HasStream());
    if (read) {
        CXAutoReference<ClientTexture> texture = entry->GetTexture();
        VFUZZ_CHECK(texture && texture->GetBuffer());
        VFUZZ_CHECK(texture->alphaKind.load() <= 3);
    }
    return 0;
}
