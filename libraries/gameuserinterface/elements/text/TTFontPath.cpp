/*
 * Draws, measures, wraps, truncates and hit-tests UTF-8 text set in one TTFont. Positions and most
 * widths are in text units, three to a pixel, which is why font metrics are multiplied by 3
 * throughout. The drawing methods decode a character, fetch its glyph and queue a quad, and
 * FlushBatch sends the queue out through the shared glyph atlas whenever it is full or a glyph
 * cannot be fetched. BeginChars, AddChar and EndChars do the same for callers that place
 * characters themselves, and must be called in that order. The font stays locked from the first
 * glyph to the last flush.
 */
#include "text/TTFontPath.h"

#include "clock/AppClock.h"
#include "fonts/TTFont.h"
#include "fonts/TTFontTexture.h"

#include "strings/InterfaceTextDB.h"
#include "text/CXUTF8Decoding.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <strings.h>

namespace TTFontPathDetail {

// Both ends belong to the range.
struct Range
{
    uint32_t first;
    uint32_t last;
};

// Ranges after whose characters a line may break in Chinese and Japanese.
constexpr Range kBreakRanges[] = {
    {0x2580, 0x259F}, {0x25A0, 0x25FF}, {0x2600, 0x26FF}, {0x2700, 0x27BF}, {0x3000, 0x303F},
    {0x3040, 0x309F}, {0x30A0, 0x30FF}, {0x3100, 0x312F}, {0x31A0, 0x31BF}, {0x3130, 0x318F},
    {0x3190, 0x319F}, {0xAC00, 0xD7A3}, {0xD800, 0xDFFF}, {0x4E00, 0x9FFF}, {0x3400, 0x4DBF},
    {0xF900, 0xFAFF}, {0xFE30, 0xFE4F},
};

// The rasteriser's other named ranges: a character in one of them never
// allows a break after it.
constexpr Range kOtherRanges[] = {
    {0x0000, 0x007F}, {0x0080, 0x00FF}, {0x0100, 0x017F}, {0x0180, 0x024F}, {0x0250, 0x02AF}, {0x02B0, 0x02FF},
    {0x0300, 0x036F}, {0x0370, 0x03FF}, {0x0400, 0x04FF}, {0x0530, 0x058F}, {0x0590, 0x05FF}, {0x0600, 0x06FF},
    {0x0900, 0x097F}, {0x0E00, 0x0E7F}, {0x10A0, 0x10FF}, {0x1100, 0x11FF}, {0x1E00, 0x1EFF}, {0x1F00, 0x1FFF},
    {0x2000, 0x206F}, {0x2070, 0x209F}, {0x20A0, 0x20CF}, {0x2100, 0x214F}, {0x2150, 0x218F}, {0x2190, 0x21FF},
    {0x2200, 0x22FF}, {0x2300, 0x23FF}, {0x2400, 0x243F}, {0x2440, 0x245F}, {0x2460, 0x24FF}, {0x2500, 0x257F},
    {0xFB00, 0xFB4F}, {0xFE70, 0xFEFF}, {0xFF00, 0xFFEF}, {0xFFF0, 0xFFFF},
};

// Searches from front to back, as the tables are not in ascending order throughout.
bool InRanges(uint32_t c, const Range* ranges, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (c >= ranges[i].first && c <= ranges[i].last)
            return true;
    return false;
}

// Looks the language up on each call, so a reloaded string table takes effect at once. Letter case
// does not matter.
bool LanguageBreaksAnywhere()
{
    const Zel::PString language = InterfaceTextDB::GetString("$main_username_language", false);
    const char* text = language.TextOrEmpty();
    return strcasecmp(text, "chinese") == 0 || strcasecmp(text, "japanese") == 0;
}

// Decodes the character at a byte offset and reports its length in bytes. The length is raised to
// at least 1, because the callers' loops step by it and would otherwise stand still.
uint32_t Decode(const char* text, int32_t length, int32_t at, uint32_t& used)
{
    used = 1;
    const uint32_t c = GetUTF8Char(text + at, length - at, &used);
    if (used == 0)
        used = 1;
    return c;
}

// Glyphs are always drawn through the atlas: a display handed over in solid
// mode (a shape drawn just before) would map every glyph quad onto the white
// cell and draw boxes. The mode found is given back afterwards.
class TexturedText
{
public:
    // A null display counts as not solid, so the destructor then leaves it alone.
    explicit TexturedText(DisplayInterface* display) : m_display(display), m_solid(display && display->IsSolidMode())
    {
        if (m_solid)
            m_display->SetTextureMode(true);
    }
    ~TexturedText()
    {
        if (m_solid)
            m_display->SetTextureMode(false);
    }
    // A copy would restore the mode a second time.
    TexturedText(const TexturedText&) = delete;
    TexturedText& operator=(const TexturedText&) = delete;

private:
    DisplayInterface* m_display;
    bool m_solid;
};

} // namespace TTFontPathDetail

