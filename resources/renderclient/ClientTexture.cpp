#include "renderclient/ClientTexture.h"

#include "log/ZelLogChannel.h"

#include <set>

namespace {

// Never destroyed, as the registry of live textures below: textures the
// texture cache holds are released at the process's exit through it.
ResourceRenderClient& BaseClient()
{
    static ResourceRenderClient* const base = new ResourceRenderClient;
    return *base;
}

std::atomic<ResourceRenderClient*>& Installed()
{
    static std::atomic<ResourceRenderClient*> client{nullptr};
    return client;
}

std::mutex& SettingsLock()
{
    static std::mutex lock;
    return lock;
}

TextureSettings& Settings()
{
    static TextureSettings settings;
    return settings;
}

std::atomic<uint64_t> g_nextHandle{1};

// The live textures and buffers, for the sweep before a server stops. An
// object leaves it first in its destructor, so the sweep never sees one gone.
struct LiveObjects
{
    std::mutex lock;
    std::set<ClientTexture*> textures;
    std::set<ClientTextureBuffer*> buffers;
};

LiveObjects& Live()
{
    // Never destroyed: textures held by other statics (the texture cache)
    // leave it at the process's exit, after a static of its own would have gone.
    static LiveObjects* const live = new LiveObjects;
    return *live;
}

} // namespace

ResourceRenderClient& ResourceRenderClient::Get()
{
    ResourceRenderClient* client = Installed().load();
    return client ? *client : BaseClient();
}

// Textures first: each still names its buffer on the server.
void ResourceRenderClient::GiveBack(const std::function<bool(const ResourceRenderClient*)>& picks)
{
    LiveObjects& live = Live();
    std::lock_guard<std::mutex> hold(live.lock);
    for (ClientTexture* texture : live.textures) {
        ResourceRenderClient* maker = texture->GetMaker();
        if (texture->PeekServerHandle() == 0 || !maker || !picks(maker))
            continue;
        maker->ReleaseTexture(*texture);
        texture->m_handle.store(0);
        texture->m_maker.store(nullptr);
        texture->m_givenBack.store(true);
    }
    for (ClientTextureBuffer* buffer : live.buffers) {
        ResourceRenderClient* maker = buffer->GetMaker();
        if (buffer->GetServerHandle() == 0 || !maker || !picks(maker))
            continue;
        maker->ReleaseTextureBuffer(*buffer);
        buffer->ClearServerHandle();
    }
}

ResourceRenderClient::~ResourceRenderClient()
{
    ResourceRenderClient* self = this;
    Installed().compare_exchange_strong(self, nullptr);
    GiveBackOwnServerObjects();
}

void ResourceRenderClient::Install(ResourceRenderClient* client)
{
    ResourceRenderClient* const wanted = client ? client : &BaseClient();
    if (&Get() == wanted)
        return;
    Installed().store(client);
    GiveBack([wanted](const ResourceRenderClient* maker) { return maker != wanted; });
}

void ResourceRenderClient::GiveBackOwnServerObjects()
{
    GiveBack([this](const ResourceRenderClient* maker) { return maker == this; });
}

bool ResourceRenderClient::WaitsForServer() const
{
    return false;
}

uint64_t ResourceRenderClient::RegisterTexture(ClientTexture&)
{
    return g_nextHandle.fetch_add(1);
}

void ResourceRenderClient::ReleaseTexture(ClientTexture&) {}

bool ResourceRenderClient::LoadTextureData(ClientTextureBuffer& buffer, std::unique_ptr<MipSource>)
{
    buffer.SetLoadState(kTextureLoadFailed);
    return false;
}

bool ResourceRenderClient::LoadTexturePixels(ClientTextureBuffer& buffer, std::unique_ptr<uint8_t[]>, uint64_t)
{
    buffer.SetLoadState(kTextureLoadFailed);
    return false;
}

void ResourceRenderClient::WaitForLoad(ClientTextureBuffer&) {}

