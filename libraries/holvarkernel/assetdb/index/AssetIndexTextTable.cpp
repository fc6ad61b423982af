#include "index/AssetIndexTextTable.h"

#include "text/CXSharedBuffer.h"
#include "text/CXStringArena.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

AssetIndexTextTable& AssetIndexTextTable::Global()
{
    // Lives until exit: records freed by late destructors still release
    // texts the table handed out.
    static AssetIndexTextTable* table = new AssetIndexTextTable();
    return *table;
}

uint64_t AssetIndexTextTable::HashOf(const char* bytes, uint64_t n)
{
    // Eight bytes at a time, each word mixed in with a multiply; the high
    // bits choose the shard, the low bits the slot.
    uint64_t h = n * 0x9E3779B97F4A7C15ull;
    const auto mix = [&h](uint64_t word) {
        h = (h ^ word) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 32;
    };
    uint64_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t word;
        std::memcpy(&word, bytes + i, 8);
        mix(word);
    }
    if (i < n) {
        uint64_t word = 0;
        std::memcpy(&word, bytes + i, size_t(n - i));
        mix(word);
    }
    h ^= h >> 29;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 32;
    return h;
}

void AssetIndexTextTable::Place(std::vector<Entry>& entries, uint64_t hash, CXString&& text)
{
    const size_t mask = entries.size() - 1;
    size_t i = size_t(hash) & mask;
    while (entries[i].text.Buffer())
        i = (i + 1) & mask;
    entries[i].hash = hash;
    // A free slot holds the null string: taking the text over needs no
    // assignment lock (the shard's lock keeps other threads out).
    std::destroy_at(&entries[i].text);
    std::construct_at(&entries[i].text, std::move(text));
}

CXString AssetIndexTextTable::Intern(const char* bytes, uint64_t n, uint64_t hash)
{
    return Intern(bytes, n, hash, nullptr);
}

CXString AssetIndexTextTable::Intern(const char* bytes, uint64_t n, uint64_t hash, CXStringArena& arena)
{
    return Intern(bytes, n, hash, &arena);
}

CXString AssetIndexTextTable::Intern(const char* bytes, uint64_t n, uint64_t hash, CXStringArena* arena)
{
    if (n == 0 || !bytes)
        return CXString();
    Shard& shard = m_shards[hash >> (64 - kShardBits)];
    std::lock_guard<std::mutex> hold(shard.lock);
    if (shard.entries.empty())
        shard.entries.resize(kLeastRoom);
    const size_t mask = shard.entries.size() - 1;
    for (size_t i = size_t(hash) & mask; shard.entries[i].text.Buffer(); i = (i + 1) & mask) {
        const Entry& entry = shard.entries[i];
        if (entry.hash == hash && entry.text.Length() == n && std::memcmp(entry.text.Text(), bytes, size_t(n)) == 0)
            // Only reachable under the shard's lock: no thread assigns it now.
            return CXString::ShareUnshared(entry.text);
    }
    if ((shard.count + 1) * 2 > shard.entries.size()) {
        std::vector<Entry> grown(shard.entries.size() * 2);
        for (Entry& entry : shard.entries)
            if (entry.text.Buffer())
                Place(grown, entry.hash, std::move(entry.text));
        shard.entries.swap(grown);
    }
    CXString text = arena ? arena->Make(bytes, n) : CXString(bytes, n);
    CXString handed = CXString::ShareUnshared(text);
    Place(shard.entries, hash, std::move(text));
    ++shard.count;
    return handed;
}

void AssetIndexTextTable::Reserve(uint64_t texts)
{
    const uint64_t perShard = texts / kShards + 1;
    for (Shard& shard : m_shards) {
        std::lock_guard<std::mutex> hold(shard.lock);
        size_t size = std::max<size_t>(shard.entries.size(), kLeastRoom);
        while ((shard.count + perShard) * 2 > size)
            size *= 2;
        if (size == shard.entries.size())
            continue;
        std::vector<Entry> grown(size);
        for (Entry& entry : shard.entries)
            if (entry.text.Buffer())
                Place(grown, entry.hash, std::move(entry.text));
        shard.entries.swap(grown);
    }
}

uint64_t AssetIndexTextTable::Purge()
{
    uint64_t kept = 0;
    for (Shard& shard : m_shards) {
        std::lock_guard<std::mutex> hold(shard.lock);
        // An empty shard of the least room keeps it, and a purged one is left
        // that room: the next load's Reserve would make the same again (index
        // resets purge every shard), and a reset then gives back as many
        // blocks as the load took.
        if (shard.count == 0 && shard.entries.size() <= kLeastRoom)
            continue;
        // One reference: the table's own. No copy can appear meanwhile, since
        // copies are only made from the shard under its lock. The survivors
        // are filed again, so no look-up runs over a gap.
        std::vector<Entry> old;
        old.swap(shard.entries);
        std::vector<Entry> survivors;
        for (Entry& entry : old)
            if (entry.text.Buffer() && entry.text.Buffer()->ReferenceCount() > 1)
                survivors.push_back(std::move(entry));
        shard.count = survivors.size();
        size_t size = kLeastRoom;
        while (survivors.size() * 2 > size)
            size *= 2;
        shard.entries.resize(size);
        for (Entry& entry : survivors)
            Place(shard.entries, entry.hash, std::move(entry.text));
        kept += shard.count;
    }
    return kept;
}

uint64_t AssetIndexTextTable::GetCount()
{
    uint64_t count = 0;
    for (Shard& shard : m_shards) {
        std::lock_guard<std::mutex> hold(shard.lock);
        count += shard.count;
    }
    return count;
}
