#include "deferred/AsyncLoadQueue.h"
#include "events/RenderEventNames.h"
#include "events/ZelEventThreadManager.h"
#include "frame/ViewDrawState.h"
#include "manager/RenderServerManager.h"
#include "options/RenderOptionsState.h"
#include "scene/RenderCamera.h"
#include "scene/RenderScene.h"
#include "server/ServerInterfaceMain.h"
#include "stages/RenderStages.h"
#include "stages/WorkStagePayload.h"
#include "system/ZelParamList.h"
#include "tasks/ZelTaskList.h"
#include "textures/RenderTextureBuffer.h"
#include "textures/TextureExtractor.h"
#include "threads/ZelThread.h"
#include "postprocess/PostProcEffect.h"
#include "views/PostProcChain.h"
#include "views/RenderShadowView.h"
#include "views/RenderTarget.h"
#include "views/RenderView.h"
#include "views/RenderViewManager.h"
#include "views/RenderWindow.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace E2;

namespace {

const std::vector<uint8_t> kTexel = {0x11, 0x22, 0x33, 0x44};

// Copies one 1 x 1 level of the source it was given, or fails, as told.
class CopyingExtractor : public TextureExtractorMain
{
public:
    bool copies = true;
    int copiesRun = 0;
    RenderTextureBuffer* copiedFrom = nullptr;

protected:
    bool DoExtract() override
    {
        ++copiesRun;
        copiedFrom = GetSource();
        if (!copies)
            return false;
        SetLevels({kTexel});
        SetFormat(kFormatB8G8R8A8);
        SetSize(1, 1);
        return true;
    }
};

struct Heard
{
    int calls = 0;
    int32_t status = -1;
    uint32_t tag = 0;
};

// Single-thread events (completions arrive in Deliver), a load queue, a view
// manager and a server whose sizes are all allowed.
class ViewFrameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Zel::SetMainThread();
        Zel::EventThreadManager::DeleteExisting();
        m_settings.Set("SingleThreadEvents", "1");
        m_events = &Zel::EventThreadManager::Create(&m_settings);
        AsyncLoadQueue::Publish(m_queue.get());
        RenderViewManager::Publish(&m_views);
        const int32_t limits[8] = {4096, 4096, 4096, 4096, 4096, 4096, 4096, 4096};
        m_server.SetTextureLimits(limits);
    }
    void TearDown() override
    {
        RenderViewManager::Publish(nullptr);
        AsyncLoadQueue::Publish(nullptr);
        m_queue->Shutdown();
        Deliver();
        Zel::EventThreadManager::DeleteExisting();
        Zel::TaskList::Destroy();
    }
    void Deliver() { m_events->Step(0.016f); }
    TextureExtractorMain::Completion Listen(Heard& heard)
    {
        return [&heard](TextureExtractorMain*, int32_t status, uint32_t tag) {
            ++heard.calls;
            heard.status = status;
            heard.tag = tag;
        };
    }
    static uint64_t Handle(const void* object) { return reinterpret_cast<uint64_t>(object); }

    Zel::ParamList m_settings;
    Zel::EventThreadManager* m_events = nullptr;
    std::unique_ptr<AsyncLoadQueue> m_queue = std::make_unique<AsyncLoadQueue>();
    RenderViewManager m_views;
    RenderServerManager m_server;
};

// A frame that reads back its own target for a view's proxy.
struct ProxyWith
{
    ProxyWith(RenderTargetFrame* target, TextureExtractorMain* extraction) : proxy(new ViewProxy())
    {
        if (target) {
            target->AddRef();
            proxy->ownTarget = target;
        }
        if (extraction) {
            extraction->AddRef(); // the proxy's
            proxy->SetExtraction(extraction);
        }
    }
    ~ProxyWith() { proxy->Release(); }
    ViewProxy* proxy;
};

} // namespace

