/*
 * Moves screenshots from a queue through form posts to one result code per file. The static
 * methods may be called from other threads and meet the upload thread in a single shared state
 * behind one lock. In each cycle the thread first reports and releases the finished posts, then
 * fills the free places from the queue, then sleeps without the lock. A thread ends in one of two
 * ways, by idling out, when a worker job deletes it, or by Shutdown. A flag in the shared state
 * makes sure that only one of the two does so.
 */
#include "upload/ScreenshotUploadThread.h"

#include "account/ZorviaLogin.h"
#include "containers/BCSRawData.h"
#include "datanode/DNData.h"
#include "datanode/DNIterator.h"
#include "datanode/DNJsonReader.h"
#include "datanode/DNValue.h"
#include "download/DownloadManager.h"
#include "folders/KOBDatabaseFolders.h"
#include "index/AssetIndex.h"
#include "net/CXURL.h"
#include "system/VoskLog.h"
#include "time/CXClock.h"
#include "workers/CXWorkerHost.h"

#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <strings.h>
#include <unistd.h>

namespace {

Zel::PString ShotTag(const char* text)
{
    return Zel::PString(text);
}

// The state shared by the static methods and the upload thread. While shuttingDown is set, one
// party has taken on the ending of the thread, and QueueUpload and Shutdown wait until it is
// cleared.
struct ShotUploadState
{
    // Also guards the queue, the active posts and the idle time inside the thread object, not just
    // the fields here.
    std::mutex lock;
    std::condition_variable ended; // shuttingDown cleared
    ScreenshotUploadThread* thread = nullptr;
    std::set<ScreenshotUploadThread::Listener*> listeners;
    bool shuttingDown = false;
    // Not owned. A thread keeps a reference to the service it was started with, so the service
    // must outlive that thread.
    ScreenshotUploadThread::Service* service = nullptr;
    std::string host = ScreenshotUploadThread::kDefaultServiceHost;
};

ShotUploadState& ShotState()
{
    static ShotUploadState* state = new ShotUploadState; // outlives every thread at exit
    return *state;
}

bool ShotIsLoopback(const char* host)
{
    return std::string(host) == "127.0.0.1" || std::string(host) == "::1" || strcasecmp(host, "localhost") == 0;
}

// The post of the download manager; the reply's file is removed once read.
class ShotDownloadPost final : public ScreenshotUploadThread::Post
{
public:
    ShotDownloadPost(DownloadManager& manager, DownloadTask* task) : m_manager(manager), m_task(task) {}
    ~ShotDownloadPost() override
    {
        // Covers posts whose reply was never read, such as one that ended with an error, since
        // ParseResult then returns before ReadReply.
        if (m_task->IsDone())
            RemoveReply();
        // Comes last because RemoveReply still asks the task for its path.
        m_manager.ReleaseDownload(m_task, false);
    }
    bool IsDone() override { return m_task->IsDone(); }
    int32_t GetError() override { return m_task->GetError(); }
    float GetProgress() override { return m_task->GetProgress(); }
    bool ReadReply(std::string& reply) override
    {
        std::string path;
        if (!m_task->GetResult(path))
            return false;
        const bool read = ScreenshotUploadThread::ReadReplyFile(path, reply);
        // The file goes whether or not it could be read, so a reply can be read once.
        RemoveReply();
        return read;
    }

private:
    // After a normal upload this runs twice, from ReadReply and from the destructor. The second
    // unlink finds no file, and its failure is ignored.
    void RemoveReply()
    {
        std::string path;
        if (m_task->GetResult(path) && !path.empty())
            ::unlink(path.c_str());
    }
    DownloadManager& m_manager;
    DownloadTask* m_task;
};

// The data node's text when it is a string, else empty.
std::string ShotNodeText(DNValue* value)
{
    const DNData data = value->GetData();
    if (data.Kind() != DNKindString)
        return std::string();
    return std::string(data.Bytes().View());
}

// Matches the service's message exactly, case included. A message not in the table gives
// kUnknownFailure, the lowest of the service's codes, so it never hides a known one in ParseReply.
int32_t ShotCodeOf(const std::string& message)
{
    static const std::map<std::string, int32_t> kCodes = {
        {"HMC_UPLOAD_IMAGE_POST_FUNCTION_NOT_AVAILABLE", ScreenshotUploadThread::kNotAvailable},
        {"HMC_UPLOAD_IMAGE_POST_NOT_AUTHORISED", ScreenshotUploadThread::kNotAuthorised},
        {"API_MAINTENANCE_MODE", ScreenshotUploadThread::kMaintenance},
        {"HMC_UPLOAD_IMAGE_POST_INVALID_USERNAME", ScreenshotUploadThread::kInvalidRequest},
        {"HMC_UPLOAD_IMAGE_POST_INVALID_PWD", ScreenshotUploadThread::kInvalidRequest},
        {"HMC_UPLOAD_IMAGE_POST_INVALID_IMAGE", ScreenshotUploadThread::kInvalidRequest},
        {"HMC_UPLOAD_IMAGE_POST_TIMESTAMP_REQUIRED", ScreenshotUploadThread::kInvalidRequest},
    };
    const auto found = kCodes.find(message);
    return found == kCodes.end() ? ScreenshotUploadThread::kUnknownFailure : found->second;
}

} // namespace

