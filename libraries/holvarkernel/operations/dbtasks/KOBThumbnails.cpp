/*
 * Finds the picture file that best suits a requested size, first in the asset's own storage and
 * then, if allowed, through the image cache. FindInAsset ranks the entries of the "thumbnails" tag
 * and falls back to older naming rules for old builds. KOBGetAssetThumbnail turns its answer into
 * a result code, clears the outputs on failure and decides whether to ask the cache.
 * KOBFindLocalThumbnail is the same search without the cache.
 */
#include "dbtasks/KOBThumbnails.h"

#include "containers/TagContainer.h"
#include "dbtasks/KOBAssetImageCache.h"
#include "files/HolvarAssetAccessor.h"
#include "index/AssetIndex.h"
#include "index/AssetIndexRec.h"
#include "math/CXBuildHundredths.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kLargestRequest = 1024;
// The side assumed for an entry that states no width or height.
constexpr int32_t kDefaultSide = 32;

Zel::PString Name(const char* text)
{
    return TagContainer::MakeTagName(text);
}

std::string Lower(std::string_view text)
{
    std::string out(text);
    // The cast to uint8_t matters: tolower is undefined for negative values, which a plain char
    // can hold in non-ASCII text.
    for (char& c : out)
        c = char(std::tolower(uint8_t(c)));
    return out;
}

bool EndsWith(const std::string& text, const char* ending)
{
    const size_t n = std::char_traits<char>::length(ending);
    return text.size() >= n && text.compare(text.size() - n, n, ending) == 0;
}

struct Candidate
{
    TagContainer image;
    int32_t distance;
};

// The thumbnails' candidates, nearest first (equal distances keep the
// config's order).
std::vector<Candidate> Candidates(const TagContainer& thumbnails, uint32_t size)
{
    const int64_t wanted = std::min(size, kLargestRequest);
    std::vector<Candidate> out;
    for (uint64_t i = 0; i < thumbnails.GetTagCount(); ++i) {
        const TagContainer child = thumbnails.GetSoup(thumbnails.GetTagName(i));
        if (child.IsNull())
            continue;
        const int64_t width = child.GetInt(Name("width"), kDefaultSide);
        const int64_t height = child.GetInt(Name("height"), kDefaultSide);
        const int64_t side = std::max(width, height);
        // The first test also protects the division. The division is whole-numbered: for 256
        // wanted, a side of 29 gives 8 and stays, while 28 gives 9 and is dropped as too small.
        if (side <= 0 || wanted / side > 8)
            continue;
        // Being too small costs twice as much as being too large. For 128 wanted, a side of 240
        // scores 112 and one of 64 scores 128, so the larger picture wins. A wanted size of 0 puts
        // the smallest first.
        const int64_t distance = side >= wanted ? side - wanted : 2 * (wanted - side);
        out.push_back({child, int32_t(std::min<int64_t>(distance, INT32_MAX))});
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const Candidate& a, const Candidate& b) { return a.distance < b.distance; });
    return out;
}

bool TryPath(const std::string& path, const CXAutoReference<HolvarAssetAccessor>& accessor,
             CXAutoReference<HolvarAssetAccessor>& outAccessor, CXString& outPath)
{
    return !path.empty() && KOBFindThumbnailFile(outAccessor, accessor, CXString(path.c_str()), outPath);
}

enum class Local
{
    Found,
    None,
    NoFetchAtAll, // a later candidate that does not exist
};

