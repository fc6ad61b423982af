/*
 * Runs downloads and form posts on threads of their own, shares tasks and idle connections between
 * callers, and keeps finished files in a folder described by an index. RequestDownload finds or
 * makes a task; its thread takes a slot, talks to the server, follows redirects and leaves state,
 * error and path for the caller to poll. ReleaseDownload gives up the caller's hold, and a later
 * Update records the file and sorts the task away. Locks are taken in the order manager,
 * m_protectLock, task, connection, and a task still running is joined without the manager's lock,
 * which its thread may need.
 */
#include "download/DownloadManager.h"

#include "files/TagDatabaseFile.h"
#include "io/ZelURL.h"
#include "ftp/FTPConnection.h"
#include "net/CXStreamProxyHTTP.h"
#include "net/CXStreamSSL.h"
#include "net/CXStreamTCP.h"
#include "paths/CXFileSystem.h"
#include "resolver/DNSResolver.h"
#include "streams/CXStreamFile.h"
#include "system/VoskLog.h"
#include "text/CXString.h"
#include "time/CXClock.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <fstream>
#include <pthread.h>
#include <random>
#include <sstream>
#include <strings.h>
#include <sys/stat.h>

namespace {

// A save writes the index beside itself under this suffix, then moves it over.
constexpr const char* kIndexSaveSuffix = ".new";

// The index's own name or its save's temporary one, in any case (the sweep
// spares the index in any case too).
bool NamesTheIndex(const std::string& name)
{
    const std::string index = DownloadManager::kIndexName;
    return strcasecmp(name.c_str(), index.c_str()) == 0 ||
           strcasecmp(name.c_str(), (index + kIndexSaveSuffix).c_str()) == 0;
}

// The file's identity as an index save compares it: false when it is not there.
bool StatIndexFile(const std::string& path, uint64_t& inode, uint64_t& size, int64_t& changed)
{
    struct stat st
    {};
    if (::stat(path.c_str(), &st) != 0)
        return false;
    inode = uint64_t(st.st_ino);
    size = uint64_t(st.st_size);
    // The change time in nanoseconds: 5 s and 7 ns give 5000000007. Unlike the modification time
    // it cannot be set by a program, so an edit that keeps the size can still show.
    changed = int64_t(st.st_ctim.tv_sec) * 1000000000 + int64_t(st.st_ctim.tv_nsec);
    return true;
}

void Log(const char* method, const std::string& what)
{
    const std::string line = std::string(method) + "> " + what;
    VoskLog::LogToCurrent(2, line.c_str());
}

// An empty scheme counts as http, as it does in CacheKey, so a URL written without one takes the
// http way through Start, RunScheme and Update.
bool SchemeIs(const CXURL& url, const char* scheme)
{
    const char* own = url.scheme[0] ? url.scheme : "http";
    return strcasecmp(own, scheme) == 0;
}

// Idle connections carry a URL cut down like this. GetHTTPConnection compares whole URLs with
// Equals, so both sides have to be cut in the same way to match.
CXURL ServerPart(const CXURL& url)
{
    CXURL server = url;
    server.path[0] = '\0';
    server.query[0] = '\0';
    return server;
}

// Changes A to Z alone, whatever the locale, so keys and extensions come out the same everywhere.
std::string Lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}

// A resolved name gives a connected stream; the caller attaches it.
constexpr int32_t kConnectMs = 30000;

} // namespace

// ---------------------------------------------------------------------------
// Slots

bool DownloadManager::Slots::Acquire(DownloadTask& task, std::atomic<int32_t>& waiting)
{
    std::unique_lock<std::mutex> hold(m_lock);
    // Counts this thread as waiting from before the first look at m_free until it leaves, on
    // either path.
    ++waiting;
    while (m_free == 0) {
        if (task.IsCancelled()) {
            --waiting;
            return false;
        }
        // Cancel raises a flag and closes a connection but does not notify m_freed, and a task
        // that waits here has no connection. The 50 ms limit brings the loop back to IsCancelled,
        // so a cancelled task leaves after about that time.
        m_freed.wait_for(hold, std::chrono::milliseconds(50));
    }
    --waiting;
    --m_free;
    return true;
}

void DownloadManager::Slots::Release()
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        ++m_free;
    }
    // Notified after the lock is given back, so the woken thread does not block on it at once. One
    // slot wakes one waiter.
    m_freed.notify_one();
}

// ---------------------------------------------------------------------------
// DownloadTask

DownloadTask::DownloadTask(DownloadManager& manager, const CXURL& url, const TagContainer* form, uint32_t flags)
    : m_manager(manager), m_flags(flags), m_url(url), m_requestedURL(url)
{
    if (form && form->IsAssigned())
        m_form = *form;
    // An answer to a form, or to a URL with a query, gets no index entry, and Start does not look
    // for one either when it sees this flag.
    if ((m_form.IsAssigned() && m_form.GetTagCount() > 0) || url.query[0] != '\0')
        m_flags |= kNoCacheRecord;
    // A login's answer holds the session's cookie: never cached or shared
    // from the cache.
    if (SchemeIs(url, "vylogin"))
        m_flags |= kNoCacheRecord | kBypassCache;
    // A fresh name for this task; Start and Redirect put the indexed path in its place when the
    // cache has an entry.
    m_localPath = m_manager.MakeCachePath(url);
}

DownloadTask::~DownloadTask()
{
    // RetireTask joins before it deletes. The join here covers other ways of destruction, as
    // destroying a std::thread that is still joinable ends the program.
    if (m_thread.joinable())
        m_thread.join();
}

bool DownloadTask::IsDone() const
{
    // A failed task is done once its thread has cleared m_alive, but a complete one as soon as its
    // state says so, while the thread may still be handing its connection back. Being done
    // therefore allows reading the result, not deleting the task: Update waits for m_alive.
    return m_state.load(std::memory_order_acquire) == kComplete || !m_alive.load(std::memory_order_acquire);
}

int32_t DownloadTask::GetError() const
{
    // Cancellation outranks the state: a cancelled task reports 5 whatever its transfer stored.
    // Otherwise a state other than kFailed reads as 0, and a failure without a code becomes 8, so
    // a failed task never looks like one without an error.
    if (m_cancelled.load())
        return NetConnection::kClosed;
    const int32_t state = m_state.load(std::memory_order_acquire);
    if (state != kFailed)
        return 0;
    const int32_t error = m_error.load();
    return error == 0 ? int32_t(NetConnection::kOther) : error;
}

bool DownloadTask::GetResult(std::string& localPath) const
{
    if (m_state.load(std::memory_order_acquire) != kComplete)
        return false;
    std::lock_guard<std::mutex> hold(m_lock);
    localPath = m_localPath;
    return !localPath.empty();
}

CXURL DownloadTask::GetURL()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_url;
}

std::string DownloadTask::GetLocalPath()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_localPath;
}

// Takes over positive counters and leaves the others alone: a new connection starts at 0, and
// copying that would wipe out the progress an earlier connection of this task left.
void DownloadTask::CopyCounters(NetConnection* connection)
{
    if (!connection)
        return;
    if (connection->BytesReceived() > 0)
        m_bytesReceived.store(uint64_t(connection->BytesReceived()));
    if (connection->BytesExpected() > 0)
        m_bytesExpected.store(uint64_t(connection->BytesExpected()));
}

uint64_t DownloadTask::GetBytesReceived()
{
    // With m_lock held the connection cannot be freed during this call, because the transfer
    // thread clears m_connection under the same lock before it lets go of the connection. Without
    // a connection the last stored value is given.
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_connection && m_connection->BytesReceived() > 0)
        m_bytesReceived.store(uint64_t(m_connection->BytesReceived()));
    return m_bytesReceived.load();
}

uint64_t DownloadTask::GetBytesExpected()
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_connection && m_connection->BytesExpected() > 0)
        m_bytesExpected.store(uint64_t(m_connection->BytesExpected()));
    return m_bytesExpected.load();
}

float DownloadTask::GetProgress()
{
    // Both directions count: 30 of 100 bytes received and 20 of 100 sent give 50 / 200 = 0.25. The
    // getters give m_lock back before the block below takes it, since one thread must not lock a
    // std::mutex twice.
    const double received = double(GetBytesReceived());
    const double expected = double(GetBytesExpected());
    double sent = 0, toSend = 0;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_connection) {
            sent = double(m_connection->BytesSent());
            toSend = double(m_connection->BytesToSend());
        }
    }
    // No length known yet: 0 instead of a division by zero. A server that sends more than it
    // announced stops at 1 in the next test.
    if (expected + toSend <= 0)
        return 0.0f;
    if (received + sent >= expected + toSend)
        return 1.0f;
    return float((received + sent) / (expected + toSend));
}

void DownloadTask::Cancel()
{
    const int32_t state = m_state.load();
    if (state == kIdle || state == kComplete || state == kFailed)
        return;
    // The flag goes up before m_lock is taken. If SetConnection gets the lock first, this call
    // finds the connection and closes it; if this call does, SetConnection sees the flag and
    // closes it there. With the flag set last, a connection could slip in between and run on.
    m_cancelled = true;
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_connection)
        m_connection->Close();
}

// Lends the connection to other threads for progress and Cancel; the transfer still owns it and
// has to pass null here, or clear the pointer under m_lock, before it frees it.
void DownloadTask::SetConnection(NetConnection* connection)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_connection = connection;
    if (connection && m_cancelled.load())
        connection->Close();
}

