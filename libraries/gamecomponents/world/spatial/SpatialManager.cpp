/*
 * Keeps the leaves of a spatial tree shown or hidden according to the view. Registered nodes wait
 * in a pending set until the structure update inserts them and balances the tree. The frame update
 * first works off hides, then culls, which only marks leaves for showing or hiding, and last runs
 * the show pass, which makes the show calls. A leaf's state lives in an entry in a page slot, and
 * the lists are threaded through those entries, so an entry has to be off its lists before its
 * slot is freed. Callbacks may change that state in mid-pass, so it is tested again after them.
 */
#include "spatial/SpatialManager.h"

#include "time/CXClock.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace SpatialManagerLocal
{
// Minus infinity plus one second is still below any clock reading, so the age test in Update
// passes at once, both for a new manager and after ForceCull.
constexpr double kNeverCulled = -std::numeric_limits<double>::infinity();

CXString ScopeName(const char* format, const void* owner)
{
    char text[64];
    std::snprintf(text, sizeof text, format, owner);
    return CXString(text);
}

// Wrap-safe "now has reached the deadline" on the 32-bit millisecond clock.
bool Reached(uint32_t now, uint32_t deadline) { return int32_t(now - deadline) >= 0; }

// The negated test sends NaN, as well as zero and negative values, to 0. The cap keeps the cast in
// range and a single result within the half of the 32-bit clock that Reached can tell from the
// past. 0.5 s gives 500.
uint32_t Millis(float seconds)
{
    if (!(seconds > 0.0f))
        return 0;
    return uint32_t(std::min(double(seconds) * 1000.0, double(std::numeric_limits<int32_t>::max())));
}
} // namespace SpatialManagerLocal

// --- SpatialEntryList -------------------------------------------------------

void SpatialEntryList::PushFront(SpatialEntryLink& link)
{
    // A link belongs to at most one list, so pushing one that is already held, even by this list,
    // moves it to the front.
    if (link.list)
        link.list->Unlink(link);
    link.list = this;
    link.previous = nullptr;
    link.next = front;
    if (front)
        front->previous = &link;
    else
        back = &link;
    front = &link;
}

void SpatialEntryList::Unlink(SpatialEntryLink& link)
{
    if (link.list != this)
        return;
    if (link.previous)
        link.previous->next = link.next;
    else
        front = link.next;
    if (link.next)
        link.next->previous = link.previous;
    else
        back = link.previous;
    // Clearing list is what makes Holds false and a second Unlink harmless. As next is cleared
    // too, a loop that unlinks while walking must read its successor first.
    link.previous = nullptr;
    link.next = nullptr;
    link.list = nullptr;
}

// --- SpatialManagerHost -----------------------------------------------------

uint32_t SpatialManagerHost::GetMilliseconds() { return uint32_t(CXClock::MonotonicMillis()); }

double SpatialManagerHost::GetSeconds() { return double(CXClock::MonotonicNanos()) / 1e9; }

// --- SpatialManager ---------------------------------------------------------

SpatialManager::SpatialManager(SpatialManagerHost& host, const void* owner)
    : m_host(host), m_owner(owner), m_lastCull(SpatialManagerLocal::kNeverCulled),
      m_showScope(SpatialManagerLocal::ScopeName("ProcessShowList %p", owner)),
      m_hideScope(SpatialManagerLocal::ScopeName("ProcessHideList %p", owner))
{
    // The root is its own manager. AddChild refuses to work on a container without one and hands
    // this pointer down to each child it takes.
    SpatialNodeBase::m_manager = this;
}

SpatialManager::~SpatialManager()
{
    // Pending nodes are not in the tree, so Abandon would not reach them. With flag and manager
    // cleared, their own destructors no longer reach for this set.
    for (SpatialNodeBase* node : m_pending) {
        node->m_flags &= uint8_t(~kPendingInsert);
        node->m_manager = nullptr;
    }
    m_pending.clear();
    Abandon(*this);
    // Nodes may outlive the manager. Their entry pointers are cleared before the pages go, so that
    // a later ReleaseEntry on such a node finds nothing to free.
    for (SpatialEntryPage* page = m_firstPage; page;) {
        for (uint32_t slot = 0; slot < SpatialEntryPage::kSlots; ++slot) {
            if (page->state[slot] != SpatialEntryPage::kFree && page->entries[slot].node)
                page->entries[slot].node->m_entry = nullptr;
        }
        SpatialEntryPage* next = page->next;
        delete page;
        page = next;
    }
    for (SpatialEntryPage* page : m_deadPages)
        delete page;
    m_firstPage = m_lastPage = m_currentPage = nullptr;
    SpatialNodeBase::m_manager = nullptr;
}

