/*
 * Hands one block of bytes to the render server and keeps track of who frees it. A load first
 * registers the server object, then queues the data, then arms an event that the server's callback
 * sets. Waiting uses that event, while the load state is asked of the server directly. The load's
 * mode decides whether the pointer is kept and what the destructor does with it.
 */
#include "buffers/ClientBuffer.h"

#include "log/ZelLogChannel.h"
#include "time/CXTime.h"

ClientBuffer::~ClientBuffer()
{
    // Derived destructors run earlier; one that has freed the block and nulled the pointer leaves
    // nothing to do here.
    if (m_mode == kModeOwned && m_data) {
        uint8_t* block = m_data;
        m_data = nullptr;
        const E2::ServerUse server = Server();
        // The server may still be reading the block, so its callback does the freeing. It captures
        // the bare pointer and not this object, which is gone by then.
        if (server && m_handle != 0)
            server->BufferCallbackImmed(m_handle, [block](E2::RenderResource*, bool) { delete[] block; });
        else
            delete[] block;
    }
    m_loadEvent.Reset();
}

bool ClientBuffer::CreateServerObject(const uint8_t*, int32_t, int32_t)
{
    const int32_t kind = GetServerKind();
    if (kind == 0 || m_handle != 0)
        return false;
    return EnsureRegistered(kind);
}

bool ClientBuffer::HasLoadEvent() const
{
    // The copied reference keeps the event alive while it is tested, even if the slot is replaced
    // meanwhile.
    CXAutoReference<LoadEvent> event(m_loadEvent);
    return static_cast<bool>(event);
}

void ClientBuffer::TrackLoad()
{
    const E2::ServerUse server = Server();
    if (!server || !m_trackLoad)
        return;
    CXAutoReference<LoadEvent> event = CXAutoReference<LoadEvent>::Adopt(new LoadEvent());
    // The slot and the callback each hold a reference. As the event is manual-reset, a completion
    // that comes before anybody waits is not lost.
    m_loadEvent = event;
    server->BufferCallbackImmed(m_handle, [event](E2::RenderResource*, bool) { event->Set(); });
}

bool ClientBuffer::LoadData(uint8_t* data, int32_t elementSize, int32_t count, bool staticUsage, bool longLived,
                            int32_t mode)
{
    // Registration stands last because it has an effect: bad arguments must be turned away before
    // a server object exists.
    if (m_loaded || !data || elementSize < 1 || count < 1 || !CreateServerObject(data, elementSize, count))
        return false;
    m_data = data;
    // The server's usage follows the static flag; a static block that is
    // not long-lived would be a streaming one, which it does not tell apart.
    (void)longLived;
    bool queued = false;
    if (const E2::ServerUse server = Server())
        queued = server->LoadBufferData(m_handle, data, uint32_t(count), uint32_t(elementSize), staticUsage,
                                        mode == kModeTransient, E2::ServerInterface::Completion());
    // Without a queued upload there is no event, so WaitForLoad returns at once instead of running
    // into its limit.
    if (queued)
        TrackLoad();
    if (mode == kModeTransient) {
        m_data = nullptr;
        m_elementSize = 0;
        m_elementCount = 0;
    } else {
        m_elementSize = elementSize;
        m_elementCount = count;
    }
    m_mode = mode;
    m_loaded = true;
    return true;
}

void ClientBuffer::WaitForLoad()
{
    CXAutoReference<LoadEvent> event(m_loadEvent);
    if (!event)
        return;
    // File times count in units of 100 ns, so 60000 ms becomes 600,000,000 units added to the
    // present time.
    if (!event->WaitUntil(CXFileTimeNow() + kWaitLimitMillis * 10000)) {
        // Kept: a later wait or load-state query still sees the upload pending.
        Zel::LogWarning("ClientBuffer::WaitForLoad> the upload did not finish within %lld ms",
                        static_cast<long long>(kWaitLimitMillis));
        return;
    }
    // Once the upload is done the event is dropped, and further waits return immediately.
    m_loadEvent.Reset();
}

int32_t ClientBuffer::GetLoadState() const
{
    if (!m_loaded || m_handle == 0)
        return kFailed;
    const E2::ServerUse server = Server();
    return server ? server->GetBufferLoadState(m_handle) : kFailed;
}
