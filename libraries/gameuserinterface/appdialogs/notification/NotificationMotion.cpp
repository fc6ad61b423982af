/*
 * Moves a rectangle through three timed phases, driven by the caller's clock. Advance compares the
 * time with m_phaseEnd and either changes phase or blends the two end positions; OnPointer shifts
 * that deadline or closes. After closing, both do nothing.
 */
#include "notification/NotificationMotion.h"

#include <algorithm>

namespace {

NoticeRect Blend(const NoticeRect& from, const NoticeRect& to, double m)
{
    const auto edge = [m](float a, float b) { return float(double(a) + double(b - a) * m); };
    return NoticeRect{edge(from.left, to.left), edge(from.top, to.top), edge(from.right, to.right),
                      edge(from.bottom, to.bottom)};
}

} // namespace

NotificationMotion::NotificationMotion(const NoticeRect& start, const NoticeRect& end, float holdSeconds,
                                       double now)
    : m_start(start), m_end(end), m_rect(start), m_hold(holdSeconds), m_phaseEnd(now + kSlideIn)
{
}

void NotificationMotion::Advance(double now)
{
    if (m_closed)
        return;
    // One phase change per call, and the new deadline counts from now rather than from the old
    // one, so a late frame does not shorten the next phase.
    if (now >= m_phaseEnd) {
        switch (m_phase) {
        case kSlidingIn:
            m_rect = m_end;
            m_phase = kHolding;
            m_phaseEnd = now + m_hold;
            break;
        case kHolding:
            m_phase = kSlidingOut;
            m_phaseEnd = now + kSlideOut;
            break;
        case kSlidingOut:
            Close();
            break;
        }
        return;
    }
    // The factor 2 matches the half-second slide: with 0.25 s left the blend stands at 0.5.
    if (m_phase == kSlidingIn)
        m_rect = Blend(m_start, m_end, std::clamp(1.0 - 2.0 * (m_phaseEnd - now), 0.0, 1.0));
    else if (m_phase == kSlidingOut)
        m_rect = Blend(m_end, m_start, std::clamp(1.0 - (m_phaseEnd - now), 0.0, 1.0));
}

void NotificationMotion::OnPointer(double now, uint32_t bits)
{
    if (m_closed)
        return;
    if (bits != 0) {
        // Runs before closing, so click handling comes ahead of the close callback.
        if (clickCallback)
            clickCallback();
        Close();
        return;
    }
    if (m_phase == kHolding) {
        m_phaseEnd = now + m_hold;
    } else if (m_phase == kSlidingOut) {
        m_phase = kSlidingIn;
        m_phaseEnd = now + (m_phaseEnd - now) / 2.0;
    }
}

void NotificationMotion::Close()
{
    if (m_closed)
        return;
    // Set before the callback, so a nested Close does not run it twice.
    m_closed = true;
    if (closeCallback)
        closeCallback();
}

NoticeRect NotificationMotion::DrawClip(const NoticeRect& notice, bool hasMenuBar, float menuBarBottom)
{
    const float width = notice.Width();
    const float height = notice.Height();
    if (!hasMenuBar)
        return NoticeRect{0, 0, width, height};
    // A notice at 10 with height 40 under a bar ending at 30 is drawn from 20 down; one wholly
    // behind the bar gets an empty clip.
    const float top = std::clamp(menuBarBottom - notice.top, 0.0f, height);
    return NoticeRect{0, top, width, height};
}
