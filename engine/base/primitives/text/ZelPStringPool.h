#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>

namespace Zel {

// One interned text. Linked in a bucket, an entry never changes its text; an
// entry whose count fell to 0 stays linked (and may be revived by an intern)
// until a sweep frees it.
struct PStringEntry
{
    PStringEntry* next;
    PStringEntry* prev;
    uint32_t length;
    uint32_t capacity; // block size minus the 32-byte header
    std::atomic<int32_t> count;
    // When the entry last came to the front of its bucket: a bucket's order
    // is by this stamp, newest first (see PStringPool).
    uint32_t stamp;

    char* Text() { return reinterpret_cast<char*>(this + 1); }
    const char* Text() const { return reinterpret_cast<const char*>(this + 1); }
    int32_t Count() const { return count.load(std::memory_order_acquire); }
};
static_assert(sizeof(PStringEntry) == 32, "the text follows a 32-byte header");

// The pool of interned texts. The process uses one global pool (8179 buckets);
// further pools may be made for tools and tests. All pools share one lock.
//
// The buckets (chains by the hash of the last 16 bytes, hits moved to the
// front, one bucket freed per sweep) are the pool's shape. At a million texts
// a chain is ~120 entries long, so look-ups go through a private index beside
// them: open addressing on a hash of the whole text, kept in step wherever an
// entry is linked, unlinked or freed.
//
// Moving a hit to the front is kept as a stamp rather than by relinking:
// relinking writes three neighbours that the index never reads, one cache
// miss each on a large pool. A bucket's order is its entries by stamp, newest
// first; the links themselves are in the order entries were linked.
//
// Every operation that returns an entry hands the caller one reference. The
// changing operations (Erase .. FormatV) consume the caller's reference to the
// entry passed in whenever they return a different entry.
class PStringPool
{
public:
    static constexpr uint32_t DefaultBuckets = 8179;
    static constexpr uint32_t NotFound = 0xFFFFFFFFu;

    struct Bucket
    {
        PStringEntry* head;
        PStringEntry* tail;
        int32_t count;
    };

    explicit PStringPool(uint32_t buckets = DefaultBuckets);
    // Frees every entry, whatever its count.
    ~PStringPool();

    PStringPool(const PStringPool&) = delete;
    PStringPool& operator=(const PStringPool&) = delete;

    // The global pool, or null before CreateGlobal / after DestroyGlobal.
    static PStringPool* Global() { return s_global.load(std::memory_order_acquire); }
    // Creates the global pool when there is none; returns it.
    static PStringPool* CreateGlobal();
    // Destroys the global pool at process exit; later releases of handles do nothing.
    static void DestroyGlobal();

    PStringEntry* Intern(const char* text); // null -> null
    PStringEntry* InternN(const char* text, uint32_t length);
    PStringEntry* InternChecked(const char* text, uint32_t length); // (null, 0) -> null
    PStringEntry* InternMax(const char* text, int32_t maxChars);    // maxChars < 0: all
    PStringEntry* InternWide(const char16_t* text, int32_t length); // length < 0: measured
    PStringEntry* InternFill(uint32_t n, char c);                   // n == 0 -> null

    // Interlocked decrement; returns the new count. Never frees.
    static int32_t Release(PStringEntry* entry)
    {
        return entry ? entry->count.fetch_sub(1, std::memory_order_acq_rel) - 1 : 0;
    }

    // The entry holding text, or null, without taking a reference: it may be
    // swept as soon as its count is 0. Moves a hit to the front of its bucket.
    PStringEntry* Lookup(const char* text, uint32_t length, uint32_t* bucketOut = nullptr);
    uint32_t Hash(const char* text, uint32_t length) const;

    // Copies the text into buffer (cut to size - 1); returns the copied length.
    static uint32_t CopyText(const PStringEntry* entry, char* buffer, uint32_t size);
    static uint32_t FindChar(const PStringEntry* entry, char c, uint32_t offset);
    static uint32_t FindText(const PStringEntry* entry, const char* text, uint32_t offset);

