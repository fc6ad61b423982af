/*
 * Runs the find dialog over a small world of objects and trains and checks which rows it lists,
 * what a click hands to the callback and what cancelling does to the camera. The world can be
 * changed while a dialog is open, which shows that rows are tied to item ids and not to positions.
 * Tests pick a row or a filter first and then send the event that acts on it. The camera, the
 * choice callback and the text lookup may each be null.
 */
#include "find/DlgFindObject.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace findobjecttests
{

// An object without this bit isn't listed under any filter, whatever its name; the last object of
// SmallRoute checks that.
constexpr uint64_t M = DlgFindObject::kMapObjectBit;

// objects and present are parallel: slot i exists when present[i] is true. Add fills both, and a
// test that erases from one has to erase the same index from the other.
struct World : FindObjectWorld
{
    std::vector<Object> objects;
    std::vector<bool> present;
    std::vector<Train> trains;

    size_t GetObjectCount() const override { return objects.size(); }
    bool GetObjectAt(size_t i, Object& o) const override
    {
        // An empty slot gives false although GetObjectCount still counts it, so a false below the
        // count means "skip this one", not "end of the list".
        if (i >= objects.size() || !present[i])
            return false;
        o = objects[i];
        return true;
    }
    size_t GetTrainCount() const override { return trains.size(); }
    bool GetTrainAt(size_t i, Train& t) const override
    {
        if (i >= trains.size())
            return false;
        t = trains[i];
        return true;
    }
    bool HasObject(uint32_t id) const override
    {
        for (size_t i = 0; i < objects.size(); ++i)
            if (present[i] && objects[i].id == id)
                return true;
        return false;
    }
    bool HasTrain(uint32_t id) const override
    {
        for (const Train& t : trains)
            if (t.id == id)
                return true;
        return false;
    }
    void Add(uint32_t id, uint64_t flags, const std::string& name)
    {
        objects.push_back(Object{id, flags, name});
        present.push_back(true);
    }
};

// A small route: a station building, an industry, a signal, a road car on a
// track, a parked wagon, an unnamed tree and a non-map item, and two trains.
World SmallRoute()
{
    World w;
    w.Add(10, M, "Station");
    w.Add(11, M | DlgFindObject::kIndustryBit, "Coal mine");
    w.Add(12, M | DlgFindObject::kTracksideBit, "Signal 4");
    // Has the trackside bit but not the vehicle bit, so it is listed under trackside. The boxcar
    // below has both and appears under vehicles alone.
    w.Add(13, M | DlgFindObject::kTracksideBit, "Road car");
    w.Add(14, M | DlgFindObject::kVehicleBit | DlgFindObject::kTracksideBit, "Boxcar");
    w.Add(15, M, "");
    w.Add(16, 0, "Not a map object");
    w.trains.push_back({40, "Freight"});
    w.trains.push_back({41, "Auto train"});
    w.trains.push_back({42, ""});
    return w;
}

struct Camera : FindObjectCamera
{
    View saved;
    std::vector<View> restored;
    int32_t saves = 0;
    View SaveView() override
    {
        // Counted so that a test can see when the view is taken and that it is taken once.
        ++saves;
        return saved;
    }
    void RestoreView(const View& v) override { restored.push_back(v); }
};

std::vector<std::string> Texts(const DlgFindObject& d)
{
    std::vector<std::string> t;
    for (const auto& r : d.GetListRows())
        t.push_back(r.text);
    return t;
}

// All ten items are candidates, but the tree and the third train have no name and one object lacks
// the map bit, which leaves the seven rows of the first case. Names are sorted across objects and
// trains together.
TEST(DlgFindObject, FiltersListSortedRows)
{
    struct Case
    {
        int32_t filter;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {DlgFindObject::kAll, {"Auto train", "Boxcar", "Coal mine", "Freight", "Road car", "Signal 4", "Station"}},
        {DlgFindObject::kScenery, {"Station"}},
        {DlgFindObject::kIndustry, {"Coal mine"}},
        {DlgFindObject::kTrackside, {"Road car", "Signal 4"}},
        {DlgFindObject::kVehicles, {"Boxcar"}},
        {DlgFindObject::kConsists, {"Auto train", "Freight"}},
    };
    const World w = SmallRoute();
    for (const Case& c : cases)
    {
        // A new dialog for each case, so no filter or selection carries over.
        DlgFindObject d(w, nullptr, nullptr, nullptr);
        ASSERT_EQ(d.GetTypeRows().size(), 6u);
        d.SelectType(c.filter);
        EXPECT_EQ(Texts(d), c.rows) << "filter " << c.filter;
        EXPECT_EQ(d.GetSelectedRow(), -1);
    }
}

// Rows keep the ids they were listed with. The signal moves from index 2 to index 1 when the
// station is erased, yet its row still gives id 12; a row that kept an index would name the road
// car.
TEST(DlgFindObject, AClickResolvesTheRowsOwnItem)
{
    World w = SmallRoute();
    std::vector<DlgFindObject::Choice> chosen;
    DlgFindObject d(w, nullptr, [&](const DlgFindObject::Choice& c) { chosen.push_back(c); }, nullptr);
    d.SelectRow(d.FindRow("Signal 4"));
    d.OnChildEvent("LIST", 1);
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(chosen[0].kind, DlgFindObject::Kind::Object);
    EXPECT_EQ(chosen[0].id, 12u);
    EXPECT_FALSE(d.IsClosed()) << "a row click keeps browsing";

    // The world changes under the open dialog: objects before the signal go
    // and a new one arrives; the rows still name their own items.
    w.objects.erase(w.objects.begin());
    // Must mirror the erase from objects, or the flags would belong to the wrong items.
    w.present.erase(w.present.begin());
    w.Add(99, M, "New shed");
    d.SelectRow(d.FindRow("Freight"));
    d.OnChildEvent("LIST", 2);
    ASSERT_EQ(chosen.size(), 2u);
    EXPECT_EQ(chosen[1].kind, DlgFindObject::Kind::Train);
    EXPECT_EQ(chosen[1].id, 40u);
    d.SelectRow(d.FindRow("Signal 4"));
    d.OnChildEvent("LIST", 1);
    EXPECT_EQ(chosen[2].id, 12u);

    // A listed item that has gone gives the callback nothing.
    d.SelectRow(d.FindRow("Station"));
    // The station, id 10, was erased above but still has its row. Accepting it calls the callback
    // with kind None and closes the dialog all the same, so a receiver has to check the kind.
    d.OnChildEvent("VW_L", 1);
    ASSERT_EQ(chosen.size(), 4u);
    EXPECT_EQ(chosen[3].kind, DlgFindObject::Kind::None);
    EXPECT_TRUE(d.IsClosed());
}

TEST(DlgFindObject, AcceptNeedsASelection)
{
    const World w = SmallRoute();
    int32_t calls = 0;
    DlgFindObject d(w, nullptr, [&](const DlgFindObject::Choice&) { ++calls; }, nullptr);
    // The overlay is read after a frame, here and again once a row is selected.
    d.RenderFrame();
    EXPECT_EQ(d.GetLeftOverlay(), DlgFindObject::kAcceptGreyed);
    // Without a selection accept does nothing at all: no callback, and the dialog stays open.
    d.OnChildEvent("VW_L", 1);
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(d.IsClosed());
    d.SelectRow(0);
    d.RenderFrame();
    EXPECT_EQ(d.GetLeftOverlay(), DlgFindObject::kAccept);
    EXPECT_EQ(d.GetRightOverlay(), DlgFindObject::kCancel);
    d.OnChildEvent("LIST", 100); // hovering views nothing
    EXPECT_EQ(calls, 0);
}

TEST(DlgFindObject, CancelPutsTheCameraBack)
{
    const World w = SmallRoute();
    Camera camera;
    camera.saved.position = WorldCoordinate{1, 2, 3, 4, 5, true};
    camera.saved.zoom = 80.0f;
    DlgFindObject d(w, &camera, nullptr, [](const std::string& key) { return "[" + key + "]"; });
    EXPECT_EQ(d.GetTitle(), "[$fobj_title_lbl]");
    EXPECT_EQ(d.GetTypeRows()[5].text, "[$fobj_type_consists]");
    // The view was saved when the dialog was made, before any browsing could move the camera.
    EXPECT_EQ(camera.saves, 1);
    d.OnChildEvent("VW_R", 1);
    ASSERT_EQ(camera.restored.size(), 1u);
    EXPECT_TRUE(camera.restored[0].position.Equals(camera.saved.position));
    EXPECT_FLOAT_EQ(camera.restored[0].zoom, 80.0f);
    EXPECT_TRUE(d.IsClosed());
    // A second cancel on the closed dialog must not restore again, as that would pull back a
    // camera moved since.
    d.OnChildEvent("VW_R", 1);
    EXPECT_EQ(camera.restored.size(), 1u);
}

TEST(DlgFindObject, EmptySlotsAndNamelessItemsAreNeverListed)
{
    World w = SmallRoute();
    // The slot keeps its name and flags and only loses its presence, so the missing row comes from
    // GetObjectAt giving false.
    w.present[0] = false;
    DlgFindObject d(w, nullptr, nullptr, nullptr);
    EXPECT_EQ(d.FindRow("Station"), -1);
    EXPECT_EQ(d.FindRow(""), -1);
    EXPECT_EQ(d.FindRow("Not a map object"), -1);
    d.SelectType(-1); // no filter row: an empty list
    EXPECT_TRUE(d.GetListRows().empty());
}

} // namespace findobjecttests
