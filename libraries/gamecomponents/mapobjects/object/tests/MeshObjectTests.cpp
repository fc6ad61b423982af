/*
 * Drives MeshObject, its effects, the spec's edits and the precache subject through fixtures held
 * in code, then checks state and recorded calls. A typical test builds an Asset (the spec with its
 * meshes loaded), a World whose renderer, physics and effects log what they are asked, and then
 * the object. That order matters: the object points into the World and refers to the spec, so it
 * is declared last and destroyed first. ShowAutoCreateMeshes marks what is wanted, a lock makes it
 * exist, and UpdateTime or the cull list moves fades and animations on. The logs grow until a test
 * clears them, so expected counts are running totals.
 */
#include "LogContextCapture.h"
#include "MeshObjectPrecache.h"
#include "MeshObjectTestSupport.h"
#include "requests/StitchedMeshRequestIndexedMeshDefinition.h"
#include "spec/MeshObjectSpecMixin.h"

#include "textures/HolvarTextureResource.h"
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>

using namespace meshobjecttest;

namespace
{

// The indices whose instances exist now (own renderable, stitched or plug-in).
std::set<uint32_t> Created(const MeshObject& object)
{
    std::set<uint32_t> out;
    for (uint32_t i = 0; i < object.GetMeshCount(); ++i)
        if (object.GetInstance(i)->Has(MeshInstance::kCreated))
            out.insert(i);
    return out;
}

// Narrower than Created: a mesh that is stitched or built by a plug-in has no renderable of its
// own and is left out here. Use this set to check what the recording renderer made, and Created to
// check that nothing at all exists.
std::set<uint32_t> Drawn(const MeshObject& object)
{
    std::set<uint32_t> out;
    for (uint32_t i = 0; i < object.GetMeshCount(); ++i)
        if (object.GetInstance(i)->renderable)
            out.insert(i);
    return out;
}

} // namespace

TEST(MeshObject, LockingCreatesTheWantedMeshesAndUnlockingDestroysThemKeepingTheWantedSet)
{
    Asset asset;
    World w(false);
    MeshObject object(asset.Ref(), &w.world, false);
    ASSERT_EQ(object.GetMeshCount(), 4u);
    EXPECT_TRUE(object.GetStateFlags() & MeshObject::kDatumNameText);

    // Marking meshes as wanted and making them are separate steps, and the first works without a
    // lock. The wanted marks wait here until the first lock bit arrives.
    object.ShowAutoCreateMeshes();
    EXPECT_TRUE(Created(object).empty()) << "no lock, no meshes";

    // Locks are bits of a mask, so a lock without bits leaves the mask at 0 and creates nothing.
    object.LockMeshes(0);
    EXPECT_EQ(object.GetLockMask(), 0u);
    EXPECT_FALSE(object.GetStateFlags() & MeshObject::kCreated);

    object.LockMeshes(1);
    EXPECT_TRUE(object.GetStateFlags() & MeshObject::kCreated);
    const std::set<uint32_t> first = Drawn(object);
    EXPECT_EQ(first, (std::set<uint32_t>{kDay, kNightMesh, kDoor, kSign}));
    // The renderer's list records creations and never drops an entry on release, so it tells a
    // renderable that was kept from one that was made anew.
    EXPECT_EQ(w.renderer.made.size(), 4u);
    // Hung from the object itself (no "att" in the table).
    EXPECT_EQ(object.GetInstance(kDay)->renderable->GetParent(), &object);

    object.LockMeshes(2); // only adds the bit
    EXPECT_EQ(w.renderer.made.size(), 4u);
    // The mask is now 1 | 2 = 3. Taking bit 1 away leaves 2, and meshes live as long as the mask
    // is not 0.
    object.UnlockMeshes(1);
    EXPECT_EQ(Drawn(object).size(), 4u) << "lock 2 still holds the meshes";
    object.UnlockMeshes(2);
    EXPECT_FALSE(object.GetStateFlags() & MeshObject::kCreated);
    EXPECT_TRUE(Created(object).empty());
    EXPECT_TRUE(Drawn(object).empty());
    // The wanted marks outlive the meshes. This is what lets the next lock rebuild the same set
    // without a second call of ShowAutoCreateMeshes.
    for (uint32_t i = 0; i < object.GetMeshCount(); ++i)
        EXPECT_TRUE(object.GetInstance(i)->Has(MeshInstance::kWanted)) << i;

    object.LockMeshes(1);
    EXPECT_EQ(Drawn(object), first);
    // Four from the first lock and four from this one: renderables are made again after a full
    // unlock, not reused.
    EXPECT_EQ(w.renderer.made.size(), 8u);
}

TEST(MeshObject, MakesAndReleasesItsParticleCollisionActorWithItsMeshes)
{
    Asset asset;
    World w(false);
    MeshObject object(asset.Ref(), &w.world, false);
    // Set before the lock so that the create call has a position to carry; the actor is expected
    // at x 3, not at the origin.
    object.SetLocalPosition(Zel::Vector3{3, 4, 5});
    object.LockMeshes(1);
    // An ASSERT, because the lines below index the list and must not run when it is empty.
    ASSERT_EQ(w.physics.calls.size(), 1u);
    EXPECT_EQ(w.physics.calls[0].what, "create");
    EXPECT_NE(w.physics.calls[0].id, 0u);
    EXPECT_FLOAT_EQ(w.physics.calls[0].position.x, 3.0f);
    // The new position and the two placement updates together post a single move, so the object
    // must compare with the placement it last sent.
    object.SetLocalPosition(Zel::Vector3{6, 4, 5});
    object.UpdatePlacement();
    object.UpdatePlacement(); // unchanged: nothing posted
    ASSERT_EQ(w.physics.calls.size(), 2u);
    EXPECT_EQ(w.physics.calls[1].what, "move");
    EXPECT_FLOAT_EQ(w.physics.calls[1].position.x, 6.0f);
    // Read while the actor still exists. After the unlock the object has none, and the release
    // call has to carry this same id.
    const uint64_t id = object.GetActorId();
    object.UnlockMeshes(1);
    ASSERT_EQ(w.physics.calls.size(), 3u);
    EXPECT_EQ(w.physics.calls[2].what, "release");
    EXPECT_EQ(w.physics.calls[2].id, id);
    EXPECT_FALSE(object.HasActor());
}

TEST(MeshObject, AFadeOutKeepsTheMeshDrawnUntilItsOpacityReachesTheThreshold)
{
    Asset asset;
    World w(false);
    MeshObject object(asset.Ref(), &w.world, false);
    object.ShowAutoCreateMeshes();
    object.LockMeshes(1);
    ASSERT_TRUE(object.GetInstance(kDay)->renderable);
    // Drops any opacity sent while the meshes were made, so that the last entry read below can
    // only come from the fade.
    w.renderer.alphas.clear();

    // Over one second each step of 0.1 s takes 0.1 off the opacity: 0.9 after the first step, 0.1
    // after the ninth.
    object.SetMeshVisible(kDay, false, 1.0f);
    // Starting a fade enters the object in the world's list of time updates. This test then calls
    // UpdateTime itself to control the steps.
    EXPECT_TRUE(w.cull.HasTimeUpdater(&object));
    for (int step = 1; step <= 9; ++step) {
        EXPECT_TRUE(object.UpdateTime(0.1f));
        ASSERT_TRUE(object.GetInstance(kDay)->renderable) << "still drawn after step " << step;
        EXPECT_NEAR(object.GetInstance(kDay)->opacity, 1.0f - 0.1f * float(step), 1e-4f);
    }
    EXPECT_NEAR(w.renderer.alphas.back().second, 0.1f, 1e-4f);
    // The tenth step takes the remaining 0.1 away. It still returns true because there was a fade
    // to advance; the call after it is the first to return false.
    EXPECT_TRUE(object.UpdateTime(0.1f));
    EXPECT_FALSE(object.GetInstance(kDay)->renderable) << "released once at 0.01";
    EXPECT_FALSE(object.GetInstance(kDay)->Has(MeshInstance::kWanted));
    // Compared exactly: ten float subtractions of 0.1 could leave a tiny remainder, so the opacity
    // has to be set to 0 when the fade ends.
    EXPECT_EQ(object.GetInstance(kDay)->opacity, 0.0f);
    EXPECT_FALSE(object.UpdateTime(0.1f)) << "nothing left to fade";
}

