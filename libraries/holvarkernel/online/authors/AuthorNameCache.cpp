/*
 * Maps user ids to author names and back, answering at once from memory and filling gaps through
 * the download manager. A miss in GetName or GetUserIdForName queues the key; repeated Update
 * calls send one queued request at a time and feed the reply to ApplyReply, which adds entries or
 * remembers keys as rejected. UserIdExists is the exception, making its own request and waiting
 * for it. Entries sit in one list with three indexes pointing into it, all guarded by m_lock, and
 * once the queues are empty Update reports changes through the modified hook. Load and Save move
 * the entries to and from a stream.
 */
#include "authors/AuthorNameCache.h"

#include "containers/TagContainer.h"
#include "download/DownloadManager.h"
#include "io/ZelURL.h"
#include "streams/CXStream.h"
#include "streams/CXStreamFile.h"
#include "system/VoskLog.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

// A missing tag reads as an empty text.
std::string TextOf(const Zel::PString& text) { return text.Text() ? std::string(text.Text()) : std::string(); }

// Built-in content's authors, all shown as the publisher.
constexpr int32_t kBuiltInAuthors[] = {30501, 401543, 44179, 311512, 407571, 523,
                                       414773, 447264, 467400, 565830, 578396};
// A stored section with more records than this is corrupt.
constexpr uint32_t kMaxRecords = 10000000;
constexpr uint32_t kMaxNameBytes = 4096;

// Reads the "#123" form that GetName gives for unknown authors. A lone "#" or "#-", or any other
// character after the sign, is refused, and value is then left alone.
bool ParseHashNumber(const std::string& name, int32_t& value)
{
    if (name.size() < 2 || name[0] != '#')
        return false;
    size_t at = 1;
    const bool negative = name[at] == '-';
    if (negative)
        ++at;
    if (at >= name.size())
        return false;
    int64_t v = 0;
    for (; at < name.size(); ++at) {
        if (name[at] < '0' || name[at] > '9')
            return false;
        v = v * 10 + (name[at] - '0');
        // One more than INT32_MAX is let through here because the sign is applied later:
        // "#-2147483648" is valid, while "#2147483648" fails the range test below. Stopping this
        // early also keeps v from overflowing on long digit strings.
        if (v > int64_t(INT32_MAX) + 1)
            return false;
    }
    v = negative ? -v : v;
    if (v < INT32_MIN || v > INT32_MAX)
        return false;
    value = int32_t(v);
    return true;
}

} // namespace

AuthorNameCache& AuthorNameCache::Get()
{
    static AuthorNameCache cache;
    return cache;
}

void AuthorNameCache::SetDownloadManager(DownloadManager* manager)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_manager = manager;
}

void AuthorNameCache::SetProfileHost(const CXURL& host)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_host = host;
}

void AuthorNameCache::SetModifiedHook(std::function<void()> hook)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_modified = std::move(hook);
}

// Changes ASCII letters only and leaves other bytes, such as those of UTF-8 sequences, as they
// are. Names are stored, queued and looked up in this form, so lookups ignore ASCII case.
std::string AuthorNameCache::Lower(const std::string& text)
{
    std::string lower = text;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return lower;
}

// Ids with a set name need neither the lock nor a request. The test for -2 must stay ahead of the
// one for negative ids, which would otherwise give it the publisher's name. When false is
// returned, name is untouched.
bool AuthorNameCache::FixedName(int32_t userId, std::string& name)
{
    if (userId == 0) {
        name = "-";
        return true;
    }
    if (userId == -2) {
        name = "unknown";
        return true;
    }
    bool builtIn = userId < 0;
    for (int32_t id : kBuiltInAuthors)
        builtIn = builtIn || id == userId;
    if (builtIn)
        name = "Belko";
    return builtIn;
}

// True means a real name was found. Otherwise name is a placeholder such as "#123", which
// GetUserIdForName can turn back into 123, and the id is queued unless it was rejected, is already
// waiting or the queue is full. An id turned away by a full queue gets another chance at the next
// call.
bool AuthorNameCache::GetName(int32_t userId, int32_t& profileId, std::string& name)
{
    profileId = 0;
    if (FixedName(userId, name))
        return true;
    std::lock_guard<std::mutex> hold(m_lock);
    auto found = m_byUserId.find(userId);
    if (found != m_byUserId.end()) {
        profileId = found->second->profileId;
        name = found->second->name;
        return true;
    }
    name = "#" + std::to_string(userId);
    if (m_rejectedIds.count(userId) == 0 && m_pendingIds.size() < kMaxPendingIds) {
        bool pending = false;
        for (int32_t id : m_pendingIds)
            pending = pending || id == userId;
        if (!pending)
            m_pendingIds.push_back(userId);
    }
    return false;
}

