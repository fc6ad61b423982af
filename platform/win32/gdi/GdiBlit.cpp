// Block transfers: PatBlt, BitBlt, StretchBlt and AlphaBlend.

#include <algorithm>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Win32Log.h"
#include "gdi/GdiLocal.h"

using win32::Surface;
using namespace win32::gdi;

namespace {

// The ternary raster code: bit (P * 4 + S * 2 + D) of the code is the result.
uint32_t Rop3(unsigned code, uint32_t p, uint32_t s, uint32_t d)
{
    // The common codes skip the general loop, since this runs once for each pixel. The result for
    // 0xFF keeps the top byte zero, whereas the loop would set it.
    switch (code) {
    case 0xCC:
        return s;
    case 0xF0:
        return p;
    case 0x00:
        return 0;
    case 0xFF:
        return 0x00FFFFFF;
    case 0x55:
        return ~d;
    case 0x66:
        return s ^ d;
    case 0x88:
        return s & d;
    case 0xEE:
        return s | d;
    case 0x5A:
        return p ^ d;
    case 0x33:
        return ~s;
    default:
        break;
    }
    uint32_t r = 0;
    for (unsigned i = 0; i < 8; ++i) {
        if (!(code & (1u << i)))
            continue;
        // Each set bit of the code adds the pixels' bits where P, S and D match its index, all 32
        // at once. Code 0x22 has bits 1 (001) and 5 (101) set: the first adds ~p & ~s & d, the
        // second p & ~s & d, together ~s & d.
        r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
    }
    return r;
}

bool UsesSource(unsigned code)
{
    // Indices that differ only in S are two apart, so the shift lines up each S = 1 bit with its S
    // = 0 partner, and 0x33 keeps the four pairs. 0xF0 gives (0x3C ^ 0xF0) & 0x33 = 0, no source;
    // 0xCC gives (0x33 ^ 0xCC) & 0x33 = 0x33, a source.
    return (((code >> 2) ^ code) & 0x33) != 0;
}

uint32_t PatternOf(DC* dc)
{
    COLORREF c;
    // When BrushColor yields no colour the pattern is 0, so a pattern copy then paints black.
    return BrushColor(dc, static_cast<HBRUSH>(dc->s.brush), &c) ? ToPixel(c) : 0;
}

// Source pixels copied out first, so that a transfer within one surface
// reads what was there before it began.
struct SourceCopy
{
    int left = 0, top = 0, width = 0, height = 0; // surface coordinates
    std::vector<uint32_t> pixels;
};

SourceCopy CopyOut(const Surface& s, RECT r)
{
    SourceCopy c;
    r.left = std::max(r.left, LONG(0));
    r.top = std::max(r.top, LONG(0));
    r.right = std::min(r.right, LONG(s.width()));
    r.bottom = std::min(r.bottom, LONG(s.height()));
    // A rectangle wholly outside the surface returns the empty copy, whose zero width makes
    // Transfer stop.
    if (r.left >= r.right || r.top >= r.bottom)
        return c;
    // Where the copy begins after clipping. Transfer needs it to turn surface coordinates into
    // positions in the tightly packed pixels.
    c.left = r.left;
    c.top = r.top;
    c.width = r.right - r.left;
    c.height = r.bottom - r.top;
    c.pixels.resize(size_t(c.width) * size_t(c.height));
    for (int y = 0; y < c.height; ++y)
        std::memcpy(&c.pixels[size_t(y) * size_t(c.width)], s.Row(r.top + y) + r.left, size_t(c.width) * 4);
    return c;
}

inline uint32_t Div255(uint32_t v)
{
    // Division by 255 rounded to nearest, without a divide, for v up to 255 * 255. For 32640 (255
    // * 128): 32768 + 128 = 32896, shifted down by 8 gives 128.
    return (v + 128 + ((v + 128) >> 8)) >> 8;
}

inline uint32_t Over(uint32_t s, uint32_t d, uint32_t constant, bool perPixel)
{
    uint32_t out = 0;
    if (perPixel) {
        // The constant scales all four channels, alpha included, so the source stays
        // premultiplied; at 255 the step would change nothing and is skipped.
        if (constant != 255) {
            uint32_t scaled = 0;
            for (int shift = 0; shift < 32; shift += 8)
                scaled |= Div255(((s >> shift) & 0xFF) * constant) << shift;
            s = scaled;
        }
        const uint32_t inv = 255 - (s >> 24);
        for (int shift = 0; shift < 32; shift += 8) {
            // The source colour is added as it is, so it must already be multiplied by its alpha.
            // Alpha 128 and red 128 over red 255: 128 + Div255(255 * 127) = 128 + 127 = 255. The
            // limit below catches a colour greater than its alpha, which would otherwise spill
            // into the next channel.
            const uint32_t v = ((s >> shift) & 0xFF) + Div255(((d >> shift) & 0xFF) * inv);
            out |= std::min(v, 255u) << shift;
        }
        return out;
    }
    const uint32_t inv = 255 - constant;
    for (int shift = 0; shift < 32; shift += 8) {
        // Both products are summed before the one rounding. Constant 64 with source 200 over 100:
        // (12800 + 19100) / 255 rounds to 125. The top byte is mixed like a colour.
        const uint32_t v = Div255(((s >> shift) & 0xFF) * constant + ((d >> shift) & 0xFF) * inv);
        out |= std::min(v, 255u) << shift;
    }
    return out;
}

#if defined(__SSE2__)
// Over's exact rounded v / 255 on eight 16-bit lanes, each at most 255 * 255.
inline __m128i Div255x8(__m128i v)
{
    const __m128i t = _mm_add_epi16(v, _mm_set1_epi16(128));
    // Nothing overflows a lane: at most 65025 + 128 = 65153, plus 254 makes 65407. The shifts must
    // be the logical ones, as lanes above 32767 would count as negative in arithmetic shifts.
    return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
}

// Four pixels of Over at once: the same arithmetic on 16-bit lanes, so the
// result is the scalar one to the bit.
inline __m128i Over4(__m128i s, __m128i d, __m128i constant, __m128i inverse, bool scale, bool perPixel)
{
    const __m128i zero = _mm_setzero_si128();
    __m128i slo = _mm_unpacklo_epi8(s, zero), shi = _mm_unpackhi_epi8(s, zero);
    const __m128i dlo = _mm_unpacklo_epi8(d, zero), dhi = _mm_unpackhi_epi8(d, zero);
    if (!perPixel) {
        // The low 16 bits hold each product whole, and since constant and inverse add up to 255
        // the sum stays within 255 * 255, as Div255x8 needs.
        const __m128i lo = Div255x8(_mm_add_epi16(_mm_mullo_epi16(slo, constant), _mm_mullo_epi16(dlo, inverse)));
        const __m128i hi = Div255x8(_mm_add_epi16(_mm_mullo_epi16(shi, constant), _mm_mullo_epi16(dhi, inverse)));
        return _mm_packus_epi16(lo, hi);
    }
    if (scale) {
        slo = Div255x8(_mm_mullo_epi16(slo, constant));
        shi = Div255x8(_mm_mullo_epi16(shi, constant));
    }
    // Each pixel's alpha in all four of its lanes, then 255 minus it.
    const __m128i full = _mm_set1_epi16(255);
    // Alpha is the highest of a pixel's four lanes, and 0xFF selects lane 3 for every lane of a
    // half. This must follow the scaling above, as Over also takes its alpha from the scaled
    // source.
    const __m128i ilo = _mm_sub_epi16(full, _mm_shufflehi_epi16(_mm_shufflelo_epi16(slo, 0xFF), 0xFF));
    const __m128i ihi = _mm_sub_epi16(full, _mm_shufflehi_epi16(_mm_shufflelo_epi16(shi, 0xFF), 0xFF));
    const __m128i dl = Div255x8(_mm_mullo_epi16(dlo, ilo));
    const __m128i dh = Div255x8(_mm_mullo_epi16(dhi, ihi));
    // The saturating add does the work of std::min(v, 255) in Over.
    return _mm_adds_epu8(_mm_packus_epi16(slo, shi), _mm_packus_epi16(dl, dh));
}
#endif

// Blends as many groups of four as fit and leaves the rest to Over: of 10 pixels, 8 go through
// Over4 and 2 through the loop. Both must keep the same arithmetic, or the last columns of a row
// would show a different shade.
void BlendRow(uint32_t* dp, const uint32_t* sp, int n, uint32_t constant, bool perPixel)
{
    int i = 0;
#if defined(__SSE2__)
    const __m128i c = _mm_set1_epi16(short(constant));
    const __m128i inv = _mm_set1_epi16(short(255 - constant));
    const bool scale = constant != 255;
    for (; i + 4 <= n; i += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sp + i));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dp + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dp + i), Over4(s, d, c, inv, scale, perPixel));
    }
