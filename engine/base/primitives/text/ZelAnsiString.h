#pragma once

#include <cstdint>

namespace Zel {

// The handle of an engine string: one pointer to the capacity word of a shared
// representation block {count (i32), capacity (u32), length (u32), text}.
class AnsiString
{
protected:
    AnsiString() noexcept : m_handle(nullptr) {}
    ~AnsiString() = default;

    uint32_t* m_handle;
};

} // namespace Zel
