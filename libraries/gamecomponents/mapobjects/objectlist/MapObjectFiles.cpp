/*
 * Answers file and object queries about a world by finding its Objects and passing the call on, or
 * by casting a list item to MapKindBase and reading it. The class keeps no state of its own, so
 * each call looks its target up afresh. An item that is null or of another type gets a neutral
 * answer: zero flags, an empty name or layer 0.
 */
#include "MapObjectFiles.h"

#include "Objects.h"
#include "objects/MapKindBase.h"

#include <string>

namespace MapObjectFilesLocal
{
// "route" gives "route.obs"; a null base is taken as empty text and gives ".obs".
CXString FileOf(const char* base) { return CXString((std::string(base ? base : "") + ".obs").c_str()); }
} // namespace MapObjectFilesLocal

void MapObjectFiles::LoadFile(W2WorldState& world, HolvarAssetAccessor& accessor, const char* base, uint32_t mask)
{
    if (Objects* objects = Objects::Find(&world))
        objects->LoadFile(accessor, MapObjectFilesLocal::FileOf(base), mask);
}

bool MapObjectFiles::SaveFile(W2WorldState& world, HolvarAssetAccessor& accessor, const char* base, uint32_t mask)
{
    Objects* objects = Objects::Find(&world);
    return !objects || objects->SaveFile(accessor, MapObjectFilesLocal::FileOf(base), mask);
}

WorldList* MapObjectFiles::GetObjectList(W2WorldState& world)
{
    Objects* objects = Objects::Find(&world);
    return objects ? &objects->GetList() : nullptr;
}

uint32_t MapObjectFiles::GetStateFlags(WorldListItem* item)
{
    const auto* object = dynamic_cast<MapKindBase*>(item);
    if (!object)
        return 0;
    // Objects on the track and scenery with track keep a name as full map objects do.
    const uint32_t flags = uint32_t(object->GetFlags());
    return object->KeepsName() ? flags | kFlagNamed : flags;
}

CXString MapObjectFiles::GetName(WorldListItem* item)
{
    const auto* object = dynamic_cast<MapKindBase*>(item);
    return object ? CXString(object->GetName().c_str()) : CXString();
}

CXString MapObjectFiles::GetScriptName(WorldListItem* item)
{
    const auto* object = dynamic_cast<MapKindBase*>(item);
    return object ? CXString(object->GetScriptName().c_str()) : CXString();
}

uint8_t MapObjectFiles::GetLayer(WorldListItem* item)
{
    const auto* object = dynamic_cast<MapKindBase*>(item);
    return object ? object->GetLayer() : 0;
}

uint8_t MapObjectFiles::GetOwnLayer(WorldListItem* item) { return GetLayer(item); }

void MapObjectFiles::SetLayer(WorldListItem* item, uint8_t layer)
{
    auto* object = dynamic_cast<MapKindBase*>(item);
    // A layer value of kind 0 is ignored, and the object stays on the layer it had.
    if (!object || MapKindLayerKind(layer) == 0)
        return;
    object->SetLayer(layer, 0);
}

int32_t MapObjectFiles::GetOriginObjectId(W2WorldState& world)
{
    Objects* objects = Objects::Find(&world);
    // -1 stands for a world without an object list.
    return objects ? objects->GetWorldOriginId() : -1;
}
