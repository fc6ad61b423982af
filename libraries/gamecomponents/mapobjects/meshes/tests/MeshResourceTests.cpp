/*
 * Drives a MeshResource through opening, polling, releasing and resetting against fake mesh
 * services whose read can be held at a gate. The gate lets a test look at the resource while a
 * load is still in progress on the loader's thread. Polling IsReady is what starts a load, so the
 * order of closing the gate, polling and opening it again matters. The last two tests form a pair:
 * one spawns this same program to run the other as a child and checks that it ends.
 */
#include "files/HolvarAssetAccessor.h"
#include "interface/VertexDecl.h"
#include "meshes/MeshChunkData.h"
#include "resource/MeshResource.h"
#include "resource/MeshResourceServices.h"
#include "results/VoskLogContext.h"
#include "streams/CXStreamDynamicBuffer.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// Knows one file name and opens no stream, so the mesh in these tests comes from the installed
// services. The comparison is exact, so it matches after the resource has lowered the name.
class MeshResourceTestAccessor : public HolvarAssetAccessor
{
public:
    std::unique_ptr<CXStream> OpenForReading(const CXString&, uint32_t) override { return nullptr; }
    std::unique_ptr<CXStream> OpenForWriting(const CXString&, uint32_t) override { return nullptr; }
    bool FileExists(const CXString& sub) override { return std::string(sub.View()) == "foo.im"; }
};

// Reads "foo.im" as a one-chunk mesh; a read can be held at a gate.
class GatedMeshServices : public MeshResourceServices
{
public:
    GatedMeshServices() { MeshResourceServices::Install(this); }
    // The gate opens first so that a read still held there can go on; the services are uninstalled
    // after that.
    ~GatedMeshServices() override
    {
        Open();
        MeshResourceServices::Install(nullptr);
    }
    // Counts the read, announces it, then waits at the gate. The wait gives up the lock, which
    // lets the test's thread call Open or WaitUntilReading meanwhile.
    CXAutoReference<HolvarIndexedMeshDefinition> ReadIndexedMesh(HolvarAssetAccessor&, const CXString& path, bool) override
    {
        std::unique_lock<std::mutex> guard(lock);
        ++reads;
        reading = true;
        changed.notify_all();
        changed.wait(guard, [this] { return open; });
        // With the gate open the wait returns without giving up the lock, so other threads see
        // reading as true only while a read is held at a closed gate.
        reading = false;
        if (std::string(path.View()) != "foo.im")
            return {};
        CXAutoReference<HolvarIndexedMeshDefinition> lod = HolvarIndexedMeshDefinition::Create(path);
        CXAutoReference<MeshChunkData> chunk = MeshChunkData::Create();
        // Three vertices of 32 bytes make the 96. Byte 32 + 4 is the second float of the second
        // vertex, its y, so the mesh's lowest y is -4, which the bounds check relies on.
        auto vertices = std::make_unique<uint8_t[]>(96);
        std::memset(vertices.get(), 0, 96);
        const float y = -4.0f;
        std::memcpy(vertices.get() + 32 + 4, &y, 4);
        chunk->SetVertexData(E2::GetVertexDecl(Zel::PString("S0_P3fN3fT02f")), 3, std::move(vertices));
        auto indices = std::make_unique<uint16_t[]>(3);
        indices[0] = 0;
        indices[1] = 1;
        indices[2] = 2;
        chunk->SetIndexData(3, std::move(indices));
        lod->AddChunk(chunk.Get());
        lod->AddMaterial(MeshRenderMaterial::Create().Get());
        return lod;
    }
    void Close()
    {
        std::lock_guard<std::mutex> guard(lock);
        open = false;
    }
    void Open()
    {
        std::lock_guard<std::mutex> guard(lock);
        open = true;
        changed.notify_all();
    }
    // Gives up after five seconds and returns false, so a load that does not start fails the test
    // rather than hanging it.
    bool WaitUntilReading()
    {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(5), [this] { return reading; });
    }
    std::mutex lock;
    std::condition_variable changed;
    bool open = true;
    bool reading = false;
    int reads = 0;
};

// Each turn polls IsReady, which also queues a load when the mesh is not there, so this can start
// a load as well as wait for one.
bool WaitReady(MeshResource& r)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!r.IsReady())
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        else
            std::this_thread::yield();
    return true;
}

} // namespace

// A refused name must return false, log exactly one line and leave the path of the earlier Open in
// place.
TEST(MeshResourceTests, ContentNamesThatLeaveTheAssetAreRefused)
{
    GatedMeshServices services;
    auto files = CXAutoReference<MeshResourceTestAccessor>::Adopt(new MeshResourceTestAccessor);
    const struct
    {
        const char* name;
        const char* line;
    } cases[] = {
        {"", "MeshResource::Open> null filename"},
        {"a/", "MeshResource::Open> null filename"},
        {"C:/x.im", "MeshResource::Open> absolute subpath"},
        {"//x.im", "MeshResource::Open> absolute subpath"},
        {"../x.im", "MeshResource::Open> unsafe subpath"},
        {"a/./x.im", "MeshResource::Open> unsafe subpath"},
        {"a\\..\\..\\x.im", "MeshResource::Open> unsafe subpath"},
        {"a:b.im", "MeshResource::Open> unsafe subpath"},
    };
    for (const auto& c : cases) {
        MeshResource r;
        r.Open(files.Get(), CXString("keep.im"), false);
        // The capture starts after the first Open, so the count of one covers the refused call
        // alone.
        LogCapture log;
        EXPECT_FALSE(r.Open(files.Get(), CXString(c.name), false)) << c.name;
        const auto lines = log.Take();
        ASSERT_EQ(lines.size(), 1u) << c.name;
        EXPECT_EQ(lines[0].text, c.line);
        EXPECT_STREQ(r.GetSubPath().Text(), "keep.im"); // unchanged
    }
    MeshResource embedded;
    CXString withNul;
    // The length is given because a C string would end at the zero byte: a, zero, b, dot, i and m
    // make 6.
    withNul.AssignBytes("a\0b.im", 6);
    EXPECT_FALSE(embedded.Open(files.Get(), withNul, false));
}

