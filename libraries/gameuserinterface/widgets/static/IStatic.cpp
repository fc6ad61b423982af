/*
 * Draws text over a tinted skin image or a plain rectangle, then the child elements on top. The
 * setters for text and its arrangement store their value and mark the layout dirty. Draw rebuilds
 * the lines when it next has visible text, because wrapping needs the TTFontPath that it makes
 * from the display and font. Colours are read at every draw, so changing them marks nothing dirty.
 */
#include "static/IStatic.h"

#include "draw/DrawTarget2D.h"
#include "element/UIWindowSystem.h"
#include "fonts/FontManager.h"
#include "fonts/TTFont.h"
#include "text/TTFontPath.h"

#include "ui/TextureGroup.h"

#include <cstdio>
#include <cstring>

IStatic::IStatic()
{
    SetClickThrough(true);
    SetFont(FontManager::Get().GetFont(Zel::PString("swiss12")), 1.0f);
}

void IStatic::SetText(const Zel::PString& text)
{
    m_text = text;
    // GetLines() is empty from here until a draw lays the new text out.
    m_lines.clear();
    // The pointer is tested first because strchr must not be given null.
    if (text.Text() && std::strchr(text.Text(), '\n'))
        m_explicitBreaks = true;
    m_dirty = true;
}

// Draw knows 'c', 'l' and 'r'; another value leaves its x and offset at 0, so lines start at x 0,
// not at the left edge.
void IStatic::SetJustify(int32_t mode)
{
    m_justify = char(mode);
    m_dirty = true;
}

void IStatic::SetTextColour(float r, float g, float b, float a)
{
    m_textColour[0] = r;
    m_textColour[1] = g;
    m_textColour[2] = b;
    m_textColour[3] = a;
}

void IStatic::SetImageColour(float r, float g, float b, float a)
{
    m_imageColour[0] = r;
    m_imageColour[1] = g;
    m_imageColour[2] = b;
    m_imageColour[3] = a;
}

