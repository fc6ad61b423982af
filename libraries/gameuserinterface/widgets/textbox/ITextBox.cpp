/*
 * Wraps, draws and scrolls a block of text, with the scroll bar's value as the one record of the
 * position. Keys, wheel and dragging act on that value; Draw reads it, wraps the text afresh and
 * then decides from the measured height whether the bar shows. Because the bar hangs under the
 * box's parent and not under the box, Draw also hands it its place, opacity and visibility. Text
 * heights and scroll positions are in text units, of which a pixel holds 3 / font size.
 */
#include "textbox/ITextBox.h"

#include "draw/JUITexture.h"

#include "fonts/TTFont.h"
#include "text/TTFontPath.h"

#include <cmath>
#include <string>
#include <vector>

ITextBox::ITextBox(IElement* parent) : m_bar(true), m_parent(parent)
{
    SetCanTakeFocus(true);
    m_bar.SetFocusTarget(this);
    m_bar.SetScrollTarget(this);
    m_bar.SetVisible(false);
    m_bar.SetEmbedded(true);
    if (m_parent)
        IElement::AttachChild(m_parent, &m_bar);
}

// The bar is a member and dies with the box, so it must leave the parent first, or the parent
// would keep a pointer to a destroyed child.
ITextBox::~ITextBox()
{
    if (m_bar.GetParent())
        m_bar.DetachFromParent();
}

void ITextBox::SetText(const Zel::PString& text, bool resetScroll)
{
    m_text = text;
    // The new height is known only after wrapping, so the range waits for Draw. The flag stays set
    // while the text fits and is cleared by the first frame that overflows.
    m_rangeDirty = true;
    if (resetScroll)
        m_bar.SetValue(0.0f, true);
}

void ITextBox::UseThinScrollBar()
{
    m_bar.SetVisible(false);
    m_bar.SetEmbedded(true);
}

void ITextBox::SetTextColour(float r, float g, float b, float a)
{
    m_textColour[0] = r;
    m_textColour[1] = g;
    m_textColour[2] = b;
    m_textColour[3] = a;
}

void ITextBox::SetHighlightColour(float r, float g, float b, float a)
{
    m_highlight[0] = r;
    m_highlight[1] = g;
    m_highlight[2] = b;
    m_highlight[3] = a;
}

