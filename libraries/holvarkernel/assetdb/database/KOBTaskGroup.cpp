/*
 * Queues jobs under the group's own address, by which Wait finds them again.
 */
#include "database/KOBTaskGroup.h"

#include "workers/CXWorkerHost.h"

void KOBTaskGroup::Add(std::function<void()> job)
{
    CXWorkerHost::Get().QueueJob(this, std::move(job));
}

void KOBTaskGroup::Wait()
{
    if (CXWorkerHost::Exists())
        CXWorkerHost::Get().WaitForOwner(this);
}
