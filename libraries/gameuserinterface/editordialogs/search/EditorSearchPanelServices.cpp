/*
 * Passes the panel's tool and asset choices straight to the world editor, whose tab -1 gives the
 * current tab's asset.
 */
#include "search/EditorSearchPanelServices.h"

#include "module/WorldEditor.h"

void EditorSearchPanelServices::SelectTool(int32_t tab, int32_t tool)
{
    m_editor.SelectTool(tab, tool);
}

void EditorSearchPanelServices::SetTabAsset(int32_t tab, const KUID& kuid)
{
    m_editor.SetTabAsset(tab, kuid);
}

KUID EditorSearchPanelServices::GetCurrentTabAsset()
{
    return m_editor.GetTabAsset(-1);
}
