/*
 * Exercises the render server's uniform-block path against a back end that records requests: block
 * storage and copying, the registry of shared blocks by name and context index, influence-matrix
 * loads and the text a chunk dumps. Tests whose code reaches the manager globally publish a local
 * one and publish null again before it goes out of scope. Loads made through ServerInterfaceMain
 * wait in a queue until DrainOnCaller runs them, so those tests look at state on both sides of the
 * drain. Reference counts are checked to show who still holds an object.
 */
#include "buffers/GLSLUniformBlock.h"
#include "buffers/RenderBuffer.h"
#include "buffers/RenderBufferManager.h"
#include "buffers/RenderChunk.h"
#include "buffers/RenderInfluenceBuffer.h"
#include "interface/VertexDecl.h"
#include "manager/RenderContext.h"
#include "manager/RenderServerManager.h"
#include "scene/CullContext.h"
#include "scene/RenderNode.h"
#include "scene/RenderScene.h"
#include "scene/SceneView.h"
#include "server/ServerInterfaceMain.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

using namespace E2;

namespace {

// Stands in for a device context where just the index matters. The registry keeps a separate block
// per index; the tests use 0 and 1 as valid ones and -1 as one it must refuse.
struct IndexedContext : RenderContext
{
    explicit IndexedContext(int32_t i) : index(i) {}
    int32_t GetContextIndex() const override { return index; }
    int32_t index;
};

// A device storage that records what reached it.
struct FakeStorage : GLSLUniformBlock::APIInfo
{
    // Counts the attempt before deciding, so a refused update still shows in inPlace. A write
    // shorter than the held bytes leaves the tail as it was, and one longer than them is refused
    // rather than growing the storage.
    bool UpdateInPlace(const void* data, uint32_t bytes) override
    {
        ++inPlace;
        if (refuse || bytes > bytesHeld.size())
            return false;
        std::memcpy(bytesHeld.data(), data, bytes);
        return true;
    }
    std::vector<uint8_t> bytesHeld;
    int inPlace = 0;
    bool refuse = false;
};

// Every uniform upload and binding the registry asks of its back end.
struct RecordingManager : RenderBufferManager
{
    struct Upload
    {
        int32_t kind;
        GLSLUniformBlock* block;
        uint32_t size, bytes;
        bool copy, streamed;
        // A private copy of the uploaded bytes, so a test can still compare them after the source
        // array has been overwritten or freed.
        std::vector<uint8_t> data;
    };
    bool CreateUniformData(RenderContext*, int32_t kind, GLSLUniformBlock* block, const void* data, uint32_t size,
                           uint32_t bytes, bool copy, bool streamed) override
    {
        const auto* at = static_cast<const uint8_t*>(data);
        // Recorded before the failure switch is looked at, so an upload the device refuses still
        // adds an entry. Tests rely on this to tell "asked and refused" from "not asked". The
        // bytes are read straight from data, which must hold that many.
        uploads.push_back({kind, block, size, bytes, copy, streamed, std::vector<uint8_t>(at, at + bytes)});
        if (failUploads)
            return false;
        // Storage already on the block is reused. The cast below relies on FakeStorage being the
        // one kind of storage these tests install.
        if (!block->GetAPIInfo()) {
            auto* storage = new FakeStorage();
            storage->bytesHeld.assign(size, 0);
            block->SetAPIInfo(storage);
        }
        auto* storage = static_cast<FakeStorage*>(block->GetAPIInfo());
        // Holds the uploaded bytes and zero-fills up to the block's size: 8 bytes sent to a
        // 16-byte block leave bytes 8 to 15 at zero, unlike an in-place update, which keeps them.
        storage->bytesHeld.assign(at, at + bytes);
        storage->bytesHeld.resize(size, 0);
        return true;
    }
    bool BindUniformBlockFallback(RenderContext*, GLSLUniformBlock* block, uint32_t point) override
    {
        // The attempt is noted even when the block has no storage and the bind is refused, so an
        // entry in binds does not by itself mean success.
        binds.push_back({block, point});
        return block->GetAPIInfo() != nullptr;
    }
    std::vector<Upload> uploads;
    std::vector<std::pair<GLSLUniformBlock*, uint32_t>> binds;
    bool failUploads = false;
};

} // namespace

