#pragma once

// A Direct3D 11 device that draws nothing and records every call: objects are
// numbered from 1 in creation order ("#0" is none), their descriptions and
// buffer bytes are kept (also after their release), each call becomes one
// line of the log, and a named call can be made to fail on demand. The
// device offers the 11.1 context interface or not, as built. Any thread: one
// lock guards the log and the objects.
//
// Log lines (numbers decimal, floats as %g):
//   "CreateBuffer #5", "CreateInputLayout #6", "CreateDepthStencilState #7",
//   "CreateBlendState #8", "CreateRasterizerState #9", "CreateDeferredContext #3",
//   "<call> failed 0x80004005" for a failed creation, and context calls
//   "VSSetConstantBuffers 2 #5", "PSSetConstantBuffers1 4 #5 256 16",
//   "IASetInputLayout #6", "IASetVertexBuffers 0 #5 24 0", "IASetIndexBuffer #5 57 0",
//   "IASetPrimitiveTopology 4", "OMSetRenderTargets 1 #2 #3",
//   "OMSetDepthStencilState #7 5", "OMSetBlendState #8 1 0 0 1 4294967295", "RSSetState #9",
//   "RSSetViewports 0 0 640 480 0 1", "ClearRenderTargetView #2 1 0 0 1",
//   "ClearDepthStencilView #3 1 1 0", "Map #5 4", "Unmap #5", "UpdateSubresource #5 32",
//   "CreateVertexShader #10" (also Geometry, Pixel; the byte code is kept),
//   "VSSetShader #10" (also GS, PS; "#0" for none), "Draw 4 0", "DrawIndexed 36 0 0",
//   "DrawInstanced 4 2 0 0", "DrawIndexedInstanced 36 2 0 0 0",
//   "CreateTexture2D #11", "CreateSamplerState #13", a view's creation line and then one that
//   names its resource ("CreateShaderResourceView #12", "CreateShaderResourceView #12 #11"; also
//   CreateRenderTargetView and CreateDepthStencilView),
//   "PSSetShaderResources 3 #12", "PSSetSamplers 3 #13", "CopyResource #14 #11".
// A texture keeps each sub-resource's bytes (the slice pitch given at
// creation) and row pitch; a copy takes the source's, and mapping a texture
// gives the sub-resource's bytes and row pitch.

#include "D3D11.h"
#include "D3D11Device.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace d3d11rec {

// What is kept of one object.
struct ObjectRecord
{
    uint32_t id = 0;
    std::string kind;                               // "Buffer", "InputLayout", "DepthStencilState", ...
    std::vector<uint8_t> desc;                      // the creation description's bytes
    std::vector<uint8_t> data;                      // a buffer's bytes (initial, updated, mapped)
    std::vector<D3D11_INPUT_ELEMENT_DESC> elements; // an input layout's (names not kept)
    std::vector<std::string> semanticNames;
    std::string byteCode; // an input layout's or a shader's bytes
    std::vector<std::vector<uint8_t>> subresources; // a texture's
    std::vector<uint32_t> rowPitches;
    bool released = false;
};

class RecordingDevice;

class Recorder
{
public:
    // The next matching call fails times times (-1: until StopFailing) with
    // result. Names: the creation calls, "Map", "CreateDeferredContext" and
    // "QueryInterface1" (the 11.1 context of a context).
    void FailCall(const std::string& call, HRESULT result, int32_t times = -1);
    void StopFailing(const std::string& call);

    std::vector<std::string> Calls() const;
    // Lines whose first word is call.
    size_t Count(const std::string& call) const;
    // Lines that start with prefix.
    std::vector<std::string> Matching(const std::string& prefix) const;
    void ClearCalls();

    // A copy of an object's record; an empty record (id 0) for an unknown id.
    ObjectRecord Object(uint32_t id) const;
    // Objects created and not yet released.
    size_t LiveObjects() const;
    uint32_t LastId() const;