// The frame that draws a view asked for a read-back reads the view's own
// target into the extraction: the copy comes from the client's texture, the
// completion arrives once with the frame's number, and later frames that do
// not draw the view copy nothing more.
TEST_F(ViewFrameTest, AFrameThatDrawsTheViewServesItsReadBack)
{
    ServerInterfaceMain iface(&m_server);
    ASSERT_TRUE(iface.Initialize());
    auto* view = new RenderView(16, 8, true, 0);
    auto* texture = new RenderTextureBuffer();
    ASSERT_EQ(iface.CreateViewTarget(Handle(view), Handle(texture), RenderView::kUpdateOnDemand, 16, 8),
              ServerInterfaceMain::kResultQueued);
    ASSERT_EQ(iface.DrainOnCaller(), 1);
    ASSERT_NE(view->GetOwnTarget(), nullptr);
    view->SetEnabled(1);

    auto* x = new CopyingExtractor();
    Heard heard;
    ASSERT_TRUE(x->Request(1, Listen(heard)));
    ASSERT_TRUE(view->RequestExtraction(x, 7));

    RenderUpdateStage update;
    RenderCullStage cull(nullptr);
    RenderDrawStage draw;
    cull.SetNext(&draw);
    auto runFrame = [&](int32_t frame) {
        ASSERT_TRUE(update.DoFrame(nullptr, false, frame));
        CullPayload* payload = update.TakeOutput();
        ASSERT_NE(payload, nullptr);
        cull.Post(frame, payload);
        payload->Release();
        int32_t got = 0;
        ASSERT_TRUE(cull.WaitForWork(got));
        ASSERT_TRUE(cull.DoFrame(nullptr, false, frame));
        ASSERT_TRUE(draw.WaitForWork(got));
        ASSERT_TRUE(draw.DoFrame(nullptr, false, frame));
    };
    runFrame(7);
    EXPECT_EQ(x->copiesRun, 1);
    EXPECT_EQ(x->copiedFrom, texture);
    EXPECT_EQ(x->GetResultCode(), 0);
    EXPECT_EQ(x->GetStatus(), 1);
    Deliver();
    EXPECT_EQ(heard.calls, 1);
    EXPECT_EQ(heard.status, 1);
    EXPECT_EQ(heard.tag, 7u);
    ASSERT_NE(x->GetLevelData(0), nullptr);
    EXPECT_EQ(*x->GetLevelData(0), kTexel);

    runFrame(8); // not asked for: not drawn, nothing copied again
    Deliver();
    EXPECT_EQ(x->copiesRun, 1);
    EXPECT_EQ(heard.calls, 1);
    EXPECT_EQ(x->GetResultCode(), 0);

    view->ReleaseViewResources();
    view->Release();
    texture->Release();
    x->Release();
}

