/*
 * Carries data between a client program and the render server: buffers go up, and a view's picture
 * comes back. Loading only queues the work, so a caller that needs the buffer follows it with the
 * wait. The RGB read-back is built on the raw extraction and adds the size check, the row flip and
 * the channel order.
 */
#include "client/ClientDrawing.h"

#include "interface/RenderInterfaceValues.h"
#include "server/ServerInterfaceMain.h"
#include "textures/TextureExtractor.h"
#include "threads/ZelClock.h"

#include <cstring>

namespace E2 {

uint64_t LoadClientBuffer(ServerInterfaceMain& iface, int32_t kind, const void* data, uint32_t count, uint32_t size,
                          VertexDecl* decl)
{
    const uint64_t buffer = iface.RegisterClientObject(kind, Zel::String());
    if (decl)
        iface.SetVertexBufferDecl(buffer, decl);
    // The server gets a heap copy, so the caller's array may go as soon as this returns.
    auto* bytes = new uint8_t[size_t(count) * size];
    std::memcpy(bytes, data, size_t(count) * size);
    iface.LoadBufferData(buffer, bytes, count, size, true, true, nullptr);
    return buffer;
}

bool WaitForClientBuffer(ServerInterfaceMain& iface, uint64_t buffer)
{
    for (int i = 0; i < 5000; ++i) {
        // State 2 means still loading and 1 loaded; any other value ends the wait as a failure.
        // 5000 rounds of 2 ms give the ten seconds.
        const int32_t state = iface.GetBufferLoadState(buffer);
        if (state != 2)
            return state == 1;
        Zel::Sleep(2);
    }
    return false;
}

bool ExtractViewTexels(ServerInterfaceMain& iface, uint64_t view, std::chrono::milliseconds limit,
                       std::vector<uint8_t>& texels)
{
    ExtractionWait heard;
    TextureExtractorMain* extractor = iface.CreateTextureExtractor();
    if (!extractor)
        return false;
    bool ok = extractor->Request(1, heard.Completion());
    if (ok) {
        iface.ExtractViewTexture(view, extractor);
        ok = heard.Wait(limit) && heard.Status() == 1;
    }
    const std::vector<uint8_t>* level = ok && extractor->GetResultCode() == 0 ? extractor->GetLevelData(0) : nullptr;
    // Copied before the Release below, which may free the level with its extractor; after that the
    // pointer is only tested for null.
    if (level)
        texels = *level;
    extractor->Release();
    return level != nullptr;
}

bool ReadBackViewRGB(ServerInterfaceMain& iface, uint64_t view, int32_t width, int32_t height,
                     std::chrono::milliseconds limit, std::vector<uint8_t>& rgb)
{
    if (width <= 0 || height <= 0)
        return false;
    std::vector<uint8_t> texels;
    if (!ExtractViewTexels(iface, view, limit, texels) || texels.size() != size_t(width) * size_t(height) * 4)
        return false;
    rgb.assign(size_t(width) * size_t(height) * 3, 0);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            uint32_t texel = 0;
            // Flips the rows: with height 4, output row 0 reads source row 3.
            std::memcpy(&texel, texels.data() + (size_t(height - 1 - y) * size_t(width) + size_t(x)) * 4, 4);
            uint8_t* out = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
            // Texel 0xFF204060 becomes the bytes 0x20, 0x40, 0x60; alpha is dropped.
            out[0] = uint8_t(texel >> 16);
            out[1] = uint8_t(texel >> 8);
            out[2] = uint8_t(texel);
        }
    return true;
}

} // namespace E2
