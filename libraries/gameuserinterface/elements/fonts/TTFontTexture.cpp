/*
 * Packs small images into one shared pixel buffer and answers key lookups with their place in it.
 * Insert and Add both end in Store, which has Place reserve a spot, copies the pixels and records
 * a Cell. Lookup marks what it returns as used, and that mark stops Store from emptying a full
 * buffer until Unbind clears it. Bind leaves the mutex locked on purpose and counts its locks, so
 * Bind and Unbind must run on the same thread.
 */
#include "fonts/TTFontTexture.h"

#include "draw/DrawTarget2D.h"
#include "image/ZelBitmap.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr int32_t kBorder = 1;
}

TTFontTexture& TTFontTexture::Get()
{
    static TTFontTexture texture;
    return texture;
}

// Reserves room for the image plus its border and returns the outer corner, border included. On
// failure the packing state stays as it was. With 10 x 12 images (12 x 14 bordered), 85 fit across
// the first row and the 86th starts a new row at y = 14.
bool TTFontTexture::Place(int32_t width, int32_t height, int32_t& x, int32_t& y)
{
    const int32_t w = width + 2 * kBorder;
    const int32_t h = height + 2 * kBorder;
    if (height <= kShortImageHeight) {
        const int32_t limit = m_bottom.edge - m_bottom.height;
        // The current row may still grow taller because nothing lies beyond it yet, but it must
        // not cross into the bottom area.
        if (m_top.fill + w <= kSize && m_top.edge + std::max(m_top.height, h) <= limit) {
            x = m_top.fill;
            y = m_top.edge;
            m_top.fill += w;
            m_top.height = std::max(m_top.height, h);
            return true;
        }
        const int32_t next = m_top.edge + m_top.height;
        if (w > kSize || next + h > limit)
            return false;
        // Starting a new row gives up the width left in the old one, as only the current row is
        // remembered.
        m_top = Rows{next, h, w};
        x = 0;
        y = next;
        return true;
    }
    const int32_t limit = m_top.edge + m_top.height;
    if (m_bottom.fill + w <= kSize && m_bottom.edge - std::max(m_bottom.height, h) >= limit) {
        x = m_bottom.fill;
        // Bottom rows share their lower edge, so the first 40-high image (42 bordered) lands at y
        // = 1024 - 42 = 982.
        y = m_bottom.edge - h;
        m_bottom.fill += w;
        m_bottom.height = std::max(m_bottom.height, h);
        return true;
    }
    const int32_t next = m_bottom.edge - m_bottom.height;
    if (w > kSize || next - h < limit)
        return false;
    m_bottom = Rows{next, h, w};
    x = 0;
    y = next - h;
    return true;
}

// Drops every key, so callers must store their images again. It leaves m_used alone: Store gets
// here only when it is false, and Reset clears it itself.
void TTFontTexture::Empty()
{
    m_cells.clear();
    m_top = Rows{};
    m_bottom = Rows{kSize, 0, 0};
    std::fill(m_pixels.begin(), m_pixels.end(), 0u);
    m_changed = true;
}

bool TTFontTexture::Store(uint64_t key, int32_t width, int32_t height, const uint8_t* rows, int32_t pitch)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    if (!rows || width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide)
        return false;
    if (m_cells.count(key))
        return false;
    int32_t x = 0;
    int32_t y = 0;
    if (!Place(width, height, x, y)) {
        // Entries used since the last unbind may be queued for drawing.
        if (m_used)
            return false;
        Empty();
        // An image within kMaxImageSide fits an empty texture, since 1022 + 2 = 1024.
        if (!Place(width, height, x, y))
            return false;
    }
    // Allocated on the first successful placement; HasTexture and Bind take a non-empty vector to
    // mean that the texture exists.
    if (m_pixels.empty())
        m_pixels.assign(size_t(kSize) * size_t(kSize), 0u);
    const int32_t w = width + 2 * kBorder;
    const int32_t h = height + 2 * kBorder;
    for (int32_t row = 0; row < h; ++row) {
        // Clamping repeats the edge rows into the border: a height of 3 reads source rows 0, 0, 1,
        // 2, 2.
        const int32_t sy = std::clamp(row - kBorder, 0, height - 1);
        const uint8_t* source = rows + size_t(sy) * size_t(pitch);
        uint32_t* out = &m_pixels[size_t(y + row) * kSize + size_t(x)];
        for (int32_t column = 0; column < w; ++column) {
            const int32_t sx = std::clamp(column - kBorder, 0, width - 1);
            std::memcpy(&out[column], source + size_t(sx) * 4u, 4u);
        }
    }
    // The cell leaves the border out: a 10 x 12 image placed at (0, 0) is recorded as (1, 1) to
    // (11, 13).
    m_cells[key] = Cell{x + kBorder, y + kBorder, x + kBorder + width, y + kBorder + height, false};
    m_changed = true;
    return true;
}