void ScreenshotUploadThread::Service::Pause(int64_t millis)
{
    CXClock::SleepMillis(millis);
}

void ScreenshotUploadThread::Service::QueueJob(std::function<void()> job)
{
    CXWorkerHost::Get().QueueJob(nullptr, std::move(job));
}

std::unique_ptr<ScreenshotUploadThread::Post> ScreenshotUploadThread::DownloadService::StartPost(
    const std::string& url, const TagContainer& form)
{
    CXURL address;
    address.Parse(url.c_str());
    DownloadTask* task = m_manager.RequestUpload(address, form);
    if (!task)
        return nullptr;
    // The post takes over the task and releases it in its destructor, so dropping the pointer is
    // all a caller needs to do to give up an upload.
    return std::make_unique<ShotDownloadPost>(m_manager, task);
}

// Joins the name to the folder unchecked and relies on QueueUpload having refused names that are
// not plain. The output is written only after the whole file was read.
bool ScreenshotUploadThread::DownloadService::ReadScreenshot(const std::string& fileName, std::string& bytes)
{
    const CXString folder = KOBGetScreenshotsFolder();
    // With an empty folder the path for "a.png" would become "/a.png", at the root of the file
    // system.
    if (folder.IsEmpty())
        return false;
    std::ifstream in(std::string(folder.View()) + "/" + fileName, std::ios::binary);
    if (!in)
        return false;
    std::stringstream text;
    text << in.rdbuf();
    // Looks at the input stream for a real read error. An empty file sets the fail bit of the
    // output stream instead, so it still counts as read, with no bytes.
    if (in.bad())
        return false;
    bytes = text.str();
    return true;
}

// The token is the login cookie, which ZorviaLogin empties when it expires or the credentials
// change. This can therefore turn false between two uploads.
bool ScreenshotUploadThread::DownloadService::GetSession(std::string& user, std::string& token)
{
    std::string password;
    ZorviaLogin::GetCredentials(user, password, token);
    password.assign(password.size(), '\0');
    return !user.empty() && !token.empty();
}

TagContainer ScreenshotUploadThread::DownloadService::GetScreenshotsSection()
{
    return KOBGetSettingsSection("screenshots");
}

void ScreenshotUploadThread::DownloadService::SetScreenshotsSection(TagContainer section)
{
    KOBSetSettingsSection("screenshots", std::move(section));
}

ScreenshotUploadThread::ScreenshotUploadThread(Service& service)
    : CXThread("ScreenshotUploadThread"), m_service(service)
{
}

// A running thread keeps the service it was started with, so a change here takes effect with the
// next thread.
void ScreenshotUploadThread::SetService(Service* service)
{
    std::lock_guard<std::mutex> hold(ShotState().lock);
    ShotState().service = service;
}

// Unlike the service, the host is read again in each cycle, so requests still waiting in a running
// thread's queue go to the new one.
void ScreenshotUploadThread::SetServiceHost(const std::string& host)
{
    std::lock_guard<std::mutex> hold(ShotState().lock);
    ShotState().host = host;
}

