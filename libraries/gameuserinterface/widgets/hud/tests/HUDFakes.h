#pragma once

#include "world/DriverHUDWorld.h"

#include "commands/DriverCommands.h"
#include "driver/DriverScript.h"
#include "menu/MenuSoup.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace hudtest {

constexpr KUID kDriverAsset{700001, 900, 0};
constexpr KUID kOrderAsset{700001, 901, 0};

// One queued order with a name (its tooltip) and properties.
class Order : public DriverScheduleCommand
{
public:
    explicit Order(std::string name) : name(std::move(name)) {}
    KUID GetCommandKUID() const override { return kOrderAsset; }
    // The name also travels as a property, so a test can read it back from a container built out
    // of the queue: an Order made as "b" yields a container whose "name" is "b".
    TagContainer GetProperties() const override
    {
        TagContainer p = TagContainer::MakeNew();
        p.SetString(Zel::PString("name"), Zel::PString(name.c_str()));
        return p;
    }
    // Properties written back are dropped, so an order keeps its constructed name unless something
    // assigns the field directly.
    void SetProperties(const TagContainer&) override {}
    bool GetTooltip(std::string& text) override
    {
        text = name;
        return true;
    }
    std::string name;
};

inline DriverScheduleEntry Entry(const char* name, uint32_t number)
{
    return DriverScheduleEntry(std::make_shared<Order>(name), number);
}

// The names of a queue's orders, front first.
inline std::vector<std::string> Names(const DriverCommands& q)
{
    std::vector<std::string> out;
    // The cast is unchecked: the queue must hold only Order commands, as Entry makes them. Another
    // command type here would be undefined behaviour.
    for (const DriverScheduleEntry& e : q.GetEntries())
        out.push_back(static_cast<Order&>(*e.command).name);
    return out;
}

// A driver's world with no vehicles; script calls fail.
struct FakeDriverWorld : DriverWorld
{
    TrainVehicle* FindVehicle(uint32_t) const override { return nullptr; }
    TrainVehicle* FindVehicleByName(const std::string&) const override { return nullptr; }
    std::string GetVehicleName(const TrainVehicle&) const override { return std::string(); }
    void SetVehicleDriver(TrainVehicle&, DriverScript*) override {}
};

// The HUD's world: per-driver answers set by the test, calls recorded.
struct FakeHUDWorld : DriverHUDWorld
{
    struct Message
    {
        DriverScript* from;
        DriverCommands* list;
        uint32_t target;
        std::string major, minor;
    };

    bool IsMultiplayerConnected() const override { return connected; }
    // This set and noAuthority list the exceptions, so with nothing configured every driver is
    // locally owned and has authority. A test inserts a driver to take that away.
    bool IsLocallyOwned(const DriverScript& d) const override { return !notOwned.count(&d); }
    bool HasAuthority(const DriverScript& d) const override { return !noAuthority.count(&d); }
    std::vector<std::string> GetPlayerNames() const override { return players; }
    std::string GetDriverOwner(const DriverScript& d) const override
    {
        // A driver without a recorded owner gives an empty string. The lookup uses find, since
        // operator[] would insert and could not be called on a const map.
        const auto it = owners.find(&d);
        return it == owners.end() ? std::string() : it->second;
    }
    void SetDriverOwner(DriverScript& d, const std::string& owner) override { owners[&d] = owner; }
    DriverScript* FindDriverOfCommands(const DriverCommands& c) const override
    {
        // Queues are matched by address, not by content. A driver is found only if the test has
        // put it in drivers, so a queue made on its own yields null.
        for (DriverScript* d : drivers)
            if (&d->GetCommands() == &c)
                return d;
        return nullptr;
    }
    void OnCommandsEdited(DriverCommands& c) override { edited.push_back(&c); }
    bool HasDrivingModule() const override { return driving; }
    void EnterTrainSelectionMode(DriverScript& d) override { selectingFor = &d; }
    void LeaveTrainSelectionMode() override { ++leftSelection; }
    bool IsEditing() const override { return editing; }
    int32_t GetDrivingModuleState() const override { return moduleState; }
    int32_t GetDeviceFormFactor() const override { return formFactor; }
    // Unlike the ownership checks, this one and IsRunningCommand are false until a test inserts
    // the driver.
    bool DrivesOwnTrain(const DriverScript& d) const override { return drivesOwn.count(&d) > 0; }
    bool IsRunningCommand(DriverScript& d) const override { return running.count(&d) > 0; }
    std::vector<DriverScript*> GetDrivers() const override { return drivers; }
    void PostScriptMessage(DriverScript* from, DriverCommands* list, uint32_t target, const std::string& major,
                           const std::string& minor) override
    {
        messages.push_back(Message{from, list, target, major, minor});
    }
    void AddDriverCommandItems(DriverScript* driver, TagContainer& items) override
    {
        // The driver is recorded even when it is null, so the entry count is the number of times a
        // menu asked for commands. One fixed item is added on each call, which means a menu built
        // on this world is never empty.
        commandItemsFor.push_back(driver);
        TagContainer item = MenuSoup::AddItem(items);
        MenuSoup::SetName(item, "Drive To");
        MenuSoup::SetID(item, "native-command");
        item.SetString(Zel::PString("major"), Zel::PString("DriverCommand"));
        item.SetString(Zel::PString("minor"), Zel::PString("DriveTo"));
        item.SetInt(Zel::PString("game-object"), 77);
    }
    bool OffersMenuItem(const std::string& id) const override { return !refusedItems.count(id); }
    // Returning the key itself keeps expected texts independent of any language table.
    std::string GetText(const char* key) const override { return key; }
    bool DrawCommandIcon(DisplayInterface&, DriverScheduleCommand& c, const IRect2& r, float alpha) override
    {
        // Only the call is recorded, nothing is drawn. The cast has the same precondition as in
        // Names, and entries pile up over frames until a test clears them.
        icons.push_back({static_cast<Order&>(c).name, r, alpha});
        return true;
    }
    double Now() const override { return now; }

    struct Icon
    {
        std::string name;
        IRect2 rect;
        float alpha;
    };

    bool connected = false, driving = true, editing = false;
    int32_t moduleState = 0, formFactor = 0;
    std::set<const DriverScript*> notOwned, noAuthority, drivesOwn, running;
    std::set<std::string> refusedItems;
    std::map<const DriverScript*, std::string> owners;
    std::vector<std::string> players;
    std::vector<DriverScript*> drivers;
    std::vector<DriverCommands*> edited;
    DriverScript* selectingFor = nullptr;
    int32_t leftSelection = 0;
    std::vector<Message> messages;
    std::vector<DriverScript*> commandItemsFor;
    mutable std::vector<Icon> icons;
    // Seconds, moved on only by the tests. It is separate from AppClock: advancing one leaves the
    // other where it was.
    double now = 100.0;
};

// The ids of a menu soup's visible items ("-" for separators), in order.
inline std::vector<std::string> Ids(const TagContainer& items)
{
    std::vector<std::string> out;
    for (int32_t i = 0; i < MenuSoup::CountItems(items); ++i) {
        const TagContainer item = MenuSoup::GetItemAt(items, i);
        const std::string name = MenuSoup::GetName(item);
        // A separator wins over its id, and an item without an id falls back to its name. The
        // fake's own command item therefore lists as "native-command", not "Drive To".
        out.push_back(name == "-" ? "-" : MenuSoup::GetID(item).empty() ? name : MenuSoup::GetID(item));
    }
    return out;
}

} // namespace hudtest
