#include "ground/GroundWorldMember.h"
#include "index/AssetIndex.h"
#include "render/GroundAreaDraw.h"
#include "sections/GroundGridSection.h"
#include "spatial/SpatialManager.h"
#include "state/W2WorldState.h"
#include "state/W2WorldStateCull.h"
#include "time/CXTestClock.h"

#include "PostedJobSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr float kPi = 3.14159265f;

// Makes, for every world, a ground that its spatial hierarchy shows.
class SpatialGroundServices : public W2WorldMemberServices
{
public:
    SpatialGroundServices() { W2WorldMemberServices::Install(this); }
    ~SpatialGroundServices() override { W2WorldMemberServices::Install(nullptr); }
    W2WorldMember* CreateMember(W2WorldMemberKind kind, W2WorldState& world) override
    {
        return kind == W2WorldMemberKind::Ground ? new GroundWorldMember(world) : nullptr;
    }
};

uint32_t CellWord(int16_t x, int16_t y)
{
    return uint32_t(uint16_t(x)) | uint32_t(uint16_t(y)) << 16;
}

// One frame of what the world does for its ground and its spatial hierarchy.
void Frame(W2WorldState& world, GroundWorldMember& member, int32_t frame)
{
    member.Call(W2MemberCall::Update, 0.1f, frame);
    world.UpdateSpatialVisibility(0.02f);
}

// The camera at cell (0, 0) (100, 200) looking north: grid point (5, 10).
// The ground's reach is the world's 2000 m draw distance, 100 grid units.
void CameraAt(W2WorldState& world, int16_t cellX, int16_t cellY)
{
    world.SetFocusCoordinate(WorldCoordinate(cellX, cellY, 100.0f, 200.0f, 50.0f, true));
    world.SetFocusDirection(W2Quaternion::AboutAxis({1.0f, 0.0f, 0.0f}, kPi / 2));
    world.UpdateViewTarget();
}

class GroundSpatialTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AssetIndex::Global().StartEmptySettings();
        world = std::make_unique<W2WorldState>(nullptr, nullptr, nullptr, CXString("GroundSpatialTest"));
        ASSERT_TRUE(vosktest::RunPostedJob(*world, [] {}));
    }
    void TearDown() override { world.reset(); }

    template <typename F>
    void OnWorldThread(F&& body)
    {
        ASSERT_TRUE(vosktest::RunPostedJob(*world, body));
    }

    SpatialGroundServices services;
    std::unique_ptr<W2WorldState> world;
};