TEST(MeshObject, AnObjectFadeEndsExactlyAtZeroAndHidesEveryMesh)
{
    Asset asset;
    World w(false);
    MeshObject object(asset.Ref(), &w.world, false);
    object.ShowAutoCreateMeshes();
    object.LockMeshes(1);
    object.FadeObject(false, 0.5f);
    // Half a second needs five steps of 0.1 s. The sixth makes sure that rounding cannot leave the
    // fade just short of its end, and shows that a further step does not go below 0.
    for (int i = 0; i < 6; ++i)
        object.UpdateTime(0.1f);
    EXPECT_EQ(object.GetObjectFade(), 0.0f);
    // The renderable is still there to be asked. A fade of the whole object hides its meshes,
    // while a fade of one mesh ends by releasing its renderable.
    EXPECT_FALSE(object.GetInstance(kDay)->renderable->IsVisible());
    // A duration of 0 applies at once, without a time update and without dividing by it.
    object.FadeObject(true, 0.0f);
    EXPECT_EQ(object.GetObjectFade(), 1.0f);
    EXPECT_TRUE(object.GetInstance(kDay)->renderable->IsVisible());
}

// Time of day runs from 0 to 1, and 0.5 is night for the modes that follow the clock. The rows
// show that a constant mode ignores the time, that no mode and the mode "none" have no night, and
// that an unlisted name such as "other" still follows the clock.
TEST(MeshObject, NightModesGiveTheirHoursOfNight)
{
    struct Case
    {
        const char* extra;
        float time;
        bool night;
    };
    const Case cases[] = {
        {"nightmode \"constant\"\n", 0.0f, true},  {"nightmode \"constant\"\n", 0.5f, true},
        {"nightmode \"constant\"\n", 0.99f, true}, {"nightmode \"none\"\n", 0.5f, false},
        {"", 0.5f, false},                         {"nightmode \"car\"\n", 0.3f, true},
        {"nightmode \"car\"\n", 0.8f, false},      {"nightmode \"other\"\n", 0.5f, true},
        {"nightmode \"other\"\n", 0.1f, false},
    };
    // Becomes the content number of the spec's KUID, so the nine rows use 10 to 18 and no two
    // specs share an identity.
    uint32_t content = 10;
    for (const Case& c : cases) {
        Asset asset(c.extra, content++);
        World w(false);
        w.world.timeOfDay = c.time;
        MeshObject object(asset.Ref(), &w.world, false);
        object.RefreshEnvironment();
        EXPECT_EQ(object.IsNight(), c.night) << c.extra << " at " << c.time;
    }
}

TEST(MeshObject, HomeLightsSwitchAtTimesOfTheirPosition)
{
    Asset asset("nightmode \"home\"\n", 30);
    // The first time of day at which an object at (x, y) is at night.
    const auto firstNight = [&](float x, float y) {
        World w(false);
        MeshObject object(asset.Ref(), &w.world, false);
        object.SetLocalPosition(Zel::Vector3{x, y, 0});
        // Walks through the day in thousandths, so the returned step 150 stands for the time 0.15.
        for (int t = 0; t < 1000; ++t) {
            w.world.timeOfDay = float(t) / 1000.0f;
            // The clock moves on with each sample, so no two refreshes happen at the same moment
            // of the world.
            w.now += 11.0;
            object.RefreshEnvironment();
            if (object.IsNight())
                return t;
        }
        // No night in the whole day. The value fails the lower bound checked below instead of
        // passing as a time.
        return -1;
    };
    // The switch has to fall between 0.15 and 0.30 of the day.
    const int a = firstNight(0.1f, 0.2f);
    EXPECT_GE(a, 150);
    EXPECT_LE(a, 300);
    // A new world and object at the same place give the same step. The world's random source is
    // fixed at 0.5, so the differing result on the next line can come only from the position.
    EXPECT_EQ(firstNight(0.1f, 0.2f), a);
    EXPECT_NE(firstNight(0.3f, 0.7f), a);
}

TEST(MeshObject, NightMeshesFollowTheNightBit)
{
    Asset asset("nightmode \"constant\"\n", 40);
    World w(false);
    MeshObject object(asset.Ref(), &w.world, false);
    // Done before the environment is refreshed, so the night mesh has to be shown by the refresh
    // below when the night bit turns on.
    object.ShowAutoCreateMeshes();
    object.LockMeshes(1);
    w.world.timeOfDay = 0.5f;
    object.RefreshEnvironment();
    ASSERT_TRUE(object.IsNight());
    EXPECT_TRUE(object.GetInstance(kNightMesh)->Has(MeshInstance::kShown));

    // The world is still at 0.5, but this spec has no night mode, so the same time is day for its
    // object.
    Asset day("", 41);
    MeshObject plain(day.Ref(), &w.world, false);
    // No lock is taken here: the shown bit and the fade rate are kept on the instance and change
    // even while no renderable exists.
    plain.ShowAutoCreateMeshes();
    EXPECT_FALSE(plain.GetInstance(kNightMesh)->Has(MeshInstance::kShown)) << "hidden by day";
    EXPECT_LT(plain.GetInstance(kNightMesh)->opacityRate, 0.0f) << "with a fade";
}

TEST(MeshObject, VerticalOffsetsCountHalfInTheDistanceOfLevelChoice)
{
    Asset asset("mesh-detail-level-count 3\n", 50);
    World w(false);
    MeshObject object(asset.Ref(), &w.world, false);
    const auto distanceAt = [&](float x, float y, float z) {
        object.SetLocalPosition(Zel::Vector3{x, y, z});
        object.UpdateTransform();
        return object.GetCameraDistance();
    };
    // The height of 20 m counts as 10 m, whether the object is above or below the camera. The
    // horizontal row counts in full: the root of 6 * 6 + 8 * 8 is 10.
    EXPECT_FLOAT_EQ(distanceAt(0, 0, 20), 10.0f);
    EXPECT_FLOAT_EQ(distanceAt(0, 0, -20), 10.0f);
    EXPECT_FLOAT_EQ(distanceAt(6, 8, 0), 10.0f);
    // The camera in the next cell, the render origin in this one.
    w.world.camera = WorldCoordinate(1, 0, -700.0f, 0.0f, 0.0f, true);
    // Distance 0 means the camera stands at x 20 as seen from this cell: 700 m before the origin
    // of the next one, hence cells of 720 m. Comparing the offsets alone, without the cells, would
    // give 720 instead.
    EXPECT_FLOAT_EQ(distanceAt(20, 0, 0), 0.0f);

    w.world.camera = WorldCoordinate();
    // A greater distance gives a higher level number, so 0 is the level for the nearest view.
    EXPECT_GT(object.GetLODForDistance(2000.0f), object.GetLODForDistance(5.0f));
    for (float far : {5.0f, 150.0f, 2000.0f}) {
        // Placed at twice the height because height counts half: for 150 the object stands at z
        // 300 and its distance is 150.
        distanceAt(0, 0, 2 * far);
        // Starts each round from the same level, so the result comes from the update and not from
        // the round before.
        object.SetLODLevel(0);
        object.RunLODUpdate();
        EXPECT_EQ(uint32_t(object.GetLODLevel()), object.GetLODForDistance(far)) << far;
    }
}

TEST(MeshObject, DetailLevelsAreClampedToTheSpec)
{
    Asset asset("mesh-detail-level-count 3\n", 60);
    World w(false);
    MeshObject object(asset.Ref(), &w.world, false);
    // Three levels are numbered 0 to 2, and this call gives the highest of them, not how many
    // there are.
    EXPECT_EQ(object.GetLODCount(), 2);
    // Pairs of the level asked for and the level kept. 7 is cut to 2, while 254 and 255 pass
    // unchanged; a plain minimum with the highest level would break those two.
    const std::pair<uint8_t, uint8_t> cases[] = {{7, 2}, {1, 1}, {254, 254}, {255, 255}, {2, 2}};
    for (const auto& [asked, selected] : cases) {
        object.SetLODLevel(asked);
        EXPECT_EQ(object.GetLODLevel(), selected) << int(asked);
    }
}