// The number of bytes the server is asked to skip, the smaller of two sizes: with 5000 in the
// index and 4096 on disk it is 4096, with 6000 on disk it is 5000. Other schemes than http and ftp
// start at 0. To be called without m_lock, which GetLocalPath takes.
uint64_t DownloadTask::ResumeOffset()
{
    if (m_state.load() != kResuming)
        return 0;
    if (!SchemeIs(m_requestedURL, "ftp") && !SchemeIs(m_requestedURL, "http"))
        return 0;
    // Never past what the file holds: a range from there would leave a hole.
    const uint64_t recorded = m_manager.GetCachedSize(m_requestedURL);
    std::error_code error;
    const uint64_t onDisk = std::filesystem::file_size(GetLocalPath(), error);
    if (error)
        return 0;
    return recorded < onDisk ? recorded : onDisk;
}

void DownloadTask::Start()
{
    // Answered on the caller's thread from a file that is already there, without thread, slot or
    // connection.
    if (SchemeIs(m_url, "file")) {
        CopyLocalFile();
        m_fromCache = true;
        return;
    }
    m_state = kDownloading;
    // LookUpCacheEntry gives 3 for a whole file, which completes the task at once, and 2 for a
    // partial one, which the thread continues from ResumeOffset. In both cases the task takes over
    // the path of the indexed file.
    if ((m_flags & (kNoCacheRecord | kBypassCache)) == 0) {
        std::string path;
        int32_t state = 0;
        if (m_manager.LookUpCacheEntry(m_requestedURL, path, state)) {
            {
                std::lock_guard<std::mutex> hold(m_lock);
                m_localPath = path;
            }
            m_fromCache = true;
            m_state = state == 3 ? kComplete : kResuming;
        }
    }
    // Set before the thread exists: Run clears it as its last act, and setting it later could
    // overwrite that and leave a task that never counts as ended. A task completed from the cache
    // gets a thread too, which finds nothing to do.
    m_alive = true;
    m_thread = std::thread([this] { Run(); });
}

void DownloadTask::Run()
{
    pthread_setname_np(pthread_self(), "DownloadTask");
    if (!m_fromCache.load() || m_state.load() == kResuming) {
        // RunScheme returns an empty string when the transfer has ended, well or badly, and a
        // location when it was redirected. It gives its slot back each time, so the task holds
        // none while Redirect works and may have to wait again.
        std::string location = RunScheme();
        while (!location.empty()) {
            if (!Redirect(location))
                break;
            if (m_state.load() == kComplete)
                break;
            location = RunScheme();
        }
    }
    // A path that returned without a verdict ends here as a failure, such as a login without
    // credentials, which leaves the state at kDownloading.
    const int32_t state = m_state.load();
    if (state != kComplete && state != kFailed)
        m_state = kFailed;
    // The thread's last touch of the task, after which Update may retire it. The release order
    // makes what was written before visible to a thread that reads false here with acquire.
    m_alive.store(false, std::memory_order_release);
}

std::string DownloadTask::RunScheme()
{
    const CXURL url = GetURL();
    DownloadManager::Slots* slots = nullptr;
    enum { kNone, kHTTP, kHTTPS, kFTP } run = kNone;
    if (SchemeIs(url, "vylogin")) {
        // No slot: transfers holding slots may be waiting for this login.
        DoZorviaLogin();
        return "";
    }
    if (SchemeIs(url, "ftp")) {
        std::string proxy;
        {
            std::lock_guard<std::recursive_mutex> hold(m_manager.m_lock);
            proxy = m_manager.m_ftpProxyHost;
        }
        // Behind an FTP proxy an ftp URL is fetched by HTTP from that proxy, so it counts against
        // the HTTP slots.
        run = proxy.empty() ? kFTP : kHTTP;
        slots = proxy.empty() ? &m_manager.m_ftpSlots : &m_manager.m_httpSlots;
    } else if (SchemeIs(url, "http")) {
        run = kHTTP;
        slots = &m_manager.m_httpSlots;
    } else if (SchemeIs(url, "https")) {
        run = kHTTPS;
        slots = &m_manager.m_httpSlots;
    }
    if (run == kNone) {
        Log("DownloadTask::Run", std::string("no transfer for the scheme of ") + url.FormatForLog().Text());
        m_error = int32_t(NetConnection::kOther);
        m_state = kFailed;
        return "";
    }
    // Acquire fails when the task was cancelled while it waited. No slot is held then, so none may
    // be released.
    if (!slots->Acquire(*this, m_manager.m_waitingForSlot)) {
        m_state = kFailed;
        return "";
    }
    ++m_manager.m_runningTransfers;
    std::string location;
    if (run == kHTTP)
        location = RunHTTP();
    else if (run == kHTTPS)
        location = RunHTTPS();
    else
        RunFTP();
    // The three run methods come back here by a plain return. An early return put between Acquire
    // and this point would lose the slot and leave the count of running transfers too high.
    --m_manager.m_runningTransfers;
    slots->Release();
    return location;
}

bool DownloadTask::OpenStream(NetConnection& connection, const CXURL& url, bool tls)
{
    int32_t error = 0;
    if (m_manager.OpenStream(connection, url, tls, error))
        return true;
    m_error = error;
    return false;
}

bool DownloadManager::OpenStream(NetConnection& connection, const CXURL& url, bool tls, int32_t& error)
{
    // Opens the transport, through the HTTP proxy or directly, and puts TLS over it when asked. A
    // failure is told twice, as the connection's status and in error, which the task stores. Where
    // a stream was already made, the connection is given it even after a failure.
    std::string proxyHost;
    uint16_t proxyPort = 0;
    GetHTTPProxy(proxyHost, proxyPort);
    const uint16_t port = uint16_t(url.GetDefaultPort());
    std::unique_ptr<CXStreamTCP> tcp;
    CXSocketAddress address;
    if (!proxyHost.empty()) {
        if (!DNSResolver::Resolve(proxyHost.c_str(), proxyPort, address)) {
            connection.SetError(NetConnection::kNotResolved);
            error = int32_t(NetConnection::kNotResolved);
            return false;
        }
        // The name looked up here is the proxy's. The target's host and port are handed to the
        // proxy stream as they are, with no lookup of the target.
        auto proxied = std::make_unique<CXStreamProxyHTTP>();
        proxied->Connect(url.host, port, address);
        if (!proxied->IsOpen()) {
            connection.SetError(NetConnection::kProxyOrTLSFailed);
            error = int32_t(NetConnection::kProxyOrTLSFailed);
            connection.AttachStream(std::move(proxied));
            return false;
        }
        tcp = std::move(proxied);
    } else {
        if (!DNSResolver::Resolve(url.host, port, address)) {
            connection.SetError(NetConnection::kNotResolved);
            error = int32_t(NetConnection::kNotResolved);
            return false;
        }
        tcp = std::make_unique<CXStreamTCP>();
        tcp->Connect(address, kConnectMs);
        if (tcp->IsOpen()) {
            tcp->SetSendTimeout(60000);
            // A plain server may stay silent for 300 s, one over TLS for 60 s. Without a limit a
            // server that stops answering would hold its slot for ever.
            tcp->SetReceiveTimeout(tls ? 60000 : 300000);
        }
    }
    if (!tcp->IsOpen()) {
        connection.AttachStream(std::move(tcp));
        connection.SetError(NetConnection::kStreamFailed);
        error = int32_t(NetConnection::kStreamFailed);
        return false;
    }
    if (!tls) {
        connection.AttachStream(std::move(tcp));
        return true;
    }
    // The TLS stream is given the transport as a raw pointer, so both go to the connection
    // together, after a refusal too, and are freed there in the right order.
    auto secure = std::make_unique<CXStreamSSL>();
    // The peer must prove it is the host the URL names.
    if (!secure->Attach(&TLS(), tcp.get(), true, url.host)) {
        connection.AttachStreams(std::move(secure), std::move(tcp));
        connection.SetError(NetConnection::kProxyOrTLSFailed);
        error = int32_t(NetConnection::kProxyOrTLSFailed);
        return false;
    }
    connection.AttachStreams(std::move(secure), std::move(tcp));
    return true;
}

// Ends the transfer's use of a connection: keeps its counters, withdraws it from other threads,
// then pools or frees it. m_state has to be final before the call, because a connection is pooled
// after a complete transfer and not otherwise.
void DownloadTask::ReleaseHTTPConnection(std::unique_ptr<HTTPConnection> connection)
{
    if (!connection)
        return;
    std::unique_ptr<HTTPConnection> free;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        CopyCounters(connection.get());
        m_connection = nullptr;
    }
    // Bytes the server sent past the body would be read as the next reply.
    const bool reusable = m_state.load() == kComplete && !connection->IsClosed() &&
                          connection->GetStatus() == NetConnection::kOK && connection->HasStream() &&
                          !connection->HasWaitingInput();
    if (reusable) {
        // Tried, not waited for: when the manager is busy the connection is dropped, which costs a
        // reconnect later but does not hold up the end of this transfer.
        std::unique_lock<std::recursive_mutex> manager(m_manager.m_lock, std::try_to_lock);
        if (manager.owns_lock()) {
            m_manager.m_idleHTTP.push_back(std::move(connection));
            return;
        }
    }
    connection.reset();
}

void DownloadTask::ReleaseFTPConnection(std::unique_ptr<FTPConnection> connection)
{
    if (!connection)
        return;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        CopyCounters(connection.get());
        m_connection = nullptr;
    }
    // A session is pooled with its login after a complete transfer and a good status. After a
    // failure, replies may still be under way on it, so it is closed.
    if (m_state.load() == kComplete && connection->GetStatus() == NetConnection::kOK) {
        std::unique_lock<std::recursive_mutex> manager(m_manager.m_lock, std::try_to_lock);
        if (manager.owns_lock()) {
            m_manager.m_idleFTP.push_back(std::move(connection));
            return;
        }
    }
    connection->Close();
    connection.reset();
}

