#include "controls/IDial.h"
#include "element/ElementProperties.h"

#include "draw/DrawTarget2D.h"
#include "element/UIWindowSystem.h"

#include "ui/TextureGroup.h"

#include <algorithm>
#include <cmath>

IDial::IDial() = default;

void IDial::Configure(float minValue, float maxValue, float outMin, float outMax, float snap, float step, float initial)
{
    m_minValue = minValue;
    m_maxValue = maxValue;
    m_outMin = outMin;
    m_outMax = outMax;
    m_snapStep = snap;
    m_step = step;
    m_displayValue = m_targetValue = initial;
    m_notifyPending = true;
}

void IDial::SetRange(float markStep, float markRadius, float markWidth, float markLength)
{
    m_markStep = markStep;
    m_markRadius = markRadius;
    m_markWidth = markWidth;
    m_markLength = markLength;
}

void IDial::BindFloatVariable(float* variable)
{
    m_floatVariable = variable;
    m_intVariable = nullptr;
    m_lastVariable = ReadVariable() - 1.0f;
    m_notifyPending = true;
}

void IDial::BindIntVariable(int32_t* variable)
{
    m_intVariable = variable;
    m_floatVariable = nullptr;
    m_lastVariable = ReadVariable() - 1.0f;
    m_notifyPending = true;
}

void IDial::BindInternal()
{
    m_internalValue = m_lastVariable;
    BindFloatVariable(&m_internalValue);
}

float IDial::ReadVariable() const
{
    if (m_floatVariable)
        return *m_floatVariable;
    if (m_intVariable)
        return float(*m_intVariable);
    return 0.0f;
}

// A knob without a range maps everything onto the bottom of the variable's range.
float IDial::ToVariable(float value) const
{
    const float span = m_maxValue - m_minValue;
    if (span == 0.0f)
        return m_outMin;
    return (value - m_minValue) / span * (m_outMax - m_outMin) + m_outMin;
}

float IDial::FromVariable(float variable) const
{
    const float out = m_outMax - m_outMin;
    if (out == 0.0f)
        return m_minValue;
    return (variable - m_outMin) / out * (m_maxValue - m_minValue) + m_minValue;
}

float IDial::Snap(float value) const
{
    const float out = m_outMax - m_outMin;
    const float span = m_maxValue - m_minValue;
    if (m_snapStep == 0.0f || out == 0.0f || span == 0.0f)
        return value;
    const float w = (value - m_minValue) * out / span + m_outMin;
    return (std::trunc((w + m_snapStep / 2.0f) / m_snapStep) * m_snapStep - m_outMin) / out * span + m_minValue;
}

void IDial::WriteVariable()
{
    float value = ToVariable(m_targetValue);
    const float previous = m_lastVariable;
    if (m_intVariable) {
        *m_intVariable = int32_t(value);
        value = float(*m_intVariable);
    } else if (m_floatVariable) {
        *m_floatVariable = value;
    }
    m_lastVariable = value;
    if (std::fabs(value - previous) > 0.001f)
        OnChildEvent(this, UIEvent::kValueChanged);
}

void IDial::ActivatePrimary()
{
    m_targetValue -= m_step;
    if (Circular())
        m_targetValue -= std::floor(m_targetValue);
    else
        m_targetValue = std::max(m_targetValue, m_minValue);
    m_targetValue = Snap(m_targetValue);
    WriteVariable();
}

void IDial::ActivateSecondary()
{
    m_targetValue += m_step;
    if (Circular())
        m_targetValue -= std::floor(m_targetValue);
    else
        m_targetValue = std::min(m_targetValue, m_maxValue);
    m_targetValue = Snap(m_targetValue);
    WriteVariable();
}

void IDial::ReleasePointer(uint64_t)
{
    if (GetFlags() & 2)
        OnChildEvent(this, UIEvent::kClicked);
    SetFlag(3, false);
}

bool IDial::OnMouseButton(uint64_t, UIPoint point, uint32_t flags)
{
    if (UIWindowSystem* system = GetWindowSystem())
        system->ShowToolTip(GetToolTip(), ToScreen(point), this);
    if (!IsEnabled())
        return true;
    if (flags & UIMouse::kLeftDown) {
        const float dx = point.x - (left + right) / 2.0f;
        const float dy = point.y - (top + bottom) / 2.0f;
        // The value whose direction (-sin 2 pi p, cos 2 pi p) points at the pointer.
        float p = std::atan2(-dx, dy) / 6.2831855f;
        if (p < 0.0f)
            p += 1.0f;
        const float previous = m_targetValue;
        const bool fresh = !(flags & UIMouse::kLeftWasDown);
        float target = Snap(p);
        if (target < m_minValue)
            target = (m_displayValue < 0.5f || fresh) ? m_minValue : previous;
        else if (target > m_maxValue)
            target = (m_displayValue > 0.5f || fresh) ? m_maxValue : previous;
        m_targetValue = target;
        WriteVariable();
    }
    SetFlag(1, true);
    if (flags & (UIMouse::kLeftDown | UIMouse::kRightDown))
        SetFlag(2, true);
    return true;
}