#endif
    for (; i < n; ++i)
        dp[i] = Over(sp[i], dp[i], constant, perPixel);
}

// Copies of a megabyte or more are written past the cache: the destination
// is not read in first, and one full-window copy does not push out
// everything else the caches hold.
constexpr size_t kStreamingBytes = size_t(1) << 20;

// With streaming set, the caller must issue a store fence after its last row; Transfer does so
// once for the whole copy. The two rows must not overlap.
void CopyRow(uint32_t* dp, const uint32_t* sp, int n, bool streaming)
{
#if defined(__SSE2__)
    if (streaming) {
        int i = 0;
        // Whole cache lines, so the write-combining buffers fill at once.
        for (; i < n && (reinterpret_cast<uintptr_t>(dp + i) & 63) != 0; ++i)
            dp[i] = sp[i];
        // Sixteen pixels are one 64-byte line. The loop above has aligned dp, which the streaming
        // stores require; sp may have any alignment, hence the unaligned loads.
        for (; i + 16 <= n; i += 16) {
            const auto* s = reinterpret_cast<const __m128i*>(sp + i);
            auto* d = reinterpret_cast<__m128i*>(dp + i);
            const __m128i a = _mm_loadu_si128(s), b = _mm_loadu_si128(s + 1);
            const __m128i e = _mm_loadu_si128(s + 2), f = _mm_loadu_si128(s + 3);
            _mm_stream_si128(d, a);
            _mm_stream_si128(d + 1, b);
            _mm_stream_si128(d + 2, e);
            _mm_stream_si128(d + 3, f);
        }
        // The last 0 to 15 pixels, too few for a whole line.
        std::memcpy(dp + i, sp + i, size_t(n - i) * 4);
        return;
    }
#else
    (void)streaming;
#endif
    std::memcpy(dp, sp, size_t(n) * 4);
}