TEST(GLSLUniformBlock, OwnedExternalCopiesAndComparisons)
{
    uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // The block points at the caller's array instead of copying it, so the array has to outlive
    // the block and whatever copies share its data.
    auto* external = new GLSLUniformBlock(8, bytes);
    EXPECT_FALSE(external->OwnsData());
    EXPECT_EQ(external->GetData(), bytes);
    EXPECT_TRUE(external->IsSameData(bytes, 8));
    const uint8_t other[8] = {1, 2, 3, 4, 5, 6, 7, 9};
    EXPECT_FALSE(external->IsSameData(other, 8));
    EXPECT_FALSE(external->IsSameData(bytes, 7)); // a size apart is never the same

    GLSLUniformBlock* owned = GLSLUniformBlock::CreateOwned(8);
    ASSERT_TRUE(owned->OwnsData());
    // Owned storage starts zeroed, so a block that has not been written yet has defined contents.
    EXPECT_EQ(std::vector<uint8_t>(owned->GetData(), owned->GetData() + 8), std::vector<uint8_t>(8, 0));
    std::memcpy(owned->GetData(), other, 8);

    // Owned data is copied into new storage; external data is shared.
    GLSLUniformBlock copy;
    // Given storage before the copy so the check below can see CopyFrom drop it. Keeping it would
    // pair the new data with a device buffer filled from something else.
    copy.SetAPIInfo(new FakeStorage());
    copy.CopyFrom(*owned);
    EXPECT_TRUE(copy.OwnsData());
    EXPECT_NE(copy.GetData(), owned->GetData());
    EXPECT_TRUE(copy.IsSameData(other, 8));
    EXPECT_EQ(copy.GetAPIInfo(), nullptr); // the device copy belongs to the source
    // Copying over a block that owns its data must switch it to sharing: the ownership flag and
    // the pointer both change, or the caller's array would later be freed as if it were the
    // block's.
    copy.CopyFrom(*external);
    EXPECT_FALSE(copy.OwnsData());
    EXPECT_EQ(copy.GetData(), bytes);
    owned->Release();
    external->Release();

    // A default block matches nothing, not even a comparison of zero bytes.
    GLSLUniformBlock empty;
    EXPECT_FALSE(empty.IsSameData(bytes, 0));

    struct Blit
    {
        float colour[4];
        float scale[3];
    };
    GLSLUniformBlockTemplate<Blit> blit;
    // Four floats and three floats give 16 + 12 = 28 bytes; the size is that of the struct and is
    // not rounded up to 32.
    EXPECT_EQ(blit.GetSize(), 28u);
    // The template is an external block over its own value member, so writes through Value() are
    // seen by GetData() with no copy step.
    EXPECT_EQ(blit.GetData(), reinterpret_cast<uint8_t*>(&blit.Value()));
    EXPECT_FALSE(blit.OwnsData());
}

