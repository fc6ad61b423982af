#include "resources/RenderUniformBuffer.h"
#include "server/RenderResource.h"
#include "server/ServerInterfaceMain.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace E2;

namespace {

struct Outcome
{
    int calls = 0;
    bool ok = true;
    RenderResource* buffer = nullptr;
};

std::function<void(RenderResource*, bool)> Record(Outcome& out)
{
    return [&out](RenderResource* buffer, bool ok) {
        ++out.calls;
        out.ok = ok;
        out.buffer = buffer;
    };
}

} // namespace

// Every load completes exactly once, with what became of it, and an inline
// copy is taken when the call is made.
TEST(UniformLoads, EachLoadCompletesOnceWithItsOutcome)
{
    ServerInterfaceMain iface;
    ASSERT_TRUE(iface.Initialize());
    const struct
    {
        const char* name;
        uint32_t size;
        bool copy, owned;
        bool loads;
    } cases[] = {
        {"inline copy", 48, true, false, true},
        {"inline copy of owned bytes", 48, true, true, true},
        {"pointer to owned bytes", 48, false, true, true},
        {"nothing to copy", 0, true, false, false},
        {"no bytes", 0, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* uniform = new RenderUniformBuffer();
        const uint64_t handle = reinterpret_cast<uint64_t>(uniform);
        uint8_t* bytes = c.size ? new uint8_t[c.size] : nullptr;
        std::vector<uint8_t> want(c.size);
        for (uint32_t i = 0; i < c.size; ++i)
            bytes[i] = want[i] = uint8_t(i * 7 + 1);
        Outcome out;
        iface.LoadUniformBuffer(handle, bytes, c.size, c.owned, c.copy, Record(out));
        EXPECT_EQ(out.calls, 0); // it runs on the queue thread
        EXPECT_EQ(iface.GetUniformBufferState(handle), RenderUniformBuffer::kPending);
        if (c.copy && !c.owned && bytes)
            std::memset(bytes, 0xEE, c.size); // the request holds its own copy
        EXPECT_EQ(iface.DrainOnCaller(), 1);
        EXPECT_EQ(out.calls, 1);
        EXPECT_EQ(out.ok, c.loads);
        EXPECT_EQ(out.buffer, uniform);
        EXPECT_EQ(iface.GetUniformBufferState(handle), c.loads ? RenderUniformBuffer::kLoaded
                                                               : RenderUniformBuffer::kFailed);
        if (c.loads) {
            ASSERT_NE(uniform->GetBlock(), nullptr);
            EXPECT_EQ(*uniform->GetBlock(), want);
        }
        if (!c.owned)
            delete[] bytes;
        uniform->Release();
    }
}

// Loads that cannot be carried out complete at once with false and free
// owned bytes; the caller's own bytes stay as they were.
TEST(UniformLoads, RefusedLoadsCompleteWithFalse)
{
    ServerInterfaceMain iface;
    ASSERT_TRUE(iface.Initialize());
    auto* uniform = new RenderUniformBuffer();
    const uint64_t handle = reinterpret_cast<uint64_t>(uniform);

    // A copy larger than the ring gets no record.
    std::vector<uint8_t> large(ServerInterfaceMain::kRingBytes, 0x5A);
    Outcome tooLarge;
    iface.LoadUniformBuffer(handle, large.data(), uint32_t(large.size()), false, true, Record(tooLarge));
    EXPECT_EQ(tooLarge.calls, 1);
    EXPECT_FALSE(tooLarge.ok);
    EXPECT_EQ(tooLarge.buffer, uniform);
    EXPECT_EQ(iface.GetQueuedCount(), 0);
    EXPECT_EQ(large.front(), 0x5A);
    EXPECT_EQ(large.back(), 0x5A);

    // No uniform buffer behind the handle: none, or another kind of object.
    auto* notUniform = new RenderResource();
    for (uint64_t wrong : {uint64_t{0}, reinterpret_cast<uint64_t>(notUniform)}) {
        Outcome none;
        iface.LoadUniformBuffer(wrong, new uint8_t[8], 8, true, false, Record(none));
        EXPECT_EQ(none.calls, 1);
        EXPECT_FALSE(none.ok);
        EXPECT_EQ(none.buffer, nullptr);
        EXPECT_EQ(iface.GetUniformBufferState(wrong), RenderUniformBuffer::kFailed);
    }
    EXPECT_EQ(iface.GetQueuedCount(), 0);
    notUniform->Release();

    // Before the ring exists nothing is queued.
    ServerInterfaceMain early;
    Outcome unqueued;
    early.LoadUniformBuffer(handle, new uint8_t[8], 8, true, true, Record(unqueued));
    EXPECT_EQ(unqueued.calls, 1);
    EXPECT_FALSE(unqueued.ok);
    uniform->Release();
}