// The source column (or row) for each destination one, nearest sample;
// mirrored when the two extents differ in sign.
std::vector<int> Map(int dstExtent, int srcStart, int srcExtent)
{
    const int n = std::abs(dstExtent);
    const int m = std::abs(srcExtent);
    // A negative extent runs to the left of its start: start 10 with extent -4 covers columns 6 to
    // 9, the same span Normalised gives.
    const int first = srcExtent < 0 ? srcStart + srcExtent : srcStart;
    // Two negative extents cancel out and leave the picture unmirrored.
    const bool mirror = (dstExtent < 0) != (srcExtent < 0);
    std::vector<int> out(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const int k = mirror ? n - 1 - i : i;
        // Samples at the middle of each destination pixel, (k + 1/2) * m / n, in whole numbers.
        // Stretching 2 columns from 10 over 4 gives 10, 10, 11, 11; shrinking 4 to 2 takes offsets
        // 1 and 3. n must not be zero, which Transfer ensures by returning early for an empty
        // target.
        out[size_t(i)] = first + int((int64_t(k) * 2 * m + m) / (int64_t(2) * n));
    }
    return out;
}

RECT Normalised(int x, int y, int w, int h)
{
    // Left and top are inside, right and bottom outside: x = 10 with w = -4 becomes 6 to 10.
    return RECT{w < 0 ? x + w : x, h < 0 ? y + h : y, w < 0 ? x : x + w, h < 0 ? y : y + h};
}

