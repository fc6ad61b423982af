/*
 * Keeps a view's changeable state and turns it into ViewProxy snapshots for the draw stage.
 * Setters that change something the snapshot carries raise m_dirty; GetProxy then builds a new
 * proxy, and otherwise hands out the last one again. The proxy holds its own references, so the
 * view can change or drop an object while an older snapshot is still being drawn. A view outputs
 * to its own target or to a window, and each setter refuses while the other is held. Teardown has
 * two steps: ReleaseViewResources takes the view off the manager's list and frees its outputs, and
 * PrepareForDelete drops everything else.
 */
#include "views/RenderView.h"

#include "frame/RenderCompositor.h"
#include "geometry/SimpleGeometry.h"
#include "manager/RenderServerManager.h"
#include "textures/RenderTextureBuffer.h"

#include "resources/RenderUIComponent.h"
#include "scene/RenderCamera.h"
#include "scene/RenderScene.h"
#include "textures/TextureExtractor.h"
#include "views/RenderShadowView.h"
#include "views/PostProcChain.h"
#include "views/RenderTarget.h"
#include "views/RenderViewManager.h"
#include "views/RenderWindow.h"

#include <algorithm>
#include <cmath>

namespace E2 {

namespace {

// Scoped lock. A getter's return value is copied before the destructor unlocks, so the guarded
// field is read entirely under the lock.
struct Hold
{
    explicit Hold(Zel::CriticalSection& lock) : section(lock) { section.Lock(-1); }
    ~Hold() { section.Unlock(); }
    Zel::CriticalSection& section;
};

// The field is cleared before the release, so code that runs during the release finds null there
// and not a dying object.
template <typename T>
void Drop(T*& field)
{
    if (T* old = field) {
        field = nullptr;
        old->Release();
    }
}

// Depth order, then address.
bool ComesBefore(const RenderUIComponent* a, const RenderUIComponent* b)
{
    // The address breaks ties, so two different components never compare as equal and the sorted
    // list has one definite order.
    if (a->GetValue() != b->GetValue())
        return a->GetValue() < b->GetValue();
    return a < b;
}

// A read-back nobody will serve any more still answers its client.
void DropExtraction(RenderResource*& field)
{
    // The extractor is told while the field's reference still keeps it alive. A null field or
    // another kind of resource fails the cast and is simply dropped.
    if (auto* extractor = dynamic_cast<TextureExtractorMain*>(field))
        extractor->OwnerReleased();
    Drop(field);
}

} // namespace

// Gives back what GetProxy and AddComponentSnapshot took. The window carries a user count beside
// its reference count, so RemoveUser comes first, while the reference still holds it. An
// extraction still in the proxy at this point is answered through DropExtraction.
ViewProxy::~ViewProxy()
{
    for (RenderDrawListener* listener : drawListeners)
        listener->Release();
    for (RenderUIComponent* c : components)
        c->Release();
    for (UIComponentSnapshot& c : uiComponents) {
        Drop(c.vertices);
        Drop(c.indices);
        Drop(c.textures[0]);
        Drop(c.textures[1]);
        Drop(c.bindCache);
    }
    Drop(compositor);
    if (window) {
        window->RemoveUser();
        Drop(window);
    }
    Drop(mainTarget);
    Drop(ownTarget);
    Drop(postProcChain);
    RenderResource* extraction = TakeExtraction();
    DropExtraction(extraction);
}

// Records the component's buffers and textures as they are now, each with its own reference, so
// that a later change to the component does not alter a snapshot in use. Object 0 is the index
// source; objects 1 and 2 supply textures 0 and 1. The push_back copies plain pointers, so the
// references taken here pass to the stored entry.
void ViewProxy::AddComponentSnapshot(RenderUIComponent* component)
{
    UIComponentSnapshot snapshot;
    auto hold = [](auto* object) {
        if (object)
            object->AddRef();
        return object;
    };
    snapshot.vertices = hold(component->GetSource());
    snapshot.indices = hold(component->GetObject(0));
    for (int i = 0; i < 2; ++i)
        snapshot.textures[i] = hold(RenderUIComponent::TextureOf(component->GetObject(i + 1)));
    snapshot.flagA = component->GetFlagA();
    snapshot.flagB = component->GetFlagB();
    snapshot.bindCache = hold(component->EnsureBindCache());
    uiComponents.push_back(snapshot);
}

RenderView::RenderView(int32_t width, int32_t height, bool ownTargetView, int32_t drawingOrder, bool deferredResize)
    : m_ownTargetView(ownTargetView), m_drawingOrder(drawingOrder), m_width(width), m_height(height),
      m_deferredResize(deferredResize)
{
    // The list's lock publishes the view to the update stage: every field
    // the stage reads is set before it goes in.
    m_active = 1;
    if (RenderViewManager* manager = RenderViewManager::GetPublished())
        manager->AddView(this);
}

RenderView::~RenderView()
{
    // A view released without ReleaseViewResources still leaves the list.
    if (m_active)
        if (RenderViewManager* manager = RenderViewManager::GetPublished())
            manager->RemoveView(this);
    PrepareForDelete();
}

// Adds the new reference before releasing the old one, so storing the value already held cannot
// destroy it.
template <typename T>
void RenderView::Replace(T*& field, T* value)
{
    if (value)
        value->AddRef();
    T* old = field;
    field = value;
    if (old)
        old->Release();
}

// Hands the real release to the manager as a callback, so the manager controls when the count
// drops. The callback names the base class version explicitly; a plain Release would come straight
// back here.
bool RenderView::Release()
{
    RenderViewManager* manager = RenderViewManager::GetPublished();
    if (!manager)
        return RenderResource::Release();
    return manager->ReleaseView(this, [this] { return RenderResource::Release(); });
}

// Every step leaves its field null or its list empty, so running this again, as the destructor
// may, does nothing harmful. The scene must forget the view before the scene reference goes.
bool RenderView::PrepareForDelete()
{
    if (m_scene) {
        m_scene->RemoveView(this);
        Drop(m_scene);
    }
    // Others may still hold the shadow view, so dropping our reference need not end it; releasing
    // its resources first takes it off the manager's list at once.
    if (m_shadowView) {
        m_shadowView->ReleaseViewResources();
        Drop(m_shadowView);
    }
    Drop(m_mainTarget);
    Drop(m_compositor);
    Drop(m_camera);
    DropWindow();
    Drop(m_ownTarget);
    DropExtraction(m_pendingExtraction);
    Drop(m_proxy);
    Drop(m_postProcChain);
    for (RenderDrawListener* listener : m_drawListeners)
        listener->Release();
    m_drawListeners.clear();
    m_dirty = 1;
    SetLastCullQuery(nullptr);
    // Swapped into a local list first, so m_components is already empty while the releases run.
    std::vector<RenderUIComponent*> components;
    components.swap(m_components);
    for (RenderUIComponent* c : components)
        c->Release();
    return true;
}

bool RenderView::Init(int32_t outputMode, int32_t width, int32_t height, int32_t modeFlags, bool d3dBackEnd)
{
    SetModeFlags(modeFlags);
    // Without bit 4 the back end argument is ignored and m_d3d keeps its value.
    if (modeFlags & 4)
        m_d3d = d3dBackEnd ? 1 : 0;
    if (!CreateTargets(outputMode, width, height))
        return false;
    m_dirty = 1;
    m_enabled = 1;
    return true;
}

// Creates only what is absent: an existing own target, window, main target or compositor is kept,
// which is why Resize drops the main target before calling this. The size and output mode are
// recorded even when creation fails. A preset with neither colour nor depth needs no frame and
// counts as success.
bool RenderView::CreateTargets(int32_t outputMode, int32_t width, int32_t height, int32_t shadowLayers)
{
    m_outputMode = outputMode;
    m_width = width;
    m_height = height;
    const RenderTargetDesc desc = RenderViewManager::GetPresetDescription(
        outputMode, static_cast<uint32_t>(width), static_cast<uint32_t>(height), false, std::max(shadowLayers, 1));
    m_floatDepth = desc.depthFormat == 3 ? 1 : 0;
    if (desc.colourTargets <= 0 && !desc.depthFormat)
        return true;
    if (m_ownTargetView) {
        if (m_ownTarget || m_window)
            return true;
        RenderTargetFrame* frame = RenderViewManager::CreateTargetFrame(OffscreenRenderTarget::GetServer(), desc);
        if (!frame)
            return false;
        // SetOwnTarget takes its own reference, so the one from creation is given back right
        // after. It also switches the update mode to kUpdateOwnTarget.
        SetOwnTarget(frame);
        frame->Release();
        return true;
    }
    if (!m_mainTarget) {
        m_mainTarget = RenderViewManager::CreateTargetFrame(OffscreenRenderTarget::GetServer(), desc);
        if (!m_mainTarget)
            return false;
        m_dirty = 1;
    }
    if (desc.compositor && !m_compositor) {
        RenderServerManager* server = OffscreenRenderTarget::GetServer();
        if (RenderCompositor* made = server ? server->CreateCompositor(m_mainTarget->GetSampleCount()) : nullptr) {
            SetCompositor(made);
            made->Release();
        }
    }
    return true;
}

void RenderView::SetCompositor(RenderCompositor* compositor)
{
    Replace(m_compositor, compositor);
    m_dirty = 1;
}

// Refused while a window is set, even for null. Clearing the target also sets the update mode to
// none.
bool RenderView::SetOwnTarget(RenderTargetFrame* target)
{
    if (m_window)
        return false;
    Replace(m_ownTarget, target);
    m_updateMode = target ? kUpdateOwnTarget : kUpdateNone;
    m_dirty = 1;
    return true;
}

bool RenderView::SetWindow(RenderWindow* window)
{
    if (m_ownTarget)
        return false;
    if (window != m_window) {
        // The user count and the reference are separate: AddUser here is matched by RemoveUser in
        // DropWindow. DropWindow leaves m_window null, so the Replace that follows only adds a
        // reference. Setting the same window again skips all of this and keeps both counts level.
        if (window)
            window->AddUser();
        DropWindow();
        Replace(m_window, window);
    }
    m_updateMode = window ? kUpdateEveryFrame : kUpdateNone;
    m_dirty = 1;
    return true;
}

void RenderView::DropWindow()
{
    if (RenderWindow* old = m_window) {
        m_window = nullptr;
        old->RemoveUser();
        old->Release();
    }
}

// Passes the mode on to the device targets as their state. The snapshot does not carry the mode,
// so m_dirty is left alone.
void RenderView::SetUpdateMode(int32_t mode)
{
    m_updateMode = mode;
    if (m_ownTarget)
        m_ownTarget->SetTargetsState(static_cast<uint32_t>(mode));
}

void RenderView::SetPostProcChain(PostProcChain* chain)
{
    if (chain == m_postProcChain)
        return;
    Replace(m_postProcChain, chain);
    if (m_postProcChain)
        m_postProcChain->Lock();
    m_dirty = 1;
}

void RenderView::SetCamera(RenderCamera* camera)
{
    if (camera == m_camera)
        return;
    if (camera)
        camera->AddRef();
    Drop(m_camera);
    m_camera = camera;
    m_dirty = 1;
}

void RenderView::SetScene(RenderScene* scene)
{
    if (scene == m_scene)
        return;
    m_dirty = 1;
    if (m_scene) {
        m_scene->RemoveView(this);
        Drop(m_scene);
    }
    if (!scene)
        return;
    scene->AddRef();
    m_scene = scene;
    if (m_inSceneList) {
        // The slots are indexed by scene node, so values from the previous scene mean nothing
        // here. They are sized and zeroed before AddView makes the view known to the new scene.
        m_nodeSlots.assign(scene->GetNodeCount(), 0);
        scene->AddView(this);
    }
}

// Accepted only for an on-demand view with its own target. Storing the current frame makes
// WantsFrame true for that frame, and the next GetProxy moves the extraction into the snapshot.
bool RenderView::RequestExtraction(RenderResource* extraction, int32_t currentFrame)
{
    if (m_updateMode != kUpdateOnDemand || !m_ownTarget || !extraction)
        return false;
    Replace(m_pendingExtraction, extraction);
    m_requestedFrame = currentFrame;
    m_dirty = 1;
    return true;
}

// Asking for the current size cancels a waiting resize. With deferral, each different size
// restarts the countdown, so a run of quick changes rebuilds the targets once, at the last size.
void RenderView::SetSize(int32_t width, int32_t height)
{
    if (width == m_width && height == m_height) {
        m_resizeCountdown = 0;
        return;
    }
    if (m_deferredResize) {
        m_resizeCountdown = kDeferredResizeFrames;
        m_pendingWidth = width;
        m_pendingHeight = height;
        return;
    }
    Resize(width, height);
}

void RenderView::Resize(int32_t width, int32_t height)
{
    m_dirty = 1;
    ++m_resizes;
    Drop(m_mainTarget);
    CreateTargets(m_outputMode, width, height);
}

bool RenderView::AddDrawListener(RenderDrawListener* listener)
{
    if (!listener || std::find(m_drawListeners.begin(), m_drawListeners.end(), listener) != m_drawListeners.end())
        return false;
    listener->AddRef();
    m_drawListeners.push_back(listener);
    m_dirty = 1;
    return true;
}

bool RenderView::RemoveDrawListener(RenderDrawListener* listener)
{
    const auto at = std::find(m_drawListeners.begin(), m_drawListeners.end(), listener);
    if (at == m_drawListeners.end())
        return false;
    m_drawListeners.erase(at);
    listener->Release();
    m_dirty = 1;
    return true;
}

// Returns the snapshot with a reference the caller must release; the view keeps another in
// m_proxy.
ViewProxy* RenderView::GetProxy()
{
    // Deferred resizes count calls to this method: with a countdown of 3, the third call after the
    // last SetSize does the resize. It runs before the dirty check, so the new size is in this
    // very snapshot.
    if (m_resizeCountdown > 0 && --m_resizeCountdown == 0)
        Resize(m_pendingWidth, m_pendingHeight);
    const bool chainChanged = m_postProcChain && m_postProcChain->IsProxyStale();
    if (m_dirty || chainChanged || !m_proxy) {
        auto* p = new ViewProxy();
        p->width = m_width;
        p->height = m_height;
        p->outputMode = m_outputMode;
        std::copy(m_clearColour, m_clearColour + 4, p->clearColour);
        p->d3d = m_d3d != 0;
        p->floatDepth = UsesFloatDepth();
        for (RenderUIComponent* c : m_components) {
            c->AddRef();
            p->components.push_back(c);
            p->AddComponentSnapshot(c);
        }
        for (RenderDrawListener* listener : m_drawListeners) {
            listener->AddRef();
            p->drawListeners.push_back(listener);
        }
        Replace(p->compositor, m_compositor);
        p->parameters = m_parameters;
        p->sceneTime = m_scene ? m_scene->GetSceneTime() : 0.0f;
        // Matched by RemoveUser in the proxy's destructor, so the window counts as used for as
        // long as any snapshot names it.
        if (m_window)
            m_window->AddUser();
        Replace(p->window, m_window);
        Replace(p->mainTarget, m_mainTarget);
        Replace(p->ownTarget, m_ownTarget);
        p->postProcChain = m_postProcChain ? m_postProcChain->GetProxy() : nullptr;
        // The view's reference moves along with the pointer. Clearing the field keeps a later
        // snapshot from carrying the same read-back again.
        p->SetExtraction(m_pendingExtraction); // moved out of the view
        m_pendingExtraction = nullptr;
        // Only the view's reference goes; a draw still holding the old proxy keeps it alive.
        Drop(m_proxy);
        m_proxy = p;
        m_dirty = 0;
    }
    m_proxy->AddRef();
    return m_proxy;
}

void RenderView::SetClearColour(const float colour[4])
{
    // The draw stage reads the colour from the snapshot: a new one needs one.
    if (!std::equal(colour, colour + 4, m_clearColour)) {
        std::copy(colour, colour + 4, m_clearColour);
        m_dirty = 1;
    }
}

// Either of the two lowest bits turns m_shadowSwitch on; clearing them later does not turn it off
// here.
void RenderView::SetModeFlags(int32_t flags)
{
    m_modeFlags = flags;
    if (flags & 3)
        m_shadowSwitch = 1;
}

void RenderView::SetParameterRecord(const ViewParameterRecord& record)
{
    // An unchanged record returns early and so costs no new snapshot. A NaN value never compares
    // equal and forces one each time.
    bool same = record.flag == m_parameters.flag;
    for (int i = 0; i < 7 && same; ++i)
        same = record.values[i] == m_parameters.values[i];
    if (same)
        return;
    m_parameters = record;
    m_dirty = 1;
}

void RenderView::SetFeedbackCull(uint8_t on, float marginH, float marginV)
{
    Hold hold(m_lockB);
    m_feedback = on;
    m_feedbackMargins[0] = marginH;
    m_feedbackMargins[1] = marginV;
}

bool RenderView::IsFeedbackOn() const
{
    Hold hold(m_lockB);
    return m_feedback != 0;
}

Zel::ReferenceCount* RenderView::GetLastCullQuery() const
{
    Hold hold(m_lockB);
    // The reference is added under the lock; otherwise SetLastCullQuery could release the query
    // between the read and the AddRef. The caller must release a result that is not null.
    if (m_lastCullQuery)
        m_lastCullQuery->AddRef();
    return m_lastCullQuery;
}

// The old query is released after the lock is left, so its destruction never runs with m_lockB
// held.
void RenderView::SetLastCullQuery(Zel::ReferenceCount* query)
{
    if (query)
        query->AddRef();
    Zel::ReferenceCount* old = nullptr;
    {
        Hold hold(m_lockB);
        old = m_lastCullQuery;
        m_lastCullQuery = query;
    }
    if (old)
        old->Release();
}

float RenderView::GetFeedbackMarginH() const
{
    Hold hold(m_lockB);
    return m_feedbackMargins[0];
}

float RenderView::GetFeedbackMarginV() const
{
    Hold hold(m_lockB);
    return m_feedbackMargins[1];
}

void RenderView::SetDumpRequest(uint8_t applyToChildren, uint8_t limitedToVisible, const Zel::PString& label,
                                int32_t currentFrame)
{
    m_dumpFrame = currentFrame;
    m_dumpLabel = label;
    m_applyToChildren = applyToChildren;
    m_limitedToVisible = limitedToVisible;
}

SceneView::DumpRequest RenderView::GetDumpRequest() const
{
    DumpRequest r;
    r.frame = m_dumpFrame;
    r.applyToChildren = m_applyToChildren;
    r.limitedToVisible = m_limitedToVisible;
    return r;
}

void RenderView::AddUIComponent(RenderUIComponent* component)
{
    if (!component || std::find(m_components.begin(), m_components.end(), component) != m_components.end())
        return;
    m_dirty = 1;
    component->AddRef();
    // The binary search needs the list in ComesBefore order: with values 1, 3, 3 a component of
    // value 2 goes in at index 1.
    m_components.insert(std::upper_bound(m_components.begin(), m_components.end(), component, ComesBefore), component);
}

void RenderView::RemoveUIComponent(RenderUIComponent* component)
{
    auto it = std::find(m_components.begin(), m_components.end(), component);
    if (it == m_components.end())
        return;
    m_dirty = 1;
    m_components.erase(it);
    component->Release();
}

void RenderView::DetachDependentView()
{
    if (m_shadowView) {
        m_shadowView->ReleaseViewResources();
        Drop(m_shadowView);
        m_dirty = 1;
    }
}

// May be called more than once: m_active guards the removal from the manager, and the destructor
// checks it too. Scene, camera, main target and proxy stay until PrepareForDelete.
void RenderView::ReleaseViewResources()
{
    if (m_shadowView) {
        m_shadowView->ReleaseViewResources();
        Drop(m_shadowView);
    }
    if (m_active)
        if (RenderViewManager* manager = RenderViewManager::GetPublished())
            manager->RemoveView(this);
    m_active = 0;
    DropWindow();
    Drop(m_ownTarget);
    DropExtraction(m_pendingExtraction);
}

void RenderView::UpdateProjectionScale()
{
    // Gives pixels per unit at distance one: width 1920 with left -0.5, right 0.5 and near 1
    // yields 960 / 0.5 = 1920. The checks keep a zero near distance or zero width from causing a
    // division by zero; such cameras, and those not perspective, use the pixel width.
    if (m_camera && m_camera->GetKind() == RenderCamera::kPerspective && m_camera->GetNear() != 0.0f &&
        m_camera->GetRight() != m_camera->GetLeft())
        m_projectionScale =
            (m_width * 0.5f) / (((m_camera->GetRight() - m_camera->GetLeft()) * 0.5f) / m_camera->GetNear());
    else
        m_projectionScale = static_cast<float>(m_width);
}

int32_t RenderView::GetLODMemory(int32_t sceneIndex) const
{
    if (sceneIndex < 0 || size_t(sceneIndex) >= m_nodeSlots.size())
        return 0;
    return m_nodeSlots[size_t(sceneIndex)];
}

void RenderView::SetLODMemory(int32_t sceneIndex, int32_t lod)
{
    if (sceneIndex < 0)
        return;
    if (size_t(sceneIndex) >= m_nodeSlots.size())
        m_nodeSlots.resize(size_t(sceneIndex) + 1, 0);
    m_nodeSlots[size_t(sceneIndex)] = lod;
}

void RenderView::OnSceneNodeAdded(RenderSceneNode*, int32_t index)
{
    if (index >= 0 && static_cast<size_t>(index) >= m_nodeSlots.size())
        m_nodeSlots.resize(static_cast<size_t>(index) + 1, 0);
}

void RenderView::OnSceneNodeRemoved(int32_t index)
{
    if (index < 0 || static_cast<size_t>(index) >= m_nodeSlots.size())
        return;
    // The last slot fills the gap: removing index 1 from 5, 6, 7, 8 leaves 5, 8, 7. The scene's
    // node indices have to move the same way for the slots to stay matched.
    m_nodeSlots[index] = m_nodeSlots.back();
    m_nodeSlots.pop_back();
}

// A window view marks each frame as requested and wants it while active and enabled. An on-demand
// view asked for frame 12 gets 12 but not 13.
bool RenderView::WantsFrame(int32_t frame)
{
    if (m_window)
        m_requestedFrame = frame;
    return m_active && m_enabled && (m_updateMode == kUpdateEveryFrame || m_window || m_requestedFrame == frame);
}

} // namespace E2
