#pragma once

#include "GameInterfaceLayer.h"
#include "GameLoadingScreen.h"
#include "GameModule.h"
#include "GameTestTrack.h"
#include "GameWorldParts.h"
#include "gamewindow/GameWorld.h"
#include "kuid/KUID.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace game {

// A game world of the game window: a command thread of its own runs every
// job posted to it and, between jobs, ticks the current interface module
// every 1/30 s (first moving the interface's clock, AppClock, on to the
// seconds since the first tick; it is never set back) (stepping it and presenting its frame when it drew one, with
// the world's in-game windows drawn over it, GameInterfaceLayer).
// The modules, and everything they make (the drive with its render server),
// live and die on that thread.
//
// Module changes are posted jobs, so a module never ends inside one of its
// own calls. While a module opens, the loading screen is presented, and it
// stays until the new module draws its first frame; a module's world shows
// in the world's main view (GameMainView), so the loading screen of a job
// of that world stands for the module's frames until the world settles. Destroying the world refuses new jobs, runs the ones already
// queued and drops the module on the world's thread before joining it.
//
// Threads: Post from any thread; the rest on the world's thread.
// m_mutex guards the queue and the stopping flag only; m_loadingLock the
// job's loading screen shown (held while its frame is drawn, so the screen
// waits for that before it goes); m_presentLock a frame on its way to the
// owner. The loading screens present themselves from command threads of
// their own (so they turn while this thread opens a module, or while the
// module's world is busy with a long job); a module's frame is not
// presented while a job's screen shows. Lock order: m_presentLock, then
// m_loadingLock, then the screen's own; a screen is never stopped with
// m_presentLock held (its thread may wait for it).
class GameSessionWorld final : public GameWorld
{
public:
    static constexpr float kTickSeconds = 1.0f / 30.0f;
    // The owner's message that carries a command for the program's main thread.
    static constexpr const char* kApplicationCommand = "application-command";
    // The menu the main menu opens when none was asked for and none is kept.
    static constexpr KUID kDefaultMenu{447264, 1007, 0};
    // Where the last gameplay menu asked for is kept (a KUID user setting).
    static constexpr const char* kLastMenuSection = "interface";
    static constexpr const char* kLastMenuKey = "last-menu";

    GameSessionWorld(GameWorldOwner& owner, GameDriveSource& drives, GameLocaliser localise);
    ~GameSessionWorld() override;

    bool Post(Job job) override;
    // A key of the window's render control, as a job.
    bool PostKey(int32_t key, bool down, uint32_t modifiers);
    // A typed character (a UTF-16 unit), as a job for the in-game window
    // holding the focus.
    bool PostChar(uint32_t codePoint);
    // The pointer over the window's render control (control pixels, the
    // GameInterfaceLayer buttons held now), as a job for the in-game windows.
    bool PostPointer(int32_t x, int32_t y, uint32_t buttons);
    // The mouse wheel in notches: the in-game windows first, then the module.
    bool PostWheel(float notches);

    void SetScreenSize(int32_t width, int32_t height) override;
    void RequestClose() override;
    // The route editor module of the drive source replaces the current one;
    // back to the menu (with the reason) when it cannot be opened.
    void LoadPlannerUserInterface(bool sessionMode) override;
    // The route editor on a new route (the drive source's OpenNewRoute).
    void LoadNewRouteUserInterface();
    // The main menu with a gameplay menu open, as its tile's Enter opens it:
    // the KUID asked for, kept as the last menu; for the null KUID the last
    // menu kept, else kDefaultMenu. The settings are used only once loaded.
    // A menu that is not installed leaves the tiles.
    void LoadMenuUserInterface(const std::string& kuid) override;
    // The test track of the drive source replaces the current module; back
    // to the menu (with the reason) when it cannot be opened.
    void LoadTestTrackUserInterface(const GameTestTrackRequest& request);
    // The object preview of the asset (GameObjectPreview) replaces the
    // current module; back to the menu (with the reason) when it cannot open.
    void LoadObjectPreviewInterface(const KUID& asset);
    void MakeSoundCurrent() override {}
    // The settings change goes to the current module.
    void ApplySettingsChange(uint32_t flags) override;

