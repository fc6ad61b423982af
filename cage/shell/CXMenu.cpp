/*
 * Keeps menus as CXMenu objects and mirrors them into native Win32 menus, of which one CXMenu may
 * have several at a time. CXMenuBuildNative records each native handle in m_natives; changes to an
 * item are copied to those handles, and a command from Windows is traced back to its menu through
 * them. A process-wide registry lists the live menus and also sets the order of the menu bar.
 * Native commands and Ctrl keys end in SelectItem, pop-up choices in Choose, and both send a
 * CXMenuMessage. Code that destroys native menus must take their handles out of m_natives too, or
 * later updates would address dead handles.
 */
#include "shell/CXMenu.h"

#include <algorithm>
#include <mutex>

#include "log/ZelLogChannel.h"
#include "memory/CXSafePointer.h"
#include "shell/CageShellServices.h"
#include "shell/CageText.h"
#include "toplevel/UIWindow.h"

namespace {

// The CXMenuMessage objects now alive on this thread, in order of construction. Since the list is
// per thread, CXMenuMessage::From recognises a message only on the thread that constructed it.
std::vector<const CXMessage*>& LiveMenuMessages()
{
    thread_local std::vector<const CXMessage*> live;
    return live;
}

// Every menu, oldest first.
struct Registry
{
    std::mutex mutex;
    std::vector<CXMenu*> menus;
};

Registry& TheRegistry()
{
    static Registry registry;
    return registry;
}

// Returns a copy, so callers loop without holding the lock. Handlers run from such a loop may
// create or destroy menus, which locks the same non-recursive mutex. The price is that a pointer
// in the copy can go stale; IsRegistered tells.
std::vector<CXMenu*> RegisteredMenus()
{
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> hold(r.mutex);
    return r.menus;
}

// Compares the address without following it, so a pointer to a destroyed menu may be passed.
bool IsRegistered(const CXMenu* menu)
{
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> hold(r.mutex);
    return std::find(r.menus.begin(), r.menus.end(), menu) != r.menus.end();
}

// Writes at most three bytes, enough for the 16-bit codes Label passes: 0xE9 becomes C3 A9, 0x20AC
// becomes E2 82 AC.
void AppendUtf8(std::string& out, uint32_t code)
{
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

CXString Label(const CXString& text, uint32_t accelerator, bool doubleAmpersands)
{
    std::string shown;
    const std::string_view in = text.View();
    shown.reserve(in.size() + 16);
    for (const char c : in) {
        // Windows takes a single "&" as the mnemonic mark and shows "&&" as one "&", so "Cut &
        // Paste" goes out as "Cut && Paste".
        if (c == '&' && doubleAmpersands)
            shown += "&&";
        else
            shown.push_back(static_cast<unsigned char>(c) < 32 ? ' ' : c);
    }
    // "Save" with the code of "S" and the shift bit becomes "Save", a tab and "Ctrl+Shift+S". Ctrl
    // has no bit of its own, as it belongs to each accelerator.
    if (accelerator != 0 && (accelerator & kCXMenuAccelHidden) == 0) {
        shown += "\tCtrl+";
        if (accelerator & kCXMenuAccelShift)
            shown += "Shift+";
        if (accelerator & kCXMenuAccelAlt)
            shown += "Alt+";
        AppendUtf8(shown, accelerator & 0xFFFF);
    }
    return CXString(shown.c_str());
}

UINT NativeState(bool enabled, bool separator, bool checked)
{
    return (enabled && !separator ? MFS_ENABLED : MFS_GRAYED) | (checked ? MFS_CHECKED : 0u);
}

HMENU NewByPositionMenu(bool popup)
{
    HMENU native = popup ? CreatePopupMenu() : CreateMenu();
    if (!native)
        return nullptr;
    MENUINFO info{};
    info.cbSize = sizeof(info);
    info.fMask = MIM_STYLE;
    // With this style Windows reports a choice by menu handle and position, the pair
    // CXMenuHandleMenuCommand takes, instead of by item id. Items therefore need no distinct ids.
    info.dwStyle = MNS_NOTIFYBYPOS;
    SetMenuInfo(native, &info);
    return native;
}

} // namespace

CXMenuMessage::CXMenuMessage(const char* name, CXMessageTarget* subject, CXMenu* menu, int32_t index)
    : CXMessage(CXString(name), subject, {CXString::Format("%d", index)}), menu(menu), index(index)
{
    LiveMenuMessages().push_back(this);
}

CXMenuMessage::~CXMenuMessage()
{
    // Searched from the back, since messages usually end in the reverse order of their
    // construction.
    auto& live = LiveMenuMessages();
    for (size_t i = live.size(); i > 0; --i) {
        if (live[i - 1] == this) {
            live.erase(live.begin() + static_cast<std::ptrdiff_t>(i - 1));
            break;
        }
    }
}

const CXMenuMessage* CXMenuMessage::From(const CXMessage& message)
{
    // Only the CXMenuMessage constructor adds to the list, so an address found there is known to
    // be of that type and the downcast is valid. Other messages give null.
    for (const CXMessage* m : LiveMenuMessages()) {
        if (m == &message)
            return static_cast<const CXMenuMessage*>(m);
    }
    return nullptr;
}

CXString CXMenuItemLabel(const CXString& text, uint32_t accelerator)
{
    return Label(text, accelerator, false);
}

CXString CXMenuNativeLabel(const CXString& text, uint32_t accelerator)
{
    return Label(text, accelerator, true);
}

// A visible accelerator becomes part of the label, so "-" with one is no separator; "-" with a
// hidden one still is.
bool CXMenuIsSeparatorLabel(const CXString& text, uint32_t accelerator)
{
    return CXMenuItemLabel(text, accelerator).EqualsText("-");
}

CXMenu::CXMenu(CXMessageTarget* owner) : m_target(owner)
{
    // Registration order is creation order, which later becomes the left-to-right order of the
    // menu bar.
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> hold(r.mutex);
    r.menus.push_back(this);
}

CXMenu::~CXMenu()
{
    // Must come before the lock: clearing the items destroys the submenus, and their destructors
    // lock the same mutex.
    m_items.clear();
    // The handles are only forgotten, not destroyed; a native pop-up still attached to a bar goes
    // when that bar is destroyed.
    m_natives.clear();
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> hold(r.mutex);
    r.menus.erase(std::remove(r.menus.begin(), r.menus.end(), this), r.menus.end());
}

CXMessageTarget* CXMenu::FindHandler(CXResult&, const CXMessage&)
{
    return m_target;
}

// Returns the index of the new item. Native menus built earlier do not gain it; it appears in
// those built afterwards.
int32_t CXMenu::AddItem(const CXString& text, const CXString& message, uint32_t accelerator)
{
    Item item;
    item.text = text;
    item.message = message;
    item.accelerator = accelerator;
    m_items.push_back(std::move(item));
    return static_cast<int32_t>(m_items.size()) - 1;
}

// Takes ownership of the submenu, which then lives as long as this menu's item.
int32_t CXMenu::AddSubmenu(const CXString& text, std::unique_ptr<CXMenu> submenu, const CXString& message)
{
    Item item;
    item.text = text;
    item.message = message;
    item.submenu = std::move(submenu);
    m_items.push_back(std::move(item));
    return static_cast<int32_t>(m_items.size()) - 1;
}

// Rewrites type, state and text of one item in each native copy. It works by position because
// CXMenuBuildNative inserts the items in index order. The index is not checked here; the callers
// do that.
void CXMenu::UpdateNativeState(int32_t index) const
{
    const Item& item = m_items[static_cast<size_t>(index)];
    const bool separator = CXMenuIsSeparatorLabel(item.text, item.accelerator);
    const std::u16string label = CageWide(CXMenuNativeLabel(item.text, item.accelerator));
    for (HMENU native : m_natives) {
        MENUITEMINFOW info{};
        info.cbSize = sizeof(info);
        info.fMask = MIIM_STATE | MIIM_FTYPE | MIIM_STRING;
        info.fType = separator ? MFT_SEPARATOR : MFT_STRING;
        info.fState = NativeState(item.enabled, separator, item.checked);
        info.dwTypeData = const_cast<char16_t*>(label.c_str());
        SetMenuItemInfoW(native, static_cast<UINT>(index), TRUE, &info);
    }
}

void CXMenu::SetItemEnabled(int32_t index, bool enabled)
{
    if (index < 0 || index >= GetItemCount())
        return;
    m_items[static_cast<size_t>(index)].enabled = enabled;
    UpdateNativeState(index);
}

void CXMenu::SetItemText(int32_t index, const CXString& text)
{
    if (index < 0 || index >= GetItemCount())
        return;
    m_items[static_cast<size_t>(index)].text = text;
    UpdateNativeState(index);
}

void CXMenu::SetItemCheckedAt(int32_t index, bool checked)
{
    if (index < 0 || index >= GetItemCount())
        return;
    m_items[static_cast<size_t>(index)].checked = checked;
    UpdateNativeState(index);
}

// Affects the first item with this message name. An unknown name gives index -1, which
// SetItemCheckedAt ignores.
void CXMenu::SetItemChecked(const CXString& message, bool checked)
{
    SetItemCheckedAt(FindItemByMessage(message), checked);
}

// Compares this menu's own items and does not descend into submenus. With duplicates the lowest
// index wins; -1 means not found.
int32_t CXMenu::FindItemByMessage(const CXString& message) const
{
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].message.View() == message.View())
            return static_cast<int32_t>(i);
    return -1;
}

