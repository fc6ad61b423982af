/*
 * Sorts the given paths into asset folders, packages and archives, passes each item to the install
 * services and records the batch in the operation log. The scan comes first and fills three lists,
 * so the total for the progress bar is known before anything is installed. Folders are posted to
 * worker threads, while packages and archives are handled in turn on the task's own thread, where
 * folder jobs may still be running beside them. Both sides add to one atomic success count, which
 * is read for the closing log text only after all posted jobs have been waited for.
 */
#include "tasks/KOBTaskInstallContent.h"

#include "tasks/ContentInstallServices.h"

#include "containers/TagContainer.h"
#include "oplog/KOBLog.h"
#include "strings/InterfaceTextDB.h"
#include "tasks/TCXCallback.h"
#include "workers/HolvarWorker.h"
#include "workers/HolvarWorkerCallChainSet.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

namespace fs = std::filesystem;

std::string Localised(const char* key)
{
    return std::string(InterfaceTextDB::GetString(key, true).TextOrEmpty());
}

// Paths are inserted as they are: one that itself contains "$(FILEPATH)" is not expanded again,
// because the search goes on behind the inserted text.
void ReplaceField(std::string& text, const std::string& field, const std::string& value)
{
    for (size_t at = text.find(field); at != std::string::npos; at = text.find(field, at + value.size()))
        text.replace(at, field.size(), value);
}

// The result keeps its dot, so "Set.CDP2" gives ".cdp2". The unsigned char parameter matters, as
// std::tolower is undefined for negative values other than EOF.
std::string LowerExtension(const fs::path& path)
{
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return extension;
}

// Folder entries in a stable order (the listing order of the system is not).
std::vector<fs::path> Listing(const fs::path& folder)
{
    // Errors are reported through the code and not thrown: a folder that cannot be opened gives an
    // empty list, and a failure on the way keeps the entries read so far.
    std::vector<fs::path> entries;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        entries.push_back(it->path());
    std::sort(entries.begin(), entries.end());
    return entries;
}

} // namespace

KOBTaskInstallContent::KOBTaskInstallContent(const PathSet& paths, bool install)
    : KOBTaskInstallContent(paths, install, ContentInstallServices::Get())
{
}

// The services are held by reference and must outlive the task; the paths are copied.
KOBTaskInstallContent::KOBTaskInstallContent(const PathSet& paths, bool install, ContentInstallServices& services)
    : KOBTaskThread("KOBTaskInstallContent"), m_services(services), m_paths(paths), m_install(install)
{
}

// Does nothing without a task, so ClassifyPath can also be called on an object that has not been
// started.
void KOBTaskInstallContent::Log(int32_t level, const char* key, const CXString& path)
{
    KOBTask* task = GetTask();
    if (!task)
        return;
    TagContainer parameters = TagContainer::MakeNew();
    parameters.SetString(Zel::PString("file_path"), Zel::PString(path.Text(), uint32_t(path.Length())));
    task->AddMessage(level, key, &parameters);
}

// Calls itself for each entry of a plain folder and adds up the results: a folder with one asset
// folder, one ".cdp" and one ".txt" returns 2 and logs a warning for the text file. A link to a
// folder is not a directory here and goes on to the extension tests.
int32_t KOBTaskInstallContent::ClassifyPath(const CXString& path)
{
    const fs::path native(std::string(path.View()));
    std::error_code error;
    // Links are not followed into folders: a link loop must not scan for ever.
    const fs::file_status status = fs::symlink_status(native, error);
    if (!error && fs::is_directory(status)) {
        // Tested before the scan, so an asset folder counts as one item and packages lying inside
        // it are not picked up.
        if (fs::is_regular_file(native / "config.txt", error) || fs::is_regular_file(native / "config.chump", error)) {
            Log(1, "$kobtask_inst_file", path);
            m_folders.push_back(path);
            return 1;
        }
        Log(1, "$kobtask_inst_scanning", path);
        int32_t found = 0;
        for (const fs::path& entry : Listing(native)) {
            KOBTask* task = GetTask();
            // A cancelled scan still returns the number of items recorded so far.
            if (task && task->IsCancelRequested())
                break;
            const std::string text = entry.string();
            found += ClassifyPath(CXString(text.data(), text.size()));
        }
        return found;
    }
    const std::string extension = LowerExtension(native);
    if (extension == ".cdp" || extension == ".cdp2") {
        Log(1, "$kobtask_inst_file", path);
        m_packages.push_back(path);
        return 1;
    }
    if (extension == ".cmpa") {
        Log(1, "$kobtask_inst_file", path);
        m_archives.push_back(path);
        return 1;
    }
    // With position 0, rfind looks only at the start of the name, so this is a test for a leading
    // dot.
    if (native.filename().string().rfind('.', 0) != 0)
        Log(2, "$kobtask_inst_text_unsupported", path);
    return 0;
}

