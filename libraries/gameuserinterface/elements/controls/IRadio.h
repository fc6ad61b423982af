#pragma once

#include "draw/DisplayInterface.h"
#include "element/IElement.h"
#include "text/TTFontPath.h"

#include <memory>

// The two-state button: radio button (checking it unchecks the others of its
// group), check box (toggle) or momentary tool button (radioTap: checked while
// held). Skin slots: 0 unchecked, 1 checked, 2 hover and flash-off, 3 flash-on
// and glow. Sends itself 100-104 (entered, left, pressed, released, long
// press), 110 when the user changed `checked`, and the click 1 or 2.
class IRadio : public IElement
{
public:
    static constexpr uint32_t kTypeId = 0x69655242; // 'ieRB'
    // A radio unchecks at most this many others; more are refused (logged).
    static constexpr int32_t kMaxGroup = 30;
    static constexpr int32_t kCheckedChanged = 110;
    static constexpr uint32_t kHovered = 1;
    static constexpr uint32_t kPressed = 2;
    static constexpr uint32_t kLongPressReported = 0x68;

    IRadio();
    ~IRadio() override;

    bool HitTest(UIPoint point) const override;
    void SetVisible(bool visible) override;
    void ReleasePointer(uint64_t pointer) override;
    void OnPointerUp(uint64_t pointer) override;
    void SetText(const Zel::PString& text) override { m_label = text; }
    void SetJustify(int32_t mode) override { m_justify = char(mode); }
    void ActivatePrimary() override;
    void ActivateSecondary() override;
    void Draw(DisplayInterface& display) override;
    // The base list, then "value", the checked state.
    void ListProperties(HolvarPropertyList& list) override;
    bool OnMouseButton(uint64_t pointer, UIPoint point, uint32_t flags) override;

    // False (and the radio not added) when the group is full or the radio is
    // this one or already a member.
    bool AddToGroup(IRadio* radio);
    int32_t GetGroupCount() const { return m_groupCount; }
    bool PreviewPress(bool& state) const;
    float GetLabelWidth();
    void HideAfterPulse();

    bool IsChecked() const { return m_checked; }
    void SetChecked(bool on) { m_checked = on; }
    bool IsPressed() const { return m_pressed; }
    const Zel::PString& GetText() const { return m_label; }
    char GetJustify() const { return m_justify; }
    void SetToggle(bool on) { m_toggle = on; }
    void SetRadioTap(bool on) { m_radioTap = on; }
    void SetRepeat(bool on) { m_repeat = on; }
    void SetFlash(float period) { m_flash = period; }
    void SetFlashUntil(double until) { m_flashUntil = until; }
    void SetHiliteMode(bool on) { m_hiliteMode = on; }
    void SetTextScale(float scale) { m_textScale = scale; }
    void SetRotation(float angle) { m_imageAngle = angle; }
    void SetTextAngle(float angle) { m_textAngle = angle; }
    void SetHorizontalMirror(bool on) { m_imageFlags = on ? (m_imageFlags | 1u) : (m_imageFlags & ~1u); }
    void SetNormalColour(float r, float g, float b, float a);
    void SetHiliteColour(float r, float g, float b, float a);
    void SetFlareColour(float r, float g, float b, float a);
    void SetDownOffset(float x, float y)
    {
        m_downOffsetX = x;
        m_downOffsetY = y;
    }
    void SetPulse(bool on, bool label)
    {
        m_pulse = on;
        m_pulseLabel = label;
    }
    void SetClickWhileChecked(bool on) { m_clickWhileChecked = on; }
    void SetTintChecked(bool on) { m_tintChecked = on; }
    double GetHideAt() const { return m_hideAt; }
    double GetPulseBase() const { return m_pulseBase; }

protected:
    void Send(int32_t code) { OnChildEvent(this, code); }
    void SendClick() { Send((m_pressFlags & 0xC) ? UIEvent::kRightClicked : UIEvent::kClicked); }

private:
    void DrawSlot(DisplayInterface& display, int32_t slot, float hw, float hh, const float* colour);
    bool Flashing(double clock) const;

    Zel::PString m_label;
    float m_imageAngle = 0.0f;
    uint32_t m_imageFlags = 0;
    float m_textScale = 0.2f;
    float m_textAngle = -0.7853982f;
    uint32_t m_pressFlags = 0;
    char m_justify = 'l';
    bool m_pressed = false;
    bool m_toggle = false;
    bool m_radioTap = false;
    bool m_clickWhileChecked = false;
    bool m_hiliteMode = true;
    bool m_tintChecked = false;
    bool m_pulse = false;
    bool m_pulseLabel = false;
    double m_pulseBase = 0.0;
    double m_hideAt = -1.0;
    double m_flashUntil = 0.0;
    float m_flash = -1.0f;
    double m_pressTime = 0.0;
    std::unique_ptr<DisplayInterface> m_drawContext;
    TTFontPath m_textPath;
    double m_labelX = 0.0;
    bool m_labelDrawn = false;
    float m_normalColour[4] = {1, 1, 1, 1};
    float m_hiliteColour[4] = {0.9f, 0.9f, 0.7f, 1.0f};
    bool m_repeat = false;
    bool m_checked = false;
    double m_repeatStart = 0.0;
    float m_downOffsetX = 0.0f;
    float m_downOffsetY = 0.0f;
    IRadio* m_group[kMaxGroup] = {};
    int32_t m_groupCount = 0;
    float m_flareColour[4] = {1, 1, 1, 1};
};
