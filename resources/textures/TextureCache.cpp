#include "textures/TextureCache.h"

#include "files/HolvarAssetAccessor.h"
#include "image/ZelBitmap.h"
#include "io/ZelMemoryBuffer.h"
#include "system/VoskLog.h"
#include "textures/TextureFile.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

using namespace texturefile;

namespace {

constexpr uint32_t kSourceImageMaxSide = 256;
constexpr uint32_t kSourceImageMinSide = 8;
constexpr int32_t kStreamingResidentLevels = 7;

void Log(const CXString& text)
{
    VoskLog::LogToCurrent(3, text.Text());
}

bool EndsWithNoCase(const CXString& text, const char* suffix)
{
    const size_t n = std::strlen(suffix);
    return text.Length() >= n && CXString(text.Text() + text.Length() - n).EqualsTextNoCase(suffix);
}

struct CacheState
{
    std::recursive_mutex lock;
    std::map<std::string, CXAutoReference<TextureCacheInfo>> keys;
    std::map<uint64_t, CXAutoReference<TextureCacheInfo>> handles;
    // Entries that left the cache with a kept file, each with its texture
    // (not counted: the texture holds the entry). An entry leaves this list
    // first in its destructor, which runs inside its texture's, so under the
    // lock a listed texture's memory is still there; it is taken only by
    // TryAddRef. Nothing waits while the lock is held.
    std::mutex leftLock;
    std::map<TextureCacheInfo*, ClientTexture*> left;
};

CacheState& Cache()
{
    static CacheState state;
    return state;
}

// Reads one u32 of the header; a short read gives 0.
uint32_t ReadU32(CXStream& stream, bool& whole)
{
    uint32_t value = 0;
    if (stream.ReadBytes(&value, 4) != 4) {
        whole = false;
        return 0;
    }
    return value;
}

int32_t ServerFormat(uint32_t format)
{
    switch (format) {
    case kFormatDXT1:
        return texformat::kDXT1RGBA;
    case kFormatDXT3:
        return texformat::kDXT3RGBA;
    case kFormatDXT5:
        return texformat::kDXT5RGBA;
    case kFormatRGBA:
        return texformat::kB8G8R8A8;
    default:
        return 0;
    }
}

// Drops levels from level 0 while more than the limit remain and both sides
// are multiples of 8.
struct LevelSet
{
    uint32_t width;
    uint32_t height;
    uint32_t count;
    uint32_t dropped = 0;
};

LevelSet DropLevels(uint32_t width, uint32_t height, uint32_t count, uint32_t limit)
{
    LevelSet set{width, height, count};
    while (set.count > limit && set.width % 8 == 0 && set.height % 8 == 0) {
        set.width = set.width > 1 ? set.width / 2 : 1;
        set.height = set.height > 1 ? set.height / 2 : 1;
        --set.count;
        ++set.dropped;
    }
    return set;
}

} // namespace

// The levels a first read loads for the flags.
int32_t WantedLevels(uint32_t flags)
{
    const TextureSettings settings = TextureSettings::Get();
    if (flags & kTextureOpenAllLevels)
        return int32_t(kMaxMipCount);
    if (flags & kTextureOpenFullQuality)
        return settings.DetailLevelCount();
    return settings.streaming ? kStreamingResidentLevels : settings.DetailLevelCount();
}

TextureCacheInfo::~TextureCacheInfo()
{
    {
        CacheState& cache = Cache();
        std::lock_guard<std::mutex> hold(cache.leftLock);
        cache.left.erase(this);
    }
    if (m_texture)
        m_texture->SetReloader(ClientTexture::Reloader());
}

bool TextureCacheInfo::Reload()
{
    std::lock_guard<std::recursive_mutex> hold(m_readLock);
    if (!m_picture.empty())
        return BindPicture();
    return ReadBinaryTexture(WantedLevels(m_openFlags), m_fileName.c_str(), m_assetName.c_str(), m_openFlags);
}