std::string ScreenshotUploadThread::ServiceURL()
{
    std::lock_guard<std::mutex> hold(ShotState().lock);
    return ServiceURLFor(ShotState().host);
}

// Expects the caller to hold the upload lock or to pass a host of its own, as it takes no lock
// itself. Any path and query in the host are replaced by the service's.
std::string ScreenshotUploadThread::ServiceURLFor(const std::string& host)
{
    CXURL url;
    url.Parse(host.c_str());
    if (!url.IsValid())
        return std::string();
    const bool tls = strcasecmp(url.scheme, "https") == 0;
    // Scheme "https" passes with any host and "http" passes with localhost, while "http" with any
    // other host, or a third scheme, gives the empty string that StartPosts refuses to send to.
    if (!tls && !(strcasecmp(url.scheme, "http") == 0 && ShotIsLoopback(url.host)))
        return std::string();
    url.SetPath(kServicePath);
    std::snprintf(url.query, sizeof url.query, "?%s", kServiceQuery);
    return std::string(url.Format().Text());
}

// A backslash is refused as well as a slash. A zero byte is refused because the name is later
// passed on as a C string, which would cut it short there. Names that merely begin with dots, like
// "..a.png", pass.
bool ScreenshotUploadThread::IsPlainFileName(const std::string& fileName)
{
    return !fileName.empty() && fileName != "." && fileName != ".." &&
           fileName.find_first_of("/\\") == std::string::npos && fileName.find('\0') == std::string::npos;
}

// True means that the file is queued or already under way, not that it was uploaded. The outcome
// comes later through NotifyResult.
bool ScreenshotUploadThread::QueueUpload(const std::string& fileName, const std::string& title,
                                         const std::string& tags)
{
    if (!IsPlainFileName(fileName)) {
        VoskLog::LogToCurrent(3, ("ScreenshotUploadThread::QueueUpload> '" + fileName +
                                  "' is not a file of the screenshots folder")
                                     .c_str());
        return false;
    }
    ShotUploadState& state = ShotState();
    std::unique_lock<std::mutex> hold(state.lock);
    // A thread that decided to end is waited out, so the request never lands
    // in a queue nobody serves.
    state.ended.wait(hold, [&] { return !state.shuttingDown; });
    if (!state.thread) {
        // The service is looked at only when a thread has to be made.
        if (!state.service) {
            VoskLog::LogToCurrent(3, "ScreenshotUploadThread::QueueUpload> no upload service");
            return false;
        }
        state.thread = new ScreenshotUploadThread(*state.service);
        // Started with the lock held, so the new thread cannot get past the lock in its first
        // cycle until the request below is in its queue.
        state.thread->Start();
        // A thread that did not start is removed at once, so the next request tries again with a
        // fresh one.
        if (!state.thread->IsRunning()) {
            delete state.thread;
            state.thread = nullptr;
            return false;
        }
    }
    ScreenshotUploadThread& thread = *state.thread;
    // A file is present at most once in the queue and the active posts together. The active posts
    // are keyed by file name, so a second post for the same file would replace and destroy the
    // first. A repeated request therefore succeeds but its title and tags are dropped in favour of
    // the earlier ones.
    if (thread.m_active.count(fileName))
        return true;
    for (const Request& request : thread.m_queue)
        if (request.fileName == fileName)
            return true;
    thread.m_queue.push_back(Request{fileName, title, tags});
    return true;
}

// Gives 0 while the file waits, the post's own progress while it is sent, and 1 from its end until
// the next cycle reports it. After that, or for an unknown file, the answer is -1.
float ScreenshotUploadThread::GetProgress(const std::string& fileName)
{
    std::lock_guard<std::mutex> hold(ShotState().lock);
    ScreenshotUploadThread* thread = ShotState().thread;
    if (!thread)
        return -1;
    const auto active = thread->m_active.find(fileName);
    if (active != thread->m_active.end())
        return active->second->IsDone() ? 1.0f : active->second->GetProgress();
    for (const Request& request : thread->m_queue)
        if (request.fileName == fileName)
            return 0;
    return -1;
}

