#pragma once

#include "commands/DriverCommandList.h"
#include "commands/DriverCommands.h"
#include "context/GSGameObject.h"
#include "kuid/KUID.h"
#include "spec/SpecReference.h"

#include <memory>
#include <string>

class HolvarScriptContext;
class W2WorldState;

// A live driver command: a game object of the script class its
// "drivercommand" asset names, routed in a world's script context, whose
// script offers the order menu's items and makes the queue's orders. Made
// bound and routed, with its script's Init(Asset) called; a command whose
// class does not resolve has no instance (a command list keeps none such),
// and one whose script call fails stays failed: no menu items, no orders.
// The command keeps its asset's KUID, not its spec, so a spec the cache
// drops is loaded again when it is needed.
//
// The world's script thread only; no lock. The list that holds it must let
// it go before the context it is routed in ends.
class GSODriverCommand final : public DriverCommand, public GSRuntime::GSGameObject
{
public:
    // Null without a spec or context. world: whose drivers execute its
    // orders (null: none can).
    static std::shared_ptr<GSODriverCommand> Create(const SpecReference& spec, HolvarScriptContext* context,
                                                    W2WorldState* world = nullptr);
    ~GSODriverCommand() override;
    GSODriverCommand(const GSODriverCommand&) = delete;
    GSODriverCommand& operator=(const GSODriverCommand&) = delete;

    KUID GetKUID() const override { return m_kuid; }
    bool HasScriptInstance() const override { return instance != 0 && ScriptClass() != nullptr; }
    bool HasFailed() const { return m_failed; }
    // "$DriverScheduleCommand@DriverCommand::CreateScheduleCommand(DriverCharacter,Soup)"
    // with no driver (drivers of this world have no script objects) and a
    // locked Soup of the properties; null when failed or when the script
    // made none.
    std::shared_ptr<DriverScheduleCommand> CreateScheduleCommand(const TagContainer& properties) override;
    // The spec's "supports-null-driver-character".
    bool SupportsNullDriver() const override { return m_supportsNullDriver; }
    // "$void@DriverCommand::AddCommandMenuItem(DriverCharacter,Menu)": menu is
    // the order menu's script object (a GSRuntime::GSObjectReference), the
    // driver's its "DriverCharacter" object of the world's drivers' part. A
    // driver without a script object counts as none, and without a driver
    // the call happens only for a command that supports none.
    void AddCommandMenuItem(DriverScript* driver, void* menu) override;

    // The factory a world's command list makes its commands with: the spec of
    // an installed "drivercommand" asset that the world's held session lets
    // load, in the world's script context (null before the world has one).
    static DriverCommandFactory MakeFactory(W2WorldState& world);

private:
    GSODriverCommand(const SpecReference& spec, HolvarScriptContext* context);
    // A script call of the command; a failed one sets the command failed.
    template <typename... Args>
    bool Call(const char* signature, Args... args);

    const KUID m_kuid;
    HolvarScriptContext* const m_context;
    // Whose drivers execute its orders (null: none).
    W2WorldState* m_world = nullptr;
    bool m_supportsNullDriver = false;
    bool m_failed = true;
};

// An order a driver command's script made: its "DriverScheduleCommand"
// script object (one count held) and the KUID of the command that made it.
// Its properties are the script's GetProperties and SetProperties (given a
// locked Soup); a driver executes it through the script's SetDriverCharacter
// and Begin, Update, End and FailExecute with the driver's "DriverCharacter"
// object of the world's drivers' part (GSOWorldDriverLists.h); its icon and
// tooltip are the script's GetIcon and GetTooltip. A call that cannot run
// (no method, no driver object, a script exception) answers false.
//
// The world's script thread only.
class GSOScheduleCommand final : public DriverScheduleCommand
{
public:
    // world: whose drivers execute it (null: none can).
    GSOScheduleCommand(uint64_t reference, const KUID& command, HolvarScriptContext* context,
                       W2WorldState* world = nullptr);
    ~GSOScheduleCommand() override;
    GSOScheduleCommand(const GSOScheduleCommand&) = delete;
    GSOScheduleCommand& operator=(const GSOScheduleCommand&) = delete;

    KUID GetCommandKUID() const override { return m_command; }
    // "$Soup@DriverScheduleCommand::GetProperties()": empty when the call fails.
    TagContainer GetProperties() const override;
    // "$void@DriverScheduleCommand::SetProperties(Soup)".
    void SetProperties(const TagContainer& properties) override;
    bool HasScriptInstance() const override { return m_reference != 0; }
    bool BeginExecute(DriverScript& driver) override;
    bool UpdateExecute(DriverScript& driver) override;
    bool EndExecute(DriverScript& driver) override;
    bool FailExecute(DriverScript& driver) override;
    // A driver command's icon is its asset's; a map object's its asset's.
    IconAnswer GetIcon(KUID& asset) override;
    bool GetTooltip(std::string& text) override;
    // "$DriverCommand@DriverScheduleCommand::GetDriverCommand()": the KUID of
    // the driver command it names, null for none or a failed call.
    KUID AskDriverCommand() const;
    uint64_t GetReference() const { return m_reference; }
    // Hands its count of the script object to the caller; the order holds none after.
    uint64_t TakeReference()
    {
        const uint64_t reference = m_reference;
        m_reference = 0;
        return reference;
    }

private:
    // The script method of the signature with the driver's object; false
    // when it cannot run, else the method's answer.
    bool CallWithDriver(const char* signature, DriverScript& driver);

    uint64_t m_reference;
    const KUID m_command;
    HolvarScriptContext* const m_context;
    W2WorldState* const m_world;
};