int32_t CXMenu::FindItemByText(const CXString& text) const
{
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].text.View() == text.View())
            return static_cast<int32_t>(i);
    return -1;
}

CXString CXMenu::GetItemText(int32_t index) const
{
    if (index < 0 || index >= GetItemCount())
        return CXString();
    return m_items[static_cast<size_t>(index)].text;
}

CXString CXMenu::GetItemMessageName(int32_t index) const
{
    if (index < 0 || index >= GetItemCount())
        return CXString();
    return m_items[static_cast<size_t>(index)].message;
}

bool CXMenu::IsItemEnabled(int32_t index) const
{
    return index >= 0 && index < GetItemCount() && m_items[static_cast<size_t>(index)].enabled;
}

bool CXMenu::IsItemChecked(int32_t index) const
{
    return index >= 0 && index < GetItemCount() && m_items[static_cast<size_t>(index)].checked;
}

uint32_t CXMenu::GetItemAccelerator(int32_t index) const
{
    if (index < 0 || index >= GetItemCount())
        return 0;
    return m_items[static_cast<size_t>(index)].accelerator;
}

CXMenu* CXMenu::GetSubmenu(int32_t index) const
{
    if (index < 0 || index >= GetItemCount())
        return nullptr;
    return m_items[static_cast<size_t>(index)].submenu.get();
}

