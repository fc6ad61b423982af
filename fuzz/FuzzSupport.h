#pragma once

// Shared by the fuzz programs: quiet logs, memory streams over the input, and
// the invariant check that turns a broken round trip into a crash the fuzzer keeps.

#include "log/ZelLogChannel.h"
#include "paths/CXFileSystem.h"
#include "streams/CXStreamStaticBuffer.h"
#include "system/VoskLog.h"
#include "text/ZelPStringPool.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <algorithm>
#include <functional>
#include <vector>

namespace vfuzz {

// Readers log every malformed input; at thousands of inputs a second the log
// would be the whole cost, so the fuzz programs drop it. The engine's
// "Holvar" channel also writes each line to standard error (the debugger
// output) whatever the sink: its outputs go off.
inline void QuietLogs()
{
    VoskLog::SetSink([](int32_t, const char*) {});
    Zel::LogSetSink([](const char*, uint32_t) {});
    Zel::GetLogChannel("Holvar")->SetOutputs(0);
}

// A read-only stream over the fuzzer's bytes (borrowed: valid for one input).
inline std::unique_ptr<CXStreamStaticBuffer> StreamOver(const uint8_t* data, size_t size)
{
    auto stream = std::make_unique<CXStreamStaticBuffer>();
    stream->Attach(const_cast<uint8_t*>(data), size, size);
    return stream;
}

// The process's scratch folders, removed when it exits (libFuzzer ends a
// timed run with exit), so that runs leave no memory folders behind.
inline std::vector<std::filesystem::path>& ScratchFolders()
{
    static auto* const folders = new std::vector<std::filesystem::path>;
    return *folders;
}
inline void RemoveAtExit(const std::filesystem::path& path)
{
    static const bool registered = std::atexit([] {
        std::error_code error;
        for (const auto& folder : ScratchFolders())
            std::filesystem::remove_all(folder, error);
    }) == 0;
    (void)registered;
    ScratchFolders().push_back(path);
}

// A folder of this process's own ("vosk-fuzz-<name>-<pid>"), for readers that
// take their bytes from files: in memory (below /dev/shm) where the machine
// has it writable with room to spare (a container's may be small), else below
// the temporary folder. The programs write, rename and delete files every
// input; on a disk, the file system's journal would be most of an input's cost.
inline std::string ProcessFolder(const char* name)
{
    constexpr uint64_t kSpareRoom = uint64_t(32) << 20;
    const std::string leaf = "vosk-fuzz-" + std::string(name) + "-" + std::to_string(getpid());
    const std::filesystem::path shm("/dev/shm");
    std::error_code error;
    std::filesystem::path path = shm / leaf;
    struct statvfs room
    {};
    const bool roomy = statvfs(shm.c_str(), &room) == 0 && uint64_t(room.f_bavail) * room.f_frsize >= kSpareRoom;
    if (!roomy || access(shm.c_str(), W_OK) != 0 ||
        (!std::filesystem::create_directories(path, error) && !std::filesystem::is_directory(path, error))) {
        path = std::filesystem::temp_directory_path() / leaf;
        std::filesystem::create_directories(path);
    }
    RemoveAtExit(path);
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

// The outputs a program's later rounds have already passed: a round that
// only reads and writes again what an earlier round wrote is a function of
// those bytes, so the same bytes need it once. An output is known by two
// 64-bit hashes of different seeds and its size, in a table taken once: an
// input that takes more heap blocks than it gives back is run again by
// libFuzzer for a leak check, so remembering must not allocate. Full, the
// table starts again, which only costs those rounds again.
class CheckedOutputs
{
public:
    CheckedOutputs() : m_slots(kSlots) {}

    // True the first time these bytes are seen (run the rounds), false after.
    bool IsNew(const void* data, size_t size)
    {
        const Slot key{std::_Hash_bytes(data, size, 0xc70f6907u), std::_Hash_bytes(data, size, 0x9e3779b9u),
                       uint64_t(size) + 1};
        size_t at = size_t(key.first) & (kSlots - 1);
        for (; m_slots[at].size != 0; at = (at + 1) & (kSlots - 1))
            if (m_slots[at].first == key.first && m_slots[at].second == key.second && m_slots[at].size == key.size)
                return false;
        if (m_used >= kSlots / 2) {
            std::fill(m_slots.begin(), m_slots.end(), Slot{});
            m_used = 0;
            at = size_t(key.first) & (kSlots - 1);
        }
        m_slots[at] = key;
        ++m_used;
        return true;
    }
    bool IsNew(const std::string& bytes) { return IsNew(bytes.data(), bytes.size()); }
    bool IsNew(const std::vector<uint8_t>& bytes) { return IsNew(bytes.data(), bytes.size()); }

private:
    static constexpr size_t kSlots = size_t(1) << 16;
    struct Slot
    {
        uint64_t first = 0;
        uint64_t second = 0;
        uint64_t size = 0; // size + 1; 0 marks a free slot
    };
    std::vector<Slot> m_slots;
    size_t m_used = 0;
};

// When it goes, the names made since the last sweep that nobody holds any
// more are freed: an input's own names (its tags, its values) would stay in
// the pool, and an input that ends with more heap blocks than it began with
// is run again by libFuzzer for a leak check.
class SweepNamesAtEnd
{
public:
    SweepNamesAtEnd() = default;
    SweepNamesAtEnd(const SweepNamesAtEnd&) = delete;
    SweepNamesAtEnd& operator=(const SweepNamesAtEnd&) = delete;
    ~SweepNamesAtEnd()
    {
        if (Zel::PStringPool* pool = Zel::PStringPool::Global())
            pool->SweepRecent();
    }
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

// A program whose inputs make many heap blocks records fewer frames of each
// block's allocation and release: the address checker takes a stack trace at
// every malloc and free, and at the default depth unwinding and storing those
// traces was an eighth of validation's time. What is checked is unchanged;
// only the traces a report prints are shorter (ASAN_OPTIONS still overrides).
#define VFUZZ_SHORT_ALLOCATION_TRACES()                                                                                \
    extern "C" const char* __asan_default_options()                                                                    \
    {                                                                                                                  \
        return "malloc_context_size=8";                                                                                \
    }
