#pragma once

#include "values/GSHeap.h"
#include "values/GSObjectReference.h"
#include "values/GSScriptInstance.h"

namespace GSRuntime {

class GSContext;

// A script array: 64-bit elements, plain values or counted references. The
// capacity is implied by the length: 0, 16 up to 16 elements, else the next
// power of two. An array grows by stores beyond its end and never shrinks
// except by emptying or by range replacement.
class GSArray : public GSObjectReference
{
public:
    GS_HEAP_OBJECT
    // Longest array; growth beyond it fails (the script gets an out-of-bounds
    // error instead of an allocation failure).
    static constexpr int64_t kMaxLength = int64_t(1) << 24;

    GSArray(GSContext* context, bool holdsReferences);
    ~GSArray() override;
    uint64_t GetInstance(GSClass* cls = nullptr) override;

    static uint32_t CapacityFor(int64_t length);

    // False when the storage cannot be had (beyond kMaxLength).
    bool Resize(int64_t newLength);
    bool SetValue(int64_t index, uint64_t value);
    // keep: the caller keeps its reference (the array adds one); otherwise the
    // array takes it over (and releases it when the store is refused).
    bool SetReference(int64_t index, uint64_t reference, bool keep, GSClass* cls);
    bool CopyRange(int64_t start, int64_t end, GSArray* destination);
    bool ReplaceRange(int64_t start, int64_t end, GSArray* source);
    void ReleaseRange(int64_t first, int64_t count);
    void AddReferenceRange(int64_t first, int64_t count);

    uint64_t* items = nullptr;
    int32_t length = 0;
    uint8_t holdsReferences;
    GSScriptInstance header;
    uint64_t referenceWord = 0;

private:
    bool Grow(int64_t newLength);
};

} // namespace GSRuntime
