/*
 * Supplies asset cells with images, consist cars, kinds, usability and names, reading the content
 * database on demand. An image request goes through one map: a miss builds the picture from a spec
 * or a thumbnail file, a hit refreshes its use count, and drawing binds entry 0 of the stored
 * texture group. A null map entry means the asset was looked up and has no such image, while an
 * asset without a config is not stored at all. The texture kind has a separate, mutex-guarded
 * cache, which building a texture image also consults.
 */
#include "cellsources/AssetCellDatabase.h"

#include "assetapi/KOBAssetData.h"
#include "assetapi/KOBAssetInfo.h"
#include "draw/DisplayInterface.h"
#include "draw/DrawTarget2D.h"
#include "element/UIServices.h"
#include "kinds/SpecKinds.h"
#include "manager/KOBSpecLookup.h"
#include "spec/HolvarBaseSpec.h"
#include "specs/ConsistAssetSpec.h"
#include "specs/ResourceSpecs.h"
#include "files/HolvarAssetAccessor.h"
#include "textures/HolvarTextureResource.h"
#include "ui/TextureGroup.h"

#include <algorithm>
#include <cstring>
#include <tuple>

namespace assetcells {

Zel::PString Tag(const char* name)
{
    return TagContainer::MakeTagName(name);
}

} // namespace assetcells

bool AssetCellDatabase::FindAssetPicture(const KUID& kuid, int32_t size, CXAutoReference<HolvarAssetAccessor>& accessor,
                                         CXString& fileName)
{
    using assetcells::Tag;
    // Both outputs are emptied first, so each false return leaves no accessor or name from an
    // earlier call.
    accessor = CXAutoReference<HolvarAssetAccessor>();
    fileName = CXString();
    const TagContainer config = kuid.IsNull() ? TagContainer() : KOBGetAssetConfig(kuid);
    const TagContainer thumbnails = config.IsNull() ? TagContainer() : config.GetSoup(Tag("thumbnails"));
    if (thumbnails.IsNull() || thumbnails.GetTagCount() == 0)
        return false;
    // Faulty assets show their pictures too (the lists shade them), so the checks are skipped.
    SpecReference spec;
    KUID wanted = kuid;
    KOBGetSpecFromAsset(spec, nullptr, wanted, nullptr, true, true);
    // A plain pointer obtained through `spec`, which therefore stays in scope for the whole
    // search; the caller gets a shared reference at the end instead.
    HolvarAssetAccessor* files = spec ? spec->GetAccessor() : nullptr;
    if (!files)
        return false;
    // The narrowest at least `size` wide, else the widest.
    int32_t bestWidth = -1;
    bool bestFits = false;
    CXString bestPath;
    for (uint64_t i = 0, n = thumbnails.GetTagCount(); i < n; ++i) {
        const TagContainer entry = thumbnails.GetSoupAt(i);
        if (entry.IsNull())
            continue;
        const int32_t width = entry.GetInt(Tag("width"), 0);
        // A missing width or height reads as 0, so an entry without both sizes is passed over.
        if (width <= 0 || entry.GetInt(Tag("height"), 0) <= 0)
            continue;
        // A name that leaves the asset's folder names no file of it.
        const CXString path = HolvarBaseSpec::MakeFilePath(entry.GetString(Tag("image")).Text());
        if (path.IsEmpty() || !files->FileExists(path))
            continue;
        const bool fits = width >= size;
        // With widths 64, 128 and 240 and size 100, 64 is taken as the first candidate, 128
        // replaces it because it fits, and 240 loses for being wider. With size 300 none fits and
        // each wider one replaces the last, ending at 240. Once one fits, a narrower misfit can't
        // displace it; equal widths keep the earlier entry.
        const bool better = bestWidth < 0 || (fits && (!bestFits || width < bestWidth)) ||
                            (!fits && !bestFits && width > bestWidth);
        if (better) {
            bestWidth = width;
            bestFits = fits;
            bestPath = path;
        }
    }
    if (bestWidth < 0)
        return false;
    accessor = CXAutoReference<HolvarAssetAccessor>::Share(files);
    fileName = bestPath;
    return true;
}

// One image that exists; an asset without one has a null pointer in the map instead. Members are
// destroyed in reverse order, so `group` goes before the `spec` reference that backs its entry.
struct AssetCellDatabase::CachedImage
{
    SpecReference spec; // the texture's or the group's, held while the image is
    std::unique_ptr<TextureGroup> group;
    // The value of `m_uses` at the last lookup; a lower number means longer unused.
    uint64_t used = 0;
};

