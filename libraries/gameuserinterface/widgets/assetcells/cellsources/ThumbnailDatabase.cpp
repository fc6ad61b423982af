/*
 * Turns assets and file paths into pictures that can be drawn, each backed by a texture group.
 * RequestThumbnail only names a file; FilePicture reads such a path, and AssetPicture either picks
 * a thumbnail file and goes through FilePicture or falls back to the asset's texture group. Both
 * look in m_pictures first and put what they make there through Store. That map owns the group a
 * Picture's texture points to, so a Picture must not be drawn once its entry is evicted or
 * cleared. The map and its use counter have no lock, so calls must come from one thread.
 */
#include "cellsources/ThumbnailDatabase.h"

#include "cellsources/AssetCellDatabase.h"

#include "assetapi/KOBAssetData.h"
#include "assetapi/KOBAssetInfo.h"
#include "dbtasks/KOBAssetImageCache.h"
#include "files/HolvarAssetAccessor.h"
#include "image/ZelBitmap.h"
#include "kinds/SpecKinds.h"
#include "manager/KOBSpecLookup.h"
#include "spec/HolvarBaseSpec.h"
#include "specs/ResourceSpecs.h"
#include "storage/HolvarAssetAccessorFolder.h"
#include "textures/HolvarTextureResource.h"
#include "ui/TextureGroup.h"

namespace thumbnaildatabase {

// A file of an asset (archived or not) as a path of its own: the prefix, the
// KUID's text, a space, the file's name inside the asset.
constexpr const char* kAssetFilePrefix = "asset-file:";

// OpenAssetFile splits the text at the first space after the prefix, so the file's name may hold
// spaces but the KUID's text may not.
std::string AssetFilePath(const KUID& kuid, const CXString& file)
{
    return std::string(kAssetFilePrefix) + kuid.ToString().Text() + " " + file.Text();
}

// The accessor of the asset the path names (skipping the checks: faulty
// assets show their pictures too) and the file inside it; false for a plain path.
bool OpenAssetFile(const std::string& path, CXAutoReference<HolvarAssetAccessor>& accessor, CXString& file)
{
    if (path.rfind(kAssetFilePrefix, 0) != 0)
        return false;
    const std::string rest = path.substr(std::char_traits<char>::length(kAssetFilePrefix));
    const size_t space = rest.find(' ');
    // True means "this is an asset path", not "it was opened". A malformed one leaves the accessor
    // empty, and the caller does not go on to look for it as a plain file on disk.
    if (space == std::string::npos)
        return true;
    KUID wanted = KUID::Parse(rest.substr(0, space).c_str(), true);
    if (wanted.IsNull())
        return true;
    // The spec's use ends here; the accessor stays with the picture.
    SpecReference spec;
    KOBGetSpecFromAsset(spec, nullptr, wanted, nullptr, true, true);
    if (HolvarAssetAccessor* files = spec ? spec->GetAccessor() : nullptr) {
        accessor = CXAutoReference<HolvarAssetAccessor>::Share(files);
        file = CXString(rest.substr(space + 1).c_str());
    }
    return true;
}

} // namespace thumbnaildatabase

// Members are destroyed in reverse order of declaration, so the group goes before the accessor and
// the spec its entry came from.
struct ThumbnailDatabase::CachedPicture
{
    SpecReference spec; // a texture group's, held while its entry is
    CXAutoReference<HolvarAssetAccessor> accessor; // a file's
    std::unique_ptr<TextureGroup> group;
    Picture picture;
    // The value of m_uses at the last store or hit; the smallest one marks the entry to evict.
    uint64_t used = 0;
};

ThumbnailDatabase::ThumbnailDatabase(AssetCellDatabase& cells, KOBAssetImageCache* images)
    : m_cells(cells), m_images(images)
{
}

// Defaulted here because the header only declares CachedPicture, and deleting the map's
// unique_ptrs needs the complete type.
ThumbnailDatabase::~ThumbnailDatabase() = default;