// Can be false while HasThread is true, since an idle thread lingers before it ends.
bool ScreenshotUploadThread::IsBusy()
{
    std::lock_guard<std::mutex> hold(ShotState().lock);
    ScreenshotUploadThread* thread = ShotState().thread;
    return thread && (!thread->m_queue.empty() || !thread->m_active.empty());
}

void ScreenshotUploadThread::AddListener(Listener* listener)
{
    std::lock_guard<std::mutex> hold(ShotState().lock);
    ShotState().listeners.insert(listener);
}

// Listeners are called under this same lock, so once this returns no call to the listener is
// running or will follow, and its owner may destroy it.
void ScreenshotUploadThread::RemoveListener(Listener* listener)
{
    std::lock_guard<std::mutex> hold(ShotState().lock);
    ShotState().listeners.erase(listener);
}

bool ScreenshotUploadThread::HasThread()
{
    std::lock_guard<std::mutex> hold(ShotState().lock);
    return ShotState().thread != nullptr;
}

// If another party is already ending the thread, this waits for it and then finds nothing left to
// do.
void ScreenshotUploadThread::Shutdown()
{
    ShotUploadState& state = ShotState();
    ScreenshotUploadThread* thread = nullptr;
    {
        std::unique_lock<std::mutex> hold(state.lock);
        state.ended.wait(hold, [&] { return !state.shuttingDown; });
        if (!state.thread)
            return;
        thread = state.thread;
        // From here on QueueUpload waits, and a thread that reaches its idle limit returns without
        // queueing its own deletion.
        state.shuttingDown = true;
    }
    // The lock must be free here, because Run takes it in each cycle and could not reach its end
    // otherwise.
    thread->StopAndWait();
    {
        std::lock_guard<std::mutex> hold(state.lock);
        thread->AbandonPosts();
    }
    delete thread;
    {
        std::lock_guard<std::mutex> hold(state.lock);
        state.thread = nullptr;
        state.shuttingDown = false;
    }
    state.ended.notify_all();
}

// Destroying the posts releases their downloads. No result is reported for the dropped files, so
// listeners hear nothing about them.
void ScreenshotUploadThread::AbandonPosts()
{
    m_active.clear();
    m_queue.clear();
}

// Turns the service's answer into one code: a true status gives 0, otherwise the highest code
// among the messages wins. A false status with an invalid-image message (103) and a maintenance
// message (106) gives 106.
int32_t ScreenshotUploadThread::ParseReply(const std::string& reply)
{
    DNValueHandle root;
    const char* cursor = reply.data();
    uint64_t left = reply.size();
    CXResult result = 0;
    DNJsonParse(result, root, cursor, left);
    if (result != 0 || !root) {
        VoskLog::LogToCurrent(
            3, ("Failed to parse result from screenshot upload (err=" + std::to_string(result) + ")").c_str());
        return kInternalError;
    }
    DNValueHandle status;
    DNValueHandle messages;
    if (root->GetKind() == DNKindFolder) {
        for (DNIteratorHandle it = root->Begin(); !it->IsEnd(); it->Next()) {
            DNValueHandle key = it->GetKey();
            if (key->GetKind() != DNKindString)
                continue;
            const std::string name = ShotNodeText(key.Get());
            // The first "status" and the first "messages" count, and later duplicates are ignored.
            if (name == "status" && !status)
                status = it->GetValue();
            else if (name == "messages" && !messages)
                messages = it->GetValue();
        }
    }
    // Also reached when the root is not a folder at all, as for a reply that is a bare number.
    if (!status) {
        VoskLog::LogToCurrent(3, "No status code in result from screenshot upload");
        return kInternalError;
    }
    const DNData flag = status->GetData();
    // Only a boolean true is success. A number 1 or the text "true" is treated as a failure.
    if (flag.Kind() == DNKindBool && flag.Data() && flag.Data()[0])
        return kUploaded;
    int32_t code = kUnknownFailure;
    bool any = false;
    if (messages && messages->GetKind() == DNKindFolder) {
        for (DNIteratorHandle it = messages->Begin(); !it->IsEnd(); it->Next()) {
            any = true;
            const int32_t found = ShotCodeOf(ShotNodeText(it->GetValue().Get()));
            if (found > code)
                code = found;
        }
    }
    // A failure without any message gives 101, whereas a message that is merely unknown gives 102.
    if (!any) {
        VoskLog::LogToCurrent(3, "Screenshot upload attempt returned failure status with no error code");
        return kInternalError;
    }
    return code;
}

