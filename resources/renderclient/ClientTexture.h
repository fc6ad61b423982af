#pragma once

#include "interface/RenderInterfaceValues.h"
#include "memory/CXAutoReference.h"
#include "memory/DynamicReferenceCount.h"
#include "text/ZelPString.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

// The client side of the render server as the asset resources use it: client
// textures with their texture buffers, and the components of the 2-D
// interface. Every operation that reaches the server goes through the
// installed ResourceRenderClient, and a server object goes back through the
// client that made it; until the program installs one, the base refuses
// every load (buffers report failed), so nothing pretends to draw.

// Sampler settings of a texture load (the server's filter and address codes).
struct ResourceSamplerDesc
{
    static constexpr uint8_t kNearest = 1;
    static constexpr uint8_t kLinear = 2;
    static constexpr uint8_t kClampToEdge = 1;
    static constexpr uint8_t kRepeat = 3;

    uint8_t minFilter = 0;
    uint8_t magFilter = 0;
    uint8_t mipFilter = 0;
    uint8_t addressU = 0;
    uint8_t addressV = 0;
    uint8_t addressW = 0;
    float anisotropy = 1.0f;

    // Linear filtering, nearest between levels, every address clamped to the
    // edge: an image drawn whole (a minimap, a glyph picture).
    static ResourceSamplerDesc LinearClamped()
    {
        ResourceSamplerDesc s;
        s.minFilter = s.magFilter = kLinear;
        s.mipFilter = kNearest;
        s.addressU = s.addressV = s.addressW = kClampToEdge;
        return s;
    }
};

// Server pixel formats and kinds of the texture description (E2::TextureDesc).
namespace texformat {
inline constexpr int32_t kB8G8R8A8 = 1;
inline constexpr int32_t kDXT1RGBA = 6;
inline constexpr int32_t kDXT3RGBA = 7;
inline constexpr int32_t kDXT5RGBA = 8;
inline constexpr uint8_t kKind2D = 0;
inline constexpr uint8_t kKindCube = 2;
} // namespace texformat

// Load states of a buffer.
inline constexpr int32_t kTextureLoadFailed = 0;
inline constexpr int32_t kTextureLoaded = 1;
inline constexpr int32_t kTextureLoadPending = 2;

class ResourceRenderClient;

class ClientTextureBuffer : public DynamicReferenceCount
{
public:
    static CXAutoReference<ClientTextureBuffer> Create();
    // Tells the client, which gives the server object back.
    ~ClientTextureBuffer() override;

    // Hands the levels to the server (the source goes with the load). False
    // when the server refused them.
    bool LoadMipSource(std::unique_ptr<MipSource> source, const E2::TextureDesc& desc,
                       const ResourceSamplerDesc& sampler);
    // One level of 32-bit pixels, which the buffer takes over.
    bool LoadFromMemory(std::unique_ptr<uint8_t[]> pixels, uint64_t bytes, const E2::TextureDesc& desc,
                        const ResourceSamplerDesc& sampler);
    // Waits until the server has taken the data (bounded by the client).
    void WaitForLoad();

    int32_t GetLoadState() const { return m_state.load(); }
    void SetLoadState(int32_t state) { m_state.store(state); }
    const E2::TextureDesc& GetDesc() const { return m_desc; }
    const ResourceSamplerDesc& GetSampler() const { return m_sampler; }
    uint64_t GetServerHandle() const { return m_handle; }
    // A server object the client made for the buffer: it goes back through
    // that client, whichever is installed when the buffer goes.
    void SetServerHandle(uint64_t handle, ResourceRenderClient& maker)
    {
        m_handle = handle;
        m_maker.store(handle != 0 ? &maker : nullptr);
    }
    void ClearServerHandle()
    {
        m_handle = 0;
        m_maker.store(nullptr);
    }
    ResourceRenderClient* GetMaker() const { return m_maker.load(); }

private:
    ClientTextureBuffer() = default;

