/*
 * Turns pointer events into a checked state, notifications and clicks, and draws the button with
 * its label. OnMouseButton tracks the press and OnPointerUp commits it, while Draw uses
 * PreviewPress to show the pending result before the release. Draw also feeds the input side: it
 * stores the label's position and a copy of the display, which HitTest needs to find the label.
 * Timed effects such as pulse, flash and delayed hiding advance only when Draw runs, all measured
 * on AppClock.
 */
#include "controls/IRadio.h"
#include "element/ElementProperties.h"

#include "clock/AppClock.h"
#include "draw/DrawTarget2D.h"
#include "element/UIWindowSystem.h"
#include "fonts/TTFont.h"

#include "system/VoskLog.h"
#include "ui/TextureGroup.h"

#include <algorithm>
#include <cmath>

IRadio::IRadio() : m_textPath(nullptr, nullptr) {}

IRadio::~IRadio() = default;

void IRadio::SetNormalColour(float r, float g, float b, float a)
{
    const float c[4] = {r, g, b, a};
    std::copy(c, c + 4, m_normalColour);
}

void IRadio::SetHiliteColour(float r, float g, float b, float a)
{
    const float c[4] = {r, g, b, a};
    std::copy(c, c + 4, m_hiliteColour);
}

void IRadio::SetFlareColour(float r, float g, float b, float a)
{
    const float c[4] = {r, g, b, a};
    std::copy(c, c + 4, m_flareColour);
}

bool IRadio::HitTest(UIPoint point) const
{
    if (IRect2::HitTest(point))
        return true;
    // The label counts as part of the button, but its place is known only once Draw has drawn it;
    // until then only the rectangle can be hit.
    if (!m_labelDrawn || !m_drawContext || m_label.Length() == 0)
        return false;
    TTFontPath path(m_drawContext.get(), GetFont());
    return path.HitTestString(float(m_labelX), m_label.Text(), point, false);
}

void IRadio::SetVisible(bool visible)
{
    IElement::SetVisible(visible);
    // Cancels a pending hide, whether showing or hiding. On showing, a pulse base one second ahead
    // makes the pulse start at full strength.
    m_hideAt = -1.0;
    if (visible)
        m_pulseBase = AppClock::Get() + 1.0;
}

void IRadio::ReleasePointer(uint64_t pointer)
{
    Send(UIEvent::kMouseLeave);
    SetFlag(kHovered | kPressed, false);
    // A momentary button lets go with its pointer; this change sends no kCheckedChanged.
    if (m_radioTap)
        m_checked = false;
    IElement::ReleasePointer(pointer);
}

void IRadio::OnPointerUp(uint64_t pointer)
{
    // Without an armed press there is nothing to commit, for example when the pointer was dragged
    // off the button before the release.
    if (!m_pressed)
        return;
    m_pressed = false;
    if (m_radioTap) {
        // A mouse press has normally checked the button already in OnMouseButton; this covers
        // activation without one, as from ActivatePrimary.
        if (!m_checked) {
            m_checked = true;
            Send(kCheckedChanged);
        }
    } else if (!IsEnabled()) {
        m_checked = false;
    } else if (!(m_checked && !m_toggle)) {
        m_checked = !m_checked;
        Send(kCheckedChanged);
        if (m_checked)
            for (int32_t i = 0; i < m_groupCount; ++i)
                m_group[i]->m_checked = false;
    }
    // Sent after the state change, so a click listener already reads the new checked state.
    Send(UIEvent::kMouseUp);
    SendClick();
    SetFlag(kPressed, false);
    IElement::OnPointerUp(pointer);
}

void IRadio::ActivatePrimary()
{
    // Stands in for a mouse press: OnPointerUp needs m_pressed set, and SendClick picks the click
    // from the press flags. The qualified call runs this class's release even when a subclass
    // overrides it.
    m_pressed = true;
    m_pressFlags = UIMouse::kLeftDown;
    IRadio::OnPointerUp(0);
}

void IRadio::ActivateSecondary()
{
    m_pressed = true;
    m_pressFlags = UIMouse::kRightDown;
    IRadio::OnPointerUp(0);
}

