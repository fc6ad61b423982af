#include "labels/UITransparentButton.h"

#include "Win32Windows.h"
#include "draw/CageGraf.h"
#include "draw/CageRegion.h"
#include "draw/UIBitmap.h"
#include "fonts/CXFontSpec.h"
#include "streams/CXStreamFile.h"
#include "time/CXTime.h"

namespace {

UIBitmap* LoadBitmapFile(const CXString& path)
{
    CXStreamFile file;
    if (path.Length() == 0 || !file.Open(path, CXStreamFile::kRead))
        return nullptr;
    CXBitmap loaded;
    const bool ok = loaded.ReadBMP(file) == CXResultOK && loaded.IsValid();
    file.Close();
    if (!ok)
        return nullptr;
    auto* image = new UIBitmap();
    image->Assign(loaded);
    return image;
}

int32_t FloorHalf(int32_t v)
{
    return v >= 0 ? v / 2 : -((-v + 1) / 2);
}

} // namespace

UITransparentButton::UITransparentButton()
{
    // Zero fonts: no size, no face, opaque black, left.
    m_normalFont = CXFontSpec(0, 0, CXString());
    m_hoverFont = m_normalFont;
    SetTracksHover(true);
}

UITransparentButton::~UITransparentButton()
{
    delete m_normalImage;
    delete m_hoverImage;
}

void UITransparentButton::SetFont(const CXFontSpec& font)
{
    // Face and size only when set; style, colour and alignment always.
    CXFontSpec merged = GetFont();
    merged.MergeFrom(font);
    UICageStaticText::SetFont(merged);
    PlaceLabel();
}

void UITransparentButton::PlaceLabel()
{
    const CXFontSpec::LineMetrics m = LabelFont().GetLineMetrics();
    SetTextOffset(CagePoint{0, FloorHalf(GetHeight() - m.ascent - m.descent - m.leading) - 2});
}

CageRegion UITransparentButton::GetRegion(int32_t kind)
{
    if (kind == 0)
        return CageRegion(CageRect::Make(0, 0, GetWidth(), GetHeight()));
    return UICustomControl::GetRegion(kind);
}

void UITransparentButton::SetImages(const CXString& normalPath, const CXString& hoverPath)
{
    delete m_normalImage;
    delete m_hoverImage;
    m_normalImage = LoadBitmapFile(normalPath);
    m_hoverImage = LoadBitmapFile(hoverPath);
    PlaceLabel();
}

void UITransparentButton::SetFonts(const CXFontSpec& normal, const CXFontSpec& hover)
{
    m_normalFont = normal;
    m_hoverFont = hover;
    SetFont(m_normalFont);
}

void UITransparentButton::StartPulse(const CXColor& colour)
{
    m_pulseColour = colour;
    m_pulseClock = static_cast<uint32_t>(CXElapsedMillis());
    if (m_pulseClock == 0)
        m_pulseClock = 1;
    Invalidate();
}

const UIBitmap* UITransparentButton::CurrentImage() const
{
    return m_hovered ? m_hoverImage : m_normalImage;
}

CXColor UITransparentButton::PulseColourAt(int64_t elapsedMillis) const
{
    float a = static_cast<float>(elapsedMillis % 4000) / 2000.0f;
    if (a > 1.5f)
        a = 1.0f - (a - 1.5f) * 2.0f;
    const CXColor& n = m_normalFont.GetColour();
    CXColor c;
    c.SetRGBA(n.r + (m_pulseColour.r - n.r) * a, n.g + (m_pulseColour.g - n.g) * a, n.b + (m_pulseColour.b - n.b) * a,
              n.a + (m_pulseColour.a - n.a) * a);
    return c;
}

void UITransparentButton::Paint(CageGraf& graf)
{
    if (const UIBitmap* image = CurrentImage()) {
        CXColor white;
        white.SetRGBA(1, 1, 1, 1);
        graf.DrawBitmap(*image, CageRect::Make(0, 0, GetWidth(), GetHeight()), white);
    }
    if (m_pulseClock != 0 && !m_hovered) {
        const int64_t t = CXElapsedMillis();
        m_pulseClock = static_cast<uint32_t>(t) == 0 ? 1 : static_cast<uint32_t>(t);
        CXFontSpec pulsed = m_normalFont;
        pulsed.SetColour(PulseColourAt(t));
        SetFont(pulsed);
        Invalidate();
    }
    UICageStaticText::Paint(graf);
}

void UITransparentButton::MouseEntered()
{
    SetFont(m_hoverFont);
    if (m_hwnd) {
        TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, m_hwnd, 0};
        TrackMouseEvent(&track);
    }
    m_hovered = true;
    Invalidate();
}

void UITransparentButton::MouseExited()
{
    m_hovered = false;
    SetFont(m_normalFont);
    Invalidate();
}

void UITransparentButton::MouseEvent(CagePoint point, int32_t modifiers, int32_t kind)
{
    const bool inside = point.x >= 0 && point.x < GetWidth() && point.y >= 0 && point.y < GetHeight();
    if (kind == kHover && inside) {
        MouseEntered();
    } else if (kind == kRelease) {
        if (inside)
            RaiseMessage("click");
        MouseExited();
    } else if (kind == 5) {
        MouseExited();
    }
    UICageStaticText::MouseEvent(point, modifiers, kind);
}
