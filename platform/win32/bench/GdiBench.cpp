// The drawing layer against SDL2's own surface functions and FreeType with cached glyphs:
// fills, copies and blends of a 1920 by 1080 surface, and 10,000 short texts.

#include <benchmark/benchmark.h>

#include <SDL.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <string>
#include <vector>

#include "Win32.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// A memory DC with a 32-bit bitmap selected into it, all pixels set to fill. It owns its handles,
// so a copy would delete them twice.
struct Canvas
{
    explicit Canvas(uint32_t fill)
    {
        BITMAPINFO bi{};
        // A negative height makes the bitmap top-down. Rows of 32-bit pixels need no padding, so
        // one index can run over all kWidth * kHeight pixels.
        bi.bmiHeader = {sizeof(BITMAPINFOHEADER), kWidth, -kHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        dc = CreateCompatibleDC(nullptr);
        void* p = nullptr;
        bitmap = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &p, nullptr, 0);
        auto* px = static_cast<uint32_t*>(p);
        for (int i = 0; i < kWidth * kHeight; ++i)
            px[i] = fill;
        old = SelectObject(dc, bitmap);
    }
    ~Canvas()
    {
        // A bitmap still selected into a DC cannot be deleted, so the old one goes back first.
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ old;
};

// The caller frees the surface. ARGB8888 has the same pixel layout as the bitmap of Canvas, so one
// fill value means the same colour on both sides.
SDL_Surface* SdlSurface(uint32_t fill)
{
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_FillRect(s, nullptr, fill);
    return s;
}

// The brush and the canvas are made outside the timed loop. Items are pixels, 2,073,600 per
// iteration, so the rates of the fill, copy and blend benchmarks can be compared directly.
void GdiFillRect(benchmark::State& state)
{
    Canvas c(0);
    HBRUSH brush = CreateSolidBrush(RGB(10, 20, 30));
    const RECT all{0, 0, kWidth, kHeight};
    for (auto _ : state)
        FillRect(c.dc, &all, brush);
    DeleteObject(brush);
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(GdiFillRect);

void SdlFillRect(benchmark::State& state)
{
    SDL_Surface* s = SdlSurface(0);
    // The colour GdiFillRect uses, as an ARGB pixel: 10, 20 and 30 are 0A, 14 and 1E.
    for (auto _ : state)
        SDL_FillRect(s, nullptr, 0x000A141E);
    SDL_FreeSurface(s);
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(SdlFillRect);

void GdiBitBlt(benchmark::State& state)
{
    Canvas src(0x00102030), dst(0);
    for (auto _ : state)
        BitBlt(dst.dc, 0, 0, kWidth, kHeight, src.dc, 0, 0, SRCCOPY);
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(GdiBitBlt);

void SdlBlit(benchmark::State& state)
{
    SDL_Surface* src = SdlSurface(0x00102030);
    SDL_Surface* dst = SdlSurface(0);
    // SDL gives a surface with an alpha channel the blend mode by default. The source's alpha is 0
    // here, so without this line the blit would be a blend that shows nothing.
    SDL_SetSurfaceBlendMode(src, SDL_BLENDMODE_NONE);
    for (auto _ : state)
        SDL_BlitSurface(src, nullptr, dst, nullptr);
    SDL_FreeSurface(src);
    SDL_FreeSurface(dst);
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(SdlBlit);

void GdiAlphaBlend(benchmark::State& state)
{
    // AC_SRC_ALPHA takes colours already multiplied by alpha, so no channel may exceed 0x80 here.
    // On white the first blend gives red 0x40 + 255 * 127 / 255 = 191.
    Canvas src(0x80402010), dst(0x00FFFFFF);
    const BLENDFUNCTION bf{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    for (auto _ : state)
        AlphaBlend(dst.dc, 0, 0, kWidth, kHeight, src.dc, 0, 0, kWidth, kHeight, bf);
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(GdiAlphaBlend);

void SdlBlendBlit(benchmark::State& state)
{
    SDL_Surface* src = SdlSurface(0x80402010);
    SDL_Surface* dst = SdlSurface(0xFFFFFFFF);
    // This mode multiplies the source by its alpha while blending, so the pixels differ from
    // GdiAlphaBlend's; the two compare in time, not in result.
    SDL_SetSurfaceBlendMode(src, SDL_BLENDMODE_BLEND);
    for (auto _ : state)
        SDL_BlitSurface(src, nullptr, dst, nullptr);
    SDL_FreeSurface(src);
    SDL_FreeSurface(dst);
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(SdlBlendBlit);

std::vector<std::u16string> Texts()
{
    std::vector<std::u16string> out;
    for (int i = 0; i < 10000; ++i) {
        std::string s = "Item " + std::to_string(i);
        out.emplace_back(s.begin(), s.end());
    }
    return out;
}

void GdiDrawText(benchmark::State& state)
{
    Canvas c(0x00FFFFFF);
    AddFontResourceExW(u"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", FR_PRIVATE, nullptr);
    // A negative height asks for the em size, not the cell height: 13 pixels, as
    // FT_Set_Pixel_Sizes gets below.
    HFONT font = CreateFontW(-13, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, ANTIALIASED_QUALITY, 0, u"DejaVu Sans");
    HGDIOBJ old = SelectObject(c.dc, font);
    // Otherwise the text's background would be filled as well, work the FreeType side does not do.
    SetBkMode(c.dc, TRANSPARENT);
    const auto texts = Texts();
    for (auto _ : state) {
        int i = 0;
        for (const auto& t : texts) {
            // A grid of 16 columns of 120 pixels and 64 rows of 16, which covers 1920 by 1024.
            // Text 37 goes to column 5, row 2, so to (600, 32); text 1024 starts again at the top
            // left.
            RECT r{(i % 16) * 120, (i / 16 % 64) * 16, (i % 16) * 120 + 120, (i / 16 % 64) * 16 + 16};
            DrawTextW(c.dc, t.c_str(), int(t.size()), &r, DT_SINGLELINE | DT_NOPREFIX | DT_LEFT | DT_VCENTER);
            ++i;
        }
    }
    SelectObject(c.dc, old);
    DeleteObject(font);
    state.SetItemsProcessed(state.iterations() * int64_t(texts.size()));
}
BENCHMARK(GdiDrawText)->Unit(benchmark::kMillisecond);

// The yardstick for DrawText: FreeType with each glyph rendered once and kept,
// the same texts blended in black into the same 1920 by 1080 surface at the
// same places (centred in 16-pixel rows), so both sides draw the same pixels.
struct CachedGlyph
{
    std::vector<uint8_t> coverage;
    int width = 0;
    int rows = 0;
    int left = 0;
    int top = 0;
    int advance = 0;
};

void FreeTypeCachedGlyphsBlended(benchmark::State& state)
{
    FT_Library lib;
    FT_Init_FreeType(&lib);
    FT_Face face;
    if (FT_New_Face(lib, kFont, 0, &face) != 0) {
        state.SkipWithError("no DejaVu Sans");
        FT_Done_FreeType(lib);
        return;
    }
    FT_Set_Pixel_Sizes(face, 0, 13);
    const int ascent = int(face->size->metrics.ascender >> 6);
    const int height = int((face->size->metrics.ascender - face->size->metrics.descender) >> 6);
    std::vector<CachedGlyph> cache(128);
    std::vector<bool> cached(128, false);
    // Renders a character at its first use and returns the kept copy afterwards. cache never
    // grows, so the returned references stay valid; codes from 128 up share the glyph of '?'.
    auto glyph = [&](char16_t ch) -> const CachedGlyph& {
        const size_t code = ch < 128 ? ch : '?';
        if (!cached[code]) {
            FT_Load_Char(face, FT_ULong(code), FT_LOAD_RENDER);
            const FT_Bitmap& bm = face->glyph->bitmap;
            CachedGlyph& g = cache[code];
            g.width = int(bm.width);
            g.rows = int(bm.rows);
            g.left = face->glyph->bitmap_left;
            g.top = face->glyph->bitmap_top;
            g.advance = int(face->glyph->advance.x >> 6);
            g.coverage.resize(size_t(g.width) * size_t(g.rows));
            // The face's glyph slot is overwritten by the next load, so the pixels are copied.
            // pitch may be larger than the width; the copy is packed to width bytes per row.
            for (int y = 0; y < g.rows; ++y)
                for (int x = 0; x < g.width; ++x)
                    g.coverage[size_t(y * g.width + x)] = bm.buffer[y * bm.pitch + x];
            cached[code] = true;
        }
        return cache[code];
    };
    std::vector<uint32_t> surface(size_t(kWidth) * kHeight, 0x00FFFFFFu);
    const auto texts = Texts();
    for (auto _ : state) {
        int i = 0;
        for (const auto& t : texts) {
            const int left = (i % 16) * 120;
            const int rowTop = (i / 16 % 64) * 16;
            const int right = left + 120;
            const int bottom = rowTop + 16;
            int penX = left;
            // With an ascent of 12 and a height of 15 the baseline is (16 - 15) / 2 + 12 = 12
            // pixels below the row's top.
            const int baseline = rowTop + (16 - height) / 2 + ascent;
            for (char16_t ch : t) {
                const CachedGlyph& g = glyph(ch);
                for (int y = 0; y < g.rows; ++y) {
                    const int py = baseline - g.top + y;
                    // Clips to the text's row. The test has to come before the cast to size_t
                    // below, which would turn a negative py into a huge offset.
                    if (py < rowTop || py >= bottom || py >= kHeight)
                        continue;
                    uint32_t* row = surface.data() + size_t(py) * kWidth;
                    const uint8_t* cov = g.coverage.data() + size_t(y) * size_t(g.width);
                    for (int x = 0; x < g.width; ++x) {
                        const int px = penX + g.left + x;
                        const uint32_t a = cov[x];
                        if (a == 0 || px < left || px >= right || px >= kWidth)
                            continue;
                        // Black text: each channel goes towards 0 by the coverage.
                        const uint32_t d = row[px];
                        // Adding 127 rounds to the nearest value: for a channel of 200 and
                        // coverage 100, keep is 155 and (200 * 155 + 127) / 255 = 122. Full
                        // coverage gives 0.
                        const uint32_t keep = 255 - a;
                        const uint32_t r = (((d >> 16) & 0xFF) * keep + 127) / 255;
                        const uint32_t gr = (((d >> 8) & 0xFF) * keep + 127) / 255;
                        const uint32_t b = ((d & 0xFF) * keep + 127) / 255;
                        row[px] = (d & 0xFF000000u) | (r << 16) | (gr << 8) | b;
                    }
                }
                penX += g.advance;
            }
            ++i;
        }
        // Nothing reads the finished surface, so these two calls keep the compiler from dropping
        // the pixel writes.
        benchmark::DoNotOptimize(surface.data());
        benchmark::ClobberMemory();
    }
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    state.SetItemsProcessed(state.iterations() * int64_t(texts.size()));
}
BENCHMARK(FreeTypeCachedGlyphsBlended)->Unit(benchmark::kMillisecond);

} // namespace
