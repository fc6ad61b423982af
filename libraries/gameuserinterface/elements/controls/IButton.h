#pragma once

#include "draw/DisplayInterface.h"
#include "element/IElement.h"
#include "text/TTFontPath.h"

#include <memory>

// The push button: up to three skin images (normal, highlighted, overlay), a
// label beside or inside it whose colour eases towards the highlight colour
// while hovered or pressed, and clicks reported to a receiver as child event 1
// (left) or 2 (right). A plain button clicks on release; a repeating one on
// every pointer event while a button is held. It also sends itself 100, 101,
// 102 and 103 (entered, left, pressed, released), which play sounds and bubble.
class IButton : public IElement
{
public:
    static constexpr uint32_t kTypeId = 0x6965424E; // 'ieBN'
    static constexpr uint32_t kHovered = 1;
    static constexpr uint32_t kPressed = 2;

    IButton();
    ~IButton() override;

    bool HitTest(UIPoint point) const override;
    void ReleasePointer(uint64_t pointer) override;
    void OnPointerUp(uint64_t pointer) override;
    void SetText(const Zel::PString& text) override { m_label = text; }
    void SetJustify(int32_t mode) override { m_justify = char(mode); }
    void ActivatePrimary() override;
    void ActivateSecondary() override;
    void Draw(DisplayInterface& display) override;
    bool OnMouseButton(uint64_t pointer, UIPoint point, uint32_t flags) override;
    bool IsInputControl(UIPoint) const override { return true; }

    void SetReceiver(IElement* receiver) { m_receiver = receiver; }
    const Zel::PString& GetText() const { return m_label; }
    char GetJustify() const { return m_justify; }
    void SetRepeat(bool on) { m_repeat = on; }
    bool IsRepeat() const { return m_repeat; }
    void SetHorizontalMirror(bool on) { m_imageFlags = on ? (m_imageFlags | 1u) : (m_imageFlags & ~1u); }
    void SetNormalColour(float r, float g, float b, float a);
    void SetHiliteColour(float r, float g, float b, float a);
    void SetOverlayColour(float r, float g, float b, float a, float scale);
    void SetTextScale(float scale) { m_textScale = scale; }
    void SetTextAngle(float angle) { m_textAngle = angle; }
    // The picture's turn about the button's middle (radians), and the label's offset from its place.
    void SetImageAngle(float angle) { m_imageAngle = angle; }
    void SetTextOffset(float x, float y)
    {
        m_textOffsetX = x;
        m_textOffsetY = y;
    }
    void SetPulse(bool on) { m_pulse = on; }
    void SetFlash(bool on) { m_flash = on; }
    const float* GetColour() const { return m_colour; }

protected:
    // The click to the receiver (or to the button itself without one).
    void SendClick();
    void Send(int32_t code) { OnChildEvent(this, code); }
    uint32_t m_pressFlags = 0;

private:
    void DrawSlot(DisplayInterface& display, int32_t slot, float hw, float hh, const float* colour);

    float m_lastDrawTime = -1.0f;
    Zel::PString m_label;
    IElement* m_receiver = nullptr;
    float m_imageAngle = 0.0f;
    uint32_t m_imageFlags = 0;
    float m_textScale = 0.2f;
    float m_textAngle = -0.7853982f;
    char m_justify = 0;
    bool m_repeat = false;
    float m_textOffsetX = 0.0f;
    float m_textOffsetY = 0.0f;
    float m_flashPhase = 0.0f;
    std::unique_ptr<DisplayInterface> m_drawContext;
    TTFontPath m_textPath;
    double m_labelX = 0.0;
    bool m_labelDrawn = false;
    bool m_pressSent = false;
    float m_colour[4] = {1, 1, 1, 1};
    float m_normalColour[4] = {1, 1, 1, 1};
    float m_hiliteColour[4] = {0.9f, 0.9f, 0.7f, 1.0f};
    float m_overlayColour[4] = {1, 1, 1, 1};
    float m_overlayScale = 3.0f;
    bool m_pulse = false;
    bool m_flash = false;
    uint32_t m_hiliteMask = 3;
};

// A button that belongs to another element (a drop list): losing the pointer
// while pressed counts as a click, sent to the owner.
class IButtonAttached : public IButton
{
public:
    void ReleasePointer(uint64_t pointer) override;
    void SetOwner(IElement* owner) { m_owner = owner; }

private:
    IElement* m_owner = nullptr;
};
