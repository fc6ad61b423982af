/*
 * Keeps a selected state for each mode tab, addressed by the tab's id. TabIndex turns an id into
 * its place in kModeTabIds, which is also its place in m_selected, so the two arrays must keep the
 * same order and length.
 */
#include "module/lyrWorldEditor.h"

int32_t lyrWorldEditor::TabIndex(const std::string& id)
{
    for (size_t i = 0; i < kModeTabIds.size(); ++i)
        if (id == kModeTabIds[i])
            return int32_t(i);
    return -1;
}

bool lyrWorldEditor::IsModeTab(const std::string& id)
{
    return TabIndex(id) >= 0;
}

bool lyrWorldEditor::IsTabSelected(const std::string& id) const
{
    const int32_t i = TabIndex(id);
    return i >= 0 && m_selected[size_t(i)];
}

void lyrWorldEditor::SetTabSelected(const std::string& id, bool selected)
{
    const int32_t i = TabIndex(id);
    if (i >= 0)
        m_selected[size_t(i)] = selected;
}

void lyrWorldEditor::OnChildEvent(const std::string& sourceId, int32_t code)
{
    const int32_t i = TabIndex(sourceId);
    // Other codes and ids that name no tab are ignored.
    if (code == 1 && i >= 0)
        m_selected[size_t(i)] = !m_selected[size_t(i)];
}
