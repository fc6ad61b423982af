#pragma once

#include <cstddef>

// The script heap ("#GSContext"): arrays, strings, native script objects and
// class instances. Never null; throws the standard allocation failure when
// nothing fits.
void* GSHeapAlloc(size_t size);
void GSHeapFree(void* pointer);

// Gives a class its operator new and delete on the script heap.
#define GS_HEAP_OBJECT                                                                                                 \
    static void* operator new(size_t size)                                                                             \
    {                                                                                                                  \
        return GSHeapAlloc(size);                                                                                      \
    }                                                                                                                  \
    static void operator delete(void* pointer)                                                                         \
    {                                                                                                                  \
        GSHeapFree(pointer);                                                                                           \
    }
