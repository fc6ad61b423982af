/*
 * Collects one line of page content and then measures or draws it. Characters, images and embedded
 * elements queue in a single glyph array, where codes from kImageBase and kElementBase upward are
 * indices into the image and element tables. Fits tells whether a code still has room, the Add
 * methods queue items, and BreakLine or EndLine empties the queue through Flush, which hands the
 * glyphs to DrawGlyph and moves the layout position in the context. Character styles live in a
 * small table that outlasts the line and is trimmed by Reset.
 */
#include "layout/GlyphLine.h"

#include "box/IHTMLBox.h"
#include "clock/AppClock.h"
#include "draw/DisplayInterface.h"
#include "fonts/FontManager.h"
#include "fonts/TTFont.h"
#include "log/ZelLogChannel.h"

namespace {
HTMLImageSource* g_imageSource = nullptr;
}

void HTMLImageSource::Install(HTMLImageSource* source)
{
    // Only the bare pointer is kept, so the source must stay alive until it is replaced; with null
    // installed, images are drawn as plain quads.
    g_imageSource = source;
}

HTMLImageSource* HTMLImageSource::Get()
{
    return g_imageSource;
}

GlyphLine::GlyphLine() : m_path(nullptr, nullptr) {}

void GlyphLine::SetDefaultColour(const float* rgba)
{
    m_path.SetColour(rgba[0], rgba[1], rgba[2], rgba[3]);
}

void GlyphLine::Reset()
{
    m_count = 0;
    m_lineWidth = 0.0f;
    m_imageCount = 0;
    m_elementCount = 0;
    m_link = nullptr;
    m_minLineHeight = 0.0f;
    m_path.SetFont(nullptr);
    m_current = 255;
    m_inRun = false;
    const double now = AppClock::Get();
    // Drops styles not looked up for 5 seconds by moving the last entry into the gap; i stays put
    // so the moved entry is tested too. This renumbers entries, which is possible here because the
    // queue was emptied above and no glyph refers to them.
    for (uint32_t i = 0; i < m_styleCount;) {
        if (m_styles[i].lastUsed < now - 5.0) {
            --m_styleCount;
            if (i != m_styleCount)
                m_styles[i] = m_styles[m_styleCount];
        } else {
            ++i;
        }
    }
}

uint8_t GlyphLine::FindStyle(HTMLStyle& style)
{
    if (style.styleIndex < kMaxStyles && style.styleIndex < m_styleCount)
        return style.styleIndex;
    const double now = AppClock::Get();
    for (uint32_t i = 0; i < m_styleCount; ++i) {
        if (m_styles[i].style.SameAs(style)) {
            m_styles[i].lastUsed = now;
            style.styleIndex = uint8_t(i);
            return uint8_t(i);
        }
    }
    // With the table full, the last entry stands in for the new style; the index is not cached, so
    // a later lookup searches again.
    if (m_styleCount == kMaxStyles)
        return uint8_t(kMaxStyles - 1);
    StyleEntry& entry = m_styles[m_styleCount];
    entry.style = style;
    entry.font = FontManager::Get().GetFontByDescriptor(style.font);
    entry.lastUsed = now;
    style.styleIndex = uint8_t(m_styleCount);
    return uint8_t(m_styleCount++);
}

float GlyphLine::GlyphWidth(uint8_t styleIndex, uint32_t code)
{
    // Elements are tested first because their codes lie above the image codes as well; an index
    // outside its table measures 0.
    if (code >= kElementBase)
        return code - kElementBase < m_elementCount ? m_elements[code - kElementBase].width : 0.0f;
    if (code >= kImageBase)
        return code - kImageBase < m_imageCount ? m_images[code - kImageBase].width : 0.0f;
    if (styleIndex >= m_styleCount || !m_styles[styleIndex].font)
        return 0.0f;
    return float(3.0 * m_styles[styleIndex].font->GetAdvance(code) * m_scale);
}

float GlyphLine::GlyphHeight(uint8_t styleIndex, uint32_t code)
{
    if (code >= kElementBase)
        return code - kElementBase < m_elementCount ? m_elements[code - kElementBase].height : 0.0f;
    if (code >= kImageBase)
        return code - kImageBase < m_imageCount ? m_images[code - kImageBase].height : 0.0f;
    if (styleIndex >= m_styleCount || !m_styles[styleIndex].font)
        return 0.0f;
    return 3.0f * float(m_styles[styleIndex].font->GetLineHeight()) * m_scale;
}

bool GlyphLine::Fits(HTMLStyle& style, uint32_t code, float space)
{
    // The glyph limit applies even to nowrap text, which otherwise fits at any width. An exact fit
    // counts: 90 used plus 10 in a space of 100 is accepted.
    if (m_count >= kMaxGlyphs)
        return false;
    if (style.nowrap)
        return true;
    if (code >= kElementBase)
        return false;
    return m_lineWidth + GlyphWidth(FindStyle(style), code) <= space;
}

