/*
 * Shows the colours of the sky, the lights and the water, and lets a press choose the one that the
 * dialog's component fields edit. OnMouseButton turns the pointer into an item through ItemAt, and
 * Refresh then binds the fields straight to that colour's floats, so edits reach the world data
 * without passing through this panel. The selected keyframe is read from the clock each time it is
 * needed. Both mouse handling and Draw let go of a keyframe colour once no keyframe is selected.
 */
#include "controls/IColors.h"

#include "controls/IClock.h"
#include "element/UIWindowSystem.h"

#include "strings/InterfaceTextDB.h"

#include <cmath>

namespace IColorsDetail {

// A rectangle in the panel's own coordinates, with y0 as the top edge.
struct Box
{
    float x0, y0, x1, y1;
};

// The swatches of ambient, sun and water, and their pick outlines.
constexpr Box kSwatches[3] = {{110, 0, 150, 18}, {110, 27, 150, 45}, {110, 55, 150, 100}};
// One unit inside the swatches, so that the outline covers the colour and not the grey frame.
constexpr Box kOutlines[3] = {{111, 1, 149, 17}, {111, 28, 149, 44}, {111, 56, 149, 99}};
constexpr float kStopY[3] = {0.0f, 50.0f, 100.0f};
// Where the line marking a picked stop is drawn; the outer two are moved inwards from kStopY so
// that the one-unit line stays within the sky box.
constexpr float kMarkerY[3] = {2.0f, 50.0f, 97.0f};

// The upper two corners take one colour and the lower two the other, and blending between them
// makes the gradient.
void Quad(DisplayInterface& display, const Box& b, const float* top, const float* bottom)
{
    display.AddVertex(b.x0, b.y0, 0, 0, top[0], top[1], top[2], top[3]);
    display.AddVertex(b.x1, b.y0, 1, 0, top[0], top[1], top[2], top[3]);
    display.AddVertex(b.x1, b.y1, 1, 1, bottom[0], bottom[1], bottom[2], bottom[3]);
    display.AddVertex(b.x0, b.y1, 0, 1, bottom[0], bottom[1], bottom[2], bottom[3]);
    display.FlushPolygon(true);
}

// A two-unit grey border around a box, drawn before its content.
void Frame(DisplayInterface& display, const Box& b)
{
    static const float grey[4] = {0.4f, 0.4f, 0.4f, 1.0f};
    Quad(display, Box{b.x0 - 2, b.y0 - 2, b.x1 + 2, b.y1 + 2}, grey, grey);
    Quad(display, Box{b.x0 - 1, b.y0 - 1, b.x1 + 1, b.y1 + 1}, grey, grey);
}

} // namespace IColorsDetail

using namespace IColorsDetail;

IColors::IColors(UIClockEnvironment* environment, UIClockEditor* editor) : m_environment(environment), m_editor(editor)
{
    SetIdFromText("COLS");
}

IElement* IColors::FindSibling(const char* id) const
{
    // The throwaway element only converts the text to an id. The search climbs from the parent
    // outwards, so a match in the nearest enclosing element wins.
    IElement probe;
    probe.SetIdFromText(id);
    for (IElement* parent = GetParent(); parent; parent = parent->GetParent())
        if (IElement* found = parent->FindElement(probe.GetId()))
            return found;
    return nullptr;
}

void IColors::ResolveSiblings()
{
    if (m_resolved)
        return;
    // Set before the search, so it runs once even when nothing is found. The siblings must be in
    // place before the first use and must stay alive as long as this panel uses them.
    m_resolved = true;
    m_clock = dynamic_cast<IClock*>(FindSibling("TIME"));
    m_components[0] = FindSibling("FRED");
    m_components[1] = FindSibling("FGRE");
    m_components[2] = FindSibling("FBLU");
}

int32_t IColors::SelectedKeyframe() const
{
    return m_clock ? m_clock->GetSelectedKeyframe() : -1;
}

