#pragma once

#include <cstdint>
#include <memory>

// An element of a GVector2Hash. It reports its own key and carries the link
// of its bucket chain, so the table allocates nothing per element.
class GVector2HashElement
{
public:
    virtual ~GVector2HashElement() = default;
    virtual uint32_t GetHashKey() const = 0;

private:
    friend class GVector2Hash;
    GVector2HashElement* m_hashNext = nullptr;
};

// A chained hash of elements by 32-bit key. It never resizes by itself: the
// owner sizes it once for the expected count (a prime about 1.2 times it, so
// keys that differ only in their high half still spread) and inserts. The
// table does not own its elements; duplicate keys are allowed and Find
// answers the one inserted last. Not thread-safe: the owner locks it.
class GVector2Hash
{
public:
    GVector2Hash() = default;
    virtual ~GVector2Hash() = default;
    GVector2Hash(const GVector2Hash&) = delete;
    GVector2Hash& operator=(const GVector2Hash&) = delete;

    // Forgets every element and allocates empty buckets for n elements;
    // false only when the allocation fails (the table is then empty).
    bool Resize(uint32_t expectedCount);
    // Links the element in front of its bucket; no-op on a table without buckets.
    void Insert(GVector2HashElement* element);
    GVector2HashElement* Find(uint32_t key) const;
    // Frees the buckets; the element count keeps its value.
    void Clear();

    uint32_t BucketCount() const { return m_bucketCount; }
    uint32_t ElementCount() const { return m_elementCount; }

    // The bucket count Resize picks for n.
    static uint32_t BucketCountFor(uint32_t expectedCount);

private:
    std::unique_ptr<GVector2HashElement*[]> m_buckets;
    uint32_t m_bucketCount = 0;
    uint32_t m_elementCount = 0;
};
