/*
 * Checks on which thread and on which GL context a load runs, and that what it made can be used
 * from the device thread. The first tests drive a bare GLDeviceQueue with counting fakes and a
 * small device thread. The others use the server fixture: a thread initialises a
 * RenderContextOpenGL of some kind, loads, releases it and is joined, and the device thread then
 * draws or reads back the result. The queue's two counters, loads run on loading contexts and
 * contexts made, tell which route a load took. The last tests order the end of a draw thread's
 * context against the device's own jobs.
 */
#include "DrawInterfaceOpenGL.h"
#include "GLDeviceQueue.h"
#include "LoadingContextOpenGL.h"
#include "OpenGLServerFixture.h"
#include "PlatformGL.h"
#include "RenderContextOpenGL.h"
#include "RenderBufferManagerOpenGL.h"
#include "RenderTextureBufferOpenGL.h"
#include "buffers/RenderBuffer.h"
#include "interface/VertexDecl.h"

#include <gtest/gtest.h>

#include <GL/glew.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <thread>
#include <vector>

using namespace E2;

namespace {

// --- The queue's loads, with a recording fake for the contexts ---

struct FakeLoadingContext : GLLoadingContext
{
    // The counter is held by reference and goes up and down with the fake's life, so it must
    // outlive each fake. At any moment it tells how many contexts exist.
    explicit FakeLoadingContext(std::atomic<int>& alive) : count(alive) { count.fetch_add(1); }
    ~FakeLoadingContext() override { count.fetch_sub(1); }
    std::atomic<int>& count;
};

// A device thread that runs the queue's jobs as they come, until it goes.
class DeviceThread
{
public:
    // Returns only once the new thread has opened the queue and stored its id. A load made right
    // after construction thus finds an open queue, and Id() already names the device thread.
    explicit DeviceThread(GLDeviceQueue& queue) : m_queue(queue)
    {
        // Set before the thread starts, so that no wake is missed. The flag is written under the
        // lock: a wake that comes while jobs are running is remembered in m_woken and not lost
        // with the notification.
        m_queue.SetWake([this] {
            std::lock_guard<std::mutex> hold(m_lock);
            m_woken = true;
            m_wake.notify_one();
        });
        std::promise<void> opened;
        std::future<void> ready = opened.get_future();
        m_thread = std::thread([this, &opened] {
            m_queue.Open();
            m_id.store(std::this_thread::get_id());
            opened.set_value();
            for (;;) {
                {
                    // The lock covers the wait alone and is dropped before the jobs run. The wake
                    // callback takes the same non-recursive mutex, so a job that posted to the
                    // queue would otherwise block on its own thread.
                    std::unique_lock<std::mutex> hold(m_lock);
                    m_wake.wait(hold, [this] { return m_woken || m_stop; });
                    // Stop is looked at before the woken flag, so a stop that comes together with
                    // a wake ends the thread without another run of the queue.
                    if (m_stop)
                        return;
                    // Cleared before RunPending, not after it: a wake during the run sets it again
                    // and the loop makes another round for the new job.
                    m_woken = false;
                }
                m_queue.RunPending();
            }
        });
        ready.wait();
    }
    // The thread is joined first, then the wake callback is taken off the queue, because it
    // captures this object. The queue is held by reference and must outlive the device thread,
    // which is why the tests declare it first.
    ~DeviceThread()
    {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_stop = true;
            m_wake.notify_one();
        }
        m_thread.join();
        m_queue.SetWake(nullptr);
    }
    std::thread::id Id() const { return m_id.load(); }

private:
    GLDeviceQueue& m_queue;
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_woken = false;
    bool m_stop = false;
    // Atomic because the device thread writes it and the loading threads read it through Id().
    std::atomic<std::thread::id> m_id{};
    std::thread m_thread;
};

// Where each load of a loader thread ran.
enum class Ran
{
    // Here stands for a thread other than the device's, which in these tests is the caller itself.
    // Nowhere means the load's body did not run.
    Here,
    OnDevice,
    Nowhere
};

// Makes one load through the queue and tells where its body ran, by noting the running thread's id
// and comparing it with the device's. The result of CallLoad is checked against expectResult,
// which is false for a closed queue.
Ran LoadOnce(GLDeviceQueue& queue, const DeviceThread& device, bool expectResult = true)
{
    // A default id belongs to no running thread, so if it is still there after the call, the body
    // was not run.
    std::thread::id where{};
    const bool ok = queue.CallLoad(
        [&] {
            where = std::this_thread::get_id();
            return true;
        },
        5000);
    EXPECT_EQ(ok, expectResult);
    if (where == std::thread::id())
        return Ran::Nowhere;
    return where == device.Id() ? Ran::OnDevice : Ran::Here;
}

