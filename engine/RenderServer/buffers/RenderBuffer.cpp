/*
 * Takes a buffer from raw bytes to loaded geometry through two linked state machines. The external
 * one answers callers and runs completions, while the asset one tracks the work itself. A queued
 * load passes from the first to the second, is stored in m_request and pushed to the load queue,
 * which calls BackgroundLoad; the result climbs back through Report and Complete. A forced load
 * does the same work on the calling thread. States change under the buffer's lock, which
 * BackgroundLoad opens around LoadData, so a delete that arrives during a load is put off until
 * the last Scope closes.
 */
#include "buffers/RenderBuffer.h"

#include "buffers/RenderBufferManager.h"
#include "deferred/AsyncLoadQueue.h"
#include "interface/VertexDecl.h"
#include "sync/ZelWEvent.h"

#include <cstring>

namespace E2 {

namespace {

using Markers = FSMMarkers::Handler;

// A plain lock guard for short sections. Unlike Scope it does not count depth, so leaving it does
// not carry out a deferred delete.
struct Hold
{
    explicit Hold(Zel::CriticalSection& lock) : section(lock) { section.Lock(-1); }
    ~Hold() { section.Unlock(); }
    Zel::CriticalSection& section;
};

// The server-wide buffer-load event (auto-reset, not signalled at start).
Zel::WEvent& BufferLoadEvent()
{
    // One event serves all buffers, so a Set may wake a thread that waits for a different one.
    // Wait therefore checks its own buffer's state in a loop.
    static Zel::WEvent event(false, false);
    return event;
}

RenderBuffer* Self(void* self)
{
    return static_cast<RenderBuffer*>(self);
}

RenderBuffer::LoadRequest& Request(void* argument)
{
    return *static_cast<RenderBuffer::LoadRequest*>(argument);
}

// These name tables are indexed by the state and input numbers, so their order must follow the
// enums.
constexpr const char* kExternalStates[] = {"ES_Unloaded", "ES_Loading", "ES_Loaded", "ES_Failed"};
constexpr const char* kExternalInputs[] = {"EI_Load",       "EI_LoadImmediate", "EI_Abort",           "EI_LoadSuccess",
                                           "EI_LoadFailed", "EI_AddCallback",   "EI_ExternallyLoaded"};
constexpr const char* kAssetStates[] = {"AS_Unloaded", "AS_Queued",        "AS_Loading",
                                        "AS_Loaded",   "AS_DeletePending", "AS_Failed"};
constexpr const char* kAssetInputs[] = {"AI_RequestLoad", "AI_DoLoadNow", "AI_LoadData", "AI_LoadSuccess",
                                        "AI_LoadFailed",  "AI_Abort",     "AI_Delete"};

} // namespace

// Guards the operations that feed the state machines. The depth counts nested Scopes and also
// those of threads that have let the lock go midway, such as one in Wait, so a deferred delete
// cannot pull the buffer from under them.
class RenderBuffer::Scope
{
public:
    explicit Scope(RenderBuffer& buffer) : m_buffer(buffer)
    {
        m_buffer.m_lock.Lock(-1);
        ++m_buffer.m_depth;
    }
    ~Scope()
    {
        // The decision is made under the lock but carried out after Unlock, because the lock is a
        // member and goes with the buffer. FinalDestroy steps in when QueueForDelete declines.
        // Nothing may touch the buffer after that.
        const bool go = --m_buffer.m_depth == 0 && m_buffer.m_handedOver;
        if (go)
            m_buffer.m_handedOver = false;
        m_buffer.m_lock.Unlock();
        if (go && !m_buffer.QueueForDelete())
            m_buffer.FinalDestroy();
    }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

private:
    RenderBuffer& m_buffer;
};

// --- load request ---

RenderBuffer::LoadRequest::LoadRequest(const LoadRequest& other)
    : data(other.data), reserved(other.reserved), elementSize(other.elementSize), elementCount(other.elementCount),
      staticFlag(other.staticFlag), owned(other.owned), background(other.background),
      removeFromQueue(other.removeFromQueue), usage(other.usage), completion(other.completion)
{
    // Copies share the pointer to the bytes, and just the extra info is reference counted. A
    // request's destructor does not free the bytes; that is left to the buffer.
    SetExtra(other.extra);
}

RenderBuffer::LoadRequest& RenderBuffer::LoadRequest::operator=(const LoadRequest& other)
{
    if (this == &other)
        return *this;
    data = other.data;
    reserved = other.reserved;
    elementSize = other.elementSize;
    elementCount = other.elementCount;
    staticFlag = other.staticFlag;
    owned = other.owned;
    background = other.background;
    removeFromQueue = other.removeFromQueue;
    usage = other.usage;
    completion = other.completion;
    SetExtra(other.extra);
    return *this;
}

RenderBuffer::LoadRequest::~LoadRequest()
{
    SetExtra(nullptr);
}

void RenderBuffer::LoadRequest::SetExtra(ExtraLoadInfo* info)
{
    // AddRef comes first: if info is already the stored object, releasing it first could drop its
    // last reference.
    if (info)
        info->AddRef();
    if (extra)
        extra->Release();
    extra = info;
}

// --- tables ---

void RenderBuffer::BuildExternal(External& f)
{
    // err refuses an input and acc accepts it, both without an action. Named actions run after the
    // machine has moved, and Complete and Report depend on that: they read the new state to learn
    // the outcome.
    const Markers err = &FSMMarkers::DoNothingReturnFalse;
    const Markers acc = &FSMMarkers::ReturnTrue;
    // Unloaded.
    f.Set(ES_Unloaded, EI_Load, ES_Loading, &RequestLoad);
    f.Set(ES_Unloaded, EI_LoadImmediate, ES_Loading, &LoadNow);
    f.Set(ES_Unloaded, EI_Abort, ES_Unloaded, nullptr, err);
    f.Set(ES_Unloaded, EI_LoadSuccess, ES_Unloaded, nullptr, err);
    f.Set(ES_Unloaded, EI_LoadFailed, ES_Unloaded, nullptr, err);
    f.Set(ES_Unloaded, EI_AddCallback, ES_Unloaded, nullptr, err);
    // This reaches loaded without the asset machine, which stays in AS_Unloaded. ForceBufferLoad
    // then finds nothing to force.
    f.Set(ES_Unloaded, EI_ExternallyLoaded, ES_Loaded, nullptr, acc);
    // Loading.
    f.Set(ES_Loading, EI_Load, ES_Loading, nullptr, err);
    f.Set(ES_Loading, EI_LoadImmediate, ES_Loading, &LoadNow);
    f.Set(ES_Loading, EI_Abort, ES_Unloaded, &DoAbort);
    f.Set(ES_Loading, EI_LoadSuccess, ES_Loaded, &Complete);
    f.Set(ES_Loading, EI_LoadFailed, ES_Failed, &Complete);
    f.Set(ES_Loading, EI_AddCallback, ES_Loading, &StoreCallback);
    f.Set(ES_Loading, EI_ExternallyLoaded, ES_Loading, nullptr, err);
    // Loaded.
    for (int32_t i = 0; i < EI_Count; ++i)
        f.Set(ES_Loaded, i, ES_Loaded, nullptr, err);
    // These entries replace refusals that the loop has just set, so they must come after it.
    f.Set(ES_Loaded, EI_LoadImmediate, ES_Loaded, nullptr, acc);
    f.Set(ES_Loaded, EI_Abort, ES_Loaded, nullptr, acc);
    f.Set(ES_Loaded, EI_AddCallback, ES_Loaded, &CallBackNow);
    // Failed.
    for (int32_t i = 0; i < EI_Count; ++i)
        f.Set(ES_Failed, i, ES_Failed, nullptr, err);
    f.Set(ES_Failed, EI_AddCallback, ES_Failed, &CallBackNow);
}

void RenderBuffer::BuildAsset(Asset& f)
{
    const Markers err = &FSMMarkers::DoNothingReturnFalse;
    const Markers acc = &FSMMarkers::ReturnTrue;
    // Unloaded.
    f.Set(AS_Unloaded, AI_RequestLoad, AS_Queued, &Enqueue);
    // Even a load on the spot passes through AS_Queued, because BackgroundLoad begins with
    // AI_LoadData, which leads to AS_Loading from there but is refused in AS_Unloaded.
    f.Set(AS_Unloaded, AI_DoLoadNow, AS_Queued, &LoadHere);
    for (int32_t i : {AI_LoadData, AI_LoadSuccess, AI_LoadFailed, AI_Abort})
        f.Set(AS_Unloaded, i, AS_Unloaded, nullptr, err);
    f.Set(AS_Unloaded, AI_Delete, AS_Unloaded, &MayDelete);
    // Queued.
    f.Set(AS_Queued, AI_RequestLoad, AS_Failed, nullptr, err);
    f.Set(AS_Queued, AI_DoLoadNow, AS_Queued, &LoadHere);
    f.Set(AS_Queued, AI_LoadData, AS_Loading, nullptr, acc);
    f.Set(AS_Queued, AI_LoadSuccess, AS_Failed, nullptr, err);
    f.Set(AS_Queued, AI_LoadFailed, AS_Failed, nullptr, err);
    f.Set(AS_Queued, AI_Abort, AS_Unloaded, &Dequeue);
    // A delete during queued or running work only marks the buffer: MayDelete finds
    // AS_DeletePending and answers false.
    f.Set(AS_Queued, AI_Delete, AS_DeletePending, &MayDelete);
    // Loading.
    f.Set(AS_Loading, AI_RequestLoad, AS_Failed, nullptr, err);
    f.Set(AS_Loading, AI_DoLoadNow, AS_Loading, &Wait);
    f.Set(AS_Loading, AI_LoadData, AS_Failed, nullptr, err);
    f.Set(AS_Loading, AI_LoadSuccess, AS_Loaded, &Report);
    f.Set(AS_Loading, AI_LoadFailed, AS_Failed, &Report);
    f.Set(AS_Loading, AI_Abort, AS_Failed, nullptr, err);
    f.Set(AS_Loading, AI_Delete, AS_DeletePending, &MayDelete);
    // Loaded.
    for (int32_t i = 0; i < AI_Count; ++i)
        f.Set(AS_Loaded, i, AS_Loaded, nullptr, err);
    // A forced load can finish while its entry still waits in the queue. When that entry runs, its
    // AI_LoadData is accepted here and BackgroundLoad finds nothing left to do.
    f.Set(AS_Loaded, AI_LoadData, AS_Loaded, nullptr, acc);
    f.Set(AS_Loaded, AI_Abort, AS_Loaded, nullptr, acc);
    f.Set(AS_Loaded, AI_Delete, AS_Unloaded, &MayDelete);
    // Delete pending: whatever ends the load work hands the buffer over.
    f.Set(AS_DeletePending, AI_RequestLoad, AS_DeletePending, nullptr, err);
    f.Set(AS_DeletePending, AI_DoLoadNow, AS_DeletePending, nullptr, err);
    for (int32_t i : {AI_LoadData, AI_LoadSuccess, AI_LoadFailed, AI_Abort})
        f.Set(AS_DeletePending, i, AS_Unloaded, &HandOver);
    f.Set(AS_DeletePending, AI_Delete, AS_DeletePending, nullptr, err);
    // Failed.
    for (int32_t i = 0; i < AI_Count; ++i)
        f.Set(AS_Failed, i, AS_Failed, nullptr, acc);
    f.Set(AS_Failed, AI_Delete, AS_Unloaded, &MayDelete);
}

const RenderBuffer::External& RenderBuffer::ExternalTable()
{
    // A shared table with no owner, used for looking up cells. Each buffer has machines of its
    // own, filled by the same build function.
    static const External table(ES_Unloaded, nullptr, &FSMMarkers::DoNothingReturnFalse, &BuildExternal);
    return table;
}

const RenderBuffer::Asset& RenderBuffer::AssetTable()
{
    static const Asset table(AS_Unloaded, nullptr, &FSMMarkers::DoNothingReturnFalse, &BuildAsset);
    return table;
}

namespace {

template <typename T>
RenderBuffer::Cell CellOf(const T& entry)
{
    // Kind 0 refuses, 1 accepts without an action and 2 is the rest. EI_Abort gives {ES_Unloaded,
    // 0} in ES_Unloaded and {ES_Loaded, 1} in ES_Loaded, while EI_Load in ES_Unloaded gives
    // {ES_Loading, 2}.
    int32_t kind = 2;
    if (entry.handler == &FSMMarkers::DoNothingReturnFalse && !entry.action)
        kind = 0;
    else if (entry.handler == &FSMMarkers::ReturnTrue && !entry.action)
        kind = 1;
    return RenderBuffer::Cell{entry.next, kind};
}

} // namespace

RenderBuffer::Cell RenderBuffer::ExternalCell(int32_t state, int32_t input)
{
    return CellOf(ExternalTable().Entry(state, input));
}

RenderBuffer::Cell RenderBuffer::AssetCell(int32_t state, int32_t input)
{
    return CellOf(AssetTable().Entry(state, input));
}

const char* RenderBuffer::ExternalStateName(int32_t s)
{
    return s >= 0 && s < ES_Count ? kExternalStates[s] : nullptr;
}
const char* RenderBuffer::ExternalInputName(int32_t i)
{
    return i >= 0 && i < EI_Count ? kExternalInputs[i] : nullptr;
}
const char* RenderBuffer::AssetStateName(int32_t s)
{
    return s >= 0 && s < AS_Count ? kAssetStates[s] : nullptr;
}
const char* RenderBuffer::AssetInputName(int32_t i)
{
    return i >= 0 && i < AI_Count ? kAssetInputs[i] : nullptr;
}

// --- buffer ---

RenderBuffer::RenderBuffer()
    : m_external(ES_Unloaded, this, &FSMMarkers::DoNothingReturnFalse, &BuildExternal),
      m_asset(AS_Unloaded, this, &FSMMarkers::DoNothingReturnFalse, &BuildAsset)
{
}

RenderBuffer::~RenderBuffer()
{
    FreeOwnedData();
}

void RenderBuffer::SignalBufferLoaded()
{
    BufferLoadEvent().Set();
}

void RenderBuffer::FreeOwnedData()
{
    // The pointer is cleared even when the bytes are not owned, so a second call has nothing to
    // free.
    if (m_request.owned && m_request.data)
        delete[] m_request.data;
    m_request.data = nullptr;
}

// True lets the caller destroy the buffer now. False means that load work still refers to it, and
// the buffer goes later, once HandOver has set its flag and the last Scope closes.
bool RenderBuffer::PrepareForDelete()
{
    Scope scope(*this);
    LoadRequest request;
    return m_asset.DoInput(AI_Delete, &request);
}

bool RenderBuffer::Load(const uint8_t* data, uint32_t count, uint32_t elementSize, bool staticFlag, uint8_t usage,
                        bool owned, bool immediate, ExtraLoadInfo* extra, Completion completion)
{
    Scope scope(*this);
    LoadRequest request;
    request.data = data;
    request.elementCount = count;
    request.elementSize = elementSize;
    request.staticFlag = staticFlag ? 1 : 0;
    request.owned = owned ? 1 : 0;
    request.usage = usage;
    request.completion = std::move(completion);
    request.SetExtra(extra);
    // Enqueue and LoadHere set this when they store the request. From then on the bytes are freed
    // through m_request and no longer by Load.
    m_adopted = false;
    const bool ok = m_external.DoInput(immediate ? EI_LoadImmediate : EI_Load, &request);
    // A request the load queue refused (it is shut down) would leave the
    // buffer loading for ever: it fails now and its completion hears so.
    if (!ok && m_external.State() == ES_Loading && m_asset.State() == AS_Queued && !immediate) {
        FreeOwnedData();
        m_request.SetExtra(nullptr);
        m_asset.DoInput(AI_LoadData, &m_request);
        m_asset.DoInput(AI_LoadFailed, &m_request);
    }
    // A refused load never took the caller's bytes: they are not lost.
    if (!m_adopted && owned)
        delete[] data;
    return ok;
}

// A finished buffer answers at once. Otherwise the external table decides: the function is stored
// while loading, and refused with false on an unloaded buffer.
bool RenderBuffer::CallbackImmed(Completion completion)
{
    Scope scope(*this);
    const int32_t state = m_external.State();
    if (state == ES_Loaded || state == ES_Failed) {
        if (completion)
            completion(this, state == ES_Loaded);
        return true;
    }
    LoadRequest request;
    request.completion = std::move(completion);
    return m_external.DoInput(EI_AddCallback, &request);
}

void RenderBuffer::Abort(bool removeFromQueue)
{
    Scope scope(*this);
    LoadRequest request;
    request.removeFromQueue = removeFromQueue ? 1 : 0;
    m_external.DoInput(EI_Abort, &request);
}

void RenderBuffer::MarkExternallyLoaded()
{
    Scope scope(*this);
    LoadRequest request;
    m_external.DoInput(EI_ExternallyLoaded, &request);
}

bool RenderBuffer::ForceBufferLoad()
{
    Scope scope(*this);
    // A failed load has already freed its owned bytes, and in AS_Unloaded no load is pending.
    if (m_external.State() == ES_Failed || m_asset.State() == AS_Unloaded)
        return false;
    LoadRequest copy = m_request;
    return m_external.DoInput(EI_LoadImmediate, &copy);
}

int32_t RenderBuffer::GetLoadStatus() const
{
    Hold hold(m_lock);
    const int32_t state = m_external.State();
    return state == ES_Loaded ? 1 : state == ES_Failed ? 0 : 2;
}

int32_t RenderBuffer::GetExternalState() const
{
    Hold hold(m_lock);
    return m_external.State();
}

int32_t RenderBuffer::GetAssetState() const
{
    Hold hold(m_lock);
    return m_asset.State();
}

bool RenderBuffer::RunCallback()
{
    if (m_request.completion) {
        // The completion is moved out and cleared before the call, so it runs once even if it
        // calls back into the buffer. The lock is held meanwhile, so it must not wait for a thread
        // that needs this buffer.
        Completion completion = std::move(m_request.completion);
        m_request.completion = nullptr;
        completion(this, m_external.State() == ES_Loaded);
    }
    return true;
}

bool RenderBuffer::BackgroundLoad(bool background)
{
    bool result = true;
    {
        Scope scope(*this);
        // The load works from a copy because m_request can change while the lock is open;
        // StoreCallback, for one, writes to it.
        LoadRequest copy = m_request;
        copy.background = background ? 1 : 0;
        if (!m_asset.DoInput(AI_LoadData, &copy)) {
            result = false;
        } else if (m_external.State() != ES_Loaded) { // else a forced load got there first
            // This gives up one level of the lock. For a queued load that lets status queries and
            // deletes through while the bytes load; in a forced load the outer Scope still holds
            // its own level.
            m_lock.Unlock();
            const bool loaded = LoadData(copy);
            m_lock.Lock(-1);
            // The bytes go whether or not the load succeeded, so LoadData must be done with them
            // when it returns.
            FreeOwnedData();
            copy.SetExtra(nullptr);
            m_request.SetExtra(nullptr);
            // A delete may have arrived while the lock was open. In AS_DeletePending this input
            // runs HandOver instead of Report, so the signal below wakes waiters that Report would
            // have woken.
            if (!m_asset.DoInput(loaded ? AI_LoadSuccess : AI_LoadFailed, &copy)) {
                SignalBufferLoaded();
                result = false;
            }
        }
    }
    return result;
}

// --- handlers (the buffer lock is held) ---

bool RenderBuffer::RequestLoad(void* self, void* argument)
{
    return Self(self)->m_asset.DoInput(AI_RequestLoad, argument);
}

bool RenderBuffer::LoadNow(void* self, void* argument)
{
    return Self(self)->m_asset.DoInput(AI_DoLoadNow, argument);
}

bool RenderBuffer::DoAbort(void* self, void* argument)
{
    RenderBuffer* b = Self(self);
    // The asset side drops its work first. The completion then hears false, because the external
    // state is already ES_Unloaded.
    const bool result = b->m_asset.DoInput(AI_Abort, argument);
    b->RunCallback();
    return result;
}

bool RenderBuffer::Complete(void* self, void*)
{
    RenderBuffer* b = Self(self);
    b->RunCallback();
    return b->m_external.State() == ES_Loaded;
}

bool RenderBuffer::StoreCallback(void* self, void* argument)
{
    Self(self)->m_request.completion = std::move(Request(argument).completion);
    return true;
}

bool RenderBuffer::CallBackNow(void* self, void* argument)
{
    RenderBuffer* b = Self(self);
    // The function of the argument, when it brings one; else the stored one.
    if (Request(argument).completion)
        Request(argument).completion(b, b->m_external.State() == ES_Loaded);
    else
        b->RunCallback();
    return true;
}

bool RenderBuffer::Enqueue(void* self, void* argument)
{
    RenderBuffer* b = Self(self);
    b->FreeOwnedData();
    // The request is stored before the push, since BackgroundLoad takes its bytes from m_request.
    // Without a published queue this returns false with the bytes already adopted, and Load cleans
    // up.
    b->m_request = Request(argument);
    b->m_adopted = true;
    AsyncLoadQueue* queue = AsyncLoadQueue::GetPublished();
    if (!queue)
        return false;
    return queue->PushBackground(AsyncLoadEntry(
        b, [b](bool background) { return b->BackgroundLoad(background); }, [b](bool remove) { b->Abort(remove); }));
}

bool RenderBuffer::LoadHere(void* self, void* argument)
{
    RenderBuffer* b = Self(self);
    // ForceBufferLoad passes a copy of m_request with the same data pointer. Freeing it here would
    // destroy the very bytes about to be loaded.
    if (Request(argument).data != b->m_request.data)
        b->FreeOwnedData();
    b->m_request = Request(argument);
    b->m_adopted = true;
    return b->BackgroundLoad(false);
}

bool RenderBuffer::Wait(void* self, void*)
{
    RenderBuffer* b = Self(self);
    // The event resets itself, so a signal can go to another waiter; the time slice bounds that
    // loss and the state decides. The lock must be open during the wait, or the loading thread
    // could not record its result.
    while (b->m_asset.State() == AS_Loading) {
        b->m_lock.Unlock();
        BufferLoadEvent().Lock(kWaitSliceMs);
        b->m_lock.Lock(-1);
    }
    return b->m_external.State() == ES_Loaded;
}

bool RenderBuffer::Report(void* self, void* argument)
{
    RenderBuffer* b = Self(self);
    // The asset machine has already moved, so its state tells success from failure. The signal
    // follows the external input, so a woken thread finds both machines settled.
    const bool result =
        b->m_external.DoInput(b->m_asset.State() == AS_Loaded ? EI_LoadSuccess : EI_LoadFailed, argument);
    SignalBufferLoaded();
    return result;
}

bool RenderBuffer::Dequeue(void* self, void* argument)
{
    // Without the flag the entry stays in the queue and the abort counts as done. With it, the
    // answer is the queue's, or false when no queue is published.
    if (!Request(argument).removeFromQueue)
        return true;
    AsyncLoadQueue* queue = AsyncLoadQueue::GetPublished();
    return queue && queue->Remove(Self(self));
}

bool RenderBuffer::MayDelete(void* self, void*)
{
    return Self(self)->m_asset.State() != AS_DeletePending;
}

bool RenderBuffer::HandOver(void* self, void*)
{
    // Just a flag is set, because this call still runs inside the buffer's own machine; the last
    // Scope to close acts on it.
    Self(self)->m_handedOver = true;
    return false;
}

// --- geometry buffers ---

RenderGeometryBuffer::~RenderGeometryBuffer()
{
    // This catches a device made by a load that was still running when PrepareForDelete released
    // the earlier one or found none.
    if (m_device)
        m_device->Release();
}

bool RenderGeometryBuffer::PrepareForDelete()
{
    {
        Hold hold(Lock());
        // The member is cleared before the release, so Bind answers false from then on and the
        // destructor does not release the same device twice.
        if (RenderStaticBuffer* device = m_device) {
            m_device = nullptr;
            device->Release();
        }
    }
    return RenderBuffer::PrepareForDelete();
}

bool RenderGeometryBuffer::Bind()
{
    return m_device ? m_device->Bind() : false;
}

bool RenderGeometryBuffer::LoadGeometry(const LoadRequest& request, bool vertices)
{
    // A device buffer that already exists is updated in place, so neither the manager nor the
    // vertex or index choice matters here.
    if (m_device) {
        m_count = request.elementCount;
        return m_device->Update(request.data, request.reserved, request.elementCount, request.elementSize,
                                request.background != 0);
    }
    RenderBufferManager* manager = RenderBufferManager::GetPublished();
    if (!manager)
        return false;
    RenderStaticBuffer* device =
        vertices
            ? manager->CreateVertexBuffer(nullptr, request.elementCount, request.elementSize, request.staticFlag != 0,
                                          request.usage, request.data, request.background != 0)
            : manager->CreateIndexBuffer(nullptr, request.elementCount, request.staticFlag != 0, request.usage,
                                         request.data, request.background != 0);
    if (!device)
        return false;
    // The device and count are stored only once creation has succeeded. The device's reference is
    // then held until PrepareForDelete or the destructor gives it back.
    m_device = device;
    m_count = request.elementCount;
    return true;
}

bool RenderVertexBuffer::SetVertexCount(uint32_t count)
{
    // Only a declaration named NoVertex lets the count be set by hand; for others it comes from
    // the elementCount of the load. A buffer without a declaration is refused too.
    if (!m_decl || std::strcmp(m_decl->GetName().TextOrEmpty(), "NoVertex") != 0)
        return false;
    m_count = count;
    return true;
}

} // namespace E2
