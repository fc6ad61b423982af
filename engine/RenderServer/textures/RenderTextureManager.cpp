/*
 * Decides once per cull phase how many levels each listed texture should have, queues the changes
 * and drops textures that nobody else holds. StartCullPhase sets the frame and clears the
 * requested sizes, RegisterTexture lists textures that report, and EndCullPhase compares wanted
 * with resident levels and fills the client and server queues. PopClientRequest and
 * StreamOutTextures empty them, but only while they are published. The queues and the pending list
 * have separate locks that are not held together, as releasing a texture can come back into
 * AddPendingRelease.
 */
#include "textures/RenderTextureManager.h"
#include "manager/ServerBinding.h"

#include "events/RenderEventNames.h"
#include "events/ZelEventThreadManager.h"
#include "textures/RenderTexture.h"
#include "textures/RenderTextureBuffer.h"

#include <algorithm>
#include <cstring>

namespace E2 {

namespace {

// Tells the client that stream-in requests wait.
class TextureStreamUpEvent : public Zel::EventMsgBase
{
public:
    TextureStreamUpEvent() : Zel::EventMsgBase(RenderIface::RenderServerEventNames::textureStreamUpSize()) {}
    Zel::EventMsgBase* Clone() const override { return new TextureStreamUpEvent(); }
};

// Levels for a size: log2 of the smallest power of two at or above it, plus
// one; one level below two pixels.
int32_t LevelsForSize(float size)
{
    // Clamped to 2^30, the largest power of two an int32_t holds, so that doubling power cannot
    // overflow; zero, negative and NaN sizes become 0. Fractions are cut off.
    const int32_t pixels = size > 0.0f && size < 1073741824.0f ? int32_t(size) : (size > 0.0f ? 1073741824 : 0);
    int32_t power = 1, log = 0;
    // Size 300 doubles 1 up to 512 in 9 steps and gives 10 levels; 256 gives 9.
    while (power < pixels) {
        power <<= 1;
        ++log;
    }
    return power < 2 ? 1 : log + 1;
}

} // namespace

size_t RenderTextureManager::PointerHash::operator()(const RenderTexture* p) const
{
    // FNV-1a over the pointer's bytes.
    uint64_t value = 0;
    std::memcpy(&value, &p, sizeof p);
    uint64_t hash = 14695981039346656037ull;
    for (int i = 0; i < 8; ++i) {
        hash ^= (value >> (8 * i)) & 0xFF;
        hash *= 1099511628211ull;
    }
    return size_t(hash);
}

RenderTextureManager::RenderTextureManager(RenderServerManager* server) : m_server(server)
{
    ServerBinding::PublishFirst(ServerBinding::kTextureManager, this);
}

RenderTextureManager::~RenderTextureManager()
{
    // Queued references go first: letting go of one can leave a texture with the manager's alone,
    // which puts it on the pending list that the flush then empties. Withdrawing comes last,
    // because a texture whose manager is not the published one drops the manager's reference
    // itself.
    ReleaseAll(TakeQueues());
    FlushPendingReleases();
    ServerBinding::Withdraw(ServerBinding::kTextureManager, this);
}

RenderTextureManager* RenderTextureManager::GetGlobal()
{
    return static_cast<RenderTextureManager*>(ServerBinding::Published(ServerBinding::kTextureManager));
}

void RenderTextureManager::Init(bool serverSideReduce)
{
    m_serverSideReduce = serverSideReduce;
}

void RenderTextureManager::Shutdown()
{
    {
        std::lock_guard<std::mutex> hold(m_pendingLock);
        // Disabled before the queues are released, so textures handed in by those releases are let
        // go at once instead of waiting for a flush.
        m_enabled = false;
    }
    ReleaseAll(TakeQueues());
    FlushPendingReleases();
}

int32_t RenderTextureManager::RegisterTexture(RenderTexture* texture)
{
    if (texture && !(texture->GetFlags() & RenderTexture::kListed)) {
        m_textures.insert(texture);
        texture->SetListed(true);
    }
    return m_cullFrame;
}

void RenderTextureManager::StartCullPhase(int32_t frame)
{
    m_cullFrame = frame;
    // Flushed first, so the loop does not reach a texture whose last reference the flush drops.
    // Sizes go back to 0 because RequestSize only raises them.
    FlushPendingReleases();
    for (RenderTexture* t : m_textures)
        t->ResetRequestedSize();
}

void RenderTextureManager::ReleaseRequest(const Request& r)
{
    if (r.texture)
        r.texture->Release();
    if (r.buffer)
        r.buffer->Release();
}

std::vector<RenderTextureManager::Request> RenderTextureManager::TakeQueues()
{
    std::vector<Request> taken;
    std::lock_guard<std::mutex> hold(m_requestLock);
    for (Queue* q : {&m_clientQueue, &m_serverQueue}) {
        taken.insert(taken.end(), q->begin(), q->end());
        q->clear();
    }
    m_published = false;
    return taken;
}

void RenderTextureManager::ReleaseAll(const std::vector<Request>& requests)
{
    for (const Request& r : requests)
        ReleaseRequest(r);
}

void RenderTextureManager::Enqueue(Queue& queue, RenderTexture* texture, RenderTextureBuffer* buffer,
                                   uint32_t levels, float priority)
{
    texture->AddRef();
    buffer->AddRef();
    std::lock_guard<std::mutex> hold(m_requestLock);
    queue.insert(Request{texture, buffer, levels, priority});
}

void RenderTextureManager::EndCullPhase()
{
    FlushPendingReleases();
    // Requests left from the last phase go before the counts are read: their references would hide
    // that only the manager still holds a texture.
    ReleaseAll(TakeQueues());
    const int32_t frame = m_cullFrame;
    for (RenderTexture* t : m_textures) {
        // Only the manager holds it: it goes at the next flush.
        if (t->GetCount() == 1)
            continue;
        // Held here: the queue thread may give the texture another buffer meanwhile.
        RenderTextureBuffer* buffer = t->AcquireTextureBuffer();
        const int32_t resident = buffer ? buffer->GetResidentLevels() : 0;
        Queue& reduceQueue = m_serverSideReduce ? m_serverQueue : m_clientQueue;
        if (t->GetLastFrame() == frame) {
            if (buffer && resident > 0) {
                // A requested size of 256 with 10 supplied levels needs min(9, 10) = 9; with 5
                // resident the client is asked for 9 at priority 9.
                const int32_t needed =
                    std::min(LevelsForSize(t->GetRequestedSize()), buffer->GetSuppliedLevels());
                if (resident < needed) {
                    Enqueue(m_clientQueue, t, buffer, uint32_t(needed), float(needed));
                } else {
                    // Not reduced below the minimum. With a minimum of 4, 9 levels resident and 5
                    // needed, the request is for 5 at priority 20 - 5 = 15.
                    const int32_t target = std::max(needed, m_minimumLevels);
                    if (target < resident)
                        Enqueue(reduceQueue, t, buffer, uint32_t(target), float(20 - target));
                }
            }
        } else {
            // Unsigned, so the distance stays right when the frame counter wraps: from INT32_MAX
            // to INT32_MIN it is 1. It also scales the priority: 99 unseen frames with a minimum
            // of 4 would give 100 * 16 = 1600.
            const uint32_t unseen = uint32_t(frame) - uint32_t(t->GetLastFrame());
            if (unseen > kUnseenFrames && buffer && resident > m_minimumLevels)
                Enqueue(reduceQueue, t, buffer, uint32_t(m_minimumLevels),
                        float(unseen + 1) * float(20 - m_minimumLevels));
        }
        if (buffer)
            buffer->Release();
    }
    RecheckPending();
    bool clientWork = false;
    {
        std::lock_guard<std::mutex> hold(m_requestLock);
        // Set only now, so that a consumer on another thread cannot pop from half-filled queues.
        m_published = true;
        clientWork = !m_clientQueue.empty();
    }
    if (clientWork) {
        ++m_eventsPosted;
        // Without an event system nobody listens: none is made for this.
        if (Zel::EventThreadManager::Existing())
            if (Zel::EventRegistry* registry = Zel::EventThreadManager::Registry()) {
                TextureStreamUpEvent message;
                static const Zel::PString sender = ::EventSenderTag("RenderTextureManager.cpp", 445);
                registry->PostMessage(message, 2, sender, nullptr, nullptr);
            }
    }
}

bool RenderTextureManager::PopClientRequest(Request& out)
{
    std::lock_guard<std::mutex> hold(m_requestLock);
    if (!m_published || m_clientQueue.empty())
        return false;
    // The request's two references pass to the caller with the copy; nothing is released here.
    out = *m_clientQueue.begin();
    m_clientQueue.erase(m_clientQueue.begin());
    return true;
}

void RenderTextureManager::StreamOutTextures(void* argument)
{
    for (int32_t i = 0; i < kReducesPerFrame; ++i) {
        Request r;
        {
            std::lock_guard<std::mutex> hold(m_requestLock);
            if (!m_published || m_serverQueue.empty())
                return;
            r = *m_serverQueue.begin();
            m_serverQueue.erase(m_serverQueue.begin());
        }
        // Runs without the lock, on a buffer the request still keeps alive. The answer is not
        // used: a request is spent even when nothing was reduced.
        ReduceBuffer(r.buffer, argument, r.levels);
        ReleaseRequest(r);
    }
}

bool RenderTextureManager::ReduceBuffer(RenderTextureBuffer*, void*, uint32_t)
{
    return false;
}

void RenderTextureManager::AddPendingRelease(RenderTexture* texture)
{
    bool releaseNow = false;
    {
        std::lock_guard<std::mutex> hold(m_pendingLock);
        // Checked again under the lock, since another thread may have taken the texture after the
        // release that led here.
        if (!texture || texture->GetCount() != 1)
            return;
        m_pending.push_back(Pending{texture, m_enabled});
        releaseNow = !m_enabled;
    }
    // A manager that no longer runs keeps nothing alive; the entry stays,
    // not held, until the next flush forgets the address.
    if (releaseNow)
        texture->ReleaseForManager();
}

void RenderTextureManager::FlushPendingReleases()
{
    std::vector<RenderTexture*> release;
    {
        std::lock_guard<std::mutex> hold(m_pendingLock);
        for (auto it = m_pending.rbegin(); it != m_pending.rend(); ++it) {
            // Needs only the address, so it also works for an entry that is no longer held and
            // whose texture may be gone.
            m_textures.erase(it->texture);
            if (it->held)
                release.push_back(it->texture);
        }
        m_pending.clear();
    }
    // Released outside the lock: the last release destroys the texture. One
    // taken again lives on off the books, to be listed anew when reported.
    for (RenderTexture* t : release) {
        t->SetListed(false);
        t->ReleaseForManager();
    }
}

// One queued request of each pending texture goes; a texture taken again
// meanwhile stays pending, the others leave the books. References are let go
// outside both locks: a release may hand a texture back to AddPendingRelease.
void RenderTextureManager::RecheckPending()
{
    std::vector<Pending> entries;
    {
        std::lock_guard<std::mutex> hold(m_pendingLock);
        // Swapped out, so that the pending lock is free while the request queues are searched.
        entries.swap(m_pending);
    }
    std::vector<Request> dropped;
    {
        std::lock_guard<std::mutex> hold(m_requestLock);
        for (const Pending& p : entries)
            for (Queue* q : {&m_clientQueue, &m_serverQueue}) {
                auto it = std::find_if(q->begin(), q->end(), [&](const Request& r) { return r.texture == p.texture; });
                if (it != q->end()) {
                    dropped.push_back(*it);
                    q->erase(it);
                    break;
                }
            }
    }
    for (const Request& r : dropped)
        ReleaseRequest(r);
    std::vector<Pending> kept;
    std::vector<RenderTexture*> release;
    for (const Pending& p : entries) {
        // Held is tested first: an entry not held may name a destroyed texture, whose count must
        // not be read.
        if (p.held && p.texture->GetCount() != 1) {
            kept.push_back(p);
            continue;
        }
        m_textures.erase(p.texture);
        if (p.held)
            release.push_back(p.texture);
    }
    {
        std::lock_guard<std::mutex> hold(m_pendingLock);
        m_pending.insert(m_pending.begin(), kept.begin(), kept.end());
    }
    for (RenderTexture* t : release)
        t->ReleaseForManager();
}

size_t RenderTextureManager::GetClientQueueSize() const
{
    std::lock_guard<std::mutex> hold(m_requestLock);
    return m_clientQueue.size();
}

size_t RenderTextureManager::GetServerQueueSize() const
{
    std::lock_guard<std::mutex> hold(m_requestLock);
    return m_serverQueue.size();
}

size_t RenderTextureManager::GetPendingCount() const
{
    std::lock_guard<std::mutex> hold(m_pendingLock);
    return m_pending.size();
}

} // namespace E2