// Each way a drawn view's read-back can end, with its one code; the draw
// state takes the extraction once, however often it is asked.
TEST_F(ViewFrameTest, ADrawnViewsReadBackEndsOnceWithItsCode)
{
    auto* texture = new RenderTextureBuffer();
    RenderTargetDesc desc = RenderViewManager::GetPresetDescription(4, 4, 4, false, 1);
    RenderTargetFrame* target = RenderViewManager::CreateTextureTargetFrame(nullptr, desc, texture);
    ASSERT_NE(target, nullptr);
    const struct
    {
        const char* name;
        bool withTarget;
        bool request;
        bool copies;
        bool served;
        int32_t code;
        int32_t status;
        int copiesRun;
    } cases[] = {
        {"copied", true, true, true, true, 0, 1, 1},
        {"the copy fails", true, true, false, false, TextureExtractorMain::kCopyFailed, 0, 1},
        {"no own target", false, true, true, false, TextureExtractorMain::kNoSource, 0, 0},
        {"never requested", true, false, true, false, TextureExtractorMain::kNotRequested, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* x = new CopyingExtractor();
        x->copies = c.copies;
        Heard heard;
        if (c.request) {
            ASSERT_TRUE(x->Request(1, Listen(heard)));
        }
        {
            ProxyWith with(c.withTarget ? target : nullptr, x);
            auto* state = new ViewDrawState(nullptr, with.proxy, nullptr, 3, 0);
            EXPECT_EQ(state->FinishExtraction(3), c.served);
            EXPECT_FALSE(state->FinishExtraction(3)); // taken once
            EXPECT_FALSE(with.proxy->HasExtraction());
            state->Release();
        } // the proxy goes: its owner-released input changes nothing now
        Deliver();
        EXPECT_EQ(x->copiesRun, c.copiesRun);
        EXPECT_EQ(x->GetResultCode(), c.code);
        EXPECT_EQ(x->GetStatus(), c.status);
        EXPECT_EQ(heard.calls, c.request ? 1 : 0);
        x->Release();
    }

    // A proxy without a read-back serves nothing; one dropped before its
    // frame tells the extraction that its owner went.
    {
        ProxyWith none(target, nullptr);
        auto* state = new ViewDrawState(nullptr, none.proxy, nullptr, 4, 0);
        EXPECT_FALSE(state->FinishExtraction(4));
        state->Release();
    }
    auto* dropped = new CopyingExtractor();
    Heard heard;
    ASSERT_TRUE(dropped->Request(1, Listen(heard)));
    {
        ProxyWith with(target, dropped);
    }
    Deliver();
    EXPECT_EQ(dropped->GetResultCode(), TextureExtractorMain::kOwnerReleased);
    EXPECT_EQ(heard.calls, 1);
    EXPECT_EQ(dropped->copiesRun, 0);
    dropped->Release();
    target->Release();
    texture->Release();
}

// InitRenderWindow and SetWindowView: a window presents one view at a time,
// every view and proxy presenting into it counts as its user, and a view
// that renders into a target of its own refuses it.
TEST_F(ViewFrameTest, WindowsPresentOneViewAndCountTheirUsers)
{
    ServerInterfaceMain iface(&m_server);
    ASSERT_TRUE(iface.Initialize());
    auto* window = new RenderWindow("Vosk");
    auto* first = new RenderView(32, 32, false, 0);
    auto* second = new RenderView(32, 32, false, 0);
    auto* owning = new RenderView(32, 32, true, 0);
    auto* target = new RenderTargetFrame();
    ASSERT_TRUE(owning->SetOwnTarget(target));
    const uint64_t w = Handle(window);

    // The title gains the renderer's name only with "ShowRenderAPI".
    EXPECT_FALSE(iface.InitRenderWindow(0));
    EXPECT_FALSE(iface.InitRenderWindow(Handle(first)));
    EXPECT_TRUE(iface.InitRenderWindow(w));
    EXPECT_EQ(window->GetTitle(), "Vosk");
    Zel::ParamList engine;
    engine.Set("ShowRenderAPI", "0"); // present counts as set
    m_server.SetEngineSettings(&engine);
    EXPECT_TRUE(iface.InitRenderWindow(w));
    EXPECT_EQ(window->GetTitle(), "Vosk [NO RENDER INFO]");
    m_server.SetEngineSettings(nullptr);

    iface.SetWindowView(0, Handle(first));
    iface.SetWindowView(Handle(second), Handle(first)); // no window
    EXPECT_EQ(iface.GetQueuedCount(), 0);

    iface.SetWindowView(w, Handle(first));
    EXPECT_EQ(window->GetView(), nullptr); // only when the record runs
    ASSERT_EQ(iface.DrainOnCaller(), 1);
    EXPECT_EQ(window->GetView(), first);
    EXPECT_EQ(first->GetWindow(), window);
    EXPECT_EQ(first->GetUpdateMode(), RenderView::kUpdateEveryFrame);
    EXPECT_EQ(window->GetInUseCount(), 1);
    ViewProxy* proxy = first->GetProxy();
    EXPECT_EQ(proxy->window, window);
    EXPECT_EQ(window->GetInUseCount(), 2);

    const struct
    {
        const char* name;
        RenderView* view;
        RenderView* presented;
        int32_t users; // the first view's proxy still counts
    } steps[] = {
        {"another view", second, second, 2},
        {"a view with its own target", owning, nullptr, 1},
        {"the second again", second, second, 2},
        {"no view", nullptr, nullptr, 1},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        RenderView* before = window->GetView();
        iface.SetWindowView(w, Handle(s.view));
        ASSERT_EQ(iface.DrainOnCaller(), 1);
        EXPECT_EQ(window->GetView(), s.presented);
        if (before && before != s.presented) {
            EXPECT_EQ(before->GetWindow(), nullptr);
            EXPECT_EQ(before->GetUpdateMode(), RenderView::kUpdateNone);
        }
        if (s.presented) {
            EXPECT_EQ(s.presented->GetWindow(), window);
        }
        EXPECT_EQ(owning->GetWindow(), nullptr);
        EXPECT_EQ(owning->GetOwnTarget(), target);
        EXPECT_EQ(window->GetInUseCount(), s.users);
    }
    proxy->Release();
    EXPECT_EQ(window->GetInUseCount(), 1); // the view still keeps that proxy
    first->GetProxy()->Release();          // rebuilt without the window
    EXPECT_EQ(window->GetInUseCount(), 0);

    // The client's release of the window lets go of its view.
    iface.SetWindowView(w, Handle(first));
    ASSERT_EQ(iface.DrainOnCaller(), 1);
    const int32_t held = first->GetRefCount();
    uint64_t handle = w;
    iface.ReleaseServerObject(&handle);
    EXPECT_EQ(handle, 0u);
    ASSERT_EQ(iface.DrainOnCaller(), 1);
    EXPECT_EQ(first->GetWindow(), nullptr);
    EXPECT_EQ(first->GetRefCount(), held - 1);

    for (RenderView* v : {first, second, owning}) {
        v->ReleaseViewResources();
        v->Release();
    }
    target->Release();
}

// A client's window as the server sees it: a name and a client size.
class ClientSystemWindow : public E2SystemWindow
{
public:
    void GetClientSize(int32_t& width, int32_t& height) override
    {
        width = 640;
        height = 480;
    }
    void GetName(Zel::String& out) override { out = Zel::String("Cab view"); }
};

// A back end that cannot make windows.
class WindowlessManager : public RenderServerManager
{
public:
    RenderWindow* CreateRenderWindow(E2SystemWindow*) override { return nullptr; }
};

// CreateRenderWindow refuses what it cannot wrap and makes nothing then.
TEST_F(ViewFrameTest, CreateRenderWindowRefusesWhatItCannotWrap)
{
    ClientSystemWindow system;
    ServerInterfaceMain noManager;
    WindowlessManager windowless;
    ServerInterfaceMain refusing(&windowless);
    ServerInterfaceMain working(&m_server);
    const struct
    {
        const char* name;
        ServerInterfaceMain* iface;
        E2SystemWindow* system;
    } cases[] = {
        {"no system window", &working, nullptr},
        {"no manager", &noManager, &system},
        {"a back end that makes no window", &refusing, &system},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const uint64_t handle = c.iface->CreateRenderWindow(c.system);
        EXPECT_EQ(handle, 0u);
        EXPECT_FALSE(c.iface->InitRenderWindow(handle));
        EXPECT_EQ(c.iface->GetQueuedCount(), 0);
    }
    EXPECT_TRUE(system.IsIdle());
}

// A window made through the client interface wraps the client's system
// window: its handle holds the client's only reference, the title starts as
// the window's name, every user of the render window counts on the system
// window too, and the client's release lets go of the view and the output
// frame and ends the window.
TEST_F(ViewFrameTest, CreateRenderWindowGivesACountedWindowOverTheSystemWindow)
{
    ServerInterfaceMain iface(&m_server);
    ASSERT_TRUE(iface.Initialize());
    ClientSystemWindow system;
    uint64_t handle = iface.CreateRenderWindow(&system);
    ASSERT_NE(handle, 0u);
    auto* window = dynamic_cast<RenderWindow*>(iface.GetServerObject(&handle));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->GetRefCount(), 1);
    EXPECT_EQ(window->GetSystemWindow(), &system);
    EXPECT_EQ(window->GetTitle(), "Cab view");
    int32_t width = -1, height = -1;
    window->GetClientSize(width, height);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    EXPECT_EQ(iface.GetQueuedCount(), 0); // made at once, nothing queued

    Zel::ParamList engine;
    engine.Set("ShowRenderAPI", "1");
    m_server.SetEngineSettings(&engine);
    EXPECT_TRUE(iface.InitRenderWindow(handle));
    EXPECT_EQ(window->GetTitle(), "Cab view [NO RENDER INFO]");
    m_server.SetEngineSettings(nullptr);

    // Two windows over two system windows are two objects.
    ClientSystemWindow otherSystem;
    uint64_t other = iface.CreateRenderWindow(&otherSystem);
    ASSERT_NE(other, 0u);
    EXPECT_NE(other, handle);

    // Views and proxies presenting into the window keep the system window busy.
    auto* view = new RenderView(32, 32, false, 0);
    iface.SetWindowView(handle, Handle(view));
    EXPECT_TRUE(system.IsIdle()); // only when the record runs
    ASSERT_EQ(iface.DrainOnCaller(), 1);
    EXPECT_EQ(view->GetWindow(), window);
    EXPECT_FALSE(system.IsIdle());
    EXPECT_TRUE(otherSystem.IsIdle());
    ViewProxy* proxy = view->GetProxy();
    EXPECT_EQ(window->GetInUseCount(), 2);

    // The output frame is held by the window and handed out counted.
    auto* frame = new RenderTargetFrame();
    EXPECT_EQ(window->AcquireOutputFrame(), nullptr);
    window->SetOutputFrame(frame);
    EXPECT_EQ(frame->GetRefCount(), 2);
    RenderTargetFrame* out = window->AcquireOutputFrame();
    EXPECT_EQ(out, frame);
    EXPECT_EQ(frame->GetRefCount(), 3);
    out->Release();
    window->SetOutputFrame(frame); // the same frame again keeps one reference
    EXPECT_EQ(frame->GetRefCount(), 2);

    // The client's release: the view loses its window at once; the proxies
    // built with it still count and keep the window (and so its output
    // frame) until the last of them goes.
    view->AddRef(); // keep the view past the window's reference
    iface.ReleaseServerObject(&handle);
    EXPECT_EQ(handle, 0u);
    ASSERT_EQ(iface.DrainOnCaller(), 1);
    EXPECT_EQ(view->GetWindow(), nullptr);
    EXPECT_EQ(window->GetInUseCount(), 1);
    EXPECT_EQ(frame->GetRefCount(), 2);
    EXPECT_FALSE(system.IsIdle());
    proxy->Release();
    EXPECT_FALSE(system.IsIdle()); // the view still keeps that proxy
    view->GetProxy()->Release();   // rebuilt without the window, which ends
    EXPECT_TRUE(system.IsIdle());
    EXPECT_EQ(frame->GetRefCount(), 1);

    iface.ReleaseServerObject(&other);
    ASSERT_EQ(iface.DrainOnCaller(), 1);
    EXPECT_TRUE(otherSystem.IsIdle());
    frame->Release();
    view->ReleaseViewResources();
    view->Release();
    view->Release();
}

