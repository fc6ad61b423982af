/*
 * Tests four low-level services: reference counting, processor detection, bit counting and loading
 * of shared libraries. Threads are used where a service must hold up under concurrent calls, and
 * they are joined before their results are read. The library tests first ask the running process
 * where its own C library lies, so they need no fixed path.
 */
#include "threads/ZelDynamicLibrary.h"
#include "system/ZelProcessorInfo.h"
#include "sync/ZelReferenceCount.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <dlfcn.h>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

class Counted : public Zel::ReferenceCount
{
public:
    // The counter belongs to the test, not to the object, so it can still be read after the last
    // Release has destroyed the object.
    explicit Counted(int* destroyed) : m_destroyed(destroyed) {}
    ~Counted() override { ++*m_destroyed; }

private:
    int* m_destroyed;
};

TEST(ZelReferenceCount, LastReleaseDestroys)
{
    int destroyed = 0;
    auto* object = new Counted(&destroyed);
    // The creator starts with one reference. Release returns true only for the call that brings
    // the count to zero and destroys the object.
    EXPECT_EQ(object->GetRefCount(), 1);
    object->AddRef();
    EXPECT_FALSE(object->Release());
    EXPECT_EQ(destroyed, 0);
    EXPECT_TRUE(object->Release());
    EXPECT_EQ(destroyed, 1);
}

TEST(ZelReferenceCount, ConcurrentCountsBalance)
{
    // A plain int is enough: the creator's reference keeps the count above zero while the threads
    // run, so the destructor runs in the final Release on this thread, after the joins.
    int destroyed = 0;
    auto* object = new Counted(&destroyed);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([object] {
            for (int i = 0; i < 10000; ++i) {
                object->AddRef();
                object->Release();
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(object->GetRefCount(), 1);
    EXPECT_TRUE(object->Release());
    EXPECT_EQ(destroyed, 1);
}

TEST(ZelProcessorInfo, DetectedOnceWithSaneCounts)
{
    std::vector<std::thread> threads;
    // Each thread writes its own slot. Equal addresses show that concurrent first calls end up
    // with one shared result.
    std::atomic<const Zel::ProcessorInfo*> seen[4] = {};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&seen, t] { seen[t] = &Zel::EnsureProcessorInfo(); });
    for (auto& thread : threads)
        thread.join();
    const Zel::ProcessorInfo& info = Zel::EnsureProcessorInfo();
    for (auto& s : seen)
        EXPECT_EQ(s.load(), &info);
    EXPECT_TRUE(info.detected);
    EXPECT_GE(info.cores, 1);
    EXPECT_GE(info.logicalProcessors, info.cores);
    EXPECT_GE(info.usableProcessors, 1);
    // A feature is 0 or 1; QueryProcessorFeature answers 2 for an index outside the table, as the
    // calls with 9 and -1 below show.
    for (int i = 0; i < Zel::ProcessorFeatureCount; ++i)
        EXPECT_LE(info.features[i], 1u);
#if defined(__x86_64__)
    EXPECT_EQ(info.features[Zel::ProcessorFeatureSSE2], 1u) << "every x86-64 processor has SSE2";
#endif
    EXPECT_EQ(Zel::QueryProcessorFeature(9), 2u);
    EXPECT_EQ(Zel::QueryProcessorFeature(-1), 2u);
}

TEST(ZelProcessorInfo, BitCountsAgreeAndMasksGiveUsableProcessors)
{
    // The fixed seed gives the same 1000 values in every run, so a failure can be repeated.
    std::mt19937 random(3);
    const bool popcnt = Zel::EnsureProcessorInfo().features[Zel::ProcessorFeaturePOPCNT] == 1;
    for (int i = 0; i < 1000; ++i) {
        const uint32_t v = random();
        const uint32_t expected = uint32_t(__builtin_popcount(v));
        EXPECT_EQ(Zel::CountBits32Portable(v), expected);
        // The popcount path is turned on only when the processor reports it, and off again after
        // each value.
        Zel::SetUsePopcount(popcnt);
        EXPECT_EQ(Zel::CountBits32(v), expected);
        Zel::SetUsePopcount(false);
    }
    EXPECT_EQ(Zel::CountBits32Portable(0xFFFFFFFFu), 32u);
    // 0x5 has bits 0 and 2 set, 0x80000001 bits 0 and 31, so both give 2. An empty mask must still
    // give at least one processor.
    EXPECT_EQ(Zel::UsableProcessorsFromMask(0x5u), 2);
    EXPECT_EQ(Zel::UsableProcessorsFromMask(0x80000001u), 2);
    EXPECT_GE(Zel::UsableProcessorsFromMask(0), 1);
}

// The folder and file name of the shared library that holds the C library's printf.
bool LibraryOf(void* symbol, std::string& folder, std::string& file)
{
    // The path is split at its last slash: "/lib/libc.so.6" gives "/lib" and "libc.so.6". Without
    // a slash the function fails and leaves both strings untouched.
    Dl_info info{};
    if (!dladdr(symbol, &info) || !info.dli_fname)
        return false;
    const std::string path = info.dli_fname;
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return false;
    folder = path.substr(0, slash);
    file = path.substr(slash + 1);
    return true;
}

TEST(ZelDynamicLibrary, LoadsFromTheNamedFolderOnly)
{
    std::string folder, file;
    ASSERT_TRUE(LibraryOf(reinterpret_cast<void*>(&std::printf), folder, file));

    Zel::DynamicLibrary library;
    EXPECT_FALSE(library.Load(file.c_str(), false, nullptr)) << "a bare name is not looked up on the system path";
    EXPECT_FALSE(library.IsLoaded());
    // A name that climbs out of the given folder is refused, even though a folder was passed.
    EXPECT_FALSE(library.Load(("../" + file).c_str(), false, folder.c_str()));
    EXPECT_FALSE(library.Load("no-such-library.so", false, folder.c_str()));

    ASSERT_TRUE(library.Load(file.c_str(), true, folder.c_str()));
    EXPECT_STREQ(library.GetName().Text(), file.c_str());
    void* symbol = nullptr;
    EXPECT_TRUE(library.GetSymbol(symbol, "printf"));
    EXPECT_NE(symbol, nullptr);
    // A failed lookup must overwrite the pointer found before with null, so a stale address cannot
    // be called.
    EXPECT_FALSE(library.GetSymbol(symbol, "no_such_symbol_here"));
    EXPECT_EQ(symbol, nullptr);

    // A null folder is accepted when the name itself carries the full path. The library is still
    // loaded from before, so this also checks loading again on the same object.
    ASSERT_TRUE(library.Load((folder + "/" + file).c_str(), false, nullptr));
    library.Unload();
    EXPECT_FALSE(library.IsLoaded());
    EXPECT_FALSE(library.GetSymbol(symbol, "printf"));

    ASSERT_TRUE(library.Load(nullptr, false, nullptr)) << "the program's own module";
    EXPECT_TRUE(library.GetSymbol(symbol, "printf"));
}

} // namespace