void TextureCacheInfo::LeaveCache()
{
    CXAutoReference<ClientTexture> texture;
    {
        std::lock_guard<std::recursive_mutex> hold(m_readLock);
        if (!m_texture || (!m_stream && m_picture.empty()))
            return;
        texture = m_texture;
    }
    // Outside the read lock (the revive lock comes first). Until the entry
    // lets its texture go below, the two hold each other.
    const CXAutoReference<TextureCacheInfo> self = CXAutoReference<TextureCacheInfo>::Share(this);
    texture->SetReloader([self](ClientTexture& t) { return self->ReloadLeft(t); });
    bool streams = false;
    {
        std::lock_guard<std::recursive_mutex> hold(m_readLock);
        m_texture = CXAutoReference<ClientTexture>();
        streams = m_stream && !(m_openFlags & kTextureOpenFullQuality);
    }
    // Still streamed: the server asks for larger levels by the texture's handle.
    if (streams) {
        CacheState& cache = Cache();
        std::lock_guard<std::mutex> hold(cache.leftLock);
        cache.left[this] = texture.Get();
    }
}

bool TextureCacheInfo::StreamLeft(ClientTexture& texture, int32_t levels)
{
    std::lock_guard<std::recursive_mutex> hold(m_readLock);
    // A reload on a later server holds the read lock while it names the texture.
    if (m_texture)
        return false;
    m_texture = CXAutoReference<ClientTexture>::Share(&texture);
    const bool read = ReadBinaryTexture(levels, "<streaming>", "<streaming>", 0);
    m_texture = CXAutoReference<ClientTexture>();
    return read;
}

bool TextureCacheInfo::ReloadLeft(ClientTexture& texture)
{
    std::lock_guard<std::recursive_mutex> hold(m_readLock);
    m_texture = CXAutoReference<ClientTexture>::Share(&texture);
    const bool read = Reload();
    m_texture = CXAutoReference<ClientTexture>();
    return read;
}

CXAutoReference<ClientTexture> TextureCacheInfo::GetTexture() const
{
    return m_texture;
}

bool TextureCacheInfo::HasStream() const
{
    std::lock_guard<std::recursive_mutex> hold(m_readLock);
    return bool(m_stream);
}

void TextureCacheInfo::DropStream()
{
    m_stream = CXAutoReference<CXStreamHolvarAsset>();
}

void TextureCacheInfo::AttachForReading(CXStreamHolvarAsset* stream, uint32_t flags)
{
    std::lock_guard<std::recursive_mutex> hold(m_readLock);
    m_stream = CXAutoReference<CXStreamHolvarAsset>::Share(stream);
    m_openFlags = flags;
    m_texture = ClientTexture::Create();
}

bool TextureCacheInfo::OpenBinaryTexture(CXStreamHolvarAsset* stream, const char* fileName, const char* assetName,
                                         uint32_t flags)
{
    CXAutoReference<ClientTexture> texture;
    {
        std::lock_guard<std::recursive_mutex> hold(m_readLock);
        if (m_stream || !stream)
            return false;
        m_stream = CXAutoReference<CXStreamHolvarAsset>::Share(stream);
        m_openFlags = flags;
        m_texture = ClientTexture::Create();
        const CXString name = CXString(fileName).LastPathComponent();
        m_texture->SetName(Zel::PString(name.Text()));
        texture = m_texture;
    }
    // The first read binds under the texture's revive lock, as every later
    // one does; a server stop before it is caught up first.
    (void)texture->GetServerHandle();
    if (!texture->HoldRevival([&] { return ReadBinaryTexture(WantedLevels(flags), fileName, assetName, flags); })) {
        std::lock_guard<std::recursive_mutex> hold(m_readLock);
        m_texture = CXAutoReference<ClientTexture>();
        return false;
    }
    {
        std::lock_guard<std::recursive_mutex> hold(m_readLock);
        m_fileName = fileName ? fileName : "";
        m_assetName = assetName ? assetName : "";
    }
    // Outside the read lock: a texture made again holds its revive lock
    // through the reload, which takes the read lock.
    if (texture)
        texture->SetReloader([this](ClientTexture&) { return Reload(); });
    return true;
}

