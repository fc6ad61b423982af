/*
 * Puts a driving module's buttons and contextual menus into the game layer's windows, and carries
 * clicks, picks and closes back to it through callbacks. The layer is asked for its menu bar on
 * each use, and without one the bar calls do nothing. A click is traced from the button's element
 * to its id, a menu's message from its source to the record whose pipe points there. Two flags
 * remember what was done to the bar, so that the destructor can undo it.
 */
#include "GameDrivingWindows.h"

#include "GameInterfaceLayer.h"

#include "bus/NuMessageData.h"
#include "log/ZelLogChannel.h"
#include "menu/ContextualMenu.h"
#include "menu/MenuSoup.h"
#include "menubar/DlgMenuBar.h"

namespace game {

GameDrivingWindows::GameDrivingWindows(GameInterfaceLayer& layer, ToModule toModule, std::string captureKey)
    : m_layer(layer), m_toModule(std::move(toModule)), m_captureKey(std::move(captureKey))
{
}

GameDrivingWindows::~GameDrivingWindows()
{
    if (DlgMenuBar* bar = m_layer.GetMenuBar()) {
        // The bar files items under their owner's pointer, so they are taken off while this object
        // still exists.
        bar->RemoveOwnerItems(this);
        // The next module's bar follows its own rule again.
        if (m_holdsButtonMenu)
            bar->ShowButtonMenu(true, 0.0);
        if (m_hidBar)
            bar->SetBarVisible(true);
    }
    // The menus' closes must not reach a module that goes.
    for (auto& [handle, menu] : m_menus) {
        // Cleared before Close, because closing can send a message back into HandleMessage, which
        // would call it.
        menu->onClosed = nullptr;
        if (auto* open = dynamic_cast<ContextualMenu*>(menu->pipe.GetTarget()))
            open->Close();
        menu->pipe.ConnectTo(nullptr);
    }
}

void GameDrivingWindows::AddMenuBarButton(const std::string& id, const std::string& caption,
                                          const std::string& iconKuid, const std::string& helpName)
{
    DlgMenuBar* bar = m_layer.GetMenuBar();
    if (!bar)
        return;
    // The element is the key of m_buttons: OnChildEvent gets only the clicked element and looks
    // its id up there.
    IElement* button = bar->AddLeftButton(this, KUID::Parse(iconKuid.c_str(), false), caption, id.c_str(), helpName, 0);
    if (button)
        m_buttons[button] = id;
}

void GameDrivingWindows::ShowButtonMenu(bool show, double seconds)
{
    DlgMenuBar* bar = m_layer.GetMenuBar();
    if (!bar)
        return;
    bar->ShowButtonMenu(show, seconds);
    // Only an open-ended change counts as held: (false, -1) sets the flag, while (false, 5) clears
    // it, as a timed change runs out by itself.
    m_holdsButtonMenu = seconds < 0.0;
}

void GameDrivingWindows::SetMenuBarVisible(bool visible)
{
    DlgMenuBar* bar = m_layer.GetMenuBar();
    if (!bar)
        return;
    // An open menu of a bar that goes out of sight closes with it.
    if (!visible && bar->IsMenuOpen())
        bar->ShowMainMenu(false);
    bar->SetBarVisible(visible);
    m_hidBar = !visible;
}

int32_t GameDrivingWindows::OpenContextMenu(float x, float y,
                                            const std::vector<std::pair<std::string, std::string>>& items,
                                            std::function<void()> onClosed)
{
    // Menus that closed leave their records here until the next one opens.
    for (auto it = m_menus.begin(); it != m_menus.end();)
        it = it->second->pipe.IsLinked() ? std::next(it) : m_menus.erase(it);
    TagContainer soup = TagContainer::MakeNew();
    for (const auto& [caption, id] : items) {
        TagContainer item = MenuSoup::AddItem(soup);
        MenuSoup::SetName(item, caption.c_str());
        MenuSoup::SetID(item, id.c_str());
        MenuSoup::SetIcon(item, "none");
    }
    ContextualMenu* menu = ContextualMenu::Create(&m_layer.GetWindowSystem(), x, y, soup, nullptr, false, false);
    if (!menu)
        return 0;
    // The record lives on the heap, so the pipe keeps its address when ownership moves into the
    // map.
    auto record = std::make_unique<Menu>();
    record->pipe.localEnd = this;
    record->pipe.ConnectTo(menu);
    record->onClosed = std::move(onClosed);
    // Counting starts at 1 and a number is not used again, so 0 can mean failure and an old handle
    // finds no newer menu.
    const int32_t handle = m_nextMenu++;
    m_menus[handle] = std::move(record);
    return handle;
}

// An unknown handle is ignored. The record is not erased here but by the next OpenContextMenu,
// once its pipe is no longer linked.
void GameDrivingWindows::CloseContextMenu(int32_t handle)
{
    const auto it = m_menus.find(handle);
    if (it == m_menus.end())
        return;
    if (auto* open = dynamic_cast<ContextualMenu*>(it->second->pipe.GetTarget()))
        open->Close();
}

bool GameDrivingWindows::IsContextMenuOpen(int32_t handle) const
{
    const auto it = m_menus.find(handle);
    return it != m_menus.end() && it->second->pipe.IsLinked();
}

void GameDrivingWindows::OpenScreenshotReview()
{
    m_layer.OpenScreenshotReview(m_captureKey);
}

void GameDrivingWindows::OpenSettingsPage(const std::string& pageKuid)
{
    Zel::LogProgress("GameDrivingWindows::OpenSettingsPage> the settings for the page %s", pageKuid.c_str());
    m_layer.OpenSettings();
}

void GameDrivingWindows::OnChildEvent(IElement* source, int32_t code)
{
    // Only code 1 from a button in the map goes on; other elements and codes are dropped.
    const auto it = m_buttons.find(source);
    if (code != 1 || it == m_buttons.end() || !m_toModule)
        return;
    m_toModule(it->second, std::string(), source->left, source->bottom);
}

int GameDrivingWindows::HandleMessage(NuMessageData& message)
{
    Menu* from = nullptr;
    for (auto& [handle, menu] : m_menus)
        if (menu->pipe.GetTarget() == message.source)
            from = menu.get();
    if (!from)
        return NuMessageRecipient::HandleMessage(message);
    // The module's handling may open or close menus: nothing of the list is held past here.
    if (message.name == NuMessageNames::MenuItemSelected()) {
        const auto* selected = dynamic_cast<MenuSelectMessageData*>(&message);
        if (selected && m_toModule)
            m_toModule("menu-item-selected", MenuSoup::GetID(selected->item), 0.0f, 0.0f);
    } else if (message.name == NuMessageNames::Close()) {
        // Once: the module may open another menu from here.
        std::function<void()> closed = std::move(from->onClosed);
        // A moved-from function has no specified content, so it is emptied by hand. The call below
        // uses the local copy, since OpenContextMenu may erase this record meanwhile.
        from->onClosed = nullptr;
        if (closed)
            closed();
    }
    // Other messages from an own menu end here too, without reaching the base class.
    return 0;
}

} // namespace game
