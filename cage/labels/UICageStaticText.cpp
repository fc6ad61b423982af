#include "labels/UICageStaticText.h"

#include "draw/CageGraf.h"
#include "draw/CageRegion.h"
#include "fonts/CXFontSpec.h"

namespace {

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

UICageStaticText::UICageStaticText()
{
    SetDrawingMode(kDrawnByParent);
}

void UICageStaticText::SetText(const CXString& text)
{
    m_labelText = text.Text() ? text.Text() : "";
    StoreText(text);
    Invalidate();
}

void UICageStaticText::SetWrapping(bool wrap)
{
    if (wrap == m_wrap)
        return;
    m_wrap = wrap;
    Invalidate();
}

CageRegion UICageStaticText::GetRegion(int32_t kind)
{
    if (kind == 0)
        return CageRegion();
    return UICustomControl::GetRegion(kind);
}

CXFontSpec UICageStaticText::LabelFont() const
{
    CXFontSpec font = GetFont();
    if (font.GetSize() == 0)
        font.SetSize(10);
    if (font.GetFace().IsEmpty())
        font.SetFace(CXString("Tahoma"));
    return font;
}

std::vector<UICageStaticText::Line> UICageStaticText::LayOutLines() const
{
    const CXFontSpec font = LabelFont();
    const CXFontSpec::LineMetrics metrics = font.GetLineMetrics();
    const int32_t step = metrics.ascent + metrics.descent + metrics.leading;
    const int32_t width = GetWidth();
    std::vector<Line> lines;
    int32_t baseline = metrics.ascent + metrics.descent;
    std::vector<std::string> pending;
    {
        size_t start = 0;
        while (true) {
            const size_t end = m_labelText.find('\n', start);
            pending.push_back(m_labelText.substr(start, end == std::string::npos ? std::string::npos : end - start));
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
    }
    for (size_t index = 0; index < pending.size(); ++index) {
        std::string line = pending[index];
        if (m_wrap) {
            const uint64_t n = font.FitLength(line.c_str(), line.size(), width, 0);
            if (n < line.size()) {
                uint64_t cut = n;
                for (uint64_t i = n; i >= 1; --i) {
                    if (IsSpace(line[static_cast<size_t>(i)])) {
                        cut = i;
                        break;
                    }
                }
                if (cut > 0 && cut < line.size()) {
                    size_t next = static_cast<size_t>(cut);
                    while (next < line.size() && IsSpace(line[next]))
                        ++next;
                    pending.insert(pending.begin() + static_cast<std::ptrdiff_t>(index) + 1, line.substr(next));
                    line.resize(static_cast<size_t>(cut));
                }
            }
        }
        Line out;
        out.baseline = baseline;
        const int32_t alignment = font.GetAlignment();
        if (alignment == 2 || alignment == 3)
            line = font.Shorten(CXString(line.c_str()), width).Text();
        const int32_t w = int32_t(font.MeasureWidthOf(line.c_str(), line.size()));
        if (alignment == 1)
            out.x = (width - w) / 2;
        else if (alignment == 2)
            out.x = w < width ? width - w : 0;
        else if (alignment == 3)
            out.x = width < w ? width - w : 0;
        out.text = line;
        lines.push_back(out);
        baseline += step;
    }
    return lines;
}

void UICageStaticText::Paint(CageGraf& graf)
{
    CXFontSpec font = LabelFont();
    for (const Line& line : LayOutLines())
        graf.DrawText(line.x + m_textOffset.x, m_textOffset.y + line.baseline, line.text.c_str(), line.text.size(),
                      font);
}