bool TTFontTexture::Insert(uint64_t key, const Zel::Bitmap& bitmap)
{
    if (bitmap.BytesPerPixel() != 4 || !bitmap.Pixels())
        return false;
    return Store(key, bitmap.Width(), bitmap.Height(), bitmap.Pixels(), bitmap.Pitch());
}

bool TTFontTexture::Add(uint64_t key, int32_t width, int32_t height, const uint32_t* pixels)
{
    return Store(key, width, height, reinterpret_cast<const uint8_t*>(pixels), width * 4);
}

bool TTFontTexture::Lookup(uint64_t key, float origin[2], float size[2])
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    auto it = m_cells.find(key);
    if (it == m_cells.end()) {
        origin[0] = origin[1] = size[0] = size[1] = 0.0f;
        return false;
    }
    it->second.used = true;
    m_used = true;
    const float scale = 1.0f / float(kSize);
    const Cell& c = it->second;
    origin[0] = float(c.x0) * scale;
    origin[1] = float(c.y0) * scale;
    size[0] = float(c.x1 - c.x0) * scale;
    size[1] = float(c.y1 - c.y0) * scale;
    return true;
}

bool TTFontTexture::Find(uint64_t key, float& u, float& v, float& width, float& height)
{
    float origin[2];
    float size[2];
    const bool hit = Lookup(key, origin, size);
    u = origin[0];
    v = origin[1];
    width = size[0];
    height = size[1];
    return hit;
}

// The packing position does not move back, so storing the key again takes fresh room.
bool TTFontTexture::Remove(uint64_t key)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    return m_cells.erase(key) != 0;
}

bool TTFontTexture::Bind(DrawTarget2D* target, const char* label)
{
    if (!target)
        return false;
    // Locked without a guard because a successful return must keep the mutex.
    m_lock.lock();
    if (m_pixels.empty()) {
        m_lock.unlock();
        return false;
    }
    if (m_bound && m_bound != target) {
        // Another target still holds the texture on this thread: take it over.
        m_bound->UnbindAtlas();
    }
    m_bound = target;
    // Each Bind adds a lock, including a repeated one or a takeover; the count lets one Unbind
    // release them all.
    ++m_bindLocks;
    target->BindAtlas(label ? label : "");
    return true;
}

void TTFontTexture::Unbind(DrawTarget2D* target)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    // A target that lost the texture to another one stops here and cannot release the new holder's
    // locks.
    if (!target || m_bound != target)
        return;
    for (auto& cell : m_cells)
        cell.second.used = false;
    m_used = false;
    target->UnbindAtlas();
    m_bound = nullptr;
    // The guard above holds one more lock, so the mutex is not free until this method returns.
    for (; m_bindLocks > 0; --m_bindLocks)
        m_lock.unlock();
}

// Reading clears the flag, so a second consumer would miss the change.
bool TTFontTexture::TakeChanged()
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    const bool changed = m_changed;
    m_changed = false;
    return changed;
}

uint32_t TTFontTexture::GetCellCount() const
{
    std::lock_guard<std::recursive_mutex> hold(const_cast<std::recursive_mutex&>(m_lock));
    return uint32_t(m_cells.size());
}

bool TTFontTexture::HasTexture() const
{
    std::lock_guard<std::recursive_mutex> hold(const_cast<std::recursive_mutex&>(m_lock));
    return !m_pixels.empty();
}

bool TTFontTexture::WasUsedThisFrame(uint64_t key) const
{
    std::lock_guard<std::recursive_mutex> hold(const_cast<std::recursive_mutex&>(m_lock));
    auto it = m_cells.find(key);
    return it != m_cells.end() && it->second.used;
}

bool TTFontTexture::WasUsedSinceUnbind() const
{
    std::lock_guard<std::recursive_mutex> hold(const_cast<std::recursive_mutex&>(m_lock));
    return m_used;
}

void TTFontTexture::Reset()
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    Empty();
    m_pixels.clear();
    // clear() alone keeps the capacity; this asks for the memory back.
    m_pixels.shrink_to_fit();
    m_used = false;
}
