#pragma once

#include "text/CXString.h"

#include <cstdint>
#include <mutex>
#include <string_view>
#include <unordered_set>

// Texts that many records hold alike (kind codes, region and era lists,
// keyword lists) kept once for the whole process: a record takes a shared
// copy instead of a heap block of its own, so loading tens of thousands of
// records does not make tens of thousands of copies of "TR;TV;LOCO".
// Entries nobody else holds any more are dropped by Purge.
//
// The texts are spread over shards by their hash, each with its own lock, so
// the threads that parse a database at once rarely meet on one mutex when
// most of the records' keyword lists are their own. A text lives in one
// shard only; no two shard locks are ever held together.
class AssetIndexTextTable
{
public:
    static AssetIndexTextTable& Global();

    // The shared text equal to the bytes; empty bytes give the null string.
    CXString Intern(const char* bytes, uint64_t n);
    CXString Intern(const CXString& text) { return Intern(text.Text(), text.Length()); }
    // Drops the entries the table alone holds; returns how many stay.
    uint64_t Purge();
    uint64_t GetCount();

private:
    struct Hash
    {
        using is_transparent = void;
        size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
        size_t operator()(const CXString& text) const { return (*this)(text.View()); }
    };
    struct Equal
    {
        using is_transparent = void;
        static std::string_view V(std::string_view text) { return text; }
        static std::string_view V(const CXString& text) { return text.View(); }
        template <typename A, typename B>
        bool operator()(const A& a, const B& b) const
        {
            return V(a) == V(b);
        }
    };

    static constexpr size_t kShards = 64;
    struct Shard
    {
        std::mutex lock;
        std::unordered_set<CXString, Hash, Equal> texts;
    };
    Shard m_shards[kShards];
};