// Sends the item's message straight to the target. Submenu entries, disabled items and the text
// "-" are refused. True means the message was delivered, whatever result the target set.
bool CXMenu::Choose(int32_t index)
{
    if (index < 0 || index >= GetItemCount())
        return false;
    const Item& item = m_items[static_cast<size_t>(index)];
    if (item.submenu || !item.enabled || item.text.EqualsText("-"))
        return false;
    if (!m_target) {
        Zel::LogWarning("CXMenu::Choose> the menu '%s' has no target", m_name.Text());
        return false;
    }
    CXResult result = CXResultNotHandled;
    // An item without a message name of its own is told apart by the index the message carries.
    const CXString name = item.message.IsEmpty() ? CXString("menu-select") : item.message;
    CXMenuMessage message(name.Text(), this, this, index);
    m_target->HandleMessage(result, message);
    return true;
}

// Takes a position counted from 1 and sends the message through this menu's own HandleMessage;
// unlike Choose, it returns true only if the result is CXResultOK. A disabled item sends nothing.
// Position 0 gives index 4294967295, which matches no item, so "menu-select" goes out with index
// -1.
bool CXMenu::SelectItem(uint32_t position)
{
    // Position 0 wraps to an index out of range, as a stray command would.
    const uint32_t index = position - 1;
    const bool valid = index < m_items.size();
    if (valid && !m_items[index].enabled)
        return false;
    const CXString name =
        valid && !m_items[index].message.IsEmpty() ? m_items[index].message : CXString("menu-select");
    CXResult result = CXResultNotHandled;
    CXMenuMessage message(name.Text(), this, this, static_cast<int32_t>(index));
    HandleMessage(result, message);
    return result == CXResultOK;
}

bool CXMenu::ShowPopup(int32_t screenX, int32_t screenY)
{
    if (m_items.empty())
        return false;
    // Messages can be dispatched while the pop-up is open and may destroy the target. The safe
    // pointer reveals that afterwards, and the choice is then dropped.
    CXSafePointer<CXMessageTarget> target(m_target);
    CXMenu* chosenMenu = nullptr;
    int32_t chosenIndex = -1;
    if (!CageShellServices::Get().TrackPopupMenu(*this, screenX, screenY, chosenMenu, chosenIndex) || !chosenMenu)
        return false;
    if (m_target && !target.Get())
        return false;
    // Runs on the menu that tracking reported, so that menu's own target gets the message.
    return chosenMenu->Choose(chosenIndex);
}

