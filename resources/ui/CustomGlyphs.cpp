/*
 * Finds, loads, draws and ages out the pictures that the interface uses like characters. A request
 * first searches the list of known glyphs, by location and name, by asset and size, or by texture
 * resource, and loads only what is not there. Decoded pictures of up to 128 by 128 stay in memory
 * and enter the shared atlas when they are bound, larger ones become a texture of their own, and
 * ".texture" files are drawn through a resource handle. Update must be called regularly, since it
 * drops idle glyphs and works off the background queue. One re-entrant lock guards both lists.
 */
#include "ui/CustomGlyphs.h"

#include "files/HolvarAssetAccessor.h"
#include "image/ZelBitmap.h"
#include "interface/VertexDecl.h"
#include "io/ZelMemoryBuffer.h"
#include "streams/CXStreamHolvarAsset.h"
#include "textures/HolvarTextureResource.h"
#include "ui/UIDrawBatch.h"

#include <atomic>
#include <cstring>

namespace {

// These pointers are not owned here. Only the manager's is reset by its own destructor, so whoever
// installs an atlas or picture source has to take it out again before destroying it.
std::atomic<CustomGlyphs*> g_glyphs{nullptr};
std::atomic<GlyphAtlas*> g_atlas{nullptr};
std::atomic<int32_t> g_interfaceVariant{0};
std::atomic<GlyphPictureSource*> g_pictures{nullptr};

bool EndsWithNoCase(const CXString& text, const char* suffix)
{
    const size_t n = std::strlen(suffix);
    // The length is tested first so that the pointer to the tail stays inside the text.
    return text.Length() >= n && CXString(text.Text() + text.Length() - n).EqualsTextNoCase(suffix);
}

// For example 129 becomes 132 and 132 stays 132; the result is at least 4.
int32_t RoundUpTo4(int32_t side)
{
    const int32_t up = (side + 3) / 4 * 4;
    return up < 4 ? 4 : up;
}

} // namespace

// The atlas key is made from the glyph's address, which a later glyph may get again. Without the
// removal that glyph would find the old picture under its key. A glyph that was never bound is
// also reported, so Remove has to accept unknown keys.
CustomGlyph::~CustomGlyph()
{
    if (m_image)
        if (GlyphAtlas* atlas = g_atlas.load())
            atlas->Remove(AtlasKey());
}

CustomGlyphs* CustomGlyphs::Get()
{
    return g_glyphs.load();
}

void CustomGlyphs::Install(CustomGlyphs* glyphs)
{
    g_glyphs.store(glyphs);
}

void CustomGlyphs::SetAtlas(GlyphAtlas* atlas)
{
    g_atlas.store(atlas);
}

void CustomGlyphs::SetInterfaceVariant(int32_t variant)
{
    g_interfaceVariant.store(variant);
}

void CustomGlyphs::SetPictureSource(GlyphPictureSource* source)
{
    g_pictures.store(source);
}

CustomGlyphs::~CustomGlyphs()
{
    Clear();
    // Resets the pointer only if it still names this manager, so that one installed in its place
    // stays installed.
    if (g_glyphs.load() == this)
        g_glyphs.store(nullptr);
}

// The mutex must be re-entrant, because GetGlyph holds it while LoadGlyphSource takes it again.
// Installing an atlas changes which mutex is returned, so do that before several threads use the
// glyphs.
std::recursive_mutex& CustomGlyphs::Lock()
{
    GlyphAtlas* atlas = g_atlas.load();
    return atlas ? atlas->Lock() : m_ownLock;
}

