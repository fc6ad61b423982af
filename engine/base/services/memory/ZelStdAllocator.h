#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <new>
#include <set>
#include <vector>

#include "memory/PackedHeap.h"

// The engine's container allocator: requests of at most 64 bytes come from
// the global packed heap, larger ones from operator new. Byte counts are
// raised to a multiple of 8 before they reach the heap so every chunk of that
// heap stays 8-aligned; types that need more alignment bypass it.
template <typename T>
class ZelStdAllocator
{
public:
    using value_type = T;
    static constexpr uint64_t HeapLimit = 64;

    ZelStdAllocator() noexcept = default;
    template <typename U>
    ZelStdAllocator(const ZelStdAllocator<U>&) noexcept
    {
    }

    T* allocate(size_t count)
    {
        const uint64_t bytes = ByteCount(count);
        if (UsesHeap(bytes))
            return static_cast<T*>(PackedHeap::GlobalHeap().Alloc(Rounded(bytes)));
        return static_cast<T*>(::operator new[](bytes));
    }

    void deallocate(T* pointer, size_t count) noexcept
    {
        if (UsesHeap(ByteCount(count)))
            PackedHeap::GlobalHeap().Free(pointer);
        else
            ::operator delete[](pointer);
    }

    template <typename U>
    bool operator==(const ZelStdAllocator<U>&) const noexcept
    {
        return true;
    }

private:
    static uint64_t ByteCount(size_t count)
    {
        if (count > SIZE_MAX / sizeof(T))
            throw std::bad_array_new_length();
        return uint64_t(count) * sizeof(T);
    }
    static bool UsesHeap(uint64_t bytes) { return bytes <= HeapLimit && alignof(T) <= 8; }
    static uint64_t Rounded(uint64_t bytes) { return (bytes + 7) & ~uint64_t(7); }
};

namespace zelstd {

template <typename T>
using vector = std::vector<T, ZelStdAllocator<T>>;
template <typename K, typename V, typename Less = std::less<K>>
using map = std::map<K, V, Less, ZelStdAllocator<std::pair<const K, V>>>;
template <typename K, typename Less = std::less<K>>
using set = std::set<K, Less, ZelStdAllocator<K>>;

} // namespace zelstd
