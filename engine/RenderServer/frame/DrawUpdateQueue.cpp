/*
 * Packs uniform-buffer updates into chained nodes on the writer's side and replays them on the
 * reader's side. AddRecord fills the open list, CommitFrame hands that list over under a frame
 * number, and ProcessQueue applies the lists that are due and recycles their nodes. A record is a
 * 24-byte header, padding to a 16-byte address, then the data. AddRecord, ApplyNode and DropNode
 * all step through this layout, so a change to it must be made in all three.
 */
#include "frame/DrawUpdateQueue.h"
#include "manager/ServerBinding.h"

#include "buffers/GLSLUniformBlock.h"
#include "buffers/RenderBufferManager.h"
#include "log/ZelLogChannel.h"

#include <atomic>
#include <cstring>

namespace E2 {

namespace {

// Finds the data by rounding the address after the header up to 16. A record at offset 0 has its
// data at 32; one at offset 52 has it at 80, since 76 rounds up to 80.
uint8_t* AlignedData(uint8_t* recordStart)
{
    const uintptr_t at = reinterpret_cast<uintptr_t>(recordStart) + DrawUpdateQueue::kHeaderBytes;
    return reinterpret_cast<uint8_t*>((at + 15) & ~uintptr_t(15));
}

} // namespace

DrawUpdateQueue::DrawUpdateQueue()
{
    ServerBinding::PublishFirst(ServerBinding::kUpdateQueue, this);
}

// Takes no lock, so neither thread may still be using the queue.
DrawUpdateQueue::~DrawUpdateQueue()
{
    ServerBinding::Withdraw(ServerBinding::kUpdateQueue, this);
    // Updates still pending are dropped, their targets let go.
    DropNode(m_openHead);
    for (Entry& e : m_pending)
        DropNode(e.head);
    // Pooled nodes hold no target references, as ApplyNode released them before the node was given
    // back.
    for (Node* n : m_pool)
        delete n;
}

DrawUpdateQueue* DrawUpdateQueue::GetGlobal()
{
    return static_cast<DrawUpdateQueue*>(ServerBinding::Published(ServerBinding::kUpdateQueue));
}

DrawUpdateQueue::Node* DrawUpdateQueue::TakeNode()
{
    Node* node = nullptr;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (!m_pool.empty()) {
            node = m_pool.front();
            m_pool.pop_front();
        }
    }
    if (!node)
        node = new Node;
    // A new node's members are uninitialised and a pooled one still has its old link, so both
    // fields are set here.
    node->cursor = node->space;
    node->next = nullptr;
    return node;
}

void DrawUpdateQueue::GiveBack(Node* node)
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_pool.size() < kPoolLimit) {
            m_pool.push_back(node);
            return;
        }
    }
    // Reached when the pool is full; the memory is freed outside the lock.
    delete node;
}

bool DrawUpdateQueue::AddRecord(const Header& header, const void* data)
{
    // A record must fit into one node: a larger one would run past it.
    if (header.length > kMaxDataBytes || !header.target || (header.length > 0 && !data)) {
        Zel::LogError("DrawUpdateQueue::AddRecord> refused a record of %u bytes", header.length);
        return false;
    }
    if (!m_openHead) {
        m_openHead = TakeNode();
        m_openCurrent = m_openHead;
    }
    const size_t room = size_t(m_openCurrent->space + kRecordSpace - m_openCurrent->cursor);
    // Header and padding take at most 24 + 15 = 39 bytes, so 40 covers the worst case. The largest
    // record, 20440 bytes, needs exactly the 20480 of an empty node, so a fresh node is certain to
    // fit it.
    if (size_t(header.length) + 40 > room) {
        if (room > 8) {
            const uint64_t closed = 1;
            std::memcpy(m_openCurrent->cursor, &closed, sizeof closed);
        }
        Node* next = TakeNode();
        m_openCurrent->next = next;
        m_openCurrent = next;
    }
    uint8_t* at = m_openCurrent->cursor;
    std::memset(at, 0, kHeaderBytes);
    // Fields are copied bytewise because a record can start at an unaligned address, right after
    // the previous record's data.
    std::memcpy(at, &header.kind, 4);
    std::memcpy(at + 4, &header.length, 4);
    std::memcpy(at + 8, &header.target, sizeof header.target);
    at[16] = header.usage;
    header.target->AddRef();
    if (header.length > 0) {
        uint8_t* bytes = AlignedData(at);
        std::memcpy(bytes, data, header.length);
        m_openCurrent->cursor = bytes + header.length;
    } else {
        m_openCurrent->cursor = at + kHeaderBytes;
    }
    return true;
}

