/*
 * Turns a parsed HTML token tree into glyphs, images, elements and filled rectangles.
 * LayoutDocument prepares the context from the body tag, then LayoutChildren walks siblings and
 * recurses, feeding one shared GlyphLine that is ended against whichever context owns the pending
 * content. Nested areas work on a copy of the context, so a size reaches the outer one only where
 * it is copied back. Tables run the same row and cell code several times: once to collect column
 * widths, once per row to find its height, then to place and draw. Those results live in the table
 * token and are reused on later passes.
 */
#include "box/IHTMLBox.h"

#include "clock/AppClock.h"
#include "draw/DisplayInterface.h"
#include "text/CXUTF8Decoding.h"

#include <cctype>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Lengths are compared first, so memcmp never reads past name. Names are given with the ampersand
// but without the semicolon.
bool EntityIs(const HTMLToken* t, const char* name)
{
    return t->length == std::strlen(name) && std::memcmp(t->text, name, t->length) == 0;
}

// Compared with a lower-cased locale attribute, so the returned name must be lower case.
std::string CurrentLanguage()
{
    return "english";
}

} // namespace

// Decodes UTF-8 one code point at a time and breaks the line before a glyph that does not fit in
// the width left after c.x.
void IHTMLBox::AddText(GlyphLine& line, HTMLStyle& style, HTMLLayoutContext& c, const char* text, uint32_t length)
{
    uint32_t i = 0;
    while (i < length) {
        uint32_t consumed = 0;
        uint32_t code = GetUTF8Char(text + i, int32_t(length - i), &consumed);
        // A decoder that consumes nothing would keep the loop on the same byte for ever, so at
        // least one byte is skipped.
        if (consumed == 0)
            consumed = 1;
        i += consumed;
        // Tab, line feed and carriage return are dropped, not turned into spaces: "a", newline,
        // "b" lays out as "ab".
        if (code == 9 || code == 10 || code == 13)
            continue;
        // Code points from U+10000 would read as image and element codes.
        if (code >= GlyphLine::kImageBase)
            code = 0xFFFD;
        if (!line.Fits(style, code, c.width - c.x)) {
            line.BreakLine(c);
            // A space that does not fit ends the line; it does not start the next one.
            if (code == 32 && line.GlyphCount() == 0)
                continue;
        }
        line.Add(c, style, code);
    }
}

// Only a body directly under a top-level html tag is laid out; tokens elsewhere are ignored.
void IHTMLBox::LayoutDocument(GlyphLine& line, const HTMLToken* first, HTMLLayoutContext& c)
{
    for (const HTMLToken* html = first; html; html = html->next) {
        if (!html->IsTag("html"))
            continue;
        for (const HTMLToken* body = html->firstChild; body; body = body->next) {
            if (!body->IsTag("body"))
                continue;
            c.left = c.top = c.x = c.y = 0.0f;
            float a = 1.0f;
            bool scaled = false;
            if (body->HasAttribute("scale")) {
                const int32_t s = body->GetAttributeInt("scale", 1024);
                // A design width of 0 or less has no meaning: the page lays out unscaled.
                if (s > 0) {
                    // With c.width 512 and scale 1024, a is 0.5: the page is laid out 1024 units
                    // wide and drawn at half size. A pointer at 100 becomes 200, so hover tests
                    // use the same units as the layout.
                    a = c.width / float(s);
                    // The drawing state is pushed only when something will be drawn; scaled
                    // remembers this so that the pop below always has a matching push.
                    if (m_drawing && !c.measureOnly) {
                        m_drawing->PushState();
                        m_drawing->Scale(a, a);
                        scaled = true;
                    }
                    c.width = float(s);
                    // a is 0 when the available width is 0, and the pointer is then left alone to
                    // avoid dividing by zero.
                    if (a != 0.0f) {
                        c.pointerX /= a;
                        c.pointerY /= a;
                    }
                }
            }
            c.layoutWidth = c.width;
            HTMLStyle style;
            LayoutChildren(line, style, body->firstChild, c);
            // Pending glyphs must be flushed before the height is read, or the last line would not
            // count.
            line.EndLine(c);
            // Converts the height back to the caller's units: 600 design units at a scale of 0.5
            // become 300.
            c.height *= a;
            if (scaled)
                m_drawing->PopState();
        }
    }
}