bool TextureCacheInfo::ReadBinaryTexture(int32_t wantedLevels, const char* fileName, const char* assetName,
                                         uint32_t flags)
{
    std::lock_guard<std::recursive_mutex> hold(m_readLock);
    const TextureSettings settings = TextureSettings::Get();
    const uint32_t limit = (flags & kTextureOpenAllLevels) ? kMaxMipCount : uint32_t(settings.DetailLevelCount());
    const uint32_t wanted = wantedLevels > kStreamingResidentLevels ? uint32_t(wantedLevels) : kStreamingResidentLevels;
    const uint32_t resident = wanted < limit ? wanted : limit;
    if (!m_stream)
        return false;
    CXStream& stream = *m_stream;
    const auto fail = [&](const char* format) {
        if (format)
            Log(CXString::Format(format, fileName, assetName));
        DropStream();
        return false;
    };
    stream.ClearError();
    if (stream.Seek(0, 0) != 0)
        return fail(nullptr);
    bool whole = true;
    if (ReadU32(stream, whole) != kMagic || !whole)
        return fail("binary texture file '%s' is not a texture file for '%s'");
    const uint32_t version = ReadU32(stream, whole);
    if (!whole || version < 4 || version > 6)
        return fail("binary texture file '%s' is unsupported version for '%s'");
    const uint32_t width = ReadU32(stream, whole);
    const uint32_t height = ReadU32(stream, whole);
    // Sides of 0 have no images to load.
    if (width > kMaxSize || height > kMaxSize || width == 0 || height == 0)
        return fail("binary texture file '%s' has invalid size for '%s'");
    const uint32_t shift = ReadU32(stream, whole) & 31;
    const uint64_t nominalWidth = uint64_t(width) << shift;
    const uint64_t nominalHeight = uint64_t(height) << shift;
    // The nominal size is a 32-bit value on the client texture.
    if (nominalWidth > 0x7FFFFFFF || nominalHeight > 0x7FFFFFFF)
        return fail("binary texture file '%s' has invalid size for '%s'");
    const uint32_t mipCount = ReadU32(stream, whole);
    if (mipCount > kMaxMipCount)
        return fail("binary texture file '%s' has invalid mip count for '%s'");
    if (mipCount == 0)
        return fail(whole ? "binary texture file '%s' has invalid mip count for '%s'" : nullptr);
    const LevelSet loaded = DropLevels(width, height, mipCount, resident);
    const LevelSet full = DropLevels(width, height, mipCount, limit);
    const uint32_t alphaKind = ReadU32(stream, whole) & 0xFF;
    // Kinds past semi-transparent are no alpha kind the server knows.
    if (alphaKind > 3)
        return fail("binary texture file '%s' has invalid alpha kind for '%s'");
    uint32_t kind = kKind2D;
    uint32_t slices = 1;
    if (version >= 6) {
        kind = ReadU32(stream, whole) & 0xFF;
        slices = ReadU32(stream, whole);
    }
    if (kind == kKind2D || kind == kKindCube) {
        if (slices != (kind == kKind2D ? 1u : 6u))
            return fail("binary texture file '%s' has invalid slice count for '%s'");
    } else {
        return fail("binary texture file '%s' has invalid or unsupported texture type for '%s'");
    }
    const uint32_t format = ReadU32(stream, whole);
    const int32_t serverFormat = ServerFormat(format);
    // Handed on under another format the images would be read past their ends.
    if (serverFormat == 0)
        return fail("binary texture file '%s' has unsupported pixel format for '%s'");
    float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    if (version >= 5) {
        uint8_t bytes[4] = {255, 255, 255, 255};
        if (stream.ReadBytes(bytes, 4) != 4)
            whole = false;
        for (int c = 0; c < 4; ++c)
            colour[c] = float(bytes[c]) / 255.0f;
    }
    if (!whole)
        return fail("binary texture file '%s' is not a texture file for '%s'");
    const int64_t skip = int64_t(loaded.dropped) * slices * 4;
    if (skip > 0 && stream.Seek(skip, 1) < 0)
        return fail(nullptr);
    std::vector<uint64_t> sizes;
    uint64_t total = 0;
    for (uint32_t level = 0; level < loaded.count; ++level) {
        const uint32_t w = (width >> (loaded.dropped + level)) ? width >> (loaded.dropped + level) : 1;
        const uint32_t h = (height >> (loaded.dropped + level)) ? height >> (loaded.dropped + level) : 1;
        const uint64_t expected = ImageBytes(format, w, h);
        for (uint32_t s = 0; s < slices; ++s) {
            const uint32_t got = ReadU32(stream, whole);
            if (!whole || got != expected) {
                Log(CXString::Format("binary texture file '%s' has invalid image data size for '%s' (type: %08x, exp: "
                                     "%d, got: %d)",
                                     fileName, assetName, format, int32_t(expected), int32_t(got)));
                DropStream();
                return false;
            }
            sizes.push_back(expected);
            total += expected;
        }
    }
    // The pixels must be there before anything is allocated for them.
    const uint64_t size = stream.GetSize();
    const uint64_t at = uint64_t(stream.GetPosition());
    if (size < at || size - at < total)
        return fail("binary texture file '%s' is truncated for '%s'");
    // No server to take the levels: the texture owes its server object, and
    // the next server's first use reads them (its reloader), so the file stays.
    if (ResourceRenderClient::Get().WaitsForServer()) {
        if (m_texture) {
            m_texture->alphaKind.store(uint8_t(alphaKind));
            m_texture->nominalWidth.store(int32_t(nominalWidth));
            m_texture->nominalHeight.store(int32_t(nominalHeight));
            for (int c = 0; c < 4; ++c)
                m_texture->averageColour[c].store(colour[c]);
        }
        return true;
    }
    uint8_t* data = new (std::nothrow) uint8_t[size_t(total)];
    if (!data)
        return fail(nullptr);
    auto source =
        std::make_unique<MipSource>(int32_t(loaded.count), int32_t(full.count), int32_t(slices), int32_t(full.width),
                                    int32_t(full.height), new E2::RenderIface::SingleArrayMipDestructor(data));
    if (stream.ReadBytes(data, total) != total || stream.HasFailed())
        return fail(nullptr);
    // File order: the smallest resident level first, slices in order.
    uint64_t offset = 0;
    for (uint32_t level = loaded.count; level-- > 0;)
        for (uint32_t s = 0; s < slices; ++s) {
            MipSource::SetLevel(MipSource::LevelAt(source->SliceAt(int32_t(s)), int32_t(level)), data + offset);
            offset += sizes[size_t(level) * slices + s];
        }
    E2::TextureDesc desc;
    E2::InitTextureDesc(desc);
    desc.kind = uint8_t(kind);
    desc.width = int32_t(loaded.width);
    desc.height = int32_t(loaded.height);
    desc.imageFlag = uint8_t(alphaKind);
    desc.arrayCount = int32_t(slices);
    desc.mipCount = int32_t(loaded.count);
    desc.pixelFormat = serverFormat;
    ResourceSamplerDesc sampler;
    sampler.minFilter = sampler.magFilter = sampler.mipFilter = ResourceSamplerDesc::kLinear;
    sampler.addressU = sampler.addressV = ResourceSamplerDesc::kRepeat;
    sampler.addressW = ResourceSamplerDesc::kClampToEdge;
    sampler.anisotropy = float(settings.anisotropy);
    CXAutoReference<ClientTextureBuffer> buffer = ClientTextureBuffer::Create();
    if (!buffer->LoadMipSource(std::move(source), desc, sampler)) {
        // The texture keeps what it showed (its reloader, which names this
        // entry, stays: the entry still holds the texture).
        Log(CXString::Format("failed to submit texture for '%s'", assetName));
        DropStream();
        return false;
    }
    if (!(flags & kTextureOpenNoWait))
        buffer->WaitForLoad();
    if (m_texture) {
        m_texture->alphaKind.store(uint8_t(alphaKind));
        m_texture->nominalWidth.store(int32_t(nominalWidth));
        m_texture->nominalHeight.store(int32_t(nominalHeight));
        for (int c = 0; c < 4; ++c)
            m_texture->averageColour[c].store(colour[c]);
        m_texture->SetBuffer(buffer.Get(), !(flags & kTextureOpenFullQuality));
    }
    return true;
}

