/*
 * Keeps one shared, reference-counted entry for each distinct text. An intern hashes the text,
 * takes g_poolLock and probes the index: a hit is restamped and gains a reference, while a miss
 * allocates a block, links it into a bucket chain and records it in the index. Changing operations
 * first get a private, unlinked entry from MakeWritableLocked, alter its bytes, then pass it to
 * ReinternLocked, which either links it or swaps it for an entry already holding that text.
 * Dropping a reference touches just the atomic count, so dead entries stay in chain and index
 * until a sweep, under the same lock, frees them. Chain and index are both found by hashing the
 * text, so an entry has to leave both before its bytes change.
 */
#include "text/ZelPStringPool.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>
#include <algorithm>

#include <sys/mman.h>

#include "alloc/Alloc.h"
#include "text/FormattedText.h"
#include "text/ZelWideText.h"

namespace Zel {

std::atomic<PStringPool*> PStringPool::s_global{nullptr};

namespace {

// One lock for every pool: the pool is process-wide and the lock outlives it.
std::mutex g_poolLock;

constexpr uint32_t HeaderBytes = sizeof(PStringEntry);
// Keeps the block size and the allocator's request within 32 bits.
constexpr uint32_t MaxLength = 0xFFFFFE00u;

// Header, text and terminator rounded to a multiple of 16, with at least one spare byte beyond the
// terminator. Length 14 gives 63 & ~15 = 48, a capacity of 16; length 15 gives 64, a capacity of
// 32.
uint32_t BlockSizeFor(uint32_t length)
{
    return (length + 49u) & ~15u;
}

// Works on plain ASCII whatever the locale; bytes from 0x80 up pass through, so multi-byte
// characters stay intact.
char AsciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

char AsciiUpper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Tests against the capacity, not the length, so a pointer to the terminator counts as inside too.
bool Within(const char* p, const PStringEntry* entry)
{
    const char* begin = entry->Text();
    return p >= begin && p < begin + entry->capacity;
}

// Xors the high half of the product into the low half, so the upper input bits also reach the low
// bits that choose a slot.
uint64_t Fold(uint64_t a, uint64_t b)
{
    const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
    return static_cast<uint64_t>(product) ^ static_cast<uint64_t>(product >> 64);
}

// The index's hash of the whole text: eight bytes a step, each folded in by a
// 64 x 64 -> 128-bit multiply. The low bits place a slot, the top 16 tag it.
uint64_t IndexHash(const char* text, uint32_t length)
{
    // The length goes into the seed because the tail is padded with zeros: "a" and "a" followed by
    // a zero byte have the same tail word and differ just here.
    uint64_t h = 0x9E3779B97F4A7C15ull ^ length;
    uint32_t n = length;
    const char* p = text;
    while (n >= 8) {
        // Copied with memcpy because the text may start at any alignment.
        uint64_t word;
        std::memcpy(&word, p, 8);
        h = Fold(h ^ word, 0xBF58476D1CE4E5B9ull);
        p += 8;
        n -= 8;
    }
    // Takes the last 0 to 7 bytes. The final fold runs even when none are left, so the empty text
    // gets a hash as well.
    uint64_t tail = 0;
    std::memcpy(&tail, p, n);
    return Fold(h ^ tail, 0x94D049BB133111EBull);
}

constexpr uint32_t FirstIndexSlots = 1024;

// A large index is probed at random, so it sits on 2 MiB pages where the
// system offers them: one TLB entry then covers 256 Ki slots instead of 512.
constexpr size_t HugePage = size_t(2) << 20;

// Returns zeroed slots, and zero means free. Slot counts are powers of two, so from 262144 slots
// (exactly 2 MiB) the size is a multiple of the alignment, as aligned_alloc requires.
uint64_t* NewIndex(uint32_t slots)
{
    const size_t bytes = size_t(slots) * sizeof(uint64_t);
    if (bytes < HugePage)
        return new uint64_t[slots]();
    void* p = std::aligned_alloc(HugePage, bytes);
    if (!p)
        throw std::bad_alloc();
#if defined(MADV_HUGEPAGE)
    // Advised before the memset, whose writes are the first touch of the pages. The result is
    // ignored because the index works on ordinary pages too.
    madvise(p, bytes, MADV_HUGEPAGE);
#endif
    std::memset(p, 0, bytes);
    return static_cast<uint64_t*>(p);
}

// Picks the deallocator by the same size test as NewIndex, so slots must be the count the index
// was made with.
void FreeIndex(uint64_t* index, uint32_t slots)
{
    if (!index)
        return;
    if (size_t(slots) * sizeof(uint64_t) < HugePage)
        delete[] index;
    else
        std::free(index);
}

constexpr uint64_t AddressBits = 0x0000FFFFFFFFFFFFull;

PStringEntry* SlotEntry(uint64_t slot)
{
    return reinterpret_cast<PStringEntry*>(slot & AddressBits);
}

// The tag stays in its place above the address. A hash of 0xABCD000000000405 has tag 0xABCD in the
// top 16 bits and, with mask 1023, home slot 5.
uint64_t SlotTag(uint64_t hash)
{
    return hash & ~AddressBits;
}

// The mask must be a power of two minus one, or some slots could never be a home.
uint32_t Home(uint64_t hash, uint32_t mask)
{
    return static_cast<uint32_t>(hash) & mask;
}

} // namespace

// Zero buckets becomes one because Hash divides by the count. The array size reads m_bucketCount,
// which therefore has to stay declared before m_buckets.
PStringPool::PStringPool(uint32_t buckets)
    : m_found(0), m_created(0), m_missed(0), m_bucketCount(buckets ? buckets : 1), m_sweepCursor(0),
      m_buckets(new Bucket[m_bucketCount]())
{
}

// Does not take g_poolLock: DestroyGlobal already holds it while deleting, and a std::mutex cannot
// be locked twice by one thread.
PStringPool::~PStringPool()
{
    for (uint32_t b = 0; b < m_bucketCount; ++b) {
        PStringEntry* e = m_buckets[b].head;
        while (e) {
            // Read before FreeBlock, since the link lives inside the block being freed.
            PStringEntry* next = e->next;
            FreeBlock(e);
            e = next;
        }
    }
    delete[] m_buckets;
    FreeIndex(m_index, m_indexMask + 1);
}

PStringPool* PStringPool::CreateGlobal()
{
    if (PStringPool* pool = Global())
        return pool;
    const std::lock_guard<std::mutex> lock(g_poolLock);
    // Loaded again under the lock, because another thread may have created the pool between the
    // check above and here.
    PStringPool* pool = s_global.load(std::memory_order_acquire);
    if (!pool) {
        pool = new PStringPool(DefaultBuckets);
        s_global.store(pool, std::memory_order_release);
    }
    return pool;
}

void PStringPool::DestroyGlobal()
{
    const std::lock_guard<std::mutex> lock(g_poolLock);
    // The pointer is swapped to null before the destructor runs, so Global() no longer hands out
    // the pool while its entries are being freed.
    delete s_global.exchange(nullptr, std::memory_order_acq_rel);
}

// The new entry carries the caller's reference but is in no chain and not in the index. Its text
// bytes are not set here: the caller has to write the text and the terminator.
PStringEntry* PStringPool::NewBlock(uint32_t length)
{
    if (length > MaxLength) {
        std::fputs("Zel::PStringPool::NewBlock> text too long\n", stderr);
        throw std::bad_alloc();
    }
    const uint32_t size = BlockSizeFor(length);
    PStringEntry* e = new (Alloc::New(size)) PStringEntry;
    e->next = nullptr;
    e->prev = nullptr;
    e->length = length;
    e->capacity = size - HeaderBytes;
    e->count.store(1, std::memory_order_relaxed);
    e->stamp = 0;
    return e;
}

void PStringPool::FreeBlock(PStringEntry* entry)
{
    entry->~PStringEntry();
    Alloc::Delete(entry);
}

// Picks a bucket from the end of the text alone, so texts with the same last 16 bytes share one.
// For "ab", h goes 97, then 776 ^ 98 = 874, which is bucket 874 of 8179.
uint32_t PStringPool::Hash(const char* text, uint32_t length) const
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    uint32_t h = 0;
    // A text of 20 bytes starts at index 4; the test keeps length - 16 from wrapping for shorter
    // ones.
    for (uint32_t i = length > 16 ? length - 16 : 0; i < length; ++i)
        h = (h * 8u) ^ p[i];
    // The global pool's count is a constant the compiler divides by cheaply.
    return m_bucketCount == DefaultBuckets ? h % DefaultBuckets : h % m_bucketCount;
}

