#pragma once

#include "containers/TagContainer.h"
#include "http/HTTPConnection.h"
#include "net/CXSSLContext.h"
#include "net/CXURL.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class DownloadManager;
class FTPConnection;
class NetConnection;

// Where the web login finds the account's user name and password; the
// account state above this layer installs itself.
class DownloadLoginSource
{
public:
    virtual ~DownloadLoginSource() = default;
    virtual void GetLoginCredentials(std::string& user, std::string& password) = 0;
};

// One transfer of the download manager: a thread, "DownloadTask", that
// fetches a URL into a file of the download cache folder over HTTP, HTTPS or
// FTP, or serves a "file" URL of the cache. Callers poll it from their own
// thread and release it through the manager exactly once per time they
// received it.
//
// Lock order: the manager's lock, then the task's lock, then the connection's.
class DownloadTask
{
public:
    enum State : int32_t { kIdle = 0, kDownloading = 1, kResuming = 2, kComplete = 3, kFailed = 4 };
    // Flag bits.
    static constexpr uint32_t kNoCacheRecord = 1;
    static constexpr uint32_t kBypassCache = 2;

    ~DownloadTask();
    DownloadTask(const DownloadTask&) = delete;
    DownloadTask& operator=(const DownloadTask&) = delete;

    // Complete, or the thread has ended.
    bool IsDone() const;
    // Its thread is still at work: it may report done a moment before it
    // ends, and the manager files a task only once it has.
    bool IsRunning() const { return m_alive.load(std::memory_order_acquire); }
    // 0 while not failed, 5 when cancelled, else the recorded code (8 for none).
    int32_t GetError() const;
    int32_t GetState() const { return m_state.load(std::memory_order_acquire); }
    // Only when complete: the local file.
    bool GetResult(std::string& localPath) const;
    uint64_t GetBytesReceived();
    uint64_t GetBytesExpected();
    float GetProgress();
    // Only a running task: marks it cancelled and closes its connection.
    void Cancel();
    bool IsCancelled() const { return m_cancelled.load(); }
    CXURL GetRequestedURL() const { return m_requestedURL; }
    CXURL GetURL();
    std::string GetLocalPath();
    // Redirects followed so far.
    int32_t RedirectCount() const { return m_redirects.load(); }

private:
    friend class DownloadManager;
    DownloadTask(DownloadManager& manager, const CXURL& url, const TagContainer* form, uint32_t flags);

    void Start();
    void Run();
    // The transfer for the current URL's scheme, with its slot; returns a
    // location to follow, or empty.
    std::string RunScheme();
    std::string RunHTTP();
    std::string RunHTTPS();
    void RunFTP();
    // "vylogin://": logs in to the account's web site and stores its cookies.
    void DoZorviaLogin();
    // Has the web login run for a request to the web host; true when it
    // succeeded and the host now has a jar.
    bool EnsureWebLogin(const CXURL& url, HTTPCookieJar& jar);
    void CopyLocalFile();
    // Whether the location may be followed from the current URL, and sets it
    // up; false fails the task.
    bool Redirect(const std::string& location);
    bool OpenStream(NetConnection& connection, const CXURL& url, bool tls);
    void SetConnection(NetConnection* connection);
    void ReleaseHTTPConnection(std::unique_ptr<HTTPConnection> connection);
    void ReleaseFTPConnection(std::unique_ptr<FTPConnection> connection);
    void CopyCounters(NetConnection* connection);
    // The limits of the current URL's kind and the disk reserve.
    void ApplyLimits(HTTPConnection& connection, const CXURL& url);
    uint64_t ResumeOffset();

