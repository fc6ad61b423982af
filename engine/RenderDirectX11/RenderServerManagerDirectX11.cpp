/*
 * Brings up the Direct3D 11 device, describes its adapter, gives windows their swap chains and
 * makes the back end's objects. Initialize stores the settings that the factories read later;
 * InitGlobalDevice must then succeed before contexts, buffer managers or swap chains can be made.
 * The device is wrapped in a ServerDeviceDirectX11, which is published for the other parts and
 * sends their window questions back to the window or this manager. Any failure during device
 * creation goes through FailDevice, which undoes the partial work with the same ReleaseDevice that
 * normal shutdown uses.
 */
#include "RenderServerManagerDirectX11.h"

#include "ChunkDrawDirectX11.h"
#include "D3D11Device.h"
#include "DeviceContextDirectX11.h"
#include "DirectXResultName.h"
#include "DrawListsDirectX11.h"
#include "DrawStageDirectX11.h"
#include "FrameBufferManagerDirectX11.h"
#include "InputLayoutDirectX11.h"
#include "RenderBufferManagerDirectX11.h"
#include "RenderDeviceDirectX11.h"
#include "RenderShaderManagerDirectX11.h"
#include "SwapStageDirectX11.h"
#include "TexturesDirectX11.h"
#include "Win32Calls.h"

#include "interface/RenderInterfaceValues.h"
#include "loader/RenderServerInterface.h"
#include "log/ZelLogChannel.h"
#include "materials/RenderMaterialManager.h"
#include "paths/ZelDataPaths.h"
#include "server/ServerInterfaceMain.h"
#include "shaders/ShaderLimits.h"
#include "system/ZelParamList.h"
#include "views/RenderWindow.h"

#include <sys/utsname.h>

#include <cstdio>
#include <filesystem>
#include <new>

