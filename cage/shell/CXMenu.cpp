#include "shell/CXMenu.h"

int32_t CXMenu::AddItem(const CXString& title, const CXString& command)
{
    m_items.push_back(Item{title, command});
    return static_cast<int32_t>(m_items.size()) - 1;
}

CXString CXMenu::GetItemText(int32_t index) const
{
    if (index < 0 || index >= GetItemCount())
        return CXString();
    return m_items[static_cast<size_t>(index)].title;
}

CXString CXMenu::GetItemCommand(int32_t index) const
{
    if (index < 0 || index >= GetItemCount())
        return CXString();
    return m_items[static_cast<size_t>(index)].command;
}
