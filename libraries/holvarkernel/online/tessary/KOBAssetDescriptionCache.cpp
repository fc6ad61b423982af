/*
 * Fetches asset descriptions from the service's search page one at a time and hands each non-empty
 * one to KOBSetAssetServiceDescription. Request starts a fetch when none is running and otherwise
 * queues the KUID; Poll has to be called repeatedly, since it alone reads a finished page and
 * starts the next in the queue. One mutex guards the shared state, and the methods ending in
 * Locked expect the caller to hold it already. A KUID in m_done is refused by Request until Clear
 * empties that set.
 */
#include "tessary/KOBAssetDescriptionCache.h"

#include "containers/TagContainer.h"
#include "dbtasks/KOBDatabaseStatus.h"
#include "download/DownloadManager.h"
#include "streams/CXStreamFile.h"
#include "tessary/KOBTessary.h"

#include <algorithm>
#include <cstdio>
#include <string>

KOBAssetDescriptionCache& KOBAssetDescriptionCache::Get()
{
    static KOBAssetDescriptionCache cache;
    return cache;
}

KOBAssetDescriptionCache::KOBAssetDescriptionCache()
{
    m_host.Parse(KOBTessary::kDefaultServiceHost);
    m_current = KUID::Null();
}

void KOBAssetDescriptionCache::SetDownloadManager(DownloadManager* manager)
{
    std::lock_guard<std::mutex> hold(m_lock);
    // The running fetch goes back to the manager that made it, so this must come before m_manager
    // is replaced.
    if (m_manager && m_fetch)
        m_manager->ReleaseDownload(m_fetch, true);
    m_fetch = nullptr;
    m_current = KUID::Null();
    m_manager = manager;
}

void KOBAssetDescriptionCache::SetServiceHost(const CXURL& host)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_host = host;
}

CXURL KOBAssetDescriptionCache::URLLocked(const KUID& kuid) const
{
    CXURL url = m_host;
    url.SetPath(kDescriptionPath);
    // A KUID's text is letters, digits and ':' only.
    std::snprintf(url.query, sizeof url.query, "?SearchCriteria=%s", kuid.ToSeparatedText(':').Text());
    return url;
}

CXURL KOBAssetDescriptionCache::DescriptionURL(const KUID& kuid)
{
    std::lock_guard<std::mutex> hold(m_lock);
    return URLLocked(kuid);
}

// On return either m_fetch is set and m_current names its KUID, or both are null.
void KOBAssetDescriptionCache::StartLocked(const KUID& kuid)
{
    m_current = kuid;
    m_fetch = m_manager ? m_manager->RequestDownload(URLLocked(kuid), 0, -1) : nullptr;
    if (!m_fetch) {
        // Refused: counted as fetched, so it is not asked for again.
        m_done.insert(kuid);
        m_current = KUID::Null();
    }
}

bool KOBAssetDescriptionCache::Request(const KUID& kuid)
{
    std::lock_guard<std::mutex> hold(m_lock);
    // False means that no fetch is pending for this KUID, either because it cannot be asked for or
    // because its one attempt is over.
    if (!m_manager || kuid.IsNull() || kuid.userId < 0 || m_done.count(kuid))
        return false;
    if (kuid == m_current)
        return true;
    if (!m_fetch) {
        StartLocked(kuid);
        return m_fetch != nullptr;
    }
    if (std::find(m_queue.begin(), m_queue.end(), kuid) == m_queue.end())
        m_queue.push_back(kuid);
    return true;
}

void KOBAssetDescriptionCache::Poll()
{
    std::lock_guard<std::mutex> hold(m_lock);
    // A non-null m_fetch implies a non-null m_manager, so the release below needs no check.
    if (!m_fetch || !m_fetch->IsDone())
        return;
    std::string path;
    if (m_fetch->GetResult(path)) {
        CXStreamFile file;
        TagContainer page;
        if (file.Open(path.c_str(), CXStreamFile::kModeRead) && page.LoadFromStream(file, false) && page.IsAssigned() &&
            !page.IsNull()) {
            const TagContainer first = page.GetSoup(Zel::PString("0"));
            if (first.IsAssigned() && !first.IsNull()) {
                const Zel::PString text = first.GetString(Zel::PString("description"));
                if (text.Text() && text.Text()[0])
                    KOBSetAssetServiceDescription(m_current, CXString(text.Text()));
            }
        }
    }
    // Marked done even when the page could not be read or held no description, so a failure is not
    // retried.
    m_done.insert(m_current);
    m_manager->ReleaseDownload(m_fetch, true);
    m_fetch = nullptr;
    m_current = KUID::Null();
    // A refused start leaves m_fetch null and the loop moves on: with A and B queued and A
    // refused, A is marked done and B is started in the same call.
    while (!m_queue.empty() && !m_fetch) {
        const KUID next = m_queue.front();
        m_queue.pop_front();
        if (!m_done.count(next))
            StartLocked(next);
    }
}

void KOBAssetDescriptionCache::Clear()
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_manager && m_fetch)
        m_manager->ReleaseDownload(m_fetch, true);
    m_fetch = nullptr;
    m_current = KUID::Null();
    m_done.clear();
}

KUID KOBAssetDescriptionCache::Current()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_current;
}

size_t KOBAssetDescriptionCache::QueuedCount()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_queue.size();
}