bool TextureCacheInfo::LoadSourceImage(CXStreamHolvarAsset* stream, const char* fileName, const char* assetName,
                                       uint32_t flags)
{
    if (!stream)
        return false;
    Zel::MemoryBuffer memory;
    if (!memory.LoadFromStream(*stream))
        return false;
    Zel::Bitmap bitmap;
    if (!bitmap.LoadFromMemory(memory, fileName) || bitmap.Width() <= 0 || bitmap.Height() <= 0 || !bitmap.RowToARGB())
        return false;
    const uint32_t width = uint32_t(bitmap.Width());
    const uint32_t height = uint32_t(bitmap.Height());
    if (width > kSourceImageMaxSide || height > kSourceImageMaxSide) {
        Log(CXString::Format("source image texture file '%s' is too large for '%s'", fileName, assetName));
        return false;
    }
    std::vector<uint32_t> pixels(size_t(width) * height);
    for (uint32_t y = 0; y < height; ++y)
        bitmap.RowToARGB()(&pixels[size_t(y) * width], bitmap.Row(int32_t(y)), int32_t(width));
    // Classified before scaling.
    bool partial = false, clear = false;
    for (uint32_t p : pixels) {
        const uint32_t a = p >> 24;
        partial = partial || (a != 0 && a != 255);
        clear = clear || a == 0;
    }
    const uint8_t alphaKind = partial ? 3 : clear ? 2 : 1;
    const uint32_t w = width < kSourceImageMinSide ? kSourceImageMinSide : width;
    const uint32_t h = height < kSourceImageMinSide ? kSourceImageMinSide : height;
    CXAutoReference<ClientTexture> texture = ClientTexture::Create();
    texture->alphaKind.store(alphaKind);
    texture->SetName(Zel::PString(CXString(fileName).LastPathComponent().Text()));
    // Bound under the texture's revive lock, as every later bind is.
    const bool bound = texture->HoldRevival([&] {
        std::lock_guard<std::recursive_mutex> hold(m_readLock);
        m_picture.resize(size_t(w) * h * 4);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                const uint32_t p = pixels[size_t(y * height / h) * width + x * width / w];
                std::memcpy(&m_picture[(size_t(y) * w + x) * 4], &p, 4);
            }
        m_pictureWidth = w;
        m_pictureHeight = h;
        m_openFlags = flags;
        m_fileName = fileName ? fileName : "";
        m_assetName = assetName ? assetName : "";
        m_texture = texture;
        if (BindPicture())
            return true;
        m_texture = CXAutoReference<ClientTexture>();
        m_picture.clear();
        return false;
    });
    if (!bound)
        return false;
    // Kept pixels bind again on a later server; outside the read lock, as
    // for a compiled texture.
    texture->SetReloader([this](ClientTexture&) { return Reload(); });
    return true;
}

