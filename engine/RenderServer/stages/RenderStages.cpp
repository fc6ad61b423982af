/*
 * Carries a frame from the server's request queue to the swap: requests are processed, the views
 * that want the frame are prepared into a CullPayload, and the cull turns its entries into
 * ViewDrawStates inside a DrawPayload. That payload is posted to the draw stage with its first
 * view and filled while drawing may already run, so a state must be complete before it is pushed.
 * Payloads, views and states are reference counted and change threads with their references.
 * Beside this chain, auxiliary stages run feedback culls, background loads, deletions and the
 * final drain. In multi-thread mode the queue and update side waits for the cull's done mark
 * before it touches the scene again.
 */
#include "stages/RenderStages.h"

#include "deferred/AsyncLoadQueue.h"
#include "deletion/DeleteQueue.h"
#include "drawlists/DrawListGroup.h"
#include "frame/DrawUpdateQueue.h"
#include "textures/RenderTextureManager.h"
#include "frame/ViewDrawState.h"
#include "scene/CullContext.h"
#include "scene/CullQueryInfo.h"
#include "scene/RenderCamera.h"
#include "scene/RenderLight.h"
#include "scene/RenderScene.h"
#include "sync/ZelWEventCombo.h"
#include "options/RenderOptionsState.h"
#include "views/RenderShadowView.h"
#include "views/RenderView.h"
#include "views/RenderViewManager.h"
#include "manager/RenderServerManager.h"
#include "stages/RenderWorkStageManager.h"
#include "threads/RenderThread.h"
#include "threads/RenderProfileThread.h"
#include "threads/RenderThreadManager.h"
#include "threads/ZelClock.h"

#include <chrono>

