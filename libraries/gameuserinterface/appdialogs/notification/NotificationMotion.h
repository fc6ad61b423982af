#pragma once

#include <cstdint>
#include <functional>

// A screen rectangle of the notice (left, top, right, bottom).
struct NoticeRect
{
    float left = 0, top = 0, right = 0, bottom = 0;
    float Width() const { return right - left; }
    float Height() const { return bottom - top; }
    bool operator==(const NoticeRect& other) const = default;
};

// The motion of a notification pop-up on the global clock (seconds): it
// slides from the start rectangle to the end one in 0.5 s, holds there for
// its hold time, slides back in 1 s and closes. A pointer event without a
// button restarts the hold, or, while sliding out, turns the notice back
// in from where it is at twice the speed; a press or release is a click,
// which runs the click callback and closes it. Closing runs the close
// callback once.
//
// Threads: the world-state thread (the dialog's draws and input).
class NotificationMotion
{
public:
    using Callback = std::function<void()>;
    enum Phase : int32_t { kSlidingIn = 0, kHolding = 1, kSlidingOut = 2 };
    static constexpr double kSlideIn = 0.5, kSlideOut = 1.0;

    NotificationMotion(const NoticeRect& start, const NoticeRect& end, float holdSeconds, double now);

    Callback clickCallback;
    Callback closeCallback;

    // At every draw, before drawing: phase changes and the rectangle.
    void Advance(double now);
    // A pointer event on the notice; bits 0 is a move.
    void OnPointer(double now, uint32_t bits);
    void Close();

    const NoticeRect& GetRect() const { return m_rect; }
    Phase GetPhase() const { return m_phase; }
    double GetPhaseEnd() const { return m_phaseEnd; }
    bool IsClosed() const { return m_closed; }

    // The part of the notice drawn, in its own coordinates: everything below
    // the menu bar's bottom edge (screen y); without a bar, all of it.
    static NoticeRect DrawClip(const NoticeRect& notice, bool hasMenuBar, float menuBarBottom);

private:
    NoticeRect m_start;
    NoticeRect m_end;
    NoticeRect m_rect;
    float m_hold;
    Phase m_phase = kSlidingIn;
    double m_phaseEnd;
    bool m_closed = false;
};