namespace E2 {

namespace {

// A fixed label for failure records, so they do not depend on the path the file was built from.
constexpr const char* kSourceFile = "..\\..\\engine\\RenderDirectX11\\RenderServerManagerDirectX11";

// The system's version for failure reports: the kernel's release numbers
// and its name.
std::string VersionLine()
{
    // The numbers stay 0 and the name empty if uname fails. A release such as 6.1.0-13-amd64 gives
    // 6.1.0, because sscanf stops after the third number. The text starts with a line break since
    // FailDevice appends it to the result's name.
    int major = 0, minor = 0, build = 0;
    std::string name;
    struct utsname system;
    if (uname(&system) == 0) {
        std::sscanf(system.release, "%d.%d.%d", &major, &minor, &build);
        name = system.sysname;
    }
    char line[160];
    std::snprintf(line, sizeof line, "\nWindows version info %d.%d.%d (%s)", major, minor, build, name.c_str());
    return line;
}

std::string Narrow(const char16_t* text, size_t count)
{
    // Stops at count or at the first zero, so a fixed array that is not terminated is fine. Each
    // UTF-16 unit outside ASCII becomes one question mark, so a character stored as a surrogate
    // pair gives two.
    std::string out;
    for (size_t i = 0; i < count && text[i]; ++i)
        out += text[i] < 0x80 ? char(text[i]) : '?';
    return out;
}

template <typename T>
void ReleaseInto(T*& object)
{
    // Clearing the pointer as well lets ReleaseDevice run more than once, as it does when the
    // destructor follows a normal shutdown.
    if (object)
        object->Release();
    object = nullptr;
}

} // namespace

// The server's device as the back end's parts reach it: a window's chain is
// its state, the client size its system window's, and a chain of another
// size is made again.
class ServerDeviceDirectX11 : public RenderDeviceDirectX11
{
public:
    ServerDeviceDirectX11(ID3D11Device* device, RenderServerManagerDirectX11* manager)
        : RenderDeviceDirectX11(device, manager), m_server(manager)
    {
    }
    bool GetSwapChainRecord(RenderWindow* window, SwapChainRecordDirectX11& record) override
    {
        record = {};
        RenderWindow::APIInfo* info = window ? window->AcquireAPIInfo() : nullptr;
        auto* chain = dynamic_cast<SwapChainAPIInfoDirectX11*>(info);
        if (chain) {
            // Plain copies without added references: the views stay valid only while something
            // else, normally the window, holds this state. A caller must not keep them across
            // RecreateSwapChain.
            record.renderTarget = chain->renderTarget;
            record.depthStencil = chain->depthStencil;
            record.width = chain->width;
            record.height = chain->height;
        }
        // Balances AcquireAPIInfo, and runs even when the state is of another type and the cast
        // gave null. Below, chain is only compared with null, not dereferenced.
        if (info)
            info->Release();
        return chain != nullptr;
    }
    bool GetClientSize(RenderWindow* window, uint32_t& width, uint32_t& height) override
    {
        width = height = 0;
        if (!window || !window->GetSystemWindow())
            return false;
        int32_t w = 0, h = 0;
        window->GetClientSize(w, h);
        // A window with no area, for example 0x0, counts as having no size; the outputs stay 0 and
        // the caller gets false.
        if (w <= 0 || h <= 0)
            return false;
        width = uint32_t(w);
        height = uint32_t(h);
        return true;
    }
    bool ResizeSwapChain(RenderWindow* window, uint32_t, uint32_t) override
    {
        // The size passed in is ignored: CreateSwapChain reads the window's client size again, so
        // the new chain follows the window as it is at that moment.
        return m_server->RecreateSwapChain(window);
    }

private:
    RenderServerManagerDirectX11* m_server;
};

RenderServerManagerDirectX11::RenderServerManagerDirectX11() = default;

RenderServerManagerDirectX11::~RenderServerManagerDirectX11()
{
    // Its threads stop while its device steps are still its own.
    ShutdownIfRunning();
    // Shutdown releases the device; a manager deleted without it still does.
    ReleaseDevice();
}

bool RenderServerManagerDirectX11::Initialize(Zel::ParamList* engineSettings, const RenderServerSettings& loadSettings)
{
    // Stored before the base runs, so that a factory called from then on finds the settings. The
    // pointer is borrowed and must outlive this manager's use of it.
    m_settings = engineSettings;
    // No packed shader set is installed: the shaders are read as text from
    // the server's shader folder, else the installation's resources.
    RenderServerSettings load = loadSettings;
    load.shaderManagerFlag = 1;
    if (!*load.shaderFolder.TextOrEmpty())
        load.shaderFolder = Zel::PString(Zel::GetResourcesPath().Text() ? Zel::GetResourcesPath().Text() : "");
    return RenderServerManager::Initialize(engineSettings, load);
}

bool RenderServerManagerDirectX11::IsFeatureSupported(int32_t flag)
{
    switch (flag) {
    case 2:
    case 4:
    case 6:
    case 8:
    case 9:
        return true;
    // The one answer that depends on the device: it is false before InitGlobalDevice, after
    // release, and on a level 11.0 device, where m_immediate1 is not fetched.
    case 5:
        return m_immediate1 != nullptr;
    default:
        return false;
    }
}

RenderContext* RenderServerManagerDirectX11::CreateRenderContext(int32_t kind)
{
    return m_serverDevice ? CreateContextDirectX11(kind, m_serverDevice.get()) : nullptr;
}

bool RenderServerManagerDirectX11::FailDevice(const char* summary, HRESULT result)
{
    // Gives the failure one text for both the queued record and the log: the result's name, then
    // the version line. ReportFailure may return no record, in which case only the log has the
    // details. The result is always false so that callers can return it directly.
    std::string details = DirectXResultName(result);
    details += VersionLine();
    if (RenderIface::RenderFailure* failure = ReportFailure(1, summary, kSourceFile, __LINE__))
        failure->details = details;
    Zel::LogError("RenderServerManagerDirectX11::InitGlobalDevice> %s %s", summary, details.c_str());
    // Comes after reporting and frees whatever the failed attempt had already made, including the
    // published server device.
    ReleaseDevice();
    return false;
}

bool RenderServerManagerDirectX11::InitGlobalDevice()
{
    static const D3D_FEATURE_LEVEL kLevels[] = {D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_11_0};
    static const D3D_FEATURE_LEVEL kLevel11_0Only[] = {D3D_FEATURE_LEVEL_11_0};
    static const D3D_DRIVER_TYPE kDriverTypes[] = {D3D_DRIVER_TYPE_HARDWARE};
    HRESULT result = E_FAIL;
    for (D3D_DRIVER_TYPE type : kDriverTypes) {
        // Set before the attempt, so GetDriverType names the type last tried even if no device
        // could be made.
        m_driverType = int32_t(type);
        D3D_FEATURE_LEVEL level = D3D_FEATURE_LEVEL_11_0;
        result = D3D11CreateDevice(nullptr, type, nullptr, 0, kLevels, 2, D3D11_SDK_VERSION, &m_device, &level,
                                   &m_immediate);
        // A driver that does not know 11.1 refuses the list that names it.
        if (result < 0)
            result = D3D11CreateDevice(nullptr, type, nullptr, 0, kLevel11_0Only, 1, D3D11_SDK_VERSION, &m_device,
                                       &level, &m_immediate);
        if (result >= 0) {
            m_featureLevel = uint32_t(level);
            break;
        }
    }
    // A call can succeed and still leave a null pointer. E_FAIL then replaces the success code, so
    // the report does not name a success as the cause; the checks below do the same.
    if (result < 0 || !m_device || !m_immediate)
        return FailDevice("Failed to create DirectX device and swap chain.", result < 0 ? result : E_FAIL);
    // At level 11.1 the extended context is required and its absence fails the whole start. At
    // 11.0 the pointer simply stays null, and feature 5 is reported as unsupported.
    if (m_featureLevel == kLevel11_1) {
        void* context1 = nullptr;
        result = m_immediate->QueryInterface(IID_ID3D11DeviceContext1, &context1);
        if (result < 0 || !context1)
            return FailDevice("Failed to create DirectX DirectX 11.1 device context.", result < 0 ? result : E_FAIL);
        m_immediate1 = static_cast<ID3D11DeviceContext1*>(context1);
    }
    // The wrapper must exist before the draw context, which is created from it. It takes its own
    // references, so the device lives until both the wrapper and this manager have let go.
    m_serverDevice = std::make_unique<ServerDeviceDirectX11>(m_device, this);
    RenderDeviceDirectX11::Publish(m_serverDevice.get());
    m_drawContext = CreateContextDirectX11(3, m_serverDevice.get());
    if (!m_drawContext || !m_drawContext->InitializeContext(nullptr, nullptr, 0))
        return FailDevice("Failed to create the draw context.", E_FAIL);

    // Zeroing the description turns off everything not set here, such as scissoring and depth
    // bias. Depth clipping is on in Direct3D's own default and would be lost without the explicit
    // 1. Counter-clockwise triangles are front faces, so clockwise ones are culled.
    D3D11_RASTERIZER_DESC raster{};
    raster.FillMode = D3D11_FILL_SOLID;
    raster.CullMode = D3D11_CULL_BACK;
    raster.FrontCounterClockwise = 1;
    raster.DepthClipEnable = 1;
    result = m_device->CreateRasterizerState(&raster, &m_rasterizer);
    if (result < 0 || !m_rasterizer)
        return FailDevice("Failed to create the default raster state.", result < 0 ? result : E_FAIL);
    m_immediate->RSSetState(m_rasterizer);
    m_immediate->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);