// SetViewPostProcChain marks the chain in use at once, so AddPostProcEffect
// refuses it with 13 from then on; the view's proxy carries the chain's
// effects and is rebuilt when the chain changes.
TEST_F(ViewFrameTest, AChainGivenToAViewIsInUseAndReachesItsProxy)
{
    ServerInterfaceMain iface(&m_server);
    ASSERT_TRUE(iface.Initialize());
    const uint64_t chainHandle = iface.RegisterClientObject(KindPostProcChain, Zel::String());
    auto* chain = dynamic_cast<PostProcChain*>(reinterpret_cast<RenderResource*>(chainHandle));
    ASSERT_NE(chain, nullptr);
    auto* view = new RenderView(32, 32, false, 0);
    PostProcDefn definition(Zel::PString("Fx"), {{Zel::PString("ColorTarget0"), 0}}, {}, {},
                            PostProcDefn::StandardFactory(), Zel::PString("QuadBlit"), Zel::PString("NoVertex"));
    auto* effect = new PostProcEffect(&definition);
    const uint64_t v = Handle(view), e = Handle(effect);

    const struct
    {
        const char* name;
        uint64_t chain;
        uint64_t effect;
        int32_t result;
        int32_t queued;
    } adds[] = {
        {"no chain", 0, e, ServerInterfaceMain::kResultNullObject, 0},
        {"not a chain", v, e, ServerInterfaceMain::kResultNullObject, 0},
        {"an open chain", chainHandle, e, ServerInterfaceMain::kResultQueued, 1},
    };
    for (const auto& a : adds) {
        SCOPED_TRACE(a.name);
        EXPECT_EQ(iface.AddPostProcEffect(a.chain, a.effect), a.result);
        EXPECT_EQ(iface.DrainOnCaller(), a.queued);
    }
    EXPECT_EQ(chain->GetEffectCount(), 1u);

    iface.SetViewPostProcChain(v, 0);
    EXPECT_EQ(iface.GetQueuedCount(), 0);
    iface.SetViewPostProcChain(v, chainHandle);
    EXPECT_TRUE(chain->IsInUse()); // before the record runs
    EXPECT_EQ(iface.AddPostProcEffect(chainHandle, e), ServerInterfaceMain::kResultChainInUse);
    EXPECT_EQ(iface.GetQueuedCount(), 1);
    ASSERT_EQ(iface.DrainOnCaller(), 1);
    EXPECT_EQ(view->GetPostProcChain(), chain);

    ViewProxy* proxy = view->GetProxy();
    ASSERT_NE(proxy->postProcChain, nullptr);
    ASSERT_EQ(proxy->postProcChain->GetInstances().size(), 1u);
    EXPECT_EQ(proxy->postProcChain->GetInstances()[0], effect->GetInstance());
    ViewProxy* again = view->GetProxy();
    EXPECT_EQ(again, proxy); // nothing changed
    again->Release();

    // The same chain once more is accepted and changes nothing.
    iface.SetViewPostProcChain(v, chainHandle);
    ASSERT_EQ(iface.DrainOnCaller(), 1);
    again = view->GetProxy();
    EXPECT_EQ(again, proxy);
    again->Release();

    // The view locked the chain; a change of its effect rebuilds the proxy.
    EXPECT_FALSE(chain->AddEffect(effect));
    PostProcEffectProxy* shown = effect->GetInstance();
    effect->SetSize(16, 16);
    again = view->GetProxy();
    EXPECT_NE(again, proxy);
    ASSERT_NE(again->postProcChain, nullptr);
    EXPECT_EQ(again->postProcChain->GetInstances()[0], effect->GetInstance());
    EXPECT_EQ(proxy->postProcChain->GetInstances()[0], shown); // the old snapshot stays as it was
    EXPECT_EQ(shown->GetWidth(), 0);
    again->Release();
    proxy->Release();

    view->ReleaseViewResources();
    view->Release();
    chain->Release();
    effect->Release();
}

