/*
 * Checks the preview camera, the 3D view built on it, the thumbnail capture and the module that
 * joins them, with fakes for world, services and host. The fixture installs services that give
 * spec facts by content id, and the camera picks its framing from those facts. A view makes its
 * world through the same services, and what happens to that world is written to a PreviewRecord
 * that outlives it. Time moves just by the seconds passed to Update and by the record's clock, so
 * waits and limits are stepped by hand. The module tests add a fake world that hands over pictures
 * at once.
 */
#include "preview/ObjectPreviewCameraInterface.h"
#include "preview/PreviewThumbnailCapture.h"

#include "dialog/LayoutElements.h"
#include "image/ZelBitmap.h"
#include "sync/CXEvent.h"
#include "tests/ElementTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

namespace {

// Owned by the fixture and shared by reference, so it can be read however often a view makes or
// drops its world.
struct PreviewRecord
{
    std::vector<KUID> posts;
    // Whether the world stood vehicles on the alternative track at each post.
    std::vector<bool> postedAlternative;
    bool alternative = false;
    // The counters passed with each load, in the order of the posts. They belong to the poster; a
    // test lowers one to play a world that has finished loading, so the view must still be alive
    // then.
    std::vector<std::atomic<int32_t>*> counters;
    int worldsMade = 0;
    int resizes = 0;
    double clock = 0.0;
    double lastPosition[3] = {0, 0, 0};
};

class RecordingPreviewWorld : public PreviewWorld
{
public:
    explicit RecordingPreviewWorld(PreviewRecord& record, int32_t width) : m_record(record), m_width(width) {}
    // The load stays pending, since the counter is stored and not lowered here. Noting the track
    // choice at the same moment shows whether it was made before or after the post.
    void PostLoadObjectPreview(const KUID& asset, std::atomic<int32_t>* pending) override
    {
        m_record.posts.push_back(asset);
        m_record.postedAlternative.push_back(m_record.alternative);
        m_record.counters.push_back(pending);
    }
    void SetAlternativeTrack(bool on) override { m_record.alternative = on; }
    double GetClock() override { return m_record.clock; }
    int32_t GetCaptureWidth() override { return m_width; }
    void Resize(int32_t width, int32_t) override
    {
        // Kept so that GetCaptureWidth reports the new width after a resize.
        m_width = width;
        ++m_record.resizes;
    }
    bool DrawCapture(DisplayInterface&, const float*, const float*, const float*, const float*) override { return true; }
    void SetCameraTransform(const double position[3], const float*) override
    {
        for (int i = 0; i < 3; ++i)
            m_record.lastPosition[i] = position[i];
    }

private:
    PreviewRecord& m_record;
    int32_t m_width;
};

class FakePreviewServices : public PreviewServices
{
public:
    explicit FakePreviewServices(PreviewRecord& record) : m_record(record) {}
    Lookup GetSpecFacts(const KUID& kuid, PreviewSpecFacts& facts) override
    {
        // Asked before the map, so an asset stays pending even when its facts are already there.
        // Below that the lookup goes by content id alone, and the facts are written only when the
        // answer is Ready.
        if (kuid == pendingKUID)
            return Lookup::Pending;
        auto it = specs.find(kuid.contentId);
        if (it == specs.end())
            return Lookup::None;
        facts = it->second;
        return Lookup::Ready;
    }
    std::unique_ptr<PreviewWorld> CreateWorld(int32_t width, int32_t) override
    {
        ++m_record.worldsMade;
        return std::make_unique<RecordingPreviewWorld>(m_record, width);
    }

    void DrawSpinner(DisplayInterface&, float half) override
    {
        ++spinners;
        spinnerHalf = half;
    }

