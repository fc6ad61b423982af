#pragma once

#include "math/CXColor.h"
#include "owner/UICustomControl.h"

// An owner-drawn decoration that holds other elements. Styles: 1 a block in
// the frame colour, 2 a framed panel, 3 a captioned group box (the caption is
// the element's text), 4 a horizontal separator line in the divider's colour;
// anything else draws only the children. The frame is black while the
// divider is active and grey otherwise.
class UIDivider : public UICustomControl
{
public:
    UIDivider();

    CageRegion GetRegion(int32_t kind) override;
    void Paint(CageGraf& graf) override;
    void ActivationChanged(bool active) override;

    void SetStyle(int32_t style) { m_style = style; }
    int32_t GetStyle() const { return m_style; }
    void SetColour(const CXColor& colour) { m_colour = colour; }
    const CXColor& GetColour() const { return m_colour; }
    CXColor FrameColour() const;

private:
    void Background(CageGraf& graf, const CageRect& rect);
    CXColor m_colour;
    int32_t m_style = 0;
};
