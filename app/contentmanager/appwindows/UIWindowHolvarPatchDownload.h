#pragma once

#include "PatchDownload.h"

#include "memory/CXSafePointer.h"
#include "tasks/CXTask.h"
#include "toplevel/UIWindow.h"

#include <cstdint>
#include <functional>
#include <string>

class TextPromptSheet;
class UICageStaticText;
class UIPopupMenuButton;
class UIProgressBar;
class UIPushButton;

// The patcher's download as the window drives it (the download manager's
// task in the program, bypassing the cache).
class PatchFetch
{
public:
    virtual ~PatchFetch() = default;
    // False when the download is refused.
    virtual bool Start(const std::string& url) = 0;
    virtual bool IsDone() = 0;
    virtual int32_t GetError() = 0;
    // 0 to 1; below 0 while the size is unknown.
    virtual float GetProgress() = 0;
    // The finished download's local file; empty without one.
    virtual std::string GetResultPath() = 0;
    // Lets the download go (kept in the cache).
    virtual void Release() = 0;
};

// Where the window patches from and to.
struct PatchWindowSetup
{
    std::string host = PatchDownload::kDefaultHost;
    std::string cacheFolder;
    std::string pinnedDigest; // the patch notice's SHA-256
    // Where the pin is read when patching starts (the kept patch notices);
    // when set it replaces pinnedDigest.
    std::function<std::string()> pinnedDigestSource;
    std::string executable;
    std::string resources;
    std::function<uint64_t()> freeBytes;         // on the cache folder's drive
    std::function<int64_t()> now;                 // Unix seconds
    std::function<void(int64_t)> storeReminder;   // with the patch notices
};

// The patch offer over the front window: an option menu (patch now,
// tomorrow, on Saturday, next week) and a continue button. Patching
// downloads the patcher over HTTPS (when the cache folder's drive has more
// than 2 GB free), installs it as "vosk-patcher.exe" only when its digest is
// the pinned one, starts it and quits; a reminder is stored and the window
// closes. Every failure stops the download and the task and offers a retry
// on a sheet whose cancel closes the window.
//
// While downloading the window is a task of the main thread's host. Main
// thread only.
class UIWindowHolvarPatchDownload : public UIWindow, public CXTask
{
public:
    UIWindowHolvarPatchDownload(PatchFetch& fetch, PatchDownload::PatchLauncher& launcher, PatchWindowSetup setup);
    ~UIWindowHolvarPatchDownload() override;

    void Open() override;
    void Close() override;
    void HandleMessage(CXResult& result, const CXMessage& message) override;
    void Step() override;

    UICageStaticText* GetMessageText() const { return m_message; }
    UIProgressBar* GetProgressBar() const { return m_progress; }
    UIPopupMenuButton* GetOptions() const { return m_options; }
    UIPushButton* GetContinueButton() const { return m_continue; }
    bool IsDownloading() const { return m_downloading; }
    // The last failure's string-table key (empty: none).
    const std::string& GetErrorKey() const { return m_errorKey; }
    TextPromptSheet* GetErrorSheet() const { return m_sheet.Get(); }

private:
    void StartDownload();
    void ShowError(const std::string& key, const std::string& text);
    void Cancel();
    void ReleaseDownload();

    PatchFetch& m_fetch;
    PatchDownload::PatchLauncher& m_launcher;
    PatchWindowSetup m_setup;
    UICageStaticText* m_message = nullptr;
    UIProgressBar* m_progress = nullptr;
    UIPopupMenuButton* m_options = nullptr;
    UIPushButton* m_continue = nullptr;
    bool m_downloading = false;
    bool m_closing = false;
    std::string m_errorKey;
    std::string m_digest; // the pin of the running download
    CXSafePointer<TextPromptSheet> m_sheet;
};
