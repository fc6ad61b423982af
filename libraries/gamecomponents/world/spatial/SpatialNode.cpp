/*
 * Implements the tree the manager culls: leaves with a show state, and containers whose bounds
 * enclose their non-mobile children. Bounds are computed on demand and invalidated upwards. Nodes
 * enter by descending into the first container that holds them, and balancing later splits, merges
 * and flattens containers. Containers stand before leaves in each child list, and m_count leaves
 * mobile leaves out; Unlink and AddChild keep both rules, so changes to a list should go through
 * them. RemoveChild can delete containers that become empty, including the one it is called on.
 */
#include "spatial/SpatialNode.h"

#include "memory/PackedHeap.h"
#include "spatial/SpatialManager.h"

#include <algorithm>
#include <cstdint>

namespace SpatialNodeLocal
{
PackedHeap& ContainerHeap()
{
    static PackedHeap heap("#SpatialContainer");
    return heap;
}

struct Centre
{
    int64_t x;
    int64_t y;
};

// The sum is made in 64 bits, so two large coordinates do not overflow. The division rounds
// towards zero: edges -5 and 2 give -1.
Centre CentreOf(const SpatialRect& rect)
{
    return {(int64_t(rect.minX) + rect.maxX) / 2, (int64_t(rect.minY) + rect.maxY) / 2};
}
} // namespace SpatialNodeLocal

// --- SpatialNodeBase --------------------------------------------------------

bool SpatialNodeBase::IsShown() const { return m_entry && m_entry->shownLink.list; }

// A leaf that waits only in the hide list counts as neither, so the cull does not hide it twice
// and may request it again.
bool SpatialNodeBase::IsShownOrQueued() const { return m_entry && (m_entry->shownLink.list || m_entry->queued); }

const SpatialRect& SpatialNodeBase::UpdateBounds()
{
    if (m_flags & kBoundsValid)
        return m_rect;
    if (IsContainer()) {
        SpatialRect rect;
        for (SpatialNodeBase* child = static_cast<SpatialContainer*>(this)->m_firstChild; child; child = child->m_next) {
            // Mobile leaves are left out, so their movement does not invalidate the bounds of the
            // containers above them. A container's bounds may therefore not cover its mobile
            // children.
            if (!child->IsMobile())
                rect = SpatialRect::Join(rect, child->UpdateBounds());
        }
        m_rect = rect;
    } else {
        ComputeBounds(m_rect);
    }
    m_flags |= kBoundsValid;
    return m_rect;
}

void SpatialNodeBase::InvalidateBounds()
{
    m_flags &= uint8_t(~kBoundsValid);
    // Stops at the first ancestor already invalid. A container becomes valid only after its
    // non-mobile children, so those above it were cleared when it was.
    for (SpatialNodeBase* up = m_parent; up && (up->m_flags & kBoundsValid); up = up->m_parent)
        up->m_flags &= uint8_t(~kBoundsValid);
}

void SpatialNodeBase::Reinsert()
{
    // Kept in a local because RemoveChild clears m_manager, and Register accepts the node only
    // once that is null.
    SpatialManager* manager = m_manager;
    if (!m_parent || !manager || manager->IsFrozen())
        return;
    // A shown leaf that changes place makes the next Update cull at once instead of up to a second
    // later.
    if (!IsMobile() && !IsContainer() && m_entry && m_entry->shownLink.list)
        manager->ForceCull();
    m_parent->RemoveChild(*this, true);
    InvalidateBounds();
    manager->Register(*this);
}

// --- SpatialNode ------------------------------------------------------------

SpatialNode::~SpatialNode()
{
    m_flags |= kDestroying;
    m_value = 0.0f;
    // Read before RemoveChild clears it, as the pending set still has to be reached through it.
    // That set holds plain pointers and must not keep one to a destroyed node.
    SpatialManager* manager = m_manager;
    if (m_parent)
        m_parent->RemoveChild(*this, true);
    if ((m_flags & kPendingInsert) && manager) {
        manager->m_pending.erase(this);
        m_flags &= uint8_t(~kPendingInsert);
    }
    m_manager = nullptr;
    SpatialNode::ReleaseEntry();
}

void SpatialNode::ReleaseEntry()
{
    SpatialEntry* entry = m_entry;
    if (!entry)
        return;
    // Each link knows its own list, so the entry can be taken off all three without asking the
    // manager.
    for (SpatialEntryLink* link : {&entry->hideLink, &entry->shownLink, &entry->mobileLink}) {
        if (link->list)
            link->list->Unlink(*link);
    }
    // The node lets go first because FreeEntry may delete the page the entry lies in. The manager
    // is taken from the entry, as m_manager may already be null, for instance in the destructor.
    m_entry = nullptr;
    entry->manager->FreeEntry(*entry);
}