    DownloadManager& m_manager;
    std::atomic<int32_t> m_state{kIdle};
    std::atomic<int32_t> m_error{2};
    mutable std::mutex m_lock; // the connection pointer, the URL and the local path
    std::string m_localPath;
    int32_t m_users = 1; // under the manager's lock
    std::atomic<bool> m_cancelled{false};
    NetConnection* m_connection = nullptr;
    std::atomic<uint64_t> m_bytesExpected{0};
    std::atomic<uint64_t> m_bytesReceived{0};
    TagContainer m_form;
    std::atomic<bool> m_fromCache{false};
    uint32_t m_flags = 0;
    CXURL m_url;
    const CXURL m_requestedURL;
    std::thread m_thread;
    std::atomic<bool> m_alive{false};
    std::atomic<int32_t> m_redirects{0};
};

// The process-wide download manager: shares one task among the callers of
// one URL, serves finished downloads from the disk cache and resumes broken
// ones, pools idle HTTP and FTP connections, keeps cookie jars and proxy
// settings, and lets at most 10 HTTP/HTTPS and 5 FTP transfers run at once.
//
// Lock order: the manager lock (recursive), then the protection lock, then a
// task's lock. Network exchanges under the manager lock are only the checks
// of pooled connections.
class DownloadManager
{
public:
    static constexpr int32_t kHTTPSlots = 10;
    static constexpr int32_t kFTPSlots = 5;
    static constexpr size_t kMaxIdleHTTP = 10;
    static constexpr size_t kMaxIdleFTP = 5;
    static constexpr size_t kMaxFinished = 100;
    static constexpr int32_t kMaxRedirects = 10;
    static constexpr int32_t kHTTPSAttempts = 12;
    // A same-server redirect's body up to this size is read and dropped so
    // its connection fetches the new target; a longer one closes it.
    static constexpr uint64_t kMaxRedirectBody = 65536;
    static constexpr const char* kIndexName = "cachefile.txt";

    // The cache folder is made when missing; its index is loaded (a missing
    // or unreadable index empties the folder).
    explicit DownloadManager(const std::string& cacheFolder);
    ~DownloadManager();
    DownloadManager(const DownloadManager&) = delete;
    DownloadManager& operator=(const DownloadManager&) = delete;

    // Null while shutting down or for a priority below -1.
    DownloadTask* RequestDownload(const CXURL& url, uint32_t flags, int32_t priority);
    DownloadTask* RequestUpload(const CXURL& url, const TagContainer& form);
    void ReleaseDownload(DownloadTask* task, bool keep);
    // Housekeeping: retires released tasks and records finished downloads.
    void Update();
    void CancelAll();
    void BeginShutdown();
    void Shutdown();
    // Runs Update every 100 ms on a thread "DownloadManager" until Shutdown.
    void StartHousekeeping();

    void SetHTTPProxy(const char* host, uint16_t port);
    void SetFTPProxy(const char* host, uint16_t port);
    void GetHTTPProxy(std::string& host, uint16_t& port);
    // "proxyaddr"/"proxyport" and "proxyaddr_ftp"/"proxyport_ftp"; with
    // "useieproxy" the system's text is given by the caller (system proxy).
    void ApplyProxySettings(const TagContainer& settings, const char* systemProxy = nullptr);
    // "host:port", or "http=host:port;ftp=host:port".
    static void ParseProxyServer(const char* text, std::string& httpHost, uint16_t& httpPort, std::string& ftpHost,
                                 uint16_t& ftpPort);

    // Stored jars are sent over https only.
    void SetCookieJar(const HTTPCookieJar& jar);
    bool GetCookieJar(const char* host, HTTPCookieJar& jar);
    // The connection's jar replaces the stored one of its host.
    void StoreCookieJar(const HTTPConnection& connection);
    // The stored jar of the connection's host into the connection.
    bool GetCookieJar(HTTPConnection& connection);
    void ClearCookieJars();