// The style is const and each branch that changes it works on a copy, so a change ends with its
// tag. The line and the context are shared, so the cursor carries on from one sibling to the next.
void IHTMLBox::LayoutChildren(GlyphLine& line, const HTMLStyle& style, const HTMLToken* first, HTMLLayoutContext& c)
{
    for (const HTMLToken* t = first; t; t = t->next) {
        if (t->kind == HTMLToken::kText) {
            HTMLStyle s = style;
            AddText(line, s, c, t->text, t->length);
            continue;
        }
        if (t->kind == HTMLToken::kEntity) {
            // An entity not listed here leaves out null and produces nothing. Each replacement is
            // a single byte, hence the length of 1 below. A non-breaking space becomes an ordinary
            // space, so a line can break there.
            const char* out = nullptr;
            if (EntityIs(t, "&nbsp"))
                out = " ";
            else if (EntityIs(t, "&gt"))
                out = ">";
            else if (EntityIs(t, "&lt"))
                out = "<";
            else if (EntityIs(t, "&amp"))
                out = "&";
            else if (EntityIs(t, "&quot"))
                out = "\"";
            else if (EntityIs(t, "&#39") || EntityIs(t, "&apos"))
                out = "'"; // escaped content text (an apostrophe in a caption)
            if (out) {
                HTMLStyle s = style;
                AddText(line, s, c, out, 1);
            }
            continue;
        }
        if (t->kind != HTMLToken::kOpenTag)
            continue;
        if (t->NameIs("br")) {
            // An empty line gets a glyph with code 13 so that it is not empty when it ends.
            // AddText filters that code out of page text, so it enters the line only here.
            if (line.GlyphCount() == 0) {
                HTMLStyle s = style;
                line.Add(c, s, 13);
            }
            line.EndLine(c);
        } else if (t->NameIs("p")) {
            // The check avoids ending a line that is still empty before the paragraph; the end
            // after its contents is unconditional.
            if (line.GlyphCount() > 0)
                line.EndLine(c);
            LayoutChildren(line, style, t->firstChild, c);
            line.EndLine(c);
        } else if (t->NameIs("table")) {
            LayoutTable(line, style, t, c);
        } else if (t->NameIs("rect")) {
            LayoutRect(line, style, t, c);
        } else if (t->NameIs("a")) {
            // The link is set on the line before the children run, because AddImage, the font
            // branch and LayoutCells read it back through GetLink. It must be cleared afterwards,
            // or the following content would belong to it too.
            line.SetLink(t);
            HTMLStyle s = style;
            s.font.underline = !t->HasAttribute("nounderline");
            // Each branch that alters the copied style also sets styleIndex to 255; a new branch
            // of this kind should do the same.
            s.styleIndex = 255;
            LayoutChildren(line, s, t->firstChild, c);
            line.SetLink(nullptr);
        } else if (t->NameIs("animation")) {
            AddImage(line, style, t, c, true);
        } else if (t->NameIs("img")) {
            AddImage(line, style, t, c, false);
        } else if (t->NameIs("holvar-object")) {
            AddObject(line, style, t, c);
        } else if (t->NameIs("holvar-text")) {
            // The text attribute is a fallback for an id with no value. A value that exists but is
            // empty shows as nothing.
            const Zel::PString* value = FindTextValue(t->GetAttributeLower("id"));
            std::string text = value ? std::string(value->TextOrEmpty()) : t->GetAttributeString("text");
            HTMLStyle s = style;
            AddText(line, s, c, text.data(), uint32_t(text.size()));
        } else if (t->NameIs("b") || t->NameIs("i") || t->NameIs("nowrap")) {
            HTMLStyle s = style;
            if (t->NameIs("b"))
                s.font.bold = true;
            else if (t->NameIs("i"))
                s.font.italic = true;
            else
                s.nowrap = true;
            s.styleIndex = 255;
            LayoutChildren(line, s, t->firstChild, c);
        } else if (t->NameIs("font")) {
            HTMLStyle s = style;
            s.styleIndex = 255;
            if (t->HasAttribute("size"))
                s.font.size = std::clamp(t->GetAttributeInt("size", 0) + 16, 1, 64);
            // The hover colour applies only if the hovered link is the one being laid out and the
            // attribute yields a colour; otherwise the plain colour is tried. With neither, the
            // inherited colour stays.
            if (!(GetHoverLink() && GetHoverLink() == line.GetLink() &&
                  t->GetAttributeColour("link-over-color", s.colour)))
                t->GetAttributeColour("color", s.colour);
            // Both shadows come from this tag alone, so a nested font tag without them switches
            // them off, while size, face and colour are inherited.
            s.font.shadow = t->HasAttribute("shadow");
            s.font.darkShadow = t->HasAttribute("darkshadow");
            const Zel::PString face = t->GetAttributeLower("face");
            if (face.Length() > 0)
                s.font.face = face;
            // Contents marked for another language are skipped whole. No locale, the current
            // language and "generic" are shown.
            const std::string locale = t->GetAttributeLower("locale").TextOrEmpty();
            if (locale.empty() || locale == CurrentLanguage() || locale == "generic")
                LayoutChildren(line, s, t->firstChild, c);
        } else {
            // An unknown tag has no effect of its own, but its contents are still laid out in the
            // surrounding style.
            LayoutChildren(line, style, t->firstChild, c);
        }
    }
}

