/*
 * Finds the payload already serving a path, so that readers of one file can share it. The map
 * holds plain pointers without references, so an entry has to be unregistered before its payload
 * is freed. Find adds a reference while still under the table's lock, and its caller must release
 * that reference.
 */
#include "streams/CXStreamSharedReadCachePayloadTable.h"

#include "streams/CXStreamSharedReadCache.h"
#include "streams/CXStreamSharedReadCachePayload.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace {

struct Table
{
    std::mutex lock;
    std::map<CXString, CXStreamSharedReadCachePayload*> payloads;
};

Table& TheTable()
{
    static Table table;
    return table;
}

} // namespace

void CXStreamSharedReadCachePayloadTable::Register(const CXString& path, CXStreamSharedReadCachePayload* payload)
{
    if (!payload)
        return;
    Table& table = TheTable();
    std::lock_guard<std::mutex> guard(table.lock);
    table.payloads[path] = payload;
}

void CXStreamSharedReadCachePayloadTable::Unregister(const CXString& path, CXStreamSharedReadCachePayload* payload)
{
    Table& table = TheTable();
    std::lock_guard<std::mutex> guard(table.lock);
    const auto it = table.payloads.find(path);
    // A newer payload may have replaced this one under the same path; its entry then stays.
    if (it != table.payloads.end() && it->second == payload)
        table.payloads.erase(it);
}

CXStreamSharedReadCachePayload* CXStreamSharedReadCachePayloadTable::Find(const CXString& path)
{
    Table& table = TheTable();
    std::lock_guard<std::mutex> guard(table.lock);
    const auto it = table.payloads.find(path);
    // A payload whose last reference is gone is on its way out.
    if (it == table.payloads.end() || !it->second->TryAddRef())
        return nullptr;
    return it->second;
}

CXStreamSharedReadCache* CXStreamSharedReadCachePayloadTable::OpenReader(const CXString& path, uint32_t flags)
{
    CXAutoReference<CXStreamSharedReadCachePayload> payload =
        CXAutoReference<CXStreamSharedReadCachePayload>::Adopt(Find(path));
    if (!payload)
        return nullptr;
    payload->Lock();
    if (!payload->IsSourceOpen()) {
        payload->Unlock();
        return nullptr;
    }
    // kNoBlock only skips the loading: the reader's constructor still takes a block that is
    // already published. The local values are not passed on, since the reader fetches the block
    // itself.
    if (!(flags & kNoBlock)) {
        int64_t offset = 0;
        uint64_t length = std::min(payload->GetSize(), kBlockLength);
        const uint8_t* bytes = nullptr;
        payload->LoadBlock(offset, length, bytes);
    }
    payload->Unlock();
    // The reader takes its own reference before the local one is released.
    return new CXStreamSharedReadCache(payload.Get());
}
