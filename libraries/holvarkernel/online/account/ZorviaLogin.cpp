/*
 * Holds the process's account and turns its credentials into a session cookie, a web login and a
 * user id. RequestLoginAttempt hands out a number and makes sure a thread runs; that thread reads
 * the credentials, asks the account service for a cookie if none is valid, and offers the result
 * to AcceptLoginResult, which starts the web login for a new cookie. Idle has to be called
 * repeatedly, as it collects finished downloads and ended threads and starts the user lookup.
 * Shutdown ends the thread first and then gives up the downloads.
 */
#include "account/ZorviaLogin.h"

#include "containers/TagContainer.h"
#include "download/DownloadManager.h"
#include "http/HTTPConnection.h"
#include "io/ZelURL.h"
#include "kuid/KUIDGenerator.h"
#include "streams/CXStreamDynamicBuffer.h"
#include "streams/CXStreamFile.h"
#include "system/VoskLog.h"
#include "time/CXClock.h"

#include <mutex>

namespace {

// A missing tag reads as an empty text.
std::string TextOf(const Zel::PString& text) { return text.Text() ? std::string(text.Text()) : std::string(); }

void Log(const char* method, const char* what)
{
    const std::string line = std::string(method) + "> " + what;
    VoskLog::LogToCurrent(2, line.c_str());
}

int64_t NowMs() { return CXClock::RealtimeNanos() / 1000000; }

CXURL ParsedURL(const char* text)
{
    CXURL url;
    url.Parse(text);
    return url;
}

// Everything here is read and written under lock. Whoever takes a task pointer out of webLogin or
// userLookup under the lock, leaving null behind, is the one that must release the task, so no two
// callers release the same one.
struct Account
{
    std::mutex lock;
    std::string user;
    std::string password;
    std::string cookie;
    // Milliseconds on the clock NowMs reads; 0 makes the cookie count as expired.
    int64_t expiry = 0;
    std::string onlineName;
    // Tells the first SetCredentials call from later ones, since only later ones have an earlier
    // account's downloads to clear away.
    bool credentialsSetBefore = false;
    bool shuttingDown = false;
    DownloadTask* webLogin = nullptr;
    DownloadTask* userLookup = nullptr;
    // Set before the request is made, so that repeated Idle calls do not ask again while
    // userLookup is still null.
    bool userLookupRequested = false;
    DownloadManager* manager = nullptr;
    CXURL accountHost = ParsedURL(ZorviaLogin::kDefaultAccountHost);
    CXURL pagesHost = ParsedURL((std::string("https://") + DownloadManager::kDefaultWebHost).c_str());
    std::string language = "en";
};

// Numbers are handed out from counter, and completed is the highest number that is done. One
// thread run can serve many numbers: with counter at 5 when the thread finishes, completed becomes
// 5 and attempts up to 5 are all complete.
struct Attempts
{
    std::mutex lock;
    ZorviaLoginAttemptThread* thread = nullptr;
    bool finishing = false; // the thread's body has counted its last attempt
    uint32_t counter = 0;
    uint32_t completed = 0;
};

Account& TheAccount()
{
    static Account account;
    return account;
}

Attempts& TheAttempts()
{
    static Attempts attempts;
    return attempts;
}

// The web login's way to the credentials.
class CredentialSource : public DownloadLoginSource
{
public:
    // Takes the account lock, which is not recursive, so it must not be reached from code that
    // already holds that lock.
    void GetLoginCredentials(std::string& user, std::string& password) override
    {
        Account& account = TheAccount();
        std::lock_guard<std::mutex> hold(account.lock);
        user = account.user;
        password = account.password;
    }
};

CredentialSource& TheSource()
{
    static CredentialSource source;
    return source;
}

// Opens a finished download's file.
bool OpenResult(DownloadTask* task, CXStreamFile& file)
{
    std::string path;
    return task->GetResult(path) && file.Open(path.c_str(), CXStreamFile::kModeRead);
}

// One login request to the account service; the cookie it gave, or empty.
std::string SendLoginRequest(const std::string& user, const std::string& password)
{
    DownloadManager* manager = nullptr;
    CXURL host;
    std::string language;
    {
        Account& account = TheAccount();
        std::lock_guard<std::mutex> hold(account.lock);
        manager = account.manager;
        host = account.accountHost;
        language = account.language;
    }
    // Without a manager, a name or a password nothing is sent; the empty cookie still goes to
    // AcceptLoginResult, so the attempt completes instead of hanging.
    if (!manager || user.empty() || password.empty())
        return "";
    HTTPConnection connection;
    // Only scheme, host and port of the configured address count here; path and query come from
    // target.
    host.path[0] = '\0';
    host.query[0] = '\0';
    connection.url = host;
    int32_t error = 0;
    // Verified TLS only: the password never goes to a peer that did not
    // prove it is the account service.
    if (!manager->OpenStream(connection, host, true, error)) {
        char line[96];
        std::snprintf(line, sizeof line, "no verified connection to the account service (%d)", int(error));
        Log("ZorviaLogin::SendLoginRequest", line);
        return "";
    }
    // Each value is escaped, so a password such as "a&b" stays one field and cannot start another.
    const std::string target = std::string(ZorviaLogin::kLoginPath) + "?username=" + Zel::URLEscape(user.c_str()).Text() +
                               "&password=" + Zel::URLEscape(password.c_str()).Text() +
                               "&language=" + Zel::URLEscape(language.c_str()).Text() + "&screenwidth=1024&version=4.20";
    // Must be set before the body is received, as it limits how much of a reply is taken in.
    connection.SetMaxBodyBytes(ZorviaLogin::kMaxReplyBytes);
    {
        // The manager's handshake lock covers the sending only; waiting for the reply happens
        // after it is released.
        std::lock_guard<std::mutex> handshake(manager->HandshakeLock());
        connection.SendGet(target.c_str(), 0);
    }
    CXStreamDynamicBuffer body;
    if (!connection.ReadResponseHeaders() || !connection.ReceiveBody(body)) {
        char line[64];
        std::snprintf(line, sizeof line, "login request failed (%d)", int(connection.GetStatus()));
        Log("ZorviaLogin::SendLoginRequest", line);
        return "";
    }
    connection.Close();
    // The body was just written to this buffer, so it is rewound before the parser reads it.
    body.Seek(0, 0);
    return ZorviaLogin::CookieFromLoginReply(body);
}

} // namespace