// Explicit width and height win. Otherwise a still image uses its natural size and an animation
// uses 16, and a missing height can then be derived from the srcwidth and srcheight ratio.
void IHTMLBox::AddImage(GlyphLine& line, const HTMLStyle&, const HTMLToken* t, HTMLLayoutContext& c, bool animation)
{
    std::string path;
    float width = 16.0f, height = 16.0f;
    const bool hasWidth = t->GetAttributeLength("width", c.layoutWidth, width, c.width);
    const bool hasHeight = t->GetAttributeLength("height", c.refHeight, height);
    if (!hasWidth)
        width = 16.0f;
    if (!hasHeight)
        height = 16.0f;
    if (animation) {
        std::string src = t->GetAttributeString("src");
        const float fps = t->GetAttributeFloat("fps", 30.0f);
        const int32_t frames = t->GetAttributeInt("framecount", 1);
        int32_t n = 0;
        // The frame follows from the clock, so no state is kept: at 10 fps with 4 frames, a clock
        // of 1.5 gives 15 mod 4, frame 3. A single frame or a rate of 0 or less stays on frame 0.
        if (fps > 0.0f && frames > 1)
            n = int32_t(std::fmod(double(fps) * AppClock::Get(), double(frames)));
        const size_t dot = src.rfind('.');
        std::string ext;
        // The frame number goes before the extension: "fire.TGA" at frame 3 becomes "fire3.tga". A
        // dot followed later by a slash belongs to a folder name and is not an extension.
        if (dot != std::string::npos && src.find('/', dot) == std::string::npos) {
            ext = src.substr(dot);
            src.resize(dot);
            for (char& ch : ext)
                ch = char(std::tolower(uint8_t(ch)));
        }
        path = ResolveFile((src + std::to_string(n) + ext).c_str());
    } else {
        HTMLImageSource* source = HTMLImageSource::Get();
        // The first matching form decides: texture group, then src, then kuid. A texture group
        // without a source leaves the path empty and does not fall through to src.
        if (t->HasAttribute("texturegroup") && t->HasAttribute("textureindex")) {
            const KUID group = KUID::Parse(t->GetAttributeLower("texturegroup").TextOrEmpty(), false);
            if (source)
                path = source->GetTextureGroupImage(group, t->GetAttributeInt("textureindex", -1));
        } else if (t->HasAttribute("src")) {
            const bool absolute = t->HasAttribute("absolute");
            const std::string src = t->GetAttributeString("src");
            std::string over;
            if (t->HasAttribute("mouseover"))
                over = ResolveFile(t->GetAttributeString("mouseover").c_str(), absolute);
            // The hover image replaces the normal one only if it resolved to a path and the
            // hovered link surrounds this image.
            if (!over.empty() && GetHoverLink() && GetHoverLink() == line.GetLink())
                path = over;
            else
                path = ResolveFile(src.c_str(), absolute);
        } else if (t->HasAttribute("kuid") && source) {
            path = source->GetAssetImage(KUID::Parse(t->GetAttributeLower("kuid").TextOrEmpty(), false));
        }
        // Without size attributes both values are still 16 here, so 16 is the size asked for.
        const float requested = std::max(width, height);
        float naturalW = 16.0f, naturalH = 16.0f;
        if (!path.empty() && source && !source->GetImageSize(path, requested, naturalW, naturalH)) {
            naturalW = 16.0f;
            naturalH = 16.0f;
        }
        if (!hasWidth)
            width = naturalW;
        if (!hasHeight)
            height = naturalH;
    }
    float srcW = 0.0f, srcH = 0.0f;
    // Keeps the proportions when only the width is known: width 100 with srcwidth 200 and
    // srcheight 50 gives a height of 25. An explicit height is left alone, and srcW of 0 is
    // refused because it is the divisor.
    if (!hasHeight && t->GetAttributeLength("srcheight", 16.0f, srcH) &&
        t->GetAttributeLength("srcwidth", 16.0f, srcW) && srcW != 0.0f)
        height = srcH * width / srcW;
    if (width <= 0.0f || height <= 0.0f)
        return;
    // Too wide for the rest of the line, so the image starts a new one. It is added even if it is
    // wider than a whole line.
    if (width > c.width - c.x)
        line.EndLine(c);
    float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    t->GetAttributeColour("color", colour);
    // Bit 0 flips horizontally and bit 1 vertically, so both attributes give 3.
    const uint32_t flip = (t->HasAttribute("hflip") ? 1u : 0u) | (t->HasAttribute("vflip") ? 2u : 0u);
    line.AddImage(path, width, height, colour, flip);
}

