/*
 * Finds the picture for an asset among the installed files, in a folder of earlier downloads or by
 * starting a download. RequestImage hands back a path, an event, both or neither; Service must be
 * called repeatedly, as it moves finished downloads into the folder and sets their events, after
 * which the caller asks again. One mutex guards the index, the pending requests and the retry
 * time, and methods ending in Locked expect it to be held. The index is read when first needed and
 * written by Shutdown, so new entries live in memory until then.
 */
#include "dbtasks/KOBAssetImageCache.h"

#include "dbtasks/KOBThumbnails.h"

#include "files/HolvarAssetAccessor.h"
#include "folders/KOBDatabaseFolders.h"
#include "packages/KOBDownloadServices.h"
#include "storage/HolvarAssetAccessorFolder.h"
#include "log/ZelLogChannel.h"
#include "time/CXClock.h"

#include <strings.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <system_error>

namespace {

constexpr const char* kIndexFile = "cache.chump";
constexpr const char* kDefaultHost = "www.qarv.com";
constexpr const char* kDefaultPlatform = "linux";

Zel::PString Name(const char* text)
{
    return TagContainer::MakeTagName(text);
}

// Monotonic time suits the retry delay, which must not shift when the system clock is set.
double ProgramSeconds()
{
    return double(CXClock::MonotonicNanos()) / 1e9;
}

// Expiry times are saved in the index and compared in later runs, so they need wall-clock time.
int64_t UnixSeconds()
{
    return CXClock::RealtimeNanos() / 1000000000;
}

void PercentEscape(const char* text, std::string& out)
{
    static const char kHex[] = "0123456789abcdef";
    for (const char* c = text ? text : ""; *c; ++c) {
        // Unsigned, so that a byte above 0x7F cannot give a negative index into kHex. "<kuid:1:2>"
        // becomes "%3ckuid%3a1%3a2%3e".
        const unsigned char byte = static_cast<unsigned char>(*c);
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
            byte == '-' || byte == '.' || byte == '_' || byte == '~') {
            out += char(byte);
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        }
    }
}

bool EndsWithImageType(const CXString& path)
{
    const std::string_view text = path.View();
    for (const char* ending : {"jpg", "bmp", "tga"}) {
        const size_t n = 3;
        // Only the last three characters count, in either case: "a.JPG" passes, "a.jpeg" does not.
        if (text.size() >= n && strncasecmp(text.data() + text.size() - n, ending, n) == 0)
            return true;
    }
    return false;
}

} // namespace

KOBAssetImageCache::KOBAssetImageCache(const CXString& folder)
    : m_folder(folder), m_index(TagContainer::MakeNew()), m_host(kDefaultHost), m_platform(kDefaultPlatform)
{
}

KOBAssetImageCache::~KOBAssetImageCache()
{
    CancelAll();
}

KOBAssetImageCache& KOBAssetImageCache::Global()
{
    // Made once on first use and not destroyed at exit, so pending downloads end through Shutdown
    // or CancelAll, not the destructor. m_finder is set without the lock because no other thread
    // can reach the object yet.
    static KOBAssetImageCache* cache = [] {
        auto* made = new KOBAssetImageCache();
        made->m_finder = &KOBFindLocalThumbnail;
        return made;
    }();
    return *cache;
}

void KOBAssetImageCache::SetThumbnailFinder(ThumbnailFinder finder)
{
    std::lock_guard<std::mutex> hold(m_mutex);
    m_finder = finder;
}

void KOBAssetImageCache::SetService(const CXString& host, const CXString& platform)
{
    std::lock_guard<std::mutex> hold(m_mutex);
    m_host = host;
    m_platform = platform;
}

uint64_t KOBAssetImageCache::PendingCount()
{
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_pending.size();
}

double KOBAssetImageCache::RetryAfter()
{
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_retryAfter;
}

// The key serves as index tag, file name and key of the pending map, so every value that selects a
// different picture has to be part of it.
CXString KOBAssetImageCache::ImageKey(const KUID& kuid, int32_t kind, int32_t index, int32_t size)
{
    return CXString::Format("%s-%d-%d-%d", kuid.ToSpacedText().Text(), kind, index, size);
}

CXString KOBAssetImageCache::ImageURL(const CXString& host, const KUID& kuid, int32_t kind, int32_t index,
                                      int32_t size, const CXString& platform)
{
    // Kinds 1 and 2 are both requested as image type 1 and the others as 0, so two kinds can share
    // a URL while their keys still differ.
    std::string asset;
    PercentEscape(kuid.ToString().TextOrEmpty(), asset);
    std::string client;
    PercentEscape(platform.Text(), client);
    return CXString::Format("https://%s/websites/Qarv/GameClient/images.php"
                            "?assetid=%s&imagetype=%d&imageindex=%d&size=%d&platform=%s",
                            host.Text(), asset.c_str(), (kind == 1 || kind == 2) ? 1 : 0, index, size,
                            client.c_str());
}