// The key counts only for names that start with "<kuid"; a file is identified by the accessor's
// location and its name.
CXAutoReference<CustomGlyph> CustomGlyphs::GetGlyph(HolvarAssetAccessor* accessor, const CXString& name, int32_t key)
{
    if (name.IsEmpty())
        return CXAutoReference<CustomGlyph>();
    const bool byAsset = name.Length() >= 5 && CXString(name.Left(5)).EqualsTextNoCase("<kuid");
    if (!accessor) {
        // Without an accessor only asset pictures already listed are served.
        if (!byAsset)
            return CXAutoReference<CustomGlyph>();
        // This path only looks in the list; it neither loads nor queues a picture.
        const KUID kuid = KUID::Parse(name.Text(), false);
        std::lock_guard<std::recursive_mutex> hold(Lock());
        CustomGlyph* found = kuid.IsNull() ? nullptr : FindAssetGlyph(kuid, key);
        if (found)
            found->idleCount = 0;
        return CXAutoReference<CustomGlyph>::Share(found);
    }
    CXString location;
    accessor->GetLocationString(location);
    {
        std::lock_guard<std::recursive_mutex> hold(Lock());
        // The same file name in two locations gives two glyphs. Asset and resource glyphs leave
        // their name empty and so cannot match, as an empty name was refused above.
        for (const auto& glyph : m_glyphs)
            if (glyph->source.Equals(location) && glyph->name.Equals(name)) {
                glyph->idleCount = 0;
                return glyph;
            }
    }
    if (byAsset)
        return GetGlyphForAsset(KUID::Parse(name.Text(), false), 0, key);
    CXAutoReference<CustomGlyph> glyph = CXAutoReference<CustomGlyph>::Adopt(new CustomGlyph());
    glyph->label = CXString::Format("texture: %s", name.Text());
    glyph->source = location;
    glyph->name = name;
    std::lock_guard<std::recursive_mutex> hold(Lock());
    // The glyph is listed only after it has loaded, so a file that failed is tried again on the
    // next request, unlike an asset picture.
    if (!LoadGlyphSource(*glyph, accessor, name))
        return CXAutoReference<CustomGlyph>();
    m_glyphs.push_back(glyph);
    return glyph;
}

CustomGlyph* CustomGlyphs::FindAssetGlyph(const KUID& kuid, int32_t key)
{
    for (const auto& glyph : m_glyphs)
        if (glyph->kuid == kuid && glyph->key == key)
            return glyph.Get();
    return nullptr;
}

bool CustomGlyphs::LoadAssetPicture(CustomGlyph& glyph)
{
    GlyphPictureSource* pictures = g_pictures.load();
    if (!pictures)
        return false;
    CXAutoReference<HolvarAssetAccessor> accessor;
    CXString fileName;
    // The resolved id is used for this look-up only. The glyph keeps the id that was asked for, so
    // the next request with that id finds it in the list.
    const KUID resolved = pictures->ResolveObsoletion(glyph.kuid);
    if (!pictures->FindAssetPicture(resolved, glyph.key, accessor, fileName) || !accessor)
        return false;
    return LoadGlyphSource(glyph, accessor.Get(), fileName);
}

CXAutoReference<CustomGlyph> CustomGlyphs::GetGlyphForAsset(const KUID& kuid, uint32_t flags, int32_t key)
{
    if (kuid.IsNull())
        return CXAutoReference<CustomGlyph>();
    CXAutoReference<CustomGlyph> glyph;
    {
        std::lock_guard<std::recursive_mutex> hold(Lock());
        // A listed picture without content answers null, and asking resets its idle count too, so
        // it is not tried again while requests keep coming.
        if (CustomGlyph* found = FindAssetGlyph(kuid, key)) {
            found->idleCount = 0;
            return found->HasContent() ? CXAutoReference<CustomGlyph>::Share(found) : CXAutoReference<CustomGlyph>();
        }
        glyph = CXAutoReference<CustomGlyph>::Adopt(new CustomGlyph());
        glyph->label = CXString::Format("asset: %s", kuid.ToString().TextOrEmpty());
        glyph->kuid = kuid;
        glyph->key = key;
        // Null is returned whether the picture is newly queued or already waiting. Update later
        // moves it to the list, where a repeated request finds it.
        if (flags & kLoadInBackground) {
            for (const auto& pending : m_pending)
                if (pending->kuid == kuid && pending->key == key)
                    return CXAutoReference<CustomGlyph>();
            m_pending.push_back(glyph);
            return CXAutoReference<CustomGlyph>();
        }
        // Listed at once: a picture that fails stays without content until it
        // ages out, so asking again does not try again.
        m_glyphs.push_back(glyph);
    }
    // The glyph is already listed at this point, so another caller asking before the load is done
    // gets null and does not start a second load.
    if (!LoadAssetPicture(*glyph))
        return CXAutoReference<CustomGlyph>();
    return glyph;
}