void GlyphLine::Add(HTMLLayoutContext& context, HTMLStyle& style, uint32_t code)
{
    if (code >= kElementBase) {
        Zel::LogWarning("GlyphLine::Add> bad character %d", int32_t(code));
        return;
    }
    if (m_count >= kMaxGlyphs)
        return;
    const uint8_t index = FindStyle(style);
    m_glyphs[m_count++] = Glyph{code, m_link, index};
    m_lineWidth += GlyphWidth(index, code);
    // Text that may not wrap needs the whole line's width: three glyphs of 10 raise the minimum to
    // 30.
    if (style.nowrap && m_lineWidth > context.minWidth)
        context.minWidth = m_lineWidth;
}

void GlyphLine::AddImage(const std::string& path, float width, float height, const float* colour, uint32_t flip)
{
    if (m_imageCount >= kMaxImages || m_count >= kMaxGlyphs)
        return;
    Image& image = m_images[m_imageCount];
    image.width = width;
    image.height = height;
    image.path = path;
    for (int i = 0; i < 4; ++i)
        image.colour[i] = colour[i];
    image.flip = flip;
    m_glyphs[m_count++] = Glyph{kImageBase + m_imageCount, m_link, 255};
    ++m_imageCount;
    m_lineWidth += width;
}

void GlyphLine::AddElement(const HTMLToken* token, float width, float height, bool fixedWidth)
{
    if (m_elementCount >= kMaxElements || m_count >= kMaxGlyphs)
        return;
    m_elements[m_elementCount] = Element{width, height, token, fixedWidth};
    m_glyphs[m_count++] = Glyph{kElementBase + m_elementCount, m_link, 255};
    ++m_elementCount;
    m_lineWidth += width;
}

void GlyphLine::Select(uint8_t styleIndex, bool drawing)
{
    if (styleIndex == m_current || styleIndex >= m_styleCount)
        return;
    const StyleEntry& entry = m_styles[styleIndex];
    // A font change inside an open run closes it and starts another; a colour change alone keeps
    // the run open.
    if (drawing && m_inRun && m_path.GetFont() != entry.font) {
        m_path.EndChars();
        m_path.SetFont(entry.font);
        m_path.BeginChars();
    } else {
        m_path.SetFont(entry.font);
    }
    m_path.SetColour(entry.style.colour[0], entry.style.colour[1], entry.style.colour[2], entry.style.colour[3]);
    m_current = styleIndex;
}

void GlyphLine::DrawGlyph(HTMLLayoutContext& c, uint8_t styleIndex, uint32_t code, const HTMLToken* link, float bottom)
{
    const bool drawing = !c.measureOnly && m_display;
    float width = GlyphWidth(styleIndex, code);
    const float height = GlyphHeight(styleIndex, code);
    const float x0 = c.left + c.x;
    bool countsForMinimum = true;
    if (code >= kElementBase) {
        const Element& e = m_elements[code - kElementBase];
        countsForMinimum = e.fixedWidth;
        if ((drawing || c.placeElements) && c.box)
            c.box->PlaceElement(e.token, x0, bottom - e.height, x0 + e.width, bottom, link, drawing);
    } else if (code >= kImageBase) {
        const Image& image = m_images[code - kImageBase];
        if (drawing && !image.path.empty()) {
            HTMLImageSource* source = HTMLImageSource::Get();
            // Without a source, or if it reports failure, an untextured quad with the image's
            // alpha fills the same rectangle.
            if (!source || !source->DrawImage(*m_display, image.path, x0, bottom - image.height, x0 + image.width,
                                              bottom, image.colour, image.flip)) {
                m_display->SetTextureMode(false);
                m_display->AddVertex(x0, bottom - image.height, 0, 0, 0, 0, 0, image.colour[3]);
                m_display->AddVertex(x0 + image.width, bottom - image.height, 0, 0, 0, 0, 0, image.colour[3]);
                m_display->AddVertex(x0 + image.width, bottom, 0, 0, 0, 0, 0, image.colour[3]);
                m_display->AddVertex(x0, bottom, 0, 0, 0, 0, 0, image.colour[3]);
                m_display->FlushPolygon(true);
                m_display->SetTextureMode(true);
            }
        }
    } else {
        Select(styleIndex, drawing);
        if (drawing && styleIndex < m_styleCount && m_styles[styleIndex].font) {
            TTFont* font = m_styles[styleIndex].font;
            m_display->PushState();
            m_display->Scale(m_scale, m_scale);
            // Positions are divided by m_scale because the display scales them back. At scale 1,
            // line height 10, ascent 8 and bottom 100 put the glyph at 100 - 3 * 2 = 94.
            m_path.AddChar(x0 / m_scale, bottom / m_scale - 3.0f * float(font->GetLineHeight() - font->GetAscent()),
                           code, true);
            m_display->PopState();
        }
    }
    if (c.visiblePass && c.box) {
        const bool insideX = c.pointerX >= x0 && (code == 13 || c.pointerX < x0 + width);
        const bool insideY = c.pointerY >= bottom - height && c.pointerY < bottom + 2.0f;
        if (insideX && insideY && link && code != 13)
            c.box->SetHoverCandidate(link);
    }
    if (countsForMinimum && width > c.minWidth)
        c.minWidth = width;
    c.x += width;
}

