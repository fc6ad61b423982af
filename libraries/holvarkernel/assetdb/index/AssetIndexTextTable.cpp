#include "index/AssetIndexTextTable.h"

#include "text/CXSharedBuffer.h"

AssetIndexTextTable& AssetIndexTextTable::Global()
{
    // Lives until exit: records freed by late destructors still release
    // texts the table handed out.
    static AssetIndexTextTable* table = new AssetIndexTextTable();
    return *table;
}

CXString AssetIndexTextTable::Intern(const char* bytes, uint64_t n)
{
    if (n == 0 || !bytes)
        return CXString();
    const std::string_view key(bytes, size_t(n));
    Shard& shard = m_shards[Hash()(key) % kShards];
    std::lock_guard<std::mutex> hold(shard.lock);
    auto found = shard.texts.find(key);
    if (found == shard.texts.end())
        found = shard.texts.insert(CXString(bytes, n)).first;
    return *found;
}

uint64_t AssetIndexTextTable::Purge()
{
    uint64_t kept = 0;
    for (Shard& shard : m_shards) {
        std::lock_guard<std::mutex> hold(shard.lock);
        for (auto it = shard.texts.begin(); it != shard.texts.end();) {
            // One reference: the table's own. No copy can appear meanwhile, since
            // copies are only made from the shard under its lock.
            if (it->Buffer() && it->Buffer()->ReferenceCount() <= 1)
                it = shard.texts.erase(it);
            else
                ++it;
        }
        kept += shard.texts.size();
    }
    return kept;
}

uint64_t AssetIndexTextTable::GetCount()
{
    uint64_t count = 0;
    for (Shard& shard : m_shards) {
        std::lock_guard<std::mutex> hold(shard.lock);
        count += shard.texts.size();
    }
    return count;
}
