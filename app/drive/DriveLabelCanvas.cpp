/*
 * Draws label texts into an RGB picture by way of GDI: DrawText renders the string into a
 * temporary bitmap, reads its brightness as coverage and blends that into the picture twice.
 * Setup, MoveTo, Scale and SetColour only store state for later MeasureText and DrawText calls, so
 * they have to come first. Fonts are made on first use and kept by pixel height until the canvas
 * goes. When a text cannot be measured or its bitmap cannot be made, it is left out without an
 * error.
 */
#include "DriveLabelCanvas.h"

#include "Win32Gdi.h"
#include "Win32System.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace drive {

namespace {

std::u16string Wide(const char* text)
{
    const int bytes = text ? int(std::strlen(text)) : 0;
    // The byte count leaves out the terminator, so the converted length has none either and fits
    // the string exactly.
    if (bytes == 0)
        return std::u16string();
    const int length = MultiByteToWideChar(CP_UTF8, 0, text, bytes, nullptr, 0);
    std::u16string wide(size_t(std::max(length, 0)), u'\0');
    if (length > 0)
        MultiByteToWideChar(CP_UTF8, 0, text, bytes, wide.data(), length);
    return wide;
}

} // namespace

DriveLabelCanvas::DriveLabelCanvas(DrivePicture& picture) : m_picture(picture), m_dc(CreateCompatibleDC(nullptr))
{
    m_clip[2] = picture.width;
    m_clip[3] = picture.height;
}

DriveLabelCanvas::~DriveLabelCanvas()
{
    for (auto& [pixels, font] : m_fonts)
        DeleteObject(font);
    if (m_dc)
        DeleteDC(m_dc);
}

void DriveLabelCanvas::Setup(int32_t x, int32_t y, int32_t width, int32_t height, const float (&colour)[4])
{
    // Right and bottom come from the unclamped corner: x -10 with width 100 ends at column 90,
    // exclusive. An area wholly off the picture leaves an empty range that no pixel passes.
    m_clip[0] = std::max(x, 0);
    m_clip[1] = std::max(y, 0);
    m_clip[2] = std::min(x + width, m_picture.width);
    m_clip[3] = std::min(y + height, m_picture.height);
    SetColour(colour);
    m_size = 1.0f;
}

void DriveLabelCanvas::MoveTo(float x, float y)
{
    m_penX = x;
    m_penY = y;
}

void DriveLabelCanvas::SetColour(const float (&colour)[4])
{
    for (int i = 0; i < 4; ++i)
        m_colour[i] = std::clamp(colour[i], 0.0f, 1.0f);
}

int32_t DriveLabelCanvas::PixelHeight() const
{
    const float pixels = kLabelPixels * m_size;
    // Size 1.5 gives 27 pixels; size 0.05 gives 0.9 and so 0, which the callers take as nothing to
    // draw. NaN fails the tests and gives 0 too.
    return pixels >= 1.0f && pixels < 4096.0f ? int32_t(std::lround(pixels)) : 0;
}

HFONT__* DriveLabelCanvas::Font(int32_t pixels)
{
    // The lookup enters null for a new height; if CreateFontW fails, the next call tries again. A
    // negative height asks for character height, not cell height.
    HFONT& font = m_fonts[pixels];
    if (!font)
        font = CreateFontW(-pixels, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0, 0, 0, u"DejaVu Sans");
    return font;
}

float DriveLabelCanvas::MeasureText(const char* text)
{
    const int32_t pixels = PixelHeight();
    const std::u16string wide = Wide(text);
    if (!m_dc || pixels == 0 || wide.empty())
        return 0.0f;
    SelectObject(m_dc, Font(pixels));
    SIZE size{};
    if (!GetTextExtentPoint32W(m_dc, wide.c_str(), int(wide.size()), &size))
        return 0.0f;
    return float(size.cx);
}

void DriveLabelCanvas::DrawText(const char* text, float x)
{
    const int32_t pixels = PixelHeight();
    const std::u16string wide = Wide(text);
    // The buffer must hold three bytes a pixel for the picture's size, since the blend checks
    // nothing but the clip.
    if (!m_dc || pixels == 0 || wide.empty() || !(m_colour[3] > 0.0f) ||
        m_picture.rgb.size() < size_t(std::max(m_picture.width, 0)) * size_t(std::max(m_picture.height, 0)) * 3)
        return;
    SelectObject(m_dc, Font(pixels));
    SIZE size{};
    TEXTMETRICW metrics{};
    if (!GetTextExtentPoint32W(m_dc, wide.c_str(), int(wide.size()), &size) || size.cx <= 0 || size.cy <= 0 ||
        !GetTextMetricsW(m_dc, &metrics))
        return;
    // The text drawn white on black: each texel's brightness is its ink.
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = size.cx;
    info.bmiHeader.biHeight = -size.cy; // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(m_dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap || !bits)
        return;
    std::memset(bits, 0, size_t(size.cx) * size_t(size.cy) * 4);
    HGDIOBJ old = SelectObject(m_dc, bitmap);
    SetBkMode(m_dc, TRANSPARENT);
    SetTextColor(m_dc, RGB(255, 255, 255));
    TextOutW(m_dc, 0, 0, wide.c_str(), int(wide.size()));
    const auto* texels = static_cast<const uint32_t*>(bits);
    std::vector<float> ink(size_t(size.cx) * size_t(size.cy));
    for (size_t i = 0; i < ink.size(); ++i) {
        const uint32_t t = texels[i];
        // The brightest of the three colour bytes counts: 128 gives an ink of about 0.5.
        ink[i] = float(std::max({(t >> 16) & 0xFFu, (t >> 8) & 0xFFu, t & 0xFFu})) / 255.0f;
    }
    // A bitmap still selected into a context cannot be deleted, so the old one goes back first.
    SelectObject(m_dc, old);
    DeleteObject(bitmap);

    const int32_t left = int32_t(std::lround(m_penX + x));
    // The pen's y is the baseline: at 100 with an ascent of 17, the top row is 83.
    const int32_t top = int32_t(std::lround(m_penY)) - int32_t(metrics.tmAscent);
    auto blend = [&](int32_t shift, const float(&colour)[3]) {
        for (int32_t row = 0; row < size.cy; ++row) {
            const int32_t py = top + row + shift;
            if (py < m_clip[1] || py >= m_clip[3])
                continue;
            for (int32_t column = 0; column < size.cx; ++column) {
                const int32_t px = left + column + shift;
                const float a = ink[size_t(row) * size_t(size.cx) + size_t(column)] * m_colour[3];
                if (px < m_clip[0] || px >= m_clip[2] || !(a > 0.0f))
                    continue;
                uint8_t* pixel = &m_picture.rgb[(size_t(py) * size_t(m_picture.width) + size_t(px)) * 3];
                for (int k = 0; k < 3; ++k)
                    pixel[k] = uint8_t(std::lround(float(pixel[k]) * (1.0f - a) + colour[k] * 255.0f * a));
            }
        }
    };
    // The shadow goes first so that the text lies over it. Where both cover a pixel by half, a
    // value of 200 falls to 100 and white text then lifts it to 178.
    blend(1, {0.0f, 0.0f, 0.0f});
    blend(0, {m_colour[0], m_colour[1], m_colour[2]});
    ++m_drawn;
}

} // namespace drive