    char version[16];
    std::snprintf(version, sizeof version, "%d.%d", 11, 0);
    void* object = nullptr;
    // The adapter is reached from the device itself: first its DXGI interface, then that
    // interface's parent. This describes the adapter really in use, not merely the first one
    // listed.
    result = m_device->QueryInterface(IID_IDXGIDevice, &object);
    auto* dxgi = static_cast<IDXGIDevice*>(object);
    if (result < 0 || !dxgi)
        return FailDevice("Failed to get the DXGI Device.", result < 0 ? result : E_FAIL);
    object = nullptr;
    result = dxgi->GetParent(IID_IDXGIAdapter, &object);
    auto* adapter = static_cast<IDXGIAdapter*>(object);
    if (result < 0 || !adapter) {
        dxgi->Release();
        return FailDevice("Failed to get the device adapter.", result < 0 ? result : E_FAIL);
    }
    DXGI_ADAPTER_DESC desc{};
    result = adapter->GetDesc(&desc);
    // Both references go before the result is checked, so a failed GetDesc leaks neither.
    adapter->Release();
    dxgi->Release();
    if (result < 0)
        return FailDevice("Failed to get the adapter description.", result);

    {
        // GetRendererInfo and GetRendererName take the same lock, so they see either none of these
        // values or all of them. The block ends the lock before the calls that follow.
        std::lock_guard lock(m_infoLock);
        m_info.versionText = version;
        m_info.vendor = m_info.renderer = Narrow(desc.Description, std::size(desc.Description));
        m_info.versionNumber = 11.0f;
        m_info.capabilityFlag = true;
        m_info.folders = {"DirectX11", ""};
        m_info.maxUniformBlockSize = kMaxUniformBlockSize;
        m_info.textureLimit = kTextureLimit;
        m_info.uniformMatrices = kUniformMatrices;
        m_infoRead = true;
    }
    // Process-wide limits, which ReleaseGlobalDevice resets when the device goes.
    ShaderLimits::SetMaxUniformBlockSize(uint32_t(kMaxUniformBlockSize));
    ShaderLimits::SetMaxInfluenceMatrices(uint32_t(kUniformMatrices));
    int32_t limits[8];
    for (int32_t& limit : limits)
        limit = kTextureSize;
    SetTextureLimits(limits);
    // The lower bounds fill the first two entries and the upper bounds the last two; they are the
    // range Direct3D 11 allows for viewport coordinates.
    m_viewportBounds[0] = m_viewportBounds[1] = -32768.0f;
    m_viewportBounds[2] = m_viewportBounds[3] = 32767.0f;
    // The version text is 11.0 at either feature level; the level shows which was obtained. With
    // 11.1 the line reads: Direct3D 11.0 device (level 0xb100, 11.1 context).
    Zel::LogProgress("RenderServerManagerDirectX11::InitGlobalDevice> Direct3D %s device (level 0x%x%s) on %s",
                     version, m_featureLevel, m_immediate1 ? ", 11.1 context" : "", m_info.renderer.c_str());
    return true;
}

