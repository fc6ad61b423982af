#pragma once

#include "datanode/DNIndexIterator.h"

#include <cstddef>
#include <cstdint>

class DNMemoryValue;
class DNObjectPool;

// A position in an in-memory folder by index. It stays on its index when
// entries before it are removed, so it then designates the entry that
// followed; reading past the folder's count gives the null value.
class DNMemoryIterator final : public DNIndexIterator<DNMemoryIterator, DNMemoryValue>
{
public:
    // A null folder or a negative index gives an iterator at the end; any
    // other index is kept, even one at or past the count.
    DNMemoryIterator(DNMemoryValue* folder, int32_t index);
    ~DNMemoryIterator() override;

    static void* operator new(size_t size);
    static void operator delete(void* object);
    static DNObjectPool& Pool();
    static uint64_t CountOf(DNMemoryValue& folder);

    DNValueHandle GetValue() override;
    void SetValue(DNValueHandle value) override;
    DNValueHandle GetKey() override;
    void SetKey(DNValueHandle key) override;
    CXString DebugText() const override;

private:
    bool OnEntry() const;
    // Tells every registered iterator on this entry (this one included) that
    // its key or value changed.
    void NotifyChange(const CXString& name);
};