// A thread offered a loading context makes it at its first load and runs
// its loads there; one not offered, one whose context cannot be made, and one
// whose context ended load through the device thread.
TEST(GLDeviceQueueLoading, OfferedThreadsLoadOnTheirOwnContextOthersOnTheDevice)
{
    // The queue and the counters come before the device thread, so they are destroyed after it;
    // the factory and the wake callback refer to them.
    GLDeviceQueue queue;
    std::atomic<int> alive{0};
    std::atomic<int> asked{0};
    std::atomic<bool> canMake{true};
    queue.SetLoadingContextFactory([&]() -> std::unique_ptr<GLLoadingContext> {
        // Counted before the check, so a request that ends in null counts as well. This is what
        // lets the test tell one failed attempt from two.
        asked.fetch_add(1);
        if (!canMake.load())
            return nullptr;
        return std::make_unique<FakeLoadingContext>(alive);
    });
    DeviceThread device(queue);

    std::vector<Ran> offered, plain, failing;
    int aliveAfterTwo = -1;
    int aliveAfterEnd = -1;
    bool onContext = false;
    std::thread([&] {
        queue.OfferLoadingContext();
        EXPECT_FALSE(queue.OnLoadingContext()); // none until the first load
        offered.push_back(LoadOnce(queue, device));
        offered.push_back(LoadOnce(queue, device));
        onContext = queue.OnLoadingContext();
        aliveAfterTwo = alive.load();
        // Takes back the offer along with the context: the next load goes to the device, and the
        // factory is not asked again, since asked is still 1 below.
        queue.EndLoadingContext();
        aliveAfterEnd = alive.load();
        offered.push_back(LoadOnce(queue, device));
    }).join();
    EXPECT_EQ(offered, (std::vector<Ran>{Ran::Here, Ran::Here, Ran::OnDevice}));
    EXPECT_TRUE(onContext);
    EXPECT_EQ(aliveAfterTwo, 1) << "one context for all of a thread's loads";
    EXPECT_EQ(aliveAfterEnd, 0);
    EXPECT_EQ(asked.load(), 1);
    // Three loads were made, but the third ran on the device and is not counted here.
    EXPECT_EQ(queue.GetLoadsOnLoadingContexts(), 2u);
    EXPECT_EQ(queue.GetLoadingContextsMade(), 1u);

    std::thread([&] { plain.push_back(LoadOnce(queue, device)); }).join();
    EXPECT_EQ(plain, (std::vector<Ran>{Ran::OnDevice}));
    EXPECT_EQ(asked.load(), 1) << "a thread not offered one never asks";

    // From here on the factory returns null. The thread below loads twice, yet asked goes from 1
    // to 2 only, so the queue remembers the failure for that thread and sends both loads to the
    // device.
    canMake.store(false);
    std::thread([&] {
        queue.OfferLoadingContext();
        failing.push_back(LoadOnce(queue, device));
        failing.push_back(LoadOnce(queue, device));
        queue.EndLoadingContext();
    }).join();
    EXPECT_EQ(failing, (std::vector<Ran>{Ran::OnDevice, Ran::OnDevice}));
    EXPECT_EQ(asked.load(), 2) << "a context that cannot be made is asked for once";
    EXPECT_EQ(queue.GetLoadsOnLoadingContexts(), 2u);
}

// A loading thread ended without giving its context back deletes it on its
// way out; once the device is gone no load runs, on a loading context or not.
TEST(GLDeviceQueueLoading, ContextsGoWithTheirThreadsAndAClosedDeviceLoadsNothing)
{
    GLDeviceQueue queue;
    std::atomic<int> alive{0};
    queue.SetLoadingContextFactory([&] { return std::make_unique<FakeLoadingContext>(alive); });
    {
        DeviceThread device(queue);
        std::thread([&] {
            queue.OfferLoadingContext();
            // The thread ends without calling EndLoadingContext. After the join the count must be
            // back at 0, which only the thread's own end can have brought about.
            EXPECT_EQ(LoadOnce(queue, device), Ran::Here);
        }).join();
        EXPECT_EQ(alive.load(), 0);

        // Both start as Here, the value that must not come out, so the checks below pass only if
        // the later loads really reported Nowhere.
        Ran closed = Ran::Here;
        Ran plainClosed = Ran::Here;
        // Two promises fix the order between the threads: the loader loads on the open queue, this
        // thread closes it, and only then does the loader try again with its context still in
        // hand.
        std::promise<void> loaded, close;
        std::future<void> loadedDone = loaded.get_future();
        std::future<void> closeDone = close.get_future();
        std::thread loader([&] {
            queue.OfferLoadingContext();
            EXPECT_EQ(LoadOnce(queue, device), Ran::Here);
            loaded.set_value();
            closeDone.wait();
            // Having a context of its own is not enough: this load needs no device thread to run
            // it and must still be refused once the queue is closed.
            closed = LoadOnce(queue, device, false);
            queue.EndLoadingContext();
        });
        loadedDone.wait();
        queue.Close();
        close.set_value();
        loader.join();
        std::thread([&] { plainClosed = LoadOnce(queue, device, false); }).join();
        EXPECT_EQ(closed, Ran::Nowhere);
        EXPECT_EQ(plainClosed, Ran::Nowhere);
    }
    EXPECT_EQ(alive.load(), 0);
}

