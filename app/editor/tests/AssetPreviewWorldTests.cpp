// A 3-D view's preview world over the sample content: the hut's mesh drawn
// through a render server of the world's own, framed at the centre of the
// picture over the sky with its faces lit by their share of the sun, the
// view's camera taking over, a cleared preview, a resized capture, and the
// spec facts a preview frames by.

#include "AssetPreviewWorld.h"

#include "AssetObjectPreviewWorld.h"
#include "BridgeOfHutsFixture.h"
#include "preview/ObjectPreviewCameraInterface.h"
#include "draw/DisplayInterface.h"
#include "draw/DrawTarget2DImage.h"
#include "image/ZelBitmap.h"
#include "sync/CXEvent.h"
#include "overlays/JunctionOverlayManager.h"
#include "Objects.h"
#include "items/WorldList.h"
#include "objects/MapKindBase.h"
#include "state/W2WorldState.h"

#include "EditorTestDatabase.h"
#include "PictureServer.h"
#include "TestSupport.h"
#include "ThreeAssetFixture.h"
#include "assetapi/KOBAssetEdits.h"
#include "manager/KOBSpecLookup.h"
#include "events/ZelEventThreadManager.h"
#include "resource/MeshResource.h"
#include "interface/RenderInterfaceValues.h"
#include "manager/RenderServerManager.h"
#include "manager/ServerBinding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace assetpreviewworldtests
{

using editortest::kHut;

struct Colour
{
    int r, g, b;
};
// The hut's texture colour.
constexpr Colour kHutColour{165, 95, 70};
constexpr Colour kSky{AssetPreviewRenderer::kSky[0], AssetPreviewRenderer::kSky[1], AssetPreviewRenderer::kSky[2]};
// The lit share of a roof (facing up: all the light) and of the west wall
// (turned from the sun: the ambient light alone).
constexpr float kFull = 1.0f, kAmbient = 0.45f;

bool Near(const uint8_t* p, Colour c, float light = 1.0f)
{
    return std::abs(p[0] - int(std::lround(c.r * light))) <= 3 && std::abs(p[1] - int(std::lround(c.g * light))) <= 3 &&
           std::abs(p[2] - int(std::lround(c.b * light))) <= 3;
}

size_t Count(const PreviewPicture& p, Colour c, float light = 1.0f)
{
    size_t n = 0;
    for (size_t at = 0; at + 2 < p.rgb.size(); at += 3)
        n += Near(&p.rgb[at], c, light);
    return n;
}

const uint8_t* At(const PreviewPicture& p, int32_t x, int32_t y)
{
    return &p.rgb[(size_t(y) * size_t(p.width) + size_t(x)) * 3];
}

class AssetPreviewWorldTest : public ::testing::Test
{
public:
    static constexpr int32_t kWidth = 160, kHeight = 120;

protected:
    void SetUp() override
    {
        ASSERT_TRUE(editortest::SampleInstalled());
        std::string error;
        world = AssetPreviewWorld::Create(kWidth, kHeight, VOSK_SOURCE_DIR "/data", error);
        ASSERT_NE(world, nullptr) << error;
    }
    void Show(const KUID& asset)
    {
        std::atomic<int32_t> pending{1};
        world->PostLoadObjectPreview(asset, &pending);
        ASSERT_TRUE(world->Flush());
        EXPECT_EQ(pending.load(), 0) << "the load lowers the view's counter";
    }
    std::unique_ptr<AssetPreviewWorld> world;
};

TEST_F(AssetPreviewWorldTest, AnAssetsMeshIsFramedAtTheCentreOverTheSkyWithItsFacesLitByTheSun)
{
    const PreviewPicture empty = world->GetCapture();
    ASSERT_EQ(empty.width, kWidth);
    EXPECT_EQ(Count(empty, kSky), size_t(kWidth * kHeight)) << "nothing to show yet: the sky";

    Show(kHut);
    EXPECT_EQ(world->GetShownAsset(), kHut);
    EXPECT_EQ(world->GetLastError(), "");
    const PreviewPicture p = world->GetCapture();
    ASSERT_EQ(p.width, kWidth);
    ASSERT_EQ(p.height, kHeight);
    ASSERT_EQ(p.rgb.size(), size_t(kWidth * kHeight * 3));
    for (auto [x, y] : {std::pair{0, 0}, {kWidth - 1, 0}, {0, kHeight - 1}, {kWidth - 1, kHeight - 1}})
        EXPECT_TRUE(Near(At(p, x, y), kSky)) << x << "," << y;
    EXPECT_FALSE(Near(At(p, kWidth / 2, kHeight / 2), kSky)) << "the hut stands at the centre";
    const size_t roof = Count(p, kHutColour, kFull), west = Count(p, kHutColour, kAmbient);
    EXPECT_GT(roof, size_t(kWidth * kHeight / 50)) << "the roof in full light";
    EXPECT_GT(west, size_t(kWidth * kHeight / 50)) << "the west wall in the ambient light";
    EXPECT_LT(Count(p, kSky), size_t(kWidth * kHeight * 9 / 10)) << "the hut fills the frame";
}

// A preview world made while the program's render server runs draws on
// that server from its own thread and starts none beside it: the hut shows
// as on a server of its own, and the program's server is the published one
// still once the preview world is gone.
TEST(AssetPreviewWorldOnTheProgramsServer, ThePreviewWorldDrawsTheHutOnTheRunningServerAndStartsNone)
{
    ASSERT_TRUE(editortest::SampleInstalled());
    {
        E2::PictureServer program;
        ASSERT_TRUE(program.Start(320, 240, VOSK_SOURCE_DIR "/data"));
        const int32_t servers = E2::ServerBinding::Count();
        {
            std::string error;
            std::unique_ptr<AssetPreviewWorld> world =
                AssetPreviewWorld::Create(AssetPreviewWorldTest::kWidth, AssetPreviewWorldTest::kHeight,
                                          VOSK_SOURCE_DIR "/data", error);
            ASSERT_NE(world, nullptr) << error;
            EXPECT_EQ(E2::ServerBinding::Count(), servers) << "no server of its own";
            std::atomic<int32_t> pending{1};
            world->PostLoadObjectPreview(kHut, &pending);
            ASSERT_TRUE(world->Flush());
            EXPECT_EQ(world->GetLastError(), "");
            const PreviewPicture p = world->GetCapture();
            ASSERT_EQ(p.width, AssetPreviewWorldTest::kWidth);
            EXPECT_TRUE(Near(At(p, 0, 0), kSky));
            EXPECT_FALSE(Near(At(p, p.width / 2, p.height / 2), kSky)) << "the hut stands at the centre";
            EXPECT_GT(Count(p, kHutColour, kFull), size_t(p.width * p.height / 50)) << "the roof in full light";
            EXPECT_EQ(E2::ServerBinding::Count(), servers);
        }
        EXPECT_EQ(E2::RenderServerManager::GetPublished(), &program.Manager());
        EXPECT_EQ(E2::ServerInterface::Get(), program.Manager().GetInterface());
    }
    Zel::EventThreadManager::DeleteExisting();
}

// The drawn preview reaches the screen: drawn as a 3-D view draws it (its
// texture coordinates upside down, as for the render server's pictures) the
// quad shows the capture upright, pixel for pixel.
TEST_F(AssetPreviewWorldTest, TheCaptureIsDrawnOntoTheInterfacesPictureUpright)
{
    Show(kHut);
    const PreviewPicture p = world->GetCapture();
    ASSERT_EQ(p.rgb.size(), size_t(kWidth * kHeight * 3));
    std::vector<uint8_t> screen(size_t(kWidth) * kHeight * 3, 0);
    DrawTarget2DImage target(screen.data(), kWidth, kHeight);
    DisplayInterface display;
    display.Begin(0, 0, kWidth, kHeight, &target);
    const float x[4] = {0, float(kWidth), float(kWidth), 0}, y[4] = {0, 0, float(kHeight), float(kHeight)};
    const float u[4] = {0, 1, 1, 0}, v[4] = {1, 1, 0, 0};
    ASSERT_TRUE(world->DrawCapture(display, x, y, u, v));
    display.End();
    size_t differ = 0;
    for (size_t i = 0; i < screen.size(); ++i)
        differ += std::abs(int(screen[i]) - int(p.rgb[i])) > 1;
    EXPECT_EQ(differ, 0u);
    EXPECT_FALSE(Near(&screen[(size_t(kHeight / 2) * kWidth + kWidth / 2) * 3], kSky)) << "the hut at the centre";
}

TEST_F(AssetPreviewWorldTest, TheViewsCameraTakesOverAndANullAssetClearsThePreview)
{
    Show(kHut);
    // From 40 m straight above, looking down its -z: the roof alone.
    const double above[3] = {360.0, 360.0, 40.0}; // over the preview centre
    const float down[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    world->SetCameraTransform(above, down);
    ASSERT_TRUE(world->Flush());
    PreviewPicture p = world->GetCapture();
    EXPECT_TRUE(Near(At(p, kWidth / 2, kHeight / 2), kHutColour, kFull));
    EXPECT_EQ(Count(p, kHutColour, kAmbient), 0u) << "no wall is seen from above";
    EXPECT_GT(Count(p, kSky), size_t(kWidth * kHeight / 2)) << "a small roof far below";

    // Turned half about x: looking up, away from the hut.
    const float up[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    world->SetCameraTransform(above, up);
    ASSERT_TRUE(world->Flush());
    EXPECT_EQ(Count(world->GetCapture(), kSky), size_t(kWidth * kHeight));

    Show(KUID::Null());
    EXPECT_TRUE(world->GetShownAsset().IsNull());
    EXPECT_EQ(Count(world->GetCapture(), kSky), size_t(kWidth * kHeight));
}

// Icons of each kind over the preview centre, 1 m up: a turntable's arrows in
// green, a coupler's icon and a derailed vehicle's (white), as the world's
// junction overlays hold them.
struct PreviewTurntable : JunctionOverlayTurntable
{
    bool ArrowStep(const Zel::Vector3&, float, JunctionOverlayData* records) override
    {
        for (int i = 0; i < 2; ++i) {
            float* w = records[i].words;
            const float word[12] = {0, 1, 0, 1, 360.0f, 360.0f + 2.0f * float(i), 1.0f, 1.5f, 1, 0, 0, 1};
            std::copy(word, word + 12, w);
        }
        return true;
    }
};

struct PreviewCoupling : JunctionOverlayCoupling
{
    int32_t answer = 1; // coupled; 2 uncoupled
    int32_t IconStep(JunctionOverlayIcon& record) override
    {
        record.words[0] = 360.0f;
        record.words[1] = 360.0f;
        record.words[2] = 1.0f;
        record.words[4] = 2.0f;
        return answer;
    }
};

struct PreviewDerailedVehicle : JunctionOverlayVehicle
{
    int32_t GetArrowRecordCount() override { return 0; }
    void ArrowStep(JunctionOverlayData*, int32_t) override {}
    bool IsDerailed() override { return true; }
    // Its icon 6 m over its point stands 1 m up; whatever its spin, the icon
    // spans x and z, facing the camera to the south.
    Zel::Vector3 TransformPoint(const Zel::Vector3& local) override
    {
        return Zel::Vector3{360.0f + local.x, 360.0f + local.y, local.z - 5.0f};
    }
    Zel::Vector3 TransformDirection(const Zel::Vector3& local) override
    {
        if (local.z != 0.0f)
            return Zel::Vector3{0.0f, 0.0f, local.z};
        return Zel::Vector3{std::hypot(local.x, local.y), 0.0f, 0.0f};
    }
    float GetIconSpinPhase() override { return 0.0f; }
};

// The object preview's picture paints its world's junction overlays over
// the mesh, as the drive's picture does: each kind shows in its colour
// while registered and goes with it.
TEST_F(AssetPreviewWorldTest, ThePicturePaintsTheWorldsTurntableCouplerAndDerailedIcons)
{
    Show(KUID::Null());
    // From 20 m south and 20 m up, looking down at the preview centre.
    const double eye[3] = {360.0, 340.0, 20.0};
    const float turned[4] = {0.38268343f, 0.0f, 0.0f, 0.92387953f}; // 45 degrees about x
    world->SetCameraTransform(eye, turned);
    ASSERT_TRUE(world->Flush());
    ASSERT_EQ(Count(world->GetCapture(), kSky), size_t(kWidth * kHeight)) << "nothing yet";
    constexpr Colour kGreen{0, 255, 0}, kWhite{255, 255, 255};
    PreviewTurntable turntable;
    PreviewCoupling coupled, uncoupled;
    uncoupled.answer = 2;
    PreviewDerailedVehicle derailed;
    const struct
    {
        const char* name;
        JunctionOverlayTurntable* turntable;
        JunctionOverlayCoupling* coupling;
        JunctionOverlayVehicle* vehicle;
        Colour colour;
    } cases[] = {
        {"a turntable's arrows", &turntable, nullptr, nullptr, kGreen},
        {"a coupled coupler", nullptr, &coupled, nullptr, kWhite},
        {"an uncoupled coupler", nullptr, &uncoupled, nullptr, kWhite},
        {"a derailed vehicle", nullptr, nullptr, &derailed, kWhite},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto registered = [&](bool in) {
            ASSERT_TRUE(world->Run([&] {
                JunctionOverlayManager* overlays = world->GetWorldState().GetJunctionOverlays();
                ASSERT_NE(overlays, nullptr);
                if (c.turntable)
                    in ? (void)overlays->Turntables().insert(c.turntable)
                       : (void)overlays->Turntables().erase(c.turntable);
                if (c.coupling)
                    in ? (void)overlays->Couplings().insert(c.coupling) : (void)overlays->Couplings().erase(c.coupling);
                if (c.vehicle)
                    in ? (void)overlays->Vehicles().insert(c.vehicle) : (void)overlays->Vehicles().erase(c.vehicle);
            }));
            world->PostRedraw();
            ASSERT_TRUE(world->Flush());
        };
        registered(true);
        const PreviewPicture shown = world->GetCapture();
        EXPECT_GT(Count(shown, c.colour), size_t(12)) << "the icon in its colour";
        EXPECT_TRUE(Near(At(shown, 2, 2), kSky)) << "the sky round it";
        registered(false);
        EXPECT_EQ(Count(world->GetCapture(), kSky), size_t(kWidth * kHeight)) << "gone with it";
    }
}

// The preview places the asset's own object on its stage (a trackside
// object 25 m along 50 m of preview track, a scenery object at the centre),
// and what that object registers with the world shows over the mesh: the
// sample junction lever's spot is in the world's overlays and the picture
// paints it (reddish) until the lever leaves them; the next asset takes the
// lever's place, and a null asset clears the stage.
TEST_F(AssetPreviewWorldTest, TheStagesObjectRegistersItsOverlaysWhichThePicturePaints)
{
    constexpr KUID kLever{-1, 990017, 127};
    // The objects the stage placed, by asset.
    const auto placed = [&] {
        std::vector<KUID> kuids;
        EXPECT_TRUE(world->Run([&] {
            Objects* objects = Objects::Find(&world->GetWorldState());
            ASSERT_NE(objects, nullptr);
            objects->GetList().ForEach([&](WorldListItem* item) {
                if (auto* object = dynamic_cast<MapKindBase*>(item))
                    kuids.push_back(object->GetAssetKUID());
            });
        }));
        return kuids;
    };
    Show(kLever);
    ASSERT_EQ(world->GetShownAsset(), kLever) << world->GetLastError();
    EXPECT_EQ(placed(), std::vector<KUID>{kLever});
    MapKindBase* lever = nullptr;
    ASSERT_TRUE(world->Run([&] {
        JunctionOverlayManager* overlays = world->GetWorldState().GetJunctionOverlays();
        ASSERT_NE(overlays, nullptr);
        ASSERT_EQ(overlays->Levers().size(), 1u) << "the placed lever registers itself";
        Objects::Find(&world->GetWorldState())->GetList().ForEach([&](WorldListItem* item) {
            lever = dynamic_cast<MapKindBase*>(item);
        });
        ASSERT_NE(lever, nullptr);
        JunctionOverlayLever* registered = *overlays->Levers().begin();
        EXPECT_EQ(dynamic_cast<MapKindBase*>(registered), lever);
        // Seen from 85 m south and 85 m up (a lever's spot shows whole from
        // 100 to 200 m): one faint red spot, half a metre over the lever.
        const Zel::Vector3 at = registered->GetOverlayPosition();
        JunctionOverlayManager::CollectView view;
        view.camera = {at.x, at.y - 85.0f, at.z + 85.0f};
        ASSERT_TRUE(overlays->Collect(view));
        ASSERT_EQ(overlays->GetRecordCount(JunctionOverlayManager::kSpots), 1u);
        const float* spot = overlays->GetRecords(JunctionOverlayManager::kSpots);
        EXPECT_FLOAT_EQ(spot[0], at.x);
        EXPECT_FLOAT_EQ(spot[1], at.y);
        EXPECT_FLOAT_EQ(spot[2], at.z + 0.5f);
        EXPECT_FLOAT_EQ(spot[8], 1.0f);
        EXPECT_FLOAT_EQ(spot[9], 0.0f);
        EXPECT_FLOAT_EQ(spot[11], 0.2f);
    }));

    // The picture from there, large enough for the spot's 3 m, with the
    // spot and without it.
    world->Resize(640, 480);
    const double eye[3] = {360.0, 275.0, 85.0};
    const float turned[4] = {0.38268343f, 0.0f, 0.0f, 0.92387953f}; // 45 degrees about x
    world->SetCameraTransform(eye, turned);
    ASSERT_TRUE(world->Flush());
    const PreviewPicture shown = world->GetCapture();
    JunctionOverlayLever* registered = nullptr;
    ASSERT_TRUE(world->Run([&] {
        JunctionOverlayManager* overlays = world->GetWorldState().GetJunctionOverlays();
        registered = *overlays->Levers().begin();
        overlays->Levers().erase(registered);
    }));
    world->PostRedraw();
    ASSERT_TRUE(world->Flush());
    const PreviewPicture bare = world->GetCapture();
    ASSERT_TRUE(world->Run([&] { world->GetWorldState().GetJunctionOverlays()->Levers().insert(registered); }));
    ASSERT_EQ(shown.rgb.size(), bare.rgb.size());
    size_t changed = 0;
    long redder = 0;
    for (size_t i = 0; i + 2 < shown.rgb.size(); i += 3) {
        const int dr = shown.rgb[i] - bare.rgb[i], dg = shown.rgb[i + 1] - bare.rgb[i + 1];
        changed += dr != 0 || dg != 0 || shown.rgb[i + 2] != bare.rgb[i + 2];
        redder += dr - dg;
    }
    EXPECT_GT(changed, size_t(40)) << "the spot is painted";
    EXPECT_GT(redder, 0) << "in red";

    Show(kHut);
    EXPECT_EQ(placed(), std::vector<KUID>{kHut}) << "the hut takes the lever's place";
    ASSERT_TRUE(world->Run([&] { EXPECT_TRUE(world->GetWorldState().GetJunctionOverlays()->Levers().empty()); }));
    Show(KUID::Null());
    EXPECT_TRUE(placed().empty());
}

// A preview element's camera frames the asset where the preview stage puts
// it (the preview centre): its first camera sees the hut in the middle.
TEST_F(AssetPreviewWorldTest, APreviewCamerasFramingSeesTheAssetAtThePreviewCentre)
{
    AssetPreviewServices services(VOSK_SOURCE_DIR "/data");
    PreviewServices::Install(&services);
    Show(kHut);
    ObjectPreviewCameraInterface camera(world.get());
    camera.autoRotate = false;
    camera.SetPreviewAsset(kHut);
    // Each update places the world's camera; the first that has the spec's facts frames the hut.
    camera.Update(0.0f);
    for (int frame = 0; frame < 100 && camera.IsReframePending(); ++frame)
        camera.Update(0.0f);
    PreviewServices::Install(nullptr);
    ASSERT_FALSE(camera.IsReframePending()) << "the hut's spec facts never came";
    ASSERT_TRUE(world->Flush());
    const PreviewPicture p = world->GetCapture();
    EXPECT_FALSE(Near(At(p, kWidth / 2, kHeight / 2), kSky)) << "the hut stands in the middle of the view";
    EXPECT_GT(Count(p, kHutColour, kFull) + Count(p, kHutColour, kAmbient), size_t(kWidth * kHeight / 20));
}

TEST_F(AssetPreviewWorldTest, AResizedViewIsDrawnAtItsNewSizeAndAnUnknownAssetShowsNothing)
{
    world->Resize(64, 48);
    EXPECT_EQ(world->GetCaptureWidth(), 64);
    Show(kHut);
    PreviewPicture p = world->GetCapture();
    EXPECT_EQ(p.width, 64);
    EXPECT_EQ(p.height, 48);
    EXPECT_FALSE(Near(At(p, 32, 24), kSky));

    Show(KUID(400, 424242, 0));
    EXPECT_TRUE(world->GetShownAsset().IsNull());
    EXPECT_NE(world->GetLastError(), "");
    EXPECT_EQ(Count(world->GetCapture(), kSky), size_t(64 * 48));
}

// The default track's texture colour.
constexpr Colour kDefaultBallast{95, 80, 62};

// A track asset of the default track's piece and texture whose mesh table
// begins with another mesh (its end piece: the hut's box), the piece it
// lays along a stretch coming second; installed once for the program.
KUID TrackWithAnEndPiece()
{
    static const KUID kuid = [] {
        static vosktest::TempFolder temp("vosk-preview-track");
        const std::filesystem::path folder = std::filesystem::path(temp.Path()) / "end-piece-track";
        std::filesystem::create_directories(folder);
        const std::filesystem::path sample(VOSK_SOURCE_DIR "/data/sample");
        for (const char* file : {"track.im", "track.texture", "track.texture.txt", "track.tga"})
            std::filesystem::copy_file(sample / "default-track" / file, folder / file);
        for (const char* file : {"body.im", "body.texture", "body.texture.txt", "body.tga"})
            std::filesystem::copy_file(sample / "scenery-hut" / file, folder / file);
        std::ofstream(folder / "config.txt") << "kuid <kuid:-1:990940>\n"
                                                "kind \"track\"\n"
                                                "username \"Track With An End Piece\"\n"
                                                "holvar-build 3.5\n"
                                                "istrack 1\n"
                                                "length 10\n"
                                                "width 4\n"
                                                "mesh-table\n{\n  end\n  {\n    mesh \"body.im\"\n  }\n"
                                                "  piece\n  {\n    mesh \"track.im\"\n  }\n}\n"
                                                "track\n{\n  mesh-length 10\n  track-lod-tree\n  {\n"
                                                "    mesh \"piece\"\n  }\n}\n";
        return vosktest::InstallFixtureFolder(folder.string());
    }();
    return kuid;
}

// A track asset is shown as its preview track, a 10 m stretch of it built
// through the centre as the drive builds its track: the piece its spec lays,
// ballast and rails in its texture's colour lit from above, over the sky;
// not the first mesh of its mesh table (a track whose table begins with its
// end piece showed that box).
TEST_F(AssetPreviewWorldTest, ATrackAssetIsShownAsAStretchOfItsTrackBuiltAtTheCentre)
{
    const KUID endPiece = TrackWithAnEndPiece();
    ASSERT_FALSE(endPiece.IsNull()) << "the track did not install";
    for (const KUID& asset : {editortest::kDefaultTrack, endPiece}) {
        SCOPED_TRACE(asset.ToString().TextOrEmpty());
        Show(KUID::Null());
        Show(asset);
        EXPECT_EQ(world->GetShownAsset(), asset);
        EXPECT_EQ(world->GetLastError(), "");
        const PreviewPicture p = world->GetCapture();
        ASSERT_EQ(p.rgb.size(), size_t(kWidth * kHeight * 3));
        EXPECT_GT(Count(p, kDefaultBallast, kFull), size_t(kWidth * kHeight / 20)) << "the ballast's top";
        EXPECT_FALSE(Near(At(p, kWidth / 2, kHeight / 2), kSky)) << "the track lies at the centre";
        EXPECT_GT(Count(p, kSky), size_t(kWidth * kHeight / 10)) << "the sky around it";
        EXPECT_EQ(Count(p, kHutColour, kFull) + Count(p, kHutColour, kAmbient), 0u) << "no end piece";
    }
}

// Background mesh loads held: what the preview shows it loaded itself.
struct MeshLoadsHeld
{
    MeshLoadsHeld() { MeshResource::SetLoadingSuspended(true); }
    ~MeshLoadsHeld() { MeshResource::SetLoadingSuspended(false); }
};

// A bridge asset is shown as a 100 m bridge through the centre with the
// track it carries: the deck's five sections (a box each) in the box's
// colour and the carried track's ballast beside them, both built before the
// picture is drawn (the deck's meshes are not left to the background
// loader). Shown through its mesh table, the bridge was the one box framed
// close, and no track.
TEST_F(AssetPreviewWorldTest, ABridgeAssetIsShownAsABridgeCarryingItsTracks)
{
    const KUID bridge = editortest::BridgeOfHuts();
    ASSERT_FALSE(bridge.IsNull()) << "the bridge did not install";
    {
        MeshLoadsHeld held;
        Show(bridge);
    }
    EXPECT_EQ(world->GetShownAsset(), bridge);
    EXPECT_EQ(world->GetLastError(), "");
    const PreviewPicture p = world->GetCapture();
    ASSERT_EQ(p.rgb.size(), size_t(kWidth * kHeight * 3));
    const size_t deck = Count(p, kHutColour, kFull) + Count(p, kHutColour, kAmbient);
    const size_t ballast = Count(p, kDefaultBallast, kFull);
    EXPECT_GT(deck, size_t(kWidth * kHeight / 400)) << "the deck";
    EXPECT_GT(ballast, size_t(kWidth * kHeight / 200)) << "the carried track";
    EXPECT_GT(Count(p, kSky), size_t(kWidth * kHeight / 10)) << "the sky around it";

    // Framed as its 100 m: the hut alone fills far more of the picture.
    Show(kHut);
    const PreviewPicture hut = world->GetCapture();
    EXPECT_GT(Count(hut, kHutColour, kFull) + Count(hut, kHutColour, kAmbient), deck * 2);
}

// An asset of the kind whose mesh is the hut's box, its configuration's
// further lines given; installed in a folder of its own.
KUID InstallHutAsset(const char* folderName, const char* kuid, const char* kind, const char* lines)
{
    static vosktest::TempFolder temp("vosk-preview-huts");
    const std::filesystem::path folder = std::filesystem::path(temp.Path()) / folderName;
    std::filesystem::create_directories(folder);
    const std::filesystem::path sample(VOSK_SOURCE_DIR "/data/sample");
    for (const char* file : {"body.im", "body.texture", "body.texture.txt", "body.tga"})
        std::filesystem::copy_file(sample / "scenery-hut" / file, folder / file);
    std::ofstream(folder / "config.txt") << "kuid " << kuid << "\nkind \"" << kind << "\"\nusername \"" << folderName
                                         << "\"\nholvar-build 3.5\n" << lines
                                         << "mesh-table\n{\n  default\n  {\n    mesh \"body.im\"\n  }\n}\n";
    return vosktest::InstallFixtureFolder(folder.string());
}

// Each installed once for the program.
KUID HutOnWheels()
{
    static const KUID kuid = InstallHutAsset("hut-on-wheels", "<kuid:-1:990942>", "traincar", "");
    return kuid;
}
KUID HutBesideTheTrack()
{
    static const KUID kuid = InstallHutAsset("hut-beside-the-track", "<kuid:-1:990943>", "scenery", "trackside 6\n");
    return kuid;
}

// A vehicle stands on its preview track, the default track's ballast under
// it running out of the picture, and the picture is framed on the vehicle
// alone (its box fills about as much of it as the same box shown as
// scenery); scenery stands on no track.
TEST_F(AssetPreviewWorldTest, AVehicleStandsOnItsPreviewTrackAndIsFramedAlone)
{
    const KUID vehicle = HutOnWheels();
    ASSERT_FALSE(vehicle.IsNull()) << "the vehicle did not install";
    Show(kHut);
    const PreviewPicture hut = world->GetCapture();
    EXPECT_EQ(Count(hut, kDefaultBallast, kFull), 0u) << "scenery stands on no track";
    const size_t hutPixels = Count(hut, kHutColour, kFull) + Count(hut, kHutColour, kAmbient);

    Show(vehicle);
    EXPECT_EQ(world->GetShownAsset(), vehicle);
    EXPECT_EQ(world->GetLastError(), "");
    const PreviewPicture p = world->GetCapture();
    ASSERT_EQ(p.rgb.size(), size_t(kWidth * kHeight * 3));
    const size_t body = Count(p, kHutColour, kFull) + Count(p, kHutColour, kAmbient);
    EXPECT_GT(body, hutPixels * 3 / 4) << "framed on the vehicle";
    EXPECT_GT(Count(p, kDefaultBallast, kFull), size_t(kWidth * kHeight / 100)) << "the track under it";
}

// The alternative preview track <kuid:30501:1001>: the sample track with its
// ballast (and the ballast's shadow) recoloured blue, texture and picture
// alike.
constexpr Colour kBlueBallast{40, 90, 160};
KUID InstallAlternativeTrack()
{
    static vosktest::TempFolder temp("vosk-preview-alternative");
    const std::filesystem::path folder = std::filesystem::path(temp.Path()) / "alternative-track";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::filesystem::path sample(VOSK_SOURCE_DIR "/data/sample/track");
    const std::pair<std::string, std::string> recolours[] = {
        {std::string("\x3c\x4b\x5a", 3), std::string("\xa0\x5a\x28", 3)}, // (90, 75, 60) as blue, green, red
        {std::string("\x24\x2d\x36", 3), std::string("\x60\x36\x18", 3)}, // its shadow (54, 45, 36)
    };
    for (const char* file : {"track.im", "track.texture", "track.texture.txt", "track.tga"}) {
        std::ifstream in(sample / file, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (std::string(file) == "track.texture" || std::string(file) == "track.tga")
            for (const auto& [from, to] : recolours)
                for (size_t at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at + 3))
                    bytes.replace(at, 3, to);
        std::ofstream(folder / file, std::ios::binary) << bytes;
    }
    std::ifstream config(sample / "config.txt");
    const std::string text((std::istreambuf_iterator<char>(config)), std::istreambuf_iterator<char>());
    std::ofstream(folder / "config.txt") << "kuid <kuid:30501:1001>" << text.substr(text.find('\n'));
    const KUID kuid = vosktest::InstallFixtureFolder(folder.string());
    // Installed again in a later round: what was looked up while it was gone is looked up anew.
    vosktest::SpecAssetDatabase::ForgetAsset(kuid);
    KOBInvalidateSpecResolution();
    return kuid;
}

// The object preview module's world stands a vehicle on the alternative
// preview track while that track is installed, and on the default one once
// it is gone; a page's 3-D view's world always on the default one.
TEST_F(AssetPreviewWorldTest, TheModulesVehicleStandsOnTheAlternativePreviewTrackWhileItIsInstalled)
{
    const KUID vehicle = HutOnWheels();
    ASSERT_FALSE(vehicle.IsNull()) << "the vehicle did not install";
    AssetPreviewServices services(VOSK_SOURCE_DIR "/data");
    std::unique_ptr<PreviewWorld> made = services.CreateWorld(kWidth, kHeight);
    auto* view = dynamic_cast<AssetPreviewWorld*>(made.get());
    ASSERT_NE(view, nullptr);
    AssetObjectPreviewWorld module(*world, nullptr);
    module.SetAlternativeTrack(true);
    // The pixels of blue and of default ballast in the world's picture of the vehicle.
    const auto under = [&](AssetPreviewWorld& shown) {
        std::atomic<int32_t> pending{1};
        shown.PostLoadObjectPreview(KUID::Null(), nullptr);
        shown.PostLoadObjectPreview(vehicle, &pending);
        EXPECT_TRUE(shown.Flush());
        EXPECT_EQ(shown.GetShownAsset(), vehicle);
        const PreviewPicture p = shown.GetCapture();
        return std::pair<size_t, size_t>{Count(p, kBlueBallast, kFull), Count(p, kDefaultBallast, kFull)};
    };
    const KUID alternative = InstallAlternativeTrack();
    ASSERT_EQ(alternative, KUID(30501, 1001, 0));
    const auto [moduleBlue, moduleDefault] = under(*world);
    const auto [viewBlue, viewDefault] = under(*view);
    ASSERT_TRUE(KOBDeleteAsset(alternative, true, nullptr));
    vosktest::SpecAssetDatabase::ForgetAsset(alternative);
    KOBInvalidateSpecResolution();
    const auto [goneBlue, goneDefault] = under(*world);

    EXPECT_GT(moduleBlue, size_t(kWidth * kHeight / 100)) << "the alternative track under the module's vehicle";
    EXPECT_EQ(moduleDefault, 0u);
    EXPECT_EQ(viewBlue, 0u) << "a page's view asks for no alternative";
    EXPECT_GT(viewDefault, size_t(kWidth * kHeight / 100));
    EXPECT_EQ(goneBlue, 0u) << "without the alternative track the default one";
    EXPECT_GT(goneDefault, size_t(kWidth * kHeight / 100));
}

// A consist of the vehicles, each entry "car-kuid" and "car-dir"; installed
// under its own KUID (once a program).
KUID InstallConsist(const char* folderName, const char* kuid, const std::vector<std::pair<KUID, bool>>& cars)
{
    static vosktest::TempFolder temp("vosk-preview-consists");
    const std::filesystem::path folder = std::filesystem::path(temp.Path()) / folderName;
    std::filesystem::create_directories(folder);
    std::ofstream config(folder / "config.txt");
    config << "kuid " << kuid << "\nkind \"consist\"\nusername \"" << folderName
           << "\"\nholvar-build 3.5\nconsist-list\n{\n";
    for (size_t i = 0; i < cars.size(); ++i)
        config << "  " << i << "\n  {\n    car-kuid " << cars[i].first.ToString().TextOrEmpty() << "\n    car-dir "
               << (cars[i].second ? 1 : 0) << "\n  }\n";
    config << "}\n";
    config.close();
    return vosktest::InstallFixtureFolder(folder.string());
}

KUID OneHutConsist()
{
    static const KUID kuid = InstallConsist("one-hut", "<kuid:-1:990944>", {{HutOnWheels(), false}});
    return kuid;
}
// The middle one reversed.
KUID ThreeHutConsist()
{
    static const KUID kuid = InstallConsist("three-huts", "<kuid:-1:990945>",
                                            {{HutOnWheels(), false}, {HutOnWheels(), true}, {HutOnWheels(), false}});
    return kuid;
}

// A consist is shown as its train on its preview track: its vehicles
// coupled end to end from N x 50 m along N x 50 + 200 m of the default
// track, a reversed one as long as the others. Seen from straight above
// the train's middle, three vehicles span three times what one does, with
// the ballast under them; framed alone, the train fills the picture.
TEST_F(AssetPreviewWorldTest, AConsistIsShownAsItsVehiclesCoupledOnItsPreviewTrack)
{
    const KUID vehicle = HutOnWheels();
    ASSERT_FALSE(vehicle.IsNull()) << "the vehicle did not install";
    const KUID one = OneHutConsist(), three = ThreeHutConsist();
    ASSERT_FALSE(one.IsNull());
    ASSERT_FALSE(three.IsNull());
    PreviewMesh body;
    std::string error;
    ASSERT_TRUE(LoadPreviewMesh(vehicle, body, error)) << error;
    const float carLength = body.boxMax[1] - body.boxMin[1];
    ASSERT_GT(carLength, 1.0f);

    // The rows the vehicles' roofs span, seen from 40 m above the train's middle (north up).
    const auto span = [&](const KUID& consist, int cars, size_t& ballast) {
        Show(consist);
        EXPECT_EQ(world->GetShownAsset(), consist);
        EXPECT_EQ(world->GetLastError(), "");
        const PreviewPicture framed = world->GetCapture();
        EXPECT_GT(Count(framed, kHutColour, kFull) + Count(framed, kHutColour, kAmbient), size_t(kWidth * kHeight / 20))
            << cars << " framed on the train";
        const double front = cars * 50.0 - (cars * 50.0 + 200.0) / 2.0;
        const double above[3] = {360.0, 360.0 + front - cars * carLength / 2.0, 40.0};
        const float down[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        world->SetCameraTransform(above, down);
        EXPECT_TRUE(world->Flush());
        const PreviewPicture p = world->GetCapture();
        int32_t top = kHeight, bottom = -1;
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x)
                if (Near(At(p, x, y), kHutColour, kFull)) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        ballast = Count(p, kDefaultBallast, kFull);
        return bottom >= top ? bottom - top + 1 : 0;
    };
    size_t ballastOne = 0, ballastThree = 0;
    const int32_t single = span(one, 1, ballastOne);
    const int32_t train = span(three, 3, ballastThree);
    EXPECT_GT(single, 5) << "one vehicle's roof under the camera";
    EXPECT_NEAR(double(train) / double(std::max(single, 1)), 3.0, 0.35) << train << " rows against " << single;
    EXPECT_GT(ballastOne, 0u) << "the track under the vehicle";
    EXPECT_GT(ballastThree, 0u);
}

// A trackside object stands its trackside distance to the right of the
// middle of 50 m of preview track: seen from straight above the preview
// centre (north up), the ballast lies under the middle of the picture and
// the object east of it, nothing of it west.
TEST_F(AssetPreviewWorldTest, ATracksideObjectStandsItsDistanceRightOfItsPreviewTrack)
{
    const KUID asset = HutBesideTheTrack();
    ASSERT_FALSE(asset.IsNull()) << "the object did not install";
    AssetObjectPreviewWorld object(*world, nullptr);
    Show(asset);
    EXPECT_EQ(world->GetShownAsset(), asset);
    EXPECT_EQ(world->GetLastError(), "");
    const double above[3] = {360.0, 360.0, 40.0};
    const float down[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    object.SetFocus(above, down);
    ASSERT_TRUE(world->Flush());
    const PreviewPicture p = world->GetCapture();
    ASSERT_EQ(p.rgb.size(), size_t(kWidth * kHeight * 3));
    EXPECT_TRUE(Near(At(p, kWidth / 2, kHeight / 2), kDefaultBallast, kFull)) << "the track under the centre";
    size_t east = 0, west = 0;
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x)
            if (Near(At(p, x, y), kHutColour, kFull))
                ++(x > kWidth / 2 ? east : west);
    EXPECT_GT(east, size_t(kWidth * kHeight / 200)) << "the object's roof east of the track";
    EXPECT_EQ(west, 0u);
}

TEST_F(AssetPreviewWorldTest, AThumbnailIsTakenOnceTheAssetHasLoadedAndShowsIt)
{
    std::vector<std::string> posted;
    AssetObjectPreviewWorld object(*world, [&](const std::string& m) { posted.push_back(m); });
    PreviewThumbnailCapture capture;
    CXEvent event;
    ASSERT_TRUE(event.Create());
    Zel::Bitmap image;
    world->PostLoadObjectPreview(kHut, nullptr);
    ASSERT_TRUE(world->Run([&] { capture.Prepare(&event, &image); }));
    // The module's frames, on the preview world's thread, until the picture has come.
    for (int frame = 0; frame < 20 && !event.IsSet(); ++frame)
    {
        ASSERT_TRUE(world->Run([&] {
            capture.Update(0.1f, !object.IsBusy(),
                           [&](PreviewThumbnailCapture::PictureCallback done) { object.CaptureThumbnail(done); });
        }));
        ASSERT_TRUE(world->Flush());
    }
    ASSERT_TRUE(event.IsSet());
    EXPECT_EQ(object.GetPreviewAsset(), kHut);
    ASSERT_EQ(image.Width(), kWidth);
    ASSERT_EQ(image.Height(), kHeight);
    const PreviewPicture drawn = world->GetCapture();
    for (auto [x, y] : {std::pair{kWidth / 2, kHeight / 2}, {0, 0}, {kWidth / 3, kHeight / 2}})
    {
        const uint8_t* bgra = image.Row(y) + x * 4;
        const uint8_t* rgb = At(drawn, x, y);
        EXPECT_EQ(bgra[0], rgb[2]) << x << "," << y;
        EXPECT_EQ(bgra[1], rgb[1]) << x << "," << y;
        EXPECT_EQ(bgra[2], rgb[0]) << x << "," << y;
        EXPECT_EQ(bgra[3], 255) << x << "," << y;
    }
    EXPECT_TRUE(posted.empty());
    object.PostClose();
    EXPECT_EQ(posted, std::vector<std::string>{"Close"});
}

TEST_F(AssetPreviewWorldTest, ThePreviewLightingColoursTheFacesAndTheFocusIsTheCamera)
{
    AssetObjectPreviewWorld object(*world, nullptr);
    Show(kHut);
    const double above[3] = {360.0, 360.0, 40.0}; // over the preview centre
    const float down[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    object.SetFocus(above, down);
    // A red sun and no ambient light: the roof keeps only its red.
    const float sun[3] = {1.0f, 0.0f, 0.0f}, ambient[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    object.SetPreviewLighting(sun, ambient);
    ASSERT_TRUE(world->Flush());
    EXPECT_FALSE(object.IsBusy());
    const PreviewPicture p = world->GetCapture();
    EXPECT_TRUE(Near(At(p, kWidth / 2, kHeight / 2), Colour{kHutColour.r, 0, 0}))
        << int(At(p, kWidth / 2, kHeight / 2)[0]) << " " << int(At(p, kWidth / 2, kHeight / 2)[1]);
    object.ClearPreviewObject();
    ASSERT_TRUE(world->Flush());
    EXPECT_TRUE(object.GetPreviewAsset().IsNull());
}

TEST(AssetPreviewServices, TheFactsAPreviewFramesByComeFromTheAssetsRecordsAndMesh)
{
    ASSERT_TRUE(editortest::SampleInstalled());
    AssetPreviewServices services(VOSK_SOURCE_DIR "/data");
    struct Case
    {
        KUID asset;
        PreviewServices::Lookup lookup;
        bool mesh, groundTexture, spline;
    };
    const Case cases[] = {
        {kHut, PreviewServices::Lookup::Ready, true, false, false},
        {editortest::kGrass, PreviewServices::Lookup::Ready, false, true, false},
        {editortest::kTrack, PreviewServices::Lookup::Ready, false, false, true},
        {editortest::kSampleRoute, PreviewServices::Lookup::None, false, false, false},
        {KUID(400, 424242, 0), PreviewServices::Lookup::None, false, false, false},
        {KUID::Null(), PreviewServices::Lookup::None, false, false, false},
    };
    for (const Case& c : cases)
    {
        PreviewSpecFacts facts;
        EXPECT_EQ(services.GetSpecFacts(c.asset, facts), c.lookup) << c.asset.ToString().TextOrEmpty();
        EXPECT_EQ(facts.mesh, c.mesh) << c.asset.ToString().TextOrEmpty();
        EXPECT_EQ(facts.groundTexture, c.groundTexture) << c.asset.ToString().TextOrEmpty();
        EXPECT_EQ(facts.spline, c.spline) << c.asset.ToString().TextOrEmpty();
    }
    PreviewSpecFacts hut;
    ASSERT_EQ(services.GetSpecFacts(kHut, hut), PreviewServices::Lookup::Ready);
    PreviewMesh mesh;
    std::string error;
    ASSERT_TRUE(LoadPreviewMesh(kHut, mesh, error)) << error;
    for (int k = 0; k < 3; ++k)
    {
        EXPECT_EQ(hut.boxMin[k], mesh.boxMin[k]);
        EXPECT_EQ(hut.boxMax[k], mesh.boxMax[k]);
        EXPECT_LT(mesh.boxMin[k], mesh.boxMax[k]) << "the hut has depth on every axis";
    }
    EXPECT_EQ(mesh.boxMin[2], 0.0f) << "it stands on the ground";
}

// The preview camera frames a consist on its train as the preview places
// it: the vehicles' box, N of them long, its front N x 50 m along N x 50 +
// 200 m of track through the centre; one naming no vehicle has none.
TEST(AssetPreviewServices, AConsistIsFramedOnItsTrainWhereThePreviewStandsIt)
{
    ASSERT_TRUE(editortest::SampleInstalled());
    AssetPreviewServices services(VOSK_SOURCE_DIR "/data");
    PreviewMesh body;
    std::string error;
    ASSERT_TRUE(LoadPreviewMesh(HutOnWheels(), body, error)) << error;
    const float car = body.boxMax[1] - body.boxMin[1];
    struct Case
    {
        KUID consist;
        int cars;
    };
    for (const Case& c : {Case{OneHutConsist(), 1}, Case{ThreeHutConsist(), 3}}) {
        ASSERT_FALSE(c.consist.IsNull());
        PreviewSpecFacts facts;
        ASSERT_EQ(services.GetSpecFacts(c.consist, facts), PreviewServices::Lookup::Ready) << c.cars;
        EXPECT_TRUE(facts.mesh);
        const float front = float(c.cars) * 50.0f - (float(c.cars) * 50.0f + 200.0f) / 2.0f;
        EXPECT_NEAR(facts.boxMax[1], front, 0.01f) << c.cars;
        EXPECT_NEAR(facts.boxMin[1], front - float(c.cars) * car, 0.01f) << c.cars;
        EXPECT_NEAR(facts.boxMin[2], body.boxMin[2], 0.01f) << c.cars;
        EXPECT_NEAR(facts.boxMax[2], body.boxMax[2], 0.01f) << c.cars;
    }
    static const KUID empty = InstallConsist("no-cars", "<kuid:-1:990946>", {});
    ASSERT_FALSE(empty.IsNull());
    PreviewSpecFacts none;
    EXPECT_EQ(services.GetSpecFacts(empty, none), PreviewServices::Lookup::None);
}

} // namespace assetpreviewworldtests
