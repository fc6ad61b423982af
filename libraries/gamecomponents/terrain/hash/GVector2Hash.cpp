/*
 * Finds elements by 32-bit key through chains linked in the elements themselves. The key's
 * remainder by the bucket count picks the chain. Resize must come before the first Insert, since a
 * table without buckets ignores inserts and finds nothing.
 */
#include "hash/GVector2Hash.h"

#include <cmath>
#include <new>

uint32_t GVector2Hash::BucketCountFor(uint32_t n)
{
    // 64-bit so that a huge count cannot wrap into a small table.
    uint64_t x = uint64_t(n) + (uint64_t(n) * 20) / 100;
    // Only odd candidates are tried: for n = 100, x goes 120, 121 (11 * 11), 123, 125, then 127,
    // which has no divisor up to 12. For n = 0 the result is 1.
    if ((x & 1) == 0)
        x += 1;
    for (;;) {
        const float r = std::ceil(std::sqrt(float(x)));
        bool prime = true;
        for (uint64_t d = 3; float(d) <= r; d += 2) {
            if (x % d == 0) {
                prime = false;
                break;
            }
        }
        if (prime)
            break;
        x += 2;
    }
    return x > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(x);
}

bool GVector2Hash::Resize(uint32_t expectedCount)
{
    m_buckets.reset();
    m_bucketCount = 0;
    m_elementCount = 0;
    const uint32_t count = BucketCountFor(expectedCount);
    // The trailing () nulls the chain heads, which Insert and Find rely on.
    m_buckets.reset(new (std::nothrow) GVector2HashElement*[count]());
    if (!m_buckets)
        return false;
    m_bucketCount = count;
    return true;
}

void GVector2Hash::Insert(GVector2HashElement* element)
{
    if (element == nullptr || m_bucketCount == 0)
        return;
    GVector2HashElement*& head = m_buckets[element->GetHashKey() % m_bucketCount];
    element->m_hashNext = head;
    head = element;
    ++m_elementCount;
}

GVector2HashElement* GVector2Hash::Find(uint32_t key) const
{
    if (m_bucketCount == 0)
        return nullptr;
    for (GVector2HashElement* e = m_buckets[key % m_bucketCount]; e != nullptr; e = e->m_hashNext) {
        if (e->GetHashKey() == key)
            return e;
    }
    return nullptr;
}

void GVector2Hash::Clear()
{
    m_buckets.reset();
    m_bucketCount = 0;
}