int32_t AuthorNameCache::GetUserIdForName(const std::string& given)
{
    int32_t number = 0;
    // 0 is this method's answer for an unknown name, so "#0" is not taken as a number and goes on
    // as an ordinary name.
    if (ParseHashNumber(given, number) && number != 0)
        return number;
    const std::string name = Lower(given);
    std::lock_guard<std::mutex> hold(m_lock);
    auto found = m_byName.find(name);
    if (found != m_byName.end())
        return found->second->userId;
    if (!name.empty() && m_rejectedNames.count(name) == 0) {
        bool pending = false;
        for (const std::string& queued : m_pendingNames)
            pending = pending || queued == name;
        if (!pending) {
            // Unlike the id queue, a full name queue drops its oldest entry to make room for the
            // newest.
            if (m_pendingNames.size() > kMaxPendingNames - 1)
                m_pendingNames.pop_front();
            m_pendingNames.push_back(name);
        }
    }
    return 0;
}

// Blocks the calling thread while its request runs, unless memory already has the answer.
// defaultValue is returned when there is no manager, no task could be made, or the wait ran out.
bool AuthorNameCache::UserIdExists(int32_t userId, bool defaultValue)
{
    std::unique_lock<std::mutex> hold(m_lock);
    if (m_byUserId.count(userId))
        return true;
    if (m_rejectedIds.count(userId))
        return false;
    // Our own request, apart from the queue's single one.
    DownloadManager* manager = m_manager;
    const CXURL url = URLForId(userId);
    // Released for the request and the wait, so other threads can use the cache and Update can go
    // on meanwhile.
    hold.unlock();
    if (!manager)
        return defaultValue;
    DownloadTask* task = manager->RequestDownload(url, DownloadTask::kBypassCache, -1);
    if (!task)
        return defaultValue;
    // The download has its own time-outs; this bound keeps a caller from
    // waiting for ever on a wedged one.
    for (int waited = 0; !task->IsDone() && waited < 120000; waited += 200)
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    hold.lock();
    if (!task->IsDone()) {
        manager->ReleaseDownload(task, false);
        return defaultValue;
    }
    // Expects the lock to be held, and hands the task back to the manager, so task must not be
    // used after this.
    ProcessReply(task);
    const bool rejected = m_rejectedIds.count(userId) != 0;
    hold.unlock();
    return !rejected;
}

// The conditions mirror those under which AddEntry fills the indexes. The index entries go first,
// since they hold iterators to the list element erased last. The caller holds m_lock.
void AuthorNameCache::RemoveEntry(EntryList::iterator at)
{
    if (at->userId >= 0)
        m_byUserId.erase(at->userId);
    if (at->profileId != 0)
        m_byProfileId.erase(at->profileId);
    if (!at->name.empty())
        m_byName.erase(at->name);
    m_entries.erase(at);
}

bool AuthorNameCache::AddEntry(int32_t profileId, const std::string& given, int32_t userId)
{
    const std::string name = Lower(given);
    // An entry must link at least two of user id, profile id and name, or it could answer no
    // question. User id 7 with name "bob" counts 2 and is kept; "bob" with user id -1 and profile
    // id 0 counts 1 and is refused.
    const int held = (userId >= 0 ? 1 : 0) + (profileId != 0 ? 1 : 0) + (!name.empty() ? 1 : 0);
    if (held < 2)
        return false;
    std::lock_guard<std::mutex> hold(m_lock);
    // Removes every entry that shares any key with the new one, so a key leads to one entry at
    // most. With {bob, 0, 7} and {ann, 3, 9} stored, adding {bob, 3, 7} removes both, as the first
    // shares name and user id and the second the profile id.
    for (auto at = m_entries.begin(); at != m_entries.end();) {
        const bool same = (userId >= 0 && at->userId == userId) || (profileId != 0 && at->profileId == profileId) ||
                          (!name.empty() && at->name == name);
        if (same) {
            // Taken before the removal, which makes at invalid.
            auto next = std::next(at);
            RemoveEntry(at);
            at = next;
        } else {
            ++at;
        }
    }
    m_entries.push_back(Entry{name, profileId, userId});
    const auto added = std::prev(m_entries.end());
    if (userId >= 0)
        m_byUserId[userId] = added;
    if (profileId != 0)
        m_byProfileId[profileId] = added;
    if (!name.empty()) {
        m_byName[name] = added;
        // A key that is now known needs no request, and an earlier rejection no longer holds; the
        // same is done for the user id below.
        for (auto at = m_pendingNames.begin(); at != m_pendingNames.end();)
            at = *at == name ? m_pendingNames.erase(at) : std::next(at);
        m_rejectedNames.erase(name);
    }
    if (userId >= 0) {
        for (auto at = m_pendingIds.begin(); at != m_pendingIds.end();)
            at = *at == userId ? m_pendingIds.erase(at) : std::next(at);
        m_rejectedIds.erase(userId);
    }
    m_changed = true;
    return true;
}