using TTFontPathDetail::Decode;

TTFontPath::TTFontPath(DisplayInterface* display, TTFont* font, float r, float g, float b, float a)
    : m_display(display), m_font(font), m_colour{r, g, b, a}
{
}

void TTFontPath::SetColour(float r, float g, float b, float a)
{
    m_colour[0] = r;
    m_colour[1] = g;
    m_colour[2] = b;
    m_colour[3] = a;
}

void TTFontPath::SetHighlightColour(float r, float g, float b, float a)
{
    m_highlight[0] = r;
    m_highlight[1] = g;
    m_highlight[2] = b;
    m_highlight[3] = a;
}

// Adds one glyph as four vertices and two triangles, 0-1-2 and 0-2-3, offset by the vertices
// already queued. A glyph 6 pixels wide in a 12 pixel line becomes 18 by 36 units. Callers check
// m_glyphCount against kBatchQuads first; nothing here does.
void TTFontPath::QueueQuad(float x0, float top, const TTGlyph& glyph)
{
    const float W = float(3.0 * glyph.w);
    const float H = float(3 * m_font->GetLineHeight());
    const uint32_t base = m_display->GetVertexCount();
    // The colour is stored in each vertex, so a colour change in mid-string needs no flush.
    const float* c = m_colour;
    m_display->AddVertex(x0, top, glyph.u, glyph.v, c[0], c[1], c[2], c[3]);
    m_display->AddVertex(x0 + W, top, glyph.u + glyph.du, glyph.v, c[0], c[1], c[2], c[3]);
    m_display->AddVertex(x0 + W, top + H, glyph.u + glyph.du, glyph.v + glyph.dv, c[0], c[1], c[2], c[3]);
    m_display->AddVertex(x0, top + H, glyph.u, glyph.v + glyph.dv, c[0], c[1], c[2], c[3]);
    m_display->AppendIndex(uint16_t(base));
    m_display->AppendIndex(uint16_t(base + 1));
    m_display->AppendIndex(uint16_t(base + 2));
    m_display->AppendIndex(uint16_t(base));
    m_display->AppendIndex(uint16_t(base + 2));
    m_display->AppendIndex(uint16_t(base + 3));
    ++m_glyphCount;
}

// Draws the queued quads with the atlas bound just for that time. The label goes along with the
// bind and tells which caller flushed. Setting the count to zero matters to the callers: it is how
// they tell that a failed glyph has already been tried with an empty batch.
void TTFontPath::FlushBatch(const char* label)
{
    TTFontTexture& atlas = TTFontTexture::Get();
    DrawTarget2D* target = m_display->GetTarget();
    atlas.Bind(target, label);
    m_display->FlushIndexed(true);
    atlas.Unbind(target);
    m_glyphCount = 0;
}

