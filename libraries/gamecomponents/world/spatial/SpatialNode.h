#pragma once

#include "spatial/SpatialRect.h"
#include "text/CXString.h"

#include <cstddef>
#include <cstdint>

class SpatialContainer;
class SpatialManager;
struct SpatialEntry;
struct SpatialEntryList;

// The nodes of a world's spatial hierarchy: a tree of ground rectangles
// whose leaves are embedded in world objects (map objects, track stretches,
// ground areas, vehicles, cameras) and whose inner nodes the manager makes and
// deletes itself. Owners register their leaf with the world's SpatialManager;
// the manager's show and hide passes call back into the leaf.
//
// Everything here runs on the world's thread and takes no lock; only the
// "#SpatialContainer" heap the containers come from locks itself.
class SpatialNodeBase
{
public:
    // Flag bits.
    static constexpr uint8_t kBoundsValid = 1 << 0;
    static constexpr uint8_t kContainer = 1 << 2;
    static constexpr uint8_t kDestroying = 1 << 3;
    static constexpr uint8_t kBalanced = 1 << 4;
    static constexpr uint8_t kPendingInsert = 1 << 5;

    SpatialNodeBase(const SpatialNodeBase&) = delete;
    SpatialNodeBase& operator=(const SpatialNodeBase&) = delete;

    // Unlinks the leaf's entry from every list and frees its slot; nothing for
    // a container.
    virtual void ReleaseEntry() {}
    virtual ~SpatialNodeBase() = default;
    // Writes the node's own rectangle; the base leaves it as it is.
    virtual void ComputeBounds(SpatialRect& /*rect*/) {}
    // +1 when the node is queued for showing, -1 when it leaves the queue.
    virtual void OnShowQueued(int32_t /*delta*/) {}
    // The hide operation: empty for containers.
    virtual void Hide() {}

    // An owner whose rectangle changed (it moved or changed size) re-sorts its
    // node. Nothing when the node is not in the tree or the manager is frozen.
    void Reinsert();
    // Makes the rectangle valid and answers it.
    const SpatialRect& UpdateBounds();
    // Clears the bounds of this node and of each ancestor up to the first one
    // already invalid.
    void InvalidateBounds();

    bool IsContainer() const { return (m_flags & kContainer) != 0; }
    bool IsMobile() const { return m_mobile != 0; }
    // Owners that move continually set this before registering.
    void SetMobile(bool mobile) { m_mobile = mobile ? 1 : 0; }
    uint8_t GetVisibilityClass() const { return m_visibilityClass; }
    void SetVisibilityClass(uint8_t visibilityClass) { m_visibilityClass = visibilityClass; }
    float GetVisibilityValue() const { return m_value; }
    uint8_t GetFlags() const { return m_flags; }
    const SpatialRect& GetRect() const { return m_rect; }
    SpatialManager* GetManager() const { return m_manager; }
    SpatialContainer* GetParent() const { return m_parent; }
    SpatialNodeBase* GetNextSibling() const { return m_next; }
    SpatialNodeBase* GetPreviousSibling() const { return m_previous; }

    // The node has an entry in the shown list / in the shown list or queued.
    bool IsShown() const;
    bool IsShownOrQueued() const;

protected:
    explicit SpatialNodeBase(uint8_t flags) : m_flags(flags) {}

private:
    friend class SpatialContainer;
    friend class SpatialManager;
    friend class SpatialNode;

    SpatialManager* m_manager = nullptr;
    SpatialContainer* m_parent = nullptr;
    SpatialNodeBase* m_previous = nullptr;
    SpatialNodeBase* m_next = nullptr;
    SpatialRect m_rect;
    uint8_t m_flags = 0;
    uint8_t m_visibilityClass = 255;
    float m_value = 0.0f;
    uint8_t m_mobile = 0;
    // Leaves only.
    SpatialEntry* m_entry = nullptr;
};

// A leaf, embedded in a world object. Owners override the rectangle, the
// callbacks of showing and hiding, the show weight and the display name.
class SpatialNode : public SpatialNodeBase
{
public:
    // Results of PrepareShow.
    static constexpr int32_t kPrepareBusy = 0;
    static constexpr int32_t kPrepareNotReady = 1;
    static constexpr int32_t kPrepareReady = 2;

    SpatialNode() : SpatialNodeBase(kBalanced) {}
    // Drops the node from the tree, the pending set and its entry without any
    // callback; owners unregister or hide first where their objects need it.
    ~SpatialNode() override;

    void ReleaseEntry() override;
    // When registered: value 0, the shown byte cleared, OnHide, out of the
    // queue and the shown list; a mobile leaf keeps its entry (it carries the
    // mobile-list link).
    void Hide() override;
    // 2 ready (Show follows), 0 busy (asked again at once), anything else not
    // ready (asked again at the next pass).
    virtual int32_t PrepareShow() { return kPrepareReady; }
    virtual void Show() {}
    virtual void OnHide() {}
    // Weight of the node's show priority (priority = weight x visibility).
    virtual float GetShowWeight() { return 1.0f; }
    virtual CXString GetSpatialName();

    SpatialEntry* GetEntry() const { return m_entry; }
};

// An inner node: a rectangle over its children, which are kept with the
// containers first. Allocated from the "#SpatialContainer" heap.
class SpatialContainer : public SpatialNodeBase
{
public:
    SpatialContainer() : SpatialNodeBase(kContainer | kBalanced) {}
    // Sets the destroying bit, zeroes the value and leaves the parent with
    // collapse (so emptied ancestors go too; the root never does).
    ~SpatialContainer() override;

    void ComputeBounds(SpatialRect& rect) override { rect = SpatialRect{}; }

    static void* operator new(std::size_t size);
    static void operator delete(void* block);

    uint32_t GetCount() const { return m_count; }
    SpatialNodeBase* GetFirstChild() const { return m_firstChild; }

protected:
    friend class SpatialNodeBase;
    friend class SpatialManager;
    friend class SpatialNode;

    void AddChild(SpatialNodeBase& node);
    void RemoveChild(SpatialNodeBase& node, bool collapse);
    void MoveChildrenTo(SpatialContainer& target);
    void InsertDescending(SpatialNodeBase& node);
    void Balance();
    void Split();
    bool MergeBestPair();
    void HideSubtree();
    // Takes a child out of the list without collapse: count or mobile list,
    // links, manager and parent.
    void Unlink(SpatialNodeBase& node);
    bool IsBalanced() const { return (m_flags & kBalanced) != 0; }

    SpatialNodeBase* m_firstChild = nullptr;
    uint32_t m_count = 0;
};
