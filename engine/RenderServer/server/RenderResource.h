#pragma once

#include "sync/ZelReferenceCount.h"

#include <cstdint>
#include <functional>

namespace Zel {
class String;
}

namespace E2 {

class DeleteQueue;

// Base of every server object a client handle names. The last release never
// deletes in place: the object first says whether it may go now (a buffer
// still loading may not), then waits in the published delete queue for the
// frames that may still draw it; only without a queue does it die at once.
// An object outliving the server it was made on (its queue retired) also
// dies at once: a later server's queue would free it on that server's
// threads, where its device names (a program's, say) are the new server's.
class RenderResource : public Zel::ReferenceCount
{
public:
    RenderResource();
    ~RenderResource() override = default;

    // A debug name; the base keeps none.
    virtual void SetName(const Zel::String& name, bool flag)
    {
        (void)name;
        (void)flag;
    }
    // The client gave its handle back (ReleaseServerObject); runs on the
    // queue thread before the client's reference is dropped.
    virtual void Unlink() {}
    // Hands the object to the delete queue; false when none is published.
    virtual bool QueueForDelete();
    // Called once the count is 0: false when pending work of the object's own
    // hands it to the delete queue later.
    virtual bool PrepareForDelete() { return true; }
    // The real destruction, once no frame can use the object (DeleteNow).
    virtual void FinalDestroy() { delete this; }
    void Destroy() override;

    // The word a request copies into its header for diagnostics.
    uint32_t GetWord() const { return m_word; }
    void SetWord(uint32_t word) { m_word = word; }

protected:
    // The queue the object would wait in: the published one, unless the
    // object's own server has ended since (then null).
    DeleteQueue* QueueOfOwnServer() const;

private:
    uint32_t m_word = 0;
    uint64_t m_queueGeneration = 0; // the queue published when the object was made; 0 none
};

// A resource of one graphics context (a vertex array object): it is freed by
// the thread that bound it, through that thread's delete lane.
class RenderResourceThreadSpecific : public RenderResource
{
public:
    struct OwnerContext;

    bool QueueForDelete() override;

    // Binds the object to the calling thread's lane and returns that lane
    // (null without a delete queue).
    void* BindToCurrentThread();
    bool IsOnOwnerThread() const;
    // Runs function on the owner's thread once the current frame has
    // completed; forgetOwner unbinds the object. False (function dropped
    // uncalled) without a delete queue.
    bool ScheduleOnOwnerThread(bool forgetOwner, std::function<void()> function);
    void* GetOwnerContext() const { return m_owner; }

private:
    void* m_owner = nullptr;
};

} // namespace E2
