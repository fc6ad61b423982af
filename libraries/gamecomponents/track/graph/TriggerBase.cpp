/*
 * Turns repeated distance reports about objects into enter, stopped and leave events for an outer
 * and an optional inner zone. ReportObject marks an object's entry in each list, and Update, at
 * intervals of kPassSeconds, announces new entries and drops those no longer reported. Objects
 * therefore have to be reported again and again to stay inside. Reset forces a last pass that lets
 * everything leave; the destructor and SetRadii go through it, so the router and observer must
 * still be alive then.
 */
#include "graph/TriggerBase.h"

TriggerBase::~TriggerBase()
{
    Reset();
}

void TriggerBase::Init(TriggerRouter* router, int32_t ownerNode, std::string name)
{
    m_router = router;
    m_owner = ownerNode;
    // Without a router the name stays empty; either one missing keeps Announce silent.
    m_name = router ? std::move(name) : std::string();
}

void TriggerBase::SetRadii(float outer, float inner, bool innerZone)
{
    // Comes before the new settings, so the objects inside leave under the old ones; with
    // m_innerZone already off, the inner leaves would be skipped.
    Reset();
    m_innerZone = innerZone;
    m_outerSquared = outer * outer;
    m_innerSquared = inner * inner;
    // Keeps the inner zone within the outer: radii of 20 and 30 give 400 for both squares.
    if (m_innerSquared > m_outerSquared)
        m_innerSquared = m_outerSquared;
}

void TriggerBase::Report(std::vector<Entry>& list, int32_t node, int32_t value, bool tellObserver)
{
    for (Entry& e : list)
        if (e.node == node) {
            // A known object just gains flags, so its entry time remains that of the first report.
            e.flags |= value;
            return;
        }
    list.push_back(Entry{node, value, m_router ? m_router->Now() : 0.0});
    if (tellObserver && m_observer)
        m_observer->OnObjectEntered(node);
}

void TriggerBase::ReportObject(int32_t node, float distanceSquared, bool stopped)
{
    const int32_t value = stopped ? (kReported | kStoppedReport) : kReported;
    if (distanceSquared < m_outerSquared)
        Report(m_outer, node, value, true);
    if (m_innerZone && distanceSquared < m_innerSquared)
        Report(m_inner, node, value, false);
}

void TriggerBase::Announce(int32_t node, const char* event, bool isLeave)
{
    if (!m_router || m_name.empty() || !m_router->NodeExists(node))
        return;
    // A node being deleted is not sent a leave, though it still exists.
    if (isLeave && m_router->NodeDeleting(node))
        return;
    // Posted twice with the two nodes swapped, once under the trigger's name and once under
    // "Object".
    m_router->Post(m_owner, node, m_name.c_str(), event);
    m_router->Post(node, m_owner, "Object", event);
}

void TriggerBase::Pass(std::vector<Entry>& list, const char* enter, const char* leave, bool tellObserver)
{
    for (size_t i = 0; i < list.size();) {
        Entry& e = list[i];
        if (e.flags & kReported) {
            if (e.flags & kAnnounced) {
                // Taking the mark off makes the entry leave at the next pass unless a new report
                // sets it again. A newly announced entry keeps its mark and so lasts one pass
                // longer.
                e.flags &= ~kReported;
            } else {
                Announce(e.node, enter, false);
                e.flags |= kAnnounced;
            }
            ++i;
            continue;
        }
        // Copied out because the erase invalidates e. The index stays where it is, as the next
        // entry moves into this place.
        const int32_t node = e.node;
        Announce(node, leave, true);
        list.erase(list.begin() + long(i));
        if (tellObserver && m_observer)
            m_observer->OnObjectLeft(node);
    }
}

bool TriggerBase::Update(float step)
{
    // A negative step skips the wait and runs the pass at once, which Reset relies on.
    if (step >= 0.0f) {
        m_accumulator += step;
        if (m_accumulator < kPassSeconds)
            return true;
    }
    m_accumulator = 0.0f;
    if (!m_router)
        return false;
    if (m_outer.empty() && (!m_innerZone || m_inner.empty()))
        return false;
    Pass(m_outer, "Enter", "Leave", true);
    for (Entry& e : m_outer) {
        // Runs after the pass, so "Enter" comes before "Stopped". A halt is announced once; a pass
        // without a stopped report rearms it for the next halt.
        if ((e.flags & kStoppedReport) && !(e.flags & kStopAnnounced)) {
            Announce(e.node, "Stopped", false);
            e.flags |= kStopAnnounced;
        } else if (!(e.flags & kStoppedReport) && (e.flags & kStopAnnounced)) {
            e.flags &= ~kStopAnnounced;
        }
        e.flags &= ~kStoppedReport;
    }
    if (m_innerZone)
        Pass(m_inner, "InnerEnter", "InnerLeave", false);
    return true;
}

bool TriggerBase::Reset()
{
    for (Entry& e : m_outer)
        e.flags &= ~kReported;
    for (Entry& e : m_inner)
        e.flags &= ~kReported;
    const bool result = Update(-1.0f);
    // Update can return without touching the lists, for instance with no router, so they are
    // emptied here in any case.
    m_outer.clear();
    m_inner.clear();
    return result;
}

bool TriggerBase::Reannounce(const std::vector<Entry>& list, int32_t node, const char* event)
{
    if (!m_router || list.empty())
        return false;
    const Entry* found = nullptr;
    for (const Entry& e : list)
        if (node == -1 || e.node == node) {
            found = &e;
            break;
        }
    if (!found)
        return false;
    Announce(found->node, event, false);
    return true;
}

bool TriggerBase::ReEnter(int32_t node)
{
    return Reannounce(m_outer, node, "Enter");
}

bool TriggerBase::InnerReEnter(int32_t node)
{
    return Reannounce(m_inner, node, "InnerEnter");
}

float TriggerBase::GetEntryTime(int32_t node, bool inner) const
{
    if (!m_router)
        return 0.0f;
    // The time of the first report, not of the enter event; 0 also stands for a node that isn't
    // inside.
    for (const Entry& e : inner ? m_inner : m_outer)
        if (e.node == node)
            return float(e.entryTime);
    return 0.0f;
}