bool TextureCacheInfo::BindPicture()
{
    std::lock_guard<std::recursive_mutex> hold(m_readLock);
    if (!m_texture || m_picture.empty())
        return false;
    // No server to take them: the kept pixels are bound at the next server's
    // first use of the texture (its reloader).
    if (ResourceRenderClient::Get().WaitsForServer()) {
        m_texture->nominalWidth.store(int32_t(m_pictureWidth));
        m_texture->nominalHeight.store(int32_t(m_pictureHeight));
        return true;
    }
    std::unique_ptr<uint8_t[]> data(new uint8_t[m_picture.size()]);
    std::memcpy(data.get(), m_picture.data(), m_picture.size());
    ResourceSamplerDesc sampler;
    sampler.minFilter = sampler.magFilter = ResourceSamplerDesc::kLinear;
    sampler.mipFilter = ResourceSamplerDesc::kNearest;
    sampler.addressU = sampler.addressV = ResourceSamplerDesc::kRepeat;
    sampler.addressW = ResourceSamplerDesc::kClampToEdge;
    sampler.anisotropy = float(TextureSettings::Get().anisotropy);
    if (!m_texture->LoadPixels(int32_t(m_pictureWidth), int32_t(m_pictureHeight), std::move(data), sampler,
                               !(m_openFlags & kTextureOpenNoWait))) {
        Log(CXString::Format("failed to submit texture file '%s' for '%s'", m_fileName.c_str(), m_assetName.c_str()));
        return false;
    }
    return true;
}