// Draws one line and returns the distance from x to the right edge of the last visible glyph,
// leaving out a trailing blank. With baseline set, y is the baseline; otherwise it is the middle
// of the line. A backslash followed by | is not drawn but puts a bar under the next character.
// Without a font, display or text the result is 0.
float TTFontPath::DrawString(float x, float y, const char* text, bool baseline)
{
    if (!m_font || !m_display || !text)
        return 0.0f;
    const TTFontPathDetail::TexturedText textured(m_display);
    struct Mark
    {
        float x0, y, width;
    };
    // Bars are collected and drawn after the glyphs, as they need solid mode while the glyph quads
    // need the atlas.
    std::vector<Mark> marks;
    const int32_t lineHeight = m_font->GetLineHeight();
    const int32_t o = m_font->GetOutlineMargin();
    // With an ascent of 9 and a line height of 12, y 50 gives a top of 23 on the baseline and 32
    // when centred.
    const float top = baseline ? y - 3.0f * float(m_font->GetAscent()) : y - float(3 * lineHeight) / 2.0f;
    double pen = x;
    double lastK = 0.0;
    bool marked = false;
    const int32_t length = int32_t(std::strlen(text));
    m_glyphCount = 0;
    // No path returns before the matching Unlock; a failure leaves the loop with break instead.
    m_font->Lock();
    for (int32_t at = 0; at < length;) {
        uint32_t used = 1;
        const uint32_t c = Decode(text, length, at, used);
        if (c == '\\' && at + 1 < length && text[at + 1] == '|') {
            at += 2;
            marked = true;
            continue;
        }
        TTGlyph glyph;
        bool stop = false;
        // Gets the glyph or gives up. If the batch is full or the fetch fails, the queued quads
        // are flushed and the fetch is tried again; a failure with nothing queued ends the string.
        // Since a flush empties the batch, the loop cannot run on.
        for (;;) {
            if (m_glyphCount < kBatchQuads && m_font->GetGlyph(c, glyph))
                break;
            if (m_glyphCount == 0) {
                stop = true;
                break;
            }
            FlushBatch("TTFontPath::DrawString> quads#3");
        }
        if (stop)
            break;
        at += int32_t(used);
        if (glyph.du == 0.0f) {
            // A blank has no cell to draw. Its whole width is remembered in lastK, so that a blank
            // at the end drops out of the result.
            pen += 3.0 * glyph.w;
            lastK = 3.0 * glyph.w;
        } else {
            const double x0 = pen + 3.0 * glyph.b;
            QueueQuad(float(x0), top, glyph);
            // The pen starts at the glyph's left offset b, passes its width w, then takes in the
            // overlap k and the outline margin. For b 0, w 6, k -1 and no margin that is 18 - 3 =
            // 15 units.
            pen = x0 + 3.0 * glyph.w + 3.0 * glyph.k - 3.0 * o;
            lastK = 3.0 * glyph.k;
            if (marked)
                marks.push_back(Mark{float(x0), top + float(3 * lineHeight), float(3.0 * glyph.w)});
        }
        // A mark holds for one character only, and a blank uses it up without getting a bar.
        marked = false;
    }
    FlushBatch("TTFontPath::DrawString> quads#4");
    m_font->Unlock();

    if (!marks.empty()) {
        // Comes after the flush, so no glyph quad is still queued when the mode changes. Textured
        // mode is set again afterwards because the guard object expects it when it restores the
        // caller's mode.
        m_display->SetTextureMode(false);
        const float* c = m_colour;
        for (const Mark& mark : marks) {
            m_display->AddVertex(mark.x0, mark.y - 3.0f, 0.0f, 0.0f, c[0], c[1], c[2], c[3]);
            m_display->AddVertex(mark.x0 + mark.width, mark.y - 3.0f, 1.0f, 0.0f, c[0], c[1], c[2], c[3]);
            m_display->AddVertex(mark.x0 + mark.width, mark.y + 3.0f, 1.0f, 1.0f, c[0], c[1], c[2], c[3]);
            m_display->AddVertex(mark.x0, mark.y + 3.0f, 0.0f, 1.0f, c[0], c[1], c[2], c[3]);
            m_display->FlushPolygon(true);
        }
        m_display->SetTextureMode(true);
    }
    // The last overlap is negative, so subtracting it adds the part of the glyph that extends past
    // the pen: three glyphs end at 45 - (-3) = 48.
    return float((pen - x) - lastK);
}

