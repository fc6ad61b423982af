#pragma once

#include "net/CXURL.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>

class DownloadManager;
class DownloadTask;
class KUID;

// The base address of a page and the cache of the files it refers to.
//
// Links are resolved against the base: a name with a scheme stands as
// written, "/" starts at the base's server, anything else is relative to the
// base's folder; "." and ".." segments are folded and never climb above the
// root. Files for images and embedded skins are found by the base's scheme:
// - "file://holvar/asset/<kuid>/..." pages take files from that asset's
//   folder (found through the installed asset-folder resolver); names with
//   ".." or a drive letter are refused there;
// - other "file://holvar/..." pages (the installation's own) take files from
//   the installation's resources folder; only these may name a local file
//   as written ("absolute");
// - "http" and "https" pages fetch through the download manager, and only
//   from the page's own scheme and host; a file shows once its download is
//   done (a name that is still loading resolves to the empty path).
// One thread (the interface's) uses a cache; no lock.
class SubFileCache
{
public:
    using AssetFolderResolver = std::function<std::string(const KUID&)>;

    SubFileCache() = default;
    virtual ~SubFileCache();
    SubFileCache(const SubFileCache&) = delete;
    SubFileCache& operator=(const SubFileCache&) = delete;

    void SetBaseURL(const CXURL& url);
    const CXURL& GetBaseURL() const { return m_base; }
    // Releases every download and forgets every resolved file.
    void Clear();

    // A link of the page made absolute. On an asset's page ("file://holvar/
    // asset/<kuid>/...") a relative link with ".." or one leaving the asset's
    // folder is refused: the empty URL, and a warning.
    CXURL ResolveLink(const char* link) const;
    // The local path of a file the page names; empty when refused, missing
    // or still loading.
    std::string ResolveFile(const char* name, bool absolute = false);

    // An installation page: base "file://holvar/..." and not an asset page.
    bool IsInstallationPage() const;

    static void SetInstallationFolder(const std::string& folder);
    static const std::string& GetInstallationFolder();
    static void SetAssetFolderResolver(AssetFolderResolver resolver);
    static void SetDownloadManager(DownloadManager* manager);
    static DownloadManager* GetDownloadManager();

    uint32_t PendingDownloads() const { return uint32_t(m_downloads.size()); }

private:
    struct Entry
    {
        DownloadTask* task = nullptr;
        std::string path;
    };
    CXURL m_base;
    std::map<std::string, Entry> m_downloads;
};

// Folds "." and ".." segments of a "/"-separated path; ".." at the root stays at the root.
std::string FoldURLPath(const std::string& path);