CXAutoReference<ClientTexture> TextureCache::Open(HolvarAssetAccessor* accessor, const CXString& fileName,
                                                  uint32_t flags)
{
    if (!accessor)
        return CXAutoReference<ClientTexture>();
    CXString location;
    accessor->GetLocationString(location);
    const std::string key = std::string(location.Text()) + " :: " + fileName.Text();
    CacheState& cache = Cache();
    std::lock_guard<std::recursive_mutex> hold(cache.lock);
    auto found = cache.keys.find(key);
    if (found != cache.keys.end())
        return found->second->GetTexture();
    CXAutoReference<TextureCacheInfo> entry = CXAutoReference<TextureCacheInfo>::Adopt(new TextureCacheInfo());
    cache.keys.emplace(key, entry);
    CXString opened = fileName;
    if (EndsWithNoCase(opened, ".txt"))
        opened = opened.Left(opened.Length() - 4);
    CXAutoReference<CXStreamHolvarAsset> stream;
    if (!accessor->OpenAssetFileForReading(stream, opened, 0) || !stream || !stream->IsOpen()) {
        Log(CXString::Format("failed to open binary texture '%s' for '%s'", opened.Text(), location.Text()));
        return CXAutoReference<ClientTexture>();
    }
    // The kind is that of the file opened: "x.texture.txt" names "x.texture".
    bool loaded = false;
    if ((flags & kTextureOpenSourceImages) &&
        (EndsWithNoCase(opened, ".bmp") || EndsWithNoCase(opened, ".jpg") || EndsWithNoCase(opened, ".tga"))) {
        loaded = entry->LoadSourceImage(stream.Get(), opened.Text(), location.Text(), flags);
    } else if (EndsWithNoCase(opened, ".texture")) {
        loaded = entry->OpenBinaryTexture(stream.Get(), opened.Text(), location.Text(), flags);
    } else {
        Log(CXString::Format("unknown file type '%s' for '%s'", opened.Text(), location.Text()));
        return CXAutoReference<ClientTexture>();
    }
    CXAutoReference<ClientTexture> texture = entry->GetTexture();
    if (!loaded || !texture)
        return CXAutoReference<ClientTexture>();
    // One made while no server runs has no handle yet: a stream request
    // finds it by its later one.
    if (const uint64_t handle = texture->GetServerHandle())
        cache.handles[handle] = entry;
    return texture;
}

