/*
 * Gives a layer panel its rows and carries out its edits, moves, merges and deletions on the
 * editor's layer table. The table is fetched anew in each operation and may be null, which yields
 * an empty or false result. Changes follow one order: check, open an undo step, record the slots,
 * change the table, apply the resulting id map to the world, close the step, then update the
 * editor. After a move or merge the active layer is looked up in that map, since ids may have
 * shifted.
 */
#include "layers/LayerPanel.h"

#include "graph/LayerTable.h"
#include "log/ZelLogChannel.h"
#include "module/WorldEditor.h"

namespace
{

// The only flags a Row carries; Apply leaves all other bits of a layer as they are.
constexpr uint8_t kRowFlags = LayerTable::kFlagHidden | LayerTable::kFlagLocked;

// Every slot of the kinds a change may touch, as it was, into the open step.
void RecordKinds(LayerDialogServices& services, int a, int b)
{
    for (int i = 0; i < 256; ++i) {
        const int kind = GetLayerKind(uint8_t(i));
        // Empty slots are recorded too, since a move may fill them. Kind 0 is skipped, and equal a
        // and b record each slot once.
        if (kind != 0 && (kind == a || kind == b))
            services.RecordLayer(uint8_t(i));
    }
}

} // namespace

std::vector<LayerPanel::Row> LayerPanel::Rows(int kind) const
{
    std::vector<Row> rows;
    const LayerTable* table = m_editor.GetLayerTable();
    if (!table)
        return rows;
    // The counter is an int because a uint8_t would wrap at 255 and never end the loop. Rows come
    // out in ascending id order.
    for (int i = 0; i < 256; ++i)
        if (GetLayerKind(uint8_t(i)) == kind && table->HasLayer(uint8_t(i)))
            rows.push_back(
                {uint8_t(i), uint8_t(table->GetLayerFlags(uint8_t(i)) & kRowFlags), table->GetLayerName(uint8_t(i))});
    return rows;
}

uint8_t LayerPanel::GetActiveLayer() const { return m_editor.GetActiveLayer(); }

bool LayerPanel::IsKindLocked(int kind) const
{
    const LayerTable* table = m_editor.GetLayerTable();
    return table && table->IsKindLocked(kind);
}

bool LayerPanel::IsNameUsed(const std::string& name) const
{
    uint8_t id = 0;
    const LayerTable* table = m_editor.GetLayerTable();
    return table && table->FindLayerByName(name, id);
}

std::string LayerPanel::GetLayerName(uint8_t id) const
{
    const LayerTable* table = m_editor.GetLayerTable();
    return table ? table->GetLayerName(id) : std::string();
}

// Works in two passes: the first collects the rows that differ and may be changed, the second
// writes them. Refused rows are skipped without stopping the rest, and true means at least one row
// was written.
bool LayerPanel::Apply(const std::vector<Row>& rows)
{
    LayerTable* table = m_editor.GetLayerTable();
    if (!table)
        return false;
    std::vector<Row> changed;
    for (const Row& row : rows) {
        if (!table->HasLayer(row.id) || table->IsKindLocked(GetLayerKind(row.id)) || row.name.empty())
            continue;
        const std::string& name = table->GetLayerName(row.id);
        uint8_t holder = 0;
        // A layer may be given a name that the lookup finds on itself, which is why the holder's
        // id is compared.
        if (row.name != name && table->FindLayerByName(row.name, holder) && holder != row.id) {
            Zel::LogWarning("LayerPanel::Apply> the name \"%s\" is used already", row.name.c_str());
            continue;
        }
        if (row.name != name || (row.flags & kRowFlags) != (table->GetLayerFlags(row.id) & kRowFlags))
            changed.push_back(row);
    }
    // Leaving here keeps an empty step out of the undo record.
    if (changed.empty())
        return false;
    std::vector<uint8_t> flagged;
    m_services.BeginUndoStep();
    for (const Row& row : changed) {
        m_services.RecordLayer(row.id);
        const uint8_t was = table->GetLayerFlags(row.id);
        // Takes the two row bits from the row and the remaining bits from the table.
        const uint8_t flags = uint8_t((was & ~kRowFlags) | (row.flags & kRowFlags));
        table->RestoreLayer(row.id, true, flags, row.name);
        if (flags != was)
            flagged.push_back(row.id);
    }
    m_services.EndUndoStep();
    // Listeners are told only after the step is closed and all rows are written, and not for a
    // mere rename.
    if (m_flagsChanged)
        for (const uint8_t id : flagged)
            m_flagsChanged(id);
    m_editor.OnLayersChanged();
    return true;
}

void LayerPanel::Select(uint8_t id) { m_editor.SetActiveLayer(id); }