TEST(MeshResourceTests, LoadsOnTheBackgroundThreadOnce)
{
    GatedMeshServices services;
    auto files = CXAutoReference<MeshResourceTestAccessor>::Adopt(new MeshResourceTestAccessor);
    MeshResource r;
    ASSERT_TRUE(r.Open(files.Get(), CXString("Foo.IM"), false));
    EXPECT_STREQ(r.GetSubPath().Text(), "foo.im");
    EXPECT_TRUE(r.FileExists());
    // Closed before the first poll; otherwise the load could finish before the checks that expect
    // it to be unfinished.
    services.Close();
    EXPECT_FALSE(r.IsReady());
    ASSERT_TRUE(services.WaitUntilReading());
    EXPECT_FALSE(r.IsReady()); // a second poll queues nothing more
    services.Open();
    ASSERT_TRUE(WaitReady(r));
    // Two polls were made while the gate was closed, yet one read was counted.
    EXPECT_EQ(services.reads, 1);
    EXPECT_EQ(r.GetLODCount(), 1u);
    EXPECT_FLOAT_EQ(r.GetBounds().minimum[1], -4.0f);
    EXPECT_EQ(r.GetPolygonCount(-1), 1u);

    // Dropped by the sweep's release, the next poll loads it again.
    r.Release();
    EXPECT_FALSE(r.IsReady());
    ASSERT_TRUE(WaitReady(r));
    EXPECT_EQ(services.reads, 2);
    // Stopped while the services, the accessor and the resource still exist, since they are
    // destroyed when the test returns.
    StopMeshResourceLoader();
}

TEST(MeshResourceTests, AResetWaitsForALoadInProgressAndAnUnknownExtensionFails)
{
    GatedMeshServices services;
    auto files = CXAutoReference<MeshResourceTestAccessor>::Adopt(new MeshResourceTestAccessor);
    MeshResource r;
    ASSERT_TRUE(r.Open(files.Get(), CXString("foo.im"), false));
    services.Close();
    EXPECT_FALSE(r.IsReady());
    ASSERT_TRUE(services.WaitUntilReading());
    // Reset blocks this thread until the load ends, so another thread has to open the gate.
    std::thread opener([&] {
        std::this_thread::yield();
        services.Open();
    });
    r.Reset(); // returns only after the load has ended
    // Joined before the checks; destroying a thread that is still joinable ends the program.
    opener.join();
    EXPECT_FALSE(r.IsLoading());
    EXPECT_FALSE(r.IsOpened());
    EXPECT_FALSE(r.IsLoaded());

    MeshResource odd;
    // Open accepts the extension and the failure shows at GetMesh, which leaves the resource
    // closed. IsReady is then true, so a caller that polls does not wait for a mesh that cannot
    // come.
    ASSERT_TRUE(odd.Open(files.Get(), CXString("foo.xyz"), false));
    EXPECT_FALSE(odd.GetMesh());
    EXPECT_FALSE(odd.IsOpened());
    EXPECT_TRUE(odd.IsReady());
    StopMeshResourceLoader();
    StopMeshResourceLoader(); // a second stop finds nothing to join
}

// Run only in a child of the test below: the loader is left waiting for work
// when the process ends.
TEST(MeshResourceExit, DISABLED_EndsWithTheLoaderWaiting)
{
    GatedMeshServices services;
    auto files = CXAutoReference<MeshResourceTestAccessor>::Adopt(new MeshResourceTestAccessor);
    MeshResource r;
    ASSERT_TRUE(r.Open(files.Get(), CXString("foo.im"), false));
    EXPECT_FALSE(r.IsReady());
    // Once the mesh is ready the loader has no more work, which is the state the process has to
    // end in.
    ASSERT_TRUE(WaitReady(r));
}

// A program that ends without stopping the background loader (a test
// program, or one leaving on an error) still ends.
TEST(MeshResourceExit, AProcessEndingWhileTheLoaderWaitsEnds)
{
    // The name must match the test above exactly: by default gtest also ends with 0 when a filter
    // selects nothing. The second flag is needed because gtest skips names that begin with
    // DISABLED_.
    const char* filter = "--gtest_filter=MeshResourceExit.DISABLED_EndsWithTheLoaderWaiting";
    char* const argv[] = {const_cast<char*>("child"), const_cast<char*>(filter),
                          const_cast<char*>("--gtest_also_run_disabled_tests"), nullptr};
    pid_t child = 0;
    // The path names the running program itself, so the child is this test binary with other
    // arguments.
    ASSERT_EQ(::posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, argv, environ), 0);
    int status = 0;
    pid_t reaped = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // With WNOHANG, waitpid returns 0 while the child still runs, so the loop can keep its own
    // limit of 60 seconds.
    while ((reaped = ::waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The child is killed and then reaped with a blocking wait before the failure is reported, so
    // no process is left behind.
    if (reaped == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        FAIL() << "the child process hung at its end";
    }
    ASSERT_EQ(reaped, child);
    // False when a signal ended the child, as an abort during shutdown would.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