// There are three answers: a path (the file is ready), an empty path with pending set (ask again
// when the event is set), or both empty (no such thumbnail).
std::string ThumbnailDatabase::RequestThumbnail(const KUID& asset, int32_t source, int32_t index, int32_t size,
                                                Pending& pending)
{
    pending.reset();
    if (index < 0 || asset.IsNull())
        return {};
    if (source != 0) {
        KOBAssetImageCache& images = m_images ? *m_images : KOBAssetImageCache::Global();
        CXAutoReference<HolvarAssetAccessor> folder;
        CXString file;
        pending = images.RequestImage(asset, source, index, size, folder, file);
        CXString path;
        // The path given back is a plain one, without the asset prefix, so FilePicture later opens
        // it through a folder accessor.
        if (pending || file.IsEmpty() || !folder || !folder->GetNativePath(path, file))
            return {};
        return std::string(path.View());
    }
    const TagContainer config = KOBGetAssetConfig(asset);
    const TagContainer thumbnails = config.IsNull() ? TagContainer()
                                                    : config.GetSoup(TagContainer::MakeTagName("thumbnails"));
    // Negative indexes were refused above, so the cast cannot wrap. With four entries, index 3 is
    // the last one accepted.
    if (thumbnails.IsNull() || uint64_t(index) >= thumbnails.GetTagCount())
        return {};
    const TagContainer entry = thumbnails.GetSoupAt(uint64_t(index));
    // A name that leaves the asset's folder names no file of it.
    const CXString file =
        entry.IsNull() ? CXString()
                       : HolvarBaseSpec::MakeFilePath(entry.GetString(TagContainer::MakeTagName("image")).Text());
    if (file.IsEmpty())
        return {};
    SpecReference spec;
    KUID wanted = asset;
    KOBGetSpecFromAsset(spec, nullptr, wanted, nullptr, true, true);
    HolvarAssetAccessor* files = spec ? spec->GetAccessor() : nullptr;
    // Checked now, so that an entry whose file is missing gives no path at all rather than one
    // that fails when read.
    if (!files || !files->FileExists(file))
        return {};
    return thumbnaildatabase::AssetFilePath(asset, file);
}

bool ThumbnailDatabase::IsLocal(const KUID& asset)
{
    KOBAssetInfo info;
    return !asset.IsNull() && KOBGetAssetInfo(asset, info, 0) && info.IsLocal();
}

ThumbnailDatabase::CachedPicture* ThumbnailDatabase::Find(const std::string& key)
{
    auto found = m_pictures.find(key);
    if (found == m_pictures.end())
        return nullptr;
    // A hit counts as a use, which is what makes the eviction in Store least recently used rather
    // than oldest made.
    found->second->used = ++m_uses;
    return found->second.get();
}

// Call it only after Find has missed on the same key: emplace does not replace an existing entry,
// so the new picture would be destroyed while its texture pointer is returned.
ThumbnailService::Picture ThumbnailDatabase::Store(const std::string& key, std::unique_ptr<CachedPicture> made)
{
    // Makes room before inserting, so the map never exceeds kMaxPictures. The scan is linear:
    // among stamps 5, 9 and 7, the entry stamped 5 goes.
    if (m_pictures.size() >= kMaxPictures) {
        auto oldest = m_pictures.begin();
        for (auto it = m_pictures.begin(); it != m_pictures.end(); ++it)
            if (it->second->used < oldest->second->used)
                oldest = it;
        m_pictures.erase(oldest);
    }
    made->used = ++m_uses;
    // Copied before the move below, which leaves made empty.
    const Picture picture = made->picture;
    m_pictures.emplace(key, std::move(made));
    return picture;
}