    std::atomic<int32_t> m_state{kTextureLoadPending};
    E2::TextureDesc m_desc;
    ResourceSamplerDesc m_sampler;
    uint64_t m_handle = 0;
    std::atomic<ResourceRenderClient*> m_maker{nullptr};
};

class ClientTexture : public DynamicReferenceCount
{
public:
    static CXAutoReference<ClientTexture> Create();
    ~ClientTexture() override;

    // The texture's server object. After ResourceRenderClient::GiveBackServerObjects
    // the first call makes a new one on the current server and has the reloader
    // (when one is set) bind its texels again, again when a server stop gives it
    // back during the reload; without a reloader it is bound to nothing. A
    // texture made (or given back) while no server runs owes its object: 0
    // until a server runs, and then made on that server's first use, as a
    // given-back one is.
    uint64_t GetServerHandle() const;
    // The handle as it stands, never making one (0 once given back).
    uint64_t PeekServerHandle() const { return m_handle.load(); }
    // The client that made the handle (null once given back); the handle
    // goes back through it.
    ResourceRenderClient* GetMaker() const { return m_maker.load(); }
    // Binds the texels again after the server objects were given back; true
    // when they were. Set by whoever can read them again (the texture cache),
    // cleared by it before it goes.
    using Reloader = std::function<bool(ClientTexture&)>;
    void SetReloader(Reloader reloader);
    // Runs work under the texture's revive lock, as its reloader runs: the
    // texture's own calls inside take the handle as it stands (a server stop
    // meanwhile is caught up at its next use). Whoever binds texels under a
    // lock of their own (the texture cache's entries) takes this one first,
    // so the order stays the revive lock, then theirs. Never from inside the
    // reloader or the work itself.
    bool HoldRevival(const std::function<bool()>& work);
    // Binds a buffer (the server keeps the texture's previous one until then);
    // streamable marks textures whose larger levels may be asked for later.
    void SetBuffer(ClientTextureBuffer* buffer, bool streamable);
    CXAutoReference<ClientTextureBuffer> GetBuffer() const;
    bool IsStreamable() const { return m_streamable.load(); }

    // One level of width x height 32-bit B8G8R8A8 pixels (which the new
    // buffer takes over) bound with its nominal size; with wait, once the
    // server has them. False, with nothing bound, when the client refused them.
    bool LoadPixels(int32_t width, int32_t height, std::unique_ptr<uint8_t[]> pixels, const ResourceSamplerDesc& sampler,
                    bool wait = false);

    void SetName(const Zel::PString& name) { m_name = name; }
    const Zel::PString& GetName() const { return m_name; }

    // Set by the loader before the buffer is bound.
    std::atomic<uint8_t> alphaKind{0};
    std::atomic<int32_t> nominalWidth{0};
    std::atomic<int32_t> nominalHeight{0};
    std::atomic<float> averageColour[4] = {1.0f, 1.0f, 1.0f, 1.0f};

private:
    friend class ResourceRenderClient;
    ClientTexture() = default;
    void Revive();
    // A handle from the installed client, remembered with it; without one
    // the texture owes its object (given back until a server makes it).
    void Register();

    std::atomic<uint64_t> m_handle{0};
    std::atomic<ResourceRenderClient*> m_maker{nullptr};
    std::atomic<bool> m_givenBack{false};
    // Held while the texture is made again on a server and while the reloader changes.
    std::mutex m_reviveLock;
    Reloader m_reloader;
    mutable std::mutex m_lock;
    CXAutoReference<ClientTextureBuffer> m_buffer;
    std::atomic<bool> m_streamable{false};
    Zel::PString m_name;
};