AssetCellDatabase::AssetCellDatabase() = default;

// Defined here, below CachedImage, because destroying the map's unique_ptrs needs the complete
// type and the header only declares it.
AssetCellDatabase::~AssetCellDatabase() = default;

bool AssetCellDatabase::ImageKey::operator<(const ImageKey& other) const
{
    // Covers every field, since keys that compare equal share one map entry: a thumbnail at 64 and
    // at 128 pixels must stay apart.
    return std::tie(image, kuid, pixels) < std::tie(other.image, other.kuid, other.pixels);
}

std::unique_ptr<AssetCellDatabase::CachedImage> AssetCellDatabase::MakeImage(Image image, const KUID& kuid,
                                                                             int32_t pixels, bool& known)
{
    // Tells the two null results apart: `known` false means no config could be read, `known` true
    // means the asset has no such image and that answer may be cached.
    known = !kuid.IsNull() && !KOBGetAssetConfig(kuid).IsNull();
    if (!known)
        return nullptr;
    auto made = std::make_unique<CachedImage>();
    made->group = std::make_unique<TextureGroup>(CXString("AssetCellDatabase"), nullptr);
    KUID wanted = kuid;
    switch (image) {
    case Image::Texture: {
        // The config's kind is checked first, so an asset of another kind is turned down without
        // its spec being requested.
        if (!IsTextureAsset(kuid))
            return nullptr;
        KOBGetSpecFromAsset(made->spec, nullptr, wanted, &SpecTypeTestFor<TextureSpec>, false, true);
        auto* texture = made->spec.As<TextureAssetSpec>();
        if (!texture)
            return nullptr;
        made->group->SetEntry(0, ResourceHandle(made->spec, static_cast<HolvarTextureResource*>(texture), false));
        break;
    }
    case Image::Badge: {
        KOBGetSpecFromAsset(made->spec, nullptr, wanted, &SpecTypeTestFor<TextureGroupSpec>, false, true);
        const ResourceHandle entry = GetSpecTextureEntry(made->spec, 0, false);
        if (!entry.GetResource())
            return nullptr;
        made->group->SetEntry(0, entry);
        break;
    }
    case Image::Thumbnail: {
        CXAutoReference<HolvarAssetAccessor> accessor;
        CXString file;
        if (!FindAssetPicture(kuid, pixels, accessor, file))
            return nullptr;
        made->group->SetEntryFromFile(0, accessor.Get(), file);
        // Plain pictures load as they are; ".texture" files as textures.
        if (HolvarTextureResource* resource = made->group->GetEntry(0, false).GetTextureResource())
            resource->SetSource(accessor.Get(), file, HolvarTextureResource::IsPlainPictureName(file.Text()));
        break;
    }
    }
    return made;
}

// The returned pointer belongs to the map and holds only until a later lookup evicts the entry or
// ClearImages runs, so use it at once and don't store it.
AssetCellDatabase::CachedImage* AssetCellDatabase::FindImage(Image image, const KUID& kuid, int32_t pixels)
{
    // Only thumbnails come in sizes.
    const ImageKey key{image, kuid, image == Image::Thumbnail ? pixels : 0};
    auto found = m_images.find(key);
    if (found == m_images.end()) {
        bool known = false;
        std::unique_ptr<CachedImage> made = MakeImage(image, kuid, key.pixels, known);
        // An asset the database does not know yet is asked again next time.
        if (!known)
            return nullptr;
        // Null entries count towards the limit too, and room is made before the insertion so the
        // map never exceeds kMaxImages.
        if (m_images.size() >= kMaxImages) {
            auto oldest = m_images.begin();
            // A null entry is evicted in preference to a real image, as losing it costs just
            // another lookup. Without one the lowest `used` goes: of 7, 3 and 9, the 3. The null
            // tests come first so that neither side is dereferenced when empty.
            for (auto it = m_images.begin(); it != m_images.end(); ++it)
                if (!it->second || (oldest->second && it->second->used < oldest->second->used))
                    oldest = it;
            m_images.erase(oldest);
        }
        found = m_images.emplace(key, std::move(made)).first;
    }
    if (found->second)
        found->second->used = ++m_uses;
    return found->second.get();
}

bool AssetCellDatabase::HasImage(Image image, const KUID& kuid, int32_t pixels, bool /*background*/)
{
    // Not a pure query: it builds the image on a miss and marks it as used. True doesn't promise
    // that the texture is loaded, so DrawImage may still return false.
    return FindImage(image, kuid, pixels) != nullptr;
}