// --- Loading contexts of the server's share group ---

constexpr const char* kDataFolder = VOSK_SOURCE_DIR "/data";

using gltest::Pixel;

// Splits a texel with alpha in the top byte, then red, green and blue. For example 0xFF274B13
// gives red 39, green 75, blue 19 and alpha 255.
Pixel FromTexel(uint32_t texel)
{
    return {int((texel >> 16) & 0xFF), int((texel >> 8) & 0xFF), int(texel & 0xFF), int(texel >> 24)};
}

std::string Text(const Pixel& p)
{
    return std::to_string(p.r) + "," + std::to_string(p.g) + "," + std::to_string(p.b) + "," + std::to_string(p.a);
}

class OpenGLLoadingContextTest : public gltest::OpenGLServerTest
{
protected:
    void ReleaseDeviceObjects() override
    {
        // The draw interface gives up its objects before the base class releases its own.
        m_draw.Release();
        OpenGLServerTest::ReleaseDeviceObjects();
    }

    // The texture drawn over a size x size target on the device thread.
    std::vector<Pixel> DrawOnDevice(RenderTextureBuffer* texture, int32_t size)
    {
        // Filled on the device thread through the reference capture and read here once
        // RunOnDeviceThread has returned. Without a target the job leaves early, pixels stays
        // empty and drawn stays false, which the check after the job reports.
        std::vector<Pixel> pixels;
        bool drawn = false;
        auto* own = dynamic_cast<RenderTextureBufferOpenGL*>(texture);
        EXPECT_NE(own, nullptr);
        EXPECT_TRUE(m_server.RunOnDeviceThread([&] {
            m_context.Initialize(nullptr, 0);
            RenderTargetFrame* frame = BindPlainTarget(size);
            if (!frame)
                return;
            // White leaves the texels' colours as they are, and the corners 0,0 to 1,1 cover the
            // whole target. Callers pass the texture's own size, so one texel falls on one pixel
            // and both arrays can be compared index by index.
            const float white[4] = {1, 1, 1, 1};
            const float lower[2] = {0, 0}, upper[2] = {1, 1};
            drawn = own && m_draw.DrawQuad(&m_context, own, false, white, lower, upper, 0);
            pixels = ReadBack(m_context, size, size);
            frame->Release();
        }));
        EXPECT_TRUE(drawn);
        return pixels;
    }

    DrawInterfaceOpenGL m_draw{kDataFolder};
};