namespace E2 {

namespace {

// Stages at the head of a frame pace themselves: their work is the next frame.
bool SelfPaced(RenderWorkStage& stage, int32_t& frame)
{
    // When the stage is parked, the frame is left as the caller passed it.
    if (!stage.IsActive())
        return false;
    frame = stage.GetExpectedFrame();
    return true;
}

} // namespace

// --- queue ---

RenderQueueStage::RenderQueueStage(ServerInterfaceMain* iface) : RenderWorkStage(kCommandQueue), m_iface(iface) {}

void RenderQueueStage::SetActive(bool active)
{
    // The flag changes before the wake: the consumer blocked in DoFrame was handed this same flag
    // in its WaitRecord, and if woken first it could find the flag still set and go on waiting.
    RenderWorkStage::SetActive(active);
    if (!active && m_iface)
        m_iface->WakeConsumer();
}

bool RenderQueueStage::WaitForWork(int32_t& frame)
{
    // Nothing is waited for here; the stage blocks later, inside DoFrame, on the request queue.
    ReleaseInput();
    return SelfPaced(*this, frame);
}

void RenderQueueStage::SetRate(int32_t framesPerSecond, int32_t depth)
{
    // Whole milliseconds: 60 frames per second gives 1000 / 60 = 16, and a rate above 1000 gives
    // 0. A rate of zero or less keeps the previous period, while the depth is stored either way.
    if (framesPerSecond > 0)
        m_periodMs = 1000 / framesPerSecond;
    m_depth = depth;
}

void RenderQueueStage::SetFrameCallback(const std::function<void(bool, uint32_t, int32_t)>& callback)
{
    std::lock_guard<std::mutex> hold(m_callbackLock);
    m_callback = callback;
}

bool RenderQueueStage::DoFrame(RenderThread*, bool, int32_t frame)
{
    // The callback is copied under the lock and called without it, so a callback that itself calls
    // SetFrameCallback does not deadlock on the mutex.
    std::function<void(bool, uint32_t, int32_t)> callback;
    {
        std::lock_guard<std::mutex> hold(m_callbackLock);
        callback = m_callback;
    }
    // The tag is passed as -1 because this frame's requests, which decide it, have not been
    // processed yet.
    if (callback)
        callback(true, static_cast<uint32_t>(frame), -1);
    if (m_iface) {
        ServerInterfaceMain::WaitRecord wait;
        wait.active = &ActiveFlag();
        m_iface->BlockedProcessRequestQueue(m_periodMs, &wait);
        m_lastTag = m_iface->GetFrameTag();
    }
    {
        // Fetched a second time because the callback may have been replaced while the requests
        // were processed.
        std::lock_guard<std::mutex> hold(m_callbackLock);
        callback = m_callback;
    }
    if (callback)
        callback(false, static_cast<uint32_t>(frame), m_lastTag);
    if (RenderServerManager* server = m_iface ? m_iface->GetManager() : nullptr)
        if (RenderProfileThread* profile = server->GetProfileThread())
            profile->Signal();
    return true;
}

// --- update ---

// Takes the views to draw this frame and prepares everything the culls read,
// so that culls on other threads only read the scene, its nodes and cameras.
bool RenderUpdateStage::DoFrame(RenderThread*, bool, int32_t frame)
{
    // Still set only when nobody called TakeOutput after the previous frame; that payload is
    // dropped here, or its reference would be lost.
    if (m_out)
        m_out->Release();
    m_out = new CullPayload(frame, m_tag);
    std::vector<RenderView*> views;
    if (RenderViewManager* manager = RenderViewManager::GetPublished()) {
        // References are added while the list is locked, so the views outlive UnlockViews even if
        // the manager drops them meanwhile. The loop at the end gives them back, so an early
        // return in between would leak them.
        manager->LockViews();
        views = manager->GetViews();
        for (RenderView* v : views)
            v->AddRef();
        manager->UnlockViews();
    }
    // The clock's position within a day of 86,400,000,000 microseconds, from 0 up to 1:
    // 21,600,000,000 gives 0.25. The division is done in double and narrowed last. Scenes get the
    // value even when their view skips this frame.
    const float dayFraction = static_cast<float>(double(Zel::GetMicroseconds() % 86400000000ull) / 8.64e10);
    for (RenderView* v : views)
        if (RenderScene* scene = v->GetScene())
            scene->SetClockSceneTime(dayFraction);
    RenderLightManager* lights = RenderLightManager::GetPublished();
    for (RenderView* v : views) {
        // The frame mark keeps a view from being entered twice for one frame; the shadow view
        // below carries its own mark for the same reason.
        if (!v->WantsFrame(frame) || v->GetLastAddedFrame() == frame)
            continue;
        v->SetLastAddedFrame(frame);
        if (GetShadowsEnabled() && GetMainShadows()) {
            int32_t mapWidth = 1024, mapHeight = 1024;
            GetShadowMapSize(mapWidth, mapHeight);
            RenderShadowView* shadow = RenderShadowView::UpdateShadowView(
                v, v->ShadowViewSlot(), mapWidth, GetShadowSplitCount(), GetShadowSplitDistribution(),
                RenderCamera::IsServerDepthZeroToOne());
            if (shadow && shadow->GetLastAddedFrame() != frame) {
                shadow->SetLastAddedFrame(frame);
                if (RenderCamera* c = shadow->GetCamera())
                    c->PrepareForCull();
                if (RenderScene* s = shadow->GetScene())
                    s->RefreshBounds();
                // The shadow view has to be entered before its main view: the cull remembers the
                // last shadow view it met and gives its splits to the main view that follows.
                m_out->AddViewEntry(shadow, nullptr);
            }
        }
        RenderScene* scene = v->GetScene();
        if (scene)
            scene->RefreshBounds();
        if (RenderCamera* camera = v->GetCamera()) {
            camera->UpdateProjection(static_cast<uint32_t>(frame), static_cast<uint32_t>(frame), v);
            camera->PrepareForCull();
        }
        v->UpdateProjectionScale();
        // Null without a light manager or a scene; the cull then records the sun but no point or
        // spot lights. The reference obtained here is given up once the entry has been added.
        LightObjectData* data = lights && scene ? lights->Update(scene) : nullptr;
        m_out->AddViewEntry(v, data);
        if (data)
            data->Release();
    }
    for (RenderView* v : views)
        v->Release();
    return true;
}

CullPayload* RenderUpdateStage::TakeOutput()
{
    // Ownership moves to the caller, who must release the payload; a second call before the next
    // DoFrame returns null.
    CullPayload* out = m_out;
    m_out = nullptr;
    return out;
}

// --- combined ---

RenderCombinedStage::RenderCombinedStage(bool pacing, const char* name)
    : RenderWorkStage(kCombined), m_pacing(pacing), m_name(name ? name : "")
{
}

RenderCombinedStage::~RenderCombinedStage()
{
    if (m_ownsParts)
        for (RenderWorkStage* part : m_parts)
            delete part;
}

void RenderCombinedStage::SetActive(bool active)
{
    RenderWorkStage::SetActive(active);
    // The parts must hear of it too, since one of them may be blocked in a wait that only its own
    // SetActive ends, as the queue stage is on its request queue.
    for (RenderWorkStage* part : m_parts)
        part->SetActive(active);
}

bool RenderCombinedStage::WaitForWork(int32_t& frame)
{
    // A pacing stage heads the chain and picks its next frame itself; otherwise it waits for what
    // the stage before it posts.
    if (m_pacing) {
        ReleaseInput();
        return SelfPaced(*this, frame);
    }
    return RenderWorkStage::WaitForWork(frame);
}

bool RenderCombinedStage::DoFrame(RenderThread* thread, bool, int32_t frame)
{
    for (size_t i = 0; i < m_parts.size(); ++i) {
        RenderWorkStage* part = m_parts[i];
        // Only the first part is handed the combined stage's input; later parts depend on what the
        // part before them posted.
        if (i == 0 && GetCurrentInput())
            part->Post(frame, GetCurrentInput());
        // Receives the frame the part reports, but the part is still run with the combined stage's
        // own frame, so all parts work under one number.
        int32_t got = frame;
        if (!part->WaitForWork(got))
            return true; // parked meanwhile, or nothing came through for this frame
        if (!part->RunFrame(thread, false, frame))
            return false;
    }
    return true;
}

RenderQueueUpdateStage::RenderQueueUpdateStage(ServerInterfaceMain* iface)
    : RenderCombinedStage(true, "QueueUpdateStage"), m_iface(iface)
{
    OwnParts();
}

bool RenderQueueUpdateStage::Init()
{
    // A repeated call must not add a second pair of parts to the list.
    if (m_queue)
        return true;
    m_queue = new RenderQueueStage(m_iface);
    m_update = new RenderUpdateStage();
    AddStage(m_queue);
    AddStage(m_update);
    return m_queue->Init() && m_update->Init();
}

bool RenderQueueUpdateStage::DoFrame(RenderThread* thread, bool, int32_t frame)
{
    // The parts are run directly, without the base class's wait for each: both work on the frame
    // this stage has already chosen.
    if (!m_queue->RunFrame(thread, false, frame))
        return false;
    // Has to be set between the two runs: the queue learns the tag while processing requests, and
    // the update stage puts it into the CullPayload it creates.
    m_update->SetFrameTag(m_queue->GetLastFrameTag());
    if (!m_update->RunFrame(thread, false, frame))
        return false;
    if (CullPayload* payload = m_update->TakeOutput()) {
        PostToNext(frame, payload);
        payload->Release();
    }
    // In multi-thread mode the next frame waits for this frame's cull, so at
    // most one draw payload waits ahead of the draw thread.
    if (ManagerMode() == RenderWorkStageManager::kModeMulti)
        if (auto* cull = dynamic_cast<RenderCullStage*>(GetNext(RenderWorkStageManager::kModeMulti)))
            cull->WaitForCullDone(frame);
    return true;
}

// --- cull ---

namespace stagecull {

// What the draw needs of the camera, taken while the cull owns it: the
// queue thread may move it again before the view is drawn.
void CaptureCamera(ViewDrawState& state, RenderView* view, RenderCamera& camera)
{
    ViewUniformData::CameraValues values;
    values.projection = camera.GetProjectionMatrix();
    values.view = camera.GetViewMatrix();
    values.position = camera.GetCachedWorldPosition();
    camera.GetWorldOrientation(values.orientation);
    // The window is stored as extents, not edges: left -0.5 and right 0.5 give a width of 1.
    values.windowWidth = camera.GetRight() - camera.GetLeft();
    values.windowHeight = camera.GetTop() - camera.GetBottom();
    values.nearDistance = camera.GetNear();
    values.farDistance = camera.GetFar();
    values.fieldOfView = camera.GetFieldOfView();
    // A shadow view records the position of its parent's camera as the main position, with own set
    // to false. Without a parent or a parent camera it falls back to its own position, like an
    // ordinary view.
    Vector3 mainPosition = values.position;
    bool own = true;
    if (auto* shadow = dynamic_cast<RenderShadowView*>(view)) {
        if (RenderView* parent = shadow->GetParentView()) {
            if (RenderCamera* mainCamera = parent->GetCamera()) {
                mainPosition = mainCamera->GetCachedWorldPosition();
                own = false;
            }
        }
    }
    state.SetCamera(values, mainPosition, own);
}

// The sun, and the point and spot lights of the view's light data in its
// row order (the light manager's), with their values as they are now.
void CaptureLights(ViewDrawState& state, RenderScene* scene, LightObjectData* lights)
{
    // Recorded before the test for light data, so a view without any still gets its sun and
    // ambient colour.
    state.SetSceneLight(scene->GetSunDirection(), scene->GetSunColour(), scene->GetAmbientColour());
    if (!lights)
        return;
    const std::vector<RenderLightManager::LightRow> rows = RenderLightManager::GatherLights(scene);
    // The rows are gathered anew, so their number can differ from that in the light data built by
    // the update stage; the loop stops at the shorter of the two.
    for (size_t i = 0; i < rows.size() && int32_t(i) < lights->GetLightCount(); ++i) {
        RenderLight* light = rows[i].light;
        if (!light->IsEnabled() || light->GetIntensity() < RenderLight::kMinIntensity)
            continue;
        if (light->GetType() != 0 && light->GetType() != 1)
            continue;
        ViewDrawState::PassLight pass;
        pass.type = light->GetType() == 0 ? 1 : 2;
        // The index counts skipped lights as well, so it still names the row in the light data:
        // with light 1 disabled, lights 0 and 2 are stored with rows 0 and 2, not 0 and 1.
        pass.row = int32_t(i);
        light->GetWorldPosition(pass.values.position);
        pass.values.direction = light->GetWorldDirection();
        pass.values.intensity = light->GetIntensity();
        for (int c = 0; c < 4; ++c)
            pass.values.colour[c] = light->GetColour()[c];
        pass.values.coneCosine = light->GetConeCosine();
        pass.values.coneValue = light->GetConeValue();
        state.AddPassLight(pass);
    }
}

} // namespace stagecull

namespace {

// The draw stage gets the payload once, from whichever view comes first.
struct DrawTrigger
{
    bool posted = false;
    void Post(RenderWorkStage& stage, int32_t frame, DrawPayload* payload)
    {
        if (posted)
            return;
        posted = true;
        stage.PostWaitToNext(frame, payload, nullptr);
    }
};

} // namespace

bool RenderCullStage::DoFrame(RenderThread*, bool, int32_t frame)
{
    auto* payload = new DrawPayload(frame);
    // Taken before the first post, because the draw stage may start on the payload from then on.
    if (m_server)
        m_server->TakePendingDrawFunctions(payload->Commands());
    DrawTrigger trigger;
    RenderTextureManager* textures = RenderTextureManager::GetGlobal();
    if (textures)
        textures->StartCullPhase(frame);
    if (auto* cull = dynamic_cast<CullPayload*>(GetCurrentInput())) {
        RenderShadowView* lastShadow = nullptr; // held by the payload
        for (const CullPayload::Entry& entry : cull->GetEntries()) {
            RenderView* view = entry.view;
            RenderScene* scene = view->GetScene();
            RenderCamera* camera = view->GetCamera();
            int32_t visible = 0;
            // Every culled view gets its lists, so one without a scene is
            // still cleared to its colour; its visible nodes are filed there.
            DrawListGroup* lists = m_server ? m_server->AcquireDrawListGroup() : nullptr;
            if (scene && camera) {
                // Queued ahead of the view's own cull, so that an auxiliary cull stage can run it
                // in the meantime; Finish below collects whatever is left.
                if (view->IsFeedbackOn())
                    QueueFeedbackCull(view, scene, *camera, frame);
                CullContext context(this, 1, frame, nullptr);
                context.BeginView(nullptr, view, cull);
                context.SetDrawLists(lists);
                visible = scene->CullForView(context, view, camera->GetFrustumPlanes(), camera->GetViewMatrix());
                context.EndView();
            }
            ViewProxy* proxy = view->GetProxy();
            auto* state = new ViewDrawState(view, proxy, entry.lights, frame, visible);
            proxy->Release();
            if (camera)
                stagecull::CaptureCamera(*state, view, *camera);
            if (scene)
                stagecull::CaptureLights(*state, scene, entry.lights);
            // A shadow view comes just ahead of its main view: its state keeps
            // the splits its depth pass projects into, and the main view's
            // state takes its depth target and splits for the main light.
            if (auto* shadow = dynamic_cast<RenderShadowView*>(view)) {
                state->CaptureShadowSplits(*shadow);
                lastShadow = shadow;
            } else if (lastShadow && lastShadow->GetParentView() == view && camera) {
                // Matched by parent, so a shadow view's splits never reach another view; clearing
                // the pointer makes them serve one main view only.
                state->CaptureMainShadow(*lastShadow);
                lastShadow = nullptr;
            }
            if (lists) {
                state->AttachDrawLists(lists);
                lists->Release();
            }
            // What the view's cull recorded is committed before its state
            // reaches the draw thread, which applies it before drawing.
            if (DrawUpdateQueue* updates = DrawUpdateQueue::GetGlobal())
                updates->CommitFrame(frame);
            // Last step for the state: once the payload has been posted, the draw thread may take
            // a state the moment it is pushed. For the first view the push precedes the post, so
            // the draw stage starts with something to draw.
            payload->Push(state);
            state->Release();
            trigger.Post(*this, frame, payload);
        }
    }
    // Catches updates recorded since the last view's commit, and all of them in a frame without
    // views.
    if (DrawUpdateQueue* updates = DrawUpdateQueue::GetGlobal())
        updates->CommitFrame(frame);
    // Must precede the done mark below: feedback jobs still read the scene, and PostCullDone
    // allows the update stage to change it for the next frame.
    m_feedbackJobs.Finish();
    if (textures)
        textures->EndCullPhase();
    // Tells the consumer that no more views follow. The post after it takes effect only when no
    // view triggered one, so the draw stage gets a payload for an empty frame too.
    payload->Close();
    trigger.Post(*this, frame, payload);
    payload->Release();
    PostCullDone(frame);
    return true;
}

void RenderCullStage::QueueFeedbackCull(RenderView* view, RenderScene* scene, RenderCamera& camera, int32_t frame)
{
    // The feedback test looks through a widened copy of the camera.
    auto* widened = new RenderCamera(camera);
    widened->UpdateProjection(uint32_t(frame), 1, view);
    widened->WidenForFeedback(view);
    widened->PrepareForCull();
    // The job may run on another thread after this function has returned, so it holds references
    // to the view and the scene and owns the widened camera; it releases all three at its end.
    view->AddRef();
    scene->AddRef();
    m_feedbackJobs.Push([view, scene, widened, frame] {
        RenderIface::CullQueryInfo* query = scene->FeedbackCull(view, widened->GetFrustumPlanes(), frame);
        view->SetLastCullQuery(query);
        if (query) {
            RenderIface::CullFeedbackData::Post(query);
            query->Release();
        }
        widened->Release();
        scene->Release();
        view->Release();
    });
}

void FeedbackJobQueue::Push(std::function<void()> job)
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_waiting.push_back(std::move(job));
    }
    // Wakes all waiters because two kinds share the condition: RunOne waits for a job, Finish for
    // the running count to reach zero. Waking just one could pick the wrong kind.
    m_changed.notify_all();
}

