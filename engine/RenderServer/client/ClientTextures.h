#pragma once

// Textures of a program that draws pictures on demand through the server's
// client interface (the drive's picture): a picture's texels loaded as a
// texture buffer of the server, which a material's slot takes as it is, and
// a table that shares one such texture per key (an asset's texture file)
// among every material that shows it.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace E2 {

class ServerInterfaceMain;

// Registers a texture buffer and hands the server a copy of the texels: rows
// of width 32-bit texels, each the bytes blue, green, red, alpha (the
// server's B8G8R8A8), one level, repeated past its edges, each pixel the
// nearest texel's colour, or (smooth) blended between the nearest texels, as
// a text's picture is. The buffer's handle; 0 when the size is 0, the texels
// are short or the server refused them.
uint64_t LoadClientTexture(ServerInterfaceMain& iface, const uint8_t* texels, size_t bytes, uint32_t width,
                           uint32_t height, bool smooth = false);

// One texture per key, loaded the first time a holder asks for it and given
// back to the server when its last holder lets go, or at Clear: a program
// whose server may stop before its holders go clears the table first, so
// nothing is given back to a stopped server.
//
// Lock order: m_lock is a leaf; server calls are made outside it, except
// that Hold reads and loads under it, so one key is read once however many
// threads ask for it at the same time.
class SharedClientTextures
{
public:
    // Fills the texels (as LoadClientTexture takes them) and their size;
    // false when there is no picture.
    using Reader = std::function<bool(std::vector<uint8_t>& texels, uint32_t& width, uint32_t& height)>;

    SharedClientTextures() = default;
    SharedClientTextures(const SharedClientTextures&) = delete;
    SharedClientTextures& operator=(const SharedClientTextures&) = delete;

    // The key's texture with one more hold: the one held already, else one
    // loaded now from what the reader gives (the load waited for). 0 (and no
    // hold) when the reader has no picture or the server does not load it.
    uint64_t Hold(ServerInterfaceMain& iface, const std::string& key, const Reader& read);
    // One hold fewer on the texture; the last gives it back. A handle not
    // held is ignored.
    void Let(ServerInterfaceMain& iface, uint64_t texture);
    // Every texture goes back, whatever holds it; later Lets of them are ignored.
    void Clear(ServerInterfaceMain& iface);

    size_t Count() const;
    // Holds on the key's texture; 0 when none is loaded.
    uint32_t Holds(const std::string& key) const;
    // How many textures were loaded over the table's life.
    uint64_t Loads() const;

private:
    struct Entry
    {
        std::string key;
        uint32_t holds = 0;
    };
    mutable std::mutex m_lock;
    std::map<std::string, uint64_t> m_byKey;
    std::map<uint64_t, Entry> m_byHandle;
    uint64_t m_loads = 0;
};

} // namespace E2
