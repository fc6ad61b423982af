// The lamps' corona pass that the route editor's picture runs each step
// (drive::DriveLampCoronas::Update): a lamp's fade and visibility as the
// camera sees it.

#include "DriveLampCoronas.h"
#include "DriveSession.h"
#include "coronas/FXCorona.h"
#include "environment/EnvironmentWorld.h"
#include "renderables/W2AttachmentPoint.h"
#include "table/MeshTableSpecMixin.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

WorldCoordinate At(float x, float y, float z)
{
    WorldCoordinate at;
    at.x = x;
    at.y = y;
    at.z = z;
    at.Normalise();
    return at;
}

// A lamp's set-up as a signal gives it, its texture a file of an asset.
MeshLightCorona LampSetup()
{
    MeshLightCorona setup;
    setup.asset = KUID{400, 77, 0};
    setup.file = "lamp.texture";
    setup.build = 400;
    setup.brightness = 1.0f;
    setup.farDistance = 600.0f;
    setup.nearDistance = 0.1f;
    setup.sizes[0] = 0.15f;
    setup.sizes[1] = 3.0f;
    setup.sizes[2] = 30.0f;
    setup.flash[2] = 1.0f;
    return setup;
}

} // namespace

// One lamp 20 m north of the camera, steps of the pass in order: lit, it
// fades in at 5 a second up to its target; put out it is dark at once; from
// beyond its reach it fades out; behind the eye it is hidden but keeps its
// fade, so looked at again it shows as it was. The view stands where the
// point stood at the pass, in cell (0, 0)'s frame.
TEST(EditorWorldLampsTest, ALampsCoronaFadesInAndOutAsThePassSeesIt)
{
    EnvironmentWorld environment;
    W2AttachmentPoint point;
    drive::DriveLampCoronas lamps(environment);
    const uint64_t id = lamps.CreateLightCorona(point, LampSetup());
    ASSERT_NE(id, 0u);
    point.SetLocalPosition(Zel::Vector3{0.0f, 20.0f, 3.0f});

    const WorldCoordinate near = At(0, 0, 3), far = At(0, -700, 3);
    struct Row
    {
        const char* what;
        float target;  // the owner's brightness
        float seconds; // the pass's step
        WorldCoordinate eye;
        float lookY; // the camera looks at (0, lookY, 3)
        bool shown;
        float alpha;
    };
    const Row rows[] = {
        {"just lit", 1.0f, 0.0f, near, 20.0f, false, 0.0f},
        {"a tenth of a second on", 1.0f, 0.1f, near, 20.0f, true, 0.5f},
        {"faded in", 1.0f, 0.1f, near, 20.0f, true, 1.0f},
        {"no brighter than its target", 1.0f, 0.5f, near, 20.0f, true, 1.0f},
        {"put out", 0.0f, 0.1f, near, 20.0f, false, 0.0f},
        {"lit again", 1.0f, 0.05f, near, 20.0f, true, 0.25f},
        {"dimmed target", 0.4f, 0.5f, near, 20.0f, true, 0.4f},
        {"up again", 1.0f, 0.5f, near, 20.0f, true, 1.0f},
        {"beyond its reach", 1.0f, 0.1f, far, 20.0f, true, 0.5f},
        {"faded out there", 1.0f, 0.1f, far, 20.0f, false, 0.0f},
        {"near again", 1.0f, 0.2f, near, 20.0f, true, 1.0f},
        {"behind the eye", 1.0f, 0.2f, near, -20.0f, false, 0.0f},
        {"looked at again", 1.0f, 0.0f, near, 20.0f, true, 1.0f},
    };
    EXPECT_FALSE(lamps.RunsPass());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        lamps.SetCoronaBrightness(id, row.target);
        lamps.Update(row.seconds, row.eye, At(0, row.lookY, 3), 0, 0);
        drive::DriveCoronaView view;
        ASSERT_EQ(lamps.View(id, 0, 0, view), row.shown);
        if (!row.shown)
            continue;
        EXPECT_NEAR(view.brightness, row.alpha, 1e-5f);
        EXPECT_NEAR(view.position[0], 0.0f, 1e-4f);
        EXPECT_NEAR(view.position[1], 20.0f, 1e-4f);
        EXPECT_NEAR(view.position[2], 3.0f, 1e-4f);
    }
    EXPECT_TRUE(lamps.RunsPass());

    // The render space of another cell: the view is in cell (0, 0)'s frame.
    lamps.Update(0.1f, At(720, 0, 3), At(720, 20, 3), 1, 0);
    drive::DriveCoronaView moved;
    ASSERT_TRUE(lamps.View(id, 1, 0, moved));
    EXPECT_NEAR(moved.position[0], 720.0f, 1e-3f);
    EXPECT_NEAR(moved.position[1], 20.0f, 1e-3f);
}