bool IRadio::OnMouseButton(uint64_t, UIPoint point, uint32_t flags)
{
    if (!IsEnabled()) {
        m_checked = false;
        return true;
    }
    if (flags & UIMouse::kOutsideMoved)
        return true;
    if (UIWindowSystem* system = GetWindowSystem())
        system->ShowToolTip(GetToolTip(), ToScreen(point), this);
    const double clock = AppClock::Get();
    const bool down = (flags & (UIMouse::kLeftDown | UIMouse::kRightDown)) != 0;
    if (m_repeat && down) {
        // m_repeatStart stands still while the button is held, so after half a second each further
        // event sends a release and a click. Clearing kPressed makes the code below report a new
        // press and restart the long-press time.
        if (clock - m_repeatStart > 0.5) {
            Send(UIEvent::kMouseUp);
            SendClick();
            SetFlag(kPressed, false);
        }
    } else {
        m_repeatStart = clock;
    }
    if (down) {
        // kPressed is still clear only on the first event of a press, so the press is reported
        // once and its time kept for the long-press test.
        if (!(GetFlags() & kPressed)) {
            Send(UIEvent::kMouseDown);
            m_pressTime = clock;
        } else if (!(GetFlags() & kLongPressReported) && clock - m_pressTime > 1.5) {
            Send(UIEvent::kMouseRepeat);
            SetFlag(kLongPressReported, true);
        }
    } else {
        if (!(GetFlags() & kHovered))
            Send(UIEvent::kMouseEnter);
        SetFlag(kLongPressReported, false);
    }
    // Re-evaluated on each event: dragging off the button disarms the release, dragging back arms
    // it again.
    m_pressed = down && HitTest(point);
    SetFlag(kHovered, true);
    if (down) {
        SetFlag(kPressed, true);
        // Stored only while a button is down, so at the release SendClick still knows which one it
        // was.
        m_pressFlags = flags;
    }
    if (m_radioTap && m_checked != m_pressed) {
        m_checked = m_pressed;
        Send(kCheckedChanged);
    }
    return true;
}

bool IRadio::AddToGroup(IRadio* radio)
{
    if (!radio || radio == this)
        return false;
    for (int32_t i = 0; i < m_groupCount; ++i)
        if (m_group[i] == radio)
            return false;
    if (m_groupCount >= kMaxGroup) {
        VoskLog::LogToCurrent(2, "IRadio::AddToGroup> a radio group holds at most 30 others; the radio was not added");
        return false;
    }
    // The pointer is not owned and is followed on later clicks, so a member must stay alive as
    // long as this radio can be clicked.
    m_group[m_groupCount++] = radio;
    return true;
}

bool IRadio::PreviewPress(bool& state) const
{
    if (!IsEnabled()) {
        state = false;
        return false;
    }
    // Mirrors OnPointerUp: a checked radio button would not change. Only the caller's copy of the
    // state is altered, never the button.
    if (state && !m_toggle)
        return false;
    if (!m_radioTap)
        state = !state;
    return true;
}

float IRadio::GetLabelWidth()
{
    m_textPath.SetFont(GetFont());
    // The same third that Draw applies to text, here without the font size.
    return float(m_textPath.MeasureString(m_label.TextOrEmpty(), -1) / 3.0);
}

void IRadio::HideAfterPulse()
{
    // Only the first call sets the time; a negative value means no hide is pending. Draw carries
    // out the hiding.
    if (m_hideAt < 0.0)
        m_hideAt = m_pulseBase + 2.0;
}

// A negative end time flashes without end. The initial end time of 0 is not negative, so a period
// alone does not start flashing once the clock has reached 0.
bool IRadio::Flashing(double clock) const { return m_flash > 0.0f && (m_flashUntil < 0.0 || clock < m_flashUntil); }

void IRadio::DrawSlot(DisplayInterface& display, int32_t slot, float hw, float hh, const float* c)
{
    display.DrawSkinQuad(GetSkin(), slot, -hw, -hh, hw, hh, c);
}

