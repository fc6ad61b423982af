/*
 * Remembers an asset accessor and file name, and opens the texture through TextureCache when one
 * is first asked for. GetTexture, GetColour and GetSize pass through EnsureLoaded, which does
 * nothing more once m_failed is set. Release drops the texture but keeps the source, so the next
 * request loads it again, while ClearSource forgets both. The lock m_lock guards the fields and is
 * recursive; calls that touch the release list are made before it is taken or after it is left.
 */
#include "textures/HolvarTextureResource.h"

#include "image/ZelBitmap.h"
#include "io/ZelMemoryBuffer.h"
#include "streams/CXStreamHolvarAsset.h"
#include "textures/TextureCache.h"

#include <cctype>
#include <cstring>
#include <string>

// The base is built afresh, so the copy is not on the release list through the other. m_texture
// stays empty, and a copied failure keeps the copy from trying the same file again.
HolvarTextureResource::HolvarTextureResource(const HolvarTextureResource& other) : AutoReleasingResource()
{
    std::lock_guard<std::recursive_mutex> hold(other.m_lock);
    m_source = other.m_source;
    m_fileName = other.m_fileName;
    m_hasSource = other.m_hasSource;
    m_failed = other.m_failed;
    m_legacyImages = other.m_legacyImages;
}

HolvarTextureResource::~HolvarTextureResource()
{
    // First of all: the sweep calls Release on listed resources, and this one
    // is half destroyed from here on. Taking the list lock also waits out a
    // sweep that is releasing it now.
    RemoveFromReleaseList();
    // Release is virtual, but inside a destructor the call made by ClearSource reaches this
    // class's version.
    ClearSource();
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    m_texture = CXAutoReference<ClientTexture>();
}

bool HolvarTextureResource::IsPlainPictureName(const char* name)
{
    const char* dot = name ? std::strrchr(name, '.') : nullptr;
    // A dot before the last slash belongs to a folder: in "a.b/c" the text from the dot is ".b/c",
    // so the name has no extension.
    if (!dot || std::strchr(dot, '/'))
        return false;
    std::string ext(dot);
    for (char& c : ext)
        c = char(std::tolower(uint8_t(c)));
    return ext == ".bmp" || ext == ".jpg" || ext == ".jpeg" || ext == ".tga" || ext == ".png";
}

void HolvarTextureResource::SetSource(HolvarAssetAccessor* accessor, const CXString& fileName, bool legacyImages)
{
    // Done before taking m_lock, because it goes through Release, which needs the release list
    // first.
    ClearSource();
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    m_source = CXAutoReference<HolvarAssetAccessor>::Share(accessor);
    m_fileName = fileName;
    m_legacyImages = legacyImages;
    m_hasSource = true;
    // A new source gets a new try, even after the old one failed.
    m_failed = false;
}

void HolvarTextureResource::ClearSource()
{
    {
        // The lock is held for the check alone and left before Release. Without a source nothing
        // is changed, m_failed included.
        std::lock_guard<std::recursive_mutex> hold(m_lock);
        if (!m_hasSource)
            return;
    }
    Release();
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    m_hasSource = false;
    m_fileName = CXString();
    m_source = CXAutoReference<HolvarAssetAccessor>();
}

void HolvarTextureResource::CopySource(const HolvarTextureResource& other)
{
    // Copying from itself would clear the source before it is read.
    if (&other == this)
        return;
    ClearSource();
    CXAutoReference<HolvarAssetAccessor> source;
    CXString fileName;
    bool hasSource, failed;
    {
        // The fields go through locals so that the two resources' locks are not held together; two
        // resources copying from each other on two threads would otherwise deadlock.
        std::lock_guard<std::recursive_mutex> hold(other.m_lock);
        source = other.m_source;
        fileName = other.m_fileName;
        hasSource = other.m_hasSource;
        failed = other.m_failed;
    }
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    m_source = source;
    m_fileName = fileName;
    m_hasSource = hasSource;
    m_failed = failed;
}

void HolvarTextureResource::EnsureLoaded(uint32_t loadFlags)
{
    bool loadedNow = false;
    bool have = false;
    {
        std::lock_guard<std::recursive_mutex> hold(m_lock);
        if (m_failed)
            return;
        // The flags count just for the call that loads: a texture already held is returned as it
        // is, whatever flags come later.
        if (m_hasSource && !m_texture) {
            uint32_t open = m_legacyImages ? kTextureOpenSourceImages : 0;
            if (loadFlags & kTextureLoadFullQuality)
                open |= kTextureOpenFullQuality;
            if (loadFlags & kTextureLoadNoWait)
                open |= kTextureOpenNoWait;
            if (loadFlags & kTextureLoadAllLevels)
                open |= kTextureOpenAllLevels;
            // Opened with m_lock held, so a second thread asking meanwhile waits and then finds
            // the texture set instead of opening it again.
            m_texture = TextureCache::Open(m_source.Get(), m_fileName, open);
            loadedNow = true;
        }
        have = bool(m_texture);
        // A resource without a source ends here too and is marked failed; SetSource takes the mark
        // away.
        if (!have)
            m_failed = true;
    }
    // Listed only once the resource's own lock is left.
    if (have && loadedNow)
        AddToReleaseList();
    else if (have)
        Touch();
}

