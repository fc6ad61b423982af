/*
 * Loads pictures as server textures and shares one texture among all holders of a key. The table
 * keeps two maps that change together under the lock: key to handle, for finding a loaded texture,
 * and handle to key and hold count, for letting go by handle alone. A texture enters both maps
 * once its load has succeeded and leaves both before it is given back.
 */
#include "client/ClientTextures.h"

#include "client/ClientDrawing.h"
#include "interface/RenderInterfaceValues.h"
#include "log/ZelLogChannel.h"
#include "server/ServerInterfaceMain.h"
#include "textures/RenderTextureBuffer.h"

#include <cstring>

namespace E2 {

// Blocks until the server reports the load finished, failed or timed out, so a handle other than 0
// is ready to draw with.
uint64_t LoadClientTexture(ServerInterfaceMain& iface, const uint8_t* texels, size_t bytes, uint32_t width,
                           uint32_t height, bool smooth)
{
    constexpr uint32_t kLargest = 16384;
    // The size limit also bounds the copy below: 16384 * 16384 * 4 bytes is 1 GiB. Bytes beyond
    // the needed size are accepted and ignored.
    if (!texels || width == 0 || height == 0 || width > kLargest || height > kLargest ||
        bytes < size_t(width) * height * 4)
        return 0;
    uint64_t buffer = iface.RegisterClientObject(KindTextureBuffer, Zel::String());
    if (!buffer)
        return 0;
    TextureDesc desc;
    InitTextureDesc(desc);
    desc.width = int32_t(width);
    desc.height = int32_t(height);
    desc.pixelFormat = kFormatB8G8R8A8;
    SamplerDesc sampler;
    // Each pixel shows one texel, whatever the scale: a small picture's lines
    // stay lines drawn larger, and a picture drawn small keeps its colours.
    sampler.minFilter = sampler.magFilter = 1;
    if (smooth)
        sampler.minFilter = sampler.magFilter = sampler.mipFilter = 2;
    auto* copy = new uint8_t[size_t(width) * height * 4];
    std::memcpy(copy, texels, size_t(width) * height * 4);
    // An owned load: a refused one frees its copy.
    if (iface.LoadTextureMemory(buffer, copy, desc, sampler, true, true) != kTextureLoadAccepted ||
        !WaitForClientBuffer(iface, buffer)) {
        Zel::LogWarning("LoadClientTexture> the server did not load a %ux%u texture", width, height);
        // The handle was registered before the load, so a failed load has to give it back here.
        iface.ReleaseServerObject(&buffer);
        return 0;
    }
    return buffer;
}

uint64_t SharedClientTextures::Hold(ServerInterfaceMain& iface, const std::string& key, const Reader& read)
{
    std::lock_guard<std::mutex> hold(m_lock);
    const auto found = m_byKey.find(key);
    if (found != m_byKey.end()) {
        ++m_byHandle[found->second].holds;
        return found->second;
    }
    std::vector<uint8_t> texels;
    uint32_t width = 0, height = 0;
    if (!read || !read(texels, width, height))
        return 0;
    const uint64_t texture = LoadClientTexture(iface, texels.data(), texels.size(), width, height);
    if (!texture)
        return 0;
    ++m_loads;
    // Recorded only after success, so a key whose read or load failed is tried afresh by the next
    // Hold.
    m_byKey[key] = texture;
    m_byHandle[texture] = Entry{key, 1};
    return texture;
}

void SharedClientTextures::Let(ServerInterfaceMain& iface, uint64_t texture)
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        const auto found = m_byHandle.find(texture);
        // The test itself drops the hold: 2 becomes 1 and returns, while 1 becomes 0 and goes on
        // to remove the texture.
        if (found == m_byHandle.end() || --found->second.holds > 0)
            return;
        // The key string lives inside the handle's entry, so this erase must come before the one
        // that destroys the entry.
        m_byKey.erase(found->second.key);
        m_byHandle.erase(found);
    }
    iface.ReleaseServerObject(&texture);
}

void SharedClientTextures::Clear(ServerInterfaceMain& iface)
{
    // Swapping empties the table under the lock and leaves the server calls for after it; a Let
    // that comes in between finds nothing and returns.
    std::map<uint64_t, Entry> gone;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        gone.swap(m_byHandle);
        m_byKey.clear();
    }
    for (auto& [handle, entry] : gone) {
        uint64_t texture = handle;
        iface.ReleaseServerObject(&texture);
    }
}

size_t SharedClientTextures::Count() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_byHandle.size();
}

uint32_t SharedClientTextures::Holds(const std::string& key) const
{
    std::lock_guard<std::mutex> hold(m_lock);
    const auto found = m_byKey.find(key);
    return found == m_byKey.end() ? 0 : m_byHandle.at(found->second).holds;
}

uint64_t SharedClientTextures::Loads() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_loads;
}

} // namespace E2