void ITextBox::Draw(DisplayInterface& display)
{
    const float o = m_opacity;
    // The bar is a sibling, so it would stay on screen beside a faded-out box unless it is hidden
    // here. m_textHeight keeps its last value on this path.
    if (o < 0.01f) {
        m_bar.SetVisible(false);
        m_bar.SetOpacity(o);
        return;
    }
    if ((background[3] * frameFactors[0] >= 0.01f || background[3] * frameFactors[1] >= 0.01f) &&
        GetStandardTexture().GetEntryCount() > 0) {
        JUITexture frame;
        frame.group = &GetStandardTexture();
        frame.textureIndex = 7;
        frame.sourceWidth = frame.sourceHeight = 16;
        frame.insetLeft = frame.insetTop = frame.insetRight = frame.insetBottom = 8;
        JUITexture::SetDrawContext(&display);
        display.PushState();
        JUITexture::Draw(
            frame, UIClipRect{int32_t(left) - 4, int32_t(top) - 4, int32_t(right) + 4, int32_t(bottom) + 4}, 1.0f);
        display.PopState();
        JUITexture::SetDrawContext(nullptr);
    }
    if (m_highlight[3] * o > 0.01f) {
        const float a = m_highlight[3] * o;
        // Four strips one pixel thick, just inside the edges of the box.
        const float bands[4][4] = {{left, top, right, top + 1.0f},
                                   {left, bottom - 1.0f, right, bottom},
                                   {left, top, left + 1.0f, bottom},
                                   {right - 1.0f, top, right, bottom}};
        display.SetTextureMode(false);
        for (const auto& band : bands) {
            display.AddVertex(band[0], band[1], 0, 0, m_highlight[0], m_highlight[1], m_highlight[2], a);
            display.AddVertex(band[2], band[1], 1, 0, m_highlight[0], m_highlight[1], m_highlight[2], a);
            display.AddVertex(band[2], band[3], 1, 1, m_highlight[0], m_highlight[1], m_highlight[2], a);
            display.AddVertex(band[0], band[3], 0, 1, m_highlight[0], m_highlight[1], m_highlight[2], a);
            display.FlushPolygon(true);
        }
        display.SetTextureMode(true);
    }
    TTFont* font = GetFont();
    // Both the scale and the divisions below need a size above zero.
    const float s = GetFontSize() > 0.0f ? GetFontSize() : 1.0f;
    const float lineHeight = font ? 3.0f * float(font->GetLineHeight()) : 0.0f;
    float textHeight = 0.0f;
    display.PushState();
    display.RevertState();
    if (display.ClipToRect(left, top, right, bottom) && font && m_text.Length() > 0) {
        TTFontPath path(&display, font, m_textColour[0], m_textColour[1], m_textColour[2], m_textColour[3] * o);
        display.Translate(left + 5.0f, top);
        display.Scale(s / 3.0f, s / 3.0f);
        const float v = m_bar.GetValue();
        const float barWidth = m_bar.IsVisible() ? m_bar.Width() : 0.0f;
        // Text starts 5 pixels in and wraps 12 short, which leaves 7 on the right. A 300 pixel box
        // at size 12 without a bar gives 288 * 3 / 12 = 72 units, passed to WrapText as 24. The
        // bar's visibility is the one left by the previous frame.
        const float wrap = (right - left - barWidth - 12.0f) * 3.0f / s;
        const std::vector<std::string> lines = path.WrapText(m_text.TextOrEmpty(), std::max(0.0f, wrap) / 3.0f);
        // Scrolling moves the text in whole steps of 3 units: a value of 10 shifts it by 9.
        float y = 0.2f * lineHeight - 3.0f * std::trunc(v / 3.0f);
        for (const std::string& line : lines) {
            path.DrawString(0.0f, y, line.c_str(), false);
            y += lineHeight;
        }
        textHeight = float(lines.size()) * lineHeight;
    }
    // Outside the condition, so the state pushed above is restored even when nothing was drawn.
    display.PopState();
    m_textHeight = textHeight;
    // The box height in text units less two lines: 240 pixels at size 12 are 60 units, and with
    // lines of 3 units 54 remain, so 30 lines (90 units) bring up the bar.
    const float visible = (bottom - top) * 3.0f / s - 2.0f * lineHeight;
    if (textHeight > visible && textHeight > 0.0f) {
        if (m_rangeDirty) {
            m_bar.SetRange(0.0f, textHeight, visible);
            m_rangeDirty = false;
        }
        m_bar.SetVisible(IsVisible());
        m_bar.SetOpacity(o);
        m_bar.BringToFront();
        m_bar.left = right - 16.0f;
        m_bar.top = top;
        m_bar.right = right;
        m_bar.bottom = bottom;
    } else {
        // Also reached with no font, empty text or a failed clip, as textHeight is then 0; the
        // position goes back to the top.
        m_bar.SetValue(0.0f, true);
        m_bar.SetVisible(false);
    }
}

bool ITextBox::OnKey(const UIKeyEvent& key)
{
    if (!key.down || m_bar.IsPressed())
        return false;
    switch (key.keyCode) {
    case 0x24:
        m_bar.SetValue(0.0f, true);
        return true;
    case 0x23:
        m_bar.SetValue(m_bar.GetMaximum(), true);
        return true;
    case 0x26:
        // 3 units is the smallest step Draw shows, so an arrow key moves the text one notch and a
        // page key six.
        m_bar.StepBack(3.0f);
        return true;
    case 0x28:
        m_bar.StepForward(3.0f);
        return true;
    case 0x21:
        m_bar.StepBack(18.0f);
        return true;
    case 0x22:
    case 0x20:
        m_bar.StepForward(18.0f);
        return true;
    default:
        return false;
    }
}

bool ITextBox::OnMouseWheel(float amount)
{
    m_bar.SetValue(m_bar.GetValue() - (bottom - top) * amount * 0.2f, true);
    return true;
}

bool ITextBox::OnMouseButton(uint64_t pointer, UIPoint point, uint32_t flags)
{
    if (m_dragScrolling) {
        const bool down = (flags & (UIMouse::kLeftDown | UIMouse::kRightDown)) != 0;
        const bool wasDown = (flags & (UIMouse::kLeftWasDown | UIMouse::kRightWasDown)) != 0;
        if (down && !wasDown)
            m_lastDrag = point;
        // m_held still holds the state from the previous event, so a press only sets the anchor
        // and a release still applies its last movement. Pressing at y = 100 and moving to y = 80
        // adds 20 to the value, and the text follows the pointer up.
        if (m_held) {
            m_bar.SetValue(m_bar.GetValue() + (m_lastDrag.y - point.y), true);
            m_lastDrag = point;
        }
        m_held = down;
    }
    return IElement::OnMouseButton(pointer, point, flags);
}

void ITextBox::ReleasePointer(uint64_t pointer)
{
    // Otherwise the next mouse event would scroll by the distance from an old anchor.
    m_held = false;
    IElement::ReleasePointer(pointer);
}
