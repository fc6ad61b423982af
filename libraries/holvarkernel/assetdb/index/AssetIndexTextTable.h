#pragma once

#include "text/CXString.h"

#include <cstdint>
#include <mutex>
#include <vector>

class CXStringArena;

// Texts that many records hold alike (kind codes, region and era lists,
// keyword lists) kept once for the whole process: a record takes a shared
// copy instead of a heap block of its own, so loading tens of thousands of
// records does not make tens of thousands of copies of "TR;TV;LOCO".
// Entries nobody else holds any more are dropped by Purge.
//
// The texts are spread over shards by their hash, each with its own lock, so
// the threads that parse a database at once rarely meet on one mutex when
// most of the records' keyword lists are their own. A text lives in one
// shard only; no two shard locks are ever held together. A shard is an open
// table of hashes and texts: a look-up compares hashes in one row and reads a
// text only where its hash matches.
class AssetIndexTextTable
{
public:
    static AssetIndexTextTable& Global();

    // The hash the table files a text under; a caller that keeps texts of
    // its own hashes them once with it and passes the hash on.
    static uint64_t HashOf(const char* bytes, uint64_t n);

    // The shared text equal to the bytes; empty bytes give the null string.
    CXString Intern(const char* bytes, uint64_t n) { return Intern(bytes, n, HashOf(bytes, n)); }
    CXString Intern(const char* bytes, uint64_t n, uint64_t hash);
    // As Intern, a text not kept yet made in the caller's arena (a loader's,
    // used by this thread alone) instead of a heap block of its own.
    CXString Intern(const char* bytes, uint64_t n, uint64_t hash, CXStringArena& arena);
    CXString Intern(const CXString& text) { return Intern(text.Text(), text.Length()); }
    // Makes room for about this many more texts at once, so that a load
    // into a fresh table does not grow every shard step by step.
    void Reserve(uint64_t texts);
    // Drops the entries the table alone holds; returns how many stay.
    uint64_t Purge();
    uint64_t GetCount();

private:
    struct Entry
    {
        uint64_t hash = 0;
        // Null: a free slot (no empty text is ever kept).
        CXString text;
    };
    static constexpr unsigned kShardBits = 8;
    // The room of a shard that holds anything.
    static constexpr size_t kLeastRoom = 64;
    static constexpr size_t kShards = size_t(1) << kShardBits;
    // One cache line each: threads working in neighbouring shards do not
    // take each other's lock words away.
    struct alignas(64) Shard
    {
        std::mutex lock;
        // A power of two in size, at most half full.
        std::vector<Entry> entries;
        uint64_t count = 0;
    };
    static void Place(std::vector<Entry>& entries, uint64_t hash, CXString&& text);
    CXString Intern(const char* bytes, uint64_t n, uint64_t hash, CXStringArena* arena);

    Shard m_shards[kShards];
};
