#include "shell/CXMenu.h"

#include "log/ZelLogChannel.h"
#include "memory/CXSafePointer.h"
#include "shell/CageShellServices.h"

namespace {

std::vector<const CXMessage*>& LiveMenuMessages()
{
    thread_local std::vector<const CXMessage*> live;
    return live;
}

} // namespace

CXMenuMessage::CXMenuMessage(const char* name, CXMessageTarget* subject, CXMenu* menu, int32_t index)
    : CXMessage(CXString(name), subject, {CXString::Format("%d", index)}), menu(menu), index(index)
{
    LiveMenuMessages().push_back(this);
}

CXMenuMessage::~CXMenuMessage()
{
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
    for (const CXMessage* m : LiveMenuMessages()) {
        if (m == &message)
            return static_cast<const CXMenuMessage*>(m);
    }
    return nullptr;
}

CXMenu::~CXMenu() = default;

int32_t CXMenu::AddItem(const CXString& title, const CXString& command)
{
    m_items.push_back(Item{title, command, nullptr});
    return static_cast<int32_t>(m_items.size()) - 1;
}

int32_t CXMenu::AddSubmenu(const CXString& title, std::unique_ptr<CXMenu> submenu)
{
    m_items.push_back(Item{title, CXString(), std::move(submenu)});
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

CXMenu* CXMenu::GetSubmenu(int32_t index) const
{
    if (index < 0 || index >= GetItemCount())
        return nullptr;
    return m_items[static_cast<size_t>(index)].submenu.get();
}

bool CXMenu::Choose(int32_t index)
{
    if (index < 0 || index >= GetItemCount())
        return false;
    const Item& item = m_items[static_cast<size_t>(index)];
    if (item.submenu || item.title.EqualsText("-"))
        return false;
    if (!m_target) {
        Zel::LogWarning("CXMenu::Choose> the menu '%s' has no target", m_name.Text());
        return false;
    }
    CXResult result = CXResultNotHandled;
    if (item.command.IsEmpty()) {
        CXMenuMessage message("menu-select", this, this, index);
        m_target->HandleMessage(result, message);
    } else {
        CXMenuMessage message(item.command.Text(), this, this, index);
        m_target->HandleMessage(result, message);
    }
    return true;
}

bool CXMenu::ShowPopup(int32_t screenX, int32_t screenY)
{
    if (m_items.empty())
        return false;
    CXSafePointer<CXMessageTarget> target(m_target);
    CXMenu* chosenMenu = nullptr;
    int32_t chosenIndex = -1;
    if (!CageShellServices::Get().TrackPopupMenu(*this, screenX, screenY, chosenMenu, chosenIndex) || !chosenMenu)
        return false;
    if (m_target && !target.Get())
        return false;
    return chosenMenu->Choose(chosenIndex);
}
