/*
 * Fills indexed triangles in software into a caller's RGB buffer and keeps a process-wide cache of
 * decoded textures for it. DrawIndexed checks the indices of a triangle and hands it to
 * FillTriangle, which tests pixel centres, interpolates, samples and blends. What is sampled
 * depends on the binding made beforehand: m_skin, set by BindSkin or BindPicture, comes before the
 * glyph atlas, and with neither the vertex colour stands alone. PictureOf serves BindSkin from a
 * list shared by the targets and guarded by g_pictureLock, while the decoding itself runs outside
 * that lock.
 */
#include "draw/DrawTarget2DImage.h"

#include "fonts/TTFontTexture.h"
#include "image/ZelBitmap.h"
#include "io/ZelMemoryBuffer.h"
#include "streams/CXStreamHolvarAsset.h"
#include "textures/HolvarTextureResource.h"
#include "textures/TextureFile.h"
#include "ui/TextureGroup.h"

#include <algorithm>
#include <cmath>
#include <list>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Channels
{
    float r, g, b, a;
};

// A vertex colour: red in bits 0-7, green 8-15, blue 16-23, alpha 24-31.
Channels VertexColour(uint32_t packed)
{
    // For example 0x80FF0000 gives red 0, green 0, blue 1.0 and alpha 128/255, about 0.5.
    return Channels{float(packed & 0xFF) / 255.0f, float((packed >> 8) & 0xFF) / 255.0f,
                    float((packed >> 16) & 0xFF) / 255.0f, float(packed >> 24) / 255.0f};
}

// An edge's value at a point: twice the signed area of (a, b, p).
float Edge(float ax, float ay, float bx, float by, float px, float py)
{
    // With y down, (0,0), (10,0), (0,10) gives 10 * 10 - 0 * 0 = 100, twice the area of 50; the
    // opposite winding gives -100.
    return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
}

// The top-left rule for a triangle turned so that its area is positive (y down):
// a pixel centre on an edge belongs to it when the edge is a top or a left one.
bool OwnsBoundary(float ax, float ay, float bx, float by)
{
    const float dx = bx - ax, dy = by - ay;
    // In the triangle (0,0), (10,0), (0,10) the top edge runs right (dy 0, dx 10) and the left
    // edge runs up (dy -10), so both own their boundary; the slanted edge runs down and does not.
    return (dy == 0.0f && dx > 0.0f) || dy < 0.0f;
}

uint8_t ToByte(float value)
{
    // Adding 0.5 rounds to nearest instead of cutting off: 0.5 becomes 127.5 + 0.5 = 128.
    return uint8_t(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f);
}

using Picture = DrawTarget2DImage::Picture;

// A compiled texture, uncompressed or block-compressed: its full-size level,
// which the file holds last, decoded in memory.
std::shared_ptr<Picture> ReadTexture(HolvarAssetAccessor& accessor, const CXString& name)
{
    CXAutoReference<CXStreamHolvarAsset> stream;
    Zel::MemoryBuffer memory;
    if (!accessor.OpenAssetFileForReading(stream, name, 0) || !stream || !memory.LoadFromStream(*stream))
        return nullptr;
    // Without a buffer there is no range to copy, so the file counts as unreadable.
    if (!memory.Base())
        return nullptr;
    const std::vector<uint8_t> t(memory.Base(), memory.Base() + memory.Size());
    auto picture = std::make_shared<Picture>();
    uint32_t width = 0, height = 0;
    if (!texturefile::DecodeFullLevel(t, width, height, picture->texels))
        return nullptr;
    picture->width = int32_t(width);
    picture->height = int32_t(height);
    return picture;
}

std::shared_ptr<Picture> DecodePicture(HolvarTextureResource& resource)
{
    const std::unique_ptr<Zel::Bitmap> bitmap = resource.DecodeSourceImage();
    // RowToARGB gives the function that converts one row; a bitmap that has none cannot become
    // texels and is treated as unreadable.
    if (!bitmap || bitmap->Width() <= 0 || bitmap->Height() <= 0 || !bitmap->RowToARGB())
        return nullptr;
    auto picture = std::make_shared<Picture>();
    picture->width = bitmap->Width();
    picture->height = bitmap->Height();
    picture->texels.resize(size_t(picture->width) * size_t(picture->height));
    // Rows are converted one at a time through Row(y), so the source's own row layout does not
    // matter while the texels end up packed at exactly width per row.
    for (int32_t y = 0; y < picture->height; ++y)
        bitmap->RowToARGB()(&picture->texels[size_t(y) * size_t(picture->width)], bitmap->Row(y), picture->width);
    return picture;
}