// Reserves space on the line for an embedded element; the token itself is handed over with its
// size.
void IHTMLBox::AddObject(GlyphLine& line, const HTMLStyle& style, const HTMLToken* t, HTMLLayoutContext& c)
{
    float width = 16.0f, height = 16.0f;
    if (!t->GetAttributeLength("width", c.layoutWidth, width, c.width))
        width = 16.0f;
    const bool fixed = t->IsAttributeAbsolute("width");
    if (!t->GetAttributeLength("height", c.refHeight, height, Height()))
        height = 16.0f;
    // A negative height counts back from the box height: -100 in a box 400 high gives 300.
    if (height < 0.0f)
        height += Height();
    // A line that has reached its glyph limit is ended even under nowrap, which suppresses only
    // the width test.
    if (line.GlyphCount() >= GlyphLine::kMaxGlyphs || (!style.nowrap && line.LineWidth() + width > c.width - c.x))
        line.EndLine(c);
    line.AddElement(t, width, height, fixed);
}

// Lays out its contents in a rectangle with its own origin, width and cursor.
void IHTMLBox::LayoutRect(GlyphLine& line, const HTMLStyle& style, const HTMLToken* t, HTMLLayoutContext& c)
{
    // Pending glyphs belong to the outer context and must be placed there before the inner one
    // takes over the line.
    line.EndLine(c);
    float L = 0, T = 0, R = 0, B = 0;
    t->GetAttributeLength("left", c.layoutWidth, L, c.width);
    t->GetAttributeLength("top", c.layoutWidth, T);
    t->GetAttributeLength("right", c.layoutWidth, R, c.width);
    t->GetAttributeLength("bottom", c.layoutWidth, B);
    // Relative edges are offsets from the current origin: left 10 and right 110 with c.left at 50
    // give 60 and 160.
    if (t->HasAttribute("relative")) {
        L += c.left;
        R += c.left;
        T += c.top;
        B += c.top;
    }
    HTMLLayoutContext inner = c;
    inner.left = L;
    inner.top = T;
    // Edges in the wrong order give a size of 0 instead of a negative one.
    inner.width = inner.layoutWidth = std::max(0.0f, R - L);
    inner.height = std::max(0.0f, B - T);
    inner.x = inner.y = 0.0f;
    LayoutChildren(line, style, t->firstChild, inner);
    line.EndLine(inner);
    // Unless it floats, the rectangle moves the outer cursor to its top and right edge and makes
    // the line at least as tall as itself. This is skipped when the cursor is already below the
    // rectangle.
    if (!t->HasAttribute("floating") && c.y <= T + inner.height) {
        c.y = T;
        c.x = L + inner.layoutWidth;
        line.RaiseMinLineHeight(inner.height);
    }
}

