/*
 * Checks text measuring and drawing against reference metrics taken from the same font file, and
 * against pixels read back from memory canvases. The fixture registers the font, selects it at 16
 * pixels and holds a matching reference, so expected widths and heights are computed rather than
 * written down. Blending and clipping are checked by drawing the same text on two canvases and
 * deriving one result from the other. The last part runs in a child process, where a thread goes
 * on drawing text while exit handlers run; there the order of handler registration and first font
 * use matters.
 */
#include <gtest/gtest.h>

#include "GdiTestSupport.h"
#include "Win32.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <pthread.h>
#include <string>
#include <thread>
#include <vector>

using gditest::Canvas;
using gditest::FreeTypeRef;

namespace {

// Holds a white 200 by 100 canvas with the test font selected, and a reference for the same file
// and size. Both sides must keep the size 16, or the expected metrics no longer apply.
class TextTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The file must be registered before CreateFontW asks for the face by name. The negative
        // height requests a 16 pixel em, not a 16 pixel cell.
        ASSERT_EQ(AddFontResourceExW(gditest::kSansFileW, FR_PRIVATE, nullptr), 1);
        font_ = CreateFontW(-16, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS,
                            ANTIALIASED_QUALITY, 0, u"DejaVu Sans");
        old_ = SelectObject(canvas_.dc, font_);
    }
    void TearDown() override
    {
        // A font must not be deleted while a device context has it selected, so the old one goes
        // back first.
        SelectObject(canvas_.dc, old_);
        DeleteObject(font_);
    }
    int Width(const std::u32string& s) { return ref_.Width(s); }

    Canvas canvas_{200, 100, 0x00FFFFFF};
    FreeTypeRef ref_{gditest::kSansFile, 16};
    HFONT font_ = nullptr;
    HGDIOBJ old_ = nullptr;
};

} // namespace

TEST_F(TextTest, MetricsAndExtentsComeFromTheFontFile)
{
    ASSERT_TRUE(ref_.ok());
    TEXTMETRICW tm{};
    ASSERT_TRUE(GetTextMetricsW(canvas_.dc, &tm));
    EXPECT_EQ(tm.tmAscent, ref_.Ascent());
    EXPECT_EQ(tm.tmDescent, ref_.Descent());
    EXPECT_EQ(tm.tmHeight, ref_.Height());
    // Internal leading is the part of the cell height beyond the 16 pixel em.
    EXPECT_EQ(tm.tmInternalLeading, ref_.Height() - 16);
    SIZE size{};
    ASSERT_TRUE(GetTextExtentPoint32W(canvas_.dc, u"Hello, world", 12, &size));
    EXPECT_EQ(size.cx, Width(U"Hello, world"));
    EXPECT_EQ(size.cy, ref_.Height());
    INT widths[3];
    // The character range includes both ends, so 'a' to 'c' fills three widths.
    ASSERT_TRUE(GetCharWidth32W(canvas_.dc, 'a', 'c', widths));
    EXPECT_EQ(widths[0], ref_.Advance('a'));
    EXPECT_EQ(widths[2], ref_.Advance('c'));
    WCHAR face[32];
    EXPECT_GT(GetTextFaceW(canvas_.dc, 32, face), 0);
    EXPECT_EQ(std::u16string(face), u"DejaVu Sans");
    // Windows face names fall back to DejaVu.
    HFONT arial = CreateFontA(-16, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS,
                              CLEARTYPE_QUALITY, 0, "Arial");
    HDC display = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    SelectObject(display, arial);
    GetTextFaceW(display, 32, face);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test;
    // the rest of the fallback's face name is left open.
    EXPECT_EQ(std::u16string(face).rfind(u"DejaVu", 0), 0u) << "face " << std::u16string(face).size();
    // Deleting the context first releases the font it still has selected, so the font can be
    // deleted next.
    DeleteDC(display);
    DeleteObject(arial);
}

