#pragma once

#include <vector>

#include "text/CXString.h"

class CXMessageTarget;

// A menu of titled items whose commands go to one message target. The
// shell's menu type; the toolkit holds the little of it that its drop-down
// lists need (items, their texts, a style) until the shell has it.
class CXMenu
{
public:
    explicit CXMenu(CXMessageTarget* target) : m_target(target) {}

    void SetStyle(int32_t style) { m_style = style; }
    int32_t GetStyle() const { return m_style; }
    // The new item's index; a title "-" is a separator.
    int32_t AddItem(const CXString& title, const CXString& command);
    int32_t GetItemCount() const { return static_cast<int32_t>(m_items.size()); }
    // The item's text, or the empty string for an index out of range.
    CXString GetItemText(int32_t index) const;
    CXString GetItemCommand(int32_t index) const;
    void Clear() { m_items.clear(); }
    CXMessageTarget* GetTarget() const { return m_target; }

private:
    struct Item
    {
        CXString title;
        CXString command;
    };
    CXMessageTarget* m_target;
    int32_t m_style = 0;
    std::vector<Item> m_items;
};
