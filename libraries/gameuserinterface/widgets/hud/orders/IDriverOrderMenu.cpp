/*
 * Turns the state of a driver, vehicle and command queue into a contextual menu and carries out
 * the item picked from it. Show connects the listener, builds the items and opens the menu; the
 * selection then comes back through HandleMessage, which passes it to CarryOut and gives up a
 * reference. The item's id string ties the two halves together: BuildItems writes it and CarryOut
 * branches on it, so an id must change in both places. Queue changes made here go through
 * NoteEdit, which reports them to the world when another machine has authority.
 */
#include "orders/IDriverOrderMenu.h"

#include "world/DriverHUDWorld.h"

#include "driver/DriverScript.h"
#include "element/UIWindowSystem.h"
#include "menu/ContextualMenu.h"
#include "menu/MenuSoup.h"

#include "bus/NuMessageData.h"

#include <algorithm>
#include <vector>

namespace DriverOrderMenuDetail {

// The tag names of menu items, interned once.
const Zel::PString& GameObjectKey()
{
    // Built on the first call rather than at program start, so the key does not depend on the
    // initialisation order of other statics.
    static const Zel::PString key("game-object");
    return key;
}

const Zel::PString& MajorKey()
{
    static const Zel::PString key("major");
    return key;
}

const Zel::PString& MinorKey()
{
    static const Zel::PString key("minor");
    return key;
}

// Reads back the id that BuildItems stored as a signed integer; the casts cancel out, so
// 3000000000 is stored as -1294967296 and returns as 3000000000. An item without the tag gives 0.
uint32_t GameObject(const TagContainer& item)
{
    return uint32_t(item.GetInt(GameObjectKey(), 0));
}

} // namespace DriverOrderMenuDetail

using namespace DriverOrderMenuDetail;

// The constructor and destructor are protected, so a menu lives on the heap and ends through
// Release. The caller receives the one initial reference.
IDriverOrderMenu* IDriverOrderMenu::Create(UIWindowSystem* system, DriverHUDWorld& world,
                                           const std::shared_ptr<DriverCommands>& commands,
                                           const DriverCommandsPosition& insertion)
{
    return new IDriverOrderMenu(system, world, commands, insertion);
}

IDriverOrderMenu::IDriverOrderMenu(UIWindowSystem* system, DriverHUDWorld& world,
                                   const std::shared_ptr<DriverCommands>& commands,
                                   const DriverCommandsPosition& insertion)
    : m_insertion(insertion), m_system(system), m_world(world), m_commands(commands)
{
    m_menuPipe.localEnd = this;
    m_listenerPipe.localEnd = this;
}

IDriverOrderMenu::~IDriverOrderMenu()
{
    // The contextual menu is alive while our pipe is still connected to it;
    // the pipe goes first, so that its closing (at once without a window
    // system) does not reach a menu that is being destroyed.
    ContextualMenu* shown = m_menuPipe.GetTarget() ? m_contextMenu : nullptr;
    // Cleared before the pipe disconnects, so that a closing message arriving during destruction
    // no longer matches in HandleMessage.
    m_contextMenu = nullptr;
    m_menuPipe.Disconnect();
    if (shown)
        shown->Close();
    // The listener reads the edited flag while hearing "pipe-closed".
    m_listenerPipe.Disconnect();
    // Dropped after the listener has been told, so the insertion position is still there while it
    // hears the menu end.
    m_commands.reset();
    m_insertion.Reset();
}

// With two references the count drops to 1 and the menu lives on; with one it drops to 0 and the
// menu is deleted. A further call made from inside the destructor finds 0 and returns false, which
// prevents a second delete. Callers must not touch members afterwards.
bool IDriverOrderMenu::Release()
{
    // Nothing reaches a menu that is already ending.
    if (m_references <= 0 || --m_references > 0)
        return false;
    delete this;
    return true;
}

bool IDriverOrderMenu::IsOwned() const
{
    return m_driver && m_world.IsLocallyOwned(*m_driver);
}

bool IDriverOrderMenu::DrivesOwned() const
{
    return IsOwned() && m_world.DrivesOwnTrain(*m_driver);
}

// A caption starting with '$' is looked up as a text key, any other is shown as it stands. For an
// item left out, the returned container is detached from the menu, so callers can chain SetInt
// without checking. A null id, as on separators and the assign parent, skips the world's veto.
TagContainer IDriverOrderMenu::AddItem(TagContainer& items, const char* caption, const char* id)
{
    // An item the world leaves out goes nowhere.
    if (id && !m_world.OffersMenuItem(id))
        return TagContainer::MakeNew();
    TagContainer item = MenuSoup::AddItem(items);
    const std::string text = caption[0] == '$' ? m_world.GetText(caption) : std::string(caption);
    MenuSoup::SetName(item, text.c_str());
    if (id)
        MenuSoup::SetID(item, id);
    return item;
}

