/*
 * Counts members in a group that several batches can come to share. Merge chains one group to
 * another through mergedInto, and members, completion and readiness are then read at the end of
 * the chain, while being closed stays with each batch. Readiness is polled: one call notes that
 * the group is empty and a call in another pass confirms it. A single process-wide lock covers all
 * groups, since chains cross batches.
 */
#include "stitched/StitchedMeshBatch.h"

#include <mutex>

namespace StitchedMeshBatchLocal {

std::mutex& GroupLock()
{
    static std::mutex lock;
    return lock;
}

} // namespace StitchedMeshBatchLocal

StitchedMeshBatch::StitchedMeshBatch() : m_group(CXAutoReference<Group>::Adopt(new Group())) {}

StitchedMeshBatch::~StitchedMeshBatch()
{
    std::lock_guard<std::mutex> hold(StitchedMeshBatchLocal::GroupLock());
    // Reset under the lock, since dropping the last reference to a merged group also drops its
    // reference on the group it points to, which other batches may share.
    m_group.Reset();
}

StitchedMeshBatch::Group* StitchedMeshBatch::Root() const
{
    Group* group = m_group.Get();
    // The chain cannot loop, because Merge links only two different roots. The caller holds the
    // lock.
    while (group->mergedInto)
        group = group->mergedInto.Get();
    return group;
}

void StitchedMeshBatch::AddMember(const void* member, int32_t count)
{
    std::lock_guard<std::mutex> hold(StitchedMeshBatchLocal::GroupLock());
    Group* group = Root();
    group->members[member] += count;
    group->seenEmpty = false;
}

void StitchedMeshBatch::RemoveMember(const void* member)
{
    std::lock_guard<std::mutex> hold(StitchedMeshBatchLocal::GroupLock());
    // Erases the entry whatever its count: a member added with 2 and then 3 stands at 5 and is
    // gone after one call.
    Root()->members.erase(member);
}

bool StitchedMeshBatch::HasMember(const void* member) const
{
    std::lock_guard<std::mutex> hold(StitchedMeshBatchLocal::GroupLock());
    return Root()->members.count(member) != 0;
}

size_t StitchedMeshBatch::GetMemberCount() const
{
    std::lock_guard<std::mutex> hold(StitchedMeshBatchLocal::GroupLock());
    return Root()->members.size();
}

void StitchedMeshBatch::Merge(StitchedMeshBatch* other)
{
    if (!other || other == this)
        return;
    std::lock_guard<std::mutex> hold(StitchedMeshBatchLocal::GroupLock());
    Group* mine = Root();
    Group* theirs = other->Root();
    if (mine == theirs)
        return;
    for (const auto& member : theirs->members)
        mine->members[member.first] += member.second;
    // The counts now live in mine alone; the emptied group remains as a link, so batches still
    // pointing at it reach mine through Root.
    theirs->members.clear();
    mine->complete = mine->complete && theirs->complete;
    // The merge may have brought members in, so an earlier sighting of emptiness no longer counts.
    mine->seenEmpty = false;
    theirs->mergedInto = CXAutoReference<Group>::Share(mine);
}

void StitchedMeshBatch::Close()
{
    std::lock_guard<std::mutex> hold(StitchedMeshBatchLocal::GroupLock());
    m_closed = true;
}

bool StitchedMeshBatch::IsClosed() const
{
    std::lock_guard<std::mutex> hold(StitchedMeshBatchLocal::GroupLock());
    return m_closed;
}

bool StitchedMeshBatch::IsReady(uint32_t servicePass)
{
    std::lock_guard<std::mutex> hold(StitchedMeshBatchLocal::GroupLock());
    if (!m_closed)
        return false;
    Group* group = Root();
    if (!group->members.empty()) {
        group->seenEmpty = false;
        return false;
    }
    // Empty from this pass on: ready once a later pass has begun.
    if (!group->seenEmpty) {
        group->seenEmpty = true;
        group->emptySincePass = servicePass;
        return false;
    }
    // First found empty in pass 7, the group answers false for the rest of pass 7 and true when
    // asked in pass 8, unless a member was added in between.
    return servicePass != group->emptySincePass;
}

void StitchedMeshBatch::MarkComplete()
{
    std::lock_guard<std::mutex> hold(StitchedMeshBatchLocal::GroupLock());
    Root()->complete = true;
}

bool StitchedMeshBatch::IsComplete() const
{
    std::lock_guard<std::mutex> hold(StitchedMeshBatchLocal::GroupLock());
    return Root()->complete;
}
