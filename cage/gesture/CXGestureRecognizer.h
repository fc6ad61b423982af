#pragma once

#include <cstdint>
#include <functional>

#include "tasks/CXTask.h"
#include "tree/CageGeometry.h"

// Tells single from double clicks for an owner-drawn control: fed every mouse
// event, it runs the single-click action for a press and release close in
// time and place, but when a double-click action is set it holds the single
// click back until no second click can follow (500 ms after the release, or at
// once when the pointer moves away). A double click drops the pending single
// click. It is attached to the main-thread task host only while a click is
// pending; times come from the kernel clock, so tests drive them. Main thread only.
class CXGestureRecognizer : public CXTask
{
public:
    static constexpr int64_t kClickMillis = 500;
    static constexpr uint32_t kClickDistance = 8;
    static constexpr uint32_t kMoveAwayDistance = 9;

    CXGestureRecognizer();
    ~CXGestureRecognizer() override;

    // Mouse kinds of owner-drawn controls: 0 press, 1 double press, 2 drag,
    // 4 release, 5 cancel, 6 move without a button.
    void HandleMouse(CagePoint point, int32_t modifiers, int32_t kind);
    // Forgets press and release and leaves the task host.
    void Cancel();
    // Cancel, only while a single click is pending.
    void CancelPending();
    void Step() override;

    bool IsPending() const { return m_releaseTime != 0; }

    std::function<void()> singleClickAction;
    std::function<void()> doubleClickAction;

private:
    void Detach();
    void Attach();
    static void Run(const std::function<void()>& action);

    CagePoint m_pressPoint;
    int64_t m_pressTime = 0;
    int64_t m_releaseTime = 0;
};