CXAutoReference<CustomGlyph> CustomGlyphs::GetGlyphForResource(const ResourceHandle& handle)
{
    HolvarTextureResource* resource = handle.GetTextureResource();
    if (!resource)
        return CXAutoReference<CustomGlyph>();
    std::lock_guard<std::recursive_mutex> hold(Lock());
    for (const auto& glyph : m_glyphs)
        if (glyph->m_handle.GetResource() == resource) {
            glyph->idleCount = 0;
            return glyph;
        }
    CXAutoReference<CustomGlyph> glyph = CXAutoReference<CustomGlyph>::Adopt(new CustomGlyph());
    glyph->label = CXString::Format("texture: %s", resource->GetFileName().Text());
    // The handle is kept even when the picture is decoded below, because this look-up and
    // RemoveGlyphForResource recognise the glyph by its resource. BindGlyph prefers the decoded
    // picture.
    glyph->m_handle = handle;
    if (resource->IsSourceImage()) {
        std::unique_ptr<Zel::Bitmap> bitmap = resource->DecodeSourceImage();
        if (!bitmap || bitmap->GetFormat() == Zel::Bitmap::None || !LoadImageGlyph(*glyph, *bitmap))
            return CXAutoReference<CustomGlyph>();
    }
    m_glyphs.push_back(glyph);
    return glyph;
}

// For a ".texture" name, true means only that a resource was set up; other files are read and
// decoded before it returns.
bool CustomGlyphs::LoadGlyphSource(CustomGlyph& glyph, HolvarAssetAccessor* accessor, const CXString& fileName)
{
    if (fileName.IsEmpty() || !accessor)
        return false;
    std::lock_guard<std::recursive_mutex> hold(Lock());
    if (EndsWithNoCase(fileName, ".texture")) {
        auto* resource = new HolvarTextureResource();
        resource->SetSource(accessor, fileName, false);
        glyph.m_handle = ResourceHandle(SpecHandle(), resource, true);
        return true;
    }
    CXAutoReference<CXStreamHolvarAsset> stream;
    Zel::MemoryBuffer memory;
    Zel::Bitmap bitmap;
    if (!accessor->OpenAssetFileForReading(stream, fileName, 0) || !stream || !memory.LoadFromStream(*stream) ||
        !bitmap.LoadFromMemory(memory, fileName.Text()))
        return false;
    return LoadImageGlyph(glyph, bitmap);
}

bool CustomGlyphs::LoadImageGlyph(CustomGlyph& glyph, const Zel::Bitmap& bitmap)
{
    const int32_t width = bitmap.Width();
    const int32_t height = bitmap.Height();
    // Pictures whose format offers no row converter are refused here, before the glyph is changed.
    if (width <= 0 || height <= 0 || !bitmap.RowToARGB())
        return false;
    glyph.width = width;
    glyph.height = height;
    // The limit is inclusive: 128 by 128 goes to the atlas, while 129 by 16 gets its own texture
    // of 132 by 16. The image is copied because the caller's bitmap does not outlive the load.
    if (width <= kAtlasSide && height <= kAtlasSide) {
        glyph.textureWidth = width;
        glyph.textureHeight = height;
        glyph.m_image = bitmap.Crop(bitmap.Bounds());
        return glyph.m_image != nullptr;
    }
    const int32_t tw = RoundUpTo4(width);
    const int32_t th = RoundUpTo4(height);
    // The rounded size is tested. With the normal limit 2048 by 1024 just fits and 2048 by 2048
    // does not; the small interface allows 1024 by 512.
    const uint64_t limit = g_interfaceVariant.load() != 0 ? kMaxAreaSmallInterface : kMaxArea;
    if (tw > kMaxSide || th > kMaxSide || uint64_t(tw) * uint64_t(th) > limit)
        return false;
    const uint64_t count = uint64_t(tw) * uint64_t(th);
    std::unique_ptr<uint32_t[]> pixels(new uint32_t[size_t(count)]);
    // Needed because the steps below write only the picture and one repeated edge. At width 129,
    // column 129 repeats the edge and columns 130 and 131 keep this value.
    for (uint64_t i = 0; i < count; ++i)
        pixels[i] = 0x00FF0000u;
    // Rows are tw pixels apart, not width, which leaves the padding at the end of each row.
    for (int32_t y = 0; y < height; ++y)
        bitmap.RowToARGB()(&pixels[size_t(y) * size_t(tw)], bitmap.Row(y), width);
    // The edge is repeated once so that filtering at the picture's border
    // does not blend in what lies beyond it.
    if (tw > width)
        for (int32_t y = 0; y < height; ++y)
            pixels[size_t(y) * tw + width] = pixels[size_t(y) * tw + width - 1];
    if (th > height)
        for (int32_t x = 0; x < width; ++x)
            pixels[size_t(height) * tw + x] = pixels[size_t(height - 1) * tw + x];
    // The two loops above stop at the picture's own rows and columns, so the corner pixel between
    // them is set separately.
    if (tw > width && th > height)
        pixels[size_t(height) * tw + width] = pixels[size_t(height - 1) * tw + width - 1];
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[size_t(count) * 4]);
    std::memcpy(bytes.get(), pixels.get(), size_t(count) * 4);
    CXAutoReference<ClientTexture> texture = ClientTexture::Create();
    texture->alphaKind.store(3);
    texture->LoadPixels(tw, th, std::move(bytes), ResourceSamplerDesc::LinearClamped());
    glyph.m_texture = texture;
    // Larger than the picture when it was padded; DrawGlyph divides by these to stop at the
    // picture's edge, for example at 129 / 132.
    glyph.textureWidth = tw;
    glyph.textureHeight = th;
    return true;
}