bool FeedbackJobQueue::RunOne(int32_t waitMs)
{
    std::function<void()> job;
    {
        std::unique_lock<std::mutex> hold(m_lock);
        // Gives up after waitMs, so that the calling stage returns to its loop and notices when it
        // has been parked.
        if (!m_changed.wait_for(hold, std::chrono::milliseconds(waitMs), [&] { return !m_waiting.empty(); }))
            return false;
        job = std::move(m_waiting.front());
        m_waiting.pop_front();
        // Counted under the same lock that removes the job; otherwise Finish could see an empty
        // queue and nothing running while this job had yet to start.
        ++m_running;
    }
    job();
    {
        std::lock_guard<std::mutex> hold(m_lock);
        --m_running;
    }
    m_changed.notify_all();
    return true;
}

void FeedbackJobQueue::Finish()
{
    std::unique_lock<std::mutex> hold(m_lock);
    // The caller works the queue off itself, so the jobs get done even with no auxiliary stage
    // running. The lock is let go during each job, so other threads can take the next one.
    while (!m_waiting.empty()) {
        std::function<void()> job = std::move(m_waiting.front());
        m_waiting.pop_front();
        ++m_running;
        hold.unlock();
        job();
        hold.lock();
        --m_running;
    }
    // The queue is empty here, but jobs taken by other threads may still be running.
    m_changed.wait(hold, [&] { return m_running == 0; });
}

