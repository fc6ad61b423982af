// The view and UI component operations of the server interface.
#include "manager/RenderServerManager.h"
#include "resources/RenderUIComponent.h"
#include "scene/RenderCamera.h"
#include "scene/RenderScene.h"
#include "server/RenderResourceHold.h"
#include "server/ServerInterfaceMain.h"
#include "server/ServerTargetCall.h"
#include "stages/RenderWorkStageManager.h"
#include "textures/RenderTextureBuffer.h"
#include "views/PostProcChain.h"
#include "views/RenderTarget.h"
#include "views/RenderView.h"
#include "views/RenderViewManager.h"
#include "views/RenderWindow.h"
#include "log/ZelLogChannel.h"

#include <memory>
#include <utility>

namespace E2 {

namespace {

// Turns client calls on 64-bit handles into changes to views, windows, effect chains and UI
// components. A typical operation resolves its handles, answers at once what can be decided at the
// call, and queues a lambda that changes the RenderView when the record runs. Resources and
// listeners that a record needs are held by it, so they outlive the caller's own references.
// Requests aimed at a window or a chain use small request structs passed to Send instead. A result
// of kResultQueued therefore does not report how the work itself turned out.
int32_t CurrentFrame()
{
    // Without a published stage manager the frame reads as 0, so callers need no test of their
    // own.
    RenderWorkStageManager* stages = RenderWorkStageManager::GetPublished();
    return stages ? stages->GetCurrentFrame() : 0;
}

} // namespace

// The size test runs at the call, because its answer is the return value; camera and settings are
// applied later by the record. A server without a manager gives the same answer as an unsupported
// size.
int32_t ServerInterfaceMain::InitView(uint64_t view, int32_t kind, int32_t mode, int32_t width, int32_t height,
                                      uint64_t camera)
{
    const ManagerUse manager = UseManager();
    if (!manager || !manager->IsTextureSizeSupported(kind, width, height))
        return kResultSizeNotSupported;
    // Direct3D 11 is back end 3: its views flip their projection's Y axis and
    // front face (with mode bit 2), so a target reads as an OpenGL one does.
    const bool d3d = manager->GetBackEndCode() == 3;
    // The locals are captured by value, since they are gone when the record runs. The camera
    // handle is resolved now and held, so the camera stays alive until then.
    QueueTargetCall<RenderView>(*this, view, __LINE__, [=, held = RenderResourceHold(GetServerObject(&camera))](RenderView& v) {
        // A handle that names no camera leaves the view's present camera alone, unlike
        // SetViewCamera, which passes the null on.
        if (auto* c = dynamic_cast<RenderCamera*>(held.Get()))
            v.SetCamera(c);
        v.Init(kind, width, height, mode, d3d);
    });
    return kResultQueued;
}

// Makes an existing texture the view's own target. Size and handles are tested at the call;
// whether the texture can really become a target is found out when the record runs, too late for
// the return value, so that failure goes to the log.
int32_t ServerInterfaceMain::CreateViewTarget(uint64_t view, uint64_t texture, int32_t updateMode, int32_t width,
                                              int32_t height)
{
    const ManagerUse manager = UseManager();
    if (!manager || !manager->IsTextureSizeSupported(0, width, height))
        return kResultSizeNotSupported;
    // With either handle unresolved nothing is queued, yet the result is still kResultQueued.
    if (!GetServerObject(&view) || !GetServerObject(&texture))
        return kResultQueued;
    RenderServerManager* server = manager.Get();
    QueueTargetCall<RenderView>(*this, view, __LINE__,
              [=, held = RenderResourceHold(GetServerObject(&texture))](RenderView& v) {
                  // At the call the handle was tested for naming an object, not for its type, so
                  // another kind of resource ends the work here without a message.
                  auto* buffer = dynamic_cast<RenderTextureBuffer*>(held.Get());
                  if (!buffer)
                      return;
                  const RenderTargetDesc desc = RenderViewManager::GetPresetDescription(
                      4, static_cast<uint32_t>(width), static_cast<uint32_t>(height), false, 1);
                  // The texture is made a target of the asked size first; the
                  // frame then renders into it as its one colour target.
                  RenderTargetFrame* frame = buffer->CreateTarget(nullptr, kTargetColour, desc)
                                                 ? RenderViewManager::CreateTextureTargetFrame(server, desc, buffer)
                                                 : nullptr;
                  // Null covers both failures: CreateTarget refused the texture, or no frame could
                  // be made over it.
                  if (!frame) {
                      Zel::LogError("ServerInterfaceMain::CreateViewTarget> the texture cannot be a %d x %d target",
                                    width, height);
                      return;
                  }
                  // The update mode changes only together with the target: a view that refuses the
                  // frame keeps its old mode.
                  if (v.SetOwnTarget(frame))
                      v.SetUpdateMode(updateMode);
                  // The creation reference is given back whether or not the view accepted the
                  // frame; returning early on a refusal would leak it.
                  frame->Release(); // the view holds it now
              });
    return kResultQueued;
}

// Works at the call, because the caller needs the handle back. Each of the three failures logs its
// own message and returns 0, which is therefore never the handle of a window.
uint64_t ServerInterfaceMain::CreateRenderWindow(E2SystemWindow* systemWindow)
{
    if (!systemWindow) {
        Zel::LogError("ServerInterfaceMain::CreateRenderWindow> no system window was given");
        return 0;
    }
    const ManagerUse manager = UseManager();
    if (!manager) {
        Zel::LogError("ServerInterfaceMain::CreateRenderWindow> the server has no manager to make the window");
        return 0;
    }
    RenderWindow* window = manager->CreateRenderWindow(systemWindow);
    if (!window) {
        Zel::LogError("ServerInterfaceMain::CreateRenderWindow> the server could not make a window");
        return 0;
    }
    // The handle is the object's address as an integer.
    return reinterpret_cast<uint64_t>(window);
}

// Asks the manager directly, with no queued record, so that its answer can be returned. A handle
// that does not name a window gives false before the manager is looked up.
bool ServerInterfaceMain::InitRenderWindow(uint64_t window)
{
    auto* w = dynamic_cast<RenderWindow*>(GetServerObject(&window));
    if (!w)
        return false;
    const ManagerUse manager = UseManager();
    return manager ? manager->InitWindow(w) : true;
}

namespace {

// Carries a SetWindowView call: the window travels as the header's target, the view in a hold. The
// header is given RunTypedRequest for this type, which ties the untyped record to this Execute.
struct WindowViewRequest : RequestHeader
{
    WindowViewRequest(RenderResource* window, RenderResource* v, int32_t line)
        : RequestHeader(&RunTypedRequest<WindowViewRequest>, window, kServerInterfaceSource, line), view(v)
    {
    }
    void Execute(uint32_t)
    {
        // A missing view, or a resource that is not one, becomes null here, and SetView takes null
        // as presenting nothing. Its false for a view that refuses the window is dropped, as the
        // caller has long had its return.
        if (auto* w = dynamic_cast<RenderWindow*>(target))
            w->SetView(dynamic_cast<RenderView*>(view.Get()));
    }
    // Keeps the view alive between the call and Execute; may be empty.
    RenderResourceHold view;
};

// Carries an AddPostProcEffect call, built like WindowViewRequest, except that an empty hold means
// there is nothing to do.
struct ChainEffectRequest : RequestHeader
{
    ChainEffectRequest(RenderResource* chain, RenderResource* e, int32_t line)
        : RequestHeader(&RunTypedRequest<ChainEffectRequest>, chain, kServerInterfaceSource, line), effect(e)
    {
    }
    void Execute(uint32_t)
    {
        auto* chain = dynamic_cast<PostProcChain*>(target);
        if (chain && effect.Get())
            chain->AddEffect(effect.Get());
    }
    RenderResourceHold effect;
};

} // namespace

// Only the window is checked here, and the cast also turns away a null object. The view goes
// unchecked because no view is a valid request: it detaches the present one.
void ServerInterfaceMain::SetWindowView(uint64_t window, uint64_t view)
{
    RenderResource* w = GetServerObject(&window);
    if (!dynamic_cast<RenderWindow*>(w))
        return;
    Send<WindowViewRequest>(w, GetServerObject(&view), __LINE__);
}

// A handle that names no chain is ignored, so this call cannot take a chain away from a view.
void ServerInterfaceMain::SetViewPostProcChain(uint64_t view, uint64_t chain)
{
    auto* c = dynamic_cast<PostProcChain*>(GetServerObject(&chain));
    if (!c)
        return;
    // Marked at the call and not in the record, so an AddPostProcEffect made right after this one
    // is already refused.
    c->MarkInUse();
    // The static_cast relies on the dynamic_cast above having proved the type.
    QueueTargetCall<RenderView>(*this, view, __LINE__,
              [held = RenderResourceHold(c)](RenderView& v) { v.SetPostProcChain(static_cast<PostProcChain*>(held.Get())); });
}

// Answered at the call from the view itself; a handle that does not name a view gives null.
Zel::ReferenceCount* ServerInterfaceMain::GetViewResult(uint64_t view) const
{
    auto* v = dynamic_cast<RenderView*>(GetServerObject(&view));
    return v ? v->GetLastCullQuery() : nullptr;
}

// A chain takes effects until it is given to a view, so a client adds its effects first and calls
// SetViewPostProcChain last.
int32_t ServerInterfaceMain::AddPostProcEffect(uint64_t chain, uint64_t effect)
{
    auto* c = dynamic_cast<PostProcChain*>(GetServerObject(&chain));
    if (!c)
        return kResultNullObject;
    // Tested at the call only; the request does not look at the mark again, so an effect sent
    // before the chain was marked still reaches AddEffect.
    if (c->IsInUse())
        return kResultChainInUse;
    Send<ChainEffectRequest>(c, GetServerObject(&effect), __LINE__);
    return kResultQueued;
}

void ServerInterfaceMain::SetViewEnabled(uint64_t view, uint8_t enabled)
{
    QueueTargetCall<RenderView>(*this, view, __LINE__, [enabled](RenderView& v) { v.SetEnabled(enabled); });
}

void ServerInterfaceMain::ReleaseViewResources(uint64_t view)
{
    QueueTargetCall<RenderView>(*this, view, __LINE__, [](RenderView& v) { v.ReleaseViewResources(); });
}

namespace {

// A listener referenced for as long as a queued record carries it.
std::shared_ptr<RenderDrawListener> HoldListener(RenderDrawListener* listener)
{
    // The reference is taken before the shared_ptr owns it, and the deleter gives it back. Copies
    // of the record share one control block, so three copies still cost one AddRef and one
    // Release.
    listener->AddRef();
    return std::shared_ptr<RenderDrawListener>(listener, [](RenderDrawListener* held) { held->Release(); });
}

} // namespace

void ServerInterfaceMain::AddViewDrawListener(uint64_t view, RenderDrawListener* listener)
{
    if (!listener)
        return;
    QueueTargetCall<RenderView>(*this, view, __LINE__,
                                [held = HoldListener(listener)](RenderView& v) { v.AddDrawListener(held.get()); });
}

void ServerInterfaceMain::RemoveViewDrawListener(uint64_t view, RenderDrawListener* listener)
{
    if (!listener)
        return;
    // Holding the listener also keeps its address from being reused by a new listener before the
    // record runs, which could otherwise remove the wrong one.
    QueueTargetCall<RenderView>(*this, view, __LINE__,
                                [held = HoldListener(listener)](RenderView& v) { v.RemoveDrawListener(held.get()); });
}

// The array parameter is really a pointer into the caller's memory, so the four floats are copied
// into a struct that the lambda can capture by value.
void ServerInterfaceMain::SetViewClearColour(uint64_t view, const float colour[4])
{
    struct C
    {
        float v[4];
    } c{{colour[0], colour[1], colour[2], colour[3]}};
    QueueTargetCall<RenderView>(*this, view, __LINE__, [c](RenderView& v) { v.SetClearColour(c.v); });
}

void ServerInterfaceMain::SetViewMode(uint64_t view, int32_t mode)
{
    QueueTargetCall<RenderView>(*this, view, __LINE__, [mode](RenderView& v) { v.SetModeFlags(mode); });
}

void ServerInterfaceMain::SetViewShadowSwitch(uint64_t view, uint8_t on)
{
    QueueTargetCall<RenderView>(*this, view, __LINE__, [on](RenderView& v) { v.SetShadowViewSwitch(on); });
}

void ServerInterfaceMain::SetViewShadowDistance(uint64_t view, float distance)
{
    QueueTargetCall<RenderView>(*this, view, __LINE__, [distance](RenderView& v) { v.SetShadowDistance(distance); });
}

void ServerInterfaceMain::SetViewSize(uint64_t view, int32_t x, int32_t y, int32_t width, int32_t height)
{
    (void)x;
    (void)y;
    QueueTargetCall<RenderView>(*this, view, __LINE__, [width, height](RenderView& v) { v.SetSize(width, height); });
}

// Any handle that is not a camera reaches the view as null.
void ServerInterfaceMain::SetViewCamera(uint64_t view, uint64_t camera)
{
    QueueTargetCall<RenderView>(*this, view, __LINE__, [held = RenderResourceHold(GetServerObject(&camera))](RenderView& v) {
        v.SetCamera(dynamic_cast<RenderCamera*>(held.Get()));
    });
}

void ServerInterfaceMain::SetViewScene(uint64_t view, uint64_t scene)
{
    QueueTargetCall<RenderView>(*this, view, __LINE__, [held = RenderResourceHold(GetServerObject(&scene))](RenderView& v) {
        v.SetScene(dynamic_cast<RenderScene*>(held.Get()));
    });
}

// The record is captured as a copy, so the caller may change or discard its own once this returns.
void ServerInterfaceMain::SetViewShadowSettings(uint64_t view, const ViewParameterRecord& record)
{
    QueueTargetCall<RenderView>(*this, view, __LINE__, [record](RenderView& v) { v.SetParameterRecord(record); });
}

void ServerInterfaceMain::SetViewLayer(uint64_t view, int32_t layer)
{
    QueueTargetCall<RenderView>(*this, view, __LINE__, [layer](RenderView& v) { v.SetLayer(layer); });
}

void ServerInterfaceMain::SetViewMaskA(uint64_t view, uint32_t value)
{
    QueueTargetCall<RenderView>(*this, view, __LINE__, [value](RenderView& v) { v.SetMaskA(value); });
}

// Sends just the bits to change and leaves combining them to the view, so a client needs no copy
// of the current mask.
void ServerInterfaceMain::AddViewMaskA(uint64_t view, uint32_t bits)
{
    QueueTargetCall<RenderView>(*this, view, __LINE__, [bits](RenderView& v) { v.AddMaskA(bits); });
}

void ServerInterfaceMain::ClearViewMaskA(uint64_t view, uint32_t bits)
{
    QueueTargetCall<RenderView>(*this, view, __LINE__, [bits](RenderView& v) { v.ClearMaskA(bits); });
}

void ServerInterfaceMain::SetViewMaskB(uint64_t view, uint32_t value)
{
    QueueTargetCall<RenderView>(*this, view, __LINE__, [value](RenderView& v) { v.SetMaskB(value); });
}

void ServerInterfaceMain::AddViewMaskB(uint64_t view, uint32_t bits)
{
    QueueTargetCall<RenderView>(*this, view, __LINE__, [bits](RenderView& v) { v.AddMaskB(bits); });
}

void ServerInterfaceMain::ClearViewMaskB(uint64_t view, uint32_t bits)
{
    QueueTargetCall<RenderView>(*this, view, __LINE__, [bits](RenderView& v) { v.ClearMaskB(bits); });
}

// Despite the name, this drives the view's feedback cull and its two margins.
void ServerInterfaceMain::SetViewOutput(uint64_t view, uint8_t on, float marginH, float marginV)
{
    QueueTargetCall<RenderView>(*this, view, __LINE__, [=](RenderView& v) { v.SetFeedbackCull(on, marginH, marginV); });
}

// CurrentFrame is called inside the lambda, so the request is stamped with the frame in which the
// record runs, not the one in which the client called. The tag is copied into the record.
void ServerInterfaceMain::SetViewName(uint64_t view, uint8_t applyToChildren, uint8_t limitedToVisible,
                                      const Zel::PString& tag)
{
    // The tag only labels the dump request: nothing on disk is touched.
    QueueTargetCall<RenderView>(*this, view, __LINE__,
              [=](RenderView& v) { v.SetDumpRequest(applyToChildren, limitedToVisible, tag, CurrentFrame()); });
}

// Returns null when no factory is published or it makes nothing. Otherwise the references go 1 at
// creation, 2 with the caller's, 3 with the record's hold, and back to 2 at the final Release. The
// caller must release its own even if the component never reaches a view.
RenderUIComponent* ServerInterfaceMain::AddUIComponent(uint64_t view, int32_t value, uint64_t source1, uint64_t source2,
                                                       uint64_t source3, uint64_t source4, uint8_t flag1, uint8_t flag2)
{
    const OwnServer bound(*this);
    UIComponentFactory* factory = UIComponentFactory::GetPublished();
    RenderUIComponent* component =
        factory ? factory->CreateUIComponent(value, GetServerObject(&source1), GetServerObject(&source2),
                                             GetServerObject(&source3), GetServerObject(&source4), flag1, flag2)
                : nullptr;
    if (!component)
        return nullptr;
    // The caller's handle is counted: it stays valid however long the view
    // keeps the component, and the caller releases it.
    component->AddRef();
    QueueTargetCall<RenderView>(*this, view, __LINE__, [held = RenderResourceHold(component)](RenderView& v) {
        v.AddUIComponent(static_cast<RenderUIComponent*>(held.Get()));
    });
    component->Release(); // the creation reference: the record and the caller hold it now
    return component;
}

// The record's hold lets the caller release its own reference straight after this call.
void ServerInterfaceMain::RemoveUIComponent(uint64_t view, RenderUIComponent* component)
{
    if (!component)
        return;
    QueueTargetCall<RenderView>(*this, view, __LINE__, [held = RenderResourceHold(component)](RenderView& v) {
        v.RemoveUIComponent(static_cast<RenderUIComponent*>(held.Get()));
    });
}

} // namespace E2