void IRadio::Draw(DisplayInterface& display)
{
    UpdateLayout();
    const double clock = AppClock::Get();
    bool shown = m_checked;
    if (m_pressed)
        PreviewPress(shown);
    // Runs on each draw, so the click repeats for as long as the button is shown checked,
    // including a press that is only previewed.
    if (shown && m_clickWhileChecked)
        SendClick();
    TextureGroup& skin = GetSkin();
    const bool images = skin.GetEntryCount() > 0;
    const float white[4] = {1, 1, 1, 1};
    const float hw = Width() / 2.0f;
    const float hh = Height() / 2.0f;
    const bool lit = (GetFlags() & (kHovered | kPressed)) != 0;
    float p = 1.0f;
    display.PushState();
    // With the origin at the centre, rotation and mirroring turn the picture in place; DrawSlot
    // therefore takes half extents.
    display.Translate((left + right) / 2.0f, (top + bottom) / 2.0f);
    display.Rotate(m_imageAngle);
    if (m_imageFlags & 1)
        display.FlipHorizontal();
    if (images) {
        if (!IsEnabled()) {
            const float grey[4] = {0.3f, 0.3f, 0.3f, 0.6f};
            DrawSlot(display, 0, hw, hh, grey);
        } else {
            if (shown && skin.IsTextureLoaded(1))
                DrawSlot(display, 1, hw, hh, white);
            else if (skin.IsTextureLoaded(0))
                DrawSlot(display, 0, hw, hh, (shown && m_tintChecked) ? m_hiliteColour : white);
            const bool flashing = Flashing(clock);
            // The first half of each period is the on phase: with a period of 0.5, clock 10.1 is
            // on and 10.3 is off.
            const bool flashOn = flashing && std::fmod(clock, double(m_flash)) < double(m_flash) / 2.0;
            if (!flashing && m_pulse) {
                // Moves the base on in steps of 2 seconds until it is no longer behind the clock.
                // The strength p then rises and falls linearly: 0 at 2 seconds before the base, 1
                // at 1 second, 0 again at the base.
                while (m_pulseBase < clock)
                    m_pulseBase += 2.0;
                const double t = m_pulseBase - clock;
                p = float(t <= 1.0 ? t : std::fabs(2.0 - t));
            }
            // Each branch below decides whether the pulse glow may go on top; during a flash it is
            // held back at least in the on phase.
            bool glow = true;
            if (shown) {
                glow = !flashing;
            } else if (flashing && skin.IsTextureLoaded(2) && skin.IsTextureLoaded(3)) {
                DrawSlot(display, flashOn ? 3 : 2, hw, hh, white);
                glow = !flashOn;
            } else if (flashing || lit) {
                if (skin.IsTextureLoaded(2)) {
                    DrawSlot(display, 2, hw, hh, white);
                    glow = !(flashing && flashOn);
                } else if (m_tintChecked && skin.IsTextureLoaded(0)) {
                    DrawSlot(display, 0, hw, hh, m_hiliteColour);
                    glow = !(flashing && flashOn);
                } else {
                    glow = !flashing;
                }
            }
            if (glow && m_pulse) {
                const float c[4] = {1, 1, 1, p};
                DrawSlot(display, skin.IsTextureLoaded(3) ? 3 : 2, hw, hh, c);
            }
        }
    }
    display.PopState();

    if (m_label.Length() > 0 && m_textScale > 0.0f) {
        m_textPath.SetFont(GetFont());
        m_textPath.SetDisplay(&display);
        const double w = m_textPath.MeasureString(m_label.Text(), -1);
        float x = 0.0f;
        const float y = (top + bottom) / 2.0f;
        // The label's start in text units, before scaling. For a text 60 wide, 'c' gives -30 and
        // 'l' beside pictures gives -65, which ends the text 5 units before the left edge.
        m_labelX = 0.0;
        switch (m_justify) {
        case 'c':
            x = (left + right) / 2.0f;
            m_labelX = -w / 2.0;
            break;
        case 'l':
            x = left;
            m_labelX = images ? -w - 5.0 : 0.0;
            break;
        case 'r':
            x = right;
            m_labelX = images ? double(right - left) : -w;
            break;
        default:
            break;
        }
        display.PushState();
        display.Translate(x, y);
        const float f = GetFontSize() * 0.33333334f;
        display.Scale(f, f);
        display.Rotate(m_textAngle);
        const float* colour = m_normalColour;
        float dim[4];
        if (!IsEnabled()) {
            dim[0] = m_normalColour[0] * 0.3f;
            dim[1] = m_normalColour[1] * 0.3f;
            dim[2] = m_normalColour[2] * 0.3f;
            dim[3] = m_normalColour[3] * 0.6f;
            colour = dim;
        } else {
            colour = shown ? m_hiliteColour : (lit ? m_flareColour : m_normalColour);
            if (lit || shown)
                display.Translate(m_downOffsetX, m_downOffsetY);
        }
        // Maps the pulse from 0..1 to 0.5..1, so the label never fades out completely.
        if (m_pulseLabel)
            display.MultiplyOpacity(p / 2.0f + 0.5f);
        // Copied after the last transform and before PopState, so HitTest later sees the label
        // exactly where it was drawn. The copy outlives this draw, hence ClearTarget once the text
        // is out.
        if (!m_drawContext)
            m_drawContext = std::make_unique<DisplayInterface>();
        *m_drawContext = display;
        m_textPath.SetDisplay(m_drawContext.get());
        m_textPath.SetColour(colour[0], colour[1], colour[2], colour[3]);
        m_textPath.DrawString(float(m_labelX), 0.0f, m_label.Text(), false);
        m_drawContext->ClearTarget();
        m_labelDrawn = true;
        display.PopState();
    }
    if (m_hideAt >= 0.0 && clock > m_hideAt)
        SetVisible(false);
}

void IRadio::ListProperties(HolvarPropertyList& list)
{
    IElement::ListProperties(list);
    AppendElementProperty(list, new ElementBoolProperty(Zel::PString("value"), &m_checked));
}
