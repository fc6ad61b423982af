#pragma once

#include "memory/CXAutoReference.h"
#include "memory/DynamicReferenceCount.h"

#include <atomic>
#include <cstdint>
#include <map>

// A counted group of stitched-mesh changes that must become visible
// together. Its members are buffers with pending changes and completions not
// yet fired; batches merge into one group when a buffer's pending change
// joins a batch that holds another. A closed batch is ready once its group
// has had no members for one whole service pass of the world, and complete
// once a buffer's commit marked the group done.
//
// Lock order: one process-wide lock guards every group (merges join two).
class StitchWorldBatch : public DynamicReferenceCount
{
public:
    StitchWorldBatch();
    ~StitchWorldBatch() override;

    // count more of the member (a buffer's pending pieces, say).
    void AddMember(const void* member, int32_t count = 1);
    // The member leaves the group whatever its count.
    void RemoveMember(const void* member);
    bool HasMember(const void* member) const;
    size_t GetMemberCount() const;
    // This batch and the other become one group.
    void Merge(StitchWorldBatch* other);

    void Close();
    bool IsClosed() const;
    bool IsReady(uint32_t servicePass);
    void MarkComplete();
    bool IsComplete() const;
    bool IsOnlyHolder() const { return ReferenceCount() < 2; }

    // Processing passes of the owner that are using the batch.
    std::atomic<int32_t> busy{0};

private:
    struct Group : DynamicReferenceCount
    {
        CXAutoReference<Group> mergedInto;
        std::map<const void*, int32_t> members;
        bool complete = false;
        bool seenEmpty = false;
        uint32_t emptySincePass = 0;
    };
    // Under the lock: the group this batch's group was merged into last.
    Group* Root() const;

    CXAutoReference<Group> m_group;
    bool m_closed = false;
};
