#include "element/ElementAssetImages.h"

#include "element/IElement.h"
#include "manager/KOBSpecLookup.h"
#include "specs/ResourceSpecs.h"
#include "ui/TextureGroup.h"

#include <vector>

namespace ElementAssetImages {

void Resolve(IElement& element, const KUID& kuid)
{
    TextureGroup& skin = element.GetSkin();
    skin.Clear();
    if (kuid.IsNull())
        return;
    // Built-in assets of a negative user have only the versionless KUID.
    const KUID asset = kuid.userId < 0 ? KUID(kuid.userId, kuid.contentId, 127) : kuid;
    SpecReference spec;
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
    if (auto* texture = spec.As<TextureAssetSpec>())
        skin.SetEntry(0, ResourceHandle(spec, static_cast<HolvarTextureResource*>(texture), false));
}

} // namespace ElementAssetImages
