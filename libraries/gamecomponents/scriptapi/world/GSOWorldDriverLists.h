#pragma once

#include "commands/DriverCommandList.h"
#include "rules/BehaviorList.h"
#include "state/W2WorldMembers.h"
#include "world/GSOWorldRules.h"

class BehaviorList;
class DriverCharacterList;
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
// and registered here while it lives, so World's driver natives act on it.
// The part owns nothing.
//
// The world thread only; no lock.
class GSOWorldDriversMember final : public W2WorldMember
{
public:
    void Call(W2MemberCall, float, int32_t) override {}
    DriverCharacterList* list = nullptr;
};

// Finding and registering the world's lists; null (and nothing registered)
// while the world has no such part. World thread.
namespace GSOWorldDriverLists {

DriverCommandList* GetCommandList(const W2WorldState& world);
DriverCharacterList* GetDriverList(const W2WorldState& world);
BehaviorList* GetRuleList(const W2WorldState& world);
// Null unregisters; false when the world has no such part. An owner
// registers its list once made and unregisters it before it goes.
bool SetDriverList(const W2WorldState& world, DriverCharacterList* list);

} // namespace GSOWorldDriverLists