size_t FeedbackJobQueue::GetWaitingCount() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_waiting.size();
}

bool AuxCullStage::WaitForWork(int32_t& frame)
{
    ReleaseInput();
    if (!IsActive())
        return false;
    frame = GetExpectedFrame();
    return true;
}

bool AuxCullStage::DoFrame(RenderThread*, bool, int32_t)
{
    // Without a cull stage as its feed there is no queue to wait on, and the sleep keeps the
    // thread from spinning.
    if (auto* cull = dynamic_cast<RenderCullStage*>(m_feed))
        cull->GetFeedbackJobs().RunOne(kWaitMs);
    else if (IsActive())
        Zel::Sleep(kWaitMs);
    return true;
}

void RenderCullStage::SetActive(bool active)
{
    RenderWorkStage::SetActive(active);
    {
        // A copy of the active state kept under the lock WaitForCullDone holds, so a waiter cannot
        // test it, miss the change and then sleep through the notification.
        std::lock_guard<std::mutex> hold(m_doneLock);
        m_doneActive = active;
    }
    if (!active)
        m_doneEvent.notify_all();
}

void RenderCullStage::PostCullDone(int32_t frame)
{
    {
        std::lock_guard<std::mutex> hold(m_doneLock);
        m_doneFrame = frame;
    }
    m_doneEvent.notify_all();
}