void RenderServerManagerDirectX11::ReleaseDevice()
{
    // Users go before what they use: the draw context was built on the server device, so it is
    // deleted first. The published pointer is cleared before the wrapper is destroyed, and only if
    // it is this manager's, so another device stays published. Null members are skipped, which
    // makes this usable after a partly finished start.
    ReleaseInto(m_rasterizer);
    delete m_drawContext;
    m_drawContext = nullptr;
    if (m_serverDevice) {
        if (RenderDeviceDirectX11::GetPublished() == m_serverDevice.get())
            RenderDeviceDirectX11::Publish(nullptr);
        m_serverDevice.reset();
    }
    ReleaseInto(m_immediate);
    ReleaseInto(m_immediate1);
    ReleaseInto(m_device);
}

bool RenderServerManagerDirectX11::ReleaseGlobalDevice()
{
    // Read first, because ReleaseDevice clears the pointer. Without a device the shader limits are
    // left alone.
    const bool had = m_device != nullptr;
    ReleaseDevice();
    if (had)
        ShaderLimits::Reset();
    return true;
}

void RenderServerManagerDirectX11::PumpControlThreadMessages()
{
    MSG message;
    // PeekMessageW returns at once when the queue is empty, so this does not block. Windows queues
    // messages per thread, so it must run on the thread that created the windows.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

bool RenderServerManagerDirectX11::InitWindow(RenderWindow* window)
{
    // The chain is attempted only if the base's preparation succeeded.
    return RenderServerManager::InitWindow(window) && CreateSwapChain(window);
}

bool RenderServerManagerDirectX11::CreateSwapChain(RenderWindow* window)
{
    if (!window || !m_device)
        return false;
    int32_t width = 0, height = 0;
    window->GetClientSize(width, height);
    E2SystemWindow* system = window->GetSystemWindow();
    // Negative sizes are stored as 0, because the cast would turn -1 into 4294967295. The state is
    // attached before the chain exists, so after a failure the window still has a state, but an
    // incomplete one.
    auto* info = new SwapChainAPIInfoDirectX11(uint32_t(width > 0 ? width : 0), uint32_t(height > 0 ? height : 0));
    window->SetAPIInfo(info);

    DXGI_SWAP_CHAIN_DESC desc{};
    desc.BufferDesc.Width = info->width;
    desc.BufferDesc.Height = info->height;
    desc.BufferDesc.RefreshRate = {60, 1};
    desc.BufferDesc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    desc.SampleDesc = {1, 0};
    desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
    desc.BufferCount = 1;
    desc.OutputWindow = static_cast<HWND>(system ? system->GetWindowHandle() : nullptr);
    desc.Windowed = 1;
    desc.SwapEffect = DXGI_SWAP_EFFECT_DISCARD;

    bool made = false;
    void* object = nullptr;
    // The chain has to come from the factory that the device's adapter belongs to, so the code
    // climbs from device to adapter to factory. Each level is released inside its own success
    // branch, which keeps the references balanced wherever the climb stops.
    if (m_device->QueryInterface(IID_IDXGIDevice, &object) >= 0 && object) {
        auto* dxgi = static_cast<IDXGIDevice*>(object);
        object = nullptr;
        if (dxgi->GetParent(IID_IDXGIAdapter, &object) >= 0 && object) {
            auto* adapter = static_cast<IDXGIAdapter*>(object);
            object = nullptr;
            if (adapter->GetParent(IID_IDXGIFactory, &object) >= 0 && object) {
                auto* factory = static_cast<IDXGIFactory*>(object);
                if (factory->CreateSwapChain(m_device, &desc, &info->swapChain) >= 0 && info->swapChain) {
                    // The window stays as it is: no full-screen switch of the interface's own.
                    factory->MakeWindowAssociation(desc.OutputWindow, DXGI_MWA_NO_WINDOW_CHANGES);
                    made = true;
                }
                factory->Release();
            }
            adapter->Release();
        }
        dxgi->Release();
    }
    if (made) {
        object = nullptr;
        made = info->swapChain->GetBuffer(0, IID_ID3D11Texture2D, &object) >= 0 && object;
        if (made) {
            auto* buffer = static_cast<ID3D11Texture2D*>(object);
            // A null description gives the view the buffer's own format. The view holds its own
            // reference to the texture, so the one from GetBuffer can be released whether or not
            // the view was made.
            made = m_device->CreateRenderTargetView(buffer, nullptr, &info->renderTarget) >= 0 && info->renderTarget;
            buffer->Release();
        }
    }
    if (!made) {
        // This reports S_OK while the device is still present, so a success name in the log means
        // that the step failed for a reason other than a lost device.
        const HRESULT reason = m_device->GetDeviceRemovedReason();
        Zel::LogError("RenderServerManagerDirectX11::CreateSwapChain> no swap chain for a %dx%d window (%s)", width,
                      height, DirectXResultName(reason));
    }
    info->Release(); // the window holds it
    return made;
}

bool RenderServerManagerDirectX11::RecreateSwapChain(RenderWindow* window)
{
    if (!window)
        return false;
    // Drops the window's hold on the old chain before a new one is made for the same window. If
    // the new one fails, the old one is not restored.
    window->SetAPIInfo(nullptr);
    return CreateSwapChain(window);
}

void RenderServerManagerDirectX11::GetDepthCorrectionMatrix(float matrix[16])
{
    // With column vectors this gives z' = 0.5z + 0.5w and leaves x, y and w alone. For w = 1, z =
    // -1 becomes 0, z = 0 becomes 0.5 and z = 1 stays 1.
    static const float kCorrection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0.5f, 1};
    for (int i = 0; i < 16; ++i)
        matrix[i] = kCorrection[i];
}

