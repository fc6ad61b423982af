/*
 * Runs the find-object dialog against a one-train world and checks which camera mode and position
 * each step leaves. The dialog reads its rows from Lists and reports a picked row through a
 * callback; the test then hands that choice to DriverViewFoundObject, which moves the view.
 * Cancelling goes through DriverFindObjectCamera instead, back to what was saved when the dialog
 * opened.
 */
#include "DriverFakes.h"

#include "driver/DriverFindObject.h"

#include <gtest/gtest.h>

namespace driverfindtests {
using namespace driverfakes;

struct Lists : FindObjectWorld
{
    // Must be set before a dialog is built on this world, because GetTrainAt and HasTrain
    // dereference it without a null check.
    FakeTrain* train = nullptr;
    size_t GetObjectCount() const override { return 1; }
    bool GetObjectAt(size_t, Object& o) const override
    {
        o = Object{21, DlgFindObject::kMapObjectBit, "Water tower"};
        return true;
    }
    size_t GetTrainCount() const override { return 1; }
    bool GetTrainAt(size_t, Train& t) const override
    {
        t = Train{train->id, train->name};
        return true;
    }
    bool HasObject(uint32_t id) const override { return id == 21; }
    bool HasTrain(uint32_t id) const override { return id == train->id; }
};

bool TowerPosition(DrivingWorld&, uint32_t id, WorldCoordinate& at)
{
    // Id 21 is the one object Lists offers; for another id the function returns false and leaves
    // the output untouched.
    if (id != 21)
        return false;
    at = WorldCoordinate{1, 1, 50, 60, 0, true};
    return true;
}

TEST(DriverFindObject, OpeningGoesRoamingAndCancelReturnsThere)
{
    OneTrainWorld w;
    HolvarDriverInterface& m = *w.module;
    m.SetCameraTarget(&w.train);
    ASSERT_EQ(m.GetCameraMode(), HolvarDriverInterface::kModeExternal);
    Lists lists;
    lists.train = &w.train;
    DriverFindObjectCamera camera(m);
    // The callback records the choice and moves no camera, so a mode change after a pick comes
    // from the DriverViewFoundObject call that follows it.
    std::vector<DlgFindObject::Choice> chosen;
    DlgFindObject dialog(
        lists, &camera, [&](const DlgFindObject::Choice& c) { chosen.push_back(c); }, nullptr);
    EXPECT_EQ(m.GetCameraMode(), HolvarDriverInterface::kModeRoaming) << "switched at once";
    const float savedDistance = w.cameras.roamingDistance;

    // Browse: the train, then the tower.
    dialog.SelectRow(dialog.FindRow("Express"));
    dialog.OnChildEvent("LIST", 1);
    DriverViewFoundObject(m, chosen.back(), &TowerPosition);
    EXPECT_EQ(m.GetCameraMode(), HolvarDriverInterface::kModeExternal);
    EXPECT_EQ(m.GetFocusTrain(), &w.train);
    dialog.SelectRow(dialog.FindRow("Water tower"));
    dialog.OnChildEvent("LIST", 1);
    DriverViewFoundObject(m, chosen.back(), &TowerPosition);
    EXPECT_EQ(m.GetCameraMode(), HolvarDriverInterface::kModeRoaming);
    ASSERT_FALSE(w.cameras.roamingTargets.empty());
    EXPECT_FLOAT_EQ(w.cameras.roamingTargets.back().x, 50.0f);

    // Cancel: the roaming camera at the saved place, not the old mode.
    w.cameras.roamingDistance = 999.0f;
    dialog.OnChildEvent("VW_R", 1);
    EXPECT_EQ(m.GetCameraMode(), HolvarDriverInterface::kModeRoaming);
    EXPECT_FLOAT_EQ(w.cameras.roamingDistance, savedDistance);
    EXPECT_TRUE(dialog.IsClosed());
}

} // namespace driverfindtests
