/*
 * Tests how a driver takes its place in a vehicle, reacts to messages, registers its node and
 * reads file settings from its asset's configuration. FigureWorld stands in for the game world: it
 * answers the driver's questions from fields the test sets and records what the driver asks it to
 * do. Seat ties that world to a train, two vehicles and a driver, and takes them apart in a fixed
 * order. The last test needs none of this and reads plain tag containers.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "HarnessVehicle.h"
#include "driver/DriverScript.h"
#include "driver/DriverSpecFiles.h"
#include "containers/TagContainer.h"
#include "train/TrainControls.h"

namespace driver_figure_test {

constexpr KUID kDriverAsset{700005, 800, 0};

// A world whose vehicles have the driver points the test names (true: something hangs on it).
struct FigureWorld : DriverWorld
{
    TrainVehicle* FindVehicle(uint32_t) const override { return nullptr; }
    TrainVehicle* FindVehicleByName(const std::string&) const override { return nullptr; }
    std::string GetVehicleName(const TrainVehicle&) const override { return std::string(); }
    void SetVehicleDriver(TrainVehicle&, DriverScript*) override {}
    // A missing point gives false and leaves occupied untouched; an existing one gives true and
    // reports whether it is taken. The driver needs both answers, since a taken point moves the
    // search on and a missing one ends it.
    bool FindFigurePoint(const TrainVehicle&, const std::string& name, bool& occupied) const override
    {
        const auto it = points.find(name);
        if (it == points.end())
            return false;
        occupied = it->second;
        return true;
    }
    bool SeatsDriverSitting(const TrainVehicle&) const override { return sitting; }
    std::shared_ptr<void> CreateFigure(DriverScript&, TrainVehicle&, const std::string& point,
                                       const char* posture) override
    {
        made.push_back(point + " " + posture);
        auto figure = std::make_shared<int>(0);
        // The world keeps only a weak reference, so the figure lives just as long as the driver
        // holds the returned pointer, and its expiry shows that the driver let go.
        live = figure;
        return figure;
    }
    const void* OpenOrderMenu(DriverScript&, TrainVehicle*, int32_t, int32_t) override
    {
        ++menus;
        // The counter's address serves as the menu's identity. Tests pass the same address as the
        // source of "close", and it is the same for each menu opened.
        return &menus;
    }
    void PlayInterfaceSound(const char* name) override { sounds.push_back(name); }
    bool HasReplicationManager() const override { return manager; }
    std::string GetLocalPlayerName() const override { return "ann"; }
    // Counts nodes that are registered now, not calls, so a matched add and remove bring it back
    // to 0.
    void AddReplicationNode(DriverScript&) override { ++registered; }
    void RemoveReplicationNode(DriverScript&) override { --registered; }

    // Maps the name of a point to whether something already hangs on it.
    std::map<std::string, bool> points;
    bool sitting = false, manager = false;
    std::vector<std::string> made, sounds;
    std::weak_ptr<void> live;
    int menus = 0, registered = 0;
};

struct Seat
{
    // Only the locomotive joins the train here; a test that needs the wagon in it adds it itself.
    Seat() { loco.SetTrain(&train); }
    ~Seat()
    {
        // This runs before any member is destroyed, so the driver leaves its vehicle and the
        // vehicles leave their train while all of them still exist.
        driver.SetVehicle(nullptr, DriverScript::Source::Local);
        for (HarnessVehicle* v : {&loco, &wagon})
            v->SetTrain(nullptr);
    }
    // Members are destroyed in reverse order, so the driver goes first and the worlds, which the
    // others were built with, go last. Keep the worlds declared first.
    FigureWorld world;
    HarnessWorld trains;
    TrainControls train{trains, 0};
    HarnessVehicle loco{"loco", 1000, true, 5, 5}, wagon{"wagon", 1000, false, 5, 5};
    DriverScript driver{world, kDriverAsset, "Ann"};
};

// The figure goes on the first free "a.driver%d" point; the search ends at
// the first missing point; the posture follows the vehicle.
TEST(DriverFigure, TheFigureTakesTheFirstFreePoint)
{
    struct Case
    {
        std::map<std::string, bool> points;
        bool sitting;
        std::vector<std::string> made;
    };
    // In the first case driver0 is taken, so the figure goes on driver1. In the second driver1 is
    // free but driver0 does not exist, so the search stops before reaching it. In the last driver0
    // is taken and no driver1 follows, so no figure is made.
    const Case cases[] = {
        {{{"a.driver0", true}, {"a.driver1", false}}, false, {"a.driver1 standing"}},
        {{{"a.driver1", false}}, false, {}},
        {{{"a.driver0", false}}, true, {"a.driver0 sitting"}},
        {{{"a.driver0", true}}, false, {}},
    };
    for (const Case& c : cases) {
        Seat s;
        s.world.points = c.points;
        s.world.sitting = c.sitting;
        s.driver.SetVehicle(&s.loco, DriverScript::Source::Local);
        s.driver.AttachFigure();
        s.driver.AttachFigure(); // a driver has one figure
        EXPECT_EQ(s.world.made, c.made);
    }
    // Leaving the vehicle deletes the figure.
    Seat s;
    s.world.points = {{"a.driver0", false}};
    s.driver.SetVehicle(&s.loco, DriverScript::Source::Local);
    s.driver.AttachFigure();
    // Checked before leaving, because a figure that had never been kept would pass the check below
    // as well.
    EXPECT_FALSE(s.world.live.expired());
    s.driver.SetVehicle(nullptr, DriverScript::Source::Local);
    EXPECT_TRUE(s.world.live.expired());
}

// A target picked for "move-to-train" must be a locomotive that takes the
// driver; anything else plays "cancel". The open menu's close is heard once.
TEST(DriverFigure, MessagesOfThePickAndTheMenu)
{
    Seat s;
    // The wagon is in the same train as the locomotive, so having a train is not enough to be
    // accepted as a target.
    s.wagon.SetTrain(&s.train);
    // A refused target still counts as handled and returns 0; 1 is for messages the driver does
    // not take.
    EXPECT_EQ(s.driver.HandleMessage("target-selected", nullptr, &s.wagon), 0);
    EXPECT_EQ(s.driver.HandleMessage("target-selected", nullptr, nullptr), 0);
    EXPECT_EQ(s.world.sounds, (std::vector<std::string>{"cancel", "cancel"}));
    EXPECT_EQ(s.driver.GetVehicle(), nullptr);
    EXPECT_EQ(s.driver.HandleMessage("target-selected", nullptr, &s.loco), 0);
    EXPECT_EQ(s.driver.GetVehicle(), &s.loco);
    // Still the two sounds from the refusals: a successful move plays none.
    EXPECT_EQ(s.world.sounds.size(), 2u);
    s.driver.OpenOrderMenu(10, 20, &s.loco);
    s.driver.OpenOrderMenu(10, 20, &s.loco);
    EXPECT_EQ(s.world.menus, 1) << "one menu at a time";
    EXPECT_EQ(s.driver.HandleMessage("close", &s.world.menus, nullptr), 0);
    // The first "close" cleared the remembered menu, so the same source no longer matches and the
    // message is not taken. That also allows the next menu to open.
    EXPECT_EQ(s.driver.HandleMessage("close", &s.world.menus, nullptr), 1) << "the menu is forgotten";
    s.driver.OpenOrderMenu(10, 20, &s.loco);
    EXPECT_EQ(s.world.menus, 2);
    EXPECT_EQ(s.driver.HandleMessage("other", nullptr, nullptr), 1);
}

// A driver entering a list registers its node; with a manager but no session
// it becomes the local player's when it has no owner.
TEST(DriverFigure, EnteringAListRegistersAndOwnsTheNode)
{
    for (bool manager : {false, true}) {
        Seat s;
        s.world.manager = manager;
        s.driver.OnAddToList();
        EXPECT_EQ(s.world.registered, 1);
        // The name comes from GetLocalPlayerName, "ann", and not from the driver's own name,
        // "Ann". Without a manager the owner stays empty.
        EXPECT_EQ(s.driver.GetOwnerName(), manager ? "ann" : "") << manager;
        s.driver.OnRemoveFromList();
        EXPECT_EQ(s.world.registered, 0);
    }
}

} // namespace driver_figure_test

namespace driver_figure_test {

// The face texture must name a file inside the asset.
TEST(DriverSpecFiles, TheFaceTextureStaysInsideTheAsset)
{
    struct Case
    {
        const char* value;
        const char* path;
    };
    // An accepted path comes out in lower case, and a single leading slash is dropped. A second
    // slash, a "." or ".." part, or a drive with a backslash gives an empty path, even where ".."
    // comes after a folder name.
    const Case cases[] = {{"faces/Ann.TGA", "faces/ann.tga"}, {"/face.tga", "face.tga"},   {"../face.tga", ""},
                          {"faces/../../x.tga", ""},          {"//etc/passwd", ""},        {"C:\\face.tga", ""},
                          {"./face.tga", ""}};
    for (const Case& c : cases) {
        TagContainer config = TagContainer::MakeNew();
        config.SetString(Zel::PString("face-texture"), Zel::PString(c.value));
        // The mesh is set in each case, to show that a refused texture does not keep the mesh from
        // being read.
        config.SetKUID(Zel::PString("mesh"), KUID(700005, 9, 0));
        const DriverSpecFiles files = DriverSpecFiles::Read(config);
        // Text() is checked for null first, because a std::string cannot be built from a null
        // pointer.
        EXPECT_STREQ(std::string(files.faceTexture.Text() ? files.faceTexture.Text() : "").c_str(), c.path) << c.value;
        EXPECT_EQ(files.figureMesh, KUID(700005, 9, 0));
    }
    // Without either key the texture is empty and the mesh is the null KUID.
    const DriverSpecFiles none = DriverSpecFiles::Read(TagContainer::MakeNew());
    EXPECT_STREQ(none.faceTexture.IsEmpty() ? "" : "set", "");
    EXPECT_TRUE(none.figureMesh.IsNull());
}

} // namespace driver_figure_test