void PStringPool::LinkHead(PStringEntry* entry, uint32_t bucket)
{
    Bucket& b = m_buckets[bucket];
    entry->prev = nullptr;
    entry->next = b.head;
    if (b.head)
        b.head->prev = entry;
    else
        b.tail = entry;
    b.head = entry;
    ++b.count;
    // Taken after linking because NextStamp may renumber the chains. The entry is then numbered
    // with its chain, and this assignment still puts it above the rest.
    entry->stamp = NextStamp();
    // Only a made (or remade) entry joins a bucket.
    if (m_recentMade < RecentBuckets)
        m_recentBuckets[m_recentMade] = bucket;
    // Stops at RecentBuckets + 1, which is enough to tell SweepRecent that the list overflowed and
    // keeps the counter from wrapping.
    if (m_recentMade <= RecentBuckets)
        ++m_recentMade;
}

// The entry must be in this very bucket: a null prev or next is taken to mean its head or tail,
// and those pointers are overwritten.
void PStringPool::Unlink(PStringEntry* entry, uint32_t bucket)
{
    Bucket& b = m_buckets[bucket];
    if (entry->prev)
        entry->prev->next = entry->next;
    else
        b.head = entry->next;
    if (entry->next)
        entry->next->prev = entry->prev;
    else
        b.tail = entry->prev;
    entry->next = nullptr;
    entry->prev = nullptr;
    --b.count;
}