// A texture loaded on a thread of its own is drawn on the device thread with
// every texel in its place. A thread whose render context neither draws nor
// swaps loads on a context of the device's share group; the drawing threads
// draw on contexts of their own, and their loads go through the device
// thread.
TEST_F(OpenGLLoadingContextTest, ATextureLoadedOnAThreadDrawsOnTheDeviceThread)
{
    constexpr int32_t kSize = 4;
    // Only the kind 1 thread is expected to load on its own context. The draw and swap threads
    // have a context current too, yet their loads go to the device, so a current context alone
    // does not decide the route; the cull thread has none at all.
    const struct
    {
        const char* name;
        int32_t kind;
        int32_t index;
        bool ownContext;
        bool current; // a context of the thread's own is current while it loads
    } cases[] = {
        {"loading", 1, -1, true, true},
        // The draw and swap threads draw on contexts of their own; their
        // loads are the device's.
        {"draw", 3, 0, false, true},
        {"swap", 3, 1, false, true},
        {"cull", 2, -1, false, false},
    };
    const GLDeviceQueueRef& queue = m_server.GetDeviceQueue();
    // Runs on across the cases, so each texture gets colours the one before it did not have.
    uint32_t seed = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> texels(kSize * kSize);
        // The step is odd, so the low 24 bits do not repeat within the test and a texel in the
        // wrong place shows up. The first two are 0xFF274B13 and 0xFF4E9626; the top byte keeps
        // them opaque.
        for (uint32_t& texel : texels)
            texel = 0xFF000000u | ((seed += 0x00274B13u) & 0x00FFFFFFu);
        // The counters run on over the queue's life, so each case compares the difference from
        // here.
        const uint64_t loadsBefore = queue->GetLoadsOnLoadingContexts();
        const uint64_t madeBefore = queue->GetLoadingContextsMade();
        RenderTextureBuffer* texture = m_server.CreateTextureBuffer();
        // The start values are the opposite of what a good run leaves behind, so a thread that
        // stops early cannot pass by default.
        bool loaded = false;
        bool contextDuring = false;
        bool contextAfter = true;
        std::thread thread([&] {
            RenderContextOpenGL context(c.kind, &m_server);
            // An ASSERT inside the lambda leaves only the lambda. The test itself stops at the
            // check of loaded after the join.
            ASSERT_TRUE(context.Initialize(&m_context, c.index));
            TextureDesc desc;
            MipSource* images = MipSource::FromTexels32(texels.data(), kSize, kSize, desc);
            SamplerDesc sampler; // point sampling
            // With the last argument true the load is done when the call returns: the status is
            // checked below without any wait. The background test passes false there and has to
            // wait for a callback.
            loaded = texture->LoadFromImages(images, desc, sampler, true, false, true);
            contextDuring = PlatformGL::wglGetCurrentContext() != nullptr;
            // Released while the thread still runs, so the next line can see whether the thread
            // was left without a current context.
            context.Release();
            contextAfter = PlatformGL::wglGetCurrentContext() != nullptr;
        });
        thread.join();
        ASSERT_TRUE(loaded);
        EXPECT_EQ(texture->GetLoadStatus(), 1);
        EXPECT_EQ(contextDuring, c.current);
        EXPECT_FALSE(contextAfter) << "the thread's context goes with its render context";
        EXPECT_EQ(queue->GetLoadsOnLoadingContexts() - loadsBefore, c.ownContext ? 1u : 0u);
        EXPECT_EQ(queue->GetLoadingContextsMade() - madeBefore, c.ownContext ? 1u : 0u);
        // Drawn after the loading context went: the texture is the group's.
        const std::vector<Pixel> pixels = DrawOnDevice(texture, kSize);
        ASSERT_EQ(pixels.size(), texels.size());
        for (size_t i = 0; i < texels.size(); ++i) {
            const Pixel want = FromTexel(texels[i]);
            EXPECT_EQ(pixels[i], want) << "pixel " << i << " is " << Text(pixels[i]) << ", not " << Text(want);
        }
        texture->Release();
    }
}