    PStringEntry* Erase(PStringEntry* entry, uint32_t pos, uint32_t count);
    PStringEntry* Insert(PStringEntry* entry, uint32_t pos, const char* text);
    PStringEntry* InsertFill(PStringEntry* entry, uint32_t pos, uint32_t n, char c);
    PStringEntry* RemoveChars(PStringEntry* entry, const char* set);
    PStringEntry* ToLower(PStringEntry* entry);
    PStringEntry* ToUpper(PStringEntry* entry);
    // Always consumes the reference passed in; empty output gives null.
    PStringEntry* FormatV(PStringEntry* entry, const char* format, va_list args);

    // Frees the zero-count entries of the next bucket (cursor runs from the
    // last bucket down to 0 and wraps).
    void Sweep();
    // Frees the zero-count entries of the buckets that texts made since the
    // last call went to: a caller whose burst of passing texts is over frees
    // them without sweeping the whole pool. False, freeing nothing, when more
    // were made than it keeps track of (RecentBuckets).
    static constexpr uint32_t RecentBuckets = 256;
    bool SweepRecent();

    // Statistics.
    uint32_t FoundCount() const;
    uint32_t CreatedCount() const;
    // Index probes that met another text (the chains are no longer walked).
    uint32_t MissedSteps() const;
    uint32_t BucketCount() const { return m_bucketCount; }
    int32_t BucketEntries(uint32_t bucket) const;
    // Position of entry in its bucket (0 = head), or -1.
    int32_t BucketPosition(const PStringEntry* entry) const;

private:
    PStringEntry* LookupLocked(const char* text, uint32_t length, uint32_t* bucketOut);
    // hash: the index's hash of the text, made before the lock was taken.
    PStringEntry* InternLocked(const char* text, uint32_t length, uint64_t hash);
    void LinkHead(PStringEntry* entry, uint32_t bucket);
    void Unlink(PStringEntry* entry, uint32_t bucket);
    void SweepBucketLocked(uint32_t bucket);
    // A hit: to the front of its bucket, counted as found.
    void Promote(PStringEntry* entry);
    // The next stamp; renumbers every bucket when the counter wraps.
    uint32_t NextStamp();
    void Restamp();
    PStringEntry* MakeWritableLocked(PStringEntry* entry, uint32_t newLength, bool forceCopy);
    PStringEntry* ReinternLocked(PStringEntry* entry);
    static PStringEntry* NewBlock(uint32_t length);
    static void FreeBlock(PStringEntry* entry);

    // One index slot: the entry's address in the low 48 bits and the top 16
    // bits of its whole-text hash above them; 0 when free. Eight bytes a
    // slot keep a million-name index in the cache.
    using IndexSlot = uint64_t;
    // The slot holding the text, or the free slot where it would go (null
    // *found then). The index is never full: it doubles at half load.
    uint32_t IndexFind(const char* text, uint32_t length, uint64_t hash, PStringEntry** found);
    void IndexInsert(uint32_t slot, PStringEntry* entry, uint64_t hash);
    // Makes room for one more entry; true when the slots moved (find again).
    bool IndexReserve();
    void IndexRemove(PStringEntry* entry);

    uint32_t m_found;
    uint32_t m_created;
    uint32_t m_missed;
    uint32_t m_bucketCount;
    int32_t m_sweepCursor;
    Bucket* m_buckets;
    IndexSlot* m_index = nullptr;
    uint32_t m_indexMask = 0; // slots - 1; 0 before the first entry
    uint32_t m_indexUsed = 0;
    uint32_t m_stamp = 0;
    // Where the last texts made went; m_recentMade counts on past the array.
    uint32_t m_recentBuckets[RecentBuckets] = {};
    uint32_t m_recentMade = 0;

    static std::atomic<PStringPool*> s_global;
};

} // namespace Zel
