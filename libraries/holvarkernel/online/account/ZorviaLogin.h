#pragma once

#include "net/CXURL.h"
#include "threads/CXThread.h"

#include <cstdint>
#include <string>

class CXStream;
class DownloadManager;

// The process-wide account state: the user's name and password, the session
// cookie a login yields (valid 15 minutes after its last acceptance), and the
// name the messaging server reported. Logins run on a thread of their own,
// "ZorviaLoginAttemptThread", numbered so callers poll for completion; a new
// cookie has the download manager log in to the web site ("vylogin://"), and
// once that succeeded the user's author id is fetched for new KUIDs.
//
// Two locks: the account lock (credentials, cookie, names, downloads) and the
// thread lock (thread object and attempt numbers); none is held while the
// other is taken. Secrets never reach a log line.
namespace ZorviaLogin {

static constexpr const char* kDefaultAccountHost = "https://login.zorvia.com:10443";
static constexpr const char* kLoginPath = "/zorvia-login";
static constexpr const char* kUserLookupPath = "/holvar/GameFiles/user_lookup.php";
static constexpr int64_t kCookieLifetimeMs = 900000;
// The longest reply body of the account service that is read: its replies
// are a few lines, and the download layer lets a reply run to gigabytes.
static constexpr uint64_t kMaxReplyBytes = 65536;

// Wiring: the manager the logins and lookups go through (it takes the
// account as its web login's source of credentials), the account service
// (scheme, host, port) and the host of its pages, the interface language.
void SetDownloadManager(DownloadManager* manager);
void SetAccountHost(const CXURL& url);
void SetAccountPagesHost(const CXURL& url);
void SetInterfaceLanguage(const std::string& code);

// Stores a changed pair, empties the cookie and, after the first call, has
// the manager forget everything fetched with the old account. True when
// anything changed.
bool SetCredentials(const std::string& user, const std::string& password);
// The cookie comes out empty once it has expired.
void GetCredentials(std::string& user, std::string& password, std::string& cookie);
// The online name, else the user name, else "@localhost".
std::string GetOnlineName();
void SetOnlineName(const std::string& name);
void InvalidateCookie(const std::string& cookie);

uint32_t RequestLoginAttempt();
bool IsAttemptComplete(uint32_t number);
// False while shutting down or when the pair is no longer the stored one.
bool AcceptLoginResult(const std::string& user, const std::string& password, const std::string& cookie);
// Housekeeping step: web login and user lookup results, ended threads.
void Idle();
void Shutdown();
// The cookie the body of the account service's login reply gives (its
// "cookie" tag), or empty when the body is no container or names none.
std::string CookieFromLoginReply(CXStream& body);
// The author id the body of the user lookup's reply gives (its "userid"
// tag); false when the body is no container or names none, and, unread,
// when it is longer than kMaxReplyBytes.
bool UserIdFromLookupReply(CXStream& body, int32_t& userId);
// Back to the state at start (tests; the manager is forgotten too).
void ResetForTests();

} // namespace ZorviaLogin

// One login thread: repeats attempts until one is accepted.
class ZorviaLoginAttemptThread : public CXThread
{
public:
    ZorviaLoginAttemptThread() : CXThread("ZorviaLoginAttemptThread") {}
    void Run() override;
};