// Draws text over several lines with wrapping, colour codes, a selection and a caret, and returns
// how far the last line lies below y, so 0 for a single line. Without hitTest, caret is read as an
// index into the text; with it, caret is overwritten with the index nearest hitPoint. In both
// cases hitPoint, if given, receives the caret's position relative to x and y once the caret has
// been found. With password set, a bullet stands in for each character.
float TTFontPath::DrawStringColClip(float x, float y, const char* text, double wrapWidth, int32_t* caret,
                                    UIPoint* hitPoint, bool hitTest, int32_t selectionStart, int32_t selectionEnd,
                                    bool showCaret, bool password)
{
    if (!m_font || !m_display || !text)
        return 0.0f;
    const TTFontPathDetail::TexturedText textured(m_display);
    // Hit testing writes to both, so it is dropped if either is null, and the text is drawn as
    // usual.
    if (hitTest && (!caret || !hitPoint))
        hitTest = false;
    UIPoint hit{};
    if (hitTest) {
        *caret = 0;
        // The point arrives relative to the text's origin; moved here so that it compares directly
        // with the pen.
        hit = UIPoint{hitPoint->x + x, hitPoint->y + y};
    }
    // A selection made backwards is turned round. A negative end is left as it is and means up to
    // the end of the text.
    if (selectionEnd >= 0 && selectionEnd < selectionStart)
        std::swap(selectionStart, selectionEnd);
    const bool selecting = caret && selectionStart >= 0;

    const int32_t lineHeight = m_font->GetLineHeight();
    const int32_t o = m_font->GetOutlineMargin();
    const DrawState& state = m_display->State();
    const float clipY0 = state.clipY0;
    const float clipY1 = state.clipY1;
    const float tx = state.tx;
    const float ty = state.ty;

    double penX = x;
    double penY = y;
    float lineTop = clipY0 + y / 3.0f;
    float hx = float(x) + tx - 1.0f;
    bool inRun = false;
    float runX = 0.0f;
    float runY = 0.0f;
    UIPoint caretPos{x, y};
    // Index 0 comes before the first character, so the loop, which compares after each one, would
    // not find it.
    bool caretReached = caret && *caret == 0 && !hitTest;
    int32_t index = 0;
    uint32_t previous = 0;
    const int32_t length = int32_t(std::strlen(text));
    const float* h = m_highlight;

    // Fills one line's part of the selection, at least 2 pixels wide so that even an empty stretch
    // can be seen.
    auto closeRun = [&](float end) {
        if (end - runX < 2.0f)
            end = runX + 2.0f;
        m_display->FillRectPixels(runX, runY, end, runY + float(lineHeight), h[0], h[1], h[2], h[3]);
    };
    // Moves to the next line. An open selection is closed on the old line and opened again on the
    // new one, giving one rectangle per line; hx may be reset only after that, since it holds the
    // old line's end. If the hit point lies at or below the new line's top, the caret moves to the
    // line's first index, and later glyphs may move it further.
    auto newLine = [&]() {
        penX = x;
        penY += 3.0 * lineHeight;
        lineTop += float(lineHeight);
        if (inRun) {
            closeRun(hx);
            runX = float(penX) + tx - 1.0f;
            runY = ty + float(penY) / 3.0f;
        }
        hx = float(penX) + tx - 1.0f;
        if (hitTest && hit.y >= float(penY))
            *caret = index;
    };

    m_glyphCount = 0;
    m_font->Lock();
    for (int32_t at = 0; at < length;) {
        uint32_t used = 1;
        const uint32_t raw = Decode(text, length, at, used);
        // The bullet is used for widths and drawing, while newlines, spaces and colour codes are
        // still recognised by the real character.
        const uint32_t c = password ? 0x2022u : raw;

        if (selecting) {
            // The start is included and the end is not, so equal ends select nothing.
            const bool selected = index >= selectionStart && (selectionEnd < 0 || index < selectionEnd);
            if (selected && !inRun) {
                inRun = true;
                runX = hx;
                runY = ty + float(penY) / 3.0f;
            } else if (!selected && inRun) {
                closeRun(hx);
                inRun = false;
            }
        }

        // Soft breaks: before a word that does not fit, where the script allows, or on overflow.
        bool softBreak = false;
        bool overflow = false;
        if (previous == ' ') {
            int32_t end = at;
            while (end < length && text[end] != ' ' && text[end] != '\t' && text[end] != '\n')
                ++end;
            const double word = MeasureString(text + at, end - at);
            // A word longer than a whole line is not moved down, as it would not fit there either;
            // the overflow test below splits it.
            if (word < wrapWidth && penX + word > wrapWidth) {
                // Cancels the increment below, since a break before a word uses up no character.
                index -= 1;
                softBreak = true;
            }
        }
        if (!softBreak && CanBreakBetween(previous, c) && penX > wrapWidth)
            softBreak = true;
        // Breaks inside a word when the next character would cross the limit: with width 50 and 15
        // units a character, at pen 45, as 45 + 15 = 60. Requiring the pen to be past x puts at
        // least one character on a line, however narrow the width.
        if (!softBreak && raw != '\n' && penX + 3.0 * m_font->GetAdvance(c) > wrapWidth && penX > x) {
            softBreak = true;
            overflow = true;
        }
        if (softBreak) {
            if (!(overflow && previous != ' '))
                index += 1;
            newLine();
        }

        if (raw == '^' && at + 3 < length && std::isdigit(static_cast<unsigned char>(text[at + 1])) &&
            std::isdigit(static_cast<unsigned char>(text[at + 2])) &&
            std::isdigit(static_cast<unsigned char>(text[at + 3]))) {
            // Each digit is a ninth of full intensity, so ^900 is pure red. This changes the
            // path's own colour, alpha included, and outlasts the call.
            SetColour(float(text[at + 1] - '0') / 9.0f, float(text[at + 2] - '0') / 9.0f,
                      float(text[at + 3] - '0') / 9.0f, 1.0f);
            at += 4;
            index += 4;
            previous = raw;
            continue;
        }
        if (raw == '\n' || (raw == ' ' && penX > wrapWidth)) {
            at += int32_t(used);
            // Counted before newLine, which may store the index as the caret and needs that of the
            // new line's first character. A space past the limit is used up as the break, so it
            // does not open the next line.
            index += 1;
            newLine();
            previous = raw;
            // Repeated here because the continue skips the same test at the end of the loop.
            if (caret && !hitTest && *caret == index) {
                caretPos = UIPoint{float(penX), float(penY)};
                caretReached = true;
            }
            continue;
        }

        // Lines outside the clip by more than a line height are not drawn, but their characters
        // still move the pen, as wrapping and the returned height depend on it.
        const bool visibleLine = lineTop > clipY0 - float(lineHeight) && lineTop < clipY1 + float(lineHeight);
        at += int32_t(used);
        // Advanced before the glyph is handled, so a hit on its right half records the index
        // behind it.
        index += int32_t(used);
        if (!visibleLine) {
            penX += 3.0 * m_font->GetAdvance(c) - 3.0 * o;
        } else {
            TTGlyph glyph;
            bool fetched = m_glyphCount < kBatchQuads && m_font->GetGlyph(c, glyph);
            if (!fetched && m_glyphCount > 0) {
                // One flush and one more try. A glyph that still fails is skipped and the text
                // goes on, whereas DrawString stops there.
                FlushBatch("TTFontPath::DrawStringColClip> quads");
                fetched = m_font->GetGlyph(c, glyph);
            }
            if (fetched) {
                if (glyph.du == 0.0f) {
                    penX += 3.0 * glyph.w;
                    hx += float(glyph.w);
                } else {
                    const double before = penX;
                    const double x0 = penX + 3.0 * glyph.b;
                    QueueQuad(float(x0), float(penY), glyph);
                    penX = x0 + 3.0 * glyph.w + 3.0 * glyph.k - 3.0 * o;
                    hx += float(glyph.w + glyph.b + glyph.k - o);
                    // Each glyph whose middle lies left of the point, on a line starting at or
                    // above it, overwrites the last choice, so the furthest one wins. A glyph from
                    // 0 to 15 takes the caret from 7.5 on.
                    if (hitTest && float(penY) <= hit.y && hit.x >= float((before + penX) / 2.0))
                        *caret = index;
                }
            }
        }
        if (caret && !hitTest && *caret == index) {
            caretPos = UIPoint{float(penX), float(penY)};
            caretReached = true;
        }
        previous = raw;
    }
    if (inRun)
        closeRun(hx);
    // Must come before the caret, which switches to solid mode.
    FlushBatch("TTFontPath::DrawStringColClip");
    m_font->Unlock();

    if (hitTest) {
        // Where the caret the hit chose lies: measured again without drawing.
        caretReached = true;
        caretPos = UIPoint{x, y};
        double cx = x;
        double cy = y;
        int32_t i = 0;
        for (int32_t at = 0; at < length && i < *caret;) {
            uint32_t used = 1;
            const uint32_t raw = Decode(text, length, at, used);
            if (raw == '\n') {
                cx = x;
                cy += 3.0 * lineHeight;
            } else {
                cx += 3.0 * m_font->GetAdvance(password ? 0x2022u : raw) - 3.0 * o;
            }
            at += int32_t(used);
            i += int32_t(used);
        }
        caretPos = UIPoint{float(cx), float(cy)};
    }

    // An empty selection counts as none, and so does one with an open end.
    const bool noSelection = selectionStart < 0 || selectionEnd < 0 || selectionStart == selectionEnd;
    // Twice the time, cut to an integer, is odd in the second half of each second, so the caret
    // shows for half a second and then hides for as long.
    if (noSelection && caretReached && showCaret && (int64_t(AppClock::Get() * 2.0) % 2) == 1) {
        const float* c = m_colour;
        const float cx = caretPos.x;
        const float cy = caretPos.y;
        m_display->SetTextureMode(false);
        // A bar one pixel (3 units) wide that ends at the caret position and is as tall as the
        // line.
        m_display->AddVertex(cx - 3.0f, cy, 0.0f, 0.0f, c[0], c[1], c[2], c[3]);
        m_display->AddVertex(cx, cy, 1.0f, 0.0f, c[0], c[1], c[2], c[3]);
        m_display->AddVertex(cx, cy + 3.0f * float(lineHeight), 1.0f, 1.0f, c[0], c[1], c[2], c[3]);
        m_display->AddVertex(cx - 3.0f, cy + 3.0f * float(lineHeight), 0.0f, 1.0f, c[0], c[1], c[2], c[3]);
        m_display->FlushPolygon(true);
        m_display->SetTextureMode(true);
    }
    if (hitPoint && caretReached)
        *hitPoint = UIPoint{caretPos.x - x, caretPos.y - y};
    return float(penY - y);
}

