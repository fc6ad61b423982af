/*
 * Keeps a world list in step with the script libraries of a context, so that libraries can be
 * saved and loaded as list items. An item holds a plain pointer and passes identity and stream
 * calls on to its library. Items are made in two ways: by Follow, for libraries the context
 * already has, and by the installed maker, which goes from a KUID to a library through the world's
 * context.
 */
#include "world/GSOWorldLibraries.h"

#include "context/HolvarScriptContext.h"
#include "exceptions/GSOWorldScriptMembers.h"
#include "factories/WorldItemKinds.h"
#include "filters/KOBMatchListFilter.h"
#include "objects/HolvarScriptLibrary.h"
#include "assetapi/KOBAssetInfo.h"

#include <unordered_set>
#include <vector>

namespace {

// The list class the saved-game and session readers give the script objects.
constexpr uint8_t kScriptListClass = 12;

// Gives null instead of an item when there is no world, no script context, a null KUID, or a
// library that is absent or has failed.
WorldListItem* MakeLibraryItem(W2WorldState* world, const KUID& kuid)
{
    HolvarScriptContext* context = world ? GSOWorldScriptMembers::GetScriptContext(*world) : nullptr;
    if (!context || kuid.IsNull())
        return nullptr;
    HolvarScriptLibrary* library = context->GetScriptLibrary(kuid);
    if (!library || library->HasFailed())
        return nullptr;
    return new GSOWorldLibraryItem(*library);
}

} // namespace

KUID GSOWorldLibraryItem::GetAssetKUID() const
{
    return m_library->GetAssetKUID();
}

uint32_t GSOWorldLibraryItem::GetCategoryMask() const
{
    // Asked first, so a global library gets 0 without an asset lookup. When the asset info can't
    // be read, the item keeps the normal category and isn't taken for a settings page.
    if (m_library->LoadsInGlobalContext())
        return 0;
    KOBAssetInfo info;
    const KUID kuid = GetAssetKUID();
    if (!kuid.IsNull() && KOBGetAssetInfo(kuid, info, kKOBInfoCategories) &&
        KOBMatchListPattern(info.categoryClass.View(), "#GSET"))
        return 0;
    return kWorldCategoryItem;
}

void GSOWorldLibraryItem::Save(CXStream& stream)
{
    m_library->Save(stream);
}

void GSOWorldLibraryItem::Load(CXStream& stream)
{
    m_library->Load(stream);
}

GSOWorldLibraries::GSOWorldLibraries(W2WorldState& world) : m_list(&world, 0, kScriptListClass) {}

WorldList& GSOWorldLibraries::Follow(HolvarScriptContext& context)
{
    const std::vector<HolvarScriptLibrary*>& libraries = context.GetLibraries();
    const std::unordered_set<HolvarScriptLibrary*> present(libraries.begin(), libraries.end());
    std::unordered_set<HolvarScriptLibrary*> listed;
    // Unwanted items are gathered here and deleted after the walk, so the list doesn't change
    // under ForEach. For context libraries A, B, C and items A, B, B, D, the second B and D go,
    // and an item for C is added.
    std::vector<WorldListItem*> gone;
    m_list.ForEach([&](WorldListItem* item) {
        auto* named = dynamic_cast<GSOWorldLibraryItem*>(item);
        // An item of a library that went, or a second item of one library.
        if (!named || !present.count(&named->Library()) || !listed.insert(&named->Library()).second)
            gone.push_back(item);
    });
    for (WorldListItem* item : gone)
        delete item;
    // Runs after the deletions, so new items can take the ids that these freed.
    for (HolvarScriptLibrary* library : libraries) {
        if (listed.count(library))
            continue;
        auto* item = new GSOWorldLibraryItem(*library);
        // The list didn't take the item, so it is still owned here. The library stays unlisted,
        // and the next call tries it again.
        if (m_list.Add(item, WorldList::kModeLowest) == kWorldNoId)
            delete item;
    }
    return m_list;
}

void GSOWorldLibraries::InstallItemMaker()
{
    InstallWorldLibraryItemMaker(&MakeLibraryItem);
}
