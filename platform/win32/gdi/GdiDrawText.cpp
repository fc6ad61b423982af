// DrawText: prefixes, line breaks, word breaks, ellipses, alignment and the
// measuring form (DT_CALCRECT).

#include <algorithm>

#include "Win32Internal.h"
#include "gdi/GdiLocal.h"

using namespace win32::gdi;

namespace {

// Lays text out as a list of lines, then either measures the list or paints it. DrawTextW decodes
// the input to code points, splits it into paragraphs, strips prefixes, wraps, measures and
// shortens the lines, and then works out one pen position per line. A Line carries its text,
// underline index and width from step to step. The same tab width goes to wrapping, measuring,
// bounds and drawing, so the results agree. DrawTextW holds the drawing lock from its context
// lookup to its return, and the helpers run under that lock.
struct Line
{
    std::u32string text;
    // An index into text in code points, so a step that cuts text must shift or clear it.
    int underline = -1; // the prefixed character, or none
    // Zero until DrawTextW measures the finished lines; Ellipsize relies on it being set.
    int width = 0;
};

// "&x" underlines x, "&&" is one "&"; a trailing "&" is dropped.
void StripPrefixes(const std::u32string& in, std::u32string* out, int* underline)
{
    out->clear();
    *underline = -1;
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] != U'&') {
            out->push_back(in[i]);
            continue;
        }
        if (i + 1 >= in.size())
            break;
        ++i;
        // Taken before the push, so it is the place the character lands on: "a&bc" gives "abc" and
        // 1. With several prefixes the last one wins.
        if (in[i] != U'&')
            *underline = int(out->size());
        out->push_back(in[i]);
    }
}

// Breaks a paragraph into lines no wider than limit, at spaces; a word that
// is wider than the limit alone keeps its own line unless breakWords.
void WrapParagraph(FontFace& face, const Line& para, int limit, bool breakWords, int tabWidth, std::vector<Line>& out)
{
    const std::u32string& t = para.text;
    size_t start = 0;
    while (true) {
        // The second test lets an empty paragraph through as one empty line, which keeps blank
        // lines in the height.
        if (MeasureRun(face, t, start, t.size(), tabWidth) <= limit || start >= t.size()) {
            Line l;
            l.text = t.substr(start);
            l.underline = para.underline >= int(start) ? para.underline - int(start) : -1;
            out.push_back(std::move(l));
            return;
        }
        // The longest run of whole words that fits.
        size_t end = start, lastBreak = std::u32string::npos;
        int width = 0;
        for (size_t i = start; i < t.size(); ++i) {
            // A tab runs to the next stop counted from the line's start: with stops every 40 and
            // 50 used, it adds (50 / 40 + 1) * 40 - 50 = 30.
            const int w =
                t[i] == U'\t' && tabWidth > 0 ? (width / tabWidth + 1) * tabWidth - width : face.Advance(t[i]);
            if (t[i] == U' ')
                lastBreak = i;
            // A space may pass the limit, so a word ending exactly there still has its break
            // recorded. With characters 10 wide and a limit of 50, "aa bb cc" breaks at the second
            // space and gives "aa bb".
            if (width + w > limit && t[i] != U' ') {
                end = i;
                break;
            }
            width += w;
            end = i + 1;
        }
        size_t cut, next;
        if (lastBreak != std::u32string::npos && lastBreak > start) {
            cut = lastBreak;
            next = lastBreak + 1;
        } else if (breakWords) {
            // At least one character is taken even if none fits; otherwise start would not advance
            // and the loop would not end.
            cut = std::max(end, start + 1);
            next = cut;
        } else {
            // The first word alone, however wide.
            size_t space = t.find(U' ', start);
            cut = space == std::u32string::npos ? t.size() : space;
            next = space == std::u32string::npos ? t.size() : space + 1;
        }
        Line l;
        l.text = t.substr(start, cut - start);
        while (!l.text.empty() && l.text.back() == U' ')
            l.text.pop_back();
        // Moves the index into this line, or drops it when the character belongs to another: a
        // paragraph index of 7 becomes 1 in a line that starts at 6.
        l.underline = para.underline >= int(start) && para.underline < int(cut) ? para.underline - int(start) : -1;
        out.push_back(std::move(l));
        // The spaces at a break belong to neither line. If nothing but spaces was left, no further
        // line is made.
        while (next < t.size() && t[next] == U' ')
            ++next;
        start = next;
        if (start >= t.size())
            return;
    }
}

// Cuts the line's end until it fits with "..." after it.
void Ellipsize(FontFace& face, Line& line, int limit, int tabWidth)
{
    if (line.width <= limit)
        return;
    const std::u32string dots = U"...";
    const int dotsWidth = MeasureRun(face, dots, 0, dots.size());
    size_t n = line.text.size();
    // Remeasured after each dropped character. When the dots alone are too wide, n reaches 0 and
    // they stay as the whole text, still wider than limit.
    while (n > 0 && MeasureRun(face, line.text, 0, n, tabWidth) + dotsWidth > limit)
        --n;
    line.text = line.text.substr(0, n) + dots;
    if (line.underline >= int(n))
        line.underline = -1;
    line.width = MeasureRun(face, line.text, 0, line.text.size(), tabWidth);
}

} // namespace

