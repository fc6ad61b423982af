/*
 * Turns pointer presses into a value in turns, eases a hand towards it and edits the keyframes on
 * the rim. OnMouseButton and the Activate methods change m_targetValue; Draw moves m_displayValue
 * a fifth of the way there per call and writes the target to the bound variable. Draw reads that
 * variable first, so a change made elsewhere replaces the target before it is written back.
 * m_selected is an index into the environment's keyframe list, so it has to be set again after an
 * edit that adds, removes or reorders keyframes.
 */
#include "controls/IClock.h"

#include "dialog/IDialog.h"
#include "draw/DisplayInterface.h"
#include "draw/DrawTarget2D.h"
#include "element/UIWindowSystem.h"

#include "ui/TextureGroup.h"

#include <algorithm>
#include <cmath>

IClock::IClock(UIClockEnvironment* environment, UIClockEditor* editor) : m_environment(environment), m_editor(editor) {}

void IClock::Configure(float minValue, float maxValue, float outMin, float outMax, float snap, float step, float initial)
{
    m_minValue = minValue;
    m_maxValue = maxValue;
    m_outMin = outMin;
    m_outMax = outMax;
    m_snapStep = snap;
    m_step = step;
    m_displayValue = m_targetValue = initial;
}

void IClock::BindFloatVariable(float* variable)
{
    m_floatVariable = variable;
    m_intVariable = nullptr;
    // One less than the current value makes the next Draw see a change and take over a variable
    // that lies in the output range. Only the pointer is kept, so the variable must live as long
    // as it is bound.
    m_lastVariable = ReadVariable() - 1.0f;
}

void IClock::BindIntVariable(int32_t* variable)
{
    m_intVariable = variable;
    m_floatVariable = nullptr;
    m_lastVariable = ReadVariable() - 1.0f;
}

float IClock::ReadVariable() const
{
    if (m_floatVariable)
        return *m_floatVariable;
    if (m_intVariable)
        return float(*m_intVariable);
    return 0.0f;
}

// An empty range maps onto its start rather than dividing by zero.
float IClock::ToVariable(float value) const
{
    const float span = m_maxValue - m_minValue;
    return span == 0.0f ? m_outMin : (value - m_minValue) / span * (m_outMax - m_outMin) + m_outMin;
}

// The inverse of ToVariable, used when Draw finds the variable changed from outside.
float IClock::FromVariable(float variable) const
{
    const float out = m_outMax - m_outMin;
    return out == 0.0f ? m_minValue : (variable - m_outMin) / out * (m_maxValue - m_minValue) + m_minValue;
}

// Rounds in output units and maps back. With both ranges 0 to 1 and a step of 0.25, 0.4 gives
// trunc(0.525 / 0.25) = 2, so 0.5. A zero step or an empty range leaves the value as it is.
float IClock::Snap(float v) const
{
    const float out = m_outMax - m_outMin;
    const float span = m_maxValue - m_minValue;
    if (m_snapStep == 0.0f || out == 0.0f || span == 0.0f)
        return v;
    const float w = (v - m_minValue) * out / span + m_outMin;
    return (std::trunc((w + m_snapStep / 2.0f) / m_snapStep) * m_snapStep - m_outMin) / out * span + m_minValue;
}

void IClock::Normalise()
{
    // A full-turn dial wraps, so 1.05 becomes 0.05 and -0.1 becomes 0.9; other dials stop at the
    // maximum.
    if (Circular())
        m_targetValue -= std::floor(m_targetValue);
    else
        m_targetValue = std::min(m_targetValue, m_maxValue);
    m_targetValue = Snap(m_targetValue);
}

void IClock::ActivatePrimary()
{
    m_targetValue -= m_step;
    Normalise();
}

void IClock::ActivateSecondary()
{
    m_targetValue += m_step;
    Normalise();
}

bool IClock::HitTest(UIPoint p) const
{
    // The margin takes presses just outside the rectangle, as the rim markers are drawn up to 68
    // units from the centre whatever the element's size.
    return p.x >= left - 10.0f && p.x <= right + 10.0f && p.y >= top - 10.0f && p.y <= bottom + 10.0f;
}

void IClock::ReleasePointer(uint64_t)
{
    // Bit 2 is set by OnMouseButton while a button is down, so a pointer that only hovered sends
    // no click. The event goes out before the flags are cleared.
    if (GetFlags() & 2)
        OnChildEvent(this, UIEvent::kClicked);
    SetFlag(3, false);
}

void IClock::Select(int32_t index)
{
    m_selected = index;
    OnChildEvent(this, UIEvent::kValueChanged);
}

// Presses another element of the same dialog by its id; without a dialog or such an element
// nothing happens.
void IClock::Activate(uint32_t id)
{
    if (IDialog* dialog = IDialog::FindDialog(this))
        if (IElement* element = dialog->FindElement(id))
            element->ActivatePrimary();
}

void IClock::DrawSlot(DisplayInterface& display, int32_t slot, float x0, float y0, float x1, float y1)
{
    static const float white[4] = {1, 1, 1, 1};
    display.DrawSkinQuad(GetSkin(), slot, x0, y0, x1, y1, white);
}