// Returns the width of the widest line in text units. A negative limit measures the whole string;
// otherwise at most that many bytes are read, stopping early at the terminator. Unlike
// DrawString's result, this counts trailing blanks.
double TTFontPath::MeasureString(const char* text, int32_t byteLimit) const
{
    if (!m_font || !text || !text[0] || byteLimit == 0)
        return 0.0;
    const int32_t length = byteLimit < 0 ? int32_t(std::strlen(text)) : int32_t(strnlen(text, size_t(byteLimit)));
    double widest = 0.0;
    double line = 0.0;
    for (int32_t at = 0; at < length;) {
        uint32_t used = 1;
        const uint32_t c = Decode(text, length, at, used);
        at += int32_t(used);
        if (c == '\n') {
            widest = std::max(widest, line);
            line = 0.0;
            continue;
        }
        line += 3.0 * m_font->GetAdvance(c);
    }
    return std::max(widest, line);
}

// One more than the number of newlines, so null and empty text count as one line.
int32_t TTFontPath::CountLines(const char* text)
{
    if (!text)
        return 1;
    int32_t lines = 1;
    for (const char* p = text; *p; ++p)
        if (*p == '\n')
            ++lines;
    return lines;
}

// Splits text into lines of at most about maxWidth pixels, not text units, and keeps the space
// before a break on the upper line. Newlines get no special treatment. The result holds at least
// one line, an empty one for null or empty text.
std::vector<std::string> TTFontPath::WrapText(const char* text, double maxWidth) const
{
    std::vector<std::string> lines;
    if (!m_font || !text) {
        lines.emplace_back();
        return lines;
    }
    std::string current;
    double s = 0.0;
    uint32_t previous = 0;
    const int32_t length = int32_t(std::strlen(text));
    for (int32_t at = 0; at < length;) {
        uint32_t used = 1;
        const uint32_t c = Decode(text, length, at, used);
        const double a = m_font->GetAdvance(c);
        bool breakFlag = false;
        if (previous == ' ') {
            int32_t end = at;
            while (end < length && text[end] != ' ' && text[end] != '\t' && text[end] != '\n')
                ++end;
            // MeasureString returns text units, so the word is brought back to pixels before it is
            // compared.
            const double word = MeasureString(text + at, end - at) / 3.0;
            // Breaks only if the word fits a line of its own but not the rest of this one: with a
            // limit of 20, "bbb" (15) after "aaa " (20) needs 35.
            breakFlag = maxWidth > word && maxWidth < word + s;
        }
        if ((CanBreakBetween(previous, c) && maxWidth < s) || breakFlag || maxWidth < a + s) {
            lines.push_back(current);
            current.clear();
            s = 0.0;
        }
        current.append(text + at, used);
        s += a;
        at += int32_t(used);
        previous = c;
    }
    lines.push_back(current);
    return lines;
}

