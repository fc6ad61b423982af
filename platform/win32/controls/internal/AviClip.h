#pragma once
// The frames of an AVI clip that the animation control plays: one video
// stream, uncompressed or RLE-8, 8, 24 or 32 bits. Everything is checked
// against the file's size and sane limits; a file that does not pass is
// refused whole.

#include <cstdint>
#include <string>
#include <vector>

namespace win32::controls {

class AviClip
{
public:
    // Sides above this, more frames, or larger files are refused.
    static constexpr int32_t kMaxSide = 4096;
    static constexpr uint32_t kMaxFrames = 10000;
    static constexpr uint64_t kMaxBytes = 64ull * 1024 * 1024;

    // False, with the reason, for a file that is not such a clip.
    bool Parse(const uint8_t* bytes, uint64_t size, std::string* reason);

    int32_t Width() const { return m_width; }
    int32_t Height() const { return m_height; }
    uint32_t FrameMicros() const { return m_frameMicros; }
    uint32_t FrameCount() const { return static_cast<uint32_t>(m_frames.size()); }
    // Top-down 0x00RRGGBB pixels of a frame.
    const std::vector<uint32_t>& Frame(uint32_t index) const { return m_frames[index]; }

private:
    bool DecodeFrame(const uint8_t* data, uint32_t size, bool rle, std::string* reason);

    int32_t m_width = 0;
    int32_t m_height = 0;
    uint32_t m_frameMicros = 0;
    uint16_t m_bits = 0;
    std::vector<uint32_t> m_palette;
    std::vector<uint8_t> m_indices; // the 8-bit canvas RLE frames paint over
    std::vector<std::vector<uint32_t>> m_frames;
    bool m_topDown = false;
};

} // namespace win32::controls
