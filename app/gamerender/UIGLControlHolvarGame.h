#pragma once

#include <cstdint>
#include <functional>

#include "owner/UICustomControl.h"
#include "text/CXString.h"

// What the game takes input through, on the world-state thread.
class GameInputReceiver
{
public:
    virtual ~GameInputReceiver() = default;
    // Modifier bits: 2 Shift, 8 Alt, 16 Control.
    virtual void Key(int32_t keyCode, bool down, int32_t modifiers) = 0;
    // 0 left, 1 right.
    virtual void Button(int32_t button, bool down) = 0;
    // Axis 1 vertical, 0 horizontal.
    virtual void Wheel(int32_t axis, int64_t delta) = 0;
    virtual void Text(const CXString& utf8) = 0;
    // x in the low 32 bits, y in the high; code 2 with a button held, 6 without.
    virtual void Pointer(int64_t position, int32_t modifiers, int32_t code) = 0;
};

// The world state as the control sees it: a queue of jobs that run on the
// world-state thread, and what those jobs may reach there. The game window
// adapts its world to it.
class GameControlWorld
{
public:
    virtual ~GameControlWorld() = default;
    // Any thread; false once the queue is closed.
    virtual bool Post(std::function<void()> job) = 0;
    // World-state thread: the receiver at that moment, or null.
    virtual GameInputReceiver* GetInputReceiver() = 0;
    // World-state thread: the game view's new size in pixels.
    virtual void Resize(int32_t width, int32_t height) = 0;
};

// The render view the game is drawn into.
class GameRenderView
{
public:
    virtual ~GameRenderView() = default;
    virtual void SetSize(int32_t width, int32_t height) = 0;
};

// The desktop control the renderer draws the running game into. Every input
// event becomes a job on the world's queue that calls the input receiver
// there, so the game handles its input on its own thread; nothing is posted
// while no world is attached. Alt+Return also toggles full screen; a button
// press brings the window to the front first. Its size reaches the render
// view and the world (never below 1 by 1).
//
// Full screen is exclusive: the display named by "full_screen_display" is put
// in the stored mode and the top-level window loses its frame and covers the
// monitor, the cursor kept inside; leaving puts the desktop's mode, the
// window's frame and its style back. Deactivation and closing leave full
// screen, so the desktop never stays in the game's mode. Main thread only.
class UIGLControlHolvarGame : public UICustomControl
{
public:
    UIGLControlHolvarGame();
    ~UIGLControlHolvarGame() override;

    void HandleMessage(CXResult& result, const CXMessage& message) override;
    void Open() override;
    void Close() override;
    void ApplyLayout() override;
    void ActivationChanged(bool active) override;
    bool TextInput(const char16_t* text, int32_t bytes, int32_t modifiers) override;
    void MouseEvent(CagePoint point, int32_t modifiers, int32_t kind) override;

    // Not owned; null detaches.
    void SetWorldState(GameControlWorld* world) { m_world = world; }
    void SetRenderView(GameRenderView* view) { m_view = view; }
    GameControlWorld* GetWorldState() const { return m_world; }
    GameRenderView* GetRenderView() const { return m_view; }

    void ToggleFullScreen();
    bool IsFullScreen() const { return m_fullScreen; }

private:
    void PostInput(std::function<void(GameInputReceiver&)> call);

    GameControlWorld* m_world = nullptr;
    GameRenderView* m_view = nullptr;
    bool m_fullScreen = false;
    uint32_t m_savedStyle = 0;
    uint32_t m_savedExStyle = 0;
    int32_t m_savedFrame[4] = {0, 0, 0, 0};
    // Whether the window now wears the full-screen style: only then is there
    // a saved style and frame to put back.
    bool m_restyled = false;
};
