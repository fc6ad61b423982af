#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "kuid/KUID.h"
#include "memory/CXSafePointer.h"
#include "sheets/UIWindowSheet.h"
#include "threads/CXThread.h"
#include "toplevel/UIWindow.h"

class UICageStaticText;
class UIIconControl;
class UITransparentButton;

// What the launch window asks of the program: the waits of its launch pass,
// the windows its buttons open and the game window a request ends in. The
// program installs the real one; every default says in the log that the
// thing is not there yet (the waits return at once), so the window runs, and
// is tested, with any part missing.
//
// The waits come on the launch thread; everything else on the main thread.
class LaunchHost
{
public:
    virtual ~LaunchHost() = default;

    // The installed host, or the defaults. Not owned; null puts the defaults back.
    static LaunchHost& Get();
    static void Install(LaunchHost* host);

    virtual void WaitForDatabaseLoad() {}
    virtual void WaitForScriptSystem() {}
    virtual void WaitForRenderer() {}
    virtual void CreateGameWindow(int32_t mode, const KUID& asset);
    virtual void OpenContentManager();
    virtual void OpenSettings(UIWindow* owner);
    virtual void OpenPurchaseContent();
    // "patch-download-check" handed to the application object.
    virtual void CheckPatch();
    // The online documentation, or the renderer start's help page, in the browser.
    virtual void OpenHelpPage(bool rendererHelp);
    // The interface text of a "$" key (the key itself by default).
    virtual std::string Localise(const char* key) { return key; }
    // A file of the installation's resources folder ("images/...").
    virtual CXString ResourcePath(const char* relative) { return CXString(relative); }
};

// The small sheet a launch window puts over itself while a launch is
// prepared: one line of status text in a fixed 300 by 100 window without a
// close box. Only the launch window's "loading-progress-hide" removes it; the
// user can neither close nor resize it. Main thread.
class UIWindowLaunchProgress final : public UIWindowSheet
{
public:
    explicit UIWindowLaunchProgress(UIElement* owner);
    ~UIWindowLaunchProgress() override;

    void Open() override;
    // Closes the text and forgets it, then the window.
    void Close() override;

    UICageStaticText* StatusText() const { return m_text; }

private:
    UICageStaticText* m_text = nullptr; // child; none before Open and after Close
};

// The first window the user sees: a fixed 640 by 307 picture with buttons to
// start the game, manage content, change settings, buy content, fetch a patch
// and read the help; and the launch sequence: a queue of launch requests and a
// thread ("LaunchWindow") that prepares each one (the database loaded, the
// script system up, the renderer waited for) and then has the main thread ask
// for the game window. At most one is current.
//
// The thread never touches the window: it posts messages, which the main
// thread delivers; the queue and the widgets are main-thread only.
class LaunchWindow final : public UIWindow, public CXThread
{
public:
    struct Request
    {
        int32_t mode = 0; // 0-2 content-manager commands, 3 test track, 4 game
        KUID asset;
    };

    static constexpr int32_t kBuildNumber = 76401;

    LaunchWindow();
    ~LaunchWindow() override;

    // The current launch window, or null (main thread).
    static LaunchWindow* Current();
    // Creates, opens and shows one when none is current; appends the request
    // and starts the thread when it does not run.
    static void QueueLaunch(int32_t mode, const KUID& asset);
    // Sets the process's patch flag once; the current window shows its patch
    // button at once.
    static void ShowPatchAvailable();
    static bool IsPatchAvailable();
    // A changed setting needs a restart: windows opened from now on show the notice.
    static void SetSettingsNeedRestart();
    // The current one, brought to the front, or a new one, opened and shown.
    static LaunchWindow* OpenOrRaise();

    void Open() override;
    void Close() override;
    void HandleMessage(CXResult& result, const CXMessage& message) override;
    // One preparation pass.
    void Run() override;

    size_t QueuedCount() const { return m_queue.size(); }
    UITransparentButton* PatchButton() const { return m_patch; }
    UITransparentButton* Button(int32_t index) const;
    UICageStaticText* NoticeText() const { return m_noticeText; }
    UICageStaticText* BuildText() const { return m_buildText; }
    UIIconControl* Background() const { return m_background; }
    // The launch progress sheet while one is shown, else null.
    UIWindowLaunchProgress* ProgressSheet() const { return m_progressWatch.Get(); }

    // For tests: the process flags back to the start.
    static void ResetForTests();

private:
    void Post(const char* name);

    UITransparentButton* m_start = nullptr;
    UITransparentButton* m_content = nullptr;
    UITransparentButton* m_settings = nullptr;
    UITransparentButton* m_purchase = nullptr;
    UITransparentButton* m_patch = nullptr;
    UITransparentButton* m_help = nullptr;
    UIIconControl* m_background = nullptr;
    UITransparentButton* m_noticeFrame = nullptr;
    UICageStaticText* m_noticeText = nullptr;
    UICageStaticText* m_buildText = nullptr;
    CXSafePointer<UIWindowLaunchProgress> m_progressWatch;
    std::deque<Request> m_queue;
};
