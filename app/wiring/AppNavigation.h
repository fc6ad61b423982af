#pragma once

#include "navpoints/NavPoints.h"
#include "persistence/W2SessionRules.h"
#include "state/W2WorldMembers.h"

class W2WorldState;

// What a world's navigation points see of it: the driver module (the
// interface module in the driver's role; the test track takes that role
// too), the interface sound events of its window system, the track marks,
// triggers and vehicles of its object list, and the interface texts.
// The "nav-point-reached" and "nav-set-complete" messages come from the
// driver character the driving module has selected (PostFromSelectedDriver)
// and are not posted without one; its interface display counts as switched on.
//
// World thread only.
class AppNavPointsHost final : public NavPointsHost
{
public:
    explicit AppNavPointsHost(W2WorldState& world) : m_world(world) {}

    bool IsDriverModuleRunning() const override;
    bool IsInterfaceDisplayOn() const override { return true; }
    void TriggerSoundEvent(const char* event) override;
    void PostDriverMessage(const char* major, const char* minor) override;
    void CollectTargets(std::vector<NavTarget>& out) override;
    bool FindTarget(uint32_t id, NavTarget& out) override;
    std::string GetInterfaceText(const char* key) override;

private:
    W2WorldState& m_world;
};

// The world's NavPoints part: its navigation points, made and deleted with
// the world on its thread (NavPoints::Find answers them meanwhile, so the
// vehicles' couplings and trackside arrivals reach them), emptied when the
// world clears.
class AppNavPointsMember : public W2WorldMember
{
public:
    explicit AppNavPointsMember(W2WorldState& world) : m_host(world), m_points(m_host, &world) {}

    void Call(W2MemberCall call, float step, int32_t frame) override;
    NavPoints& GetNavPoints() { return m_points; }

private:
    AppNavPointsHost m_host;
    NavPoints m_points;
};

// Member services that make the NavPoints part and leave every other part
// to the services they wrap.
class AppNavigationMemberServices : public W2ChainedMemberServices
{
public:
    explicit AppNavigationMemberServices(W2WorldMemberServices* inner = nullptr) : W2ChainedMemberServices(inner) {}

protected:
    W2WorldMember* CreateOwnMember(W2WorldMemberKind kind, W2WorldState& world) override;
};

// The session rules' part of the navigation points: clearing a world's
// contents (a session restart) empties its navigation points; everything
// else goes to the rules installed before, if any.
class AppNavPointsSessionRules : public W2SessionRules
{
public:
    explicit AppNavPointsSessionRules(W2SessionRules* inner) : m_inner(inner) {}

    void Reset(W2WorldState& world) override;
    void Load(W2WorldState& world, CXStream& stream) override;
    void Save(W2WorldState& world, CXStream& stream) override;
    TagContainer GenerateRuleDataTableForSave(W2WorldState& world) override;
    WorldList* GetDriverList(W2WorldState& world) override;
    void ClearDriverCommands(W2WorldState& world) override;
    void ClearNavPoints(W2WorldState& world) override;

private:
    W2SessionRules* m_inner;
};

// Gives every world made after it its navigation points, once, wrapping the
// member services and session rules installed before.
void InstallNavigationServices();