// Leaves the reference count alone. Interning callers add a reference themselves; a look-up does
// not.
void PStringPool::Promote(PStringEntry* entry)
{
    entry->stamp = NextStamp();
    ++m_found;
}

// If the longest chain holds 120 entries when the counter is spent, Restamp sets m_stamp to 120
// and the next stamp is 121.
uint32_t PStringPool::NextStamp()
{
    if (m_stamp == 0xFFFFFFFFu)
        Restamp();
    return ++m_stamp;
}

// Stamps are compared only between entries of one bucket, so numbering each chain separately loses
// nothing. Stamps 5, 9, 2 from head to tail become the order 9, 5, 2 and are renumbered 3, 2, 1.
void PStringPool::Restamp()
{
    // Relinks each bucket in its order and numbers it from its tail up; the
    // next stamp is then above every bucket's newest.
    std::vector<PStringEntry*> chain;
    uint32_t top = 0;
    for (uint32_t b = 0; b < m_bucketCount; ++b) {
        Bucket& bucket = m_buckets[b];
        chain.clear();
        for (PStringEntry* e = bucket.head; e; e = e->next)
            chain.push_back(e);
        std::stable_sort(chain.begin(), chain.end(),
                         [](const PStringEntry* x, const PStringEntry* y) { return x->stamp > y->stamp; });
        PStringEntry* prev = nullptr;
        uint32_t stamp = static_cast<uint32_t>(chain.size());
        for (PStringEntry* e : chain) {
            e->prev = prev;
            e->next = nullptr;
            if (prev)
                prev->next = e;
            e->stamp = stamp--;
            prev = e;
        }
        bucket.head = chain.empty() ? nullptr : chain.front();
        bucket.tail = prev;
        if (chain.size() > top)
            top = static_cast<uint32_t>(chain.size());
    }
    m_stamp = top;
}

