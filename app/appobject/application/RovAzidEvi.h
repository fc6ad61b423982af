#pragma once

#include "application/AppObjectHost.h"
#include "menus/AppMenus.h"
#include "sync/CXEvent.h"
#include "tasks/CXMessageTarget.h"
#include "tasks/CXTask.h"
#include "threads/CXThread.h"

#include <atomic>
#include <cstdint>
#include <memory>

// The one application object of the process: the File, Edit and Developer
// menus and their accelerators, the render platform, the main-thread step
// and the housekeeping thread. It is the process-wide target of posted
// messages and menu commands: a message goes first to the window the user
// works in, and only what that window leaves is carried out here.
//
// Made once at the end of start-up and deleted during shutdown, both on the
// main thread. Messages from other threads arrive through the message-post
// task, so HandleMessage always runs on the main thread; the developer
// switches are atomics the housekeeping thread reads.
class RovAzidEvi final : public CXMessageTarget, public CXTask, public CXThread
{
public:
    struct Options
    {
        // "quit" on the command line: no launch window, no patch prompt.
        bool quit = false;
        // "enable_developer_tools", read once while the menus are built.
        bool developerTools = false;
        // Turns a "$" key into its text; identity when null.
        std::function<std::string(const std::string&)> localise;
        // Attach the step to the main task host (off in tests that step by hand).
        bool attachToMainTaskHost = true;
        // Start the housekeeping thread.
        bool startHousekeeping = true;
    };

    // The host outlives the object.
    RovAzidEvi(AppObjectHost& host, Options options);
    ~RovAzidEvi() override;

    // The object while it exists, else null (any thread).
    static RovAzidEvi* Get();

    CXString GetName() const override { return CXString("RovAzidEvi"); }
    void HandleMessage(CXResult& result, const CXMessage& message) override;
    // The main-thread step.
    void Step() override;
    // The housekeeping thread's body.
    void Run() override;
    void StopAndWait() override;
    // One housekeeping turn; true when it streamed a texture (the next turn
    // follows at once).
    bool HousekeepingTurn(double elapsedSeconds);

    // Posts a message to the object, due now; false when there is none.
    static bool Post(const char* name);
    // The asset database's event callback (any thread).
    static void OnDatabaseEvent(uint32_t flags);

    // File, Edit and Developer, owned; menu-bar menus with this object as owner.
    const AppMenuList& Menus() const { return m_menus; }
    // A key press through the menu-bar accelerators (every menu-bar menu of the process).
    bool TranslateAccelerator(const AppKeyPress& key, bool frontWindowHidesMenuBar) const
    {
        return CXMenuTranslateKey(key, frontWindowHidesMenuBar);
    }

    // The launch modes and the tutorials' asset.
    static constexpr int32_t kLaunchTestTrack = 3;
    static constexpr int32_t kLaunchGame = 4;
    static constexpr KUID kTutorials{447264, 1007, 0};
    // Idle argument of the spec release: specs unused for 31 s go.
    static constexpr uint32_t kSpecIdle = 60;
    static constexpr int64_t kIdleSleepMillis = 50;
    // The maker's pages the shell opens.
    static constexpr const char* kOnlineDocumentationPage = "https://www.q8mgames.example/vosk/manual";
    static constexpr const char* kOnlineCreditsPage = "https://www.q8mgames.example/vosk/credits";
    static constexpr const char* kRendererHelpPage = "https://www.q8mgames.example/vosk/renderer-help";

private:
    // The command table; false for a message that is none of them.
    bool RunCommand(const CXMessage& message);

    friend void AppCheckPatchJob();

    AppObjectHost& m_host;
    Options m_options;
    AppMenuList m_menus;
    CXEvent m_wake;
};

// The patch check the application object queues once on the worker pool
// (any thread): "patch-download-available" when a kept patch notice leads to
// another build, then "patch-download-prompt" when a prompt is due. Nothing
// once the object is gone.
void AppCheckPatchJob();