// Fills a rectangle given by two corners, or does nothing without a drawing interface. Texturing
// is off only for this polygon and must be turned on again for what is drawn next.
void IHTMLBox::DrawRect(float x0, float y0, float x1, float y1, const float* colour)
{
    if (!m_drawing)
        return;
    m_drawing->SetTextureMode(false);
    m_drawing->AddVertex(x0, y0, 0, 0, colour[0], colour[1], colour[2], colour[3]);
    m_drawing->AddVertex(x1, y0, 0, 0, colour[0], colour[1], colour[2], colour[3]);
    m_drawing->AddVertex(x1, y1, 0, 0, colour[0], colour[1], colour[2], colour[3]);
    m_drawing->AddVertex(x0, y1, 0, 0, colour[0], colour[1], colour[2], colour[3]);
    m_drawing->FlushPolygon(true);
    m_drawing->SetTextureMode(true);
}

void IHTMLBox::LayoutTable(GlyphLine& line, const HTMLStyle& style, const HTMLToken* token, HTMLLayoutContext& c)
{
    // A table is an HTMLTokenTable whenever the parser made it; leaves made at the depth bound are not.
    auto* table = dynamic_cast<HTMLTokenTable*>(const_cast<HTMLToken*>(token));
    // Such a leaf has nowhere to keep a layout, so it is left out.
    if (!table)
        return;
    if (line.GlyphCount() > 0)
        line.EndLine(c);
    // Measuring is expensive, so its result is kept for later passes. Inside a measure-only pass,
    // as for a table nested in one being measured, the available width may still change; the
    // result is then not marked as cached and the next call starts with a fresh layout.
    if (!table->cached) {
        table->layout = std::make_unique<HTMLTableLayout>();
        table->layout->width = MeasureTable(line, style, token, c, *table->layout);
        if (!c.measureOnly)
            table->cached = true;
    }
    // MeasureTable leaves this flag set; clearing it switches LayoutRows and LayoutCells from
    // collecting widths to using them.
    table->layout->measuring = false;
    LayoutRows(line, token->firstChild, c, *table->layout);
}

// Runs the rows once without drawing to collect wanted and minimum column widths, then shrinks or
// widens the columns to the table width, which it returns.
float IHTMLBox::MeasureTable(GlyphLine& line, const HTMLStyle& style, const HTMLToken* t, HTMLLayoutContext& c,
                             HTMLTableLayout& layout)
{
    layout.token = t;
    layout.measuring = true;
    layout.width = 0.0f;
    t->GetAttributeColour("bgcolor", layout.background);
    layout.padding = float(t->GetAttributeInt("cellpadding", 1));
    layout.spacing = float(t->GetAttributeInt("cellspacing", 1));
    // A copy keeps the trial run from moving the caller's cursor or height.
    HTMLLayoutContext m = c;
    m.measureOnly = true;
    m.visiblePass = false;
    float attrWidth = 0.0f;
    const bool hasWidth = t->GetAttributeLength("width", c.width, attrWidth);
    if (hasWidth)
        m.width = attrWidth;
    LayoutRows(line, t->firstChild, m, layout);
    float sum = 0.0f, total = 0.0f;
    for (size_t i = 0; i < layout.columnWidths.size(); ++i) {
        sum += layout.columnMinimums[i];
        total += layout.columnWidths[i];
    }
    // Without a width attribute the table is as wide as its columns want, up to the available
    // width. The column minimums win over both, so a table can be wider than its space.
    float W = hasWidth ? attrWidth : std::min(c.width, total);
    W = std::max(W, sum);
    if (total > W) {
        const float diff = total - sum;
        if (diff > 0.0f) {
            // Each column gives up width in proportion to what it has above its minimum. Widths
            // 100 and 60 with minimums 40 and 30 and W 130 must lose 30: the spares of 60 and 30
            // give up 20 and 10, leaving 80 and 50. Adding 0.9 before truncating rounds a fraction
            // of 0.1 or more up.
            const float over = std::min(total - W, diff);
            for (size_t i = 0; i < layout.columnWidths.size(); ++i) {
                const float spare = layout.columnWidths[i] - layout.columnMinimums[i];
                if (spare > 0.0f)
                    layout.columnWidths[i] -= std::trunc(spare / diff * over + 0.9f);
            }
        }
    } else if (total < W && !layout.columnWidths.empty()) {
        // Spare width is dealt out in whole units, the remainder going to the first columns: 11
        // over three columns adds 4, 4 and 3.
        const int64_t extra = int64_t(std::trunc(W - total));
        std::vector<size_t> takers;
        for (size_t i = 0; i < layout.columnWidths.size(); ++i)
            if (!layout.columnFixed[i])
                takers.push_back(i);
        // Columns with a declared width are spared unless all have one; then all of them share.
        if (takers.empty())
            for (size_t i = 0; i < layout.columnWidths.size(); ++i)
                takers.push_back(i);
        const int64_t k = int64_t(takers.size());
        for (int64_t j = 0; j < k; ++j)
            layout.columnWidths[takers[size_t(j)]] += float(extra / k + (j < extra % k ? 1 : 0));
    }
    // Unless inherit-font is present, cells start from a default style and not from the text
    // around the table.
    layout.style = t->HasAttribute("inherit-font") ? style : HTMLStyle();
    layout.style.styleIndex = 255;
    return W;
}