// Returns a writable colour, or null when nothing is picked, no keyframe is selected, or its
// source is absent.
float* IColors::ColourOf(int32_t item) const
{
    if (item >= kSkyTop && item <= kSun) {
        const int32_t keyframe = SelectedKeyframe();
        return keyframe >= 0 && m_environment ? m_environment->GetKeyframeColour(keyframe, item) : nullptr;
    }
    if (item == kWater)
        return m_editor ? m_editor->GetWaterColour() : nullptr;
    return nullptr;
}

void IColors::Refresh()
{
    ResolveSiblings();
    float* colour = ColourOf(m_editItem);
    // Without an editor the fields count as locked.
    const bool locked = !m_editor || m_editor->IsEditingLocked();
    for (int32_t i = 0; i < 3; ++i) {
        if (!m_components[i])
            continue;
        // The field gets the address of the keyframe selected now, so another keyframe needs
        // another Refresh. Spare values take over when there is no colour, so that no field keeps
        // a stale address.
        m_components[i]->BindFloatVariable(colour ? &colour[i] : &m_spare[i]);
        m_components[i]->SetDisabled(!colour || locked);
    }
}

void IColors::DropKeyframeColour()
{
    // Only a pick of this panel's own is let go: with nothing picked here the
    // component fields may be another panel's, bound to its pick.
    if (m_editItem == kNone || m_editItem == kWater)
        return;
    m_editItem = kNone;
    Refresh();
}

void IColors::ClearPick()
{
    m_editItem = kNone;
    Refresh();
}

void IColors::SelectDefault()
{
    if (m_editItem == kNone)
        m_editItem = kSkyBottom;
    // Runs even when the pick stays the same, which binds the fields to the keyframe now selected.
    Refresh();
}

int32_t IColors::ItemAt(UIPoint p)
{
    for (int32_t i = 0; i < 3; ++i) {
        const Box& b = kSwatches[i];
        // The swatches are in the enum's order from kAmbient on, so index 2 gives kWater.
        if (p.x > b.x0 && p.x < b.x1 && p.y > b.y0 && p.y < b.y1)
            return kAmbient + i;
    }
    if (p.x < 0 || p.x > 100 || p.y < 0 || p.y > 100)
        return kNone;
    // The stop nearest the pointer.
    int32_t best = kNone;
    float distance = 1000.0f;
    for (int32_t i = 0; i < 3; ++i) {
        const float d = std::fabs(p.y - kStopY[i]);
        // At y = 30 the distances are 30, 20 and 70, so the middle stop wins. At y = 25 the first
        // two tie and the strict comparison keeps the top.
        if (d < distance) {
            distance = d;
            best = kSkyTop + i;
        }
    }
    return best;
}

void IColors::ActivatePrimary()
{
    // Acts as a release without a press, so the button bits that OnPointerUp reads are set by
    // hand: 1 leads to a click, 4 to a right click.
    m_pressFlags = 1;
    OnPointerUp(0);
}

void IColors::ActivateSecondary()
{
    m_pressFlags = 4;
    OnPointerUp(0);
}

void IColors::OnPointerUp(uint64_t pointer)
{
    if (IsEnabled()) {
        OnChildEvent(this, UIEvent::kMouseUp);
        OnChildEvent(this, (m_pressFlags & 0xC) ? UIEvent::kRightClicked : UIEvent::kClicked);
        m_pressFlags &= ~1u;
    }
    IElement::OnPointerUp(pointer);
}

void IColors::ReleasePointer(uint64_t pointer)
{
    OnChildEvent(this, UIEvent::kMouseLeave);
    m_pressFlags = 0;
    IElement::ReleasePointer(pointer);
}