std::vector<CXMenu*> CXMenu::MenuBarMenus()
{
    std::vector<CXMenu*> bar = RegisteredMenus();
    bar.erase(std::remove_if(bar.begin(), bar.end(), [](CXMenu* m) { return m->GetRole() != kRoleMenuBar; }),
              bar.end());
    return bar;
}

// Makes a new native pop-up at each call, submenus included, and adds it to m_natives of the menu
// it mirrors. Returns null if Windows provides no menu.
HMENU CXMenuBuildNative(CXMenu& menu)
{
    HMENU native = NewByPositionMenu(true);
    if (!native) {
        Zel::LogWarning("CXMenuBuildNative> no native menu for '%s'", menu.GetName().Text());
        return nullptr;
    }
    for (const CXMenu::Item& item : menu.m_items) {
        const bool separator = CXMenuIsSeparatorLabel(item.text, item.accelerator);
        const std::u16string label = CageWide(CXMenuNativeLabel(item.text, item.accelerator));
        MENUITEMINFOW info{};
        info.cbSize = sizeof(info);
        info.fMask = MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_TYPE;
        info.fType = separator ? MFT_SEPARATOR : MFT_STRING;
        info.fState = NativeState(item.enabled, separator, item.checked);
        // The recursion registers the submenu's handle with the submenu's own CXMenu, so commands
        // from it lead there and not to the parent.
        info.hSubMenu = item.submenu ? CXMenuBuildNative(*item.submenu) : nullptr;
        info.dwTypeData = const_cast<char16_t*>(label.c_str());
        InsertMenuItemW(native, static_cast<UINT>(GetMenuItemCount(native)), TRUE, &info);
    }
    menu.m_natives.push_back(native);
    return native;
}

// Does nothing without a window or without menus in the menu bar role. SetMenu detaches a bar the
// window already has but does not destroy it, so CXMenuRemoveMenuBar belongs before a second
// installation.
void CXMenuInstallMenuBar(HWND window)
{
    const std::vector<CXMenu*> menus = CXMenu::MenuBarMenus();
    if (menus.empty() || !window)
        return;
    HMENU bar = NewByPositionMenu(false);
    if (!bar) {
        Zel::LogWarning("CXMenuInstallMenuBar> no native menu bar");
        return;
    }
    for (CXMenu* menu : menus) {
        // Titles go to the bar as they stand: an "&" there marks the entry's mnemonic.
        const std::u16string title = CageWide(menu->GetName());
        MENUITEMINFOW info{};
        info.cbSize = sizeof(info);
        info.fMask = MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_TYPE;
        info.fType = MFT_STRING;
        info.wID = 100;
        info.hSubMenu = CXMenuBuildNative(*menu);
        info.dwTypeData = const_cast<char16_t*>(title.c_str());
        InsertMenuItemW(bar, static_cast<UINT>(GetMenuItemCount(bar)), TRUE, &info);
    }
    // A window owns its bar only once SetMenu succeeds. On failure the pop-ups just built are
    // unregistered and destroyed here, along with the bar.
    if (!SetMenu(window, bar)) {
        Zel::LogWarning("CXMenuInstallMenuBar> the window %p takes no menu bar", static_cast<void*>(window));
        CXMenuDestroyNativeSubmenus(bar);
        DestroyMenu(bar);
    }
}

// Destroys the pop-ups under a native menu that a live CXMenu still lists, and leaves the menu
// itself to the caller. A pop-up found in no m_natives is skipped.
void CXMenuDestroyNativeSubmenus(HMENU menu)
{
    const int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        HMENU sub = GetSubMenu(menu, i);
        if (!sub)
            continue;
        for (CXMenu* owner : RegisteredMenus()) {
            auto& natives = owner->m_natives;
            auto found = std::find(natives.begin(), natives.end(), sub);
            if (found == natives.end())
                continue;
            // Unlisting and recursion come before DestroyMenu, which takes nested pop-ups with it:
            // their owners would otherwise keep handles that no longer exist.
            natives.erase(found);
            CXMenuDestroyNativeSubmenus(sub);
            DestroyMenu(sub);
            break;
        }
    }
}

