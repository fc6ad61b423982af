#include "undo/UndoStateBuffer.h"

#include "index/AssetIndex.h"
#include "items/WorldItemHandle.h"
#include "items/WorldListItem.h"
#include "items/WorldLogScope.h"

UndoStateBuffer::UndoStateBuffer(W2WorldState& world) : m_world(world) {}

UndoStateBuffer::~UndoStateBuffer()
{
    for (WorldItemHandle* handle : m_handles)
        WorldItemHandle::Drop(handle);
}

bool UndoStateBuffer::UndoDisabled()
{
    return KOBGetSettingBool("general", "disable-undo", false);
}

void UndoStateBuffer::Touch(const UndoItemRef& ref)
{
    if (ref.IsRouteItem(m_world))
        m_routeTouched = true;
    if (ref.IsSessionItem(m_world))
        m_sessionTouched = true;
}

void UndoStateBuffer::TakeHandle(const UndoItemRef& ref)
{
    WorldItemHandle* handle = ref.AcquireHandle(m_world);
    if (!handle)
        return;
    if (m_invalid)
        WorldItemHandle::Drop(handle);
    else
        m_handles.push_back(handle);
}

bool UndoStateBuffer::StreamsFailed() const
{
    return m_modifyStates.HasFailed() || m_deleteStates.HasFailed() || m_deferredModifyStates.HasFailed() ||
           m_deferredDeleteStates.HasFailed();
}

void UndoStateBuffer::Place(const Placed& where, const UndoItemRef& ref)
{
    if (ref.deferred) {
        where.list->Append(ref);
        ref.WriteState(m_world, *where.deferred);
    } else {
        where.list->InsertBefore(*where.ordinaryCount, ref);
        ++*where.ordinaryCount;
        ref.WriteState(m_world, *where.ordinary);
    }
}

void UndoStateBuffer::RecordCreate(const UndoItemRef& ref)
{
    Touch(ref);
    if (m_invalid || UndoDisabled())
        return;
    m_created.Append(ref);
    TakeHandle(ref);
}

void UndoStateBuffer::RecordDeleteRelated(const UndoItemRef& ref)
{
    UndoItemRefList related;
    ref.CollectRelated(m_world, related);
    const Placed where{&m_deleted, &m_deletedOrdinary, &m_deleteStates, &m_deferredDeleteStates};
    for (size_t i = 0; i < related.Size() && !m_invalid; ++i) {
        const UndoItemRef& r = related[i];
        const size_t at = m_deleted.Find(r);
        if (at != UndoItemRefList::kNotFound) {
            if (!r.context)
                m_deleted[at].context = 0;
            continue;
        }
        Place(where, r);
        // A state that was not written whole could not be restored.
        if (StreamsFailed()) {
            Invalidate();
            return;
        }
        TakeHandle(r);
    }
}

void UndoStateBuffer::RecordDelete(const UndoItemRef& ref)
{
    Touch(ref);
    if (m_invalid || UndoDisabled())
        return;
    // Made and deleted within one step: no trace.
    const size_t made = m_created.Find(ref);
    if (made != UndoItemRefList::kNotFound) {
        m_created.Erase(made);
        return;
    }
    RecordDeleteRelated(ref);
}

void UndoStateBuffer::RecordModifyRelated(const UndoItemRef& ref, bool checked)
{
    UndoItemRefList related;
    ref.CollectRelated(m_world, related);
    const Placed where{&m_modified, &m_modifiedOrdinary, &m_modifyStates, &m_deferredModifyStates};
    for (size_t i = 0; i < related.Size() && !m_invalid; ++i) {
        const UndoItemRef& r = related[i];
        const size_t at = m_modified.Find(r);
        if (r.HasHandle(m_world) && at != UndoItemRefList::kNotFound) {
            if (!r.context)
                m_modified[at].context = 0;
            continue;
        }
        Place(where, r);
        if (checked && StreamsFailed()) {
            Invalidate();
            return;
        }
        TakeHandle(r);
    }
}