TEST_F(TextTest, DrawTextCalcRectMeasuresLinesAndWordBreaks)
{
    const int h = ref_.Height();
    // A limit of 0 stands for one pixel less than the width of "alpha beta". The field widest is
    // the text whose width the measured rectangle must have.
    struct Case
    {
        const char16_t* text;
        UINT format;
        int limit;
        int lines;
        std::u32string widest;
    };
    // CR LF counts as one break. With DT_SINGLELINE a newline breaks nothing and is measured with
    // the rest. A single & is a prefix and takes no width, && measures as one &, and DT_NOPREFIX
    // keeps the & as text. Empty text still has the height of one line.
    const Case cases[] = {
        {u"Hello", DT_SINGLELINE, 1000, 1, U"Hello"},
        {u"one\ntwo three", 0, 1000, 2, U"two three"},
        {u"one\r\ntwo", 0, 1000, 2, U"one"},
        {u"one\ntwo", DT_SINGLELINE, 1000, 1, U"one\ntwo"},
        {u"&File", DT_SINGLELINE, 1000, 1, U"File"},
        {u"&File", DT_SINGLELINE | DT_NOPREFIX, 1000, 1, U"&File"},
        {u"Save && Quit", DT_SINGLELINE, 1000, 1, U"Save & Quit"},
        {u"alpha beta gamma", DT_WORDBREAK, 0, 3, U"gamma"},
        {u"", DT_SINGLELINE, 1000, 1, U""},
    };
    for (const Case& c : cases) {
        // One pixel short of "alpha beta" forces every word of the DT_WORDBREAK case onto its own
        // line, hence three lines. The rectangle starts at 10,20 to show that left and top stay
        // put.
        RECT r{10, 20, 10 + (c.limit ? c.limit : Width(U"alpha beta") - 1), 20};
        const int got = DrawTextW(canvas_.dc, c.text, -1, &r, c.format | DT_CALCRECT);
        EXPECT_EQ(got, c.lines * h) << std::u16string(c.text).size();
        EXPECT_EQ(r.left, 10);
        EXPECT_EQ(r.top, 20);
        EXPECT_EQ(r.bottom, 20 + c.lines * h);
        if (c.format & DT_WORDBREAK) {
            EXPECT_EQ(r.right - r.left, Width(c.widest)) << "wrapped";
        } else {
            EXPECT_EQ(r.right - r.left, Width(c.widest)) << std::u16string(c.text).size();
        }
    }
    // Word breaks keep as many words on a line as fit.
    RECT r{0, 0, Width(U"alpha beta"), 0};
    // A width of exactly "alpha beta" still holds both words, so just "gamma" wraps and the height
    // is two lines.
    EXPECT_EQ(DrawTextW(canvas_.dc, u"alpha beta gamma", -1, &r, DT_WORDBREAK | DT_CALCRECT), 2 * h);
    EXPECT_EQ(r.right, Width(U"alpha beta"));
    // The line height of "W", as the toolkit measures it.
    RECT w{0, 0, 10000, 10000};
    // DT_BOTTOM works only together with DT_SINGLELINE. Without it the result is the line height
    // and not an offset down to the bottom at 10000.
    EXPECT_EQ(DrawTextA(canvas_.dc, "W", -1, &w, DT_NOPREFIX | DT_CALCRECT | DT_BOTTOM), h);
}

