/*
 * Runs the client buffer proxies against a recording server interface that logs their calls as
 * text and finishes a load only when told to. Each test sets up its own server before its buffers,
 * which reach it without being handed it. Handles are numbered from 1 in order of registration,
 * and Take hands over the log and empties it, so a later Take shows only newer calls. FinishLoad
 * plays the server completing an upload, which moves a pending proxy to loaded and runs the
 * callbacks waiting on that handle.
 */
#include "buffers/ClientIndexBuffer.h"
#include "buffers/ClientInfluenceBuffer.h"
#include "buffers/ClientUniformBuffer.h"
#include "buffers/ClientVertexBuffer.h"
#include "interface/VertexDecl.h"

#include "RecordingServerInterface.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

using Calls = std::vector<std::string>;

// Registers the format keys before the lookup, so a test can ask by name whatever ran before it.
E2::VertexDecl* Decl(const char* name)
{
    RegisterVertexFormatKeys();
    return E2::GetVertexDecl(Zel::PString(name));
}

TEST(BufferProxies, AVertexBufferRegistersOnItsFirstLoadAndLoadsOnce)
{
    RecordingServerInterface server;
    E2::VertexDecl* decl = GetVertexDeclP3fC01CT02f();
    ASSERT_NE(decl, nullptr);
    auto* buffer = new ClientVertexBuffer(decl);
    EXPECT_EQ(buffer->GetServerHandle(), 0u);
    EXPECT_EQ(buffer->GetLoadState(), ClientBuffer::kFailed); // never loaded
    buffer->WaitForLoad();                                    // nothing to wait for
    EXPECT_TRUE(server.Calls().empty());

    const uint32_t stride = buffer->GetStride();
    EXPECT_EQ(stride, sizeof(VertexP3fC01CT02f));
    auto* vertices = new uint8_t[stride * 3]();
    // Zero vertices, no data and a zero stride are each refused. A refused load leaves the block
    // with the caller, which is why the same pointer can be loaded afterwards.
    EXPECT_FALSE(buffer->LoadData(vertices, int32_t(stride), 0, true, true, ClientBuffer::kModeOwned));
    EXPECT_FALSE(buffer->LoadData(nullptr, int32_t(stride), 3, true, true, ClientBuffer::kModeOwned));
    EXPECT_FALSE(buffer->LoadData(vertices, 0, 3, true, true, ClientBuffer::kModeOwned));
    EXPECT_TRUE(server.Calls().empty()); // no server object for a refused load

    ASSERT_TRUE(buffer->LoadData(vertices, int32_t(stride), 3, true, true, ClientBuffer::kModeOwned));
    // A second load is refused without reaching the server: the log below holds a single
    // LoadBufferData.
    EXPECT_FALSE(buffer->LoadData(vertices, int32_t(stride), 3, true, true, ClientBuffer::kModeOwned));
    // The server is told owned=0 although the proxy's mode is owned, because the proxy keeps the
    // block and frees it itself. The stride of 24 is 12 bytes of position, 4 of colour and 8 of
    // texture coordinates.
    EXPECT_EQ(server.Take(), (Calls{"Register #1 VertexBuffer", "SetVertexBufferDecl #1 decl",
                                    "LoadBufferData #1 3 x 24 static=1 owned=0", "BufferCallbackImmed #1"}));
    EXPECT_EQ(buffer->GetLoadState(), ClientBuffer::kPending);
    EXPECT_TRUE(buffer->HasLoadEvent());
    // The kept block is read through the declaration.
    E2::ElementCursor colour = buffer->GetElement(VIT_Color0);
    EXPECT_EQ(colour.stride, int32_t(stride));
    // Colour follows three 4-byte floats, hence offset 12; an element the declaration lacks gives
    // a null pointer.
    EXPECT_EQ(colour.pointer, vertices + 12);
    EXPECT_EQ(buffer->GetElement(VIT_Normal).pointer, nullptr);

    server.FinishLoad(1);
    EXPECT_EQ(buffer->GetLoadState(), ClientBuffer::kLoaded);
    buffer->WaitForLoad();
    EXPECT_FALSE(buffer->HasLoadEvent());
    buffer->Release(); // final already: the block goes at once
    EXPECT_EQ(server.Take(), (Calls{"BufferCallbackImmed #1", "Release #1"}));
}

TEST(BufferProxies, WaitForLoadReturnsOnceTheServerFinishesTheBuffer)
{
    RecordingServerInterface server;
    auto* buffer = new ClientIndexBuffer();
    // Six indices of 2 bytes fill the 12-byte block.
    ASSERT_TRUE(buffer->LoadData(new uint8_t[12](), 2, 6, true, true, ClientBuffer::kModeTransient));
    EXPECT_EQ(buffer->GetData(), nullptr); // transient: the server's now
    const uint64_t handle = buffer->GetServerHandle();
    ASSERT_EQ(server.WaitingCallbacks(handle), 1u);

    std::atomic<bool> returned{false};
    std::thread waiter([&] {
        buffer->WaitForLoad();
        returned = true;
    });
    // The waiter is held until the server's callback fires.
    for (int i = 0; i < 50 && !returned.load(); ++i)
        std::this_thread::yield();
    // The yields give an early return the chance to show. A correct wait cannot fail here on
    // timing, since FinishLoad has not run yet.
    EXPECT_FALSE(returned.load());
    // Has to come before the join, which would otherwise block for ever on the waiting thread.
    server.FinishLoad(handle);
    waiter.join();
    EXPECT_TRUE(returned.load());
    EXPECT_EQ(buffer->GetLoadState(), ClientBuffer::kLoaded);
    buffer->Release();
}

