/*
 * Holds the logic behind adding and deleting layers, apart from any window. DlgAddLayer gathers a
 * name and container through OnChildEvent and changes the table itself in Accept. DlgDeleteLayer
 * only records an answer and calls back; HandleDeleteLayerResult then acts on it. Table changes
 * sit between BeginUndoStep and EndUndoStep, with the slots recorded before the change so that the
 * step holds their earlier state.
 */
#include "layers/LayerDialogs.h"

#include "graph/LayerTable.h"
#include "module/WorldEditor.h"

DlgAddLayer::DlgAddLayer(WorldEditor& editor, LayerDialogServices& services, std::function<void()> closeWindow)
    : m_editor(editor), m_services(services), m_closeWindow(std::move(closeWindow)), m_created(services.Now())
{
    m_title = m_services.Localise("$grps_layers_add_layer");
    const Entry route{m_services.Localise("$dlg_addlayer_container_route"), kRoute};
    const Entry session{m_services.Localise("$dlg_addlayer_container_sessn"), kSession};
    // The active layer's kind goes first, because m_selected starts at 0: with a route layer
    // active (kind 1), route is preselected.
    if (GetLayerKind(m_editor.GetActiveLayer()) == 1)
        m_containers = {route, session};
    else
        m_containers = {session, route};
}

void DlgAddLayer::SetName(const std::string& name)
{
    m_name = name;
    OnChildEvent("NAME", 108);
}

void DlgAddLayer::SelectContainer(int32_t row)
{
    // A row outside the list becomes -1: with two containers, 0 and 1 are kept while 2 gives -1.
    // The later lookups in m_containers rely on this range.
    m_selected = row >= 0 && size_t(row) < m_containers.size() ? row : -1;
    OnChildEvent("CONT", 108);
}

bool DlgAddLayer::OnChar(char32_t c)
{
    // A character arriving at the same clock reading as the construction is the key press that
    // opened the dialog.
    if (m_closed || m_services.Now() == m_created)
        return false;
    m_name.push_back(char(c));
    OnChildEvent("NAME", 108);
    return true;
}

void DlgAddLayer::OnChildEvent(const std::string& id, int32_t code)
{
    if (m_closed)
        return;
    if (id == "CONT" && code == 108)
    {
        const LayerTable* table = m_editor.GetLayerTable();
        const int32_t kind = m_selected >= 0 ? m_containers[size_t(m_selected)].value : -1;
        // A container with 64 layers counts as full. The error is for display only; Accept doesn't
        // test it and leaves the refusal to AddLayer.
        const bool full = table && kind > 0 && table->CountLayers(kind) >= kMaxLayers;
        m_error = full ? m_services.Localise("$grps_layers_max_error") : std::string();
    }
    else if (id == "NAME" && code == 108)
        m_leftOverlay = m_name.empty() ? 6 : 5;
    else if (id == "NAME" && code == 109)
    {
        if (!m_name.empty())
            Accept();
    }
    else if (id == "VW_R" && code == 1)
        Close();
    else if (id == "VW_L" && code == 1)
        Accept();
}

void DlgAddLayer::Accept()
{
    const int32_t kind = m_selected >= 0 ? m_containers[size_t(m_selected)].value : -1;
    // With the route locked, the dialog stays open and no undo step is begun.
    if (kind == kRoute && m_editor.IsLocked(true))
        return;
    LayerTable* table = m_editor.GetLayerTable();
    m_services.BeginUndoStep();
    uint8_t id = 255;
    // The slot is looked up before AddLayer, so that its free state can be recorded; 255 means
    // there is none to record.
    const uint8_t slot = table && (kind == kRoute || kind == kSession) ? table->FirstFreeLayer(kind) : uint8_t(255);
    if (slot != 255)
        m_services.RecordLayer(slot);
    const bool added = table && !m_name.empty() && table->AddLayer(m_name, kind, id);
    // The step is closed on failure too, before the message is shown.
    m_services.EndUndoStep();
    if (!added)
    {
        m_services.ShowMessage(m_services.Localise("$grps_layers_add_error"), 64);
        return;
    }
    m_editor.SetActiveLayer(id);
    Close();
}