void SpatialNode::Hide()
{
    SpatialManager* manager = m_manager;
    if (!manager)
        return;
    m_value = 0.0f;
    if (m_entry)
        m_entry->shown = 0;
    // Runs with the value and the shown flag already cleared, but with the entry still attached.
    // Everything after it has to allow for a node that was released or moved to another manager.
    OnHide();
    // The callback may have let the node go.
    if (!m_entry || m_manager != manager)
        return;
    if (m_entry->queued)
        manager->ClearQueued(*this);
    if (m_entry->shownLink.list)
        m_entry->shownLink.list->Unlink(m_entry->shownLink);
    // A mobile leaf keeps its entry, since the link that holds it in the manager's mobile list is
    // part of it.
    if (!IsMobile())
        ReleaseEntry();
}

CXString SpatialNode::GetSpatialName()
{
    static const CXString unknown("<unknown spatial node>");
    return unknown;
}

// --- SpatialContainer -------------------------------------------------------

void* SpatialContainer::operator new(std::size_t size) { return SpatialNodeLocal::ContainerHeap().Alloc(size); }

void SpatialContainer::operator delete(void* block) { SpatialNodeLocal::ContainerHeap().Free(block); }

SpatialContainer::~SpatialContainer()
{
    m_flags |= kDestroying;
    m_value = 0.0f;
    // The parent may become empty through this and delete itself in turn. As kDestroying is set,
    // the parent does not try to hide this subtree.
    if (m_parent)
        m_parent->RemoveChild(*this, true);
    // Every deleting path empties the container first; anything left is let
    // go rather than left pointing at freed memory.
    while (m_firstChild)
        Unlink(*m_firstChild);
}

// Detaches the node without hiding it, deleting anything or touching bounds. The entry stays with
// it, so a leaf moved between containers during balancing remains shown. Clearing all four
// pointers is what lets AddChild accept the node again.
void SpatialContainer::Unlink(SpatialNodeBase& node)
{
    if (node.m_parent != this)
        return;
    if (node.IsMobile()) {
        if (node.m_entry && node.m_entry->mobileLink.list)
            node.m_entry->mobileLink.list->Unlink(node.m_entry->mobileLink);
    } else if (m_count > 0) {
        --m_count;
    }
    if (node.m_previous)
        node.m_previous->m_next = node.m_next;
    else
        m_firstChild = node.m_next;
    if (node.m_next)
        node.m_next->m_previous = node.m_previous;
    node.m_previous = nullptr;
    node.m_next = nullptr;
    node.m_manager = nullptr;
    node.m_parent = nullptr;
}

void SpatialContainer::AddChild(SpatialNodeBase& node)
{
    // Refusal is silent. A new container must itself have been added to the tree before it can
    // take children, because until then it has no manager.
    if (&node == this || node.m_manager || node.m_parent || node.m_previous || node.m_next || !m_manager)
        return;
    if (node.IsMobile() && node.IsContainer())
        return;
    // Valid bounds stay valid when the newcomer fits inside: a leaf spanning 20 to 30 changes
    // nothing in a container spanning 0 to 100. Otherwise they are cleared up to the root.
    if (!node.IsMobile() && (m_flags & kBoundsValid)) {
        node.UpdateBounds();
        UpdateBounds();
        if (!m_rect.Holds(node.m_rect))
            InvalidateBounds();
    }
    node.m_manager = m_manager;
    node.m_parent = this;
    // Containers first: a container goes to the front, a leaf behind the
    // leading run of containers.
    if (node.IsContainer() || !m_firstChild || !m_firstChild->IsContainer()) {
        node.m_next = m_firstChild;
        if (m_firstChild)
            m_firstChild->m_previous = &node;
        m_firstChild = &node;
    } else {
        SpatialNodeBase* last = m_firstChild;
        while (last->m_next && last->m_next->IsContainer())
            last = last->m_next;
        node.m_previous = last;
        node.m_next = last->m_next;
        if (last->m_next)
            last->m_next->m_previous = &node;
        last->m_next = &node;
    }
    if (!node.IsMobile()) {
        ++m_count;
        // Cleared all the way up because Balance returns at a container marked balanced and would
        // not get down to this one.
        for (SpatialNodeBase* up = this; up; up = up->m_parent)
            up->m_flags &= uint8_t(~kBalanced);
    } else {
        // The mobile list is threaded through entries, so a mobile leaf needs one even when it has
        // never been shown.
        SpatialEntry& entry = m_manager->EnsureEntry(static_cast<SpatialNode&>(node));
        m_manager->m_mobile.PushFront(entry.mobileLink);
    }
}

