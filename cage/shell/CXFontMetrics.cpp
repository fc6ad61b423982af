/*
 * Measures text by letting DrawTextW calculate its rectangle without drawing. The measuring runs
 * on a MeasuringDC, which selects its own copy of the font into a memory DC and undoes that at the
 * end of the scope. UTF-8 input is cut at character starts and converted to UTF-16 first. Two
 * kinds of width are in play: CXFontMeasureFit adds up single characters, while CXFontFitText
 * measures each shortened candidate as a whole.
 */
#include "shell/CXFontMetrics.h"

#include <string>
#include <vector>

#include "Win32Gdi.h"
#include "shell/CageText.h"

namespace {

// A display memory DC with the font selected, for the scope of one measurement.
class MeasuringDC
{
public:
    explicit MeasuringDC(const CXFont& font) : m_font(font)
    {
        m_dc = CreateCompatibleDC(nullptr);
        if (m_dc)
            m_old = SelectObject(m_dc, m_font.CreateFontHandle());
    }
    ~MeasuringDC()
    {
        if (m_dc) {
            // The font has to leave the DC before m_font, which is destroyed after this body,
            // deletes its handle.
            SelectObject(m_dc, m_old);
            DeleteDC(m_dc);
        }
    }
    MeasuringDC(const MeasuringDC&) = delete;
    MeasuringDC& operator=(const MeasuringDC&) = delete;

    // Empty text or a missing DC gives a rectangle of zero size.
    RECT Measure(const std::u16string& units, UINT format)
    {
        RECT r{0, 0, 10000, 0};
        if (m_dc && !units.empty())
            DrawTextW(m_dc, units.c_str(), static_cast<int>(units.size()), &r, format | DT_CALCRECT | DT_NOPREFIX);
        else
            r.right = 0;
        return r;
    }
    int32_t Width(const std::u16string& units)
    {
        const RECT r = Measure(units, DT_SINGLELINE);
        return r.right - r.left;
    }

private:
    CXFont m_font;
    HDC m_dc = nullptr;
    HGDIOBJ m_old = nullptr;
};

std::u16string Wide(const char* text, uint64_t length)
{
    return CageWide(CXString(std::string(text ? text : "", text ? static_cast<size_t>(length) : 0).c_str()));
}

// Byte offsets where each character of the UTF-8 text starts, then the end.
std::vector<uint64_t> CharacterStarts(const char* text, uint64_t length)
{
    // A byte of the form 10xxxxxx continues a character, so "a€" (1 + 3 bytes) yields 0, 1, 4.
    std::vector<uint64_t> starts;
    for (uint64_t i = 0; i < length; ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            starts.push_back(i);
    starts.push_back(length);
    return starts;
}

} // namespace

CXFontLineMetrics CXFontGetLineMetrics(const CXFont& font)
{
    MeasuringDC dc(font);
    const RECT r = dc.Measure(u"W", DT_BOTTOM);
    // A "W" 20 pixels high gives an ascent of 15.
    return CXFontLineMetrics{r.bottom - r.top - 5, 3, 0};
}

int32_t CXFontMeasureWidth(const CXFont& font, const char* text, uint64_t length)
{
    MeasuringDC dc(font);
    return dc.Width(Wide(text, length));
}

uint64_t CXFontMeasureFit(const CXFont& font, const char* text, uint64_t length, int32_t width)
{
    if (!text || length == 0)
        return 0;
    MeasuringDC dc(font);
    const std::vector<uint64_t> starts = CharacterStarts(text, length);
    // With characters 6 wide and a width of 15, the sums 6 and 12 pass and 18 stops the loop: two
    // characters fit.
    int64_t sum = 0;
    uint64_t fit = 0;
    for (size_t i = 0; i + 1 < starts.size(); ++i) {
        sum += dc.Width(Wide(text + starts[i], starts[i + 1] - starts[i]));
        if (sum > width)
            break;
        fit = starts[i + 1];
    }
    return fit;
}

CXString CXFontFitText(const CXFont& font, const CXString& text, int32_t width, int32_t alignment)
{
    const char* bytes = text.Text() ? text.Text() : "";
    const uint64_t length = text.Length();
    if (CXFontMeasureFit(font, bytes, length, width) == length)
        return text;
    MeasuringDC dc(font);
    const std::vector<uint64_t> starts = CharacterStarts(bytes, length);
    const bool keepEnd = alignment == 2 || alignment == 3;
    // Fewer and fewer characters until the cut and the ellipsis fit.
    for (size_t keep = starts.size() - 1; keep >= 1; --keep) {
        std::string cut;
        // For "abcd" with keep 2, both cuts use starts[2]: the end cut gives "…cd", the front cut
        // "ab…".
        if (keepEnd)
            cut = "\xE2\x80\xA6" + std::string(bytes + starts[starts.size() - 1 - keep]);
        else
            cut = std::string(bytes, static_cast<size_t>(starts[keep])) + "\xE2\x80\xA6";
        if (dc.Width(CageWide(CXString(cut.c_str()))) <= width)
            return CXString(cut.c_str());
    }
    return CXString();
}
