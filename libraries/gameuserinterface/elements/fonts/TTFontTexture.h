#pragma once

#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <vector>

class DrawTarget2D;

namespace Zel {
class Bitmap;
}

// The one process-wide glyph texture that every font and every other text
// image shares: a 1024 x 1024 texture of 32-bit pixels (0xAARRGGBB words, rows
// top down) and a map from a 64-bit key to the texel rectangle of the stored
// image. Key spaces: a font glyph is (font id << 32) | code point (see
// TTFont::MakeGlyphKey); shared images take TTFont::NewSharedGlyphKey (bit 63
// set); kWhiteCellKey is the draw context's white patch. Coordinates handed
// out are texture units (texels / 1024).
//
// Images keep a one-texel border copied from their edges so filtering never
// pulls in a neighbour. Images up to kShortImageHeight high are packed in rows
// from the top, taller ones in rows from the bottom. When nothing fits, the
// whole texture is emptied and the image stored in the empty texture -- unless
// an entry was looked up since the last Unbind: its texels may still be
// queued for drawing, so the insert is refused and the caller flushes first.
//
// Lock order: the texture's one re-entrant mutex is the outermost lock of text
// drawing; a font's own mutex is taken inside it, never the other way round.
// Bind keeps the mutex held until the matching Unbind, so no other thread can
// look up, insert or empty the texture while quads that name it are queued.
class TTFontTexture
{
public:
    static constexpr int32_t kSize = 1024;
    // The longest side an image may have: the border takes one texel each side.
    static constexpr int32_t kMaxImageSide = kSize - 2;
    static constexpr int32_t kShortImageHeight = 32;
    static constexpr uint64_t kWhiteCellKey = 0xFFFFFFFFu;

    static TTFontTexture& Get();

    void Lock() { m_lock.lock(); }
    void Unlock() { m_lock.unlock(); }
    // BasicLockable, for std::lock_guard.
    void lock() { m_lock.lock(); }
    void unlock() { m_lock.unlock(); }

    // Stores a 32-bit bitmap (format ARGB32 or XRGB32) under the key. False,
    // with the texture unchanged, for an image without pixels, a side above
    // kMaxImageSide, a key that has an entry already, or a full texture whose
    // entries were used since the last Unbind.
    bool Insert(uint64_t key, const Zel::Bitmap& bitmap);
    // The same for width x height words of pixels.
    bool Add(uint64_t key, int32_t width, int32_t height, const uint32_t* pixels);
    // On a hit: the entry's origin and size in texture units, the entry and the
    // texture marked used; true. On a miss both pairs are zero; false.
    bool Lookup(uint64_t key, float origin[2], float size[2]);
    bool Find(uint64_t key, float& u, float& v, float& width, float& height);
    // Forgets one entry (its texels stay until the texture is emptied).
    bool Remove(uint64_t key);

    // Takes the mutex and puts the texture into slot 0 of the target; the
    // mutex then stays held until Unbind. False, mutex released, for a null
    // target or before any image has been stored.
    bool Bind(DrawTarget2D* target, const char* label);
    // When bound to this target: clears every used mark, takes the texture out
    // of the target's slot and releases the mutex Bind kept. Otherwise nothing.
    void Unbind(DrawTarget2D* target);
    DrawTarget2D* GetBoundTarget() const { return m_bound; }

    // For the renderer's upload: the pixels (kSize x kSize; empty before the
    // first insert) and whether they changed since the last call.
    const std::vector<uint32_t>& GetPixels() const { return m_pixels; }
    bool TakeChanged();

    uint32_t GetCellCount() const;
    bool HasTexture() const;
    bool WasUsedThisFrame(uint64_t key) const;
    bool WasUsedSinceUnbind() const;
    // Empties the texture and releases its pixels (every entry goes).
    void Reset();

private:
    struct Cell
    {
        int32_t x0, y0, x1, y1;
        bool used;
    };
    // A packing area: rows from the top (down) or from the bottom (up).
    struct Rows
    {
        int32_t edge = 0;   // top of the current top row / bottom of the current bottom row
        int32_t height = 0; // height of the current row, border included
        int32_t fill = 0;   // used width of the current row
    };

    TTFontTexture() = default;
    bool Place(int32_t width, int32_t height, int32_t& x, int32_t& y);
    void Empty();
    bool Store(uint64_t key, int32_t width, int32_t height, const uint8_t* rows, int32_t pitch);

    std::recursive_mutex m_lock;
    std::unordered_map<uint64_t, Cell> m_cells;
    std::vector<uint32_t> m_pixels;
    bool m_changed = false;
    bool m_used = false;
    Rows m_top;
    Rows m_bottom{kSize, 0, 0};
    DrawTarget2D* m_bound = nullptr;
    uint32_t m_bindLocks = 0;
};