TEST(MeshObject, MeshesOfAnotherLevelOrSeasonAreNotWanted)
{
    Asset asset;
    World w(false);
    MeshObject object(asset.Ref(), &w.world, false);
    object.ShowAutoCreateMeshes();
    // Changed after the meshes were marked as wanted but before they are made. Level and season
    // are therefore tested on creation, not when the wanted marks are set.
    asset.spec->GetEntry(kSign)->detailLevel = 1;
    asset.spec->GetEntry(kDoor)->season = 2;
    object.LockMeshes(1);
    EXPECT_EQ(Drawn(object), (std::set<uint32_t>{kDay, kNightMesh}));
    // The lock is held, so a change of season creates or releases the meshes concerned at once.
    object.SetSeason(2);
    EXPECT_EQ(Drawn(object), (std::set<uint32_t>{kDay, kNightMesh, kDoor}));
    object.SetLODLevel(MeshObject::kAllLevels);
    EXPECT_EQ(Drawn(object), (std::set<uint32_t>{kDay, kNightMesh, kDoor, kSign}));
    // Showing all levels lifts the test of the level but not that of the season: the door of
    // season 2 goes, and the sign of level 1 stays.
    object.SetSeason(3);
    EXPECT_EQ(Drawn(object), (std::set<uint32_t>{kDay, kNightMesh, kSign}));
}

TEST(MeshObject, TheAnimationStateSweepsTheWholeAnimationInItsDuration)
{
    Asset asset;
    World w(false);
    MeshObject object(asset.Ref(), &w.world, false);
    object.ShowAutoCreateMeshes();
    object.LockMeshes(1);
    const MeshInstance* door = object.GetInstance(kDoor);
    ASSERT_TRUE(door->animation);
    ASSERT_TRUE(door->animation->bound);
    // The player reads its length from the animation file, while the spec entry's count of 31 is
    // set by the Asset. The expected frames below depend on both being the same.
    ASSERT_EQ(door->animation->player.GetResource()->GetFrameCount(), 31u);

    object.SetMeshAnimationState(kDoor, true);
    EXPECT_TRUE(w.cull.HasTimeUpdater(&object));
    // Half a second at 31 frames a second is frame 15.5.
    for (int i = 0; i < 5; ++i)
        object.UpdateTime(0.1f);
    EXPECT_NEAR(object.GetMeshAnimationFrame(kDoor), 15.5f, 0.01f) << "31 frames a second";
    // Again while it runs: from the pending frame, the rest of the sweep.
    object.SetMeshAnimationState(kDoor, true);
    // Another half second would reach 15.5 + 15.5 = 31, but frames are numbered 0 to 30, so the
    // sweep has to stop at 30.
    for (int i = 0; i < 5; ++i)
        object.UpdateTime(0.1f);
    EXPECT_FLOAT_EQ(object.GetMeshAnimationFrame(kDoor), 30.0f);
    // The frame the object reports and the time of the player that poses the bones are stored
    // apart and must agree.
    EXPECT_FLOAT_EQ(door->animation->player.GetTime(), 30.0f);

    object.SetMeshAnimationState(kDoor, false);
    // A whole second covers 31 frames, one more than the way back, so this also shows that the
    // frame stops at 0.
    for (int i = 0; i < 10; ++i)
        object.UpdateTime(0.1f);
    EXPECT_FLOAT_EQ(object.GetMeshAnimationFrame(kDoor), 0.0f);
}

TEST(MeshObject, AnimationWarningsNameTheAssetAndTheMesh)
{
    Asset asset;
    World w(false);
    MeshObject object(asset.Ref(), &w.world, false);
    // Has to exist before the calls below, since it sees only what is logged while it lives.
    vosktest::LogContextCapture log;
    object.SetMeshAnimationState(kDay, true);
    // The entry still names its animation file, so this reaches the second warning, for a count of
    // 0, and not the one for a mesh without animation.
    asset.spec->GetEntry(kDoor)->animationFrameCount = 0;
    object.SetMeshAnimationState(kDoor, true);
    object.StartMeshAnimationLoop(kDoor); // loop speed 0: stays stopped
    // No lock has been taken, yet the door already has a player: the animation belongs to the
    // instance and does not wait for a renderable.
    EXPECT_EQ(object.GetInstance(kDoor)->animation->player.GetSpeed(), 0.0f);
    EXPECT_TRUE(log.Has("2 MeshObject::SetMeshAnimationState> <kuid:600:1> "));
    EXPECT_TRUE(log.Has(": mesh index (0) has no animation"));
    EXPECT_TRUE(log.Has(": mesh index (2) has no animation frames"));
}

TEST(MeshObject, AStitchedObjectSendsOneRequestPerStitchableMeshAndShowsItsOwnRenderablesOnCompletion)
{
    Asset asset("nightmode \"constant\"\n", 70);
    World w(true);
    MeshObject object(asset.Ref(), &w.world, true);
    // The constant night mode takes effect here. Without the refresh the night mesh would be
    // hidden and would not count among the three requests below.
    object.RefreshEnvironment();
    object.ShowAutoCreateMeshes();
    // Takes lock bit 1, which is why UnlockMeshes(1) further down releases the meshes.
    object.RequestMeshes();
    ASSERT_TRUE(object.GetStateFlags() & MeshObject::kCreated);
    EXPECT_FALSE(object.IsFullyStitched()) << "the animated door is not stitchable";

    // Only the door has a renderable of its own, hidden until the completion.
    EXPECT_EQ(Drawn(object), (std::set<uint32_t>{kDoor}));
    EXPECT_FALSE(object.GetInstance(kDoor)->renderable->IsVisible());
    EXPECT_EQ(w.stitched.CountRequests(), 0u) << "requests go out with the LOD update";

    object.RunLODUpdate();
    EXPECT_EQ(w.stitched.CountRequests(), 3u);
    for (uint32_t i : {kDay, kNightMesh, kSign}) {
        const uint64_t handle = object.GetInstance(i)->stitchedHandle;
        ASSERT_NE(handle, 0u) << i;
        auto* request = dynamic_cast<StitchedMeshRequestIndexedMeshDefinition*>(w.stitched.Find(handle));
        ASSERT_NE(request, nullptr) << i;
        EXPECT_EQ(request->owner, &object);
        // Night meshes are sent with a stitch class of their own, 7 against 6, which keeps them
        // apart from the meshes shown by day.
        EXPECT_EQ(request->stitchClass, i == kNightMesh ? 7 : 6) << i;
    }
    EXPECT_EQ(object.GetInstance(kDoor)->stitchedHandle, 0u);
    object.RunLODUpdate();
    EXPECT_EQ(w.stitched.CountRequests(), 3u) << "one request each";

    w.stitched.Update();
    w.stitched.Update();
    EXPECT_TRUE(object.GetInstance(kDoor)->renderable->IsVisible());

    object.UnlockMeshes(1);
    // The requests are withdrawn at once, but the renderable waits for a later update. Code that
    // unlocks a stitched object must not expect its own renderables to be gone on return.
    EXPECT_EQ(w.stitched.CountRequests(), 0u);
    EXPECT_TRUE(object.GetInstance(kDoor)->renderable) << "destroyed by its completion";
    w.stitched.Update();
    w.stitched.Update();
    EXPECT_FALSE(object.GetInstance(kDoor)->renderable);
}

TEST(MeshObject, ACompletionAfterTheObjectWentChangesNothing)
{
    Asset asset("", 80);
    World w(true);
    {
        // The inner scope destroys the object while its completion is still outstanding. World and
        // Asset live on, so the updates below deliver to an owner that no longer exists.
        MeshObject object(asset.Ref(), &w.world, true);
        object.ShowAutoCreateMeshes();
        object.LockMeshes(1);
        ASSERT_TRUE(object.GetInstance(kDoor)->renderable);
    }
    // There is no value to compare afterwards: the test passes when these updates run to their
    // end.
    w.stitched.Update();
    w.stitched.Update();
    w.stitched.Update();
    SUCCEED() << "the completion found the object gone";
}

