#pragma once

#include "memory/CXNonCopyable.h"

#include <cstdint>

// Intrusive reference count of long-lived kernel and game objects. The count
// lives under the stripe of the object's address. A count of 0 marks an object
// that is not counted (or no longer): add-ref and release leave it alone.
class DynamicReferenceCount : private CXNonCopyable
{
public:
    // One reference, the creator's.
    DynamicReferenceCount() : m_count(1) {}
    virtual ~DynamicReferenceCount() = default;

    void AddRef();
    // Adds a reference only while the object is still counted; for objects
    // found through a shared registry.
    bool TryAddRef();
    // The release that drops the last reference deletes the object after the
    // stripe is left.
    void Release();

    uint32_t ReferenceCount() const;

protected:
    virtual void Delete();
    // Marks the object as not counted (for objects with an explicit owner).
    void SetUncounted();

private:
    uint32_t m_count;
};
