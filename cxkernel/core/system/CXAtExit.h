#pragma once

#include <cstdint>

// The kernel's exit handlers: run at process exit (from the C library's exit
// processing), the last registered first, emptying the list.
using CXAtExitFunction = void (*)();

inline constexpr uint32_t kCXAtExitCapacity = 1024;

// Registering more than the capacity is a programming error that stops the
// process.
void CXAtExit(CXAtExitFunction function);
void CXRunExitHandlers();
uint32_t CXAtExitCount();
