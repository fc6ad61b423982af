/*
 * Storage and reference counting for script arrays. Single stores go through SetValue or
 * SetReference, which extend the array by way of Grow; CopyRange and ReplaceRange rebuild contents
 * in bulk. Capacity isn't stored but recomputed from length by CapacityFor, so items must have at
 * least that many slots whenever length is set. In an array that holds references, the release
 * code treats each nonzero slot as owning one count.
 */
#include "values/GSArray.h"

#include "context/GSContext.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace GSRuntime {

GSArray::GSArray(GSContext* context, bool holdsReferences)
    : GSObjectReference(GSKindArray), holdsReferences(holdsReferences ? 1 : 0), header(context, this, nullptr)
{
}

GSArray::~GSArray()
{
    if (holdsReferences)
        ReleaseRange(0, length);
    std::free(items);
}

uint64_t GSArray::GetInstance(GSClass*)
{
    // The five-word header sits directly before referenceWord, and a word of 0 marks the main
    // area, so GSHeaderOf steps back five words from this address and lands on header. The two
    // members must stay adjacent.
    return reinterpret_cast<uint64_t>(&referenceWord);
}

uint32_t GSArray::CapacityFor(int64_t n)
{
    if (n <= 0)
        return 0;
    if (n <= 16)
        return 16;
    uint64_t c = 16;
    while (c < uint64_t(n))
        c <<= 1;
    return uint32_t(c);
}

bool GSArray::Grow(int64_t n)
{
    if (n > kMaxLength)
        return false;
    // With length 16, n = 17 exceeds the implied capacity and reallocates to 32 slots; from 17 up
    // to 32 only the length moves.
    if (CapacityFor(length) < n) {
        const uint32_t capacity = CapacityFor(n);
        uint64_t* grown = static_cast<uint64_t*>(std::realloc(items, size_t(capacity) * 8));
        // A failed realloc leaves the old block valid, so items and length still match.
        if (!grown)
            return false;
        items = grown;
    }
    // realloc leaves added slots undefined. Zeroing makes them null, which SetReference relies on
    // when it releases a slot's old value.
    std::memset(items + length, 0, size_t(n - length) * 8);
    length = int32_t(n);
    return true;
}

bool GSArray::Resize(int64_t n)
{
    if (n <= 0) {
        if (holdsReferences)
            ReleaseRange(0, length);
        std::free(items);
        items = nullptr;
        length = 0;
        return true;
    }
    // A smaller positive size is ignored: Resize(3) on five elements keeps all five.
    if (n <= length)
        return true;
    return Grow(n);
}

bool GSArray::SetValue(int64_t index, uint64_t value)
{
    if (index < 0)
        return false;
    if (index >= length && !Grow(index + 1))
        return false;
    // No counts change here, neither for the value replaced nor for the one stored.
    items[index] = value;
    return true;
}

bool GSArray::SetReference(int64_t index, uint64_t reference, bool keep, GSClass* cls)
{
    // A reference that may not cross contexts, or that fails the cast, becomes null; with a valid
    // index the store still goes ahead and returns true.
    uint64_t stored = reference;
    if (stored && !GSMayStore(&header, stored))
        stored = 0;
    else if (stored && cls)
        stored = GSCastReference(GSHeaderOf(stored), cls);
    // In the take-over form the caller's count is ours to place or to drop.
    const bool taken = !keep && reference;
    if (index < 0 || (index >= length && !Grow(index + 1))) {
        if (taken)
            GSReleaseReference(reference);
        return false;
    }
    // A cast reference points into the same instance and shares its count. With keep the slot adds
    // one, in the take-over form the caller's count moves to the slot, and a taken reference that
    // turned into null is released.
    if (stored && keep)
        GSAddReference(stored);
    else if (!stored && taken)
        GSReleaseReference(reference);
    const uint64_t old = items[index];
    items[index] = stored;
    // Released last: storing again a kept reference whose count is 1 goes 1, 2, 1 instead of
    // reaching zero.
    GSReleaseReference(old);
    return true;
}