void ResourceRenderClient::ReleaseTextureBuffer(ClientTextureBuffer&) {}

void ResourceRenderClient::BindTextureBuffer(ClientTexture&, ClientTextureBuffer*, bool) {}

uint64_t ResourceRenderClient::CreateUIComponent(uint64_t, const uint8_t*, uint64_t, const uint16_t*, uint32_t,
                                                 uint64_t, float, uint8_t, uint8_t)
{
    return 0;
}

void ResourceRenderClient::RemoveUIComponent(uint64_t, uint64_t) {}

bool ResourceRenderClient::IsUIComponentLoading(uint64_t) const
{
    return false;
}

void ResourceRenderClient::GiveBackServerObjects()
{
    GiveBack([](const ResourceRenderClient*) { return true; });
}

CXAutoReference<ClientTextureBuffer> ClientTextureBuffer::Create()
{
    auto buffer = CXAutoReference<ClientTextureBuffer>::Adopt(new ClientTextureBuffer());
    std::lock_guard<std::mutex> hold(Live().lock);
    Live().buffers.insert(buffer.Get());
    return buffer;
}

ClientTextureBuffer::~ClientTextureBuffer()
{
    {
        std::lock_guard<std::mutex> hold(Live().lock);
        Live().buffers.erase(this);
    }
    if (ResourceRenderClient* maker = m_maker.load())
        maker->ReleaseTextureBuffer(*this);
}

bool ClientTextureBuffer::LoadMipSource(std::unique_ptr<MipSource> source, const E2::TextureDesc& desc,
                                        const ResourceSamplerDesc& sampler)
{
    m_desc = desc;
    m_sampler = sampler;
    return ResourceRenderClient::Get().LoadTextureData(*this, std::move(source));
}

bool ClientTextureBuffer::LoadFromMemory(std::unique_ptr<uint8_t[]> pixels, uint64_t bytes, const E2::TextureDesc& desc,
                                         const ResourceSamplerDesc& sampler)
{
    m_desc = desc;
    m_sampler = sampler;
    return ResourceRenderClient::Get().LoadTexturePixels(*this, std::move(pixels), bytes);
}

void ClientTextureBuffer::WaitForLoad()
{
    ResourceRenderClient::Get().WaitForLoad(*this);
}

bool ClientTexture::LoadPixels(int32_t width, int32_t height, std::unique_ptr<uint8_t[]> pixels,
                               const ResourceSamplerDesc& sampler, bool wait)
{
    if (width <= 0 || height <= 0 || !pixels)
        return false;
    E2::TextureDesc desc;
    E2::InitTextureDesc(desc);
    desc.kind = texformat::kKind2D;
    desc.width = width;
    desc.height = height;
    desc.imageFlag = 3;
    desc.arrayCount = 1;
    desc.mipCount = 1;
    desc.pixelFormat = texformat::kB8G8R8A8;
    CXAutoReference<ClientTextureBuffer> buffer = ClientTextureBuffer::Create();
    if (!buffer->LoadFromMemory(std::move(pixels), uint64_t(width) * uint64_t(height) * 4u, desc, sampler))
        return false;
    if (wait)
        buffer->WaitForLoad();
    nominalWidth.store(width);
    nominalHeight.store(height);
    SetBuffer(buffer.Get(), false);
    return true;
}

CXAutoReference<ClientTexture> ClientTexture::Create()
{
    ClientTexture* texture = new ClientTexture();
    texture->Register();
    std::lock_guard<std::mutex> hold(Live().lock);
    Live().textures.insert(texture);
    return CXAutoReference<ClientTexture>::Adopt(texture);
}

ClientTexture::~ClientTexture()
{
    {
        std::lock_guard<std::mutex> hold(Live().lock);
        Live().textures.erase(this);
    }
    if (ResourceRenderClient* maker = m_maker.load())
        maker->ReleaseTexture(*this);
}

