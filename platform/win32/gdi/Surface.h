#pragma once
// A 32-bit pixel surface: BGRA in memory, so a pixel read as uint32_t is
// 0xAARRGGBB. Rows run top-down or, as in a bottom-up DIB, from the last row
// of memory upwards; Row(0) is always the top row.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

namespace win32 {

// Pixel memory starting on a 64-byte line, so that rows of whole lines are
// copied and blended without loads that straddle two lines.
template <class T>
struct LineAlignedAllocator
{
    using value_type = T;
    static constexpr std::align_val_t kAlignment{64};
    LineAlignedAllocator() = default;
    template <class U>
    LineAlignedAllocator(const LineAlignedAllocator<U>&) noexcept
    {
    }
    T* allocate(size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), kAlignment)); }
    void deallocate(T* p, size_t) noexcept { ::operator delete(p, kAlignment); }
    template <class U>
    bool operator==(const LineAlignedAllocator<U>&) const noexcept
    {
        return true;
    }
};

class Surface
{
public:
    static constexpr int kMaxSide = 32767;
    static constexpr size_t kMaxBytes = size_t(1) << 30;

    // True when a surface of this size may be made.
    static bool SizeAllowed(int width, int height);
    // Zeroed pixels; null for a refused size.
    static std::shared_ptr<Surface> Create(int width, int height, bool bottomUp = false);

    int width() const { return width_; }
    int height() const { return height_; }
    bool bottomUp() const { return bottomUp_; }
    // Bytes from one row of memory to the next.
    size_t stride() const { return size_t(width_) * 4; }
    // The start of the pixel memory (the bottom row of a bottom-up surface).
    uint8_t* bits() { return reinterpret_cast<uint8_t*>(pixels_.data()); }
    const uint8_t* bits() const { return reinterpret_cast<const uint8_t*>(pixels_.data()); }

    uint32_t* Row(int y) { return pixels_.data() + size_t(bottomUp_ ? height_ - 1 - y : y) * size_t(width_); }
    const uint32_t* Row(int y) const
    {
        return pixels_.data() + size_t(bottomUp_ ? height_ - 1 - y : y) * size_t(width_);
    }
    uint32_t Pixel(int x, int y) const { return Row(y)[x]; }
    bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }

    // A new size, keeping what fits of the old pixels at the top left; false
    // for a refused size (the surface is unchanged then).
    bool Resize(int width, int height);

private:
    Surface(int width, int height, bool bottomUp);

    int width_;
    int height_;
    bool bottomUp_;
    std::vector<uint32_t, LineAlignedAllocator<uint32_t>> pixels_;
};

} // namespace win32
