#include "server/ServerInterfaceMain.h"
#include "manager/ServerBinding.h"

#include "fence/RenderFence.h"
#include "log/ZelLogChannel.h"
#include "manager/RenderServerManager.h"
#include "stages/RenderWorkStageManager.h"
#include "threads/ZelClock.h"
#include "threads/ZelThread.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <typeinfo>
#include <vector>

namespace E2 {

namespace {

constexpr const char* kSourceFile = "engine/RenderServer/ServerInterfaceMain";

int32_t Since(uint32_t from)
{
    return static_cast<int32_t>(Zel::GetTimeMs() - from);
}

// What the queue thread keeps of the running request, so a crash dump shows it.
struct RunningRequest
{
    RenderResource* target;
    int32_t referenceCount;
    const char* typeName;
    const char* sourceFile;
    int32_t sourceLine;
};

struct SetServerSwitchRequest : RequestHeader
{
    explicit SetServerSwitchRequest(uint8_t v)
        : RequestHeader(&RunTypedRequest<SetServerSwitchRequest>, nullptr, kSourceFile, __LINE__), value(v)
    {
    }
    void Execute(uint32_t)
    {
        if (std::atomic<uint8_t>* cell = ServerInterfaceMain::GetServerSwitchCell())
            cell->store(value);
    }
    uint8_t value;
};

struct QueueBlockRequest : RequestHeader
{
    QueueBlockRequest(int32_t tag, ServerInterfaceMain* owner)
        : RequestHeader(&RunTypedRequest<QueueBlockRequest>, nullptr, kSourceFile, __LINE__), frameTag(tag),
          iface(owner)
    {
    }
    void Execute(uint32_t) { iface->ApplyQueueBlock(frameTag); }
    int32_t frameTag;
    ServerInterfaceMain* iface;
};

struct QueueFrameCallbackRequest : RequestHeader
{
    QueueFrameCallbackRequest(const std::function<void(bool, uint32_t, int32_t)>& f, ServerInterfaceMain* owner)
        : RequestHeader(&RunTypedRequest<QueueFrameCallbackRequest>, nullptr, kSourceFile, __LINE__), callback(f),
          iface(owner)
    {
    }
    void Execute(uint32_t)
    {
        RenderServerManager* manager = iface->GetManager();
        if (RenderWorkStageManager* stages = manager ? manager->GetWorkStageManager() : nullptr)
            stages->SetQueueCallback(callback);
    }
    std::function<void(bool, uint32_t, int32_t)> callback;
    ServerInterfaceMain* iface;
};

struct DrawFrameCallbackRequest : RequestHeader
{
    DrawFrameCallbackRequest(const std::function<void(int32_t, uint32_t, int32_t)>& f, ServerInterfaceMain* owner)
        : RequestHeader(&RunTypedRequest<DrawFrameCallbackRequest>, nullptr, kSourceFile, __LINE__), callback(f),
          iface(owner)
    {
    }
    void Execute(uint32_t)
    {
        RenderServerManager* manager = iface->GetManager();
        if (RenderWorkStageManager* stages = manager ? manager->GetWorkStageManager() : nullptr)
            stages->SetFrameCallbacks(callback);
    }
    std::function<void(int32_t, uint32_t, int32_t)> callback;
    ServerInterfaceMain* iface;
};

struct ReleaseObjectRequest : RequestHeader
{
    explicit ReleaseObjectRequest(RenderResource* object)
        : RequestHeader(&RunTypedRequest<ReleaseObjectRequest>, object, kSourceFile, __LINE__)
    {
    }
    // The client's reference goes here; the request's own after the executor.
    void Execute(uint32_t)
    {
        target->Unlink();
        target->Release();
    }
};

struct FenceRequest : RequestHeader
{
    FenceRequest(RenderIface::RenderFence* f, ServerInterfaceMain* owner, bool insert)
        : RequestHeader(&RunTypedRequest<FenceRequest>, nullptr, kSourceFile, __LINE__), fence(f), iface(owner),
          inserting(insert)
    {
        fence->AddRef();
    }
    void Execute(uint32_t)
    {
        if (inserting)
            iface->ApplyInsertFence(fence);
        else
            iface->ApplyRemoveFence(fence);
        fence->Release();
    }
    RenderIface::RenderFence* fence;
    ServerInterfaceMain* iface;
    bool inserting;
};

struct RunFunctionRequest : RequestHeader
{
    explicit RunFunctionRequest(std::function<void()>&& f)
        : RequestHeader(&RunTypedRequest<RunFunctionRequest>, nullptr, "engine/RenderServer/RenderServerManager",
                        __LINE__),
          function(std::move(f))
    {
    }
    void Execute(uint32_t)
    {
        if (function)
            function();
    }
    std::function<void()> function;
};

} // namespace

RequestHeader::RequestHeader(Executor run, RenderResource* t, const char* file, int32_t line)
    : executor(run), target(t), targetAgain(t), targetWord(t ? t->GetWord() : 0),
      typeName(t ? typeid(*t).name() : nullptr), sourceFile(file), sourceLine(line)
{
    if (target)
        target->AddRef();
}

ServerInterfaceMain::ServerInterfaceMain(RenderServerManager* manager)
    : ServerInterface(Unpublished{}), m_manager(manager)
{
    m_fences.max_load_factor(1.0f);
    m_fences.rehash(8);
    // Worlds' threads reach the interface through the global: only now is it whole.
    Publish();
}

ServerInterfaceMain::~ServerInterfaceMain()
{
    Withdraw();
    Depart();
    m_fences.clear();
}

namespace {
std::mutex g_retiredLock;
// Never freed, not even as the process exits: a world's thread that is still
// running then (the precache world's) may have read the global just before
// its server stopped and still be calling it.
std::vector<std::unique_ptr<ServerInterfaceMain>>& Retired()
{
    static auto* retired = new std::vector<std::unique_ptr<ServerInterfaceMain>>();
    return *retired;
}

} // namespace

void ServerInterfaceMain::Retire(ServerInterfaceMain* iface)
{
    if (!iface)
        return;
    iface->Withdraw();
    {
        // Producers look at the close under this lock.
        std::lock_guard<std::mutex> hold(iface->m_producer);
        iface->m_closed.store(true);
    }
    iface->m_manager.store(nullptr);
    while (iface->m_managerUsers.load() != 0)
        std::this_thread::yield();
    // What was queued ran in the shutdown's last drain; a ring that still
    // holds records keeps its storage rather than lose them under a reader.
    if (iface->m_ring.GetCommittedCount() == 0)
        iface->m_ring.ReleaseStorage();
    iface->m_fences.clear();
    std::lock_guard<std::mutex> hold(g_retiredLock);
    Retired().emplace_back(iface);
}

size_t ServerInterfaceMain::RetiredCount()
{
    std::lock_guard<std::mutex> hold(g_retiredLock);
    return Retired().size();
}

ServerInterfaceMain* ServerInterfaceMain::GetMain()
{
    return dynamic_cast<ServerInterfaceMain*>(ServerInterface::Get());
}

bool ServerInterfaceMain::Initialize()
{
    if (m_ringReady.load())
        return true;
    if (!m_ring.InitRenderRequestRing()) {
        if (RenderServerManager* manager = m_manager.load())
            manager->ReportFailure(0, "Initialize: Could not initalize the requestQueue.", kSourceFile, __LINE__);
        return false;
    }
    m_ringReady.store(true);
    return true;
}

// Mirrors the ring's own test for room, on offsets; true only when the
// reservation surely does not wait. Called on the queue thread holding the
// producer lock, so nothing else moves the ring meanwhile.
bool ServerInterfaceMain::RoomWithoutWaiting(uint64_t total) const
{
    if (m_ring.GetCommittedCount() == 0)
        return true;
    const uint64_t c = kRingBytes;
    const uint64_t h = m_head;
    const uint64_t t = m_tail.load();
    const uint64_t m = m_wrap.load();
    if (m == c) {
        if (h <= t)
            return false;
        return total <= c - h || total < t;
    }
    if (total > c - h)
        return false;
    return t > h && t - h > total;
}

void* ServerInterfaceMain::AllocateRequest(uint32_t size)
{
    const uint64_t total = uint64_t{size} + Zel::RingBufferQueue::kHeaderSize;
    if (!m_ringReady.load() || Refused() || total > kRingBytes)
        return nullptr;
    if (IsQueueThread()) {
        // The queue thread must never wait for room that only it can make.
        if (!m_producer.try_lock())
            return nullptr;
        if (!RoomWithoutWaiting(total)) {
            m_producer.unlock();
            return nullptr;
        }
    } else {
        m_producer.lock();
    }
    if (Refused()) {
        // Closed while this producer waited for the lock.
        m_producer.unlock();
        return nullptr;
    }
    uint8_t* p = m_ring.Reserve(size);
    if (!p) {
        m_producer.unlock();
        return nullptr;
    }
    const uint64_t at = total > kRingBytes - m_head ? 0 : m_head;
    if (at != m_head)
        m_wrap.store(m_head);
    m_head = at + total;
    return p;
}

void ServerInterfaceMain::QueueRequest(void* request)
{
    m_ring.Commit(static_cast<uint8_t*>(request));
    m_producer.unlock();
}

bool ServerInterfaceMain::IsQueueThread() const
{
    const uint32_t queue = m_queueThread.load();
    return queue != 0 && queue == Zel::GetCurrentThreadIndex();
}

void ServerInterfaceMain::RunRequest(RequestHeader* request)
{
    RenderResource* const target = request->target;
    volatile RunningRequest running{target, target ? target->GetRefCount() : -1, request->typeName, request->sourceFile,
                                    request->sourceLine};
    (void)running;
    if (request->executor)
        request->executor(request, target ? request->targetWord : 0xFFFFFFFFu);
    if (target)
        target->Release();
}

void ServerInterfaceMain::ReleaseRecord(uint8_t* payload)
{
    const uint64_t total = uint64_t{Zel::RingBufferQueue::PayloadLength(payload)} + Zel::RingBufferQueue::kHeaderSize;
    const uint64_t t = m_tail.load();
    const uint64_t m = m_wrap.load();
    const uint64_t start = t == m ? 0 : t;
    if (m == t)
        m_wrap.store(kRingBytes);
    m_tail.store(start + total);
    m_ring.Pop(payload);
}

// A pass lasts at least its slice unless blocking, runs every request that
// arrives within it, stays open while a fence is pending (waking every 2 ms),
// and while blocking waits up to 100 ms from the last RequestQueueBlock.
void ServerInterfaceMain::Pass(int32_t sliceMs, const WaitRecord* wait, bool sleeping)
{
    m_queueThread.store(Zel::GetCurrentThreadIndex());
    const uint32_t start = Zel::GetTimeMs();
    m_frameTag = -1;
    if (m_mode == kModeBlockRequested)
        m_mode = kModeBlocking;
    for (;;) {
        // The slice is looked at every few requests: the clock costs more than a small request.
        uint32_t sinceCheck = 0;
        while (uint8_t* p = m_ringReady.load() ? m_ring.Peek() : nullptr) {
            RunRequest(reinterpret_cast<RequestHeader*>(p));
            ReleaseRecord(p);
            if (++sinceCheck < kSliceCheckEvery)
                continue;
            sinceCheck = 0;
            if (m_mode != kModeBlocking && m_fences.empty() && Since(start) > sliceMs)
                break;
        }
        const bool pending = !m_fences.empty();
        if (m_mode == kModeBlocking && Since(m_blockStart) > m_blockTimeout)
            m_mode = kModeNormal;
        int32_t elapsed = Since(start);
        if (!pending && elapsed >= sliceMs && m_mode != kModeBlocking)
            return;
        int32_t waitMs = m_mode == kModeBlocking ? m_blockTimeout - Since(m_blockStart)
                         : pending               ? kFencePollMs
                                                 : sliceMs - elapsed;
        waitMs = std::max(waitMs, 1);
        if (sleeping) {
            Zel::Sleep(static_cast<uint32_t>(waitMs / 2));
        } else {
            if (wait && wait->active && !wait->active->load())
                return;
            if (m_ringReady.load())
                m_ring.WaitForRecord(waitMs);
            else
                Zel::Sleep(static_cast<uint32_t>(waitMs));
            if (wait && wait->active && !wait->active->load())
                return;
        }
        elapsed = Since(start);
        if (!pending && m_mode != kModeBlocking && elapsed >= sliceMs)
            return;
    }
}

void ServerInterfaceMain::BlockedProcessRequestQueue(int32_t sliceMs, const WaitRecord* wait)
{
    Pass(sliceMs, wait, false);
}

void ServerInterfaceMain::ProcessRequestQueue(int32_t sliceMs)
{
    Pass(sliceMs, nullptr, true);
}

int32_t ServerInterfaceMain::DrainOnCaller()
{
    if (!m_ringReady.load())
        return 0;
    m_queueThread.store(Zel::GetCurrentThreadIndex());
    int32_t ran = 0;
    while (uint8_t* p = m_ring.Peek()) {
        RunRequest(reinterpret_cast<RequestHeader*>(p));
        ReleaseRecord(p);
        ++ran;
    }
    return ran;
}

int32_t ServerInterfaceMain::CloseAndDrain()
{
    // The drain runs as the queue thread: what its requests send goes in (or
    // runs at once), while every other producer is refused from the close on,
    // so one that keeps sending cannot keep the drain from ending.
    m_queueThread.store(Zel::GetCurrentThreadIndex());
    m_closed.store(true);
    int32_t ran = 0;
    // A producer that took its lock before the close may still be waiting for
    // room: drain until it has committed and let go.
    for (;;) {
        ran += DrainOnCaller();
        if (m_producer.try_lock())
            break;
        std::this_thread::yield();
    }
    m_producer.unlock();
    ran += DrainOnCaller();
    // Closed to every thread now, this one too: nothing would read the ring.
    m_queueThread.store(0);
    return ran;
}

void ServerInterfaceMain::WakeConsumer()
{
    if (m_ringReady.load() && m_ring.GetDataEvent())
        m_ring.GetDataEvent()->Set();
}

bool ServerInterfaceMain::HasFence(const RenderIface::RenderFence* fence) const
{
    return m_fences.count(const_cast<RenderIface::RenderFence*>(fence)) != 0;
}

ServerInterfaceMain::OwnServer::OwnServer(const ServerInterfaceMain& iface)
    : m_use(iface.UseManager()), m_scope(m_use ? m_use->GetBinding() : ServerBinding::Current())
{
}

uint64_t ServerInterfaceMain::RegisterClientObject(int32_t kind, const Zel::String& name)
{
    const ManagerUse manager = UseManager();
    if (!manager)
        return 0;
    // Made as its own server's (a view joins that server's views), whichever
    // server is the calling thread's or the process's.
    ServerBinding::Scope bound(manager->GetBinding());
    return reinterpret_cast<uint64_t>(manager->RegisterClientObject(kind, name));
}

bool ServerInterfaceMain::IsRenderResource(const uint64_t* handle) const
{
    return GetServerObject(handle) != nullptr;
}

RenderResource* ServerInterfaceMain::GetServerObject(const uint64_t* handle) const
{
    if (!handle || *handle == 0 || *handle == kReleasedHandle)
        return nullptr;
    return reinterpret_cast<RenderResource*>(*handle);
}

bool ServerInterfaceMain::GetServerSettings(ServerSettingsRecord& out) const
{
    std::lock_guard<std::mutex> hold(m_settingsLock);
    out = m_settings;
    if (const ManagerUse manager = UseManager())
        out.serverSetting = manager->GetServerSettingCell().load();
    return true;
}

void ServerInterfaceMain::SetServerSettings(const ServerSettingsRecord& in)
{
    std::lock_guard<std::mutex> hold(m_settingsLock);
    m_settings = in;
    if (const ManagerUse manager = UseManager())
        manager->GetServerSettingCell().store(in.serverSetting);
}

void ServerInterfaceMain::SetServerSwitch(uint8_t value)
{
    Send<SetServerSwitchRequest>(value);
}

void ServerInterfaceMain::RequestQueueBlock(int32_t frameTag)
{
    Send<QueueBlockRequest>(frameTag, this);
}

void ServerInterfaceMain::SetQueueFrameCallback(const std::function<void(bool, uint32_t, int32_t)>& callback)
{
    Send<QueueFrameCallbackRequest>(callback, this);
}

void ServerInterfaceMain::SetDrawFrameCallback(const std::function<void(int32_t, uint32_t, int32_t)>& callback)
{
    Send<DrawFrameCallbackRequest>(callback, this);
}

void ServerInterfaceMain::ReleaseServerObject(uint64_t* handle)
{
    RenderResource* object = GetServerObject(handle);
    if (!object)
        return;
    *handle = 0;
    if (!Send<ReleaseObjectRequest>(object)) {
        // No ring to carry it: give the client's reference back here.
        object->Unlink();
        object->Release();
    }
}

void ServerInterfaceMain::InsertRenderFence(RenderIface::RenderFence* fence)
{
    if (fence)
        Send<FenceRequest>(fence, this, true);
}

void ServerInterfaceMain::RemoveRenderFence(RenderIface::RenderFence* fence)
{
    if (fence)
        Send<FenceRequest>(fence, this, false);
}

bool ServerInterfaceMain::RunOnQueue(std::function<void()> function)
{
    return Send<RunFunctionRequest>(std::move(function));
}

void ServerInterfaceMain::ApplyQueueBlock(int32_t frameTag)
{
    m_mode = kModeBlockRequested;
    m_blockStart = Zel::GetTimeMs();
    m_frameTag = frameTag;
}

void ServerInterfaceMain::ApplyInsertFence(RenderIface::RenderFence* fence)
{
    m_fences.insert(fence);
    fence->ServerStart();
}

void ServerInterfaceMain::ApplyRemoveFence(RenderIface::RenderFence* fence)
{
    m_fences.erase(fence);
    fence->ServerFinish();
}

void ServerInterfaceMain::PublishServerSwitch(std::atomic<uint8_t>* cell)
{
    ServerBinding::Publish(ServerBinding::kServerSwitch, cell);
}

std::atomic<uint8_t>* ServerInterfaceMain::GetServerSwitchCell()
{
    return static_cast<std::atomic<uint8_t>*>(ServerBinding::Published(ServerBinding::kServerSwitch));
}

} // namespace E2
