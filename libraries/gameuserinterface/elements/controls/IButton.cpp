/*
 * Implements a push button that draws skin images and a text label, and turns pointer input into
 * events. OnMouseButton tracks hovering and pressing in the element's flags, OnPointerUp turns a
 * finished press into a click, and Draw picks the image slot and label colour from those flags. A
 * repeating button clicks while it is held instead of on release. Draw also keeps a copy of the
 * display state the label was drawn with, which HitTest needs to find the label again.
 */
#include "controls/IButton.h"

#include "clock/AppClock.h"
#include "draw/DrawTarget2D.h"
#include "element/UIWindowSystem.h"
#include "fonts/FontManager.h"
#include "fonts/TTFont.h"

#include "ui/TextureGroup.h"

#include <algorithm>
#include <cmath>

// The text path starts without font or display; Draw supplies both before measuring.
IButton::IButton() : m_textPath(nullptr, nullptr)
{
    SetFont(FontManager::Get().GetFont(Zel::PString("font21")), 1.0f);
}

IButton::~IButton() = default;

// Sets the current colour along with the target, so the label changes at once. SetHiliteColour
// sets only its target, which Draw then eases towards.
void IButton::SetNormalColour(float r, float g, float b, float a)
{
    const float c[4] = {r, g, b, a};
    std::copy(c, c + 4, m_normalColour);
    std::copy(c, c + 4, m_colour);
}

void IButton::SetHiliteColour(float r, float g, float b, float a)
{
    const float c[4] = {r, g, b, a};
    std::copy(c, c + 4, m_hiliteColour);
}

void IButton::SetOverlayColour(float r, float g, float b, float a, float scale)
{
    const float c[4] = {r, g, b, a};
    std::copy(c, c + 4, m_overlayColour);
    m_overlayScale = scale;
}

// The label counts as part of the button, but only once it has been drawn, since its position and
// frame come from the last Draw.
bool IButton::HitTest(UIPoint point) const
{
    if (IRect2::HitTest(point))
        return true;
    if (!m_labelDrawn || !m_drawContext || m_label.Length() == 0)
        return false;
    // The label may lie outside the rectangle: test it in the frame it was drawn in.
    TTFontPath path(m_drawContext.get(), GetFont());
    return path.HitTestString(float(m_labelX), m_label.Text(), point, false);
}

// The click goes to the receiver if there is one, otherwise to the button itself. The flags stored
// with the press decide between a left and a right click.
void IButton::SendClick()
{
    IElement* receiver = m_receiver ? m_receiver : this;
    receiver->OnChildEvent(this, (m_pressFlags & 0xC) ? UIEvent::kRightClicked : UIEvent::kClicked);
}

// The leave event goes out before the flags are cleared, and no click is sent.
void IButton::ReleasePointer(uint64_t pointer)
{
    Send(UIEvent::kMouseLeave);
    SetFlag(kHovered | kPressed, false);
    IElement::ReleasePointer(pointer);
}

// Repeating buttons are left out because they have already clicked in OnMouseButton. The pressed
// flag is cleared after the click, so the receiver still finds the button pressed. The base class
// is told even when the button is disabled.
void IButton::OnPointerUp(uint64_t pointer)
{
    if (IsEnabled() && !m_repeat) {
        Send(UIEvent::kMouseUp);
        SendClick();
        SetFlag(kPressed, false);
    }
    IElement::OnPointerUp(pointer);
}

// Stands in for a left press and release. The qualified call skips overrides in derived classes; a
// disabled or repeating button sends no click this way.
void IButton::ActivatePrimary()
{
    m_pressFlags = UIMouse::kLeftDown;
    IButton::OnPointerUp(0);
}

void IButton::ActivateSecondary()
{
    m_pressFlags = UIMouse::kRightDown;
    IButton::OnPointerUp(0);
}

