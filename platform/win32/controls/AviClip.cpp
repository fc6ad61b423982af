#include "internal/AviClip.h"

#include <cstring>

// An AVI file is a RIFF tree of chunks: a four-character id, a 32-bit size
// (little-endian), the data, padded to an even size. LIST chunks hold a
// four-character type and more chunks. What is read:
//
// | chunk                | offset | size | meaning                               |
// |----------------------|--------|------|---------------------------------------|
// | "RIFF"               | 8      | 4    | "AVI "                                |
// | LIST "hdrl" / "avih" | 0      | 4    | microseconds per frame                |
// | LIST "strl" / "strh" | 0      | 4    | "vids" for the video stream           |
// | "strf" (bitmap info) | 4      | 4    | width (signed)                        |
// |                      | 8      | 4    | height (negative: rows from the top)  |
// |                      | 14     | 2    | bits per pixel: 8, 24 or 32           |
// |                      | 16     | 4    | compression: 0 none, 1 RLE-8 (8 bits) |
// |                      | 32     | 4    | colours used (0: all 256)             |
// |                      | 40     | 4n   | palette of blue, green, red, reserved |
// | LIST "movi" / "##db" or "##dc" | | | one frame each                        |

namespace win32::controls {

namespace {

constexpr uint32_t kAvihFrameMicros = 0;
constexpr uint32_t kStrfWidth = 4;
constexpr uint32_t kStrfHeight = 8;
constexpr uint32_t kStrfBits = 14;
constexpr uint32_t kStrfCompression = 16;
constexpr uint32_t kStrfColoursUsed = 32;
constexpr uint32_t kStrfHeaderSize = 40;
constexpr uint32_t kCompressionNone = 0;
constexpr uint32_t kCompressionRle8 = 1;
constexpr int kMaxDepth = 8;

uint32_t U32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

bool Is(const uint8_t* p, const char* id)
{
    return std::memcmp(p, id, 4) == 0;
}

struct Walker
{
    AviClip* clip;
    const uint8_t* base;
    bool haveFormat = false;
    bool video = false;
    uint32_t compression = 0;
};

} // namespace

bool AviClip::Parse(const uint8_t* bytes, uint64_t size, std::string* reason)
{
    *this = AviClip();
    if (!bytes || size < 12 || size > kMaxBytes || !Is(bytes, "RIFF") || !Is(bytes + 8, "AVI ")) {
        *reason = "not an AVI file";
        return false;
    }
    const uint64_t riffEnd = std::min<uint64_t>(size, 8ull + U32(bytes + 4));
    bool haveFormat = false;
    bool inVideo = false;
    uint32_t compression = 0;
    // An explicit stack of list ends: nesting is bounded, never recursive.
    uint64_t ends[kMaxDepth];
    int depth = 0;
    ends[depth] = riffEnd;
    uint64_t at = 12;
    while (true) {
        while (depth > 0 && at >= ends[depth]) {
            at = ends[depth];
            --depth;
        }
        if (at + 8 > ends[depth])
            break;
        const uint8_t* chunk = bytes + at;
        const uint64_t length = U32(chunk + 4);
        const uint64_t dataAt = at + 8;
        if (length > ends[depth] - dataAt) {
            *reason = "a chunk runs past its container";
            return false;
        }
        const uint64_t next = dataAt + length + (length & 1);
        if (Is(chunk, "LIST")) {
            if (length < 4) {
                *reason = "a list without a type";
                return false;
            }
            if (depth + 1 >= kMaxDepth) {
                *reason = "lists nest too deeply";
                return false;
            }
            if (Is(bytes + dataAt, "strl"))
                inVideo = false;
            ends[++depth] = dataAt + length;
            at = dataAt + 4;
            continue;
        }
        const uint8_t* data = bytes + dataAt;
        if (Is(chunk, "avih") && length >= 4) {
            m_frameMicros = U32(data + kAvihFrameMicros);
        } else if (Is(chunk, "strh") && length >= 4) {
            inVideo = Is(data, "vids") && !haveFormat;
        } else if (Is(chunk, "strf") && inVideo && !haveFormat) {
            if (length < kStrfHeaderSize) {
                *reason = "the video format is too short";
                return false;
            }
            const int32_t width = static_cast<int32_t>(U32(data + kStrfWidth));
            const int32_t height = static_cast<int32_t>(U32(data + kStrfHeight));
            uint16_t bits;
            std::memcpy(&bits, data + kStrfBits, 2);
            compression = U32(data + kStrfCompression);
            const uint32_t colours = U32(data + kStrfColoursUsed);
            if (width <= 0 || height == 0 || width > kMaxSide || height > kMaxSide || height < -kMaxSide) {
                *reason = "the frame's sides are refused";
                return false;
            }
            if (!((bits == 8 && (compression == kCompressionNone || compression == kCompressionRle8)) ||
                  ((bits == 24 || bits == 32) && compression == kCompressionNone))) {
                *reason = "only uncompressed and RLE-8 frames are played";
                return false;
            }
            if (height < 0 && compression == kCompressionRle8) {
                *reason = "RLE-8 frames are bottom-up";
                return false;
            }
            m_width = width;
            m_height = height < 0 ? -height : height;
            m_bits = bits;
            if (bits == 8) {
                const uint32_t count = colours == 0 ? 256 : colours;
                if (count > 256 || kStrfHeaderSize + 4ull * count > length) {
                    *reason = "the palette does not fit the format";
                    return false;
                }
                m_palette.assign(256, 0);
                for (uint32_t i = 0; i < count; ++i) {
                    const uint8_t* q = data + kStrfHeaderSize + 4 * i;
                    m_palette[i] = static_cast<uint32_t>(q[2]) << 16 | static_cast<uint32_t>(q[1]) << 8 | q[0];
                }
                m_indices.assign(static_cast<size_t>(m_width) * static_cast<size_t>(m_height), 0);
            }
            // Top-down rows are flagged by a negative height.
            m_topDown = height < 0;
            haveFormat = true;
        } else if (haveFormat && length > 0 && chunk[2] == 'd' && (chunk[3] == 'b' || chunk[3] == 'c')) {
            if (m_frames.size() >= kMaxFrames) {
                *reason = "too many frames";
                return false;
            }
            if (!DecodeFrame(data, static_cast<uint32_t>(length), compression == kCompressionRle8, reason))
                return false;
        }
        at = next;
    }
    if (!haveFormat || m_frames.empty()) {
        *reason = haveFormat ? "the clip has no frames" : "the clip has no video stream";
        return false;
    }
    return true;
}

bool AviClip::DecodeFrame(const uint8_t* data, uint32_t size, bool rle, std::string* reason)
{
    const size_t w = static_cast<size_t>(m_width);
    const size_t h = static_cast<size_t>(m_height);
    std::vector<uint32_t> frame(w * h, 0);
    if (rle) {
        // Runs paint over the previous frame; rows run bottom-up.
        size_t x = 0;
        size_t row = 0;
        uint32_t i = 0;
        while (i + 1 < size) {
            const uint8_t count = data[i];
            const uint8_t value = data[i + 1];
            i += 2;
            if (count > 0) {
                for (uint8_t k = 0; k < count && x < w && row < h; ++k)
                    m_indices[row * w + x++] = value;
                continue;
            }
            if (value == 0) {
                x = 0;
                ++row;
            } else if (value == 1) {
                break;
            } else if (value == 2) {
                if (i + 1 >= size) {
                    *reason = "an RLE-8 move is cut off";
                    return false;
                }
                x += data[i];
                row += data[i + 1];
                i += 2;
            } else {
                if (i + value > size) {
                    *reason = "an RLE-8 run is cut off";
                    return false;
                }
                for (uint8_t k = 0; k < value; ++k) {
                    if (x < w && row < h)
                        m_indices[row * w + x] = data[i + k];
                    ++x;
                }
                i += value + (value & 1);
            }
        }
        for (size_t y = 0; y < h; ++y) {
            for (size_t c = 0; c < w; ++c)
                frame[(h - 1 - y) * w + c] = m_palette[m_indices[y * w + c]];
        }
        m_frames.push_back(std::move(frame));
        return true;
    }
    const size_t rowBytes = ((w * m_bits / 8) + 3) / 4 * 4;
    if (static_cast<uint64_t>(rowBytes) * h > size) {
        *reason = "a frame is shorter than its pixels";
        return false;
    }
    for (size_t y = 0; y < h; ++y) {
        const uint8_t* src = data + rowBytes * y;
        const size_t out = m_topDown ? y : h - 1 - y;
        for (size_t c = 0; c < w; ++c) {
            uint32_t pixel;
            if (m_bits == 8) {
                pixel = m_palette[src[c]];
            } else {
                const uint8_t* q = src + c * (m_bits / 8);
                pixel = static_cast<uint32_t>(q[2]) << 16 | static_cast<uint32_t>(q[1]) << 8 | q[0];
            }
            frame[out * w + c] = pixel;
        }
    }
    m_frames.push_back(std::move(frame));
    return true;
}

} // namespace win32::controls
