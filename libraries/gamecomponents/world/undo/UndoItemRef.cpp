/*
 * Names an undoable thing by kind plus id or position and forwards the work to the handler
 * installed for that kind. WriteState and ReadState frame each handler's data as a kind byte, a
 * 32-bit length and the data, so a reader can step over a record it cannot apply. Queries without
 * a handler fall back to fixed answers.
 */
#include "undo/UndoItemRef.h"

#include "items/WorldItemHandle.h"
#include "items/WorldItemRegistry.h"
#include "items/WorldListItem.h"
#include "streams/CXStream.h"
#include "streams/CXStreamSubfile.h"
#include "undo/UndoItemKindHandler.h"
#include "undo/UndoItemRefList.h"

namespace UndoItemRefRecord {

bool ReadWord(CXStream& stream, uint32_t& value)
{
    uint32_t w = 0;
    const bool whole = stream.ReadBytes(&w, 4) == 4;
    // A short read yields 0, not a value made of the bytes that did arrive.
    value = whole ? w : 0;
    return whole;
}

} // namespace UndoItemRefRecord

UndoItemRef UndoItemRef::ForItem(int32_t kind, const WorldListItem* item, bool context, bool deferred)
{
    if (!item)
        return UndoItemRef();
    UndoItemRef ref;
    ref.kind = kind;
    // Keeping the id, not the pointer, lets the reference find an item that was deleted and made
    // again at the same id.
    ref.id = item->GetId();
    ref.context = context ? 1 : 0;
    ref.deferred = deferred ? 1 : 0;
    return ref;
}

UndoItemRef UndoItemRef::ForId(int32_t kind, uint32_t id, bool context)
{
    UndoItemRef ref;
    ref.kind = kind;
    ref.id = id;
    ref.context = context ? 1 : 0;
    return ref;
}

UndoItemRef UndoItemRef::AtPosition(int32_t kind, const WorldCoordinate& position, bool context)
{
    UndoItemRef ref;
    ref.kind = kind;
    ref.position = position;
    ref.context = context ? 1 : 0;
    return ref;
}

// The context and deferred marks are ignored. Ground kinds compare by position and list kinds by
// id; a kind in neither group equals nothing, not even itself.
bool UndoItemRef::Equals(const UndoItemRef& other) const
{
    if (kind != other.kind)
        return false;
    if (kind == kNothing)
        return true;
    if (kind >= kGroundSection && kind <= kGroundGridVertex)
        return position.Equals(other.position);
    if (IsListKind())
        return id == other.id;
    return false;
}

WorldListItem* UndoItemRef::Resolve(W2WorldState& world) const
{
    if (!IsListKind())
        return nullptr;
    UndoItemKindHandler* handler = UndoItemKindHandler::Get(kind);
    return handler ? handler->Resolve(world, *this) : nullptr;
}

bool UndoItemRef::HasHandle(W2WorldState& world) const
{
    WorldListItem* item = Resolve(world);
    // True here does not mean that an item exists: a reference that resolves to nothing also
    // counts as having a handle.
    if (!item)
        return true;
    return item->GetList() && WorldItemRegistry::Find(item) != nullptr;
}

WorldItemHandle* UndoItemRef::AcquireHandle(W2WorldState& world) const
{
    return WorldItemHandle::Acquire(Resolve(world));
}

void UndoItemRef::CollectRelated(W2WorldState& world, UndoItemRefList& out) const
{
    UndoItemKindHandler* handler = UndoItemKindHandler::Get(kind);
    if (handler)
        handler->CollectRelated(world, *this, out);
    else
        out.Append(*this);
}

bool UndoItemRef::IsSessionItem(W2WorldState& world) const
{
    if (kind == kNothing || kind <= kGroundGridVertex || kind >= kKindCount)
        return false;
    UndoItemKindHandler* handler = UndoItemKindHandler::Get(kind);
    return handler && handler->IsSessionItem(world, *this);
}

bool UndoItemRef::IsRouteItem(W2WorldState& world) const
{
    if (kind == kNothing || kind >= kKindCount)
        return false;
    // Ground kinds are route without asking a handler, matching IsSessionItem, which refuses them.
    if (kind <= kGroundGridVertex)
        return true;
    UndoItemKindHandler* handler = UndoItemKindHandler::Get(kind);
    return handler ? handler->IsRouteItem(world, *this) : true;
}

void UndoItemRef::WriteState(W2WorldState& world, CXStream& stream) const
{
    stream.WriteByte(uint8_t(kind));
    // The length is known only after the data, so a zero holds its place. If it sits at 101, data
    // starts at 105; an absent item writes one byte, ending at 106, and the length becomes 106 -
    // 101 - 4 = 1.
    const int64_t lengthAt = stream.GetPosition();
    const uint32_t zero = 0;
    stream.Write(&zero, 4);
    if (UndoItemKindHandler* handler = UndoItemKindHandler::Get(kind))
        handler->WriteData(world, *this, stream);
    else
        stream.WriteByte(0);
    const int64_t end = stream.GetPosition();
    const uint32_t length = uint32_t(end - lengthAt - 4);
    stream.Seek(lengthAt, 0);
    stream.Write(&length, 4);
    // Back to the end, or the next record would overwrite this one's data.
    stream.Seek(end, 0);
}

void UndoItemRef::ReadState(W2WorldState& world, CXStream& stream, uint32_t flags) const
{
    uint8_t recorded = 0;
    if (stream.ReadBytes(&recorded, 1) != 1)
        return;
    uint32_t length = 0;
    if (!UndoItemRefRecord::ReadWord(stream, length))
        return;
    const int64_t start = stream.GetPosition();
    const uint64_t left = stream.GetBytesLeft();
    // A length beyond the stream is cut to what remains: 50 with 20 bytes left gives 20.
    const uint64_t span = length < left ? length : left;
    const int64_t end = start + int64_t(span);
    // Only the low byte of the kind was written, so only that is compared; a record of another
    // kind is skipped, not applied.
    if (recorded == uint8_t(kind) && span > 0) {
        // The kind reads from a window of exactly the record's bytes.
        CXStreamSubfile window;
        window.Open(stream, span);
        uint8_t present = 0;
        if (window.ReadBytes(&present, 1) == 1 && present != 0)
            if (UndoItemKindHandler* handler = UndoItemKindHandler::Get(kind))
                handler->ReadData(world, *this, window, flags);
        window.Close();
    }
    // However much the handler read, the stream ends up at the next record.
    if (stream.GetPosition() != end)
        stream.Seek(end, 0);
}

void UndoItemRef::DeleteItem(W2WorldState& world) const
{
    if (UndoItemKindHandler* handler = UndoItemKindHandler::Get(kind))
        handler->DeleteItem(world, *this);
}

void UndoItemRef::ExtendBox(W2WorldState& world, WorldBox& box) const
{
    if (UndoItemKindHandler* handler = UndoItemKindHandler::Get(kind))
        handler->ExtendBox(world, *this, box);
}