TagContainer IDriverOrderMenu::BuildItems()
{
    TagContainer items = TagContainer::MakeNew();
    std::shared_ptr<DriverCommands> commands = m_commands.lock();
    const bool driving = m_world.HasDrivingModule();
    // This is the queue the menu was opened on; ownQueueEmpty below asks about the driver's own
    // queue, which need not be the same one.
    const bool listEmpty = !commands || commands->IsEmpty();
    const bool owned = IsOwned();
    const bool drivesOwned = DrivesOwned();

    if (m_vehicle) {
        const int32_t objectId = int32_t(m_world.GetObjectId(*m_vehicle));
        AddItem(items, "$drvr_vehicle_menu_view", "view-details").SetInt(GameObjectKey(), objectId);
        if (m_world.IsTrainVehicle(*m_vehicle) && m_world.HasTrainTimetable(*m_vehicle))
            AddItem(items, "$drvr_view_schedule", "view-schedule").SetInt(GameObjectKey(), objectId);
        AddItem(items, "-", nullptr);
    }
    if (driving && drivesOwned) {
        const bool running = m_world.IsRunningCommand(*m_driver);
        const bool ownQueueEmpty = m_driver->GetCommands().IsEmpty();
        // Editing the session counts as not running the schedule. A stopped driver with three
        // queued commands is offered "continue", one with an empty queue "drive", and a driver
        // running with an empty queue neither; both captions carry the id "drive".
        const bool runningSchedule = running && m_driver->IsExecuting() && !m_world.IsEditing();
        if (!runningSchedule && !ownQueueEmpty)
            AddItem(items, "$drvr_vehicle_menu_continue", "drive");
        else if (!runningSchedule && ownQueueEmpty && !running)
            AddItem(items, "$drvr_vehicle_menu_drive", "drive");
        if (running) {
            AddItem(items, "$drvr_vehicle_menu_change_dir", "reverse");
            AddItem(items, "$drvr_vehicle_menu_stop", "stop");
        }
        if (!ownQueueEmpty)
            AddItem(items, "$drvr_vehicle_menu_abandon", "stop-schedule");
    }
    // Without the driving module, or for a queue with no driver, repeat can be toggled freely;
    // otherwise the driver must be at the controls of an owned train.
    if (!listEmpty && (!driving || !m_driver || drivesOwned))
        AddItem(items, commands->GetRepeat() ? "$drvr_vehicle_menu_dont_repeat" : "$drvr_vehicle_menu_repeat",
                "toggle-repeat");
    if (driving && owned) {
        AddItem(items, "$drvr_vehicle_menu_move_to", "move-to-train");
        if (m_driver->GetTrain())
            AddItem(items, "$drvr_vehicle_menu_get_off", "get-out");
        else if (m_driver->GetVehicle())
            AddItem(items, "$drvr_vehicle_menu_get_out", "get-out");
    }
    if (driving && m_driver && m_world.HasAuthority(*m_driver)) {
        std::vector<std::string> players = m_world.GetPlayerNames();
        if (!players.empty()) {
            std::sort(players.begin(), players.end());
            const std::string owner = m_world.GetDriverOwner(*m_driver);
            TagContainer assign = AddItem(items, "$drvr_vehicle_menu_assign_to_player", nullptr);
            for (const std::string& player : players) {
                // All players share one id, so CarryOut tells them apart by the item's name.
                TagContainer sub = AddItem(assign, player.c_str(), kAssignToPlayer);
                // A player's name is a caption, never a key.
                MenuSoup::SetName(sub, player.c_str());
                MenuSoup::SetIcon(sub, player == owner ? "tick" : "cross");
            }
            TagContainer none = AddItem(assign, "$drvr_vehicle_menu_none", kAssignToNobody);
            MenuSoup::SetIcon(none, owner.empty() ? "tick" : "cross");
        }
    }
    if (!driving || owned) {
        if (MenuSoup::CountItems(items) > 0)
            AddItem(items, "-", nullptr);
        m_world.AddDriverCommandItems(m_driver, items);
    }
    return items;
}