// Linear probing from the home slot. It ends because IndexReserve keeps at least half of the slots
// free, so a free one always turns up.
uint32_t PStringPool::IndexFind(const char* text, uint32_t length, uint64_t hash, PStringEntry** found)
{
    *found = nullptr;
    // The 0 is only a placeholder: with no index, an intern has IndexReserve build one and then
    // searches again.
    if (!m_index)
        return 0;
    const uint64_t tag = SlotTag(hash);
    for (uint32_t i = Home(hash, m_indexMask);; i = (i + 1) & m_indexMask) {
        const IndexSlot slot = m_index[i];
        if (!slot)
            return i;
        // Comparing tags first avoids reading the entry, and the cache miss that goes with it, for
        // nearly all other texts. Equal tags prove nothing, so length and bytes decide.
        if ((slot & ~AddressBits) == tag) {
            PStringEntry* e = SlotEntry(slot);
            if (e->length == length && std::memcmp(e->Text(), text, length) == 0) {
                *found = e;
                return i;
            }
        }
        ++m_missed;
    }
}

// With 1024 slots the 512th entry still fits (512 * 2 <= 1024), and the 513th doubles the index to
// 2048.
bool PStringPool::IndexReserve()
{
    if (m_index && uint64_t(m_indexUsed + 1) * 2 <= uint64_t(m_indexMask) + 1)
        return false;
    const uint32_t slots = m_index ? (m_indexMask + 1) * 2 : FirstIndexSlots;
    // Allocated before anything changes, so if this throws the old index is still whole.
    IndexSlot* fresh = NewIndex(slots);
    const uint32_t mask = slots - 1;
    if (m_index) {
        for (uint32_t i = 0; i <= m_indexMask; ++i) {
            const IndexSlot slot = m_index[i];
            if (!slot)
                continue;
            const PStringEntry* e = SlotEntry(slot);
            // The slot keeps just 16 hash bits, so the home in the larger index needs the hash of
            // the text again. The slot value itself does not depend on the size and is copied as
            // it is.
            uint32_t j = Home(IndexHash(e->Text(), e->length), mask);
            while (fresh[j])
                j = (j + 1) & mask;
            fresh[j] = slot;
        }
        FreeIndex(m_index, m_indexMask + 1);
    }
    m_index = fresh;
    m_indexMask = mask;
    return true;
}

// The slot must be the free one IndexFind returned for this text, found after the last
// IndexReserve; any other could leave the entry off its probe path.
void PStringPool::IndexInsert(uint32_t slot, PStringEntry* entry, uint64_t hash)
{
    const uint64_t address = reinterpret_cast<uintptr_t>(entry);
    if (address & ~AddressBits) {
        // User space on the 64-bit targets we build for ends below 2^48.
        std::fputs("Zel::PStringPool::IndexInsert> entry address beyond 48 bits\n", stderr);
        std::abort();
    }
    m_index[slot] = SlotTag(hash) | address;
    ++m_indexUsed;
}

// Finds the entry by hashing its current text, so it has to run before the text is changed or the
// block freed.
void PStringPool::IndexRemove(PStringEntry* entry)
{
    if (!m_index)
        return;
    const uint64_t address = reinterpret_cast<uintptr_t>(entry);
    uint32_t i = Home(IndexHash(entry->Text(), entry->length), m_indexMask);
    // Compares addresses rather than texts: it is this entry that must go.
    while ((m_index[i] & AddressBits) != address) {
        if (!m_index[i])
            return; // not indexed: nothing to do
        i = (i + 1) & m_indexMask;
    }
    // Backward-shift deletion: later slots of the run whose home lies outside
    // (i, j] move into the hole, so probes never need tombstones.
    uint32_t j = i;
    for (;;) {
        j = (j + 1) & m_indexMask;
        if (!m_index[j])
            break;
        const PStringEntry* e = SlotEntry(m_index[j]);
        const uint32_t home = Home(IndexHash(e->Text(), e->length), m_indexMask);
        // With the hole at 5 and an entry at 7, home 6 stays, but home 4 moves to 5, because a
        // probe from 4 would stop at the hole. The second form covers runs that wrap: hole 1022,
        // entry at 1, home 1023 stays and home 1020 moves.
        const bool stays = i <= j ? (i < home && home <= j) : (i < home || home <= j);
        if (stays)
            continue;
        m_index[i] = m_index[j];
        i = j;
    }
    // Only the last hole is cleared; the earlier ones were filled by the entries that moved.
    m_index[i] = 0;
    --m_indexUsed;
}

