#pragma once

#include "listdraw/ListDrawing.h"
#include "scroll/IScrollBar.h"

#include "element/IElement.h"
#include "text/ZelPString.h"

// A long read-only text, word-wrapped inside the box, with its own vertical
// scroll bar beside it under the same parent (the box owns the bar). The bar
// shows only while the wrapped text is taller than the box; the wheel, the
// keys (Home, End, Up, Down, Page Up, Page Down, Space) and, when switched
// on, dragging the text scroll it. The bar's range is set again from the
// text height at the next frame after the text changes. Keys do nothing
// while the bar is held. The box is framed in the dialog texture while the
// background's alpha times either frame factor is at least 0.01.
class ITextBox : public IElement
{
public:
    explicit ITextBox(IElement* parent);
    ~ITextBox() override;

    void SetText(const Zel::PString& text, bool resetScroll);
    using IElement::SetText;
    const Zel::PString& GetText() const { return m_text; }
    virtual void UseThinScrollBar();

    void Draw(DisplayInterface& display) override;
    bool OnMouseButton(uint64_t pointer, UIPoint point, uint32_t flags) override;
    bool OnKey(const UIKeyEvent& key) override;
    bool OnMouseWheel(float amount) override;
    void ReleasePointer(uint64_t pointer) override;

    IScrollBar& GetScrollBar() { return m_bar; }
    void SetOpacity(float opacity) { m_opacity = opacity; }
    void SetTextColour(float r, float g, float b, float a);
    void SetHighlightColour(float r, float g, float b, float a);
    void SetDragScrolling(bool on) { m_dragScrolling = on; }
    // The wrapped text's height at the last frame, in text units.
    float GetTextHeight() const { return m_textHeight; }
    TextureGroup& GetStandardTexture() { return *m_standardTexture.Group(); }

    float frameFactors[2] = {0.5f, 0.5f};
    // Only the alpha is used (the frame condition).
    float background[4] = {0.4f, 0.4f, 0.4f, 1.0f};

private:
    float m_opacity = 1.0f;
    bool m_rangeDirty = false;
    IScrollBar m_bar;
    IElement* m_parent;
    Zel::PString m_text;
    float m_textColour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float m_highlight[4] = {1.0f, 1.0f, 1.0f, 0.0f};
    bool m_dragScrolling = false;
    bool m_held = false;
    UIPoint m_lastDrag{};
    float m_textHeight = 0.0f;
    ListDrawing::AssetTextures m_standardTexture{KUID(30501, 12021, 0)};
};
