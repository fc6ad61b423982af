/*
 * Runs a pop-up menu window whose lifetime is its own reference count. The constructor builds an
 * IMenuList for the soup, sizes the window to the widest row and shifts it onto the screen; after
 * that the list reports clicks and its closing through HandleMessage. Chosen turns a click into a
 * changed mark or a selection, and a selection climbs from sub-menu to parent as each menu
 * broadcasts it again. Losing the focus drops the reference a menu holds on itself, and CloseChain
 * does this for the menu and its ancestors in turn.
 */
#include "menu/ContextualMenu.h"

#include "menu/IMenuList.h"

#include "clock/AppClock.h"
#include "element/UIServices.h"
#include "element/UIWindowSystem.h"
#include "fonts/FontManager.h"
#include "fonts/TTFont.h"

#include "bus/NuMessageData.h"

#include <algorithm>
#include <atomic>

namespace ContextualMenuDetail {

// Raised by the constructor and lowered by the destructor, so a closed menu still counts until it
// is deleted.
std::atomic<int32_t> g_open{0};

const Zel::PString& IconKey()
{
    static const Zel::PString key(".icon");
    return key;
}

// Goes by the first letter alone: 't' gives tick, 'c' gives cross, and anything else, an empty
// name included, gives none.
const Zel::PString& Icon(const char* name)
{
    static const Zel::PString tick("tick"), cross("cross"), none("none");
    return name[0] == 't' ? tick : name[0] == 'c' ? cross : none;
}

} // namespace ContextualMenuDetail

using namespace ContextualMenuDetail;

int32_t ContextualMenu::GetOpenCount()
{
    return g_open.load();
}

ContextualMenu* ContextualMenu::Create(UIWindowSystem* system, float x, float y, const TagContainer& soup,
                                       ContextualMenu* parent, bool capture, bool rightAlign)
{
    // Holds the parent across the construction; by the time this is released the new menu has
    // taken its own reference.
    if (parent)
        parent->AddReference();
    auto* menu = new ContextualMenu(system, x, y, rightAlign, soup, parent);
    if (capture)
        menu->m_list->CapturePointers(menu->m_list);
    if (parent)
        parent->Release();
    // The count starts at 1 with m_holdsSelf set, so the returned menu owns itself. A caller that
    // keeps the pointer past a loss of focus needs AddReference.
    return menu;
}

ContextualMenu::ContextualMenu(UIWindowSystem* system, float x, float y, bool rightAlign, const TagContainer& soup,
                               ContextualMenu* parent)
    : VWindow(system), m_parentMenu(parent), m_soup(soup)
{
    if (m_parentMenu)
        m_parentMenu->AddReference();
    m_selectGuardTime = AppClock::Get() + kSelectGuardSeconds;
    g_open.fetch_add(1);

    m_list = new IMenuList(system, this);
    IElement::AttachChild(this, m_list);
    m_list->SetSoup(soup);

    // As wide as the widest row, from 160 to 250 (200 to 400 in the large interface).
    const bool large = UIScaleMode::Get() == 2;
    TTFont* font = FontManager::Get().GetFont(Zel::PString("swiss12"));
    float width = large ? 200.0f : 160.0f;
    static const Zel::PString nameKey(".name"), captionKey(".caption");
    for (const TagContainer& item : IMenuList::CountedItems(soup)) {
        // With 16 unit icons, a marked row with a name 100 wide needs 26 + 32 + 100 = 158, so the
        // menu stays at 160; a caption 20 wide adds 26 and makes it 184.
        float row = 26.0f;
        const Zel::PString icon = item.GetString(IconKey());
        if (icon.Length() > 0 && icon != Icon("none"))
            row += m_list->GetIconWidth() + 16.0f;
        if (font)
            row += float(font->MeasureText(item.GetString(nameKey).TextOrEmpty(), -1));
        const Zel::PString caption = item.GetString(captionKey);
        if (caption.Length() > 0)
            row += (font ? float(font->MeasureText(caption.Text(), -1)) : 0.0f) + 6.0f;
        width = std::max(width, row);
    }
    width = std::min(width, large ? 400.0f : 250.0f);

    // The list's header band above the rows and as much again below them.
    const float height = m_list->GetContentLength() + m_list->headerLength;
    left = rightAlign ? x - width : x;
    right = left + width;
    top = y;
    bottom = y + height;
    // Kept 10 units inside the screen.
    const float screenWidth = system ? system->Width() : 0.0f;
    const float screenHeight = system ? system->Height() : 0.0f;
    float dx = 0.0f, dy = 0.0f;
    // On a screen 800 wide, a menu from 700 to 860 gets dx = 790 - 860 = -70 and ends up from 630
    // to 790.
    if (left < 10.0f)
        dx = 10.0f - left;
    else if (system && right > screenWidth - 10.0f)
        dx = screenWidth - 10.0f - right;
    if (top < 10.0f)
        dy = 10.0f - top;
    else if (system && bottom > screenHeight - 10.0f)
        dy = screenHeight - 10.0f - bottom;
    left += dx;
    right += dx;
    top += dy;
    bottom += dy;

    m_list->left = 0.0f;
    m_list->top = 0.0f;
    m_list->right = width;
    m_list->bottom = height;
    SetZLevel(2000);
    if (system)
        Activate(false);
}