float GlyphLine::Flush(HTMLLayoutContext& c, uint32_t end, bool dropSpaces)
{
    float h = m_minLineHeight;
    for (uint32_t i = 0; i < end; ++i) {
        const float gh = GlyphHeight(m_glyphs[i].style, m_glyphs[i].code);
        if (gh > h)
            h = gh;
    }
    m_minLineHeight = 0.0f;
    // y moves before drawing, so the line's lower edge is its new value and the items stand on it:
    // with top 0, y at 100 and heights 12 and 30, the edge is 130 and the smaller item starts at
    // 118.
    c.y += h;
    const float bottom = c.top + c.y;
    float visibleTop = 0.0f, visibleBottom = 0.0f;
    if (!c.measureOnly && m_display) {
        const UIClipRect clip = m_display->GetClipRectLocal();
        visibleTop = clip.y0;
        visibleBottom = clip.y1;
    } else if (c.box) {
        visibleTop = c.box->ScrollValue();
        visibleBottom = visibleTop + c.box->Height();
    }
    // Lines outside the visible range are skipped only on a visible pass; a skipped line still
    // takes its height but adds no item widths to x or minWidth.
    const bool drawn = !c.visiblePass || (visibleTop < bottom && bottom - h < visibleBottom);
    if (drawn) {
        const bool drawing = !c.measureOnly && m_display;
        if (drawing) {
            m_path.BeginChars();
            m_inRun = true;
        }
        for (uint32_t i = 0; i < end; ++i)
            DrawGlyph(c, m_glyphs[i].style, m_glyphs[i].code, m_glyphs[i].link, bottom);
        if (drawing) {
            m_path.EndChars();
            m_inRun = false;
        }
    }
    // Reported even for a skipped line, so the box learns that its elements are out of view.
    if (c.box) {
        for (uint32_t i = 0; i < end; ++i)
            if (m_glyphs[i].code >= kElementBase && m_glyphs[i].code - kElementBase < m_elementCount)
                c.box->SetElementVisible(m_elements[m_glyphs[i].code - kElementBase].token, drawn);
    }
    uint32_t from = end;
    if (dropSpaces)
        while (from < m_count && m_glyphs[from].code == 32)
            ++from;
    // Shifts what is left to the front; the image and element tables stay as they are because
    // these glyphs may still index them.
    uint32_t kept = 0;
    m_lineWidth = 0.0f;
    for (uint32_t i = from; i < m_count; ++i) {
        m_glyphs[kept++] = m_glyphs[i];
        m_lineWidth += GlyphWidth(m_glyphs[i].style, m_glyphs[i].code);
    }
    m_count = kept;
    if (c.x + 1.0f > c.layoutWidth)
        c.layoutWidth = c.x + 1.0f;
    c.x = 0.0f;
    if (c.y > c.height)
        c.height = c.y;
    return c.y;
}

float GlyphLine::BreakLine(HTMLLayoutContext& c)
{
    uint32_t b = m_count;
    // Searches backwards for the last place to break; index 0 is never tried, as it would leave
    // the line empty. In "ab cd", if c and d may not be parted, the break falls after the space,
    // so "ab " is flushed and "cd" is kept. If nothing qualifies, the whole line goes out.
    for (uint32_t i = m_count; i-- > 1;) {
        const uint32_t prev = m_glyphs[i - 1].code, cur = m_glyphs[i].code;
        const bool space = cur == 32 && prev != 32;
        const bool rule =
            prev == 32 || (prev < kImageBase && cur < kImageBase && TTFontPath::CanBreakBetween(prev, cur));
        if (space || rule) {
            b = i;
            break;
        }
    }
    return Flush(c, b, true);
}

float GlyphLine::EndLine(HTMLLayoutContext& c)
{
    if (m_count == 0) {
        // An empty line is as high as m_minLineHeight, which is used once: a second EndLine right
        // after adds 0.
        c.y += m_minLineHeight;
        m_minLineHeight = 0.0f;
        if (c.y > c.height)
            c.height = c.y;
        return c.y;
    }
    Flush(c, m_count, false);
    // No glyph refers to the image and element tables now, so their slots can be reused from 0.
    m_count = 0;
    m_imageCount = 0;
    m_elementCount = 0;
    m_lineWidth = 0.0f;
    return c.y;
}