void IClock::Solid(DisplayInterface& display, const float (&c)[4][2], const float* colour)
{
    for (const auto& corner : c)
        display.AddVertex(corner[0], corner[1], 0, 0, colour[0], colour[1], colour[2], colour[3]);
    display.FlushPolygon(true);
}

void IClock::Draw(DisplayInterface& display)
{
    UpdateLayout();
    // An animating environment drops the selection; the test against -1 keeps the event from being
    // sent on every frame.
    if (m_environment && m_environment->IsRunning() && m_selected != -1)
        Select(-1);
    if (m_floatVariable || m_intVariable) {
        // The min and max allow an output range that runs backwards, since std::clamp needs its
        // bounds in order.
        const float v = std::clamp(ReadVariable(), std::min(m_outMin, m_outMax), std::max(m_outMin, m_outMax));
        if (m_floatVariable)
            *m_floatVariable = v;
        else
            *m_intVariable = int32_t(v);
        if (v != m_lastVariable) {
            m_lastVariable = v;
            // A value set from outside is shown at once, without easing.
            m_displayValue = m_targetValue = FromVariable(v);
        }
    }
    display.Translate((left + right) / 2.0f, (top + bottom) / 2.0f);
    const float hw = Width() / 2.0f;
    const float hh = Height() / 2.0f;
    const bool skinned = GetSkin().GetEntryCount() > 0;
    if (skinned)
        DrawSlot(display, 1, -hw, -hh, hw, hh);
    if (Circular()) {
        // The hand takes the shorter way round. From 0.05 to 0.95 the difference is 0.9, but 0.9 -
        // 1 = -0.1 is smaller, so this frame moves it by -0.02 to 0.03.
        const float d = m_targetValue - m_displayValue;
        float best = d;
        if (std::fabs(d - 1.0f) < std::fabs(best))
            best = d - 1.0f;
        if (std::fabs(d + 1.0f) < std::fabs(best))
            best = d + 1.0f;
        m_displayValue += best * 0.2f;
        m_displayValue -= std::floor(m_displayValue);
    } else {
        m_displayValue += (m_targetValue - m_displayValue) * 0.2f;
    }
    if (m_floatVariable || m_intVariable) {
        // The target is written, not the eased value, so the variable has its final value while
        // the hand is still moving.
        const float v = ToVariable(m_targetValue);
        if (m_floatVariable) {
            *m_floatVariable = v;
            m_lastVariable = v;
        } else {
            *m_intVariable = int32_t(v);
            // Remembers the truncated number. A target worth 50.7 is stored as 50; remembering
            // 50.7 would make the next Draw see a change and pull the target back to 50.
            m_lastVariable = float(*m_intVariable);
        }
    }
    if (skinned && GetSkin().IsTextureLoaded(0)) {
        display.PushState();
        // The hand gets an extra half turn that the markers do not: at time 0 a marker lies on the
        // positive y side of the centre.
        display.Rotate(m_displayValue * 6.28f + 3.1415927f);
        DrawSlot(display, 0, -hw, -hh, hw, hh);
        display.PopState();
    }
    display.SetTextureMode(false);
    const float black[4] = {0, 0, 0, 1};
    int32_t ticks = 0;
    // Steps of 1/24 turn. A 25th mark, if rounding leaves o at or below 1, falls on the first.
    for (float o = 0.0f; o <= 1.0f && ticks < 25; o += 0.041666668f, ++ticks) {
        display.PushState();
        display.Rotate(o * 6.28f);
        const float quad[4][2] = {{-0.5f, 27.0f}, {0.5f, 27.0f}, {0.5f, 30.0f}, {-0.5f, 30.0f}};
        Solid(display, quad, black);
        display.PopState();
    }
    const float ring[4] = {0.29122806f, 0.34385964f, 0.39298245f, 1.0f};
    // Each segment spans 6.28 / 24, between radius 59 and 61.
    for (float a = 0.0f; a <= 6.28f; a += 0.2616667f) {
        const float b = a + 0.2616667f;
        const float quad[4][2] = {{std::sin(a) * 59.0f, std::cos(a) * 59.0f},
                                  {std::sin(a) * 61.0f, std::cos(a) * 61.0f},
                                  {std::sin(b) * 61.0f, std::cos(b) * 61.0f},
                                  {std::sin(b) * 59.0f, std::cos(b) * 59.0f}};
        Solid(display, quad, ring);
    }
    display.SetTextureMode(true);
    if (m_environment) {
        const std::vector<float> times = m_environment->GetKeyframeTimes();
        for (size_t i = 0; i < times.size(); ++i) {
            display.PushState();
            display.Rotate(times[i] * 6.28f);
            // Markers are centred on radius 60, the radius OnMouseButton uses to find the nearest
            // one.
            DrawSlot(display, int32_t(i) == m_selected ? 3 : 2, -8.0f, 52.0f, 8.0f, 68.0f);
            display.PopState();
        }
    }
}