// A decoded image comes before an own texture, and that before a resource handle. After success
// with an image the caller must call UnbindAtlas, since the atlas lock stays held until then.
bool CustomGlyphs::BindGlyph(CustomGlyph* glyph, UIDrawBatch* batch, uint32_t slot)
{
    if (!batch)
        return false;
    if (!glyph) {
        batch->ClearTextureSlot(slot);
        return false;
    }
    if (glyph->m_image) {
        GlyphAtlas* atlas = g_atlas.load();
        // Filled as a local first, so a failed attempt leaves the glyph's last cell as it was.
        float cell[4];
        if (!atlas) {
            batch->ClearTextureSlot(slot);
            return false;
        }
        std::lock_guard<std::recursive_mutex> hold(atlas->Lock());
        if (!atlas->FindOrAdd(glyph->AtlasKey(), *glyph->m_image, cell) ||
            !atlas->Bind(*batch, "CustomGlyphs::BindGlyph")) {
            batch->ClearTextureSlot(slot);
            return false;
        }
        std::memcpy(glyph->atlasCell, cell, sizeof cell);
        batch->Hold(glyph);
        return true;
    }
    if (glyph->m_texture) {
        batch->SetTextureSlot(glyph->m_texture.Get(), slot);
        return true;
    }
    if (glyph->m_handle.GetResource()) {
        batch->SetTextureSlotFromResource(glyph->m_handle, slot);
        return true;
    }
    batch->ClearTextureSlot(slot);
    return false;
}

void CustomGlyphs::UnbindAtlas(UIDrawBatch& batch)
{
    if (GlyphAtlas* atlas = g_atlas.load())
        atlas->Unbind(batch);
}

bool CustomGlyphs::DrawGlyph(CustomGlyph* glyph, UIDrawBatch& batch, float x0, float y0, float x1, float y1,
                             uint32_t colour, uint32_t flags)
{
    // Also covers a null glyph, so the lines below can use it.
    if (!BindGlyph(glyph, &batch, 0))
        return false;
    float u0 = 0.0f, v0 = 0.0f;
    float u1 = float(glyph->width) / float(glyph->textureWidth);
    float v1 = float(glyph->height) / float(glyph->textureHeight);
    if (flags & 1)
        std::swap(u0, u1);
    if (flags & 2)
        std::swap(v0, v1);
    const bool inAtlas = glyph->m_image != nullptr;
    // Atlas coordinates are moved into the cell: with origin 256 and size 64, u = 1 gives (256 +
    // 64) / 1024 = 0.3125. Other textures use u unchanged.
    const auto mapU = [&](float u) { return inAtlas ? (glyph->atlasCell[0] + u * glyph->atlasCell[2]) / 1024.0f : u; };
    const auto mapV = [&](float v) { return inAtlas ? (glyph->atlasCell[1] + v * glyph->atlasCell[3]) / 1024.0f : v; };
    const VertexP3fC01CT02f vertices[4] = {
        {x0, y0, 0.0f, colour, mapU(u0), mapV(v0)},
        {x1, y0, 0.0f, colour, mapU(u1), mapV(v0)},
        {x1, y1, 0.0f, colour, mapU(u1), mapV(v1)},
        {x0, y1, 0.0f, colour, mapU(u0), mapV(v1)},
    };
    // The polygon as a fan of two triangles.
    static const uint16_t kFan[6] = {0, 1, 2, 0, 2, 3};
    batch.AddGeometry(GetVertexDeclP3fC01CT02f(), vertices, 4, kFan, 6);
    // The quad has to be flushed while the atlas is still bound; only then may the binding and its
    // lock be given up.
    if (inAtlas) {
        batch.Flush();
        UnbindAtlas(batch);
    }
    return true;
}