// GetViewResult gives the view's newest cull query with a reference for the
// caller, or null.
TEST_F(ViewFrameTest, GetViewResultGivesTheLastCullQueryCounted)
{
    ServerInterfaceMain iface(&m_server);
    auto* view = new RenderView(8, 8, false, 0);
    auto* notView = new RenderTextureBuffer();
    EXPECT_EQ(iface.GetViewResult(0), nullptr);
    EXPECT_EQ(iface.GetViewResult(Handle(notView)), nullptr);
    EXPECT_EQ(iface.GetViewResult(Handle(view)), nullptr);

    auto* query = new Zel::ReferenceCount();
    view->SetLastCullQuery(query);
    EXPECT_EQ(query->GetRefCount(), 2);
    Zel::ReferenceCount* got = iface.GetViewResult(Handle(view));
    EXPECT_EQ(got, query);
    EXPECT_EQ(query->GetRefCount(), 3);
    got->Release();
    auto* newer = new Zel::ReferenceCount();
    view->SetLastCullQuery(newer);
    EXPECT_EQ(query->GetRefCount(), 1);
    got = iface.GetViewResult(Handle(view));
    EXPECT_EQ(got, newer);
    got->Release();
    view->ReleaseViewResources();
    view->Release(); // drops the query it holds
    EXPECT_EQ(newer->GetRefCount(), 1);
    newer->Release();
    query->Release();
    notView->Release();
}

