#pragma once

#include <cstdint>
#include <mutex>
#include <set>

class GSDelayedDeleteList;
namespace GSRuntime {
class GSGameObject;
}

// A game object's own request to be deleted a number of world updates from
// now, outside any script call that may still use it. A member of the object
// it deletes; its destructor takes it out of its list (on any thread).
class GSDelayedDelete
{
public:
    explicit GSDelayedDelete(GSRuntime::GSGameObject* target = nullptr) : target(target) {}
    virtual ~GSDelayedDelete();
    GSDelayedDelete(const GSDelayedDelete&) = delete;
    GSDelayedDelete& operator=(const GSDelayedDelete&) = delete;

    virtual void SetDeleteCount(int32_t count) { remaining = count; }
    // One pass: true when the count reached zero now and the target was
    // scheduled for deletion.
    virtual bool Release();
    virtual void OnDelayedDelete() {}

    GSRuntime::GSGameObject* target;
    int32_t remaining = 0;

private:
    friend class GSDelayedDeleteList;
    GSDelayedDeleteList* m_list = nullptr;
};

// The world's queue of delayed deletions, guarded by its mutex because
// entries leave it from their destructors on any thread.
class GSDelayedDeleteList
{
public:
    static constexpr int kMostPasses = 100;

    GSDelayedDeleteList() = default;
    ~GSDelayedDeleteList();
    GSDelayedDeleteList(const GSDelayedDeleteList&) = delete;
    GSDelayedDeleteList& operator=(const GSDelayedDeleteList&) = delete;

    // Sets the count, updates the target once with no elapsed time, queues it.
    void Add(GSDelayedDelete* entry, int32_t count);
    void ProcessOnce();
    // Passes until empty, at most kMostPasses.
    void ProcessAll();
    size_t GetCount();

private:
    friend class GSDelayedDelete;
    std::mutex m_lock;
    std::set<GSDelayedDelete*> m_entries;
};