TEST_F(GroundSpatialTest, SectionsInTheCamerasReachLoadAndShowAndTheirAreasInReachDraw)
{
    OnWorldThread([&] {
        GroundWorldMember* member = GroundWorldMember::Find(*world);
        ASSERT_NE(member, nullptr);
        ASSERT_EQ(member->Host().GetSpatialManager(), world->GetSpatialManager());
        Ground& ground = member->GetGround();
        auto* near = static_cast<GroundGridSection*>(ground.GetSectionByIndex(0)); // cell (0, 0)
        auto* edge = static_cast<GroundGridSection*>(ground.AddSection(CellWord(2, 1), GSECTION::kTagClassic));
        auto* far = static_cast<GroundGridSection*>(ground.AddSection(CellWord(4, 0), GSECTION::kTagClassic));
        ASSERT_NE(near, nullptr);
        ASSERT_NE(edge, nullptr);
        ASSERT_NE(far, nullptr);
        // Nodes join the tree on the world thread's next ground update.
        EXPECT_EQ(edge->SpatialNodeOf().GetManager(), nullptr);
        CameraAt(*world, 0, 0);
        for (int32_t frame = 1; frame <= 6; ++frame)
            Frame(*world, *member, frame);

        EXPECT_EQ(near->SpatialNodeOf().GetManager(), world->GetSpatialManager());
        EXPECT_EQ(near->SpatialNodeOf().GetSpatialName(), CXString("Ground Section"));
        // 0 and 72 grid units away: loaded and shown; 139 away: neither.
        EXPECT_TRUE(near->IsLoaded());
        EXPECT_TRUE(near->IsShown());
        EXPECT_TRUE(edge->IsLoaded());
        EXPECT_TRUE(edge->IsShown());
        EXPECT_FALSE(far->IsLoaded());
        EXPECT_FALSE(far->IsShownOrQueued());
        EXPECT_EQ(far->AreaNode(0).GetManager(), nullptr) << "an unloaded section registers no areas";

        // Every area of the near section is in reach and draws a level.
        for (int i = 0; i < 9; ++i) {
            EXPECT_TRUE(near->AreaNode(i).IsShown()) << "area " << i;
            ASSERT_NE(near->AreaDraw(i), nullptr) << "area " << i;
            EXPECT_GE(near->AreaDraw(i)->ShownLevel(), 0) << "area " << i;
        }
        // The edge section's south-west area is 72 units away, its north-east
        // one 104: only the first draws.
        EXPECT_EQ(edge->AreaNode(0).GetSpatialName(), CXString("Ground Area"));
        EXPECT_TRUE(edge->AreaNode(0).IsShown());
        ASSERT_NE(edge->AreaDraw(0), nullptr);
        EXPECT_GE(edge->AreaDraw(0)->ShownLevel(), 0);
        EXPECT_FALSE(edge->AreaNode(8).IsShown());
        EXPECT_TRUE(edge->AreaDraw(8) == nullptr || edge->AreaDraw(8)->ShownLevel() < 0);
        EXPECT_EQ(world->GetSpatialManager()->GetPendingShowCount(), 0u);
    });
}

// An area chooses its detail by the distance from the world's focus: under
// the camera, wherever the camera is, the area it stands in draws the finest
// level (level 0), and the ground's view is the world's focus and the way
// it looks.
TEST_F(GroundSpatialTest, TheAreaUnderTheCameraDrawsItsFinestLevelWhereverTheCameraIs)
{
    OnWorldThread([&] {
        GroundWorldMember* member = GroundWorldMember::Find(*world);
        ASSERT_NE(member, nullptr);
        Ground& ground = member->GetGround();
        struct Case
        {
            int16_t cellX, cellY;
        };
        const Case cases[] = {{0, 0}, {6, 0}, {-4, 3}};
        for (const Case& c : cases) {
            if (c.cellX != 0 || c.cellY != 0) {
                ASSERT_NE(ground.AddSection(CellWord(c.cellX, c.cellY), GSECTION::kTagClassic), nullptr);
            }
        }
        int32_t frame = 0;
        for (const Case& c : cases) {
            CameraAt(*world, c.cellX, c.cellY);
            const GroundViewState view = member->Host().ViewState();
            EXPECT_TRUE(view.focus.Equals(world->GetFocusCoordinate())) << c.cellX << "," << c.cellY;
            EXPECT_NEAR(view.direction[1], 1.0f, 1e-4f) << "looking north";
            for (int32_t end = frame + 6; frame < end;)
                Frame(*world, *member, ++frame);
            auto* section = static_cast<GroundGridSection*>(
                ground.FindSection(WorldCoordinate(c.cellX, c.cellY, 100.0f, 200.0f, 0.0f, true), false));
            ASSERT_NE(section, nullptr) << c.cellX << "," << c.cellY;
            ASSERT_TRUE(section->IsShown()) << c.cellX << "," << c.cellY;
            // (100, 200) lies in the south-west area.
            ASSERT_NE(section->AreaDraw(0), nullptr) << c.cellX << "," << c.cellY;
            EXPECT_EQ(section->AreaDraw(0)->ShownLevel(), 0) << c.cellX << "," << c.cellY;
        }
    });
}