void DownloadTask::ApplyLimits(HTTPConnection& connection, const CXURL& url)
{
    connection.SetMaxBodyBytes(m_manager.GetSizeLimit(DownloadManager::KindOf(url)));
    connection.SetFreeSpaceReserve(m_manager.GetFreeSpaceReserve());
}

// Fetches the URL over a pooled or new connection without TLS, or through the FTP proxy. An empty
// result means the task has its final state; a location means Run has to go on there, with no
// verdict stored yet.
std::string DownloadTask::RunHTTP()
{
    const CXURL url = GetURL();
    std::string ftpProxy;
    uint16_t ftpProxyPort = 0;
    {
        std::lock_guard<std::recursive_mutex> hold(m_manager.m_lock);
        ftpProxy = m_manager.m_ftpProxyHost;
        ftpProxyPort = m_manager.m_ftpProxyPort;
    }
    const bool viaFTPProxy = SchemeIs(url, "ftp") && !ftpProxy.empty();
    CXURL server = url;
    if (viaFTPProxy) {
        // The FTP proxy is asked for the whole URL, as HTTP proxies take it.
        std::snprintf(server.host, sizeof server.host, "%s", ftpProxy.c_str());
        server.port = ftpProxyPort;
        std::snprintf(server.scheme, sizeof server.scheme, "http");
    }
    const std::string target = viaFTPProxy ? std::string(url.Format().Text()) : std::string(url.GetPathAndQuery().Text());
    const bool post = m_form.IsAssigned() && m_form.GetTagCount() > 0;
    const std::string localPath = GetLocalPath();

    // Two tries, because a server may close an idle connection just as it is taken from the pool,
    // and the request then gets no status line. Other outcomes return in the first round.
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::unique_ptr<HTTPConnection> connection = m_manager.GetHTTPConnection(server, false);
        // A pooled connection brings its stream along; a new one has none and is opened here.
        if (!connection->HasStream() && !OpenStream(*connection, server, false)) {
            // OpenStream recorded why.
            m_state = kFailed;
            ReleaseHTTPConnection(std::move(connection));
            return "";
        }
        ApplyLimits(*connection, url);
        SetConnection(connection.get());
        const uint64_t offset = ResumeOffset();
        if (post)
            connection->SendPost(target.c_str(), m_form);
        else
            connection->SendGet(target.c_str(), offset);
        bool ok = false;
        if (connection->ReadResponseHeaders()) {
            // Redirects to the same server are followed on this connection
            // for as long as it can carry the next request.
            bool headers = true;
            while (headers && connection->GetResponseClass() == HTTPConnection::kClassRedirect) {
                const CXURL current = GetURL();
                CXURL next;
                next.Parse(connection->GetLocation().c_str());
                next.InheritFrom(current);
                // With the limit reached this is false even on the same server. The hop then goes
                // to Redirect, which refuses and logs it as one redirect too many.
                const bool sameServer = !viaFTPProxy && SchemeIs(next, "http") &&
                                        strcasecmp(next.host, current.host) == 0 &&
                                        next.GetDefaultPort() == current.GetDefaultPort() &&
                                        m_redirects.load() < DownloadManager::kMaxRedirects;
                // The order matters: the redirect's own body has to be read away first, or it
                // would itself count as waiting input.
                if (!sameServer || !connection->DiscardBody(DownloadManager::kMaxRedirectBody) ||
                    connection->HasWaitingInput()) {
                    // Another server, or a connection that cannot be used
                    // again: the task starts over at the new location.
                    const std::string location = connection->GetLocation();
                    connection->MarkClosed();
                    ReleaseHTTPConnection(std::move(connection));
                    // An empty string would tell Run that the transfer is over, so a redirect
                    // without a location goes back as a space, and Redirect judges it.
                    return location.empty() ? std::string(" ") : location;
                }
                // Only m_url moves along. m_requestedURL stays what the caller asked for, as the
                // index entry and the sharing of tasks go by it.
                ++m_redirects;
                {
                    std::lock_guard<std::mutex> hold(m_lock);
                    m_url = next;
                }
                ApplyLimits(*connection, next);
                // The next request is a GET even after a form post: the form is not sent a second
                // time.
                connection->SendGet(next.GetPathAndQuery().Text(), offset);
                headers = connection->ReadResponseHeaders();
                if (!headers && connection->GetResponseClass() == HTTPConnection::kClassNoStatus &&
                    !m_cancelled.load()) {
                    // The connection gave out: the task starts over at the
                    // new location.
                    ReleaseHTTPConnection(std::move(connection));
                    // This hop was counted above, and Redirect counts it again when Run hands it
                    // the location. Without the decrement one hop would use up two of
                    // kMaxRedirects.
                    --m_redirects;
                    return std::string(next.Format().Text());
                }
            }
            // A form counts as delivered once the reply's headers were accepted: with post set, a
            // body that could not be stored does not fail the task.
            if (headers)
                ok = connection->ReceiveBodyToFile(localPath.c_str()) || post;
        } else if (connection->GetResponseClass() == HTTPConnection::kClassNoStatus && attempt == 0 &&
                   !m_cancelled.load()) {
            // A pooled connection the server had closed: once more on a new one.
            {
                // The pointer has to go before the connection is freed, or a Cancel on another
                // thread would call into freed memory.
                std::lock_guard<std::mutex> hold(m_lock);
                CopyCounters(connection.get());
                m_connection = nullptr;
            }
            connection.reset();
            continue;
        }
        if (ok) {
            m_state = kComplete;
            m_error = 0;
        } else {
            // A status of 0 without a stored body becomes 8, so the failure keeps a code.
            m_error = int32_t(connection->GetStatus() == NetConnection::kOK ? NetConnection::kOther
                                                                            : connection->GetStatus());
            m_state = kFailed;
        }
        ReleaseHTTPConnection(std::move(connection));
        return "";
    }
    m_state = kFailed;
    return "";
}

// Like RunHTTP, but each try makes a connection of its own, none goes back to the pool, and the
// cookies held for the host are sent along. An account host needs a login before the first try.
std::string DownloadTask::RunHTTPS()
{
    const CXURL url = GetURL();
    const bool post = m_form.IsAssigned() && m_form.GetTagCount() > 0;
    const std::string localPath = GetLocalPath();
    HTTPCookieJar stored;
    bool haveJar = m_manager.GetCookieJar(url.host, stored);
    // Both are needed to go ahead: a jar without the flag, like the flag without a jar, leads to a
    // new login.
    if (m_manager.IsAccountWebHost(url) && !(haveJar && m_manager.IsLoggedIn())) {
        if (m_manager.IsLoggedIn()) {
            // Logged in, yet the site's cookies are gone: log in again.
            m_manager.SetLoggedIn(false);
            m_manager.SetProfileFetched(false);
        }
        haveJar = EnsureWebLogin(url, stored);
        if (!haveJar) {
            m_error = int32_t(NetConnection::kLoginRejected);
            m_state = kFailed;
            return "";
        }
    }
    bool ok = false;
    std::unique_ptr<HTTPConnection> connection;
    bool streamFailed = false;
    // Each round puts a new object into connection and so frees the old one. That is why the paths
    // that go round again call SetConnection(nullptr) first.
    for (int attempt = 0; attempt < DownloadManager::kHTTPSAttempts && !m_cancelled.load(); ++attempt) {
        connection = std::make_unique<HTTPConnection>();
        connection->url = ServerPart(url);
        if (haveJar)
            connection->CopyCookiesFrom(stored);
        ApplyLimits(*connection, url);
        SetConnection(connection.get());
        streamFailed = !OpenStream(*connection, url, true);
        if (streamFailed) {
            const uint32_t status = connection->GetStatus();
            if (status == NetConnection::kNotResolved || status == NetConnection::kProxyOrTLSFailed)
                break; // the same again would fail the same way
            SetConnection(nullptr);
            continue;
        }
        {
            // DoZorviaLogin takes the same mutex, so the first requests over TLS connections are
            // written one at a time. It is given back before the reply is read, so a slow server
            // holds up no other request.
            std::lock_guard<std::mutex> handshake(m_manager.HandshakeLock());
            if (post)
                connection->SendPost(url.GetPathAndQuery().Text(), m_form);
            else
                connection->SendGet(url.GetPathAndQuery().Text(), 0);
        }
        // Named with its class, the call bypasses an override: what counts at this point is
        // whether the link survived the writing of the request.
        if (connection->NetConnection::GetStatus() == NetConnection::kOK && connection->ReadResponseHeaders()) {
            bool headers = true;
            while (headers && connection->GetResponseClass() == HTTPConnection::kClassRedirect) {
                if (m_manager.IsAccountWebHost(url))
                    m_manager.SetLoggedIn(true);
                const std::string location = connection->GetLocation();
                const CXURL current = GetURL();
                CXURL next;
                next.Parse(location.c_str());
                next.InheritFrom(current);
                const bool sameServer = SchemeIs(next, "https") && strcasecmp(next.host, current.host) == 0 &&
                                        next.GetDefaultPort() == current.GetDefaultPort() &&
                                        m_redirects.load() < DownloadManager::kMaxRedirects;
                if (!sameServer || !connection->DiscardBody(DownloadManager::kMaxRedirectBody) ||
                    connection->HasWaitingInput()) {
                    SetConnection(nullptr);
                    CopyCounters(connection.get());
                    return location.empty() ? std::string(" ") : location;
                }
                ++m_redirects;
                {
                    std::lock_guard<std::mutex> hold(m_lock);
                    m_url = next;
                }
                ApplyLimits(*connection, next);
                connection->SendGet(next.GetPathAndQuery().Text(), 0);
                headers = connection->ReadResponseHeaders();
                if (!headers && connection->GetResponseClass() == HTTPConnection::kClassNoStatus &&
                    !m_cancelled.load()) {
                    SetConnection(nullptr);
                    CopyCounters(connection.get());
                    --m_redirects;
                    return std::string(next.Format().Text());
                }
            }
            if (headers)
                ok = connection->ReceiveBodyToFile(localPath.c_str()) || post;
            break;
        }
        // A refusal is the server's answer: asking again would get the same;
        // so is a peer the TLS check refused.
        if (connection->GetResponseClass() == HTTPConnection::kClassRefused &&
            connection->GetStatusCode() >= 400 && connection->GetStatusCode() < 500)
            break;
        // A 404 has left the loop above, while a 503 gets here and is tried again, up to
        // kHTTPSAttempts, unless the link was closed, as Cancel does, or its peer was refused.
        const uint32_t status = connection->NetConnection::GetStatus();
        if (status == NetConnection::kClosed || status == NetConnection::kProxyOrTLSFailed)
            break;
        SetConnection(nullptr);
    }
    {
        // connection is still null when the task was cancelled before the first round;
        // CopyCounters accepts that.
        std::lock_guard<std::mutex> hold(m_lock);
        CopyCounters(connection.get());
        m_connection = nullptr;
    }
    if (ok) {
        m_state = kComplete;
        m_error = 0;
    } else {
        // After a failed OpenStream m_error already holds the reason and is left alone.
        if (connection && !streamFailed)
            m_error = int32_t(connection->GetStatus() == NetConnection::kOK ? NetConnection::kOther
                                                                            : connection->GetStatus());
        m_state = kFailed;
    }
    return "";
}

