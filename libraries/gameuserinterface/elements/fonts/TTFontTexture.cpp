#include "fonts/TTFontTexture.h"

#include "draw/DrawTarget2D.h"

#include <algorithm>
#include <cstring>

namespace {
// One texel between cells, so filtering never bleeds a neighbour in.
constexpr int32_t kPadding = 1;
}

TTFontTexture& TTFontTexture::Get()
{
    static TTFontTexture atlas;
    return atlas;
}

bool TTFontTexture::Place(int32_t width, int32_t height, int32_t& x, int32_t& y)
{
    if (width <= 0 || height <= 0 || width + kPadding > kSize || height + kPadding > kSize)
        return false;
    if (m_shelfX + width + kPadding > kSize) {
        m_shelfY += m_shelfHeight;
        m_shelfX = 0;
        m_shelfHeight = 0;
    }
    if (m_shelfY + height + kPadding > kSize)
        return false;
    x = m_shelfX;
    y = m_shelfY;
    m_shelfX += width + kPadding;
    m_shelfHeight = std::max(m_shelfHeight, height + kPadding);
    return true;
}

bool TTFontTexture::Add(uint32_t key, int32_t width, int32_t height, const uint32_t* pixels)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    if (!pixels || m_cells.count(key))
        return false;
    int32_t x = 0;
    int32_t y = 0;
    if (!Place(width, height, x, y))
        return false;
    if (m_pixels.empty())
        m_pixels.assign(size_t(kSize) * size_t(kSize), 0u);
    for (int32_t row = 0; row < height; ++row)
        std::memcpy(&m_pixels[size_t(y + row) * kSize + size_t(x)], pixels + size_t(row) * size_t(width),
                    size_t(width) * sizeof(uint32_t));
    m_cells[key] = Cell{x, y, width, height, false};
    m_changed = true;
    return true;
}

bool TTFontTexture::Find(uint32_t key, float& u, float& v, float& width, float& height)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    auto it = m_cells.find(key);
    if (it == m_cells.end()) {
        u = v = width = height = 0.0f;
        return false;
    }
    it->second.used = true;
    const float scale = 1.0f / float(kSize);
    u = float(it->second.x) * scale;
    v = float(it->second.y) * scale;
    width = float(it->second.width) * scale;
    height = float(it->second.height) * scale;
    return true;
}

bool TTFontTexture::Bind(DrawTarget2D* target, const char* label)
{
    if (!target)
        return false;
    m_lock.lock();
    if (m_bound && m_bound != target) {
        // Another target still holds the atlas on this thread: take it over.
        m_bound->UnbindAtlas();
    }
    m_bound = target;
    ++m_bindLocks;
    target->BindAtlas(label ? label : "");
    return true;
}

void TTFontTexture::Unbind(DrawTarget2D* target)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    if (!target || m_bound != target)
        return;
    for (auto& cell : m_cells)
        cell.second.used = false;
    target->UnbindAtlas();
    m_bound = nullptr;
    for (; m_bindLocks > 0; --m_bindLocks)
        m_lock.unlock();
}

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

bool TTFontTexture::WasUsedThisFrame(uint32_t key) const
{
    std::lock_guard<std::recursive_mutex> hold(const_cast<std::recursive_mutex&>(m_lock));
    auto it = m_cells.find(key);
    return it != m_cells.end() && it->second.used;
}

void TTFontTexture::Reset()
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    m_cells.clear();
    m_pixels.clear();
    m_shelfX = m_shelfY = m_shelfHeight = 0;
    m_changed = true;
}