// Returns true once the given frame or a later one has been culled, and false when the stage is
// parked, so a waiting queue thread is not held by a cull that will not come.
bool RenderCullStage::WaitForCullDone(int32_t frame)
{
    std::unique_lock<std::mutex> hold(m_doneLock);
    while (m_doneActive) {
        // Frames compare by signed difference: the counter may wrap.
        if (static_cast<int32_t>(static_cast<uint32_t>(m_doneFrame) - static_cast<uint32_t>(frame)) >= 0)
            return true;
        m_doneEvent.wait_for(hold, std::chrono::milliseconds(kMailboxWaitMs));
    }
    return false;
}

int32_t RenderCullStage::GetLastCulledFrame() const
{
    std::lock_guard<std::mutex> hold(m_doneLock);
    return m_doneFrame;
}

// --- asynchronous load ---

AsyncLoadStage::~AsyncLoadStage()
{
    delete m_wait;
}

bool AsyncLoadStage::WaitForWork(int32_t& frame)
{
    ReleaseInput();
    if (!IsActive())
        return false;
    frame = GetExpectedFrame();
    return true;
}

bool AsyncLoadStage::DoFrame(RenderThread*, bool, int32_t)
{
    AsyncLoadQueue* queue = AsyncLoadQueue::GetPublished();
    // The combined wait is tied to one queue's semaphore, so it is rebuilt whenever another queue
    // is published and dropped when there is none.
    if (queue != m_queue) {
        delete m_wait;
        m_wait = queue ? new Zel::WEventSharedSemaCombo(queue->GetSemaphore(), &GetIdleEvent()) : nullptr;
        m_queue = queue;
    }
    AsyncLoadEntry entry;
    // Loads come first: after one has run the stage returns at once for the next, and deletions
    // get their turn only when no load arrived within the wait. Testing m_wait first also guards
    // the queue pointer, which is null when there is no wait object.
    if (m_wait && queue->WaitPopBackground(*m_wait, kWaitMs, entry)) {
        entry.Run(true);
        return true;
    }
    if (!m_wait && IsActive())
        Zel::Sleep(kWaitMs);
    if (DeleteQueue* deletions = DeleteQueue::GetPublished())
        deletions->ProcessDeleted(kDeleteBudgetMs, false);
    return true;
}

