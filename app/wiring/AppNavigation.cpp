/*
 * Answers what navigation points ask about their world, and hooks the points into the making and
 * clearing of worlds. The host keeps nothing but the world reference, so every answer is read from
 * the world's current module, window system or object list. The points are emptied along two
 * paths, the member's Clear call and the session rules' ClearNavPoints.
 */
#include "AppNavigation.h"
#include "AppWorldScripts.h"

#include "Objects.h"
#include "modules/W2WindowSystem.h"
#include "state/W2WorldState.h"
#include "strings/InterfaceTextDB.h"
#include "trackside/MOTrackside.h"
#include "trackside/MOTracksideSpecParams.h"
#include "vehicle/MOVehicle.h"

#include <mutex>

namespace AppNavigationLocal {

// Track marks and triggers are the trackside objects that carry the track
// mark bit or a trigger; vehicles are trackside objects too.
bool IsMarkOrTrigger(const MOTrackside& object)
{
    return object.HasFlagBit(MOTracksideSpecParams::kBitTrackMark) || object.GetTrigger() != nullptr;
}

// The target is a snapshot of name and place. It carries the object's id, not a pointer, so the
// object can be looked up again with FindTarget.
NavTarget TargetOf(MOTrackside& object, bool vehicle)
{
    NavTarget target;
    target.id = object.GetId();
    target.name = object.GetDisplayName();
    target.isVehicle = vehicle;
    target.trackpos = object.GetTrackpos();
    target.position = object.GetPosition();
    return target;
}

} // namespace AppNavigationLocal

bool AppNavPointsHost::IsDriverModuleRunning() const
{
    const W2InterfaceModuleHooks* module = m_world.GetInterfaceModule();
    return module && module->GetRole() == W2InterfaceModuleHooks::Role::Driver;
}

void AppNavPointsHost::PostDriverMessage(const char* major, const char* minor)
{
    PostFromSelectedDriver(m_world, major, minor);
}

void AppNavPointsHost::TriggerSoundEvent(const char* event)
{
    if (W2WindowSystem* windows = m_world.GetWindowSystem())
        windows->TriggerSoundEvent(event);
}

void AppNavPointsHost::CollectTargets(std::vector<NavTarget>& out)
{
    // Cleared before the list is looked for, so a world without objects gives an empty result, not
    // the caller's old entries.
    out.clear();
    Objects* objects = Objects::Find(&m_world);
    if (!objects)
        return;
    // Vehicles are held back to come after the marks and triggers: a list of vehicle A, mark B,
    // vehicle C, trigger D gives B, D, A, C.
    std::vector<MOVehicle*> vehicles;
    objects->GetList().ForEach([&](WorldListItem* item) {
        // The vehicle cast has to come first. A vehicle is a trackside object too, so in the other
        // order one with a trigger would be listed as no vehicle.
        if (auto* vehicle = dynamic_cast<MOVehicle*>(item))
            vehicles.push_back(vehicle);
        else if (auto* trackside = dynamic_cast<MOTrackside*>(item);
                 trackside && AppNavigationLocal::IsMarkOrTrigger(*trackside))
            out.push_back(AppNavigationLocal::TargetOf(*trackside, false));
    });
    for (MOVehicle* vehicle : vehicles)
        out.push_back(AppNavigationLocal::TargetOf(*vehicle, true));
}

bool AppNavPointsHost::FindTarget(uint32_t id, NavTarget& out)
{
    Objects* objects = Objects::Find(&m_world);
    // A missing object list and an item that is no trackside object both end as null here. On
    // false, out is left as it was.
    auto* object = objects ? dynamic_cast<MOTrackside*>(objects->GetList().GetItem(id)) : nullptr;
    if (!object)
        return false;
    const bool vehicle = dynamic_cast<MOVehicle*>(object) != nullptr;
    // The same test as in CollectTargets, so an id is found here only for an object that would be
    // listed there.
    if (!vehicle && !AppNavigationLocal::IsMarkOrTrigger(*object))
        return false;
    out = AppNavigationLocal::TargetOf(*object, vehicle);
    return true;
}

std::string AppNavPointsHost::GetInterfaceText(const char* key)
{
    return InterfaceTextDB::GetString(key, true).TextOrEmpty();
}

void AppNavPointsMember::Call(W2MemberCall call, float, int32_t)
{
    // Other calls, RemoveAll among them, leave the points as they are.
    if (call == W2MemberCall::Clear)
        m_points.Clear();
}

W2WorldMember* AppNavigationMemberServices::CreateOwnMember(W2WorldMemberKind kind, W2WorldState& world)
{
    if (kind == W2WorldMemberKind::NavPoints)
        return new AppNavPointsMember(world);
    return nullptr;
}

void AppNavPointsSessionRules::Reset(W2WorldState& world)
{
    if (m_inner)
        m_inner->Reset(world);
}

void AppNavPointsSessionRules::Load(W2WorldState& world, CXStream& stream)
{
    if (m_inner)
        m_inner->Load(world, stream);
}

void AppNavPointsSessionRules::Save(W2WorldState& world, CXStream& stream)
{
    if (m_inner)
        m_inner->Save(world, stream);
}

TagContainer AppNavPointsSessionRules::GenerateRuleDataTableForSave(W2WorldState& world)
{
    // Without inner rules the caller still gets a container, a new one of its own.
    return m_inner ? m_inner->GenerateRuleDataTableForSave(world) : TagContainer::MakeNew();
}

WorldList* AppNavPointsSessionRules::GetDriverList(W2WorldState& world)
{
    return m_inner ? m_inner->GetDriverList(world) : nullptr;
}

void AppNavPointsSessionRules::ClearDriverCommands(W2WorldState& world)
{
    if (m_inner)
        m_inner->ClearDriverCommands(world);
}

void AppNavPointsSessionRules::ClearNavPoints(W2WorldState& world)
{
    // The inner rules are called even when the world has no navigation points, so their own
    // clearing does not depend on this part.
    if (NavPoints* points = NavPoints::Find(&world))
        points->Clear();
    if (m_inner)
        m_inner->ClearNavPoints(world);
}

void InstallNavigationServices()
{
    static std::once_flag once;
    std::call_once(once, [] {
        static AppNavigationMemberServices members(W2WorldMemberServices::Get());
        W2WorldMemberServices::Install(&members);
        // Get is called only once rules are known to be installed. Otherwise the inner pointer is
        // null, which every forwarding method checks for.
        static AppNavPointsSessionRules rules(W2SessionRules::IsInstalled() ? &W2SessionRules::Get() : nullptr);
        W2SessionRules::Install(&rules);
    });
}