void KOBTaskInstallContent::Run()
{
    KOBTask* task = GetTask();
    if (!task)
        return;
    const int32_t options = m_install ? kInstallOption : 0;
    task->SetTitle(Localised("$kobtask_inst_title").c_str());
    task->SetStatusText(Localised("$kobtask_inst_text").c_str());
    m_successCount.store(0);

    HolvarWorker* worker = HolvarWorker::Singleton();
    if (!worker) {
        task->AddMessage(3, "KOBTaskInstallContent::Run> no worker to run the jobs");
        return;
    }

    // Stays true only if no cancel request was seen before a path; otherwise nothing is installed
    // and no log entry is made.
    bool scanned = true;
    for (const CXString& path : m_paths) {
        if (task->IsCancelRequested()) {
            scanned = false;
            break;
        }
        ClassifyPath(path);
    }

    KOBLogEntry* entry = nullptr;
    {
        // The scope ends the job set before the log entry is completed below.
        HolvarWorkerCallChainSet jobs(worker);
        if (scanned) {
            entry = KOBLog::Get().LinkResultsLog(Localised("$kob_log_install_start").c_str(), *task);
            const size_t total = m_folders.size() + m_packages.size() + m_archives.size();
            size_t done = 0;
            // With nothing to install, the total of 0 would give 0/0, so the bar is set to full
            // instead.
            auto progress = [&] { task->SetProgress(total ? float(done) / float(total) : 1.0f); };

            for (const CXString& folder : m_folders) {
                if (task->IsCancelRequested())
                    break;
                std::string status = Localised("$kobtask_inst_text_filepath");
                ReplaceField(status, "$(FILEPATH)", std::string(folder.View()));
                task->SetStatusText(status.c_str());
                // A folder counts when it is handed over, not when it is installed: with 2 folders
                // and 2 packages the bar can show 0.5 while both folder jobs are still running.
                ++done;
                progress();
                // The path is copied into the job, but the object and the task are plain pointers.
                // They stay valid because Run does not return before WaitAll.
                jobs.Post(HolvarWorker::kWorkerThread, TCXCallback::FromFunction([this, task, folder, options](void*) {
                              if (!m_services.InstallAssetFolder(folder, *task, options).IsNull())
                                  m_successCount.fetch_add(1);
                              // Runs on a worker, so it cannot leave the loops itself; the cancel
                              // request makes them stop at their next check.
                              if (task->GetErrorCount() > 0 && !m_services.CanStart(m_services.CacheFolder()))
                                  task->RequestCancel();
                          }));
            }
            bool stopped = false;
            for (const CXString& package : m_packages) {
                if (task->IsCancelRequested())
                    break;
                std::string status = Localised("$kobtask_inst_text_cdp");
                ReplaceField(status, "$(FILEPATH)", std::string(package.View()));
                task->SetStatusText(status.c_str());
                ++done;
                progress();
                // Adds the number the service returns, where a folder job adds one for a non-null
                // result.
                m_successCount.fetch_add(m_services.InstallPackage(package, *task, options));
                if (task->GetErrorCount() > 0 && !m_services.CanStart(m_services.CacheFolder())) {
                    stopped = true;
                    break;
                }
            }
            if (stopped) {
                // Ends at once; the log entry keeps its start text.
                jobs.WaitAll();
                return;
            }
            for (const CXString& archive : m_archives) {
                if (task->IsCancelRequested())
                    break;
                std::string status = Localised("$kobtask_inst_text_archive");
                ReplaceField(status, "$(FILEPATH)", std::string(archive.View()));
                task->SetStatusText(status.c_str());
                // An archive is only registered: it moves the progress even when it is refused,
                // but is not added to the success count.
                if (!m_services.RegisterArchive(archive, *task))
                    Log(3, "$kobtask_archive_invalid", archive);
                ++done;
                progress();
            }
        }
        // After this no job can change the success count or log further errors, so both numbers in
        // the closing text are final.
        jobs.WaitAll();
    }
    if (entry) {
        std::string end = Localised("$kob_log_install_end");
        ReplaceField(end, "$(SUCCESS_COUNT)", std::to_string(m_successCount.load()));
        ReplaceField(end, "$(ERROR_COUNT)", std::to_string(task->GetErrorCount()));
        KOBLog::Get().Update(entry, 3, end.c_str(), KUID::Null());
    }
}