TEST_F(GroundSpatialTest, ACameraThatLeavesHidesTheSectionsAndTheirAreasStopDrawing)
{
    OnWorldThread([&] {
        GroundWorldMember* member = GroundWorldMember::Find(*world);
        ASSERT_NE(member, nullptr);
        auto* section = static_cast<GroundGridSection*>(member->GetGround().GetSectionByIndex(0));
        CameraAt(*world, 0, 0);
        for (int32_t frame = 1; frame <= 6; ++frame)
            Frame(*world, *member, frame);
        ASSERT_TRUE(section->IsShown());
        ASSERT_GE(section->AreaDraw(4)->ShownLevel(), 0);

        CameraAt(*world, 10, 10);
        for (int32_t frame = 7; frame <= 9; ++frame)
            Frame(*world, *member, frame);
        EXPECT_FALSE(section->IsShownOrQueued());
        for (int i = 0; i < 9; ++i) {
            EXPECT_FALSE(section->AreaNode(i).IsShown()) << "area " << i;
            EXPECT_EQ(section->AreaDraw(i)->ShownLevel(), -1) << "area " << i;
        }
        // Out of view it gathers idle time; it comes back when the camera does.
        EXPECT_GT(section->IdleTime(), 0.0f);
        CameraAt(*world, 0, 0);
        for (int32_t frame = 10; frame <= 14; ++frame)
            Frame(*world, *member, frame);
        EXPECT_TRUE(section->IsShown());
        EXPECT_GE(section->AreaDraw(4)->ShownLevel(), 0);
    });
}

TEST_F(GroundSpatialTest, FrozenAreasDrawNothingWhileTheirSectionStaysShown)
{
    OnWorldThread([&] {
        GroundWorldMember* member = GroundWorldMember::Find(*world);
        ASSERT_NE(member, nullptr);
        Ground& ground = member->GetGround();
        auto* section = static_cast<GroundGridSection*>(ground.GetSectionByIndex(0));
        CameraAt(*world, 0, 0);
        for (int32_t frame = 1; frame <= 6; ++frame)
            Frame(*world, *member, frame);
        ASSERT_GE(section->AreaDraw(4)->ShownLevel(), 0);

        ground.SetAreasFrozen(true);
        Frame(*world, *member, 7);
        EXPECT_TRUE(section->IsShown());
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(section->AreaDraw(i)->ShownLevel(), -1) << "area " << i;
        // A new empty ground thaws them.
        ground.InitEmpty();
        EXPECT_FALSE(ground.AreasFrozen());
    });
}

TEST_F(GroundSpatialTest, UnloadingASectionTakesItsAreasOutOfTheTree)
{
    OnWorldThread([&] {
        GroundWorldMember* member = GroundWorldMember::Find(*world);
        ASSERT_NE(member, nullptr);
        auto* section = static_cast<GroundGridSection*>(member->GetGround().GetSectionByIndex(0));
        CameraAt(*world, 0, 0);
        for (int32_t frame = 1; frame <= 6; ++frame)
            Frame(*world, *member, frame);
        ASSERT_TRUE(section->IsShown());
        SpatialManager& spatial = *world->GetSpatialManager();
        const size_t shown = spatial.CountShown();
        EXPECT_EQ(shown, 10u) << "the section and its nine areas";

        section->Unload();
        EXPECT_FALSE(section->IsShown());
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(section->AreaNode(i).GetManager(), nullptr) << "area " << i;
        EXPECT_EQ(spatial.CountShown(), 0u);
        // The section's own node stays registered, so the camera loads it again.
        EXPECT_EQ(section->SpatialNodeOf().GetManager(), &spatial);
        // The next cull (by the manager's clock, at most a second away) wants it again.
        spatial.RequestCull();
        for (int32_t frame = 7; frame <= 12; ++frame)
            Frame(*world, *member, frame);
        EXPECT_TRUE(section->IsLoaded());
        EXPECT_TRUE(section->IsShown());
        EXPECT_EQ(spatial.CountShown(), 10u);
    });
}

