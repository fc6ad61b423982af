#pragma once

#include "labels/UICageStaticText.h"
#include "math/CXColor.h"

class UIBitmap;

// A label that is a button: drawn by its parent, an optional image (another
// while the pointer is over it), a hover font, an optional pulsing text colour
// (suspended while hovered), and "click" on a release inside it.
class UITransparentButton : public UICageStaticText
{
public:
    UITransparentButton();
    ~UITransparentButton() override;

    void SetFont(const CXFontSpec& font) override;
    CageRegion GetRegion(int32_t kind) override;
    void Paint(CageGraf& graf) override;
    void MouseEntered() override;
    void MouseExited() override;
    void MouseEvent(CagePoint point, int32_t modifiers, int32_t kind) override;

    // A path that does not open or load leaves that image absent.
    void SetImages(const CXString& normalPath, const CXString& hoverPath);
    void SetFonts(const CXFontSpec& normal, const CXFontSpec& hover);
    void StartPulse(const CXColor& colour);

    bool IsHovered() const { return m_hovered; }
    // The image Paint draws now, or null.
    const UIBitmap* CurrentImage() const;
    // The normal font's colour moved towards the pulse colour for the time.
    CXColor PulseColourAt(int64_t elapsedMillis) const;

private:
    void PlaceLabel();

    CXFontSpec m_normalFont;
    CXFontSpec m_hoverFont;
    CXColor m_pulseColour;
    uint32_t m_pulseClock = 0;
    UIBitmap* m_normalImage = nullptr;
    UIBitmap* m_hoverImage = nullptr;
    bool m_hovered = false;
};
