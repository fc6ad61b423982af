#pragma once

#include "GameWorldParts.h"
#include "Win32.h"
#include "gamewindow/UIWindowHolvarGame.h"

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace game {

class GameSessionWorld;

// The game window's platform on the desktop layer: a top-level window of
// its own (no menu bar) with the render control as its only child, filling
// the client area and holding the keyboard focus. The control shows the
// newest frame its world presented (the picture the world drew through the
// render server, then the interface's text over it) and hands its keys to
// the world as jobs. Closing the window asks the game window to close; the
// messages the worlds and the teardown jobs post come back to the game
// window's HandleMessage on the main thread. The render window is the
// control; a view bound to it counts in the game window's bound-view count
// until it is unbound.
//
// Threads: the window and the control on the main thread; Present,
// PostToOwner and PostToWindow from any thread (worlds, teardown jobs).
// m_mutex guards the posted messages, the pending frame and the control's
// world; lock order: the game window's mutex, then m_mutex.
class GameWindowDesktop final : public GameWindowPlatform, public GameWorldOwner
{
public:
    // onClosed: the native window has gone (main thread); onCommand: a command
    // of the in-game windows for the program (main thread; may be empty).
    GameWindowDesktop(GameDriveSource& drives, GameLocaliser localise, std::function<void()> onClosed,
                      std::function<void(const std::string&)> onCommand = {});
    ~GameWindowDesktop() override;
    GameWindowDesktop(const GameWindowDesktop&) = delete;
    GameWindowDesktop& operator=(const GameWindowDesktop&) = delete;

    // The game window this platform serves (set before its Open).
    void Attach(UIWindowHolvarGame& game) { m_game = &game; }
    HWND GetNativeWindow() const { return m_window; }
    HWND GetControl() const { return m_control; }
    // Frames the control has taken to show so far (main thread).
    int64_t GetShownFrames() const { return m_shownFrames; }
    // The control's byte: the object preview interface was loaded into its world (main thread).
    bool GetPreviewLoaded() const { return m_previewLoaded; }
    void SetPreviewLoaded(bool loaded) { m_previewLoaded = loaded; }

    // GameWindowPlatform.
    void SetVisible(bool visible) override;
    void SetHasMenuBar(bool hasMenuBar) override { m_menuBar = hasMenuBar; }
    void OpenNative() override;
    void SetWindowFrame(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
    void SetMinimumSize(int32_t width, int32_t height) override;
    void RestorePlacement(const std::string& key) override;
    void CreateControl() override;
    void SetControlFrame(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
    void CloseControl() override;
    void CloseNative() override;
    int32_t GetWidth() const override;
    int32_t GetHeight() const override;
    void FocusControl() override;
    // Full screen: the window loses its frame and covers the screen (the
    // display driver makes it the desktop's full-screen window); toggled
    // back, it takes its frame and its place again.
    bool IsControlFullScreen() const override { return m_fullScreen; }
    void ToggleFullScreen() override;
    void SetControlWorld(GameWorld* world) override;
    void* GetWindowDC() override { return m_control; }
    void CreateSceneAndView() override;
    uint64_t CreateRenderWindow() override { return ++m_renderWindows; }
    void SetWindowView(uint64_t renderWindow, bool attach) override;
    void ReleaseRenderWindow(uint64_t renderWindow) override;
    void ReleaseViewResources() override {}
    void DestroyView() override {}
    void DestroyScene() override;
    void SetViewCamera(GameWorld* world) override { (void)world; }
    std::shared_ptr<GameWorld> CreateWorld() override;
    void QueueJob(std::function<void()> job) override;
    void PostToWindow(const std::string& message) override { PostToOwner(message, std::string()); }

    // GameWorldOwner.
    void PostToOwner(const std::string& message, const std::string& parameter) override;
    void Present(GameFrame frame) override;

    // The window procedures' handling (main thread).
    LRESULT HandleWindow(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT HandleControl(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

private:
    void DeliverPosted();
    void TakeFrame();
    void Paint(HDC dc);
    HFONT Font(int32_t size);

    GameDriveSource& m_drives;
    const GameLocaliser m_localise;
    const std::function<void()> m_onClosed;
    const std::function<void(const std::string&)> m_onCommand;
    UIWindowHolvarGame* m_game = nullptr;
    HWND m_window = nullptr;
    HWND m_control = nullptr;
    bool m_menuBar = true;
    int32_t m_minWidth = 0, m_minHeight = 0;
    uint64_t m_renderWindows = 0;
    std::map<uint64_t, bool> m_attached;
    std::map<int32_t, HFONT> m_fonts;
    // The frame shown and the bitmap it was copied into (main thread).
    GameFrame m_shown;
    HBITMAP m_bitmap = nullptr;
    uint32_t* m_pixels = nullptr;
    int32_t m_bitmapWidth = 0, m_bitmapHeight = 0;
    int64_t m_shownFrames = 0;
    bool m_previewLoaded = false;
    bool m_fullScreen = false;
    RECT m_windowedFrame{};

    std::mutex m_mutex;
    std::deque<std::pair<std::string, std::string>> m_posted;
    GameFrame m_pending;
    bool m_hasPending = false;
    GameSessionWorld* m_world = nullptr;
};

} // namespace game