CXURL AuthorNameCache::RequestURLForName(const std::string& name)
{
    std::lock_guard<std::mutex> hold(m_lock);
    return URLForName(name);
}

CXURL AuthorNameCache::RequestURLForId(int32_t userId)
{
    std::lock_guard<std::mutex> hold(m_lock);
    return URLForId(userId);
}

// Expects m_lock to be held, as it copies m_host; RequestURLForName is the variant that takes the
// lock. URLForId and RequestURLForId are split the same way.
CXURL AuthorNameCache::URLForName(const std::string& name) const
{
    CXURL url = m_host;
    url.SetPath(kProfilePath);
    // Escaped, so a name cannot add fields to the query.
    const std::string query =
        std::string("?SearchCriteria=") + Zel::URLEscape(Lower(name).c_str()).Text() + "&SearchType=3";
    std::snprintf(url.query, sizeof url.query, "%s", query.c_str());
    return url;
}

CXURL AuthorNameCache::URLForId(int32_t userId) const
{
    CXURL url = m_host;
    url.SetPath(kProfilePath);
    std::snprintf(url.query, sizeof url.query, "?SearchCriteria=%d&SearchType=1", int(userId));
    return url;
}

bool AuthorNameCache::StartRequest(const CXURL& url)
{
    if (!m_manager)
        return false;
    m_request = m_manager->RequestDownload(url, DownloadTask::kBypassCache, -1);
    return m_request != nullptr;
}

// Expects m_lock to be held and takes over the task. The file is read before the release, and a
// failed download leaves reply empty, which ApplyReply ignores.
void AuthorNameCache::ProcessReply(DownloadTask* task)
{
    if (!task)
        return;
    std::string path;
    TagContainer reply;
    if (task->GetResult(path)) {
        CXStreamFile file;
        if (file.Open(path.c_str(), CXStreamFile::kModeRead))
            reply.LoadFromStream(file, false);
    }
    if (m_manager)
        m_manager->ReleaseDownload(task, false);
    ApplyReply(reply);
}

void AuthorNameCache::TakeReply(const TagContainer& reply)
{
    std::lock_guard<std::mutex> hold(m_lock);
    ApplyReply(reply);
}

// Must be entered with m_lock held and returns with it held, but opens it around each AddEntry.
// Callers cannot assume that the cache stayed the same across the call.
void AuthorNameCache::ApplyReply(const TagContainer& reply)
{
    if (!reply.IsAssigned() || reply.HasTag(Zel::PString("error")))
        return;
    struct Answer
    {
        std::string result, name;
        int32_t profileId, userId;
    };
    // All answers are copied out first, so the loop that opens the lock works on local data only.
    std::vector<Answer> answers;
    for (uint64_t i = 0, n = reply.GetTagCount(); i < n; ++i) {
        const TagContainer child = reply.GetSoupAt(i);
        if (!child.IsAssigned() || child.IsNull())
            continue;
        answers.push_back(Answer{TextOf(child.GetString(Zel::PString("result"))),
                                 TextOf(child.GetString(Zel::PString("username"))),
                                 child.GetInt(Zel::PString("profileid"), 0), child.GetInt(Zel::PString("userid"), -1)});
    }
    for (const Answer& answer : answers) {
        // An empty result marks a found author. "NOT FOUND" stores the keys as rejected, so they
        // are not queued again; any other result is passed over.
        if (answer.result.empty()) {
            // AddEntry takes the lock itself.
            m_lock.unlock();
            AddEntry(answer.profileId, answer.name, answer.userId);
            m_lock.lock();
        } else if (answer.result == "NOT FOUND") {
            // -1 is the default for a missing user id and 0 has a fixed name, so neither is
            // recorded as rejected.
            if (answer.userId != 0 && answer.userId != -1)
                m_rejectedIds.insert(answer.userId);
            if (!answer.name.empty())
                m_rejectedNames.insert(Lower(answer.name));
        }
    }
}

