/*
 * Links groups into trees through m_parent and keeps the showing count and pass numbers at the
 * root. Holds stay in the group they were made on, and each merged group appears in its parent as
 * one hold of its own. The private helpers expect the lock to be held already; it is not
 * recursive, so the public methods call those helpers and not one another. IsReady and IsSettled
 * are polls that change state: one call notes the condition, and a call in a later pass confirms
 * it.
 */
#include "stitching/StitchWorldBatch.h"

#include <algorithm>
#include <mutex>

namespace StitchWorldBatchLocal {

std::mutex& GroupLock()
{
    static std::mutex lock;
    return lock;
}

} // namespace StitchWorldBatchLocal

using StitchWorldBatchLocal::GroupLock;

StitchWorldBatch::StitchWorldBatch() = default;

StitchWorldBatch::~StitchWorldBatch()
{
    StitchWorldBatch* parent = nullptr;
    {
        std::lock_guard<std::mutex> hold(GroupLock());
        parent = m_parent;
        // A group gone while open or holding would keep its root from ever being ready.
        if (parent && (m_open || !m_holds.empty()))
            parent->DropLocked(this);
        m_parent = nullptr;
    }
    // Done after the lock is given up: this may be the parent's last reference, and its destructor
    // takes the same lock.
    if (parent)
        parent->Release();
}

StitchWorldBatch* StitchWorldBatch::Root()
{
    StitchWorldBatch* group = this;
    while (group->m_parent)
        group = group->m_parent;
    return group;
}

const StitchWorldBatch* StitchWorldBatch::Root() const
{
    const StitchWorldBatch* group = this;
    while (group->m_parent)
        group = group->m_parent;
    return group;
}

bool StitchWorldBatch::PathOpen() const
{
    // Looks only from here up to the root. An open group on another branch is not seen here, but
    // it counts as a hold on its parent and so keeps the root's holds from being empty.
    for (const StitchWorldBatch* group = this; group; group = group->m_parent)
        if (group->m_open)
            return true;
    return false;
}

// The parent is told before the count rises, because the test needs m_holds still empty; the call
// climbs as far as groups had let go.
void StitchWorldBatch::HoldLocked(const void* object)
{
    // A closed merged group that held nothing was let go by its parent.
    if (m_parent && !m_open && m_holds.empty())
        m_parent->HoldLocked(this);
    m_holds[object] += 1;
}

void StitchWorldBatch::DropLocked(const void* object)
{
    const auto it = m_holds.find(object);
    if (it == m_holds.end())
        return;
    // An object held twice keeps its entry at 1 after one drop; the second drop erases it, and
    // only then can the parent be told.
    if (--it->second <= 0)
        m_holds.erase(it);
    if (m_parent && !m_open && m_holds.empty())
        m_parent->DropLocked(this);
}

void StitchWorldBatch::Hold(const void* object)
{
    std::lock_guard<std::mutex> hold(GroupLock());
    HoldLocked(object);
}

void StitchWorldBatch::Drop(const void* object)
{
    std::lock_guard<std::mutex> hold(GroupLock());
    DropLocked(object);
}

void StitchWorldBatch::Merge(StitchWorldBatch* other)
{
    if (!other)
        return;
    std::lock_guard<std::mutex> hold(GroupLock());
    StitchWorldBatch* mine = Root();
    StitchWorldBatch* theirs = other->Root();
    if (mine == theirs)
        return;
    // This reference is the one theirs->m_parent stands for; the destructor of theirs releases it.
    mine->AddRef();
    theirs->m_parent = mine;
    // The whole merged group becomes a single hold. If theirs is open with two objects, mine
    // counts 1 for it, dropped when both objects are gone and theirs is closed.
    if (theirs->m_open || !theirs->m_holds.empty())
        mine->HoldLocked(theirs);
    // Showings move as a number, since later AwaitShow and Shown calls go to the new root: 2 here
    // and 3 there give 5.
    mine->m_showing += theirs->m_showing;
    theirs->m_showing = 0;
    // Whatever was noted before the merge did not cover the other tree, so both waits start again.
    mine->m_readySeen = false;
    mine->m_settledSeen = false;
}

