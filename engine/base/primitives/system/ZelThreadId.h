#pragma once

#include <cstdint>

namespace Zel {

// The operating system's identifier of the calling thread (the kernel's thread
// id on Linux). It is what log lines print and what lock owners record.
uint32_t GetCurrentThreadId();

} // namespace Zel