namespace {

// Hears the dependant-view event and looks at the view it carries.
struct DependantViewListener
{
    int calls = 0;
    int32_t kind = -1;
    RenderCamera* camera = nullptr;
    void OnEvent(void*, Zel::EventMsgBase* message, int32_t)
    {
        auto* event = dynamic_cast<DependantViewCreatedEvent*>(message);
        if (!event || !event->GetView())
            return;
        ++calls;
        kind = event->GetView()->GetViewKind(); // the view must still be there
        camera = event->GetView()->GetCamera();
    }
};

} // namespace

// A new shadow view posts the dependant-view event once. The event holds the
// view, so the view released by the server while the event waits is still
// there when the listener looks at it; the event's reference then goes back
// on the queue thread (the request ring) when one runs, else at once, and
// the view's teardown follows only then.
TEST_F(ViewFrameTest, TheDependantViewEventHoldsItsViewUntilDelivered)
{
    ResetRenderOptions(); // shadows on, four splits
    Zel::EventRegistry* registry = Zel::EventThreadManager::Registry();
    ASSERT_NE(registry, nullptr);
    DependantViewListener heard;
    auto* listener = new Zel::EventCallCppP<DependantViewListener>(Zel::PString("DependantViewListener"), &heard,
                                                                   &DependantViewListener::OnEvent);
    ASSERT_TRUE(registry->AddListener(RenderManagerExternalEventNames::dependantViewCreated(), listener, false));

    for (bool queueThread : {false, true}) {
        SCOPED_TRACE(queueThread ? "through the request ring" : "no request ring");
        heard = DependantViewListener();
        std::unique_ptr<ServerInterfaceMain> iface;
        if (queueThread) {
            iface = std::make_unique<ServerInterfaceMain>(&m_server);
            ASSERT_TRUE(iface->Initialize());
            ASSERT_EQ(ServerInterfaceMain::GetMain(), iface.get());
        }
        auto* scene = new RenderScene();
        auto* camera = new RenderCamera();
        camera->SetClipPlanes(1, 500);
        auto* view = new RenderView(64, 64, false, 0);
        view->SetCamera(camera);
        view->SetScene(scene);
        view->Init(4, 64, 64, 1, false); // casts shadows
        RenderShadowView* shadow =
            RenderShadowView::UpdateShadowView(view, view->ShadowViewSlot(), 256, 4, 0.6f, false);
        ASSERT_NE(shadow, nullptr);
        // A second frame keeps the shadow view and posts nothing more.
        ASSERT_EQ(RenderShadowView::UpdateShadowView(view, view->ShadowViewSlot(), 256, 4, 0.6f, false), shadow);
        RenderCamera* shadowCamera = shadow->GetCamera();
        ASSERT_NE(shadowCamera, nullptr);
        shadowCamera->AddRef();
        EXPECT_EQ(shadowCamera->GetRefCount(), 2);

        // The server lets go of everything while the event still waits.
        view->ReleaseViewResources();
        view->Release();
        camera->Release();
        scene->Release();
        EXPECT_EQ(heard.calls, 0);
        EXPECT_EQ(shadowCamera->GetRefCount(), 2); // the event keeps the shadow view
        // Posted off the queue thread, the poster's own copy gave its
        // reference to the ring; the queued copy still holds one.
        if (queueThread) {
            EXPECT_EQ(iface->GetQueuedCount(), 1);
        }

        Deliver();
        EXPECT_EQ(heard.calls, 1);
        EXPECT_EQ(heard.kind, 1);
        EXPECT_EQ(heard.camera, shadowCamera);
        if (queueThread) {
            // Both references wait in the ring: the view is still whole.
            EXPECT_EQ(iface->GetQueuedCount(), 2);
            EXPECT_EQ(shadowCamera->GetRefCount(), 2);
            EXPECT_EQ(iface->DrainOnCaller(), 2);
        }
        EXPECT_EQ(shadowCamera->GetRefCount(), 1); // the shadow view went, and its camera with it
        Deliver();
        EXPECT_EQ(heard.calls, 1);
        shadowCamera->Release();
    }
    registry->RemoveListener(RenderManagerExternalEventNames::dependantViewCreated(), *listener);
    listener->Release();
}

