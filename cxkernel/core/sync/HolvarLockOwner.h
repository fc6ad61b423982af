#pragma once

#include <cstdint>

// Lock-owner identities: a thread that runs a call for a waiting caller acts
// as that caller's owner, so the call can re-enter the locks its caller holds.
// A thread that runs nothing for anybody is its own owner. The tables are
// process-wide, under one lock.

// The owner a thread acts for, following lent identities to the end.
uint64_t LockOwnerForThread(uint64_t thread);
uint64_t LockOwnerForCurrentThread();
// Lends caller k's identity to thread t; false when t already acts as k.
bool BeginCallOnBehalf(uint64_t thread, uint64_t caller);
void EndCallOnBehalf(uint64_t thread, uint64_t caller);
// k OR 0x80000000, low 32 bits.
int32_t LockOwnerCallKey(uint64_t caller);
