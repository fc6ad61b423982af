/*
 * Runs the state behind the editor's tabs: the current mode, each tab's tool and asset, the active
 * layer and the marked area. Pointer events store their target and then go to the current tab's
 * tool, which is found through m_mode. Mode and layer changes end in a refresh of the GUI layer
 * when one is set. The GUI layer, layer table and watchers are optional, so each is tested before
 * use.
 */
#include "module/WorldEditor.h"

#include "graph/LayerTable.h"

#include "module/lyrWorldEditor.h"
#include "overlays/JunctionOverlayManager.h"
#include "state/W2WorldState.h"
#include "tools/EditorTools.h"
#include "text/CXString.h"

bool WorldEditor::CloseModule(const std::string& argument)
{
    if (m_close.HasPoster())
        return m_close.Post(argument);
    if (IsCloseRequested())
        return false;
    // Without a poster the base class carries the request; reading its state back tells whether
    // the request was taken.
    RequestClose(CXString(argument.c_str()));
    return IsCloseRequested();
}

void WorldEditor::SetFlag(const std::string& name, bool on)
{
    if (on)
        m_flags.insert(name);
    else
        m_flags.erase(name);
}

bool WorldEditor::IsModeAllowed(int32_t mode) const
{
    if (mode == 0)
        return true;
    if (mode < 0 || mode >= kTabCount)
        return false;
    // One bit per tab: mask 0x12 permits tabs 1 and 4. The range check above keeps the shift
    // within 0 to 12, and mode 0 passes whatever the mask.
    return (m_modeMask & (1u << mode)) != 0;
}

bool WorldEditor::SetMode(int32_t mode, bool /*notify*/)
{
    if (mode == m_mode || !IsModeAllowed(mode))
        return false;
    m_mode = mode;
    // The trackside tab shows the triggers' areas along the track.
    if (W2WorldState* world = GetWorld())
        if (JunctionOverlayManager* overlays = world->GetJunctionOverlays())
            overlays->SetTracksideDisplay(mode == EditorToolIds::kTracksideTab);
    if (m_gui)
        m_gui->RefreshModeButtons();
    return true;
}

WorldEditorTool* WorldEditor::GetActiveTool(int32_t tab) const
{
    if (tab < 0)
        tab = m_mode;
    // Tab 0 has no tool, so while the mode is 0 a call with -1 gives null.
    if (tab <= 0 || tab >= kTabCount)
        return nullptr;
    return m_tools[size_t(tab)];
}

int32_t WorldEditor::GetActiveToolID(int32_t tab) const
{
    const WorldEditorTool* tool = GetActiveTool(tab);
    return tool ? tool->GetID() : -1;
}

void WorldEditor::SetTool(int32_t tab, WorldEditorTool* tool)
{
    if (tab > 0 && tab < kTabCount)
        m_tools[size_t(tab)] = tool;
}

void WorldEditor::AddTool(int32_t tab, WorldEditorTool* tool)
{
    if (tab > 0 && tab < kTabCount && tool)
        m_offered[size_t(tab)][tool->GetID()] = tool;
}

bool WorldEditor::SelectTool(int32_t tab, int32_t id)
{
    if (tab <= 0 || tab >= kTabCount || !IsModeAllowed(tab))
        return false;
    const auto& offered = m_offered[size_t(tab)];
    const auto it = offered.find(id);
    if (it == offered.end())
        return false;
    // Nothing was changed before this point, so a refusal leaves tab and tool alone. The result of
    // SetMode is not used: it is also false when the tab is already current, and the selection
    // still holds.
    SetTool(tab, it->second);
    SetMode(tab, true);
    return true;
}

void WorldEditor::SetTabAsset(int32_t tab, const KUID& kuid)
{
    if (tab < 0)
        tab = m_mode;
    if (tab > 0 && tab < kTabCount)
        m_tabAssets[size_t(tab)] = kuid;
}

KUID WorldEditor::GetTabAsset(int32_t tab) const
{
    if (tab < 0)
        tab = m_mode;
    return tab > 0 && tab < kTabCount ? m_tabAssets[size_t(tab)] : KUID::Null();
}

void WorldEditor::OnLayersChanged()
{
    if (m_gui)
        m_gui->RefreshLayerLists();
}

void WorldEditor::SetActiveLayer(uint8_t id)
{
    if (m_layers)
    {
        const int kind = GetLayerKind(id);
        if (kind != 0 && !m_layers->HasLayer(id))
            id = kind == 1 ? uint8_t(0) : uint8_t(128);
        // The kind is worked out again because the id may just have been replaced. A refusal
        // returns before the refresh and keeps the old layer.
        if (GetLayerKind(id) == 1 && m_layers->IsKindLocked(1))
            return;
    }
    m_activeLayer = id;
    OnLayersChanged();
}

void WorldEditor::SetRouteLocked(bool locked)
{
    if (m_layers)
    {
        // The table changes first, so an override of OnRouteLockChanged that reads it finds the
        // new lock. Unlocking does not bring back the layer that was active before.
        m_layers->SetRouteLocked(locked);
        OnRouteLockChanged();
    }
    if (locked && GetLayerKind(m_activeLayer) == 1) {
        // New objects go on the session's first layer, which must be there
        // for them to be placed on it.
        if (m_layers)
            m_layers->EnsureDefaultLayer(2);
        m_activeLayer = 128;
    }
    OnLayersChanged();
}

bool WorldEditor::IsLocked(bool openDialog)
{
    if (!m_layers || !m_layers->IsKindLocked(1))
        return false;
    if (openDialog && m_unlockRequest)
        m_unlockRequest();
    return true;
}

bool WorldEditor::PressTool(const WorldCoordinate& at)
{
    // The target is stored before the tool runs, so the tool can read it, and it moves even when
    // no tool is active.
    SetPointerTarget(at);
    WorldEditorTool* tool = GetActiveTool(-1);
    if (!tool)
        return false;
    tool->Press();
    return true;
}

bool WorldEditor::DragTool(const WorldCoordinate& at)
{
    SetPointerTarget(at);
    WorldEditorTool* tool = GetActiveTool(-1);
    if (!tool)
        return false;
    tool->Drag();
    return true;
}

void WorldEditor::ClearSelectedArea()
{
    if (m_area.IsEmpty())
        return;
    // Emptied before the watcher runs, so the watcher already sees no selected area and a nested
    // call returns at once.
    m_area = WorldBox();
    if (m_areaCleared)
        m_areaCleared();
}

bool WorldEditor::ReleaseTool()
{
    WorldEditorTool* tool = GetActiveTool(-1);
    if (!tool)
        return false;
    tool->Release();
    return true;
}