// Gets a session by running a vylogin task and waiting for it. RequestDownload joins a task that
// is running for the same URL, so several https transfers that need a login wait for one and the
// same.
bool DownloadTask::EnsureWebLogin(const CXURL& url, HTTPCookieJar& jar)
{
    CXURL login;
    login.Parse("vylogin://");
    DownloadTask* task = m_manager.RequestDownload(login, kBypassCache, -1);
    if (!task)
        return false;
    // The login has its own time-outs (30 s connect, 60 s per exchange); this
    // bound only keeps a wedged login from holding the slot for ever.
    constexpr int kWaitStepMs = 10;
    constexpr int kWaitLimitMs = 200000;
    // Looks every 10 ms, 20000 times at most, and stops early when this task is cancelled itself.
    for (int waited = 0; !task->IsDone() && !m_cancelled.load() && waited < kWaitLimitMs; waited += kWaitStepMs)
        std::this_thread::sleep_for(std::chrono::milliseconds(kWaitStepMs));
    const bool ok = task->IsDone() && task->GetState() == kComplete;
    // With keep false a login still under way is not cancelled, as other transfers may be waiting
    // for it. Update retires it once its thread has ended.
    m_manager.ReleaseDownload(task, false);
    // A complete login still counts as failed for the caller when no jar is held for this URL's
    // host.
    return ok && m_manager.GetCookieJar(url.host, jar);
}

// Sends the credentials to the web host and takes the reply as a login when it reads as a
// container with a cookie tag; a good HTTP status alone is not enough. The session then lives in
// the jar list, where RunHTTPS looks for it, and in the logged-in flag.
void DownloadTask::DoZorviaLogin()
{
    std::string user, password;
    m_manager.GetLoginCredentials(user, password);
    // A pair turned down lately is refused without asking the server, and remembering it again
    // starts the block anew.
    if (m_manager.IsLoginBlocked(user, password)) {
        m_error = int32_t(NetConnection::kLoginRejected);
        m_state = kFailed;
        m_manager.SetLoggedIn(false);
        m_manager.RememberRejectedLogin(user, password);
        return;
    }
    // Leaves the state as it is; Run turns it into kFailed when this method returns.
    if (user.empty() || password.empty())
        return;
    Log("DownloadTask::DoZorviaLogin", "logging in to zorvia");
    const CXURL web = m_manager.GetWebHost();
    auto connection = std::make_unique<HTTPConnection>();
    connection->url = ServerPart(web);
    SetConnection(connection.get());
    int32_t error = 0;
    bool ok = false;
    if (!m_manager.OpenStream(*connection, web, true, error)) {
        Log("DownloadTask::DoZorviaLogin", "there's been an error in the SSLTransport creation");
        // The credentials go only over a verified link: nothing is sent.
        m_error = error != 0 ? error : int32_t(NetConnection::kProxyOrTLSFailed);
    } else {
        std::string language;
        {
            std::lock_guard<std::recursive_mutex> hold(m_manager.m_lock);
            language = m_manager.m_language;
        }
        // The values are escaped, so an & or = inside a password stays part of it and does not
        // begin another parameter.
        const std::string target = std::string(DownloadManager::kLoginPath) +
                                   "?username=" + Zel::URLEscape(user.c_str()).Text() +
                                   "&password=" + Zel::URLEscape(password.c_str()).Text() +
                                   "&language=" + Zel::URLEscape(language.c_str()).Text() +
                                   "&screenwidth=1024&version=4.20";
        const std::string localPath = GetLocalPath();
        {
            std::lock_guard<std::mutex> handshake(m_manager.HandshakeLock());
            connection->SendGet(target.c_str(), 0);
        }
        // The answer carries the session's cookie: its file is the user's
        // alone from its first byte.
        connection->SetPrivateBodyFile(true);
        ApplyLimits(*connection, web);
        if (connection->ReadResponseHeaders() && connection->ReceiveBodyToFile(localPath.c_str())) {
            m_manager.StoreCookieJar(*connection);
            TagContainer reply;
            CXStreamFile file;
            // The body went into the task's file, so the reply is read back from there. Update
            // deletes the file of a complete login when it retires the task, because the
            // constructor set kBypassCache for this scheme.
            if (file.Open(localPath.c_str(), CXStreamFile::kModeRead))
                reply.LoadFromStream(file, false);
            if (reply.IsAssigned() && reply.HasTag(Zel::PString("cookie"))) {
                m_manager.SetLoggedIn(true);
                ok = true;
            } else {
                Log("DownloadTask::DoZorviaLogin", "invalid username/password specified");
                // The server's refusal starts the block. The transport failure below does not: it
                // says nothing about the password, and the next request may try again at once.
                m_error = int32_t(NetConnection::kLoginRejected);
                m_manager.SetLoggedIn(false);
                m_manager.RememberRejectedLogin(user, password);
            }
        } else {
            m_error = int32_t(connection->GetStatus());
            char line[64];
            std::snprintf(line, sizeof line, "zorvia login failed (%d)", int(connection->GetStatus()));
            Log("DownloadTask::DoZorviaLogin", line);
        }
    }
    {
        std::lock_guard<std::mutex> hold(m_lock);
        CopyCounters(connection.get());
        m_connection = nullptr;
    }
    connection.reset();
    if (ok) {
        m_error = 0;
        m_state = kComplete;
    } else {
        m_state = kFailed;
    }
}

void DownloadTask::RunFTP()
{
    const CXURL url = GetURL();
    // After a null the reason is already in m_error and the task has been parted from its
    // connection, so just the state is left to set.
    std::unique_ptr<FTPConnection> connection = m_manager.GetFTPConnection(*this, url);
    if (!connection) {
        m_state = kFailed;
        return;
    }
    SetConnection(connection.get());
    const uint64_t offset = ResumeOffset();
    const std::string localPath = GetLocalPath();
    connection->SetMaxFileBytes(m_manager.GetSizeLimit(DownloadManager::KindOf(url)));
    connection->SetFreeSpaceReserve(m_manager.GetFreeSpaceReserve());
    if (connection->Retrieve(url.path, localPath.c_str(), offset)) {
        m_state = kComplete;
        m_error = 0;
    } else {
        m_error = int32_t(connection->GetStatus());
        m_state = kFailed;
    }
    ReleaseFTPConnection(std::move(connection));
}

// Copies nothing: a file URL with host holvar and path /cache/a1.zip points the task at a1.zip in
// the cache folder, 7 being the length of /cache/. A missing or empty file, or a name with a slash
// in it, fails with 4; another host or path fails without setting a code.
void DownloadTask::CopyLocalFile()
{
    const CXURL url = GetURL();
    if (strcasecmp(url.host, "holvar") != 0 || std::strncmp(url.path, "/cache/", 7) != 0) {
        m_state = kFailed;
        return;
    }
    const std::string name = url.path + 7;
    // Only a plain name inside the cache folder.
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") {
        m_state = kFailed;
        m_error = int32_t(NetConnection::kRefused);
        return;
    }
    const std::string path = m_manager.CacheFolder() + "/" + name;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_localPath = path;
    }
    std::error_code error;
    // One error variable serves both calls, so a file that vanishes between them is refused as
    // well.
    const uint64_t size = std::filesystem::is_regular_file(path, error) ? std::filesystem::file_size(path, error) : 0;
    if (size > 0 && !error) {
        m_bytesExpected = size;
        m_bytesReceived = size;
        m_error = 0;
        m_state = kComplete;
    } else {
        m_error = int32_t(NetConnection::kRefused);
        m_state = kFailed;
    }
}

