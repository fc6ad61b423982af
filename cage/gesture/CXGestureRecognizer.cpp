#include "gesture/CXGestureRecognizer.h"

#include "math/CXApproxLength.h"
#include "tasks/CXTaskHost.h"
#include "time/CXTime.h"

namespace {

uint32_t Distance(CagePoint a, CagePoint b)
{
    return CXApproxLength(b.x - a.x, b.y - a.y);
}

} // namespace

CXGestureRecognizer::CXGestureRecognizer() : CXTask("CXGestureRecognizer") {}

CXGestureRecognizer::~CXGestureRecognizer()
{
    singleClickAction = nullptr;
    doubleClickAction = nullptr;
}

void CXGestureRecognizer::Detach()
{
    CXMainTaskHost().Detach(this);
}

void CXGestureRecognizer::Attach()
{
    CXMainTaskHost().Attach(this);
}

void CXGestureRecognizer::Run(const std::function<void()>& action)
{
    if (action) {
        // The action may replace the recogniser's own actions.
        const std::function<void()> copy = action;
        copy();
    }
}

void CXGestureRecognizer::HandleMouse(CagePoint point, int32_t /*modifiers*/, int32_t kind)
{
    const int64_t now = CXUnixTimeMillis();
    switch (kind) {
    case 0:
    case 1:
        Detach();
        m_pressPoint = point;
        m_releaseTime = 0;
        m_pressTime = now;
        if (kind == 1) {
            m_pressTime = 0;
            Run(doubleClickAction);
        }
        return;
    case 5:
        Cancel();
        return;
    case 4:
        m_releaseTime = now;
        if (m_pressTime != 0 && Distance(m_pressPoint, point) <= kClickDistance &&
            m_pressTime + kClickMillis >= m_releaseTime) {
            if (doubleClickAction) {
                Attach();
                return;
            }
            m_pressTime = 0;
            m_releaseTime = 0;
            Run(singleClickAction);
            return;
        }
        m_pressTime = 0;
        m_releaseTime = 0;
        return;
    case 6:
        if (m_releaseTime != 0 && Distance(m_pressPoint, point) >= kMoveAwayDistance) {
            m_pressTime = 0;
            m_releaseTime = 0;
            Detach();
            Run(singleClickAction);
        }
        return;
    default:
        return;
    }
}

void CXGestureRecognizer::Cancel()
{
    m_pressTime = 0;
    m_releaseTime = 0;
    Detach();
}

void CXGestureRecognizer::CancelPending()
{
    if (m_releaseTime != 0)
        Cancel();
}

void CXGestureRecognizer::Step()
{
    if (m_releaseTime == 0 || m_releaseTime + kClickMillis >= CXUnixTimeMillis())
        return;
    m_pressTime = 0;
    m_releaseTime = 0;
    Detach();
    Run(singleClickAction);
}