TEST(SharedBlocks, RegisterOncePerContextIndexAndBindAtItsPoint)
{
    RecordingManager manager;
    const Zel::PString size("SizeData");
    const Zel::PString blit("BlitData");
    const Zel::PString missing("TransformBuffer");
    auto* draw = GLSLUniformBlock::CreateOwned(16);
    auto* swap = GLSLUniformBlock::CreateOwned(16);
    auto* second = GLSLUniformBlock::CreateOwned(16);

    // The arguments are name, context index, binding point and block. One name may have a block
    // for each of the two context indices.
    EXPECT_TRUE(manager.RegisterSharedBlock(size, 0, 18, draw));
    EXPECT_TRUE(manager.RegisterSharedBlock(size, 1, 18, swap));
    EXPECT_FALSE(manager.RegisterSharedBlock(size, 0, 18, second)); // the first one stays
    EXPECT_FALSE(manager.RegisterSharedBlock(blit, 2, 19, second)); // no such context index
    EXPECT_FALSE(manager.RegisterSharedBlock(blit, 0, 19, nullptr));
    EXPECT_EQ(manager.FindSharedBlock(size, 0), draw);
    EXPECT_EQ(manager.FindSharedBlock(size, 1), swap);
    EXPECT_EQ(draw->GetRefCount(), 2); // the registry holds its own
    // The refused registrations took no reference, so the count is still the creator's one.
    EXPECT_EQ(second->GetRefCount(), 1);
    // Entries are counted by name: the blocks for index 0 and index 1 share a single entry and its
    // binding point.
    EXPECT_EQ(manager.GetSharedBlockCount(), 1u);
    uint32_t point = 0;
    ASSERT_TRUE(manager.GetSharedBinding(size, &point));
    EXPECT_EQ(point, 18u);

    // Index -1 belongs to no slot, so this context must be refused by binds and updates alike, as
    // a null context is.
    IndexedContext drawContext(0), swapContext(1), other(-1);
    // Nothing uploaded yet: the fallback refuses a block without storage.
    EXPECT_FALSE(manager.BindSharedBlock(&drawContext, size));
    EXPECT_FALSE(manager.BindSharedBlock(&drawContext, missing));
    EXPECT_FALSE(manager.BindSharedBlock(&other, size));
    EXPECT_FALSE(manager.BindSharedBlock(nullptr, size));

    const uint8_t bytes[16] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};
    // No storage exists yet, so the update has to go through CreateUniformData, and it lands in
    // the block registered for index 1.
    ASSERT_TRUE(manager.UpdateSharedBlock(&swapContext, size, bytes, 16, false, true));
    ASSERT_EQ(manager.uploads.size(), 1u);
    EXPECT_EQ(manager.uploads[0].kind, RenderBufferManager::kKindShared);
    EXPECT_EQ(manager.uploads[0].block, swap);
    EXPECT_EQ(manager.uploads[0].bytes, 16u);
    EXPECT_TRUE(manager.uploads[0].copy);
    EXPECT_FALSE(manager.uploads[0].streamed);
    ASSERT_FALSE(manager.binds.empty());
    // The update itself bound the block at its registered point; BindSharedBlock was not called
    // for this context.
    EXPECT_EQ(manager.binds.back(), std::make_pair(swap, 18u));
    EXPECT_EQ(draw->GetAPIInfo(), nullptr); // the draw context's copy is apart

    // With storage in place the update goes there; forcing re-creates it.
    const uint8_t half[8] = {1, 1, 1, 1, 2, 2, 2, 2};
    // The last argument limits the update to 8 bytes while the block stays 16 long. It is needed
    // here because half holds only 8 bytes and reading 16 would run past it.
    ASSERT_TRUE(manager.UpdateSharedBlock(&swapContext, size, half, 16, false, false, 8));
    auto* storage = static_cast<FakeStorage*>(swap->GetAPIInfo());
    EXPECT_EQ(storage->inPlace, 1);
    EXPECT_EQ(manager.uploads.size(), 1u);
    // Byte 0 went from 9 to 1 through the in-place write, while byte 8 still holds the 1 from the
    // first upload. The upload count staying at one shows that nothing was re-created.
    EXPECT_EQ(storage->bytesHeld[0], 1);
    EXPECT_EQ(storage->bytesHeld[8], 1); // bytes past the eight stay
    ASSERT_TRUE(manager.UpdateSharedBlock(&swapContext, size, bytes, 16, true, false));
    EXPECT_EQ(manager.uploads.size(), 2u);
    // Storage that refuses in place falls back to a new upload.
    static_cast<FakeStorage*>(swap->GetAPIInfo())->refuse = true;
    ASSERT_TRUE(manager.UpdateSharedBlock(&swapContext, size, half, 16, false, false, 8));
    EXPECT_EQ(manager.uploads.size(), 3u);
    EXPECT_EQ(manager.uploads[2].bytes, 8u);

    // Refusals create nothing.
    const size_t before = manager.uploads.size();
    // In order: a context with no slot, an unregistered name, 17 bytes for a 16-byte block, and
    // null data. Each must be turned away before the back end is reached, because the recorder
    // would read from the pointer it is given.
    EXPECT_FALSE(manager.UpdateSharedBlock(&other, size, bytes, 16, false, true));
    EXPECT_FALSE(manager.UpdateSharedBlock(&drawContext, missing, bytes, 16, false, true));
    EXPECT_FALSE(manager.UpdateSharedBlock(&drawContext, size, bytes, 16, false, false, 17));
    EXPECT_FALSE(manager.UpdateSharedBlock(&drawContext, size, nullptr, 16, false, false));
    EXPECT_EQ(manager.uploads.size(), before);
    // A failed upload is reported and not bound.
    manager.failUploads = true;
    const size_t bindsBefore = manager.binds.size();
    // The recorder notes this upload and then refuses it; the unchanged bind count shows that the
    // update stops there instead of binding a block without storage.
    EXPECT_FALSE(manager.UpdateSharedBlock(&drawContext, size, bytes, 16, false, true));
    EXPECT_EQ(manager.binds.size(), bindsBefore);

    manager.ResetSharedBlocks();
    EXPECT_EQ(manager.GetSharedBlockCount(), 0u);
    EXPECT_EQ(manager.FindSharedBlock(size, 0), nullptr);
    // Resetting gives back the registry's reference, taking the count from 2 to 1, so the
    // creator's Release below is the last one.
    EXPECT_EQ(draw->GetRefCount(), 1);
    draw->Release();
    swap->Release();
    second->Release();
}