TEST_F(GroundSpatialTest, DeletedSectionsLeaveTheTreeAndTheirPendingRegistrationsGoWithThem)
{
    OnWorldThread([&] {
        GroundWorldMember* member = GroundWorldMember::Find(*world);
        ASSERT_NE(member, nullptr);
        Ground& ground = member->GetGround();
        GSECTION* shownOne = ground.AddSection(CellWord(1, 0), GSECTION::kTagClassic);
        ASSERT_NE(shownOne, nullptr);
        CameraAt(*world, 0, 0);
        for (int32_t frame = 1; frame <= 6; ++frame)
            Frame(*world, *member, frame);
        SpatialManager& spatial = *world->GetSpatialManager();
        ASSERT_TRUE(shownOne->IsShown());
        ASSERT_EQ(spatial.CountShown(), 20u) << "two sections and their areas";

        ground.DeleteSection(shownOne);
        EXPECT_EQ(spatial.CountShown(), 10u);
        // Made and deleted before the world thread registered it.
        GSECTION* brief = ground.AddSection(CellWord(0, 1), GSECTION::kTagClassic);
        ASSERT_NE(brief, nullptr);
        ground.DeleteSection(brief);
        for (int32_t frame = 7; frame <= 9; ++frame)
            Frame(*world, *member, frame);
        EXPECT_EQ(spatial.CountShown(), 10u);
        EXPECT_EQ(spatial.GetPendingShowCount(), 0u);
    });
}

TEST_F(GroundSpatialTest, ObjectsFindTheGroundUnderThemLoadedOnceTheCameraHasShownIt)
{
    OnWorldThread([&] {
        GroundWorldMember* member = GroundWorldMember::Find(*world);
        ASSERT_NE(member, nullptr);
        const auto groundLoaded = GroundWorldMember::GroundLoadedTest(*world);
        ASSERT_TRUE(groundLoaded);
        // Inside a new section east of the origin, and across the border between them.
        const SpatialRect inside = SpatialRect::Make(40, 42, 9, 11);
        const SpatialRect across = SpatialRect::Make(34, 38, 9, 11);
        GSECTION* east = member->GetGround().AddSection(CellWord(1, 0), GSECTION::kTagClassic);
        ASSERT_NE(east, nullptr);
        ASSERT_FALSE(east->IsLoaded());
        // Not yet (the test asks for the missing load itself).
        EXPECT_FALSE(groundLoaded(inside));
        CameraAt(*world, 0, 0);
        for (int32_t frame = 1; frame <= 6; ++frame)
            Frame(*world, *member, frame);
        EXPECT_TRUE(groundLoaded(inside));
        EXPECT_TRUE(groundLoaded(across));
        EXPECT_FALSE(groundLoaded(SpatialRect{})) << "an empty rectangle stands on nothing";
    });
}