bool StitchWorldBatch::SameRoot(const StitchWorldBatch* a, const StitchWorldBatch* b)
{
    // Two nulls count as the same root; a null and a group do not.
    if (!a || !b)
        return a == b;
    std::lock_guard<std::mutex> hold(GroupLock());
    return a->Root() == b->Root();
}

void StitchWorldBatch::Close()
{
    std::lock_guard<std::mutex> hold(GroupLock());
    // A repeated Close stops here, so the parent is not told twice.
    if (!m_open)
        return;
    m_open = false;
    if (m_parent && m_holds.empty())
        m_parent->DropLocked(this);
}

bool StitchWorldBatch::IsClosed() const
{
    std::lock_guard<std::mutex> hold(GroupLock());
    return !m_open;
}

bool StitchWorldBatch::IsReady(uint32_t servicePass)
{
    std::lock_guard<std::mutex> hold(GroupLock());
    if (PathOpen())
        return false;
    StitchWorldBatch* root = Root();
    if (!root->m_holds.empty()) {
        root->m_readySeen = false;
        return false;
    }
    if (!root->m_readySeen) {
        root->m_readySeen = true;
        root->m_readyPass = servicePass;
        return false;
    }
    // First seen without holds in pass 5, the root is ready when asked in pass 6.
    return root->m_readyPass < servicePass;
}

void StitchWorldBatch::AwaitShow()
{
    std::lock_guard<std::mutex> hold(GroupLock());
    StitchWorldBatch* root = Root();
    ++root->m_showing;
    root->m_settledSeen = false;
}

void StitchWorldBatch::Shown(uint32_t servicePass)
{
    std::lock_guard<std::mutex> hold(GroupLock());
    StitchWorldBatch* root = Root();
    // Kept from going below 0, so an unmatched call cannot cancel a later AwaitShow.
    if (root->m_showing > 0)
        --root->m_showing;
    root->m_lastShownPass = std::max(root->m_lastShownPass, servicePass);
    // Zero means not completed, so pass 0 is stored as 1. Later calls leave the first value alone.
    if (root->m_completedPass == 0)
        root->m_completedPass = servicePass ? servicePass : 1;
}

void StitchWorldBatch::MarkCompleted(uint32_t servicePass)
{
    std::lock_guard<std::mutex> hold(GroupLock());
    StitchWorldBatch* root = Root();
    if (root->m_completedPass == 0)
        root->m_completedPass = servicePass ? servicePass : 1;
}

bool StitchWorldBatch::IsComplete() const
{
    std::lock_guard<std::mutex> hold(GroupLock());
    return Root()->m_completedPass != 0;
}

bool StitchWorldBatch::IsSettled(uint32_t servicePass)
{
    std::lock_guard<std::mutex> hold(GroupLock());
    if (PathOpen())
        return false;
    StitchWorldBatch* root = Root();
    if (!root->m_holds.empty() || root->m_showing > 0) {
        root->m_settledSeen = false;
        return false;
    }
    if (!root->m_settledSeen) {
        root->m_settledSeen = true;
        // Counts from the later of the two passes: asked with pass 4 after a showing in pass 6,
        // the group settles from pass 7, not 5.
        root->m_settledPass = std::max(servicePass, root->m_lastShownPass);
        return false;
    }
    return root->m_settledPass < servicePass;
}

bool StitchWorldBatch::HasWork() const
{
    std::lock_guard<std::mutex> hold(GroupLock());
    const StitchWorldBatch* root = Root();
    return !root->m_holds.empty() || root->m_showing > 0;
}

bool StitchWorldBatch::IsHeldBy(const void* object) const
{
    std::lock_guard<std::mutex> hold(GroupLock());
    // Checks this group's own entries, not those of the root or of merged groups.
    return m_holds.count(object) != 0;
}
