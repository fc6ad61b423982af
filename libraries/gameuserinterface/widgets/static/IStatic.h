#pragma once

#include "element/IElement.h"

#include <string>
#include <vector>

// A label over an image: a line or block of text (justified, wrapped, or
// fitted to the height with "..."), drawn over a skin entry or a filled
// rectangle. Clicks pass through; a disabled static ignores them.
class IStatic : public IElement
{
public:
    IStatic();

    void SetText(const Zel::PString& text) override;
    virtual Zel::PString GetText() const { return m_text; }
    void SetJustify(int32_t mode) override;
    bool OnMouseButton(uint64_t pointer, UIPoint point, uint32_t flags) override;
    void Draw(DisplayInterface& display) override;
    bool ApplyLayoutLine(const std::string& keyword, const std::string& arguments) override;
    void OnScreenResize() { m_dirty = true; }

    void SetTextColour(float r, float g, float b, float a);
    void SetImageColour(float r, float g, float b, float a);
    void SetWrap(bool on)
    {
        m_wrap = on;
        m_dirty = true;
    }
    void SetFit(bool on)
    {
        m_fit = on;
        m_dirty = true;
    }
    void SetFill(bool on) { m_fill = on; }
    void SetSkinImageIndex(int32_t index) { m_skinIndex = index; }
    const std::vector<std::string>& GetLines() const { return m_lines; }
    bool HasExplicitLineBreaks() const { return m_explicitBreaks; }
    bool IsFill() const { return m_fill; }
    const float* GetTextColour() const { return m_textColour; }
    const float* GetImageColour() const { return m_imageColour; }

private:
    void Layout(class TTFontPath& path);

    float m_textColour[4] = {1, 1, 1, 1};
    float m_secondColour[4] = {0.9f, 0.9f, 0.7f, 1.0f};
    float m_imageColour[4] = {1, 1, 1, 1};
    Zel::PString m_text;
    bool m_explicitBreaks = false;
    bool m_wrap = false;
    bool m_fit = false;
    bool m_dirty = false;
    char m_justify = 'c';
    std::vector<std::string> m_lines;
    bool m_fill = false;
    int32_t m_skinIndex = 0;
};
