#pragma once

#include "undo/UndoItemRef.h"

#include <cstdint>

class CXStream;
class W2WorldState;
class WorldList;
class WorldListItem;

// What one kind of undo reference means, given by the subsystem that owns the
// kind (the ground its kinds 1 to 3, the track its vertices, stretches and
// layers, and so on) and installed per kind for every world. The defaults
// resolve nothing, record an absent item and restore nothing.
class UndoItemKindHandler
{
public:
    virtual ~UndoItemKindHandler() = default;

    virtual WorldListItem* Resolve(W2WorldState&, const UndoItemRef&) { return nullptr; }
    // Appends the reference's related items; the default is the reference itself.
    virtual void CollectRelated(W2WorldState&, const UndoItemRef& ref, UndoItemRefList& out);
    virtual bool IsSessionItem(W2WorldState&, const UndoItemRef&) { return false; }
    // A missing item counts as route.
    virtual bool IsRouteItem(W2WorldState& world, const UndoItemRef& ref) { return !IsSessionItem(world, ref); }
    // The present byte, then the item's data when it exists.
    virtual void WriteData(W2WorldState&, const UndoItemRef&, CXStream& stream);
    // After the present byte was read as non-zero; the stream is a window of
    // the record's bytes.
    virtual void ReadData(W2WorldState&, const UndoItemRef&, CXStream&, uint32_t) {}
    virtual void DeleteItem(W2WorldState&, const UndoItemRef&) {}
    virtual void ExtendBox(W2WorldState&, const UndoItemRef&, WorldBox&) {}

    // Null uninstalls; a handler must outlive every world that uses it.
    static void Install(int32_t kind, UndoItemKindHandler* handler);
    static UndoItemKindHandler* Get(int32_t kind);
};

// The form most list kinds share: the item is the one at the reference's id
// in the kind's list, its state the list's single-item record (created again
// when missing, reloaded in place otherwise), and a creation is undone by
// deleting the item.
class UndoListItemKind : public UndoItemKindHandler
{
public:
    // The world's list of the kind; null when the world has none.
    virtual WorldList* GetList(W2WorldState& world) = 0;
    // After a record was read into the item (made or reloaded).
    virtual void OnRestored(W2WorldState&, WorldListItem*) {}
    // Before a record is read over an item that exists.
    virtual void BeforeRestore(W2WorldState&, WorldListItem*) {}

    WorldListItem* Resolve(W2WorldState& world, const UndoItemRef& ref) override;
    void WriteData(W2WorldState& world, const UndoItemRef& ref, CXStream& stream) override;
    void ReadData(W2WorldState& world, const UndoItemRef& ref, CXStream& stream, uint32_t flags) override;
    void DeleteItem(W2WorldState& world, const UndoItemRef& ref) override;

protected:
    // Whether the item's record may be written (map objects write only items of category bit 0).
    virtual bool IsRecordable(WorldListItem*) { return true; }
};