std::string RenderServerManagerDirectX11::GetShaderFolder() const
{
    // With no server interface the record keeps its defaults.
    ServerSettingsRecord record;
    if (ServerInterfaceMain* iface = GetInterface())
        iface->GetServerSettings(record);
    const char* folder = record.shaderFolder.TextOrEmpty();
    return *folder ? std::string(folder) : std::string(Zel::GetResourcesPath().Text());
}

RendererInfoDirectX11 RenderServerManagerDirectX11::GetRendererInfo() const
{
    std::lock_guard lock(m_infoLock);
    // Returns a copy, made while the lock is held, so the caller can read it freely afterwards.
    return m_info;
}

std::string RenderServerManagerDirectX11::GetRendererName() const
{
    std::lock_guard lock(m_infoLock);
    // Empty until InitGlobalDevice has described the adapter, although the api text has a default
    // from the start.
    return m_infoRead ? m_info.api : std::string();
}

RenderTextureBuffer* RenderServerManagerDirectX11::CreateTextureBuffer()
{
    // As in the other factories here, non-throwing new makes a failed allocation return null,
    // which the caller must expect.
    return new (std::nothrow) RenderTextureBufferDirectX11();
}

RenderTextureSampler* RenderServerManagerDirectX11::CreateTextureSampler()
{
    return new (std::nothrow) RenderTextureSamplerDirectX11();
}

