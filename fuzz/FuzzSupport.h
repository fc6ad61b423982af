#pragma once

// Shared by the fuzz programs: quiet logs, memory streams over the input, and
// the invariant check that turns a broken round trip into a crash the fuzzer keeps.

#include "log/ZelLogChannel.h"
#include "streams/CXStreamStaticBuffer.h"
#include "system/VoskLog.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace vfuzz {

// Readers log every malformed input; at thousands of inputs a second the log
// would be the whole cost, so the fuzz programs drop it.
inline void QuietLogs()
{
    VoskLog::SetSink([](int32_t, const char*) {});
    Zel::LogSetSink([](const char*, uint32_t) {});
}

// A read-only stream over the fuzzer's bytes (borrowed: valid for one input).
inline std::unique_ptr<CXStreamStaticBuffer> StreamOver(const uint8_t* data, size_t size)
{
    auto stream = std::make_unique<CXStreamStaticBuffer>();
    stream->Attach(const_cast<uint8_t*>(data), size, size);
    return stream;
}

[[noreturn]] inline void Fail(const char* what, const char* file, int line)
{
    std::fprintf(stderr, "fuzz invariant broken at %s:%d: %s\n", file, line, what);
    std::abort();
}

} // namespace vfuzz

// Aborts (so the fuzzer saves the input) when an invariant of the reader does not hold.
#define VFUZZ_CHECK(condition)                                                                                         \
    do {                                                                                                               \
        if (!(condition))                                                                                              \
            ::vfuzz::Fail(#condition, __FILE__, __LINE__);                                                             \
    } while (0)

// Each program's set-up: the logs go quiet before the first input.
#define VFUZZ_QUIET_INITIALIZE()                                                                                       \
    extern "C" int LLVMFuzzerInitialize(int*, char***)                                                                 \
    {                                                                                                                  \
        ::vfuzz::QuietLogs();                                                                                          \
        return 0;                                                                                                      \
    }