ContextualMenu::~ContextualMenu()
{
    // The parent's list keeps an uncounted pointer to its sub-menu and clears it on this message.
    NuMessageData closed(NuMessageNames::Close(), this);
    Broadcast(closed);
    delete m_list;
    m_list = nullptr;
    g_open.fetch_sub(1);
    // Already null if CloseChain has taken over the reference.
    if (ContextualMenu* parent = m_parentMenu) {
        m_parentMenu = nullptr;
        parent->Release();
    }
}

void ContextualMenu::Release()
{
    // m_closed keeps a count that reaches zero again, while the window waits to be deleted, from
    // closing it twice.
    if (--m_references > 0 || m_closed)
        return;
    m_closed = true;
    // The base Close is named because this class's own Close just gives up the focus hold.
    if (GetWindowSystem())
        IElement::Close();
    else
        delete this;
}

void ContextualMenu::OnFocusGained()
{
    if (!m_holdsSelf && !m_listClosed) {
        m_holdsSelf = true;
        AddReference();
    }
    VWindow::OnFocusGained();
}

void ContextualMenu::OnFocusLost()
{
    IElement::OnFocusLost();
    if (m_holdsSelf) {
        // Cleared before Release, which may delete the menu; it also lets Esc, Close and
        // CloseSubMenu all come here while one reference is given up.
        m_holdsSelf = false;
        Release();
    }
}

bool ContextualMenu::OnMouseButton(uint64_t pointer, UIPoint point, uint32_t flags)
{
    // With a sub-menu open the event counts as having no button down, so it ends the guard time
    // and reaches the base class without a press.
    if (m_list && m_list->GetOpenSubMenu())
        flags = 0;
    if (!(flags & (UIMouse::kLeftDown | UIMouse::kRightDown)))
        m_selectGuardTime = 0.0;
    return VWindow::OnMouseButton(pointer, point, flags);
}

bool ContextualMenu::OnKey(const UIKeyEvent& key)
{
    if (key.keyCode != 27)
        return false;
    OnFocusLost();
    return true;
}

void ContextualMenu::Close()
{
    OnFocusLost();
}

int ContextualMenu::HandleMessage(NuMessageData& message)
{
    const bool fromList = m_list && message.source == static_cast<NuMessageRecipient*>(m_list);
    if (fromList && message.name == NuMessageNames::Clicked()) {
        Chosen();
        return 0;
    }
    if (fromList && message.name == NuMessageNames::Close()) {
        // Stops OnFocusGained from taking the self-reference again.
        m_listClosed = true;
        m_list->CloseSubMenu();
        if (m_holdsSelf) {
            m_holdsSelf = false;
            Release();
        }
        return 0;
    }
    if (message.name == NuMessageNames::MenuItemSelected()) {
        Broadcast(message);
        return 0;
    }
    return NuMessageRecipient::HandleMessage(message);
}

void ContextualMenu::Chosen()
{
    TagContainer item = m_list->GetHighlighted();
    if (m_toggleMode || m_threeStateMode) {
        if (!item.IsAssigned())
            return;
        const Zel::PString icon = item.GetString(IconKey());
        // Two states swap tick and cross; three run tick, cross, none and back to tick. An item
        // without a mark gets a tick in both.
        if (m_toggleMode)
            item.SetString(IconKey(), icon == Icon("tick") ? Icon("cross") : Icon("tick"));
        else
            item.SetString(IconKey(), icon == Icon("tick")    ? Icon("cross")
                                      : icon == Icon("cross") ? Icon("none")
                                                              : Icon("tick"));
        MenuSelectMessageData toggled(NuMessageNames::MenuItemToggled(), this, item);
        Broadcast(toggled);
        return;
    }
    // An item with items of its own opens a sub-menu and is not itself a choice.
    if (AppClock::Get() < m_selectGuardTime || !item.IsAssigned() || !IMenuList::CountedItems(item).empty())
        return;
    // The listeners may drop their last hold on the menu: it stays until the chain is closed.
    AddReference();
    // The marks are cleared first because the chosen item is one of these and would lose its new
    // tick.
    for (TagContainer& other : IMenuList::CountedItems(m_soup))
        other.SetString(IconKey(), Icon("none"));
    item.SetString(IconKey(), Icon("tick"));
    MenuSelectMessageData selected(NuMessageNames::MenuItemSelected(), this, item);
    Broadcast(selected);
    m_list->CloseSubMenu();
    CloseChain();
}

void ContextualMenu::CloseChain()
{
    // Called holding a reference on this menu; each step hands the menu's
    // reference on its parent to the next.
    ContextualMenu* menu = this;
    while (menu) {
        ContextualMenu* parent = menu->m_parentMenu;
        // Cleared before the release below, which may delete the menu: its destructor would
        // otherwise release the parent a second time.
        menu->m_parentMenu = nullptr;
        menu->OnFocusLost();
        menu->Release();
        menu = parent;
    }
}

void CloseOpenContextMenu(UIWindowSystem* system)
{
    if (!system || ContextualMenu::GetOpenCount() <= 0)
        return;
    if (dynamic_cast<ContextualMenu*>(system->GetFocusChild()))
        system->IElement::OnFocusLost();
}
