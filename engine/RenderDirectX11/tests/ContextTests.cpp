/*
 * Checks the texts given for DirectX result codes and the life of the device contexts: which class
 * each kind number gives, where its device context comes from, and how windows are bound, switched
 * and released. The context tests run on DeviceFixture, which leaves the draw context current on
 * the test's thread with a null window; tests that bind other windows release that one first.
 * Results are read from the recorder's call list and live object count, and from the server's
 * failure list.
 */
#include "DirectX11TestSupport.h"
#include "DirectXResultName.h"
#include "RenderContextStateDirectX11.h"

#include <thread>

using namespace E2;
using namespace dx11test;

TEST(DirectXResultName, KnownCodesAndTheUnknownText)
{
    // The fallback text holds the code twice, as signed decimal and as eight hex digits.
    // 0x887A0002 is 2289696770 unsigned; less 4294967296 that gives the -2005270526 expected
    // below.
    const struct
    {
        uint32_t code;
        const char* text;
    } rows[] = {
        {0, "No error."},
        {1, "No error."},
        {0x80070057, "E_INVALIDARG\"An invalid parameter was passed to the returning function\"."},
        {0x887A0005, "DXGI_ERROR_DEVICE_REMOVED\"The GPU device instance has been suspended. Use "
                     "GetDeviceRemovedReason to determine the appropriate action\"."},
        {0x887A0001, "DXGI_ERROR_INVALID_CALL\"The object was not found. If calling IDXGIFactory::EnumAdaptes, "
                     "there is no adapter with the specified ordinal\"."},
        {0x887A0029, "DXGI_ERROR_RESTRICT_TO_OUTPUT_STALE\"The DXGI outuput (monitor) to which the swapchain content "
                     "was restricted, has been disconnected or changed\"."},
        {0x887A0002, "Unknown DirectX error (-2005270526, 0x887a0002)"},
        {2, "Unknown DirectX error (2, 0x00000002)"},
    };
    for (const auto& row : rows)
        EXPECT_STREQ(DirectXResultName(int32_t(row.code)), row.text) << std::hex << row.code;
    // rfind with position 0 can match only at the start, so 0 means the text begins with this
    // prefix and any other result is npos.
    EXPECT_EQ(std::string(DirectXResultName(int32_t(0x80004005))).rfind("E_FAIL\"", 0), 0u);
    EXPECT_EQ(std::string(DirectXResultName(int32_t(0x887C0004))).rfind("D3D11_ERROR_DEFERRED_CONTEXT_MAP", 0), 0u);
}

// Two render threads reporting unknown codes at once each read their own text.
TEST(DirectXResultName, UnknownTextsAreThreadLocal)
{
    // Held across the other thread's call on purpose: with one shared buffer the text for 9 would
    // replace the text for 7 behind this pointer.
    const char* mine = DirectXResultName(7);
    std::string other;
    const char* otherPointer = nullptr;
    std::thread thread([&] {
        otherPointer = DirectXResultName(9);
        // The text is copied while its thread still runs, because thread-local storage ends with
        // the thread. After the join only the pointer's value is compared, never what it points
        // to.
        other = otherPointer;
    });
    thread.join();
    EXPECT_NE(mine, otherPointer);
    EXPECT_STREQ(mine, "Unknown DirectX error (7, 0x00000007)");
    EXPECT_EQ(other, "Unknown DirectX error (9, 0x00000009)");
}

using ContextFixture = DeviceFixture;