bool IStatic::ApplyLayoutLine(const std::string& keyword, const std::string& arguments)
{
    float r = 0, g = 0, b = 0, a = 255.0f;
    // Three numbers are enough, and alpha then stays 255: "255,51,0" gives 1, 0.2, 0 and 1 after
    // the division. With fewer, a colour keyword falls through to the final false.
    const bool colour = std::sscanf(arguments.c_str(), "%f,%f,%f,%f", &r, &g, &b, &a) >= 3;
    if (keyword == "col_normal" && colour) {
        SetTextColour(r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f);
        return true;
    }
    if (keyword == "col_hilite" && colour) {
        const float c[4] = {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
        std::memcpy(m_secondColour, c, sizeof c);
        return true;
    }
    if (keyword == "bgcolor" && colour) {
        SetImageColour(r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f);
        // Without this flag the colour would tint a skin image but draw no rectangle when no skin
        // can be bound.
        m_fill = true;
        return true;
    }
    if (keyword == "wraptext") {
        SetWrap(true);
        return true;
    }
    return false;
}

bool IStatic::OnMouseButton(uint64_t pointer, UIPoint point, uint32_t flags)
{
    if (!IsEnabled())
        return false;
    if (UIWindowSystem* system = GetWindowSystem())
        system->ShowToolTip(GetToolTip(), ToScreen(point), this);
    return IElement::OnMouseButton(pointer, point, flags);
}

void IStatic::Layout(TTFontPath& path)
{
    const float size = GetFontSize() != 0.0f ? GetFontSize() : 1.0f;
    // Wrapping works in unscaled font units, so a 200-wide static at size 2 wraps at 100.
    const double width = double(right - left) / double(size);
    m_lines.clear();
    const std::string text = m_text.TextOrEmpty();
    if (m_explicitBreaks) {
        size_t start = 0;
        // Pieces between line breaks are wrapped separately. For "one\ntwo" the first pass takes 0
        // to 3 and restarts at 4; the second finds no break, takes the rest and stops.
        for (;;) {
            const size_t end = text.find('\n', start);
            const std::string piece = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
            for (const std::string& line : path.WrapText(piece.c_str(), width))
                m_lines.push_back(line);
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
    } else if (m_wrap || m_fit) {
        m_lines = path.WrapText(text.c_str(), width);
    } else {
        m_lines.push_back(text);
    }
    TTFont* font = GetFont();
    if (m_fit && font) {
        bool dropped = false;
        // With a line height of 20 and a height of 50, three lines need 60, so one is dropped and
        // the second gets the dots. If not even one line fits, the list ends up empty.
        while (!m_lines.empty() && float(m_lines.size()) * float(font->GetLineHeight()) > bottom - top) {
            m_lines.pop_back();
            dropped = true;
        }
        if (dropped && !m_lines.empty())
            m_lines.back() += "...";
    }
    m_dirty = false;
}

void IStatic::Draw(DisplayInterface& display)
{
    UpdateLayout();
    if (m_imageColour[3] > 0.0f) {
        const float* c = m_imageColour;
        TextureGroup& skin = GetSkin();
        DrawTarget2D* target = display.GetTarget();
        bool bound = false;
        bool solid = false;
        if (skin.GetEntryCount() > 0 && skin.IsTextureLoaded(m_skinIndex) && target)
            bound = target->BindSkin(skin, m_skinIndex);
        // The rectangle is the fallback when no skin was bound. Texturing is off just for its
        // polygon and must be turned on again below.
        if (!bound && m_fill) {
            display.SetTextureMode(false);
            solid = true;
        }
        if (bound || solid) {
            display.AddVertex(left, top, 0, 0, c[0], c[1], c[2], c[3]);
            display.AddVertex(right, top, 1, 0, c[0], c[1], c[2], c[3]);
            display.AddVertex(right, bottom, 1, 1, c[0], c[1], c[2], c[3]);
            display.AddVertex(left, bottom, 0, 1, c[0], c[1], c[2], c[3]);
            display.FlushPolygon(true);
        }
        if (bound)
            target->ResetSkin(skin);
        if (solid)
            display.SetTextureMode(true);
    }
    TTFont* font = GetFont();
    if (m_text.Length() > 0 && m_textColour[3] > 0.0f && font) {
        TTFontPath path(&display, font, m_textColour[0], m_textColour[1], m_textColour[2], m_textColour[3]);
        display.PushState();
        display.RevertState();
        const bool swiss12 = font == FontManager::Get().GetFont(Zel::PString("swiss12"));
        const float size = GetFontSize();
        // The swiss12 font ignores the size here. For other fonts a positive size is divided by 3
        // and a negative one multiplied by -0.2, so 3 and -5 both give a scale of 1.
        const float scale = swiss12 ? 1.0f / 3.0f : (size >= 0.0f ? size / 3.0f : size * -0.2f);
        if (m_dirty)
            Layout(path);
        const float step = float(font->GetLineHeight()) * (size != 0.0f ? size : 1.0f);
        // Wrapped or broken text starts half a step below the top; other text starts at
        // mid-height.
        float y = (m_explicitBreaks || m_wrap) ? top + step / 2.0f : (top + bottom) / 2.0f;
        for (const std::string& line : m_lines) {
            if (m_fit && y - top > bottom - top)
                break;
            const double width = path.MeasureString(line.c_str(), -1) * double(scale);
            float x = 0.0f;
            double offset = 0.0;
            // A 60-wide line between 0 and 200 starts at 70 when centred and at 140 when
            // right-justified.
            switch (m_justify) {
            case 'c':
                x = (left + right) / 2.0f;
                offset = -width / 2.0;
                break;
            case 'l':
                x = left;
                break;
            case 'r':
                x = right;
                offset = -width;
                break;
            default:
                break;
            }
            // A state per line keeps one line's translation and scale from adding to the next.
            display.PushState();
            display.Translate(x + float(offset), y);
            display.Scale(scale, scale);
            path.DrawString(0.0f, 0.0f, line.c_str(), false);
            display.PopState();
            y += step;
        }
        display.PopState();
    }
    display.PushState();
    // The clip covers the children alone, as the text is already drawn; the pop lifts it again.
    display.ClipToRect(left, top, right, bottom);
    IElement::Draw(display);
    display.PopState();
}
