/*
 * Wraps the compiler's sequentially consistent atomic built-ins for plain integers. The functions
 * differ mainly in what they return: the value before the change, the value after it, or nothing.
 */
#pragma once

#include <cstdint>

// Interlocked counters over naturally aligned plain integers, each one locked
// instruction (full barrier), for fields that the stored layouts keep as
// plain words.

inline int32_t AtomicIncrement(volatile int32_t* value)
{
    return __atomic_add_fetch(value, 1, __ATOMIC_SEQ_CST);
}
// Returns the new count, so of several threads dropping a count to 0, just the one that took it
// from 1 sees 0.
inline int32_t AtomicDecrement(volatile int32_t* value)
{
    return __atomic_sub_fetch(value, 1, __ATOMIC_SEQ_CST);
}

inline void CXAtomicIncrement64(volatile int64_t* value)
{
    __atomic_add_fetch(value, 1, __ATOMIC_SEQ_CST);
}
// Returns the value before the step: 5 in memory becomes 6 and the caller gets 5.
inline int64_t CXAtomicFetchIncrement64(volatile int64_t* value)
{
    return __atomic_fetch_add(value, 1, __ATOMIC_SEQ_CST);
}
inline int64_t CXAtomicIncrementFetch64(volatile int64_t* value)
{
    return __atomic_add_fetch(value, 1, __ATOMIC_SEQ_CST);
}
inline void CXAtomicDecrement64(volatile int64_t* value)
{
    __atomic_sub_fetch(value, 1, __ATOMIC_SEQ_CST);
}
inline int64_t CXAtomicDecrementFetch64(volatile int64_t* value)
{
    return __atomic_sub_fetch(value, 1, __ATOMIC_SEQ_CST);
}
// A negative n subtracts.
inline void AtomicAdd64(volatile int64_t* value, int64_t n)
{
    __atomic_add_fetch(value, n, __ATOMIC_SEQ_CST);
}
inline int64_t CXAtomicFetchAdd64(volatile int64_t* value, int64_t n)
{
    return __atomic_fetch_add(value, n, __ATOMIC_SEQ_CST);
}
inline int64_t CXAtomicAddFetch64(volatile int64_t* value, int64_t n)
{
    return __atomic_add_fetch(value, n, __ATOMIC_SEQ_CST);
}
// Stores n atomically and does not report the previous value.
inline void CXAtomicExchange64(volatile int64_t* value, int64_t n)
{
    __atomic_store_n(value, n, __ATOMIC_SEQ_CST);
}
inline int64_t CXAtomicLoad64(const volatile int64_t* value)
{
    return __atomic_load_n(value, __ATOMIC_SEQ_CST);
}
