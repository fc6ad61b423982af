#pragma once

#include "layers/LayerDialogs.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class WorldEditor;

// The editor's layer panel on the edited world's side: the route's and the
// session's layers as rows, a row's flags and name changes written back in
// one undo step, the current layer, layer moves validated on a copy of the
// table and carried out with their items in one undo step, and the delete
// dialog of a layer (its answer carried out by HandleDeleteLayerResult).
// The rows never show the table's "made" bit; writing a row back keeps it.
//
// World thread only: every call runs inside a job of the edited world.
class LayerPanel
{
public:
    struct Row
    {
        uint8_t id = 0;
        uint8_t flags = 0; // LayerEntry's hidden and locked bits
        std::string name;
        bool operator==(const Row&) const = default;
    };

    LayerPanel(WorldEditor& editor, LayerDialogServices& services) : m_editor(editor), m_services(services) {}

    // Told of each layer whose hidden or locked bit Apply changed (the
    // world's objects and track follow it); none: nobody is told.
    void SetFlagsChanged(std::function<void(uint8_t id)> changed) { m_flagsChanged = std::move(changed); }

    // The layers of a kind (1 route, 2 session) in id order.
    std::vector<Row> Rows(int kind) const;
    uint8_t GetActiveLayer() const;
    bool IsKindLocked(int kind) const;
    bool IsNameUsed(const std::string& name) const;
    std::string GetLayerName(uint8_t id) const;

    // Writes the rows that differ from the table (names, hidden and locked
    // bits) in one undo step; a row of a locked kind, a missing layer, an
    // empty name or one another layer has is left as the table holds it.
    // True when anything changed.
    bool Apply(const std::vector<Row>& rows);
    // Makes the layer current (a locked route's layers cannot be).
    void Select(uint8_t id);

    // Whether the table would take the move (tried on a copy) and no object
    // of the moved layer would pass before the track it stands on; a refused
    // move is told to the user (the order's refusal names the moved layer and
    // the layer of that track).
    bool ValidateMove(uint8_t from, uint8_t to);
    // The moved layer's own track carries objects of it or of later layers:
    // the move changes which layer they lie above, so it is confirmed first.
    bool NeedsMoveWarning(uint8_t from, uint8_t to) const;
    // The move with the items of every layer whose id changes, in one undo
    // step; the moved layer becomes current.
    bool MoveLayer(uint8_t from, uint8_t to);

    // The layers the layer's contents may go to: every other layer of both
    // kinds, route layers first, in id order.
    std::vector<Row> MergeTargets(uint8_t from) const;
    // The layer's objects and track go to the target layer and the layer
    // goes, in one undo step (every slot of both kinds recorded); the target
    // becomes current. Refused for a missing layer or target, the same layer,
    // or a route layer of a locked route (the user is offered to unlock it).
    bool MergeInto(uint8_t from, uint8_t into);

    // The delete dialog of the layer (an open one is dropped first); null
    // when the layer is missing, the last of its kind, or of a locked route
    // (the user is offered to unlock it). Its answer is carried out as it
    // comes; IsDeleteAnswered tells when.
    DlgDeleteLayer* OpenDelete(uint8_t id);
    DlgDeleteLayer* GetDeleteDialog() const { return m_delete.get(); }
    bool IsDeleteAnswered() const { return m_deleteAnswered; }
    void CloseDelete();

private:
    WorldEditor& m_editor;
    LayerDialogServices& m_services;
    std::function<void(uint8_t id)> m_flagsChanged;
    std::unique_ptr<DlgDeleteLayer> m_delete;
    bool m_deleteAnswered = false;
};