// Works depth first: a child container is emptied before it is deleted, and as its parent pointer
// is already null its destructor does not call back into the tree. Leaves are only detached, not
// deleted.
void SpatialManager::Abandon(SpatialNodeBase& node)
{
    if (!node.IsContainer())
        return;
    auto& container = static_cast<SpatialContainer&>(node);
    while (SpatialNodeBase* child = container.m_firstChild) {
        Abandon(*child);
        container.m_firstChild = child->m_next;
        child->m_previous = child->m_next = nullptr;
        child->m_parent = nullptr;
        child->m_manager = nullptr;
        if (child->IsContainer()) {
            child->m_flags |= kDestroying;
            delete static_cast<SpatialContainer*>(child);
        }
    }
    container.m_count = 0;
}

void SpatialManager::Register(SpatialNodeBase& node)
{
    // A pending node already carries its manager, so a second registration is dropped here.
    if (&node == this || node.m_manager || m_frozen)
        return;
    node.m_manager = this;
    if (!(node.m_flags & kPendingInsert)) {
        m_pending.insert(&node);
        node.m_flags |= kPendingInsert;
    }
}

void SpatialManager::Unregister(SpatialNodeBase& node)
{
    if (&node == this || node.m_manager != this)
        return;
    // Must come while the manager pointer is still set, since Hide returns at once without it.
    // Both the pending branch and RemoveChild clear that pointer.
    node.Hide();
    if (node.m_flags & kPendingInsert) {
        m_pending.erase(&node);
        node.m_flags &= uint8_t(~kPendingInsert);
        node.m_manager = nullptr;
    }
    if (node.m_parent)
        node.m_parent->RemoveChild(node, true);
    if (node.IsMobile() && node.m_entry)
        m_mobile.Unlink(node.m_entry->mobileLink);
}

void SpatialManager::ApplyPendingChanges()
{
    if (!m_frozen) {
        // The mobile leaves are copied first because RemoveChild takes each one off the list being
        // walked. This is skipped when frozen, as Register would then refuse the leaves and they
        // would stay out of the tree.
        std::vector<SpatialNode*> mobile;
        for (SpatialEntryLink* link = m_mobile.front; link; link = link->next)
            mobile.push_back(link->entry->node);
        for (SpatialNode* node : mobile) {
            if (!node->m_parent)
                continue;
            // Removal clears the manager, without which Register would ignore the leaf. It can
            // also delete a parent left empty, so the parent is not used afterwards.
            node->m_parent->RemoveChild(*node, true);
            node->InvalidateBounds();
            Register(*node);
        }
    }
    while (!m_pending.empty()) {
        SpatialNodeBase* node = *m_pending.begin();
        m_pending.erase(m_pending.begin());
        node->m_flags &= uint8_t(~kPendingInsert);
        if (!node->m_parent) {
            // AddChild takes only nodes without a manager. The pointer set by Register is
            // therefore cleared here, and AddChild sets it again.
            node->m_manager = nullptr;
            InsertDescending(*node);
        }
    }
    Balance();
}

void SpatialManager::ForceCull() { m_lastCull = SpatialManagerLocal::kNeverCulled; }

SpatialReach SpatialManager::ReachOf(const SpatialNodeBase& node)
{
    return ComputeSpatialReach(node.IsContainer(), node.m_visibilityClass, m_drawDistance, m_sceneryDetail);
}

void SpatialManager::Update(const SpatialCullView& view)
{
    if (m_host.IsLoadingSuspended())
        return;
    // Hides are worked off even when no view is attached. With a view, they run before the cull,
    // so leaves marked by this frame's cull wait for a later call.
    ProcessHideList();
    if (!m_host.IsAttachedToView())
        return;
    const double now = m_host.GetSeconds();
    // The comparison is with the view of the last cull, not of the last frame. After a cull at
    // 12.0 s, a viewer who stays in the same grid unit gets the next one at 13.0 s, and until then
    // m_view keeps the older view.
    if (view.gridX != m_view.gridX || view.gridY != m_view.gridY || m_lastCull + 1.0 <= now) {
        m_view = view;
        m_lastCull = now;
        // ReachOf reads these two cached values, so they have to be fetched before the walk. The
        // whole cull then uses one draw distance and one detail level.
        m_drawDistance = m_host.GetDrawDistance();
        m_sceneryDetail = m_host.GetSceneryDetail();
        Cull(*this);
    }
    ProcessShowList(0.0f);
}