Local FindInAsset(const KUID& kuid, uint32_t size, int32_t index, CXAutoReference<HolvarAssetAccessor>& outAccessor,
                  CXString& outPath)
{
    AssetIndex& database = AssetIndex::Global();
    AssetRecordLock record = database.LockRecord(kuid, false);
    if (!record || !record->HasStorage())
        return Local::None;
    CXAutoReference<HolvarAssetAccessor> accessor;
    // The local copy comes before the original, and the editing folder is used only when neither
    // path is set.
    if (!record->localPath.IsEmpty())
        accessor = record->OpenLocalStorage();
    else if (!record->originalPath.IsEmpty())
        accessor = record->OpenOriginalStorage();
    else
        accessor = record->OpenEditFolderStorage();
    if (!accessor)
        return Local::None;
    const TagContainer config = database.GetCachedConfig(record.Record());

    const TagContainer thumbnails = config.GetSoup(Name("thumbnails"));
    if (!thumbnails.IsNull()) {
        const std::vector<Candidate> candidates = Candidates(thumbnails, size);
        // Index 0 is the nearest candidate, 1 the next nearest, and so on. Asking past the end
        // stops here, so the older conventions do not repeat one picture for every higher index.
        if (index > 0 && candidates.size() <= size_t(index))
            return Local::NoFetchAtAll;
        if (!candidates.empty()) {
            const Candidate& chosen = candidates[size_t(std::max(index, 0))];
            const std::string image = Lower(chosen.image.GetString(Name("image")).TextOrEmpty());
            // A miss is not final: the next candidate is not tried, but an old enough asset still
            // goes through the conventions below.
            if (TryPath(image, accessor, outAccessor, outPath))
                return Local::Found;
        }
    }

    // Older assets name their pictures by convention.
    if (CXBuildHundredths(record->build) <= 290) {
        const std::string icon = Lower(config.GetString(Name("icon-texture")).TextOrEmpty());
        // A stated icon settles the matter; if its file is missing, the other conventions are not
        // tried. The same holds for "face-texture" below.
        if (!icon.empty())
            return TryPath(icon, accessor, outAccessor, outPath) ? Local::Found : Local::None;
        if (config.HasTag(Name("face-texture"))) {
            const std::string face = Lower(config.GetString(Name("face-texture")).TextOrEmpty());
            return TryPath(face, accessor, outAccessor, outPath) ? Local::Found : Local::None;
        }
        const std::string file = Lower(config.GetString(Name("asset-filename")).TextOrEmpty());
        if (!file.empty()) {
            // For "house" at size 64 this is "house_art/house_art_icon.texture", and above 128
            // "house_art/house_art_512.texture"; "house.texture" is the last resort.
            const std::string art = file + "_art/" + file + (size > 128 ? "_art_512.texture" : "_art_icon.texture");
            if (TryPath(art, accessor, outAccessor, outPath) || TryPath(file + ".texture", accessor, outAccessor, outPath))
                return Local::Found;
        }
    }
    return Local::None;
}

} // namespace

// Both outputs are set before the file is looked for, so they hold values after a failure too, and
// callers must go by the result. When only the ".texture.txt" form exists, the path handed back is
// still the ".texture" one.
bool KOBFindThumbnailFile(CXAutoReference<HolvarAssetAccessor>& outAccessor,
                          const CXAutoReference<HolvarAssetAccessor>& accessor, const CXString& path,
                          CXString& outPath)
{
    outAccessor = accessor;
    outPath = path;
    if (!accessor || path.IsEmpty())
        return false;
    if (accessor->FileExists(path))
        return true;
    const std::string text(path.View());
    return EndsWith(Lower(text), ".texture") && accessor->FileExists(CXString((text + ".txt").c_str()));
}

int32_t KOBGetAssetThumbnail(const KUID& kuid, uint32_t size, CXAutoReference<HolvarAssetAccessor>& outAccessor,
                             CXString& outPath, bool allowFetch, int32_t index, KOBAssetImageCache* cache)
{
    // Only the first picture may come from the cache. A negative index is searched like 0 but does
    // not fetch.
    const bool fetch = allowFetch && index == 0;
    switch (FindInAsset(kuid, size, index, outAccessor, outPath)) {
    case Local::Found:
        return kKOBThumbnailFound;
    case Local::NoFetchAtAll:
        outAccessor = CXAutoReference<HolvarAssetAccessor>();
        outPath = CXString();
        return kKOBThumbnailNone;
    case Local::None:
        break;
    }
    // A failed search may have left a path behind; it must be emptied because the test after the
    // request takes any path as a found picture.
    outAccessor = CXAutoReference<HolvarAssetAccessor>();
    outPath = CXString();
    if (!fetch)
        return kKOBThumbnailNone;
    KOBAssetImageCache& images = cache ? *cache : KOBAssetImageCache::Global();
    const int32_t asked = int32_t(std::min<uint32_t>(size, INT32_MAX));
    std::shared_ptr<CXEvent> done = images.RequestImage(kuid, 0, 0, asked, outAccessor, outPath);
    if (!outPath.IsEmpty())
        return kKOBThumbnailFound;
    // No path but an event means the picture is on its way; neither means there is nothing to wait
    // for.
    return done ? kKOBThumbnailPending : kKOBThumbnailNone;
}

bool KOBFindLocalThumbnail(const KUID& kuid, int32_t size, int32_t index, CXAutoReference<HolvarAssetAccessor>& accessor,
                           CXString& path)
{
    // A negative size becomes 0 before the cast, which would otherwise turn it into a huge
    // request.
    return KOBGetAssetThumbnail(kuid, uint32_t(std::max(size, 0)), accessor, path, false, index) == kKOBThumbnailFound;
}