ThumbnailService::Picture ThumbnailDatabase::FilePicture(const std::string& path, int32_t /*size*/)
{
    if (path.empty())
        return {};
    // The key leaves the size out: a file is decoded once and that picture serves whatever size is
    // asked.
    if (CachedPicture* cached = Find("file:" + path))
        return cached->picture;
    auto made = std::make_unique<CachedPicture>();
    CXAutoReference<HolvarAssetAccessor> accessor;
    CXString file;
    if (!thumbnaildatabase::OpenAssetFile(path, accessor, file)) {
        // "pics/a.tga" becomes folder "pics" and file "a.tga"; a bare "a.tga" is looked up in ".".
        const size_t slash = path.find_last_of('/');
        const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
        file = CXString((slash == std::string::npos ? path : path.substr(slash + 1)).c_str());
        accessor = HolvarAssetAccessorFolder::Make(CXString(folder.c_str()), CXString("thumbnails"));
    }
    made->accessor = accessor;
    made->group = std::make_unique<TextureGroup>(CXString("ThumbnailDatabase"), nullptr);
    made->group->SetEntryFromFile(0, accessor.Get(), file);
    HolvarTextureResource* resource = made->group->GetEntry(0, false).GetTextureResource();
    int32_t width = 0, height = 0;
    if (resource) {
        const bool plain = HolvarTextureResource::IsPlainPictureName(file.Text());
        resource->SetSource(accessor.Get(), file, plain);
        if (plain) {
            // The bitmap is decoded here just to learn the size and is freed at the end of this
            // block; the group's entry keeps the source set above.
            if (std::unique_ptr<Zel::Bitmap> bitmap = resource->DecodeSourceImage()) {
                width = bitmap->Width();
                height = bitmap->Height();
            }
        } else {
            resource->GetSize(kTextureLoadNoWait, width, height);
        }
    }
    // A file that does not decode is kept as no picture, so it is not read every frame.
    if (width > 0 && height > 0) {
        made->picture.valid = true;
        made->picture.width = made->picture.textureWidth = float(width);
        made->picture.height = made->picture.textureHeight = float(height);
        made->picture.texture = made->group.get();
        made->picture.slot = 0;
    }
    return Store("file:" + path, std::move(made));
}

ThumbnailService::Picture ThumbnailDatabase::AssetPicture(const KUID& asset, int32_t size)
{
    if (asset.IsNull())
        return {};
    CXAutoReference<HolvarAssetAccessor> accessor;
    CXString file;
    // Sizes that choose the same file share one cache entry, as does a path from RequestThumbnail
    // that names it.
    if (m_cells.FindAssetPicture(asset, size, accessor, file))
        return FilePicture(thumbnaildatabase::AssetFilePath(asset, file), size);
    // A texture group's first entry (the busy indicator is one).
    const std::string key = "group:" + std::string(asset.ToString().Text());
    if (CachedPicture* cached = Find(key))
        return cached->picture;
    // Returns without storing, so an asset that is unknown now is looked up again next time. A
    // known asset without a usable texture group is stored as no picture and stays so until
    // evicted or cleared.
    if (KOBGetAssetConfig(asset).IsNull())
        return {};
    auto made = std::make_unique<CachedPicture>();
    KUID wanted = asset;
    KOBGetSpecFromAsset(made->spec, nullptr, wanted, &SpecTypeTestFor<TextureGroupSpec>, false, true);
    const ResourceHandle entry = GetSpecTextureEntry(made->spec, 0, false);
    if (HolvarTextureResource* resource = entry.GetTextureResource()) {
        int32_t width = 0, height = 0;
        const bool hasSource = resource->IsLoaded();
        resource->GetSize(kTextureLoadNoWait, width, height);
        // Without a texture yet (no upload, no renderer) no size is told: drawn whole, as a square.
        if ((width <= 0 || height <= 0) && hasSource)
            width = height = 1;
        if (width > 0 && height > 0) {
            // The asset's entry is placed in a group of this cache entry's own, so the texture
            // pointer follows the same lifetime as a file picture's.
            made->group = std::make_unique<TextureGroup>(CXString("ThumbnailDatabase"), nullptr);
            made->group->SetEntry(0, entry);
            made->picture.valid = true;
            made->picture.width = made->picture.textureWidth = float(width);
            made->picture.height = made->picture.textureHeight = float(height);
            made->picture.texture = made->group.get();
        }
    }
    return Store(key, std::move(made));
}

void ThumbnailDatabase::Clear()
{
    // m_uses is not reset; only the order of the stamps matters, so counting on is enough.
    m_pictures.clear();
}

void ThumbnailDatabase::InstallForProgram()
{
    // Never destroyed: its pictures hold specs and textures, which must not be let go after
    // the spec manager and the renderer at exit.
    static ThumbnailDatabase* service = new ThumbnailDatabase(AssetCellDatabase::ForProgram());
    // The instance is made on the first call alone; a later call sets the same one again with its
    // pictures kept.
    ThumbnailService::Set(service);
}