TEST(BufferProxies, AnOwnedBlockOutlivesItsProxyUntilTheServerIsDone)
{
    RecordingServerInterface server;
    auto* buffer = new ClientIndexBuffer();
    uint8_t* block = new uint8_t[8]{1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_TRUE(buffer->LoadData(block, 2, 4, true, true, ClientBuffer::kModeOwned));
    // Read before the release, since the proxy must not be touched afterwards; the server is still
    // asked by handle.
    const uint64_t handle = buffer->GetServerHandle();
    buffer->Release();
    // The upload still runs: the block is alive (ASan would see a read after free).
    EXPECT_EQ(server.WaitingCallbacks(handle), 2u); // the load event and the deferred free
    // The last moment the block may be read: finishing the load frees it.
    EXPECT_EQ(block[7], 8);
    server.FinishLoad(handle); // frees it; LeakSanitizer sees it go
    EXPECT_EQ(server.WaitingCallbacks(handle), 0u);
}

TEST(BufferProxies, ARefusedUploadStillMarksTheProxyLoaded)
{
    RecordingServerInterface server;
    server.SetAcceptLoads(false);
    auto* buffer = new ClientIndexBuffer();
    ASSERT_TRUE(buffer->LoadData(new uint8_t[4](), 2, 2, false, false, ClientBuffer::kModeTransient));
    // IsLoaded and GetLoadState differ here: the first is true because the load was taken, the
    // second reports that the upload failed.
    EXPECT_TRUE(buffer->IsLoaded());
    EXPECT_FALSE(buffer->HasLoadEvent()); // nothing will ever complete
    EXPECT_EQ(buffer->GetLoadState(), ClientBuffer::kFailed);
    buffer->Release();
}

TEST(BufferProxies, AUniformLoadTheServerDidNotQueueIsNotLoaded)
{
    RecordingServerInterface server;
    auto* kept = new ClientUniformBuffer();
    uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    uint8_t* copy = new uint8_t[8];
    // The proxy takes over the heap copy, while the stack array stays behind as the expected
    // value.
    std::copy(bytes, bytes + 8, copy);
    ASSERT_TRUE(kept->LoadData(copy, 8, ClientBuffer::kModeOwned));
    // The server holds its own copy as soon as the load returns, though the state is still pending
    // and no load event exists.
    EXPECT_EQ(server.CopiedBytes(kept->GetServerHandle()), std::vector<uint8_t>(bytes, bytes + 8));
    EXPECT_EQ(kept->GetLoadState(), ClientBuffer::kPending);
    EXPECT_FALSE(kept->HasLoadEvent());
    EXPECT_FALSE(kept->LoadData(copy, 8, ClientBuffer::kModeOwned));
    kept->Release();

    server.SetAcceptLoads(false);
    auto* refused = new ClientUniformBuffer();
    // Unlike the index buffer above, a uniform buffer passes the server's refusal on as its own
    // result and stays unloaded.
    EXPECT_FALSE(refused->LoadData(new uint8_t[4](), 4, ClientBuffer::kModeTransient));
    EXPECT_FALSE(refused->IsLoaded());
    EXPECT_EQ(refused->GetLoadState(), ClientBuffer::kFailed);
    refused->Release();
}

TEST(BufferProxies, InfluencesAreCopiedByTheServerAndFreedByTheProxy)
{
    RecordingServerInterface server;
    auto* buffer = new ClientInfluenceBuffer();
    uint8_t* records = new uint8_t[128];
    for (int i = 0; i < 128; ++i)
        records[i] = uint8_t(i);
    EXPECT_FALSE(buffer->LoadInfluences(nullptr, 2));
    // Two records of 64 bytes make up the 128.
    ASSERT_TRUE(buffer->LoadInfluences(records, 2));
    EXPECT_EQ(buffer->GetElementSize(), 64);
    EXPECT_EQ(buffer->GetMode(), ClientBuffer::kModeInfluenceCopy);
    EXPECT_EQ(server.CopiedBytes(buffer->GetServerHandle()).size(), 128u);
    // No callback is registered, yet the state still turns to loaded once the server finishes, so
    // it does not depend on one here.
    EXPECT_EQ(server.Count("BufferCallbackImmed"), 0u);
    server.FinishLoad(buffer->GetServerHandle());
    EXPECT_EQ(buffer->GetLoadState(), ClientBuffer::kLoaded);
    buffer->Release(); // frees the records
}

TEST(BufferProxies, OnlyANoVertexBufferTakesAVertexCount)
{
    RecordingServerInterface server;
    auto* plain = new ClientVertexBuffer(GetVertexDeclP3fC01CT02f());
    // Refused before anything is registered, so the log stays empty and the next buffer becomes
    // #1.
    EXPECT_FALSE(plain->SetVertexCount(12));
    EXPECT_TRUE(server.Calls().empty());
    E2::VertexDecl* none = Decl("NoVertex");
    ASSERT_NE(none, nullptr);
    auto* counted = new ClientVertexBuffer(none);
    EXPECT_TRUE(counted->SetVertexCount(12));
    // The count may be set again: it is sent anew, but the buffer is registered and given its
    // declaration only once.
    EXPECT_TRUE(counted->SetVertexCount(13));
    EXPECT_EQ(server.Take(), (Calls{"Register #1 VertexBuffer", "SetVertexBufferDecl #1 decl",
                                    "SetVertexBufferCount #1 12", "SetVertexBufferCount #1 13"}));
    plain->Release();
    counted->Release();
}

} // namespace
