#include "DriverFakes.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace drivercontrolsetkeys {

// A world that records the keys its control sets are offered.
struct KeyWorld : driverfakes::FakeWorld
{
    struct Offered
    {
        uint32_t mask;
        int32_t key;
        bool pressed;
    };
    std::vector<Offered> offered;
    void DispatchControlSetKey(uint32_t mask, const KeyboardMap::KeyEvent& event) override
    {
        offered.push_back(Offered{mask, event.key, event.pressed});
    }
};

// Every key the driving module handles reaches the world's control sets
// with the module's input contexts of the moment, pressed and released,
// whether or not one of the module's own bindings took it.
TEST(DriverControlSetKeys, TheModulesKeysReachTheWorldsControlSetsInItsContexts)
{
    KeyWorld world;
    driverfakes::FakeCameras cameras;
    driverfakes::FakeDialogs dialogs;
    std::vector<std::unique_ptr<driverfakes::FakeVehicle>> vehicles;
    driverfakes::FakeTrain train;
    train.id = 4;
    train.Build(vehicles, 2);
    world.trains.push_back(&train);
    world.clock.AddPauser(nullptr);
    std::unique_ptr<HolvarDriverInterface> module = LoadDriverUserInterface(world, cameras, dialogs);
    ASSERT_NE(module, nullptr);
    world.offered.clear();

    const uint32_t contexts = module->GetInputContext();
    EXPECT_NE(contexts & HolvarDriverInterface::kContextDriver, 0u);
    module->OnShortcut(KeyboardMap::KeyEvent{'H', true, 0});
    module->OnShortcut(KeyboardMap::KeyEvent{'H', false, 0});
    module->OnShortcut(KeyboardMap::KeyEvent{'P', true, KeyboardMap::kControl});
    ASSERT_EQ(world.offered.size(), 3u);
    EXPECT_EQ(world.offered[0].key, 'H');
    EXPECT_TRUE(world.offered[0].pressed);
    EXPECT_FALSE(world.offered[1].pressed);
    EXPECT_EQ(world.offered[2].key, 'P');
    for (const KeyWorld::Offered& o : world.offered)
        EXPECT_EQ(o.mask, contexts);
}

} // namespace drivercontrolsetkeys