TEST_F(TextTest, DrawTextAlignsAndEllipsizes)
{
    SetBkMode(canvas_.dc, TRANSPARENT);
    SetTextColor(canvas_.dc, RGB(0, 0, 0));
    // Finds the first and last column holding a non-white pixel; both stay -1 on a blank canvas.
    // It relies on a white page, so the canvas is refilled before each drawing that is measured.
    auto inkColumns = [&](int* first, int* last) {
        *first = -1;
        *last = -1;
        for (int x = 0; x < canvas_.width; ++x) {
            for (int y = 0; y < canvas_.height; ++y) {
                if (canvas_.Rgb(x, y) != 0xFFFFFF) {
                    if (*first < 0)
                        *first = x;
                    *last = x;
                    break;
                }
            }
        }
    };
    auto inkRows = [&](int* first, int* last) {
        *first = -1;
        *last = -1;
        for (int y = 0; y < canvas_.height; ++y) {
            for (int x = 0; x < canvas_.width; ++x) {
                if (canvas_.Rgb(x, y) != 0xFFFFFF) {
                    if (*first < 0)
                        *first = y;
                    *last = y;
                    break;
                }
            }
        }
    };
    const RECT all{0, 0, 200, 100};
    const int w = Width(U"IIII");
    struct Case
    {
        UINT format;
        int left; // where the text's cell starts
    };
    // The cell starts at 0, at (200 - w) / 2 or at 200 - w for left, centred and right text.
    const Case cases[] = {{DT_LEFT, 0}, {DT_CENTER, (200 - w) / 2}, {DT_RIGHT, 200 - w}};
    for (const Case& c : cases) {
        FillRect(canvas_.dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        RECT r = all;
        DrawTextW(canvas_.dc, u"IIII", 4, &r, c.format | DT_SINGLELINE | DT_VCENTER);
        int first, last;
        inkColumns(&first, &last);
        ASSERT_GE(first, 0);
        // The ink of "IIII" lies inside its cell, near its edges.
        EXPECT_GE(first, c.left) << c.format;
        // The four pixels allow for the blank space between the cell's edge and the first stem.
        EXPECT_LE(first, c.left + 4) << c.format;
        EXPECT_LE(last, c.left + w) << c.format;
        int top, bottom;
        inkRows(&top, &bottom);
        // Vertical centring places the whole cell, not the ink. "IIII" has no descenders, so its
        // ink ends by the baseline at cellTop plus the ascent.
        const int cellTop = (100 - ref_.Height()) / 2;
        EXPECT_GE(top, cellTop);
        EXPECT_LE(bottom, cellTop + ref_.Ascent());
    }
    // Bottom alignment puts the cell on the rectangle's bottom.
    FillRect(canvas_.dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    RECT r{0, 0, 200, 90};
    // With DT_BOTTOM the result is the offset from the rectangle's top to the bottom of the text,
    // here the full 90, and not the line height.
    EXPECT_EQ(DrawTextW(canvas_.dc, u"IIII", 4, &r, DT_SINGLELINE | DT_BOTTOM), 90);
    int top, bottom;
    inkRows(&top, &bottom);
    EXPECT_LE(bottom, 90 - ref_.Descent());
    EXPECT_GE(top, 90 - ref_.Height());
    // An end ellipsis cuts the text to fit and draws nothing past the rectangle.
    FillRect(canvas_.dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    const int limit = Width(U"abcd...");
    RECT cut{0, 0, limit + 1, 40};
    // DT_CALCRECT writes to the rectangle it is given, so measuring uses a copy and the drawing
    // below keeps the original limit.
    RECT measured = cut;
    DrawTextW(canvas_.dc, u"abcdefghijkl", -1, &measured, DT_SINGLELINE | DT_END_ELLIPSIS | DT_CALCRECT);
    // The measured width is that of the shortened text, one pixel less than the rectangle offered.
    EXPECT_EQ(measured.right, Width(U"abcd..."));
    DrawTextW(canvas_.dc, u"abcdefghijkl", -1, &cut, DT_SINGLELINE | DT_END_ELLIPSIS);
    int first, last;
    inkColumns(&first, &last);
    EXPECT_LE(last, limit);
    // Without an ellipsis the text is clipped to the rectangle.
    FillRect(canvas_.dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    RECT clip{0, 0, 20, 40};
    DrawTextW(canvas_.dc, u"abcdefghijkl", -1, &clip, DT_SINGLELINE);
    inkColumns(&first, &last);
    // The right edge is exclusive, so column 19 is the last that may hold ink.
    EXPECT_LT(last, 20);
    // A prefix underline sits under its character only.
    FillRect(canvas_.dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    RECT pre{0, 0, 200, 40};
    DrawTextW(canvas_.dc, u"a&b", -1, &pre, DT_SINGLELINE);
    int below = 0;
    // These rows lie below the baseline, where neither "a" nor "b" has ink, so what is found is
    // the underline. Ink counts from the column where "b" starts.
    for (int y = ref_.Ascent() + 1; y < ref_.Height(); ++y) {
        for (int x = 0; x < 200; ++x)
            below += canvas_.Rgb(x, y) != 0xFFFFFF && x >= ref_.Advance('a');
    }
    EXPECT_GT(below, 0);
}

TEST_F(TextTest, TextOutDrawsAntialiasedGlyphsInTheTextColourWithAnOpaqueCell)
{
    SetTextColor(canvas_.dc, RGB(255, 0, 0));
    SetBkColor(canvas_.dc, RGB(0, 0, 255));
    SetBkMode(canvas_.dc, OPAQUE);
    ASSERT_TRUE(TextOutW(canvas_.dc, 10, 10, u"O", 1));
    // Pixels of the cell are sorted into pure text colour, pure background and mixtures. Finding
    // all three shows solid ink, an opaque cell and smoothed edges.
    int full = 0, partial = 0, blue = 0;
    for (int y = 10; y < 10 + ref_.Height(); ++y) {
        for (int x = 10; x < 10 + ref_.Advance('O'); ++x) {
            const uint32_t p = canvas_.Rgb(x, y);
            full += p == 0xFF0000;
            blue += p == 0x0000FF;
            partial += p != 0xFF0000 && p != 0x0000FF;
        }
    }
    EXPECT_GT(full, 0);
    EXPECT_GT(partial, 0); // anti-aliased edges
    EXPECT_GT(blue, 0);
    // The neighbours just outside the cell must keep the white page, which shows that the opaque
    // fill is exactly one advance wide.
    EXPECT_EQ(canvas_.Rgb(9, 10), 0xFFFFFFu); // nothing left of the cell
    EXPECT_EQ(canvas_.Rgb(10 + ref_.Advance('O'), 10), 0xFFFFFFu);
}

// Each glyph pixel is the background and the text colour mixed by the glyph's
// coverage, rounded to the nearest: the coverage is read back from the same
// text in black on white (where a channel is 255 minus it), then the text is
// drawn over a background where every pixel differs, alpha byte included.
TEST_F(TextTest, GlyphsBlendEveryPixelByItsCoverageExactly)
{
    // TextOutW has no prefix handling, so the & here is drawn as a glyph.
    const char16_t* text = u"Wig&gly \u00C5bc 0123";
    Canvas mask(200, 100, 0x00FFFFFF), art(200, 100);
    // Multiplying the index by an odd number modulo 2^32 is one-to-one, so no two pixels share a
    // value.
    for (int i = 0; i < 200 * 100; ++i)
        art.bits[i] = uint32_t(i) * 2654435761u;
    for (Canvas* c : {&mask, &art}) {
        SelectObject(c->dc, font_);
        SetBkMode(c->dc, TRANSPARENT);
    }
    SetTextColor(mask.dc, RGB(0, 0, 0));
    const COLORREF ink = RGB(30, 160, 250);
    SetTextColor(art.dc, ink);
    // The expected values need the pixels from before the text, so they are copied ahead of the
    // drawing.
    std::vector<uint32_t> before(art.bits, art.bits + 200 * 100);
    // Every start column, so glyph rows meet the four-pixel steps at each offset.
    for (int shift = 0; shift < 4; ++shift) {
        // Text, position and font must match on both canvases, because the mask's pixel i supplies
        // the coverage for the same pixel of art.
        ASSERT_TRUE(TextOutW(mask.dc, 3 + shift, 10 + 20 * shift, text, int(std::char_traits<char16_t>::length(text))));
        ASSERT_TRUE(TextOutW(art.dc, 3 + shift, 10 + 20 * shift, text, int(std::char_traits<char16_t>::length(text))));
    }
    const uint32_t c = gditest::Px(ink);
    int partial = 0, fullCover = 0;
    for (int i = 0; i < 200 * 100; ++i) {
        // Black on white leaves 255 - coverage in a channel, so a is the coverage and keep the
        // background's share.
        const uint32_t a = 255 - (mask.bits[i] & 0xFF), keep = 255 - a, d = before[i];
        uint32_t want = d;
        if (a == 255) {
            want = c;
            ++fullCover;
        } else if (a > 0) {
            // Starting from 0 leaves the top byte clear for a partly covered pixel, whereas an
            // uncovered pixel must keep all 32 bits of its old value.
            want = 0;
            for (int shiftBits : {0, 8, 16}) {
                // For example, background 200, ink 30 and coverage 128 give 200 * 127 + 30 * 128 =
                // 29240, and (29240 + 127) / 255 = 115.
                const uint32_t v = ((d >> shiftBits) & 0xFF) * keep + ((c >> shiftBits) & 0xFF) * a;
                want |= ((v + 127) / 255) << shiftBits;
            }
            ++partial;
        }
        ASSERT_EQ(art.bits[i], want) << "pixel " << i % 200 << "," << i / 200 << " coverage " << a;
    }
    // Without enough partly and fully covered pixels the loop above would pass while proving
    // little.
    EXPECT_GT(partial, 100);
    EXPECT_GT(fullCover, 100);
}

// A clipped DrawText changes exactly the pixels an unclipped one changes
// inside the rectangle. The text keeps its place against one corner while
// each opposite edge in turn sweeps across it, with an underlined prefix, an opaque cell,
// accents above the ascent and descenders.
TEST_F(TextTest, DrawTextClipsToItsRectangleExactly)
{
    const char16_t* text = u"\u00C5g&jy\u00C9";
    const int x = 20, y = 20;
    SIZE size{};
    // Measured without the &, which takes no width when DrawTextW treats it as a prefix.
    ASSERT_TRUE(GetTextExtentPoint32W(canvas_.dc, u"\u00C5gjy\u00C9", 5, &size));
    for (int mode : {TRANSPARENT, OPAQUE}) {
        for (int edge = 0; edge < 4; ++edge) {
            // Moving the left or top edge needs text anchored at the bottom right, and moving the
            // right or bottom edge needs the top left; otherwise the text would move with the
            // edge.
            const bool fromTopLeft = edge >= 2; // the right or bottom edge moves
            // Negative values enlarge the rectangle. With shrink 6 the left edge goes from 20 to
            // 26, or the right edge from 20 + cx to 14 + cx.
            for (int shrink = -3; shrink <= 6; ++shrink) {
                RECT r{x, y, x + size.cx, y + size.cy};
                LONG* moving[] = {&r.left, &r.top, &r.right, &r.bottom};
                *moving[edge] += fromTopLeft ? -shrink : shrink;
                const UINT format = DT_SINGLELINE | (fromTopLeft ? DT_LEFT | DT_TOP : DT_RIGHT | DT_BOTTOM);
                Canvas whole(200, 100, 0x00FFFFFF), clipped(200, 100, 0x00FFFFFF);
                for (Canvas* c : {&whole, &clipped}) {
                    SelectObject(c->dc, font_);
                    SetBkMode(c->dc, mode);
                    SetBkColor(c->dc, RGB(200, 220, 240));
                }
                // Each call gets its own copy, so r still describes the clip when the pixels are
                // compared.
                RECT a = r, b = r;
                DrawTextW(whole.dc, text, -1, &a, format | DT_NOCLIP);
                DrawTextW(clipped.dc, text, -1, &b, format);
                int changed = 0;
                for (int py = 0; py < 100; ++py) {
                    for (int px = 0; px < 200; ++px) {
                        const bool inside = px >= r.left && px < r.right && py >= r.top && py < r.bottom;
                        // Inside the half-open rectangle the unclipped drawing is the reference;
                        // outside it the page must be untouched.
                        const uint32_t want = inside ? whole.At(px, py) : 0x00FFFFFFu;
                        ASSERT_EQ(clipped.At(px, py), want) << "mode " << mode << " edge " << edge << " shrink "
                                                            << shrink << " at " << px << "," << py;
                        changed += clipped.At(px, py) != 0x00FFFFFFu;
                    }
                }
                EXPECT_GT(changed, 0) << shrink;
            }
        }
    }
}

namespace {

// A thread that draws text while the process exits, each round in a new font
// the layer looks up by name.
struct ExitDrawing
{
    // Guards rounds and stop, which the drawing thread and the exiting thread share; changed is
    // signalled after each round the thread counts.
    std::mutex lock;
    std::condition_variable changed;
    int rounds = 0;
    bool stop = false;
    std::thread thread;
};

// Allocated on the heap and not deleted, so the mutex and the thread object still exist while exit
// handlers run.
ExitDrawing* g_exitDrawing = nullptr;

void DrawRound(int round)
{
    Canvas canvas(64, 32, 0x00FFFFFF);
    // The letter repeats after 26 rounds and the size after 8, so a face and size pair recurs only
    // after 104 rounds. Round 27, for example, asks for "No Such Face B" at height -15.
    const std::u16string face = u"No Such Face " + std::u16string(1, char16_t(u'A' + round % 26));
    HFONT font = CreateFontW(-12 - round % 8, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_TT_PRECIS,
                             CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, 0, face.c_str());
    HGDIOBJ old = SelectObject(canvas.dc, font);
    TextOutW(canvas.dc, 2, 2, u"Ab", 2);
    SelectObject(canvas.dc, old);
    DeleteObject(font);
}

// Registered before any font is asked for, so it runs after the font layer's
// own exit handler: the drawing thread must go on drawing (bounded wait).
void StopDrawingAtExit()
{
    ExitDrawing& drawing = *g_exitDrawing;
    std::unique_lock<std::mutex> hold(drawing.lock);
    const int seen = drawing.rounds;
    // Two more rounds are needed because one may already be under way when the count is read. If 5
    // were seen, the sixth may have begun earlier, but the seventh must start after this handler
    // did.
    if (!drawing.changed.wait_for(hold, std::chrono::seconds(5), [&] { return drawing.rounds >= seen + 2; })) {
        std::fputs("text drawing stopped while the process exited\n", stderr);
        // Ends the process at once with a code the test does not accept, without running further
        // handlers or joining a thread that may be stuck.
        std::_Exit(3);
    }
    drawing.stop = true;
    // The thread takes the lock to read stop, so joining while still holding it would deadlock.
    hold.unlock();
    drawing.thread.join();
}

int ExitWhileDrawing()
{
    g_exitDrawing = new ExitDrawing;
    // Exit handlers run in reverse order of registration, so this must precede DrawRound(0), the
    // first use of a font.
    std::atexit(StopDrawingAtExit);
    DrawRound(0);
    ExitDrawing& drawing = *g_exitDrawing;
    drawing.thread = std::thread([&drawing] {
        pthread_setname_np(pthread_self(), "exit-drawing");
        for (int round = 1;; ++round) {
            {
                std::lock_guard<std::mutex> hold(drawing.lock);
                if (drawing.stop)
                    return;
            }
            // Drawing happens outside the lock, so the exit handler can take it even if a round
            // hangs.
            DrawRound(round);
            std::lock_guard<std::mutex> hold(drawing.lock);
            ++drawing.rounds;
            drawing.changed.notify_all();
        }
    });
    std::unique_lock<std::mutex> hold(drawing.lock);
    // Waits until the thread has finished a round, so the exit begins with drawing in progress; 4
    // reports a timeout. The lock is released on return, before std::exit runs the handlers.
    return drawing.changed.wait_for(hold, std::chrono::seconds(5), [&] { return drawing.rounds >= 1; }) ? 0 : 4;
}

} // namespace

TEST(FontExit, TextDrawnWhileTheProcessExitsIsNotHeldBack)
{
    // This style runs the binary anew for the child, so fonts used by earlier tests do not upset
    // the handler order that ExitWhileDrawing depends on.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(ExitWhileDrawing()), ::testing::ExitedWithCode(0), "");
}
