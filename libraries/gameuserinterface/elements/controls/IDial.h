#pragma once

#include "element/IElement.h"

// A rotary knob: a left-button drag turns it towards the pointer, its angle
// (in turns, 1.0 a full turn) maps linearly onto a bound float or integer
// variable, and a ring of marks lights up to the value. Drawn from its skin:
// 0 knob, 1 plate, 2 frame, 3 unlit mark, 4 lit mark, 5 glow, 6 top layer.
// Sends 108 when the variable changes and 1 when a drag ends.
class IDial : public IElement
{
public:
    IDial();

    void Configure(float minValue, float maxValue, float outMin, float outMax, float snap, float step, float initial);
    void SetRange(float markStep, float markRadius, float markWidth, float markLength) override;
    void BindFloatVariable(float* variable) override;
    void BindIntVariable(int32_t* variable) override;
    void BindInternal();
    void SetText(const Zel::PString& text) override { m_label = text; }
    void ActivatePrimary() override;
    void ActivateSecondary() override;
    void ReleasePointer(uint64_t pointer) override;
    void Draw(DisplayInterface& display) override;
    // The base list, then "value" on the bound variable (none without one).
    void ListProperties(HolvarPropertyList& list) override;
    bool OnMouseButton(uint64_t pointer, UIPoint point, uint32_t flags) override;
    bool IsInputControl(UIPoint) const override { return true; }

    void SetPlateOffset(float x, float y)
    {
        m_offsetX = x;
        m_offsetY = y;
    }
    void SetGlow(float r, float g, float b)
    {
        m_glow = true;
        m_glowColour[0] = r;
        m_glowColour[1] = g;
        m_glowColour[2] = b;
    }
    float GetTargetValue() const { return m_targetValue; }
    float GetDisplayValue() const { return m_displayValue; }
    float GetInternalValue() const { return m_internalValue; }
    uint32_t CountMarks() const;

private:
    bool Circular() const { return m_minValue == 0.0f && m_maxValue == 1.0f; }
    float ToVariable(float value) const;
    float FromVariable(float variable) const;
    float Snap(float value) const;
    void WriteVariable();
    float ReadVariable() const;
    void DrawSlot(DisplayInterface& display, int32_t slot, float x0, float y0, float x1, float y1, const float* colour);

    Zel::PString m_label;
    float m_minValue = 0.0f;
    float m_maxValue = 0.0f;
    float m_outMin = 0.0f;
    float m_outMax = 0.0f;
    float m_snapStep = 0.0f;
    float m_step = 0.0f;
    float m_displayValue = 0.0f;
    float m_targetValue = 0.0f;
    float m_lastVariable = 0.0f;
    float m_markStep = 0.0f;
    float m_markRadius = 0.0f;
    float m_markWidth = 0.0f;
    float m_markLength = 0.0f;
    float m_offsetX = 0.0f;
    float m_offsetY = 0.0f;
    float* m_floatVariable = nullptr;
    int32_t* m_intVariable = nullptr;
    bool m_glow = false;
    float m_glowColour[4] = {1, 1, 1, 1};
    float m_internalValue = 0.0f;
    bool m_notifyPending = false;
};
