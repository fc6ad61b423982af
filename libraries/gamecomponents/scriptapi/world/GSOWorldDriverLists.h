#pragma once

#include "commands/DriverCommandList.h"
#include "context/GSGameObject.h"
#include "rules/BehaviorList.h"
#include "state/W2WorldMembers.h"
#include "world/GSOWorldRules.h"

#include <map>
#include <memory>

class BehaviorList;
class DriverCharacterList;
class DriverScript;
class W2WorldState;

// The world's "DriverCommands" part: the driver commands its session
// offers, each made by GSODriverCommand's factory from an installed
// "drivercommand" asset in the world's script context. The world deletes the
// part before its script context, and the part lets its commands go first.
//
// The world thread only; no lock.
class GSOWorldDriverCommandsMember final : public W2WorldMember
{
public:
    explicit GSOWorldDriverCommandsMember(W2WorldState& world);
    ~GSOWorldDriverCommandsMember() override;

    // Clear: the world resets, every command goes.
    void Call(W2MemberCall call, float step, int32_t frame) override;
    DriverCommandList& List() { return m_list; }

private:
    DriverCommandList m_list;
};

// The world's "SessionRules" part: its session rules, each run by a script
// of the rule asset's class in the world's script context
// (GSOWorldRuleHost). The world deletes the part before its script context;
// the rules go with it. Clear: the world resets, every rule goes.
//
// The world thread only; no lock.
class GSOWorldRulesMember final : public W2WorldMember
{
public:
    explicit GSOWorldRulesMember(W2WorldState& world) : m_host(world), m_list(m_host, &world) {}
    ~GSOWorldRulesMember() override { m_list.Clear(); }

    void Call(W2MemberCall call, float, int32_t) override
    {
        if (call == W2MemberCall::Clear)
            m_list.Clear();
    }
    BehaviorList& List() { return m_list; }

private:
    GSOWorldRuleHost m_host;
    BehaviorList m_list;
};

// The world's "Drivers" part: the world's driver list, made by the side
// that runs the world's drivers (their host lies above the script classes)
// and registered here while it lives, so World's driver natives act on it,
// and the drivers' "DriverCharacter" script objects. The part owns no list.
//
// The world thread only; no lock.
class GSOWorldDriversMember final : public W2WorldMember
{
public:
    explicit GSOWorldDriversMember(W2WorldState& world) : m_world(world) {}
    ~GSOWorldDriversMember() override;

    void Call(W2MemberCall, float, int32_t) override {}
    DriverCharacterList* GetList() const { return m_list; }
    // The objects of the drivers of a list registered before go.
    void SetList(DriverCharacterList* list);
    // The driver's script object: a game object of its asset's class when
    // that is a "DriverCharacter", else of the installed "DriverCharacter"
    // class, routed in the world's script context and bound to the driver
    // for the driver natives, its Init(Asset) run once made. Made on first
    // ask; let go once its driver has gone (the driver unbinds it). Null
    // without a context or class.
    GSRuntime::GSGameObject* GetObject(DriverScript& driver);

private:
    // Objects whose drivers have gone.
    void Sweep();
    W2WorldState& m_world;
    DriverCharacterList* m_list = nullptr;
    std::map<const DriverScript*, std::unique_ptr<GSRuntime::GSGameObject>> m_objects;
};

// Finding and registering the world's lists; null (and nothing registered)
// while the world has no such part. World thread.
namespace GSOWorldDriverLists {

// The driver's script object (GSOWorldDriversMember::GetObject); null
// without the part.
GSRuntime::GSGameObject* GetDriverObject(const W2WorldState& world, DriverScript& driver);

DriverCommandList* GetCommandList(const W2WorldState& world);
DriverCharacterList* GetDriverList(const W2WorldState& world);
BehaviorList* GetRuleList(const W2WorldState& world);
// Null unregisters; false when the world has no such part. An owner
// registers its list once made and unregisters it before it goes.
bool SetDriverList(const W2WorldState& world, DriverCharacterList* list);

} // namespace GSOWorldDriverLists