void IDriverOrderMenu::Show(UIPoint point, NuMessageRecipient* listener)
{
    // The flag is never reset, so a menu shows once in its life, even if a reference keeps it
    // alive after closing.
    if (m_shown)
        return;
    m_shown = true;
    // Connected before the items are built, so that the early end below still reaches the
    // listener.
    m_listenerPipe.ConnectTo(listener);
    TagContainer items = BuildItems();
    if (MenuSoup::CountItems(items) == 0) {
        // Nothing to offer: nothing is shown, and the menu ends at once so
        // that its opener hears "pipe-closed" and may open another.
        if (m_system)
            m_system->TriggerSoundEvent("cancel");
        Release();
        return;
    }
    m_contextMenu = ContextualMenu::Create(m_system, point.x, point.y, items, nullptr, false, false);
    if (m_world.HasDrivingModule())
        m_world.LeaveTrainSelectionMode();
    m_menuPipe.ConnectTo(m_contextMenu);
}

// Reports the edit only in a connected multiplayer game, and only when the queue has a driver this
// machine lacks authority over.
void IDriverOrderMenu::NoteEdit(DriverCommands& commands)
{
    if (!m_world.IsMultiplayerConnected())
        return;
    DriverScript* owner = m_world.FindDriverOfCommands(commands);
    if (owner && !m_world.HasAuthority(*owner))
        m_world.OnCommandsEdited(commands);
}

// The caller has checked that the queue still exists, which is why the branches use it without a
// null test.
void IDriverOrderMenu::CarryOut(const TagContainer& item)
{
    std::shared_ptr<DriverCommands> commands = m_commands.lock();
    const std::string id = MenuSoup::GetID(item);
    if (m_driver)
        m_driver->SetInsertPosition(m_insertion);
    // Set before the branches and taken back for an unknown id, so the listener finds the right
    // value when the menu ends.
    m_edited = true;
    if (id == "move-to-train") {
        if (m_driver)
            m_world.EnterTrainSelectionMode(*m_driver);
    } else if (id == "drive") {
        if (m_driver)
            m_driver->Drive();
    } else if (id == "reverse") {
        if (m_driver)
            m_driver->Reverse();
    } else if (id == "stop") {
        if (m_driver)
            m_driver->Stop();
    } else if (id == "view-details" || id == "view-schedule") {
        m_world.PostScriptMessage(nullptr, commands.get(), GameObject(item), "MapObject",
                                  id == "view-details" ? "View-Details" : "View-Schedule");
    } else if (id == "get-out") {
        if (m_driver)
            m_driver->SetVehicle(nullptr, DriverScript::Source::Local);
    } else if (id == "stop-schedule") {
        commands->Clear();
        NoteEdit(*commands);
    } else if (id == "native-command") {
        const std::string major = item.GetString(MajorKey()).TextOrEmpty();
        const std::string minor = item.GetString(MinorKey()).TextOrEmpty();
        commands->SetInsertPosition(m_insertion);
        // The driver is the addressee when there is one, otherwise the queue; never both.
        m_world.PostScriptMessage(m_driver, m_driver ? nullptr : commands.get(), GameObject(item), major, minor);
    } else if (id == "toggle-repeat") {
        commands->SetRepeat(!commands->GetRepeat());
        NoteEdit(*commands);
    } else if (id == kAssignToPlayer || id == kAssignToNobody) {
        const std::string name = id == kAssignToNobody ? std::string() : MenuSoup::GetName(item);
        // Authority is asked again because it may have changed while the menu was open. An empty
        // name leaves the driver without an owner.
        if (m_driver && m_world.HasAuthority(*m_driver))
            m_world.SetDriverOwner(*m_driver, name);
    } else {
        m_edited = false;
    }
}

int IDriverOrderMenu::HandleMessage(NuMessageData& message)
{
    if (message.name == NuMessageNames::MenuItemSelected() && !m_commands.expired()) {
        if (auto* selected = dynamic_cast<MenuSelectMessageData*>(&message)) {
            const TagContainer item = selected->item;
            CarryOut(item);
            Release();
            // Release may have deleted this menu, so nothing may follow it but the return.
            return 0;
        }
    }
    if ((message.name == NuMessageNames::PipeClosed() || message.name == NuMessageNames::Close()) && m_contextMenu &&
        message.source == static_cast<NuMessageRecipient*>(m_contextMenu)) {
        // Forgotten before disconnecting, so a second closing message cannot match and release
        // another reference.
        m_contextMenu = nullptr;
        m_menuPipe.Disconnect();
        Release();
        return 0;
    }
    return NuMessageRecipient::HandleMessage(message);
}

// Passes on the message's name and source, without its data, and reduces the driver's answer to 0
// for handled or 1 for anything else.
int DriverOrderMenuListener::HandleMessage(NuMessageData& message)
{
    return m_driver.HandleMessage(message.name.TextOrEmpty(), message.source, nullptr) == 0 ? 0 : 1;
}