// The render server's client operations the resources need. The base is the
// client without a server: no load is accepted, no component is made.
class ResourceRenderClient
{
public:
    ResourceRenderClient() = default;
    ResourceRenderClient(const ResourceRenderClient&) = delete;
    ResourceRenderClient& operator=(const ResourceRenderClient&) = delete;
    // Uninstalled if installed; what it made is given back (by then only its
    // own release is left: a derived client gives back its objects first).
    virtual ~ResourceRenderClient();

    // The installed client (the base until one is installed); Install(nullptr)
    // goes back to the base. The caller keeps ownership. A handle goes back
    // through the client that made it, so a client stays until its objects
    // are given back: installing another one first gives back, through their
    // makers, the server objects of every live texture and buffer the new one
    // did not make (a texture makes its object again on the new one when next
    // used), and a client that goes gives back its own. Meant for quiet
    // moments (start-up, shutdown, between tests): a texture made through the
    // outgoing client while the install runs keeps its handle.
    static ResourceRenderClient& Get();
    static void Install(ResourceRenderClient* client);

    // Before a render server stops: every live client texture and texture
    // buffer gives its server object back through the client that made it, so
    // textures kept past the server (the process-wide cache) hold none of its
    // objects. A texture makes its object again when next used; a buffer's
    // texels stay with the stopped server. Lock order: the registry of live
    // textures and buffers, then the client's own locks.
    static void GiveBackServerObjects();
    // Every live texture and buffer whose server object this client made gives
    // it back (a client that goes calls it while it is still whole).
    void GiveBackOwnServerObjects();

    // No server runs behind the client now, but a later one will take what
    // it is handed: a load refused now waits for that server (the texture
    // cache keeps the file for its first use there). The base never draws,
    // so its refusals are final.
    virtual bool WaitsForServer() const;
    // A server texture for a new client texture (0 when none can be made
    // now); the base numbers them.
    virtual uint64_t RegisterTexture(ClientTexture& texture);
    virtual void ReleaseTexture(ClientTexture& texture);
    // Takes the levels (or pixels); true when accepted. The buffer's load
    // state is the client's to set (pending until the server has the data).
    virtual bool LoadTextureData(ClientTextureBuffer& buffer, std::unique_ptr<MipSource> source);
    virtual bool LoadTexturePixels(ClientTextureBuffer& buffer, std::unique_ptr<uint8_t[]> pixels, uint64_t bytes);
    virtual void WaitForLoad(ClientTextureBuffer& buffer);
    // The buffer is going: its server object, when it has one, goes back.
    virtual void ReleaseTextureBuffer(ClientTextureBuffer& buffer);
    virtual void BindTextureBuffer(ClientTexture& texture, ClientTextureBuffer* buffer, bool streamable);

    // A component of a view's 2-D interface; 0 when none was made.
    virtual uint64_t CreateUIComponent(uint64_t view, const uint8_t* vertices, uint64_t vertexBytes,
                                       const uint16_t* indices, uint32_t indexCount, uint64_t texture, float order,
                                       uint8_t flagA, uint8_t flagB);
    virtual void RemoveUIComponent(uint64_t view, uint64_t component);
    // The component's geometry is still on its way to the server: a view
    // drawn now leaves it out (a read-back taken then misses it).
    virtual bool IsUIComponentLoading(uint64_t component) const;

private:
    // Gives back, through its maker, the server object of every live texture
    // and buffer whose maker picks chooses.
    static void GiveBack(const std::function<bool(const ResourceRenderClient*)>& picks);
};

// The render settings the texture loads read (group "render"): texture detail
// (0 gives 10 mip levels, 1 gives 11, anything else 12), texture streaming and
// the anisotropy ("antialising_detail"). The program sets them from the user
// settings at start-up.
struct TextureSettings
{
    int32_t textureDetail = 1;
    bool streaming = true;
    int32_t anisotropy = 2;

    static TextureSettings Get();
    static void Set(const TextureSettings& settings);
    int32_t DetailLevelCount() const { return textureDetail == 0 ? 10 : textureDetail == 1 ? 11 : 12; }
};