// Moves the task to a new location for the next RunScheme, or fails it and returns false. The
// scheme tests mean that a server cannot lead a task to the file or vylogin schemes, nor from
// https down to http or ftp.
bool DownloadTask::Redirect(const std::string& location)
{
    const CXURL current = GetURL();
    CXURL next;
    next.Parse(location.c_str());
    next.InheritFrom(current);
    const char* refusal = nullptr;
    if (m_redirects.load() >= DownloadManager::kMaxRedirects)
        refusal = "too many redirects";
    else if (!next.IsValid() || !(SchemeIs(next, "http") || SchemeIs(next, "https") || SchemeIs(next, "ftp")))
        refusal = "a redirect to a scheme other than http, https or ftp";
    else if (SchemeIs(current, "https") && !SchemeIs(next, "https"))
        refusal = "a redirect from https to an unprotected scheme";
    if (refusal) {
        Log("DownloadTask::Redirect", std::string("refused ") + refusal + " from " + current.FormatForLog().Text());
        m_error = int32_t(NetConnection::kRefused);
        m_state = kFailed;
        return false;
    }
    ++m_redirects;
    // A new name, as the extension may change with the URL. It is made before the locks are taken
    // because MakeCachePath looks at the disk.
    const std::string path = m_manager.MakeCachePath(next);
    {
        // Manager before task. The other way round could deadlock with ReleaseDownload, which
        // holds the manager's lock while it asks the task for its path.
        std::lock_guard<std::recursive_mutex> manager(m_manager.m_lock);
        std::lock_guard<std::mutex> hold(m_lock);
        m_url = next;
        // The form belonged to the first request and is not sent on to the new location.
        m_form = TagContainer();
        m_localPath = path;
        m_connection = nullptr;
    }
    if (next.query[0] == '\0')
        m_flags = kNoCacheRecord;
    m_fromCache = false;
    m_state = kIdle;
    std::string cached;
    int32_t state = 0;
    m_state = kDownloading;
    // The new location may have an entry under its own key. If that is a whole file the chain
    // ends: Run sees kComplete and makes no further request.
    if (m_manager.LookUpCacheEntry(next, cached, state)) {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_localPath = cached;
        }
        m_fromCache = true;
        m_state = state == 3 ? kComplete : kResuming;
    }
    return true;
}

// ---------------------------------------------------------------------------
// DownloadManager

DownloadManager::DownloadManager(const std::string& cacheFolder) : m_folder(cacheFolder)
{
    m_webHost.Parse((std::string("https://") + kDefaultWebHost).c_str());
    m_testHost.Parse((std::string("https://") + kDefaultTestHost).c_str());
    // The folder has to exist before LoadCacheIndex, which ends by writing an index into it.
    std::error_code error;
    std::filesystem::create_directories(m_folder, error);
    LoadCacheIndex();
}

DownloadManager::~DownloadManager()
{
    // After Shutdown no task is left that writes to the folder, so the full scan that follows can
    // clear out the files that neither the index nor a protection covers.
    Shutdown();
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    SaveCacheIndex(true);
}

// Monotonic, for spans within one run such as the login block and file protection, so setting the
// system clock neither stretches nor cuts them. NowSeconds gives calendar time, because the dates
// in the index must still mean the same in the next run.
double DownloadManager::AppClockSeconds() { return double(CXClock::MonotonicNanos()) / 1e9; }

int64_t DownloadManager::NowSeconds() { return CXClock::RealtimeNanos() / 1000000000; }

CXSSLContext& DownloadManager::TLS()
{
    // The first use may come from several transfer threads at once; call_once lets one of them
    // make the context while the others wait for it.
    std::call_once(m_tlsMade, [this] { m_tls = std::make_unique<CXSSLContext>(); });
    return *m_tls;
}

bool DownloadManager::SetTrustFile(const std::string& path)
{
    return TLS().LoadCertificateFile(CXString(path.c_str())) == CXResultOK;
}

// Answers with a finished task for the URL, else a running one, else a new one. m_users counts the
// holders, so each call has to be matched by a ReleaseDownload. Null comes back during a shutdown
// or for a priority below -1; priority has no other effect here.
DownloadTask* DownloadManager::RequestDownload(const CXURL& url, uint32_t flags, int32_t priority)
{
    DownloadTask* task = nullptr;
    {
        std::lock_guard<std::recursive_mutex> hold(m_lock);
        if (m_shuttingDown.load() || priority < -1)
            return nullptr;
        if ((flags & DownloadTask::kBypassCache) == 0) {
            for (auto at = m_finished.begin(); at != m_finished.end(); ++at) {
                DownloadTask* finished = *at;
                if (!finished->m_requestedURL.Equals(url))
                    continue;
                std::string path;
                std::error_code error;
                // A finished task whose file has been deleted is of no use; it is passed over and
                // the search goes on.
                if (finished->GetResult(path) && !std::filesystem::exists(path, error))
                    continue;
                // Back among the running tasks while it has users: Update's trimming and
                // CanDeleteCachedFile delete tasks they find in m_finished, which would pull this
                // one away from the caller.
                m_finished.erase(at);
                ++finished->m_users;
                m_running.push_back(finished);
                return finished;
            }
        }
        for (DownloadTask* running : m_running) {
            // A task without users is not joined, because its last release may have cancelled it.
            if (running->m_users > 0 && running->m_requestedURL.Equals(url)) {
                ++running->m_users;
                return running;
            }
        }
        task = new DownloadTask(*this, url, nullptr, flags);
        m_running.push_back(task);
    }
    // Started after the lock is given back, so starting a thread or looking at a local file holds
    // up no other request. The task is already listed, so a second request for the URL can join it
    // meanwhile.
    task->Start();
    return task;
}

DownloadTask* DownloadManager::RequestUpload(const CXURL& url, const TagContainer& form)
{
    DownloadTask* task = nullptr;
    {
        std::lock_guard<std::recursive_mutex> hold(m_lock);
        if (m_shuttingDown.load())
            return nullptr;
        // Each form gets a task of its own: two posts to one URL are two submissions, so no
        // running task is looked for.
        task = new DownloadTask(*this, url, &form, DownloadTask::kNoCacheRecord);
        m_running.push_back(task);
    }
    task->Start();
    return task;
}

// Gives back one hold. The pointer must not be used afterwards, as Update may delete the task once
// it has no users and its thread has ended. With keep, the last release cancels a transfer under
// way and shields its file from the sweep for 3600 s; without it, the transfer runs on to its end.
void DownloadManager::ReleaseDownload(DownloadTask* task, bool keep)
{
    if (!task)
        return;
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    if (task->m_users == 1 && keep) {
        {
            std::lock_guard<std::mutex> protect(m_protectLock);
            m_protection[task->GetLocalPath()] = AppClockSeconds() + 3600.0;
        }
        task->Cancel();
    }
    if (task->m_users > 0)
        --task->m_users;
}

// Deletes a task that has already been taken off its list. The join waits for the thread, which
// may need the manager's lock to finish, so a caller may hold that lock only when m_alive is
// already false, as in CanDeleteCachedFile.
void DownloadManager::RetireTask(DownloadTask* task)
{
    task->Cancel();
    if (task->m_thread.joinable())
        task->m_thread.join();
    delete task;
}

// Sorts the tasks that nobody holds and whose threads have ended: without a result they are
// retired, with one they lose their file or go to m_finished for reuse. When the lock is taken
// nothing happens, and the housekeeping thread comes back about 100 ms later.
void DownloadManager::Update()
{
    std::unique_lock<std::recursive_mutex> hold(m_lock, std::try_to_lock);
    if (!hold.owns_lock())
        return;
    std::vector<DownloadTask*> retire;
    for (auto at = m_running.begin(); at != m_running.end();) {
        DownloadTask* task = *at;
        if (task->m_users > 0 || task->m_alive.load()) {
            ++at;
            continue;
        }
        at = m_running.erase(at);
        std::string result;
        const bool hasResult = task->GetResult(result);
        if (!hasResult) {
            // An http or ftp transfer that broke off is recorded as partial so that a later
            // request can resume it: 4096 bytes received become an entry of size 4096 and state 0.
            // One that was refused, or got no bytes, is not. Other schemes never resume, so their
            // entry is dropped.
            if (SchemeIs(task->m_requestedURL, "http") || SchemeIs(task->m_requestedURL, "ftp")) {
                if ((task->m_flags & DownloadTask::kNoCacheRecord) == 0 && task->GetBytesReceived() > 0 &&
                    task->GetError() != int32_t(NetConnection::kRefused))
                    RecordCacheEntry(task->m_requestedURL, task->GetLocalPath(), false, task->GetBytesReceived());
            } else {
                ForgetCacheEntry(task->m_requestedURL, true);
            }
            retire.push_back(task);
        } else if ((task->m_flags & DownloadTask::kBypassCache) || task->m_cancelled.load()) {
            // This file is not to be handed to a later request, so it goes together with its task.
            std::error_code error;
            std::filesystem::remove(result, error);
            retire.push_back(task);
        } else {
            m_finished.push_back(task);
            if ((task->m_flags & DownloadTask::kNoCacheRecord) == 0)
                RecordCacheEntry(task->m_requestedURL, result, true, task->GetBytesExpected());
            task->m_fromCache = true;
        }
    }
    // Each pass trims one task, the one longest in the list whose thread has ended. Its file and
    // index entry stay, so a later request can still be answered from the cache by a new task.
    if (m_finished.size() > kMaxFinished) {
        for (auto at = m_finished.begin(); at != m_finished.end(); ++at) {
            if (!(*at)->m_alive.load()) {
                retire.push_back(*at);
                m_finished.erase(at);
                break;
            }
        }
    }
    // Joining and deleting wait until the lock is free again, so they hold up no request.
    hold.unlock();
    for (DownloadTask* task : retire)
        RetireTask(task);
}

void DownloadManager::CancelAll()
{
    std::vector<DownloadTask*> snapshot;
    {
        std::lock_guard<std::recursive_mutex> hold(m_lock);
        for (DownloadTask* task : m_running) {
            // The extra hold keeps Update from deleting a task while Cancel runs on it below,
            // outside the lock. The second loop takes it back.
            ++task->m_users;
            snapshot.push_back(task);
        }
    }
    for (DownloadTask* task : snapshot)
        task->Cancel();
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    for (DownloadTask* task : snapshot)
        --task->m_users;
}