// A directional lamp (a signal's: flags 6, its point's place as its facing)
// is drawn at the share of its facing the eye sees; turned from the eye it
// fades out. A step that changed what the pass showed changes its digest.
TEST(EditorWorldLampsTest, ADirectionalLampIsDrawnByHowMuchItFacesTheEye)
{
    EnvironmentWorld environment;
    W2AttachmentPoint point;
    drive::DriveLampCoronas lamps(environment);
    MeshLightCorona setup = LampSetup();
    setup.vector[1] = -1.0f; // facing south
    setup.flags = FXCoronaParams::kDirectional;
    const uint64_t id = lamps.CreateLightCorona(point, setup);
    ASSERT_NE(id, 0u);
    point.SetLocalPosition(Zel::Vector3{0.0f, 20.0f, 3.0f});
    struct Row
    {
        const char* what;
        WorldCoordinate eye, target;
        bool shown;
        float alpha;
    };
    const float s = std::sqrt(0.5f);
    const Row rows[] = {
        {"straight from the front", At(0, 0, 3), At(0, 20, 3), true, 1.0f},
        {"from the front, looking aside at 45 degrees", At(0, 0, 3), At(20, 20, 3), true, s},
        {"from behind it", At(0, 40, 3), At(0, 20, 3), false, 0.0f},
    };
    uint64_t digest = lamps.Digest();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        lamps.Update(0.5f, row.eye, row.target, 0, 0);
        EXPECT_NE(lamps.Digest(), digest);
        digest = lamps.Digest();
        drive::DriveCoronaView view;
        ASSERT_EQ(lamps.View(id, 0, 0, view), row.shown);
        if (row.shown) {
            EXPECT_NEAR(view.brightness, row.alpha, 1e-4f);
        }
    }
    lamps.Update(0.5f, At(0, 40, 3), At(0, 20, 3), 0, 0);
    EXPECT_EQ(lamps.Digest(), digest) << "nothing changed";
    lamps.RemoveCorona(id);
    EXPECT_EQ(lamps.CountCoronas(), 0u);
}

// A mesh's "corona" effect is a lamp set up from its entry: its brightness,
// distances (squared), sizes and flicker as the entry gives them, white,
// facing its point's -z (so directional whatever the entry says), with the
// entry's distance fade. A null texture makes none; a texture asset that is
// not installed makes one that never shows; a mesh that goes first takes it.
TEST(EditorWorldLampsTest, AMeshsCoronaEffectIsALampSetUpFromItsEntry)
{
    EnvironmentWorld environment;
    auto* point = new W2AttachmentPoint;
    drive::DriveLampCoronas lamps(environment);
    struct Row
    {
        const char* what;
        uint8_t flags;
        bool fades;
    };
    const Row rows[] = {
        {"facing and fading", MeshCoronaEffect::kDirectional | MeshCoronaEffect::kDistanceFade, true},
        {"facing only", MeshCoronaEffect::kDirectional, false},
        {"fading only", MeshCoronaEffect::kDistanceFade, true},
        {"neither", 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        MeshCoronaEffect entry;
        entry.objectSize = 0.4f;
        entry.maxSizeFactor = 3.0f;
        entry.sizeDistance = 25.0f;
        entry.minDistance = 2.0f;
        entry.maxDistance = 100.0f;
        entry.maxIntensity = 0.8f;
        entry.frequency = 2.0f;
        entry.waveShift = 0.25f;
        entry.gain = 0.5f;
        entry.flags = row.flags;
        EXPECT_EQ(lamps.CreateCorona(*point, entry, KUID::Null()), 0u) << "no texture, no corona";
        const uint64_t id = lamps.CreateCorona(*point, entry, KUID(600, 955, 0));
        ASSERT_NE(id, 0u);
        const FXCorona* corona = lamps.Find(id);
        ASSERT_NE(corona, nullptr);
        EXPECT_FLOAT_EQ(corona->maximumIntensity, 0.8f);
        EXPECT_FLOAT_EQ(corona->maximumDistanceSquared, 10000.0f);
        EXPECT_FLOAT_EQ(corona->minimumDistanceSquared, 4.0f);
        EXPECT_FLOAT_EQ(corona->objectSize, 0.4f);
        EXPECT_FLOAT_EQ(corona->maximumSizeMultiplier, 3.0f);
        EXPECT_FLOAT_EQ(corona->multiplyDistance, 25.0f);
        EXPECT_FLOAT_EQ(corona->frequency, 2.0f);
        EXPECT_FLOAT_EQ(corona->waveShift, 0.25f);
        EXPECT_FLOAT_EQ(corona->gain, 0.5f);
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(corona->colour[i], 1.0f);
        EXPECT_FLOAT_EQ(corona->direction[2], -1.0f);
        EXPECT_TRUE(corona->flags & FXCorona::kDirectional);
        EXPECT_EQ((corona->flags & FXCorona::kDistanceFade) != 0, row.fades);
        EXPECT_TRUE(corona->IsEnabled());
        drive::DriveCoronaView view;
        EXPECT_FALSE(lamps.View(id, 0, 0, view)) << "its texture asset is not installed";
        lamps.SetCoronaTexture(id, KUID(600, 956, 0));
        EXPECT_FALSE(lamps.View(id, 0, 0, view));
    }
    EXPECT_EQ(lamps.CountCoronas(), 4u);
    delete point;
    EXPECT_EQ(lamps.CountCoronas(), 0u) << "gone with their point";
}