uint32_t IDial::CountMarks() const
{
    if (m_markStep <= 0.0f || m_outMax < m_outMin)
        return 0;
    uint32_t n = 0;
    for (float m = m_outMin; m <= m_outMax + 1e-4f && n < 10000; m += m_markStep)
        ++n;
    return n;
}

void IDial::DrawSlot(DisplayInterface& display, int32_t slot, float x0, float y0, float x1, float y1, const float* c)
{
    display.DrawSkinQuad(GetSkin(), slot, x0, y0, x1, y1, c);
}

void IDial::Draw(DisplayInterface& display)
{
    UpdateLayout();
    if (!IsEnabled())
        display.MultiplyOpacity(0.4f);
    if (m_floatVariable || m_intVariable) {
        float variable = std::clamp(ReadVariable(), std::min(m_outMin, m_outMax), std::max(m_outMin, m_outMax));
        if (m_floatVariable)
            *m_floatVariable = variable;
        else
            *m_intVariable = int32_t(variable);
        if (std::fabs(variable - m_lastVariable) > 0.001f) {
            m_lastVariable = variable;
            m_displayValue = m_targetValue = FromVariable(variable);
        }
    }
    display.Translate((left + right) / 2.0f, (top + bottom) / 2.0f);
    const float hw = Width() / 2.0f;
    const float hh = Height() / 2.0f;
    const float a = m_displayValue;
    const float white[4] = {1, 1, 1, 1};
    const bool skinned = GetSkin().GetEntryCount() > 0;
    if (skinned)
        DrawSlot(display, 1, -hw + m_offsetX, -hh + m_offsetY, hw + m_offsetX, hh + m_offsetY, white);
    if (m_glow) {
        const float d = m_displayValue;
        const float glow[4] = {d * m_glowColour[0], d * m_glowColour[1], d * m_glowColour[2], 1.0f};
        DrawSlot(display, 5, -hw, -hh, hw, hh, glow);
    }
    if (Circular()) {
        float delta = m_targetValue - m_displayValue;
        delta -= std::round(delta);
        m_displayValue += delta * 0.2f;
        m_displayValue -= std::floor(m_displayValue);
    } else {
        m_displayValue += (m_targetValue - m_displayValue) * 0.2f;
    }
    if (m_notifyPending) {
        WriteVariable();
        m_notifyPending = false;
    }
    if (!skinned)
        return;
    display.PushState();
    display.Rotate(a * 6.28f + 3.1415927f);
    DrawSlot(display, 0, -hw, -hh, hw, hh, white);
    display.PopState();
    DrawSlot(display, 2, -(hw + m_offsetX), -(hh + m_offsetY), hw + m_offsetX, hh + m_offsetY, white);
    if (m_markStep > 0.0f && GetSkin().IsTextureLoaded(3) && GetSkin().IsTextureLoaded(4)) {
        uint32_t n = 0;
        for (float m = m_outMin; m <= m_outMax + 1e-4f && n < 10000; m += m_markStep, ++n) {
            const float o = FromVariable(m);
            const bool lit = (m_displayValue - 0.5f) * 1.02f + 0.5f >= o;
            display.PushState();
            display.Rotate(o * 6.28f);
            DrawSlot(display, lit ? 4 : 3, -m_markWidth / 2.0f, m_markRadius, m_markWidth / 2.0f,
                     m_markRadius - m_markLength, white);
            display.PopState();
        }
    }
    display.PushState();
    display.Rotate(a * 6.28f + 3.1415927f);
    DrawSlot(display, 6, -hw, -hh, hw, hh, white);
    display.PopState();
}

void IDial::ListProperties(HolvarPropertyList& list)
{
    IElement::ListProperties(list);
    if (m_floatVariable)
        AppendElementProperty(list, new FloatProperty(Zel::PString("value"), m_floatVariable));
    else if (m_intVariable)
        AppendElementProperty(list, new IntProperty(Zel::PString("value"), m_intVariable));
}