// Tells whether a screen point lies on the text. The point is first converted to the display's
// coordinates, and the line is taken to lie at y 0. Empty text has no width and is not hit.
bool TTFontPath::HitTestString(float x, const char* text, UIPoint point, bool baseline) const
{
    if (!m_font || !m_display || !text)
        return false;
    const double width = m_font->MeasureText(text, -1);
    if (width <= 0.0)
        return false;
    const double lineHeight = m_font->GetLineHeight();
    // The part of the line above y 0, in pixels: the ascent, or half the line. A centred 12 pixel
    // line reaches from -18 to 18 units.
    const double e = baseline ? double(m_font->GetAscent()) : lineHeight / 2.0;
    const UIPoint p = m_display->FromScreen(point);
    return p.x >= x && p.x <= float(x + 3.0 * width) && p.y >= float(-3.0 * e) && p.y <= float(3.0 * (lineHeight - e));
}

// Keeps the longest beginning that fits maxWidth in text units. The cut is set just after a
// decoded character, so a multi-byte one is not split.
Zel::PString TTFontPath::TruncateToWidth(const char* text, double maxWidth) const
{
    if (!m_font || !text)
        return Zel::PString();
    const int32_t length = int32_t(std::strlen(text));
    double sum = 0.0;
    int32_t keep = 0;
    for (int32_t at = 0; at < length;) {
        uint32_t used = 1;
        const uint32_t c = Decode(text, length, at, used);
        sum += 3.0 * m_font->GetAdvance(c);
        if (sum > maxWidth)
            break;
        at += int32_t(used);
        keep = at;
    }
    return Zel::PString(text, uint32_t(keep));
}

