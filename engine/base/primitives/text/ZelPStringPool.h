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
    uint32_t reserved; // kept zero

    char* Text() { return reinterpret_cast<char*>(this + 1); }
    const char* Text() const { return reinterpret_cast<const char*>(this + 1); }
    int32_t Count() const { return count.load(std::memory_order_acquire); }
};
static_assert(sizeof(PStringEntry) == 32, "the text follows a 32-byte header");

// The pool of interned texts. The process uses one global pool (8179 buckets);
// further pools may be made for tools and tests. All pools share one lock.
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
    static int32_t Release(PStringEntry* entry);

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

    // Statistics.
    uint32_t FoundCount() const;
    uint32_t CreatedCount() const;
    uint32_t MissedSteps() const;
    uint32_t BucketCount() const { return m_bucketCount; }
    int32_t BucketEntries(uint32_t bucket) const;
    // Position of entry in its bucket (0 = head), or -1.
    int32_t BucketPosition(const PStringEntry* entry) const;

private:
    PStringEntry* LookupLocked(const char* text, uint32_t length, uint32_t* bucketOut);
    PStringEntry* InternLocked(const char* text, uint32_t length);
    void LinkHead(PStringEntry* entry, uint32_t bucket);
    void Unlink(PStringEntry* entry, uint32_t bucket);
    PStringEntry* MakeWritableLocked(PStringEntry* entry, uint32_t newLength, bool forceCopy);
    PStringEntry* ReinternLocked(PStringEntry* entry);
    static PStringEntry* NewBlock(uint32_t length);
    static void FreeBlock(PStringEntry* entry);

    uint32_t m_found;
    uint32_t m_created;
    uint32_t m_missed;
    uint32_t m_bucketCount;
    int32_t m_sweepCursor;
    Bucket* m_buckets;

    static std::atomic<PStringPool*> s_global;
};

} // namespace Zel