int DrawTextW(HDC handle, LPCWSTR text, int count, RECT* rect, UINT format)
{
    // Null text is accepted with a count of 0 and is laid out as one empty line.
    if (!rect || (!text && count != 0))
        return 0;
    auto lock = Lock();
    DC* dc = FindDC(handle);
    if (!dc)
        return 0;
    FontFace& face = FaceOf(dc);
    const FontMetrics& m = face.Metrics();
    const size_t n = count < 0 ? win32::detail::Length16(text) : size_t(count);
    const std::u32string all = CodePoints(text ? text : u"", n);
    const bool single = (format & DT_SINGLELINE) != 0;
    // At least 1, because a tab width of 0 means tabs are not expanded.
    const int tabWidth = (format & DT_EXPANDTABS) ? 8 * std::max(1, m.aveCharWidth) : 0;
    const int limit = rect->right - rect->left;

    // Paragraphs.
    std::vector<Line> paragraphs;
    {
        std::u32string current;
        auto flush = [&] {
            Line l;
            if (format & DT_NOPREFIX)
                l.text = std::move(current);
            else
                StripPrefixes(current, &l.text, &l.underline);
            if (format & DT_HIDEPREFIX)
                l.underline = -1;
            paragraphs.push_back(std::move(l));
            current.clear();
        };
        for (size_t i = 0; i < all.size(); ++i) {
            const char32_t c = all[i];
            if (!single && (c == U'\r' || c == U'\n')) {
                flush();
                // CR LF is one break, so "a\r\n\nb" gives three paragraphs, the middle one empty.
                if (c == U'\r' && i + 1 < all.size() && all[i + 1] == U'\n')
                    ++i;
                continue;
            }
            current.push_back(c);
        }
        // The last paragraph has no break after it. This call also makes sure there is at least
        // one line.
        flush();
    }

    std::vector<Line> lines;
    for (Line& p : paragraphs) {
        if ((format & DT_WORDBREAK) && !single)
            WrapParagraph(face, p, limit, (format & DT_EDITCONTROL) != 0, tabWidth, lines);
        else
            lines.push_back(std::move(p));
    }
    for (Line& l : lines) {
        l.width = MeasureRun(face, l.text, 0, l.text.size(), tabWidth);
        if (format & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS | DT_PATH_ELLIPSIS))
            Ellipsize(face, l, limit, tabWidth);
    }

    const int lineHeight = m.height + ((format & DT_EXTERNALLEADING) ? m.externalLeading : 0);
    const int height = lineHeight * int(lines.size());
    int widest = 0;
    for (const Line& l : lines)
        widest = std::max(widest, l.width);

    if (format & DT_CALCRECT) {
        rect->right = rect->left + widest;
        rect->bottom = rect->top + height;
        return height;
    }

    int top = rect->top;
    // A rectangle from 10 to 50 with a height of 16 puts top at 10 + (40 - 16) / 2 = 22.
    if (single && (format & DT_VCENTER))
        top = rect->top + (rect->bottom - rect->top - height) / 2;
    else if (single && (format & DT_BOTTOM))
        top = rect->bottom - height;

    std::vector<POINT> pens;
    pens.reserve(lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        const Line& l = lines[i];
        int x = rect->left;
        if (format & DT_CENTER)
            x = rect->left + (limit - l.width) / 2;
        else if (format & DT_RIGHT)
            x = rect->right - l.width;
        pens.push_back(dc->ToDevice(x, top + int(i) * lineHeight + m.ascent));
    }
    const bool draws = !(format & DT_PREFIXONLY);
    // Clipping to the rectangle is skipped when nothing drawn leaves it: the
    // same pixels, without a region made and thrown away for every call.
    const POINT a = dc->ToDevice(rect->left, rect->top), b = dc->ToDevice(rect->right, rect->bottom);
    const RECT device{a.x, a.y, b.x, b.y};
    bool clip = !(format & DT_NOCLIP) && draws;
    if (clip) {
        bool inside = true;
        for (size_t i = 0; i < lines.size() && inside; ++i) {
            const RECT r = RunBounds(dc, face, pens[i].x, pens[i].y, lines[i].text, lines[i].underline, tabWidth);
            inside = r.left >= device.left && r.top >= device.top && r.right <= device.right &&
                     r.bottom <= device.bottom;
        }
        clip = !inside;
    }
    const bool saved = dc->s.hasClip;
    win32::Region savedClip;
    if (clip) {
        savedClip = dc->s.clip;
        // Narrows the clip in force, or the visible region when none is selected. DC::Clip caches
        // its result, so ClipChanged must follow this change and the restore below.
        dc->s.clip = (saved ? savedClip : dc->vis).Intersect(device);
        dc->s.hasClip = true;
        dc->ClipChanged();
    }
    if (draws) {
        for (size_t i = 0; i < lines.size(); ++i)
            DrawRun(dc, face, pens[i].x, pens[i].y, lines[i].text, nullptr, lines[i].underline, tabWidth);
    }
    if (clip) {
        dc->s.hasClip = saved;
        dc->s.clip = savedClip;
        dc->ClipChanged();
    }
    // The distance from the rectangle's top to the text's bottom, not the text height: with top
    // moved from 10 to 22 and a height of 16 it is 28.
    if (single && (format & (DT_VCENTER | DT_BOTTOM)))
        return top + height - rect->top;
    return height;
}

int DrawTextA(HDC dc, LPCSTR text, int count, RECT* rect, UINT format)
{
    if (!text && count != 0)
        return 0;
    const size_t n = !text ? 0 : count < 0 ? std::char_traits<char>::length(text) : size_t(count);
    const std::u16string wide = win32::detail::FromUtf8(std::string_view(text ? text : "", n));
    // The length is passed on in UTF-16 units, since count was in bytes. The lock is left to
    // DrawTextW, as the mutex cannot be taken twice by one thread.
    return DrawTextW(dc, wide.c_str(), int(wide.size()), rect, format);
}
