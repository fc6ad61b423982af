/*
 * Fills an element's skin from an asset by trying, in order, a texture group, a texture, a ground
 * texture and finally a thumbnail. The first kind that matches ends the search, and the skin is
 * cleared beforehand, so a search without a result leaves it empty. The thumbnail step goes
 * through a function pointer that can be installed from another thread.
 */
#include "element/ElementAssetImages.h"

#include "element/IElement.h"
#include "manager/KOBSpecLookup.h"
#include "kinds/SpecKinds.h"
#include "specs/ResourceSpecs.h"
#include "ui/TextureGroup.h"

#include "textures/HolvarTextureResource.h"

#include <atomic>
#include <vector>

namespace ElementAssetImages {

namespace {
std::atomic<ThumbnailFinder> g_thumbnails{nullptr};
} // namespace

void SetThumbnailFinder(ThumbnailFinder finder)
{
    g_thumbnails.store(finder);
}

void Resolve(IElement& element, const KUID& kuid)
{
    TextureGroup& skin = element.GetSkin();
    skin.Clear();
    if (kuid.IsNull())
        return;
    // Built-in assets of a negative user have only the versionless KUID.
    const KUID asset = kuid.userId < 0 ? KUID(kuid.userId, kuid.contentId, 127) : kuid;
    SpecReference spec;
    // Set again from asset before each look-up, so every search starts from the same KUID whatever
    // the one before left in it.
    KUID wanted = asset;
    KOBGetSpecFromAsset(spec, nullptr, wanted, &SpecTypeTestFor<TextureGroupSpec>, false, true);
    if (auto* group = spec.As<TextureGroupAssetSpec>()) {
        std::vector<ResourceHandle> entries;
        for (uint32_t i = 0; i < group->GetGroup().GetEntryCount(); ++i)
            entries.push_back(group->GetGroup().GetEntry(int32_t(i), false));
        skin.Assign(entries);
        return;
    }
    wanted = asset;
    KOBGetSpecFromAsset(spec, nullptr, wanted, &SpecTypeTestFor<TextureSpec>, false, true);
    if (auto* texture = spec.As<TextureAssetSpec>()) {
        skin.SetEntry(0, ResourceHandle(spec, static_cast<HolvarTextureResource*>(texture), false));
        return;
    }
    // A ground texture shows its main image ("texture", else <file base>.texture).
    wanted = asset;
    KOBGetSpecFromAsset(spec, nullptr, wanted, &SpecTypeTestFor<GroundTextureSpec>, false, true);
    if (auto* ground = spec.As<GroundTextureSpec>(); ground && ground->GetAccessor()) {
        // A spec that is itself a texture is used directly; otherwise the file is worked out from
        // the config or the base name.
        if (auto* texture = spec.As<HolvarTextureResource>()) {
            skin.SetEntry(0, ResourceHandle(spec, texture, false));
            return;
        }
        const Zel::PString named = ground->GetConfig().GetString(Zel::PString("texture"));
        const CXString file = named.Length() > 0 ? HolvarBaseSpec::MakeFilePath(named.Text(), nullptr)
                                                 : CXString::Format("%s.texture", ground->GetFileNameBase().Text());
        skin.SetEntryFromFile(0, ground->GetAccessor(), file);
        // The last argument is the plain-picture choice that the thumbnail path below makes by
        // file name; here build numbers under 390 select it.
        if (HolvarTextureResource* resource = skin.GetEntry(0, false).GetTextureResource())
            resource->SetSource(ground->GetAccessor(), file, ground->GetBuildHundredths() < 390);
        return;
    }
    CXAutoReference<HolvarAssetAccessor> accessor;
    CXString file;
    // Loaded once, so the pointer tested is the pointer called even if SetThumbnailFinder runs in
    // between.
    const ThumbnailFinder thumbnails = g_thumbnails.load();
    if (!thumbnails || !thumbnails(asset, 64, accessor, file) || !accessor || file.IsEmpty())
        return;
    skin.SetEntryFromFile(0, accessor.Get(), file);
    // Plain pictures load as they are; ".texture" files as textures.
    if (HolvarTextureResource* resource = skin.GetEntry(0, false).GetTextureResource())
        resource->SetSource(accessor.Get(), file, HolvarTextureResource::IsPlainPictureName(file.Text()));
}

} // namespace ElementAssetImages