void TextureCache::PurgeUnused()
{
    CacheState& cache = Cache();
    std::unique_lock<std::recursive_mutex> hold(cache.lock, std::try_to_lock);
    if (!hold.owns_lock())
        return;
    for (auto it = cache.keys.begin(); it != cache.keys.end();) {
        CXAutoReference<ClientTexture> texture = it->second->GetTexture();
        // Our copy is the second reference: the entry's is the only other.
        if (texture && texture->ReferenceCount() == 2) {
            for (auto h = cache.handles.begin(); h != cache.handles.end();)
                h = h->second.Get() == it->second.Get() ? cache.handles.erase(h) : std::next(h);
            it = cache.keys.erase(it);
        } else {
            ++it;
        }
    }
}

void TextureCache::DropFailedEntries()
{
    CacheState& cache = Cache();
    std::unique_lock<std::recursive_mutex> hold(cache.lock, std::try_to_lock);
    if (!hold.owns_lock())
        return;
    for (auto it = cache.keys.begin(); it != cache.keys.end();)
        it = it->second->GetTexture() ? std::next(it) : cache.keys.erase(it);
}

void TextureCache::StreamRequest(uint64_t serverHandle, int32_t levels)
{
    // 0 names no texture (a given-back one has it until made again).
    if (serverHandle == 0)
        return;
    CXAutoReference<TextureCacheInfo> entry;
    CXAutoReference<ClientTexture> shown;
    {
        CacheState& cache = Cache();
        std::lock_guard<std::recursive_mutex> hold(cache.lock);
        auto found = cache.handles.find(serverHandle);
        // A texture made again on a later server has a new handle, and its old
        // one may now name another texture: the map is mended on a miss.
        const auto current = [&](const CXAutoReference<TextureCacheInfo>& info) {
            const CXAutoReference<ClientTexture> texture = info->GetTexture();
            return texture && texture->PeekServerHandle() == serverHandle;
        };
        if (found != cache.handles.end() && !current(found->second)) {
            cache.handles.erase(found);
            found = cache.handles.end();
        }
        if (found == cache.handles.end())
            for (const auto& [key, info] : cache.keys)
                if (current(info)) {
                    found = cache.handles.emplace(serverHandle, info).first;
                    break;
                }
        if (found != cache.handles.end()) {
            if (found->second->GetOpenFlags() & kTextureOpenFullQuality)
                return;
            entry = found->second;
            // Taken while the entry is in the cache: a clear lets it go only after.
            shown = entry->GetTexture();
        }
    }
    if (entry) {
        // Under the texture's revive lock first, as its reloads take them.
        if (shown)
            shown->HoldRevival([&] { return entry->ReadBinaryTexture(levels, "<streaming>", "<streaming>", 0); });
        return;
    }
    // A texture kept past a cleared cache streams through the entry it holds.
    CXAutoReference<ClientTexture> texture;
    {
        CacheState& cache = Cache();
        std::lock_guard<std::mutex> hold(cache.leftLock);
        for (const auto& [info, left] : cache.left)
            if (left->PeekServerHandle() == serverHandle && left->TryAddRef()) {
                texture = CXAutoReference<ClientTexture>::Adopt(left);
                if (info->TryAddRef())
                    entry = CXAutoReference<TextureCacheInfo>::Adopt(info);
                break;
            }
    }
    if (entry)
        texture->HoldRevival([&] { return entry->StreamLeft(*texture, levels); });
}

void TextureCache::Clear()
{
    CacheState& cache = Cache();
    std::map<std::string, CXAutoReference<TextureCacheInfo>> keys;
    std::map<uint64_t, CXAutoReference<TextureCacheInfo>> handles;
    {
        std::lock_guard<std::recursive_mutex> hold(cache.lock);
        keys.swap(cache.keys);
        handles.swap(cache.handles);
    }
    // A texture shown on past the clear must still read its file on a later
    // server; one nobody holds goes here with its entry.
    for (auto& [key, entry] : keys)
        entry->LeaveCache();
}

uint32_t TextureCache::CountEntries()
{
    CacheState& cache = Cache();
    std::lock_guard<std::recursive_mutex> hold(cache.lock);
    return uint32_t(cache.keys.size());
}
