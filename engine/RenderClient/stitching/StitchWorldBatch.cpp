#include "stitching/StitchWorldBatch.h"

#include <mutex>

namespace StitchWorldBatchLocal {

std::mutex& GroupLock()
{
    static std::mutex lock;
    return lock;
}

} // namespace StitchWorldBatchLocal

StitchWorldBatch::StitchWorldBatch() : m_group(CXAutoReference<Group>::Adopt(new Group())) {}

StitchWorldBatch::~StitchWorldBatch()
{
    std::lock_guard<std::mutex> hold(StitchWorldBatchLocal::GroupLock());
    m_group.Reset();
}

StitchWorldBatch::Group* StitchWorldBatch::Root() const
{
    Group* group = m_group.Get();
    while (group->mergedInto)
        group = group->mergedInto.Get();
    return group;
}

void StitchWorldBatch::AddMember(const void* member, int32_t count)
{
    std::lock_guard<std::mutex> hold(StitchWorldBatchLocal::GroupLock());
    Group* group = Root();
    group->members[member] += count;
    group->seenEmpty = false;
}

void StitchWorldBatch::RemoveMember(const void* member)
{
    std::lock_guard<std::mutex> hold(StitchWorldBatchLocal::GroupLock());
    Root()->members.erase(member);
}

bool StitchWorldBatch::HasMember(const void* member) const
{
    std::lock_guard<std::mutex> hold(StitchWorldBatchLocal::GroupLock());
    return Root()->members.count(member) != 0;
}

size_t StitchWorldBatch::GetMemberCount() const
{
    std::lock_guard<std::mutex> hold(StitchWorldBatchLocal::GroupLock());
    return Root()->members.size();
}

void StitchWorldBatch::Merge(StitchWorldBatch* other)
{
    if (!other || other == this)
        return;
    std::lock_guard<std::mutex> hold(StitchWorldBatchLocal::GroupLock());
    Group* mine = Root();
    Group* theirs = other->Root();
    if (mine == theirs)
        return;
    for (const auto& member : theirs->members)
        mine->members[member.first] += member.second;
    theirs->members.clear();
    mine->complete = mine->complete && theirs->complete;
    mine->seenEmpty = false;
    theirs->mergedInto = CXAutoReference<Group>::Share(mine);
}

void StitchWorldBatch::Close()
{
    std::lock_guard<std::mutex> hold(StitchWorldBatchLocal::GroupLock());
    m_closed = true;
}

bool StitchWorldBatch::IsClosed() const
{
    std::lock_guard<std::mutex> hold(StitchWorldBatchLocal::GroupLock());
    return m_closed;
}

bool StitchWorldBatch::IsReady(uint32_t servicePass)
{
    std::lock_guard<std::mutex> hold(StitchWorldBatchLocal::GroupLock());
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
    return servicePass != group->emptySincePass;
}

void StitchWorldBatch::MarkComplete()
{
    std::lock_guard<std::mutex> hold(StitchWorldBatchLocal::GroupLock());
    Root()->complete = true;
}

bool StitchWorldBatch::IsComplete() const
{
    std::lock_guard<std::mutex> hold(StitchWorldBatchLocal::GroupLock());
    return Root()->complete;
}