// Growth happens when the entries outnumber the buckets, not when they become equal: 8 entries
// stay in 8 buckets, the ninth moves to 64, the 65th to 512, and the 513th to 1024, where the
// factor has dropped from eight to two.
TEST(SharedBlocks, TheRegistryGrowsEightfoldThenDoubles)
{
    RecordingManager manager;
    EXPECT_EQ(manager.GetSharedBucketCount(), 8u);
    auto* block = GLSLUniformBlock::CreateOwned(4);
    std::vector<Zel::PString> names;
    const struct
    {
        size_t entries;
        uint32_t buckets;
    } steps[] = {{8, 8}, {9, 64}, {64, 64}, {65, 512}, {512, 512}, {513, 1024}};
    for (const auto& step : steps) {
        while (names.size() < step.entries) {
            // The name is added first, so the size passed as the binding point below is already
            // one higher: Block0 gets point 1. The lookup loop expects i + 1 for that reason.
            names.emplace_back(("Block" + std::to_string(names.size())).c_str());
            ASSERT_TRUE(manager.RegisterSharedBlock(names.back(), 0, uint32_t(names.size()), block));
        }
        EXPECT_EQ(manager.GetSharedBucketCount(), step.buckets) << step.entries << " entries";
    }
    // Every entry is still found after the moves.
    for (size_t i = 0; i < names.size(); ++i) {
        uint32_t point = 0;
        ASSERT_TRUE(manager.GetSharedBinding(names[i], &point)) << names[i].Text();
        EXPECT_EQ(point, uint32_t(i + 1));
    }
    // The same block sits under every name and the registry takes one reference per entry, so 513
    // names and the creator make 514.
    EXPECT_EQ(block->GetRefCount(), int32_t(1 + names.size()));
    manager.ResetSharedBlocks();
    // Resetting also shrinks the table back to its starting size.
    EXPECT_EQ(manager.GetSharedBucketCount(), 8u);
    EXPECT_EQ(block->GetRefCount(), 1);
    block->Release();
}