    // For the recording objects.
    uint32_t Register(const std::string& kind, std::vector<uint8_t> desc, std::vector<uint8_t> data);
    void Released(uint32_t id);
    void Log(std::string line);
    // S_OK, or the failure armed for call (counted down).
    HRESULT Take(const std::string& call);
    // Runs f on the object's record under the lock.
    template <typename F>
    void WithObject(uint32_t id, F&& f)
    {
        std::lock_guard lock(m_mutex);
        auto found = m_objects.find(id);
        if (found != m_objects.end())
            f(found->second);
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_calls;
    std::map<uint32_t, ObjectRecord> m_objects;
    std::map<std::string, std::pair<HRESULT, int32_t>> m_failures;
    uint32_t m_nextId = 1;
};

// The number the recording device gave an object (0 for none or another's).
uint32_t IdOf(const IUnknown* object);

class RecordingContext;

class RecordingDevice final : public ID3D11Device
{
public:
    // Starts with one reference; with11_1 offers ID3D11DeviceContext1.
    static RecordingDevice* Create(bool with11_1);

    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT CreateBuffer(const D3D11_BUFFER_DESC* desc, const D3D11_SUBRESOURCE_DATA* initial,
                         ID3D11Buffer** buffer) override;
    HRESULT CreateInputLayout(const D3D11_INPUT_ELEMENT_DESC* elements, UINT count, const void* byteCode,
                              SIZE_T byteCodeLength, ID3D11InputLayout** layout) override;
    HRESULT CreateDepthStencilState(const D3D11_DEPTH_STENCIL_DESC* desc, ID3D11DepthStencilState** state) override;
    HRESULT CreateBlendState(const D3D11_BLEND_DESC* desc, ID3D11BlendState** state) override;
    HRESULT CreateRasterizerState(const D3D11_RASTERIZER_DESC* desc, ID3D11RasterizerState** state) override;
    HRESULT CreateDeferredContext(UINT flags, ID3D11DeviceContext** context) override;
    void GetImmediateContext(ID3D11DeviceContext** context) override;
    // Empty byte code is refused with E_INVALIDARG.
    HRESULT CreateVertexShader(const void* byteCode, SIZE_T length, ID3D11ClassLinkage* linkage,
                               ID3D11VertexShader** shader) override;
    HRESULT CreateGeometryShader(const void* byteCode, SIZE_T length, ID3D11ClassLinkage* linkage,
                                 ID3D11GeometryShader** shader) override;
    HRESULT CreatePixelShader(const void* byteCode, SIZE_T length, ID3D11ClassLinkage* linkage,
                              ID3D11PixelShader** shader) override;
    // Refuses a zero size, level count or array size, and initial data with
    // a missing sub-resource.
    HRESULT CreateTexture2D(const D3D11_TEXTURE2D_DESC* desc, const D3D11_SUBRESOURCE_DATA* initial,
                            ID3D11Texture2D** texture) override;
    HRESULT CreateShaderResourceView(ID3D11Resource* resource, const D3D11_SHADER_RESOURCE_VIEW_DESC* desc,
                                     ID3D11ShaderResourceView** view) override;
    // Refuses a maximum anisotropy above 16, as the device does.
    HRESULT CreateSamplerState(const D3D11_SAMPLER_DESC* desc, ID3D11SamplerState** sampler) override;
    HRESULT CreateRenderTargetView(ID3D11Resource* resource, const D3D11_RENDER_TARGET_VIEW_DESC* desc,
                                   ID3D11RenderTargetView** view) override;
    HRESULT CreateDepthStencilView(ID3D11Resource* resource, const D3D11_DEPTH_STENCIL_VIEW_DESC* desc,
                                   ID3D11DepthStencilView** view) override;

    // A render-target or depth-stencil view of a made-up target (a window's
    // back buffer in tests), numbered and released like device objects.
    ID3D11RenderTargetView* MakeRenderTargetView();
    ID3D11DepthStencilView* MakeDepthStencilView();
    // A window's swap chain, logging "MakeSwapChain #16", "Present #16 1 0",
    // "SetFullscreenState #16 0"; "Present" can be made to fail.
    IDXGISwapChain* MakeSwapChain();