TEST(MeshObject, TurningStitchingOffStopsItForEveryObjectOfTheSpec)
{
    Asset asset("", 90);
    World w(true);
    MeshObject first(asset.Ref(), &w.world, true);
    MeshObject second(asset.Ref(), &w.world, true);
    first.ShowAutoCreateMeshes();
    first.LockMeshes(1);
    first.RunLODUpdate();
    EXPECT_EQ(w.stitched.CountRequests(), 3u);
    // The setting reaches the other object through the spec they share, and the requests already
    // sent by this one are withdrawn.
    first.SetStitched(false);
    EXPECT_EQ(w.stitched.CountRequests(), 0u);
    second.ShowAutoCreateMeshes();
    second.LockMeshes(1);
    // This object was constructed as stitched, and this is the call that would send its requests.
    // It sends none and draws all four meshes with renderables of its own.
    second.RunLODUpdate();
    EXPECT_EQ(w.stitched.CountRequests(), 0u);
    EXPECT_EQ(Drawn(second).size(), 4u);
}

TEST(MeshObject, MeshesHangFromNamedAttachmentPointsOfTheirParentMesh)
{
    Asset asset("", 100);
    // Set on the entry before the object exists, so the first lock already hangs the sign from the
    // day mesh.
    asset.spec->GetEntry(kSign)->attachmentPoint = Zel::PString("a.top");
    asset.spec->GetEntry(kSign)->attachmentParent = int32_t(kDay);
    World w(false);
    MeshObject object(asset.Ref(), &w.world, false);
    object.ShowAutoCreateMeshes();
    object.SetMeshVisible(kSign, true, 0.0f);
    object.LockMeshes(1);
    W2AttachmentPoint* point = object.GetMeshParentParticle(kSign);
    ASSERT_NE(point, &object);
    // The name is built from the parent's mesh index and the point's own name, so equal point
    // names on two meshes stay distinct.
    EXPECT_STREQ(point->GetName().TextOrEmpty(), "att:0:a.top");
    // The fixture's mesh reader puts "a.top" 2 m up on each mesh it makes.
    EXPECT_FLOAT_EQ(point->GetLocalPosition().z, 2.0f);
    EXPECT_EQ(object.GetInstance(kSign)->renderable->GetParent(), point);
    EXPECT_EQ(object.FindAttachmentPoint(Zel::PString("a.top")), point);

    // Moving the parent mesh moves the point.
    object.SetMeshTransform(kDay, Zel::Vector3{1, 0, 0}, Zel::Quaternion{});
    EXPECT_FLOAT_EQ(point->GetLocalPosition().x, 1.0f);

    // Hiding the parent releases the child at once.
    object.SetMeshVisible(kDay, false, 0.0f);
    // The sign itself was not hidden. It goes because the mesh that carries its point has gone.
    EXPECT_FALSE(object.GetInstance(kSign)->renderable);

    vosktest::LogContextCapture log;
    asset.spec->GetEntry(kSign)->attachmentPoint = Zel::PString("a.missing");
    // A name that the parent mesh does not have falls back to the object itself with a warning, so
    // a caller still gets a point to hang the mesh from.
    EXPECT_EQ(object.GetMeshParentParticle(kSign), &object);
    EXPECT_TRUE(log.Has("3 MeshObject::GetMeshParentParticle> couldnt find attachment point 'a.missing' on mesh "
                        "'day' of asset"));
}

namespace {

// A lamp and a plug-in's beacon hung from the door's "a.top" of an object
// whose door slides its bone 0.1 m a frame (3 m at frame 30).
struct DoorWithHungMeshes
{
    // The two extra meshes are appended to the table after the fixture's four, so they take the
    // indices 4 and 5. Adding a mesh to the fixture would shift them.
    static constexpr uint32_t kLamp = 4;
    static constexpr uint32_t kBeacon = 5;
    Asset asset;
    World w{false};
    std::unique_ptr<MeshObject> object;

    explicit DoorWithHungMeshes(uint32_t content)
        : asset("", content,
                "  lamp\n  {\n    mesh \"lamp.im\"\n    auto-create 1\n  }\n"
                "  beacon\n  {\n    mesh \"beacon.im\"\n    auto-create 1\n  }\n")
    {
        // The Asset has already written and possibly cached the resting door. The file is replaced
        // and the cache emptied before the object is made; otherwise the player could get the
        // animation in which the bone does not move.
        meshtest::WriteFile(std::filesystem::path(asset.folder.Path()) / "door.kin", SlidingDoorAnimation());
        PurgeAnimationCache();
        for (const uint32_t i : {kLamp, kBeacon}) {
            asset.spec->GetEntry(i)->attachmentPoint = Zel::PString("a.top");
            asset.spec->GetEntry(i)->attachmentParent = int32_t(kDoor);
        }
        // Sends the beacon to CreatePluginMesh, so it gets no renderable and its place must be
        // read from the object.
        asset.spec->GetEntry(kBeacon)->renderPlugin = KUID(600, 77, 0);
        // Both switches are read while meshes are created, so they must be set before the lock.
        // Without nodes there would be nothing to take the bone matrices, and with plug-ins
        // refused the beacon would not be created.
        w.renderer.withNodes = true;
        w.renderer.acceptPlugins = true;
        object = std::make_unique<MeshObject>(asset.Ref(), &w.world, false);
        object->ShowAutoCreateMeshes();
        object->LockMeshes(1);
        object->SetAnimationsEnabled(true);
    }
    // The object goes first, while the world and the spec it uses are still alive.
    ~DoorWithHungMeshes() { object.reset(); }
    const MeshInstance* Lamp() const { return object->GetInstance(kLamp); }
    Zel::Vector3 BeaconAt() const
    {
        Zel::Vector3 position;
        Zel::Quaternion orientation;
        object->GetMeshTransformInObject(kBeacon, position, orientation);
        return position;
    }
};

} // namespace

// As the door's animation slides its bone, the point follows the pose in
// the world's time update (the world has no render world to run the
// point's own), so the lamp stands 3 m along and the beacon is placed
// again there, once.
TEST(MeshObject, MeshesOnAnAnimatedMeshsPointFollowItsPose)
{
    DoorWithHungMeshes d(101);
    MeshObject& object = *d.object;
    const MeshInstance* lamp = d.Lamp();
    ASSERT_TRUE(lamp->renderable);
    ASSERT_TRUE(object.GetInstance(d.kBeacon)->Has(MeshInstance::kCreated));
    ASSERT_TRUE(object.GetInstance(kDoor)->animation && object.GetInstance(kDoor)->animation->bound);
    EXPECT_STREQ(object.GetMeshParentParticle(d.kLamp)->GetName().TextOrEmpty(), "att:2:a.top");

    struct Pose
    {
        float frame;
        float x;
        size_t placed; // the beacon's placements by the update after the pose
    };
    // The x values follow from 0.1 m a frame: frame 30 is 3 m and frame 10 is 1 m. The third row
    // repeats the pose of the second and expects no new placement; the first is the resting pose
    // and expects none either.
    const Pose poses[] = {{0.0f, 0.0f, 0}, {30.0f, 3.0f, 1}, {30.0f, 3.0f, 0}, {10.0f, 1.0f, 1}};
    for (const Pose& pose : poses) {
        SCOPED_TRACE(pose.frame);
        object.SetMeshAnimationFrame(kDoor, pose.frame, 0.0f);
        // A step of 0 s poses the bones for the frame just set without moving the animation on.
        d.w.animations.Update(0.0f);
        // Cleared after the pose, so that only placements made by the time update below are
        // counted.
        d.w.renderer.pluginMeshesChanged.clear();
        EXPECT_TRUE(d.w.cull.HasTimeUpdater(&object));
        // Goes through the world's list, not the object's own UpdateTime, because following the
        // point is part of what the world runs.
        d.w.cull.UpdateTime(0.1f);
        EXPECT_NEAR(lamp->renderable->GetWorldPosition().x, pose.x, 1e-4f);
        EXPECT_NEAR(lamp->renderable->GetWorldPosition().z, 2.0f, 1e-4f);
        EXPECT_NEAR(d.BeaconAt().x, pose.x, 1e-4f);
        EXPECT_NEAR(d.BeaconAt().z, 2.0f, 1e-4f);
        // A list of the beacon's index repeated as often as expected: empty for 0, a single entry
        // for 1.
        EXPECT_EQ(d.w.renderer.pluginMeshesChanged, std::vector<uint32_t>(pose.placed, d.kBeacon));
    }
}

