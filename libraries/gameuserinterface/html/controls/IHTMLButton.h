#pragma once

#include "controls/HTMLProperties.h"
#include "element/IElement.h"

// The image button pages embed ("holvar-object" style "button"): one of eight
// skin images by its state bits (1 pointer over, 2 pressed, 4 on), blinking
// between its off and on images for a while when asked, repeating its click
// while held when asked. Clicks are child event 1; a press while disabled is
// child event 5. Properties "value" (the on bit) and "blink" (seconds left;
// negative blinks until changed).
class IHTMLButton : public IElement, public HTMLPropertySource
{
public:
    static constexpr uint32_t kOver = 1;
    static constexpr uint32_t kPressed = 2;
    static constexpr uint32_t kOn = 4;

    IHTMLButton() = default;

    void ReleasePointer(uint64_t pointer) override;
    void OnPointerUp(uint64_t pointer) override;
    void Draw(DisplayInterface& display) override;
    bool OnMouseButton(uint64_t pointer, UIPoint point, uint32_t flags) override;
    bool IsInputControl(UIPoint) const override { return true; }
    void ListProperties(HolvarPropertyList& list) override;

    void SetTextureExtent(float u, float v);
    void SetRepeatWhileHeld(bool on) { m_repeat = on; }
    void SetBlink(int32_t seconds) { m_blink = seconds; }
    int32_t GetBlink() const { return m_blink; }
    // The skin slot the last draw used.
    int32_t LastStateIndex() const { return m_lastState; }

private:
    bool m_customExtent = false;
    float m_u = 1.0f, m_v = 1.0f;
    double m_pressTime = -1.0;
    double m_blinkEnd = 0.0;
    int32_t m_blink = 0;
    bool m_repeat = false;
    double m_lastRepeat = -1.0;
    int32_t m_lastState = 0;
};

// Draws skin slot as one quad over the rectangle, untextured (white) when
// the slot holds no loaded texture.
void DrawSkinSlot(DisplayInterface& display, TextureGroup& skin, int32_t slot, float x0, float y0, float x1, float y1,
                  float u, float v, float alpha);