    std::map<int32_t, PreviewSpecFacts> specs;
    KUID pendingKUID{9, 9, 9};
    int spinners = 0;
    float spinnerHalf = 0;

private:
    PreviewRecord& m_record;
};

// Holds the pointer state that the camera both reads and writes. A test can set `down` itself to
// start a drag without a press.
class RecordingHost : public PreviewCameraHost
{
public:
    bool IsPointerDown() const override { return down; }
    void SetPointerDown(bool on) override { down = on; }
    void SetCameraTransform(const double position[3], const float orientation[4]) override
    {
        for (int i = 0; i < 3; ++i)
            lastPosition[i] = position[i];
        for (int i = 0; i < 4; ++i)
            lastOrientation[i] = orientation[i];
        ++transforms;
    }
    bool down = false;
    double lastPosition[3] = {0, 0, 0};
    float lastOrientation[4] = {0, 0, 0, 0};
    int transforms = 0;
};

// Sets just the far corner of the box, so the arguments act as the mesh's size along x, y and z.
PreviewSpecFacts Mesh(float sx, float sy, float sz)
{
    PreviewSpecFacts f;
    f.mesh = true;
    f.boxMax[0] = sx;
    f.boxMax[1] = sy;
    f.boxMax[2] = sz;
    return f;
}

class PreviewFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The keys are content ids: 1 a small mesh, 2 a very long one, 3 a spline, 4 a bridge, 5 a
        // ground texture and 6 a vehicle.
        services.specs[1] = Mesh(4, 2, 3);
        services.specs[2] = Mesh(3000, 2, 2);
        PreviewSpecFacts spline;
        spline.spline = true;
        services.specs[3] = spline;
        // A bridge is a spline with one more flag, so its framing has to be chosen before that of
        // a plain spline.
        PreviewSpecFacts bridge = spline;
        bridge.bridge = true;
        bridge.bridgeHeight = 12;
        services.specs[4] = bridge;
        PreviewSpecFacts ground;
        ground.groundTexture = true;
        services.specs[5] = ground;
        PreviewSpecFacts vehicle = Mesh(2, 18, 4);
        vehicle.vehicle = true;
        vehicle.frontLimit = 9;
        vehicle.backLimit = 7;
        services.specs[6] = vehicle;
        PreviewServices::Install(&services);
    }
    void TearDown() override { PreviewServices::Install(nullptr); }
    static UIKeyEvent Key(int32_t code, bool down)
    {
        UIKeyEvent k;
        k.keyCode = code;
        k.down = down;
        return k;
    }

    // Declared before the services, which keep a reference to it; members are destroyed in reverse
    // order, so the record goes last.
    PreviewRecord record;
    FakePreviewServices services{record};
    RecordingHost host;
};

TEST_F(PreviewFixture, SpecsAreFramedByTheirKind)
{
    ObjectPreviewCameraInterface camera(&host);
    camera.SetPreviewAsset(KUID(1, 1, 0)); // a 4 x 2 x 3 mesh
    EXPECT_FLOAT_EQ(camera.distance, 5.0f);
    // The target is the middle of the box, placed at the tile's centre 360: 360 + 4 / 2 = 362, 360
    // + 2 / 2 = 361, and 3 / 2 = 1.5 in height.
    EXPECT_FLOAT_EQ(camera.target.x, 362.0f);
    EXPECT_FLOAT_EQ(camera.target.y, 361.0f);
    EXPECT_FLOAT_EQ(camera.target.z, 1.5f);
    // 75 degrees in radians, with pitch 0 looking straight down.
    EXPECT_FLOAT_EQ(camera.pitch, 1.308997f);
    EXPECT_TRUE(camera.freePitch);
    EXPECT_FALSE(camera.IsReframePending());
    camera.SetPreviewAsset(KUID(1, 2, 0)); // 3000 long
    // The distance is capped at 1000, however long the mesh.
    EXPECT_FLOAT_EQ(camera.distance, 1000.0f);
    camera.SetPreviewAsset(KUID(1, 3, 0)); // a spline
    // 150 degrees.
    EXPECT_FLOAT_EQ(camera.yaw, 2.617994f);
    EXPECT_FLOAT_EQ(camera.distance, 10.0f);
    EXPECT_FALSE(camera.freePitch);
    camera.SetPreviewAsset(KUID(1, 4, 0)); // a bridge
    EXPECT_FLOAT_EQ(camera.distance, 100.0f);
    // The camera aims at the bridge's height, not at the ground.
    EXPECT_FLOAT_EQ(camera.target.z, 12.0f);
    camera.SetPreviewAsset(KUID(1, 5, 0)); // a ground texture
    // 60 degrees. Ground textures and splines have no free pitch, so their pitch is clamped
    // instead of wrapping.
    EXPECT_FLOAT_EQ(camera.pitch, 1.0471976f);
    EXPECT_FALSE(camera.freePitch);
    camera.SetPreviewAsset(KUID::Null());
    EXPECT_FLOAT_EQ(camera.distance, 20.0f);
    EXPECT_FLOAT_EQ(camera.yaw, 0.6108653f);
    EXPECT_FLOAT_EQ(camera.target.x, 360.0f);

    // A spec still loading is framed by the first update after it comes in.
    camera.SetPreviewAsset(services.pendingKUID);
    EXPECT_TRUE(camera.IsReframePending());
    camera.Update(0.0f);
    // An update asks for the facts again; as long as they are pending, the request to reframe
    // stays.
    EXPECT_TRUE(camera.IsReframePending());
    services.specs[9] = Mesh(4, 2, 3);
    // Both steps are needed: the facts must be in the map, and the asset must no longer be the
    // pending one.
    services.pendingKUID = KUID(0, 0, 0);
    camera.Update(0.0f);
    EXPECT_FALSE(camera.IsReframePending());
    EXPECT_FLOAT_EQ(camera.distance, 5.0f);
}

