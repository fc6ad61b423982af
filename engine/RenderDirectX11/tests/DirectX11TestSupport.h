/*
 * Gives the tests a recording device, a server device on top of it whose windows and frames the
 * test describes, and a fixture that builds and takes down both. A test fills the maps of
 * FakeServerDevice, acts through the draw context, and compares the recorded calls with strings in
 * which Ref names the objects.
 */
#pragma once

#include "D3D11Recording.h"
#include "D3DCompiler.h"
#include "DeviceContextDirectX11.h"
#include "RenderDeviceDirectX11.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace dx11test {

// The server's device over the recording device, with windows and target
// frames the test describes.
class FakeServerDevice : public E2::RenderDeviceDirectX11
{
public:
    using E2::RenderDeviceDirectX11::RenderDeviceDirectX11;

    bool GetSwapChainRecord(E2::RenderWindow* window, E2::SwapChainRecordDirectX11& record) override
    {
        auto found = swapChains.find(window);
        // A window the test has not described gets the base class's answer.
        if (found == swapChains.end())
            return E2::RenderDeviceDirectX11::GetSwapChainRecord(window, record);
        record = found->second;
        return true;
    }
    bool GetClientSize(E2::RenderWindow* window, uint32_t& width, uint32_t& height) override
    {
        auto found = clientSizes.find(window);
        // There is no fallback here: a window without an entry has no known size.
        if (found == clientSizes.end())
            return false;
        width = found->second.first;
        height = found->second.second;
        return true;
    }
    bool ResizeSwapChain(E2::RenderWindow* window, uint32_t width, uint32_t height) override
    {
        ++resizes;
        // Storing the size makes later comparisons with the client area see the resize. A window
        // without a record gets one here through operator[].
        swapChains[window].width = width;
        swapChains[window].height = height;
        return true;
    }
    bool GetFrameViews(E2::RenderTargetFrame* frame, E2::FrameViewsDirectX11& views) override
    {
        auto found = frameViews.find(frame);
        if (found == frameViews.end())
            return E2::RenderDeviceDirectX11::GetFrameViews(frame, views);
        views = found->second;
        return true;
    }

    std::map<E2::RenderWindow*, E2::SwapChainRecordDirectX11> swapChains;
    std::map<E2::RenderWindow*, std::pair<uint32_t, uint32_t>> clientSizes;
    std::map<E2::RenderTargetFrame*, E2::FrameViewsDirectX11> frameViews;
    int resizes = 0;
};

// A recording device (with 11.1 unless the test says otherwise), the server
// device over it, published, and the draw context current on the test's
// thread. The compiler stand-in gives the source text back as byte code.
class DeviceFixture : public ::testing::Test
{
protected:
    void Build(bool with11_1)
    {
        recording = d3d11rec::RecordingDevice::Create(with11_1);
        server = new FakeServerDevice(recording);
        E2::RenderDeviceDirectX11::Publish(server);
        draw = E2::CreateContextDirectX11(3, server);
        draw->InitializeContext(nullptr, nullptr, 0);
        draw->MakeCurrent(nullptr);
        ::D3DInstallCompiler([this](const D3DCompileRequest& request) {
            compiled.push_back(request);
            return D3DCompileResult{S_OK, request.source, {}};
        });
    }
    void SetUp() override { Build(true); }
    // Takes things down in reverse. The compiler function goes first because it holds this
    // fixture, the context goes before its server, the server is unpublished before it is deleted,
    // and the recording device under them all is released last.
    void TearDown() override
    {
        ::D3DInstallCompiler({});
        delete draw;
        E2::RenderDeviceDirectX11::Publish(nullptr);
        delete server;
        recording->Release();
    }

    d3d11rec::Recorder& Recorder() { return recording->GetRecorder(); }
    d3d11rec::RecordingContext& Immediate() { return *recording->Immediate(); }

    d3d11rec::RecordingDevice* recording = nullptr;
    FakeServerDevice* server = nullptr;
    E2::DeviceContextDirectX11* draw = nullptr;
    std::vector<D3DCompileRequest> compiled;
};

// Writes an object as in the recorded calls: id 7 becomes "#7".
inline std::string Ref(const IUnknown* object)
{
    return "#" + std::to_string(d3d11rec::IdOf(object));
}

} // namespace dx11test
