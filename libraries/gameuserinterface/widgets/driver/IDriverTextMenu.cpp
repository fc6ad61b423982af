/*
 * Draws a radio button as centred text, with either a tinted background or an indicator image to
 * show that it is on. Draw reads the checked state, lets a press preview change it, then paints
 * background, caption and indicator in that order. Colours and indicator measures come from the
 * setters, and the offset also from a layout line.
 */
#include "driver/IDriverTextMenu.h"

#include "fonts/TTFont.h"
#include "text/TTFontPath.h"
#include "ui/TextureGroup.h"

#include <cmath>
#include <cstdio>

void IDriverTextMenu::SetBackgroundColour(float r, float g, float b, float a)
{
    m_background[0] = r;
    m_background[1] = g;
    m_background[2] = b;
    m_background[3] = a;
}

// Either pointer may be null, which keeps that colour as it was; otherwise it must point to four
// floats.
void IDriverTextMenu::SetCaptionColours(const float* normal, const float* highlighted)
{
    for (int i = 0; i < 4; ++i) {
        if (normal)
            m_normal[i] = normal[i];
        if (highlighted)
            m_highlighted[i] = highlighted[i];
    }
}

// Only brightness changes: 0.8 red becomes 0.4 while off, and alpha stays the same.
void IDriverTextMenu::BackgroundColour(bool on, float (&colour)[4]) const
{
    const float k = on ? 1.0f : 0.5f;
    colour[0] = m_background[0] * k;
    colour[1] = m_background[1] * k;
    colour[2] = m_background[2] * k;
    colour[3] = m_background[3];
}

IRect2 IDriverTextMenu::IndicatorRect() const
{
    // For a button from 0 to 200 with offset 40 and width 256, the indicator runs from -8 to 248,
    // so its centre is at 120.
    const float offset = float(m_indicatorOffset);
    return IRect2((left + right + offset - m_indicatorWidth) / 2.0f, (top + bottom - 16.0f) / 2.0f,
                  (left + right + offset + m_indicatorWidth) / 2.0f, (top + bottom + 48.0f) / 2.0f);
}

void IDriverTextMenu::Draw(DisplayInterface& display)
{
    UpdateLayout();
    bool shown = IsChecked();
    // A held press may change the displayed state, and everything below draws that state instead
    // of the stored one.
    if (IsPressed())
        PreviewPress(shown);
    if (m_background[3] > 0.0f) {
        float c[4];
        BackgroundColour(shown, c);
        // Texturing is off for the flat fill and must be on again before the caption and skin are
        // drawn.
        display.SetTextureMode(false);
        display.AddVertex(left, top, 0, 0, c[0], c[1], c[2], c[3]);
        display.AddVertex(right, top, 1, 0, c[0], c[1], c[2], c[3]);
        display.AddVertex(right, bottom, 1, 1, c[0], c[1], c[2], c[3]);
        display.AddVertex(left, bottom, 0, 1, c[0], c[1], c[2], c[3]);
        display.FlushPolygon(true);
        display.SetTextureMode(true);
    }
    TTFont* font = GetFont();
    const Zel::PString& caption = GetText();
    if (font && caption.Length() > 0) {
        const bool lit = GetFlags() != 0 || shown;
        const float* c = lit ? m_highlighted : m_normal;
        TTFontPath path(&display, font, c[0], c[1], c[2], c[3]);
        const float scale = std::fabs(GetFontSize()) * 0.2f;
        const double width = path.MeasureString(caption.TextOrEmpty(), -1) * double(scale);
        display.PushState();
        // Text starts at 60% of the height: with top 0 and bottom 50 it is placed at 30.
        display.Translate(float((left + right) / 2.0 - width / 2.0), top * 0.4f + bottom * 0.6f);
        display.Scale(scale, scale);
        path.DrawString(0.0f, 0.0f, caption.TextOrEmpty(), true);
        display.PopState();
    }
    TextureGroup& skin = GetSkin();
    if (shown && m_background[3] <= 0.0f && skin.GetEntryCount() > 1 && skin.IsTextureLoaded(1)) {
        const IRect2 r = IndicatorRect();
        const float white[4] = {1, 1, 1, 1};
        display.DrawSkinQuad(skin, 1, r.left, r.top, r.right, r.bottom, white);
    }
}

bool IDriverTextMenu::ApplyLayoutLine(const std::string& keyword, const std::string& arguments)
{
    if (keyword == "hackoffset") {
        int offset = m_indicatorOffset;
        // Text that is not a number keeps the old offset, yet the line still counts as handled and
        // does not reach IRadio.
        if (std::sscanf(arguments.c_str(), "%d", &offset) == 1)
            m_indicatorOffset = offset;
        return true;
    }
    return IRadio::ApplyLayoutLine(keyword, arguments);
}