    // The account's web site ("vylogin://" logs in there) and its test
    // site: scheme, host and port of each. Requests over https to either
    // carry the login's cookies, logging in first when needed.
    static constexpr const char* kDefaultWebHost = "www.zorvia.com";
    static constexpr const char* kDefaultTestHost = "beta.zorvia.com";
    static constexpr const char* kLoginPath = "/zorvia/iholvar/remote_login.php";
    static constexpr double kLoginBlockSeconds = 300.0;
    void SetWebHosts(const CXURL& web, const CXURL& test);
    CXURL GetWebHost();
    bool IsAccountWebHost(const CXURL& url);
    void SetLoginSource(DownloadLoginSource* source);
    void GetLoginCredentials(std::string& user, std::string& password);
    // Sent as "language" with the web login.
    void SetInterfaceLanguage(const std::string& code);
    // A rejected pair is not sent again for 300 s of the application clock;
    // any other pair lifts the block.
    bool IsLoginBlocked(const std::string& user, const std::string& password);
    void RememberRejectedLogin(const std::string& user, const std::string& password);
    bool IsLoggedIn() const { return m_loggedIn.load(); }
    void SetLoggedIn(bool on) { m_loggedIn.store(on); }
    bool IsProfileFetched() const { return m_profileFetched.load(); }
    void SetProfileFetched(bool on) { m_profileFetched.store(on); }

    // Connects the connection's stream to the URL's host (through the HTTP
    // proxy when one is set), over verified TLS when asked. False with the
    // reason in the connection's status and in error.
    bool OpenStream(NetConnection& connection, const CXURL& url, bool tls, int32_t& error);
    // Held around the first exchange of a new TLS connection (its
    // handshake): the library's certificate checks on the shared trust
    // store are not safe to run at the same time.
    std::mutex& HandshakeLock() { return m_handshakeLock; }

    // Trust for https: the certificates of the file in place of the system's.
    bool SetTrustFile(const std::string& path);
    // Size limits, so a hostile or broken server cannot fill the disk: each
    // kind of download (told by its URL's extension) has its own, and a
    // download above it fails with 4 (a stated length before anything is
    // written). The defaults fit the largest real packages with room to
    // spare. 0 takes a kind's limit away.
    enum class Kind : int { kPackage = 0, kImage = 1, kOther = 2 };
    static constexpr int kKinds = 3;
    static constexpr uint64_t kMiB = uint64_t(1) << 20;
    static constexpr uint64_t kDefaultPackageLimit = 64 * 1024 * kMiB;
    static constexpr uint64_t kDefaultImageLimit = 256 * kMiB;
    static constexpr uint64_t kDefaultOtherLimit = 8 * 1024 * kMiB;
    // Left free on the cache's disk beyond a download's stated length; a
    // download the disk has no room for fails with 8 before it is written.
    static constexpr uint64_t kDefaultFreeSpaceReserve = 64 * kMiB;
    // "cdp" and archives are packages; pictures are images; pages, service
    // replies and anything else the rest.
    static Kind KindOf(const CXURL& url);
    void SetSizeLimit(Kind kind, uint64_t bytes) { m_sizeLimits[int(kind)] = bytes; }
    uint64_t GetSizeLimit(Kind kind) const { return m_sizeLimits[int(kind)].load(); }
    void SetFreeSpaceReserve(uint64_t bytes) { m_freeSpaceReserve = bytes; }
    uint64_t GetFreeSpaceReserve() const { return m_freeSpaceReserve.load(); }

    // Cache index.
    static std::string CacheKey(const CXURL& url);
    bool LookUpCacheEntry(const CXURL& url, std::string& localPath, int32_t& state);
    void RecordCacheEntry(const CXURL& url, const std::string& localPath, bool complete, uint64_t size);
    void ForgetCacheEntry(const CXURL& url, bool save);
    uint64_t GetCachedSize(const CXURL& url);
    bool CanDeleteCachedFile(const std::string& path);
    void PurgeExpiredCacheFiles(bool fullScan);
    void SaveCacheIndex(bool fullScan);
    void ClearCache();
    size_t CacheEntryCount();

    const std::string& CacheFolder() const { return m_folder; }
    // A new unique file name in the cache folder with the URL's extension
    // (letters and digits only, at most 8).
    std::string MakeCachePath(const CXURL& url);
    static std::string ExtensionOf(const CXURL& url);

