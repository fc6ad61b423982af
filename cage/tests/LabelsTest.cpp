/*
 * Checks how static text is split, aligned and cut, which image, text offset and pulse colour a
 * button gives, what dividers and icons paint, and when clicks reach the parent window. Expected
 * layouts come from widths measured with the font in use, so they don't depend on fixed glyph
 * sizes. Painting is checked by reading single pixels of a memory bitmap, and clicks by the
 * strings a parent window adds to the fixture's log. A button's click arrives during the release
 * event, while an icon's waits until the message post task is stepped.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "CageTestSupport.h"
#include "Win32Gdi.h"
#include "draw/CageGraf.h"
#include "draw/UIBitmap.h"
#include "labels/UICageStaticText.h"
#include "labels/UIDivider.h"
#include "labels/UIIconControl.h"
#include "labels/UITransparentButton.h"
#include "fonts/CXFontSpec.h"
#include "tasks/CXMessagePostTask.h"

using cagetest::CageTest;
using win32test::Pump;

namespace {

class LabelTest : public CageTest
{
protected:
    std::vector<std::string> log;
};

// Hears clicks from its children.
class ClickWindow : public UIWindow
{
public:
    explicit ClickWindow(std::vector<std::string>* log) : m_log(log) {}
    void HandleMessage(CXResult& result, const CXMessage& message) override
    {
        if (message.Is("click")) {
            m_log->push_back("click");
            result = CXResultOK;
            return;
        }
        UIWindow::HandleMessage(result, message);
    }

private:
    std::vector<std::string>* m_log;
};

// Each character is measured alone and cut to a whole number before adding, so the sum can differ
// from the width of the text measured in one go. Works byte by byte, so it suits single-byte
// characters only.
int32_t SumOfCharacters(const CXFontSpec& font, const std::string& text)
{
    int32_t sum = 0;
    for (char c : text)
        sum += int32_t(font.MeasureWidthOf(&c, 1));
    return sum;
}

std::vector<std::string> Texts(const std::vector<UICageStaticText::Line>& lines)
{
    std::vector<std::string> out;
    for (const auto& l : lines)
        out.push_back(l.text);
    return out;
}

// A 2 by 2 24-bit BMP of one colour, written for the test.
std::string WriteBmp(const std::string& name, uint8_t r, uint8_t g, uint8_t b)
{
    const std::string path = (std::filesystem::temp_directory_path() / name).string();
    std::vector<uint8_t> bytes = {'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0,
                                  1, 0, 24, 0, 0, 0, 0, 0, 16, 0, 0, 0, 0x13, 0x0B, 0, 0, 0x13, 0x0B, 0, 0, 0, 0, 0,
                                  0, 0, 0, 0, 0};
    for (int row = 0; row < 2; ++row) {
        for (int px = 0; px < 2; ++px) {
            // BMP pixels are stored blue first, the reverse of the parameter order.
            bytes.push_back(b);
            bytes.push_back(g);
            bytes.push_back(r);
        }
        // BMP rows are padded to a multiple of four bytes: two pixels take 6 bytes, so two more
        // bring the row to 8.
        bytes.push_back(0);
        bytes.push_back(0);
    }
    // The stream is a temporary that is closed at the end of this statement, so the data is in the
    // file before a caller loads the path.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path;
}

// Paints the control into a fresh w by h surface and gives the pixel colour.
class Surface
{
public:
    Surface(int w, int h)
    {
        m_dc = CreateCompatibleDC(nullptr);
        m_bitmap = CreateCompatibleBitmap(m_dc, w, h);
        m_old = SelectObject(m_dc, m_bitmap);
    }
    ~Surface()
    {
        // The old bitmap goes back in first, because GDI objects must not be deleted while they
        // are selected into a device context.
        SelectObject(m_dc, m_old);
        DeleteObject(m_bitmap);
        DeleteDC(m_dc);
    }
    // Paints without going through a window, so At takes the control's own coordinates, whatever
    // its anchors say.
    void Paint(UICustomControl* control)
    {
        CageGraf graf(m_dc);
        control->Paint(graf);
    }
    COLORREF At(int x, int y) { return GetPixel(m_dc, x, y); }

private:
    HDC m_dc;
    HBITMAP m_bitmap;
    HGDIOBJ m_old;
};

TEST_F(LabelTest, StaticTextSplitsAtLineBreaksAndWrapsAtSpaces)
{
    auto* label = new UICageStaticText();
    label->SetAnchors(0, 0, 400, 100, 0, 0);
    label->SetText(CXString("a\n\nb"));
    const auto lines = label->LayOutLines();
    ASSERT_EQ(Texts(lines), (std::vector<std::string>{"a", "", "b"}));
    const CXFontSpec::LineMetrics m = label->LabelFont().GetLineMetrics();
    EXPECT_GT(m.ascent, 0);
    // Lines lie ascent + 3 apart and the empty line takes its full share, so "b" sits at three
    // times that distance.
    EXPECT_EQ(lines[0].baseline, m.ascent + 3);
    EXPECT_EQ(lines[2].baseline, 3 * (m.ascent + 3));

    const CXFontSpec font = label->LabelFont();
    // "mmmm ii" gets the room of "mmmm i", one character too little, so it breaks at the space,
    // which ends up on neither line. "abcdefgh" has no space and breaks between characters at the
    // width of "abcd". At width 1 not even one character fits, and the text stays whole.
    struct Case
    {
        const char* text;
        int32_t width;
        std::vector<std::string> lines;
    } cases[] = {
        {"mmmm ii", SumOfCharacters(font, "mmmm i"), {"mmmm", "ii"}},
        {"abcd abcd", SumOfCharacters(font, "abcd a"), {"abcd", "abcd"}},
        {"abcdefgh", SumOfCharacters(font, "abcd"), {"abcd", "efgh"}},
        {"abcdefgh", 1, {"abcdefgh"}},
        {"no wrap needed", 1000, {"no wrap needed"}},
    };
    label->SetWrapping(true);
    for (const Case& c : cases) {
        label->SetAnchors(0, 0, c.width, 100, 0, 0);
        label->SetText(CXString(c.text));
        EXPECT_EQ(Texts(label->LayOutLines()), c.lines) << c.text << " in " << c.width;
    }
    label->SetWrapping(false);
    label->SetAnchors(0, 0, SumOfCharacters(font, "abcd"), 100, 0, 0);
    label->SetText(CXString("first second"));
    // With wrapping off, a text wider than the label is neither broken nor cut here.
    EXPECT_EQ(Texts(label->LayOutLines()), std::vector<std::string>{"first second"});
    label->Close();
}

TEST_F(LabelTest, RightAlignedLinesThatDoNotFitKeepTheirEndBehindAnEllipsis)
{
    auto* label = new UICageStaticText();
    CXFontSpec font(10, 0, CXString("Tahoma"));
    const int32_t width = int32_t(font.MeasureWidthOf("mmmmmmmm", 8));
    struct Case
    {
        int32_t alignment;
        const char* text;
        bool cut;
    } cases[] = {{2, "a line far wider than the label is", true}, {2, "fits", false}, {1, "fits", false}};
    for (const Case& c : cases) {
        font.SetAlignment(c.alignment);
        // The alignment travels inside the font, so the label needs the changed font again for
        // each case.
        label->SetFont(font);
        label->SetAnchors(0, 0, width, 40, 0, 0);
        label->SetText(CXString(c.text));
        const auto lines = label->LayOutLines();
        ASSERT_EQ(lines.size(), 1u);
        const std::string& shown = lines[0].text;
        const int32_t w = int32_t(font.MeasureWidthOf(shown.c_str(), shown.size()));
        if (c.cut) {
            // The bytes are the UTF-8 ellipsis. Searching backwards from position 0 can match only
            // at the start, so 0 means that the line begins with it.
            EXPECT_EQ(shown.rfind("\xE2\x80\xA6", 0), 0u) << shown;
            EXPECT_EQ(shown.substr(shown.size() - 3), " is");
        } else {
            EXPECT_EQ(shown, c.text);
        }
        EXPECT_LE(w, width);
        // Alignment 2 puts all the spare room on the left, and alignment 1 half of it. With a
        // label 80 wide and a text of 20, x would be 60 or 30.
        EXPECT_EQ(lines[0].x, c.alignment == 2 ? (w < width ? width - w : 0) : (width - w) / 2);
    }
    label->Close();
}

TEST_F(LabelTest, ATransparentButtonClicksOnAReleaseInsideAndShowsItsHoverImage)
{
    auto* window = OpenWindow<ClickWindow>(100, 100, 300, 200, &log);
    auto* button = new UITransparentButton();
    button->SetAnchors(10, 10, 110, 40, 0, 0);
    button->Open();
    window->AddChild(button);
    // The hover path leads to no image on purpose: a null CurrentImage while hovered then shows
    // that the button switched away from its normal image.
    button->SetImages(CXString(WriteBmp("vosk-button-normal.bmp", 200, 10, 10).c_str()),
                      CXString("/nonexistent/vosk-hover.bmp"));
    ASSERT_NE(button->CurrentImage(), nullptr);
    button->MouseEvent(CagePoint{5, 5}, 0, UICustomControl::kHover);
    EXPECT_TRUE(button->IsHovered());
    EXPECT_EQ(button->CurrentImage(), nullptr);
    // The button is 100 wide, so x 500 is outside: the release ends the hover and brings back the
    // normal image, but sends no click.
    button->MouseEvent(CagePoint{500, 5}, 0, UICustomControl::kRelease);
    EXPECT_FALSE(button->IsHovered());
    EXPECT_TRUE(log.empty());
    EXPECT_NE(button->CurrentImage(), nullptr);
    // No press came before this, so a release inside is enough for a click.
    button->MouseEvent(CagePoint{5, 5}, 0, UICustomControl::kRelease);
    EXPECT_EQ(log, std::vector<std::string>{"click"});
    // Through the window: a click routed to the drawn child.
    const POINT p = ScreenOf(window, 20, 20);
    driver_->Click(p.x, p.y);
    Pump();
    EXPECT_EQ(log.size(), 2u);

    const CXFontSpec::LineMetrics m = button->LabelFont().GetLineMetrics();
    // The button is 30 high, from 10 to 40; the text is centred in it and then raised by 2.
    EXPECT_EQ(button->GetTextOffset().y, (30 - m.ascent - m.descent) / 2 - 2);
    // Now the button is only 2 high, less than a line of text, and the offset goes negative
    // instead of stopping at 0.
    button->SetAnchors(10, 10, 110, 12, 0, 0);
    button->SetFont(button->GetFont());
    EXPECT_LT(button->GetTextOffset().y, 0);
}

TEST_F(LabelTest, ThePulseMovesPastThePulseColourAndBack)
{
    auto* button = new UITransparentButton();
    CXFontSpec normal(10, 0, CXString("Tahoma"));
    CXColor black;
    black.SetRGBA(0, 0, 0, 1);
    normal.SetColour(black);
    button->SetFonts(normal, normal);
    CXColor pulse;
    pulse.SetRGBA(1, 0.5f, 0, 1);
    button->StartPulse(pulse);
    // Red climbs as t / 2000, reaches the pulse colour at 2000 and goes on to 1.5 at 3000, so
    // values above 1 are not clamped. Just after 3000 it continues from 1 downwards: at 3001 it is
    // 1 - (1.5005 - 1.5) * 2 = 0.999, and at 4000 it is 0.
    struct Case
    {
        int64_t t;
        float r;
    } cases[] = {{0, 0}, {1000, 0.5f}, {2000, 1}, {3000, 1.5f}, {3001, 1.0f - (3001 / 2000.0f - 1.5f) * 2}, {4000, 0}};
    for (const Case& c : cases)
        EXPECT_NEAR(button->PulseColourAt(c.t).r, c.r, 1e-4) << c.t;
    // Green follows the same curve, scaled by its own target: 0.5 * 1.5 = 0.75.
    EXPECT_NEAR(button->PulseColourAt(3000).g, 0.75f, 1e-4);
    button->Close();
}

TEST_F(LabelTest, DividersPaintByStyle)
{
    // Points on and beside a line show where it runs: style 4 is black in row 4 but not in row 3,
    // and style 2 is grey in column 0 but not in column 5.
    struct Case
    {
        int style;
        int height;
        int x;
        int y;
        COLORREF expected;
    } cases[] = {
        {4, 9, 5, 4, RGB(0, 0, 0)},       {4, 9, 5, 3, RGB(214, 209, 204)},  {1, 9, 5, 5, RGB(127, 127, 127)},
        {2, 20, 0, 10, RGB(127, 127, 127)}, {2, 20, 5, 10, RGB(214, 209, 204)}, {3, 20, 1, 10, RGB(204, 204, 204)},
    };
    for (const Case& c : cases) {
        auto* divider = new UIDivider();
        divider->SetStyle(c.style);
        divider->SetAnchors(0, 0, 40, c.height, 0, 0);
        Surface surface(40, c.height);
        surface.Paint(divider);
        EXPECT_EQ(surface.At(c.x, c.y), c.expected) << "style " << c.style << " at " << c.x << "," << c.y;
        divider->Close();
    }
    // Style 0 paints nothing of its own.
    auto* divider = new UIDivider();
    divider->SetAnchors(0, 0, 40, 9, 0, 0);
    Surface surface(40, 9);
    // The colour is read before painting and compared afterwards, so the test needs no assumption
    // about what a new surface holds.
    const COLORREF before = surface.At(5, 5);
    surface.Paint(divider);
    EXPECT_EQ(surface.At(5, 5), before);
    divider->Close();
}

TEST_F(LabelTest, AnIconPostsOneClickAfterTheReleaseAndShowsARedBoxWithoutAnImage)
{
    auto* window = OpenWindow<ClickWindow>(100, 100, 300, 200, &log);
    auto* icon = new UIIconControl();
    icon->SetAnchors(10, 10, 42, 42, 0, 0);
    icon->Open();
    window->AddChild(icon);
    icon->LoadFile(CXString("/nonexistent/vosk-icon.bmp"));
    EXPECT_EQ(icon->GetBitmap(), nullptr);
    {
        Surface surface(32, 32);
        surface.Paint(icon);
        EXPECT_EQ(surface.At(16, 16), RGB(204, 102, 102));
    }
    // The icon is 32 wide, so x 40 is outside and this release queues nothing. The press and
    // release at 5, 5 queue one click, which stays out of the log until Step.
    icon->MouseEvent(CagePoint{40, 5}, 0, UICustomControl::kRelease);
    icon->MouseEvent(CagePoint{5, 5}, 0, UICustomControl::kPress);
    icon->MouseEvent(CagePoint{5, 5}, 0, UICustomControl::kRelease);
    EXPECT_TRUE(log.empty());
    CXMessagePostTask::Get().Step();
    EXPECT_EQ(log, std::vector<std::string>{"click"});
    // A second step must not deliver the same click again.
    CXMessagePostTask::Get().Step();
    EXPECT_EQ(log.size(), 1u);

    icon->LoadFile(CXString(WriteBmp("vosk-icon.bmp", 10, 200, 10).c_str()));
    ASSERT_NE(icon->GetBitmap(), nullptr);
    EXPECT_TRUE(icon->OwnsBitmap());
    {
        Surface surface(32, 32);
        surface.Paint(icon);
        EXPECT_EQ(surface.At(16, 16), RGB(10, 200, 10));
    }
    UIBitmap given;
    icon->SetBitmap(&given);
    EXPECT_FALSE(icon->OwnsBitmap());
    // The icon only borrows a bitmap passed to SetBitmap. It is taken away here, before the local
    // object goes out of scope, so the icon keeps no pointer to a dead bitmap.
    icon->SetBitmap(nullptr);
    EXPECT_EQ(icon->GetBitmap(), nullptr);
}

} // namespace