TEST_F(PreviewFixture, ShiftAndCtrlScaleKeyboardZoomAndMovement)
{
    struct Case
    {
        int32_t modifier;
        float distanceAfter;
        float yAfter;
    };
    // In 0.1 s the plain keys change distance and position by 2. Shift (0x10) makes that a tenth,
    // 20 - 0.2 = 19.8, and Ctrl (0x11) ten times as much, 20 - 20 = 0 and 360 + 20 = 380.
    const Case cases[] = {{0, 18.0f, 362.0f}, {0x10, 19.8f, 360.2f}, {0x11, 0.0f, 380.0f}};
    for (const Case& c : cases) {
        // A new camera for each case, so that no key is still held from the one before.
        ObjectPreviewCameraInterface camera(&host);
        camera.SetPreviewAsset(KUID::Null()); // distance 20
        // Auto rotation would change the yaw during the update, and W moves along the heading; at
        // yaw 0 that is straight along y.
        camera.autoRotate = false;
        camera.yaw = 0.0f;
        if (c.modifier) {
            EXPECT_TRUE(camera.OnKey(Key(c.modifier, true)));
        }
        EXPECT_TRUE(camera.OnKey(Key(0x21, true))); // Page Up
        EXPECT_TRUE(camera.OnKey(Key('W', true)));
        camera.Update(0.1f);
        EXPECT_NEAR(camera.distance, c.distanceAfter, 1e-4) << c.modifier;
        EXPECT_NEAR(camera.target.y, c.yAfter, 1e-4) << c.modifier;
    }
    ObjectPreviewCameraInterface camera(&host);
    camera.OnKey(Key(0x25, true));
    EXPECT_EQ(camera.GetKeysHeld(), ObjectPreviewCameraInterface::kKeyLeft);
    // The releases may go elsewhere once the focus is lost, so the held keys are dropped;
    // otherwise the camera would keep turning.
    camera.OnFocusLost();
    EXPECT_EQ(camera.GetKeysHeld(), 0u);
}

TEST_F(PreviewFixture, PitchIsClampedForGroundTexturesAndWrapsForMeshes)
{
    ObjectPreviewCameraInterface camera(&host);
    camera.SetPreviewAsset(KUID(1, 5, 0));
    camera.OnKey(Key(0x28, true)); // Down: pitch grows
    // Two seconds in steps of 0.1 are enough to reach the limit, where the pitch stays.
    for (int i = 0; i < 20; ++i)
        camera.Update(0.1f);
    EXPECT_FLOAT_EQ(camera.pitch, ObjectPreviewCameraInterface::kMaxFixedPitch);
    // Down has not been released, so the same held key goes on turning the pitch, now for a mesh
    // with free pitch.
    camera.SetPreviewAsset(KUID(1, 1, 0));
    for (int i = 0; i < 40; ++i)
        camera.Update(0.1f);
    EXPECT_GE(camera.pitch, 0.0f);
    EXPECT_LT(camera.pitch, ObjectPreviewCameraInterface::kTwoPi);
    // Tells wrapping from clamping, since a clamped pitch would also lie in the range above.
    EXPECT_NE(camera.pitch, ObjectPreviewCameraInterface::kMaxFixedPitch);
}