// The kept pictures, newest first; each holds its accessor so that no
// other accessor takes its address while it is kept.
struct KeptPicture
{
    CXAutoReference<HolvarAssetAccessor> accessor;
    std::string name;
    std::shared_ptr<const Picture> picture;
};
// Never destroyed: kept accessors released at the process's exit would reach
// the stream tables after those had gone.
std::mutex& g_pictureLock = *new std::mutex;
std::list<KeptPicture>& g_pictures = *new std::list<KeptPicture>;

} // namespace

// Looks the file up by accessor address and name, and decodes it on a miss. A null result means
// either no accessor or name, or a file that could not be read. The returned pointer shares
// ownership, so a picture in use survives its removal from the list.
std::shared_ptr<const DrawTarget2DImage::Picture> DrawTarget2DImage::PictureOf(HolvarTextureResource& resource)
{
    HolvarAssetAccessor* accessor = resource.GetAccessor();
    const CXString file = resource.GetFileName();
    if (!accessor || file.IsEmpty())
        return nullptr;
    const std::string name = file.Text();
    {
        std::lock_guard<std::mutex> hold(g_pictureLock);
        for (auto it = g_pictures.begin(); it != g_pictures.end(); ++it)
            if (it->accessor.Get() == accessor && it->name == name) {
                // Splicing moves the node itself, so the iterator stays valid for the return
                // below, and the list stays ordered by latest use.
                g_pictures.splice(g_pictures.begin(), g_pictures, it);
                return it->picture;
            }
    }
    // Read outside the lock; a file that cannot be read is kept as nothing, so it is not read each frame.
    std::shared_ptr<const Picture> picture =
        resource.IsSourceImage() ? DecodePicture(resource) : ReadTexture(*accessor, file);
    std::lock_guard<std::mutex> hold(g_pictureLock);
    g_pictures.push_front(KeptPicture{CXAutoReference<HolvarAssetAccessor>::Share(accessor), name, picture});
    // New entries go in at the front, so with 128 kept the next one pushes out the entry unused
    // for longest.
    while (g_pictures.size() > kPictureCache)
        g_pictures.pop_back();
    return picture;
}

void DrawTarget2DImage::ForgetPictures()
{
    // Declared before the lock guard, so it is destroyed after the guard: the pictures and
    // accessors are released once the mutex is free again.
    std::list<KeptPicture> gone;
    std::lock_guard<std::mutex> hold(g_pictureLock);
    gone.swap(g_pictures);
}

// Drops the previous binding first, so a failed bind leaves no picture behind and reports a size
// of 0 x 0. A resource that is not loaded yet fails in the same way, and callers are expected to
// skip their quads on false.
bool DrawTarget2DImage::BindSkin(TextureGroup& group, int32_t slot, int32_t* width, int32_t* height)
{
    m_skin.reset();
    HolvarTextureResource* resource = group.GetEntry(slot, false).GetTextureResource();
    if (resource && resource->IsLoaded())
        m_skin = PictureOf(*resource);
    if (width)
        *width = m_skin ? m_skin->width : 0;
    if (height)
        *height = m_skin ? m_skin->height : 0;
    return m_skin != nullptr;
}

void DrawTarget2DImage::ResetSkin(TextureGroup&)
{
    m_skin.reset();
}

bool DrawTarget2DImage::BindPicture(const uint32_t* texels, int32_t width, int32_t height)
{
    // BindPicture and BindSkin share m_skin, so binding one replaces the other.
    m_skin.reset();
    constexpr int32_t kMaxSide = 8192;
    if (!texels || width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)
        return false;
    auto picture = std::make_shared<Picture>();
    picture->width = width;
    picture->height = height;
    // The side limit keeps this copy to at most 8192 * 8192 * 4 bytes, which is 256 MiB.
    picture->texels.assign(texels, texels + size_t(width) * size_t(height));
    m_skin = std::move(picture);
    return true;
}

