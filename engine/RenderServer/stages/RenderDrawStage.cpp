/*
 * Runs the draw step of each frame on the render thread. DoFrame pops the views of the payload,
 * writes pending uniform updates, has Render draw each view and hands the ones with a window to
 * the next stage in a SwapPayload. Render sets up targets and per-view state, chooses between
 * DrawDepth and DrawScene by output mode, then composites, draws UI and notifies listeners. The
 * passes share the GlobalLightData block and one shadow map unit, so the order in which they write
 * and bind these matters. Between frames, WaitForWork and PostFrame run queued loads, deletions
 * and the shader cache saver.
 */
#include "stages/RenderDrawStage.h"

#include "buffers/RenderBufferManager.h"
#include "context/RenderContextState.h"
#include "context/RenderStateTables.h"
#include "deferred/AsyncLoadQueue.h"
#include "deletion/DeleteQueue.h"
#include "drawlists/AlphaDrawList.h"
#include "drawlists/ClientHackDrawList.h"
#include "drawlists/DecalDrawList.h"
#include "drawlists/DepthDrawList.h"
#include "drawlists/DrawListContext.h"
#include "drawlists/DrawListGroup.h"
#include "drawlists/OpaqueDrawList.h"
#include "drawlists/PrePassDrawList.h"
#include "drawlists/TerrainDrawList.h"
#include "frame/DrawInterface.h"
#include "frame/DrawUpdateQueue.h"
#include "frame/RenderCompositor.h"
#include "frame/NodeInstanceRecord.h"
#include "frame/ViewDrawState.h"
#include "geometry/SimpleGeometry.h"
#include "interface/RenderParameters.h"
#include "interface/VertexDecl.h"
#include "manager/RenderContext.h"
#include "manager/RenderServerManager.h"
#include "methods/AlphaDrawMethod.h"
#include "methods/DepthDrawMethod.h"
#include "methods/StdDrawMethod.h"
#include "options/DebugItemCheckBox.h"
#include "options/DebugItemSpinnerBase.h"
#include "options/RenderOptionsState.h"
#include "resources/RenderUIComponent.h"
#include "scene/RenderCamera.h"
#include "scene/RenderLight.h"
#include "textures/RenderTextureBuffer.h"
#include "textures/RenderTextureManager.h"
#include "textures/RenderTextureSampler.h"
#include "textures/SharedTextureManager.h"
#include "threads/RenderThread.h"
#include "threads/ZelClock.h"
#include "views/RenderTarget.h"
#include "views/RenderView.h"
#include "views/RenderWindow.h"

#include <algorithm>
#include <cstring>