void SpatialManager::Cull(SpatialContainer& container)
{
    for (SpatialNodeBase* child = container.m_firstChild; child; child = child->m_next) {
        const SpatialReach reach = ReachOf(*child);
        float t = 0.0f;
        if (reach.metres > 0.0f)
            t = ComputeVisibilityFactor(m_view, child->UpdateBounds(), reach.metres, reach.behindTest);
        if (child->IsContainer()) {
            auto& inner = static_cast<SpatialContainer&>(*child);
            // A container's m_value above 0 records that the last cull went inside it. When it
            // drops out of reach its subtree is hidden once, and later culls skip it because the
            // value is then 0.
            if (t > 0.0f) {
                inner.m_value = t;
                Cull(inner);
            } else if (inner.m_value > 0.0f) {
                inner.HideSubtree();
            }
            continue;
        }
        auto& leaf = static_cast<SpatialNode&>(*child);
        SpatialEntry* entry = leaf.m_entry;
        if (t > 0.0f) {
            // Small changes are ignored: 0.500 to 0.5005 keeps the old priority. A hidden leaf has
            // the value 0, so it too needs more than 0.001 to be requested.
            if (std::fabs(t - leaf.m_value) <= 0.001f)
                continue;
            if (!entry || (!entry->shownLink.list && !entry->queued)) {
                leaf.m_value = t;
                RequestShow(leaf);
            } else if (entry->queued) {
                // A leaf that is still waiting keeps its slot and only gets a new priority, for
                // example weight 2 at factor 0.5 gives 1.0. A leaf already on the shown list
                // matches neither branch and is left as it is.
                leaf.m_value = t;
                entry->weight = leaf.GetShowWeight();
                entry->priority = entry->weight * t;
            }
        } else if (leaf.IsShownOrQueued()) {
            HideNode(leaf);
        }
    }
}

// Only marks the leaf: the OnHide callback comes later, from ProcessHideList. The tree is not
// changed, so Cull and HideSubtree can call this while walking the children. A leaf that was
// queued but not yet shown also goes onto the hide list.
void SpatialManager::HideNode(SpatialNode& node)
{
    node.m_value = 0.0f;
    SpatialEntry* entry = node.m_entry;
    if (!entry)
        return;
    if (entry->queued)
        ClearQueued(node);
    m_shown.Unlink(entry->shownLink);
    if (!m_hide.Holds(entry->hideLink))
        m_hide.PushFront(entry->hideLink);
}

void SpatialManager::RequestShow(SpatialNode& node)
{
    SpatialEntry& entry = EnsureEntry(node);
    // Cancels a hide not yet carried out. Such a leaf still has entry.shown set, so the show pass
    // puts it back on the shown list without a second PrepareShow or Show.
    m_hide.Unlink(entry.hideLink);
    QueueShow(node);
}

// Uses the node's m_value, so the caller sets that first. The queued flag and the slot state say
// the same thing and change together here and in ClearQueued, which also balances the +1 with a
// -1.
void SpatialManager::QueueShow(SpatialNode& node)
{
    SpatialEntry& entry = EnsureEntry(node);
    entry.weight = node.GetShowWeight();
    entry.priority = entry.weight * node.m_value;
    node.OnShowQueued(+1);
    entry.queued = 1;
    SetSlotState(entry, SpatialEntryPage::kQueued);
}

void SpatialManager::ClearQueued(SpatialNode& node)
{
    SpatialEntry* entry = node.m_entry;
    if (!entry)
        return;
    entry->queued = 0;
    SetSlotState(*entry, SpatialEntryPage::kInUse);
    entry->weight = 1.0f;
    node.OnShowQueued(-1);
}

void SpatialManager::ProcessHideList()
{
    m_hideScope.Begin();
    for (uint32_t count = 0; count < kHidesPerFrame && m_hide.front; ++count) {
        SpatialEntryLink* link = m_hide.front;
        // Taken off before the call, so the loop advances whatever the callback does. Hide can
        // free the entry and even its page, so the link is not touched afterwards.
        m_hide.Unlink(*link);
        link->entry->node->Hide();
    }
    m_hideScope.End();
}