// Checks a move without changing the real table, and shows a message for a refusal. MoveLayer
// doesn't repeat these checks, so this comes first.
bool LayerPanel::ValidateMove(uint8_t from, uint8_t to)
{
    const LayerTable* table = m_editor.GetLayerTable();
    if (!table)
        return false;
    // A drop lands among the kind's packed layers (or just after them, from
    // the other kind); the table tries the rest on a copy.
    const int kind = GetLayerKind(from), toKind = GetLayerKind(to);
    const int base = toKind == 2 ? 128 : 0;
    const int packed = toKind ? table->CountLayers(toKind) : 0;
    // Kind 2 ids start at 128. With three packed layers there, 128 to 130 are valid within the
    // kind; from the other kind 131 is valid too, as the place just after them, provided fewer
    // than 64 are in use.
    const bool placed = toKind != 0 && (kind == toKind ? to - base < packed : to - base <= packed && packed < 64);
    // The trial also fills change.map, which the order check below reads.
    LayerTable trial = *table;
    LayerChange change;
    if (!placed || !trial.MoveLayer(from, to, change)) {
        m_services.ShowMessage(m_services.Localise("$grps_layers_move_error"), 0);
        return false;
    }
    // The moved layer's objects may not pass before the track they stand
    // on: ordered are only the moved layer (first) and the layers it passes
    // on its way to an earlier place (after it), so that an order the world
    // had already, or track the moved layer passes on its way later (which
    // the move warning asks about), refuses nothing.
    std::array<int16_t, 256> order;
    order.fill(-1);
    order[from] = 0;
    // If the trial maps 5 to 2 and shifts 2, 3 and 4 to 3, 4 and 5, then layer 5 gets order 0,
    // those three get 1 and the rest stay at -1. On a move to a later id no layer gets 1.
    for (size_t i = 0; i < 256; ++i)
        if (i != from && table->HasLayer(uint8_t(i)) && i < from && change.map[i] < 256 &&
            change.map[i] > change.map[from])
            order[i] = 1;
    uint8_t under = 0;
    if (m_services.HasLayerOrderConflict(order, under)) {
        std::string text = m_services.Localise("$grps_layers_move_error_tside");
        text = layerdialogs::ReplaceAll(text, "$(FROM_LAYER_NAME)", table->GetLayerName(from));
        text = layerdialogs::ReplaceAll(text, "$(MAX_LAYER_NAME)", table->GetLayerName(under));
        Zel::LogWarning("LayerPanel::ValidateMove> layer %d to %d puts objects before the track of layer %d", int(from),
                        int(to), int(under));
        m_services.ShowMessage(text, 0);
        return false;
    }
    return true;
}

bool LayerPanel::NeedsMoveWarning(uint8_t from, uint8_t) const
{
    // The answer depends on the moved layer alone, whatever its destination.
    return m_services.LayerCarriesLaterObjects(from);
}

bool LayerPanel::MoveLayer(uint8_t from, uint8_t to)
{
    LayerTable* table = m_editor.GetLayerTable();
    if (!table)
        return false;
    m_services.BeginUndoStep();
    // A move between kinds can renumber both, so both are recorded.
    RecordKinds(m_services, GetLayerKind(from), GetLayerKind(to));
    LayerChange change;
    const bool moved = table->MoveLayer(from, to, change);
    if (moved)
        m_services.ApplyLayerChange(change);
    m_services.EndUndoStep();
    if (!moved)
        return false;
    const uint16_t now = change.map[from];
    // The moved layer becomes the active one under its new id; the requested place serves if the
    // map holds no valid id.
    m_editor.SetActiveLayer(now < 256 ? uint8_t(now) : to);
    return true;
}

std::vector<LayerPanel::Row> LayerPanel::MergeTargets(uint8_t from) const
{
    std::vector<Row> targets;
    // Route layers (kind 1) come before session layers, and the source is left out.
    for (int kind : {1, 2})
        for (const Row& row : Rows(kind))
            if (row.id != from)
                targets.push_back(row);
    return targets;
}

bool LayerPanel::MergeInto(uint8_t from, uint8_t into)
{
    LayerTable* table = m_editor.GetLayerTable();
    if (!table || from == into || !table->HasLayer(from) || !table->HasLayer(into))
        return false;
    // A route layer on either side is enough to need the route unlocked.
    if ((GetLayerKind(from) == 1 || GetLayerKind(into) == 1) && m_editor.IsLocked(true))
        return false;
    m_services.BeginUndoStep();
    RecordKinds(m_services, 1, 2);
    LayerChange change;
    const bool merged = table->MergeLayer(from, into, change);
    if (merged)
        m_services.ApplyLayerChange(change);
    m_services.EndUndoStep();
    if (!merged)
        return false;
    // The target may itself be renumbered once the source is gone: merging 2 into 5 makes 4 active
    // if the map sends 5 to 4.
    const uint16_t now = change.map[into];
    m_editor.SetActiveLayer(now < 256 ? uint8_t(now) : into);
    return true;
}

DlgDeleteLayer* LayerPanel::OpenDelete(uint8_t id)
{
    // Any earlier dialog is destroyed first, even if this call then returns null, so a pointer
    // from a previous call must not be used any more.
    CloseDelete();
    LayerTable* table = m_editor.GetLayerTable();
    const int kind = GetLayerKind(id);
    if (!table || kind == 0 || !table->HasLayer(id))
        return nullptr;
    if (kind == 1 && m_editor.IsLocked(true))
        return nullptr;
    // The last layer of a kind can't be deleted.
    if (table->CountLayers(kind) <= 1) {
        m_services.ShowMessage(m_services.Localise("$grps_layers_last_error"), 0);
        return nullptr;
    }
    // The panel owns the dialog, and the returned pointer is valid until CloseDelete. The callback
    // runs inside the dialog's own OnChildEvent, so it only sets a flag and doesn't destroy the
    // dialog.
    m_delete = std::make_unique<DlgDeleteLayer>(id, *table, m_services, [this](DlgDeleteLayer& dialog) {
        if (m_deleteAnswered)
            return;
        // The handler returns false for a merge, so the second test marks that answer as given
        // too; otherwise another press could start the merge again.
        m_deleteAnswered = HandleDeleteLayerResult(m_editor, m_services, dialog) || dialog.GetResult() == "MRGE";
    });
    return m_delete.get();
}

void LayerPanel::CloseDelete()
{
    m_delete.reset();
    // Cleared so that the next dialog can be answered.
    m_deleteAnswered = false;
}
