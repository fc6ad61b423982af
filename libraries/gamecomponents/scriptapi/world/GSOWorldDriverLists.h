#pragma once

#include "commands/DriverCommandList.h"
#include "state/W2WorldMembers.h"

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

// The world's "Drivers" and "SessionRules" parts: the world's driver list and
// rule list, made by the side that runs the world's drivers and rules (their
// hosts lie above the script classes) and registered here while they live,
// so World's driver and rule natives act on them. The parts own nothing.
//
// The world thread only; no lock.
class GSOWorldDriversMember final : public W2WorldMember
{
public:
    void Call(W2MemberCall, float, int32_t) override {}
    DriverCharacterList* list = nullptr;
};

class GSOWorldRulesMember final : public W2WorldMember
{
public:
    void Call(W2MemberCall, float, int32_t) override {}
    BehaviorList* list = nullptr;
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
bool SetRuleList(const W2WorldState& world, BehaviorList* list);

} // namespace GSOWorldDriverLists
