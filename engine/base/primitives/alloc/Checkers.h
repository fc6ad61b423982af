#pragma once

// Which of the compilers' run-time checkers this build has, and the calls our
// own allocators make to them. GCC names the checkers with __SANITIZE_*__;
// clang (before 19) answers only __has_feature, so a guard on the GCC names
// alone is silently off in the clang builds (the fuzz programs).
//
//   VOSK_ADDRESS_CHECKER   1 in the address-checker (ASan, with its leak checker)
//   VOSK_THREAD_CHECKER    1 in the thread-checker (TSan) build
//
// Pieces an allocator has not handed out are poisoned, so a read past a piece
// is caught as it is on the heap; memory an allocator maps for itself is
// registered with the leak checker, which otherwise does not look there for
// pointers and reports what only that memory holds as leaked.

#if defined(__SANITIZE_ADDRESS__)
#define VOSK_ADDRESS_CHECKER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VOSK_ADDRESS_CHECKER 1
#endif
#endif

#if defined(__SANITIZE_THREAD__)
#define VOSK_THREAD_CHECKER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VOSK_THREAD_CHECKER 1
#endif
#endif

#if defined(VOSK_ADDRESS_CHECKER)
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>
#define VOSK_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define VOSK_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#define VOSK_LEAK_ROOT(p, n) __lsan_register_root_region(p, n)
#define VOSK_LEAK_UNROOT(p, n) __lsan_unregister_root_region(p, n)
#else
#define VOSK_POISON(p, n) ((void)(p), (void)(n))
#define VOSK_UNPOISON(p, n) ((void)(p), (void)(n))
#define VOSK_LEAK_ROOT(p, n) ((void)(p), (void)(n))
#define VOSK_LEAK_UNROOT(p, n) ((void)(p), (void)(n))
#endif
