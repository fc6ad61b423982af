// The driver's right-click menu of a placed object: which objects offer one
// (bit 25 or a driver inside, a vehicle at once, else only with a script
// class of the asset's own), its items, and what a chosen item does.

#include "MapKindsTestSupport.h"

#include "context/GSContext.h"
#include "router/GSRouter.h"
#include "scenery/MOBuildable.h"
#include "trackside/MOTrackside.h"

#include <memory>
#include <string>
#include <vector>

using namespace kindstest;

namespace {

// A trackside object whose flag word the test sets.
class FlaggedObject final : public MOTrackside
{
public:
    using MOTrackside::MOTrackside;
    void SetBit(int bit) { MutableParams().flags |= uint64_t(1) << bit; }
};

std::vector<std::string> Ids(const std::vector<MapKindBase::ContextMenuItem>& items)
{
    std::vector<std::string> ids;
    for (const MapKindBase::ContextMenuItem& item : items)
        ids.push_back(item.id + "=" + item.text);
    return ids;
}

} // namespace

TEST(ContextMenus, APlacedObjectOffersItsMenuByItsFlagsAndItsScript)
{
    WorldCel cel;
    TestKindWorld world(&cel);
    SpecMaker specs;
    const std::string view = "view-details=$drvr_vehicle_menu_view";
    const std::string out = "get-out=$drvr_vehicle_menu_get_out";
    const struct Case
    {
        const char* what;
        std::vector<int> bits;
        bool driverInside;
        std::vector<std::string> items;
        bool menu;
    } cases[] = {
        {"a plain object", {}, false, {}, false},
        {"bit 25 without a script class of its own", {25}, false, {view}, false},
        {"a driver inside, no script class", {}, true, {out}, false},
        {"a vehicle with bit 25", {25, 18}, false, {view}, true},
        {"a vehicle with a driver inside", {18}, true, {out}, true},
        {"a vehicle with neither", {18}, false, {}, false},
        {"bit 25 and a driver", {25, 18}, true, {view, out}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FlaggedObject object(&world, specs.Make("kind \"scenery\"\ntrackside 0\n"));
        for (int bit : c.bits)
            object.SetBit(bit);
        EXPECT_EQ(Ids(object.GetContextMenuItems(c.driverInside)), c.items);
        EXPECT_EQ(object.HasContextMenu(c.driverInside), c.menu);
    }
}

// A buildable always offers its details; choosing them posts "MapObject",
// "View-Details" from the object to itself; an id it does not know does nothing.
TEST(ContextMenus, ViewDetailsPostsToTheObjectItself)
{
    WorldCel cel;
    TestKindWorld world(&cel);
    SpecMaker specs;
    GSRuntime::GSContext context;
    std::unique_ptr<MOBuildable> house(static_cast<MOBuildable*>(
        MapKindSpec::Of(specs.Make("kind \"buildable\"\nmesh-table {\ndefault {\n}\n}\n"))->ConstructObject(&world)));
    ASSERT_TRUE(context.router->AddNode(house.get()));
    house->OnCreated();
    EXPECT_TRUE(house->HasContextMenu(false));
    EXPECT_EQ(Ids(house->GetContextMenuItems(false)), (std::vector<std::string>{"view-details=$drvr_vehicle_menu_view"}));
    world.router.posted.clear();
    EXPECT_TRUE(house->OnContextMenuItem("view-details"));
    const std::string node = std::to_string(house->GetScriptNode());
    EXPECT_EQ(world.router.posted, (std::vector<std::string>{node + ">" + node + " MapObject View-Details"}));
    world.router.posted.clear();
    EXPECT_FALSE(house->OnContextMenuItem("get-out")) << "the driver's to leave, not the object's";
    EXPECT_FALSE(house->OnContextMenuItem("no-such-item"));
    EXPECT_TRUE(world.router.posted.empty());
    context.router->RemoveNode(house.get());
}
