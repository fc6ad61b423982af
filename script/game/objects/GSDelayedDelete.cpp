/*
 * Counts queued entries down once per pass and schedules an entry's target for deletion when its
 * count reaches zero. A pass holds the list's lock throughout, so OnDelayedDelete must not call
 * Add, GetCount or ProcessOnce on the same list.
 */
#include "objects/GSDelayedDelete.h"

#include "context/GSGameObject.h"

using namespace GSRuntime;

GSDelayedDelete::~GSDelayedDelete()
{
    GSDelayedDeleteList* list = m_list;
    if (!list)
        return;
    std::lock_guard<std::mutex> hold(list->m_lock);
    if (m_list == list) {
        m_list = nullptr;
        list->m_entries.erase(this);
    }
}

bool GSDelayedDelete::Release()
{
    // A count of 3 gives false, false, true over three passes. A count of 0 or less never
    // finishes, and then only the pass limit ends ProcessAll.
    if (remaining <= 0)
        return false;
    if (--remaining != 0)
        return false;
    GSGameObject* object = target;
    // The link is cleared before the target is scheduled, so a destructor run from here on returns
    // early instead of waiting for the lock ProcessOnce already holds.
    m_list = nullptr;
    target = nullptr;
    OnDelayedDelete();
    if (object) {
        object->nodeFlags |= GSNode::kFlagDeleteRequested;
        object->ScheduleDelete();
    }
    return true;
}

GSDelayedDeleteList::~GSDelayedDeleteList()
{
    ProcessAll();
    std::lock_guard<std::mutex> hold(m_lock);
    for (GSDelayedDelete* entry : m_entries)
        entry->m_list = nullptr;
    m_entries.clear();
}

void GSDelayedDeleteList::Add(GSDelayedDelete* entry, int32_t count)
{
    if (!entry)
        return;
    entry->SetDeleteCount(count);
    if (entry->target)
        entry->target->Update(0.0f);
    std::lock_guard<std::mutex> hold(m_lock);
    entry->m_list = this;
    m_entries.insert(entry);
}

void GSDelayedDeleteList::ProcessOnce()
{
    std::lock_guard<std::mutex> hold(m_lock);
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if ((*it)->Release())
            it = m_entries.erase(it);
        else
            ++it;
    }
}

void GSDelayedDeleteList::ProcessAll()
{
    for (int pass = 0; pass < kMostPasses && GetCount() != 0; ++pass)
        ProcessOnce();
}

size_t GSDelayedDeleteList::GetCount()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_entries.size();
}
