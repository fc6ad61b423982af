/*
 * Forks a child that crashes on purpose, lets its SIGSEGV handler write a minidump, then reads the
 * file back in the parent and checks values at fixed offsets. CrashChild passes path and dump type
 * to OnCrash through two globals, and CrashWithMarks leaves one known pattern on the stack and one
 * on the heap before it faults. The parent must wait for the child before ReadDump, or it may see
 * a half-written file.
 */
#include "DbgHelp.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <optional>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// A reader of the written file, enough to check what a debugger would see.
struct Dump
{
    std::vector<uint8_t> bytes;

    // A read past the end gives zero instead of failing, so an empty or cut-off dump shows up as
    // failed expectations and not as a crash of the test.
    template <typename T>
    T At(size_t offset) const
    {
        T v{};
        if (offset + sizeof v <= bytes.size())
            std::memcpy(&v, bytes.data() + offset, sizeof v);
        return v;
    }
    // RVA of a stream, 0 when absent.
    uint32_t Stream(uint32_t type, uint32_t* size = nullptr) const
    {
        // Directory entries are 12 bytes: type, size, RVA. With the directory at 32, entry 2
        // starts at 56, its size is at 60 and its RVA at 64.
        const uint32_t count = At<uint32_t>(8), directory = At<uint32_t>(12);
        for (uint32_t i = 0; i < count; ++i) {
            const size_t entry = directory + 12 * i;
            if (At<uint32_t>(entry) == type) {
                if (size)
                    *size = At<uint32_t>(entry + 4);
                return At<uint32_t>(entry + 8);
            }
        }
        return 0;
    }
    std::string String(uint32_t rva) const
    {
        // The length counts bytes: 10 means five UTF-16 units, read from rva + 4. Each is cut to a
        // char, so only ASCII comes back unchanged.
        const uint32_t length = At<uint32_t>(rva);
        std::string text;
        for (uint32_t i = 0; i < length / 2; ++i)
            text.push_back(char(At<uint16_t>(rva + 4 + 2 * i)));
        return text;
    }
    bool MemoryHolds(const void* pattern, size_t n) const
    {
        const uint32_t list = Stream(5);
        const uint32_t count = At<uint32_t>(list);
        for (uint32_t i = 0; i < count; ++i) {
            const size_t d = list + 4 + 16 * i;
            // A descriptor is a 64-bit start address, then size and RVA. Ranges are searched one
            // by one, so a pattern split across two of them is not found.
            const uint32_t size = At<uint32_t>(d + 8), rva = At<uint32_t>(d + 12);
            // Widened to 64 bits because a 32-bit sum could wrap and let a bad range through to
            // the iterators.
            if (rva + uint64_t(size) > bytes.size())
                return false;
            const auto begin = bytes.begin() + rva, end = begin + size;
            const auto* p = static_cast<const uint8_t*>(pattern);
            if (std::search(begin, end, p, p + n) != end)
                return true;
        }
        return false;
    }
};

Dump ReadDump(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    Dump dump;
    dump.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return dump;
}

// A signal handler gets no argument of ours, so these globals carry the settings. They are set
// only in the forked child.
const char* g_dumpPath;
MINIDUMP_TYPE g_dumpType;

