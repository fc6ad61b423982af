#pragma once

#include "UIWindowHolvarPatchDownload.h"

#include <functional>
#include <string>

class DownloadManager;
class DownloadTask;

// The patch window's fetch in the program: the download manager's task for
// the patcher's address, bypassing the cache, polled from the main thread.
// Start refuses a second download while one is held and any address that is
// not https.
class DownloadPatchFetch final : public PatchFetch
{
public:
    explicit DownloadPatchFetch(DownloadManager& manager) : m_manager(manager) {}
    ~DownloadPatchFetch() override { Release(); }

    bool Start(const std::string& url) override;
    bool IsDone() override;
    int32_t GetError() override;
    float GetProgress() override;
    std::string GetResultPath() override;
    void Release() override;

private:
    DownloadManager& m_manager;
    DownloadTask* m_task = nullptr;
};

// What the program gives the patch window besides the fetch: where it
// patches from and to, and the application's quit.
struct AppPatchDownloadSetup
{
    PatchWindowSetup window;
    std::function<void()> quit;
};

// Called when the download manager is made (with the setup) and before it
// goes (null): closes the patch windows still open, so none outlives the
// manager its fetch uses. Main thread.
void InstallPatchDownloads(DownloadManager* manager, AppPatchDownloadSetup setup = {});
// Opens the patch window (titled "$holvarpatchdownload_apptitle") with the
// manager's fetch and a launcher that starts the patcher as a program with an
// argument vector (no shell) and then quits. Null, said in the log, while no
// manager is installed. Main thread.
UIWindowHolvarPatchDownload* OpenPatchDownloadWindow();