PStringEntry* PStringPool::LookupLocked(const char* text, uint32_t length, uint32_t* bucketOut)
{
    // Set even when the text is not found, so the caller learns where it would go.
    if (bucketOut)
        *bucketOut = Hash(text, length);
    PStringEntry* e;
    IndexFind(text, length, IndexHash(text, length), &e);
    if (!e)
        return nullptr;
    Promote(e);
    return e;
}

// A null text with length 0 looks up the empty text. A null text with a length returns before
// bucketOut is written.
PStringEntry* PStringPool::Lookup(const char* text, uint32_t length, uint32_t* bucketOut)
{
    if (!text && length)
        return nullptr;
    const std::lock_guard<std::mutex> lock(g_poolLock);
    return LookupLocked(text ? text : "", length, bucketOut);
}

// The hash must be IndexHash of exactly these bytes. The length is explicit, so a text may contain
// zero bytes.
PStringEntry* PStringPool::InternLocked(const char* text, uint32_t length, uint64_t hash)
{
    PStringEntry* e;
    uint32_t slot = IndexFind(text, length, hash, &e);
    if (e) {
        Promote(e);
        // May raise a count of 0 back to 1. The lock keeps a sweep from freeing the entry between
        // the find and this line, which is why relaxed order is enough.
        e->count.fetch_add(1, std::memory_order_relaxed);
        return e;
    }
    const uint32_t bucket = Hash(text, length);
    // Growing moves the slots, so the one found above no longer applies. The index growth and the
    // block allocation both come before linking, so if either throws, no half-made entry is left
    // behind.
    if (IndexReserve())
        slot = IndexFind(text, length, hash, &e);
    e = NewBlock(length);
    std::memcpy(e->Text(), text, length);
    e->Text()[length] = '\0';
    ++m_created;
    LinkHead(e, bucket);
    IndexInsert(slot, e, hash);
    return e;
}

PStringEntry* PStringPool::Intern(const char* text)
{
    if (!text)
        return nullptr;
    return InternN(text, static_cast<uint32_t>(std::strlen(text)));
}

PStringEntry* PStringPool::InternN(const char* text, uint32_t length)
{
    // Null with length 0 yields the entry of the empty text, not null.
    if (!text) {
        if (length)
            return nullptr;
        text = "";
    }
    // Hashed before the lock: every thread interning names waits on it.
    const uint64_t hash = IndexHash(text, length);
    const std::lock_guard<std::mutex> lock(g_poolLock);
    return InternLocked(text, length, hash);
}

// Differs from InternN just for null with length 0; a non-null text of length 0 still gives the
// empty entry.
PStringEntry* PStringPool::InternChecked(const char* text, uint32_t length)
{
    if (!text && length == 0)
        return nullptr;
    return InternN(text, length);
}

// Stops at the terminator or at maxChars, whichever comes first: "hello" with 3 interns "hel", and
// with 0 the empty text.
PStringEntry* PStringPool::InternMax(const char* text, int32_t maxChars)
{
    if (!text)
        return nullptr;
    const size_t length = maxChars < 0 ? std::strlen(text) : strnlen(text, static_cast<size_t>(maxChars));
    return InternN(text, static_cast<uint32_t>(length));
}

// Returns null for null input, for a text whose bound is too large and for a failed conversion.
// The buffer can go at the end because interning copies the bytes into the entry.
PStringEntry* PStringPool::InternWide(const char16_t* text, int32_t length)
{
    if (!text)
        return nullptr;
    const uint32_t units = length < 0 ? WideText::Measure(text) : static_cast<uint32_t>(length);
    const uint64_t bound = WideText::NarrowBound(units);
    // Checked in 64 bits before the bound is narrowed to 32 for the allocator.
    if (bound + 2 > MaxLength)
        return nullptr;
    char local[4096];
    char* buffer = bound + 2 <= sizeof local ? local : static_cast<char*>(Alloc::New(static_cast<uint32_t>(bound + 2)));
    const int64_t n = WideText::ToNarrow(text, units, buffer, bound + 2);
    PStringEntry* e = n < 0 ? nullptr : InternN(buffer, static_cast<uint32_t>(n));
    if (buffer != local)
        Alloc::Delete(buffer);
    return e;
}

