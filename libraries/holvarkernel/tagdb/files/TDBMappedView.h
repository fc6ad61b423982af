#pragma once

#include "text/CXString.h"

#include <cstdint>
#include <memory>

// A mapped view of a named shared-memory section or of a file (mmap). The
// view is unmapped and its descriptor closed when the object is destroyed.
class TDBMappedView
{
public:
    ~TDBMappedView();
    TDBMappedView(const TDBMappedView&) = delete;
    TDBMappedView& operator=(const TDBMappedView&) = delete;

    // The whole of a file, read-only; null when it cannot be mapped (an empty
    // file cannot).
    static std::unique_ptr<TDBMappedView> MapFile(const CXString& nativePath);
    // A named shared-memory section of size bytes, created when create is set.
    static std::unique_ptr<TDBMappedView> MapNamed(const CXString& name, uint64_t size, bool writable, bool create);

    const uint8_t* GetBase() const { return m_base; }
    uint8_t* GetWritableBase() const { return m_writable ? m_base : nullptr; }
    uint64_t GetSize() const { return m_size; }
    const CXString& GetName() const { return m_name; }
    bool IsWritable() const { return m_writable; }

private:
    TDBMappedView() = default;

    uint8_t* m_base = nullptr;
    CXString m_name;
    uint64_t m_size = 0;
    int m_descriptor = -1;
    bool m_writable = false;
};
