/*
 * Maps a value in a range to a thumb position and pointer input back to a value, and draws the
 * result from numbered skin entries. HitPart sorts a point into thumb, arrows or page areas, the
 * mouse handlers turn that into steps or a jump, and these go through SetValue, which snaps,
 * limits and reports the change. SetRange and Draw also limit the value, but without an event. A
 * bound float is exchanged with the value during Draw, so it follows a drag one draw at a time.
 */
#include "scroll/IScrollBar.h"

#include "draw/DrawTarget2D.h"
#include "element/ElementProperties.h"

#include "kuid/KUID.h"
#include "ui/TextureGroup.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace IScrollBarDetail {
// A pane hands wheels to its bar and the bar to its scroll target: the flag
// ends that loop after one hand-over.
std::atomic<bool> g_wheelHandOver{false};

// One uv pair per corner in DrawQuad's order: top left, top right, bottom right, bottom left.
// kSwapped exchanges u and v to lay upright arrow art on its side, and the flipped tables mirror
// the straight and swapped ones for the arrow at the far end.
constexpr float kStraight[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
constexpr float kSwapped[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
constexpr float kFlippedVertical[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
constexpr float kFlippedHorizontal[4][2] = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
} // namespace IScrollBarDetail

using namespace IScrollBarDetail;

IScrollBar::IScrollBar(bool withSkin) : m_focusTarget(this)
{
    left = 0;
    top = 0;
    right = 1;
    bottom = 1;
    if (withSkin)
        SetAssetImage(KUID(-1, 6256, 127));
}

void IScrollBar::SetSizes(float thumbWidth, float thumbHeight, float arrowWidth, float arrowHeight)
{
    m_thumbWidth = thumbWidth;
    m_thumbHeight = thumbHeight;
    m_arrowWidth = arrowWidth;
    m_arrowHeight = arrowHeight;
}

// For a slider the page serves as the step: a range of 0 to 10 with step 2 snaps to 0, 2, 4 and so
// on, with a tick at each.
void IScrollBar::MakeSlider(float minimum, float maximum, float step)
{
    SetRange(minimum, maximum, step);
    m_horizontal = true;
    m_snap = true;
    m_tickMarks = true;
    m_rangeIncludesPage = true;
    SetAssetImage(KUID(-1, 6255, 127));
}

bool IScrollBar::ApplyLayoutLine(const std::string& keyword, const std::string& arguments)
{
    if (keyword == "noline") {
        m_drawTrack = false;
        return true;
    }
    float factor = 1.0f;
    // A thumbscale line without a readable number falls through to false, the same answer as an
    // unknown keyword.
    if (keyword == "thumbscale" && std::sscanf(arguments.c_str(), "%f", &factor) == 1) {
        ScaleThumbHeight(factor);
        return true;
    }
    return false;
}

// Where the range doesn't include the page, the maximum is raised until one page fits: 0 to 50
// with a page of 80 becomes 0 to 80. Otherwise only a reversed range is corrected. The value is
// brought inside without an event, so a caller that needs to know has to read it back.
void IScrollBar::SetRange(float minimum, float maximum, float page)
{
    m_minimum = minimum;
    m_maximum = maximum;
    m_page = page;
    if (m_rangeIncludesPage) {
        if (m_minimum > m_maximum)
            m_maximum = m_minimum;
    } else if (m_minimum > m_maximum - m_page) {
        m_maximum = m_minimum + m_page;
    }
    if (m_value < m_minimum)
        m_value = m_minimum;
    else if (m_value > UpperLimit())
        m_value = UpperLimit();
}

void IScrollBar::SetValue(float v, bool notify)
{
    const float old = m_value;
    m_value = v;
    // Rounds to the nearest step counted from the minimum. With minimum 0 and page 5, 7 gives
    // floor(9.5 / 5) = 1 and so 5, while 8 gives floor(10.5 / 5) = 2 and so 10.
    if (m_snap && m_page > 0.0f)
        m_value = std::floor((v - m_minimum + m_page * 0.5f) / m_page) * m_page + m_minimum;
    if (m_value > UpperLimit())
        m_value = UpperLimit();
    // Tested last, so the minimum wins if the upper limit lies below it.
    if (m_value < m_minimum)
        m_value = m_minimum;
    // Compared after snapping and limiting, so a drag that stays within one step sends no event.
    if (notify && m_value != old)
        OnChildEvent(this, UIEvent::kValueChanged);
}

void IScrollBar::StepForward(float amount)
{
    // With no page set, a tenth of the range stands in, or the bar couldn't be stepped at all. A
    // snapping bar moves one whole step whatever the size of amount; others move 5 % of the step
    // per unit, so 2.4 with a page of 100 moves 12.
    const float step = m_page == 0.0f ? (m_maximum - m_minimum) * 0.1f : m_page;
    if (m_snap)
        SetValue(m_value + (amount > 0.0f ? step : -step), true);
    else
        SetValue(m_value + step * 0.05f * amount, true);
}

// A negative amount moves the value forward, which OnMouseWheel relies on for the opposite wheel
// direction.
void IScrollBar::StepBack(float amount)
{
    const float step = m_page == 0.0f ? (m_maximum - m_minimum) * 0.1f : m_page;
    if (m_snap)
        SetValue(m_value - (amount > 0.0f ? step : -step), true);
    else
        SetValue(m_value - step * 0.05f * amount, true);
}

IRect2 IScrollBar::GetThumbRect() const
{
    const float upper = UpperLimit();
    float cx = 0.0f;
    float cy = 0.0f;
    // Without any travel the division below would be by zero, so the thumb rests near the start of
    // the track.
    if (upper == m_minimum) {
        if (m_horizontal) {
            cx = left + m_arrowWidth + m_thumbWidth * 0.1f;
            cy = (top + bottom) / 2.0f;
        } else {
            cx = (left + right) / 2.0f;
            cy = top + m_arrowHeight + m_thumbHeight * 0.1f;
        }
    } else {
        const float f = (m_value - m_minimum) / (upper - m_minimum);
        if (m_horizontal) {
            cx = left + m_arrowWidth + f * (right - left - 2.0f * m_arrowWidth);
            // Holds the thumb's centre 1.25 arrow widths from either end. For a bar from 0 to 200
            // with arrows of 20, the first value would put it at 20 and the last at 180; they
            // become 25 and 175.
            cx = std::min(std::max(cx, left + 1.25f * m_arrowWidth), right - 1.25f * m_arrowWidth);
            cy = (top + bottom) / 2.0f;
        } else {
            cy = top + m_arrowHeight + f * (bottom - top - 2.0f * m_arrowHeight);
            cy = std::min(std::max(cy, top + 1.25f * m_arrowHeight), bottom - 1.25f * m_arrowHeight);
            cx = (left + right) / 2.0f;
        }
    }
    return IRect2(cx - m_thumbWidth / 2.0f, cy - m_thumbHeight / 2.0f, cx + m_thumbWidth / 2.0f,
                  cy + m_thumbHeight / 2.0f);
}

// Converts a point to a value without limiting it: a point past the track gives a value outside
// the range, which SetValue then cuts. A track with no length gives the minimum.
float IScrollBar::ValueAt(UIPoint point) const
{
    float f = 0.0f;
    if (m_horizontal) {
        const float track = right - left - 2.0f * m_arrowWidth;
        f = track > 0.0f ? (point.x - left - m_arrowWidth) / track : 0.0f;
    } else {
        const float track = bottom - top - 2.0f * m_arrowHeight;
        // The upright bar reads a quarter of a thumb further down than the pointer. With top 0,
        // bottom 200, arrows of 20 and a thumb of 40, y = 90 gives (90 + 10 - 20) / 160 = 0.5.
        f = track > 0.0f ? (point.y + m_thumbHeight * 0.25f - top - m_arrowHeight) / track : 0.0f;
    }
    return m_minimum + f * (UpperLimit() - m_minimum);
}

int32_t IScrollBar::HitPart(UIPoint point) const
{
    if (NothingToScroll())
        return kNone;
    // The thumb is tested first, so it wins where it overlaps an arrow.
    const IRect2 thumb = GetThumbRect();
    if (point.x >= thumb.left && point.x < thumb.right && point.y >= thumb.top && point.y < thumb.bottom)
        return kThumb;
    if (m_horizontal) {
        // The arrow tests have no outer bound, so a point just past the end, which HitTest
        // accepts, still counts as the arrow. Without arrows the page areas reach to the ends.
        if (m_arrowWidth > 0.0f) {
            if (point.x < left + m_arrowWidth)
                return kDecreaseArrow;
            if (point.x > right - m_arrowWidth)
                return kIncreaseArrow;
        }
        if (point.x > left && point.x < thumb.left)
            return kPageDecrease;
        if (point.x > thumb.right && point.x < right)
            return kPageIncrease;
    } else {
        if (m_arrowHeight > 0.0f) {
            if (point.y < top + m_arrowHeight)
                return kDecreaseArrow;
            if (point.y > bottom - m_arrowHeight)
                return kIncreaseArrow;
        }
        if (point.y > top && point.y < thumb.top)
            return kPageDecrease;
        if (point.y > thumb.bottom && point.y < bottom)
            return kPageIncrease;
    }
    return kNone;
}

// Reaches past both ends, by half a thumb when horizontal and half an arrow when upright.
bool IScrollBar::HitTest(UIPoint point) const
{
    if (m_horizontal)
        return point.x >= left - m_thumbWidth / 2.0f && point.x < right + m_thumbWidth / 2.0f && point.y >= top &&
               point.y < bottom;
    return point.x >= left && point.x < right && point.y >= top - m_arrowHeight / 2.0f &&
           point.y < bottom + m_arrowHeight / 2.0f;
}

bool IScrollBar::OnMouseButton(uint64_t, UIPoint point, uint32_t flags)
{
    // The press is reported as handled although nothing moves.
    if (!IsEnabled() || NothingToScroll())
        return true;
    int32_t part = HitPart(point);
    // With the thumb disabled the track goes dead too, and just the arrows respond.
    if (!m_thumbEnabled && (part == kPageDecrease || part == kThumb || part == kPageIncrease))
        part = kNone;
    const bool held = (flags & UIMouse::kLeftDown) != 0;
    m_pressed = held;
    // A grabbed thumb stays the active part while the button is held, even when the pointer slides
    // off it. In all other cases the part now under the pointer takes over.
    if (m_activePart != kThumb || !held) {
        m_activePart = part;
        if (!held)
            return part != kNone;
    }
    // A slider takes one step per press: calls with the button already down are ignored unless the
    // thumb is being dragged.
    if (m_snap && m_rangeIncludesPage && (flags & UIMouse::kLeftWasDown) && m_activePart != kThumb)
        return true;
    // The value under the pointer is the target of a drag or jump, and the point that the steps
    // below may not pass.
    const float v = ValueAt(point);
    switch (m_activePart) {
    case kThumb:
        SetValue(v, true);
        break;
    case kDecreaseArrow:
        StepBack(0.2f);
        if (m_value < v)
            SetValue(v, true);
        break;
    case kIncreaseArrow:
        StepForward(0.6f);
        if (m_value > v)
            SetValue(v, true);
        break;
    case kPageDecrease:
        if (m_pageJump) {
            SetValue(v, true);
        } else {
            // With value 50, a page of 100 and the pointer at 45, the step of 12 reaches 38 and is
            // then set back to 45. Both calls can send an event, so a listener may see two
            // changes.
            StepBack(2.4f);
            if (m_value < v)
                SetValue(v, true);
        }
        break;
    case kPageIncrease:
        if (m_pageJump) {
            SetValue(v, true);
        } else {
            StepForward(2.4f);
            if (m_value > v)
                SetValue(v, true);
        }
        break;
    default:
        return false;
    }
    return true;
}

bool IScrollBar::OnMouseMove(UIPoint point, uint32_t)
{
    switch (HitPart(point)) {
    case kDecreaseArrow:
    case kPageDecrease:
        StepBack(0.6f);
        return true;
    case kIncreaseArrow:
    case kPageIncrease:
        StepForward(0.6f);
        return true;
    default:
        return false;
    }
}

void IScrollBar::ReleasePointer(uint64_t)
{
    // While the button is down the active part is kept, so a drag outlasts the loss of the
    // pointer; OnPointerUp is what ends it.
    if (!m_pressed)
        m_activePart = kNone;
}

void IScrollBar::OnPointerUp(uint64_t pointer)
{
    m_pressed = false;
    m_activePart = kNone;
    IElement::OnPointerUp(pointer);
}

bool IScrollBar::OnMouseWheel(float amount)
{
    // A disabled bar swallows the wheel, while a horizontal one returns false and leaves it to
    // others.
    if (!IsEnabled())
        return true;
    if (m_horizontal)
        return false;
    // If the target passes the wheel back, the nested call finds the flag set and goes on to
    // StepBack, so the bar itself moves. The flag is shared by all bars.
    if (m_scrollTarget && !g_wheelHandOver.load()) {
        g_wheelHandOver.store(true);
        const bool taken = m_scrollTarget->OnMouseWheel(amount);
        g_wheelHandOver.store(false);
        return taken;
    }
    StepBack(amount);
    g_wheelHandOver.store(false);
    return true;
}

// The variable is borrowed: Draw reads and writes it, so it has to outlive the binding or be
// released with a null pointer. A value outside the range is limited here at once, but the
// variable gets the limited value at the next draw.
void IScrollBar::BindFloatVariable(float* variable)
{
    m_bound = variable;
    if (variable) {
        m_lastBound = *variable;
        SetValue(*variable, true);
    }
}

void IScrollBar::DrawQuad(DisplayInterface& display, int32_t entry, float x0, float y0, float x1, float y1,
                          const float (&uv)[4][2], const float* c)
{
    TextureGroup& skin = GetSkin();
    DrawTarget2D* target = display.GetTarget();
    if (!skin.IsTextureLoaded(entry) || !target || !target->BindSkin(skin, entry))
        return;
    display.AddVertex(x0, y0, uv[0][0], uv[0][1], c[0], c[1], c[2], c[3]);
    display.AddVertex(x1, y0, uv[1][0], uv[1][1], c[0], c[1], c[2], c[3]);
    display.AddVertex(x1, y1, uv[2][0], uv[2][1], c[0], c[1], c[2], c[3]);
    display.AddVertex(x0, y1, uv[3][0], uv[3][1], c[0], c[1], c[2], c[3]);
    display.FlushPolygon(true);
    target->ResetSkin(skin);
}

void IScrollBar::SolidQuad(DisplayInterface& display, float x0, float y0, float x1, float y1, const float* c)
{
    // Colour alone is wanted here. Texturing is left switched on afterwards, whatever it was
    // before.
    display.SetTextureMode(false);
    display.AddVertex(x0, y0, 0, 0, c[0], c[1], c[2], c[3]);
    display.AddVertex(x1, y0, 1, 0, c[0], c[1], c[2], c[3]);
    display.AddVertex(x1, y1, 1, 1, c[0], c[1], c[2], c[3]);
    display.AddVertex(x0, y1, 0, 1, c[0], c[1], c[2], c[3]);
    display.FlushPolygon(true);
    display.SetTextureMode(true);
}

void IScrollBar::Draw(DisplayInterface& display)
{
    TextureGroup& skin = GetSkin();
    if (skin.GetEntryCount() == 0)
        return;
    if (!IsEnabled())
        display.MultiplyOpacity(0.4f);
    // Repeated here because the min and max properties are given the fields' own addresses and so
    // can bypass SetRange.
    if (m_maximum < m_minimum)
        m_maximum = m_minimum;
    if (m_value < m_minimum)
        m_value = m_minimum;
    else if (m_value > m_maximum)
        m_value = m_maximum;
    // Compared with the last exchanged value and not with m_value, so a move by the user isn't
    // mistaken for an outside change. If both changed since the last draw, the variable wins.
    if (m_bound && *m_bound != m_lastBound) {
        m_lastBound = *m_bound;
        SetValue(*m_bound, true);
    }
    // Half brightness shows that one page covers the whole range: 0 + 100 < 80 fails, so there is
    // nothing to scroll.
    const float grey = (m_rangeIncludesPage || m_minimum + m_page < m_maximum) ? 1.0f : 0.5f;
    const float colour[4] = {grey, grey, grey, m_opacity};
    float sx, sy, ex, ey;
    if (m_horizontal) {
        sy = ey = (top + bottom) / 2.0f;
        sx = left + m_arrowWidth / 2.0f;
        ex = right - m_arrowWidth / 2.0f;
    } else {
        sx = ex = (left + right) / 2.0f;
        // The upright arrows stick out past the ends: with a height of 20 the centre is at top + 5
        // and the arrow spans top - 5 to top + 15.
        sy = top + m_arrowHeight / 4.0f;
        ey = bottom - m_arrowHeight / 4.0f;
    }
    // Entry 6 replaces the plain track and is drawn even when m_drawTrack is off.
    if (skin.IsTextureLoaded(6)) {
        DrawQuad(display, 6, left, top, right, bottom, kStraight, colour);
    } else if (m_drawTrack) {
        const float track[4] = {0.2f, 0.2f, 0.2f, 0.65f};
        if (m_horizontal)
            SolidQuad(display, sx, sy - m_arrowHeight / 2.0f, ex, ey + m_arrowHeight / 2.0f, track);
        else
            SolidQuad(display, sx - m_arrowWidth / 2.0f, sy, ex + m_arrowWidth / 2.0f, ey, track);
    }
    // The page has to be above 0 or the loop would never advance. The extra half page in its limit
    // keeps the last tick when repeated addition overshoots the maximum slightly.
    if (m_tickMarks && m_maximum > m_minimum && m_page > 0.0f && m_horizontal) {
        const float scale = (ex - sx - 2.0f * m_thumbWidth) / (m_maximum - m_minimum);
        for (float t = m_minimum; t <= m_maximum + m_page * 0.5f; t += m_page) {
            const float x = sx + m_thumbWidth + (t - m_minimum) * scale;
            const float white[4] = {1, 1, 1, 1};
            const float dim[4] = {0.4f, 0.4f, 0.4f, 1};
            SolidQuad(display, x, sy - 8.0f, x + 1.0f, sy - 4.0f, t < m_value ? white : dim);
        }
    }
    // A press on the track lights the matching arrow as well, but only while the button is down.
    const bool pressedBack = m_activePart == kDecreaseArrow || (m_pressed && m_activePart == kPageDecrease);
    const bool pressedForward = m_activePart == kIncreaseArrow || (m_pressed && m_activePart == kPageIncrease);
    const float aw = m_arrowWidth / 2.0f;
    const float ah = m_arrowHeight / 2.0f;
    if (m_arrowWidth > 0.0f && m_arrowHeight > 0.0f) {
        if (skin.IsTextureLoaded(2)) {
            const int32_t entry = (pressedBack && skin.IsTextureLoaded(3)) ? 3 : 2;
            DrawQuad(display, entry, sx - aw, sy - ah, sx + aw, sy + ah, m_horizontal ? kSwapped : kStraight, colour);
        }
        if (skin.IsTextureLoaded(4)) {
            const int32_t entry = (pressedForward && skin.IsTextureLoaded(5)) ? 5 : 4;
            DrawQuad(display, entry, ex - aw, ey - ah, ex + aw, ey + ah, m_horizontal ? kSwapped : kStraight, colour);
        } else if (skin.IsTextureLoaded(2)) {
            // Without art of its own the far arrow reuses entry 2 or 3, mirrored.
            const int32_t entry = (pressedForward && skin.IsTextureLoaded(3)) ? 3 : 2;
            DrawQuad(display, entry, ex - aw, ey - ah, ex + aw, ey + ah,
                     m_horizontal ? kFlippedHorizontal : kFlippedVertical, colour);
        }
    }
    if (m_thumbEnabled && !NothingToScroll() && skin.IsTextureLoaded(0)) {
        const int32_t entry = (m_activePart == kThumb && skin.IsTextureLoaded(1)) ? 1 : 0;
        const IRect2 thumb = GetThumbRect();
        DrawQuad(display, entry, thumb.left, thumb.top, thumb.right, thumb.bottom, kStraight, colour);
    }
    // Written last, after all limiting. Updating m_lastBound with it keeps the bar from taking its
    // own write for an outside change at the next draw.
    if (m_bound) {
        *m_bound = m_value;
        m_lastBound = m_value;
    }
}

void IScrollBar::ListProperties(HolvarPropertyList& list)
{
    IElement::ListProperties(list);
    AppendElementProperty(list, new ElementCallbackProperty(
                                    Zel::PString("value"), HolvarProperty::kTypeFloat,
                                    [this] {
                                        // %g keeps six significant digits, so 1234567 reads back
                                        // as 1.23457e+06.
                                        char text[64];
                                        std::snprintf(text, sizeof text, "%g", double(m_value));
                                        return Zel::PString(text);
                                    },
                                    [this](const Zel::PString& t) {
                                        const float v = std::strtof(t.TextOrEmpty(), nullptr);
                                        // NaN would slip through SetValue's limits, since every
                                        // comparison with it is false. Text without a number
                                        // parses as 0 and is applied.
                                        if (std::isfinite(v))
                                            SetValue(v, true);
                                    }));
    AppendElementProperty(list, new FloatProperty(Zel::PString("min"), &m_minimum));
    AppendElementProperty(list, new FloatProperty(Zel::PString("max"), &m_maximum));
}
