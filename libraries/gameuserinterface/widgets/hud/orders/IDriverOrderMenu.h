#pragma once

#include "commands/DriverCommands.h"

#include "bus/NuMessagePipe.h"
#include "bus/NuMessageRecipient.h"
#include "containers/TagContainer.h"
#include "element/IElement.h"

#include <cstdint>
#include <memory>
#include <string>

class ContextualMenu;
class DriverHUDWorld;
class DriverScript;
class TrainVehicle;
class UIWindowSystem;

// The context menu through which the player orders a driver and adds
// commands to a queue: it builds its items from the driver's state (viewing,
// driving, stopping, repeating, moving, getting out, assigning to a player,
// and the world's driver commands), shows them as a contextual menu, carries
// out the chosen item and then releases itself.
//
// Reference counted (one reference at creation). It ends when its last
// reference goes: after an item was carried out, when its contextual menu
// closes, or when its opener releases it. Its listener hears "pipe-closed"
// whenever it ends, also when it had nothing to offer and showed nothing (it
// then ends at once, so an opener holding it may open another). The queue is
// held weakly: a selection arriving after the queue is gone is not carried
// out. "none" in the assign sub-menu has its own id, so a player named like
// it is still assignable. Items the world does not offer
// (DriverHUDWorld::OffersMenuItem) are left out.
//
// Interface thread only; no lock.
class IDriverOrderMenu : public NuMessageRecipient
{
public:
    static IDriverOrderMenu* Create(UIWindowSystem* system, DriverHUDWorld& world,
                                    const std::shared_ptr<DriverCommands>& commands,
                                    const DriverCommandsPosition& insertion);

    void SetDriver(DriverScript* driver) { m_driver = driver; }
    void SetVehicle(TrainVehicle* vehicle) { m_vehicle = vehicle; }
    DriverScript* GetDriver() const { return m_driver; }

    // Builds the items and shows them at a screen point; the listener hears
    // "pipe-closed" when the menu ends. Nothing when already shown.
    void Show(UIPoint point, NuMessageRecipient* listener);
    // The items Show would offer now (the soup of the contextual menu).
    TagContainer BuildItems();

    void AddReference() { ++m_references; }
    // Deletes the menu when the last reference goes; true then.
    bool Release();
    int32_t GetReferenceCount() const { return m_references; }
    bool IsEdited() const { return m_edited; }
    bool IsShown() const { return m_contextMenu != nullptr; }
    ContextualMenu* GetContextMenu() const { return m_contextMenu; }
    const DriverCommandsPosition& GetInsertion() const { return m_insertion; }

    int HandleMessage(NuMessageData& message) override;

    static constexpr const char* kAssignToPlayer = "assign-driver-to-player";
    static constexpr const char* kAssignToNobody = "assign-driver-to-nobody";

protected:
    IDriverOrderMenu(UIWindowSystem* system, DriverHUDWorld& world, const std::shared_ptr<DriverCommands>& commands,
                     const DriverCommandsPosition& insertion);
    ~IDriverOrderMenu() override;

private:
    void CarryOut(const TagContainer& item);
    TagContainer AddItem(TagContainer& items, const char* caption, const char* id);
    bool IsOwned() const;
    bool DrivesOwned() const;
    void NoteEdit(DriverCommands& commands);

    int32_t m_references = 1;
    DriverScript* m_driver = nullptr;
    TrainVehicle* m_vehicle = nullptr;
    DriverCommandsPosition m_insertion;
    ContextualMenu* m_contextMenu = nullptr;
    NuMessagePipe m_menuPipe;
    UIWindowSystem* m_system;
    DriverHUDWorld& m_world;
    std::weak_ptr<DriverCommands> m_commands;
    NuMessagePipe m_listenerPipe;
    bool m_edited = false;
    bool m_shown = false;
};

// The listener of a menu a driver opened for its own queue: hands the
// menu's "pipe-closed" and "close" (and a train pick's "target-selected")
// to the driver.
class DriverOrderMenuListener : public NuMessageRecipient
{
public:
    explicit DriverOrderMenuListener(DriverScript& driver) : m_driver(driver) {}
    int HandleMessage(NuMessageData& message) override;

private:
    DriverScript& m_driver;
};
