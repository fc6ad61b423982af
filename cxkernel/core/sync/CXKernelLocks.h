#pragma once

#include "sync/CXCriticalSection.h"

#include <cstdint>

// The kernel's process-wide locks. They are created on first need and never
// destroyed, so strings released during static destruction still find them.
//
// Lock order: the string assignment lock before a stripe; a stripe is never
// held while taking the assignment lock.

constexpr uint32_t kCXSharedBufferLockCount = 16;

// Creates the 16 reference-count stripes and the assignment lock once.
void CXSharedBufferInitLocks();

// The 16 stripes guarding the counts of shared buffers and counted objects.
CXCriticalSection* CXSharedBufferLocks();

// Stripe index of an address: ((p >> 12) ^ (p >> 7) ^ (p >> 3)) & 15.
inline uint32_t CXSharedBufferStripeIndex(const void* address)
{
    const auto p = reinterpret_cast<uintptr_t>(address);
    return static_cast<uint32_t>(((p >> 12) ^ (p >> 7) ^ (p >> 3)) & 15u);
}

// The stripe of an address.
CXCriticalSection& CXSharedBufferLock(const void* address);

// Enter or leave the stripe of any address: a light per-object lock.
void CXAddressLock(const void* address);
void CXAddressUnlock(const void* address);

// Guards every store into, and copy out of, a CXString or CXAutoReference
// variable that another thread may read.
CXCriticalSection& CXStringAssignLock();

// The kernel mutex: safe-pointer links, message posting and target lists.
// Waited on without time-out; re-entrant like the mutex it stands for.
void CXKernelMutexLock();
void CXKernelMutexUnlock();