// Two loading threads load at once, each on its own context, while the
// device draws: every texture arrives whole.
TEST_F(OpenGLLoadingContextTest, TwoLoadingThreadsLoadAtOnceWhileTheDeviceDraws)
{
    constexpr int32_t kSize = 4;
    constexpr int32_t kPerThread = 6;
    // Packs thread, texture and texel into separate bits, so a wrong texel names where it came
    // from. Thread 1, texture 2, texel 3 gives 0xFF20201B. The fields do not overlap: the texture
    // number stays below 16 and the largest texel part is 15 * 9 = 135.
    auto texelsOf = [](int32_t thread, int32_t n) {
        std::vector<uint32_t> texels(kSize * kSize);
        for (size_t i = 0; i < texels.size(); ++i)
            texels[i] = 0xFF000000u | uint32_t(thread + 1) << 20 | uint32_t(n) << 12 | uint32_t(i * 9);
        return texels;
    };
    // The lists are complete before the loaders start and are not changed while they run, so each
    // thread can read its own list without a lock.
    std::vector<RenderTextureBuffer*> textures[2];
    for (auto& list : textures)
        for (int32_t n = 0; n < kPerThread; ++n)
            list.push_back(m_server.CreateTextureBuffer());
    const GLDeviceQueueRef& queue = m_server.GetDeviceQueue();
    const uint64_t loadsBefore = queue->GetLoadsOnLoadingContexts();
    std::atomic<int32_t> running{2};
    std::vector<std::thread> loaders;
    for (int32_t t = 0; t < 2; ++t)
        loaders.emplace_back([&, t] {
            // Each loader has its own render context for all six loads. The thread number is
            // captured by value because the loop variable moves on while the thread runs.
            RenderContextOpenGL context(1, &m_server);
            EXPECT_TRUE(context.Initialize(&m_context, -1));
            for (int32_t n = 0; n < kPerThread; ++n) {
                const std::vector<uint32_t> texels = texelsOf(t, n);
                TextureDesc desc;
                MipSource* images = MipSource::FromTexels32(texels.data(), kSize, kSize, desc);
                EXPECT_TRUE(textures[t][size_t(n)]->LoadFromImages(images, desc, SamplerDesc(), true, false, true));
            }
            context.Release();
            // Counted down after the release, so when the drawing loop sees 0 both loaders have
            // already given up their contexts.
            running.fetch_sub(1);
        });
    // The device draws meanwhile (a plain quad, no texture of theirs).
    int32_t frames = 0;
    // The limit bounds the drawing, not the loading: if the loaders take longer than 500 frames,
    // the loop ends and the joins below wait for them.
    while (running.load() > 0 && frames < 500) {
        ASSERT_TRUE(m_server.RunOnDeviceThread([&] {
            m_context.Initialize(nullptr, 0);
            RenderTargetFrame* frame = BindPlainTarget(kSize);
            if (!frame)
                return;
            const float grey[4] = {0.5f, 0.5f, 0.5f, 1}, lower[2] = {0, 0}, upper[2] = {1, 1};
            EXPECT_TRUE(m_draw.DrawQuad(&m_context, nullptr, false, grey, lower, upper, 0));
            frame->Release();
        }));
        ++frames;
    }
    for (std::thread& loader : loaders)
        loader.join();
    EXPECT_EQ(queue->GetLoadsOnLoadingContexts() - loadsBefore, uint64_t(2 * kPerThread));
    for (int32_t t = 0; t < 2; ++t)
        for (int32_t n = 0; n < kPerThread; ++n) {
            SCOPED_TRACE("thread " + std::to_string(t) + ", texture " + std::to_string(n));
            // Made again from the same two numbers, so the expected texels need not be kept from
            // the loading threads.
            const std::vector<uint32_t> texels = texelsOf(t, n);
            const std::vector<Pixel> pixels = DrawOnDevice(textures[t][size_t(n)], kSize);
            ASSERT_EQ(pixels.size(), texels.size());
            for (size_t i = 0; i < texels.size(); ++i)
                EXPECT_EQ(pixels[i], FromTexel(texels[i])) << "pixel " << i << " is " << Text(pixels[i]);
            textures[t][size_t(n)]->Release();
        }
}

// Vertex and index buffers made on a loading thread hold their bytes for the
// device too; a drawing thread's are made on the device.
TEST_F(OpenGLLoadingContextTest, GeometryMadeOnALoadingThreadIsTheDevicesToo)
{
    const struct
    {
        const char* name;
        int32_t kind;
        int32_t index;
        bool ownContext;
    } cases[] = {{"loading", 1, -1, true}, {"draw", 3, 0, false}};
    const GLDeviceQueueRef& queue = m_server.GetDeviceQueue();
    uint8_t seed = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The sizes match the counts and strides passed to Load: 4 vertices of 24 bytes and 6
        // indices of 2 bytes.
        std::vector<uint8_t> vertexBytes(4 * 24), indexBytes(6 * 2);
        // The seed wraps at 256, and with an odd step no value repeats among the 96 vertex bytes:
        // 38, 75, 112 and so on. The values need not make sense as vertices or indices, as nothing
        // is drawn from them.
        for (uint8_t& b : vertexBytes)
            b = seed += 37;
        for (uint8_t& b : indexBytes)
            b = seed += 11;
        auto* vertices = new RenderVertexBuffer();
        vertices->SetVertexDecl(GetVertexDeclP3fC01CT02f());
        auto* indices = new RenderIndexBuffer();
        const uint64_t loadsBefore = queue->GetLoadsOnLoadingContexts();
        bool loaded = false;
        std::thread([&] {
            RenderContextOpenGL context(c.kind, &m_server);
            ASSERT_TRUE(context.Initialize(&m_context, c.index));
            // The second load runs only if the first succeeded. Each buffer is a load of its own,
            // hence the 2 expected from the counter below.
            loaded = vertices->Load(vertexBytes.data(), 4, 24, true, 1, false, true, nullptr, nullptr) &&
                     indices->Load(indexBytes.data(), 6, 2, true, 1, false, true, nullptr, nullptr);
            context.Release();
        }).join();
        ASSERT_TRUE(loaded);
        EXPECT_EQ(queue->GetLoadsOnLoadingContexts() - loadsBefore, c.ownContext ? 2u : 0u);
        // Gives the GL name behind a buffer, or 0 when there is no device buffer or it is of
        // another type. GL does not use 0 for a buffer object, so the check on the device thread
        // catches both.
        auto nameOf = [](RenderGeometryBuffer* buffer) {
            auto* device = dynamic_cast<RenderBufferManagerOpenGL::StaticBufferData*>(buffer->GetDeviceBuffer());
            return device ? device->GetName() : 0u;
        };
        std::vector<uint8_t> readVertices(vertexBytes.size()), readIndices(indexBytes.size());
        ASSERT_TRUE(m_server.RunOnDeviceThread([&] {
            for (auto [name, bytes] :
                 {std::pair{nameOf(vertices), &readVertices}, std::pair{nameOf(indices), &readIndices}}) {
                ASSERT_NE(name, 0u);
                // The copy-read binding is used because it is no part of the vertex array state,
                // so reading back does not disturb what is set up for drawing. The bytes are read
                // on the device's context after the thread that loaded them has ended.
                glBindBuffer(GL_COPY_READ_BUFFER, name);
                glGetBufferSubData(GL_COPY_READ_BUFFER, 0, GLsizeiptr(bytes->size()), bytes->data());
                glBindBuffer(GL_COPY_READ_BUFFER, 0);
            }
        }));
        EXPECT_EQ(readVertices, vertexBytes);
        EXPECT_EQ(readIndices, indexBytes);
        vertices->Release();
        indices->Release();
    }
}