// Drops whole characters from the front until the rest fits, subtracting each advance rather than
// measuring again.
Zel::PString TTFontPath::TruncateLeftToWidth(const char* text, double maxWidth) const
{
    if (!m_font || !text)
        return Zel::PString();
    const int32_t length = int32_t(std::strlen(text));
    double width = MeasureString(text, -1);
    int32_t at = 0;
    while (at < length && width > maxWidth) {
        uint32_t used = 1;
        const uint32_t c = Decode(text, length, at, used);
        width -= 3.0 * m_font->GetAdvance(c);
        at += int32_t(used);
    }
    return Zel::PString(text + at, uint32_t(length - at));
}

// Opens a run of AddChar calls: saves the display's solid mode, turns texturing on and locks the
// font until EndChars. It reports true even without a font or display; AddChar then does nothing.
bool TTFontPath::BeginChars()
{
    if (m_font && m_display) {
        // As TexturedText, for the run up to EndChars.
        m_charsSolid = m_display->IsSolidMode();
        if (m_charsSolid)
            m_display->SetTextureMode(true);
        m_font->Lock();
    }
    return true;
}

// Queues one character and returns its advance in text units. The pen is the caller's to move. A
// blank returns its advance without queuing anything, and 0 comes back if the glyph cannot be had
// even after a flush.
double TTFontPath::AddChar(float x, float y, uint32_t codePoint, bool baseline)
{
    if (!m_font || !m_display)
        return 0.0;
    TTGlyph glyph;
    if (m_glyphCount >= kBatchQuads || !m_font->GetGlyph(codePoint, glyph)) {
        if (m_glyphCount == 0)
            return 0.0;
        // Empties the batch and has the font's advance cache cleared before the second try.
        FlushChars(true);
        if (!m_font->GetGlyph(codePoint, glyph))
            return 0.0;
    }
    const double advance = 3.0 * (glyph.b + glyph.w + glyph.k);
    if (glyph.du == 0.0f)
        return advance;
    const float top = baseline ? y - 3.0f * float(m_font->GetAscent()) : y - float(3 * m_font->GetLineHeight()) / 2.0f;
    QueueQuad(float(x + 3.0 * glyph.b), top, glyph);
    return advance;
}