// The scaled transfer behind BitBlt, StretchBlt and AlphaBlend. blend null
// means a raster operation. Lock held.
BOOL Transfer(DC* dst, int x, int y, int w, int h, DC* src, int sx, int sy, int sw, int sh, unsigned code,
              const BLENDFUNCTION* blend)
{
    // A context without a surface, or an empty target, counts as success with nothing drawn.
    if (!dst->surface || w == 0 || h == 0)
        return TRUE;
    const POINT d0 = dst->ToDevice(x, y);
    const RECT target = Normalised(d0.x, d0.y, w, h);
    const uint32_t pattern = PatternOf(dst);
    Surface& ds = *dst->surface;
    if (!src) {
        for (const RECT& c : dst->Clip().Rects()) {
            RECT r{std::max(c.left, target.left), std::max(c.top, target.top), std::min(c.right, target.right),
                   std::min(c.bottom, target.bottom)};
            for (int yy = r.top; yy < r.bottom; ++yy) {
                // Clip and target are in device coordinates; the origin is added only here, to
                // reach the surface. Shifting the row pointer lets xx stay a device coordinate.
                uint32_t* row = ds.Row(yy + dst->origin.y) + dst->origin.x;
                for (int xx = r.left; xx < r.right; ++xx)
                    row[xx] = Rop3(code, pattern, 0, row[xx]);
            }
        }
        return TRUE;
    }
    if (!src->surface)
        return TRUE;
    const POINT s0 = src->ToDevice(sx, sy);
    const RECT srcArea = Normalised(s0.x + src->origin.x, s0.y + src->origin.y, sw, sh);
    // Within one surface the source is copied out first, so that the transfer
    // reads what was there before it began; otherwise it is read in place.
    SourceCopy copy;
    const bool same = src->surface == dst->surface;
    if (same) {
        copy = CopyOut(*src->surface, srcArea);
    } else {
        // Describes the readable part of the source in the same fields without copying any pixels.
        // An area outside the surface comes out with a width or height of zero or less and is
        // caught below.
        copy.left = std::max(srcArea.left, LONG(0));
        copy.top = std::max(srcArea.top, LONG(0));
        copy.width = std::min(srcArea.right, LONG(src->surface->width())) - copy.left;
        copy.height = std::min(srcArea.bottom, LONG(src->surface->height())) - copy.top;
    }
    if (copy.width <= 0 || copy.height <= 0)
        return TRUE;
    const Surface& ss = *src->surface;
    auto sourceRow = [&](int row) -> const uint32_t* {
        return same ? &copy.pixels[size_t(row - copy.top) * size_t(copy.width)] : ss.Row(row);
    };
    // A copied row starts at column copy.left, a row read in place at column 0; subtracting base
    // from a surface column serves both.
    const int base = same ? copy.left : 0;
    // Equal but negative extents do not count as identity; they go through Map, which copes with
    // the sign.
    const bool identity = w == sw && h == sh && w > 0 && h > 0;
    std::vector<int> cols, rows;
    if (!identity) {
        cols = Map(w, s0.x + src->origin.x, sw);
        rows = Map(h, s0.y + src->origin.y, sh);
    }
    const bool perPixel = blend && (blend->AlphaFormat & AC_SRC_ALPHA);
    const uint32_t constant = blend ? blend->SourceConstantAlpha : 255;
    // Added to a device column of the target, this gives the surface column of the source, which
    // holds only without scaling. Target left 100 and source left 30 give -70, so column 105 reads
    // column 35.
    const int dxToSrc = srcArea.left - target.left;
    const int dyToSrc = srcArea.top - target.top;
    // Streamed stores are ordered with later ones only after a fence.
    const bool streaming = identity && !blend && code == 0xCC && !same &&
                           size_t(w) * size_t(h) * 4 >= kStreamingBytes;
    for (const RECT& c : dst->Clip().Rects()) {
        // Leaving the loop here relies on the clip rectangles being ordered by their top edge.
        if (c.top >= target.bottom)
            break;
        RECT r{std::max(c.left, target.left), std::max(c.top, target.top), std::min(c.right, target.right),
               std::min(c.bottom, target.bottom)};
        if (identity) {
            // Only where the source exists.
            r.left = std::max(r.left, LONG(copy.left - dxToSrc));
            // Turns the source's edge back into target columns: a source ending at column 50 with
            // dxToSrc -70 stops the drawing at 120. The identity loops below read without checks
            // because of these four limits.
            r.right = std::min(r.right, LONG(copy.left + copy.width - dxToSrc));
            r.top = std::max(r.top, LONG(copy.top - dyToSrc));
            r.bottom = std::min(r.bottom, LONG(copy.top + copy.height - dyToSrc));
        }
        if (r.left >= r.right || r.top >= r.bottom)
            continue;
        for (int yy = r.top; yy < r.bottom; ++yy) {
            const int sy2 = identity ? yy + dyToSrc : rows[size_t(yy - target.top)];
            // Sample rows outside the source leave the destination as it was; the column test
            // below does the same for single pixels.
            if (sy2 < copy.top || sy2 >= copy.top + copy.height)
                continue;
            uint32_t* row = ds.Row(yy + dst->origin.y) + dst->origin.x;
            const uint32_t* srow = sourceRow(sy2);
            if (identity) {
                const uint32_t* sp = srow + (r.left + dxToSrc - base);
                uint32_t* dp = row + r.left;
                const int n = r.right - r.left;
                if (blend) {
                    BlendRow(dp, sp, n, constant, perPixel);
                } else if (code == 0xCC) {
                    CopyRow(dp, sp, n, streaming);
                } else {
                    for (int i = 0; i < n; ++i)
                        dp[i] = Rop3(code, pattern, sp[i], dp[i]);
                }
                continue;
            }
            for (int xx = r.left; xx < r.right; ++xx) {
                const int sx2 = cols[size_t(xx - target.left)];
                if (sx2 < copy.left || sx2 >= copy.left + copy.width)
                    continue;
                const uint32_t s = srow[sx2 - base];
                if (blend)
                    row[xx] = Over(s, row[xx], constant, perPixel);
                else
                    row[xx] = code == 0xCC ? s : Rop3(code, pattern, s, row[xx]);
            }
        }
    }
#if defined(__SSE2__)
    if (streaming)
        _mm_sfence();
#endif
    return TRUE;
}

} // namespace