// A timed move of the door (frame 0 to 30 over a second) and a frame set
// at once are posed by the time update that reaches them, before the
// world's animation pass: the hung meshes stand where the door is drawn
// after that step, never a step behind it.
TEST(MeshObject, MeshesOnAnAnimatedMeshsPointFollowTheFrameTheStepReached)
{
    DoorWithHungMeshes d(102);
    MeshObject& object = *d.object;
    const MeshInstance* lamp = d.Lamp();
    ASSERT_TRUE(lamp->renderable);
    ASSERT_NE(object.GetMeshParentParticle(d.kLamp), &object);
    // Thirty frames in one second: each step of 0.25 s moves 7.5 frames, which is 0.75 m, and the
    // fourth ends at frame 30 and 3 m.
    object.SetMeshAnimationFrame(kDoor, 30.0f, 1.0f);
    for (int step = 1; step <= 4; ++step) {
        SCOPED_TRACE(step);
        d.w.renderer.pluginMeshesChanged.clear();
        d.w.cull.UpdateTime(0.25f);
        const float x = 0.75f * float(step);
        EXPECT_NEAR(object.GetMeshAnimationFrame(kDoor), 7.5f * float(step), 1e-3f);
        EXPECT_NEAR(lamp->renderable->GetWorldPosition().x, x, 1e-3f);
        EXPECT_NEAR(d.BeaconAt().x, x, 1e-3f);
        EXPECT_EQ(d.w.renderer.pluginMeshesChanged, std::vector<uint32_t>(1, d.kBeacon));
        // The world's pass after the step poses nothing new: the lamp stays.
        d.w.animations.Update(0.0f);
        // Not dirty means that the time update has already posed the frame it reached. If posing
        // were left to the world's pass, the hung meshes would lag by one step.
        EXPECT_FALSE(object.GetInstance(kDoor)->animation->player.IsDirty());
    }
    // A frame set at once (a script's) is followed by the next update.
    object.SetMeshAnimationFrame(kDoor, 10.0f, 0.0f);
    // Frame 10 puts the bone at 1 m. The step of 0.1 s does not move the door any further, since
    // the frame was set without a duration.
    d.w.cull.UpdateTime(0.1f);
    EXPECT_NEAR(lamp->renderable->GetWorldPosition().x, 1.0f, 1e-3f);
    EXPECT_NEAR(d.BeaconAt().x, 1.0f, 1e-3f);
}

TEST(MeshObject, RandomVariantsAndScalesAreStableFunctionsOfThePlacement)
{
    struct Owner : MeshObjectOwner
    {
        WorldCoordinate at;
        WorldCoordinate GetOwnerPlacement() override { return at; }
    };
    Asset asset("", 110);
    // Gives the day mesh a real range to pick from. The other entries keep equal limits and so a
    // fixed scale.
    asset.spec->GetEntry(kDay)->scaleRange[0] = 1.0f;
    asset.spec->GetEntry(kDay)->scaleRange[1] = 2.0f;
    World w(false);
    Owner one;
    one.at = WorldCoordinate(3, 4, 100.5f, 200.25f, 0.0f, true);
    // A second owner at the same place: equal results then prove that the choice rests on the
    // placement and not on which owner or object asks.
    Owner same = one;
    Owner other;
    // Same cell, different offset, so the offset inside the cell has to enter the choice. The
    // world's random source gives 0.5 to all and cannot explain a difference.
    other.at = WorldCoordinate(3, 4, 17.0f, 90.0f, 0.0f, true);
    const auto make = [&](Owner* owner) {
        auto object = std::make_unique<MeshObject>(asset.Ref(), &w.world, false);
        object->SetOwner(owner);
        return object;
    };
    auto a = make(&one);
    auto b = make(&same);
    auto c = make(&other);
    EXPECT_EQ(a->RandomMeshIndex(), b->RandomMeshIndex());
    EXPECT_NE(a->RandomMeshIndex(), uint32_t(kNightMesh)) << "never a night mesh";
    const float scale = a->GetMeshScale(kDay);
    EXPECT_GE(scale, 1.0f);
    EXPECT_LE(scale, 2.0f);
    EXPECT_EQ(b->GetMeshScale(kDay), scale);
    EXPECT_NE(c->GetMeshScale(kDay), scale);
    EXPECT_EQ(a->GetMeshScale(kDoor), 1.0f) << "min = max gives min";
    EXPECT_EQ(make(nullptr)->GetMeshScale(kDay), 1.0f) << "no owner gives min";
    // Without an owner there is no placement to derive a variant from, and the first mesh is
    // taken.
    EXPECT_EQ(make(nullptr)->RandomMeshIndex(), 0u);
}

TEST(MeshObject, WithoutASpecTheObjectIsInert)
{
    World w(false);
    // An empty reference is a valid argument. With no meshes, each index used below is out of
    // range, and the calls must return quietly instead of reaching an entry.
    MeshObject object(SpecReference(), &w.world, true);
    EXPECT_EQ(object.GetMeshCount(), 0u);
    EXPECT_TRUE(object.RunLODUpdate());
    object.RequestMeshes();
    // The lock is recorded even though there is nothing to create.
    EXPECT_EQ(object.GetLockMask(), 1u);
    object.SetMeshVisible(0, true, 1.0f);
    object.SetMeshAnimationState(5, true);
    // Asking for the position of a mesh that does not exist gives the zero vector.
    EXPECT_EQ(object.GetMeshPosition(3).x, 0.0f);
    // True because no mesh stands in the way: the answer is false only when some mesh cannot be
    // stitched.
    EXPECT_TRUE(object.IsFullyStitched());
    EXPECT_TRUE(w.renderer.made.empty());
}

TEST(MeshObjectPrecache, MeasuresEachMeshWhereATemporaryObjectHangsIt)
{
    Asset asset("", 120);
    asset.spec->GetEntry(kSign)->attachmentPoint = Zel::PString("a.top");
    asset.spec->GetEntry(kSign)->attachmentParent = int32_t(kDay);
    asset.spec->GetEntry(kSign)->position[0] = 0.5f;
    // Needs the spec alone; no world is passed in.
    std::unique_ptr<MeshPrecacheSubject> subject = MakeMeshObjectPrecacheSubject(*asset.spec);
    MeshPrecacheSubject::Mesh sign;
    ASSERT_TRUE(subject->GetMesh(kSign, sign));
    // The entry's own offset of 0.5 along x adds to the point's 2 m of height, so neither replaces
    // the other.
    EXPECT_FLOAT_EQ(sign.position.x, 0.5f);
    EXPECT_FLOAT_EQ(sign.position.z, 2.0f) << "on the day mesh's point";
    EXPECT_TRUE(sign.hasResource);
    // The sign has no animation and reports 0 frames, while the door below reports its 31.
    EXPECT_EQ(sign.animationFrames, 0);
    MeshPrecacheSubject::Mesh door;
    ASSERT_TRUE(subject->GetMesh(kDoor, door));
    EXPECT_EQ(door.animationFrames, 31);
    MeshPrecacheSubject::Mesh none;
    // Past the end of the table: the false return tells the caller that there is no such mesh.
    EXPECT_FALSE(subject->GetMesh(9, none));
}

