/*
 * Keeps a chained hash table from interned names to shared uniform blocks, next to base versions
 * of the device calls that make and bind nothing. RegisterSharedBlock fills the table;
 * BindSharedBlock and UpdateSharedBlock pick the block by the context's index and pass it to
 * BindUniformBlock, which ends in the back end's BindUniformBlockFallback. Updates reach the
 * device through CreateUniformData or the block's own UpdateInPlace. The table code takes no lock,
 * so registering and resetting must not overlap with lookups.
 */
#include "buffers/RenderBufferManager.h"
#include "manager/ServerBinding.h"

#include "buffers/GLSLUniformBlock.h"
#include "log/ZelLogChannel.h"
#include "manager/RenderContext.h"

#include <atomic>

namespace E2 {

namespace {
// Entries per bucket before the registry grows.
constexpr size_t kMaxLoad = 1;
} // namespace

RenderBufferManager::RenderBufferManager() : m_buckets(kFirstBuckets, nullptr) {}

RenderBufferManager::~RenderBufferManager()
{
    // Withdrawn before the entries are freed, so the manager is not still published while its
    // table is being torn down.
    ServerBinding::Withdraw(ServerBinding::kBufferManager, this);
    FreeEntries();
}

RenderBufferManager* RenderBufferManager::GetPublished()
{
    return static_cast<RenderBufferManager*>(ServerBinding::Published(ServerBinding::kBufferManager));
}

void RenderBufferManager::Publish(RenderBufferManager* manager)
{
    ServerBinding::Publish(ServerBinding::kBufferManager, manager);
}

RenderStaticBuffer* RenderBufferManager::CreateVertexBuffer(RenderContext*, uint32_t, uint32_t, bool, uint8_t,
                                                            const uint8_t*, bool)
{
    return nullptr;
}

RenderStaticBuffer* RenderBufferManager::CreateIndexBuffer(RenderContext*, uint32_t, bool, uint8_t, const uint8_t*,
                                                           bool)
{
    return nullptr;
}

bool RenderBufferManager::CreateUniformData(RenderContext*, int32_t, GLSLUniformBlock*, const void*, uint32_t,
                                            uint32_t, bool, bool)
{
    return false;
}

void* RenderBufferManager::MapTransientBuffer(RenderContext*, int32_t, uint32_t* size, int32_t* index)
{
    // Both outputs are set even though nothing is mapped, so a caller that reads them after the
    // null result finds zero bytes and row index -1.
    if (size)
        *size = 0;
    if (index)
        *index = -1;
    return nullptr;
}

void RenderBufferManager::UnmapTransientBuffer(RenderContext*, int32_t, int32_t, uint32_t) {}

void RenderBufferManager::BindTransientRange(RenderContext*, int32_t, int32_t, uint32_t, uint32_t) {}

bool RenderBufferManager::BindUniformBlockFallback(RenderContext*, GLSLUniformBlock*, uint32_t)
{
    return false;
}

// The interned entry's address is the key and, masked, its own hash.
uint32_t RenderBufferManager::BucketOf(const Zel::PString& key, size_t buckets)
{
    const auto value = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(key.Entry()));
    // The mask equals a modulo only while the bucket count is a power of two, which kFirstBuckets
    // and both growth factors keep. An address ending in 0x38 lands in bucket 0 of 8 and in bucket
    // 56 of 64.
    return static_cast<uint32_t>(value & (uint64_t(buckets) - 1));
}

RenderBufferManager::SharedEntry* RenderBufferManager::Find(const Zel::PString& key) const
{
    if (key.IsNull())
        return nullptr;
    for (SharedEntry* e = m_buckets[BucketOf(key, m_buckets.size())]; e; e = e->next)
        if (e->key == key)
            return e;
    return nullptr;
}

RenderBufferManager::SharedEntry* RenderBufferManager::FindOrAdd(const Zel::PString& key)
{
    if (SharedEntry* found = Find(key))
        return found;
    // With one entry allowed per bucket, the ninth name grows the first 8 buckets. This has to
    // happen before the head reference below is taken, because Grow swaps the vector's storage and
    // the reference would dangle.
    if (m_entries + 1 > m_buckets.size() * kMaxLoad)
        Grow();
    auto* entry = new SharedEntry();
    entry->key = key;
    SharedEntry*& head = m_buckets[BucketOf(key, m_buckets.size())];
    entry->next = head;
    head = entry;
    ++m_entries;
    return entry;
}

// Eightfold while below 512 buckets, doubling from there on.
void RenderBufferManager::Grow()
{
    const size_t now = m_buckets.size();
    // The sizes run 8, 64, 512, 1024, 2048 and so on. Another factor must also be a power of two
    // or BucketOf stops reaching every bucket.
    const size_t next = now < 512 ? now * 8 : now * 2;
    std::vector<SharedEntry*> grown(next, nullptr);
    for (SharedEntry* head : m_buckets) {
        while (head) {
            SharedEntry* e = head;
            // Step on before e->next is overwritten, or the rest of the old chain is lost. Entries
            // are relinked, not copied, so SharedEntry pointers stay valid across growth.
            head = head->next;
            SharedEntry*& into = grown[BucketOf(e->key, next)];
            e->next = into;
            into = e;
        }
    }
    m_buckets.swap(grown);
}