BOOL PatBlt(HDC handle, int x, int y, int width, int height, DWORD rop)
{
    auto lock = Lock();
    DC* dc = FindDC(handle);
    // Bits 16 to 23 of the operation hold the ternary code: PATCOPY, 0x00F00021, gives 0xF0.
    const unsigned code = (rop >> 16) & 0xFF;
    // A code that needs a source is refused, since Transfer would be given none and would feed
    // Rop3 zeros in its place.
    if (!dc || UsesSource(code))
        return FALSE;
    return Transfer(dc, x, y, width, height, nullptr, 0, 0, 0, 0, code, nullptr);
}

BOOL BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int srcX, int srcY, DWORD rop)
{
    auto lock = Lock();
    DC* d = FindDC(dst);
    const unsigned code = (rop >> 16) & 0xFF;
    // The source handle is looked up only when the code reads it, so a plain fill may pass a null
    // source. Transfer then gets null and takes its sourceless path.
    DC* s = UsesSource(code) ? FindDC(src) : nullptr;
    if (!d || (UsesSource(code) && !s)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (width < 0 || height < 0)
        return FALSE;
    return Transfer(d, x, y, width, height, s, srcX, srcY, width, height, code, nullptr);
}

BOOL StretchBlt(HDC dst, int x, int y, int width, int height, HDC src, int srcX, int srcY, int srcWidth, int srcHeight,
                DWORD rop)
{
    auto lock = Lock();
    DC* d = FindDC(dst);
    const unsigned code = (rop >> 16) & 0xFF;
    DC* s = UsesSource(code) ? FindDC(src) : nullptr;
    if (!d || (UsesSource(code) && !s)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Map has no column to sample in an empty source. Negative extents are let through, as they
    // mirror the picture.
    if (s && (srcWidth == 0 || srcHeight == 0))
        return FALSE;
    return Transfer(d, x, y, width, height, s, srcX, srcY, srcWidth, srcHeight, code, nullptr);
}

BOOL AlphaBlend(HDC dst, int x, int y, int width, int height, HDC src, int srcX, int srcY, int srcWidth, int srcHeight,
                BLENDFUNCTION blend)
{
    auto lock = Lock();
    DC* d = FindDC(dst);
    DC* s = FindDC(src);
    if (!d || !s) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (blend.BlendOp != AC_SRC_OVER || width < 0 || height < 0 || srcWidth < 0 || srcHeight < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (s->surface) {
        // The source rectangle must lie inside the source.
        const POINT p = s->ToDevice(srcX, srcY);
        const int left = p.x + s->origin.x, top = p.y + s->origin.y;
        if (left < 0 || top < 0 || left + srcWidth > s->surface->width() || top + srcHeight > s->surface->height()) {
            win32::Log::Write("AlphaBlend> the source rectangle lies outside the source bitmap");
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
    }
    // Comes after the checks, so a bad handle or a rectangle outside the source still fails, while
    // an empty source succeeds without drawing.
    if (srcWidth == 0 || srcHeight == 0)
        return TRUE;
    // Transfer tests blend before the raster code, so the 0xCC has no effect on the pixels.
    return Transfer(d, x, y, width, height, s, srcX, srcY, srcWidth, srcHeight, 0xCC, &blend);
}
