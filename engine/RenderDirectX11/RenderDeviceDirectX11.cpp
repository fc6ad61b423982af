/*
 * Holds the references, the failure list and the process-wide pointer through which back-end code
 * reaches the Direct3D 11 device. The constructor takes its own COM references, and the destructor
 * returns them after withdrawing the pointer. Failures go to the log, to the manager if there is
 * one, and into a locked list. The window queries answer false with zeroed outputs until a
 * subclass overrides them, while the frame query already works here.
 */
#include "RenderDeviceDirectX11.h"

#include "TexturesDirectX11.h"
#include "views/RenderTarget.h"

#include "log/ZelLogChannel.h"
#include "manager/RenderServerManager.h"

#include <atomic>

namespace E2 {

namespace {
std::atomic<RenderDeviceDirectX11*> g_publishedDevice{nullptr};
}

RenderDeviceDirectX11::RenderDeviceDirectX11(ID3D11Device* device, RenderServerManager* manager)
    : m_device(device), m_manager(manager)
{
    if (!m_device)
        return;
    m_device->AddRef();
    // This call and QueryInterface each add a reference, which the destructor's Release calls
    // balance.
    m_device->GetImmediateContext(&m_immediate);
    void* context1 = nullptr;
    if (m_immediate && m_immediate->QueryInterface(IID_ID3D11DeviceContext1, &context1) == S_OK)
        m_immediate1 = static_cast<ID3D11DeviceContext1*>(context1);
}

RenderDeviceDirectX11::~RenderDeviceDirectX11()
{
    // A failed exchange overwrites its first argument with the pointer it found, so a local copy
    // is passed; another device published since then stays published.
    RenderDeviceDirectX11* self = this;
    g_publishedDevice.compare_exchange_strong(self, nullptr);
    if (m_immediate1)
        m_immediate1->Release();
    if (m_immediate)
        m_immediate->Release();
    if (m_device)
        m_device->Release();
}

void RenderDeviceDirectX11::ReportFailure(int32_t code, const char* summary, const char* file, int32_t line,
                                          const std::string& details)
{
    Zel::LogWarning("%s: %s", summary, details.c_str());
    if (m_manager)
        if (RenderIface::RenderFailure* failure = m_manager->ReportFailure(code, summary, file, line))
            failure->details = details;
    // Locked only here, so the manager is not called with the list's lock held.
    std::lock_guard lock(m_failureLock);
    m_failures.push_back(Failure{code, summary, details, file});
}

std::vector<RenderDeviceDirectX11::Failure> RenderDeviceDirectX11::GetFailures() const
{
    std::lock_guard lock(m_failureLock);
    return m_failures;
}

bool RenderDeviceDirectX11::GetSwapChainRecord(RenderWindow* window, SwapChainRecordDirectX11& record)
{
    (void)window;
    record = {};
    return false;
}

bool RenderDeviceDirectX11::GetClientSize(RenderWindow* window, uint32_t& width, uint32_t& height)
{
    (void)window;
    width = height = 0;
    return false;
}

bool RenderDeviceDirectX11::ResizeSwapChain(RenderWindow* window, uint32_t width, uint32_t height)
{
    (void)window;
    (void)width;
    (void)height;
    return false;
}

bool RenderDeviceDirectX11::GetFrameViews(RenderTargetFrame* frame, FrameViewsDirectX11& views)
{
    views = {};
    if (!frame)
        return false;
    bool any = false;
    for (int32_t i = 0; i < RenderTargetFrame::kColourAttachments; ++i)
        if (auto* target = dynamic_cast<RenderTextureBufferDirectX11*>(frame->GetColour(i).target)) {
            views.colour[i] = target->GetRenderTargetView();
            // An attachment counts only if its view exists; textures without views leave the
            // result false.
            any = any || views.colour[i];
        }
    if (auto* depth = dynamic_cast<RenderTextureBufferDirectX11*>(frame->GetDepth().target)) {
        views.depth = depth->GetDepthStencilView();
        any = any || views.depth;
    }
    return any;
}

RenderDeviceDirectX11* RenderDeviceDirectX11::GetPublished()
{
    // Pairs with the release store in Publish, so a reader sees a fully built device; it does not
    // keep that device alive.
    return g_publishedDevice.load(std::memory_order_acquire);
}

void RenderDeviceDirectX11::Publish(RenderDeviceDirectX11* device)
{
    g_publishedDevice.store(device, std::memory_order_release);
}

} // namespace E2
