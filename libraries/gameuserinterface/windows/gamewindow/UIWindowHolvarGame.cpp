/*
 * Runs one game window and the single world it holds, from opening to teardown. The main thread
 * opens the window, creates a world and turns text messages into commands posted to that world or
 * jobs queued for a worker. A teardown takes the world handle out under the mutex, waits for its
 * other holders, unwinds the render objects and clears the scene flag, which the final Close waits
 * for. The closing flag keeps a second close request from starting another teardown.
 */
#include "gamewindow/UIWindowHolvarGame.h"

#include "gamewindow/GameWorldRegistry.h"
#include "system/VoskLog.h"

#include <chrono>
#include <thread>

// Runs DestroyWorld on the calling thread, so destroying the window can block through both of its
// waits, up to kWaitMilliseconds each.
UIWindowHolvarGame::~UIWindowHolvarGame()
{
    // A window torn down with its world still running ends it first.
    if (std::shared_ptr<GameWorld> world = DetachWorld())
        DestroyWorld(std::move(world));
}

bool UIWindowHolvarGame::HasWorld() const
{
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_world != nullptr;
}

std::shared_ptr<GameWorld> UIWindowHolvarGame::GetWorld() const
{
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_world;
}

bool UIWindowHolvarGame::HasScene() const
{
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_scene;
}

void UIWindowHolvarGame::Open()
{
    m_platform.SetHasMenuBar(false);
    m_platform.OpenNative();
    m_platform.CreateControl();
    m_control = true;
    m_platform.SetControlFrame(0, 0, kMinWidth, kMinHeight);
    m_platform.FocusControl();
    // The frame takes right and bottom edges, not a size: 100 + 1024 gives 1124 and 100 + 768
    // gives 868.
    m_platform.SetWindowFrame(kLeft, kTop, kLeft + kMinWidth, kTop + kMinHeight);
    m_platform.SetMinimumSize(kMinWidth, kMinHeight);
    m_platform.RestorePlacement(kPlacementKey);
    // The restored placement may have another size than the minimum, so the control is framed
    // again from the size the window has now.
    m_platform.SetControlFrame(0, 0, m_platform.GetWidth(), m_platform.GetHeight());
}

void UIWindowHolvarGame::FrameChanged()
{
    // Without a control, before Open or after Close, there is nothing to frame.
    if (m_control && !m_inSizeMove)
        m_platform.SetControlFrame(0, 0, m_platform.GetWidth(), m_platform.GetHeight());
}

bool UIWindowHolvarGame::CreateWorld()
{
    std::shared_ptr<GameWorld> world;
    {
        // Held across the whole creation, so other threads see either no world or a stored one,
        // and two calls can't both pass the test below.
        std::lock_guard<std::mutex> hold(m_mutex);
        if (m_world || m_closing.load())
            return false;
        m_platform.CreateSceneAndView();
        m_scene = true;
        m_renderWindow = m_platform.CreateRenderWindow();
        m_platform.SetWindowView(m_renderWindow, true);
        world = m_platform.CreateWorld();
        if (!world)
            return false;
        m_world = world;
    }
    // The control and the view get raw pointers that keep nothing alive. DetachWorld sets both to
    // null before the world can be destroyed.
    m_platform.SetControlWorld(world.get());
    m_platform.SetViewCamera(world.get());
    const int32_t width = m_platform.GetWidth(), height = m_platform.GetHeight();
    // The size is captured by value, so the posted command needs nothing from this window when it
    // runs.
    world->Post([width, height](GameWorld& w) { w.SetScreenSize(width, height); });
    GameWorldRegistry::Register(world);
    return true;
}

