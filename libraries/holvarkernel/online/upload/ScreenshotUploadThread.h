#pragma once

#include "containers/TagContainer.h"
#include "threads/CXThread.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>

class DownloadManager;
class DownloadTask;

// Sends screenshots from the user's screenshots folder to the image web
// service, one multipart form post per file, at most two at a time, and
// reports one result code per file to the registered listeners (or, with
// none, into the file's entry of the "screenshots" settings section).
//
// One thread, "ScreenshotUploadThread", serves the process: the first
// request starts it; after 20 cycles of 500 ms without work it ends. The
// decision to end and the flag that makes the next request wait for a new
// thread are taken in one critical section, so a request made while the
// thread winds down is never left in its queue.
//
// The form carries the account's user name and its session token from the
// account service; no password or digest of one goes out, and it goes over
// HTTPS only (plain HTTP to the loopback host alone, for a local service).
// Neither the token nor the reply's text reaches a log line.
//
// Result codes: 0 uploaded; 6 the file or the reply cannot be read (or the
// reply is longer than kMaxReplyBytes); below 100 the download layer's error
// (5 cancelled, 8 failed: a dropped connection); 101 a reply without a
// readable status; 102 to 106 the service's failure codes; 105 also when
// there is no account session (the file is then not sent). The screenshot
// file is only ever read.
//
// Lock order: the process-wide upload lock, then whatever a listener or the
// service takes. Listeners are called with the upload lock held, on the
// upload thread: they record and return, and never call back in here.
class ScreenshotUploadThread : public CXThread
{
public:
    static constexpr const char* kServicePath = "/index.php";
    static constexpr const char* kServiceQuery = "cmd=hmc_upload_image_post";
    static constexpr const char* kDefaultServiceHost = "https://www.zorvia.com";
    static constexpr int32_t kMaxActive = 2;
    static constexpr int64_t kCycleMillis = 500;
    static constexpr float kIdleLimit = 10.0f;

    enum Result : int32_t {
        kNoResult = -1,
        kUploaded = 0,
        kLocalFailure = 6,
        kInternalError = 101,
        kUnknownFailure = 102,
        kInvalidRequest = 103,
        kNotAvailable = 104,
        kNotAuthorised = 105,
        kMaintenance = 106,
    };

    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void OnUploadResult(const std::string& fileName, int32_t result) = 0;
    };

    // One post in flight, polled by the upload thread.
    class Post
    {
    public:
        virtual ~Post() = default;
        virtual bool IsDone() = 0;
        // 0 when it succeeded, else the download layer's code.
        virtual int32_t GetError() = 0;
        virtual float GetProgress() = 0;
        // The whole reply; false when there is none or it cannot be read.
        virtual bool ReadReply(std::string& reply) = 0;
    };

    // What the thread needs of the world around it: the web, the screenshots
    // folder, the account session, the settings and the pacing of its cycles.
    class Service
    {
    public:
        virtual ~Service() = default;
        // Null when the post cannot start.
        virtual std::unique_ptr<Post> StartPost(const std::string& url, const TagContainer& form) = 0;
        // The bytes of a file of the screenshots folder.
        virtual bool ReadScreenshot(const std::string& fileName, std::string& bytes) = 0;
        // False without a session.
        virtual bool GetSession(std::string& user, std::string& token) = 0;
        virtual TagContainer GetScreenshotsSection() = 0;
        virtual void SetScreenshotsSection(TagContainer section) = 0;
        // Called at the start of every cycle, before the upload lock is taken.
        virtual void BeginCycle() {}
        // The sleep between cycles (the kernel clock's).
        virtual void Pause(int64_t millis);
        // Runs the deletion of an ended thread elsewhere (the worker pool).
        virtual void QueueJob(std::function<void()> job);
    };

    // The real service: posts through the download manager, reads the user
    // data's screenshots folder, takes the session from the account state
    // and the settings from the content database.
    class DownloadService : public Service
    {
    public:
        explicit DownloadService(DownloadManager& manager) : m_manager(manager) {}
        std::unique_ptr<Post> StartPost(const std::string& url, const TagContainer& form) override;
        bool ReadScreenshot(const std::string& fileName, std::string& bytes) override;
        bool GetSession(std::string& user, std::string& token) override;
        TagContainer GetScreenshotsSection() override;
        void SetScreenshotsSection(TagContainer section) override;

    private:
        DownloadManager& m_manager;
    };

    // Wiring: the service the next thread uses (null: requests are refused)
    // and the scheme, host and port of the image service.
    static void SetService(Service* service);
    static void SetServiceHost(const std::string& host);
    // The address posts go to; empty when the host is not HTTPS (or HTTP to
    // the loopback host).
    static std::string ServiceURL();

    // False when the name is not a plain file name or no service is set.
    static bool QueueUpload(const std::string& fileName, const std::string& title, const std::string& tags);
    static float GetProgress(const std::string& fileName);
    static bool IsBusy();
    static void AddListener(Listener* listener);
    static void RemoveListener(Listener* listener);
    // Whether a thread exists (or is being deleted).
    static bool HasThread();
    // Stops the thread, abandons its posts and waits until it is gone (exit
    // and tests). Queued requests are dropped; their files stay.
    static void Shutdown();

    // The result code of a finished post.
    static int32_t ParseResult(Post& post);
    // The result code of a reply's text.
    static int32_t ParseReply(const std::string& reply);
    // A status reply is a few hundred bytes; the download layer lets a
    // service reply be gigabytes, and the reply is read whole into memory.
    static constexpr uint64_t kMaxReplyBytes = uint64_t(1) << 20;
    // The reply file's bytes; false when it cannot be read or is longer than
    // kMaxReplyBytes (then nothing of it is read).
    static bool ReadReplyFile(const std::string& path, std::string& reply);
    // A name inside the folder: not empty, no separator, not "." or "..".
    static bool IsPlainFileName(const std::string& fileName);

    void Run() override;

private:
    struct Request
    {
        std::string fileName;
        std::string title;
        std::string tags;
    };

    explicit ScreenshotUploadThread(Service& service);
    static std::string ServiceURLFor(const std::string& host);
    // Under the upload lock.
    void StartPosts();
    void NotifyResult(const std::string& fileName, int32_t result);
    void AbandonPosts();

    Service& m_service;
    std::deque<Request> m_queue;
    std::map<std::string, std::unique_ptr<Post>> m_active;
    float m_idleTime = 0;
};