bool ScreenshotUploadThread::ReadReplyFile(const std::string& path, std::string& reply)
{
    // Opening at the end lets tellg report the size before any byte is read.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        return false;
    const std::streamoff size = in.tellg();
    // Checked before the cast below, which would turn a negative size into a huge one.
    if (size < 0)
        return false;
    if (uint64_t(size) > kMaxReplyBytes) {
        VoskLog::LogToCurrent(3, ("ScreenshotUploadThread::ReadReplyFile> the reply is " + std::to_string(size) +
                                  " bytes, more than a status reply can be")
                                     .c_str());
        return false;
    }
    std::string text(size_t(size), '\0');
    in.seekg(0);
    // A file that turns out shorter than its measured size fails here, and the caller's string is
    // left as it was.
    if (!in.read(text.data(), size))
        return false;
    reply = std::move(text);
    return true;
}

// A download error is passed on unchanged and the reply is then not looked at, so codes below 100
// and the service's own codes stay apart.
int32_t ScreenshotUploadThread::ParseResult(Post& post)
{
    const int32_t error = post.GetError();
    if (error != 0)
        return error;
    std::string reply;
    if (!post.ReadReply(reply))
        return kLocalFailure;
    return ParseReply(reply);
}

// Runs with the upload lock held by Run, which is why the listeners are read here without taking
// it.
void ScreenshotUploadThread::NotifyResult(const std::string& fileName, int32_t result)
{
    ShotUploadState& state = ShotState();
    if (result != kUploaded)
        VoskLog::LogToCurrent(3, ("ScreenshotUploadThread::NotifyResult> '" + fileName + "' was not uploaded (" +
                                  std::to_string(result) + ")")
                                     .c_str());
    // With at least one listener the settings are left alone, even if that listener ignores the
    // result.
    if (!state.listeners.empty()) {
        for (Listener* listener : state.listeners)
            listener->OnUploadResult(fileName, result);
        return;
    }
    // Only this file's entry changes; the rest of the section is kept.
    TagContainer section = m_service.GetScreenshotsSection();
    if (!section.IsAssigned())
        return;
    const Zel::PString name(fileName.c_str());
    // A file without an entry of its own gets none here, so its result is then found in the log
    // alone, and there only if it failed.
    if (section.GetTagKind(name) != BCSKindSoup)
        return;
    TagContainer entry = section.GetSoup(name);
    entry.SetInt(ShotTag("upload-result"), result);
    m_service.SetScreenshotsSection(section);
}

