#pragma once

#include "text/CXString.h"

#include <cstdint>
#include <vector>

// A vector of kernel strings; elements share their buffers.
class CXStringVector
{
public:
    // Appends a copy sharing the buffer; an element of this vector itself is
    // copied before the vector grows.
    void PushBack(const CXString& string);

    uint64_t Size() const { return m_items.size(); }
    bool IsEmpty() const { return m_items.empty(); }
    void Clear() { m_items.clear(); }
    const CXString& operator[](uint64_t i) const { return m_items[i]; }
    CXString& operator[](uint64_t i) { return m_items[i]; }
    std::vector<CXString>::const_iterator begin() const { return m_items.begin(); }
    std::vector<CXString>::const_iterator end() const { return m_items.end(); }
    const std::vector<CXString>& Items() const { return m_items; }

private:
    std::vector<CXString> m_items;
};
