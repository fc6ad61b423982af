#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>

namespace E2 {

class GLSLUniformBlock;
class RenderContext;

// Carries uniform-buffer updates from the cull thread to the draw thread.
// While a view is culled, material proxies whose data changed record the new
// bytes; the cull stage commits what was recorded under the frame number;
// the draw stage applies every committed update of its frame and of earlier
// frames before it draws each view. Buffers are written only on the draw
// thread, with the draw thread's context.
//
// Records are packed into large nodes, so a frame's updates need few
// allocations; emptied nodes go back to a pool of at most three.
//
// Threads: one writer (the cull thread) records and commits; the open list is
// its own and takes no lock. The draw thread is the only reader. The lock
// guards only the pending entries and the pool and is never held while
// records are applied; it is a leaf lock.
class DrawUpdateQueue
{
public:
    static constexpr uint32_t kKindUniformBuffer = 1;
    // Material proxies' buffer usage code.
    static constexpr uint8_t kUsageMaterial = 3;
    static constexpr size_t kRecordSpace = 20480;
    static constexpr size_t kHeaderBytes = 24;
    // A record's data must leave room for its header and alignment.
    static constexpr uint32_t kMaxDataBytes = uint32_t(kRecordSpace - 40);
    static constexpr size_t kPoolLimit = 3;

    struct Header
    {
        uint32_t kind = kKindUniformBuffer;
        uint32_t length = 0;
        GLSLUniformBlock* target = nullptr;
        uint8_t usage = kUsageMaterial;
    };

    // The first queue made is the process's; destroying it clears that.
    DrawUpdateQueue();
    virtual ~DrawUpdateQueue();
    DrawUpdateQueue(const DrawUpdateQueue&) = delete;
    DrawUpdateQueue& operator=(const DrawUpdateQueue&) = delete;

    static DrawUpdateQueue* GetGlobal();

    // Writer. Appends one record to the open list; the target is held until
    // the record is applied or dropped. False (nothing recorded) for data
    // over kMaxDataBytes, a missing target or missing bytes.
    bool AddRecord(const Header& header, const void* data);
    // Writer. Moves the open list, even when empty, to the back of the
    // pending entries under this frame.
    void CommitFrame(int32_t frame);
    // Reader. Applies the pending entries up to this frame, in order, through
    // the published buffer manager. Entries of later frames stay queued.
    bool ProcessQueue(RenderContext* context, int32_t frame);

    // What tests look at.
    size_t GetPendingCount() const;
    size_t GetPooledCount() const;
    // Nodes of the open list (0 before the first record since the commit).
    size_t GetOpenNodeCount() const;

private:
    struct Node
    {
        uint8_t* cursor;
        Node* next;
        alignas(16) uint8_t space[kRecordSpace];
    };
    struct Entry
    {
        int32_t frame;
        Node* head;
    };

    Node* TakeNode();
    void GiveBack(Node* node);
    static void ApplyNode(RenderContext* context, Node* node);
    static void DropNode(Node* node);

    Node* m_openHead = nullptr;
    Node* m_openCurrent = nullptr;
    mutable std::mutex m_lock;
    std::deque<Entry> m_pending;
    std::deque<Node*> m_pool;
};

} // namespace E2
