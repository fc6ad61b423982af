#include "world/GSOWorldDriverLists.h"

#include "state/W2WorldState.h"
#include "world/GSODriverCommand.h"

GSOWorldDriverCommandsMember::GSOWorldDriverCommandsMember(W2WorldState& world)
    : m_list(GSODriverCommand::MakeFactory(world))
{
}

GSOWorldDriverCommandsMember::~GSOWorldDriverCommandsMember()
{
    m_list.Clear();
}

void GSOWorldDriverCommandsMember::Call(W2MemberCall call, float, int32_t)
{
    if (call == W2MemberCall::Clear)
        m_list.Clear();
}

namespace GSOWorldDriverLists {

DriverCommandList* GetCommandList(const W2WorldState& world)
{
    auto* member = dynamic_cast<GSOWorldDriverCommandsMember*>(world.GetMember(W2WorldMemberKind::DriverCommands));
    return member ? &member->List() : nullptr;
}

DriverCharacterList* GetDriverList(const W2WorldState& world)
{
    auto* member = dynamic_cast<GSOWorldDriversMember*>(world.GetMember(W2WorldMemberKind::Drivers));
    return member ? member->list : nullptr;
}

BehaviorList* GetRuleList(const W2WorldState& world)
{
    auto* member = dynamic_cast<GSOWorldRulesMember*>(world.GetMember(W2WorldMemberKind::SessionRules));
    return member ? &member->List() : nullptr;
}

bool SetDriverList(const W2WorldState& world, DriverCharacterList* list)
{
    auto* member = dynamic_cast<GSOWorldDriversMember*>(world.GetMember(W2WorldMemberKind::Drivers));
    if (member)
        member->list = list;
    return member != nullptr;
}

} // namespace GSOWorldDriverLists