// A section is in the world's level-of-detail list while it is in view or
// loaded; the list's pass lets a hidden section's areas go of the levels
// they have not used for ten seconds.
TEST_F(GroundSpatialTest, SectionsInViewOrLoadedAreInTheLODListWhosePassDropsUnusedLevels)
{
    CXTestClock clock;
    clock.SetSleepsAdvance(false);
    clock.Install();
    OnWorldThread([&] {
        GroundWorldMember* member = GroundWorldMember::Find(*world);
        ASSERT_NE(member, nullptr);
        W2WorldStateCull& cull = *world->GetCull();
        Ground& ground = member->GetGround();
        auto* near = static_cast<GroundGridSection*>(ground.GetSectionByIndex(0));
        auto* far = static_cast<GroundGridSection*>(ground.AddSection(CellWord(4, 0), GSECTION::kTagClassic));
        CameraAt(*world, 0, 0);
        for (int32_t frame = 1; frame <= 6; ++frame)
            Frame(*world, *member, frame);
        ASSERT_TRUE(near->IsShown());
        EXPECT_TRUE(cull.HasLODUpdater(near));
        EXPECT_FALSE(cull.HasLODUpdater(far));
        ASSERT_NE(near->AreaDraw(4), nullptr);
        const int level = near->AreaDraw(4)->ShownLevel();
        ASSERT_GE(level, 0);

        // Out of view but loaded: still listed; its levels stay while recent.
        CameraAt(*world, 10, 10);
        for (int32_t frame = 7; frame <= 9; ++frame)
            Frame(*world, *member, frame);
        ASSERT_FALSE(near->IsShownOrQueued());
        ASSERT_TRUE(near->IsLoaded());
        EXPECT_TRUE(cull.HasLODUpdater(near));
        cull.UpdateLOD();
        EXPECT_TRUE(near->AreaDraw(4)->IsBuilt(level)) << "used less than ten seconds ago";
        // Levels age by the steps the world has run, not by the wall clock.
        clock.AdvanceMillis(60000);
        cull.UpdateLOD();
        EXPECT_TRUE(near->AreaDraw(4)->IsBuilt(level)) << "the world ran less than ten seconds";
        member->Call(W2MemberCall::Update, 10.5f, 10);
        cull.UpdateLOD();
        for (int i = 0; i < 9; ++i)
            for (int k = 0; k < GroundAreaDraw::kLevels; ++k)
                EXPECT_FALSE(near->AreaDraw(i)->IsBuilt(k)) << "area " << i << " level " << k;

        // Unloaded and out of view it leaves the list.
        near->Unload();
        EXPECT_FALSE(cull.HasLODUpdater(near));
        CameraAt(*world, 0, 0);
        world->GetSpatialManager()->RequestCull();
        for (int32_t frame = 11; frame <= 16; ++frame)
            Frame(*world, *member, frame);
        EXPECT_TRUE(cull.HasLODUpdater(near)) << "back in view";
    });
    clock.Uninstall();
}

// A world slower than the wall clock (a loaded machine) keeps what it
// shows: the wall clock jumps by more than the ten seconds a level is kept
// before each level-of-detail pass, which runs both before and after the
// ground's own frame, and every shown level stays built and shown.
TEST_F(GroundSpatialTest, AShownLevelStaysWhileTheWallClockJumpsBetweenTheWorldsFrames)
{
    CXTestClock clock;
    clock.SetSleepsAdvance(false);
    clock.Install();
    OnWorldThread([&] {
        GroundWorldMember* member = GroundWorldMember::Find(*world);
        ASSERT_NE(member, nullptr);
        W2WorldStateCull& cull = *world->GetCull();
        auto* near = static_cast<GroundGridSection*>(member->GetGround().GetSectionByIndex(0));
        CameraAt(*world, 0, 0);
        for (int32_t frame = 1; frame <= 6; ++frame)
            Frame(*world, *member, frame);
        ASSERT_TRUE(near->IsShown());
        int shown[9];
        for (int i = 0; i < 9; ++i) {
            ASSERT_NE(near->AreaDraw(i), nullptr) << "area " << i;
            shown[i] = near->AreaDraw(i)->ShownLevel();
            ASSERT_GE(shown[i], 0) << "area " << i;
        }
        for (int32_t frame = 7; frame <= 10; ++frame) {
            for (bool afterFrame : {false, true}) {
                clock.AdvanceMillis(20000);
                cull.UpdateLOD();
                for (int i = 0; i < 9; ++i) {
                    EXPECT_EQ(near->AreaDraw(i)->ShownLevel(), shown[i])
                        << "area " << i << " frame " << frame << (afterFrame ? " after" : " before");
                    EXPECT_TRUE(near->AreaDraw(i)->IsBuilt(shown[i]))
                        << "area " << i << " frame " << frame << (afterFrame ? " after" : " before");
                }
                if (!afterFrame)
                    Frame(*world, *member, frame);
            }
        }
    });
    clock.Uninstall();
}

} // namespace