TextureExtractorMain* RenderServerManagerDirectX11::CreateTextureExtractor()
{
    return new (std::nothrow) TextureExtractorDirectX11();
}

RenderBufferManager* RenderServerManagerDirectX11::CreateBufferManager()
{
    // The buffer manager gets a borrowed pointer, so it must not use the device after
    // ReleaseDevice has destroyed the wrapper.
    return m_serverDevice ? new (std::nothrow) RenderBufferManagerDirectX11(m_serverDevice.get()) : nullptr;
}

VertexBindCache* RenderServerManagerDirectX11::CreateVertexBindCache()
{
    return new (std::nothrow) VertexBindCacheDirectX11();
}

FrameBufferManager* RenderServerManagerDirectX11::CreateFrameBufferManager()
{
    return new (std::nothrow) FrameBufferManagerDirectX11();
}

DrawList* RenderServerManagerDirectX11::CreateDrawList(int32_t type)
{
    switch (type) {
    case DrawList::kPrePass:
        return new (std::nothrow) PrePassDrawListDirectX11();
    case DrawList::kDepth:
        return new (std::nothrow) DepthDrawListDirectX11();
    case DrawList::kOpaque:
        return new (std::nothrow) OpaqueDrawListDirectX11();
    default:
        // List types without a Direct3D 11 version are left to the base.
        return RenderServerManager::CreateDrawList(type);
    }
}

RenderCompositor* RenderServerManagerDirectX11::CreateCompositor(int32_t sampleCount)
{
    return new (std::nothrow) RenderCompositorDirectX11(sampleCount);
}

DrawInterface* RenderServerManagerDirectX11::CreateDrawInterface()
{
    return new (std::nothrow) DrawInterfaceDirectX11();
}

RenderShaderManager* RenderServerManagerDirectX11::CreateShaderManager()
{
    if (m_settings && m_settings->Has("noMaterialPrograms"))
        return nullptr;
    const std::string shaders = GetShaderFolder() + "/Shaders";
    std::error_code error;
    // The error_code overload makes a missing or unreadable path count as no directory instead of
    // throwing. The start then goes on without a shader manager, with a warning.
    if (!std::filesystem::is_directory(shaders, error)) {
        Zel::LogWarning("RenderServerManagerDirectX11::CreateShaderManager> no shaders in %s", shaders.c_str());
        return nullptr;
    }
    // Without a folder of the client's the programs are cached in the user
    // data's cache folder, so a second start compiles nothing.
    const char* user = Zel::GetUserDataPath().Text();
    if (ShaderCacheFolderDefault().empty() && user && *user)
        SetShaderCacheFolderDefault(std::string(user) + "/cache");
    auto* manager = new (std::nothrow) RenderShaderManagerDirectX11(this);
    // Without engine settings the flag is false, so the standard sets are not compiled at start.
    if (manager)
        manager->SetStandardSetsAtStart(m_settings && m_settings->Has("DirectX11StandardSetsAtStart"));
    return manager;
}

RenderWorkStage* RenderServerManagerDirectX11::CreateDrawStage()
{
    // Kept as a plain pointer for GetDrawStage and the swap stage; this class does not delete it.
    m_drawStage = new (std::nothrow) RenderDrawStageDirectX11(this);
    return m_drawStage;
}

RenderSwapStage* RenderServerManagerDirectX11::CreateSwapStage()
{
    // The draw stage must be made first, because its pointer is passed on as it stands at this
    // moment. A draw stage made later would not reach this swap stage.
    m_swapStage = new (std::nothrow) RenderSwapStageDirectX11(m_drawStage);
    return m_swapStage;
}

namespace {
RenderServerManager* MakeDirectX11Server()
{
    return new (std::nothrow) RenderServerManagerDirectX11();
}
} // namespace

void RegisterDirectX11Server()
{
    // Hands over only the function's address: no manager is built here, and no device exists until
    // InitGlobalDevice runs on one.
    RenderServerSetFactory(&MakeDirectX11Server);
}

} // namespace E2