CXString KOBAssetImageCache::Folder() const
{
    return m_folder.IsEmpty() ? KOBGetThumbnailsFolder() : m_folder;
}

CXAutoReference<HolvarAssetAccessor> KOBAssetImageCache::FolderAccessor() const
{
    return CXAutoReference<HolvarAssetAccessor>::Adopt(new HolvarAssetAccessorFolder(Folder(), CXString()));
}

// Takes m_mutex itself, so it must not be called with the mutex held. The finder is copied under
// the lock but called after its release, so a slow search does not block other callers.
bool KOBAssetImageCache::FindLocalThumbnail(const KUID& kuid, int32_t kind, int32_t index, int32_t size,
                                            CXAutoReference<HolvarAssetAccessor>& accessor, CXString& path)
{
    ThumbnailFinder finder = nullptr;
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        finder = m_finder;
    }
    if (finder && finder(kuid, size, index, accessor, path) && !path.IsEmpty() &&
        (kind == 0 || kind == 2 || EndsWithImageType(path)))
        return true;
    // The finder may have filled these before its result was turned down.
    accessor = CXAutoReference<HolvarAssetAccessor>();
    path = CXString();
    return false;
}

void KOBAssetImageCache::LoadIndexLocked()
{
    if (m_loaded)
        return;
    TagContainer index = TagContainer::MakeNew();
    CXAutoReference<HolvarAssetAccessor> folder = FolderAccessor();
    // A missing or unreadable index leaves an empty one, and pictures already in the folder are
    // then downloaded again. m_loaded is set either way, so the file is not tried at each request.
    if (folder->FileExists(CXString(kIndexFile)) && index.LoadFromFile(folder.Get(), CXString(kIndexFile), "chump") &&
        !index.IsNull())
        m_index = index;
    else
        m_index = TagContainer::MakeNew();
    m_loaded = true;
}

std::shared_ptr<CXEvent> KOBAssetImageCache::RequestImage(const KUID& kuid, int32_t kind, int32_t index,
                                                          int32_t size,
                                                          CXAutoReference<HolvarAssetAccessor>& accessor,
                                                          CXString& path)
{
    accessor = CXAutoReference<HolvarAssetAccessor>();
    path = CXString();
    if (kuid.IsNull())
        return nullptr;
    if ((kind == 0 || kind == 3) && FindLocalThumbnail(kuid, kind, index, size, accessor, path))
        return nullptr;

    std::unique_lock<std::mutex> hold(m_mutex);
    LoadIndexLocked();
    const CXString keyText = ImageKey(kuid, kind, index, size);
    const std::string key(keyText.View());
    const TagContainer entry = m_index.GetSoup(Name(keyText.Text()));
    const Zel::PString file = entry.GetString(Name("filename"));
    if (file.Length() > 0) {
        CXAutoReference<HolvarAssetAccessor> folder = FolderAccessor();
        // The indexed file may have been deleted since, so the entry counts only while the file
        // exists.
        if (folder->FileExists(CXString(file.Text()))) {
            accessor = folder;
            path = CXString(file.Text());
        }
    }
    // An expired file stays in accessor and path while a new copy is requested, so the caller
    // still has a picture if no download starts. An entry without an expiry time reads as 0 and is
    // thus expired.
    if (!path.IsEmpty() && UnixSeconds() < int64_t(entry.GetInt(Name("expiry-time"), 0)))
        return nullptr;

    std::shared_ptr<CXEvent> done = StartDownloadLocked(kuid, kind, index, size, key);
    // FindLocalThumbnail locks m_mutex, so calling it with the lock held would deadlock. For kind
    // 2 the installed picture is the last resort, after cache and download.
    hold.unlock();
    if (!done && path.IsEmpty() && kind == 2)
        FindLocalThumbnail(kuid, kind, index, size, accessor, path);
    return done;
}