void DrawTarget2DImage::ResetPicture()
{
    m_skin.reset();
}

// A null buffer or a non-positive side makes both sizes zero, which is why DrawIndexed needs to
// test m_width alone.
DrawTarget2DImage::DrawTarget2DImage(uint8_t* rgb, int32_t width, int32_t height)
    : m_rgb(rgb), m_width(rgb && width > 0 && height > 0 ? width : 0),
      m_height(rgb && width > 0 && height > 0 ? height : 0)
{
}

// Sets a flag and nothing else; FillTriangle fetches the atlas pixels anew for each triangle it
// samples them for.
void DrawTarget2DImage::BindAtlas(const char*) { m_atlasBound = true; }

void DrawTarget2DImage::UnbindAtlas() { m_atlasBound = false; }

void DrawTarget2DImage::DrawIndexed(const E2::VertexDecl*, const UIVertex* vertices, uint32_t vertexCount,
                                    const uint16_t* indices, uint32_t indexCount)
{
    if (!vertices || !indices || m_width == 0)
        return;
    // One or two indices left over at the end are ignored: a count of 7 draws the triangles at 0
    // and 3 and stops.
    for (uint32_t i = 0; i + 2 < indexCount; i += 3) {
        // An index past the vertices given names nothing: that triangle is left out.
        if (indices[i] >= vertexCount || indices[i + 1] >= vertexCount || indices[i + 2] >= vertexCount)
            continue;
        FillTriangle(vertices[indices[i]], vertices[indices[i + 1]], vertices[indices[i + 2]]);
    }
}