// Places rows from top to bottom. While measuring it only collects sizes; the first placing pass
// also works out each row's height, and later passes use those heights to skip rows out of view.
void IHTMLBox::LayoutRows(GlyphLine& line, const HTMLToken* first, HTMLLayoutContext& c, HTMLTableLayout& layout)
{
    uint32_t row = 0;
    const float start = c.y;
    for (const HTMLToken* t = first; t; t = t->next) {
        if (!t->IsTag("tr"))
            continue;
        auto* rowToken = dynamic_cast<HTMLTokenRow*>(const_cast<HTMLToken*>(t));
        if (!rowToken)
            continue;
        // Only real rows are counted, and the count moves on before a row can be skipped, because
        // spans and content sizes are stored by row index.
        const uint32_t index = row++;
        // Skipping needs the cached heights, since c.y must still advance by the full row. The
        // visible range is the scrolled window, or the clip rectangle when drawing.
        if (!layout.measuring && layout.rowHeightsCached) {
            float visibleTop = ScrollValue(), visibleBottom = ScrollValue() + Height();
            if (m_drawing && !c.measureOnly) {
                const UIClipRect clip = m_drawing->GetClipRectLocal();
                visibleTop = float(clip.y0);
                visibleBottom = float(clip.y1);
            }
            const float rowTop = c.top + c.y;
            // With a visible range of 0 to 480, a row starting at 500 is skipped, while one
            // starting at 470 is laid out.
            if (visibleBottom < rowTop || visibleTop > rowTop + rowToken->rowHeight) {
                c.y += rowToken->rowHeight;
                continue;
            }
        }
        // Backgrounds and vertical alignment need the row height before anything is drawn, so the
        // cells first run in a measure-only copy at the final column widths.
        if (!layout.measuring && !layout.rowHeightsCached) {
            HTMLLayoutContext m = c;
            m.measureOnly = true;
            m.visiblePass = false;
            m.top = c.top + c.y;
            m.width = layout.width;
            m.height = 0.0f;
            m.x = m.y = 0.0f;
            m.minWidth = m.layoutWidth = 0.0f;
            LayoutCells(line, t->firstChild, index, m, layout);
            if (line.GlyphCount() > 0)
                line.EndLine(m);
            float h = m.height, attr = 0.0f;
            // The height attribute can only make a row taller than its contents, never shorter.
            if (t->GetAttributeLength("height", c.refHeight, attr) && attr > h)
                h = attr;
            rowToken->rowHeight = h;
        }
        float bg[4] = {layout.background[0], layout.background[1], layout.background[2], layout.background[3]};
        t->GetAttributeColour("bgcolor", bg);
        // Drawn before the cells so that their backgrounds and contents end up on top. A row
        // without its own colour uses the table's.
        if (!c.measureOnly && bg[3] > 0.0f)
            DrawRect(c.left + c.x, c.top + c.y, c.left + c.x + layout.width, c.top + c.y + rowToken->rowHeight, bg);
        HTMLLayoutContext r = c;
        r.top = c.top + c.y;
        r.height = rowToken->rowHeight;
        r.minWidth = r.layoutWidth = 0.0f;
        r.x = r.y = 0.0f;
        LayoutCells(line, t->firstChild, index, r, layout);
        if (line.GlyphCount() > 0)
            line.EndLine(r);
        // r is a copy, so the widest row and the advance in height have to be carried back by
        // hand.
        c.layoutWidth = std::max(c.layoutWidth, r.layoutWidth);
        c.minWidth = std::max(c.minWidth, r.minWidth);
        c.y += r.height;
    }
    c.height = std::max(c.height, c.y);
    // The default alpha is 0, so no border appears unless bordercolor supplies a visible one.
    float border[4] = {1.0f, 1.0f, 1.0f, 0.0f};
    if (layout.token)
        layout.token->GetAttributeColour("bordercolor", border);
    if (!c.measureOnly && border[3] > 0.0f) {
        // c.y has moved past the rows by now, so the top edge comes from start.
        const float x0 = c.left + c.x, y0 = c.top + start, x1 = x0 + layout.width, y1 = c.top + c.height;
        DrawRect(x0, y0, x1, y0 + 1, border);
        DrawRect(x0, y1 - 1, x1, y1, border);
        DrawRect(x0, y0, x0 + 1, y1, border);
        DrawRect(x1 - 1, y0, x1, y1, border);
    }
    // Set only after the loop, when the rows have their heights and skipping can begin.
    if (!layout.measuring)
        layout.rowHeightsCached = true;
}