CXAutoReference<ClientTexture> HolvarTextureResource::GetTexture(uint32_t loadFlags)
{
    EnsureLoaded(loadFlags);
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    return m_texture;
}

void HolvarTextureResource::GetColour(uint32_t loadFlags, float (&colour)[4])
{
    // The local reference keeps the texture alive while its colour is read, even if a sweep
    // releases it from the resource meanwhile.
    const CXAutoReference<ClientTexture> texture = GetTexture(loadFlags);
    for (int c = 0; c < 4; ++c)
        colour[c] = texture ? texture->averageColour[c].load() : 1.0f;
}

void HolvarTextureResource::GetSize(uint32_t loadFlags, int32_t& width, int32_t& height)
{
    const CXAutoReference<ClientTexture> texture = GetTexture(loadFlags);
    width = texture ? texture->nominalWidth.load() : 0;
    height = texture ? texture->nominalHeight.load() : 0;
}

bool HolvarTextureResource::IsLoaded() const
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    return m_hasSource && !m_failed;
}

bool HolvarTextureResource::IsLoadFinished(bool loadFirst)
{
    if (loadFirst)
        EnsureLoaded(0);
    // EnsureLoaded keeps the lock through the whole open, so a lock that is taken may mean a load
    // under way and counts as not finished.
    std::unique_lock<std::recursive_mutex> hold(m_lock, std::try_to_lock);
    if (!hold.owns_lock())
        return false;
    if (m_texture) {
        const CXAutoReference<ClientTextureBuffer> buffer = m_texture->GetBuffer();
        // A texture without a buffer has nothing pending and counts as finished; a buffer whose
        // load failed does too.
        return !buffer || buffer->GetLoadState() != kTextureLoadPending;
    }
    // Without a texture, a failure is the one finished state: a source not yet tried gives false.
    return m_failed;
}

namespace {

bool EndsWithNoCase(const CXString& text, const char* suffix)
{
    const size_t n = std::strlen(suffix);
    // The length test comes first, as a text shorter than the suffix would put the start before
    // its first character. For "a.bmp" and ".bmp" the compared tail starts at 5 - 4 = 1.
    return text.Length() >= n && CXString(text.Text() + text.Length() - n).EqualsTextNoCase(suffix);
}

} // namespace

bool HolvarTextureResource::IsSourceImage() const
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    return m_hasSource && (EndsWithNoCase(m_fileName, ".bmp") || EndsWithNoCase(m_fileName, ".jpg") ||
                           EndsWithNoCase(m_fileName, ".tga"));
}

std::unique_ptr<Zel::Bitmap> HolvarTextureResource::DecodeSourceImage()
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    if (!m_hasSource || m_failed || !m_source)
        return nullptr;
    CXAutoReference<CXStreamHolvarAsset> stream;
    Zel::MemoryBuffer memory;
    auto bitmap = std::make_unique<Zel::Bitmap>();
    // The order matters: the stream is tested before it is dereferenced, and the bitmap decodes
    // what the memory buffer has read.
    if (!m_source->OpenAssetFileForReading(stream, m_fileName, 0) || !stream || !memory.LoadFromStream(*stream) ||
        !bitmap->LoadFromMemory(memory, m_fileName.Text())) {
        // The mark is shared with texture loading, so a file that fails to decode also stops
        // EnsureLoaded from opening it.
        m_failed = true;
        return nullptr;
    }
    return bitmap;
}

CXString HolvarTextureResource::GetFileName() const
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    return m_fileName;
}

HolvarAssetAccessor* HolvarTextureResource::GetAccessor() const
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    return m_source.Get();
}

bool HolvarTextureResource::AllowsSourceImages() const
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    return m_legacyImages;
}

bool HolvarTextureResource::HasFailed() const
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    return m_failed;
}

int32_t HolvarTextureResource::Release()
{
    // Leaves the list before m_lock is taken, keeping the order in which the sweep takes the two
    // locks.
    RemoveFromReleaseList();
    // Declared outside the block so that the reference is let go after m_lock is left; if it is
    // the last, the texture is destroyed without the lock held.
    CXAutoReference<ClientTexture> dropped;
    {
        std::lock_guard<std::recursive_mutex> hold(m_lock);
        dropped = m_texture;
        m_texture = CXAutoReference<ClientTexture>();
    }
    // Counts a texture let go by this resource, which may live on through the cache or another
    // holder.
    return dropped ? 1 : 0;
}

void HolvarTextureResource::Describe(CXString& out) const
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    // Stands when there is no accessor, giving for "a.texture" the text
    // "HolvarTextureResource{HolvarAssetAccessor{NULL} a.texture}".
    CXString accessor("HolvarAssetAccessor{NULL}");
    if (m_source) {
        CXString location;
        m_source->GetLocationString(location);
        accessor = CXString::Format("HolvarAssetAccessor{%s}", location.Text());
    }
    out = CXString::Format("HolvarTextureResource{%s %s}", accessor.Text(), m_fileName.Text());
}