namespace ZorviaLogin {

std::string CookieFromLoginReply(CXStream& body)
{
    TagContainer reply;
    if (!reply.LoadFromStream(body, false) || !reply.IsAssigned() || !reply.HasTag(Zel::PString("cookie")))
        return "";
    return TextOf(reply.GetString(Zel::PString("cookie")));
}

bool UserIdFromLookupReply(CXStream& body, int32_t& userId)
{
    // The length is checked before parsing, so an oversized reply is not loaded into a container.
    // A reply of exactly kMaxReplyBytes still passes. On a false return userId is left as it was.
    const uint64_t length = body.GetBytesLeft();
    if (length > kMaxReplyBytes) {
        char line[128];
        std::snprintf(line, sizeof line, "the user lookup's reply is %llu bytes, more than the service sends",
                      static_cast<unsigned long long>(length));
        Log("ZorviaLogin::UserIdFromLookupReply", line);
        return false;
    }
    TagContainer reply;
    if (!reply.LoadFromStream(body, false) || !reply.IsAssigned() || !reply.HasTag(Zel::PString("userid")))
        return false;
    userId = reply.GetInt(Zel::PString("userid"), 0);
    return true;
}

void SetDownloadManager(DownloadManager* manager)
{
    {
        Account& account = TheAccount();
        std::lock_guard<std::mutex> hold(account.lock);
        account.manager = manager;
    }
    // Called once the account lock is released, because the source handed over takes that lock
    // itself.
    if (manager)
        manager->SetLoginSource(&TheSource());
}

void SetAccountHost(const CXURL& url)
{
    Account& account = TheAccount();
    std::lock_guard<std::mutex> hold(account.lock);
    account.accountHost = url;
}

void SetAccountPagesHost(const CXURL& url)
{
    Account& account = TheAccount();
    std::lock_guard<std::mutex> hold(account.lock);
    account.pagesHost = url;
}

void SetInterfaceLanguage(const std::string& code)
{
    DownloadManager* manager = nullptr;
    {
        Account& account = TheAccount();
        std::lock_guard<std::mutex> hold(account.lock);
        account.language = code;
        manager = account.manager;
    }
    if (manager)
        manager->SetInterfaceLanguage(code);
}

// The first call with a non-empty pair stores it and returns true without touching the manager. A
// first call with an empty pair changes nothing and returns false, yet it counts as the first, so
// the next changed pair does reset the manager.
bool SetCredentials(const std::string& user, const std::string& password)
{
    Account& account = TheAccount();
    bool first = false;
    DownloadManager* manager = nullptr;
    {
        std::lock_guard<std::mutex> hold(account.lock);
        if (account.credentialsSetBefore && user == account.user && password == account.password)
            return false;
        const bool changed = user != account.user || password != account.password;
        first = !account.credentialsSetBefore;
        account.credentialsSetBefore = true;
        if (!changed)
            return false;
        account.user = user;
        account.password = password;
        // The cookie belongs to the old pair; left in place, the login thread would take it as
        // valid for the new user and skip the request.
        account.cookie.clear();
        account.expiry = 0;
        manager = account.manager;
    }
    // Outside the account lock: the manager asks the account for the
    // credentials under its own lock.
    if (!first && manager) {
        // Downloads are cancelled before the cache and cookies are emptied, so running ones do not
        // refill them. The cache is cleared again after Update, in case that step stored something
        // more.
        manager->CancelAll();
        manager->ClearCache();
        manager->ClearCookieJars();
        manager->Update();
        manager->ClearCache();
    }
    return true;
}

void GetCredentials(std::string& user, std::string& password, std::string& cookie)
{
    Account& account = TheAccount();
    std::lock_guard<std::mutex> hold(account.lock);
    user = account.user;
    password = account.password;
    // At the exact moment of expiry the cookie already counts as expired.
    cookie = NowMs() < account.expiry ? account.cookie : std::string();
}

std::string GetOnlineName()
{
    Account& account = TheAccount();
    std::lock_guard<std::mutex> hold(account.lock);
    if (!account.onlineName.empty())
        return account.onlineName;
    if (!account.user.empty())
        return account.user;
    return "@localhost";
}

void SetOnlineName(const std::string& name)
{
    Account& account = TheAccount();
    std::lock_guard<std::mutex> hold(account.lock);
    account.onlineName = name;
}

// Names the cookie the caller found bad, so a late report about an old cookie leaves a newer one
// alone.
void InvalidateCookie(const std::string& cookie)
{
    Account& account = TheAccount();
    std::lock_guard<std::mutex> hold(account.lock);
    if (account.cookie == cookie) {
        account.cookie.clear();
        account.expiry = 0;
    }
}

uint32_t RequestLoginAttempt()
{
    Attempts& attempts = TheAttempts();
    std::unique_lock<std::mutex> hold(attempts.lock);
    // A thread past its last count would not see this attempt: let it end
    // and make a new one.
    while (attempts.thread && (attempts.finishing || !attempts.thread->IsRunning())) {
        ZorviaLoginAttemptThread* ended = attempts.thread;
        attempts.thread = nullptr;
        attempts.finishing = false;
        // The lock has to be free during the wait, because the thread takes it at the end of Run
        // to record its completion. Another caller may install a new thread meanwhile, so the loop
        // tests the state again after locking.
        hold.unlock();
        ended->WaitUntilEnded();
        delete ended;
        hold.lock();
    }
    if (!attempts.thread) {
        attempts.thread = new ZorviaLoginAttemptThread();
        attempts.finishing = false;
        attempts.thread->Start();
    }
    // Still under the lock that was held when the thread was checked or started. Run needs the
    // same lock to copy counter into completed, so it cannot finish between the check and this
    // count and miss the number.
    return ++attempts.counter;
}

// Complete means the login run ended, not that it succeeded; a caller learns the outcome from the
// cookie GetCredentials gives. Number 0 is never handed out after a normal start, as counting
// begins at 1, and reads as complete.
bool IsAttemptComplete(uint32_t number)
{
    if (number == 0)
        return true;
    Attempts& attempts = TheAttempts();
    std::lock_guard<std::mutex> hold(attempts.lock);
    return attempts.completed >= number;
}

bool AcceptLoginResult(const std::string& user, const std::string& password, const std::string& cookie)
{
    Account& account = TheAccount();
    DownloadManager* manager = nullptr;
    DownloadTask* previous = nullptr;
    {
        std::lock_guard<std::mutex> hold(account.lock);
        if (account.shuttingDown)
            return false;
        // The credentials may have changed while the request was under way. A cookie for the old
        // pair is refused, and the thread then starts over with the new one.
        if (user != account.user || password != account.password)
            return false;
        const bool changed = cookie != account.cookie;
        account.cookie = cookie;
        account.expiry = NowMs() + kCookieLifetimeMs;
        // A cookie that stayed the same only has its lifetime renewed, and an empty one is stored
        // as a failed login; neither starts a web login. Both return true, which ends the thread's
        // loop.
        if (!changed || cookie.empty() || !account.manager)
            return true;
        manager = account.manager;
        previous = account.webLogin;
        account.webLogin = nullptr;
    }
    if (previous)
        manager->ReleaseDownload(previous, false);
    // Requested without the account lock, since the web login fetches its credentials through
    // GetLoginCredentials, which takes it.
    DownloadTask* login = manager->RequestDownload(ParsedURL("vylogin://"), DownloadTask::kBypassCache, -1);
    DownloadTask* displaced = nullptr;
    {
        std::lock_guard<std::mutex> hold(account.lock);
        // The lock was open during the request, so another call may have stored its own web login;
        // that one is taken out and released rather than lost.
        displaced = account.webLogin;
        account.webLogin = login;
    }
    if (displaced)
        manager->ReleaseDownload(displaced, false);
    return true;
}

// Decides under the account lock what is due and moves finished tasks into locals, then does the
// requests, file reading and releases after unlocking. During shutdown the account part does
// nothing, while an ended thread is still collected.
void Idle()
{
    Account& account = TheAccount();
    DownloadManager* manager = nullptr;
    bool requestLookup = false;
    CXURL lookupURL;
    DownloadTask* finishedLogin = nullptr;
    DownloadTask* finishedLookup = nullptr;
    {
        std::lock_guard<std::mutex> hold(account.lock);
        manager = account.manager;
        if (manager && !account.shuttingDown) {
            if (manager->IsLoggedIn() && !account.userLookupRequested) {
                account.userLookupRequested = true;
                requestLookup = true;
                lookupURL = account.pagesHost;
                lookupURL.SetPath(kUserLookupPath);
                lookupURL.query[0] = '\0';
            }
            if (account.webLogin && account.webLogin->IsDone()) {
                finishedLogin = account.webLogin;
                account.webLogin = nullptr;
            }
            if (account.userLookup && account.userLookup->IsDone()) {
                finishedLookup = account.userLookup;
                account.userLookup = nullptr;
            }
        }
    }
    if (requestLookup) {
        manager->SetProfileFetched(true);
        DownloadTask* lookup = manager->RequestDownload(lookupURL, DownloadTask::kBypassCache, -1);
        std::lock_guard<std::mutex> hold(account.lock);
        account.userLookup = lookup;
    }
    if (finishedLogin)
        manager->ReleaseDownload(finishedLogin, false);
    if (finishedLookup) {
        CXStreamFile file;
        int32_t userId = 0;
        // The result file is read before the task is released. A failed download or unusable reply
        // leaves the KUID generator untouched.
        if (OpenResult(finishedLookup, file) && UserIdFromLookupReply(file, userId))
            KUIDGenerator::OnAccountUserId(userId);
        manager->ReleaseDownload(finishedLookup, false);
    }
    Attempts& attempts = TheAttempts();
    ZorviaLoginAttemptThread* ended = nullptr;
    {
        std::lock_guard<std::mutex> hold(attempts.lock);
        // Only a thread that no longer runs is taken, so deleting it below does not have to wait.
        // Deleting null when there is none has no effect.
        if (attempts.thread && !attempts.thread->IsRunning()) {
            ended = attempts.thread;
            attempts.thread = nullptr;
            attempts.finishing = false;
        }
    }
    delete ended;
}

// The thread is ended before the tasks are taken, because it could otherwise start another web
// login through AcceptLoginResult. It is waited for without the attempts lock, which it needs to
// finish. From then on shuttingDown makes AcceptLoginResult refuse results.
void Shutdown()
{
    Attempts& attempts = TheAttempts();
    ZorviaLoginAttemptThread* thread = nullptr;
    {
        std::lock_guard<std::mutex> hold(attempts.lock);
        thread = attempts.thread;
        attempts.thread = nullptr;
        attempts.finishing = false;
    }
    if (thread) {
        thread->StopAndWait();
        delete thread;
    }
    Account& account = TheAccount();
    DownloadManager* manager = nullptr;
    DownloadTask* login = nullptr;
    DownloadTask* lookup = nullptr;
    {
        std::lock_guard<std::mutex> hold(account.lock);
        manager = account.manager;
        login = account.webLogin;
        lookup = account.userLookup;
        account.webLogin = nullptr;
        account.userLookup = nullptr;
        account.shuttingDown = true;
    }
    if (manager) {
        manager->ReleaseDownload(login, false);
        manager->ReleaseDownload(lookup, false);
    }
}

void ResetForTests()
{
    // Shutdown comes first because it needs the manager, forgotten below, to release the
    // downloads.
    Shutdown();
    DownloadManager* manager = nullptr;
    {
        Account& account = TheAccount();
        std::lock_guard<std::mutex> hold(account.lock);
        manager = account.manager;
        account.user.clear();
        account.password.clear();
        account.cookie.clear();
        account.expiry = 0;
        account.onlineName.clear();
        account.credentialsSetBefore = false;
        account.shuttingDown = false;
        account.userLookupRequested = false;
        account.manager = nullptr;
        account.accountHost = ParsedURL(kDefaultAccountHost);
        account.pagesHost = ParsedURL((std::string("https://") + DownloadManager::kDefaultWebHost).c_str());
        account.language = "en";
    }
    if (manager)
        manager->SetLoginSource(nullptr);
    Attempts& attempts = TheAttempts();
    std::lock_guard<std::mutex> hold(attempts.lock);
    attempts.counter = 0;
    attempts.completed = 0;
}

} // namespace ZorviaLogin

void ZorviaLoginAttemptThread::Run()
{
    // Repeats only when AcceptLoginResult refuses. If user A is replaced by B during A's request,
    // A's result is refused and the next round reads B's credentials.
    for (;;) {
        std::string user, password, cookie;
        ZorviaLogin::GetCredentials(user, password, cookie);
        // A cookie that is still valid is offered again without a network request, which extends
        // its lifetime.
        if (cookie.empty())
            cookie = SendLoginRequest(user, password);
        if (ZorviaLogin::AcceptLoginResult(user, password, cookie))
            break;
        bool shuttingDown = false;
        {
            Account& account = TheAccount();
            std::lock_guard<std::mutex> hold(account.lock);
            shuttingDown = account.shuttingDown;
        }
        if (shuttingDown || IsStopRequested())
            break;
    }
    Attempts& attempts = TheAttempts();
    std::lock_guard<std::mutex> hold(attempts.lock);
    // Numbers requested while the thread worked are covered too. Setting finishing under the same
    // lock tells RequestLoginAttempt that this thread will count nothing further, even if it is
    // still running.
    attempts.completed = attempts.counter;
    attempts.finishing = true;
}