TEST_F(ContextFixture, KindsMakeTheirContexts)
{
    EXPECT_NE(dynamic_cast<DrawContextDirectX11*>(draw), nullptr);
    EXPECT_NE(draw->GetState(), nullptr);
    // Kind 3 works on the device's immediate context, while kind 1 below makes a deferred one of
    // its own in InitializeContext and has none before that.
    EXPECT_EQ(draw->GetDeviceContext(), static_cast<ID3D11DeviceContext*>(recording->Immediate()));
    EXPECT_NE(draw->GetDeviceContext1(), nullptr);

    std::unique_ptr<DeviceContextDirectX11> resource(CreateContextDirectX11(1, server));
    ASSERT_NE(dynamic_cast<ResourceContextDirectX11*>(resource.get()), nullptr);
    EXPECT_EQ(resource->GetState(), nullptr);
    EXPECT_EQ(resource->GetDeviceContext(), nullptr);
    ASSERT_TRUE(resource->InitializeContext(nullptr, nullptr, 4));
    EXPECT_EQ(resource->GetContextIndex(), 4);
    auto* made = dynamic_cast<d3d11rec::RecordingContext*>(resource->GetDeviceContext());
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->IsDeferred());
    EXPECT_NE(resource->GetDeviceContext1(), nullptr);

    std::unique_ptr<DeviceContextDirectX11> deferred(CreateContextDirectX11(2, server));
    ASSERT_NE(dynamic_cast<DeferredContextDirectX11*>(deferred.get()), nullptr);
    EXPECT_NE(deferred->GetState(), nullptr);
    // Kinds 1 to 3 exist; the numbers on either side and a negative one give null, not some
    // default context.
    for (int32_t kind : {0, 4, -1})
        EXPECT_EQ(CreateContextDirectX11(kind, server), nullptr) << kind;

    // Counted just before Shutdown, so the fall by one is the deferred context itself being freed.
    // A reference left behind would keep the count where it was.
    const size_t live = Recorder().LiveObjects();
    resource->Shutdown();
    EXPECT_EQ(resource->GetDeviceContext(), nullptr);
    EXPECT_EQ(Recorder().LiveObjects(), live - 1);
}

TEST_F(ContextFixture, MakeCurrentSwitchAndRelease)
{
    // Made-up addresses stand for two windows; the test uses them only as identities to compare.
    auto* first = reinterpret_cast<RenderWindow*>(0x10);
    auto* second = reinterpret_cast<RenderWindow*>(0x20);
    // Undoes the fixture's MakeCurrent, so that no context is current on this thread when the
    // checks begin.
    ASSERT_TRUE(draw->ReleaseWindow(nullptr));
    std::unique_ptr<DeviceContextDirectX11> other(CreateContextDirectX11(2, server));
    ASSERT_TRUE(other->InitializeContext(nullptr, nullptr, 1));

    // Release with no window bound: index 3, no current context.
    EXPECT_TRUE(other->ReleaseWindow(first));
    EXPECT_EQ(DeviceContextDirectX11::GetCurrentContext(), nullptr);
    EXPECT_EQ(DeviceContextDirectX11::GetCurrentContextIndex(), 3);

    // Binding makes the context current for this thread, and the current index becomes the 1
    // passed to InitializeContext.
    EXPECT_TRUE(other->MakeCurrent(first));
    EXPECT_EQ(DeviceContextDirectX11::GetCurrentContext(), other.get());
    EXPECT_EQ(DeviceContextDirectX11::GetCurrentContextIndex(), 1);
    EXPECT_EQ(DeviceContextDirectX11::GetCurrentDeviceContext(), other.get());
    // A bound context refuses a second window. SwitchWindow and ReleaseWindow must name the window
    // that is bound now, and a refused call leaves the binding as it was: first stays bound until
    // the switch that names it.
    EXPECT_FALSE(other->MakeCurrent(second));
    EXPECT_EQ(other->GetBoundWindow(), first);
    EXPECT_FALSE(other->SwitchWindow(second, nullptr));
    EXPECT_FALSE(other->ReleaseWindow(second));
    EXPECT_EQ(other->GetBoundWindow(), first);
    EXPECT_TRUE(other->SwitchWindow(first, second));
    EXPECT_EQ(other->GetBoundWindow(), second);
    EXPECT_TRUE(other->ReleaseWindow(second));
    EXPECT_EQ(other->GetBoundWindow(), nullptr);
    EXPECT_EQ(DeviceContextDirectX11::GetCurrentContext(), nullptr);

    // Another thread has its own current context.
    RenderContext* seen = reinterpret_cast<RenderContext*>(1);
    // Both start as a non-null value, so finding null after the join proves that the thread wrote
    // them.
    DeviceContextDirectX11* seenDevice = reinterpret_cast<DeviceContextDirectX11*>(1);
    std::thread thread([&] {
        seen = DeviceContextDirectX11::GetCurrentContext();
        seenDevice = DeviceContextDirectX11::GetCurrentDeviceContext();
    });
    thread.join();
    EXPECT_EQ(seen, nullptr);
    EXPECT_EQ(seenDevice, nullptr);
    // Destroying the context must not leave this thread with a pointer to the deleted object.
    other.reset();
    EXPECT_EQ(DeviceContextDirectX11::GetCurrentDeviceContext(), nullptr);
    draw->MakeCurrent(nullptr);
}