void UndoStateBuffer::RecordModify(const UndoItemRef& ref)
{
    Touch(ref);
    if (m_invalid || UndoDisabled())
        return;
    if (m_modified.Size() > kMaxModified) {
        Invalidate();
        return;
    }
    // Only the first state before the step counts.
    if (ref.HasHandle(m_world)) {
        const size_t at = m_modified.Find(ref);
        if (at != UndoItemRefList::kNotFound) {
            if (!ref.context)
                m_modified[at].context = 0;
            return;
        }
    }
    RecordModifyRelated(ref, true);
}

void UndoStateBuffer::RecordInverse(const UndoItemRefList& deleted, const UndoItemRefList& modified,
                                    const UndoItemRefList& created)
{
    if (UndoDisabled()) {
        for (const UndoItemRefList* list : {&deleted, &modified, &created})
            for (size_t i = 0; i < list->Size(); ++i)
                if (!(*list)[i].context)
                    Touch((*list)[i]);
        return;
    }
    for (size_t i = 0; i < modified.Size(); ++i) {
        const UndoItemRef& m = modified[i];
        if (m.context)
            continue;
        if (m.HasHandle(m_world)) {
            const size_t at = m_modified.Find(m);
            if (at != UndoItemRefList::kNotFound) {
                m_modified[at].context = 0;
                continue;
            }
        }
        RecordModifyRelated(m, false);
        Touch(m);
    }
    for (size_t i = 0; i < created.Size(); ++i) {
        const UndoItemRef& c = created[i];
        if (c.context)
            continue;
        RecordDeleteRelated(c);
        Touch(c);
    }
    for (size_t i = 0; i < deleted.Size(); ++i) {
        const UndoItemRef& d = deleted[i];
        if (d.context)
            continue;
        m_created.Append(d);
        TakeHandle(d);
        Touch(d);
    }
}

std::unique_ptr<UndoStateBuffer> UndoStateBuffer::Undo(WorldBox& box)
{
    WorldLogScope scope("UndoStateBuffer::Undo");
    box.InitEmpty();
    auto opposite = std::make_unique<UndoStateBuffer>(m_world);
    opposite->RecordInverse(m_deleted, m_modified, m_created);

    for (CXStreamDynamicBuffer* stream :
         {&m_modifyStates, &m_deleteStates, &m_deferredModifyStates, &m_deferredDeleteStates})
        stream->Seek(0, 0);
    for (size_t i = 0; i < m_deletedOrdinary && i < m_deleted.Size(); ++i) {
        m_deleted[i].ReadState(m_world, m_deleteStates, 0);
        m_deleted[i].ExtendBox(m_world, box);
    }
    for (size_t i = 0; i < m_modified.Size(); ++i)
        m_modified[i].ReadState(m_world, m_modified[i].deferred ? m_deferredModifyStates : m_modifyStates, 0);
    for (size_t i = 0; i < m_modified.Size(); ++i)
        m_modified[i].ExtendBox(m_world, box);
    // Deferred items come back after every ordinary one.
    for (size_t i = m_deletedOrdinary; i < m_deleted.Size(); ++i) {
        m_deleted[i].ReadState(m_world, m_deferredDeleteStates, 0);
        m_deleted[i].ExtendBox(m_world, box);
    }
    for (const UndoItemRefList* list : {&m_deleted, &m_modified})
        for (size_t i = 0; i < list->Size(); ++i)
            if (WorldListItem* item = (*list)[i].Resolve(m_world))
                item->CheckReferences();
    for (size_t i = m_created.Size(); i-- > 0;) {
        m_created[i].DeleteItem(m_world);
        m_created[i].ExtendBox(m_world, box);
    }
    for (WorldItemHandle* handle : m_handles)
        handle->Rebind();
    return opposite;
}

void UndoStateBuffer::Invalidate()
{
    if (m_invalid)
        return;
    m_invalid = true;
    for (CXStreamDynamicBuffer* stream :
         {&m_modifyStates, &m_deleteStates, &m_deferredModifyStates, &m_deferredDeleteStates})
        stream->Reset();
    for (WorldItemHandle* handle : m_handles)
        WorldItemHandle::Drop(handle);
    m_handles.clear();
    m_handles.shrink_to_fit();
}

uint64_t UndoStateBuffer::OrdinaryStateBytes()
{
    return m_modifyStates.GetSize() + m_deleteStates.GetSize();
}