// What a loading thread's context is: a debug context with the driver's
// debug output exactly when the server has "debugOpenGL".
struct LoadingContextKind
{
    // All false until a context has been looked at, so a thread that stops early reports no
    // context of its own.
    bool own = false;
    bool debugContext = false;
    bool debugCallback = false;
};

// Loads a small texture on a new kind 1 thread and then describes the context that is current
// there. The load has to come first, since a loading context is not made before its thread's first
// load, and the questions have to come before the release that takes it away.
LoadingContextKind LoadOnALoadingThread(RenderServerManagerOpenGLWin32& server, RenderContext* shared)
{
    LoadingContextKind kind;
    RenderTextureBuffer* texture = server.CreateTextureBuffer();
    std::thread([&] {
        RenderContextOpenGL context(1, &server);
        ASSERT_TRUE(context.Initialize(shared, -1));
        const uint32_t texels[4] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFFFFFFFFu};
        TextureDesc desc;
        MipSource* images = MipSource::FromTexels32(texels, 2, 2, desc);
        ASSERT_TRUE(texture->LoadFromImages(images, desc, SamplerDesc(), true, false, true));
        kind.own = PlatformGL::wglGetCurrentContext() != nullptr;
        // The GL queries need a current context; without one the two debug flags stay false.
        if (kind.own) {
            GLint flags = 0;
            glGetIntegerv(GL_CONTEXT_FLAGS, &flags);
            kind.debugContext = (flags & GL_CONTEXT_FLAG_DEBUG_BIT) != 0;
            void* callback = nullptr;
            glGetPointerv(GL_DEBUG_CALLBACK_FUNCTION, &callback);
            kind.debugCallback = callback != nullptr;
        }
        context.Release();
    }).join();
    texture->Release();
    return kind;
}

TEST_F(OpenGLLoadingContextTest, WithoutTheDebugSettingALoadingContextIsPlain)
{
    const LoadingContextKind kind = LoadOnALoadingThread(m_server, &m_context);
    EXPECT_TRUE(kind.own);
    EXPECT_FALSE(kind.debugContext);
    EXPECT_FALSE(kind.debugCallback);
}

class OpenGLDebugLoadingContextTest : public OpenGLLoadingContextTest
{
protected:
    // The settings go in before the base SetUp, so that what it starts already finds them.
    void SetUp() override
    {
        m_settings.Set("debugOpenGL", "true");
        m_settings.Set("debugOpenGLSync", "1");
        OpenGLLoadingContextTest::SetUp();
    }
};

TEST_F(OpenGLDebugLoadingContextTest, WithTheDebugSettingALoadingContextHasTheDriversDebugOutput)
{
    // The loading context is measured against the device's own: where that has no debug output,
    // the test is skipped and does not fail.
    if (!m_server.GetDebugOutput())
        GTEST_SKIP() << "the device's context has no debug output";
    const LoadingContextKind kind = LoadOnALoadingThread(m_server, &m_context);
    EXPECT_TRUE(kind.own);
    EXPECT_TRUE(kind.debugContext);
    EXPECT_TRUE(kind.debugCallback);
}