    // IID_IDXGIDevice gives the device's DXGI face ("QueryInterfaceDXGIDevice
    // #20"); its parent is an adapter ("GetParentAdapter #21") described by
    // the adapter name ("GetAdapterDesc #21"), whose parent is a factory
    // ("GetParentFactory #22"). The factory's chains ("CreateSwapChain #23",
    // then "CreateSwapChain #23 640 480 28") keep their description and give
    // one back buffer of its size ("GetBuffer #23 #24"); window associations
    // log "MakeWindowAssociation #22 1". Each of those calls can be made to
    // fail by its first word.
    HRESULT GetDeviceRemovedReason() override;
    void SetAdapterName(const std::string& name);

    Recorder& GetRecorder() { return *m_recorder; }
    bool Has11_1() const { return m_with11_1; }
    // The immediate context without a new reference.
    RecordingContext* Immediate() const { return m_immediate; }

private:
    explicit RecordingDevice(bool with11_1);
    template <typename Shader>
    HRESULT MakeShader(const char* call, const char* kind, const void* byteCode, SIZE_T length, Shader** shader);
    ~RecordingDevice();

    std::shared_ptr<Recorder> m_recorder;
    bool m_with11_1;
    std::atomic<ULONG> m_count{1};
    RecordingContext* m_immediate = nullptr;
    std::mutex m_adapterLock;
    std::string m_adapterName = "Recording device";
};

// Recording devices made through D3D11CreateDevice while installed. A request
// that names 11.1 gets a device with the 11.1 context, unless the factory
// stands for a driver that does not know the level: then such a request is
// refused with E_INVALIDARG and one for 11.0 alone gets a device without it.
// The factory keeps a reference to every device it made.
class RecordingDeviceFactory
{
public:
    struct Options
    {
        bool offer11_1 = true;
        // The next failures requests fail with failure.
        int32_t failures = 0;
        HRESULT failure = E_FAIL;
        std::string adapterName = "Recording device";
    };
    // Installs a factory for D3D11CreateDevice; it stays installed until
    // another is (D3D11InstallDeviceFactory({}) puts the default back) and
    // makes nothing once the returned object is gone.
    static std::shared_ptr<RecordingDeviceFactory> Install(const Options& options);
    ~RecordingDeviceFactory();
    RecordingDeviceFactory(const RecordingDeviceFactory&) = delete;
    RecordingDeviceFactory& operator=(const RecordingDeviceFactory&) = delete;

    std::vector<D3D11DeviceRequest> Requests() const;
    // The device made last (no new reference), or null.
    RecordingDevice* Last() const;

private:
    explicit RecordingDeviceFactory(const Options& options) : m_options(options) {}
    D3D11DeviceResult Create(const D3D11DeviceRequest& request);

    mutable std::mutex m_lock;
    Options m_options;
    std::vector<D3D11DeviceRequest> m_requests;
    std::vector<RecordingDevice*> m_devices;
};

// A context of the recording device; its calls go to the device's log and to
// its own.
class RecordingContext final : public ID3D11DeviceContext1
{
public:
    RecordingContext(std::shared_ptr<Recorder> recorder, bool with11_1, bool deferred);

    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;