void SpatialContainer::RemoveChild(SpatialNodeBase& node, bool collapse)
{
    if (node.m_parent != this)
        return;
    const bool mobile = node.IsMobile();
    // Done before Unlink, because HideSubtree needs the manager pointer that Unlink clears.
    if (collapse && node.IsContainer() && !(node.m_flags & kDestroying) && m_value > 0.0f)
        static_cast<SpatialContainer&>(node).HideSubtree();
    Unlink(node);
    if (!collapse || (m_flags & kDestroying))
        return;
    if (m_parent && !m_firstChild) {
        // The destructor removes this container from its parent, which may be emptied in the same
        // way. With root, A, B and one leaf in a chain, removing the leaf deletes B and then A.
        // Callers must not use the container afterwards; the root has no parent and stays.
        delete this;
        return;
    }
    if (!mobile)
        InvalidateBounds();
}

// Uses Unlink and not RemoveChild, so the emptied container survives and the caller disposes of
// it. The target must have a manager, or AddChild would refuse the children already unlinked.
void SpatialContainer::MoveChildrenTo(SpatialContainer& target)
{
    while (SpatialNodeBase* child = m_firstChild) {
        Unlink(*child);
        target.AddChild(*child);
    }
}

void SpatialContainer::InsertDescending(SpatialNodeBase& node)
{
    const SpatialRect& rect = node.UpdateBounds();
    SpatialContainer* current = this;
    for (;;) {
        SpatialContainer* inner = nullptr;
        // The loop can end at the first leaf because containers come first. The first container
        // that holds the rectangle is taken, not the smallest, and there is no way back up.
        for (SpatialNodeBase* child = current->m_firstChild; child && child->IsContainer(); child = child->m_next) {
            if (child->UpdateBounds().Holds(rect)) {
                inner = static_cast<SpatialContainer*>(child);
                break;
            }
        }
        if (!inner)
            break;
        current = inner;
    }
    current->AddChild(node);
}

void SpatialContainer::Balance()
{
    if (IsBalanced())
        return;
    if (m_count > 10)
        Split();
    // Joining two counted children lowers m_count by one, so 8 children take three such merges to
    // reach 5. A mobile leaf moved into a container leaves the count alone but shortens the child
    // list, so the loop still ends.
    while (m_count > 5) {
        if (!MergeBestPair())
            break;
    }
    for (SpatialNodeBase* child = m_firstChild; child && child->IsContainer(); child = child->m_next)
        static_cast<SpatialContainer*>(child)->Balance();
    // Flatten containers of one child or none.
    for (bool again = true; again;) {
        again = false;
        for (SpatialNodeBase* child = m_firstChild; child && child->IsContainer(); child = child->m_next) {
            auto* inner = static_cast<SpatialContainer*>(child);
            // Comes after the recursion, which can itself leave containers this small. The scan
            // restarts because the child list has changed.
            if (inner->m_count <= 1) {
                inner->MoveChildrenTo(*this);
                // Unlinked first, so that the destructor finds no parent and cannot start a
                // collapse of this container.
                Unlink(*inner);
                delete inner;
                again = true;
                break;
            }
        }
    }
    m_flags |= kBalanced;
    if (m_count == 1 && m_firstChild && m_firstChild->IsContainer()) {
        auto* inner = static_cast<SpatialContainer*>(m_firstChild);
        inner->MoveChildrenTo(*this);
        Unlink(*inner);
        delete inner;
    }
}