void SpatialManager::ProcessShowList(float budget)
{
    using SpatialManagerLocal::Reached;
    m_showScope.Begin();
    // Show and PrepareShow may release entries. While the depth is above 0, emptied pages are
    // kept, so the candidate pointers stay readable and a freed slot shows as kFree.
    ++m_showPassDepth;
    uint32_t now = m_host.GetMilliseconds();
    uint32_t deadline = now + (budget > 0.0f ? SpatialManagerLocal::Millis(budget) : (m_host.IsLoading() ? 1000u : 40u));
    // The extra time is spent once. At 5000 ms in play, with no budget and 0.5 s extra, the
    // deadline is 5000 + 40 + 500 = 5540.
    if (m_extraShowTime > 0.0f) {
        deadline += SpatialManagerLocal::Millis(m_extraShowTime);
        m_extraShowTime = 0.0f;
    }
    uint32_t done = 0;
    std::vector<SpatialEntry*> candidates;
    candidates.reserve(kShowCandidates);
    for (;;) {
        // A pass: count the queue and keep its 512 highest priorities, in page
        // order among equals.
        uint32_t pending = 0;
        uint32_t ground = 0;
        candidates.clear();
        for (SpatialEntryPage* page = m_firstPage; page; page = page->next) {
            for (uint32_t slot = 0; slot < SpatialEntryPage::kSlots; ++slot) {
                if (page->state[slot] != SpatialEntryPage::kQueued)
                    continue;
                SpatialEntry* entry = &page->entries[slot];
                ++pending;
                if (entry->node->m_visibilityClass == 0)
                    ++ground;
                // Finds the first candidate of strictly lower priority, so equals keep page order.
                // With 5, 3, 3 held, a new 4 goes to index 1 and a new 3 to the end.
                auto at = std::upper_bound(candidates.begin(), candidates.end(), entry->priority,
                                           [](float priority, const SpatialEntry* held) { return priority > held->priority; });
                if (candidates.size() < kShowCandidates) {
                    candidates.insert(at, entry);
                } else if (entry->priority > candidates.back()->priority) {
                    // The position is kept as an index because pop_back can invalidate the
                    // iterator when it points at the last element.
                    const auto index = at - candidates.begin();
                    candidates.pop_back();
                    candidates.insert(candidates.begin() + index, entry);
                }
            }
        }
        m_pendingShowCount = pending;
        m_pendingGroundShowCount = ground;

        bool progressed = false;
        bool stopped = false;
        uint32_t busyInARow = 0;
        for (size_t i = 0; i < candidates.size();) {
            // With 2500 pending, two leaves are handled even past the deadline. Below 1000 the
            // quotient is 0 and the clock alone decides.
            if (done >= pending / 1000 && Reached(now, deadline)) {
                stopped = true;
                break;
            }
            SpatialEntry* entry = candidates[i];
            SpatialNode* node = entry->node;
            // An earlier callback may have shown, hidden or let go of this one.
            if (entry->page->state[entry->slot] != SpatialEntryPage::kQueued || !node || node->m_entry != entry) {
                ++i;
                busyInARow = 0;
                continue;
            }
            int32_t result = SpatialNode::kPrepareReady;
            if (!entry->shown) {
                result = node->PrepareShow();
                // PrepareShow may have hidden or released the node. The slot state is tested
                // first, so a node whose slot was freed is not read.
                if (entry->page->state[entry->slot] != SpatialEntryPage::kQueued || node->m_entry != entry) {
                    ++i;
                    busyInARow = 0;
                    now = m_host.GetMilliseconds();
                    continue;
                }
            }
            if (result == SpatialNode::kPrepareReady) {
                // The entry is moved from queued to shown before Show runs, so the callback sees
                // the final state and may itself hide the node.
                ClearQueued(*node);
                if (!m_shown.Holds(entry->shownLink))
                    m_shown.PushFront(entry->shownLink);
                if (!entry->shown) {
                    entry->shown = 1;
                    node->Show();
                }
                ++done;
                progressed = true;
                ++i;
                busyInARow = 0;
            } else if (result == SpatialNode::kPrepareBusy) {
                // Asked again at once, but not for ever: a node that stays
                // busy would otherwise hold the world's thread while done is
                // below its minimum.
                progressed = true;
                if (++busyInARow >= kBusyRetryCap) {
                    ++i;
                    busyInARow = 0;
                }
            } else {
                // Any other result leaves the leaf queued without counting as progress. A pass
                // that meets nothing else ends the loop, and the leaf is tried again in a later
                // call.
                ++i;
                busyInARow = 0;
            }
            now = m_host.GetMilliseconds();
        }
        if (stopped || !progressed || Reached(now, deadline))
            break;
    }
    if (--m_showPassDepth == 0) {
        for (SpatialEntryPage* page : m_deadPages)
            delete page;
        m_deadPages.clear();
    }
    m_showScope.End();
}