void RenderBufferManager::FreeEntries()
{
    for (SharedEntry*& head : m_buckets) {
        while (head) {
            SharedEntry* e = head;
            head = head->next;
            // Gives back the reference RegisterSharedBlock took for each filled slot. The bucket
            // heads end up null, so a second call finds nothing to free.
            for (GLSLUniformBlock*& block : e->blocks) {
                if (block)
                    block->Release();
                block = nullptr;
            }
            delete e;
        }
    }
    m_entries = 0;
}

bool RenderBufferManager::RegisterSharedBlock(const Zel::PString& name, int32_t contextIndex, uint32_t point,
                                              GLSLUniformBlock* block)
{
    if (name.IsNull() || !block || contextIndex < 0 || contextIndex >= kContextIndices) {
        Zel::LogError("RenderBufferManager::RegisterSharedBlock> refused '%s' for context index %d",
                      name.TextOrEmpty(), contextIndex);
        return false;
    }
    SharedEntry* entry = FindOrAdd(name);
    // An entry just added has both slots free, so this refusal can only hit a name that was known
    // before and never leaves an empty entry behind.
    if (entry->blocks[contextIndex]) {
        Zel::LogWarning("RenderBufferManager::RegisterSharedBlock> '%s' already has a block for context index %d",
                        name.TextOrEmpty(), contextIndex);
        return false;
    }
    block->AddRef();
    entry->blocks[contextIndex] = block;
    // The point belongs to the name, not to the context: the latest registration sets it for both
    // context indices, so both should register the same one.
    entry->point = point;
    return true;
}

bool RenderBufferManager::BindUniformBlock(RenderContext* context, GLSLUniformBlock* block, uint32_t point)
{
    // No device context takes a direct binding here: the back end binds.
    if (!context || !block)
        return false;
    return BindUniformBlockFallback(context, block, point);
}

bool RenderBufferManager::BindSharedBlock(RenderContext* context, const Zel::PString& name)
{
    if (!context)
        return false;
    const int32_t index = context->GetContextIndex();
    SharedEntry* entry = Find(name);
    if (!entry || index < 0 || index >= kContextIndices || !entry->blocks[index])
        return false;
    return BindUniformBlock(context, entry->blocks[index], entry->point);
}

bool RenderBufferManager::UpdateSharedBlock(RenderContext* context, const Zel::PString& name, const void* data,
                                            uint32_t size, bool forceRecreate, bool bind, int32_t bytes)
{
    if (!context)
        return false;
    const int32_t index = context->GetContextIndex();
    SharedEntry* entry = Find(name);
    if (!entry || index < 0 || index >= kContextIndices || !entry->blocks[index])
        return false;
    // With a size of 256, bytes of -1 sends all 256, 64 sends the first 64, and 300 is refused
    // below. Null data is refused even for a count of zero.
    const uint32_t count = bytes < 0 ? size : uint32_t(bytes);
    if (!data || count > size) {
        Zel::LogError("RenderBufferManager::UpdateSharedBlock> '%s': %u of %u bytes refused", name.TextOrEmpty(),
                      count, size);
        return false;
    }
    GLSLUniformBlock* block = entry->blocks[index];
    bool ok = false;
    // A block without device storage, or a forced call, goes straight to CreateUniformData.
    // Otherwise the cheaper update in place is tried first, and only its failure makes the storage
    // anew.
    if (forceRecreate || !block->GetAPIInfo())
        ok = CreateUniformData(context, kKindShared, block, data, size, count, true, false);
    else
        ok = block->GetAPIInfo()->UpdateInPlace(data, count) ||
             CreateUniformData(context, kKindShared, block, data, size, count, true, false);
    if (!ok) {
        // Reported, not bound: a draw would read the old bytes.
        Zel::LogError("RenderBufferManager::UpdateSharedBlock> '%s': the device storage was not filled",
                      name.TextOrEmpty());
        return false;
    }
    // The result is now that of the binding, so false can also mean that the data was stored but
    // the block was not bound.
    if (bind)
        return BindUniformBlock(context, block, entry->point);
    return true;
}

void RenderBufferManager::ResetSharedBlocks()
{
    FreeEntries();
    // Swapping with a fresh vector also drops the grown storage. FreeEntries must run first, since
    // the swap discards the only pointers to the entries.
    std::vector<SharedEntry*>(kFirstBuckets, nullptr).swap(m_buckets);
}

GLSLUniformBlock* RenderBufferManager::FindSharedBlock(const Zel::PString& name, int32_t contextIndex) const
{
    SharedEntry* entry = Find(name);
    if (!entry || contextIndex < 0 || contextIndex >= kContextIndices)
        return nullptr;
    // No reference is added for the caller; the registry's own ends with ResetSharedBlocks or the
    // manager. The slot may be null although the name is known.
    return entry->blocks[contextIndex];
}

bool RenderBufferManager::GetSharedBinding(const Zel::PString& name, uint32_t* point) const
{
    SharedEntry* entry = Find(name);
    if (!entry)
        return false;
    if (point)
        *point = entry->point;
    return true;
}

} // namespace E2