TEST_F(PreviewFixture, TheCameraLooksDownFromAboveAtPitchZero)
{
    ObjectPreviewCameraInterface camera(&host);
    camera.autoRotate = false;
    camera.target.tileX = 1;
    camera.pitch = 0.0f;
    camera.distance = 10.0f;
    camera.Update(0.0f);
    // One update sends one transform to the host.
    ASSERT_EQ(host.transforms, 1);
    // A tile is 720 units wide, so tile 1 adds 720 to the offset 360.
    EXPECT_NEAR(host.lastPosition[0], 360.0 + 720.0, 1e-3);
    EXPECT_NEAR(host.lastPosition[1], 360.0, 1e-3);
    // At pitch 0 the whole distance goes into height, and x and y stay at the target.
    EXPECT_NEAR(host.lastPosition[2], 10.0, 1e-3);
    // Level and turned: the camera stands off along the heading.
    camera.pitch = 1.5707964f;
    camera.Update(0.0f);
    EXPECT_NEAR(host.lastPosition[2], 0.0, 1e-3);
    // The yaw was left as it came, so just the length of the horizontal offset is checked: it has
    // to be the full distance of 10 from the target at 1080, 360.
    EXPECT_NEAR(std::hypot(host.lastPosition[0] - 1080.0, host.lastPosition[1] - 360.0), 10.0, 1e-3);
}

TEST_F(PreviewFixture, AShortClickFlipsAutoRotationAndADragStopsIt)
{
    ObjectPreviewCameraInterface camera(&host);
    camera.right = camera.bottom = 100;
    camera.left = camera.top = 0;
    ASSERT_TRUE(camera.autoRotate);
    camera.OnMouseButton(0, UIPoint{50, 50}, UIMouse::kLeftDown);
    EXPECT_TRUE(host.down);
    // The time between press and release comes from Update, not from a real clock. 0.1 s still
    // makes a click, while 0.3 s below does not.
    camera.Update(0.1f);
    camera.OnMouseButton(0, UIPoint{50, 50}, UIMouse::kLeftWasDown);
    EXPECT_FALSE(camera.autoRotate);
    EXPECT_FALSE(host.down);
    // Too long a click changes nothing.
    camera.OnMouseButton(0, UIPoint{50, 50}, UIMouse::kLeftDown);
    camera.Update(0.3f);
    camera.OnMouseButton(0, UIPoint{50, 50}, UIMouse::kLeftWasDown);
    EXPECT_FALSE(camera.autoRotate);
    // A short one flips it back.
    camera.OnMouseButton(0, UIPoint{50, 50}, UIMouse::kLeftDown);
    // The pointer may slip by a unit between press and release and the pair still counts as a
    // click.
    camera.OnMouseButton(0, UIPoint{51, 50}, UIMouse::kLeftWasDown);
    EXPECT_TRUE(camera.autoRotate);
    // A drag turns the camera and stops it.
    host.down = true;
    camera.Update(0.1f);
    // Read after the update, because auto rotation is on again and has turned the camera during
    // it.
    const float yawBefore = camera.yaw;
    camera.OnDrag(0, UIPoint{10, 0}, UIMouse::kLeftDown);
    EXPECT_FALSE(camera.autoRotate);
    // 10 units to the right take 10 * 0.1 * 0.2 = 0.2 radians off the yaw.
    EXPECT_NEAR(camera.yaw, yawBefore - 10.0f * 0.1f * 0.2f, 1e-5);
    // R flips it on a press only.
    camera.OnKey(Key('R', true));
    camera.OnKey(Key('R', false));
    // The drag left rotation off, so the press turns it on; a release that flipped it as well
    // would turn it off again.
    EXPECT_TRUE(camera.autoRotate);
    // Stopping it this way is lasting: R no longer turns it back on, unlike after a drag.
    camera.StopAutoRotate();
    camera.OnKey(Key('R', true));
    EXPECT_FALSE(camera.autoRotate);
}

TEST_F(PreviewFixture, VehicleSideViewFollowsTheLimits)
{
    ObjectPreviewCameraInterface camera(&host);
    camera.SetPreviewAsset(KUID(1, 6, 0));
    camera.FrameVehicleSide();
    // 270 degrees of yaw and 90 of pitch: a level view from the side.
    EXPECT_FLOAT_EQ(camera.yaw, 4.712389f);
    EXPECT_FLOAT_EQ(camera.pitch, 1.5707964f);
    EXPECT_FLOAT_EQ(camera.distance, 14.0f);
    EXPECT_FLOAT_EQ(camera.target.y, 362.0f);
    EXPECT_FLOAT_EQ(camera.target.z, 0.5f);
    // Rotation is turned off as well, or the next update would move the camera away from the side
    // view.
    EXPECT_FALSE(camera.autoRotate);
}

