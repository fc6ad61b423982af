/*
 * Checks which commands a DriverCommandList offers with a driver, without one, under a filter and
 * with the editor flag set. Two fake commands share one log, where each writes its content number
 * and whether it was handed a driver, so the menu becomes a list of strings that shows both the
 * choice and the order of items. The list is filled once and asked again for each case, with a
 * fresh driver and an emptied log.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "commands/DriverCommandList.h"
#include "driver/DriverScript.h"

namespace driver_menu_test {

struct NoWorld : DriverWorld
{
    TrainVehicle* FindVehicle(uint32_t) const override { return nullptr; }
    TrainVehicle* FindVehicleByName(const std::string&) const override { return nullptr; }
    std::string GetVehicleName(const TrainVehicle&) const override { return std::string(); }
    void SetVehicleDriver(TrainVehicle&, DriverScript*) override {}
};

// A command that writes down each menu item it adds.
struct MenuCommand : DriverCommand
{
    MenuCommand(KUID k, bool n, std::vector<std::string>& l) : kuid(k), nullDriver(n), log(l) {}
    KUID GetKUID() const override { return kuid; }
    bool HasScriptInstance() const override { return true; }
    std::shared_ptr<DriverScheduleCommand> CreateScheduleCommand(const TagContainer&) override { return nullptr; }
    bool SupportsNullDriver() const override { return nullDriver; }
    void AddCommandMenuItem(DriverScript* driver, void*) override
    {
        log.push_back(std::to_string(kuid.contentId) + (driver ? " driver" : " none"));
    }
    KUID kuid;
    bool nullDriver;
    std::vector<std::string>& log;
};

TEST(DriverCommandList, TheMenuListsTheCommandsTheDriverMayGive)
{
    std::vector<std::string> log;
    const KUID a{700006, 1, 0}, b{700006, 2, 0};
    // Only a, content number 1, supports a null driver, which is why the case without a driver
    // expects "1 none" and nothing for b.
    DriverCommandList list([&log, a](const KUID& k) { return std::make_shared<MenuCommand>(k, k == a, log); });
    list.AddCommand(a);
    list.AddCommand(b);
    int menu = 0;
    struct Case
    {
        bool driver;
        bool filtered;
        bool editor;
        std::vector<std::string> items;
    };
    // The last two cases set the same filter, which holds b alone; the editor flag is the one
    // difference, and it brings a back.
    const Case cases[] = {
        {false, false, false, {"1 none"}},
        {true, false, false, {"1 driver", "2 driver"}},
        {true, true, false, {"2 driver"}},
        {true, true, true, {"1 driver", "2 driver"}},
    };
    NoWorld world;
    for (const Case& c : cases) {
        DriverScript driver(world, KUID(700006, 9, 0), "Ann");
        const std::vector<KUID> only{b};
        if (c.filtered)
            driver.SetDriverCommandFilter(&only);
        log.clear();
        list.AddMenuItems(c.driver ? &driver : nullptr, &menu, c.editor);
        EXPECT_EQ(log, c.items) << c.driver << c.filtered << c.editor;
    }
    // The last case left two items in the log. With a menu, a null driver would give "1 none", so
    // an empty log here is due to the null menu.
    log.clear();
    list.AddMenuItems(nullptr, nullptr, false);
    EXPECT_TRUE(log.empty()) << "no menu, no items";
}

} // namespace driver_menu_test