// Does one step per call: send a request, collect a reply, or report a change. Names go before
// ids.
void AuthorNameCache::Update()
{
    // Gives up at once if another thread has the lock, so the caller is not held up; the work is
    // left for a later call.
    std::unique_lock<std::mutex> hold(m_lock, std::try_to_lock);
    if (!hold.owns_lock())
        return;
    if (!m_request) {
        if (!m_pendingNames.empty()) {
            const std::string name = m_pendingNames.front();
            // Taken off the queue before the request, so a failed one is not repeated by itself;
            // the next lookup of that name queues it again.
            m_pendingNames.pop_front();
            StartRequest(URLForName(name));
        } else if (!m_pendingIds.empty()) {
            const int32_t id = m_pendingIds.front();
            m_pendingIds.pop_front();
            StartRequest(URLForId(id));
        } else if (m_changed) {
            // Cleared before the hook runs, so a change made during the hook is reported by a
            // later Update. The hook is copied and called without the lock, which lets it call
            // Save or other methods that lock.
            m_changed = false;
            const std::function<void()> modified = m_modified;
            hold.unlock();
            if (modified)
                modified();
        }
        return;
    }
    if (m_request->IsDone()) {
        DownloadTask* task = m_request;
        // Reset before ProcessReply, which releases the task and lets the lock go for a while.
        // Otherwise a Clear in that gap would release the same task a second time.
        m_request = nullptr;
        ProcessReply(task);
    }
}

// Expects m_lock to be held. The indexes have to be emptied together with the list they point
// into, and a running request is dropped so its reply cannot bring old data back.
void AuthorNameCache::ClearLocked()
{
    m_entries.clear();
    m_byUserId.clear();
    m_byProfileId.clear();
    m_byName.clear();
    m_pendingIds.clear();
    m_pendingNames.clear();
    m_rejectedIds.clear();
    m_rejectedNames.clear();
    if (m_request && m_manager)
        m_manager->ReleaseDownload(m_request, false);
    m_request = nullptr;
}

void AuthorNameCache::Clear()
{
    std::lock_guard<std::mutex> hold(m_lock);
    ClearLocked();
}

// Replaces the whole content, and one bad record discards everything read so far. The lock is not
// held while reading, because AddEntry and Clear take it themselves.
bool AuthorNameCache::Load(CXStream& stream)
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        ClearLocked();
    }
    uint32_t format = 1, count = 0;
    if (stream.ReadBytes(&format, 4) != 4 || format != 0) {
        VoskLog::LogToCurrent(2, "AuthorNameCache::Load> unknown section format");
        return false;
    }
    if (stream.ReadBytes(&count, 4) != 4 || count > kMaxRecords) {
        VoskLog::LogToCurrent(2, "AuthorNameCache::Load> bad record count");
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t length = 0;
        // The stored length counts the closing zero byte, so 2 is the shortest usable name. "bob"
        // has length 4 and its record takes 4 + 4 + 4 + 4 = 16 bytes. The upper limit is tested
        // before the buffer is sized.
        bool ok = stream.ReadBytes(&length, 4) == 4 && length >= 2 && length <= kMaxNameBytes + 1;
        std::string name;
        if (ok) {
            name.resize(length);
            ok = stream.ReadBytes(name.data(), length) == length && name.back() == '\0';
            name.pop_back();
        }
        int32_t profileId = 0, userId = -1;
        ok = ok && stream.ReadBytes(&profileId, 4) == 4 && stream.ReadBytes(&userId, 4) == 4;
        if (!ok || name.empty() || name.find('\0') != std::string::npos || userId == -1 ||
            !AddEntry(profileId, name, userId)) {
            VoskLog::LogToCurrent(2, "AuthorNameCache::Load> corrupt record, the cache starts empty");
            Clear();
            return false;
        }
    }
    std::lock_guard<std::mutex> hold(m_lock);
    // AddEntry marked the cache as changed for each record, but what was just loaded needs no
    // saving.
    m_changed = false;
    return true;
}

void AuthorNameCache::Save(CXStream& stream)
{
    std::lock_guard<std::mutex> hold(m_lock);
    // An entry without a name or a user id, or with a name longer than a
    // record holds, stays in memory only: written, it would make the next
    // load refuse the whole section.
    auto fits = [](const Entry& entry) {
        return !entry.name.empty() && entry.name.size() <= kMaxNameBytes && entry.userId != -1 &&
               entry.name.find('\0') == std::string::npos;
    };
    const uint32_t format = 0;
    // The count is written ahead of the records, so it must come from the same test that skips
    // entries in the loop; the lock held throughout keeps the two in step.
    const uint32_t count = uint32_t(std::count_if(m_entries.begin(), m_entries.end(), fits));
    stream.Write(&format, 4);
    stream.Write(&count, 4);
    for (const Entry& entry : m_entries) {
        if (!fits(entry))
            continue;
        stream.WriteString(entry.name.c_str(), entry.name.size());
        stream.Write(&entry.profileId, 4);
        stream.Write(&entry.userId, 4);
    }
}

size_t AuthorNameCache::EntryCount()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_entries.size();
}

size_t AuthorNameCache::PendingIdCount()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_pendingIds.size();
}

size_t AuthorNameCache::PendingNameCount()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_pendingNames.size();
}

bool AuthorNameCache::IsChanged()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_changed;
}