// --- entry pages ------------------------------------------------------------

SpatialEntry& SpatialManager::EnsureEntry(SpatialNode& node)
{
    if (node.m_entry && node.m_entry->manager == this)
        return *node.m_entry;
    // An entry from another manager lives in that manager's pages and lists, so it is given back
    // there before a slot is taken here.
    if (node.m_entry)
        node.ReleaseEntry();
    auto firstFree = [](SpatialEntryPage& page) -> int64_t {
        if (page.used >= SpatialEntryPage::kSlots)
            return -1;
        for (uint32_t slot = 0; slot < SpatialEntryPage::kSlots; ++slot) {
            if (page.state[slot] == SpatialEntryPage::kFree)
                return slot;
        }
        page.used = SpatialEntryPage::kSlots;
        return -1;
    };
    // Slots are looked for in the current page, then in page order, and only then is a page
    // allocated. Pages do not move, which the node and link pointers into them rely on.
    SpatialEntryPage* page = m_currentPage;
    int64_t slot = page ? firstFree(*page) : -1;
    if (slot < 0) {
        for (page = m_firstPage; page; page = page->next) {
            slot = firstFree(*page);
            if (slot >= 0)
                break;
        }
        if (!page) {
            page = new SpatialEntryPage;
            page->previous = m_lastPage;
            if (m_lastPage)
                m_lastPage->next = page;
            else
                m_firstPage = page;
            m_lastPage = page;
            slot = 0;
        }
        m_currentPage = page;
    }
    page->state[size_t(slot)] = SpatialEntryPage::kInUse;
    ++page->used;
    SpatialEntry& entry = page->entries[size_t(slot)];
    // Clears whatever the slot's last user left. The back pointers of the three links must be set
    // after it, as the lists reach the entry through them.
    entry = SpatialEntry{};
    entry.manager = this;
    entry.node = &node;
    entry.page = page;
    entry.slot = uint32_t(slot);
    entry.hideLink.entry = entry.shownLink.entry = entry.mobileLink.entry = &entry;
    node.m_entry = &entry;
    return entry;
}

void SpatialManager::SetSlotState(SpatialEntry& entry, uint32_t state) { entry.page->state[entry.slot] = state; }

void SpatialManager::FreeEntry(SpatialEntry& entry)
{
    SpatialEntryPage* page = entry.page;
    page->state[entry.slot] = SpatialEntryPage::kFree;
    entry.node = nullptr;
    entry.queued = 0;
    entry.shown = 0;
    if (page->used > 0)
        --page->used;
    if (page->used > 0) {
        // The page with at least as many free slots becomes current: one with 10 used replaces one
        // with 900 used, which keeps the search in EnsureEntry short.
        if (!m_currentPage || SpatialEntryPage::kSlots - page->used >= SpatialEntryPage::kSlots - m_currentPage->used)
            m_currentPage = page;
        return;
    }
    // Unlinked even when deletion is put off, so EnsureEntry cannot hand out slots of a page that
    // is about to go.
    UnlinkPage(page);
    if (m_showPassDepth > 0)
        m_deadPages.push_back(page);
    else
        delete page;
}

void SpatialManager::UnlinkPage(SpatialEntryPage* page)
{
    if (page->previous)
        page->previous->next = page->next;
    else
        m_firstPage = page->next;
    if (page->next)
        page->next->previous = page->previous;
    else
        m_lastPage = page->previous;
    page->previous = page->next = nullptr;
    if (m_currentPage == page)
        m_currentPage = nullptr;
}

size_t SpatialManager::GetPageCount() const
{
    size_t count = 0;
    for (SpatialEntryPage* page = m_firstPage; page; page = page->next)
        ++count;
    return count;
}

namespace SpatialManagerLocal
{
size_t LengthOf(const SpatialEntryList& list)
{
    size_t count = 0;
    for (SpatialEntryLink* link = list.front; link; link = link->next)
        ++count;
    return count;
}
} // namespace SpatialManagerLocal

// A leaf waiting to be hidden has already left this list, although its OnHide is still to come.
size_t SpatialManager::CountShown() const { return SpatialManagerLocal::LengthOf(m_shown); }
size_t SpatialManager::CountHidePending() const { return SpatialManagerLocal::LengthOf(m_hide); }
size_t SpatialManager::CountMobile() const { return SpatialManagerLocal::LengthOf(m_mobile); }
