#pragma once

#include "DrivePng.h"
#include "overlays/LabelOverlay.h"

#include <cstdint>
#include <map>
#include <string>

struct HDC__;
struct HFONT__;

// The canvas a drive's picture takes the world's labels on (the label
// overlay's texts over the 3-D view). A text of size 1 is kLabelPixels high
// in the interface's font (DejaVu Sans, bold); its left end stands at the
// pen's x plus the offset along the line and its baseline at the pen's y,
// as the overlay puts them. Each is blended into the picture in its colour
// by its opacity, over a dark shadow one pixel down and right faded with it
// (as the HUD's texts are), so a white name reads over the sky. Pixels off
// the picture are left out. The glyph set counts no items, so no label is
// raised for them.
//
// Measures are in pixels at the current size. Made, used and dropped on one
// thread while the picture is not read elsewhere.
namespace drive {

class DriveLabelCanvas final : public LabelCanvas
{
public:
    static constexpr float kLabelPixels = 18.0f;

    explicit DriveLabelCanvas(DrivePicture& picture);
    ~DriveLabelCanvas() override;
    DriveLabelCanvas(const DriveLabelCanvas&) = delete;
    DriveLabelCanvas& operator=(const DriveLabelCanvas&) = delete;

    void Setup(int32_t x, int32_t y, int32_t width, int32_t height, const float (&colour)[4]) override;
    void BeginDraw() override {}
    void EndDraw() override {}
    void SetFont(const char*) override {}
    void MoveTo(float x, float y) override;
    void Scale(float size) override { m_size = size; }
    void SetColour(const float (&colour)[4]) override;
    float MeasureText(const char* text) override;
    void DrawText(const char* text, float x) override;
    int32_t GetGlyphItemCount() override { return 0; }
    float GetLineHeight() override { return kLabelPixels; }

    // The texts drawn so far.
    int32_t CountDrawn() const { return m_drawn; }

private:
    // The font's pixel height at the current size (0: too small to draw).
    int32_t PixelHeight() const;
    HFONT__* Font(int32_t pixels);

    DrivePicture& m_picture;
    HDC__* m_dc = nullptr;
    std::map<int32_t, HFONT__*> m_fonts;
    float m_penX = 0.0f, m_penY = 0.0f;
    float m_size = 1.0f;
    float m_colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    int32_t m_clip[4] = {0, 0, 0, 0};
    int32_t m_drawn = 0;
};

} // namespace drive
