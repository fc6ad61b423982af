#pragma once

#include "gamewindow/GameWorld.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

// What the game window stands on: its native window and render control, the
// render server's scene, view and render window, the world it creates, the
// kernel's worker pool and the main thread's message queue.
class GameWindowPlatform
{
public:
    virtual ~GameWindowPlatform() = default;
    virtual void SetVisible(bool visible) = 0;
    // The toolkit window: no menu bar, the native window, its frame (left,
    // top, right, bottom), its smallest client size and its saved placement.
    virtual void SetHasMenuBar(bool hasMenuBar) = 0;
    virtual void OpenNative() = 0;
    virtual void SetWindowFrame(int32_t left, int32_t top, int32_t right, int32_t bottom) = 0;
    virtual void SetMinimumSize(int32_t width, int32_t height) = 0;
    virtual void RestorePlacement(const std::string& key) = 0;
    // The render control filling the client area: created and opened as the
    // window's first child, framed in client coordinates, closed.
    virtual void CreateControl() = 0;
    virtual void SetControlFrame(int32_t left, int32_t top, int32_t right, int32_t bottom) = 0;
    virtual void CloseControl() = 0;
    // The toolkit's close of the native window (after the scene is gone).
    virtual void CloseNative() = 0;
    virtual int32_t GetWidth() const = 0;
    virtual int32_t GetHeight() const = 0;
    virtual void FocusControl() = 0;
    virtual bool IsControlFullScreen() const = 0;
    virtual void ToggleFullScreen() = 0;
    virtual void SetControlWorld(GameWorld* world) = 0;
    virtual void* GetWindowDC() = 0;

    virtual void CreateSceneAndView() = 0;
    virtual uint64_t CreateRenderWindow() = 0;
    virtual void SetWindowView(uint64_t renderWindow, bool attach) = 0;
    virtual void ReleaseRenderWindow(uint64_t renderWindow) = 0;
    virtual void ReleaseViewResources() = 0;
    virtual void DestroyView() = 0;
    virtual void DestroyScene() = 0;
    // The view shows the world's camera (none for null).
    virtual void SetViewCamera(GameWorld* world) = 0;

    // A world owned by this window, named "UIWindowHolvarGame".
    virtual std::shared_ptr<GameWorld> CreateWorld() = 0;
    virtual void QueueJob(std::function<void()> job) = 0;
    virtual void PostToWindow(const std::string& message) = 0;
};

// The desktop window the game runs in. It creates and destroys worlds,
// forwards close requests to its world as posted commands, and carries out
// the close and module-switch protocol that interface modules start with
// "close-holvar-interface-module". Teardown runs on a worker so the message
// loop keeps going while the render server lets go of the window; the window
// closes only once no view is bound to it.
//
// Threads: messages, Open, Close and CreateWorld on the main thread; the
// teardown and replacement jobs on a worker; the render server reads the
// device context from its own threads. m_mutex guards the world handle and
// the render objects' state, which the main thread and the jobs share.
class UIWindowHolvarGame
{
public:
    // Result codes of HandleMessage.
    static constexpr int32_t kHandled = 0, kNoWorld = -11, kUnhandled = -16;
    // The longest a teardown waits for the render server or for other users
    // of the world before it goes on and says so.
    static constexpr int32_t kWaitMilliseconds = 5000;

    explicit UIWindowHolvarGame(GameWindowPlatform& platform) : m_platform(platform) {}
    ~UIWindowHolvarGame();
    UIWindowHolvarGame(const UIWindowHolvarGame&) = delete;
    UIWindowHolvarGame& operator=(const UIWindowHolvarGame&) = delete;

    // Where a new window opens and the smallest client area it takes.
    static constexpr int32_t kLeft = 100, kTop = 100, kMinWidth = 1024, kMinHeight = 768;
    static constexpr const char* kPlacementKey = "UIWindowHolvarGame";

    // The native window without a menu bar, with its render control filling
    // it and holding the keyboard focus, at its saved placement.
    void Open();
    // The window's frame changed: the control follows, but not during an
    // interactive resize (it is resized once, when that ends).
    void FrameChanged();
    bool IsInSizeMove() const { return m_inSizeMove; }
    bool HasControl() const { return m_control; }

    // False when a world exists already.
    bool CreateWorld();
    // fromSelf: the message was raised by the window itself, not a child.
    int32_t HandleMessage(const std::string& message, const std::string& parameter, bool fromSelf = true);
    void Close();
    void ActivateWorldSound();
    void LeaveFullScreen();
    // The render server's system window.
    void* GetDeviceContext();
    std::atomic<int32_t>& BoundViewCount() { return m_boundViews; }

    bool IsClosing() const { return m_closing.load(); }
    bool HasWorld() const;
    std::shared_ptr<GameWorld> GetWorld() const;
    bool HasScene() const;
    // Sets the cursor kind the game UI asks for (0 leaves the toolkit's).
    void SetCursorKind(int32_t kind) { m_cursorKind = kind; }
    int32_t GetAppliedCursor() const { return m_appliedCursor; }

private:
    void CloseWorldAndWindow(std::shared_ptr<GameWorld> world);
    void DestroyWorld(std::shared_ptr<GameWorld> world);
    void ReplaceWorld(std::shared_ptr<GameWorld> old, const std::string& parameter);
    std::shared_ptr<GameWorld> DetachWorld();
    bool WaitFor(const std::function<bool()>& done, const char* what);

    GameWindowPlatform& m_platform;
    mutable std::mutex m_mutex;
    std::shared_ptr<GameWorld> m_world;
    bool m_scene = false;
    uint64_t m_renderWindow = 0;
    std::atomic<bool> m_closing{false};
    std::atomic<int32_t> m_boundViews{0};
    std::once_flag m_dcOnce;
    void* m_dc = nullptr;
    bool m_control = false;
    bool m_inSizeMove = false;
    int32_t m_cursorKind = 0;
    int32_t m_appliedCursor = -1;
};
