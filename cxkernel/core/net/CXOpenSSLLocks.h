#pragma once

#include <cstdint>

// The TLS library's process-wide set-up, counted by its users: every object
// that uses the library acquires it when made and releases it when destroyed.
// The library is thread-safe by itself, so no locking callbacks are installed;
// the count stays so that the last user can clear per-thread state.
class CXOpenSSLLocks
{
public:
    static void Acquire();
    // Clears the calling thread's TLS-library error queue, then drops a use.
    static void Release();
    static uint32_t UseCount();
    // The library's version number (0xMNN00PP0L layout); the gate accepts
    // 1.1.1 and later.
    static uint64_t LibraryVersion();
    static bool IsSupportedVersion(uint64_t version) { return version >= 0x10101000ull; }
};