TEST_F(PreviewFixture, TheSameAssetTwicePostsOneLoad)
{
    IView3D view(&host);
    view.right = 200;
    view.bottom = 150;
    view.SetAsset(KUID(1, 1, 0));
    // The same asset again is recognised by the view, which neither posts a load nor raises the
    // pending count.
    view.SetAsset(KUID(1, 1, 0));
    ASSERT_EQ(record.worldsMade, 1);
    // The world's own empty preview, then the asset.
    EXPECT_EQ(record.posts, (std::vector<KUID>{KUID::Null(), KUID(1, 1, 0)}));
    EXPECT_EQ(view.GetPendingLoads(), 1);
    // The last counter belongs to the asset's load; lowering it is how a world reports that the
    // load is over.
    record.counters.back()->fetch_sub(1); // the world is done
    EXPECT_EQ(view.GetPendingLoads(), 0);
    EXPECT_FLOAT_EQ(view.dragFactor, 3.0f);
}

// A page's view shows vehicles on the default preview track; a view asked
// for the alternative one gives its world the choice as the world is made,
// so its first load already has it, or at once when the world exists.
TEST_F(PreviewFixture, AViewAskedForTheAlternativeTrackGivesItsWorldTheChoiceBeforeAnyLoad)
{
    const struct
    {
        const char* what;
        bool ask, beforeTheWorld;
        std::vector<bool> posted; // the empty preview, the asset, a later asset
    } cases[] = {
        {"a page's view", false, false, {false, false, false}},
        {"asked before the world is made", true, true, {true, true, true}},
        {"asked once the world shows an asset", true, false, {false, false, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The record is shared by the cases, so it is emptied for each. The view of the case
        // before is already destroyed here.
        record = PreviewRecord();
        IView3D view(&host);
        view.left = view.top = 0;
        view.right = 200;
        view.bottom = 150;
        if (c.ask && c.beforeTheWorld)
            view.SetAlternativeTrack(true);
        view.SetAsset(KUID(1, 1, 0));
        if (c.ask && !c.beforeTheWorld)
            view.SetAlternativeTrack(true);
        view.SetAsset(KUID(1, 5, 0));
        EXPECT_EQ(record.worldsMade, 1);
        EXPECT_EQ(record.posts, (std::vector<KUID>{KUID::Null(), KUID(1, 1, 0), KUID(1, 5, 0)}));
        EXPECT_EQ(record.postedAlternative, c.posted);
    }
}

TEST_F(PreviewFixture, AnAssetSetBeforeTheViewHasASizeLoadsOnceItHasOne)
{
    IView3D view(&host);
    // Without an area no world can be made, so the view just remembers the asset.
    view.left = view.top = view.right = view.bottom = 0;
    view.SetAsset(KUID(1, 1, 0));
    EXPECT_FALSE(view.HasWorld());
    EXPECT_TRUE(record.posts.empty());
    EXPECT_EQ(view.GetPendingLoads(), 0); // no spinner for a load never posted
    uitest::RecordingDrawTarget target;
    auto display = std::make_unique<DisplayInterface>();
    display->Begin(0, 0, 800, 600, &target);
    view.Draw(*display); // still no size: nothing happens
    EXPECT_FALSE(view.HasWorld());
    EXPECT_EQ(services.spinners, 0);
    view.right = 200;
    view.bottom = 150;
    // Getting a size makes the world, posts its empty preview and then the remembered asset.
    view.OnResized();
    ASSERT_TRUE(view.HasWorld());
    EXPECT_EQ(record.posts, (std::vector<KUID>{KUID::Null(), KUID(1, 1, 0)}));
    EXPECT_EQ(view.GetPendingLoads(), 1);
    record.clock = 0.5;
    view.Draw(*display);
    // Drawing while the load runs does not post it again.
    EXPECT_EQ(record.posts.size(), 2u);
    EXPECT_EQ(services.spinners, 1); // the load runs: the spinner turns
    EXPECT_FLOAT_EQ(services.spinnerHalf, 24.0f);
    record.counters.back()->fetch_sub(1);
    view.Draw(*display);
    // Once the counter is back at 0 the spinner is no longer drawn.
    EXPECT_EQ(services.spinners, 1);
    view.right = 300;
    view.OnResized();
    // A world that exists is resized and not replaced.
    EXPECT_EQ(record.resizes, 1);
    display->End();

    KUID bound(1, 5, 0);
    // The view keeps the address and reads the variable as it draws, so the new asset loads
    // without a call to SetAsset.
    view.BindKUIDVariable(&bound);
    display->Begin(0, 0, 800, 600, &target);
    view.Draw(*display);
    display->End();
    EXPECT_EQ(view.GetCurrentAsset(), bound);
    EXPECT_EQ(record.posts.back(), bound);
}

TEST(PreviewLayout, TheOboxKeywordMakesAView)
{
    RegisterPreviewLayoutElements();
    LayoutElementMaker maker = FindLayoutElement("obox");
    ASSERT_NE(maker, nullptr);
    // The maker returns a bare pointer that the caller owns, hence the unique_ptr.
    std::unique_ptr<IElement> made(maker(LayoutElementRequest{}));
    EXPECT_NE(dynamic_cast<IView3D*>(made.get()), nullptr);
    // The keyword table is shared by the whole process, so the entry is set back to null for later
    // tests.
    RegisterLayoutElement("obox", nullptr);
}

// ---- thumbnail capture ---------------------------------------------------------------

std::unique_ptr<Zel::Bitmap> Picture(bool content)
{
    auto picture = std::make_unique<Zel::Bitmap>(Zel::Size{4, 3}, Zel::Bitmap::ARGB32);
    // Rows are cleared by hand, since a blank picture must hold nothing but zeros: 4 pixels of 4
    // bytes make 16 bytes a row.
    for (int32_t y = 0; y < 3; ++y)
        std::memset(picture->Row(y), 0, 16);
    // Sets the very last byte of the picture, so a search for content has to go through all of it.
    if (content)
        picture->Row(2)[15] = 7;
    return picture;
}

TEST(PreviewThumbnailCapture, ABlankPictureIsRetriedFiveTimesThenSignalled)
{
    CXEvent event;
    ASSERT_TRUE(event.Create());
    Zel::Bitmap image;
    PreviewThumbnailCapture capture;
    // The capture keeps both pointers; event and image must live until the request has ended.
    capture.Prepare(&event, &image);
    int requests = 0;
    auto blank = Picture(false);
    // Calls back inside Update, so the outcome of an attempt is known as soon as Update returns.
    const auto deliverBlank = [&](PreviewThumbnailCapture::PictureCallback done) {
        ++requests;
        done(blank.get());
    };
    capture.Update(0.1f, true, deliverBlank);
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(capture.GetRetries(), 1);
    // The next attempt waits a second.
    EXPECT_NEAR(capture.Update(0.5f, true, deliverBlank), 0.5f, 1e-5);
    // Update returned the time still to wait, 1.0 - 0.5 = 0.5 s, and asked for no picture.
    EXPECT_EQ(requests, 1);
    // Five retries a second apart need about 5 s. The limit of 20 half seconds covers that and
    // ends the loop if the request never does.
    for (int i = 0; i < 20 && capture.IsRequested(); ++i)
        capture.Update(0.5f, true, deliverBlank);
    // One first attempt and five retries.
    EXPECT_EQ(requests, 6);
    EXPECT_FALSE(capture.IsRequested());
    // The event is set on failure too, so that whoever waits for it is released; the empty image
    // tells that there is no picture.
    EXPECT_TRUE(event.IsSet());
    EXPECT_EQ(image.Width(), 0); // nothing copied
}

TEST(PreviewThumbnailCapture, APictureWithContentIsCopiedOnceTheWorldIsReady)
{
    CXEvent event;
    ASSERT_TRUE(event.Create());
    Zel::Bitmap image;
    PreviewThumbnailCapture capture;
    capture.Prepare(&event, &image);
    auto picture = Picture(true);
    int requests = 0;
    const auto deliver = [&](PreviewThumbnailCapture::PictureCallback done) {
        ++requests;
        done(picture.get());
    };
    capture.Update(0.1f, false, deliver); // textures still loading
    capture.Update(0.1f, false, deliver);
    EXPECT_EQ(requests, 0);
    EXPECT_FALSE(event.IsSet());
    // Time spent waiting for the world costs no retry, and the first update with a ready world
    // asks at once.
    capture.Update(0.1f, true, deliver);
    EXPECT_EQ(requests, 1);
    EXPECT_TRUE(event.IsSet());
    ASSERT_EQ(image.Width(), 4);
    // The one byte that was set has arrived, so the content was copied and not just the size.
    EXPECT_EQ(image.Row(2)[15], 7);
}

TEST(PreviewThumbnailCapture, AWorldThatNeverGetsReadyEndsTheRequestEmpty)
{
    CXEvent event;
    ASSERT_TRUE(event.Create());
    Zel::Bitmap image;
    PreviewThumbnailCapture capture;
    capture.Prepare(&event, &image);
    int requests = 0;
    // 59 seconds in all, one short of the limit of 60.
    for (int i = 0; i < 59; ++i)
        capture.Update(1.0f, false, [&](PreviewThumbnailCapture::PictureCallback) { ++requests; });
    EXPECT_FALSE(event.IsSet());
    // The sixtieth second ends the request. The world is still not ready, so no picture is asked
    // for and the callback can be null.
    capture.Update(1.0f, false, nullptr);
    EXPECT_TRUE(event.IsSet());
    EXPECT_FALSE(capture.IsRequested());
    EXPECT_EQ(requests, 0);
    // A picture arriving late is ignored.
    auto picture = Picture(true);
    // Once the event is set, the image belongs to the one who waited, so a late picture must not
    // be written into it.
    capture.OnPicture(picture.get());
    EXPECT_EQ(image.Width(), 0);
}

} // namespace

// ---- the object preview module ---------------------------------------------------------

#include "PostedJobSupport.h"
#include "element/UIWindowSystem.h"
#include "persistence/W2WorldStateLoadSave.h"
#include "preview/ObjectPreviewInterface.h"
#include "state/W2WorldState.h"
#include "window/VWindow.h"

namespace {

// Keeps counts and last values in public fields for the tests. Of the lighting just one component
// of each colour is kept, enough to tell the settings apart.
class FakePreviewModuleWorld : public ObjectPreviewWorld
{
public:
    KUID GetPreviewAsset() override { return asset; }
    void ClearPreviewObject() override { ++clears; }
    void PostClose() override { ++closes; }
    void SetFocus(const double position[3], const float*) override
    {
        for (int i = 0; i < 3; ++i)
            focus[i] = position[i];
    }
    bool IsBusy() override { return busy; }
    void SetPreviewLighting(const float first[3], const float second[4]) override
    {
        light = first[0];
        lightAlpha = second[3];
    }
    void CaptureThumbnail(PreviewThumbnailCapture::PictureCallback done) override
    {
        ++captures;
        // Hands the picture over within the call. The test owns it and sets `picture` before an
        // update that can ask for it.
        done(picture);
    }
    void SetCameraTransform(const double position[3], const float*) override { cameraZ = position[2]; }
    void SetAlternativeTrack(bool on) override { alternative = on; }

    KUID asset;
    bool alternative = false;
    int clears = 0, closes = 0, captures = 0;
    double focus[3] = {0, 0, 0};
    double cameraZ = -1;
    bool busy = false;
    float light = 0, lightAlpha = 0;
    const Zel::Bitmap* picture = nullptr;
};

class PreviewModuleFixture : public PreviewFixture
{
protected:
    void SetUp() override
    {
        // The base services come first and are removed last, so they are there for as long as the
        // window services are.
        PreviewFixture::SetUp();
        W2WindowSystemServices::Install(&windows);
    }
    void TearDown() override
    {
        W2WindowSystemServices::Install(nullptr);
        PreviewFixture::TearDown();
    }
    UIWindowSystem::Services windows;
    FakePreviewModuleWorld world;
};

TEST_F(PreviewModuleFixture, AWorldWithoutAPreviewObjectGetsTheDefaultFraming)
{
    {
        // The inner block ends the module's life before the count of clears is read below.
        ObjectPreviewInterface module(nullptr, world);
        EXPECT_TRUE(world.alternative) << "the module's preview stands vehicles on the alternative track";
        ASSERT_NE(module.GetWindow(), nullptr);
        EXPECT_EQ(module.GetCamera()->GetParent(), module.GetWindow());
        // With a null asset the module uses the default framing, as the camera does on its own.
        EXPECT_FLOAT_EQ(module.GetCamera()->distance, 20.0f);
        EXPECT_FALSE(module.GetWindow()->IsResizable());
        // A step of 0 s lets no rotation happen, so ComputeCamera gives the same position that was
        // just sent to the world.
        module.Update(0.0f);
        // The focus follows the camera.
        double position[3];
        float orientation[4];
        module.GetCamera()->ComputeCamera(position, orientation);
        EXPECT_DOUBLE_EQ(world.focus[2], position[2]);
        EXPECT_DOUBLE_EQ(world.cameraZ, position[2]);
    }
    EXPECT_EQ(world.clears, 1);
}

// Made in a world, the module flags the world's preview as in use: its
// vehicles stand on the alternative preview track.
TEST_F(PreviewModuleFixture, TheModuleFlagsItsWorldsPreviewForTheAlternativeTrack)
{
    W2WorldState shown(nullptr, nullptr, nullptr, CXString("ObjectPreview"));
    // The start values are the opposite of what is expected, so a job that returns early fails the
    // checks below.
    bool before = true, made = false, flagged = false;
    ASSERT_TRUE(vosktest::RunPostedJob(shown, [&] {
        W2WorldStateLoadSave* loadSave = shown.GetLoadSave();
        if (!loadSave)
            return;
        // Passing false looks without creating, so the state found later was made by the module.
        before = loadSave->GetPreviewState(false) != nullptr;
        ObjectPreviewInterface module(&shown, world);
        // Read while the module is alive, as its destruction clears up the preview.
        const W2PreviewState* state = loadSave->GetPreviewState(false);
        made = state != nullptr;
        flagged = state && state->alternativeTrack;
    }));
    EXPECT_FALSE(before);
    EXPECT_TRUE(made);
    EXPECT_TRUE(flagged);
    EXPECT_TRUE(world.alternative);
}

TEST_F(PreviewModuleFixture, EscClosesAndSpaceOrHomeFrameTheAssetAgain)
{
    world.asset = KUID(1, 1, 0); // the 4 x 2 x 3 mesh
    ObjectPreviewInterface module(nullptr, world);
    EXPECT_FLOAT_EQ(module.GetCamera()->distance, 5.0f);
    module.GetCamera()->distance = 50.0f;
    EXPECT_TRUE(module.GetWindow()->OnKey(Key(0x20, true)));
    // The press is taken but does not reframe yet.
    EXPECT_FLOAT_EQ(module.GetCamera()->distance, 50.0f); // on release only
    EXPECT_TRUE(module.GetWindow()->OnKey(Key(0x20, false)));
    EXPECT_FLOAT_EQ(module.GetCamera()->distance, 5.0f);
    module.GetCamera()->distance = 50.0f;
    // 0x24 is Home. The release alone is enough, without a press before it.
    EXPECT_TRUE(module.GetWindow()->OnKey(Key(0x24, false)));
    EXPECT_FLOAT_EQ(module.GetCamera()->distance, 5.0f);
    // 27 is Esc, which acts on the press, unlike Space and Home.
    EXPECT_TRUE(module.GetWindow()->OnKey(Key(27, true)));
    EXPECT_EQ(world.closes, 1);
}

TEST_F(PreviewModuleFixture, ACaptureWaitsForLoadsAndRetriesBlankPictures)
{
    world.asset = KUID(1, 6, 0); // a vehicle
    ObjectPreviewInterface module(nullptr, world);
    CXEvent event;
    ASSERT_TRUE(event.Create());
    Zel::Bitmap image;
    module.PrepareCapture(&event, &image, true);
    EXPECT_FLOAT_EQ(world.light, 2.0f);
    EXPECT_FLOAT_EQ(world.lightAlpha, 1.0f);
    // 270 degrees: the capture of a vehicle is framed from the side.
    EXPECT_FLOAT_EQ(module.GetCamera()->yaw, 4.712389f);
    world.busy = true; // textures still loading
    module.Update(0.1f);
    module.Update(0.1f);
    // Nothing is asked of the world while it is busy.
    EXPECT_EQ(world.captures, 0);
    world.busy = false;
    auto blank = Picture(false);
    world.picture = blank.get();
    module.Update(0.1f);
    EXPECT_EQ(world.captures, 1);
    EXPECT_FALSE(event.IsSet());
    // After the blank picture a quarter of the one-second wait has passed, so the time returned is
    // above 0.
    EXPECT_GT(module.Update(0.25f), 0.0f); // a second to wait
    auto content = Picture(true);
    world.picture = content.get();
    // 10 steps of 0.25 s are more than the wait still left, so the second attempt falls inside the
    // loop.
    for (int i = 0; i < 10 && !event.IsSet(); ++i)
        module.Update(0.25f);
    EXPECT_TRUE(event.IsSet());
    EXPECT_EQ(world.captures, 2);
    EXPECT_EQ(image.Width(), 4);

    CXEvent second;
    ASSERT_TRUE(second.Create());
    // A finished request can be followed by another on the same module; false brings the light
    // down to 1.
    module.PrepareCapture(&second, &image, false);
    EXPECT_FLOAT_EQ(world.light, 1.0f);
    // Locked, so that R cannot set the camera turning while the picture is taken.
    EXPECT_TRUE(module.GetCamera()->autoRotateLocked);
}

} // namespace
