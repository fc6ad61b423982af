#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "tasks/CXMessage.h"
#include "tasks/CXMessageTarget.h"
#include "text/CXString.h"

class CXMenu;

// "prepare-contextual-menu" and "menu-select": the menu being built or the
// menu chosen from, and an index (the column or row a context menu was opened
// on, or the chosen item), also given as the message's first parameter. The
// record is valid only while the message is handled; From finds it behind a
// plain message only while it is alive on this thread, so a message of the
// same name that is not such a record is never misread.
struct CXMenuMessage : CXMessage
{
    CXMenuMessage(const char* name, CXMessageTarget* subject, CXMenu* menu, int32_t index);
    ~CXMenuMessage();
    CXMenuMessage(const CXMenuMessage&) = delete;
    CXMenuMessage& operator=(const CXMenuMessage&) = delete;

    static const CXMenuMessage* From(const CXMessage& message);

    CXMenu* menu;
    int32_t index;
};

// A menu of titled items whose commands go to one message target. The
// shell's menu type; the toolkit holds the little of it that its drop-down
// lists and context menus need (items, submenus, a name, a pop-up) until the
// shell has it. Choosing an item with a command sends a message of that name
// from the menu to the target; choosing one without a command sends
// "menu-select" from the menu, carrying the item's index.
class CXMenu : public CXMessageTarget
{
public:
    explicit CXMenu(CXMessageTarget* target) : m_target(target) {}
    ~CXMenu() override;

    CXString GetName() const override { return m_name; }
    void SetName(const CXString& name) { m_name = name; }
    void SetStyle(int32_t style) { m_style = style; }
    int32_t GetStyle() const { return m_style; }
    void SetPopupMode(bool popup) { m_popup = popup; }
    bool IsPopupMode() const { return m_popup; }
    // The new item's index; a title "-" is a separator.
    int32_t AddItem(const CXString& title, const CXString& command);
    // The menu becomes this one's; the item's index.
    int32_t AddSubmenu(const CXString& title, std::unique_ptr<CXMenu> submenu);
    int32_t GetItemCount() const { return static_cast<int32_t>(m_items.size()); }
    // The item's text, or the empty string for an index out of range.
    CXString GetItemText(int32_t index) const;
    CXString GetItemCommand(int32_t index) const;
    // The item's submenu, or null.
    CXMenu* GetSubmenu(int32_t index) const;
    void Clear() { m_items.clear(); }
    CXMessageTarget* GetTarget() const { return m_target; }

    // Shows the menu at the screen point through the shell and delivers the
    // choice before it returns; false when nothing was chosen or the menu is
    // empty. The target must outlive the call (it is watched, and a target
    // gone meanwhile gets nothing).
    bool ShowPopup(int32_t screenX, int32_t screenY);
    // Delivers the choice of item index of this menu (not of a submenu) to
    // the target, as a user's choice does; false for a separator, a submenu
    // or an index out of range.
    bool Choose(int32_t index);

private:
    struct Item
    {
        CXString title;
        CXString command;
        std::unique_ptr<CXMenu> submenu;
    };
    CXMessageTarget* m_target;
    CXString m_name;
    int32_t m_style = 0;
    bool m_popup = false;
    std::vector<Item> m_items;
};