// Runs on the crashing thread, so GetCurrentThreadId names the thread that faulted. On return the
// faulting store runs again; SA_RESETHAND has by then restored the default action, so the child
// dies of SIGSEGV, as the parent expects.
void OnCrash(int signal, siginfo_t* info, void* context)
{
    EXCEPTION_RECORD record;
    auto* uc = static_cast<ucontext_t*>(context);
    DbgExceptionRecordFromSignal(signal, info, uc, &record);
    EXCEPTION_POINTERS pointers{&record, uc};
    MINIDUMP_EXCEPTION_INFORMATION exception{GetCurrentThreadId(), &pointers, 0};
    const int fd = open(g_dumpPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    MiniDumpWriteDump(0, GetCurrentProcessId(), fd, g_dumpType, &exception, nullptr, nullptr);
    close(fd);
}

const uint8_t kStackMark[16] = {0xC0, 0xFF, 0xEE, 0x11, 0x22, 0x33, 0x44, 0x55,
                                0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD};
const uint8_t kHeapMark[16] = {'h', 'e', 'a', 'p', '-', 'm', 'a', 'r', 'k', '-', '4', '2', '!', '?', '#', '$'};

__attribute__((noinline)) void CrashWithMarks()
{
    volatile uint8_t onStack[sizeof kStackMark];
    for (size_t i = 0; i < sizeof kStackMark; ++i)
        onStack[i] = kStackMark[i];
    // Volatile stores: the compiler may drop a plain copy into a block that is never read.
    auto* heap = static_cast<volatile uint8_t*>(std::malloc(64));
    for (size_t i = 0; i < sizeof kHeapMark; ++i)
        heap[8 + i] = kHeapMark[i];
    // The volatile pointer has to be stored on the stack: it gives a dump that follows stack
    // references a way to the heap mark.
    volatile uint8_t* volatile held = heap + 8;
    volatile uintptr_t faultAddress = 16; // hidden from the compiler
    *reinterpret_cast<volatile int*>(faultAddress) = 1;
    (void)held;
    (void)onStack[0];
}

// Crashes a child that dumps from its handler on an alternate stack; returns
// the child's id.
pid_t CrashChild(const std::string& path, MINIDUMP_TYPE type)
{
    const pid_t child = fork();
    if (child == 0) {
        g_dumpPath = path.c_str();
        g_dumpType = type;
        // A separate stack keeps the handler's own frames off the crashed stack that is being
        // dumped.
        static char altStack[64 * 1024];
        stack_t stack{};
        stack.ss_sp = altStack;
        stack.ss_size = sizeof altStack;
        sigaltstack(&stack, nullptr);
        struct sigaction action
        {};
        action.sa_sigaction = OnCrash;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
        sigemptyset(&action.sa_mask);
        sigaction(SIGSEGV, &action, nullptr);
        CrashWithMarks();
        // Reached only if the store did not fault; _exit skips the atexit handlers inherited from
        // the parent.
        _exit(0);
    }
    return child;
}

class MiniDump : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_temp.emplace("minidump");
        ASSERT_FALSE(m_temp->Path().empty());
        m_folder = m_temp->Path();
        m_path = m_folder + "/crashdump.dmp";
    }
    void TearDown() override
    {
        unlink(m_path.c_str());
        rmdir(m_folder.c_str());
    }

    std::optional<vosktest::TempFolder> m_temp;
    std::string m_folder;
    std::string m_path;
};

TEST_F(MiniDump, CrashingThreadIsWrittenFromTheSignalHandler)
{
    const pid_t child = CrashChild(m_path, MiniDumpWithIndirectlyReferencedMemory);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);

    const Dump dump = ReadDump(m_path);
    ASSERT_GT(dump.bytes.size(), 1000u);
    EXPECT_EQ(dump.At<uint32_t>(0), 0x504D444Du);
    EXPECT_EQ(dump.At<uint32_t>(4) & 0xFFFF, 0xA793u);
    EXPECT_EQ(dump.At<uint64_t>(24), uint64_t(MiniDumpWithIndirectlyReferencedMemory));

    // The exception: a write to address 16 by the child's one thread.
    const uint32_t exception = dump.Stream(6);
    ASSERT_NE(exception, 0u);
    EXPECT_EQ(dump.At<uint32_t>(exception), uint32_t(child));
    EXPECT_EQ(dump.At<uint32_t>(exception + 8), EXCEPTION_ACCESS_VIOLATION);
    // The exception record starts 8 bytes into the stream, which puts its address at 24, the
    // parameter count at 32 and the parameters from 40: 1 for a write, the address touched, then
    // the signal number.
    EXPECT_EQ(dump.At<uint32_t>(exception + 32), 3u);
    EXPECT_EQ(dump.At<uint64_t>(exception + 40), 1u);
    EXPECT_EQ(dump.At<uint64_t>(exception + 48), 16u);
    EXPECT_EQ(dump.At<uint64_t>(exception + 56), uint64_t(SIGSEGV));

    // The thread, its registers and its stack.
    const uint32_t threads = dump.Stream(3);
    ASSERT_EQ(dump.At<uint32_t>(threads), 1u);
    EXPECT_EQ(dump.At<uint32_t>(threads + 4), uint32_t(child));
    // The thread entry follows the 4-byte count. Inside it the stack's address is at 24 and its
    // size at 32, the context's size at 40 and its RVA at 44.
    const uint64_t stackStart = dump.At<uint64_t>(threads + 4 + 24);
    const uint32_t stackSize = dump.At<uint32_t>(threads + 4 + 32);
    const uint32_t contextRva = dump.At<uint32_t>(threads + 4 + 44);
    EXPECT_GT(stackSize, 0u);
