#include "labels/UIDivider.h"

#include "draw/CageGraf.h"
#include "draw/CageRegion.h"

UIDivider::UIDivider()
{
    SetDrawingMode(kBuffered);
}

CageRegion UIDivider::GetRegion(int32_t kind)
{
    if (kind == 0)
        return CageRegion();
    return UICustomControl::GetRegion(kind);
}

CXColor UIDivider::FrameColour() const
{
    CXColor c;
    if (IsActive())
        c.SetRGBA(0, 0, 0, 1);
    else
        c.SetRGBA(0.5f, 0.5f, 0.5f, 1);
    return c;
}

void UIDivider::ActivationChanged(bool)
{
    Invalidate();
}

void UIDivider::Background(CageGraf& graf, const CageRect& rect)
{
    if (GetDrawingMode() != kTransparent)
        graf.FillRect(rect, CageGraf::GetStandardColour(0));
}

void UIDivider::Paint(CageGraf& graf)
{
    const int32_t w = GetWidth();
    const int32_t h = GetHeight();
    switch (m_style) {
    case 1:
        graf.FillRect(CageRect::Make(0, 0, w, h), FrameColour());
        break;
    case 2:
        Background(graf, CageRect::Make(0, 0, w, h));
        graf.FrameRect(CageRect::Make(0, 0, w, h), FrameColour());
        break;
    case 3: {
        graf.FrameRect(CageRect::Make(0, 0, w, h), FrameColour());
        CXColor inner;
        inner.SetRGBA(0.8f, 0.8f, 0.8f, 1);
        graf.FrameRect(CageRect::Make(1, 1, w - 1, h - 1), inner);
        Background(graf, CageRect::Make(2, 2, w - 2, h - 2));
        CXFontSpec font = GetFont();
        const CXString& caption = GetText();
        if (caption.Length() > 0)
            graf.DrawText(10, font.GetSize() + 8, caption.Text(), caption.Length(), font);
        break;
    }
    case 4: {
        Background(graf, CageRect::Make(0, 0, w, h));
        CXColor line = m_colour;
        line.a = 1;
        graf.FillRect(CageRect::Make(0, h / 2, w, h / 2 + 1), line);
        break;
    }
    default:
        break;
    }
    PaintChildren(graf);
}