PStringEntry* PStringPool::InternFill(uint32_t n, char c)
{
    if (n == 0)
        return nullptr;
    // Refused here, before a string of nearly 4 GiB is built that NewBlock would turn down anyway.
    if (n > MaxLength)
        throw std::bad_alloc();
    const std::string fill(n, c);
    return InternN(fill.data(), n);
}

// The result is terminated whenever there is a buffer of at least one byte. A text of 10 with size
// 4 copies 3 bytes and a terminator.
uint32_t PStringPool::CopyText(const PStringEntry* entry, char* buffer, uint32_t size)
{
    if (!buffer || size == 0)
        return 0;
    if (size < 2 || !entry) {
        buffer[0] = '\0';
        return 0;
    }
    const uint32_t n = entry->length < size - 1 ? entry->length : size - 1;
    std::memcpy(buffer, entry->Text(), n);
    buffer[n] = '\0';
    return n;
}

// The result counts from the start of the text, not from offset. The search ends at the first zero
// byte, so text beyond an embedded zero is not reached.
uint32_t PStringPool::FindChar(const PStringEntry* entry, char c, uint32_t offset)
{
    if (!entry || entry->length == 0 || offset > entry->length)
        return NotFound;
    const char* p = std::strchr(entry->Text() + offset, c);
    return p ? static_cast<uint32_t>(p - entry->Text()) : NotFound;
}

// An empty pattern matches at offset itself, since strstr returns its starting point.
uint32_t PStringPool::FindText(const PStringEntry* entry, const char* text, uint32_t offset)
{
    if (!entry || !text || entry->length == 0 || offset > entry->length)
        return NotFound;
    const char* p = std::strstr(entry->Text() + offset, text);
    return p ? static_cast<uint32_t>(p - entry->Text()) : NotFound;
}

// Gives back an entry outside chain and index, with room for newLength and the terminator. It is a
// copy, with the caller's reference moved to it, when others share the entry or the block is too
// small; otherwise it is the entry itself, unlinked. A length of 10 has capacity 16, so growing to
// 14 stays in place and growing to 15 copies.
PStringEntry* PStringPool::MakeWritableLocked(PStringEntry* entry, uint32_t newLength, bool forceCopy)
{
    if (newLength > MaxLength) {
        std::fputs("Zel::PStringPool::MakeWritable> text too long\n", stderr);
        throw std::bad_alloc();
    }
    const uint32_t size = BlockSizeFor(newLength);
    // A count of 1 is the caller's own reference, and no intern can add another while the lock is
    // held.
    if (forceCopy || entry->Count() > 1 || entry->capacity < size - HeaderBytes) {
        // The old text stays readable: nothing is freed while the lock is held.
        PStringEntry* fresh = NewBlock(newLength > entry->length ? newLength : entry->length);
        std::memcpy(fresh->Text(), entry->Text(), entry->length + 1);
        fresh->length = entry->length;
        Release(entry);
        return fresh;
    }
    // Its text is about to change: out of its chain and the index until reinterned.
    IndexRemove(entry);
    // Has to hash the old text, so both removals come before the caller edits.
    Unlink(entry, Hash(entry->Text(), entry->length));
    return entry;
}

// Takes an entry that is in no chain and has one reference. If the new text already exists, that
// entry gains the reference and this block is freed at once, so the caller must go on with the
// returned pointer.
PStringEntry* PStringPool::ReinternLocked(PStringEntry* entry)
{
    const char* text = entry->Text();
    const uint32_t length = entry->length;
    const uint32_t bucket = Hash(text, length);
    const uint64_t hash = IndexHash(text, length);
    PStringEntry* existing;
    uint32_t slot = IndexFind(text, length, hash, &existing);
    if (existing) {
        Promote(existing);
        existing->count.fetch_add(1, std::memory_order_relaxed);
        FreeBlock(entry);
        return existing;
    }
    if (IndexReserve())
        slot = IndexFind(text, length, hash, &existing);
    ++m_created;
    LinkHead(entry, bucket);
    IndexInsert(slot, entry, hash);
    return entry;
}