    void VSSetConstantBuffers(UINT startSlot, UINT count, ID3D11Buffer* const* buffers) override;
    void GSSetConstantBuffers(UINT startSlot, UINT count, ID3D11Buffer* const* buffers) override;
    void PSSetConstantBuffers(UINT startSlot, UINT count, ID3D11Buffer* const* buffers) override;
    void IASetInputLayout(ID3D11InputLayout* layout) override;
    void IASetVertexBuffers(UINT startSlot, UINT count, ID3D11Buffer* const* buffers, const UINT* strides,
                            const UINT* offsets) override;
    void IASetIndexBuffer(ID3D11Buffer* buffer, DXGI_FORMAT format, UINT offset) override;
    void IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY topology) override;
    void OMSetRenderTargets(UINT count, ID3D11RenderTargetView* const* views,
                            ID3D11DepthStencilView* depthView) override;
    void OMSetDepthStencilState(ID3D11DepthStencilState* state, UINT stencilRef) override;
    void OMSetBlendState(ID3D11BlendState* state, const FLOAT blendFactor[4], UINT sampleMask) override;
    void RSSetState(ID3D11RasterizerState* state) override;
    void RSSetViewports(UINT count, const D3D11_VIEWPORT* viewports) override;
    void ClearRenderTargetView(ID3D11RenderTargetView* view, const FLOAT colour[4]) override;
    void ClearDepthStencilView(ID3D11DepthStencilView* view, UINT flags, FLOAT depth, UINT8 stencil) override;
    HRESULT Map(ID3D11Resource* resource, UINT subresource, D3D11_MAP type, UINT flags,
                D3D11_MAPPED_SUBRESOURCE* mapped) override;
    void Unmap(ID3D11Resource* resource, UINT subresource) override;
    void UpdateSubresource(ID3D11Resource* resource, UINT subresource, const void* box, const void* data, UINT rowPitch,
                           UINT depthPitch) override;
    void VSSetShader(ID3D11VertexShader* shader, ID3D11ClassInstance* const* instances, UINT count) override;
    void GSSetShader(ID3D11GeometryShader* shader, ID3D11ClassInstance* const* instances, UINT count) override;
    void PSSetShader(ID3D11PixelShader* shader, ID3D11ClassInstance* const* instances, UINT count) override;
    void PSSetShaderResources(UINT startSlot, UINT count, ID3D11ShaderResourceView* const* views) override;
    void PSSetSamplers(UINT startSlot, UINT count, ID3D11SamplerState* const* samplers) override;
    void CopyResource(ID3D11Resource* destination, ID3D11Resource* source) override;
    void Draw(UINT vertexCount, UINT startVertex) override;
    void DrawIndexed(UINT indexCount, UINT startIndex, INT baseVertex) override;
    void DrawInstanced(UINT vertexCountPerInstance, UINT instanceCount, UINT startVertex, UINT startInstance) override;
    void DrawIndexedInstanced(UINT indexCountPerInstance, UINT instanceCount, UINT startIndex, INT baseVertex,
                              UINT startInstance) override;
    void VSSetConstantBuffers1(UINT startSlot, UINT count, ID3D11Buffer* const* buffers, const UINT* firstConstant,
                               const UINT* constantCount) override;
    void GSSetConstantBuffers1(UINT startSlot, UINT count, ID3D11Buffer* const* buffers, const UINT* firstConstant,
                               const UINT* constantCount) override;
    void PSSetConstantBuffers1(UINT startSlot, UINT count, ID3D11Buffer* const* buffers, const UINT* firstConstant,
                               const UINT* constantCount) override;

    uint32_t GetId() const { return m_id; }
    bool IsDeferred() const { return m_deferred; }
    // This context's own lines.
    std::vector<std::string> Calls() const;
    size_t Count(const std::string& call) const;
    void ClearCalls();

private:
    ~RecordingContext() = default;
    void Log(std::string line);
    void SetConstantBuffers(const char* call, UINT startSlot, UINT count, ID3D11Buffer* const* buffers);
    void SetConstantBuffers1(const char* call, UINT startSlot, UINT count, ID3D11Buffer* const* buffers,
                             const UINT* firstConstant, const UINT* constantCount);

    std::shared_ptr<Recorder> m_recorder;
    bool m_with11_1;
    bool m_deferred;
    uint32_t m_id;
    std::atomic<ULONG> m_count{1};
    mutable std::mutex m_mutex;
    std::vector<std::string> m_calls;
};

} // namespace d3d11rec