    // The start's commands: what the asset commands load stays with the world
    // (a route or session with its drive source) for the module commands
    // after them.
    void LoadRoute(const KUID& route);
    void LoadSession(const KUID& session);
    void LoadTestTrackCourse(const KUID& course, const KUID& vehicle);
    void LoadObjectPreview(const KUID& asset);
    // The preview of the object LoadObjectPreview loaded last.
    void LoadObjectPreviewInterface();
    // The drive of the route and session loaded.
    void LoadDriverUserInterface();
    // The test track with the course and vehicle loaded.
    void LoadTestTrackUserInterface();
    const GameTestTrackRequest& GetLoadedTestTrack() const { return m_testTrack; }
    const KUID& GetLoadedObject() const { return m_previewObject; }
    void DetachPersistentWindows(PersistentWindowList& into) override;
    void AttachWindows(PersistentWindowList& windows) override;

    // World thread: module changes, run as jobs of their own.
    void ShowMainMenu();
    // The drive of the sample route, or the drive of a saved game resumed;
    // back to the menu (with the reason) when it cannot be opened.
    void StartDrive(const KUID& savedGame = KUID::Null());
    // The window closes, and with it the program.
    void CloseWindow();
    // A message for the game window's main-thread handling.
    void PostToOwner(const std::string& message, const std::string& parameter)
    {
        m_owner.PostToOwner(message, parameter);
    }

    GameModule* GetModule() const { return m_module.get(); }
    // The in-game windows drawn over every frame (world thread; null before
    // the thread starts and after it ends).
    GameInterfaceLayer* GetInterfaceLayer() const { return m_layer.get(); }
    int32_t GetWidth() const { return m_width; }
    int32_t GetHeight() const { return m_height; }
    const GameLocaliser& Localise() const { return m_localise; }
    // The last failure a module change reported (empty when none).
    const std::string& GetLastFailure() const { return m_failure; }
    // The view the modules' worlds show in.
    const ClientView* GetMainView() const { return &m_mainView; }
    // A module opening with no frame of its own yet keeps the screen this long at most.
    static constexpr double kSwitchLoadingSeconds = 300.0;
    // Logged, with what opened (the module change's words, or "the world
    // settled" after a job), when the module's frame replaces the loading
    // screen in the window.
    static constexpr const char* kLoadingScreenWent = "GameSessionWorld::Tick> the loading screen went: ";

private:
    void Run();
    void Tick();
    static void AdvanceInterfaceClock();
    void Switch(std::unique_ptr<GameModule> module);
    // The loading screen of a module change (what opens), presented at once.
    void ShowSwitchLoading(const char* what);
    // A job of the module's world shows its screen (or stops showing it).
    void OnJobLoading(GameLoadingScreen& screen, bool shown);
    bool JobLoadingShown();
    // Presents the loading screen standing (a job's before a switch's) when
    // its picture changed; false when none stands.
    bool PresentLoading();
    // A loading screen's picture from its command thread.
    void PresentScreenFrame(GameFrame frame);
    // The current module goes, then open's one replaces it; when open makes
    // none, its reason after the failure line's text goes to the menu.
    void SwitchTo(const std::function<std::unique_ptr<GameModule>(std::string& error)>& open, const char* failureKey,
                  const char* what);

    GameWorldOwner& m_owner;
    GameDriveSource& m_drives;
    const GameLocaliser m_localise;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;
    bool m_stopping = false;
    PersistentWindowList m_persistent;
    // World thread only.
    std::unique_ptr<GameInterfaceLayer> m_layer;
    std::unique_ptr<GameModule> m_module;
    // The module's last frame before the in-game windows went over it.
    GameFrame m_moduleFrame;
    bool m_hasModuleFrame = false;
    int32_t m_width = 1024;
    int32_t m_height = 768;
    std::string m_failure;
    bool m_closeRequested = false;
    // What the start's asset commands loaded (world thread).
    GameTestTrackRequest m_testTrack;
    KUID m_previewObject = KUID::Null();
    // Counts the modules: a runner of one module's world runs nothing once
    // another has replaced it (world thread).
    uint64_t m_moduleSerial = 0;
    // The window's size for the worlds' threads.
    std::atomic<int32_t> m_sharedWidth{1024};
    std::atomic<int32_t> m_sharedHeight{768};
    GameMainView m_mainView;
    // World thread: a module change's loading screen, and when it began.
    std::unique_ptr<GameLoadingScreen> m_switchLoading;
    std::chrono::steady_clock::time_point m_switchLoadingSince;
    // What the loading screen presented last stood for.
    std::string m_loadingWhat;
    // The loading screen last presented and its picture's step.
    const GameLoadingScreen* m_presentedLoading = nullptr;
    int64_t m_presentedStep = -1;
    std::mutex m_loadingLock;
    // Held while a frame goes to the owner: the module's (checking that no
    // job's screen began) and the loading screens' command threads'.
    std::mutex m_presentLock;
    GameLoadingScreen* m_jobLoading = nullptr;
    std::thread m_thread;
};

} // namespace game
