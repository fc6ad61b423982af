/*
 * Mirrors the drive's drivers as interface objects with command queues, and carries what is done
 * to those queues back to the drive. Refresh sends changed repeat flags, reads the drivers' views,
 * then drops, updates or makes copies to match. In the other direction an edit of a copy's queue
 * arrives in OnChanged and goes out through ArrangeOrders, except while Take is rebuilding that
 * queue itself. Wrappers reached by index give the driving code the same copies, and the find
 * dialog at the end lists the drive's scenery, vehicles and one train.
 */
#include "GameDrivers.h"

#include "DriveSessionDrivers.h"
#include "log/ZelLogChannel.h"
#include "DriveSession.h"
#include "assetapi/KOBAssetData.h"
#include "assetapi/KOBAssetInfo.h"
#include "bus/NuMessageData.h"
#include "driver/DriverFindObject.h"
#include "driver/HolvarDriverInterface.h"
#include "element/UIWindowSystem.h"
#include "find/DlgFindObjectWindow.h"
#include "hud/HolvarDriverInterfaceHUD.h"
#include "menu/MenuSoup.h"
#include "menubar/DlgMenuBar.h"

#include <algorithm>

namespace game {

namespace GameDriversDetail {

// The interface text of one of the drive's orders.
std::string CaptionKey(const std::string& order)
{
    if (order == drive::kDriveOrderManual)
        return "$gamewindow_order_drive";
    if (order == drive::kDriveOrderDriveOn)
        return "$gamewindow_order_drive_on";
    if (order == drive::kDriveOrderStop)
        return "$gamewindow_order_stop";
    if (order == drive::kDriveOrderDriveTo)
        return "$gamewindow_order_drive_to";
    // Empty for an order without a text here, such as kDriveOrderReverse; Caption then shows the
    // order's own name.
    return std::string();
}

// True when the queue already shows the drive's orders in the same sequence. Repeat and executing
// are left out, as Take sets them each time.
bool SameOrders(const std::vector<DriverScheduleEntry>& entries, const std::vector<drive::DriveOrderView>& orders)
{
    // Also makes orders[i] valid in the loop below.
    if (entries.size() != orders.size())
        return false;
    for (size_t i = 0; i < entries.size(); ++i) {
        // A command of another kind cannot have come from the drive, so it counts as a difference
        // and has the queue rebuilt.
        const auto* own = dynamic_cast<const GameDriveOrder*>(entries[i].command.get());
        if (!own || entries[i].number != orders[i].number || own->View().name != orders[i].name ||
            own->View().icon != orders[i].icon || own->View().tooltip != orders[i].tooltip)
            return false;
    }
    return true;
}

} // namespace GameDriversDetail

using namespace GameDriversDetail;

TagContainer GameDriveOrder::GetProperties() const
{
    TagContainer properties = TagContainer::MakeNew();
    properties.SetString(TagContainer::MakeTagName("order"), Zel::PString(m_view.name.c_str()));
    // The drive's own order name, not the localised caption.
    return properties;
}

GameDriverCopy::GameDriverCopy(GameDrivers& drivers, const drive::DriveDriverView& view)
    : DriverScript(drivers, view.kuid, view.name), m_drivers(drivers)
{
    // Fills the queue at once, so a new copy already holds its orders when Refresh adds it to the
    // list.
    Take(view);
}

// Brings the copy in line with the drive's view. Returns true only when the queue was rebuilt; a
// new name, repeat flag or executing state is taken over without being reported.
bool GameDriverCopy::Take(const drive::DriveDriverView& view)
{
    m_view = view;
    SetLocalisedName(view.name);
    bool rebuilt = false;
    DriverCommands& queue = GetCommands();
    if (!SameOrders(queue.GetEntries(), view.orders)) {
        // Without this flag OnChanged would send the emptied or half-made queue to the drive as if
        // the user had arranged it.
        m_taking = true;
        queue.Clear();
        for (const drive::DriveOrderView& order : view.orders)
            queue.AddCommand(
                DriverScheduleEntry(std::make_shared<GameDriveOrder>(order, m_drivers.Caption(order)), order.number));
        m_taking = false;
        rebuilt = true;
    }
    // The drive's repeat flag (making the queue again clears the copy's).
    queue.SetRepeat(view.repeat);
    // Numbers given here follow the drive's.
    uint32_t next = queue.GetNextNumber();
    // The next number only rises: with orders 4 and 7 and a next number of 3 it goes to 5, then 8,
    // so an entry added here cannot share a number with one of the drive's.
    for (const drive::DriveOrderView& order : view.orders)
        next = std::max(next, order.number + 1);
    queue.SetNextNumber(next);
    SetExecuting(view.executing);
    return rebuilt;
}

void GameDriverCopy::Drive()
{
    // With orders queued the drive runs them itself; without, the driver drives on.
    if (!GetCommands().IsEmpty()) {
        Zel::LogProgress("GameDriverCopy::Drive> %s runs the queued orders already", GetLocalisedName().c_str());
        return;
    }
    m_drivers.GiveOrder(drive::kDriveOrderDriveOn, false);
}

void GameDriverCopy::Stop()
{
    // The running order ("drive" never ends by itself) gives way to the stop now.
    m_drivers.GiveOrder(drive::kDriveOrderStop, true);
}

void GameDriverCopy::Reverse()
{
    m_drivers.GiveOrder(drive::kDriveOrderReverse, true);
}

void GameDriverCopy::OnChanged(DriverCommands& queue)
{
    DriverScript::OnChanged(queue);
    // An edit made here, not by Take, so the drive must hear of it.
    if (!m_taking)
        m_drivers.ArrangeOrders(*this);
}

GameDrivers::GameDrivers(GameDrive& drive, GameLocaliser localise, std::function<double()> clock)
    : m_drive(drive), m_localise(std::move(localise)), m_clock(std::move(clock))
{
}

GameDrivers::~GameDrivers()
{
    // The copies go while the world they answer to is whole.
    m_copies.clear();
}

// Returns true when a driver came or went or a queue was rebuilt, so a caller can tell when its
// lists are out of date.
bool GameDrivers::Refresh()
{
    // A repeat flag toggled here (the order menu) goes to the drive first.
    for (const std::unique_ptr<GameDriverCopy>& copy : m_copies)
        if (copy->GetCommands().GetRepeat() != copy->View().repeat)
            m_drive.SetRepeat(copy->GetCommands().GetRepeat());
    // Read after the repeat flags are sent; views read earlier would hold the old flag, and Take
    // would undo the toggle.
    const std::vector<drive::DriveDriverView> views = m_drive.Drivers();
    bool changed = false;
    // Copies of drivers the drive no longer has go first.
    for (auto it = m_copies.begin(); it != m_copies.end();) {
        const bool kept = std::any_of(views.begin(), views.end(),
                                      [&](const drive::DriveDriverView& v) { return v.id == (*it)->View().id; });
        if (kept) {
            ++it;
            continue;
        }
        // Called while the copy still exists, so the listener can let go of pointers to it before
        // the erase.
        if (m_removing)
            m_removing(**it);
        it = m_copies.erase(it);
        changed = true;
    }
    // Built in the sequence of the drive's views, which List and the indexes of GetDrivingAt then
    // follow.
    std::vector<std::unique_ptr<GameDriverCopy>> ordered;
    for (const drive::DriveDriverView& view : views) {
        // Copies already moved into ordered leave null pointers behind in m_copies, hence the test
        // of c.
        auto found = std::find_if(m_copies.begin(), m_copies.end(),
                                  [&](const std::unique_ptr<GameDriverCopy>& c) { return c && c->View().id == view.id; });
        if (found != m_copies.end()) {
            changed = (*found)->Take(view) || changed;
            // Only the owning pointer moves; the copy keeps its address, so pointers from List
            // stay good and FindByCommands still matches its queue.
            ordered.push_back(std::move(*found));
        } else {
            ordered.push_back(std::make_unique<GameDriverCopy>(*this, view));
            changed = true;
        }
    }
    m_copies = std::move(ordered);
    return changed;
}

// The copies stay owned here: a pointer is good until a Refresh drops its driver or this object
// goes.
std::vector<DriverScript*> GameDrivers::List() const
{
    std::vector<DriverScript*> list;
    for (const auto& copy : m_copies)
        list.push_back(copy.get());
    return list;
}

GameDriverCopy* GameDrivers::FindByCommands(const DriverCommands& commands) const
{
    // Matched by address, not by content, as two drivers may hold equal queues.
    for (const auto& copy : m_copies)
        if (&copy->GetCommands() == &commands)
            return copy.get();
    return nullptr;
}

// The copies are not touched here; a given order shows in a queue once Refresh takes the drive's
// view of it.
bool GameDrivers::GiveOrder(const std::string& order, bool now)
{
    const bool given = m_drive.GiveOrder(order, now);
    if (!given)
        Zel::LogWarning("GameDrivers::GiveOrder> the drive refused the order '%s'", order.c_str());
    return given;
}

bool GameDrivers::GiveDriveTo(uint32_t id, bool now)
{
    const bool given = m_drive.GiveDriveTo(id, now);
    if (!given)
        Zel::LogWarning("GameDrivers::GiveDriveTo> the drive refused a drive-to order to object %u", id);
    return given;
}

// Only the numbers go to the drive, in queue order: entries 5, 3 and 8 are sent as {5, 3, 8}, and
// a removed order is simply missing. If the drive refuses, its orders still differ from the queue,
// so the next Refresh rebuilds the copy.
bool GameDrivers::ArrangeOrders(const GameDriverCopy& driver)
{
    std::vector<uint32_t> numbers;
    for (const DriverScheduleEntry& entry : driver.GetDriverCommandsRef()->GetEntries())
        numbers.push_back(entry.number);
    const bool arranged = m_drive.ArrangeOrders(numbers);
    if (!arranged)
        Zel::LogWarning("GameDrivers::ArrangeOrders> the drive kept the orders of %s",
                        driver.GetLocalisedName().c_str());
    return arranged;
}

DrivingDriver* GameDrivers::GetDrivingAt(size_t index)
{
    if (index >= m_copies.size())
        return nullptr;
    // Makes the wrappers up to index, so asking for 2 first makes 0, 1 and 2. They are held by
    // pointer, so the ones handed out stay put as the vector grows.
    while (m_driving.size() <= index)
        m_driving.push_back(std::make_unique<GameDrivingDriver>(*this, int32_t(m_driving.size())));
    return m_driving[index].get();
}

GameDriverCopy* GameDrivingDriver::Copy() const
{
    // Looked up at every call, since a wrapper stands for a place in the list and not for a
    // driver: after a Refresh the same place may hold another driver or none, so callers test for
    // null.
    return m_drivers.CopyAt(size_t(m_index));
}

DrivingTrain* GameDrivingDriver::GetTrain()
{
    const GameDriverCopy* copy = Copy();
    // A vehicle below 0 means that the driver sits in none, and so has no train.
    return copy && copy->View().vehicle >= 0 ? m_drivers.GetTrain() : nullptr;
}

void GameDrivingDriver::StopSchedule()
{
    if (GameDriverCopy* copy = Copy())
        copy->Stop();
}

void GameDrivingDriver::ContinueSchedule()
{
    if (GameDriverCopy* copy = Copy())
        copy->Drive();
}

void GameDrivingDriver::AbandonSchedule()
{
    // m_taking is not set here, so the emptied queue goes to the drive through OnChanged.
    if (GameDriverCopy* copy = Copy())
        copy->GetCommands().Clear();
}

void GameDrivingDriver::LeaveVehicle()
{
    // The request is only logged; the driver keeps its place.
    if (const GameDriverCopy* copy = Copy())
        Zel::LogWarning("GameDrivingDriver::LeaveVehicle> %s stays in the drive's train",
                        copy->GetLocalisedName().c_str());
}

const std::vector<std::string>& GameDrivers::MenuOrders()
{
    // Made once at the first call, so the returned reference stays valid. Drive-to and reverse are
    // not among these orders.
    static const std::vector<std::string> orders{drive::kDriveOrderManual, drive::kDriveOrderDriveOn,
                                                 drive::kDriveOrderStop};
    return orders;
}

std::string GameDrivers::Caption(const std::string& order) const
{
    const std::string key = CaptionKey(order);
    return key.empty() ? order : m_localise(key);
}

namespace GameDriversFindDetail {

std::string AssetName(const KUID& kuid)
{
    const TagContainer config = KOBGetAssetConfig(kuid);
    // An asset without a usable config gives an empty name. Its row is still added, which keeps
    // names and ids in step.
    return config.IsAssigned() && !config.IsNull() ? std::string(KOBGetAssetNameFromConfig(config).Text())
                                                   : std::string();
}

bool OnTrack(uint32_t classId)
{
    return classId == drive::kDriveSignalClass || classId == drive::kDriveLeverClass ||
           classId == drive::kDriveTracksideClass;
}

} // namespace GameDriversFindDetail

using namespace GameDriversFindDetail;

// Names and flags are read once, here, and later changes in the drive do not reach them;
// PositionOf asks the drive anew each time.
GameDriveFindWorld::GameDriveFindWorld(const GameDrive& drive, uint32_t trainId, std::string trainName)
    : m_drive(drive), m_trainId(trainId), m_trainName(std::move(trainName))
{
    for (const drive::DriveSceneryView& view : drive.Scenery()) {
        // m_names and m_flags grow together, and the index in them is the object's id.
        m_names.push_back(AssetName(view.kuid));
        m_flags.push_back(DlgFindObject::kMapObjectBit | (OnTrack(view.classId) ? DlgFindObject::kTracksideBit : 0));
    }
    for (const drive::DriveVehicleView& vehicle : drive.Vehicles())
        m_vehicleNames.push_back(AssetName(vehicle.kuid));
}

// Ids run through the scenery first and then the vehicles. With 10 scenery objects and 3 vehicles,
// 0 to 9 are scenery and 10 to 12 vehicles, so id 11 is vehicle 11 - 10 = 1. Past the end it
// returns false and leaves object alone.
bool GameDriveFindWorld::GetObjectAt(size_t index, Object& object) const
{
    if (index < m_names.size()) {
        object.id = uint32_t(index);
        object.flags = m_flags[index];
        object.displayName = m_names[index];
        return true;
    }
    if (index < GetObjectCount()) {
        object.id = uint32_t(index);
        object.flags = DlgFindObject::kMapObjectBit | DlgFindObject::kVehicleBit;
        object.displayName = m_vehicleNames[index - m_names.size()];
        return true;
    }
    return false;
}

bool GameDriveFindWorld::GetTrainAt(size_t index, Train& train) const
{
    // The drive has a single train to find, at index 0.
    if (index != 0)
        return false;
    train.id = m_trainId;
    train.displayName = m_trainName;
    return true;
}

bool GameDriveFindWorld::PositionOf(uint32_t id, WorldCoordinate& at) const
{
    if (id < m_names.size()) {
        const std::vector<drive::DriveSceneryView> scenery = m_drive.Scenery();
        // The scenery is fetched again and may be shorter than when the names were read.
        if (id >= scenery.size())
            return false;
        at = scenery[id].position;
        return true;
    }
    const std::vector<drive::DriveVehicleView> vehicles = m_drive.Vehicles();
    // Cannot wrap below zero, as ids under m_names.size() have returned above.
    const size_t v = size_t(id) - m_names.size();
    if (id >= GetObjectCount() || v >= vehicles.size())
        return false;
    // Half-way between the vehicle's ends.
    const WorldCoordinate::Vector half = vehicles[v].rear.Difference(vehicles[v].front);
    at = vehicles[v].front;
    at.x += half.x * 0.5f;
    at.y += half.y * 0.5f;
    at.z += half.z * 0.5f;
    // The sums changed x, y and z directly, so the coordinate is put back into its normal form
    // before it is handed out.
    at.NormaliseIfNeeded();
    return true;
}

GameDriverFindObject::GameDriverFindObject(UIWindowSystem& system, DlgMenuBar* menuBar, const GameDrive& drive,
                                           HolvarDriverInterface& module, uint32_t trainId, std::string trainName,
                                           std::function<std::string(const std::string&)> localise)
    : m_system(system), m_menuBar(menuBar), m_module(module), m_world(drive, trainId, std::move(trainName)),
      m_localise(std::move(localise)), m_menuOwner(module)
{
}

GameDriverFindObject::~GameDriverFindObject()
{
    // The window calls on the dialog, the dialog on the camera and the module: it closes while they are here.
    CloseWindow();
    // The menu bar holds the address of m_menuOwner with these items, so they must go before that
    // member does.
    if (m_menuBar)
        m_menuBar->RemoveOwnerItems(&m_menuOwner);
}

DlgFindObjectWindow* GameDriverFindObject::GetWindow() const
{
    return dynamic_cast<DlgFindObjectWindow*>(m_window);
}

void GameDriverFindObject::CloseWindow()
{
    if (m_window)
        m_window->Close();
    // The window was given the address of this pointer. Left null, a second call does nothing.
    m_window = nullptr;
}

void GameDriverFindObject::Open()
{
    // The old window refers to the old dialog, so it has to close before m_dialog is replaced
    // below.
    CloseWindow();
    // The camera is made once and kept for later openings, while the dialog is new each time.
    if (!m_camera)
        m_camera = std::make_unique<DriverFindObjectCamera>(m_module);
    m_dialog = std::make_unique<DlgFindObject>(
        m_world, m_camera.get(),
        [this](const DlgFindObject::Choice& choice) {
            // Indexed by choice.kind, so the names must follow the order of that enum's values.
            static const char* const kinds[] = {"nothing", "object", "train"};
            Zel::LogProgress("GameDriverFindObject::View> the %s %u", kinds[int32_t(choice.kind)], choice.id);
            // The position is looked up when the user views the object, so a moving vehicle is
            // found where it is then.
            DriverViewFoundObject(m_module, choice, [this](DrivingWorld&, uint32_t id, WorldCoordinate& at) {
                return m_world.PositionOf(id, at);
            });
        },
        m_localise);
    // The dialog lives on this thread, as the window does.
    auto* window = new DlgFindObjectWindow(
        &m_system, *m_dialog, [](const std::function<void()>& body) { body(); }, &m_window);
    m_window = window;
    Zel::LogProgress("GameDriverFindObject::Open> %zu rows", m_dialog->GetListRows().size());
}

void GameDriverFindObject::AddMenuItem(const std::string& id, const std::string& caption)
{
    if (!m_menuBar)
        return;
    // An id of "-" stands for a separator. Any other id is stored with the item and comes back
    // through MenuOwner::HandleMessage.
    if (id == "-")
        m_menuBar->AddMenuSeparator(&m_menuOwner);
    else
        m_menuBar->AddMenuItem(caption, id, &m_menuOwner);
}

int GameDriverFindObject::MenuOwner::HandleMessage(NuMessageData& message)
{
    const auto* selection = dynamic_cast<const MenuSelectMessageData*>(&message);
    HolvarDriverInterfaceHUD* hud = m_module.GetHUD();
    // Returns 0, not handled, for messages other than menu selections and while the module has no
    // HUD to pass them to.
    if (!selection || !hud)
        return 0;
    return hud->HandleMessage(message.name.TextOrEmpty(), MenuSoup::GetID(selection->item)) ? 1 : 0;
}

} // namespace game
