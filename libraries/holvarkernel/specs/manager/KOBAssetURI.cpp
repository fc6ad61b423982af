/*
 * Turns a URL path under "/asset/" into an accessor for that asset's files and a path inside it.
 * The URL form strips the query and passes the rest to the path form, which checks the prefix,
 * splits off the KUID, refuses paths that climb out, swaps in the newest installed replacement and
 * then asks the spec lookup for the files.
 */
#include "manager/KOBAssetURI.h"

#include "files/HolvarAssetAccessor.h"
#include "index/AssetIndex.h"
#include "kuid/KUID.h"
#include "manager/KOBSpecLookup.h"
#include "net/CXURL.h"
#include "results/VoskLogContext.h"
#include "results/ResultsLogEntry.h"

#include <strings.h>

#include <string>

namespace {

constexpr char kPrefix[] = "/asset/";
constexpr size_t kPrefixLength = sizeof kPrefix - 1;

// No empty-climbing: every component is a plain name (empty ones from "//"
// are dropped), none is "." or "..".
bool StaysInside(const std::string& path)
{
    // An empty path names the asset itself and is accepted.
    if (path.empty())
        return true;
    if (path[0] == '/' || path[0] == '\\')
        return false;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find_first_of("/\\", start);
        if (end == std::string::npos)
            end = path.size();
        // Whole components are compared, split at either kind of slash: "a/../b" is refused, while
        // "a..b" passes as a plain name.
        const std::string component = path.substr(start, end - start);
        if (component == "." || component == "..")
            return false;
        start = end + 1;
    }
    return true;
}

} // namespace

bool KOBLocateAssetPath(const CXString& path, const CXString& urlText, CXAutoReference<HolvarAssetAccessor>& accessor,
                        CXString& filePath)
{
    // Both outputs are emptied first, so an early refusal leaves nothing from a former call.
    accessor = CXAutoReference<HolvarAssetAccessor>();
    filePath = CXString();
    std::string lower(path.View());
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    if (lower.size() < kPrefixLength || strncasecmp(lower.c_str(), kPrefix, kPrefixLength) != 0)
        return false;
    // "/ASSET/<kuid>/Art/Icon.PNG" gives the file "art/icon.png". Without a slash after the KUID
    // the file is empty.
    const size_t slash = lower.find('/', kPrefixLength);
    const std::string kuidText =
        lower.substr(kPrefixLength, slash == std::string::npos ? std::string::npos : slash - kPrefixLength);
    const std::string file = slash == std::string::npos ? std::string() : lower.substr(slash + 1);

    VoskLogContext scope(CXString::Format("Locating URI: %s", urlText.Text() ? urlText.Text() : ""), KUID::Null());
    if (!StaysInside(file)) {
        VoskLogContext::LogToCurrent(ResultsLevelError, "KOBLocateAssetURI> the file path leaves the asset",
                                     KUID::Null());
        return false;
    }
    KUID kuid = KUID::Parse(kuidText.c_str(), false);
    if (!kuid.IsNull()) {
        const KUID latest = AssetIndex::Global().InstalledObsoletions().GetLatest(kuid);
        if (!latest.IsNull())
            kuid = latest;
    }
    SpecReference spec;
    // Only the accessor is wanted. The final true skips the fault checks and the script compile,
    // and the spec is let go at once.
    DetermineFilepathForLoadingAsset(spec, kuid, accessor, true);
    spec = SpecReference();
    filePath = CXString(file.data(), file.size());
    return bool(accessor);
}

bool KOBLocateAssetURI(const CXURL& url, CXAutoReference<HolvarAssetAccessor>& accessor, CXString& filePath)
{
    const Zel::PString path = url.GetPathAndQuery();
    std::string onlyPath(path.TextOrEmpty());
    const size_t query = onlyPath.find('?');
    // The query is no part of the file name: "/asset/<kuid>/a.png?v=2" is looked up as
    // "/asset/<kuid>/a.png".
    if (query != std::string::npos)
        onlyPath.resize(query);
    const Zel::PString text = url.FormatForLog();
    return KOBLocateAssetPath(CXString(onlyPath.c_str()), CXString(text.TextOrEmpty()), accessor, filePath);
}