namespace {

// A server that cannot make textures, so no target frame can be made.
struct NoTextureServer : RenderServerManager
{
    int asked = 0;
    RenderTextureBuffer* CreateTextureBuffer() override
    {
        ++asked;
        return nullptr;
    }
};

} // namespace

// A shadow view renders into a layered depth frame of its own, one layer per
// split; when that frame cannot be made the main view stops casting shadows
// instead of trying again every frame.
TEST_F(ViewFrameTest, AShadowViewGetsALayeredDepthTargetOrTheMainViewStopsCasting)
{
    auto* scene = new RenderScene();
    auto* camera = new RenderCamera();
    camera->SetClipPlanes(1, 500);
    auto* view = new RenderView(64, 64, false, 0);
    view->SetCamera(camera);
    view->SetScene(scene);
    view->Init(4, 64, 64, 1, false);

    for (int32_t splits : {3, 1}) {
        SCOPED_TRACE(splits);
        RenderShadowView* shadow =
            RenderShadowView::UpdateShadowView(view, view->ShadowViewSlot(), 128, splits, 0.6f, false);
        ASSERT_NE(shadow, nullptr);
        RenderTargetFrame* target = shadow->GetOwnTarget();
        ASSERT_NE(target, nullptr);
        EXPECT_EQ(shadow->GetUpdateMode(), RenderView::kUpdateOwnTarget);
        EXPECT_EQ(target->GetColour(0).target, nullptr);
        const OffscreenRenderTarget* depth = target->GetDepth().target;
        ASSERT_NE(depth, nullptr);
        EXPECT_EQ(depth->GetLayers(), splits);
        EXPECT_EQ(depth->GetWidth(), 128u);
        EXPECT_EQ(depth->GetHeight(), 128u);
        EXPECT_EQ(std::string(target->GetDepth().name.TextOrEmpty()), "ShadowTarget");
        EXPECT_EQ(shadow->GetSplitCount(), splits > 1 ? splits : 0); // one layer: no split computation
        view->DetachDependentView();
        EXPECT_EQ(view->ShadowViewSlot(), nullptr);
    }

    const struct
    {
        const char* name;
        int32_t mode;
        bool switchAfter;
    } failures[] = {
        {"casting only", 1, true}, // the switch stays as it was
        {"casting and bit 1", 3, true},
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.name);
        NoTextureServer server;
        OffscreenRenderTarget::SetServer(&server);
        view->SetModeFlags(f.mode);
        EXPECT_EQ(RenderShadowView::UpdateShadowView(view, view->ShadowViewSlot(), 128, 4, 0.6f, false), nullptr);
        EXPECT_GT(server.asked, 0);
        EXPECT_EQ(view->GetModeFlags(), f.mode & ~1);
        EXPECT_EQ(view->GetShadowViewSwitch(), f.switchAfter);
        const int asked = server.asked;
        EXPECT_EQ(RenderShadowView::UpdateShadowView(view, view->ShadowViewSlot(), 128, 4, 0.6f, false), nullptr);
        EXPECT_EQ(server.asked, asked); // not tried again
        OffscreenRenderTarget::SetServer(nullptr);
    }

    view->ReleaseViewResources();
    view->Release();
    camera->Release();
    scene->Release();
}