bool GSArray::CopyRange(int64_t start, int64_t end, GSArray* destination)
{
    if (start < 0)
        start = 0;
    if (end < 0 || end > length)
        end = length;
    // end is exclusive and may equal start, which just empties the destination. A start beyond
    // length fails, because end has been cut to length.
    if (end < start || !destination || destination->holdsReferences != holdsReferences)
        return false;
    if (destination == this) {
        // Copy through a temporary so the source survives the emptying.
        std::vector<uint64_t> copy(items + start, items + end);
        // These counts carry the elements through Resize, which releases the old ones, and then
        // belong to the refilled slots.
        if (holdsReferences)
            for (uint64_t r : copy)
                GSAddReference(r);
        Resize(0);
        if (!Grow(int64_t(copy.size())))
            return false;
        if (!copy.empty())
            std::memcpy(items, copy.data(), copy.size() * 8);
        return true;
    }
    destination->Resize(0);
    if (end > start && !destination->Grow(end - start))
        return false;
    if (end > start)
        std::memcpy(destination->items, items + start, size_t(end - start) * 8);
    if (holdsReferences)
        destination->AddReferenceRange(0, end - start);
    return true;
}

bool GSArray::ReplaceRange(int64_t start, int64_t end, GSArray* source)
{
    if (start < 0)
        start = 0;
    if (end < 0)
        end = length;
    if (end < start || (source && source->holdsReferences != holdsReferences))
        return false;
    // With length 10, start 2, end 5 and 4 source elements: 2 + 0 + 4 + 5 = 11. With length 5,
    // start 7, end 9 and 2 elements: 5 + 2 + 2 + 0 = 9, the two gap slots left zero by calloc.
    const int64_t keptBefore = start < length ? start : length;
    const int64_t gap = start > length ? start - length : 0;
    const int64_t inserted = source ? source->length : 0;
    const int64_t keptAfter = end < length ? length - end : 0;
    const int64_t newLength = keptBefore + gap + inserted + keptAfter;
    if (newLength > kMaxLength)
        return false;
    uint64_t* fresh = nullptr;
    if (newLength > 0) {
        fresh = static_cast<uint64_t*>(std::calloc(CapacityFor(newLength), 8));
        if (!fresh)
            return false;
    }
    // The source's elements gain their counts before ours are released, so a
    // source that is this array keeps its elements alive.
    if (inserted) {
        std::memcpy(fresh + keptBefore + gap, source->items, size_t(inserted) * 8);
        if (holdsReferences)
            for (int64_t i = 0; i < inserted; ++i)
                GSAddReference(source->items[i]);
    }
    if (keptBefore)
        std::memcpy(fresh, items, size_t(keptBefore) * 8);
    if (keptAfter)
        std::memcpy(fresh + keptBefore + gap + inserted, items + end, size_t(keptAfter) * 8);
    uint64_t* old = items;
    const int64_t oldLength = length;
    items = fresh;
    length = int32_t(newLength);
    // Kept elements moved along with their counts, so only the replaced ones are released, and
    // only now that items and length describe the new array.
    if (holdsReferences && start < oldLength) {
        const int64_t stop = end < oldLength ? end : oldLength;
        for (int64_t i = start; i < stop; ++i)
            GSReleaseReference(old[i]);
    }
    std::free(old);
    return true;
}

void GSArray::ReleaseRange(int64_t first, int64_t count)
{
    if (!holdsReferences || first < 0 || first >= length)
        return;
    // Comparing with length - first avoids adding a huge count to first. Length 10, first 8, count
    // 5 stops at 10.
    const int64_t stop = count > length - first ? length : first + count;
    for (int64_t i = first; i < stop; ++i) {
        const uint64_t r = items[i];
        if (r) {
            // Cleared before the release, so a nested call that reaches this slot finds null and
            // doesn't release it twice.
            items[i] = 0;
            GSReleaseReference(r);
        }
    }
}

void GSArray::AddReferenceRange(int64_t first, int64_t count)
{
    if (!holdsReferences || first < 0 || first >= length)
        return;
    const int64_t stop = count > length - first ? length : first + count;
    for (int64_t i = first; i < stop; ++i)
        GSAddReference(items[i]);
}

} // namespace GSRuntime
