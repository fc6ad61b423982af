/*
 * Maps each undo kind to one process-wide handler and supplies the default and list-based
 * handlers. UndoItemRef looks a handler up by kind and passes itself in; the list form then finds
 * the item by id at each call, keeping no pointer between calls.
 */
#include "undo/UndoItemKindHandler.h"

#include "items/WorldList.h"
#include "streams/CXStream.h"
#include "undo/UndoItemRefList.h"

#include <array>
#include <atomic>

namespace UndoItemKindHandlerTable {

// Built on first use with null slots, so Install also works during static initialisation; the
// atomics allow Install and Get on different threads.
std::array<std::atomic<UndoItemKindHandler*>, UndoItemRef::kKindCount>& Slots()
{
    static std::array<std::atomic<UndoItemKindHandler*>, UndoItemRef::kKindCount> slots{};
    return slots;
}

} // namespace UndoItemKindHandlerTable

void UndoItemKindHandler::Install(int32_t kind, UndoItemKindHandler* handler)
{
    if (kind > 0 && kind < UndoItemRef::kKindCount)
        UndoItemKindHandlerTable::Slots()[size_t(kind)].store(handler);
}

UndoItemKindHandler* UndoItemKindHandler::Get(int32_t kind)
{
    if (kind <= 0 || kind >= UndoItemRef::kKindCount)
        return nullptr;
    return UndoItemKindHandlerTable::Slots()[size_t(kind)].load();
}

void UndoItemKindHandler::CollectRelated(W2WorldState&, const UndoItemRef& ref, UndoItemRefList& out)
{
    out.Append(ref);
}

void UndoItemKindHandler::WriteData(W2WorldState&, const UndoItemRef&, CXStream& stream)
{
    // A zero present byte makes UndoItemRef::ReadState skip ReadData.
    stream.WriteByte(0);
}

WorldListItem* UndoListItemKind::Resolve(W2WorldState& world, const UndoItemRef& ref)
{
    WorldList* list = GetList(world);
    return list ? list->GetItem(ref.id) : nullptr;
}

void UndoListItemKind::WriteData(W2WorldState& world, const UndoItemRef& ref, CXStream& stream)
{
    WorldList* list = GetList(world);
    WorldListItem* item = list ? list->GetItem(ref.id) : nullptr;
    if (!item || !IsRecordable(item)) {
        stream.WriteByte(0);
        return;
    }
    // ReadState consumes this byte, so ReadData starts directly at the list's record.
    stream.WriteByte(1);
    list->SaveSingleItem(stream, item);
}

void UndoListItemKind::ReadData(W2WorldState& world, const UndoItemRef& ref, CXStream& stream, uint32_t)
{
    WorldList* list = GetList(world);
    if (!list)
        return;
    // Must come before the load, which overwrites the existing item.
    if (WorldListItem* existing = list->GetItem(ref.id))
        BeforeRestore(world, existing);
    WorldListItem* item = nullptr;
    // An item at the id is reloaded in place, a missing one made again.
    list->LoadSingleItem(stream, item, WorldList::kFormat, WorldList::kLoadOnlyOrdinary);
    if (item)
        OnRestored(world, item);
}

void UndoListItemKind::DeleteItem(W2WorldState& world, const UndoItemRef& ref)
{
    WorldList* list = GetList(world);
    // Deleting the item also takes it out of its list, so no Remove is needed.
    if (WorldListItem* item = list ? list->GetItem(ref.id) : nullptr)
        delete item;
}