namespace E2 {

namespace {

// The two debug switches are the process's: a panel that showed them would
// outlive any one server.
struct DrawStageDebugItems
{
    std::atomic<bool> loadWhileWaiting{false};
    std::atomic<int32_t> loadsPerPoll{0};
    DebugItemCheckBox loadBox{Zel::PString("LoadBufsDraw"), &loadWhileWaiting};
    // The count starts at 0, so the check box alone starts no load: WaitForWork then only
    // processes deletions and sleeps until the count is raised.
    DebugItemSpinnerBase loadSpinner{Zel::PString("NumBufLoads"), &loadsPerPoll, 0, 100000, 100};
};

DrawStageDebugItems& DrawStageDebug()
{
    // Allocated once and never deleted, so the items stay valid even while other static objects
    // are being destroyed.
    static DrawStageDebugItems* items = new DrawStageDebugItems();
    return *items;
}

// The unit the programs read "shadowMap" from: the server's system texture
// map keeps it (the one below "textureInit"), 14 of 16 units without one.
int32_t DrawStageShadowMapUnit()
{
    const SystemTextureMap* map = SystemTextureMap::GetPublished();
    const int32_t unit = map ? map->Get(1).unit : -1;
    return unit >= 0 ? unit : 14;
}

// Null is not ready, a RenderBuffer is ready only at load status 1, and a resource of another type
// counts as ready because it has no load status to ask for here.
bool DrawStageBufferReady(RenderResource* buffer)
{
    if (!buffer)
        return false;
    if (auto* b = dynamic_cast<RenderBuffer*>(buffer))
        return b->GetLoadStatus() == 1;
    return true;
}

// Gives 0 for null as well as for a resource that is no vertex buffer, since dynamic_cast yields
// null in both cases.
int32_t DrawStageVertexCount(RenderResource* buffer)
{
    auto* vertices = dynamic_cast<RenderVertexBuffer*>(buffer);
    return vertices ? int32_t(vertices->GetElementCount()) : 0;
}

int32_t DrawStageIndexCount(RenderResource* buffer)
{
    auto* indices = dynamic_cast<RenderIndexBuffer*>(buffer);
    return indices ? int32_t(indices->GetElementCount()) : 0;
}

} // namespace

RenderDrawStage::RenderDrawStage(RenderServerManager* server) : RenderWorkStage(kDraw), m_server(server)
{
    // Builds the debug items along with the stage, rather than at the first WaitForWork.
    DrawStageDebug();
}

RenderDrawStage::~RenderDrawStage()
{
    ReleaseSamplers();
}

// The server given at construction wins over the published one. The result can still be null when
// neither exists, so callers check it.
RenderServerManager* RenderDrawStage::GetServer() const
{
    return m_server ? m_server : RenderServerManager::GetPublished();
}

bool RenderDrawStage::Init()
{
    RenderServerManager* server = GetServer();
    // Without a server comparison sampling is assumed to be supported; BindShadowSampler still
    // asks for the sampler itself before it uses filtering.
    m_comparisonSampling = !server || server->IsFeatureSupported(4);
    return true;
}

// Fills only the empty slots, so a repeated call keeps the samplers it already has. A slot whose
// sampler cannot be made stays null, and the shadow binding copes with that.
void RenderDrawStage::CreateSamplers()
{
    RenderServerManager* server = GetServer();
    if (!server)
        return;
    for (RenderTextureSampler** slot : {&m_comparisonSampler, &m_plainSampler}) {
        if (*slot)
            continue;
        RenderTextureSampler* made = server->CreateTextureSampler();
        if (!made)
            continue;
        SamplerDesc desc;
        // The two samplers differ in this one field; the plain one keeps the default description.
        if (slot == &m_comparisonSampler)
            desc.comparison = kCompareLessEqual;
        // A sampler that fails to initialise is released here and never stored, so a slot that is
        // not null holds a usable sampler.
        if (!made->CreateSampler(false, desc)) {
            made->Release();
            continue;
        }
        *slot = made;
    }
}

void RenderDrawStage::ReleaseSamplers()
{
    for (RenderTextureSampler** slot : {&m_comparisonSampler, &m_plainSampler})
        if (*slot) {
            (*slot)->Release();
            *slot = nullptr;
        }
    // This pointer is only an alias of one of the two slots and owns no reference, so it must not
    // outlast them.
    m_boundShadowSampler = nullptr;
}

void RenderDrawStage::OnThreadEnter(RenderThread* thread, bool ownThread, int32_t startFrame)
{
    CreateSamplers();
    RenderWorkStage::OnThreadEnter(thread, ownThread, startFrame);
}

void RenderDrawStage::OnThreadExit(RenderThread* thread, bool ownThread)
{
    // The cache is saved before the base class leaves the thread, and the samplers are released
    // after it, the reverse of the order in OnThreadEnter.
    SaveShaderCache();
    RenderWorkStage::OnThreadExit(thread, ownThread);
    ReleaseSamplers();
}

// The three setters share one lock. DoFrame copies the callback and the observer when it starts,
// so a replacement made during a frame takes effect with the next one, and both phases of a frame
// reach the same callback.
void RenderDrawStage::SetFrameCallback(const std::function<void(int32_t, uint32_t, int32_t)>& callback)
{
    std::lock_guard<std::mutex> hold(m_callbackLock);
    m_callback = callback;
}

void RenderDrawStage::SetStateObserver(const std::function<void(DrawStateCache*)>& observer)
{
    std::lock_guard<std::mutex> hold(m_callbackLock);
    m_observer = observer;
}

void RenderDrawStage::SetCacheSaver(const std::function<void()>& saver)
{
    std::lock_guard<std::mutex> hold(m_callbackLock);
    m_cacheSaver = saver;
}

void RenderDrawStage::SaveShaderCache()
{
    // The saver is copied out and called without the lock, so a slow saver does not block the
    // setters and one that calls a setter does not deadlock.
    std::function<void()> saver;
    {
        std::lock_guard<std::mutex> hold(m_callbackLock);
        saver = m_cacheSaver;
    }
    if (saver)
        saver();
}

// The uniform updates the culls committed up to this frame, written with
// the draw thread's context before a view reads them.
void RenderDrawStage::PropagateData(RenderContext* context, int32_t frame)
{
    if (DrawUpdateQueue* updates = DrawUpdateQueue::GetGlobal())
        updates->ProcessQueue(context, frame);
}

// False, with both outputs untouched, until a frame has drawn a view. Frame number and time come
// from a single atomic load, so they always belong to the same frame.
bool RenderDrawStage::GetLastViewFrame(uint32_t& frame, uint64_t& microseconds) const
{
    if (!m_anyViewFrame.load())
        return false;
    const uint64_t packed = m_lastViewFrame.load();
    frame = uint32_t(packed >> 32);
    microseconds = packed & 0xFFFFFFFFu;
    return true;
}

// The loop ends as soon as a frame is in the mailbox, the stage goes inactive or the switch is
// turned off; the base class then does the real waiting. A frame that arrives during a poll waits
// until that poll's loads, deletions and sleep are over.
bool RenderDrawStage::WaitForWork(int32_t& frame)
{
    DrawStageDebugItems& debug = DrawStageDebug();
    // With "LoadBufsDraw" on, background loads run while no frame is waiting.
    while (debug.loadWhileWaiting.load() && IsActive() && !MailboxHolds()) {
        AsyncLoadQueue* queue = AsyncLoadQueue::GetPublished();
        AsyncLoadEntry entry;
        // The limit is tested before PopBackground, so no entry is taken off the queue without
        // being run.
        for (int32_t i = 0; queue && i < debug.loadsPerPoll.load() && queue->PopBackground(entry); ++i)
            entry.Run(false);
        if (DeleteQueue* deletions = DeleteQueue::GetPublished())
            deletions->ProcessDeleted(0xFFFFFFFFu, true);
        // Keeps the poll from spinning when there is nothing to load.
        Zel::Sleep(1);
    }
    return RenderWorkStage::WaitForWork(frame);
}

// Draws one payload. A frame without a DrawPayload still posts a closed, empty SwapPayload, so the
// next stage receives exactly one payload per frame whatever was drawn.
bool RenderDrawStage::DoFrame(RenderThread* thread, bool, int32_t frame)
{
    const uint64_t started = Zel::GetMicroseconds();
    RenderContext* context = thread ? thread->GetRenderContext() : nullptr;
    RenderContextState* state = context ? context->GetStateCache() : nullptr;
    // Top and depth of the frame stack are noted so that the end of the frame can remove whatever
    // the views left on it.
    RenderTargetFrame* frameAtStart = state ? state->GetFrameStack().Top() : nullptr;
    const size_t depthAtStart = state ? state->GetFrameStack().GetDepth() : 0;
    auto* input = dynamic_cast<DrawPayload*>(GetCurrentInput());
    // Updates and callbacks go by the payload's own frame number, while posting and timing use the
    // frame the thread was given.
    const int32_t payloadFrame = input ? input->GetFrame() : frame;
    std::function<void(int32_t, uint32_t, int32_t)> callback;
    std::function<void(DrawStateCache*)> observer;
    {
        std::lock_guard<std::mutex> hold(m_callbackLock);
        callback = m_callback;
        observer = m_observer;
    }
    if (callback)
        callback(kPhaseStart, static_cast<uint32_t>(frame), payloadFrame);
    // This reference is held to the end of the function because views are still pushed, and the
    // payload closed, after it may already have been posted.
    auto* swap = new SwapPayload(payloadFrame);
    bool swapTriggered = false;
    bool firstSync = true;
    bool drewView = false;
    if (input) {
        input->ProcessDrawStageCommands();
        while (DrawStateCache* cache = input->Pop()) {
            // The observer sees every cache of the payload, including those that are not views and
            // are otherwise just released.
            if (observer)
                observer(cache);
            auto* view = dynamic_cast<ViewDrawState*>(cache);
            if (view) {
                PropagateData(context, payloadFrame);
                Render(context, view, frame, firstSync);
                drewView = true;
                if (view->GetProxy() && view->GetProxy()->window) {
                    swap->Push(cache);
                    // Posting happens at the first view with a window, so the next stage can start
                    // on it while later views are still being drawn. The flag keeps the payload
                    // from being posted twice.
                    if (!swapTriggered) {
                        swapTriggered = true;
                        PostToNext(frame, swap);
                    }
                }
            }
            // Pushing a view to the swap payload does not replace this release: the reference
            // popped above is dropped for every cache.
            cache->Release();
        }
    }
    // Runs once more after the last view, so updates are written even in a frame that drew none.
    PropagateData(context, payloadFrame);
    // Close comes after the loop because any view in it may still be pushed.
    swap->Close();
    if (!swapTriggered)
        PostToNext(frame, swap);
    if (state && state->GetFrameStack().Top() != frameAtStart)
        state->GetFrameStack().PopTo(depthAtStart);
    swap->Release();
    const uint64_t took = Zel::GetMicroseconds() - started;
    m_lastFrameMicroseconds.store(took);
    if (drewView) {
        // The frame number goes in the upper 32 bits and the time, capped at 32 bits, in the
        // lower. Frame 5 at 2000 microseconds gives 5 * 4294967296 + 2000 = 21474838480, and
        // GetLastViewFrame shifts and masks it back to 5 and 2000.
        m_lastViewFrame.store((uint64_t(uint32_t(frame)) << 32) | std::min<uint64_t>(took, 0xFFFFFFFFu));
        // Set after the pair, so a reader that sees true finds a stored pair behind it.
        m_anyViewFrame.store(true);
    }
    if (callback)
        callback(kPhaseEnd, static_cast<uint32_t>(frame), payloadFrame);
    return true;
}

// Draws one view from target setup to read-back. firstSync belongs to DoFrame and is shared by all
// views of the payload. Every path answers the view's extraction once and leaves the frame stack
// at the depth it had on entry.
void RenderDrawStage::Render(RenderContext* context, ViewDrawState* view, int32_t frame, bool& firstSync)
{
    ViewProxy* proxy = view->GetProxy();
    RenderContextState* state = context ? context->GetStateCache() : nullptr;
    if (!proxy || !state) {
        // Nothing can be drawn, but a read-back waiting on the view still
        // gets its one answer.
        view->AttachDrawLists(nullptr);
        view->FinishExtraction(static_cast<uint32_t>(frame));
        return;
    }
    m_viewsDrawn.fetch_add(1);
    FrameBufferStack& frames = state->GetFrameStack();
    const size_t depthAtEntry = frames.GetDepth();
    // Negative sizes become 0 before the conversion, which would otherwise turn -1 into
    // 4294967295.
    const uint32_t width = uint32_t(proxy->width > 0 ? proxy->width : 0);
    const uint32_t height = uint32_t(proxy->height > 0 ? proxy->height : 0);
    RenderTargetFrame* output = nullptr;
    // A view with its own target draws there and has no base frame. Otherwise the window's output
    // frame is the base, and the main target, if there is one, is pushed above it.
    if (proxy->ownTarget) {
        frames.SetBaseFrame(nullptr);
        if (proxy->mainTarget)
            frames.PushPair(width, height, proxy->ownTarget, proxy->mainTarget);
        else
            frames.Push(width, height, proxy->ownTarget);
    } else {
        // The acquired frame carries a reference that is released at the end of this function; it
        // is null for a view without a window.
        output = proxy->window ? proxy->window->AcquireOutputFrame() : nullptr;
        frames.SetBaseFrame(output, proxy->window);
        if (proxy->mainTarget)
            frames.Push(width, height, proxy->mainTarget);
    }
    // The block is changed in place, so each value is paired with its dirty bit here, and both are
    // set back the same way after the passes.
    RenderContextState::Block& b = state->Desired();
    b.frontFaceFlip = proxy->d3d ? 1 : 0;
    b.rasterDirty |= RenderContextState::kFrontFaceFlip;
    b.reversedDepth = proxy->floatDepth ? 1 : 0;
    b.depthDirty |= RenderContextState::kReversedDepth;
    if (const ViewDrawState::ViewListener& listener = view->GetViewListener())
        listener(view, frame);
    // With batching, every node's transform record is written before the
    // view draws anything; its chunk draws bind their ranges.
    if (m_batch.IsEnabled()) {
        if (DrawListGroup* lists = view->GetDrawLists())
            m_batch.BatchTransformBuffers(context, *view, m_batch.BeginView(lists->GetInstanceCount()));
        UniformBatch::SetCurrent(&m_batch);
    }
    // Has to precede the passes, whose programs read the ViewParameters block written here.
    BeginViewUniforms(context, view);
    // Modes 6 and 7 are depth passes, so the range below in effect covers 1 to 5 and 8 to 11. Any
    // other mode draws no lists but still goes through compositing, listeners and clean-up.
    if (proxy->outputMode == 6 || proxy->outputMode == 7)
        DrawDepth(context, view);
    else if (proxy->outputMode >= 1 && proxy->outputMode <= 11)
        DrawScene(context, view);
    // Cleared whether or not batching was on, so the compositor and the UI never draw with this
    // view's batch as the current one.
    UniformBatch::SetCurrent(nullptr);
    b.frontFaceFlip = 0;
    b.reversedDepth = 0;
    b.rasterDirty |= RenderContextState::kFrontFaceFlip;
    b.depthDirty |= RenderContextState::kReversedDepth;
    // The passes were the last users of the draw lists, which are detached before the compositor
    // and the listeners run.
    view->AttachDrawLists(nullptr);

    bool finished = false;
    if (RenderCompositor* compositor = proxy->compositor) {
        compositor->SetChain(proxy->postProcChain);
        bool composite = true;
        if (proxy->mainTarget) {
            // The wait happens at most once per payload, at the first view that has a compositor
            // and a main target but no target of its own. Views that do not qualify leave the flag
            // set for a later one.
            if (firstSync && !proxy->ownTarget) {
                firstSync = false;
                // When the wait fails the view is given up: compositing, UI, listeners and
                // FinishView are all skipped, but the read-back and the release of the output
                // frame below still happen.
                if (!WaitForSync(frame)) {
                    frames.PopTo(depthAtEntry);
                    composite = false;
                    finished = true;
                }
            }
            if (composite) {
                frames.Pop(); // the main target is no longer current
                compositor->Composite(context, view);
                DrawUIComponents(context, view);
            }
        }
        if (!finished)
            NotifyDrawListeners(context, view, frame);
        // FinishView is for views that draw to a window's frame; a view with its own target ends
        // with its read-back instead.
        if (!finished && !proxy->ownTarget)
            FinishView(context, view);
    } else {
        NotifyDrawListeners(context, view, frame);
        if (!proxy->ownTarget)
            FinishView(context, view);
    }
    frames.PopTo(depthAtEntry);
    // An own target is read back once drawn, whether or not it was composited.
    view->FinishExtraction(static_cast<uint32_t>(frame));
    if (output)
        output->Release();
}

// Supplies one node's ObjectLightData for the light being drawn. False means that nothing was
// bound or written, which is the normal answer for any light type other than 1 and 2.
bool RenderDrawStage::BindObjectLightData(RenderContext* context, DrawListContext& lists, const DrawLightRecord& light,
                                          const NodeInstanceRecord& node)
{
    // The main passes' programs read the sun from "GlobalLightData": only a
    // point or spot pass sends its light, so batched transforms stay the
    // main pass's only per-object data.
    RenderBufferManager* buffers = RenderBufferManager::GetPublished();
    if ((light.lightType != 1 && light.lightType != 2) || !buffers || !lists.view || !lists.view->HasCamera())
        return false;
    // A record already written by BatchObjectLightData is only bound. If the batch has none for
    // this node, the values are computed and uploaded through the shared block below.
    if (m_batch.IsEnabled() && m_batch.BindObjectLight(context, &node))
        return true;
    ViewUniformData::NodeValues values;
    values.drawMatrix = node.drawMatrix;
    values.worldPosition = node.worldPosition;
    values.worldOrientation = node.worldOrientation;
    uint8_t bytes[ViewUniformData::kObjectLightBytes];
    ViewUniformData::FillObjectLightData(lists.view->GetCamera(), light.position, light.direction, values, bytes);
    static const Zel::PString kObjectLightData("ObjectLightData");
    return buffers->UpdateSharedBlock(context, kObjectLightData, bytes, sizeof bytes, false, true);
}

// Supplies one node's matrices for a split shadow pass and answers false for any other depth kind.
// Split counts outside 1 to kMaxSplits are refused, which keeps the writes within the fixed array
// below.
bool RenderDrawStage::BindShadowGenData(RenderContext* context, DrawListContext& lists, const DrawMethod& method,
                                        const NodeInstanceRecord& node)
{
    RenderBufferManager* buffers = RenderBufferManager::GetPublished();
    const int32_t splits = method.GetSplitCount();
    if (method.GetDepthKind() != DrawMethod::kPSSMShadow || !buffers || !lists.view || !lists.view->HasCamera() ||
        splits < 1 || splits > ViewUniformData::kMaxSplits || lists.view->GetShadowSplitCount() < 1)
        return false;
    if (m_batch.IsEnabled() && m_batch.BindShadowGen(context, &node))
        return true;
    // Zeroed because fewer splits may be filled than are sent. With 4 splits in the method and 3
    // in the view, three are computed and the fourth goes up as zeros.
    uint8_t bytes[ViewUniformData::ShadowGenBytes(ViewUniformData::kMaxSplits)] = {};
    ViewUniformData::FillPSSMGenPerObjectData(node.drawMatrix, lists.view->GetCamera().projection,
                                              lists.view->GetShadowCrops(),
                                              std::min(splits, lists.view->GetShadowSplitCount()), bytes);
    static const Zel::PString kPSSMGenPerObjectData("PSSMGenPerObjectData");
    return buffers->UpdateSharedBlock(context, kPSSMGenPerObjectData, bytes, ViewUniformData::ShadowGenBytes(splits),
                                      false, true);
}

// Listeners are called in list order on the draw thread, after the passes and any compositing of
// the view.
void RenderDrawStage::NotifyDrawListeners(RenderContext* context, ViewDrawState* view, int32_t frame)
{
    ViewProxy* proxy = view ? view->GetProxy() : nullptr;
    if (!proxy)
        return;
    for (RenderDrawListener* listener : proxy->drawListeners)
        listener->OnViewDrawn(context, view, frame);
}

// Fills and uploads the ViewParameters block for the view. Without a proxy, a camera or a buffer
// manager it writes nothing.
void RenderDrawStage::BeginViewUniforms(RenderContext* context, ViewDrawState* view)
{
    ViewProxy* proxy = view->GetProxy();
    RenderBufferManager* buffers = RenderBufferManager::GetPublished();
    if (!proxy || !view->HasCamera() || !buffers)
        return;
    ViewUniformData::ViewValues values;
    values.camera = view->GetCamera();
    // Only the main position is taken from the view itself; main orientation and field of view are
    // those of the camera being drawn.
    values.mainPosition = view->GetMainPosition();
    values.mainOrientation = values.camera.orientation;
    values.mainFieldOfView = values.camera.fieldOfView;
    values.floatDepth = proxy->floatDepth;
    values.direct3D = proxy->d3d;
    values.width = proxy->width;
    values.height = proxy->height;
    values.sceneTime = proxy->sceneTime;
    // Without a server the shared parameters keep the defaults of ViewValues.
    if (RenderServerManager* server = GetServer()) {
        const Block4x4 shared = server->GetViewBlock();
        // Guards the raw copy below: a change in the size of either side stops the build instead
        // of overrunning or truncating.
        static_assert(sizeof shared.rows == sizeof values.sharedParameters, "sixteen words");
        std::memcpy(values.sharedParameters, shared.rows, sizeof values.sharedParameters);
    }
    uint8_t bytes[ViewUniformData::kViewParametersBytes] = {};
    ViewUniformData::FillViewParameters(values, bytes);
    static const Zel::PString kViewParameters("ViewParameters");
    buffers->UpdateSharedBlock(context, kViewParameters, bytes, sizeof bytes, false, true);
}

// Draws the depth list for a shadow map: mode 6 as a standard shadow, mode 7 as a split one. The
// state is pushed first so that depth clamping ends with this pass.
void RenderDrawStage::DrawDepth(RenderContext* context, ViewDrawState* view)
{
    RenderContextState* state = context->GetStateCache();
    DrawListGroup* lists = view->GetDrawLists();
    ViewProxy* proxy = view->GetProxy();
    state->Push();
    state->Desired().depthClamp = 1;
    state->Desired().rasterDirty |= RenderContextState::kDepthClamp;
    DrawListContext listContext(this, view, context);
    const int32_t kind = proxy->outputMode == 6 ? DrawMethod::kStandardShadow : DrawMethod::kPSSMShadow;
    DepthDrawMethod method(kind, DrawMethod::kLightMain, DrawMethod::kPSSMStandard, 27);
    if (kind == DrawMethod::kPSSMShadow) {
        // The layer count of the depth target sets the number of splits to draw; without a target
        // or with no layers, 4 is assumed.
        const OffscreenRenderTarget* target = proxy->ownTarget ? proxy->ownTarget->GetDepth().target : nullptr;
        const int32_t layers = target ? target->GetLayers() : 0;
        method.SetLayerCount(layers > 0 ? layers : 4);
    }
    method.SetMaterialMask(27);
    // All split records are written before either half draws, so that BindShadowGenData can bind
    // them instead of uploading per node.
    if (kind == DrawMethod::kPSSMShadow && m_batch.IsEnabled())
        m_batch.BatchShadowGenData(context, *view, method.GetSplitCount());
    if (lists && lists->depth) {
        lists->depth->DrawHalf(0, listContext, method, true);
        lists->depth->DrawHalf(1, listContext, method, false);
    }
    state->Pop();
}

// Binds the shadow texture with a matching sampler and switches the method to its filtered
// programs when they can be used. Call it before the method draws, and pair it with
// UnbindShadowSampler.
void RenderDrawStage::BindShadowSampler(RenderContext* context, RenderTextureBuffer* shadow, DrawMethod& method)
{
    RenderTextureSampler* sampler = m_plainSampler;
    if (GetFilteredShadows()) {
        // A missing comparison sampler falls back to the plain one, and no
        // sampler at all leaves filtering off rather than binding none.
        // The filtered programs compare in the sampler: without the
        // comparison sampler they are not used.
        if (m_comparisonSampling && m_comparisonSampler) {
            sampler = m_comparisonSampler;
            method.SetPcfFilter(true);
        }
    }
    BindTexture(context, DrawStageShadowMapUnit(), shadow);
    if (sampler)
        sampler->BindSampler(DrawStageShadowMapUnit());
    // Remembered so that the unbinding reaches this same sampler even if the filter option changes
    // in between.
    m_boundShadowSampler = sampler;
}

void RenderDrawStage::UnbindShadowSampler(RenderContext* context, RenderTextureBuffer*)
{
    BindTexture(context, DrawStageShadowMapUnit(), nullptr);
    if (m_boundShadowSampler)
        m_boundShadowSampler->UnbindSampler(DrawStageShadowMapUnit());
    m_boundShadowSampler = nullptr;
}

// Draws the lit scene in a fixed order: pre-pass, opaque, client priorities with terrain among
// them, decals, the additive lights, alpha, and client priority 17 last. Changes to depth writes
// and material masks carry over from step to step, so moving a step changes the state it draws
// with.
void RenderDrawStage::DrawScene(RenderContext* context, ViewDrawState* view)
{
    DrawListGroup* lists = view->GetDrawLists();
    ViewProxy* proxy = view->GetProxy();
    DrawListContext lc(this, view, context);
    if (!lists)
        return;
    WriteMainLight(context, view);
    // A reference into the view, so the methods that are given its address can use it throughout
    // this function.
    DrawLightRecord& mainLight = view->MainLight();
    RenderTextureBuffer* shadow = mainLight.shadowTexture;
    // The texture decides whether there is a shadow and its layers decide which kind: 1 layer is a
    // standard shadow, 4 layers a split one.
    const int32_t shadowType = !shadow                      ? DrawMethod::kNoShadow
                               : mainLight.shadowLayers < 2 ? DrawMethod::kStandardShadow
                                                            : DrawMethod::kPSSMShadow;
    // Two methods for the two halves of a list: half 0 draws with the shadow, half 1 without it.
    StdDrawMethod shadowed(shadowType, DrawMethod::kLightMain, 11);
    StdDrawMethod plain(DrawMethod::kNoShadow, DrawMethod::kLightMain, 11);
    // Comes before the first draw with the shadowed method, because it may also turn on that
    // method's filter.
    if (shadow)
        BindShadowSampler(context, shadow, shadowed);
    shadowed.BindLight(&mainLight, true);
    plain.BindLight(&mainLight, false);
    shadowed.SetMaterialMask(11);
    plain.SetMaterialMask(11);
    if (lists->prePass) {
        lists->prePass->SetClearColour(proxy->clearColour);
        lists->prePass->flags = 7;
        StdDrawMethod first(DrawMethod::kNoShadow, DrawMethod::kLightMain, 2);
        StdDrawMethod second(DrawMethod::kNoShadow, DrawMethod::kLightMain, 2);
        first.SetDepthState(false, false);
        second.SetDepthState(false, false);
        lists->prePass->DrawHalf(0, lc, first);
        lists->prePass->DrawHalf(1, lc, second);
    }
    shadowed.SetDepthWrite(true);
    plain.SetDepthWrite(true);
    if (lists->opaque) {
        lists->opaque->DrawHalf(0, lc, shadowed);
        lists->opaque->DrawHalf(1, lc, plain);
    }
    ClientHackDrawList* client = lists->client;
    // Both ends are included, so equal bounds draw one priority. Without a client list nothing is
    // drawn.
    auto priorities = [&](int32_t from, int32_t to, const DrawMethod& method) {
        for (int32_t p = from; client && p <= to; ++p)
            client->DrawPriorityBoth(p, lc, method);
    };
    priorities(0, 8, shadowed);
    // Terrain needs mask 16 for its two passes only; the caller's mask is put back so that the
    // client priorities after it are not drawn with the terrain mask.
    auto terrain = [&](DrawMethod& method, int32_t restoreMask) {
        method.SetMaterialMask(16);
        if (lists->terrain) {
            lists->terrain->DrawPass(0, lc, method);
            lists->terrain->DrawPass(1, lc, method);
        }
        method.SetMaterialMask(restoreMask);
    };
    terrain(shadowed, 11);
    priorities(9, 10, shadowed);
    // Priority 11 alone is drawn without depth writes, which are on again for 12 to 16.
    shadowed.SetDepthWrite(false);
    priorities(11, 11, shadowed);
    shadowed.SetDepthWrite(true);
    priorities(12, 16, shadowed);
    // Decals leave the depth buffer unchanged. Writes stay off on both methods' shared path until
    // they are turned on again for priority 17.
    shadowed.SetDepthWrite(false);
    if (lists->decal) {
        lists->decal->DrawHalf(0, lc, shadowed);
        lists->decal->DrawHalf(1, lc, plain);
    }
    // The light passes use methods without a shadow, so the map is taken off its unit and bound
    // anew for alpha.
    if (shadow)
        UnbindShadowSampler(context, shadow);

    // Each light overwrites the GlobalLightData block, which is why the main light is written a
    // second time right after this call.
    DrawLights(context, view, lc);

    // Alpha, with the main light again.
    WriteMainLight(context, view);
    AlphaDrawMethod alphaShadowed(shadowType, DrawMethod::kLightMain);
    AlphaDrawMethod alphaPlain(DrawMethod::kNoShadow, DrawMethod::kLightMain);
    alphaShadowed.BindLight(&mainLight, true);
    alphaPlain.BindLight(&mainLight, false);
    alphaShadowed.SetMaterialMask(27);
    alphaPlain.SetMaterialMask(27);
    // Bound again rather than kept, since the filter choice is stored per method and the alpha
    // method has not received it yet.
    if (shadow)
        BindShadowSampler(context, shadow, alphaShadowed);
    if (lists->alpha) {
        // The kind is the outer loop, so both halves of kind 0 are drawn before any of kind 1.
        for (int32_t kind = 0; kind < 2; ++kind) {
            lists->alpha->DrawKind(0, kind, lc, alphaShadowed);
            lists->alpha->DrawKind(1, kind, lc, alphaShadowed);
        }
        // Kind 2 is drawn unlit: the light is detached and both shadow and light are configured
        // away, with mask 4 in place of 27.
        alphaShadowed.SetMaterialMask(4);
        alphaPlain.SetMaterialMask(4);
        alphaShadowed.BindLight(nullptr, false);
        alphaShadowed.Configure(DrawMethod::kNoShadow, DrawMethod::kLightNone);
        alphaPlain.Configure(DrawMethod::kNoShadow, DrawMethod::kLightNone);
        lists->alpha->DrawKind(0, 2, lc, alphaShadowed);
        lists->alpha->DrawKind(1, 2, lc, alphaShadowed);
    }
    // Undoes the setting left from the decals, so priority 17 writes depth.
    shadowed.SetDepthWrite(true);
    plain.SetDepthWrite(true);
    priorities(17, 17, shadowed);
    if (shadow)
        UnbindShadowSampler(context, shadow);
}

// Fills the GlobalLightData block with the scene's main light and the shadow bias matrix.
// DrawScene calls it before the main passes and again after DrawLights has reused the block.
void RenderDrawStage::WriteMainLight(RenderContext* context, ViewDrawState* view)
{
    RenderBufferManager* buffers = RenderBufferManager::GetPublished();
    ViewProxy* proxy = view->GetProxy();
    if (!buffers || !proxy)
        return;
    // The bias follows the device: where its depth runs 0..1 its texture
    // rows run down from the top, whichever way the view turns its rows.
    const bool direct3D = RenderCamera::IsServerDepthZeroToOne();
    // The convention is passed on only when it changes, and before Update, so the bias is brought
    // up to date under the right convention.
    if (direct3D != m_biasDirect3D) {
        m_biasDirect3D = direct3D;
        m_shadowBias.SetConvention(m_biasDirect3D);
    }
    // The bias depends on the size of the shadow texture; without a texture the last one stays and
    // the splits are left out below.
    if (RenderTextureBuffer* shadow = view->MainLight().shadowTexture)
        m_shadowBias.Update(int32_t(shadow->GetWidth()), int32_t(shadow->GetHeight()));
    ViewUniformData::MainLightValues values = view->GetSceneLight();
    // The splits are written only with the shadow texture the passes bind.
    values.hasShadow = values.hasShadow && view->MainLight().shadowTexture != nullptr;
    uint8_t bytes[ViewUniformData::kGlobalLightBytes] = {};
    ViewUniformData::FillMainLightData(values, m_shadowBias.Get(), bytes);
    static const Zel::PString kGlobalLightData("GlobalLightData");
    buffers->UpdateSharedBlock(context, kGlobalLightData, bytes, sizeof bytes, false, true);
}

// Adds each point or spot light on top of the scene the main pass drew, one full set of lists per
// light. Depth writes stay off, so every light is tested against the same depth.
void RenderDrawStage::DrawLights(RenderContext* context, ViewDrawState* view, DrawListContext& lc)
{
    DrawListGroup* lists = view->GetDrawLists();
    if (!lists)
        return;
    RenderBufferManager* buffers = RenderBufferManager::GetPublished();
    const LightObjectData* data = view->GetLights();
    static const Zel::PString kGlobalLightData("GlobalLightData");
    for (const ViewDrawState::PassLight& light : view->GetPassLights()) {
        if (buffers) {
            uint8_t bytes[ViewUniformData::kGlobalLightBytes] = {};
            ViewUniformData::FillLightData(light.values, bytes);
            buffers->UpdateSharedBlock(context, kGlobalLightData, bytes, sizeof bytes, false, true);
        }
        // The nodes the light reaches; a light without a row reaches none.
        static const uint32_t kNone = 0;
        // Lives for one turn of the loop and is declared ahead of the methods that hold its
        // address, so it outlasts them.
        DrawLightRecord record;
        record.lightType = light.type;
        const Vector3& at = light.values.position;
        const Vector3& along = light.values.direction;
        const float position[3] = {at.x, at.y, at.z}, direction[3] = {along.x, along.y, along.z};
        std::copy(position, position + 3, record.position);
        std::copy(direction, direction + 3, record.direction);
        // The default is a single word with no bit set, so the lists can always read litNodes
        // without a null check.
        record.litNodes = &kNone;
        record.litNodeWords = 1;
        if (const LightObjectData::RowHeader* row = data ? data->Row(light.row) : nullptr) {
            record.litNodes = row->bits;
            // One bit per node, rounded up to whole 32-bit words: 32 nodes take (32 + 31) / 32 = 1
            // word and 33 nodes take 2.
            record.litNodeWords = (row->nodeCount + 31) / 32;
        }
        // With batching every lit node's record of this light is written first.
        if (m_batch.IsEnabled())
            m_batch.BatchObjectLightData(context, *view, record);
        // Neither method uses a shadow map here. The pair keeps the split by halves, and the two
        // differ only in the flag given to BindLight.
        StdDrawMethod shadowed(DrawMethod::kNoShadow, DrawMethod::kLightMain, 9);
        StdDrawMethod plain(DrawMethod::kNoShadow, DrawMethod::kLightMain, 9);
        for (StdDrawMethod* m : {&shadowed, &plain}) {
            m->BindLight(&record, m == &shadowed);
            m->SetDepthWrite(false);
            m->SetAdditivePass(true);
            m->SetMaterialMask(9);
        }
        if (lists->opaque) {
            lists->opaque->DrawHalf(0, lc, shadowed);
            lists->opaque->DrawHalf(1, lc, plain);
        }
        ClientHackDrawList* client = lists->client;
        // Priorities 0 to 8 come before terrain and 9 to 16 after it, as in DrawScene. Priority 11
        // needs no special case because depth writes are off throughout.
        for (int32_t p = 0; client && p <= 8; ++p)
            client->DrawPriorityBoth(p, lc, shadowed);
        shadowed.SetMaterialMask(16);
        if (lists->terrain) {
            lists->terrain->DrawPass(0, lc, shadowed);
            lists->terrain->DrawPass(1, lc, shadowed);
        }
        shadowed.SetMaterialMask(9);
        for (int32_t p = 9; client && p <= 16; ++p)
            client->DrawPriorityBoth(p, lc, shadowed);
        if (lists->decal) {
            lists->decal->DrawHalf(0, lc, shadowed);
            lists->decal->DrawHalf(1, lc, plain);
        }
        // Only lights of type 2 reach alpha geometry, and of that only kind 0; the other kinds are
        // drawn solely in DrawScene.
        if (light.type == 2 && lists->alpha) {
            AlphaDrawMethod alphaShadowed(DrawMethod::kNoShadow, DrawMethod::kLightMain);
            AlphaDrawMethod alphaPlain(DrawMethod::kNoShadow, DrawMethod::kLightMain);
            for (AlphaDrawMethod* m : {&alphaShadowed, &alphaPlain}) {
                m->BindLight(&record, m == &alphaShadowed);
                m->SetAdditivePass(true);
                m->SetMaterialMask(9);
            }
            lists->alpha->DrawKind(0, 0, lc, alphaShadowed);
            lists->alpha->DrawKind(1, 0, lc, alphaShadowed);
        }
    }
}

// False tells DrawUIComponents to skip the component before any geometry is bound.
bool RenderDrawStage::ApplyUIProgram(RenderContext*, int32_t, bool)
{
    return false;
}

// Callers pass null as the texture to clear a unit.
void RenderDrawStage::BindTexture(RenderContext*, int32_t, RenderTextureBuffer*) {}

bool RenderDrawStage::LoadScaleOffset(RenderContext*, const float*)
{
    return false;
}

// Draws the proxy's UI components in list order over the composited image, without depth or
// culling and with blending on. A component that is not ready is skipped for this frame, and the
// pushed state is restored at the end.
void RenderDrawStage::DrawUIComponents(RenderContext* context, ViewDrawState* view)
{
    ViewProxy* proxy = view->GetProxy();
    if (!proxy || proxy->uiComponents.empty())
        return;
    RenderContextState* state = context->GetStateCache();
    DrawInterface* draw = DrawInterface::GetGlobal();
    state->Push();
    RenderContextState::Block& b = state->Desired();
    b.depthTest = 0;
    b.depthWrite = 0;
    b.depthDirty |= RenderContextState::kDepthTest | RenderContextState::kDepthWrite;
    b.cullMode = 0;
    b.rasterDirty |= RenderContextState::kCullMode;
    b.blendEnable0 = 1;
    b.blendDirty |= RenderContextState::kTargetMask0;
    // Offset first, then scale, turning pixels into the -1 to 1 range. At width 800 the scale is
    // 0.0025, so x = 0 gives -1, 400 gives 0 and 800 gives 1. A size of 0 gives scale 0 instead of
    // a division by zero.
    const float scaleOffset[4] = {-1.0f, -1.0f, proxy->width > 0 ? 2.0f / float(proxy->width) : 0.0f,
                                  proxy->height > 0 ? 2.0f / float(proxy->height) : 0.0f};
    LoadScaleOffset(context, scaleOffset);
    static const Zel::PString oneTexture("S0_P3fC01CT02f");
    static const Zel::PString twoTextures("S0_P3fC01CT02fT12f");
    for (const UIComponentSnapshot& c : proxy->uiComponents) {
        // Vertices are required but indices are optional: null indices are fine, while indices
        // that are still loading hold the component back.
        if (!DrawStageBufferReady(c.vertices) || (c.indices && !DrawStageBufferReady(c.indices)) || !c.bindCache)
            continue;
        // The second texture selects both the program and the vertex declaration, which have to
        // match.
        const bool second = c.textures[1] != nullptr;
        if (!ApplyUIProgram(context, second ? 2 : 1, c.flagA != 0))
            continue;
        VertexDecl* decl = GetVertexDecl(second ? twoTextures : oneTexture);
        if (!decl || !c.bindCache->BindGeometry(context, dynamic_cast<RenderVertexBuffer*>(c.vertices),
                                                dynamic_cast<RenderIndexBuffer*>(c.indices), decl))
            continue;
        // A texture that is still loading is left unbound, and the component is drawn all the
        // same.
        for (int i = 0; i < 2; ++i)
            if (c.textures[i] && c.textures[i]->GetLoadStatus() == 1)
                BindTexture(context, i, c.textures[i]);
        RenderContextState::TargetBlend blend{};
        // 0 blends by source alpha, 1 adds. Any other value leaves the factors as they are, which
        // may be those of the component before it.
        const bool setBlend = c.flagB == 0 || c.flagB == 1;
        if (setBlend) {
            const int32_t destination = c.flagB == 0 ? kFactorOneMinusSrcAlpha : kFactorOne;
            blend = {kFactorSrcAlpha, destination, kBlendAdd, kFactorSrcAlpha, destination, kBlendAdd};
            b.targetBlend[0] = b.targetBlend[1] = blend;
            b.blendDirty |= RenderContextState::kBlendFactors;
        }
        if (draw) {
            if (c.indices)
                draw->DrawIndexed(2, context, kPrimitiveTriangles, 0, DrawStageIndexCount(c.indices));
            else
                draw->DrawArrays(2, context, kPrimitiveTriangles, 0, DrawStageVertexCount(c.vertices));
        }
        m_componentsDrawn.fetch_add(1);
        // Clears the units so that a following component with fewer or unloaded textures does not
        // pick up these.
        for (int i = 0; i < 2; ++i)
            if (c.textures[i])
                BindTexture(context, i, nullptr);
    }
    state->Pop();
}

// Housekeeping after a frame: runs every load queued for the draw thread, streams textures out,
// deletes within a time budget and now and then saves the shader cache.
bool RenderDrawStage::PostFrame(RenderThread* thread, int32_t)
{
    if (AsyncLoadQueue* queue = AsyncLoadQueue::GetPublished()) {
        AsyncLoadEntry entry;
        while (queue->PopDraw(entry))
            entry.Run(true);
    }
    if (RenderTextureManager* textures = RenderTextureManager::GetGlobal())
        textures->StreamOutTextures(nullptr);
    int32_t deleted = 0;
    if (DeleteQueue* deletions = DeleteQueue::GetPublished())
        deleted = deletions->ProcessDeleted(kDeleteBudgetMs, true);
    const uint32_t previous = m_postFrames++;
    // The counter runs from 0, so kCacheSaveFrames + 1 calls pass before a save is possible. A
    // frame that deleted something postpones it without resetting the counter, so the save falls
    // on the next frame without deletions.
    if (previous > kCacheSaveFrames && deleted == 0) {
        SaveShaderCache();
        m_postFrames = 0;
    }
    (void)thread; // the texture manager's per-frame step joins here with streaming
    return true;
}

} // namespace E2
