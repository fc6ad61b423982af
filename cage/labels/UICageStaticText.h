#pragma once

#include <string>
#include <vector>

#include "owner/UICustomControl.h"

// A label its parent paints (it has no background of its own): lines split at
// "\n", optionally word-wrapped to the control's width, aligned by the font
// (0 left, 1 centred, 2 right, 3 left with the front of a long line cut; 2
// and 3 put "…" in front of a line that does not fit), each drawn at the text
// offset plus its baseline.
class UICageStaticText : public UICustomControl
{
public:
    struct Line
    {
        int32_t x = 0;
        int32_t baseline = 0;
        std::string text;
    };

    UICageStaticText();

    void Paint(CageGraf& graf) override;
    CageRegion GetRegion(int32_t kind) override;

    void SetText(const CXString& text) override;
    void SetWrapping(bool wrap);
    bool IsWrapping() const { return m_wrap; }
    CagePoint GetTextOffset() const { return m_textOffset; }
    // The lines Paint draws, with their positions before the text offset.
    std::vector<Line> LayOutLines() const;
    // The control's font with the label's defaults (size 10, "Tahoma").
    CXFontSpec LabelFont() const;

protected:
    void SetTextOffset(CagePoint offset) { m_textOffset = offset; }

private:
    std::string m_labelText;
    CagePoint m_textOffset;
    bool m_wrap = false;
};
