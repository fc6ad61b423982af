#pragma once

#include "containers/TagContainer.h"
#include "kuid/KUID.h"
#include "memory/CXAutoReference.h"
#include "sync/CXEvent.h"
#include "text/CXString.h"

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>

class HolvarAssetAccessor;
class KOBDownloadTask;

// Pictures of assets fetched from the maker's image web service and kept as
// JPEG files in the thumbnails folder, with an index soup ("cache.chump")
// of file names and expiry times so that each is fetched again only after
// six hours. Callers ask by KUID, kind, index and size and get a file at
// once, or an event set when the download has ended (then they ask again).
//
// Kinds: 0 and 3 prefer the asset's local thumbnail (3 only when it is a
// JPEG, BMP or TGA file); 1 and 2 ask the service for the second image
// type; 2 falls back to the local thumbnail when nothing could be fetched.
//
// Failures are silent: each failed fetch holds further downloads back 30 s
// more (never more than 120 s ahead), and none starts while the back-off
// lies more than 60 s ahead of the clock. At most 33 downloads run.
//
// Threads: RequestImage from any thread; Service, which sets the events, on
// the main thread. One mutex guards everything and Service skips its pass
// rather than wait for it. Times come from the kernel clock.
class KOBAssetImageCache
{
public:
    static constexpr int32_t kMaxPending = 33;
    static constexpr int64_t kExpirySeconds = 21600;
    static constexpr double kRetryStepSeconds = 30.0;
    static constexpr double kRetryMostSeconds = 120.0;
    static constexpr double kRetryRefuseSeconds = 60.0;

    // The asset's local thumbnail at a size and index: its accessor and path;
    // false when none. The process's cache asks KOBFindLocalThumbnail; one
    // made by hand has none until one is set.
    using ThumbnailFinder = bool (*)(const KUID& kuid, int32_t size, int32_t index,
                                     CXAutoReference<HolvarAssetAccessor>& accessor, CXString& path);

    // An empty folder means the database's thumbnails folder.
    explicit KOBAssetImageCache(const CXString& folder = CXString());
    ~KOBAssetImageCache();
    KOBAssetImageCache(const KOBAssetImageCache&) = delete;
    KOBAssetImageCache& operator=(const KOBAssetImageCache&) = delete;

    static KOBAssetImageCache& Global();

    // Null for the outputs' file (or nothing to show) now; otherwise the
    // event of the running download. Both outputs are cleared first.
    std::shared_ptr<CXEvent> RequestImage(const KUID& kuid, int32_t kind, int32_t index, int32_t size,
                                          CXAutoReference<HolvarAssetAccessor>& accessor, CXString& path);
    // Finished downloads become files of the folder and set their events.
    void Service();
    // Releases every download (cached files kept), sets every event, forgets them.
    void CancelAll();
    // CancelAll, then writes the index soup when it was read, and forgets it.
    void Shutdown();

    void SetThumbnailFinder(ThumbnailFinder finder);
    // The image service's host and the client identity sent as platform.
    void SetService(const CXString& host, const CXString& platform);

    uint64_t PendingCount();
    // Seconds of the program clock before which no download starts (0 at first).
    double RetryAfter();

    // "kuid 1 2-0-0-256": the spaced KUID, then kind, index and size.
    static CXString ImageKey(const KUID& kuid, int32_t kind, int32_t index, int32_t size);
    // "https://<host>/websites/Qarv/GameClient/images.php?assetid=..."; the
    // KUID text and platform percent-escaped (the host is our own setting).
    static CXString ImageURL(const CXString& host, const KUID& kuid, int32_t kind, int32_t index, int32_t size,
                             const CXString& platform);

private:
    struct Request
    {
        KUID kuid;
        int32_t kind = 0;
        int32_t index = 0;
        int32_t size = 0;
        std::string key;
        std::shared_ptr<KOBDownloadTask> download;
        std::shared_ptr<CXEvent> done;
    };

    CXString Folder() const;
    CXAutoReference<HolvarAssetAccessor> FolderAccessor() const;
    void LoadIndexLocked();
    std::shared_ptr<CXEvent> StartDownloadLocked(const KUID& kuid, int32_t kind, int32_t index, int32_t size,
                                                 const std::string& key);
    bool StoreImageLocked(const Request& request, const CXString& downloaded);
    void BackOffLocked();
    bool FindLocalThumbnail(const KUID& kuid, int32_t kind, int32_t index, int32_t size,
                            CXAutoReference<HolvarAssetAccessor>& accessor, CXString& path);

    std::mutex m_mutex;
    CXString m_folder;
    bool m_loaded = false;
    TagContainer m_index;
    std::map<std::string, Request*> m_pendingByKey;
    std::list<std::unique_ptr<Request>> m_pending;
    double m_retryAfter = 0.0;
    ThumbnailFinder m_finder = nullptr;
    CXString m_host;
    CXString m_platform;
};