TEST_F(ContextFixture, SwitchingToAStaleWindowResizesOnceBeforeBinding)
{
    auto* window = reinterpret_cast<RenderWindow*>(0x30);
    ID3D11RenderTargetView* target = recording->MakeRenderTargetView();
    ID3D11DepthStencilView* depth = recording->MakeDepthStencilView();
    // The record says 640 x 480 while the client area is 800 x 600; this difference is what makes
    // the window stale.
    server->swapChains[window] = SwapChainRecordDirectX11{target, depth, 640, 480};
    server->clientSizes[window] = {800, 600};
    ASSERT_TRUE(draw->ReleaseWindow(nullptr));
    Immediate().ClearCalls();
    ASSERT_TRUE(draw->SwitchWindow(nullptr, window));
    EXPECT_EQ(server->resizes, 1);
    // The fake resize writes the new size into the record, so the next switch compares 800 x 600
    // with itself and leaves the count at 1.
    EXPECT_EQ(server->swapChains[window].width, 800u);
    EXPECT_EQ(Immediate().Calls(), std::vector<std::string>{"OMSetRenderTargets 1 " + Ref(target) + " " + Ref(depth)});

    // Same size: no resize.
    ASSERT_TRUE(draw->SwitchWindow(window, window));
    EXPECT_EQ(server->resizes, 1);
    // No window: no targets at all.
    Immediate().ClearCalls();
    ASSERT_TRUE(draw->SwitchWindow(window, nullptr));
    EXPECT_EQ(Immediate().Calls(), std::vector<std::string>{"OMSetRenderTargets 0 #0"});
    target->Release();
    depth->Release();
}

TEST_F(ContextFixture, DeferredContextFailuresAreReported)
{
    // The last argument limits the failure to one call. The first attempt fails at the create, the
    // second gets past it and fails at QueryInterface1, and the third, at the end, succeeds on the
    // same object.
    Recorder().FailCall("CreateDeferredContext", E_OUTOFMEMORY, 1);
    std::unique_ptr<DeviceContextDirectX11> deferred(CreateContextDirectX11(2, server));
    EXPECT_FALSE(deferred->InitializeContext(nullptr, nullptr, 1));
    EXPECT_EQ(deferred->GetDeviceContext(), nullptr);
    EXPECT_EQ(deferred->GetContextIndex(), -1);

    Recorder().FailCall("QueryInterface1", E_NOINTERFACE, 1);
    const size_t live = Recorder().LiveObjects();
    EXPECT_FALSE(deferred->InitializeContext(nullptr, nullptr, 1));
    EXPECT_EQ(deferred->GetDeviceContext(), nullptr);
    EXPECT_EQ(Recorder().LiveObjects(), live); // the new deferred context went again

    const auto failures = server->GetFailures();
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_EQ(failures[0].code, 1);
    EXPECT_EQ(failures[0].summary, "InitializeContext: Failed to create deferred context.");
    EXPECT_EQ(failures[0].details, DirectXResultName(int32_t(E_OUTOFMEMORY)));
    EXPECT_EQ(failures[0].file, "..\\..\\engine\\RenderDirectX11\\DeferredContextDirectX11");
    EXPECT_EQ(failures[1].summary, "Failed to create DirectX DirectX 11.1 device context.");
    EXPECT_TRUE(deferred->InitializeContext(nullptr, nullptr, 1));
}

// Runs the inherited fixture on a device without the 11.1 interfaces; only the set-up differs.
class ContextWithout11_1 : public DeviceFixture
{
protected:
    void SetUp() override { Build(false); }
};

TEST_F(ContextWithout11_1, DeferredContextsHaveNo11_1Interface)
{
    EXPECT_EQ(server->GetImmediateContext1(), nullptr);
    EXPECT_EQ(draw->GetDeviceContext1(), nullptr);
    std::unique_ptr<DeviceContextDirectX11> deferred(CreateContextDirectX11(2, server));
    ASSERT_TRUE(deferred->InitializeContext(nullptr, nullptr, 2));
    EXPECT_NE(deferred->GetDeviceContext(), nullptr);
    EXPECT_EQ(deferred->GetDeviceContext1(), nullptr);
    // A missing 11.1 interface is a normal state on such a device: initialization succeeds and
    // nothing is reported, unlike the refused QueryInterface1 on an 11.1 device.
    EXPECT_TRUE(server->GetFailures().empty());
}