PStringEntry* PStringPool::Erase(PStringEntry* entry, uint32_t pos, uint32_t count)
{
    if (!entry || count == 0 || pos >= entry->length)
        return entry;
    const std::lock_guard<std::mutex> lock(g_poolLock);
    const uint32_t length = entry->length;
    // Compared with length - pos rather than by adding pos + count, which could wrap. Erasing 100
    // from position 2 of "engine" cuts 4 and leaves "en".
    const uint32_t cut = count < length - pos ? count : length - pos;
    PStringEntry* w = MakeWritableLocked(entry, length - cut, false);
    std::memmove(w->Text() + pos, w->Text() + pos + cut, length - pos - cut + 1);
    w->length = length - cut;
    return ReinternLocked(w);
}

// With no entry the text is simply interned; pos equal to the length appends.
PStringEntry* PStringPool::Insert(PStringEntry* entry, uint32_t pos, const char* text)
{
    if (!text || !*text)
        return entry;
    if (!entry)
        return Intern(text);
    if (pos > entry->length)
        return entry;
    const uint32_t n = static_cast<uint32_t>(std::strlen(text));
    const std::lock_guard<std::mutex> lock(g_poolLock);
    const uint32_t length = entry->length;
    if (uint64_t(length) + n > MaxLength)
        throw std::bad_alloc();
    // A text taken from the entry itself must not be changed under our feet.
    PStringEntry* w = MakeWritableLocked(entry, length + n, Within(text, entry));
    // Moves the rest of the text with its terminator. Putting "xyz" at 1 in "ab" moves 2 bytes
    // from 1 to 4, and the copy below makes "axyzb".
    std::memmove(w->Text() + pos + n, w->Text() + pos, length - pos + 1);
    std::memcpy(w->Text() + pos, text, n);
    w->length = length + n;
    return ReinternLocked(w);
}

PStringEntry* PStringPool::InsertFill(PStringEntry* entry, uint32_t pos, uint32_t n, char c)
{
    if (n == 0)
        return entry;
    if (!entry)
        return InternFill(n, c);
    if (pos > entry->length)
        return entry;
    const std::lock_guard<std::mutex> lock(g_poolLock);
    const uint32_t length = entry->length;
    if (uint64_t(length) + n > MaxLength)
        throw std::bad_alloc();
    PStringEntry* w = MakeWritableLocked(entry, length + n, false);
    std::memmove(w->Text() + pos + n, w->Text() + pos, length - pos + 1);
    std::memset(w->Text() + pos, c, n);
    w->length = length + n;
    return ReinternLocked(w);
}

// Filters without the lock: a linked text does not change, and the caller's reference keeps it
// from being swept. Removing all characters gives the empty entry, not null.
PStringEntry* PStringPool::RemoveChars(PStringEntry* entry, const char* set)
{
    if (!entry || entry->length == 0 || !set || !*set)
        return entry;
    char local[8192];
    const uint32_t length = entry->length;
    char* buffer = length < sizeof local ? local : static_cast<char*>(Alloc::New(length + 1));
    uint32_t kept = 0;
    const char* text = entry->Text();
    for (uint32_t i = 0; i < length; ++i)
        if (text[i] == '\0' || !std::strchr(set, text[i]))
            buffer[kept++] = text[i];
    PStringEntry* result = entry;
    if (kept != length) {
        result = InternN(buffer, kept);
        Release(entry);
    }
    if (buffer != local)
        Alloc::Delete(buffer);
    return result;
}

PStringEntry* PStringPool::ToLower(PStringEntry* entry)
{
    if (!entry || entry->length == 0)
        return entry;
    const uint32_t length = entry->length;
    // Short texts are folded on the stack, so one that is already lower case returns without
    // touching the lock.
    if (length <= 63) {
        char local[64];
        bool changed = false;
        for (uint32_t i = 0; i < length; ++i) {
            local[i] = AsciiLower(entry->Text()[i]);
            changed |= local[i] != entry->Text()[i];
        }
        if (!changed)
            return entry;
        PStringEntry* lower = InternN(local, length);
        Release(entry);
        return lower;
    }
    const std::lock_guard<std::mutex> lock(g_poolLock);
    PStringEntry* w = MakeWritableLocked(entry, length, false);
    for (uint32_t i = 0; i < length; ++i)
        w->Text()[i] = AsciiLower(w->Text()[i]);
    return ReinternLocked(w);
}