bool IColors::OnMouseButton(uint64_t, UIPoint point, uint32_t flags)
{
    ResolveSiblings();
    // A disabled panel keeps the last position; the starting one of -1000 hits no item.
    if (IsEnabled())
        m_pointer = UIPoint{point.x - left, point.y - top};
    m_hoverItem = ItemAt(m_pointer);
    static const char* const tips[] = {"$grps_world_sky_preview_tt", "$grps_world_ambient_color_tt",
                                       "$grps_world_sun_color_tt", "$grps_world_water_color_tt"};
    if (m_hoverItem != kNone)
        if (UIWindowSystem* system = GetWindowSystem()) {
            // The three sky stops share the first tip; the sun, item 5, gets tip 2.
            const int32_t tip = m_hoverItem <= kSkyBottom ? 0 : m_hoverItem - kSkyBottom;
            system->ShowToolTip(InterfaceTextDB::GetString(tips[tip], true), ToScreen(point), nullptr);
        }
    const bool keyframe = SelectedKeyframe() >= 0;
    // Comes before the pick below, so a press on water starts from a panel that holds no old
    // keyframe colour.
    if (!keyframe)
        DropKeyframeColour();
    if ((flags & (UIMouse::kLeftDown | UIMouse::kRightDown)) && m_hoverItem != kNone && m_hoverItem != m_editItem) {
        // The keyframe colours can be picked while editing is locked, but Refresh then disables
        // the fields.
        const bool allowed = m_hoverItem == kWater ? (m_editor && !m_editor->IsEditingLocked()) : keyframe;
        if (allowed) {
            m_editItem = m_hoverItem;
            Refresh();
        }
    }
    return true;
}

void IColors::Draw(DisplayInterface& display)
{
    if (!m_environment)
        return;
    display.PushState();
    // Clipping uses the parent's coordinates, so it precedes the translation; this early return
    // also has to restore the state.
    if (!display.ClipToRect(left, top, right, bottom)) {
        display.PopState();
        return;
    }
    ResolveSiblings();
    const int32_t keyframe = SelectedKeyframe();
    float sampled[5][4] = {};
    const bool haveKeyframe = keyframe >= 0;
    // With no keyframe selected the panel previews the colours at 0.9 of the day; if sampling
    // fails they stay zero.
    if (!haveKeyframe)
        m_environment->SampleColours(0.9f, sampled);
    auto colour = [&](int32_t item) -> const float* {
        if (haveKeyframe)
            if (const float* c = m_environment->GetKeyframeColour(keyframe, item))
                return c;
        // Items count from 1, the sampled rows from 0.
        return sampled[item - 1];
    };

    display.Translate(left, top);
    display.SetTextureMode(false);
    Frame(display, Box{0, 0, 100, 100});
    m_hoverItem = ItemAt(m_pointer);
    // Two quads that share the middle stop's colour make one continuous gradient.
    for (int32_t i = 1; i < 3; ++i)
        Quad(display, Box{0, kStopY[i - 1], 100, kStopY[i]}, colour(kSkyTop + i - 1), colour(kSkyTop + i));
    static const float black[4] = {0, 0, 0, 1};
    for (int32_t i = 0; i < 3; ++i) {
        Frame(display, kSwatches[i]);
        const float* c = i < 2 ? colour(kAmbient + i) : (m_editor ? m_editor->GetWaterColour() : nullptr);
        Quad(display, kSwatches[i], c ? c : black, c ? c : black);
    }
    if (!haveKeyframe)
        DropKeyframeColour();
    static const float white[4] = {1, 1, 1, 1};
    if (m_editItem >= kSkyTop && m_editItem <= kSkyBottom) {
        const float y = kMarkerY[m_editItem - kSkyTop];
        Quad(display, Box{0, y, 100, y + 1}, white, white);
    } else if (m_editItem >= kAmbient && m_editItem <= kWater) {
        const Box& b = kOutlines[m_editItem - kAmbient];
        Quad(display, Box{b.x0, b.y0, b.x1, b.y0 + 1}, white, white);
        Quad(display, Box{b.x0, b.y1 - 1, b.x1, b.y1}, white, white);
        Quad(display, Box{b.x0, b.y0, b.x0 + 1, b.y1}, white, white);
        Quad(display, Box{b.x1 - 1, b.y0, b.x1, b.y1}, white, white);
    }
    display.SetTextureMode(true);
    display.PopState();
}
