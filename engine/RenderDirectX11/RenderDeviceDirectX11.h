#pragma once

#include "D3D11.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace E2 {

class RenderServerManager;
class RenderTargetFrame;
class RenderWindow;

// A window's swap chain as the contexts bind it: its back buffer's views and
// the size they were made at.
struct SwapChainRecordDirectX11
{
    ID3D11RenderTargetView* renderTarget = nullptr;
    ID3D11DepthStencilView* depthStencil = nullptr;
    uint32_t width = 0;
    uint32_t height = 0;
};

// The views of a target frame: up to four colour attachments and a depth one.
struct FrameViewsDirectX11
{
    ID3D11RenderTargetView* colour[4] = {};
    ID3D11DepthStencilView* depth = nullptr;
};

// The server's Direct3D 11 device as the back end's parts reach it: the
// device, its immediate context and that context's 11.1 interface (none on a
// device without 11.1), where failures are reported, and the window and
// target-frame questions that the windows and render targets of the back end
// answer (the base answers none). One per process, published while the back
// end runs.
//
// Any thread: the device accepts calls from any thread; the failure list has
// its own lock.
class RenderDeviceDirectX11
{
public:
    // Takes a reference to the device, its immediate context and, when the
    // device has it, the 11.1 interface; failures go to the manager when one
    // is given, and are kept here as well.
    explicit RenderDeviceDirectX11(ID3D11Device* device, RenderServerManager* manager = nullptr);
    virtual ~RenderDeviceDirectX11();
    RenderDeviceDirectX11(const RenderDeviceDirectX11&) = delete;
    RenderDeviceDirectX11& operator=(const RenderDeviceDirectX11&) = delete;

    ID3D11Device* GetDevice() const { return m_device; }
    ID3D11DeviceContext* GetImmediateContext() const { return m_immediate; }
    ID3D11DeviceContext1* GetImmediateContext1() const { return m_immediate1; }

    // A failure of the given code with its summary and detail lines, logged
    // as "summary: details".
    void ReportFailure(int32_t code, const char* summary, const char* file, int32_t line, const std::string& details);
    struct Failure
    {
        int32_t code;
        std::string summary;
        std::string details;
        std::string file;
    };
    std::vector<Failure> GetFailures() const;

    virtual bool GetSwapChainRecord(RenderWindow* window, SwapChainRecordDirectX11& record);
    virtual bool GetClientSize(RenderWindow* window, uint32_t& width, uint32_t& height);
    virtual bool ResizeSwapChain(RenderWindow* window, uint32_t width, uint32_t height);
    // The views of the frame's attached textures of this back end (colour
    // attachments by index, depth); false when it has none.
    virtual bool GetFrameViews(RenderTargetFrame* frame, FrameViewsDirectX11& views);

    static RenderDeviceDirectX11* GetPublished();
    // Null withdraws; the caller keeps ownership.
    static void Publish(RenderDeviceDirectX11* device);

private:
    ID3D11Device* m_device;
    ID3D11DeviceContext* m_immediate = nullptr;
    ID3D11DeviceContext1* m_immediate1 = nullptr;
    RenderServerManager* m_manager;
    mutable std::mutex m_failureLock;
    std::vector<Failure> m_failures;
};

} // namespace E2
