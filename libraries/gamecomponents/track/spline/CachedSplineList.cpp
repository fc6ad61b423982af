/*
 * Keeps the owned splines of a world in an intrusive doubly linked list, whose links live in the
 * splines themselves, and sweeps out those that just their owner still holds. The list owns no
 * reference: splines enter from their constructor and leave through a sweep, their destructor or
 * the end of the list.
 */
#include "spline/CachedSplineList.h"

#include "spline/CachedSpline.h"
#include "workers/KOBPumpMainThread.h"

#include <mutex>
#include <vector>

std::mutex& CachedSplineListMutex()
{
    // Constructed on the first call, so it is ready whichever list or spline asks first.
    static std::mutex mutex;
    return mutex;
}

CachedSplineList::~CachedSplineList()
{
    std::lock_guard<std::mutex> guard(CachedSplineListMutex());
    for (CachedSpline* s = m_head; s;) {
        CachedSpline* next = s->m_next;
        // With a null list the spline's destructor skips UnlinkLocked and never touches this list
        // after it is gone.
        s->m_list = nullptr;
        s->m_previous = s->m_next = nullptr;
        s = next;
    }
    m_head = nullptr;
    m_count = 0;
}

void CachedSplineList::Call(W2MemberCall call, float, int32_t)
{
    if (call == W2MemberCall::Evict)
        DiscardUnused();
    else if (call == W2MemberCall::Clear)
        DiscardAllUnused();
}

void CachedSplineList::LinkLocked(CachedSpline* spline)
{
    spline->m_previous = nullptr;
    spline->m_next = m_head;
    if (m_head)
        m_head->m_previous = spline;
    m_head = spline;
    ++m_count;
}

// The spline must be listed here, as the count drops unconditionally. Clearing m_list keeps the
// destructor from unlinking it a second time.
void CachedSplineList::UnlinkLocked(CachedSpline* spline)
{
    if (spline->m_previous)
        spline->m_previous->m_next = spline->m_next;
    else if (m_head == spline)
        m_head = spline->m_next;
    if (spline->m_next)
        spline->m_next->m_previous = spline->m_previous;
    spline->m_previous = spline->m_next = nullptr;
    spline->m_list = nullptr;
    --m_count;
}

size_t CachedSplineList::Count() const
{
    std::lock_guard<std::mutex> guard(CachedSplineListMutex());
    return m_count;
}

size_t CachedSplineList::DiscardUnused()
{
    return Discard(true);
}

size_t CachedSplineList::DiscardAllUnused()
{
    return Discard(false);
}

size_t CachedSplineList::Discard(bool checkAge)
{
    const double now = KOBApplicationClock();
    // Taken out of the list under the mutex, told after it is left: the owner's
    // release frees the spline, and the destructor takes the mutex again.
    std::vector<std::pair<CachedSpline*, CachedSplineOwner*>> taken;
    {
        std::lock_guard<std::mutex> guard(CachedSplineListMutex());
        for (CachedSpline* s = m_head; s;) {
            // Read first, because UnlinkLocked clears the link.
            CachedSpline* next = s->m_next;
            // A spline whose owner let go is freed by its last release, not here.
            if (s->m_owner && s->ReferenceCount() == 1 && (!checkAge || now - s->m_createdAt > kDiscardAge)) {
                UnlinkLocked(s);
                taken.emplace_back(s, s->m_owner);
                s->m_owner = nullptr;
            }
            s = next;
        }
    }
    // The spline may be freed inside this call, so it is not touched afterwards.
    for (auto& [spline, owner] : taken)
        owner->OnCachedSplineDiscarded(spline);
    return taken.size();
}
