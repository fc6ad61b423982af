#pragma once

#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <vector>

class DrawTarget2D;

// The interface's one glyph atlas: a 1024 x 1024 texture cut into cells, each
// stored under a 32-bit key (glyphs: the code point with the font's id above
// it; 0xFFFFFFFF is the white cell of untextured drawing). Cells are packed in
// shelves and stay until Reset; coordinates are in atlas units (texels / 1024).
//
// Lock order: the atlas lock is the only lock here. It is re-entrant for the
// holding thread; Bind keeps it held until the matching Unbind, so a thread
// that rasterises glyphs waits while another draws with the atlas bound.
// TTFont's own cache lock may be taken while the atlas lock is held, never the
// other way round.
class TTFontTexture
{
public:
    static constexpr int32_t kSize = 1024;
    static constexpr uint32_t kWhiteCellKey = 0xFFFFFFFFu;

    static TTFontTexture& Get();

    void Lock() { m_lock.lock(); }
    void Unlock() { m_lock.unlock(); }
    // BasicLockable, for std::lock_guard.
    void lock() { m_lock.lock(); }
    void unlock() { m_lock.unlock(); }

    // Places a width x height image (32-bit pixels, rows top down, alpha in the
    // top byte) as the key's cell; false when it fits nowhere or the key has a
    // cell already.
    bool Add(uint32_t key, int32_t width, int32_t height, const uint32_t* pixels);
    // The key's cell origin and size in atlas units, marked used this frame;
    // false and zeros without a cell.
    bool Find(uint32_t key, float& u, float& v, float& width, float& height);

    // Takes the atlas lock and puts the atlas into slot 0 of the target. False
    // (lock released) for a null target.
    bool Bind(DrawTarget2D* target, const char* label);
    // When bound to this target: clears the used marks, takes the atlas out of
    // the target's slot and releases every lock Bind kept. Otherwise nothing.
    void Unbind(DrawTarget2D* target);
    DrawTarget2D* GetBoundTarget() const { return m_bound; }

    // For the renderer's upload: the pixels (kSize x kSize, same layout as Add)
    // and whether cells were added since the last call.
    const std::vector<uint32_t>& GetPixels() const { return m_pixels; }
    bool TakeChanged();

    uint32_t GetCellCount() const;
    bool WasUsedThisFrame(uint32_t key) const;
    // Empties the atlas (every cell goes; glyphs are rasterised again on demand).
    void Reset();

private:
    struct Cell
    {
        int32_t x, y, width, height;
        bool used;
    };

    TTFontTexture() = default;
    bool Place(int32_t width, int32_t height, int32_t& x, int32_t& y);

    std::recursive_mutex m_lock;
    std::unordered_map<uint32_t, Cell> m_cells;
    std::vector<uint32_t> m_pixels;
    bool m_changed = false;
    // Shelf packing: the current shelf's top, height and fill from the left.
    int32_t m_shelfY = 0;
    int32_t m_shelfHeight = 0;
    int32_t m_shelfX = 0;
    DrawTarget2D* m_bound = nullptr;
    uint32_t m_bindLocks = 0;
};