// Takes the world out of the window and hands the caller its share. Of two callers only the first
// gets a world; the second gets null and has nothing to tear down.
std::shared_ptr<GameWorld> UIWindowHolvarGame::DetachWorld()
{
    std::shared_ptr<GameWorld> world;
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        world = std::move(m_world);
        m_world = nullptr;
    }
    if (world) {
        GameWorldRegistry::Unregister(world.get());
        m_platform.SetControlWorld(nullptr);
        m_platform.SetViewCamera(nullptr);
    }
    return world;
}

// Polls every 10 ms until the condition holds. The condition is tested before the deadline, so one
// that is already true returns without sleeping. A timeout is logged and returns false, but the
// callers here go on regardless, so code after a wait can't take the condition for granted.
bool UIWindowHolvarGame::WaitFor(const std::function<bool()>& done, const char* what)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMilliseconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            VoskLog::LogToCurrent(2, (std::string("UIWindowHolvarGame::WaitFor> gave up waiting for ") + what).c_str());
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

int32_t UIWindowHolvarGame::HandleMessage(const std::string& message, const std::string& parameter, bool fromSelf)
{
    if (message == "Close") {
        if (m_closing.load())
            return kHandled;
        // The local share keeps the world alive while the command is posted, even if a worker
        // changes the member meanwhile.
        std::shared_ptr<GameWorld> world = GetWorld();
        if (!world)
            return kNoWorld;
        world->Post([](GameWorld& w) { w.RequestClose(); });
        return kHandled;
    }
    if (message == "Cancel-Close")
        return kHandled;
    if (message == "UIWindow::BeginResizeMove") {
        m_inSizeMove = true;
        return kHandled;
    }
    if (message == "UIWindow::EndResizeMove") {
        // Cleared before the call, because FrameChanged does nothing while the flag is set.
        m_inSizeMove = false;
        FrameChanged();
        return kHandled;
    }
    if (message == "close-holvar-interface-module") {
        if (m_closing.load())
            return kHandled;
        // Detached here and not in the job, so a repeated message finds no world and queues no
        // second job.
        std::shared_ptr<GameWorld> world = DetachWorld();
        if (!world)
            return kHandled;
        if (parameter == "close-window") {
            m_platform.SetVisible(false);
            // Set before the job is queued, so a "ForceClose" that arrives from now on leaves the
            // teardown to the job.
            m_closing.store(true);
            // DestroyWorld waits for a use count of 1. The lambda is mutable so that it can move
            // its captured share out; a share left in it would hold the count at 2 until the wait
            // timed out.
            m_platform.QueueJob([this, world]() mutable { CloseWorldAndWindow(std::move(world)); });
        } else
            m_platform.QueueJob([this, world, parameter]() mutable { ReplaceWorld(std::move(world), parameter); });
        return kHandled;
    }
    if (message == "activate") {
        if (!fromSelf)
            return kUnhandled;
        ActivateWorldSound();
        m_platform.FocusControl();
        return kHandled;
    }
    if (message == "set-mouse-cursor") {
        if (m_cursorKind == 0)
            return kUnhandled;
        m_appliedCursor = m_cursorKind;
        return kHandled;
    }
    if (message == "ForceClose") {
        // A force-close while the world still runs (the shutdown's close of
        // every window) tears it down first, so the wait for the scene ends.
        if (!m_closing.exchange(true))
            if (std::shared_ptr<GameWorld> world = DetachWorld())
                DestroyWorld(std::move(world));
        m_platform.SetVisible(false);
        Close();
        return kHandled;
    }
    return kUnhandled;
}

void UIWindowHolvarGame::Close()
{
    // After a normal close the worker has already cleared the scene flag, so this returns at once.
    // Otherwise it blocks the calling thread until the flag clears or the wait times out.
    WaitFor([this] { return !HasScene(); }, "the render server to release the scene");
    if (m_control) {
        // Cleared first, so a FrameChanged raised while the control closes leaves it alone.
        m_control = false;
        m_platform.CloseControl();
    }
    m_platform.CloseNative();
}

