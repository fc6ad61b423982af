/*
 * Runs the patch window on the program's download manager and starts the fetched program when the
 * window asks for it. A fetch holds at most one task: Start gets it, the polling methods read it
 * and Release gives it back. Windows enter themselves in a shared list while they live, which lets
 * the install function close them before it changes the manager.
 */
#include "AppPatchDownload.h"

#include "download/DownloadManager.h"
#include "log/ZelLogChannel.h"
#include "sheets/UIWindowSheet.h"
#include "net/CXURL.h"
#include "strings/InterfaceTextDB.h"
#include "system/CXShell.h"

#include <algorithm>
#include <filesystem>
#include <vector>

bool DownloadPatchFetch::Start(const std::string& url)
{
    if (m_task || url.rfind("https://", 0) != 0)
        return false;
    CXURL address;
    address.Parse(url.c_str());
    m_task = m_manager.RequestDownload(address, DownloadTask::kBypassCache, 0);
    return m_task != nullptr;
}

bool DownloadPatchFetch::IsDone()
{
    // No task counts as done, so polling ends after a failed Start and GetError then reports the
    // failure.
    return !m_task || m_task->IsDone();
}

int32_t DownloadPatchFetch::GetError()
{
    // Done without a task is a failure, never a success with no file.
    if (!m_task)
        return 8;
    return m_task->GetState() == DownloadTask::kComplete ? 0 : m_task->GetError();
}

float DownloadPatchFetch::GetProgress()
{
    // A negative value means the progress is not known: there is no task, or its expected size is
    // still 0.
    if (!m_task || m_task->GetBytesExpected() == 0)
        return -1.0f;
    return m_task->GetProgress();
}

std::string DownloadPatchFetch::GetResultPath()
{
    std::string path;
    if (m_task && m_task->GetResult(path))
        return path;
    return {};
}

void DownloadPatchFetch::Release()
{
    if (!m_task)
        return;
    // The manager stops a running task; a finished one stays in the cache.
    m_manager.ReleaseDownload(m_task, true);
    // Makes a second Release harmless, as the destructor calls it too, and lets Start take a new
    // task.
    m_task = nullptr;
}

namespace AppPatchDownloadLocal {

class ProgramLauncher final : public PatchDownload::PatchLauncher
{
public:
    explicit ProgramLauncher(std::function<void()> quit) : m_quit(std::move(quit)) {}
    bool Launch(const std::string& program, const std::string& arguments, const std::string& folder) override
    {
        // The checked copy is a program here: without the execute bit the
        // desktop's handler would open it, dropping the arguments.
        std::error_code error;
        // Adds the owner's bit and keeps the others. The error_code form does not throw, so the
        // launch is tried either way and its result decides.
        std::filesystem::permissions(program, std::filesystem::perms::owner_exec, std::filesystem::perm_options::add,
                                     error);
        const CXResult result =
            CXShellExecute(CXString(program.c_str()), CXString(arguments.c_str()), CXString(folder.c_str()));
        if (result != 0)
            Zel::LogWarning("UIWindowHolvarPatchDownload::Step> '%s' could not be started (%d)", program.c_str(),
                            int(result));
        return result == 0;
    }
    void QuitApplication() override
    {
        // Calling an empty std::function would throw, and a setup may come without a quit.
        if (m_quit)
            m_quit();
    }

private:
    std::function<void()> m_quit;
};

// Made before the window, so the window's references are to members that
// outlive it.
struct Seams
{
    Seams(DownloadManager& manager, std::function<void()> quit) : fetch(manager), launcher(std::move(quit)) {}
    DownloadPatchFetch fetch;
    ProgramLauncher launcher;
};

class ProgramPatchWindow;
DownloadManager* g_manager = nullptr;
AppPatchDownloadSetup g_setup;
std::vector<ProgramPatchWindow*> g_open;

class ProgramPatchWindow final : private Seams, public UIWindowHolvarPatchDownload
{
public:
    ProgramPatchWindow(DownloadManager& manager, const AppPatchDownloadSetup& setup)
        : Seams(manager, setup.quit), UIWindowHolvarPatchDownload(fetch, launcher, setup.window)
    {
        g_open.push_back(this);
    }
    ~ProgramPatchWindow() override { g_open.erase(std::remove(g_open.begin(), g_open.end(), this), g_open.end()); }
};

} // namespace AppPatchDownloadLocal

void InstallPatchDownloads(DownloadManager* manager, AppPatchDownloadSetup setup)
{
    using namespace AppPatchDownloadLocal;
    // Close releases each window's download while the old manager still stands.
    const std::vector<ProgramPatchWindow*> open = g_open;
    // The loop runs over a copy because a window deleted during Close erases itself from g_open,
    // which would invalidate the iterators of a loop over that list.
    for (ProgramPatchWindow* window : open)
        window->Close();
    g_manager = manager;
    // With no manager the old setup is dropped too, and the quit function it held goes with it.
    g_setup = manager ? std::move(setup) : AppPatchDownloadSetup{};
}

UIWindowHolvarPatchDownload* OpenPatchDownloadWindow()
{
    using namespace AppPatchDownloadLocal;
    if (!g_manager) {
        Zel::LogWarning("RovAzidEvi::HandleMessage> the patch download window needs the download manager");
        return nullptr;
    }
    // The window copies the quit function out of g_setup, so the setup stays whole for the next
    // window.
    auto* window = new ProgramPatchWindow(*g_manager, g_setup);
    window->Open();
    window->SetText(CXString(InterfaceTextDB::GetString("$holvarpatchdownload_apptitle", true).TextOrEmpty()));
    window->SetVisible(true);
    return window;
}
