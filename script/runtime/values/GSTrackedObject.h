#pragma once

#include <cstdint>
#include <vector>

namespace GSRuntime {
class GSContext;
}

class GSObjectTracker;

// Everything a context's object tracker holds. The tracker calls the four
// teardown steps over all its objects, pass by pass, when the context goes.
class GSTrackedObject
{
public:
    GSTrackedObject() = default;
    GSTrackedObject(const GSTrackedObject&) = delete;
    GSTrackedObject& operator=(const GSTrackedObject&) = delete;
    // Untracks.
    virtual ~GSTrackedObject();

    virtual void Hold() {}
    virtual void ClearContents() {}
    virtual void DeleteOwner() {}
    virtual void Destroy() { trackingSlot = nullptr; }

    void* trackingSlot = nullptr;
};

// The objects of one script context, in blocks of 1023 two-word entries so
// that tracking and untracking are a free-list push and pop. Entry 0 of a
// block holds the tracker and the block's free-list head; an entry in use holds
// its object and its block, a free one the next free entry and null.
class GSObjectTracker
{
public:
    static constexpr uint32_t kEntriesPerBlock = 1023;

    explicit GSObjectTracker(GSRuntime::GSContext* context) : m_context(context) {}
    ~GSObjectTracker();
    GSObjectTracker(const GSObjectTracker&) = delete;
    GSObjectTracker& operator=(const GSObjectTracker&) = delete;

    void Track(GSTrackedObject* object);
    static void Untrack(GSTrackedObject* object);
    // The context of the tracker that holds the object, or null.
    static GSRuntime::GSContext* ContextOf(const GSTrackedObject* object);

    // Hold, ClearContents, DeleteOwner, Destroy over every tracked object,
    // each pass over all of them before the next begins.
    void DestroyAll();

    GSRuntime::GSContext* Context() const { return m_context; }
    bool ShuttingDown() const { return m_shuttingDown; }
    uint32_t TrackedCount() const;

private:
    struct Entry
    {
        void* first;
        void* second;
    };
    struct Block
    {
        Entry entries[kEntriesPerBlock];
    };
    Block* AddBlock();

    GSRuntime::GSContext* m_context;
    std::vector<Block*> m_blocks;
    Block* m_current = nullptr;
    bool m_shuttingDown = false;
};