// A view kept across frames and pointed at another scene each frame keeps
// its shadow view, which then casts the new scene's shadows, not those of
// the scene it was made with.
TEST_F(ViewFrameTest, AKeptShadowViewFollowsItsMainViewToAnotherScene)
{
    auto* first = new RenderScene();
    auto* second = new RenderScene();
    auto* camera = new RenderCamera();
    camera->SetClipPlanes(1, 500);
    auto* view = new RenderView(64, 64, false, 0);
    view->SetCamera(camera);
    view->SetScene(first);
    view->Init(4, 64, 64, 1, false);

    RenderShadowView* shadow = RenderShadowView::UpdateShadowView(view, view->ShadowViewSlot(), 128, 3, 0.6f, false);
    ASSERT_NE(shadow, nullptr);
    EXPECT_EQ(shadow->GetScene(), first);
    view->SetScene(second);
    ASSERT_EQ(RenderShadowView::UpdateShadowView(view, view->ShadowViewSlot(), 128, 3, 0.6f, false), shadow);
    EXPECT_EQ(shadow->GetScene(), second);
    EXPECT_EQ(first->GetRefCount(), 1) << "the first scene is let go";
    view->SetScene(first);
    ASSERT_EQ(RenderShadowView::UpdateShadowView(view, view->ShadowViewSlot(), 128, 3, 0.6f, false), shadow);
    EXPECT_EQ(shadow->GetScene(), first);

    view->ReleaseViewResources();
    view->Release();
    camera->Release();
    first->Release();
    second->Release();
}

// A proxy names the main target the view drew into when it was built and
// keeps it for its life, so a resize on the queue thread never pulls the
// frame from under a draw still using the old proxy.
TEST_F(ViewFrameTest, AProxyKeepsTheMainTargetItWasBuiltWith)
{
    auto* view = new RenderView(32, 16, false, 0);
    ASSERT_TRUE(view->Init(5, 32, 16, 0, false));
    RenderTargetFrame* first = view->GetMainTarget();
    ASSERT_NE(first, nullptr);
    ViewProxy* before = view->GetProxy();
    EXPECT_EQ(before->mainTarget, first);
    EXPECT_EQ(first->GetRefCount(), 2); // the view's and the proxy's

    view->SetSize(64, 32); // resizes at once: a new main target
    RenderTargetFrame* second = view->GetMainTarget();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(before->mainTarget, first);
    EXPECT_EQ(first->GetRefCount(), 1); // only the old proxy holds it now
    EXPECT_EQ(first->GetWidth(), 32u);

    ViewProxy* after = view->GetProxy();
    EXPECT_NE(after, before);
    EXPECT_EQ(after->mainTarget, second);
    EXPECT_EQ(after->width, 64);
    EXPECT_EQ(second->GetWidth(), 64u);
    after->Release();
    before->Release();
    view->ReleaseViewResources();
    view->Release();
}

// A back end's window state and output frame stay with the window, each held
// once, until replaced or until the window goes.
TEST(RenderWindowState, TheWindowHoldsItsStateAndFrameUntilItGoes)
{
    auto* window = new RenderWindow("Vosk");
    EXPECT_EQ(window->AcquireAPIInfo(), nullptr);
    auto* first = new RenderWindow::APIInfo();
    auto* second = new RenderWindow::APIInfo();
    auto* frame = new RenderTargetFrame();
    window->SetAPIInfo(first);
    window->SetOutputFrame(frame);
    EXPECT_EQ(first->GetRefCount(), 2);
    EXPECT_EQ(frame->GetRefCount(), 2);
    RenderWindow::APIInfo* held = window->AcquireAPIInfo();
    EXPECT_EQ(held, first);
    EXPECT_EQ(first->GetRefCount(), 3);
    held->Release();
    window->SetAPIInfo(second); // the first is let go
    EXPECT_EQ(first->GetRefCount(), 1);
    EXPECT_EQ(second->GetRefCount(), 2);
    window->SetAPIInfo(second); // the same again holds it once
    EXPECT_EQ(second->GetRefCount(), 2);
    window->Release(); // no delete queue: it goes at once
    EXPECT_EQ(second->GetRefCount(), 1);
    EXPECT_EQ(frame->GetRefCount(), 1);
    first->Release();
    second->Release();
    frame->Release();
}
