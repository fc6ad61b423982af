#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Win32.h"
#include "tasks/CXMessage.h"
#include "tasks/CXMessageTarget.h"
#include "text/CXString.h"

class CXMenu;

// "prepare-contextual-menu" and "menu-select", and every item's own message:
// the menu being built or the menu chosen from, and an index (the column or
// row a context menu was opened on, or the chosen item), also given as the
// message's first parameter. The record is valid only while the message is
// handled; From finds it behind a plain message only while it is alive on
// this thread, so a message of the same name that is not such a record is
// never misread.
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

// An accelerator word: the key code in bits 0-15 (the upper-case character
// code for letters and digits: N is 78), Shift and Alt in bits 16 and 17;
// bit 18 hides the accelerator and makes it inactive. Ctrl is implied.
constexpr uint32_t kCXMenuAccelShift = 0x10000;
constexpr uint32_t kCXMenuAccelAlt = 0x20000;
constexpr uint32_t kCXMenuAccelHidden = 0x40000;

// One key press as the message loop sees it.
struct CXMenuKeyPress
{
    bool keyDown = true;  // only key-down presses are routed
    uint16_t keyCode = 0; // virtual-key code
    bool ctrl = false;
    bool shift = false;
    bool alt = false;
};

// The one menu type of the process: the application's menu-bar menus, the
// toolkit's drop-down lists and every context menu. A menu is a list of items
// (text, message, accelerator, enabled and checked flags, submenu) whose
// messages go to one owner. Native menus are built from it when shown: the
// bar of every top-level window that shows one (all menus of the menu-bar
// role, oldest first) and pop-ups.
//
// Every menu is linked into one process-wide list, in creation order, from
// construction to destruction. Menus are built, shown and routed on the main
// thread; the list has its own lock only so that a menu made or deleted
// elsewhere (a test, a worker) does not race with it. The lock is never held
// while a message is handled or a native call made.
class CXMenu : public CXMessageTarget
{
public:
    enum Role : int32_t
    {
        kRolePlain = 0,
        kRoleMenuBar = 1, // forms window menu bars; the only menus searched for accelerators
        kRolePopup = 2,   // built for a context menu; no further effect
    };

    // The owner receives every message of the menu; not owned.
    explicit CXMenu(CXMessageTarget* owner);
    // Deletes the items' submenus, forgets its native menus and leaves the list.
    ~CXMenu() override;
    CXMenu(const CXMenu&) = delete;
    CXMenu& operator=(const CXMenu&) = delete;

    // The owner.
    CXMessageTarget* FindHandler(CXResult& result, const CXMessage& message) override;
    CXString GetName() const override { return m_name; }
    void SetTitle(const CXString& title) { m_name = title; }
    void SetName(const CXString& name) { m_name = name; }
    void SetStyle(int32_t style) { m_style = style; }
    int32_t GetStyle() const { return m_style; }
    void SetPopupMode(bool popup) { m_popup = popup; }
    bool IsPopupMode() const { return m_popup; }
    void SetMenuBarRole() { m_role = kRoleMenuBar; }
    void SetPopupRole() { m_role = kRolePopup; }
    Role GetRole() const { return m_role; }

    // Appends an enabled, unchecked item; an empty message means the item has
    // none of its own; a text "-" is a separator. The new item's index.
    int32_t AddItem(const CXString& text, const CXString& message, uint32_t accelerator = 0);
    // Appends an item that owns the submenu (either may be null); the index.
    int32_t AddSubmenu(const CXString& text, std::unique_ptr<CXMenu> submenu, const CXString& message = CXString());
    void RemoveAllItems() { m_items.clear(); }
    void Clear() { RemoveAllItems(); }
    int32_t GetItemCount() const { return static_cast<int32_t>(m_items.size()); }

    // Setters ignore an index out of range. An item's state also changes in
    // the native menus already built from this menu, so an open window's bar
    // shows it at once.
    void SetItemEnabled(int32_t index, bool enabled);
    void SetItemText(int32_t index, const CXString& text);
    void SetItemCheckedAt(int32_t index, bool checked);
    // Checks the first item whose message is `message`; nothing when none is.
    void SetItemChecked(const CXString& message, bool checked);

