#pragma once

// The Win32 base shared by the window layer and the minidump writer: the basic
// types under their Windows names and widths, and the kernel32-like calls both use.

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------
// Basic types (Win64 widths: pointer-sized message parameters, 32-bit LONG).

using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using UINT = uint32_t;
using INT = int32_t;
using LONG = int32_t;
using ULONG = uint32_t;
using SHORT = int16_t;
using USHORT = uint16_t;
using BOOL = int32_t;
using ATOM = uint16_t;
using WCHAR = char16_t;
using LPWSTR = char16_t*;
using LPCWSTR = const char16_t*;
using INT_PTR = intptr_t;
using UINT_PTR = uintptr_t;
using LONG_PTR = intptr_t;
using ULONG_PTR = uintptr_t;
using DWORD_PTR = uintptr_t;
using WPARAM = UINT_PTR;
using LPARAM = LONG_PTR;
using LRESULT = LONG_PTR;
using HANDLE = void*;
using LPCSTR = const char*;
using HRESULT = LONG;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
#ifndef CALLBACK
#define CALLBACK
#endif
#ifndef WINAPI
#define WINAPI
#endif

// The calling thread's id: the kernel's thread id (gettid). Async-signal-safe.
DWORD GetCurrentThreadId();
DWORD GetCurrentProcessId();