TEST(MeshObject, RaysHitTheBoxAndCollisionDataOfTheSpec)
{
    Asset asset("", 130);
    BoxSubject boxes;
    // Fills the spec's measured boxes, from -1 to 1 across and 0 to 2 in height. It must come
    // before the rays are cast, which have only these boxes to hit.
    asset.spec->PrecacheOn(boxes);
    World w(false);
    MeshObject object(asset.Ref(), &w.world, false);
    object.SetLocalPosition(Zel::Vector3{100, 0, 0});
    object.UpdateTransform();
    // Direction first, then origin. The ray starts at x 90, 1 m up, half the height of the box.
    const Zel::Ray towards(Zel::Vector3{1, 0, 0}, Zel::Vector3{90, 0, 1});
    float distance = 1000.0f;
    ASSERT_TRUE(object.IntersectRay(towards, distance, nullptr, -1));
    // The near face of the box is at x 100 - 1 = 99, which is 9 m from the start.
    EXPECT_NEAR(distance, 9.0f, 0.05f);
    // The distance is both input and output: a hit counts only when it is nearer than the value
    // passed in, and the value is left alone otherwise. This lets a caller try many objects with
    // one variable.
    float nearer = 5.0f;
    EXPECT_FALSE(object.IntersectRay(towards, nearer, nullptr, -1)) << "a farther hit";
    EXPECT_EQ(nearer, 5.0f);
    float again = 1000.0f;
    EXPECT_FALSE(object.IntersectRay(towards, again, &object, -1)) << "the excluded object";
    // Runs along y 5, outside the box that ends at y 1.
    const Zel::Ray past(Zel::Vector3{1, 0, 0}, Zel::Vector3{90, 5, 1});
    EXPECT_FALSE(object.IntersectRay(past, again, nullptr, -1));
    EXPECT_EQ(again, 1000.0f);
}

TEST(MeshObject, AnimationEventsAreAddressedToTheObjectItself)
{
    struct Listening : MeshObject
    {
        using MeshObject::MeshObject;
        // Collects the names in the order posted, so an event sent twice would show as a second
        // entry.
        std::vector<std::string> events;
        void PostAnimationEvent(uint32_t, const Zel::PString& name) override { events.push_back(name.TextOrEmpty()); }
    };
    Asset asset("", 140);
    World w(false);
    Listening object(asset.Ref(), &w.world, false);
    object.ShowAutoCreateMeshes();
    object.LockMeshes(1);
    object.SetMeshAnimationState(kDoor, true);
    // The sweep lasts one second and the event sits at frame 15. Twelve steps run past the end,
    // which shows that it is posted once on the way and not again at the end.
    for (int i = 0; i < 12; ++i)
        object.UpdateTime(0.1f);
    EXPECT_EQ(object.events, std::vector<std::string>{"half-open"});
}

TEST(MeshObjectSpec, KindsStripLoopingAnimationsAndAutoCreation)
{
    Asset asset("", 150);
    // A loop speed other than 0 is what marks the door's animation as looping; the fixture leaves
    // it out, so the call below would otherwise have nothing to strip.
    asset.spec->GetEntry(kDoor)->animationLoopSpeed = 1.0f;
    asset.spec->StripLoopingAnimations();
    const MeshTableEntry& door = *asset.spec->GetEntry(kDoor);
    EXPECT_EQ(door.animationFile.Length(), 0u);
    EXPECT_EQ(door.animationFrameCount, 0);
    // The tag goes from the entry's configuration as well as from its fields, so code that reads
    // either finds no animation.
    EXPECT_FALSE(door.config.HasTag(TagContainer::MakeTagName("anim")));
    // Stripping animations leaves the creation flags alone; they are cleared by the separate call
    // below.
    EXPECT_TRUE(asset.spec->GetEntry(kDay)->HasFlag(MeshTableEntry::kAutoCreate));
    asset.spec->ClearAutoCreate();
    for (uint32_t i = 0; i < asset.spec->GetMeshCount(); ++i)
        EXPECT_FALSE(asset.spec->GetEntry(i)->HasFlag(MeshTableEntry::kAutoCreate)) << i;
}

TEST(MeshObject, ResourceWeightsAreSetOnlyWhileTheMeshesDoNotExist)
{
    Asset asset("", 160);
    World w(false);
    MeshObject object(asset.Ref(), &w.world, false);
    // The weight lands on the resource of the spec's entry, which the spec's objects share.
    object.SetMeshResourceWeight(3.0f);
    EXPECT_EQ(asset.spec->GetEntry(kDay)->resource.GetFactor(), 3.0f);
    object.LockMeshes(1);
    // Ignored while the meshes exist, so the factor stays at 3 until they are released.
    object.SetMeshResourceWeight(5.0f);
    EXPECT_EQ(asset.spec->GetEntry(kDay)->resource.GetFactor(), 3.0f);
}

namespace
{

// A fifth mesh with one effect of each kind on its point "a.top".
const char* const kLampMesh = "  lamp\n  {\n    mesh \"lamp.im\"\n    auto-create 1\n    effects\n    {\n"
                              "      glow\n      {\n        kind \"corona\"\n        att \"a.top\"\n"
                              "        texture-kuid <kuid:600:900>\n      }\n"
                              "      label\n      {\n        kind \"name\"\n        att \"a.top\"\n"
                              "        value \"Hello\"\n      }\n"
                              "      flag\n      {\n        kind \"attachment\"\n        att \"a.top\"\n      }\n"
                              "      spin\n      {\n        kind \"animation\"\n        anim \"door.kin\"\n"
                              "        speed 2\n      }\n"
                              "      paint\n      {\n        kind \"texture-replacement\"\n        texture \"Old.texture\"\n"
                              "      }\n    }\n  }\n";
// Follows the fixture's four meshes in the table, and so names its points "att:4:...".
constexpr uint32_t kLamp = 4;

} // namespace

TEST(MeshObjectEffects, EffectsAreMadeWithTheirMeshAndGoWithItKeepingWhatWasSet)
{
    Asset flagAsset("", 171); // outlives the spec that links it
    Asset asset("", 170, kLampMesh);
    ASSERT_EQ(asset.spec->GetMeshCount(), 5u);
    ASSERT_EQ(asset.spec->GetEffectCount(MeshTableEntry::kEffectAttachment), 1u);
    // Set before the object is constructed, because the child object is made in the constructor.
    asset.spec->GetAttachmentEffect(0)->attachedSpec = flagAsset.Ref();
    World w(false);
    {
        MeshObject object(asset.Ref(), &w.world, false);
        MeshObject* flag = object.GetFXAttachment(Zel::PString("flag"));
        ASSERT_NE(flag, nullptr) << "made with the object";
        // The child exists from the start but hangs nowhere until the lamp, whose point it needs,
        // has been made.
        EXPECT_EQ(flag->GetParent(), nullptr);
        object.ShowAutoCreateMeshes();
        object.LockMeshes(1);

        // The corona and the texts hang on the meshes' points.
        ASSERT_NE(object.GetCorona(0)->corona, 0u);
        EXPECT_EQ(w.effects.made[object.GetCorona(0)->corona].point, "att:4:a.top");
        EXPECT_EQ(w.effects.made[object.GetCorona(0)->corona].value, "<kuid:600:900>");
        // Name effects are counted across the whole table: 0 is the sign's and 1 the lamp's label.
        ASSERT_NE(object.GetNameText(1)->text, 0u);
        EXPECT_EQ(w.effects.made[object.GetNameText(1)->text].value, "Hello");
        EXPECT_EQ(w.effects.made[object.GetNameText(0)->text].point, "att:3:a.top") << "the sign's datum";
        // The corona, the label, the sign's text and the text on the child's own sign make four.
        EXPECT_EQ(w.effects.Live(), 4u) << "the flag's own sign has its datum text too";
        ASSERT_NE(flag->GetParent(), nullptr);
        EXPECT_STREQ(flag->GetParent()->GetName().TextOrEmpty(), "att:4:a.top");
        EXPECT_EQ(flag->GetLockMask(), 1u) << "its meshes were loaded";
        EXPECT_TRUE(object.GetEffectAnimation(0)->bound);
        EXPECT_EQ(object.GetTextureReplacement(0)->bound, object.GetInstance(kLamp)->renderable.get());

        // Changes while shown reach the live effects.
        object.SetFXNameText(Zel::PString("label"), Zel::PString("Bye"));
        EXPECT_EQ(w.effects.made[object.GetNameText(1)->text].value, "Bye");
        object.SetFXCoronaTexture(Zel::PString("glow"), KUID(600, 901, 0));
        EXPECT_EQ(w.effects.made[object.GetCorona(0)->corona].value, "<kuid:600:901>");
        object.SetFXTextureReplacementTexture(Zel::PString("paint"), Zel::PString("new.texture"));
        // The configuration says "Old.texture" and the slot arrives in lower case. The single
        // entry also shows that nothing was replaced on creation, when no replacement had been
        // named yet.
        EXPECT_EQ(w.renderer.replaced, std::vector<std::string>{"old.texture -> new.texture"});
        object.SetFXAnimationState(Zel::PString("spin"), true);
        // The speed of 2 comes from the effect's configuration; the switch itself carries no
        // speed.
        EXPECT_EQ(object.GetEffectAnimation(0)->player.GetSpeed(), 2.0f);
        EXPECT_TRUE(object.GetEffectAnimation(0)->player.IsEnabled());

        // Released: the effects go, the child stays unattached, the values stay.
        object.UnlockMeshes(1);
        EXPECT_EQ(w.effects.Live(), 0u);
        // The same child is kept through the release, only without parent and lock, so the next
        // lock can attach it again.
        EXPECT_EQ(object.GetFXAttachment(Zel::PString("flag")), flag);
        EXPECT_EQ(flag->GetParent(), nullptr);
        EXPECT_EQ(flag->GetLockMask(), 0u);
        EXPECT_FALSE(object.GetEffectAnimation(0)->bound);
        EXPECT_EQ(object.GetTextureReplacement(0)->bound, nullptr);

        object.LockMeshes(1);
        // The changed text and texture live on the object, not on the effect that was removed, so
        // the effects made anew start from them and not from the configuration.
        EXPECT_EQ(w.effects.made[object.GetNameText(1)->text].value, "Bye");
        EXPECT_EQ(w.effects.made[object.GetCorona(0)->corona].value, "<kuid:600:901>");
        EXPECT_EQ(w.renderer.replaced.size(), 2u) << "applied again to the new renderable";
        EXPECT_NE(flag->GetParent(), nullptr);
    }
    EXPECT_EQ(w.effects.Live(), 0u) << "nothing left when the object goes";
}