// --- swap ---

void FrameMeter::Tick(uint64_t now)
{
    // Measures the time between ticks, so the first tick only sets the start. With skip set, ticks
    // at 1000, 17000 and 33000 count as two frames and 32000 microseconds.
    if (skip) {
        skip = false;
    } else if (last != 0) {
        const uint64_t spent = now - last;
        ++frames;
        totalMicroseconds += spent;
        ++windows[windowIndex].frames;
        windows[windowIndex].microseconds += spent;
        // The frame that crosses the limit still belongs to the window it closes. The windows form
        // a ring: the next one is cleared before use, which discards the oldest once all have been
        // filled.
        if (windows[windowIndex].microseconds > kWindowMicroseconds) {
            windowIndex = (windowIndex + 1) % kWindows;
            windows[windowIndex] = Window{};
            if (windowCount < kWindows)
                ++windowCount;
        }
    }
    last = now;
}

void RenderSwapStage::OnThreadEnter(RenderThread* thread, bool ownThread, int32_t startFrame)
{
    RenderWorkStage::OnThreadEnter(thread, ownThread, startFrame);
    std::lock_guard<std::mutex> hold(m_lock);
    // The time since the last tick was not spent on a frame of this thread, so the next interval
    // is left out of the meter.
    GetFrameMeter().skip = true;
}