// Called with the upload lock held, so it uses ServiceURLFor: ServiceURL would lock the same
// non-recursive mutex again. For the same reason the service methods called here must not use the
// static methods that take the lock.
void ScreenshotUploadThread::StartPosts()
{
    const std::string url = ServiceURLFor(ShotState().host);
    // A request that fails before its post starts takes no place. With three files queued and the
    // first unreadable, the other two both start in this cycle.
    while (!m_queue.empty() && m_active.size() < size_t(kMaxActive)) {
        const Request request = m_queue.front();
        // Taken off the queue before anything can fail, so each request is tried once and a
        // failure is reported, not retried.
        m_queue.pop_front();
        std::string bytes;
        if (!m_service.ReadScreenshot(request.fileName, bytes)) {
            NotifyResult(request.fileName, kLocalFailure);
            continue;
        }
        std::string user;
        std::string token;
        // Asked for each file, because the session can run out while others are being sent. The
        // file is read earlier, so an unreadable file gives 6 even when there is no session.
        if (!m_service.GetSession(user, token)) {
            VoskLog::LogToCurrent(3, "ScreenshotUploadThread::StartPosts> no account session: the screenshot is not sent");
            NotifyResult(request.fileName, kNotAuthorised);
            continue;
        }
        if (url.empty()) {
            VoskLog::LogToCurrent(3, "ScreenshotUploadThread::StartPosts> the image service is not an HTTPS address");
            NotifyResult(request.fileName, kLocalFailure);
            continue;
        }
        TagContainer form = TagContainer::MakeNew();
        TagContainer image = TagContainer::MakeNew();
        image.SetString(ShotTag("filename"), Zel::PString(request.fileName.c_str()));
        image.SetRawData(ShotTag("filedata"), BCSRawData::CreateCopy(bytes.data(), bytes.size()));
        form.SetSoup(ShotTag("image"), image);
        form.SetString(ShotTag("title"), Zel::PString(request.title.c_str()));
        form.SetString(ShotTag("tags"), Zel::PString(request.tags.c_str()));
        // Whole seconds, rounded down: 1,500,000,000 nanoseconds become "1".
        form.SetString(ShotTag("timestamp"),
                       Zel::PString(std::to_string(uint64_t(CXClock::RealtimeNanos() / 1000000000)).c_str()));
        form.SetString(ShotTag("username"), Zel::PString(user.c_str()));
        form.SetString(ShotTag("token"), Zel::PString(token.c_str()));
        std::unique_ptr<Post> post = m_service.StartPost(url, form);
        // Reported with the same code as a failed download, as the post never got as far as having
        // an error of its own.
        if (!post) {
            NotifyResult(request.fileName, 8);
            continue;
        }
        m_active[request.fileName] = std::move(post);
    }
}

void ScreenshotUploadThread::Run()
{
    ShotUploadState& state = ShotState();
    while (!IsStopRequested()) {
        // Outside the lock, so a service may use the static methods from here.
        m_service.BeginCycle();
        {
            std::lock_guard<std::mutex> hold(state.lock);
            // The stop may have been requested while this thread waited for the lock. Without the
            // second look it would still start new posts.
            if (IsStopRequested())
                return;
            if (m_idleTime >= kIdleLimit && m_queue.empty() && m_active.empty()) {
                // Returning without a job leaves the deletion to Shutdown. Queueing one as well
                // would delete the thread twice.
                if (state.shuttingDown)
                    return; // Shutdown is ending this thread
                // Decided and flagged under the lock the requests take.
                state.shuttingDown = true;
                ScreenshotUploadThread* self = this;
                // A thread cannot wait for its own end, so the rest is done by a job on another
                // thread.
                m_service.QueueJob([self] {
                    ShotUploadState& shared = ShotState();
                    // The job may start while Run is still on its way out, so it waits for the
                    // thread to finish first.
                    self->StopAndWait();
                    delete self;
                    {
                        std::lock_guard<std::mutex> again(shared.lock);
                        if (shared.thread == self)
                            shared.thread = nullptr;
                        shared.shuttingDown = false;
                    }
                    // Several callers can be waiting in QueueUpload and Shutdown, so all of them
                    // are woken.
                    shared.ended.notify_all();
                });
                return;
            }
            // Finished posts are cleared before StartPosts, so a place that has just become free
            // is filled in the same cycle.
            for (auto at = m_active.begin(); at != m_active.end();) {
                if (!at->second->IsDone()) {
                    ++at;
                    continue;
                }
                const int32_t result = ParseResult(*at->second);
                NotifyResult(at->first, result);
                // The name passed to NotifyResult is the map's own key, so the entry can go only
                // after that call. The iterator returned by erase keeps the loop valid.
                at = m_active.erase(at); // releases the post
            }
            StartPosts();
            // Each idle cycle adds 0.5, the length of kCycleMillis in seconds, so the two must
            // change together. After 20 idle cycles the sum is exactly 10.0, and the next cycle
            // ends the thread. Any work sets it back to 0.
            if (!m_queue.empty() || !m_active.empty())
                m_idleTime = 0;
            else
                m_idleTime += 0.5f;
        }
        // Sleeps after the lock is released, which gives the static methods their chance to get in
        // between cycles.
        m_service.Pause(kCycleMillis);
    }
}