void ClientTexture::Register()
{
    ResourceRenderClient& client = ResourceRenderClient::Get();
    const uint64_t handle = client.RegisterTexture(*this);
    m_maker.store(handle != 0 ? &client : nullptr);
    m_handle.store(handle);
    // Made while no server ran: the next use on a server makes it there.
    if (handle == 0)
        m_givenBack.store(true);
}

namespace {

// The texture this thread is making again, for the reload's own calls.
thread_local const ClientTexture* t_reviving = nullptr;

} // namespace

uint64_t ClientTexture::GetServerHandle() const
{
    // The reload's own calls take the handle as it stands: a server stop
    // during the reload is caught up by the revival itself.
    if (m_givenBack.load() && t_reviving != this)
        const_cast<ClientTexture*>(this)->Revive();
    return m_handle.load();
}

void ClientTexture::Revive()
{
    // Held through the reload, so the reloader's owner cannot go meanwhile
    // (it clears the reloader first).
    std::lock_guard<std::mutex> hold(m_reviveLock);
    // Given back again while the texels were read (another server stopped
    // meanwhile): made again until a reload ends on a running server.
    while (m_givenBack.load()) {
        Register();
        // Still no server: the texels wait for the next one, which makes the
        // texture and reads them at its first use.
        if (m_handle.load() == 0)
            return;
        m_givenBack.store(false);
        // The old buffer's texels stayed with the stopped server. It goes once
        // the lock is let go: its release takes the render client's lock,
        // which is held around calls that take this one.
        CXAutoReference<ClientTextureBuffer> old;
        {
            std::lock_guard<std::mutex> bufferHold(m_lock);
            old = std::move(m_buffer);
        }
        old = CXAutoReference<ClientTextureBuffer>();
        if (!m_reloader)
            continue;
        const ClientTexture* const outer = t_reviving;
        t_reviving = this;
        const bool read = m_reloader(*this);
        t_reviving = outer;
        if (!read) {
            Zel::LogWarning("ClientTexture::Revive> the texels of '%s' could not be loaded again",
                            m_name.Text() ? m_name.Text() : "");
            // No object stays that holds no texels (a client that loads
            // nothing hands out handles no server knows): the texture owes
            // its object again, for the next use to make.
            if (ResourceRenderClient* maker = m_maker.load())
                maker->ReleaseTexture(*this);
            m_handle.store(0);
            m_maker.store(nullptr);
            m_givenBack.store(true);
            return;
        }
    }
}

bool ClientTexture::HoldRevival(const std::function<bool()>& work)
{
    std::lock_guard<std::mutex> hold(m_reviveLock);
    const ClientTexture* const outer = t_reviving;
    t_reviving = this;
    const bool done = work();
    t_reviving = outer;
    return done;
}

void ClientTexture::SetReloader(Reloader reloader)
{
    std::lock_guard<std::mutex> hold(m_reviveLock);
    m_reloader = std::move(reloader);
}

void ClientTexture::SetBuffer(ClientTextureBuffer* buffer, bool streamable)
{
    // A texture given back is made again first: its revival drops the stale
    // buffer, which must never be this new one.
    (void)GetServerHandle();
    // The buffer replaced goes once the lock is let go (as in Revive).
    CXAutoReference<ClientTextureBuffer> old;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        old = std::move(m_buffer);
        m_buffer = CXAutoReference<ClientTextureBuffer>::Share(buffer);
        m_streamable.store(streamable);
    }
    old = CXAutoReference<ClientTextureBuffer>();
    ResourceRenderClient::Get().BindTextureBuffer(*this, buffer, streamable);
}

CXAutoReference<ClientTextureBuffer> ClientTexture::GetBuffer() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_buffer;
}

TextureSettings TextureSettings::Get()
{
    std::lock_guard<std::mutex> hold(SettingsLock());
    return Settings();
}

void TextureSettings::Set(const TextureSettings& settings)
{
    std::lock_guard<std::mutex> hold(SettingsLock());
    Settings() = settings;
}
