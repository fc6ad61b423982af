/*
 * Turns the names a page uses into link addresses and local file paths, measured against the
 * page's base URL. Pages on the "holvar" file host map to an asset's folder or the installation
 * folder; web pages go through ResolveLink and a download. ResolveFile does not wait: it returns
 * an empty path until the download is done, so callers ask again. The installation folder,
 * resolver and download manager are shared by all caches, while the base URL and download table
 * belong to each one.
 */
#include "box/SubFileCache.h"

#include "download/DownloadManager.h"
#include "kuid/KUID.h"
#include "log/ZelLogChannel.h"
#include "text/ZelPString.h"

#include <cctype>
#include <cstring>
#include <filesystem>
#include <vector>

namespace {

std::string g_installation;
SubFileCache::AssetFolderResolver g_assetFolders;
DownloadManager* g_downloads = nullptr;

bool NoCaseEquals(const char* a, const char* b)
{
    if (std::strlen(a) != std::strlen(b))
        return false;
    for (; *a; ++a, ++b)
        if (std::tolower(uint8_t(*a)) != std::tolower(uint8_t(*b)))
            return false;
    return true;
}

// "name:" before any "/" starts a scheme (a drive letter too, which the
// callers refuse where files are named).
bool HasScheme(const char* text)
{
    for (const char* p = text; *p; ++p) {
        // A colon in first place has no name before it and starts no scheme.
        if (*p == ':')
            return p != text;
        if (*p == '/' || *p == '?' || *p == '#')
            return false;
    }
    return false;
}

// Looks for ".." as a whole part between slashes of either kind: "a/../b" matches, "a..b" does
// not. The <= in the loop lets a last part after a closing slash be looked at too.
bool HasDotDot(const std::string& name)
{
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos)
            end = name.size();
        if (name.compare(start, end - start, "..") == 0)
            return true;
        start = end + 1;
    }
    return false;
}

bool IsDriveOrAbsolute(const std::string& name)
{
    return (!name.empty() && (name[0] == '/' || name[0] == '\\')) ||
           (name.size() >= 2 && std::isalpha(uint8_t(name[0])) && name[1] == ':');
}

} // namespace

// Folds "." and ".." and doubled slashes: "/a/./b/../c/" becomes "/a/c/". A ".." with nothing left
// to remove is ignored, so the result cannot climb above "/", and it begins with "/" even for
// empty input.
std::string FoldURLPath(const std::string& path)
{
    std::vector<std::string> parts;
    size_t start = 0;
    // A path ending in "." or ".." names a folder, so "/a/b/.." gives "/a/" with its slash.
    const bool trailing = !path.empty() && (path.back() == '/' || path.ends_with("/.") || path.ends_with("/.."));
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string part = path.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string out;
    for (const std::string& p : parts)
        out += "/" + p;
    if (out.empty() || trailing)
        out += "/";
    return out;
}

SubFileCache::~SubFileCache()
{
    Clear();
}

void SubFileCache::SetInstallationFolder(const std::string& folder)
{
    g_installation = folder;
}

const std::string& SubFileCache::GetInstallationFolder()
{
    return g_installation;
}

void SubFileCache::SetAssetFolderResolver(AssetFolderResolver resolver)
{
    g_assetFolders = std::move(resolver);
}

void SubFileCache::SetDownloadManager(DownloadManager* manager)
{
    g_downloads = manager;
}

DownloadManager* SubFileCache::GetDownloadManager()
{
    return g_downloads;
}

void SubFileCache::SetBaseURL(const CXURL& url)
{
    // Leaves the download table alone; a caller that changes pages clears it separately.
    m_base = url;
}

void SubFileCache::Clear()
{
    // Finished entries have already given up their task, so only running downloads are released
    // here.
    for (auto& [name, entry] : m_downloads)
        if (entry.task && g_downloads)
            g_downloads->ReleaseDownload(entry.task, true);
    m_downloads.clear();
}

