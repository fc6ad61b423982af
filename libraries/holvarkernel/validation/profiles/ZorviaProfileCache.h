#pragma once

#include "text/CXString.h"

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>

// The HTTP seam of the profile lookups: one GET of an https URL with a time
// limit. The composition root plugs in the program's download client; tests
// plug in a fake. An implementation must verify the server's certificate and
// give up once the limit has passed.
class ProfileHTTPClient
{
public:
    virtual ~ProfileHTTPClient() = default;
    // The reply body of a 200 answer; false for any failure, a timeout included.
    virtual bool Get(const CXString& url, uint32_t timeoutMilliseconds, std::string& body) = 0;
};

// The online account service's cache of user profiles: which user ids belong
// to a known user and which the service answered as not found, for the life
// of the process. An id not yet cached costs one HTTPS request to the content
// service, bounded by the timeout; a failed request caches nothing. Thread-safe:
// one mutex over the cache, never held during a request; a second caller of
// an id already being looked up waits for that answer (bounded by the timeout).
class ZorviaProfileCache
{
public:
    enum class Answer
    {
        Unknown,  // not asked yet, no client, or the request failed
        Known,    // a user of the service
        NotFound, // the service said "NOT FOUND"
    };

    struct Profile
    {
        int32_t profileId = 0;
        int32_t userId = 0;
        CXString userName;
    };

    static constexpr uint32_t kDefaultTimeoutMilliseconds = 10000;
    static constexpr const char* kDefaultHost = "content.zorvia.com";
    static constexpr const char* kProfilePath = "/games/gamefiles/holvar/scripts/profile_details.php";

    static ZorviaProfileCache& Get();

    // Not owned; null ends lookups (answers come from the cache only).
    void SetClient(ProfileHTTPClient* client);
    // A host name (letters, digits, '.', '-', an optional ":port"); anything
    // else is refused and the host stays.
    bool SetHost(const CXString& host);
    void SetTimeout(uint32_t milliseconds);
    bool CanLookUp() const;

    // The cached answer, else one request (when a client is set).
    Answer Lookup(int32_t userId);
    Answer Cached(int32_t userId) const;
    bool FindProfile(int32_t userId, Profile& out) const;
    // The request's URL for an id.
    CXString ProfileURL(int32_t userId) const;
    // Records what a reply (a configuration container in text form) says;
    // false for a reply that does not read or carries "error".
    bool RecordReply(int32_t userId, const std::string& body);
    // Forgets every answer (tests, and a change of service).
    void Clear();

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_done;
    ProfileHTTPClient* m_client = nullptr;
    std::string m_host = kDefaultHost;
    uint32_t m_timeout = kDefaultTimeoutMilliseconds;
    std::map<int32_t, Profile> m_known;
    std::set<int32_t> m_notFound;
    std::set<int32_t> m_asking;
};

// Whether a KUID's user id may be used: -2 (a local id) never; any other
// negative id always; a known user yes, an id the service answered as not
// found no; any other id is looked up, and only the service's explicit "NOT
// FOUND" refuses it (a failed request accepts). With no way to ask, the
// default answers.
bool KOBIsValidUserID(int32_t userId, bool defaultValue);