std::shared_ptr<CXEvent> KOBAssetImageCache::StartDownloadLocked(const KUID& kuid, int32_t kind, int32_t index,
                                                                 int32_t size, const std::string& key)
{
    // A retry time less than kRetryRefuseSeconds ahead is tolerated. The test comes before the
    // pending lookup, so beyond that limit even a picture already being fetched gives null.
    if (m_retryAfter > ProgramSeconds() + kRetryRefuseSeconds)
        return nullptr;
    const auto found = m_pendingByKey.find(key);
    // Callers that ask for the same picture share one download and one event.
    if (found != m_pendingByKey.end())
        return found->second->done;
    if (m_pending.size() >= size_t(kMaxPending))
        return nullptr;
    const CXString url = ImageURL(m_host, kuid, kind, index, size, m_platform);
    std::shared_ptr<KOBDownloadTask> download = KOBDownloadServices::Get().RequestDownload(url, 0, 0);
    if (!download)
        return nullptr;
    auto request = std::make_unique<Request>();
    request->kuid = kuid;
    request->kind = kind;
    request->index = index;
    request->size = size;
    request->key = key;
    request->download = std::move(download);
    request->done = std::make_shared<CXEvent>();
    request->done->Create();
    std::shared_ptr<CXEvent> done = request->done;
    // The map's plain pointer stays valid after the move below, which passes on ownership but
    // leaves the request at its address.
    m_pendingByKey[key] = request.get();
    m_pending.push_back(std::move(request));
    return done;
}

bool KOBAssetImageCache::StoreImageLocked(const Request& request, const CXString& downloaded)
{
    namespace fs = std::filesystem;
    const CXString name = CXString::Format("%s.%s", request.key.c_str(), "jpg");
    const fs::path folder(Folder().Text());
    const fs::path target = folder / name.Text();
    const fs::path staging = folder / (std::string(name.View()) + ".part");
    std::error_code error;
    fs::create_directories(folder, error);
    // Copied beside the target and renamed over it: a reader never sees half a picture.
    if (!fs::copy_file(fs::path(downloaded.Text()), staging, fs::copy_options::overwrite_existing, error) || error) {
        fs::remove(staging, error);
        return false;
    }
    fs::rename(staging, target, error);
    if (error) {
        fs::remove(staging, error);
        return false;
    }
    TagContainer entry = m_index.GetOrAddSoup(Name(request.key.c_str()));
    entry.SetString(Name("filename"), name.ToPString());
    // The index stores 32-bit integers, so the sum is capped at INT32_MAX instead of wrapping to a
    // time in the past.
    entry.SetInt(Name("expiry-time"), int32_t(std::min<int64_t>(UnixSeconds() + kExpirySeconds, INT32_MAX)));
    return true;
}

void KOBAssetImageCache::BackOffLocked()
{
    const double now = ProgramSeconds();
    // Failures add up from the later of now and the current retry time: with no delay left, two at
    // once give now plus two steps, but at most now + kRetryMostSeconds. A success does not
    // shorten the delay.
    m_retryAfter = std::min(std::max(now, m_retryAfter) + kRetryStepSeconds, now + kRetryMostSeconds);
}

void KOBAssetImageCache::Service()
{
    // Does not wait for the mutex: when another thread holds it, finished downloads are left for
    // the next call.
    std::unique_lock<std::mutex> hold(m_mutex, std::try_to_lock);
    if (!hold.owns_lock())
        return;
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        Request& request = **it;
        if (!request.download->IsDone()) {
            ++it;
            continue;
        }
        CXString file;
        const bool fetched = request.download->GetError() == KOBDownloadTask::kNoError &&
                             request.download->GetResult(file) && !file.IsEmpty();
        if (!fetched || !StoreImageLocked(request, file))
            BackOffLocked();
        // Set after a failure too, so that a waiter is not left hanging; it learns the outcome by
        // asking again.
        request.done->Set();
        KOBDownloadServices::Get().ReleaseDownload(request.download, true);
        // The map entry must go before the request it points to, which the next line destroys
        // along with the key.
        m_pendingByKey.erase(request.key);
        it = m_pending.erase(it);
    }
}

void KOBAssetImageCache::CancelAll()
{
    std::lock_guard<std::mutex> hold(m_mutex);
    for (const std::unique_ptr<Request>& request : m_pending) {
        KOBDownloadServices::Get().ReleaseDownload(request->download, true);
        // Waiters are woken without a picture; the event outlives the request because they share
        // its ownership.
        request->done->Set();
    }
    m_pendingByKey.clear();
    m_pending.clear();
}

void KOBAssetImageCache::Shutdown()
{
    // CancelAll locks m_mutex itself, so it has to return before the lock is taken here.
    CancelAll();
    std::lock_guard<std::mutex> hold(m_mutex);
    // An index that was not loaded is empty in memory, and saving it would wipe the entries on
    // disk.
    if (m_loaded) {
        CXAutoReference<HolvarAssetAccessor> folder = FolderAccessor();
        if (!m_index.SaveToFile(folder.Get(), CXString(kIndexFile), "chump"))
            Zel::LogWarning("KOBAssetImageCache::Shutdown> could not write '%s'", kIndexFile);
    }
    // A request after this point reads the index from disk again.
    m_loaded = false;
    m_index = TagContainer::MakeNew();
}