// The server's own loading threads load what is queued in the background: it
// arrives whole, whichever thread took it.
TEST_F(OpenGLLoadingContextTest, TexturesQueuedInTheBackgroundArriveWhole)
{
    constexpr int32_t kSize = 8;
    std::vector<uint32_t> texels(kSize * kSize);
    // The largest product, 63 * 0x030507, still fits in 24 bits, so the opaque alpha is not
    // touched. Texel 1 is 0xFF030507.
    for (size_t i = 0; i < texels.size(); ++i)
        texels[i] = 0xFF000000u | uint32_t(i * 0x030507u);
    RenderTextureBuffer* texture = m_server.CreateTextureBuffer();
    TextureDesc desc;
    MipSource* images = MipSource::FromTexels32(texels.data(), kSize, kSize, desc);
    SamplerDesc sampler;
    ASSERT_TRUE(texture->LoadFromImages(images, desc, sampler, true, false, false));
    // Shared with the callback, so the promise is still there for a callback that comes after the
    // test has given up waiting. A promise cannot be copied either, while a lambda holding the
    // pointer can.
    auto ended = std::make_shared<std::promise<bool>>();
    std::future<bool> result = ended->get_future();
    ASSERT_TRUE(texture->CallbackImmed([ended](RenderResource*, bool ok) { ended->set_value(ok); }));
    ASSERT_EQ(result.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    ASSERT_TRUE(result.get());
    ASSERT_EQ(texture->GetLoadStatus(), 1);
    const std::vector<Pixel> pixels = DrawOnDevice(texture, kSize);
    ASSERT_EQ(pixels.size(), texels.size());
    for (size_t i = 0; i < texels.size(); ++i)
        EXPECT_EQ(pixels[i], FromTexel(texels[i])) << "pixel " << i << " is " << Text(pixels[i]);
    texture->Release();
}

// A draw thread's context goes on the device's thread, after the device's
// work in progress (where textures it sampled are deleted), never beside it.
TEST_F(OpenGLLoadingContextTest, ADrawThreadsContextIsDeletedOnTheDeviceAfterItsWorkInProgress)
{
    const GLDeviceQueueRef& queue = m_server.GetDeviceQueue();
    // The first promise tells that the device's job has begun, the second lets it end. Between the
    // two the device thread is held inside that job.
    std::promise<void> deviceBusy, releaseDevice;
    // A shared future can be copied, so the posted job carries its own copy of it.
    std::shared_future<void> released = releaseDevice.get_future().share();
    ASSERT_TRUE(queue->Post([&deviceBusy, released] {
        deviceBusy.set_value();
        released.wait();
    }));
    // Waits until the job is running and not merely queued, so the context's deletion cannot get
    // in before it.
    deviceBusy.get_future().wait();
    std::promise<bool> made;
    std::future<bool> madeResult = made.get_future();
    std::promise<void> deletedPromise;
    std::future<void> deleted = deletedPromise.get_future();
    std::thread drawThread([&] {
        // Made while the device thread is held in its job, so making the context and making it
        // current must not depend on that thread; otherwise madeResult below would never be ready.
        std::unique_ptr<LoadingContextOpenGL> own = m_server.MakeThreadContext();
        made.set_value(own && own->DeletesOnDevice() && PlatformGL::wglGetCurrentContext() == own->GetContext());
        // Expected to return only after the device thread has deleted the context, so the promise
        // on the next line marks the deletion and not just the request.
        own.reset();
        deletedPromise.set_value();
    });
    ASSERT_TRUE(madeResult.get()) << "the server's thread context is current where it was made and goes on the device";
    // A zero wait only asks for the state at this moment. The device's job is still held here, so
    // the deletion must not have been reported yet.
    EXPECT_NE(deleted.wait_for(std::chrono::milliseconds(0)), std::future_status::ready)
        << "the context went while the device's job still ran";
    releaseDevice.set_value();
    EXPECT_EQ(deleted.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    drawThread.join();
}

// A program that samples its texture over the whole target.
GLuint SamplingProgram()
{
    // Makes its three corners from the vertex number and needs no vertex buffer: numbers 0, 1 and
    // 2 give (-1,-1), (3,-1) and (-1,3), one triangle that covers the whole clip square. A context
    // must be current when this is called.
    const char* vertex = "#version 330 core\n"
                         "void main() { vec2 p = vec2(float(gl_VertexID & 1), float(gl_VertexID >> 1)) * 4.0 - 1.0;"
                         " gl_Position = vec4(p, 0.0, 1.0); }";
    // The sampler is never set, so it keeps its initial value, texture unit 0, which is where the
    // test binds its textures.
    const char* fragment = "#version 330 core\n"
                           "uniform sampler2D t; out vec4 colour; void main() { colour = texture(t, vec2(0.5)); }";
    const GLuint shaders[2] = {glCreateShader(GL_VERTEX_SHADER), glCreateShader(GL_FRAGMENT_SHADER)};
    glShaderSource(shaders[0], 1, &vertex, nullptr);
    glShaderSource(shaders[1], 1, &fragment, nullptr);
    const GLuint program = glCreateProgram();
    for (const GLuint shader : shaders) {
        glCompileShader(shader);
        glAttachShader(program, shader);
    }
    glLinkProgram(program);
    // The shaders are still attached, so GL only marks them here and frees them when the program
    // is deleted.
    for (const GLuint shader : shaders)
        glDeleteShader(shader);
    return program;
}

// Textures a draw thread sampled, deleted by the device just as the thread's
// context goes: the driver's views of them are handed to that context, and
// lost with the textures' memory when it is destroyed beside the deletion
// (LeakSanitizer reports them when the program ends).
TEST_F(OpenGLLoadingContextTest, TexturesADrawThreadSampledAndTheDeviceDeletesAsItsContextGoesAreFreed)
{
    // How the two threads overlap differs from run to run, so the meeting is repeated over many
    // rounds with several textures each.
    constexpr int32_t kRounds = 100, kTextures = 16;
    for (int32_t round = 0; round < kRounds; ++round) {
        GLuint textures[kTextures] = {};
        ASSERT_TRUE(m_server.RunOnDeviceThread([&] {
            glGenTextures(kTextures, textures);
            for (const GLuint texture : textures) {
                glBindTexture(GL_TEXTURE_2D, texture);
                // Only storage is asked for; the content does not matter, since the test is about
                // sampling and deleting, not about colours.
                glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 32, 24, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
                // The default minifying filter wants mipmaps. With level 0 alone the texture would
                // be incomplete and would not be sampled as a real one.
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            }
            glBindTexture(GL_TEXTURE_2D, 0);
            // The textures must be finished on the device's context before another context samples
            // them.
            glFinish();
        }));
        // Both sides start together: the deletion and the context's end.
        std::atomic<int32_t> arrived{0};
        // A meeting point for two: each side adds one and spins until the other has come. It works
        // once, so every round has a counter of its own.
        auto meet = [&arrived] {
            arrived.fetch_add(1);
            while (arrived.load() < 2)
                std::this_thread::yield();
        };
        bool sampled = false;
        std::thread drawThread([&] {
            std::unique_ptr<LoadingContextOpenGL> own = m_server.MakeThreadContext();
            if (own) {
                const GLuint program = SamplingProgram();
                GLuint vertexArray = 0;
                glGenVertexArrays(1, &vertexArray);
                // A core profile context does not draw without a bound vertex array, even though
                // the shader reads no attributes.
                glBindVertexArray(vertexArray);
                glUseProgram(program);
                for (const GLuint texture : textures) {
                    glBindTexture(GL_TEXTURE_2D, texture);
                    glDrawArrays(GL_TRIANGLES, 0, 3);
                }
                // Waits until the draws are done, so that only the context's end is left to
                // overlap with the deletion.
                glFinish();
                glBindTexture(GL_TEXTURE_2D, 0);
                glUseProgram(0);
                glDeleteProgram(program);
                glBindVertexArray(0);
                glDeleteVertexArrays(1, &vertexArray);
                sampled = glGetError() == GL_NO_ERROR;
            }
            // Outside the if on purpose: the device's job waits for this arrival and would spin
            // for good if a thread without a context skipped it.
            meet();
            own.reset();
        });
        // The job refers to this round's textures and counter, so it has to be over before the
        // round ends.
        const bool posted = m_server.GetDeviceQueue()->Post([&] {
            meet();
            glDeleteTextures(kTextures, textures);
        });
        // A job that was not taken will never arrive, so this thread takes its place and lets the
        // draw thread go on to be joined.
        if (!posted)
            meet();
        drawThread.join();
        ASSERT_TRUE(posted);
        ASSERT_TRUE(sampled) << "round " << round;
        // An empty job queued behind the deletion: when it has run, the deletion is over and the
        // round's locals can go.
        ASSERT_TRUE(m_server.RunOnDeviceThread([] {}));
    }
}

} // namespace