// When a shared text is already upper case, the copy is made, its text is found still indexed and
// the copy is freed: a count of 2 drops to 1 and returns to 2, and the caller gets the same entry
// back.
PStringEntry* PStringPool::ToUpper(PStringEntry* entry)
{
    if (!entry || entry->length == 0)
        return entry;
    const std::lock_guard<std::mutex> lock(g_poolLock);
    const uint32_t length = entry->length;
    PStringEntry* w = MakeWritableLocked(entry, length, false);
    for (uint32_t i = 0; i < length; ++i)
        w->Text()[i] = AsciiUpper(w->Text()[i]);
    return ReinternLocked(w);
}

PStringEntry* PStringPool::FormatV(PStringEntry* entry, const char* format, va_list args)
{
    // Formatted before the old entry is let go, so arguments may point into it.
    const FormattedText text(format, args);
    PStringEntry* result = text.Length() ? InternN(text.Text(), text.Length()) : nullptr;
    Release(entry);
    return result;
}

// One bucket a call, so a full pass over 8179 buckets takes 8179 calls, beginning with bucket
// 8178.
void PStringPool::Sweep()
{
    const std::lock_guard<std::mutex> lock(g_poolLock);
    if (--m_sweepCursor < 0)
        m_sweepCursor = static_cast<int32_t>(m_bucketCount - 1);
    SweepBucketLocked(static_cast<uint32_t>(m_sweepCursor));
}

bool PStringPool::SweepRecent()
{
    const std::lock_guard<std::mutex> lock(g_poolLock);
    const uint32_t made = m_recentMade;
    // Cleared even when the answer is false. Entries still referenced now are not tried again by a
    // later call unless their bucket is noted anew; they wait for Sweep.
    m_recentMade = 0;
    if (made > RecentBuckets)
        return false;
    for (uint32_t i = 0; i < made; ++i)
        SweepBucketLocked(m_recentBuckets[i]);
    return true;
}

// The lock keeps interning from reviving an entry between the count test and its removal.
// IndexRemove reads the text, so it has to come before FreeBlock.
void PStringPool::SweepBucketLocked(uint32_t bucket)
{
    PStringEntry* e = m_buckets[bucket].tail;
    while (e) {
        PStringEntry* prev = e->prev;
        if (e->Count() == 0) {
            IndexRemove(e);
            Unlink(e, bucket);
            FreeBlock(e);
        }
        e = prev;
    }
}

uint32_t PStringPool::FoundCount() const
{
    const std::lock_guard<std::mutex> lock(g_poolLock);
    return m_found;
}

uint32_t PStringPool::CreatedCount() const
{
    const std::lock_guard<std::mutex> lock(g_poolLock);
    return m_created;
}

uint32_t PStringPool::MissedSteps() const
{
    const std::lock_guard<std::mutex> lock(g_poolLock);
    return m_missed;
}

// Includes entries whose count is 0 and which have not been swept yet.
int32_t PStringPool::BucketEntries(uint32_t bucket) const
{
    if (bucket >= m_bucketCount)
        return 0;
    const std::lock_guard<std::mutex> lock(g_poolLock);
    return m_buckets[bucket].count;
}

// Counts the entries with a newer stamp instead of steps along the links. With stamps 4, 9, 7 from
// head to tail, the entry stamped 4 is at position 2.
int32_t PStringPool::BucketPosition(const PStringEntry* entry) const
{
    if (!entry)
        return -1;
    const std::lock_guard<std::mutex> lock(g_poolLock);
    const uint32_t bucket = Hash(entry->Text(), entry->length);
    int32_t newer = 0;
    bool linked = false;
    for (const PStringEntry* e = m_buckets[bucket].head; e; e = e->next) {
        linked |= e == entry;
        newer += e->stamp > entry->stamp;
    }
    return linked ? newer : -1;
}

} // namespace Zel