// LoadInfluences returns the status held before the call, so callers learn the outcome from the
// completion or from GetLoadStatus. The cases run in order on one buffer, and each one's previous
// status is the one before it's after; reordering them breaks the table.
TEST(InfluenceBuffer, LoadsReportThePreviousStatusAndTheOutcome)
{
    RecordingManager manager;
    RenderBufferManager::Publish(&manager);
    auto* buffer = new RenderInfluenceBuffer();
    EXPECT_EQ(buffer->GetLoadStatus(), RenderInfluenceBuffer::kPending);

    std::vector<float> matrices(3 * 16);
    for (size_t i = 0; i < matrices.size(); ++i)
        matrices[i] = float(i);
    std::vector<std::pair<RenderResource*, bool>> heard;
    auto record = [&](RenderResource* r, bool ok) { heard.emplace_back(r, ok); };

    const struct
    {
        const char* name;
        const void* data;
        uint32_t count;
        bool fail;
        // The numbers are the load status: 2 is pending, 1 loaded and 0 failed.
        uint8_t previous, after;
    } cases[] = {
        {"three matrices", matrices.data(), 3, false, 2, 1},
        {"the device refuses", matrices.data(), 2, true, 1, 0},
        {"no data", nullptr, 3, false, 0, 0},
        {"no matrices", matrices.data(), 0, false, 0, 0},
        {"more bytes than a block can have", matrices.data(), 0x4000000u, false, 0, 0},
        {"one again", matrices.data(), 1, false, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        manager.failUploads = c.fail;
        const size_t uploads = manager.uploads.size();
        heard.clear();
        EXPECT_EQ(buffer->LoadInfluences(c.data, c.count, record), c.previous);
        EXPECT_EQ(buffer->GetLoadStatus(), c.after);
        ASSERT_EQ(heard.size(), 1u);
        EXPECT_EQ(heard[0].first, buffer);
        EXPECT_EQ(heard[0].second, c.after == 1);
        // True where the buffer should get as far as the device. The case the device refuses
        // counts too, since the recorder notes the request before failing it.
        const bool asked = c.data && c.count > 0 && c.count < 0x4000000u;
        ASSERT_EQ(manager.uploads.size(), uploads + (asked ? 1u : 0u));
        if (asked) {
            const auto& up = manager.uploads.back();
            EXPECT_EQ(up.kind, RenderBufferManager::kKindInfluences);
            EXPECT_EQ(up.block, buffer->GetBlock());
            EXPECT_EQ(up.size, c.count * 64u);
            EXPECT_EQ(up.bytes, c.count * 64u);
            EXPECT_TRUE(up.copy);
            EXPECT_TRUE(up.streamed);
            EXPECT_EQ(std::memcmp(up.data.data(), c.data, up.bytes), 0);
        }
    }
    // The block's size follows the last load, which held a single matrix.
    EXPECT_EQ(buffer->GetBlock()->GetSize(), 64u);
    // Without a completion the result is still the previous status.
    EXPECT_EQ(buffer->LoadInfluences(matrices.data(), 2, nullptr), 1);
    RenderBufferManager::Publish(nullptr);
    // With no manager published the load fails, yet the return value is still 1, the status left
    // by the load before it.
    EXPECT_EQ(buffer->LoadInfluences(matrices.data(), 2, nullptr), 1);
    EXPECT_EQ(buffer->GetLoadStatus(), RenderInfluenceBuffer::kFailed);
    buffer->Release();
}

// Influence loads through the client interface: each completes once, copies
// are the server's, owned bytes are freed, and refusals complete with false.
TEST(InfluenceBuffer, ClientLoadsCompleteOnceWithTheirOutcome)
{
    RecordingManager manager;
    RenderBufferManager::Publish(&manager);
    ServerInterfaceMain iface;
    ASSERT_TRUE(iface.Initialize());
    const struct
    {
        const char* name;
        uint32_t count;
        bool owned, copy, fail;
        bool queued;
        uint8_t status;
    } cases[] = {
        {"the caller's bytes", 2, false, false, false, true, 1},
        {"a copy", 2, false, true, false, true, 1},
        {"owned bytes", 1, true, false, false, true, 1},
        {"owned wins over copy", 1, true, true, false, true, 1},
        {"the device refuses", 2, true, false, true, true, 0},
        {"nothing to load", 0, true, true, false, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        manager.failUploads = c.fail;
        auto* buffer = new RenderInfluenceBuffer();
        // Client handles are the object's address as an integer.
        const uint64_t handle = reinterpret_cast<uint64_t>(buffer);
        const size_t bytes = size_t(c.count) * 64;
        auto* data = new uint8_t[bytes + 1];
        std::vector<uint8_t> want(bytes);
        for (size_t i = 0; i < bytes; ++i)
            data[i] = want[i] = uint8_t(i * 3 + 1);
        int calls = 0;
        bool ok = true;
        const size_t uploads = manager.uploads.size();
        iface.LoadInfluenceBuffer(handle, data, c.count, c.owned, c.copy, [&](RenderResource* r, bool good) {
            ++calls;
            ok = good;
            EXPECT_EQ(r, buffer);
        });
        if (c.queued) {
            // A queued load must not complete inside the call: until the drain, the callback has
            // not run and the buffer still reads as pending.
            EXPECT_EQ(calls, 0);
            EXPECT_EQ(iface.GetInfluenceBufferState(handle), RenderInfluenceBuffer::kPending);
            if (c.copy && !c.owned)
                std::memset(data, 0xEE, bytes); // the request holds the server's copy
            EXPECT_EQ(iface.DrainOnCaller(), 1);
            ASSERT_EQ(manager.uploads.size(), uploads + 1);
            // Compared with the bytes as they were at the call. For the copy case the caller's
            // array now holds 0xEE, so a match proves that the copy was taken at the call and not
            // at the drain.
            EXPECT_EQ(manager.uploads.back().data, want);
        } else {
            // An empty load is refused on the spot: the completion has already run, nothing waits
            // in the queue, and the buffer stays pending instead of turning failed.
            EXPECT_EQ(iface.GetQueuedCount(), 0);
            EXPECT_EQ(manager.uploads.size(), uploads);
        }
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(ok, c.status == 1);
        EXPECT_EQ(iface.GetInfluenceBufferState(handle), c.queued ? c.status : RenderInfluenceBuffer::kPending);
        // Freed only after the drain, because a load that neither owns nor copies reads the
        // caller's array when the record runs.
        if (!c.owned)
            delete[] data; // owned bytes were the server's to free (ASan checks both ways)
        buffer->Release();
    }
    // A handle that is no influence buffer.
    int calls = 0;
    // The bytes are handed over as owned, so they must be freed even though the handle is refused.
    // The completion runs within the call and gets a null resource.
    iface.LoadInfluenceBuffer(0, new uint8_t[64], 1, true, false, [&](RenderResource* r, bool good) {
        ++calls;
        EXPECT_EQ(r, nullptr);
        EXPECT_FALSE(good);
    });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(iface.GetInfluenceBufferState(0), RenderInfluenceBuffer::kFailed);
    RenderBufferManager::Publish(nullptr);
}

namespace {

struct DumpedView : SceneView
{
    uint32_t GetMaskA() const override { return ~0u; }
    uint32_t GetMaskB() const override { return 0; }
    int32_t GetLayer() const override { return 0; }
    int32_t GetWidth() const override { return 8; }
    int32_t GetHeight() const override { return 8; }
    // The first value is the frame to dump; the test dumps frame 3 and expects frame 4 to print
    // nothing.
    DumpRequest GetDumpRequest() const override { return {3, 0, 0}; }
};

struct CountingBuffer : RenderStaticBuffer
{
    bool Update(const uint8_t*, uint32_t, uint32_t, uint32_t, bool) override { return true; }
};

// Makes device buffers that hold nothing: the dump reads only the counts.
struct CountingManager : RenderBufferManager
{
    RenderStaticBuffer* CreateVertexBuffer(RenderContext*, uint32_t, uint32_t, bool, uint8_t, const uint8_t*,
                                           bool) override
    {
        return new CountingBuffer();
    }
    RenderStaticBuffer* CreateIndexBuffer(RenderContext*, uint32_t, bool, uint8_t, const uint8_t*, bool) override
    {
        return new CountingBuffer();
    }
};

// Formats an address with %p, whose look differs between platforms, so expected lines are built at
// run time instead of written as literals.
std::string Pointer(const void* p)
{
    char text[32];
    std::snprintf(text, sizeof text, "%p", p);
    return text;
}

} // namespace

TEST(RenderChunk, DumpListsItsProxy)
{
    DumpedView view;
    CountingManager manager;
    RenderBufferManager::Publish(&manager);
    auto* vertices = new RenderVertexBuffer();
    auto* indices = new RenderIndexBuffer();
    // Shared by both loads: six vertices of 24 bytes need all 144 bytes, and nine two-byte indices
    // need 18 of them.
    static uint8_t bytes[6 * 24] = {};
    ASSERT_TRUE(vertices->Load(bytes, 6, 24, true, 1, false, true, nullptr, nullptr));
    ASSERT_TRUE(indices->Load(bytes, 9, 2, true, 1, false, true, nullptr, nullptr));
    ASSERT_EQ(vertices->GetElementCount(), 6u);
    auto* chunk = new RenderChunk();
    chunk->SetTexelScale(0.5f);

    std::vector<std::string> lines;
    auto dump = [&](int32_t frame) {
        lines.clear();
        // A new context per call, so the frame number is the one thing that differs between dumps.
        // The sink is set after BeginView and used before EndView.
        CullContext context(nullptr, 0, frame, nullptr);
        context.BeginView(nullptr, &view, nullptr);
        context.SetSink(std::make_shared<CullDumpSink>([&](const std::string& l) { lines.push_back(l); }));
        chunk->Dump(context);
        context.EndView();
    };
    const std::string c = Pointer(chunk), v = Pointer(vertices), i = Pointer(indices);

    dump(3);
    // With no buffer or declaration set there is no proxy, and the dump stops after the chunk's
    // own two lines.
    EXPECT_EQ(lines, (std::vector<std::string>{"Chunk: " + c + "\n", "  Texel Scale: 0.500\n"}));

    chunk->SetVertexBuffer(vertices); // a proxy with no declaration yet
    dump(3);
    // Without an index buffer the polygon count comes from the vertices: 6 / 3 = 2.
    EXPECT_EQ(lines, (std::vector<std::string>{"Chunk: " + c + "\n", "  Texel Scale: 0.500\n",
                                               "  VertexDecl: <undefined>\n", "  Num Vertex Buffers: 1\n",
                                               "    Vertex Buffer: " + v + "  Num Vertices: 6  Num Polys: 2\n"}));

    VertexDecl* decl = GetVertexDeclP3fC01CT02f();
    ASSERT_NE(decl, nullptr);
    chunk->SetVertexDecl(decl);
    chunk->SetIndexBuffer(indices);
    dump(3);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[2], "  VertexDecl: " + std::string(decl->GetName().TextOrEmpty()) + "\n");
    // Once indices are present the polygon count leaves the vertex line and is taken from them
    // instead: 9 / 3 = 3.
    EXPECT_EQ(lines[4], "    Vertex Buffer: " + v + "  Num Vertices: 6\n");
    EXPECT_EQ(lines[5], "    Index Buffer: " + i + "  Num Indices: 9  Num Polys: 3\n");

    dump(4); // the request is for frame 3 only
    EXPECT_TRUE(lines.empty());

    chunk->Release();
    vertices->Release();
    indices->Release();
    RenderBufferManager::Publish(nullptr);
}

namespace {

// Hands out influence buffers that say when they are destroyed.
struct WatchingServer : RenderServerManager
{
    struct Watched : RenderInfluenceBuffer
    {
        explicit Watched(int* count) : destroyed(count) {}
        ~Watched() override { ++*destroyed; }
        int* destroyed;
    };
    RenderResource* RegisterClientObject(int32_t kind, const Zel::String& argument) override
    {
        if (kind != KindInfluenceBuffer)
            return RenderServerManager::RegisterClientObject(kind, argument);
        // Refusal comes before the count, so made covers only buffers that really exist and can be
        // compared with destroyed.
        if (refuse)
            return nullptr;
        ++made;
        return new Watched(&destroyed);
    }
    int made = 0;
    int destroyed = 0;
    bool refuse = false;
};

} // namespace

// A new influence buffer is loaded and attached to its node when the record
// runs; the caller's handle stays counted, so the buffer lives until both the
// caller and the node have let it go. Every path completes exactly once.
TEST(InfluenceBuffer, LoadAndAttachGivesTheNodeALoadedBuffer)
{
    RecordingManager manager;
    RenderBufferManager::Publish(&manager);
    WatchingServer server;
    ServerInterfaceMain iface(&server);
    ASSERT_TRUE(iface.Initialize());
    enum Target { kNode, kNoHandle, kNotANode };
    const struct
    {
        const char* name;
        Target target;
        uint32_t count;
        bool owned, copy, fail;
        bool attached;
        uint8_t status;
    } cases[] = {
        {"the caller's bytes", kNode, 2, false, false, false, true, RenderInfluenceBuffer::kLoaded},
        {"a copy", kNode, 3, false, true, false, true, RenderInfluenceBuffer::kLoaded},
        {"owned bytes", kNode, 1, true, false, false, true, RenderInfluenceBuffer::kLoaded},
        {"owned wins over copy", kNode, 1, true, true, false, true, RenderInfluenceBuffer::kLoaded},
        {"the device refuses", kNode, 2, true, false, true, true, RenderInfluenceBuffer::kFailed},
        {"no node handle", kNoHandle, 2, true, false, false, false, RenderInfluenceBuffer::kFailed},
        {"a handle that is no node", kNotANode, 2, false, true, false, false, RenderInfluenceBuffer::kFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        manager.failUploads = c.fail;
        auto* node = new RenderSceneNode();
        auto* scene = new RenderScene();
        // A scene's address serves as a handle to a live object of the wrong type, which must be
        // told apart from a node and from no handle at all.
        const uint64_t target = c.target == kNode       ? reinterpret_cast<uint64_t>(node)
                                : c.target == kNotANode ? reinterpret_cast<uint64_t>(scene)
                                                        : 0;
        const size_t bytes = size_t(c.count) * 64;
        auto* data = new uint8_t[bytes];
        std::vector<uint8_t> want(bytes);
        for (size_t i = 0; i < bytes; ++i)
            data[i] = want[i] = uint8_t(i * 7 + 2);
        int calls = 0;
        // Starts as the opposite of the expected outcome, so a completion that does not run cannot
        // pass by accident.
        bool ok = c.status != RenderInfluenceBuffer::kLoaded;
        RenderResource* heard = nullptr;
        const size_t uploads = manager.uploads.size();
        const int destroyed = server.destroyed;
        uint64_t handle = iface.LoadAndAttachInfluenceBuffer(target, 5, data, c.count, c.owned, c.copy,
                                                             [&](RenderResource* r, bool good) {
                                                                 ++calls;
                                                                 ok = good;
                                                                 heard = r;
                                                             });
        ASSERT_NE(handle, 0u);
        auto* buffer = reinterpret_cast<RenderInfluenceBuffer*>(handle);
        EXPECT_EQ(iface.GetQueuedCount(), 1);
        EXPECT_EQ(calls, 0);
        EXPECT_EQ(iface.GetInfluenceBufferState(handle), RenderInfluenceBuffer::kPending);
        EXPECT_EQ(buffer->GetRefCount(), 2); // the caller's and the record's
        if (c.copy && !c.owned)
            std::memset(data, 0xEE, bytes); // the request holds the server's copy
        EXPECT_EQ(iface.DrainOnCaller(), 1);

        EXPECT_EQ(calls, 1);
        EXPECT_EQ(ok, c.status == RenderInfluenceBuffer::kLoaded);
        EXPECT_EQ(heard, buffer);
        EXPECT_EQ(iface.GetInfluenceBufferState(handle), c.status);
        // A buffer the device refused is attached all the same, with its status at failed; only a
        // bad target leaves the node without one.
        EXPECT_EQ(node->GetAttachment(), c.attached ? buffer : nullptr);
        // The record's reference is gone after the drain. On success the node's has taken its
        // place, giving 2 with the caller's; with a bad target only the caller's is left.
        EXPECT_EQ(buffer->GetRefCount(), c.attached ? 2 : 1);
        if (c.target == kNode) {
            ASSERT_EQ(manager.uploads.size(), uploads + 1);
            EXPECT_EQ(manager.uploads.back().data, want);
            EXPECT_EQ(manager.uploads.back().block, buffer->GetBlock());
        } else {
            // A bad target is found when the record runs, before the upload, so the device is not
            // asked.
            EXPECT_EQ(manager.uploads.size(), uploads);
        }
        if (!c.owned)
            delete[] data; // owned and copied bytes were the server's to free (ASan checks both ways)

        // Clears the caller's handle at once but queues the release itself, hence the second
        // drain.
        iface.ReleaseServerObject(&handle);
        EXPECT_EQ(handle, 0u);
        EXPECT_EQ(iface.DrainOnCaller(), 1);
        // Without an attachment the caller's reference was the last, and the buffer dies here. An
        // attached one survives until the node is released below.
        EXPECT_EQ(server.destroyed, destroyed + (c.attached ? 0 : 1));
        node->Release(); // the node lets its attachment go with it
        scene->Release();
        EXPECT_EQ(server.destroyed, destroyed + 1);
    }
    EXPECT_EQ(server.made, int(std::size(cases)));
    RenderBufferManager::Publish(nullptr);
}

// Loads refused before anything is queued: no buffer is left behind, owned
// bytes are freed and the completion hears false once.
TEST(InfluenceBuffer, LoadAndAttachRefusalsQueueNothing)
{
    RecordingManager manager;
    RenderBufferManager::Publish(&manager);
    WatchingServer server;
    ServerInterfaceMain iface(&server);
    ASSERT_TRUE(iface.Initialize());
    auto* node = new RenderSceneNode();
    const uint64_t target = reinterpret_cast<uint64_t>(node);
    const struct
    {
        const char* name;
        bool data;
        uint32_t count;
        bool owned, copy, serverRefuses;
    } cases[] = {
        {"no matrices", true, 0, true, false, false},
        {"no data", false, 4, false, true, false},
        {"no data, owned", false, 4, true, false, false},
        {"the server makes no buffer", true, 2, true, false, true},
        {"the server makes no buffer for a copy", true, 2, false, true, true},
        {"a copy too large to hold", true, 0x2000000u, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.refuse = c.serverRefuses;
        uint8_t* data = c.data ? new uint8_t[64 * 4]() : nullptr;
        int calls = 0;
        const int made = server.made;
        const uint64_t handle =
            iface.LoadAndAttachInfluenceBuffer(target, 0, data, c.count, c.owned, c.copy, [&](RenderResource* r, bool good) {
                ++calls;
                EXPECT_EQ(r, nullptr);
                EXPECT_FALSE(good);
            });
        EXPECT_EQ(handle, 0u);
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(iface.GetQueuedCount(), 0);
        // Only the copy that cannot be held gets as far as making a buffer.
        EXPECT_EQ(server.made, made + (c.count == 0x2000000u ? 1 : 0));
        // Both counters run over the whole loop, so equality after each case means that no buffer
        // is left, including the one made for the oversized copy.
        EXPECT_EQ(server.destroyed, server.made);
        // Owned arrays were the interface's to free although the load was refused; the rest are
        // still the test's. Deleting null in the no-data case does nothing.
        if (!c.owned)
            delete[] data;
    }
    EXPECT_EQ(node->GetAttachment(), nullptr);
    EXPECT_TRUE(manager.uploads.empty());
    node->Release();
    RenderBufferManager::Publish(nullptr);
}