    // Index of the first item whose message (text) equals the argument byte
    // for byte, else -1. An item without message has an empty message name.
    int32_t FindItemByMessage(const CXString& message) const;
    int32_t FindItemByText(const CXString& text) const;
    // Getters answer the empty string, false, 0 or null out of range.
    CXString GetItemText(int32_t index) const;
    CXString GetItemMessageName(int32_t index) const;
    CXString GetItemCommand(int32_t index) const { return GetItemMessageName(index); }
    bool IsItemEnabled(int32_t index) const;
    bool IsItemChecked(int32_t index) const;
    uint32_t GetItemAccelerator(int32_t index) const;
    CXMenu* GetSubmenu(int32_t index) const;
    CXMessageTarget* GetTarget() const { return m_target; }

    // Shows the menu at the screen point through the shell and delivers the
    // choice before it returns; false when nothing was chosen or the menu is
    // empty. The owner must outlive the call (it is watched, and an owner
    // gone meanwhile gets nothing).
    bool ShowPopup(int32_t screenX, int32_t screenY);
    void TrackPopup(int32_t screenX, int32_t screenY) { ShowPopup(screenX, screenY); }
    // Delivers the choice of item index of this menu (not of a submenu) to
    // the owner, as a user's choice does; false for a separator, a submenu, a
    // disabled item or an index out of range.
    bool Choose(int32_t index);
    // A menu command: position is 1-based. The item's message goes to the
    // owner; an item without message, or a position out of range, sends
    // "menu-select" with the 0-based index. A disabled item sends nothing.
    // True when the owner answered success.
    bool SelectItem(uint32_t position);

    // The menus of the menu-bar role, oldest first.
    static std::vector<CXMenu*> MenuBarMenus();

private:
    friend HMENU CXMenuBuildNative(CXMenu& menu);
    friend void CXMenuDestroyNativeSubmenus(HMENU menu);
    friend bool CXMenuHandleMenuCommand(HMENU menu, int position);
    friend void CXMenuDestroyAll();

    struct Item
    {
        CXString text;
        CXString message;
        uint32_t accelerator = 0;
        bool enabled = true;
        bool checked = false;
        std::unique_ptr<CXMenu> submenu;
    };
    void UpdateNativeState(int32_t index) const;

    CXMessageTarget* m_target;
    CXString m_name;
    int32_t m_style = 0;
    bool m_popup = false;
    Role m_role = kRolePlain;
    std::vector<Item> m_items;
    // Native menus built from this menu and still alive.
    std::vector<HMENU> m_natives;
};

// The label an item shows: its text as it stands ("&" is shown literally, no
// mnemonic), bytes below 32 as spaces, then "\tCtrl+", "Shift+", "Alt+" and
// the key's character for a visible accelerator.
CXString CXMenuItemLabel(const CXString& text, uint32_t accelerator);
// The same for the window layer, where "&" marks a mnemonic: each "&" doubled.
CXString CXMenuNativeLabel(const CXString& text, uint32_t accelerator);
// A separator is an item whose whole label is "-".
bool CXMenuIsSeparatorLabel(const CXString& text, uint32_t accelerator);

// A native pop-up menu (by-position commands) built from the menu and its
// submenus, each handle noted in the menu it was built from.
HMENU CXMenuBuildNative(CXMenu& menu);
// Builds the bar from the menu-bar menus and attaches it, when there is one.
void CXMenuInstallMenuBar(HWND window);
// Detaches the window's bar and destroys it with its pop-ups.
void CXMenuRemoveMenuBar(HWND window);
void CXMenuDestroyNativeSubmenus(HMENU menu);
// A WM_MENUCOMMAND: the menu that built the handle selects the item at
// position + 1; false when no menu built it.
bool CXMenuHandleMenuCommand(HMENU menu, int position);
// A key press; true when an enabled menu-bar item with its accelerator took
// it. `frontWindowHidesMenuBar`: the frontmost shown window shows no bar, so
// no accelerator applies.
bool CXMenuTranslateKey(const CXMenuKeyPress& key, bool frontWindowHidesMenuBar);
// The same for a message of the loop, with the keyboard's and the toolkit's
// front window's state. A key for a top-level window that is not the
// toolkit's and has no menu bar (the game window) is never taken.
bool CXMenuTranslateAccelerator(const MSG& message);
// At shutdown: destroys every native menu still built from a menu. Menus are
// freed by their owners; one still alive is named in the log.
void CXMenuDestroyAll();
