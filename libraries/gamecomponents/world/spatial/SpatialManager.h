#pragma once

#include "spatial/SpatialNode.h"
#include "spatial/SpatialVisibility.h"
#include "time/CXTimingScope.h"

#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

// One link of an entry in one of the manager's lists; pushed at the front and
// unlinked in constant time.
struct SpatialEntryLink
{
    SpatialEntryLink* previous = nullptr;
    SpatialEntryLink* next = nullptr;
    SpatialEntryList* list = nullptr;
    SpatialEntry* entry = nullptr;
};

struct SpatialEntryList
{
    SpatialEntryLink* front = nullptr;
    SpatialEntryLink* back = nullptr;

    void PushFront(SpatialEntryLink& link);
    // Nothing unless the link is in this list.
    void Unlink(SpatialEntryLink& link);
    bool Holds(const SpatialEntryLink& link) const { return link.list == this; }
};

struct SpatialEntryPage;

// The manager's record of a leaf that was ever queued or shown; it lives in a
// page slot of the manager.
struct SpatialEntry
{
    SpatialManager* manager = nullptr;
    SpatialNode* node = nullptr;
    SpatialEntryLink hideLink;
    SpatialEntryLink shownLink;
    SpatialEntryLink mobileLink;
    float priority = 0.0f;
    float weight = 1.0f;
    uint8_t shown = 0;  // the show call was made and the hide call not yet
    uint8_t queued = 0; // waiting in the show queue
    SpatialEntryPage* page = nullptr;
    uint32_t slot = 0;
};

// 1024 entries with a state per slot: 0 free, 1 in use, 2 queued for showing.
// The show queue is the set of slots in state 2.
struct SpatialEntryPage
{
    static constexpr uint32_t kSlots = 1024;
    enum : uint32_t { kFree = 0, kInUse = 1, kQueued = 2 };

    SpatialEntryPage* previous = nullptr;
    SpatialEntryPage* next = nullptr;
    uint64_t used = 0;
    std::array<uint32_t, kSlots> state{};
    std::array<SpatialEntry, kSlots> entries{};
};

// What the spatial manager asks of its world. The defaults are those of a
// world that is attached to a view and not loading, with the process clocks.
class SpatialManagerHost
{
public:
    virtual ~SpatialManagerHost() = default;
    // Metres; the reach of containers and of visibility class 0.
    virtual float GetDrawDistance() = 0;
    // The user's "scenery_detail" (clamped to 0..3 by the manager).
    virtual int32_t GetSceneryDetail() { return 1; }
    // The world's loading screen is up (the show pass gets 1000 ms, not 40).
    virtual bool IsLoading() { return false; }
    // The world's scene is attached to a view (culling and showing run only then).
    virtual bool IsAttachedToView() { return true; }
    // The developer switch that suspends all loading.
    virtual bool IsLoadingSuspended() { return false; }
    // The millisecond clock of the show deadline (wraps).
    virtual uint32_t GetMilliseconds();
    // Seconds of the process clock; the cull is repeated after 1 s.
    virtual double GetSeconds();
};

// The root of a world's spatial hierarchy. Leaves register and are inserted
// by the next structure update (ApplyPendingChanges); the frame update
// (Update) processes the hide list, culls the tree against the view when the
// viewer entered another grid unit or after 1 s, and shows queued leaves, the
// most important first, within a time budget: 40 ms a frame in play, 1000 ms
// while loading, but always at least pending / 1000 leaves. At most 512 leaves
// are hidden a frame. Rebalancing brings containers over 10 children down by
// splitting and merging.
//
// Lock order: none; the world's thread owns the tree, pages and lists. The
// container heap locks itself.
class SpatialManager : public SpatialContainer
{
public:
    static constexpr uint32_t kHidesPerFrame = 512;
    static constexpr uint32_t kShowCandidates = 512;
    // A node that answers busy this many times in a row is left for the next pass.
    static constexpr uint32_t kBusyRetryCap = 64;

    // The host must outlive the manager; owner is the world (it names the
    // timing scopes).
    SpatialManager(SpatialManagerHost& host, const void* owner);
    // Nodes still registered are let go (no callbacks) so that none keeps a
    // link into the freed pages.
    ~SpatialManager() override;

    void Register(SpatialNodeBase& node);
    void Unregister(SpatialNodeBase& node);

    // Mobile leaves re-sorted, pending insertions made, the tree balanced.
    virtual void ApplyPendingChanges();
    void Update(const SpatialCullView& view);

    void AddShowTime(float seconds) { m_extraShowTime += seconds; }
    // The next Update culls the tree again whatever the viewer did (an owner
    // whose leaves became ready to show, such as a loaded ground section).
    void RequestCull() { ForceCull(); }
    uint32_t GetPendingShowCount() const { return m_pendingShowCount; }
    uint32_t GetPendingGroundShowCount() const { return m_pendingGroundShowCount; }

    // Set by the world when its teardown begins.
    void SetFrozen(bool frozen) { m_frozen = frozen ? 1 : 0; }
    bool IsFrozen() const { return m_frozen != 0; }

    // The show pass with a budget in seconds (0: the frame's default).
    void ProcessShowList(float budget);
    void ProcessHideList();

    // Inspection.
    size_t GetPendingInsertCount() const { return m_pending.size(); }
    size_t GetPageCount() const;
    size_t CountShown() const;
    size_t CountHidePending() const;
    size_t CountMobile() const;
    const SpatialCullView& GetStoredView() const { return m_view; }
    // The world that owns the manager.
    const void* GetOwner() const { return m_owner; }

private:
    friend class SpatialNodeBase;
    friend class SpatialNode;
    friend class SpatialContainer;

    SpatialEntry& EnsureEntry(SpatialNode& node);
    void FreeEntry(SpatialEntry& entry);
    void SetSlotState(SpatialEntry& entry, uint32_t state);
    void UnlinkPage(SpatialEntryPage* page);

    void Cull(SpatialContainer& container);
    void HideNode(SpatialNode& node);
    void RequestShow(SpatialNode& node);
    void QueueShow(SpatialNode& node);
    void ClearQueued(SpatialNode& node);
    SpatialReach ReachOf(const SpatialNodeBase& node);
    void ForceCull();
    // Lets one node go without callbacks (teardown of the manager).
    void Abandon(SpatialNodeBase& node);

    SpatialManagerHost& m_host;
    const void* m_owner = nullptr;
    SpatialEntryPage* m_firstPage = nullptr;
    SpatialEntryPage* m_lastPage = nullptr;
    SpatialEntryPage* m_currentPage = nullptr;
    SpatialEntryList m_shown;
    SpatialEntryList m_mobile;
    SpatialEntryList m_hide;
    std::set<SpatialNodeBase*> m_pending;
    uint32_t m_pendingShowCount = 0;
    uint32_t m_pendingGroundShowCount = 0;
    float m_extraShowTime = 0.0f;
    SpatialCullView m_view;
    double m_lastCull;
    uint8_t m_frozen = 0;
    // Pages emptied during a show pass are deleted after it, so that the
    // candidates it holds never point into freed memory.
    uint32_t m_showPassDepth = 0;
    std::vector<SpatialEntryPage*> m_deadPages;
    CXTimingScope m_showScope;
    CXTimingScope m_hideScope;
    // The draw distance and detail level of the last cull.
    float m_drawDistance = 0.0f;
    int32_t m_sceneryDetail = 1;
};