bool IButton::OnMouseButton(uint64_t, UIPoint point, uint32_t flags)
{
    if (!IsEnabled() || (flags & UIMouse::kOutsideMoved))
        return true;
    if (UIWindowSystem* system = GetWindowSystem())
        system->ShowToolTip(GetToolTip(), ToScreen(point), this);
    const bool down = (flags & (UIMouse::kLeftDown | UIMouse::kRightDown)) != 0;
    // Each call with a button down gives a repeating button another click, so holding it repeats
    // at the rate these calls arrive.
    if (down && m_repeat) {
        Send(UIEvent::kMouseUp);
        SendClick();
        SetFlag(kPressed, false);
    }
    if (down) {
        // Sends the press event once per press. An ordinary button is guarded by its pressed flag;
        // a repeating one had that flag cleared just above, so m_pressSent guards it until a call
        // comes with no button down.
        if (!((m_repeat && m_pressSent) || (GetFlags() & kPressed))) {
            Send(UIEvent::kMouseDown);
            m_pressSent = true;
        }
    } else {
        m_pressSent = false;
        if (!(GetFlags() & kHovered))
            Send(UIEvent::kMouseEnter);
    }
    SetFlag(kHovered, true);
    if (down) {
        SetFlag(kPressed, true);
        m_pressFlags = flags;
    }
    return true;
}

void IButton::DrawSlot(DisplayInterface& display, int32_t slot, float hw, float hh, const float* c)
{
    display.DrawSkinQuad(GetSkin(), slot, -hw, -hh, hw, hh, c);
}

