#pragma once

#include "text/ZelPString.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace E2 {

class RenderServerManager;
class RenderTextureBuffer;

// Ten textures the server makes in memory and hands out by index: white and
// flat-bump defaults, a loud placeholder for slots without a texture, light
// lookups and the post-processing error texture.
//
// Threads: GetTexture makes a texture under the manager's lock, on the
// calling thread; a made texture stays until the manager goes (at server
// shutdown, after the drawing threads), so drawing threads read one made
// earlier with Peek, without a lock or a reference.
class SharedTextureManager
{
public:
    enum Index : int32_t
    {
        kDefaultWhite = 0,
        kDefaultBump,
        kBleedingObvious,
        kD2Attenuation,
        kSpotCubeMap,
        kNormCubeMap,
        kPow8,
        kPow16,
        kPow32,
        kEffectError,
        kCount
    };

    // One generated image: 32-bit texels (0xAARRGGBB) or 16-bit halves, row by
    // row, cube faces one after the other.
    struct Image
    {
        int32_t width = 0, height = 0, faces = 1, format = 0;
        std::vector<uint32_t> texels32;
        std::vector<uint16_t> texels16;
    };

    explicit SharedTextureManager(RenderServerManager* server = nullptr);
    ~SharedTextureManager();
    SharedTextureManager(const SharedTextureManager&) = delete;
    SharedTextureManager& operator=(const SharedTextureManager&) = delete;

    static SharedTextureManager* GetPublished();
    bool Init();
    // With a reference the caller drops; made at the default size on first
    // request; null above 9 or when the buffer refuses the image.
    RenderTextureBuffer* GetTexture(int32_t index);
    RenderTextureBuffer* CreateTexture(int32_t index, const char* name, int32_t width, int32_t height);
    // The texture of that index once GetTexture made it, borrowed (no
    // reference); null before then or above 9. Never makes one.
    RenderTextureBuffer* Peek(int32_t index) const;
    // The published manager's placeholder for a texture slot whose texture
    // is missing or not loaded ("BleedingObvious"), borrowed; null without a
    // manager or before the server made it.
    static RenderTextureBuffer* SlotPlaceholder();

    static const char* Name(int32_t index);
    // The texels of a texture at a size (0 takes the default).
    static bool Generate(int32_t index, int32_t width, int32_t height, Image& out);
    static uint16_t FloatToHalf(float value);

private:
    RenderServerManager* m_server;
    std::mutex m_lock; // guards making the textures
    std::atomic<RenderTextureBuffer*> m_textures[kCount] = {};
};

// The two texture units the server keeps for itself: "textureInit" on the
// last unit and "shadowMap" on the one before.
class SystemTextureMap
{
public:
    struct Entry
    {
        Zel::PString sampler;
        int32_t unit = -1;
    };
    SystemTextureMap();
    ~SystemTextureMap();
    static SystemTextureMap* GetPublished();
    bool Init(int32_t textureUnits);
    const Entry& Get(int32_t i) const { return m_entries[i & 1]; }

private:
    Entry m_entries[2];
};

} // namespace E2