void DownloadManager::BeginShutdown()
{
    // From here on RequestDownload and RequestUpload return null. Nothing is waited for; the
    // joining is left to Shutdown.
    m_shuttingDown = true;
    CancelAll();
}

void DownloadManager::StartHousekeeping()
{
    std::lock_guard<std::mutex> hold(m_housekeepingLock);
    // One thread at most, and none once Shutdown has set the stop flag.
    if (m_housekeeping.joinable() || m_housekeepingStop)
        return;
    m_housekeeping = std::thread([this] {
        // Linux accepts thread names of up to 15 characters, and this one has exactly 15; a longer
        // one would be refused.
        pthread_setname_np(pthread_self(), "DownloadManager");
        std::unique_lock<std::mutex> wait(m_housekeepingLock);
        while (!m_housekeepingStop) {
            // Unlocked around Update, which may be busy saving the index, so that Shutdown can get
            // in to set the flag. The predicate of the wait sees a flag set meanwhile, so the
            // wake-up is not lost.
            wait.unlock();
            Update();
            wait.lock();
            m_housekeepingWake.wait_for(wait, std::chrono::milliseconds(100), [this] { return m_housekeepingStop; });
        }
    });
}

void DownloadManager::Shutdown()
{
    m_shuttingDown = true;
    {
        std::unique_lock<std::mutex> hold(m_housekeepingLock);
        m_housekeepingStop = true;
        m_housekeepingWake.notify_all();
        if (m_housekeeping.joinable()) {
            // Moved out under the lock, so a second Shutdown finds nothing to join. The lock is
            // dropped before the join because the loop needs it to see the stop flag.
            std::thread thread = std::move(m_housekeeping);
            hold.unlock();
            thread.join();
        }
    }
    CancelAll();
    // One task a round, taken off its list under the lock and retired without it: a thread still
    // winding up may need the manager's lock, and joining it with the lock held might never
    // return.
    for (;;) {
        DownloadTask* task = nullptr;
        {
            std::lock_guard<std::recursive_mutex> hold(m_lock);
            if (!m_running.empty()) {
                task = m_running.front();
                m_running.pop_front();
            } else if (!m_finished.empty()) {
                task = m_finished.front();
                m_finished.pop_front();
            }
        }
        if (!task)
            break;
        RetireTask(task);
    }
    std::deque<std::unique_ptr<FTPConnection>> ftp;
    std::deque<std::unique_ptr<HTTPConnection>> http;
    {
        std::lock_guard<std::recursive_mutex> hold(m_lock);
        // Saved by the first Shutdown alone. The destructor calls Shutdown again and then does a
        // full save of its own.
        if (!m_shutDown)
            SaveCacheIndex(false);
        m_shutDown = true;
        // Swapped out under the lock and closed or freed after it, so network calls are not made
        // while it is held.
        ftp.swap(m_idleFTP);
        http.swap(m_idleHTTP);
    }
    for (auto& connection : ftp)
        connection->Close();
}

void DownloadManager::SetHTTPProxy(const char* host, uint16_t port)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    m_httpProxyHost = host ? host : "";
    m_httpProxyPort = port;
}

void DownloadManager::SetFTPProxy(const char* host, uint16_t port)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    m_ftpProxyHost = host ? host : "";
    m_ftpProxyPort = port;
}

void DownloadManager::GetHTTPProxy(std::string& host, uint16_t& port)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    host = m_httpProxyHost;
    port = m_httpProxyPort;
}

// Reads one server for both uses, or a list: proxy:8080 gives both the host proxy and port 8080,
// while http=a:80;ftp=b:21 gives a with 80 and b with 21. A host without a port gets port 0, and
// an entry missing from a list gives an empty host, which stands for no proxy.
void DownloadManager::ParseProxyServer(const char* text, std::string& httpHost, uint16_t& httpPort,
                                       std::string& ftpHost, uint16_t& ftpPort)
{
    httpHost.clear();
    ftpHost.clear();
    httpPort = ftpPort = 0;
    const std::string value = text ? text : "";
    auto split = [](const std::string& entry, std::string& host, uint16_t& port) {
        const size_t colon = entry.find(':');
        host = entry.substr(0, colon);
        port = colon == std::string::npos ? 0 : uint16_t(std::strtoul(entry.c_str() + colon + 1, nullptr, 10));
    };
    if (value.find("ftp=") == std::string::npos) {
        split(value, httpHost, httpPort);
        ftpHost = httpHost;
        ftpPort = httpPort;
        return;
    }
    auto entry = [&](const char* name) {
        const size_t at = value.find(name);
        if (at == std::string::npos)
            return std::string();
        const size_t start = at + std::strlen(name);
        const size_t end = value.find(';', start);
        return value.substr(start, end == std::string::npos ? std::string::npos : end - start);
    };
    split(entry("http="), httpHost, httpPort);
    split(entry("ftp="), ftpHost, ftpPort);
}

void DownloadManager::ApplyProxySettings(const TagContainer& settings, const char* systemProxy)
{
    // Collected in locals and stored together under the lock, so GetHTTPProxy never pairs the host
    // of one setting with the port of another. With useieproxy set and no system proxy, all four
    // stay empty, which turns an earlier proxy off.
    std::string httpHost, ftpHost;
    uint16_t httpPort = 0, ftpPort = 0;
    if (settings.GetBool(TagContainer::MakeTagName("useieproxy"), false)) {
        if (systemProxy && *systemProxy)
            ParseProxyServer(systemProxy, httpHost, httpPort, ftpHost, ftpPort);
    } else {
        // An absent address reads as none.
        const auto text = [&](const char* tag) {
            const Zel::PString value = settings.GetString(TagContainer::MakeTagName(tag));
            return std::string(value.Text() ? value.Text() : "");
        };
        httpHost = text("proxyaddr");
        httpPort = uint16_t(settings.GetInt(TagContainer::MakeTagName("proxyport"), 0));
        ftpHost = text("proxyaddr_ftp");
        ftpPort = uint16_t(settings.GetInt(TagContainer::MakeTagName("proxyport_ftp"), 0));
    }
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    m_httpProxyHost = httpHost;
    m_httpProxyPort = httpPort;
    m_ftpProxyHost = ftpHost;
    m_ftpProxyPort = ftpPort;
}

void DownloadManager::SetCookieJar(const HTTPCookieJar& jar)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    // One jar for a host, whatever its letter case: a new login replaces the old cookies, and
    // GetCookieJar can stop at the first match.
    for (HTTPCookieJar& held : m_jars) {
        if (strcasecmp(held.url.host, jar.url.host) == 0) {
            held = jar;
            return;
        }
    }
    m_jars.push_back(jar);
}

bool DownloadManager::GetCookieJar(const char* host, HTTPCookieJar& jar)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    for (const HTTPCookieJar& held : m_jars) {
        if (strcasecmp(held.url.host, host) == 0) {
            jar = held;
            return true;
        }
    }
    return false;
}

void DownloadManager::StoreCookieJar(const HTTPConnection& connection)
{
    HTTPCookieJar jar;
    jar.url = connection.url;
    jar.CopyCookiesFrom(connection);
    SetCookieJar(jar);
}

bool DownloadManager::GetCookieJar(HTTPConnection& connection)
{
    HTTPCookieJar jar;
    // Looked up by the connection's host; when a jar is found, its URL then replaces the
    // connection's own.
    if (!GetCookieJar(connection.url.host, jar))
        return false;
    connection.url = jar.url;
    connection.CopyCookiesFrom(jar);
    return true;
}

void DownloadManager::ClearCookieJars()
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    m_jars.clear();
}

void DownloadManager::SetWebHosts(const CXURL& web, const CXURL& test)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    m_webHost = web;
    m_testHost = test;
}

CXURL DownloadManager::GetWebHost()
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    return m_webHost;
}

bool DownloadManager::IsAccountWebHost(const CXURL& url)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    // Host and port both have to match, so another service on the same host does not set off a
    // login. A host that is not set matches nothing.
    for (const CXURL* host : {&m_webHost, &m_testHost})
        if (host->host[0] != '\0' && strcasecmp(host->host, url.host) == 0 &&
            host->GetDefaultPort() == url.GetDefaultPort())
            return true;
    return false;
}

void DownloadManager::SetLoginSource(DownloadLoginSource* source)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    m_loginSource = source;
}

void DownloadManager::GetLoginCredentials(std::string& user, std::string& password)
{
    user.clear();
    password.clear();
    // The pointer is used after the lock is given back, so the source has to outlive a call in
    // progress; SetLoginSource does not wait for one. Without a source both strings come back
    // empty, which DoZorviaLogin takes as no login.
    DownloadLoginSource* source = nullptr;
    {
        std::lock_guard<std::recursive_mutex> hold(m_lock);
        source = m_loginSource;
    }
    // Outside the manager's lock: the source has a lock of its own.
    if (source)
        source->GetLoginCredentials(user, password);
}

void DownloadManager::SetInterfaceLanguage(const std::string& code)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    m_language = code;
}

bool DownloadManager::IsLoginBlocked(const std::string& user, const std::string& password)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    // True for the very pair that was turned down, until its time is up. Another pair clears the
    // block, so a corrected password is tried at once.
    if (user == m_rejectedUser && password == m_rejectedPassword)
        return AppClockSeconds() < m_loginBlockedUntil;
    m_rejectedUser.clear();
    m_rejectedPassword.clear();
    m_loginBlockedUntil = 0;
    return false;
}

void DownloadManager::RememberRejectedLogin(const std::string& user, const std::string& password)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    m_loginBlockedUntil = AppClockSeconds() + kLoginBlockSeconds;
    m_rejectedUser = user;
    m_rejectedPassword = password;
}