void SpatialContainer::Split()
{
    using SpatialNodeLocal::CentreOf;
    bool any = false;
    int64_t minCx = 0, maxCx = 0, minCy = 0, maxCy = 0;
    for (SpatialNodeBase* child = m_firstChild; child; child = child->m_next) {
        if (child->IsMobile())
            continue;
        const auto centre = CentreOf(child->UpdateBounds());
        if (!any) {
            minCx = maxCx = centre.x;
            minCy = maxCy = centre.y;
            any = true;
        } else {
            minCx = std::min(minCx, centre.x);
            maxCx = std::max(maxCx, centre.x);
            minCy = std::min(minCy, centre.y);
            maxCy = std::max(maxCy, centre.y);
        }
    }
    if (!any)
        return;
    const int64_t spreadX = maxCx - minCx;
    const int64_t spreadY = maxCy - minCy;
    const bool alongX = spreadX >= spreadY;
    // Cuts the wider spread of centres in half, x winning a tie. Centres from 0 to 100 give 50:
    // those up to 50 go to the first half, the rest to the second.
    const int64_t mid = alongX ? minCx + spreadX / 2 : minCy + spreadY / 2;
    // True only when all centres coincide, in which case no cut can separate them.
    if (mid + 1 > (alongX ? maxCx : maxCy))
        return;
    const int64_t firstMaxX = alongX ? mid : maxCx;
    const int64_t firstMaxY = alongX ? maxCy : mid;

    auto* first = new SpatialContainer;
    auto* second = new SpatialContainer;
    AddChild(*first);
    AddChild(*second);
    SpatialNodeBase* child = m_firstChild;
    while (child) {
        // Read before Unlink clears it. Mobile leaves are moved as well, although they had no say
        // in where the cut lies.
        SpatialNodeBase* next = child->m_next;
        if (child != first && child != second) {
            const auto centre = CentreOf(child->UpdateBounds());
            Unlink(*child);
            const bool inFirst = minCx <= centre.x && centre.x <= firstMaxX && minCy <= centre.y && centre.y <= firstMaxY;
            (inFirst ? first : second)->AddChild(*child);
        }
        child = next;
    }
    if (first->m_count == 0 || second->m_count == 0) {
        first->MoveChildrenTo(*this);
        second->MoveChildrenTo(*this);
        Unlink(*first);
        Unlink(*second);
        delete first;
        delete second;
    }
}

bool SpatialContainer::MergeBestPair()
{
    const SpatialRect& own = UpdateBounds();
    if (own.empty || own.Area() == 0)
        return false;
    constexpr uint32_t kPairLimit = 401;
    uint32_t pairs = 0;
    bool found = false;
    int64_t bestCost = 0;
    SpatialNodeBase* bestP = nullptr;
    SpatialNodeBase* bestS = nullptr;
    for (SpatialNodeBase* p = m_firstChild; p && p->m_next && !(found && bestCost < 1); p = p->m_next) {
        if (p->IsMobile())
            continue;
        const SpatialRect& pRect = p->UpdateBounds();
        // A joined rectangle is at least as large as either part, so this child cannot beat the
        // best cost.
        if (found && int64_t(pRect.Area()) > bestCost)
            continue;
        for (SpatialNodeBase* s = p->m_next; s; s = s->m_next) {
            if (s->IsMobile() && !p->IsContainer())
                continue;
            // Bounds the quadratic search: 28 leaves make 378 pairs and 29 make 406. Past the
            // limit nothing is merged, even if a pair was found, and Balance stops merging here.
            if (++pairs > kPairLimit)
                return false;
            // The extra 1 per leaf breaks ties in favour of containers. A joined area of 100 costs
            // 102 for two leaves, 101 for a container and a leaf, and 100 for two containers.
            const int64_t cost = int64_t(SpatialRect::Join(pRect, s->UpdateBounds()).Area()) +
                                 (p->IsContainer() ? 0 : 1) + (s->IsContainer() ? 0 : 1);
            if (!found || cost < bestCost) {
                found = true;
                bestCost = cost;
                bestP = p;
                bestS = s;
                if (cost < 1)
                    break;
            }
        }
    }
    if (!found)
        return false;
    if (bestP->IsContainer() && bestS->IsContainer()) {
        auto* from = static_cast<SpatialContainer*>(bestP);
        from->MoveChildrenTo(*static_cast<SpatialContainer*>(bestS));
        Unlink(*from);
        delete from;
    } else if (bestP->IsContainer() || bestS->IsContainer()) {
        SpatialNodeBase* leaf = bestP->IsContainer() ? bestS : bestP;
        auto* into = static_cast<SpatialContainer*>(bestP->IsContainer() ? bestP : bestS);
        RemoveChild(*leaf, true);
        into->InsertDescending(*leaf);
    } else {
        auto* joint = new SpatialContainer;
        // The new container joins the tree first, as it needs a manager before it can take the two
        // leaves.
        AddChild(*joint);
        Unlink(*bestP);
        Unlink(*bestS);
        joint->AddChild(*bestP);
        joint->AddChild(*bestS);
    }
    return true;
}

void SpatialContainer::HideSubtree()
{
    m_value = 0.0f;
    SpatialManager* manager = m_manager;
    for (SpatialNodeBase* child = m_firstChild; child; child = child->m_next) {
        if (child->IsContainer()) {
            // A child container with the value 0 was not entered by the last cull or is already
            // hidden, so the descent skips it.
            if (child->m_value > 0.0f)
                static_cast<SpatialContainer*>(child)->HideSubtree();
        } else if (manager && child->IsShownOrQueued()) {
            manager->HideNode(static_cast<SpatialNode&>(*child));
        }
    }
}