void CXMenuRemoveMenuBar(HWND window)
{
    HMENU bar = window ? GetMenu(window) : nullptr;
    if (!bar)
        return;
    // Detached first, so that the window never refers to a destroyed menu.
    SetMenu(window, nullptr);
    CXMenuDestroyNativeSubmenus(bar);
    // Pop-ups whose menu went first are destroyed with the bar.
    DestroyMenu(bar);
}

// Finds the CXMenu behind a native handle and passes on the zero-based position as a one-based
// one: native position 2 becomes 3, which SelectItem turns back into index 2. True means the
// handle was recognised, even if the item was disabled or its message not handled.
bool CXMenuHandleMenuCommand(HMENU native, int position)
{
    if (!native || position < 0)
        return false;
    for (CXMenu* menu : RegisteredMenus()) {
        const auto& natives = menu->m_natives;
        if (std::find(natives.begin(), natives.end(), native) == natives.end())
            continue;
        // A menu that went while the command was queued is no longer listed.
        if (IsRegistered(menu))
            menu->SelectItem(static_cast<uint32_t>(position) + 1);
        // Returns at once, as the handler may have changed the registry and left the copied list
        // stale.
        return true;
    }
    return false;
}

bool CXMenuTranslateKey(const CXMenuKeyPress& key, bool frontWindowHidesMenuBar)
{
    if (!key.keyDown || !key.ctrl || frontWindowHidesMenuBar)
        return false;
    // The key is put in the form of a stored accelerator: Ctrl+Shift+S is the code of "S" with the
    // shift bit. Ctrl was checked above and adds nothing.
    const uint32_t word = key.keyCode | (key.shift ? kCXMenuAccelShift : 0u) | (key.alt ? kCXMenuAccelAlt : 0u);
    // The first enabled match in menu bar order ends the search, even if its message is not
    // handled; the result is then false. Submenus are not followed.
    for (CXMenu* menu : CXMenu::MenuBarMenus()) {
        for (int32_t i = 0; i < menu->GetItemCount(); ++i) {
            // A hidden accelerator carries bit 18, so it never equals a key word.
            if (menu->GetItemAccelerator(i) == word && menu->IsItemEnabled(i))
                return menu->SelectItem(static_cast<uint32_t>(i) + 1);
        }
    }
    return false;
}

bool CXMenuTranslateAccelerator(const MSG& message)
{
    if (message.message != WM_KEYDOWN)
        return false;
    CXMenuKeyPress key;
    // For letters and digits the virtual key code equals the ASCII code of the capital letter or
    // digit, so it can be compared with an accelerator's character.
    key.keyCode = static_cast<uint16_t>(message.wParam & 0xFFFF);
    // GetKeyState sets the top bit of its signed 16-bit result while a key is down, hence the test
    // for a negative value.
    key.ctrl = GetKeyState(VK_CONTROL) < 0;
    key.shift = GetKeyState(VK_SHIFT) < 0;
    key.alt = GetKeyState(VK_MENU) < 0;
    if (!key.ctrl)
        return false;
    // A key typed into a top-level window that is not the toolkit's (the game
    // window) and shows no menu bar is that window's: the toolkit's front
    // window, behind it, must not turn it into a menu command.
    if (const HWND root = message.hwnd ? GetAncestor(message.hwnd, GA_ROOT) : nullptr;
        root && !UIWindow::FindByNativeWindow(root) && !GetMenu(root))
        return false;
    const UIWindow* front = UIWindow::GetFrontWindow(false);
    // Without a front window the menu bar does not count as hidden, and the key is still looked
    // up.
    return CXMenuTranslateKey(key, front && !front->HasMenuBar());
}

// Destroys the native menus of the CXMenu objects still registered and logs each one. The objects
// themselves stay with their owners.
void CXMenuDestroyAll()
{
    for (CXMenu* menu : RegisteredMenus()) {
        if (!IsRegistered(menu))
            continue;
        Zel::LogWarning("CXMenuDestroyAll> the menu '%s' is still alive at shutdown", menu->GetName().Text());
        // The handles are copied and the member cleared first, so the menu no longer lists a
        // handle by the time it is destroyed.
        const std::vector<HMENU> natives = menu->m_natives;
        menu->m_natives.clear();
        for (HMENU native : natives)
            DestroyMenu(native);
    }
}