// Gives an idle connection to the same server, or a new one without a stream, which the caller has
// to open. The second parameter is not used.
std::unique_ptr<HTTPConnection> DownloadManager::GetHTTPConnection(const CXURL& url, bool)
{
    const CXURL server = ServerPart(url);
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    for (auto at = m_idleHTTP.begin(); at != m_idleHTTP.end(); ++at) {
        if (!(*at)->url.Equals(server))
            continue;
        // The erase ends the iterator, so each way on from here leaves the loop. A connection that
        // fails a check is freed with this scope, and the caller gets a new one.
        std::unique_ptr<HTTPConnection> connection = std::move(*at);
        m_idleHTTP.erase(at);
        // Input on an idle connection is the server's end or bytes nobody
        // asked for: either way it cannot carry a request.
        if (connection->HasWaitingInput())
            break;
        connection->SendKeepAliveProbe();
        if (!connection->IsClosed())
            return connection;
        break;
    }
    // The limit is applied when a new connection is made, not when one is put back; the one idle
    // longest makes room.
    if (m_idleHTTP.size() >= kMaxIdleHTTP)
        m_idleHTTP.pop_front();
    auto connection = std::make_unique<HTTPConnection>();
    connection->url = server;
    // Stored jars belong to https sessions: a plain connection gets none.
    return connection;
}

// Gives a session that is logged in: an idle one that still answers, or a new one. Connecting and
// logging in are done without the manager's lock, as they take as long as the server does. Null
// means failure, with the reason in the task's m_error.
std::unique_ptr<FTPConnection> DownloadManager::GetFTPConnection(DownloadTask& task, const CXURL& url)
{
    const uint16_t port = uint16_t(url.GetDefaultPort());
    {
        std::lock_guard<std::recursive_mutex> hold(m_lock);
        for (auto at = m_idleFTP.begin(); at != m_idleFTP.end(); ++at) {
            if (strcasecmp((*at)->Host().c_str(), url.host) != 0 || (*at)->Port() != port)
                continue;
            std::unique_ptr<FTPConnection> connection = std::move(*at);
            m_idleFTP.erase(at);
            connection->CheckAlive();
            if (!connection->IsDead())
                return connection;
            break;
        }
        if (m_idleFTP.size() >= kMaxIdleFTP)
            m_idleFTP.pop_front();
    }
    auto connection = std::make_unique<FTPConnection>(url.host, port);
    // The task knows the connection while it connects and logs in, so Cancel can break off a
    // server that does not answer. Each way out withdraws it again before the connection can be
    // freed.
    task.SetConnection(connection.get());
    if (!task.OpenStream(*connection, url, false)) {
        task.SetConnection(nullptr);
        return nullptr;
    }
    const char* user = url.user[0] ? url.user : "anonymous";
    if (!connection->Login(user, url.password)) {
        task.SetConnection(nullptr);
        task.m_error = int32_t(NetConnection::kLoginRejected);
        task.m_state = DownloadTask::kFailed;
        connection->Close();
        return nullptr;
    }
    task.SetConnection(nullptr);
    return connection;
}

size_t DownloadManager::IdleHTTPConnections()
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    return m_idleHTTP.size();
}

size_t DownloadManager::FinishedTasks()
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    return m_finished.size();
}

// ---------------------------------------------------------------------------
// Cache

std::string DownloadManager::CacheKey(const CXURL& url)
{
    // Credentials never go into the index; only scheme and host ignore case.
    std::string key = Lower(url.scheme[0] ? url.scheme : "http");
    key += "://";
    key += Lower(url.host);
    // A port of 0 stands for none given and adds nothing, so a URL that carries its port has
    // another key than the same URL without it.
    if (url.port != 0)
        key += ":" + std::to_string(url.port);
    key += url.path;
    key += url.query;
    return key;
}

// Gives the last path part's extension in lower case: /a/Big.ZIP gives zip and x.tar.gz gives gz.
// A name that merely begins with a dot, an extension over 8 characters or one with anything but
// letters and digits gives none, since MakeCachePath puts the result into a file name.
std::string DownloadManager::ExtensionOf(const CXURL& url)
{
    std::string path = url.path;
    const size_t question = path.find('?');
    if (question != std::string::npos)
        path.erase(question);
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return "";
    std::string extension = name.substr(dot + 1);
    if (extension.empty() || extension.size() > 8)
        return "";
    // isalnum must not be given a negative value, which a plain char can hold, hence the cast.
    for (const char c : extension)
        if (!std::isalnum(uint8_t(c)))
            return "";
    return Lower(extension);
}

// Chooses which size limit a transfer gets. The extension is in lower case already, so a plain
// comparison will do: Map.ZIP is a package, and a URL without an extension is kOther.
DownloadManager::Kind DownloadManager::KindOf(const CXURL& url)
{
    static const char* const kPackages[] = {"cdp", "zip", "rar", "7z", "gz", "tgz", "tar", "bz2", "xz"};
    static const char* const kImages[] = {"jpg", "jpeg", "png", "gif", "bmp", "tga", "dds", "webp", "texture"};
    const std::string extension = ExtensionOf(url);
    for (const char* name : kPackages)
        if (extension == name)
            return Kind::kPackage;
    for (const char* name : kImages)
        if (extension == name)
            return Kind::kImage;
    return Kind::kOther;
}

// Joins eight random characters, a running number and the extension, so the 17th name might be
// k3x09aqz17.zip. The number is shared by all threads and keeps the names of one run apart, which
// the exists test cannot do, as no file is made here; that test is for files left by earlier runs.
std::string DownloadManager::MakeCachePath(const CXURL& url)
{
    static std::atomic<uint32_t> sequence{0};
    static const char kLetters[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    thread_local std::mt19937 random{std::random_device{}()};
    const std::string extension = ExtensionOf(url);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name;
        for (int i = 0; i < 8; ++i)
            name += kLetters[random() % 36];
        name += std::to_string(++sequence);
        if (!extension.empty())
            name += "." + extension;
        const std::string path = m_folder + "/" + name;
        std::error_code error;
        if (!std::filesystem::exists(path, error))
            return path;
    }
    return m_folder + "/" + std::to_string(++sequence) + "-" + std::to_string(NowSeconds());
}

void DownloadManager::LoadCacheIndex()
{
    // Reads the index, leaves out entries with an unusable name, and saves at once with a full
    // scan, which also clears out files that no remaining entry names.
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    m_index.clear();
    const std::string indexPath = m_folder + "/" + kIndexName;
    std::ifstream in(indexPath, std::ios::binary);
    bool read = false;
    if (in) {
        std::stringstream text;
        text << in.rdbuf();
        const std::string bytes = text.str();
        IndexFileState& disk = m_indexOnDisk;
        // Remembered so that SaveCacheIndex can leave an unchanged file alone. The size test
        // catches a file that grew or was replaced by one of another size between the read and the
        // stat.
        disk.known = StatIndexFile(indexPath, disk.inode, disk.size, disk.changed) && disk.size == bytes.size();
        if (disk.known)
            disk.text = bytes;
        TagContainer index;
        TagDatabaseFile::ReadTextFromMemory(index, bytes.data(), bytes.size(), nullptr, true);
        read = index.IsAssigned();
        std::set<std::string> claimed;
        // An index that could not be parsed counts 0 entries here, and the block after the loop
        // then empties the folder.
        for (uint64_t i = 0, n = read ? index.GetTagCount() : 0; i < n; ++i) {
            const TagContainer child = index.GetSoupAt(i);
            if (!child.IsAssigned())
                continue;
            // A field the file leaves out reads as empty (0 for numbers).
            const auto text = [&child](const char* tag) {
                return std::string(child.GetString(TagContainer::MakeTagName(tag)).TextOrEmpty());
            };
            const std::string url = text("url");
            CacheEntry entry;
            entry.fileName = text("cachefilename");
            // Size and dates are held as decimal text; strtoull and strtoll make 0 of an empty
            // one, so a missing field does not stop the load.
            entry.size = std::strtoull(text("cachefilesize").c_str(), nullptr, 10);
            entry.state = child.GetInt(TagContainer::MakeTagName("cachestate"), 0);
            entry.downloaded = std::strtoll(text("datedownloaded").c_str(), nullptr, 10);
            entry.referenced = std::strtoll(text("datelastreferenced").c_str(), nullptr, 10);
            // A name from the file must stay a plain name in the folder, and
            // one file belongs to one entry: expiring another entry that named
            // it would delete this one's file. Nor may an entry name the index
            // or the file a save writes it to: its size would change with each
            // save, and expiring it would delete the index. A url or name that
            // begins with '<' the index's text could not hold as a text (it
            // would read back as a KUID): the next open would lose the entry.
            if (url.empty() || entry.fileName.empty() || url[0] == '<' || entry.fileName[0] == '<' ||
                entry.fileName.find('/') != std::string::npos || entry.fileName == "." || entry.fileName == ".." ||
                NamesTheIndex(entry.fileName) || !claimed.insert(entry.fileName).second)
                continue;
            m_index[url] = entry;
        }
    }
    if (!read) {
        // Nothing says what the files are: they go.
        std::error_code error;
        for (const auto& item : std::filesystem::directory_iterator(m_folder, error))
            if (!item.is_directory(error))
                std::filesystem::remove(item.path(), error);
    }
    SaveCacheIndex(true);
}

bool DownloadManager::LookUpCacheEntry(const CXURL& url, std::string& localPath, int32_t& state)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    // state comes out as 1 for no entry, 2 for a partial file and 3 for a whole one. Those are not
    // the stored states: a stored 2 and a stored 3 both come out as 3, and a stored 0 as 2.
    auto found = m_index.find(CacheKey(url));
    if (found == m_index.end()) {
        state = 1;
        return false;
    }
    localPath = m_folder + "/" + found->second.fileName;
    // Changed in memory here; it reaches the disk with the next save.
    found->second.referenced = NowSeconds();
    state = found->second.state != 0 ? 3 : 2;
    return true;
}