TEST(MeshObjectEffects, ATextureGroupEntryReplacesTheFirstReplacementOfItsName)
{
    Asset asset("", 175, kLampMesh);
    World w(false);
    // Declared outside the object's scope, so the texture outlives the object that holds handles
    // to it.
    HolvarTextureResource texture;
    const ResourceHandle handle(SpecReference(), &texture, false);
    {
        MeshObject object(asset.Ref(), &w.world, false);
        object.ShowAutoCreateMeshes();
        object.LockMeshes(1);
        object.SetTextureReplacementByName(Zel::PString("paint"), ResourceHandle());
        EXPECT_TRUE(w.renderer.replacedFrom.empty()) << "a handle without a resource changes nothing";
        object.SetTextureReplacementByName(Zel::PString("nothing"), handle);
        EXPECT_TRUE(w.renderer.replacedFrom.empty()) << "no replacement of that name";
        object.SetTextureReplacementByName(Zel::PString("paint"), handle);
        // The recorder writes the address of the resource, which tells the exact texture apart
        // from another with the same name.
        const std::string want = "old.texture -> " + std::to_string(uintptr_t(&texture));
        EXPECT_EQ(w.renderer.replacedFrom, std::vector<std::string>{want});
        EXPECT_EQ(object.GetTextureReplacement(0)->resource.GetResource(), &texture);

        object.UnlockMeshes(1);
        object.LockMeshes(1);
        EXPECT_EQ(w.renderer.replacedFrom.size(), 2u) << "applied again to the new renderable";
        EXPECT_TRUE(w.renderer.replaced.empty()) << "the group's texture, not one by name";

        object.SetFXTextureReplacementTexture(Zel::PString("paint"), Zel::PString("new.texture"));
        // Setting a texture by name clears the one set by resource. If both were kept, a
        // renderable made later would have two sources to choose from.
        EXPECT_EQ(object.GetTextureReplacement(0)->resource.GetResource(), nullptr) << "one source at a time";
        EXPECT_EQ(w.renderer.replaced, std::vector<std::string>{"old.texture -> new.texture"});
        object.UnlockMeshes(1);
    }
}

TEST(MeshObjectEffects, AttachmentsAndCoronasChangeOnlyWhenTheirValueDoes)
{
    Asset flagAsset("", 181);
    Asset otherAsset("", 182);
    Asset asset("", 180, kLampMesh);
    World w(false);
    MeshObject object(asset.Ref(), &w.world, false);
    EXPECT_EQ(object.GetFXAttachmentAt(0), nullptr) << "the entry names no asset";
    object.SetFXAttachment(Zel::PString("flag"), flagAsset.Ref());
    MeshObject* first = object.GetFXAttachmentAt(0);
    ASSERT_NE(first, nullptr);
    // Keeping the child matters to callers that hold its pointer: setting the same asset again
    // must not make it dangle.
    object.SetFXAttachment(Zel::PString("flag"), flagAsset.Ref());
    EXPECT_EQ(object.GetFXAttachmentAt(0), first) << "the same asset keeps the same child";
    // An empty reference removes the child.
    object.SetFXAttachment(Zel::PString("flag"), SpecReference());
    EXPECT_EQ(object.GetFXAttachmentAt(0), nullptr);
    object.SetFXAttachment(Zel::PString("flag"), otherAsset.Ref());
    ASSERT_NE(object.GetFXAttachmentAt(0), nullptr);
    EXPECT_EQ(object.GetFXAttachmentAt(0)->GetSpec()->GetKUID(), KUID(600, 182, 0));

    // A corona without texture is never made; a texture set while hidden is only kept.
    object.SetCoronaTextureAt(0, KUID::Null());
    object.ShowAutoCreateMeshes();
    object.LockMeshes(1);
    EXPECT_EQ(object.GetCorona(0)->corona, 0u);
    object.UnlockMeshes(1);
    object.SetCoronaTextureAt(0, KUID(600, 902, 0));
    EXPECT_EQ(object.GetCorona(0)->corona, 0u);
    object.LockMeshes(1);
    ASSERT_NE(object.GetCorona(0)->corona, 0u);
    EXPECT_EQ(w.effects.made[object.GetCorona(0)->corona].value, "<kuid:600:902>");
    // A null texture removes the live corona and sets the id back to 0, so no stale id is left to
    // be used later.
    object.SetCoronaTextureAt(0, KUID::Null());
    EXPECT_EQ(object.GetCorona(0)->corona, 0u) << "no texture, no corona";
    // A texture again while its mesh is built: the corona is made at once
    // (a tail light switched off and on burns again).
    object.SetCoronaTextureAt(0, KUID(600, 903, 0));
    ASSERT_NE(object.GetCorona(0)->corona, 0u);
    EXPECT_EQ(w.effects.made[object.GetCorona(0)->corona].value, "<kuid:600:903>");
    EXPECT_TRUE(w.effects.made[object.GetCorona(0)->corona].live);
    object.UnlockMeshes(1);
    EXPECT_EQ(object.GetCorona(0)->corona, 0u) << "gone with its mesh";
    object.SetCoronaTextureAt(0, KUID(600, 904, 0));
    EXPECT_EQ(object.GetCorona(0)->corona, 0u) << "hidden: only kept";
}

TEST(MeshObject, InteriorModeAndParentBoundsReachTheRenderables)
{
    Asset asset("", 190);
    BoxSubject boxes;
    asset.spec->PrecacheOn(boxes);
    // The flags are atomic, hence the fetch_or: it adds this bit and leaves the others, such as
    // the one for auto-creation, as they are.
    asset.spec->GetEntry(kSign)->flags.fetch_or(MeshTableEntry::kUseParentBounds);
    World w(false);
    MeshObject object(asset.Ref(), &w.world, false);
    object.ShowAutoCreateMeshes();
    object.LockMeshes(1);
    // Of the four renderables only the flagged sign gets bounds set.
    ASSERT_EQ(w.renderer.bounds.size(), 1u);
    EXPECT_EQ(w.renderer.bounds[0].first, object.GetInstance(kSign)->renderable.get());
    // The recorder stores the height, top minus bottom, and the precached boxes reach from 0 to 2.
    EXPECT_FLOAT_EQ(w.renderer.bounds[0].second, 2.0f) << "the spec's whole height";
    EXPECT_TRUE(w.renderer.interior.empty());
    // Reaches the four renderables drawn now. The mode is also kept, so that the four made by the
    // next lock get it too and the total becomes 8.
    object.SetInteriorMode(true);
    EXPECT_EQ(w.renderer.interior.size(), 4u) << "every renderable";
    EXPECT_FALSE(w.renderer.interior[0].second);
    object.UnlockMeshes(1);
    object.LockMeshes(1);
    EXPECT_EQ(w.renderer.interior.size(), 8u) << "renderables made later too";
}

