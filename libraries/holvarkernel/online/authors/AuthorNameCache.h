#pragma once

#include "net/CXURL.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <set>
#include <string>

class CXStream;
class TagContainer;
class DownloadManager;
class DownloadTask;

// User ids of KUIDs to author names and back. Lookups never block (except
// UserIdExists): what has no entry is queued (at most 32 ids, 33 names) and
// fetched one request at a time from the account service's profile page by
// Update, and the entries are kept in a section of the asset database file.
// Names are lower-cased.
//
// One mutex guards everything; Update only tries it, so the housekeeping
// thread never waits behind a lookup.
class AuthorNameCache
{
public:
    static constexpr size_t kMaxPendingIds = 32;
    static constexpr size_t kMaxPendingNames = 33;
    static constexpr const char* kProfilePath = "/games/gamefiles/holvar/scripts/profile_details.php";

    static AuthorNameCache& Get();

    // Wiring: the manager requests go through, the profile page's host
    // (scheme, host, port), and what marks the database file changed.
    void SetDownloadManager(DownloadManager* manager);
    void SetProfileHost(const CXURL& host);
    void SetModifiedHook(std::function<void()> hook);

    // True with a known or fixed name; otherwise "#<id>" and false, and the
    // id is queued.
    bool GetName(int32_t userId, int32_t& profileId, std::string& name);
    // "#<n>" gives n; a known name its user id; otherwise 0, and the name is
    // queued.
    int32_t GetUserIdForName(const std::string& name);
    // Blocks until the service answered for an unknown id (polling every
    // 200 ms, bounded); the default when no request can be made.
    bool UserIdExists(int32_t userId, bool defaultValue);
    // Refused unless two of: user id >= 0, profile id != 0, name not empty.
    bool AddEntry(int32_t profileId, const std::string& name, int32_t userId);
    void Update();
    // The profile page's reply, as Update takes it: its soups' answers become
    // entries, "NOT FOUND" ones rejected ids and names; "error" changes nothing.
    void TakeReply(const TagContainer& reply);
    void Clear();
    // The file section: u32 format 0, u32 count, count records {string name,
    // i32 profile id, i32 user id}.
    bool Load(CXStream& stream);
    void Save(CXStream& stream);

    // For tests and the section writer.
    size_t EntryCount();
    size_t PendingIdCount();
    size_t PendingNameCount();
    bool IsChanged();
    // The URL a request by name or by id goes to.
    CXURL RequestURLForName(const std::string& name);
    CXURL RequestURLForId(int32_t userId);

private:
    struct Entry
    {
        std::string name;
        int32_t profileId = 0;
        int32_t userId = -1;
    };
    using EntryList = std::list<Entry>;

    AuthorNameCache() = default;
    static bool FixedName(int32_t userId, std::string& name);
    static std::string Lower(const std::string& text);
    void RemoveEntry(EntryList::iterator at);
    void ClearLocked();
    // Under the lock; false when the manager refused.
    bool StartRequest(const CXURL& url);
    // Under the lock, which it leaves for a while; releases the task.
    void ProcessReply(DownloadTask* task);
    // Under the lock, which it leaves for a while.
    void ApplyReply(const TagContainer& reply);
    CXURL URLForName(const std::string& name) const;
    CXURL URLForId(int32_t userId) const;

    std::mutex m_lock;
    EntryList m_entries;
    std::map<int32_t, EntryList::iterator> m_byUserId;
    std::map<int32_t, EntryList::iterator> m_byProfileId;
    std::map<std::string, EntryList::iterator> m_byName;
    std::deque<int32_t> m_pendingIds;
    std::deque<std::string> m_pendingNames;
    std::set<int32_t> m_rejectedIds;
    std::set<std::string> m_rejectedNames;
    DownloadTask* m_request = nullptr;
    bool m_changed = false;
    DownloadManager* m_manager = nullptr;
    CXURL m_host;
    std::function<void()> m_modified;
};