    // Counters for tests and progress displays.
    int32_t RunningTransfers() const { return m_runningTransfers.load(); }
    int32_t WaitingForSlot() const { return m_waitingForSlot.load(); }
    size_t IdleHTTPConnections();
    size_t FinishedTasks();

private:
    friend class DownloadTask;

    struct CacheEntry
    {
        std::string fileName;
        uint64_t size = 0;
        int32_t state = 0;
        int64_t downloaded = 0;
        int64_t referenced = 0;
    };

    class Slots
    {
    public:
        explicit Slots(int32_t count) : m_free(count) {}
        // Waits until a slot is free or the task is cancelled.
        bool Acquire(DownloadTask& task, std::atomic<int32_t>& waiting);
        void Release();

    private:
        std::mutex m_lock;
        std::condition_variable m_freed;
        int32_t m_free;
    };

    void LoadCacheIndex();
    void RetireTask(DownloadTask* task);
    std::unique_ptr<HTTPConnection> GetHTTPConnection(const CXURL& url, bool https);
    std::unique_ptr<FTPConnection> GetFTPConnection(DownloadTask& task, const CXURL& url);
    // Made at the first TLS connection or trust file: a context costs more
    // than reading a cache index, and most managers never open one.
    CXSSLContext& TLS();
    static double AppClockSeconds();
    static int64_t NowSeconds();

    const std::string m_folder;
    std::recursive_mutex m_lock;
    std::deque<DownloadTask*> m_running;
    std::vector<HTTPCookieJar> m_jars;
    CXURL m_webHost;
    CXURL m_testHost;
    DownloadLoginSource* m_loginSource = nullptr;
    std::string m_language = "en";
    double m_loginBlockedUntil = 0;
    std::string m_rejectedUser;
    std::string m_rejectedPassword;
    std::atomic<bool> m_loggedIn{false};
    std::atomic<bool> m_profileFetched{false};
    std::string m_httpProxyHost;
    uint16_t m_httpProxyPort = 0;
    std::string m_ftpProxyHost;
    uint16_t m_ftpProxyPort = 0;
    std::list<DownloadTask*> m_finished;
    std::atomic<bool> m_shuttingDown{false};
    std::mutex m_protectLock;
    std::map<std::string, double> m_protection;
    std::map<std::string, CacheEntry> m_index;
    // The index text this manager last read from or put in its file, and the
    // file's identity then (inode, size, change time): a save whose text is
    // the same while the file still stands as it was writes nothing. (The
    // change time has the kernel's tick, so only an edit in place of the
    // same length within that tick of the last save would go unseen.)
    struct IndexFileState
    {
        bool known = false;
        std::string text;
        uint64_t inode = 0;
        uint64_t size = 0;
        int64_t changed = 0;
    };
    IndexFileState m_indexOnDisk;
    std::deque<std::unique_ptr<FTPConnection>> m_idleFTP;
    std::deque<std::unique_ptr<HTTPConnection>> m_idleHTTP;
    Slots m_httpSlots{kHTTPSlots};
    Slots m_ftpSlots{kFTPSlots};
    std::atomic<int32_t> m_runningTransfers{0};
    std::atomic<int32_t> m_waitingForSlot{0};
    std::once_flag m_tlsMade;
    std::unique_ptr<CXSSLContext> m_tls;
    std::mutex m_handshakeLock;
    std::atomic<uint64_t> m_sizeLimits[kKinds] = {kDefaultPackageLimit, kDefaultImageLimit, kDefaultOtherLimit};
    std::atomic<uint64_t> m_freeSpaceReserve{kDefaultFreeSpaceReserve};
    std::mutex m_housekeepingLock;
    std::condition_variable m_housekeepingWake;
    bool m_housekeepingStop = false;
    std::thread m_housekeeping;
    bool m_shutDown = false;
};
