// A world's navigation points, as the program makes them.

#include "AppMapObjects.h"
#include "AppNavigation.h"

#include "MapKindsTestSupport.h"
#include "Objects.h"
#include "PostedJobSupport.h"
#include "containers/TagContainer.h"
#include "modules/W2WindowSystem.h"
#include "objects/MapKindSpec.h"
#include "persistence/W2WorldStateLoadSave.h"
#include "state/W2WorldState.h"
#include "trackside/MOTrackside.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

class SoundLog : public W2WindowSystem
{
public:
    explicit SoundLog(W2WorldState* world) : W2WindowSystem(nullptr, world) {}
    void TriggerSoundEvent(const char* name) override { events.emplace_back(name); }
    std::vector<std::string> events;
};

// An interface module in a role, with its window system.
class Module : public W2InterfaceModuleHooks
{
public:
    Module(Role role, W2WorldState& world) : m_role(role), windows(&world) {}
    Role GetRole() const override { return m_role; }
    W2WindowSystem* GetWindowSystem() const override { return const_cast<SoundLog*>(&windows); }

private:
    Role m_role;

public:
    SoundLog windows;
};

TagContainer PointAt(const char* target)
{
    TagContainer points = TagContainer::MakeNew();
    TagContainer point = TagContainer::MakeNew();
    point.SetString(TagContainer::MakeTagName("tobj"), Zel::PString(target));
    points.SetSoup(TagContainer::MakeTagName("0"), point);
    return points;
}

// Every world made after start-up has its navigation points: they aim at the
// track marks of its object list by name, complete on arrivals only while
// the driver module runs (with the interface sound of its window system),
// lose a deleted target, are emptied with the world's contents and go with
// the world.
TEST(AppStartUpWiring, AWorldHasItsNavigationPointsOverItsObjectsAndDriverModule)
{
    InstallMapObjectServices();
    InstallNavigationServices();
    kindstest::SpecMaker specs;
    const SpecReference spec = specs.Make("kind \"scenery\"\ntrackside 0\ntrackmark 1\n");
    // The address the world had: after it, a key its points are no longer under.
    uintptr_t made = 0;
    {
        W2WorldState world(nullptr, nullptr, nullptr, CXString("NavigationWorld"));
        bool ran = false;
        ASSERT_TRUE(vosktest::RunPostedJob(world, [&] {
            made = reinterpret_cast<uintptr_t>(&world);
            NavPoints* nav = NavPoints::Find(&world);
            Objects* objects = Objects::Find(&world);
            ASSERT_NE(nav, nullptr);
            ASSERT_NE(objects, nullptr);
            EXPECT_EQ(&static_cast<AppNavPointsMember*>(world.GetMember(W2WorldMemberKind::NavPoints))->GetNavPoints(),
                      nav);
            auto* mark = static_cast<MOTrackside*>(MapKindSpec::Of(spec)->ConstructObject(nullptr));
            ASSERT_NE(mark, nullptr);
            mark->SetName("yard");
            const uint32_t id = objects->AddObject(mark);
            ASSERT_NE(id, kWorldNoId);
            std::vector<NavTarget> targets;
            nav->Host().CollectTargets(targets);
            ASSERT_EQ(targets.size(), 1u);
            EXPECT_EQ(targets[0].id, id);
            EXPECT_EQ(targets[0].name, "yard");
            EXPECT_FALSE(targets[0].isVehicle);

            ASSERT_EQ(nav->CreateSet("arrive", 0, PointAt("yard"), {}), nullptr);
            ASSERT_EQ(nav->CreateSet("nowhere", 0, PointAt("no such mark"), {}), nullptr);
            ASSERT_EQ(nav->FindSet("arrive")->points[0].targetId, id);
            EXPECT_EQ(nav->FindSet("nowhere")->points[0].targetId, kNavNoTarget);

            // An editor is no driver module: arrivals change nothing.
            world.SetInterfaceModule(std::make_unique<Module>(W2InterfaceModuleHooks::Role::Editor, world));
            nav->NotifyObjectReached(id, nullptr, false);
            EXPECT_FALSE(nav->IsSetComplete("arrive"));

            world.SetInterfaceModule(std::make_unique<Module>(W2InterfaceModuleHooks::Role::Driver, world));
            auto* driver = static_cast<Module*>(world.GetInterfaceModule());
            nav->NotifyObjectReached(id, nullptr, false);
            EXPECT_TRUE(nav->IsSetComplete("arrive"));
            EXPECT_EQ(driver->windows.events, std::vector<std::string>{"navpoint-complete"});

            NavTarget found;
            EXPECT_TRUE(nav->Host().FindTarget(id, found));
            objects->DeleteByCategory(0);
            EXPECT_FALSE(nav->Host().FindTarget(id, found));
            // A session restart clears the world's contents and its navigation points.
            ASSERT_EQ(nav->CreateSet("again", 0, PointAt("yard"), {}), nullptr);
            world.GetLoadSave()->ClearWorldContents();
            EXPECT_TRUE(nav->GetSets().empty());
            world.SetInterfaceModule(nullptr);
            ran = true;
        }));
        EXPECT_TRUE(ran);
    }
    ASSERT_NE(made, 0u);
    EXPECT_EQ(NavPoints::Find(reinterpret_cast<const W2WorldState*>(made)), nullptr);
}

} // namespace