TEST(MeshObject, TheSeasonSelectorPicksTheSeasonOfTheOwnersPlaceAndTime)
{
    struct Owner : MeshObjectOwner
    {
        // The height of 100 m lies below a snow line of 1000 and above one of 50, which is how the
        // last row below reaches season 3.
        WorldCoordinate at{0, 0, 10.0f, 10.0f, 100.0f, true};
        WorldCoordinate GetOwnerPlacement() override { return at; }
    };
    // Winter (season 2) from 0.8 to 0.2 of the year, else summer (1); snow
    // above the snow line all year (3).
    Asset asset("season-selector\n{\n  above-snow-line 1\n  branch-true\n  {\n    output-season 3\n  }\n"
                "  branch-false\n  {\n    season-range 0.8,0.2\n    branch-true\n    {\n      output-season 2\n"
                "    }\n    branch-false\n    {\n      output-season 1\n    }\n  }\n}\n",
                200);
    // The door alone is tied to a season, so its renderable shows whether the selected season
    // takes effect.
    asset.spec->GetEntry(kDoor)->season = 2;
    World w(false);
    Owner owner;
    MeshObject object(asset.Ref(), &w.world, false);
    object.SetOwner(&owner);
    ASSERT_TRUE(object.HasSeasonSelector());
    // The winter range from 0.8 to 0.2 wraps around the end of the year: 0.9 and 0.1 lie inside it
    // and 0.5 outside. A plain test of low to high would find none of them.
    const struct
    {
        float season, snowLine;
        uint8_t expected;
    } cases[] = {{0.5f, 1000.0f, 1}, {0.9f, 1000.0f, 2}, {0.1f, 1000.0f, 2}, {0.5f, 50.0f, 3}};
    for (const auto& c : cases) {
        w.world.season = c.season;
        w.world.snowLine = c.snowLine;
        object.RefreshEnvironment();
        EXPECT_EQ(object.GetSeason(), c.expected) << c.season << " " << c.snowLine;
    }
    object.ShowAutoCreateMeshes();
    w.world.season = 0.9f;
    w.world.snowLine = 1000.0f;
    // Run before the lock, so the door is created for the winter season already selected.
    object.RefreshEnvironment();
    object.LockMeshes(1);
    EXPECT_TRUE(object.GetInstance(kDoor)->renderable) << "the winter door";
    w.world.season = 0.5f;
    // The lock is still held, so the refresh alone has to release the door once the season becomes
    // 1.
    object.RefreshEnvironment();
    EXPECT_FALSE(object.GetInstance(kDoor)->renderable) << "gone in summer";
}

// The meshes among day, door and sign that are shown.
std::string ShownOf(const MeshObject& object)
{
    // The fixed order makes the result a string that can be compared directly. The night mesh is
    // left out because its bit also depends on the time of day.
    const std::pair<uint32_t, const char*> meshes[] = {{kDay, "day"}, {kDoor, "door"}, {kSign, "sign"}};
    std::string out;
    for (const auto& [index, name] : meshes)
        if (object.GetInstance(index)->Has(MeshInstance::kShown))
            out += out.empty() ? name : std::string(" ") + name;
    return out;
}

// A queue visual's variant: the selected mesh alone among those that hang
// from no other mesh, where SetMesh hides the sign that hangs from the door
// too. Each row starts from the day mesh alone.
TEST(MeshObject, SelectingAMeshShowsItAloneAmongTheMeshesThatHangFromNoOtherMesh)
{
    Asset asset("", 190);
    asset.spec->GetEntry(kSign)->attachmentPoint = Zel::PString("a.top");
    asset.spec->GetEntry(kSign)->attachmentParent = int32_t(kDoor);
    World w(false);
    MeshObject object(asset.Ref(), &w.world, false);
    object.ShowAutoCreateMeshes();
    object.LockMeshes(1);
    EXPECT_EQ(ShownOf(object), "day door sign") << "the sign shows with its door";
    // The first two rows pick the same door and differ in the sign: SelectMesh leaves a hung mesh
    // to follow its parent, while SetMesh hides it. In the third the sign goes because the door
    // does.
    const struct
    {
        bool select; // SelectMesh, else SetMesh
        uint32_t index;
        const char* shown;
    } cases[] = {
        {true, kDoor, "door sign"},
        {false, kDoor, "door"},
        {true, kDay, "day"},
        {true, 99, "day"}, // out of range: nothing changes
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.select ? "SelectMesh " : "SetMesh ") << c.index);
        // Brings each row to the same start, so the rows do not depend on their order.
        object.SelectMesh(kDay, 0.0f);
        ASSERT_EQ(ShownOf(object), "day");
        if (c.select)
            object.SelectMesh(c.index, 0.0f);
        else
            object.SetMesh(c.index, 0.0f);
        EXPECT_EQ(ShownOf(object), c.shown);
    }

    // Blended: the door fades in and the day mesh out over half a second.
    object.SelectMesh(kDoor, 0.5f);
    // The rate is opacity per second: a change of 1 in 0.5 s is 2, with the sign giving the
    // direction.
    EXPECT_FLOAT_EQ(object.GetInstance(kDoor)->opacityRate, 2.0f);
    EXPECT_FLOAT_EQ(object.GetInstance(kDay)->opacityRate, -2.0f);
    object.UnlockMeshes(1);
}

// A named texture of one mesh, or of every mesh, takes the texture on the
// renderables drawn now and on those made later; the last texture given for
// a slot and mesh is the one made meshes get.
TEST(MeshObjectEffects, AReplacedTextureReachesTheMeshesDrawnAndThoseMadeLater)
{
    Asset asset("", 191);
    World w(false);
    HolvarTextureResource first, second;
    // Two handles on distinct textures, so the log shows which of them reached a renderable.
    const ResourceHandle a(SpecReference(), &first, false), b(SpecReference(), &second, false);
    const std::string toFirst = "product-texture -> " + std::to_string(uintptr_t(&first));
    const std::string toSecond = "product-texture -> " + std::to_string(uintptr_t(&second));
    const Zel::PString slot("product-texture");
    MeshObject object(asset.Ref(), &w.world, false);
    object.ShowAutoCreateMeshes();
    object.LockMeshes(1);

    object.ReplaceTexture(slot, ResourceHandle(), int32_t(kDoor));
    object.ReplaceTexture(slot, a, 99);
    // Negative but not the value for all meshes: -2 must be turned down like 99, not taken as a
    // wildcard or used as an index.
    object.ReplaceTexture(slot, a, -2);
    EXPECT_TRUE(w.renderer.replacedFrom.empty()) << "no resource, or no such mesh";

    object.ReplaceTexture(slot, a, int32_t(kDoor));
    EXPECT_EQ(w.renderer.replacedFrom, std::vector<std::string>{toFirst}) << "the door alone";
    w.renderer.replacedFrom.clear();
    // Replaces the entry kept for this slot and mesh instead of adding a second one. The rebuild
    // below logs a single replacement, which would be two if both were kept.
    object.ReplaceTexture(slot, b, int32_t(kDoor));
    EXPECT_EQ(w.renderer.replacedFrom, std::vector<std::string>{toSecond});

    w.renderer.replacedFrom.clear();
    object.UnlockMeshes(1);
    object.LockMeshes(1);
    EXPECT_EQ(w.renderer.replacedFrom, std::vector<std::string>{toSecond}) << "the made door gets the later one";

    w.renderer.replacedFrom.clear();
    object.ReplaceTexture(slot, a, MeshObject::kAllMeshes);
    // The number is taken from the object, not written down, because it depends on which meshes
    // are drawn; the log must hold one entry for each of them.
    const size_t drawn = Drawn(object).size();
    EXPECT_GE(drawn, 3u);
    EXPECT_EQ(w.renderer.replacedFrom, std::vector<std::string>(drawn, toFirst)) << "every mesh drawn";
    object.UnlockMeshes(1);
}
