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
    SpecReference spec;
    KUID wanted = kuid;
    KOBGetSpecFromAsset(spec, nullptr, wanted, &SpecTypeTestFor<TextureGroupSpec>, false, true);
    if (auto* group = spec.As<TextureGroupAssetSpec>()) {
        std::vector<ResourceHandle> entries;
        for (uint32_t i = 0; i < group->GetGroup().GetEntryCount(); ++i)
            entries.push_back(group->GetGroup().GetEntry(int32_t(i), false));
        skin.Assign(entries);
        return;
    }
    wanted = kuid;
    KOBGetSpecFromAsset(spec, nullptr, wanted, &SpecTypeTestFor<TextureSpec>, false, true);
    if (auto* texture = spec.As<TextureAssetSpec>())
        skin.SetEntry(0, ResourceHandle(spec, static_cast<HolvarTextureResource*>(texture), false));
}

} // namespace ElementAssetImages