bool AssetCellDatabase::DrawImage(DisplayInterface& display, Image image, const KUID& kuid, int32_t pixels,
                                  bool /*background*/, const Quad& quad, const float* colour)
{
    CachedImage* found = FindImage(image, kuid, pixels);
    DrawTarget2D* target = display.GetTarget();
    // Binding is the last test, so the earlier failures return with no skin bound.
    if (!found || !target || !found->group->IsTextureLoaded(0) || !target->BindSkin(*found->group, 0))
        return false;
    static const float kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    const float* c = colour ? colour : kWhite;
    for (int i = 0; i < 4; ++i)
        display.AddVertex(quad.x[i], quad.y[i], quad.u[i], quad.v[i], c[0], c[1], c[2], c[3]);
    // The quad is flushed while the skin is still bound; resetting first would leave the vertices
    // without their texture.
    display.FlushPolygon(true);
    target->ResetSkin(*found->group);
    return true;
}

bool AssetCellDatabase::GetConsistCars(const KUID& consist, std::vector<TrainCarInstance>& cars)
{
    // Cleared before any test, so a failed call leaves no cars from a previous consist.
    cars.clear();
    if (consist.IsNull())
        return false;
    SpecReference spec;
    KUID wanted = consist;
    KOBGetSpecFromAsset(spec, nullptr, wanted, &SpecTypeTestFor<ConsistSpec>, false, false);
    const auto* list = spec.As<ConsistAssetSpec>();
    if (!list)
        return false;
    cars.reserve(list->GetVehicles().size());
    // The direction flag is inverted on the way: a vehicle with `reversed` true is stored with
    // false.
    for (const ConsistAssetSpec::Vehicle& vehicle : list->GetVehicles())
        cars.push_back(TrainCarInstance{vehicle.vehicle, vehicle.runningNumber, !vehicle.reversed});
    // The reference goes here: the use is released before the cars are shown.
    return true;
}

bool AssetCellDatabase::IsTextureAsset(const KUID& kuid)
{
    if (kuid.IsNull())
        return false;
    {
        // Held for the lookup alone. Two threads may both miss and read the config, but they then
        // store the answer for the same KUID, so the repeat does no harm.
        std::lock_guard<std::mutex> lock(m_mutex);
        if (auto found = m_isTexture.find(kuid); found != m_isTexture.end())
            return found->second;
    }
    const TagContainer config = KOBGetAssetConfig(kuid);
    // Returns without storing, so the next call reads the config again.
    if (config.IsNull())
        return false;
    static const Zel::PString kindTag = TagContainer::MakeTagName("kind");
    const char* kind = config.GetString(kindTag).Text();
    // The whole string must match: "texture-group" gives false, and so does a missing kind. False
    // is cached just like true.
    const bool texture = kind && std::strcmp(kind, "texture") == 0;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_isTexture[kuid] = texture;
    return texture;
}

bool AssetCellDatabase::IsAssetUsable(const KUID& kuid)
{
    KOBAssetInfo info;
    if (kuid.IsNull() || !KOBGetAssetInfo(kuid, info, kKOBInfoHealth | kKOBInfoDependencies))
        return false;
    constexpr uint8_t kProblems =
        KOBAssetInfo::kFaulty | KOBAssetInfo::kMissingDependencies | KOBAssetInfo::kFaultyDependencies;
    // The usable bit is in the first status byte and the problem bits in the second. A usable
    // asset with kMissingDependencies set is still refused.
    return (info.status[0] & KOBAssetInfo::kUsable) != 0 && (info.status[1] & kProblems) == 0;
}

std::string AssetCellDatabase::GetDisplayName(const KUID& kuid)
{
    return KOBGetAssetName(kuid).Text();
}

int32_t AssetCellDatabase::GetInterfaceSizeLevel()
{
    // A mode of 3 gives 2, and -1 gives 0.
    return std::clamp(UIScaleMode::Get(), 0, 2);
}

void AssetCellDatabase::ClearImages()
{
    // Also forgets which assets had no image, so those are looked up again; the cached kinds stay.
    m_images.clear();
}

AssetCellDatabase& AssetCellDatabase::ForProgram()
{
    // Never destroyed: its images hold specs and textures, which must not be let go after the
    // spec manager and the renderer at exit.
    static AssetCellDatabase* services = new AssetCellDatabase;
    return *services;
}

void AssetCellDatabase::InstallForProgram()
{
    // Both registrations get the same object, so cells and glyphs share one image cache and its
    // limit.
    AssetCellServices::Install(&ForProgram());
    CustomGlyphs::SetPictureSource(&ForProgram());
}