// Ownership of the nodes passes to the reader here. The records were written without the lock, and
// taking it now is what makes them visible to the draw thread.
void DrawUpdateQueue::CommitFrame(int32_t frame)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_pending.push_back(Entry{frame, m_openHead});
    m_openHead = nullptr;
    m_openCurrent = nullptr;
}

bool DrawUpdateQueue::ProcessQueue(RenderContext* context, int32_t frame)
{
    for (;;) {
        Entry entry{};
        {
            std::lock_guard<std::mutex> hold(m_lock);
            // The unsigned difference keeps the order when frame numbers wrap: an entry for
            // -2147483648 against frame 2147483647 differs by 1 and counts as later. The scan
            // stops at the first later entry, so frames must be committed in ascending order.
            if (m_pending.empty() || int32_t(uint32_t(m_pending.front().frame) - uint32_t(frame)) > 0)
                return true;
            entry = m_pending.front();
            m_pending.pop_front();
        }
        for (Node* node = entry.head; node;) {
            // Read before GiveBack, which may delete the node or let the writer take it and reset
            // its link.
            Node* next = node->next;
            ApplyNode(context, node);
            GiveBack(node);
            node = next;
        }
    }
}

// Each record from the start of the node's space up to its cursor.
void DrawUpdateQueue::ApplyNode(RenderContext* context, Node* node)
{
    RenderBufferManager* buffers = RenderBufferManager::GetPublished();
    for (uint8_t* at = node->space; at < node->cursor;) {
        uint32_t kind = 0, length = 0;
        GLSLUniformBlock* target = nullptr;
        std::memcpy(&kind, at, 4);
        std::memcpy(&length, at + 4, 4);
        std::memcpy(&target, at + 8, sizeof target);
        const uint8_t usage = at[16];
        uint8_t* bytes = length > 0 ? AlignedData(at) : nullptr;
        if (kind == kKindUniformBuffer && buffers)
            buffers->CreateUniformData(context, usage, target, bytes, length, length, true, false);
        // Balances the AddRef of AddRecord, even when the update was skipped for want of a buffer
        // manager or for another kind.
        target->Release();
        at = bytes ? bytes + length : at + kHeaderBytes;
    }
    node->cursor = node->space;
}

// Lets go of every record's target in the list and frees its nodes.
void DrawUpdateQueue::DropNode(Node* node)
{
    while (node) {
        Node* next = node->next;
        for (uint8_t* at = node->space; at < node->cursor;) {
            uint32_t length = 0;
            GLSLUniformBlock* target = nullptr;
            std::memcpy(&length, at + 4, 4);
            std::memcpy(&target, at + 8, sizeof target);
            target->Release();
            at = length > 0 ? AlignedData(at) + length : at + kHeaderBytes;
        }
        delete node;
        node = next;
    }
}

size_t DrawUpdateQueue::GetPendingCount() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_pending.size();
}

size_t DrawUpdateQueue::GetPooledCount() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_pool.size();
}

// Walks the open list without the lock, so it belongs on the thread that records.
size_t DrawUpdateQueue::GetOpenNodeCount() const
{
    size_t count = 0;
    for (Node* n = m_openHead; n; n = n->next)
        ++count;
    return count;
}

} // namespace E2