void DlgAddLayer::Close()
{
    if (m_closed)
        return;
    // Set before the callback, so that a nested Close or OnChildEvent returns at once.
    m_closed = true;
    if (m_closeWindow)
        m_closeWindow();
}

std::string layerdialogs::ReplaceAll(std::string text, const std::string& from, const std::string& to)
{
    // The search resumes behind the inserted text, so a replacement containing the searched text
    // isn't expanded again: "a-a" with "a" to "aa" gives "aa-aa". The searched text must not be
    // empty, as that would match at every position.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

DlgDeleteLayer::DlgDeleteLayer(uint8_t layer, const LayerTable& layers, LayerDialogServices& services,
                               Callback callback)
    : m_layer(layer), m_callback(std::move(callback))
{
    m_title = services.Localise("$grps_layers_del_layer");
    m_objects = services.HasObjectsOnLayer(layer);
    m_track = services.HasTrackOnLayer(layer);
    const bool holds = m_objects || m_track;
    m_text = layerdialogs::ReplaceAll(services.Localise(holds ? "$dlg_deletelayer_assets_prompt" : "$dlg_deletelayer_noassets"),
                        "$(LAYER_NAME)", layers.GetLayerName(layer));
    if (!holds)
        m_cancelCaption = services.Localise("$dlg_deletelayer_no");
    // The warning needs track on the layer itself; objects alone never raise it.
    if (m_track && services.LayerCarriesLaterObjects(layer))
    {
        m_warning = services.Localise("$dlg_deletelayer_prompt_tside");
        m_trackside = true;
    }
}

bool DlgDeleteLayer::IsShown(const std::string& button) const
{
    const bool holds = m_objects || m_track;
    if (button == "MRGE" || button == "DELT")
        return holds;
    if (button == "_YES")
        return !holds;
    return button == "CNCL";
}

void DlgDeleteLayer::OnChildEvent(const std::string& id, int32_t code)
{
    if (code != 1 || !IsShown(id))
        return;
    // Both delete buttons give the same result, so the handler needs a single delete branch. The
    // result is stored before the callback, which reads it.
    m_result = id == "_YES" ? "DELT" : id;
    if (m_callback)
        m_callback(*this);
}

bool HandleDeleteLayerResult(WorldEditor& editor, LayerDialogServices& services, const DlgDeleteLayer& dialog)
{
    const std::string& result = dialog.GetResult();
    if (result == "MRGE")
    {
        services.StartMergeIntoLayer(dialog.GetLayerId());
        // The merge still needs a target layer, so the caller is told not to close yet, and the
        // refresh below is skipped.
        return false;
    }
    if (result == "DELT")
    {
        if (LayerTable* table = editor.GetLayerTable())
        {
            const uint8_t id = dialog.GetLayerId();
            services.BeginUndoStep();
            // The whole kind is recorded, not just the deleted layer, because a deletion can
            // renumber the others.
            for (int i = 0; i < 256; ++i)
                if (table->HasLayer(uint8_t(i)) && GetLayerKind(uint8_t(i)) == GetLayerKind(id))
                    services.RecordLayer(uint8_t(i));
            LayerChange change;
            const bool deleted = table->DeleteLayer(id, change);
            if (deleted)
                services.ApplyLayerChange(change);
            services.EndUndoStep();
            // The current layer follows the ids as the kind packs up.
            const uint8_t active = editor.GetActiveLayer();
            // If layer 3 goes and the map sends 5 to 4, an active 5 becomes 4. An active layer
            // with no new id keeps its number, which may now belong to another layer of the kind.
            const uint16_t moved = change.map[active];
            if (deleted && (moved != active || !table->HasLayer(active)))
                editor.SetActiveLayer(moved == LayerChange::kNoLayer || moved > 255 ? active : uint8_t(moved));
        }
    }
    // Reached after a cancel or a refused deletion as well.
    editor.OnLayersChanged();
    return true;
}
