/*
 * Sends a dying resource to the published delete queue or destroys it at once, depending on the
 * queue generation noted at construction. Thread-bound resources wait in the lane that
 * BindToCurrentThread stored.
 */
#include "server/RenderResource.h"

#include "deletion/DeleteQueue.h"

namespace E2 {

RenderResource::RenderResource()
{
    if (const DeleteQueue* queue = DeleteQueue::GetPublished())
        m_queueGeneration = queue->GetGeneration();
}

DeleteQueue* RenderResource::QueueOfOwnServer() const
{
    DeleteQueue* queue = DeleteQueue::GetPublished();
    // A differing generation alone doesn't bar the queue: an object made under 3 while 4 is
    // published still gets it until 3 is retired, then null.
    if (!queue || queue->GetGeneration() == m_queueGeneration || !DeleteQueue::IsRetired(m_queueGeneration))
        return queue;
    return nullptr;
}

bool RenderResource::QueueForDelete()
{
    DeleteQueue* queue = QueueOfOwnServer();
    if (!queue)
        return false;
    queue->QueueObject(this);
    return true;
}

void RenderResource::Destroy()
{
    if (!PrepareForDelete())
        return;
    // Virtual, so a thread-bound resource picks its own lane here. Once queued, the object must
    // not be touched again.
    if (QueueForDelete())
        return;
    FinalDestroy();
}

bool RenderResourceThreadSpecific::QueueForDelete()
{
    DeleteQueue* queue = QueueOfOwnServer();
    if (!queue)
        return false;
    queue->QueueObjectOnThread(static_cast<DeleteQueue::ThreadSlot*>(m_owner), this);
    return true;
}

void* RenderResourceThreadSpecific::BindToCurrentThread()
{
    DeleteQueue* queue = DeleteQueue::GetPublished();
    m_owner = queue ? queue->GetThreadSlot() : nullptr;
    return m_owner;
}

bool RenderResourceThreadSpecific::IsOnOwnerThread() const
{
    DeleteQueue* queue = DeleteQueue::GetPublished();
    return m_owner && queue && queue->GetThreadSlot() == m_owner;
}

bool RenderResourceThreadSpecific::ScheduleOnOwnerThread(bool forgetOwner, std::function<void()> function)
{
    DeleteQueue* queue = DeleteQueue::GetPublished();
    if (!queue)
        return false;
    // Queued before m_owner is cleared, since the lane is read from it.
    queue->QueueFunction(static_cast<DeleteQueue::ThreadSlot*>(m_owner), function);
    if (forgetOwner)
        m_owner = nullptr;
    return true;
}

} // namespace E2