void UIWindowHolvarGame::ActivateWorldSound()
{
    if (std::shared_ptr<GameWorld> world = GetWorld())
        world->Post([](GameWorld& w) { w.MakeSoundCurrent(); });
}

void UIWindowHolvarGame::LeaveFullScreen()
{
    if (m_platform.IsControlFullScreen())
        m_platform.ToggleFullScreen();
}

void* UIWindowHolvarGame::GetDeviceContext()
{
    // The render server asks from its own threads: fetch once, race-free.
    std::call_once(m_dcOnce, [this] { m_dc = m_platform.GetWindowDC(); });
    return m_dc;
}

void UIWindowHolvarGame::CloseWorldAndWindow(std::shared_ptr<GameWorld> world)
{
    DestroyWorld(std::move(world));
    // Posted and not called directly, so the native window is closed from its message queue and
    // not from this worker.
    m_platform.PostToWindow("ForceClose");
}

void UIWindowHolvarGame::DestroyWorld(std::shared_ptr<GameWorld> world)
{
    if (!world)
        return;
    m_platform.ReleaseViewResources();
    // Tool windows may hold the world for a moment; it ends when they let go.
    WaitFor([&world] { return world.use_count() == 1; }, "other users of the world");
    // Ends the world if this was the last share. After a timed-out wait the remaining holders keep
    // it alive.
    world.reset();
    uint64_t renderWindow = 0;
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        if (!m_scene)
            return;
        renderWindow = m_renderWindow;
    }
    // No lock while the render server lets go: the main thread keeps
    // answering messages meanwhile.
    m_platform.SetWindowView(renderWindow, false);
    m_platform.DestroyView();
    // The scene and the render window go only after this wait, since a bound view may still be
    // using them.
    WaitFor([this] { return m_boundViews.load() == 0; }, "the render server to unbind the view");
    m_platform.ReleaseRenderWindow(renderWindow);
    m_platform.DestroyScene();
    std::lock_guard<std::mutex> hold(m_mutex);
    m_renderWindow = 0;
    // Cleared last, because this releases the main thread waiting in Close, which then closes the
    // native window.
    m_scene = false;
}

// Swaps the world but keeps the scene, view and render window. The persistent windows are carried
// from the old world to the new one in a list that both posted commands share.
void UIWindowHolvarGame::ReplaceWorld(std::shared_ptr<GameWorld> old, const std::string& parameter)
{
    auto windows = std::make_shared<PersistentWindowList>();
    old->Post([windows](GameWorld& w) { w.DetachPersistentWindows(*windows); });
    WaitFor([&old] { return old.use_count() == 1; }, "other users of the world");
    old.reset(); // runs the jobs queued before its thread ends

    std::shared_ptr<GameWorld> world = m_platform.CreateWorld();
    if (!world)
        return;
    bool closing = false;
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        // Read under the lock that also guards the store. "ForceClose" sets the flag before
        // DetachWorld takes this lock, so either the flag is seen here or DetachWorld finds the
        // new world; it can't slip between the two.
        closing = m_closing.load();
        if (!closing)
            m_world = world;
    }
    if (closing) {
        // The window was force-closed meanwhile: end the new world and let
        // the render server go, so the window's close can finish.
        DestroyWorld(std::move(world));
        return;
    }
    m_platform.SetControlWorld(world.get());
    m_platform.SetViewCamera(world.get());
    const int32_t width = m_platform.GetWidth(), height = m_platform.GetHeight();
    world->Post([width, height](GameWorld& w) { w.SetScreenSize(width, height); });
    if (parameter == "planner-new-map")
        world->Post([](GameWorld& w) { w.LoadPlannerUserInterface(false); });
    else
        world->Post([](GameWorld& w) { w.LoadMenuUserInterface(""); });
    GameWorldRegistry::Register(world);
    // Refused by a closed queue, the list goes with the job.
    world->Post([windows](GameWorld& w) { w.AttachWindows(*windows); });
}