void DownloadManager::RecordCacheEntry(const CXURL& url, const std::string& localPath, bool complete, uint64_t size)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    CacheEntry& entry = m_index[CacheKey(url)];
    const size_t slash = localPath.rfind('/');
    // Just the name is kept, so the entries still hold when the cache folder is moved.
    entry.fileName = slash == std::string::npos ? localPath : localPath.substr(slash + 1);
    entry.downloaded = NowSeconds();
    entry.referenced = entry.downloaded;
    if (complete) {
        const std::string extension = ExtensionOf(url);
        // A page (htm, html or php, unless fetched by ftp) is stored as state 2, which the purge
        // without a full scan drops after a day. Other whole files get 3, and 0 marks a partial
        // one.
        const bool page = !SchemeIs(url, "ftp") && (extension == "htm" || extension == "html" || extension == "php");
        entry.state = page ? 2 : 3;
    } else {
        entry.state = 0;
    }
    entry.size = size;
    SaveCacheIndex(false);
}

void DownloadManager::ForgetCacheEntry(const CXURL& url, bool save)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    auto found = m_index.find(CacheKey(url));
    if (found != m_index.end()) {
        const std::string path = m_folder + "/" + found->second.fileName;
        // File and entry go together or stay together: while a finished task for this file still
        // has a live thread, both are kept.
        if (CanDeleteCachedFile(path)) {
            std::error_code error;
            std::filesystem::remove(path, error);
            m_index.erase(found);
        }
    }
    if (save)
        SaveCacheIndex(false);
}

uint64_t DownloadManager::GetCachedSize(const CXURL& url)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    auto found = m_index.find(CacheKey(url));
    // With no entry the size is 0, so ResumeOffset starts from the beginning.
    return found == m_index.end() ? 0 : found->second.size;
}

// Does more than answer: a finished task that holds this file is taken out of m_finished and
// deleted, so a later request is not handed a result whose file is gone. False means that the
// task's thread is still running. The callers remove the file right after a true.
bool DownloadManager::CanDeleteCachedFile(const std::string& path)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    std::lock_guard<std::mutex> protect(m_protectLock);
    for (auto at = m_finished.begin(); at != m_finished.end(); ++at) {
        DownloadTask* task = *at;
        if (task->GetLocalPath() != path)
            continue;
        if (task->m_alive.load())
            return false;
        m_finished.erase(at);
        // Retired with the manager's lock held, which works because m_alive is false: the thread
        // is past its last use of a lock, so the join returns.
        RetireTask(task);
        return true;
    }
    return true;
}

// Drops entries by age, and with fullScan also those whose file is missing or has another size,
// followed by the files that no entry, protection or running task claims. Without fullScan it goes
// by the index alone and does not list the folder.
void DownloadManager::PurgeExpiredCacheFiles(bool fullScan)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    const int64_t now = NowSeconds();
    std::vector<std::string> kept;
    std::error_code error;
    const bool folderThere = std::filesystem::is_directory(m_folder, error);
    for (auto at = m_index.begin(); at != m_index.end();) {
        const CacheEntry& entry = at->second;
        const int64_t age = now - entry.downloaded;
        const bool pageExpired = fullScan ? entry.state == 1 : (entry.state == 2 && age > 86400);
        // The limits are a day (86400 s), 30 days (2592000 s) and 16 MiB. Two days after its
        // download a whole 20 MiB archive goes, while a 5 MiB one stays until 30 days are over. A
        // partial file (state 0) may stay that long whatever its size.
        bool keep = (age < 86401 || entry.state == 0 || entry.size <= 16777216) && age < 2592001 && !pageExpired;
        const std::string path = m_folder + "/" + entry.fileName;
        if (keep && fullScan) {
            std::error_code sizeError;
            // With the folder gone no file is asked for its size, and keep turns false for each
            // entry.
            const uint64_t size = folderThere ? std::filesystem::file_size(path, sizeError) : 0;
            keep = folderThere && !sizeError && size == entry.size;
        }
        if (keep) {
            kept.push_back(entry.fileName);
            ++at;
            continue;
        }
        if (CanDeleteCachedFile(path)) {
            std::filesystem::remove(path, error);
            at = m_index.erase(at);
        } else {
            ++at;
        }
    }
    if (!fullScan || !folderThere)
        return;
    // binary_search below works on sorted names only.
    std::sort(kept.begin(), kept.end());
    int deleted = 0;
    const double clock = AppClockSeconds();
    // Listed first and deleted afterwards, because the standard leaves open what a directory walk
    // shows of files removed while it runs.
    std::vector<std::filesystem::path> items;
    for (const auto& item : std::filesystem::directory_iterator(m_folder, error))
        if (!item.is_directory(error))
            items.push_back(item.path());
    for (const auto& item : items) {
        const std::string name = item.filename().string();
        if (strcasecmp(name.c_str(), kIndexName) == 0 || std::binary_search(kept.begin(), kept.end(), name))
            continue;
        const std::string path = item.string();
        {
            // A protection given by ReleaseDownload holds until its time is up; one that has run
            // out is forgotten here, and the file is treated like the others.
            std::lock_guard<std::mutex> protect(m_protectLock);
            auto found = m_protection.find(path);
            if (found != m_protection.end()) {
                if (found->second > clock)
                    continue;
                m_protection.erase(found);
            }
        }
        // A task under way writes to a file the index does not know yet, so the running list is
        // asked as well.
        bool inUse = false;
        for (DownloadTask* task : m_running)
            if (strcasecmp(task->GetLocalPath().c_str(), path.c_str()) == 0)
                inUse = true;
        if (inUse)
            continue;
        std::filesystem::remove(item, error);
        // One line for each 1000 files, so clearing a big folder does not flood the log.
        if (++deleted % 1000 == 0) {
            char line[1024];
            std::snprintf(line, sizeof line, "DownloadManager::PurgeExpiredCacheFiles> deleting cached file #%d: '%s'",
                          deleted, name.c_str());
            VoskLog::LogToCurrent(2, line);
        }
    }
}

// Purges, turns the entries into text and replaces the index file unless it is unchanged. The
// purge comes first so that what it drops is not written out again.
void DownloadManager::SaveCacheIndex(bool fullScan)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    PurgeExpiredCacheFiles(fullScan);
    TagContainer index = TagContainer::MakeNew();
    uint32_t number = 0;
    for (const auto& [key, entry] : m_index) {
        TagContainer child = TagContainer::MakeNew();
        child.SetString(TagContainer::MakeTagName("url"), Zel::PString(key.c_str()));
        child.SetString(TagContainer::MakeTagName("cachefilename"), Zel::PString(entry.fileName.c_str()));
        child.SetString(TagContainer::MakeTagName("cachefilesize"), Zel::PString(std::to_string(entry.size).c_str()));
        child.SetInt(TagContainer::MakeTagName("cachestate"), entry.state);
        child.SetString(TagContainer::MakeTagName("datedownloaded"),
                        Zel::PString(std::to_string(entry.downloaded).c_str()));
        child.SetString(TagContainer::MakeTagName("datelastreferenced"),
                        Zel::PString(std::to_string(entry.referenced).c_str()));
        // The number keeps the tag names apart; LoadCacheIndex goes through the entries by
        // position and takes the key from the url field.
        index.SetSoup(TagContainer::MakeTagName(("entry" + std::to_string(number++)).c_str()), child);
    }
    std::string text;
    TagDatabaseFile::WriteTextToString(index, text);
    // Written beside and moved over, so a crash never leaves half an index.
    const std::string path = m_folder + "/" + kIndexName;
    IndexFileState& disk = m_indexOnDisk;
    // Skipped when the text is the same and the file is still the one last read or written, by
    // inode, size and change time. If it was edited or deleted meanwhile, it is written again.
    if (disk.known && disk.text == text) {
        IndexFileState now;
        if (StatIndexFile(path, now.inode, now.size, now.changed) && now.inode == disk.inode &&
            now.size == disk.size && now.changed == disk.changed)
            return;
    }
    // Until the rename has worked nothing is taken as known about the file, so after a failure the
    // next save writes again, even the same text.
    disk.known = false;
    const std::string temporary = path + kIndexSaveSuffix;
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        // The flush brings out a write error such as a full disk while the old index is still in
        // place, and returning here leaves it there. The end of the block closes the file before
        // the rename.
        if (!out.flush()) {
            Log("DownloadManager::SaveCacheIndex", "the index could not be written: " + temporary);
            return;
        }
    }
    std::error_code error;
    // Both names are in one folder, so the rename stays within one file system and replaces the
    // old index in a single step.
    std::filesystem::rename(temporary, path, error);
    if (error) {
        Log("DownloadManager::SaveCacheIndex", "the index could not be replaced: " + path);
        return;
    }
    disk.known = StatIndexFile(path, disk.inode, disk.size, disk.changed) && disk.size == text.size();
    if (disk.known)
        disk.text = std::move(text);
}

void DownloadManager::ClearCache()
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    // The keys are copied first because the loop below erases from the map. An entry whose file is
    // still in use keeps both its place and its file.
    std::vector<std::string> keys;
    for (const auto& [key, entry] : m_index)
        keys.push_back(key);
    for (const std::string& key : keys) {
        auto found = m_index.find(key);
        if (found == m_index.end())
            continue;
        const std::string path = m_folder + "/" + found->second.fileName;
        if (CanDeleteCachedFile(path)) {
            std::error_code error;
            std::filesystem::remove(path, error);
            m_index.erase(key);
        }
    }
    SaveCacheIndex(false);
}

size_t DownloadManager::CacheEntryCount()
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    return m_index.size();
}