CXURL SubFileCache::ResolveLink(const char* link) const
{
    CXURL out;
    const std::string text = link ? link : "";
    // A link with its own scheme is parsed as it stands and takes nothing from the base.
    if (HasScheme(text.c_str())) {
        out.Parse(text.c_str());
        return out;
    }
    // An asset's page (a script's HTML) reaches only its own asset's files by
    // a relative link: nothing with "..", nothing outside "/asset/<kuid>/".
    if (NoCaseEquals(m_base.scheme, "file") && NoCaseEquals(m_base.host, "holvar") &&
        std::strncmp(m_base.path, "/asset/", 7) == 0) {
        const std::string base = m_base.path;
        // The search starts after the 7 characters of "/asset/": a base of "/asset/x/ui/a.html"
        // gives the root "/asset/x/".
        const size_t end = base.find('/', 7);
        const std::string root = end == std::string::npos ? base + "/" : base.substr(0, end + 1);
        const std::string path = text.substr(0, text.find('?'));
        // Only the part before "?" is checked. A path from the server root is folded first and
        // must still begin with the asset's root.
        bool inside = !HasDotDot(path) && path.rfind("//", 0) != 0;
        if (inside && !path.empty() && path[0] == '/')
            inside = FoldURLPath(path).rfind(root, 0) == 0;
        if (!inside) {
            Zel::LogWarning("SubFileCache::ResolveLink> refused \"%s\": it leaves the asset's page", text.c_str());
            return CXURL();
        }
    }
    // Starts from a copy of the base so that everything but path and query carries over.
    out = m_base;
    out.query[0] = '\0';
    std::string path = text, query;
    const size_t q = path.find('?');
    if (q != std::string::npos) {
        query = path.substr(q);
        path.resize(q);
    }
    // "//host/x" names its own host and borrows only the scheme of the base.
    if (path.rfind("//", 0) == 0) {
        std::string full = std::string(m_base.scheme) + ":" + text;
        out.Parse(full.c_str());
        return out;
    }
    std::string joined;
    if (!path.empty() && path[0] == '/') {
        joined = path;
    } else {
        // The base's last part is its page, so it is cut: "/dir/page.html" with "img/a.png" gives
        // "/dir/img/a.png". An empty link gives the page's folder.
        std::string folder = m_base.path;
        const size_t slash = folder.rfind('/');
        folder = slash == std::string::npos ? "/" : folder.substr(0, slash + 1);
        joined = folder + path;
    }
    out.SetPath(FoldURLPath(joined).c_str());
    std::snprintf(out.query, sizeof(out.query), "%s", query.c_str());
    return out;
}

bool SubFileCache::IsInstallationPage() const
{
    return NoCaseEquals(m_base.scheme, "file") && NoCaseEquals(m_base.host, "holvar") &&
           std::strncmp(m_base.path, "/asset/", 7) != 0;
}

std::string SubFileCache::ResolveFile(const char* nameText, bool absolute)
{
    const std::string name = nameText ? nameText : "";
    if (name.empty())
        return std::string();
    if (NoCaseEquals(m_base.scheme, "file") && NoCaseEquals(m_base.host, "holvar")) {
        const bool asset = std::strncmp(m_base.path, "/asset/", 7) == 0;
        // Only installation pages may name an absolute file; for asset pages the flag has no
        // effect and the checks below apply.
        if (absolute && !asset)
            return name;
        if (HasDotDot(name) || IsDriveOrAbsolute(name) || HasScheme(name.c_str())) {
            Zel::LogWarning("SubFileCache::ResolveFile> refused \"%s\"", name.c_str());
            return std::string();
        }
        std::string root;
        std::string inner;
        if (asset) {
            // Splits the text after "/asset/" into the id, which the resolver turns into a folder,
            // and the page's path inside that folder.
            std::string rest = m_base.path + 7;
            const size_t slash = rest.find('/');
            const KUID kuid = KUID::Parse(rest.substr(0, slash).c_str(), false);
            if (!g_assetFolders)
                return std::string();
            root = g_assetFolders(kuid);
            inner = slash == std::string::npos ? std::string() : rest.substr(slash);
        } else {
            root = g_installation;
            inner = m_base.path;
        }
        if (root.empty())
            return std::string();
        const size_t slash = inner.rfind('/');
        std::string folder = slash == std::string::npos ? std::string("/") : inner.substr(0, slash + 1);
        // With the page at "/ui/a.html", "b.png" becomes root plus "/ui/b.png". Whether that file
        // exists is not checked here.
        folder = FoldURLPath(folder + name);
        return root + folder;
    }
    if (NoCaseEquals(m_base.scheme, "http") || NoCaseEquals(m_base.scheme, "https")) {
        const CXURL url = ResolveLink(name.c_str());
        // Only the page's own server: a page cannot make the game fetch from elsewhere.
        if (!NoCaseEquals(url.scheme, m_base.scheme) || !NoCaseEquals(url.host, m_base.host) ||
            url.GetDefaultPort() != m_base.GetDefaultPort()) {
            Zel::LogWarning("SubFileCache::ResolveFile> refused \"%s\" from another server", name.c_str());
            return std::string();
        }
        const std::string key = url.Format().TextOrEmpty();
        // Keyed by the full address, so names that resolve to the same file share one download.
        Entry& entry = m_downloads[key];
        if (!entry.path.empty())
            return entry.path;
        if (!entry.task && g_downloads)
            entry.task = g_downloads->RequestDownload(url, 0, -1);
        // The result is copied before the task is released. A failed download leaves path and task
        // empty, so the next call requests it again.
        if (entry.task && entry.task->IsDone()) {
            std::string local;
            if (entry.task->GetResult(local))
                entry.path = local;
            g_downloads->ReleaseDownload(entry.task, true);
            entry.task = nullptr;
        }
        return entry.path;
    }
    return std::string();
}