void RenderSwapStage::SetDoneCallback(const DoneCallback& callback)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_done = callback;
}

// The base class does nothing at these three points. DoFrame calls WaitForDraw and then Swap for
// each state, and EndSwapFrame once a frame even without a payload.
void RenderSwapStage::Swap(void*, DrawStateCache*, int32_t) {}
void RenderSwapStage::WaitForDraw(DrawStateCache*) {}
void RenderSwapStage::EndSwapFrame(int32_t) {}

bool RenderSwapStage::DoFrame(RenderThread* thread, bool, int32_t frame)
{
    // The input now belongs to this function. It is released through this pointer, since the cast
    // below gives null for another kind of payload.
    WorkStagePayload* taken = TakeCurrentInput();
    auto* payload = dynamic_cast<SwapPayload*>(taken);
    {
        std::lock_guard<std::mutex> hold(m_lock);
        GetFrameMeter().Tick(Zel::GetMicroseconds());
    }
    if (payload) {
        while (DrawStateCache* item = payload->Pop()) {
            WaitForDraw(item);
            Swap(thread ? thread->GetRenderContext() : nullptr, item, frame);
            item->Release();
        }
    }
    EndSwapFrame(frame);
    // Read before the release below, which may destroy the payload.
    const int32_t payloadFrame = payload ? payload->GetFrame() : frame;
    if (taken)
        taken->Release();
    DoneCallback done;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        done = m_done;
    }
    if (done)
        done(2, static_cast<uint32_t>(frame), payloadFrame);
    return true;
}

// --- shutdown ---

bool ShutdownWorkStage::WaitForWork(int32_t& frame)
{
    ReleaseInput();
    return SelfPaced(*this, frame);
}

bool ShutdownWorkStage::DoFrame(RenderThread* thread, bool, int32_t)
{
    const bool onDraw = thread && thread->GetType() == RenderThread::kDraw;
    RenderThreadManager* threads = thread ? thread->GetManager() : nullptr;
    for (;;) {
        // Three ways out: a stop request returns false, a completed drain goes on to release the
        // buffers, and parking or the end of the threads returns true without releasing them.
        if (RenderWorkStageManager::StopRequested())
            return false;
        DeleteQueue* deletions = DeleteQueue::GetPublished();
        // A drain request alone is not enough: the loop goes on until the deletion queue is idle,
        // and a missing queue counts as idle.
        if (RenderWorkStageManager::DrainRequested() && (!deletions || deletions->IsIdle()))
            break;
        // Never outlive the threads' own end, whatever the flags say.
        if (!IsActive() || (threads && !threads->IsRunning()))
            return true;
        if (m_drain)
            m_drain->RunFrame(thread, false, m_drain->GetExpectedFrame());
        const int32_t ran = deletions ? deletions->ProcessDeleted(kDeleteBudgetMs, true) : 0;
        // The draw thread, or one with a stage to drain, comes round every millisecond; other
        // threads wait 3 ms after deleting something and 20 ms when there was nothing to do.
        if (onDraw || m_drain)
            Zel::Sleep(1);
        else
            Zel::Sleep(ran > 0 ? 3 : 20);
    }
    // Left to the draw thread and done only after the drain, when the deletion queue has nothing
    // pending.
    if (onDraw && threads && threads->GetServer())
        threads->GetServer()->ReleaseBuffers();
    // Drained: give the thread back a moment before it asks again.
    Zel::Sleep(1);
    return true;
}

} // namespace E2
