#pragma once

#include "memory/CXAutoReference.h"
#include "memory/DynamicReferenceCount.h"
#include "renderclient/ClientTexture.h"
#include "streams/CXStreamHolvarAsset.h"
#include "text/CXString.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class HolvarAssetAccessor;

// Open flags of a texture (kept in the cache's entry).
inline constexpr uint32_t kTextureOpenSourceImages = 1; // ".bmp", ".jpg", ".tga" may load directly
inline constexpr uint32_t kTextureOpenFullQuality = 2;  // all allowed levels now; never streamed
inline constexpr uint32_t kTextureOpenNoWait = 4;       // do not wait for the server to take the pixels
inline constexpr uint32_t kTextureOpenAllLevels = 8;    // 13 levels whatever the detail setting

// One cached texture file: the kept-open file of a ".texture" (read again
// for more levels when the server streams, and whole when its texture was
// given back before a server stopped, or made while none ran, and is used on
// a later one) or the pixels of a plain picture (bound again on a later
// server), and the client texture made of it. Lock order: the texture's revive lock, then
// the entry's read lock. An entry that left the cache holds no texture: its
// texture's reloader holds the entry.
class TextureCacheInfo : public DynamicReferenceCount
{
public:
    TextureCacheInfo() = default;
    // Clears the texture's reloader, which names this entry.
    ~TextureCacheInfo() override;

    // First load of a ".texture" into this entry.
    bool OpenBinaryTexture(CXStreamHolvarAsset* stream, const char* fileName, const char* assetName, uint32_t flags);
    // Reads the whole file again from its start and binds a new buffer with
    // the resident levels to the client texture (while no server runs, only
    // checks the file and keeps it for the next one). Every failure lets the
    // file go.
    bool ReadBinaryTexture(int32_t wantedLevels, const char* fileName, const char* assetName, uint32_t flags);
    // First load of a plain image (its pixels kept, never streamed).
    bool LoadSourceImage(CXStreamHolvarAsset* stream, const char* fileName, const char* assetName, uint32_t flags);

    CXAutoReference<ClientTexture> GetTexture() const;
    bool HasStream() const;
    uint32_t GetOpenFlags() const { return m_openFlags; }

    // For readers without a cache (tools, tests): the entry takes the stream
    // and a new client texture named after the file.
    void AttachForReading(CXStreamHolvarAsset* stream, uint32_t flags);

    // The cache lets the entry go while others may still hold its texture:
    // the texture's reloader takes the entry over, so the texture still reads
    // its file on a later server, and the entry (with the file) goes with the
    // texture. Without a kept file or picture there is nothing to read again.
    // A kept file still streams: the entry stays findable by its texture's
    // handle until it goes.
    void LeaveCache();
    // Reads the levels for the texture of an entry that left the cache.
    bool StreamLeft(ClientTexture& texture, int32_t levels);

private:
    void DropStream();
    // Reads the resident levels again for the texture made again on a later server.
    bool Reload();
    // Binds the kept picture's pixels to the texture (a new buffer).
    bool BindPicture();
    // The same for the texture of an entry that left the cache.
    bool ReloadLeft(ClientTexture& texture);

    mutable std::recursive_mutex m_readLock; // one read of the entry at a time
    CXAutoReference<CXStreamHolvarAsset> m_stream;
    CXAutoReference<ClientTexture> m_texture;
    uint32_t m_openFlags = 0;
    std::string m_fileName;
    std::string m_assetName;
    // A plain picture's pixels as first bound (B8G8R8A8).
    std::vector<uint8_t> m_picture;
    uint32_t m_pictureWidth = 0;
    uint32_t m_pictureHeight = 0;
};

// The process's texture cache: one client texture per (asset, file), shared by
// everything that shows it. Entries of files that failed stay (answering null)
// until DropFailedEntries or Clear; entries nobody else holds go at the next
// purge; Clear lets every entry go, a texture still held keeping its own
// (LeaveCache) and streaming on. One re-entrant lock guards both maps; Open holds it for the whole
// load, the purge and the failure drop never wait for it, a streaming reload
// runs outside it.
class TextureCache
{
public:
    // The client texture of the file, or null when it failed now or before.
    static CXAutoReference<ClientTexture> Open(HolvarAssetAccessor* accessor, const CXString& fileName, uint32_t flags);
    static void PurgeUnused();
    static void StreamRequest(uint64_t serverHandle, int32_t levels);
    static void DropFailedEntries();
    static void Clear();

    // Entries now (diagnostics and tests).
    static uint32_t CountEntries();
};
