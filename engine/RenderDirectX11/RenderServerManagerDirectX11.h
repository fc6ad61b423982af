#pragma once

#include "D3D11.h"
#include "manager/RenderServerManager.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace E2 {

class DeviceContextDirectX11;
class RenderDeviceDirectX11;
class RenderDrawStageDirectX11;
class RenderSwapStageDirectX11;

// What the device says of itself once made.
struct RendererInfoDirectX11
{
    std::string api = "DirectX";
    std::string name = "DirectX11";
    std::string versionText;
    // Both the adapter's description.
    std::string vendor;
    std::string renderer;
    float versionNumber = 0.0f;
    bool capabilityFlag = false;
    // Data folders of this back end, most specific first; the empty entry is
    // the data folder itself.
    std::vector<std::string> folders;
    int32_t maxUniformBlockSize = 0;
    int32_t textureLimit = 0;
    int32_t uniformMatrices = 0;
};

// The Direct3D 11 server manager over our layer: it makes the device through
// D3D11CreateDevice (the default adapter, the hardware driver, 11.1 then
// 11.0), its draw context and default rasterizer state on the control
// thread, describes the adapter, and makes every object of this back end:
// contexts, buffers, textures, samplers, targets, lists, the draw interface,
// the shader manager and the draw and swap stages. A window it prepares gets
// a swap chain of its client size, rebuilt when that size changes.
//
// Locks: the information lock is a leaf lock.
class RenderServerManagerDirectX11 : public RenderServerManager
{
public:
    static constexpr int32_t kDriverTypeUnset = 3;
    static constexpr uint32_t kLevel11_0 = 0xB000;
    static constexpr uint32_t kLevel11_1 = 0xB100;
    static constexpr int32_t kMaxUniformBlockSize = 65536;
    static constexpr int32_t kTextureLimit = 16;
    static constexpr int32_t kUniformMatrices = 1024;
    static constexpr int32_t kTextureSize = 16384;

    RenderServerManagerDirectX11();
    ~RenderServerManagerDirectX11() override;

    // Keeps the engine settings for the factories; the shaders are read as
    // text from the shader folder (else the installation's resources).
    bool Initialize(Zel::ParamList* engineSettings, const RenderServerSettings& loadSettings) override;
    // True for 2, 4, 6, 8 and 9; 5 while the device has the 11.1 context.
    bool IsFeatureSupported(int32_t flag) override;
    // 1 a resource context, 2 a deferred context with state, 3 a draw context
    // on the immediate context; null for another kind or before the device.
    RenderContext* CreateRenderContext(int32_t kind) override;
    int32_t GetBackEndCode() override { return 3; }
    // One list of blocks per stage: vertex, geometry, pixel.
    uint32_t GetUniformListCount() const override { return 3; }
    // The device, its 11.1 context, the draw context, the default rasterizer
    // state and the adapter's description; a failure is queued as kind 1
    // with the result's text and the system's version line.
    bool InitGlobalDevice() override;
    // Everything InitGlobalDevice made goes, in reverse.
    bool ReleaseGlobalDevice() override;
    // Dispatches the control thread's waiting window messages.
    void PumpControlThreadMessages() override;
    // The base's preparation, then the window's swap chain.
    bool InitWindow(RenderWindow* window) override;
    std::string GetRendererName() const override;

    RenderTextureBuffer* CreateTextureBuffer() override;
    RenderTextureSampler* CreateTextureSampler() override;
    TextureExtractorMain* CreateTextureExtractor() override;
    RenderBufferManager* CreateBufferManager() override;
    VertexBindCache* CreateVertexBindCache() override;
    FrameBufferManager* CreateFrameBufferManager() override;
    DrawList* CreateDrawList(int32_t type) override;
    RenderCompositor* CreateCompositor(int32_t sampleCount) override;
    DrawInterface* CreateDrawInterface() override;
    // The HLSL programs over the shader folder, unless the engine setting
    // "noMaterialPrograms" is given or the folder holds no "Shaders". The
    // standard sets are compiled at start only with
    // "DirectX11StandardSetsAtStart"; otherwise at a program's first draw.
    RenderShaderManager* CreateShaderManager() override;
    RenderWorkStage* CreateDrawStage() override;
    RenderSwapStage* CreateSwapStage() override;

    // A swap chain of the window's client size for its system window, with
    // its back buffer's render-target view, attached as the window's state.
    // A failed step asks the device why it was lost and returns false, with
    // no failure record.
    bool CreateSwapChain(RenderWindow* window);
    // Drops the window's state, then makes the chain again.
    bool RecreateSwapChain(RenderWindow* window);

    // Clip depth -1..1 mapped to 0..1 (column-major rows as given).
    static void GetDepthCorrectionMatrix(float matrix[16]);
    // The folder the non-material shaders are read from: the server's shader
    // folder setting, else the installation's resources.
    std::string GetShaderFolder() const;

    RendererInfoDirectX11 GetRendererInfo() const;
    int32_t GetDriverType() const { return m_driverType; }
    uint32_t GetFeatureLevel() const { return m_featureLevel; }
    ID3D11Device* GetDevice() const { return m_device; }
    ID3D11DeviceContext* GetImmediateContext() const { return m_immediate; }
    ID3D11DeviceContext1* GetImmediateContext1() const { return m_immediate1; }
    DeviceContextDirectX11* GetDrawContext() const { return m_drawContext; }
    ID3D11RasterizerState* GetDefaultRasterizerState() const { return m_rasterizer; }
    RenderDeviceDirectX11* GetServerDevice() const { return m_serverDevice.get(); }
    const float* GetViewportBounds() const { return m_viewportBounds; }
    RenderDrawStageDirectX11* GetDrawStage() const { return m_drawStage; }
    // The swap stage made last; valid while the server's stages live.
    RenderSwapStageDirectX11* GetSwapStage() const { return m_swapStage; }

private:
    bool FailDevice(const char* summary, HRESULT result);
    void ReleaseDevice();

    Zel::ParamList* m_settings = nullptr;
    int32_t m_driverType = kDriverTypeUnset;
    uint32_t m_featureLevel = kLevel11_0;
    ID3D11Device* m_device = nullptr;
    ID3D11DeviceContext* m_immediate = nullptr;
    ID3D11DeviceContext1* m_immediate1 = nullptr;
    DeviceContextDirectX11* m_drawContext = nullptr;
    ID3D11RasterizerState* m_rasterizer = nullptr;
    std::unique_ptr<RenderDeviceDirectX11> m_serverDevice;
    RenderDrawStageDirectX11* m_drawStage = nullptr;
    RenderSwapStageDirectX11* m_swapStage = nullptr;
    float m_viewportBounds[4] = {};
    mutable std::mutex m_infoLock;
    RendererInfoDirectX11 m_info;
    bool m_infoRead = false;
};

// Registers the factory that makes the Direct3D 11 back end's manager.
void RegisterDirectX11Server();

} // namespace E2