void IButton::Draw(DisplayInterface& display)
{
    UpdateLayout();
    TextureGroup& skin = GetSkin();
    const bool images = skin.GetEntryCount() > 0;
    const float clock = float(AppClock::Get());
    const float white[4] = {1, 1, 1, 1};
    if (images) {
        display.PushState();
        // Moves the origin to the button's centre, so the rotation turns the image about its
        // middle and the slots are drawn from -hw to hw.
        display.Translate((left + right) / 2.0f, (top + bottom) / 2.0f);
        display.Rotate(m_imageAngle);
        display.ResetClip();
        if (m_imageFlags & 1)
            display.FlipHorizontal();
        const float hw = Width() / 2.0f;
        const float hh = Height() / 2.0f;
        if (!IsEnabled()) {
            const float grey[4] = {0.3f, 0.3f, 0.3f, 0.6f};
            DrawSlot(display, 0, hw, hh, grey);
        } else if (m_hiliteMask == 2) {
            DrawSlot(display, (GetFlags() & kPressed) ? 1 : 0, hw, hh, white);
        } else if (m_hiliteMask & GetFlags()) {
            DrawSlot(display, (m_flash && skin.IsTextureLoaded(0)) ? 0 : 1, hw, hh, white);
            if (skin.IsTextureLoaded(2)) {
                const float overlay[4] = {m_overlayColour[0], m_overlayColour[1], m_overlayColour[2], 1.0f};
                DrawSlot(display, 2, m_overlayScale * hw, m_overlayScale * hh, overlay);
            }
        } else if (m_pulse && skin.IsTextureLoaded(1)) {
            // Swings between 0 and 1, starting at 1 for time 0, and repeats about every 1.26
            // seconds.
            const float k = (std::cos(5.0f * clock) + 1.0f) / 2.0f;
            const float glow[4] = {k, k, k, k};
            DrawSlot(display, 1, hw, hh, glow);
        } else if (skin.IsTextureLoaded(0)) {
            int32_t slot = 0;
            if (m_flash && skin.IsTextureLoaded(1)) {
                // Advances per draw, not by time: slot 0 shows for roughly 33 draws, then slot 1
                // for as many, before the phase starts over.
                m_flashPhase += 0.03f;
                if (m_flashPhase > 2.0f)
                    m_flashPhase = 0.0f;
                slot = m_flashPhase > 1.0f ? 1 : 0;
            }
            DrawSlot(display, slot, hw, hh, white);
        }
        display.PopState();
    }
    if (m_label.Length() == 0)
        return;

    TTFont* font = GetFont();
    m_textPath.SetFont(font);
    m_textPath.SetDisplay(&display);
    const double width = m_textPath.MeasureString(m_label.Text(), -1);
    float x = right;
    float y = (top + bottom) / 2.0f;
    m_labelX = 5.0;
    // x is the anchor on the button and m_labelX the text's start relative to it, in text units
    // before scaling. A centred label 60 wide starts at -30. With images, 'l' puts the label
    // outside, ending at the left edge; without them it starts there.
    switch (m_justify) {
    case 'c':
        x = (left + right) / 2.0f;
        m_labelX = -width / 2.0;
        break;
    case 'l':
        x = left;
        m_labelX = images ? -width : 0.0;
        break;
    case 'r':
        x = right;
        m_labelX = images ? -5.0 : -width;
        break;
    case 0:
        x = right;
        y = m_textAngle != 0.0f ? top : (top + bottom) / 2.0f;
        break;
    default:
        x = 0.0f;
        break;
    }
    display.RevertState();
    display.Translate(x + m_textOffsetX, y + m_textOffsetY);
    const float size = GetFontSize();
    const bool swiss12 = font && font == FontManager::Get().GetFont(Zel::PString("swiss12"));
    // With "swiss12" or a negative text scale the factor is a third of the font size, so 24 gives
    // 8; otherwise the text scale multiplies the size.
    const float f = (swiss12 || m_textScale < 0.0f) ? size * 0.33333334f : m_textScale * size;
    display.Scale(f, f);
    display.Rotate(m_textAngle);

    // Ease the label colour towards its target at one unit of distance a second.
    const float dt = m_lastDrawTime < 0.0f ? 0.0f : std::min(clock - m_lastDrawTime, 1.0f);
    m_lastDrawTime = clock;
    const float* target = (m_hiliteMask & GetFlags()) ? m_hiliteColour : m_normalColour;
    float d2 = 0.0f;
    for (int i = 0; i < 4; ++i)
        d2 += (target[i] - m_colour[i]) * (target[i] - m_colour[i]);
    const float d = std::sqrt(d2);
    if (d > 0.001f) {
        // With a distance of 0.5 and 0.1 seconds gone, each channel moves a fifth of its way. A
        // step that would reach or pass the target lands on it exactly.
        if (dt >= d) {
            std::copy(target, target + 4, m_colour);
        } else {
            for (int i = 0; i < 4; ++i)
                m_colour[i] += (target[i] - m_colour[i]) * (dt / d);
        }
    }
    // The copy holds the label's transform for HitTest, and the text path is pointed at it, so
    // neither depends on the caller's display after this draw.
    if (!m_drawContext)
        m_drawContext = std::make_unique<DisplayInterface>();
    *m_drawContext = display;
    m_textPath.SetDisplay(m_drawContext.get());
    if (IsEnabled())
        m_textPath.SetColour(m_colour[0], m_colour[1], m_colour[2], m_colour[3]);
    else
        m_textPath.SetColour(0.3f * m_colour[0], 0.3f * m_colour[1], 0.3f * m_colour[2], 0.6f * m_colour[3]);
    m_textPath.DrawString(float(m_labelX), 0.0f, m_label.Text(), false);
    m_labelDrawn = true;
}

// Here letting go of the pointer is what clicks: if the button is pressed, the owner, or the
// button itself without one, gets the click before the flags are cleared. No leave event is sent.
void IButtonAttached::ReleasePointer(uint64_t)
{
    if (GetFlags() & kPressed)
        (m_owner ? m_owner : static_cast<IElement*>(this))->OnChildEvent(this, UIEvent::kClicked);
    SetFlag(kHovered | kPressed, false);
}
