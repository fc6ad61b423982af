#pragma once

#include "engine/base/DNIterator.h"

#include <cstddef>
#include <cstdint>

class DNMemoryValue;
class DNObjectPool;

// A position in an in-memory folder by index. It stays on its index when
// entries before it are removed, so it then designates the entry that
// followed; reading past the folder's count gives the null value.
class DNMemoryIterator final : public DNIterator
{
public:
    // A null folder or an index at or past the count gives an iterator at the end.
    DNMemoryIterator(DNMemoryValue* folder, int32_t index);
    ~DNMemoryIterator() override;

    static void* operator new(size_t size);
    static void operator delete(void* object);
    static DNObjectPool& Pool();

    DNValueHandle GetValue() override;
    void SetValue(DNValueHandle value) override;
    DNValueHandle GetKey() override;
    void SetKey(DNValueHandle key) override;
    void Next() override;
    void Previous() override;
    DNIteratorHandle Clone() override;
    CXString DebugText() const override;
    bool Equals(DNIterator& other) override;

    DNMemoryValue* Folder() const { return m_folder; }
    int32_t Index() const { return m_index; }

private:
    void GoToEnd();
    bool OnEntry() const;
    // Tells every registered iterator on this entry (this one included) that
    // its key or value changed.
    void NotifyChange(const CXString& name);

    DNMemoryValue* m_folder = nullptr;
    int32_t m_index = -1;
};