bool IClock::OnMouseButton(uint64_t, UIPoint point, uint32_t flags)
{
    const float cx = (left + right) / 2.0f;
    const float cy = (top + bottom) / 2.0f;
    const float dx = point.x - cx;
    const float dy = point.y - cy;
    const float dist = std::sqrt(dx * dx + dy * dy);
    // At the very centre the angle has no meaning, so a fixed value is used.
    if (dist < 0.0033f) {
        m_pointerValue = 1.0f;
    } else {
        // 0 is the positive y direction and 0.25 the negative x direction. A point straight to the
        // positive x side gives -0.25, which becomes 0.75.
        float t = std::atan2(-dx, dy) / 6.28f;
        if (t < 0.0f)
            t += 1.0f;
        // A tiny negative fraction plus 1 can round to exactly 1.0, which is the same place as 0.
        m_pointerValue = t >= 1.0f ? 0.0f : t;
    }
    // From here on left means the button and hides the element's edge, so the centre has to be
    // computed above.
    const bool left = (flags & UIMouse::kLeftDown) != 0;
    if (!left)
        m_dragMode = 0;
    if (dist < 45.0f)
        if (UIWindowSystem* system = GetWindowSystem())
            system->ShowToolTip(GetToolTip(), ToScreen(point), this);
    const std::vector<float> times = m_environment ? m_environment->GetKeyframeTimes() : std::vector<float>();
    const bool running = m_environment && m_environment->IsRunning();
    // The first event of a press only chooses what is dragged: the face within 45 units, the rim
    // up to 65. Later events with the button held do the work, and the mode stays even if the
    // pointer leaves that zone.
    if (m_dragMode == 0) {
        int32_t nearest = -1;
        float best = 16.0f;
        for (size_t i = 0; i < times.size(); ++i) {
            const float mx = cx - 60.0f * std::sin(times[i] * 6.28f);
            const float my = cy + 60.0f * std::cos(times[i] * 6.28f);
            const float d = std::sqrt((mx - point.x) * (mx - point.x) + (my - point.y) * (my - point.y));
            // Equal distances go to the later keyframe.
            if (d <= best) {
                best = d;
                nearest = int32_t(i);
            }
        }
        if (left) {
            m_dragMode = dist < 45.0f ? 1 : (dist < 65.0f ? 2 : 0);
            if (nearest >= 0)
                Select(nearest);
        }
    } else if (m_dragMode == 1 && left) {
        if (running)
            Activate(0x44495552); // 'DIUR'
        Select(-1);
        const float previous = m_targetValue;
        float target = Snap(m_pointerValue);
        // Keeps a limited dial from jumping across its gap. With a range of 0.25 to 0.75 and the
        // pointer at 0.1, a hand at 0.3 stops at 0.25, while a hand at 0.7 keeps its previous
        // target.
        if (target < m_minValue)
            target = m_displayValue < 0.5f ? m_minValue : previous;
        else if (target > m_maxValue)
            target = m_displayValue > 0.5f ? m_maxValue : previous;
        m_targetValue = target;
    } else if (m_dragMode == 2 && left && m_environment) {
        if (running)
            Activate(0x44495552);
        if (!m_editor || !m_editor->IsEditingLocked()) {
            const int32_t tool = m_editor ? m_editor->GetActiveEnvironmentTool() : 0;
            if (tool == 89) {
                // At least two keyframes remain. The index is used for the removal before Select
                // clears it.
                if (m_selected >= 0 && times.size() > 2) {
                    m_environment->RemoveKeyframe(m_selected);
                    Select(-1);
                    m_environment->RebuildKeyframes();
                    if (m_editor)
                        m_editor->MarkWorldChanged();
                }
                Activate(0x434C5F44); // 'CL_D'
                return true;
            }
            if (tool == 87 && int32_t(times.size()) < kMaxKeyframes) {
                const int32_t added = m_environment->AddKeyframe(m_pointerValue);
                m_environment->RebuildKeyframes();
                if (m_editor)
                    m_editor->MarkWorldChanged();
                Activate(0x434C5F4D); // 'CL_M'
                Select(added);
            } else if (tool == 88 && m_selected >= 0) {
                const int32_t moved = m_environment->MoveKeyframe(m_selected, m_pointerValue);
                // Target and display are set together, so the hand follows the drag without
                // easing.
                m_displayValue = m_targetValue = m_pointerValue;
                m_environment->RebuildKeyframes();
                if (m_editor)
                    m_editor->MarkWorldChanged();
                // The selection follows the dragged keyframe.
                if (moved != m_selected)
                    Select(moved);
                return true;
            }
        }
        // Read again because a keyframe may have been added since times was fetched; the size test
        // guards the selected index.
        const std::vector<float> now = m_environment->GetKeyframeTimes();
        if (m_selected >= 0 && size_t(m_selected) < now.size()) {
            m_pointerValue = m_targetValue = m_displayValue = now[size_t(m_selected)];
            // 'COLS' is the id text that IColors gives itself; its ActivatePrimary sends the
            // events of a left click.
            Activate(0x434F4C53); // 'COLS'
        }
    }
    SetFlag(1, true);
    if (flags & (UIMouse::kLeftDown | UIMouse::kRightDown))
        SetFlag(2, true);
    return true;
}