void TTFontPath::FlushChars(bool clearCache)
{
    if (!m_font || !m_display)
        return;
    FlushBatch("TTFontPath::FlushChars");
    m_font->ClearAdvanceCache(clearCache);
}

void TTFontPath::EndChars()
{
    if (!m_font || !m_display)
        return;
    // Flushed while the font is still locked and the display still textured; only then are both
    // put back.
    FlushChars(false);
    m_font->Unlock();
    if (m_charsSolid)
        m_display->SetTextureMode(false);
    m_charsSolid = false;
}

// Tells whether a line may break between two characters. Text start, a missing neighbour or a
// preceding space allow it in any language. Otherwise it takes Chinese or Japanese as the
// interface language, and the character before the gap decides.
bool TTFontPath::CanBreakBetween(uint32_t previous, uint32_t next)
{
    using namespace TTFontPathDetail;
    if (previous == 0 || next == 0 || previous == ' ')
        return true;
    // Settled before the language is looked up, which spares plain ASCII text a table lookup per
    // character.
    if (previous < 0x7F && next < 0x7F)
        return false;
    if (!LanguageBreaksAnywhere())
        return false;
    if (InRanges(previous, kBreakRanges, std::size(kBreakRanges)))
        return true;
    // A character in neither table allows a break: 0x10400 does, while 0xFF21 is in the second
    // table and does not.
    return !InRanges(previous, kOtherRanges, std::size(kOtherRanges));
}