#if defined(__x86_64__)
    EXPECT_EQ(dump.At<uint32_t>(threads + 4 + 40), 1232u);
    // 0x98 and 0xF8 are the offsets of Rsp and Rip in the x64 CONTEXT. The saved stack must cover
    // rsp, or a debugger could not unwind from the crash.
    const uint64_t rsp = dump.At<uint64_t>(contextRva + 0x98);
    const uint64_t rip = dump.At<uint64_t>(contextRva + 0xF8);
    EXPECT_GE(rsp, stackStart);
    EXPECT_LT(rsp, stackStart + stackSize);
    EXPECT_EQ(rip, dump.At<uint64_t>(exception + 24));
    EXPECT_NE(rip, 0u);
#endif
    EXPECT_TRUE(dump.MemoryHolds(kStackMark, sizeof kStackMark));
    EXPECT_TRUE(dump.MemoryHolds(kHeapMark, sizeof kHeapMark));

    // The modules: this executable among them.
    char self[PATH_MAX] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    const uint32_t modules = dump.Stream(4);
    const uint32_t count = dump.At<uint32_t>(modules);
    bool found = false;
    for (uint32_t i = 0; i < count; ++i) {
        // Module entries are 108 bytes, so module 1 starts at modules + 112; the base address is
        // at 0 and the name's RVA at 20.
        const size_t module = modules + 4 + 108 * i;
        if (dump.String(dump.At<uint32_t>(module + 20)) == self) {
            found = true;
            // A forked child keeps the parent's address layout, so the parent's own function
            // address can be compared with a base recorded in the child.
            EXPECT_LE(dump.At<uint64_t>(module), reinterpret_cast<uintptr_t>(&CrashWithMarks));
        }
    }
    EXPECT_TRUE(found) << count << " modules";
    EXPECT_EQ(dump.At<uint16_t>(dump.Stream(7)), 9u);
}

TEST_F(MiniDump, NormalDumpLeavesOutReferencedMemory)
{
    const pid_t child = CrashChild(m_path, MiniDumpNormal);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    const Dump dump = ReadDump(m_path);
    // The one range is the stack: it holds the pointer to the heap mark but not the block behind
    // it.
    EXPECT_EQ(dump.At<uint32_t>(dump.Stream(5)), 1u);
    EXPECT_TRUE(dump.MemoryHolds(kStackMark, sizeof kStackMark));
    EXPECT_FALSE(dump.MemoryHolds(kHeapMark, sizeof kHeapMark));
}

TEST(MiniDumpArguments, RefusesWhatItCannotWrite)
{
    EXPECT_FALSE(MiniDumpWriteDump(0, 0, -1, MiniDumpNormal, nullptr, nullptr, nullptr));
    int dummy = 0;
    EXPECT_FALSE(MiniDumpWriteDump(0, 0, 1, MiniDumpNormal, nullptr, &dummy, nullptr));

    EXCEPTION_RECORD record;
    siginfo_t info{};
    // For SIGFPE, si_code 1 is FPE_INTDIV, hence the divide-by-zero code below. For SIGABRT the
    // signal number is expected in parameter 0, where an access violation has its write flag.
    info.si_code = 1;
    DbgExceptionRecordFromSignal(SIGABRT, &info, nullptr, &record);
    EXPECT_EQ(record.ExceptionCode, STATUS_FATAL_APP_EXIT);
    EXPECT_EQ(record.ExceptionInformation[0], uint64_t(SIGABRT));
    DbgExceptionRecordFromSignal(SIGFPE, &info, nullptr, &record);
    EXPECT_EQ(record.ExceptionCode, EXCEPTION_INT_DIVIDE_BY_ZERO);
}

} // namespace