// A null glyph leaves width and height untouched.
bool CustomGlyphs::GetGlyphSize(CustomGlyph* glyph, int32_t& width, int32_t& height)
{
    if (!glyph)
        return false;
    if (!glyph->m_image)
        if (HolvarTextureResource* resource = glyph->m_handle.GetTextureResource())
            resource->GetSize(kTextureLoadFullQuality, glyph->width, glyph->height);
    width = glyph->width;
    height = glyph->height;
    return true;
}

void CustomGlyphs::Age(int32_t limit)
{
    std::lock_guard<std::recursive_mutex> hold(Lock());
    // Runs backwards so that erasing an entry does not shift those still to be visited.
    for (size_t i = m_glyphs.size(); i-- > 0;) {
        CustomGlyph& glyph = *m_glyphs[i];
        // A count above 1 means someone besides the list holds the glyph, which makes it count as
        // in use.
        if (glyph.ReferenceCount() > 1) {
            glyph.idleCount = 0;
            continue;
        }
        // The count is compared before it is raised, so with a limit of 600 a glyph goes on the
        // 601st idle call in a row, and with 0 on the first.
        if (glyph.idleCount++ >= limit)
            m_glyphs.erase(m_glyphs.begin() + long(i));
    }
}

void CustomGlyphs::Update()
{
    Age(kIdleLimit);
    uint32_t n;
    {
        std::lock_guard<std::recursive_mutex> hold(Lock());
        // Fixed before loading starts, so requests queued meanwhile wait for a later call. Twelve
        // waiting pictures take three updates: 5, 5 and 2.
        n = uint32_t(m_pending.size() < kLoadsPerUpdate ? m_pending.size() : kLoadsPerUpdate);
    }
    for (uint32_t i = 0; i < n; ++i) {
        CXAutoReference<CustomGlyph> glyph;
        {
            std::lock_guard<std::recursive_mutex> hold(Lock());
            // Checked again because the lock was released in between and Clear may have emptied
            // the queue.
            if (m_pending.empty())
                break;
            glyph = m_pending.front();
            m_pending.erase(m_pending.begin());
        }
        // The database is asked outside the lock.
        LoadAssetPicture(*glyph);
        std::lock_guard<std::recursive_mutex> hold(Lock());
        // A direct request may have listed the same asset and size during the load; this copy is
        // then dropped. A picture that failed is listed as well, which prevents further attempts.
        if (!FindAssetGlyph(glyph->kuid, glyph->key))
            m_glyphs.push_back(glyph);
    }
}

// A picture that Update is loading has already left the queue and is not counted.
uint32_t CustomGlyphs::GetPendingCount()
{
    std::lock_guard<std::recursive_mutex> hold(Lock());
    return uint32_t(m_pending.size());
}

void CustomGlyphs::RemoveGlyphForResource(const ResourceHandle& handle)
{
    AutoReleasingResource* resource = handle.GetResource();
    if (!resource)
        return;
    // Declared before the lock so that it is released after it; if this is the last reference, the
    // glyph is destroyed without the lock held.
    CXAutoReference<CustomGlyph> gone;
    std::lock_guard<std::recursive_mutex> hold(Lock());
    for (size_t i = 0; i < m_glyphs.size(); ++i)
        if (m_glyphs[i]->m_handle.GetResource() == resource) {
            gone = m_glyphs[i];
            // Clears the handle for holders outside the list as well, so they no longer bind the
            // resource.
            gone->m_handle = ResourceHandle();
            m_glyphs.erase(m_glyphs.begin() + long(i));
            break;
        }
}

// The lists are emptied under the lock, but their references are let go after it is released.
// Glyphs still held elsewhere live on without being listed.
void CustomGlyphs::Clear()
{
    std::vector<CXAutoReference<CustomGlyph>> glyphs, pending;
    {
        std::lock_guard<std::recursive_mutex> hold(Lock());
        glyphs.swap(m_glyphs);
        pending.swap(m_pending);
    }
}

uint32_t CustomGlyphs::GetGlyphCount()
{
    std::lock_guard<std::recursive_mutex> hold(Lock());
    return uint32_t(m_glyphs.size());
}
