/*
 * Answers whether a user id belongs to a known account, from memory where possible and otherwise
 * by one HTTP request. KOBIsValidUserID settles the reserved negative ids itself and asks the
 * cache about the rest. Lookup marks an id as being asked, sends the request without the lock,
 * lets RecordReply sort the reply into the known and not-found sets, and then wakes the waiting
 * threads. One mutex guards all of this state and is not recursive, so methods that take it must
 * not be called while it is held.
 */
#include "profiles/ZorviaProfileCache.h"

#include "containers/TagContainer.h"
#include "streams/CXStreamDynamicBuffer.h"
#include "system/VoskLog.h"

#include <chrono>

namespace {

// Leaves out characters such as '/', '?' and '@', so the text cannot add a path, a query or user
// information to the URL built from it.
bool IsHostText(const std::string& host)
{
    if (host.empty() || host.size() > 253)
        return false;
    for (char c : host) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                        c == '-' || c == ':';
        if (!ok)
            return false;
    }
    return true;
}

} // namespace

ZorviaProfileCache& ZorviaProfileCache::Get()
{
    // The object is never destroyed, so it can still be used while other static objects are torn
    // down at exit.
    static ZorviaProfileCache* cache = new ZorviaProfileCache();
    return *cache;
}

void ZorviaProfileCache::SetClient(ProfileHTTPClient* client)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_client = client;
}

bool ZorviaProfileCache::SetHost(const CXString& host)
{
    const std::string text(host.View());
    if (!IsHostText(text)) {
        VoskLog::LogToCurrent(3, "ZorviaProfileCache::SetHost> the host name is refused");
        return false;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_host = text;
    return true;
}

void ZorviaProfileCache::SetTimeout(uint32_t milliseconds)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_timeout = milliseconds;
}

bool ZorviaProfileCache::CanLookUp() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_client != nullptr;
}

// Takes the mutex itself, which is why Lookup calls it only after its own locked block has ended.
CXString ZorviaProfileCache::ProfileURL(int32_t userId) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return CXString::Format("https://%s%s?SearchCriteria=%d&SearchType=1", m_host.c_str(), kProfilePath, userId);
}

ZorviaProfileCache::Answer ZorviaProfileCache::Cached(int32_t userId) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_known.count(userId))
        return Answer::Known;
    return m_notFound.count(userId) ? Answer::NotFound : Answer::Unknown;
}

bool ZorviaProfileCache::FindProfile(int32_t userId, Profile& out) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_known.find(userId);
    if (it == m_known.end())
        return false;
    out = it->second;
    return true;
}

// Entries are read one by one, and each may carry its own user id; one without it is taken to be
// about the id asked for. True means that the reply was readable, not that it settled the id.
bool ZorviaProfileCache::RecordReply(int32_t userId, const std::string& body)
{
    static const Zel::PString error("error"), result("result"), profileId("profileid"), userIdName("userid"),
        userName("username");
    CXStreamDynamicBuffer stream;
    stream.Write(body.data(), body.size());
    stream.Seek(0, 0);
    TagContainer reply = TagContainer::MakeNew();
    // A refused reply returns before the cache is touched, so earlier answers stay.
    if (!reply.LoadFromStream(stream, false) || reply.HasTag(error))
        return false;
    const uint64_t count = reply.GetTagCount();
    std::lock_guard<std::mutex> lock(m_mutex);
    for (uint64_t i = 0; i < count; ++i) {
        if (reply.GetTagKind(reply.GetTagName(i)) != BCSKindSoup)
            continue;
        const TagContainer entry = reply.GetSoupAt(i);
        const Zel::PString text = entry.GetString(result);
        const int32_t id = entry.HasTag(userIdName) ? entry.GetInt(userIdName, userId) : userId;
        // An empty or absent result marks a found user. Any text other than "NOT FOUND" records
        // nothing and leaves the id unknown.
        if (text.Length() == 0) {
            Profile profile;
            profile.profileId = entry.GetInt(profileId, 0);
            profile.userId = id;
            profile.userName = CXString(entry.GetString(userName).TextOrEmpty());
            m_known[id] = profile;
            // Together with the test in the branch below this keeps an id out of both sets at
            // once: a known user wins over a later "NOT FOUND".
            m_notFound.erase(id);
        } else if (text.CompareText("NOT FOUND") == 0 && !m_known.count(id)) {
            m_notFound.insert(id);
        }
    }
    return true;
}

// A waiter that wakes after a failed request finds no answer and sends a request of its own.
ZorviaProfileCache::Answer ZorviaProfileCache::Lookup(int32_t userId)
{
    ProfileHTTPClient* client = nullptr;
    uint32_t timeout = 0;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        timeout = m_timeout;
        // Another thread asking for the same id: its answer serves both.
        m_done.wait_for(lock, std::chrono::milliseconds(timeout), [this, userId] { return !m_asking.count(userId); });
        if (m_known.count(userId))
            return Answer::Known;
        if (m_notFound.count(userId))
            return Answer::NotFound;
        client = m_client;
        // Still being asked here means that the wait ran out, so the caller gets Unknown instead
        // of a second request for the same id.
        if (!client || m_asking.count(userId))
            return Answer::Unknown;
        m_asking.insert(userId);
    }
    // The lock is released from here on. The client is called through a copied pointer, so it has
    // to outlive requests already under way, even after SetClient has replaced it.
    std::string body;
    const CXString url = ProfileURL(userId);
    const bool answered = client->Get(url, timeout, body);
    if (answered) {
        if (!RecordReply(userId, body))
            VoskLog::LogToCurrent(
                2, CXString::Format("ZorviaProfileCache::Lookup> no usable answer for user id %d", userId).Text());
    } else {
        VoskLog::LogToCurrent(
            2,
            CXString::Format("ZorviaProfileCache::Lookup> the profile request for user id %d failed", userId).Text());
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    // The mark goes whether or not the request succeeded; left behind, it would make later callers
    // for this id wait out the timeout and get Unknown.
    m_asking.erase(userId);
    m_done.notify_all();
    if (m_known.count(userId))
        return Answer::Known;
    return m_notFound.count(userId) ? Answer::NotFound : Answer::Unknown;
}

// Ids being asked are left alone, so a request in flight can still add its answer afterwards.
void ZorviaProfileCache::Clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_known.clear();
    m_notFound.clear();
}

bool KOBIsValidUserID(int32_t userId, bool defaultValue)
{
    if (userId == -2)
        return false;
    if (userId < 0)
        return true;
    ZorviaProfileCache& cache = ZorviaProfileCache::Get();
    const ZorviaProfileCache::Answer cached = cache.Cached(userId);
    if (cached != ZorviaProfileCache::Answer::Unknown)
        return cached == ZorviaProfileCache::Answer::Known;
    if (!cache.CanLookUp())
        return defaultValue;
    // Unknown counts as valid, so a failed request or a wait that timed out does not refuse the
    // id.
    return cache.Lookup(userId) != ZorviaProfileCache::Answer::NotFound;
}
