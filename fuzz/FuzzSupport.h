#pragma once

// Shared by the fuzz programs: quiet logs, memory streams over the input, and
// the invariant check that turns a broken round trip into a crash the fuzzer keeps.

#include "log/ZelLogChannel.h"
#include "paths/CXFileSystem.h"
#include "streams/CXStreamStaticBuffer.h"
#include "system/VoskLog.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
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

// A folder of this process's own below the temporary folder ("vosk-fuzz-<name>-<pid>"),
// for readers that take their bytes from files.
inline std::string ProcessFolder(const char* name)
{
    const auto path =
        std::filesystem::temp_directory_path() / ("vosk-fuzz-" + std::string(name) + "-" + std::to_string(getpid()));
    std::filesystem::create_directories(path);
    return path.string();
}

// Like ProcessFolder, but in memory (below /dev/shm) where the machine has it
// writable: for programs that write, rename and delete files every input,
// whose disk flushes would otherwise be most of an input's cost.
inline std::string MemoryFolder(const char* name)
{
    const std::filesystem::path shm("/dev/shm");
    std::error_code error;
    if (!std::filesystem::is_directory(shm, error) || access(shm.c_str(), W_OK) != 0)
        return ProcessFolder(name);
    const auto path = shm / ("vosk-fuzz-" + std::string(name) + "-" + std::to_string(getpid()));
    if (!std::filesystem::create_directories(path, error) && !std::filesystem::is_directory(path, error))
        return ProcessFolder(name);
    return path.string();
}

// The bytes as the whole of a file; false when it cannot be written.
inline bool WriteFile(const std::string& path, const void* data, size_t size)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool whole = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && whole;
}

// While alive, files the readers put in place owe no sync: a fuzz program's
// files are scratch, and a sync per file would be the whole cost.
class NoSyncs
{
public:
    NoSyncs() = default;
    NoSyncs(const NoSyncs&) = delete;
    NoSyncs& operator=(const NoSyncs&) = delete;
    ~NoSyncs() { m_batch.Forgo(); }

private:
    CXSyncBatch m_batch;
};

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