void DrawTarget2DImage::FillTriangle(const UIVertex& a0, const UIVertex& b0, const UIVertex& c0)
{
    const UIVertex* a = &a0;
    const UIVertex* b = &b0;
    const UIVertex* c = &c0;
    float area = Edge(a->x, a->y, b->x, b->y, c->x, c->y);
    // A zero area has no inside and would make the division by area below meaningless.
    if (!std::isfinite(area) || area == 0.0f)
        return;
    // Exchanging two corners reverses the winding. From here on the area is positive, so inside
    // points have three non-negative weights and OwnsBoundary applies.
    if (area < 0.0f) {
        std::swap(b, c);
        area = -area;
    }
    const float minX = std::min({a->x, b->x, c->x}), maxX = std::max({a->x, b->x, c->x});
    const float minY = std::min({a->y, b->y, c->y}), maxY = std::max({a->y, b->y, c->y});
    // Pixels whose centres may lie inside, within the picture.
    const int32_t x0 = std::max<int32_t>(0, int32_t(std::ceil(std::max(minX - 0.5f, -1.0f))));
    const int32_t y0 = std::max<int32_t>(0, int32_t(std::ceil(std::max(minY - 0.5f, -1.0f))));
    // A span from 10 to 20 starts at ceil(9.5) = 10 and ends at floor(19.5) = 19, the pixels whose
    // centres lie between the two.
    const int32_t x1 = int32_t(std::min<float>(float(m_width - 1), std::floor(maxX - 0.5f)));
    const int32_t y1 = int32_t(std::min<float>(float(m_height - 1), std::floor(maxY - 0.5f)));
    if (x0 > x1 || y0 > y1)
        return;
    // Counts triangles whose pixel range is not empty, even if no centre then turns out to be
    // inside.
    ++m_triangles;

    // Read after the possible exchange of b and c, so each colour stays with its own corner.
    const Channels ca = VertexColour(a->colour), cb = VertexColour(b->colour), cc = VertexColour(c->colour);
    const bool ownsBC = OwnsBoundary(b->x, b->y, c->x, c->y);
    const bool ownsCA = OwnsBoundary(c->x, c->y, a->x, a->y);
    const bool ownsAB = OwnsBoundary(a->x, a->y, b->x, b->y);
    // The texture read: a bound skin's picture, else the atlas while bound.
    const std::vector<uint32_t>* atlas = nullptr;
    int32_t texWidth = TTFontTexture::kSize, texHeight = TTFontTexture::kSize;
    if (m_skin) {
        atlas = &m_skin->texels;
        texWidth = m_skin->width;
        texHeight = m_skin->height;
    } else if (m_atlasBound) {
        const std::vector<uint32_t>& pixels = TTFontTexture::Get().GetPixels();
        // The texel index below relies on a full kSize x kSize atlas; with another size the
        // triangle is drawn in its vertex colours.
        if (pixels.size() == size_t(TTFontTexture::kSize) * size_t(TTFontTexture::kSize))
            atlas = &pixels;
    }
    const float inverse = 1.0f / area;
    for (int32_t y = y0; y <= y1; ++y) {
        const float py = float(y) + 0.5f;
        uint8_t* row = m_rgb + size_t(y) * size_t(m_width) * 3;
        for (int32_t x = x0; x <= x1; ++x) {
            const float px = float(x) + 0.5f;
            // Each weight is measured against the edge opposite its corner. The three add up to
            // the area, so multiplying by its inverse gives shares that add up to 1.
            const float wa = Edge(b->x, b->y, c->x, c->y, px, py);
            const float wb = Edge(c->x, c->y, a->x, a->y, px, py);
            const float wc = Edge(a->x, a->y, b->x, b->y, px, py);
            if (wa < 0.0f || wb < 0.0f || wc < 0.0f)
                continue;
            // A centre exactly on an edge shared by two triangles is drawn by one of them. Drawn
            // by both, a translucent quad would show its diagonal.
            if ((wa == 0.0f && !ownsBC) || (wb == 0.0f && !ownsCA) || (wc == 0.0f && !ownsAB))
                continue;
            const float la = wa * inverse, lb = wb * inverse, lc = wc * inverse;
            float r = la * ca.r + lb * cb.r + lc * cc.r;
            float g = la * ca.g + lb * cb.g + lc * cc.g;
            float bl = la * ca.b + lb * cb.b + lc * cc.b;
            float alpha = la * ca.a + lb * cb.a + lc * cc.a;
            if (atlas) {
                const float u = la * a->u + lb * b->u + lc * c->u;
                const float v = la * a->v + lb * b->v + lc * c->v;
                // std::clamp lets a NaN through, and converting that to an integer is undefined,
                // so non-finite coordinates read texel 0.
                const float fu = std::isfinite(u) ? std::clamp(u, 0.0f, 1.0f) : 0.0f;
                const float fv = std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f;
                // At a width of 256, u = 0.5 reads column 128, and u = 1.0 would give 256, which
                // the clamp brings back to 255.
                const int32_t tu = std::clamp(int32_t(std::floor(fu * float(texWidth))), 0, texWidth - 1);
                const int32_t tv = std::clamp(int32_t(std::floor(fv * float(texHeight))), 0, texHeight - 1);
                const uint32_t texel = (*atlas)[size_t(tv) * size_t(texWidth) + size_t(tu)];
                // Texels hold red in bits 16-23 and blue in bits 0-7, the reverse of the vertex
                // colour.
                r *= float((texel >> 16) & 0xFF) / 255.0f;
                g *= float((texel >> 8) & 0xFF) / 255.0f;
                bl *= float(texel & 0xFF) / 255.0f;
                alpha *= float(texel >> 24) / 255.0f;
            }
            if (alpha <= 0.0f)
                continue;
            // Rounding in the interpolation can lift alpha slightly above 1, which would make keep
            // negative.
            alpha = std::min(alpha, 1.0f);
            uint8_t* pixel = row + size_t(x) * 3;
            const float keep = 1.0f - alpha;
            // White at alpha 0.5 over black gives 1 * 0.5 + 0 * 0.5 = 0.5, stored as 128.
            pixel[0] = ToByte(r * alpha + float(pixel[0]) / 255.0f * keep);
            pixel[1] = ToByte(g * alpha + float(pixel[1]) / 255.0f * keep);
            pixel[2] = ToByte(bl * alpha + float(pixel[2]) / 255.0f * keep);
            ++m_pixels;
        }
    }
}