// Lays out one row, with col tracking the grid column rather than the count of cells. While
// measuring it records widths and spans; otherwise it reads them to place, align and paint each
// cell.
void IHTMLBox::LayoutCells(GlyphLine& line, const HTMLToken* first, uint32_t row, HTMLLayoutContext& r,
                           HTMLTableLayout& layout)
{
    uint32_t col = 0;
    auto occupied = [&](uint32_t cc) {
        for (const auto& p : layout.occupied)
            if (p.first == cc && p.second == row)
                return true;
        return false;
    };
    auto columnWidth = [&](uint32_t cc) { return cc < layout.columnWidths.size() ? layout.columnWidths[cc] : 0.0f; };
    for (const HTMLToken* t = first; t; t = t->next) {
        // Steps over slots taken by a span from an earlier row. When placing, x moves past them
        // too, so the next cell lands under its own column.
        while (occupied(col) && col < kMaxColumns) {
            if (!layout.measuring)
                r.x += columnWidth(col);
            ++col;
        }
        if (!t->IsTag("td"))
            continue;
        if (col >= kMaxColumns)
            break;
        // Spans are kept within limits: a rowspan of 0 counts as 1, and a colspan is cut to the
        // columns that remain.
        const uint32_t rowspan = uint32_t(std::clamp(t->GetAttributeInt("rowspan", 1), 1, int32_t(kMaxSpan)));
        uint32_t colspan = uint32_t(std::clamp(t->GetAttributeInt("colspan", 1), 1, int32_t(kMaxSpan)));
        colspan = std::min(colspan, kMaxColumns - col);
        // Recorded once, while measuring: drawing passes repeat the rows every frame.
        if (layout.measuring && (rowspan > 1 || colspan > 1))
            for (uint32_t i = 0; i < rowspan; ++i)
                for (uint32_t j = 0; j < colspan; ++j)
                    if (i || j)
                        layout.occupied.emplace_back(col + j, row + i);
        // The gap on one side of the contents: with the defaults of 1 and 1 it is 2, so a cell
        // loses 4 in each direction.
        const float h = layout.padding + layout.spacing;
        HTMLLayoutContext cell = r;
        cell.left = r.left + r.x;
        cell.width = r.width - r.x;
        cell.minWidth = cell.layoutWidth = cell.height = cell.x = cell.y = 0.0f;
        float cellWidthAttr = 0.0f;
        const bool hasWidth = t->GetAttributeLength("width", r.width, cellWidthAttr);
        const float rowHeight = r.height;
        if (layout.measuring) {
            if (hasWidth) {
                // The width attribute describes the contents, so the gaps are added here and taken
                // off again below: 100 becomes 104, then 100.
                const float m = cellWidthAttr + 2 * h;
                cell.layoutWidth = m;
                cell.width = std::min(cell.width, m);
            }
        } else {
            float w = 0.0f;
            for (uint32_t j = 0; j < colspan && col + j < layout.columnWidths.size(); ++j)
                w += layout.columnWidths[col + j];
            cell.width = cell.layoutWidth = w;
            float bg[4] = {0, 0, 0, 0};
            bool hasBg = t->GetAttributeColour("bgcolor", bg);
            if (!hasBg && t->parent)
                hasBg = t->parent->GetAttributeColour("bgcolor", bg);
            // Insetting by the spacing lets the row or table background show between cells.
            const float x0 = r.left + r.x + layout.spacing, y0 = r.top + r.y + layout.spacing;
            const float x1 = r.left + r.x + w - layout.spacing, y1 = r.top + r.y + rowHeight - layout.spacing;
            if (hasBg && !r.measureOnly && bg[3] > 0.0f)
                DrawRect(x0, y0, x1, y1, bg);
            // When the whole table sits inside a link, the full cell area reacts to the pointer,
            // not just its glyphs. The right and bottom edges are excluded.
            if (line.GetLink() && r.pointerX >= x0 && r.pointerX < x1 && r.pointerY >= y0 && r.pointerY < y1)
                SetHoverCandidate(line.GetLink());
        }
        cell.left += h;
        cell.top += h;
        cell.width -= 2 * h;
        const std::pair<uint16_t, uint16_t> key{uint16_t(col), uint16_t(row)};
        if (!layout.measuring) {
            // Alignment relies on the width recorded while measuring. With o at 100 and tw at 61,
            // centring shifts the cell by 19 and right alignment by 39; the width is narrowed to
            // match.
            const auto cw = layout.contentWidths.find(key);
            const float o = std::trunc(cell.width);
            if (cw != layout.contentWidths.end()) {
                const float tw = std::trunc(cw->second);
                if (tw < o) {
                    const std::string align = t->GetAttributeLower("align").TextOrEmpty();
                    if (align == "center") {
                        cell.left += float(int64_t(o - tw) / 2);
                        cell.width = tw;
                    } else if (align == "right") {
                        cell.left += o - tw;
                        cell.width = tw;
                    }
                }
            }
            // Both heights include the gaps. A cell of 21 in a row of 50 moves down 14 when
            // centred and 29 at the bottom; without valign it stays at the top.
            const auto ch = layout.contentHeights.find(key);
            if (ch != layout.contentHeights.end()) {
                const float e = std::trunc(ch->second), rh = std::trunc(rowHeight);
                if (e < rh) {
                    const std::string valign = t->GetAttributeLower("valign").TextOrEmpty();
                    if (valign == "center")
                        cell.top += float(int64_t(rh - e) / 2);
                    else if (valign == "bottom")
                        cell.top += rh - e;
                }
            }
        }
        LayoutChildren(line, layout.style, t->firstChild, cell);
        // Glyphs left on the line must be ended in this cell's context, or they would be placed in
        // the next cell.
        if (line.GlyphCount() > 0)
            line.EndLine(cell);
        cell.height += 2 * h;
        cell.layoutWidth += 2 * h;
        cell.minWidth += 2 * h;
        if (rowspan == 1) {
            r.height = std::max(r.height, cell.height);
        } else {
            // A cell spanning rows does not stretch its first row. Its height is kept for the last
            // row it covers: row 2 with rowspan 3 stores it under row 4.
            const size_t target = row + rowspan - 1;
            if (layout.pendingHeights.size() <= target)
                layout.pendingHeights.resize(target + 1, 0.0f);
            layout.pendingHeights[target] = std::max(layout.pendingHeights[target], cell.height);
        }
        if (layout.measuring) {
            r.x += cell.layoutWidth;
            // The three arrays grow together, because MeasureTable indexes all of them by the size
            // of columnWidths.
            if (layout.columnWidths.size() < col + colspan) {
                layout.columnWidths.resize(col + colspan, 0.0f);
                layout.columnMinimums.resize(col + colspan, 0.0f);
                layout.columnFixed.resize(col + colspan, 0);
            }
            // Only single-column cells set a column's width; a spanning cell just makes sure that
            // its columns exist.
            if (colspan == 1) {
                layout.columnWidths[col] = std::max(layout.columnWidths[col], cell.layoutWidth);
                layout.columnMinimums[col] = std::max(layout.columnMinimums[col], cell.minWidth);
                if (hasWidth)
                    layout.columnFixed[col] = 1;
            }
            layout.contentWidths[key] = cell.layoutWidth;
        } else {
            for (uint32_t j = 0; j < colspan; ++j)
                r.x += columnWidth(col + j);
        }
        // Written in every pass, unlike the widths, so heights found at the final column widths
        // replace those from measuring.
        layout.contentHeights[key] = cell.height;
        col += colspan;
    }
    if (row < layout.pendingHeights.size())
        r.height = std::max(r.height, layout.pendingHeights[row]);
    // r.x now holds the width of the whole row, which LayoutRows folds into the table's context.
    r.layoutWidth = std::max(r.layoutWidth, r.x);
    r.minWidth = std::max(r.minWidth, r.x);
}
