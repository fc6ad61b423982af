// The drive's picture in this process, over a database of the sample
// content: the route loaded into a drive's world and drawn from a camera
// beside one of its objects, so that the object's faces fill the frame.

#include "DrivePick.h"
#include "world/GSOWorldSoundMember.h"
#include "DrivePng.h"
#include "MapObjectFiles.h"
#include "MapObjectStub.h"
#include "Objects.h"
#include "state/W2WorldMembers.h"
#include "junctions/MOJunction.h"
#include "overlays/JunctionOverlayManager.h"
#include "MeshObjectWorld.h"
#include "PictureTestSupport.h"
#include "signals/MOSignal.h"
#include "objects/MapKindBase.h"
#include "ClientMeshResourceServices.h"
#include "MeshObject.h"
#include "scenery/MOTurntable.h"
#include "graph/TrackVertex.h"
#include "meshes/MeshLODTable.h"
#include "nodes/ClientGeometryNode.h"
#include "renderables/W2Renderable.h"
#include "spec/MeshObjectSpecMixin.h"
#include "MeshObjectSpatialNode.h"
#include "items/WorldList.h"
#include "graph/TrackStretch.h"
#include "graph/WorldCel.h"
#include "ground/Ground.h"
#include "sections/GSECTION.h"
#include "sections/GroundHole.h"
#include "textures/GroundTextureSpec.h"
#include "textures/TextureCache.h"
#include "textures/TextureFile.h"
#include "assetapi/KOBAssetData.h"
#include "assetapi/KOBAssetHandle.h"
#include "files/HolvarAssetAccessor.h"
#include "persistence/W2WorldFileIO.h"
#include "spatial/SpatialManager.h"
#include "state/W2WorldState.h"
#include "sections/GroundGridSection.h"
#include "render/GroundAreaDraw.h"
#include "DriveRenderer.h"
#include "views/RenderView.h"
#include "views/RenderViewManager.h"
#include "DriveWorldGround.h"
#include "requests/StitchedMeshRequestGround.h"
#include "DriveSession.h"
#include "DriveLampCoronas.h"
#include "DriveMeshObjects.h"
#include "coronas/FXCorona.h"
#include "traffic/Carz.h"
#include "geometry/ZelGeometry.h"
#include "MapObject.h"
#include "MapObjectAssetSpec.h"
#include "storage/HolvarAssetAccessorFolder.h"
#include "streams/CXStreamStaticBuffer.h"
#include "TestSupport.h"
#include "specs/TrackMeshSpecs.h"
#include "DriveSampleContent.h"
#include "SpecAssetDatabase.h"
#include "manager/MWSpecFactory.h"
#include "containers/TagContainer.h"
#include "FXText.h"
#include "FXTextMeshEffects.h"
#include "textures/ServerResourceRenderClient.h"
#include "precache/PrecacheManager.h"
#include "kinds/SpecKinds.h"
#include "objects/MapKindSpecFactories.h"
#include "spec/HolvarBaseSpec.h"
#include "specs/MOVehicleAssetSpec.h"
#include "vehicle/MOVehicle.h"
#include "vehicle/oBogey.h"
#include "train/TrainControls.h"
#include "products/GSOProductQueue.h"
#include "manager/KOBSpecLookup.h"
#include "textures/HolvarTextureResource.h"
#include "ui/ResourceHandle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <memory>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace driverenderertest {

struct Colour
{
    int r, g, b;
};

// The sample platform's colour.
constexpr Colour kPlatform{215, 200, 150};
// The sample hut's asset and colour.
const char* const kHut = "<kuid:-1:990014>";
constexpr Colour kHutColour{165, 95, 70};
// Its texture's one-texel frame (panel lines), three fifths as bright.
constexpr Colour kHutFrameColour{kHutColour.r * 3 / 5, kHutColour.g * 3 / 5, kHutColour.b * 3 / 5};

// A world's object list (and its sound part), as the program makes them: the route's objects of
// every kind (signals, levers, the crossing) go into the world's list, which
// the kinds need (a list of the drive's own holds only the plain scenery).
class ObjectListMember final : public W2WorldMember
{
public:
    explicit ObjectListMember(W2WorldState& world) : m_objects(&world) {}
    void Call(W2MemberCall call, float, int32_t) override
    {
        if (call == W2MemberCall::RemoveAll || call == W2MemberCall::Clear)
            m_objects.DeleteByCategory(0);
    }

private:
    Objects m_objects;
};

class ObjectListMembers final : public W2ChainedMemberServices
{
public:
    using W2ChainedMemberServices::W2ChainedMemberServices;

protected:
    W2WorldMember* CreateOwnMember(W2WorldMemberKind kind, W2WorldState& world) override
    {
        if (kind == W2WorldMemberKind::WorldSound)
            return new GSOWorldSoundMember(world);
        return kind == W2WorldMemberKind::MapObjects ? new ObjectListMember(world) : nullptr;
    }
};

class DriveRendererTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Once for the program: a later suite's check would put these back over
        // the services installed since, which wrap them (the drive's own).
        static const bool installed = [] {
            static ObjectListMembers members(W2WorldMemberServices::Get());
            static MapObjectFiles files;
            W2WorldMemberServices::Install(&members);
            W2ObjectFiles::Install(&files);
            return true;
        }();
        (void)installed;
        s_ready = vosktest::SampleDriveContentInstalled();
    }
    // The precache world the road's spec made goes before the program's
    // statics do.
    static void TearDownTestSuite() { PrecacheManager::ResetForTests(); }
    void SetUp() override
    {
        ASSERT_TRUE(s_ready);
        std::string error;
        ASSERT_TRUE(m_session.Load(drive::DriveRequest{}, error)) << error;
        ASSERT_TRUE(m_renderer.Start(kWidth, kHeight, VOSK_SOURCE_DIR "/data", error)) << error;
    }

    // The placed object of the asset; fails the test when there is none.
    drive::DriveSceneryView Placed(const char* kuid) const
    {
        for (const drive::DriveSceneryView& object : m_session.Scenery())
            if (object.kuid.ToString() == Zel::PString(kuid))
                return object;
        ADD_FAILURE() << "no " << kuid << " on the route";
        return {};
    }
    // A camera standing off the point by (dx, dy, dz) m, looking at the point.
    static drive::DriveView LookingAt(const WorldCoordinate& at, float dx, float dy, float dz, float up = 0.0f)
    {
        drive::DriveView view;
        view.target = at;
        view.target.z += up;
        view.eye = at;
        view.eye.x += dx;
        view.eye.y += dy;
        view.eye.z += dz;
        view.eye.Normalise();
        return view;
    }

    // The middle of a vehicle, between its ends.
    static WorldCoordinate Middle(const drive::DriveVehicleView& v)
    {
        WorldCoordinate middle = v.front;
        middle.x = (v.front.x + v.rear.x) / 2.0f +
                   float(int32_t(v.rear.cellX) - int32_t(v.front.cellX)) * WorldCoordinate::kCellSize / 2.0f;
        middle.y = (v.front.y + v.rear.y) / 2.0f +
                   float(int32_t(v.rear.cellY) - int32_t(v.front.cellY)) * WorldCoordinate::kCellSize / 2.0f;
        middle.Normalise();
        return middle;
    }
    // The pixels within 3 of the colour times the share of light.
    static size_t Count(const drive::DrivePicture& p, Colour c, float light)
    {
        const int r = int(std::lround(c.r * light)), g = int(std::lround(c.g * light)),
                  b = int(std::lround(c.b * light));
        size_t n = 0;
        for (size_t at = 0; at + 2 < p.rgb.size(); at += 3)
            n += std::abs(p.rgb[at] - r) <= 3 && std::abs(p.rgb[at + 1] - g) <= 3 && std::abs(p.rgb[at + 2] - b) <= 3;
        return n;
    }

    // What a picture adds to the same view drawn without a glow: the pixels
    // brighter by more than 6 in some channel, their middle, the channels'
    // summed rise, and whether any pixel's channel came out darker (a glow
    // only adds light; a painted disc would cover what lies behind it).
    struct Glow
    {
        size_t pixels = 0;
        double x = 0, y = 0;
        double rise[3] = {0, 0, 0};
        bool darker = false;
    };
    static Glow GlowOver(const drive::DrivePicture& lit, const drive::DrivePicture& dark)
    {
        Glow glow;
        if (lit.rgb.size() != dark.rgb.size() || lit.width <= 0)
            return glow;
        for (size_t at = 0; at + 2 < lit.rgb.size(); at += 3) {
            int most = 0;
            for (int c = 0; c < 3; ++c) {
                const int rise = int(lit.rgb[at + size_t(c)]) - int(dark.rgb[at + size_t(c)]);
                glow.darker = glow.darker || rise < -2;
                glow.rise[c] += std::max(rise, 0);
                most = std::max(most, rise);
            }
            if (most > 6) {
                const size_t pixel = at / 3;
                glow.x += double(pixel % size_t(lit.width)) + 0.5;
                glow.y += double(pixel / size_t(lit.width)) + 0.5;
                ++glow.pixels;
            }
        }
        if (glow.pixels) {
            glow.x /= double(glow.pixels);
            glow.y /= double(glow.pixels);
        }
        return glow;
    }

    static constexpr int32_t kWidth = 320, kHeight = 240;
    static inline bool s_ready = false;
    drive::DriveSession m_session;
    drive::DriveRenderer m_renderer;
};

// Seen from the north-east, the hut shows its roof, its east wall and its
// north wall. The sun stands south-east and high: the roof is the hut's
// colour, the east wall has part of the sun's light and the north wall,
// turned from the sun, only the ambient light; each face's share is the
// sun's on its normal (its texture's colour and the texture's darker
// frame both lit by that share).
TEST_F(DriveRendererTest, EachFaceOfAnObjectIsLitByTheSunOnItsNormal)
{
    const drive::DriveSceneryView hut = Placed(kHut);
    drive::DrivePicture picture;
    auto face = [&](float light) {
        return Count(picture, kHutColour, light) + Count(picture, kHutFrameColour, light);
    };
    std::string error;
    const drive::DriveView view = LookingAt(hut.position, 9.0f, 9.0f, 7.0f, 1.5f);
    ASSERT_TRUE(m_renderer.Draw(m_session, picture, error, &view)) << error;
    ASSERT_EQ(picture.rgb.size(), size_t(kWidth) * kHeight * 3);

    struct Face
    {
        const char* what;
        float normal[3];
    };
    const Face faces[] = {{"the roof", {0, 0, 1}}, {"the east wall", {1, 0, 0}}, {"the north wall", {0, 1, 0}}};
    float shares[3];
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(faces[i].what);
        shares[i] = drive::DriveSunlight(faces[i].normal);
        EXPECT_GT(face(shares[i]), size_t(kWidth) * kHeight / 40);
    }
    // Level in full sun keeps its colour; turned from the sun is darkest.
    EXPECT_FLOAT_EQ(shares[0], 1.0f);
    EXPECT_LT(shares[2] + 0.2f, shares[1]);
    EXPECT_LT(shares[1] + 0.2f, shares[0]);
    EXPECT_FLOAT_EQ(shares[2], drive::kDriveAmbientLight);

    // From the south-west the hut's other walls show: the south wall lit
    // more than the east one, the west one as dark as the north one.
    const drive::DriveView behind = LookingAt(hut.position, -9.0f, -9.0f, 7.0f, 1.5f);
    ASSERT_TRUE(m_renderer.Draw(m_session, picture, error, &behind)) << error;
    const float south[3] = {0, -1, 0}, west[3] = {-1, 0, 0};
    EXPECT_GT(drive::DriveSunlight(south), shares[1] + 0.05f);
    EXPECT_FLOAT_EQ(drive::DriveSunlight(west), drive::kDriveAmbientLight);
    EXPECT_GT(face(drive::DriveSunlight(south)), size_t(kWidth) * kHeight / 40) << "south";
    EXPECT_GT(face(drive::DriveSunlight(west)), size_t(kWidth) * kHeight / 40) << "west";
    EXPECT_LT(Count(picture, kHutColour, shares[1]), size_t(kWidth) * kHeight / 200) << "no east wall";
}

// The hut is a stub of the world's object list whose mesh object is a leaf
// of the world's spatial manager; the frame draws the mesh that object
// shows, where it shows it: hidden in the world, it is gone from the
// picture; out of the camera's reach, the world lets it go.
TEST_F(DriveRendererTest, APlacedObjectIsALeafOfTheWorldsSpatialManagerAndTheFrameDrawsItsMesh)
{
    const drive::DriveSceneryView hut = Placed(kHut);
    EXPECT_TRUE(hut.worldMeshes);
    auto withHut = [&](const std::function<void(W2WorldState&, MapObjectStub&)>& body) {
        bool found = false;
        ASSERT_TRUE(m_session.WithWorld([&](W2WorldState& world, WorldList* list) {
            ASSERT_NE(list, nullptr);
            list->ForEach([&](WorldListItem* item) {
                auto* stub = dynamic_cast<MapObjectStub*>(item);
                if (stub && stub->GetAssetKUID().ToString() == Zel::PString(kHut)) {
                    found = true;
                    body(world, *stub);
                }
            });
        }));
        ASSERT_TRUE(found);
    };
    withHut([](W2WorldState& world, MapObjectStub& stub) {
        ASSERT_NE(stub.GetSpatialNode(), nullptr);
        EXPECT_EQ(stub.GetSpatialNode()->GetManager(), world.GetSpatialManager());
        EXPECT_EQ(&stub.GetSpatialNode()->GetObject(), stub.GetMeshObject());
        EXPECT_EQ(stub.GetMeshObject()->GetOwner(), &stub);
    });

    const drive::DriveView view = LookingAt(hut.position, 9.0f, 9.0f, 7.0f, 1.5f);
    const size_t enough = size_t(kWidth) * kHeight / 40;
    auto roof = [&] {
        drive::DrivePicture picture;
        std::string error;
        EXPECT_TRUE(m_renderer.Draw(m_session, picture, error, &view)) << error;
        return Count(picture, kHutColour, 1.0f);
    };
    auto shownHuts = [&] {
        size_t n = 0;
        for (const drive::DriveMeshView& mesh : m_session.WorldMeshes())
            if (mesh.kuid.ToString() == Zel::PString(kHut)) {
                ++n;
                EXPECT_EQ(mesh.mesh, "default");
                const float at[2] = {float(hut.position.cellX) * WorldCoordinate::kCellSize + hut.position.x,
                                     float(hut.position.cellY) * WorldCoordinate::kCellSize + hut.position.y};
                EXPECT_NEAR(mesh.position[0], at[0], 0.01f);
                EXPECT_NEAR(mesh.position[1], at[1], 0.01f);
            }
        return n;
    };
    EXPECT_GT(roof(), enough);
    EXPECT_EQ(shownHuts(), 1u);
    // In the world, the hut's mesh object hides its mesh: the picture has no hut.
    withHut([](W2WorldState&, MapObjectStub& stub) { stub.GetMeshObject()->SetMeshVisible(0, false, 0.0f); });
    EXPECT_LT(roof(), enough / 50);
    EXPECT_EQ(shownHuts(), 0u);
    withHut([](W2WorldState&, MapObjectStub& stub) { stub.GetMeshObject()->SetMeshVisible(0, true, 0.0f); });
    EXPECT_GT(roof(), enough);

    // Seen from 5 km away, the hut is out of reach: its leaf is hidden and
    // its mesh object lets its meshes go; back in reach it shows them again.
    WorldCoordinate far = hut.position;
    far.y += 5000.0f;
    far.Normalise();
    m_session.ShowFrom(far);
    EXPECT_EQ(shownHuts(), 0u);
    withHut([](W2WorldState&, MapObjectStub& stub) {
        EXPECT_FALSE(stub.GetSpatialNode()->IsShownOrQueued());
        EXPECT_EQ(stub.GetMeshObject()->GetLockMask(), 0u);
    });
    m_session.ShowFrom(hut.position);
    EXPECT_EQ(shownHuts(), 1u);
    EXPECT_GT(roof(), enough);
}

// The frame paints what the hut's mesh object loaded: its renderable's
// geometry node shows the client mesh the drive's mesh services made of the
// hut's loaded level (which keeps its blocks for the precache and the ray
// tests), and the frame draws that node's mesh, not the asset's file: given
// an empty mesh, the hut is gone from the picture; given its own back, it
// is there again.
TEST_F(DriveRendererTest, TheFrameDrawsTheClientMeshTheHutsMeshObjectMadeFromItsLoadedLevel)
{
    const drive::DriveSceneryView hut = Placed(kHut);
    const drive::DriveView view = LookingAt(hut.position, 9.0f, 9.0f, 7.0f, 1.5f);
    const size_t enough = size_t(kWidth) * kHeight / 40;
    auto roof = [&] {
        drive::DrivePicture picture;
        std::string error;
        EXPECT_TRUE(m_renderer.Draw(m_session, picture, error, &view)) << error;
        return Count(picture, kHutColour, 1.0f);
    };
    EXPECT_GT(roof(), enough);
    ClientGeometryNode* node = nullptr;
    CXAutoReference<ClientMesh> own;
    ASSERT_TRUE(m_session.WithWorld([&](W2WorldState&, WorldList* list) {
        ASSERT_NE(list, nullptr);
        list->ForEach([&](WorldListItem* item) {
            auto* stub = dynamic_cast<MapObjectStub*>(item);
            if (!stub || stub->GetAssetKUID().ToString() != Zel::PString(kHut))
                return;
            const MeshObject& object = *stub->GetMeshObject();
            ASSERT_TRUE(object.GetInstance(0)->renderable);
            node = object.GetInstance(0)->renderable->GetNode();
            ASSERT_NE(node, nullptr);
            own = CXAutoReference<ClientMesh>::Share(node->GetMesh());
            auto* spec = dynamic_cast<MeshObjectSpecMixin*>(object.GetSpec().Get());
            ASSERT_NE(spec, nullptr);
            const std::shared_ptr<const MeshLODTable> levels = spec->GetEntry(0)->resource.GetMesh();
            ASSERT_TRUE(levels);
            auto* services = dynamic_cast<ClientMeshResourceServices*>(&MeshResourceServices::Get());
            ASSERT_NE(services, nullptr) << "the drive's mesh services are installed";
            EXPECT_EQ(services->GetClientMesh(*levels).Get(), own.Get());
            const HolvarIndexedMeshDefinition& level = *levels->GetLOD(0).lod;
            ASSERT_GT(level.GetChunkCount(), 0u);
            for (uint32_t c = 0; c < level.GetChunkCount(); ++c)
                EXPECT_NE(level.GetChunk(c)->GetVertexBytes(), nullptr) << c;
        });
    }));
    ASSERT_TRUE(own);
    size_t shown = 0;
    for (const drive::DriveMeshView& mesh : m_session.WorldMeshes())
        if (mesh.kuid.ToString() == Zel::PString(kHut)) {
            ++shown;
            EXPECT_EQ(mesh.geometry.Get(), own.Get());
            EXPECT_FALSE(mesh.chunkTextures.empty());
        }
    EXPECT_EQ(shown, 1u);

    auto empty = CXAutoReference<ClientMesh>::Adopt(new ClientMesh());
    empty->SetLODCount(1, true);
    ASSERT_TRUE(m_session.WithWorld([&](W2WorldState&, WorldList*) { node->SetMesh(empty.Get()); }));
    EXPECT_LT(roof(), enough / 50);
    ASSERT_TRUE(m_session.WithWorld([&](W2WorldState&, WorldList*) { node->SetMesh(own.Get()); }));
    EXPECT_GT(roof(), enough);
}

// The render server draws the hut from its copy of the client mesh the
// hut's mesh object shows, made the first frame the hut is shown: with the
// client chunks' data dropped after that frame, the next frames show the
// hut as before; a render server started anew has no copy, and the dropped
// data gives it none, so its picture has no hut.
TEST_F(DriveRendererTest, AMeshObjectIsDrawnFromTheServersCopyOfItsClientMesh)
{
    const drive::DriveSceneryView hut = Placed(kHut);
    const drive::DriveView view = LookingAt(hut.position, 9.0f, 9.0f, 7.0f, 1.5f);
    const size_t enough = size_t(kWidth) * kHeight / 40;
    auto roof = [&] {
        drive::DrivePicture picture;
        std::string error;
        EXPECT_TRUE(m_renderer.Draw(m_session, picture, error, &view)) << error;
        return Count(picture, kHutColour, 1.0f);
    };
    EXPECT_EQ(m_renderer.ServerMeshCount(), 0u);
    const size_t first = roof();
    EXPECT_GT(first, enough);
    const size_t copies = m_renderer.ServerMeshCount();
    EXPECT_GT(copies, 0u);

    CXAutoReference<ClientMesh> geometry;
    for (const drive::DriveMeshView& mesh : m_session.WorldMeshes())
        if (mesh.kuid.ToString() == Zel::PString(kHut))
            geometry = mesh.geometry;
    ASSERT_TRUE(geometry);
    size_t dropped = 0;
    ASSERT_TRUE(m_session.WithWorld([&](W2WorldState&, WorldList*) {
        for (uint32_t i = 0; i < geometry->GetLODCount(); ++i)
            if (ClientLOD* lod = geometry->GetLOD(i).lod.Get())
                for (uint32_t c = 0; c < lod->GetChunkCount(); ++c)
                    if (ClientChunk* chunk = lod->GetChunk(c).Get()) {
                        chunk->SetVertexData(chunk->GetPendingDecl(), 0, nullptr);
                        chunk->SetIndexData(0, nullptr);
                        ++dropped;
                    }
    }));
    ASSERT_GT(dropped, 0u);
    EXPECT_EQ(roof(), first);
    EXPECT_EQ(roof(), first);
    EXPECT_EQ(m_renderer.ServerMeshCount(), copies) << "one copy a mesh, made once";

    std::string error;
    ASSERT_TRUE(m_renderer.Start(kWidth, kHeight, VOSK_SOURCE_DIR "/data", error)) << error;
    EXPECT_EQ(m_renderer.ServerMeshCount(), 0u);
    EXPECT_LT(roof(), enough / 50);
}

// The copies' materials show their meshes' textures: from straight above,
// the hut's roof shows its texture's darker frame (its panel lines) round
// its own colour, which flat colours never drew. Each texture file shown is
// loaded once, however many frames and meshes show it; a server started
// anew loads them again.
TEST_F(DriveRendererTest, TheMeshesShowTheirTexturesEachFileLoadedOnce)
{
    const drive::DriveSceneryView hut = Placed(kHut);
    const drive::DriveView view = LookingAt(hut.position, 0.0f, 0.0f, 14.0f);
    constexpr Colour kFrame = kHutFrameColour;
    auto draw = [&] {
        drive::DrivePicture picture;
        std::string error;
        EXPECT_TRUE(m_renderer.Draw(m_session, picture, error, &view)) << error;
        return picture;
    };
    const drive::DrivePicture picture = draw();
    EXPECT_GT(Count(picture, kHutColour, 1.0f), size_t(kWidth) * kHeight / 20);
    EXPECT_GT(Count(picture, kFrame, 1.0f), size_t(kWidth) / 2) << "the roof's panel lines";
    std::set<std::string> files;
    for (const drive::DriveMeshView& mesh : m_session.WorldMeshes())
        for (const std::string& file : mesh.chunkTextures)
            if (mesh.geometry && !file.empty())
                files.insert(std::string(mesh.kuid.ToString().TextOrEmpty()) + " " + file);
    ASSERT_GT(files.size(), 1u);
    EXPECT_EQ(m_renderer.ServerTextureCount(), files.size());
    EXPECT_EQ(m_renderer.ServerTextureLoads(), files.size());
    draw();
    EXPECT_EQ(m_renderer.ServerTextureLoads(), files.size()) << "loaded once";

    std::string error;
    ASSERT_TRUE(m_renderer.Start(kWidth, kHeight, VOSK_SOURCE_DIR "/data", error)) << error;
    EXPECT_EQ(m_renderer.ServerTextureCount(), 0u);
    EXPECT_EQ(Count(draw(), kFrame, 1.0f), Count(picture, kFrame, 1.0f));
    EXPECT_EQ(m_renderer.ServerTextureLoads(), files.size());
}

// A texture-group swap on the hut (its "body.texture" replaced by the blue
// wagon's file of the same name, as a script's texture-group entry gives
// it) shows in the picture: its roof turns from the hut's colour to the
// wagon's blue, though the drive's world loaded before the server and its
// materials have no texture slots to take the texture.
TEST_F(DriveRendererTest, AReplacedTextureOfAPlacedObjectChangesThePicture)
{
    const drive::DriveSceneryView hut = Placed(kHut);
    const drive::DriveView view = LookingAt(hut.position, 0.0f, 0.0f, 14.0f);
    constexpr Colour kWagonBlue{40, 70, 210};
    const size_t enough = size_t(kWidth) * kHeight / 20;
    auto draw = [&] {
        drive::DrivePicture picture;
        std::string error;
        EXPECT_TRUE(m_renderer.Draw(m_session, picture, error, &view)) << error;
        return picture;
    };
    const drive::DrivePicture before = draw();
    EXPECT_GT(Count(before, kHutColour, 1.0f), enough);
    EXPECT_LT(Count(before, kWagonBlue, 1.0f), enough / 50);

    const KUID wagon(-1, 990002, 127);
    KOBAssetHandle handle;
    ASSERT_TRUE(KOBAssetHandle::Open(handle, wagon, kKOBOpenQuiet, nullptr));
    const CXAutoReference<HolvarAssetAccessor> files = handle.GetAccessor();
    ASSERT_TRUE(files);
    SpecReference group;
    KUID wanted = wagon;
    KOBGetSpecFromAsset(group, nullptr, wanted, nullptr, false, false);
    ASSERT_TRUE(group);
    auto* texture = new HolvarTextureResource;
    texture->SetSource(files.Get(), CXString("body.texture"), false);
    const ResourceHandle blue(group, texture, true);
    bool replaced = false;
    ASSERT_TRUE(m_session.WithWorld([&](W2WorldState&, WorldList* list) {
        ASSERT_NE(list, nullptr);
        list->ForEach([&](WorldListItem* item) {
            auto* stub = dynamic_cast<MapObjectStub*>(item);
            if (!stub || stub->GetAssetKUID().ToString() != Zel::PString(kHut) || !stub->GetMeshObject())
                return;
            stub->GetMeshObject()->ReplaceTexture(Zel::PString("body.texture"), blue, MeshObject::kAllMeshes);
            replaced = true;
        });
    }));
    ASSERT_TRUE(replaced);
    const drive::DrivePicture after = draw();
    EXPECT_GT(Count(after, kWagonBlue, 1.0f), enough) << "the roof is the wagon's blue";
    EXPECT_LT(Count(after, kHutColour, 1.0f), enough / 50) << "and no longer the hut's colour";
    size_t fromWagon = 0;
    for (const drive::DriveMeshView& mesh : m_session.WorldMeshes())
        if (mesh.kuid.ToString() == Zel::PString(kHut))
            for (size_t c = 0; c < mesh.chunkTextureAssets.size(); ++c)
                if (mesh.chunkTextureAssets[c] == wagon) {
                    EXPECT_EQ(mesh.chunkTextures[c], "body.texture");
                    ++fromWagon;
                }
    EXPECT_GT(fromWagon, 0u) << "the hut's chunks name the wagon's file";
}

// The drive's frame without its world's texts, its train's lights and, unless
// asked for, its train's smoke (and, asked to, without the placed objects'
// lamps): every other part as the session gives it.
class SessionWithoutTexts final : public drive::DriveScene
{
public:
    explicit SessionWithoutTexts(drive::DriveSession& session, bool smoke = false, bool lamps = true)
        : m_session(session), m_smoke(smoke), m_lamps(lamps)
    {
    }
    bool WithTrackAndGround(const std::function<void(WorldCel&, Ground&)>& body) override
    {
        return m_session.WithTrackAndGround(body);
    }
    void ShowFrom(const WorldCoordinate& at) override { m_session.ShowFrom(at); }
    std::vector<drive::DriveSceneryView> Scenery() const override
    {
        std::vector<drive::DriveSceneryView> scenery = m_session.Scenery();
        if (!m_lamps)
            for (drive::DriveSceneryView& object : scenery)
                object.coronas.clear();
        return scenery;
    }
    std::vector<drive::DriveMeshView> WorldMeshes() const override { return m_session.WorldMeshes(); }
    std::vector<drive::DriveCarView> Cars() const override { return m_session.Cars(); }
    std::vector<drive::DriveVehicleView> TrainVehicles() const override { return m_session.TrainVehicles(); }
    std::vector<drive::DriveParticleView> VehicleParticles() const override
    {
        return m_smoke ? m_session.VehicleParticles() : std::vector<drive::DriveParticleView>{};
    }
    std::vector<drive::DriveParticleView> SceneryParticles() const override
    {
        return m_smoke ? m_session.SceneryParticles() : std::vector<drive::DriveParticleView>{};
    }
    std::vector<drive::DriveBeamView> VehicleBeams() const override { return m_session.VehicleBeams(); }
    float NightLevel() const override { return m_session.NightLevel(); }

private:
    drive::DriveSession& m_session;
    const bool m_smoke;
    const bool m_lamps;
};

// A drive made as the program makes it: its picture's server first, with
// the program's client of the resources' textures, then its session, which
// goes before the server.
class DriveServerFirstTest : public DriveRendererTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(s_ready);
        ResourceRenderClient::Install(&m_textures);
        std::string error;
        m_first = std::make_unique<drive::DriveRenderer>();
        ASSERT_TRUE(m_first->Start(kWidth, kHeight, VOSK_SOURCE_DIR "/data", error)) << error;
        m_drive = std::make_unique<drive::DriveSession>();
        ASSERT_TRUE(m_drive->Load(drive::DriveRequest{}, error)) << error;
    }
    // The textures kept past the session give their server objects back
    // through the client as the server stops.
    void TearDown() override
    {
        m_drive.reset();
        m_first.reset();
        ResourceRenderClient::Install(nullptr);
    }

    ServerResourceRenderClient m_textures;
    std::unique_ptr<drive::DriveRenderer> m_first;
    std::unique_ptr<drive::DriveSession> m_drive;
};

// A mesh's name effect is a text on its point, drawn by the server the
// drive runs: the sample platform's name ("Vosk", in white) lies on the
// platform's top, where the camera looks. Against the same frame drawn
// without the world's texts, its letters are pixels whiter than the
// platform (its blue well above the platform's), around the picture's
// centre, and nothing else differs but the letters' edges; the text is
// built once, not again for the next frame.
TEST_F(DriveServerFirstTest, AMeshsNameEffectShowsItsTextOnItsPoint)
{
    drive::DriveSession& session = *m_drive;
    drive::DriveSceneryView platform;
    for (const drive::DriveSceneryView& object : session.Scenery())
        if (object.kuid.ToString() == Zel::PString("<kuid:-1:990018>"))
            platform = object;
    ASSERT_FALSE(platform.kuid.IsNull()) << "the platform is on the route";
    const drive::DriveView view = LookingAt(platform.position, 0.0f, -2.0f, 9.0f, 1.0f);
    drive::DrivePicture shown, without;
    std::string error;
    ASSERT_TRUE(m_first->Draw(session, shown, error, &view)) << error;
    SessionWithoutTexts plain(session);
    ASSERT_TRUE(m_first->Draw(plain, without, error, &view)) << error;
    ASSERT_EQ(shown.rgb.size(), without.rgb.size());
    // The letters' texels change the platform's colour well (their lit
    // white cores far bluer than it is); nothing else changes.
    size_t letters = 0, whiter = 0, changed = 0;
    double meanX = 0, meanY = 0;
    for (size_t at = 0; at + 2 < shown.rgb.size(); at += 3) {
        const uint8_t* a = &shown.rgb[at];
        const uint8_t* b = &without.rgb[at];
        changed += a[0] != b[0] || a[1] != b[1] || a[2] != b[2];
        whiter += a[2] > b[2] + 40;
        if (std::max({std::abs(a[0] - b[0]), std::abs(a[1] - b[1]), std::abs(a[2] - b[2])}) >= 20) {
            ++letters;
            meanX += double((at / 3) % size_t(kWidth));
            meanY += double((at / 3) / size_t(kWidth));
        }
    }
    ASSERT_GT(letters, size_t(kWidth) * kHeight / 200) << "the letters on the platform";
    EXPECT_GT(whiter, 20u) << "their white";
    meanX /= double(letters);
    meanY /= double(letters);
    EXPECT_NEAR(meanX, kWidth / 2.0, kWidth / 10.0);
    EXPECT_NEAR(meanY, kHeight / 2.0, kHeight / 8.0);
    EXPECT_LT(changed, letters * 4) << "only the letters and their edges";
    // Where the letters are the platform shows without them.
    EXPECT_GT(Count(without, kPlatform, 1.0f), size_t(kWidth) * kHeight / 4);
    // The text is the platform's mesh's, built once.
    size_t texts = 0;
    int32_t builds = 0;
    auto look = [&] {
        ASSERT_TRUE(session.WithMeshWorld([&](MeshObjectWorld& meshes) {
            const auto* effects = dynamic_cast<const FXTextMeshEffects*>(meshes.effects);
            ASSERT_NE(effects, nullptr);
            texts = effects->GetTextCount();
            builds = 0;
            effects->ForEachText([&](const FXText& text) {
                EXPECT_EQ(text.GetText(), Zel::PString("Vosk"));
                EXPECT_FALSE(text.IsBuilding());
                builds += text.GetBuildCount();
            });
        }));
    };
    look();
    EXPECT_EQ(texts, 1u);
    EXPECT_EQ(builds, 1);
    drive::DrivePicture again;
    ASSERT_TRUE(m_first->Draw(session, again, error, &view)) << error;
    EXPECT_EQ(again.rgb, shown.rgb);
    look();
    EXPECT_EQ(builds, 1);
}

// Where a frame with texts differs from the same frame without them.
struct TextPixels
{
    size_t letters = 0; // pixels changed well (by 20 or more in a channel)
    size_t whiter = 0;  // pixels far bluer: the white letters on the platform
    size_t changed = 0; // pixels changed at all
    double meanX = 0, meanY = 0;
};

TextPixels CompareTexts(const drive::DrivePicture& shown, const drive::DrivePicture& without, int32_t width)
{
    TextPixels out;
    for (size_t at = 0; at + 2 < shown.rgb.size() && at + 2 < without.rgb.size(); at += 3) {
        const uint8_t* a = &shown.rgb[at];
        const uint8_t* b = &without.rgb[at];
        out.changed += a[0] != b[0] || a[1] != b[1] || a[2] != b[2];
        out.whiter += a[2] > b[2] + 40;
        if (std::max({std::abs(a[0] - b[0]), std::abs(a[1] - b[1]), std::abs(a[2] - b[2])}) >= 20) {
            ++out.letters;
            out.meanX += double((at / 3) % size_t(width));
            out.meanY += double((at / 3) / size_t(width));
        }
    }
    if (out.letters) {
        out.meanX /= double(out.letters);
        out.meanY /= double(out.letters);
    }
    return out;
}

// A restarted server draws the drive's texts again: the quads the world
// made on the server that stopped are none of the new one's, so the texts
// are built again on the running server, and the frame draws their own new
// quads where the texts stand and as the first server drew them (no copy).
TEST_F(DriveServerFirstTest, ARestartedServerRebuildsTheTextsOnItselfAndDrawsThemAsTheFirstDid)
{
    drive::DriveSession& session = *m_drive;
    drive::DriveSceneryView platform;
    for (const drive::DriveSceneryView& object : session.Scenery())
        if (object.kuid.ToString() == Zel::PString("<kuid:-1:990018>"))
            platform = object;
    ASSERT_FALSE(platform.kuid.IsNull()) << "the platform is on the route";
    const drive::DriveView view = LookingAt(platform.position, 0.0f, -2.0f, 9.0f, 1.0f);
    drive::DrivePicture first, restarted, without;
    std::string error;
    ASSERT_TRUE(m_first->Draw(session, first, error, &view)) << error;
    EXPECT_EQ(m_first->ServerTextCopyCount(), 0u) << "the first server drew the texts' own quads";
    auto texts = [&](int32_t& builds, const E2::ServerInterface*& server) {
        builds = 0;
        server = nullptr;
        ASSERT_TRUE(session.WithMeshWorld([&](MeshObjectWorld& meshes) {
            const auto* effects = dynamic_cast<const FXTextMeshEffects*>(meshes.effects);
            ASSERT_NE(effects, nullptr);
            effects->ForEachText([&](const FXText& t) {
                builds += t.GetBuildCount();
                server = t.GetServer();
            });
        }));
    };
    int32_t builds = 0;
    const E2::ServerInterface* server = nullptr;
    texts(builds, server);
    EXPECT_EQ(builds, 1);
    const E2::ServerInterface* before = server;
    ASSERT_NE(before, nullptr);

    ASSERT_TRUE(m_first->Start(kWidth, kHeight, VOSK_SOURCE_DIR "/data", error)) << error;
    ASSERT_TRUE(m_first->Draw(session, restarted, error, &view)) << error;
    EXPECT_EQ(m_first->ServerTextCopyCount(), 0u) << "drawn from the rebuilt quads";
    texts(builds, server);
    EXPECT_EQ(builds, 2) << "built once more, on the new server";
    EXPECT_EQ(server, E2::ServerInterface::Get());
    EXPECT_NE(server, before);
    SessionWithoutTexts plain(session);
    ASSERT_TRUE(m_first->Draw(plain, without, error, &view)) << error;
    const TextPixels text = CompareTexts(restarted, without, kWidth);
    ASSERT_GT(text.letters, size_t(kWidth) * kHeight / 200) << "the letters on the platform";
    EXPECT_GT(text.whiter, 20u);
    EXPECT_NEAR(text.meanX, kWidth / 2.0, kWidth / 10.0);
    EXPECT_NEAR(text.meanY, kHeight / 2.0, kHeight / 8.0);
    const TextPixels same = CompareTexts(restarted, first, kWidth);
    EXPECT_EQ(same.letters, 0u) << "drawn as the first server drew them";
    EXPECT_LT(same.changed, text.letters / 20);
    drive::DrivePicture again;
    ASSERT_TRUE(m_first->Draw(session, again, error, &view)) << error;
    EXPECT_EQ(again.rgb, restarted.rgb);
    texts(builds, server);
    EXPECT_EQ(builds, 2) << "not built again for the next frame";
}

// The train's vehicles are mesh objects of the drive's world: each shows
// its asset's default mesh where the vehicle stands (halfway between its
// ends), named by its place in the train, and the frame draws the train
// from those meshes: a vehicle whose node shows nothing is gone from the
// picture, and the cab's vehicle is left out.
// One view, with its target and the sun's shadow view, serves every frame:
// the frames after the first add no view to the server and draw one scene
// byte for byte as the first did.
TEST_F(DriveRendererTest, OneViewAndItsShadowViewServeEveryFrame)
{
    auto views = [] {
        std::vector<const E2::RenderView*> out;
        E2::RenderViewManager* manager = E2::RenderViewManager::GetPublished();
        if (!manager)
            return out;
        manager->LockViews();
        for (const E2::RenderView* v : manager->GetViews())
            out.push_back(v);
        manager->UnlockViews();
        std::sort(out.begin(), out.end());
        return out;
    };
    drive::DrivePicture first;
    std::string error;
    ASSERT_TRUE(m_renderer.Draw(m_session, first, error)) << error;
    const std::vector<const E2::RenderView*> kept = views();
    ASSERT_GE(kept.size(), 2u) << "the frame's view and its shadow view";
    for (int frame = 2; frame <= 4; ++frame) {
        SCOPED_TRACE(frame);
        drive::DrivePicture again;
        ASSERT_TRUE(m_renderer.Draw(m_session, again, error)) << error;
        EXPECT_EQ(views(), kept);
        EXPECT_TRUE(again.rgb == first.rgb);
    }
}

TEST_F(DriveRendererTest, TheTrainsVehiclesAreMeshObjectsOfTheWorldAndTheFrameDrawsThem)
{
    const std::vector<drive::DriveVehicleView> vehicles = m_session.TrainVehicles();
    ASSERT_GE(vehicles.size(), 2u);
    std::vector<const drive::DriveMeshView*> bodies(vehicles.size(), nullptr);
    const std::vector<drive::DriveMeshView> meshes = m_session.WorldMeshes();
    // Each vehicle's body: the mesh of its own asset (a bogey's are its bogey's).
    for (const drive::DriveMeshView& mesh : meshes)
        if (mesh.vehicle >= 0) {
            ASSERT_LT(size_t(mesh.vehicle), vehicles.size());
            if (mesh.kuid != vehicles[size_t(mesh.vehicle)].kuid)
                continue;
            EXPECT_EQ(bodies[size_t(mesh.vehicle)], nullptr) << "one body mesh a vehicle";
            bodies[size_t(mesh.vehicle)] = &mesh;
        }
    for (size_t i = 0; i < vehicles.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_NE(bodies[i], nullptr);
        EXPECT_EQ(bodies[i]->kuid, vehicles[i].kuid);
        EXPECT_EQ(bodies[i]->mesh, "default");
        EXPECT_TRUE(bodies[i]->geometry);
        const WorldCoordinate& f = vehicles[i].front;
        const WorldCoordinate& r = vehicles[i].rear;
        const float mid[2] = {(float(f.cellX + r.cellX) * WorldCoordinate::kCellSize + f.x + r.x) / 2.0f,
                              (float(f.cellY + r.cellY) * WorldCoordinate::kCellSize + f.y + r.y) / 2.0f};
        EXPECT_NEAR(bodies[i]->position[0], mid[0], 0.5f);
        EXPECT_NEAR(bodies[i]->position[1], mid[1], 0.5f);
    }

    // A camera beside the front vehicle, looking at it.
    drive::DriveView view = LookingAt(Middle(vehicles[0]), 0.0f, -25.0f, 12.0f, 1.5f);
    auto draw = [&] {
        drive::DrivePicture picture;
        std::string error;
        EXPECT_TRUE(m_renderer.Draw(m_session, picture, error, &view)) << error;
        return picture.rgb;
    };
    auto differing = [](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
        size_t n = 0;
        for (size_t i = 0; i + 2 < a.size() && i + 2 < b.size(); i += 3)
            n += a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2];
        return n;
    };
    const std::vector<uint8_t> whole = draw();
    // The front vehicle's client mesh (its asset's alone) given an empty
    // level: the frame draws what the mesh object shows, so the vehicle goes.
    ClientMesh& front = *bodies[0]->geometry;
    for (size_t i = 1; i < vehicles.size(); ++i)
        ASSERT_NE(bodies[i]->geometry.Get(), &front);
    const CXAutoReference<ClientLOD> level = front.GetLOD(0).lod;
    const float reach = front.GetLOD(0).distance;
    ASSERT_TRUE(level);
    auto empty = CXAutoReference<ClientLOD>::Adopt(new ClientLOD());
    ASSERT_TRUE(m_session.WithWorld([&](W2WorldState&, WorldList*) { front.SetLOD(0, empty.Get(), reach); }));
    const std::vector<uint8_t> gone = draw();
    EXPECT_GT(differing(whole, gone), size_t(kWidth) * kHeight / 20) << "the front vehicle is gone";
    ASSERT_TRUE(m_session.WithWorld([&](W2WorldState&, WorldList*) { front.SetLOD(0, level.Get(), reach); }));
    EXPECT_EQ(differing(whole, draw()), 0u);

    // Seen from inside the front vehicle's cab, it is not drawn.
    view.hiddenVehicle = 0;
    const std::vector<uint8_t> cab = draw();
    EXPECT_EQ(differing(gone, cab), 0u) << "the front vehicle is left out, as without its mesh";
    view.hiddenVehicle = -1;
    EXPECT_EQ(differing(whole, draw()), 0u);
}

// A pixel's ray leaves the eye through the pixel's centre: the picture's
// centre looks at the target, its top and bottom edges half the field of
// view above and below it, its sides as far across as the picture is wide.
TEST(DriveScreenRay, APixelsRayLeavesTheEyeThroughItsCentre)
{
    drive::DriveView view;
    view.eye = WorldCoordinate(0, 0, 10.0f, 20.0f, 30.0f);
    view.target = WorldCoordinate(0, 0, 10.0f, 120.0f, 30.0f); // looking north, level
    const float half = drive::kDriveVerticalFov / 2.0f;
    struct Case
    {
        float x, y;
        float direction[3];
    };
    // A 400 x 200 picture: its edges' pixel centres lie half a pixel inside.
    const float top = std::tan(half) * (1.0f - 1.0f / 200.0f), side = std::tan(half) * 2.0f * (1.0f - 1.0f / 400.0f);
    const Case cases[] = {
        {199.5f, 99.5f, {0, 1, 0}},
        {199.5f, 0.0f, {0, 1, top}},
        {199.5f, 199.0f, {0, 1, -top}},
        {0.0f, 99.5f, {-side, 1, 0}},
        {399.0f, 99.5f, {side, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
        float origin[3], direction[3];
        ASSERT_TRUE(drive::DriveScreenRay(&view, 400, 200, c.x, c.y, origin, direction));
        EXPECT_FLOAT_EQ(origin[0], 10.0f);
        EXPECT_FLOAT_EQ(origin[1], 20.0f);
        EXPECT_FLOAT_EQ(origin[2], 30.0f);
        const float n = std::sqrt(c.direction[0] * c.direction[0] + c.direction[1] * c.direction[1] +
                                  c.direction[2] * c.direction[2]);
        for (int a = 0; a < 3; ++a)
            EXPECT_NEAR(direction[a], c.direction[a] / n, 1e-5f) << a;
    }
    float origin[3], direction[3];
    view.target = view.eye;
    EXPECT_FALSE(drive::DriveScreenRay(&view, 400, 200, 1, 1, origin, direction)) << "the eye is its target";
    EXPECT_FALSE(drive::DriveScreenRay(nullptr, 0, 200, 1, 1, origin, direction)) << "no pixels";
    EXPECT_TRUE(drive::DriveScreenRay(nullptr, 400, 200, 1, 1, origin, direction)) << "the fixed camera";
}

// Picking at the picture: a pixel that shows the hut picks the hut (from the
// meshes its mesh object loaded); one that shows the sky picks nothing.
TEST_F(DriveRendererTest, APixelThatShowsTheHutPicksItAndOneOfTheSkyPicksNothing)
{
    const drive::DriveSceneryView hut = Placed(kHut);
    const drive::DriveView view = LookingAt(hut.position, 9.0f, 9.0f, 7.0f, 1.5f);
    drive::DrivePicture picture;
    std::string error;
    ASSERT_TRUE(m_renderer.Draw(m_session, picture, error, &view)) << error;
    auto find = [&](auto&& wanted) {
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x) {
                const uint8_t* p = &picture.rgb[(size_t(y) * kWidth + size_t(x)) * 3];
                if (wanted(p))
                    return std::pair<int32_t, int32_t>{x, y};
            }
        return std::pair<int32_t, int32_t>{-1, -1};
    };
    const auto roof = find([](const uint8_t* p) {
        return std::abs(p[0] - kHutColour.r) <= 3 && std::abs(p[1] - kHutColour.g) <= 3 && std::abs(p[2] - kHutColour.b) <= 3;
    });
    ASSERT_GE(roof.first, 0) << "the picture shows the hut's roof";
    drive::DrivePicked picked;
    ASSERT_TRUE(drive::DrivePickAtScreen(m_session, &view, kWidth, kHeight, float(roof.first), float(roof.second), picked));
    EXPECT_EQ(picked.kuid.ToString(), Zel::PString(kHut));
    uint32_t hutId = 0;
    ASSERT_TRUE(m_session.WithWorld([&](W2WorldState&, WorldList* list) {
        list->ForEach([&](WorldListItem* item) {
            auto* stub = dynamic_cast<MapObjectStub*>(item);
            if (stub && stub->GetAssetKUID().ToString() == Zel::PString(kHut))
                hutId = stub->GetId();
        });
    }));
    EXPECT_EQ(picked.id, hutId);

    const auto sky = find([](const uint8_t* p) { return p[0] == 135 && p[1] == 185 && p[2] == 235; });
    ASSERT_GE(sky.first, 0) << "the picture shows the sky";
    EXPECT_FALSE(drive::DrivePickAtScreen(m_session, &view, kWidth, kHeight, float(sky.first), float(sky.second), picked));
}

// The world's mesh objects play their sounds on the world's sound manager
// once its sound part has started one (the drive starts none itself), and
// no longer once the world stopped it.
TEST_F(DriveRendererTest, TheMeshObjectsTakeTheWorldsSoundManagerOnceItIsStarted)
{
    const drive::DriveSceneryView hut = Placed(kHut);
    auto hutSounds = [&] {
        SoundManager* found = nullptr;
        EXPECT_TRUE(m_session.WithWorld([&](W2WorldState&, WorldList* list) {
            list->ForEach([&](WorldListItem* item) {
                auto* stub = dynamic_cast<MapObjectStub*>(item);
                if (stub && stub->GetAssetKUID().ToString() == Zel::PString(kHut) && stub->GetMeshObject())
                    found = stub->GetMeshObject()->GetWorld()->sounds;
            });
        }));
        return found;
    };
    m_session.ShowFrom(hut.position);
    EXPECT_EQ(hutSounds(), nullptr) << "not started";
    SoundManager* manager = nullptr;
    ASSERT_TRUE(m_session.WithWorld([&](W2WorldState& world, WorldList*) {
        GSOWorldSoundMember* sounds = GSOWorldSoundMember::Find(world);
        ASSERT_NE(sounds, nullptr);
        EXPECT_FALSE(sounds->IsStarted());
        manager = sounds->GetStartedManager();
    }));
    ASSERT_NE(manager, nullptr);
    m_session.ShowFrom(hut.position);
    EXPECT_EQ(hutSounds(), manager);
    ASSERT_TRUE(m_session.WithWorld([&](W2WorldState& world, WorldList*) {
        GSOWorldSoundMember::Find(world)->Call(W2MemberCall::Stop, 0.0f, 0);
    }));
    m_session.ShowFrom(hut.position);
    EXPECT_EQ(hutSounds(), nullptr) << "stopped";
}

// The road over the line carries the route's road car: at the load a car
// stands on each road stretch each way, in its lane beside the road's
// centre line; once the level crossing has opened (it is opening at the
// load, and holds the cars coming to it), each drives along the road at its
// speed; a camera beside one sees it in its asset's colour.
TEST_F(DriveRendererTest, TheRoadsCarsDriveAlongTheRoadAndAreDrawn)
{
    constexpr float kRoadX = 695.0f, kLane = 1.7f;
    const auto crossingOpen = [&] {
        for (const drive::DriveSceneryView& object : m_session.Scenery())
            if (object.crossingState > 0)
                return false;
        for (const drive::DriveCarView& car : m_session.Cars())
            if (car.held)
                return false;
        return true;
    };
    // ... and the cars it held are back at their own speeds.
    const auto steady = [&] {
        const std::vector<drive::DriveCarView> was = m_session.Cars();
        m_session.Step(1.0f / 30.0f);
        const std::vector<drive::DriveCarView> now = m_session.Cars();
        if (now.size() != was.size())
            return false;
        for (size_t i = 0; i < now.size(); ++i)
            if (std::fabs(now[i].speed - was[i].speed) > 1e-3f)
                return false;
        return true;
    };
    bool ready = false;
    for (int i = 0; i < 300 && !ready; ++i)
        ready = steady() && crossingOpen();
    ASSERT_TRUE(ready);
    const std::vector<drive::DriveCarView> before = m_session.Cars();
    ASSERT_GE(before.size(), 2u);
    for (const drive::DriveCarView& car : before) {
        EXPECT_EQ(car.kuid.ToString(), Zel::PString("<kuid:-1:990021>"));
        EXPECT_NEAR(std::fabs(car.position[0] - kRoadX), kLane, 0.05f) << "in a lane";
        EXPECT_GT(car.speed, 5.0f);
    }
    constexpr int kSteps = 60; // two seconds
    for (int i = 0; i < kSteps; ++i)
        m_session.Step(1.0f / 30.0f);
    const std::vector<drive::DriveCarView> after = m_session.Cars();
    ASSERT_EQ(after.size(), before.size()) << "none spawned or left in two seconds";
    size_t north = 0, south = 0;
    for (size_t i = 0; i < after.size(); ++i) {
        const float moved = after[i].position[1] - before[i].position[1];
        EXPECT_NEAR(after[i].position[0], before[i].position[0], 0.05f) << "along the road";
        EXPECT_NEAR(std::fabs(moved), before[i].speed * 2.0f, 2.0f) << i;
        // Heading along the way it goes: north is yaw 0, south is pi.
        EXPECT_NEAR(std::cos(after[i].yaw), moved > 0 ? 1.0f : -1.0f, 0.01f) << i;
        (moved > 0 ? north : south) += 1;
    }
    EXPECT_GT(north, 0u);
    EXPECT_GT(south, 0u);
    // Cars going either way keep to opposite sides of the road.
    for (const drive::DriveCarView& car : after)
        for (const drive::DriveCarView& other : after)
            if (std::cos(car.yaw) * std::cos(other.yaw) < 0) {
                EXPECT_LT((car.position[0] - kRoadX) * (other.position[0] - kRoadX), 0.0f);
            }

    WorldCoordinate at(0, 0, after[0].position[0], after[0].position[1], after[0].position[2]);
    at.Normalise();
    const drive::DriveView view = LookingAt(at, 8.0f, -8.0f, 6.0f);
    drive::DrivePicture picture;
    std::string error;
    ASSERT_TRUE(m_renderer.Draw(m_session, picture, error, &view)) << error;
    constexpr Colour kCar{120, 40, 170};
    const float up[3] = {0, 0, 1};
    EXPECT_GT(Count(picture, kCar, drive::DriveSunlight(up)), size_t(kWidth) * kHeight / 200) << "its roof";
}

// The road's cars are trackside objects of the drive's object list, never
// among its placed scenery: each has its mesh object in the world's mesh
// world, shown where the car stands (its mesh 1 m behind it in its travel),
// and so do the cars the road's ends spawn later; a car that leaves the road
// leaves the list and its mesh with it.
TEST_F(DriveRendererTest, TheRoadsCarsArePlacedObjectsWhoseMeshesTheWorldShows)
{
    const KUID car = KUID::Parse("<kuid:-1:990021>", false);
    auto listed = [&] {
        std::vector<const CarObject*> cars;
        EXPECT_TRUE(m_session.WithWorld([&](W2WorldState&, WorldList* list) {
            ASSERT_NE(list, nullptr);
            list->ForEach([&](WorldListItem* item) {
                if (const auto* c = dynamic_cast<const CarObject*>(item)) {
                    EXPECT_NE(c->GetMeshObject(), nullptr) << "its mesh object is the world's";
                    EXPECT_EQ(c->GetAssetKUID(), car);
                    cars.push_back(c);
                }
            });
        }));
        return cars;
    };
    for (const drive::DriveSceneryView& placed : m_session.Scenery())
        EXPECT_NE(placed.kuid, car) << "the cars are no scenery";
    // Cars come and go at the road's ends (a new car may take a gone one's memory).
    size_t before = 0;
    bool spawnedLater = false;
    for (int second = 0; second < 40; ++second) {
        const std::vector<drive::DriveCarView> cars = m_session.Cars();
        const std::vector<const CarObject*> objects = listed();
        ASSERT_EQ(objects.size(), cars.size()) << second;
        spawnedLater = spawnedLater || (second > 0 && objects.size() > before);
        before = objects.size();
        // Each car's mesh is a view of the world's meshes beside the car.
        for (const drive::DriveCarView& view : cars) {
            m_session.ShowFrom(WorldCoordinate(0, 0, view.position[0], view.position[1], view.position[2]));
            const std::vector<drive::DriveMeshView> meshes = m_session.WorldMeshes();
            size_t near = 0, all = 0;
            for (const drive::DriveMeshView& mesh : meshes) {
                if (mesh.kuid != car)
                    continue;
                ++all;
                if (std::hypot(mesh.position[0] - view.position[0], mesh.position[1] - view.position[1]) < 1.2f)
                    ++near;
            }
            EXPECT_EQ(near, 1u) << second;
            // None stays of the cars gone.
            EXPECT_LE(all, cars.size()) << second;
        }
        for (int i = 0; i < 30; ++i)
            m_session.Step(1.0f / 30.0f);
    }
    EXPECT_TRUE(spawnedLater) << "cars came from the road's ends";
}

// A ray down onto a car's roof: the traffic's own pick finds the car, the
// world's ray picking of placed objects passes it over (its pick class),
// though the ray hits its mesh.
TEST_F(DriveRendererTest, OnlyTheTrafficsOwnPickFindsACar)
{
    const std::vector<drive::DriveCarView> cars = m_session.Cars();
    ASSERT_FALSE(cars.empty());
    m_session.ShowFrom(WorldCoordinate(0, 0, cars[0].position[0], cars[0].position[1], cars[0].position[2]));
    bool ran = false;
    ASSERT_TRUE(m_session.WithWorld([&](W2WorldState&, WorldList* list) {
        ASSERT_NE(list, nullptr);
        CarObject* car = nullptr;
        list->ForEach([&](WorldListItem* item) {
            if (!car)
                car = dynamic_cast<CarObject*>(item);
        });
        ASSERT_NE(car, nullptr);
        MeshObject* mesh = car->GetMeshObject();
        ASSERT_NE(mesh, nullptr);
        ASSERT_NE(mesh->GetStateFlags() & MeshObject::kCreated, 0) << "its meshes are made";
        const Zel::Vector3 at = mesh->GetWorldPosition();
        const Zel::Ray down(Zel::Vector3{0.0f, 0.0f, -1.0f}, Zel::Vector3{at.x, at.y, at.z + 30.0f});
        float distance = 1e30f;
        EXPECT_TRUE(mesh->IntersectRay(down, distance, nullptr, -1));
        EXPECT_EQ(car->GetManager().PickCar(down), car);
        EXPECT_NE(Objects::Pick(*list, down, 0, 0, false), static_cast<MapKindBase*>(car));
        // A ray beside the road misses every car.
        const Zel::Ray beside(Zel::Vector3{0.0f, 0.0f, -1.0f}, Zel::Vector3{at.x + 40.0f, at.y, at.z + 30.0f});
        EXPECT_EQ(car->GetManager().PickCar(beside), nullptr);
        ran = true;
    }));
    EXPECT_TRUE(ran);
}

// The kinds' objects (a signal, a junction lever, the level crossing, the
// platform beside the track) embed their mesh objects as leaves of the
// world's spatial manager like the scenery: the frame draws the meshes those
// objects show, standing and turned where the objects do (along the track
// for those on it), and nothing of the drive's own reading of their assets:
// with their meshes hidden in the world, the picture loses them, and shown
// again it is the same picture.
TEST_F(DriveRendererTest, TheKindsObjectsAreLeavesOfTheWorldsSpatialManagerAndTheFrameDrawsTheirMeshes)
{
    struct Case
    {
        const char* what;
        const char* kuid;
    };
    const Case cases[] = {{"signal", "<kuid:-1:990016>"},
                          {"junction lever", "<kuid:-1:990017>"},
                          {"platform", "<kuid:-1:990018>"},
                          {"level crossing", "<kuid:-1:990020>"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const drive::DriveSceneryView placed = Placed(c.kuid);
        EXPECT_TRUE(placed.worldMeshes);
        m_session.ShowFrom(placed.position);
        // Its mesh, where it stands, turned by its heading.
        const float at[2] = {float(placed.position.cellX) * WorldCoordinate::kCellSize + placed.position.x,
                             float(placed.position.cellY) * WorldCoordinate::kCellSize + placed.position.y};
        size_t shown = 0;
        for (const drive::DriveMeshView& mesh : m_session.WorldMeshes()) {
            if (mesh.kuid.ToString() != Zel::PString(c.kuid) || std::fabs(mesh.position[0] - at[0]) > 0.01f ||
                std::fabs(mesh.position[1] - at[1]) > 0.01f)
                continue;
            ++shown;
            EXPECT_EQ(mesh.mesh, placed.mesh);
            const Zel::Quaternion q{mesh.orientation[0], mesh.orientation[1], mesh.orientation[2], mesh.orientation[3]};
            const Zel::Vector3 east = q.RotateVector(Zel::Vector3{1.0f, 0.0f, 0.0f});
            EXPECT_NEAR(east.x, std::cos(placed.yaw), 1e-4f);
            EXPECT_NEAR(east.y, std::sin(placed.yaw), 1e-4f);
        }
        EXPECT_EQ(shown, 1u);

        // Hides (or shows again) every mesh the object's mesh object wanted.
        std::vector<uint32_t> wanted;
        auto withObject = [&](const std::function<void(W2WorldState&, MapKindBase&)>& body) {
            bool found = false;
            ASSERT_TRUE(m_session.WithWorld([&](W2WorldState& world, WorldList* list) {
                ASSERT_NE(list, nullptr);
                list->ForEach([&](WorldListItem* item) {
                    auto* object = dynamic_cast<MapKindBase*>(item);
                    if (!found && object && object->GetAssetKUID().ToString() == Zel::PString(c.kuid) &&
                        object->GetPosition().Difference(placed.position).x == 0.0f) {
                        found = true;
                        body(world, *object);
                    }
                });
            }));
            ASSERT_TRUE(found);
        };
        withObject([&](W2WorldState& world, MapKindBase& object) {
            ASSERT_NE(object.GetSpatialNode(), nullptr);
            EXPECT_EQ(object.GetSpatialNode()->GetManager(), world.GetSpatialManager());
            EXPECT_EQ(&object.GetSpatialNode()->GetObject(), object.GetMeshObject());
            EXPECT_EQ(object.GetMeshObject()->GetOwner(), static_cast<MeshObjectOwner*>(&object));
            for (uint32_t i = 0; i < object.GetMeshObject()->GetMeshCount(); ++i)
                if (object.GetMeshObject()->IsMeshWanted(i))
                    wanted.push_back(i);
        });
        ASSERT_FALSE(wanted.empty());
        const drive::DriveView view = LookingAt(placed.position, 7.0f, -7.0f, 5.0f, 1.0f);
        auto draw = [&] {
            drive::DrivePicture picture;
            std::string error;
            EXPECT_TRUE(m_renderer.Draw(m_session, picture, error, &view)) << error;
            return picture.rgb;
        };
        const std::vector<uint8_t> before = draw();
        auto show = [&](bool on) {
            withObject([&](W2WorldState&, MapKindBase& object) {
                for (const uint32_t i : wanted)
                    object.GetMeshObject()->SetMeshVisible(i, on, 0.0f);
            });
        };
        show(false);
        const std::vector<uint8_t> hidden = draw();
        ASSERT_EQ(hidden.size(), before.size());
        size_t changed = 0;
        for (size_t i = 0; i + 2 < before.size(); i += 3)
            changed += before[i] != hidden[i] || before[i + 1] != hidden[i + 1] || before[i + 2] != hidden[i + 2];
        EXPECT_GT(changed, size_t(kWidth) * kHeight / 100) << "its meshes leave the picture";
        show(true);
        EXPECT_TRUE(draw() == before) << "shown again, the same picture";
    }
}

// A junction lever's mesh object shows the mesh of its junction's
// direction: thrown, the lever's world mesh is the other entry.
TEST_F(DriveRendererTest, AThrownLeversMeshObjectShowsTheMeshOfItsNewDirection)
{
    const char* const kLever = "<kuid:-1:990017>";
    auto leverMeshes = [&] {
        std::vector<std::string> names;
        for (const drive::DriveMeshView& mesh : m_session.WorldMeshes())
            if (mesh.kuid.ToString() == Zel::PString(kLever))
                names.push_back(mesh.mesh);
        return names;
    };
    m_session.ShowFrom(Placed(kLever).position);
    const std::vector<std::string> before = leverMeshes();
    ASSERT_EQ(before.size(), 2u) << "two levers, one mesh each";
    int32_t shownBefore = -1, shownAfter = -1;
    bool thrown = false;
    ASSERT_TRUE(m_session.WithWorld([&](W2WorldState&, WorldList* list) {
        list->ForEach([&](WorldListItem* item) {
            auto* lever = dynamic_cast<MOJunction*>(item);
            if (thrown || !lever || lever->GetAssetKUID().ToString() != Zel::PString(kLever))
                return;
            shownBefore = lever->GetShownMesh();
            thrown = lever->OnUserActivate();
            shownAfter = lever->GetShownMesh();
        });
    }));
    ASSERT_TRUE(thrown);
    ASSERT_NE(shownBefore, shownAfter);
    m_session.ShowFrom(Placed(kLever).position);
    const std::vector<std::string> after = leverMeshes();
    ASSERT_EQ(after.size(), 2u) << "the other mesh hidden";
    const std::string names[2] = {"default", "reverse"};
    // The thrown lever's mesh changed; the other's did not.
    EXPECT_EQ(std::count(before.begin(), before.end(), names[shownBefore]) - 1,
              std::count(after.begin(), after.end(), names[shownBefore]));
    EXPECT_EQ(std::count(before.begin(), before.end(), names[shownAfter]) + 1,
              std::count(after.begin(), after.end(), names[shownAfter]));
}

// The junction levers' overlays show in the drive's picture: the arrow of
// a lever's set direction (the record's green) stands over the lever, where
// its record puts it; with the levers off the overlays' registry the
// picture shows no arrow there, and back on it shows one again. Seen from
// 60 m: a lever's icons fade out as the camera comes within 100 m.
TEST_F(DriveRendererTest, AJunctionLeversArrowIsDrawnOverItInThePictureFromItsOverlayRecord)
{
    const char* const kLever = "<kuid:-1:990017>";
    const drive::DriveSceneryView lever = Placed(kLever);
    m_session.ShowFrom(lever.position);
    const drive::DriveView view = LookingAt(lever.position, 42.0f, 42.0f, 8.0f, 1.4f);
    const float eye[3] = {float(view.eye.cellX) * WorldCoordinate::kCellSize + view.eye.x,
                          float(view.eye.cellY) * WorldCoordinate::kCellSize + view.eye.y, view.eye.z};
    std::set<JunctionOverlayLever*> registered;
    auto withOverlays = [&](const std::function<void(JunctionOverlayManager&)>& body) {
        bool ran = false;
        EXPECT_TRUE(m_session.WithWorld([&](W2WorldState& world, WorldList*) {
            if (JunctionOverlayManager* overlays = world.GetJunctionOverlays()) {
                body(*overlays);
                ran = true;
            }
        }));
        ASSERT_TRUE(ran) << "the world has its overlays";
    };
    // The green arrow nearest the lever among the last picture's records:
    // its point in cell (0, 0)'s frame; false when there is none.
    int32_t origin[2] = {0, 0};
    ASSERT_TRUE(m_session.WithMeshWorld([&](MeshObjectWorld& meshes) {
        origin[0] = meshes.renderOriginX;
        origin[1] = meshes.renderOriginY;
    }));
    const float foot[3] = {float(lever.position.cellX) * WorldCoordinate::kCellSize + lever.position.x,
                           float(lever.position.cellY) * WorldCoordinate::kCellSize + lever.position.y,
                           lever.position.z};
    auto greenArrow = [&](float (&at)[3]) {
        bool found = false;
        float best = 1e30f;
        withOverlays([&](JunctionOverlayManager& overlays) {
            const float* records = overlays.GetRecords(JunctionOverlayManager::kArrows);
            for (uint32_t i = 0; i < overlays.GetRecordCount(JunctionOverlayManager::kArrows); ++i) {
                const float* w = records + i * JunctionOverlayManager::RecordWords(JunctionOverlayManager::kArrows);
                if (w[0] != 0.0f || w[1] != 1.0f || w[2] != 0.0f)
                    continue;
                const float p[3] = {w[4] + float(origin[0]) * WorldCoordinate::kCellSize,
                                    w[5] + float(origin[1]) * WorldCoordinate::kCellSize, w[6]};
                const float d = std::hypot(p[0] - foot[0], p[1] - foot[1]);
                if (d < best) {
                    best = d;
                    std::copy(p, p + 3, at);
                    found = true;
                }
            }
        });
        return found && best < 1.0f;
    };
    // The pure green pixels within 30 of the pixel the point falls on.
    auto greenNear = [&](const drive::DrivePicture& picture, const float (&at)[3]) {
        const float towards[3] = {at[0] - eye[0], at[1] - eye[1], at[2] - eye[2]};
        float px = 0.0f, py = 0.0f;
        EXPECT_TRUE(drive::DriveScreenPointOfDirection(&view, kWidth, kHeight, towards, px, py));
        return picturetest::PixelsNear(picture.rgb, picture.width, picture.height, px, py, 30.0f,
                                       picturetest::PureGreen);
    };
    std::string error;
    drive::DrivePicture shown, without, again;
    ASSERT_TRUE(m_renderer.Draw(m_session, shown, error, &view)) << error;
    float arrow[3] = {};
    ASSERT_TRUE(greenArrow(arrow)) << "the lever's set direction's arrow";
    EXPECT_NEAR(arrow[2], foot[2] + 1.4f, 0.5f) << "over the lever";
    EXPECT_GT(greenNear(shown, arrow), 10) << "the picture shows it";
    size_t spots = 0;
    withOverlays([&](JunctionOverlayManager& overlays) {
        spots = overlays.GetRecordCount(JunctionOverlayManager::kSpots);
        registered = overlays.Levers();
        overlays.Levers().clear();
    });
    EXPECT_GE(spots, 1u);
    ASSERT_TRUE(m_renderer.Draw(m_session, without, error, &view)) << error;
    withOverlays([&](JunctionOverlayManager& overlays) { overlays.Levers() = registered; });
    EXPECT_EQ(greenNear(without, arrow), 0) << "no lever, no arrow";
    EXPECT_FALSE(without.rgb == shown.rgb);
    ASSERT_TRUE(m_renderer.Draw(m_session, again, error, &view)) << error;
    EXPECT_GT(greenNear(again, arrow), 10) << "back on the registry";
}

// A left click on the picture hands its ray to the object there that takes
// clicks: a lever's junction is thrown and thrown back; a signal whose hint
// object is the hut brings the driver's camera to the hut (without a hint it
// does nothing); the hut takes no clicks and the sky shows nothing to click.
TEST_F(DriveRendererTest, AClickOnALeverThrowsItAndOneOnASignalTakesTheCameraToItsHintObject)
{
    const char* const kLever = "<kuid:-1:990017>";
    const char* const kSignal = "<kuid:-1:990016>";
    // A pixel near the picture's middle that picks an object of the asset.
    auto pixelOf = [&](const drive::DriveView& view, const char* kuid, drive::DrivePicked& picked) {
        for (int32_t r = 0; r <= 40; r += 2)
            for (int32_t dy = -r; dy <= r; dy += 2)
                for (int32_t dx = -r; dx <= r; dx += 2) {
                    if (std::max(std::abs(dx), std::abs(dy)) != r)
                        continue;
                    const float x = float(kWidth / 2 + dx), y = float(kHeight / 2 + dy);
                    if (drive::DrivePickAtScreen(m_session, &view, kWidth, kHeight, x, y, picked) &&
                        picked.kuid.ToString() == Zel::PString(kuid))
                        return std::pair<float, float>{x, y};
                }
        return std::pair<float, float>{-1.0f, -1.0f};
    };
    auto withObject = [&](uint32_t id, const std::function<void(MapKindBase&)>& body) {
        bool found = false;
        EXPECT_TRUE(m_session.WithWorld([&](W2WorldState&, WorldList* list) {
            list->ForEach([&](WorldListItem* item) {
                auto* object = dynamic_cast<MapKindBase*>(item);
                if (object && item->GetId() == id) {
                    found = true;
                    body(*object);
                }
            });
        }));
        EXPECT_TRUE(found) << id;
    };

    // The lever.
    const drive::DriveSceneryView lever = Placed(kLever);
    m_session.ShowFrom(lever.position);
    const drive::DriveView atLever = LookingAt(lever.position, 3.0f, 3.0f, 2.0f, 0.5f);
    drive::DrivePicked picked;
    const auto leverPixel = pixelOf(atLever, kLever, picked);
    ASSERT_GE(leverPixel.first, 0.0f) << "the picture shows the lever";
    const uint32_t leverId = picked.id;
    EXPECT_TRUE(drive::DrivePickAtScreen(m_session, &atLever, kWidth, kHeight, leverPixel.first, leverPixel.second,
                                         picked, true))
        << "it takes clicks";
    auto direction = [&] {
        int32_t d = -1;
        withObject(leverId, [&](MapKindBase& object) {
            if (auto* junction = dynamic_cast<MOJunction*>(&object))
                d = junction->GetDirection();
        });
        return d;
    };
    const int32_t first = direction();
    ASSERT_GE(first, 0);
    drive::DriveClicked clicked;
    ASSERT_TRUE(
        drive::DriveClickAtScreen(m_session, &atLever, kWidth, kHeight, leverPixel.first, leverPixel.second, clicked));
    EXPECT_EQ(clicked.picked.id, leverId);
    EXPECT_TRUE(clicked.taken);
    EXPECT_FALSE(clicked.focused);
    const int32_t thrown = direction();
    EXPECT_NE(thrown, first) << "thrown";
    ASSERT_TRUE(
        drive::DriveClickAtScreen(m_session, &atLever, kWidth, kHeight, leverPixel.first, leverPixel.second, clicked));
    EXPECT_TRUE(clicked.taken);
    EXPECT_EQ(direction(), first) << "thrown back";

    // The signal, with and without the hut as its hint object.
    const drive::DriveSceneryView hut = Placed(kHut);
    const drive::DriveSceneryView signal = Placed(kSignal);
    m_session.ShowFrom(signal.position);
    const drive::DriveView atSignal = LookingAt(signal.position, 4.0f, 4.0f, 2.5f, 2.0f);
    const auto signalPixel = pixelOf(atSignal, kSignal, picked);
    ASSERT_GE(signalPixel.first, 0.0f) << "the picture shows the signal";
    const uint32_t signalId = picked.id;
    MapKindBase* hutObject = nullptr;
    ASSERT_TRUE(m_session.WithWorld([&](W2WorldState&, WorldList* list) {
        list->ForEach([&](WorldListItem* item) {
            auto* object = dynamic_cast<MapKindBase*>(item);
            if (object && object->GetAssetKUID().ToString() == Zel::PString(kHut))
                hutObject = object;
        });
    }));
    ASSERT_NE(hutObject, nullptr);
    struct Case
    {
        const char* what;
        bool hint;
    };
    for (const Case& c : {Case{"no hint object", false}, Case{"the hut its hint", true}, Case{"hint gone", false}}) {
        SCOPED_TRACE(c.what);
        withObject(signalId, [&](MapKindBase& object) {
            ASSERT_NE(dynamic_cast<MOSignal*>(&object), nullptr);
            static_cast<MOSignal&>(object).SetAutopilotHintObject(c.hint ? hutObject : nullptr);
        });
        EXPECT_EQ(drive::DriveClickAtScreen(m_session, &atSignal, kWidth, kHeight, signalPixel.first,
                                            signalPixel.second, clicked),
                  c.hint);
        EXPECT_EQ(clicked.picked.id, signalId);
        EXPECT_EQ(clicked.taken, c.hint);
        ASSERT_EQ(clicked.focused, c.hint);
        if (c.hint) {
            EXPECT_EQ(clicked.focus.cellX, hut.position.cellX);
            EXPECT_EQ(clicked.focus.cellY, hut.position.cellY);
            EXPECT_FLOAT_EQ(clicked.focus.x, hut.position.x);
            EXPECT_FLOAT_EQ(clicked.focus.y, hut.position.y);
        }
    }

    // The hut: picked, but it takes no clicks; the sky: nothing.
    m_session.ShowFrom(hut.position);
    const drive::DriveView atHut = LookingAt(hut.position, 9.0f, 9.0f, 7.0f, 1.5f);
    ASSERT_TRUE(drive::DrivePickAtScreen(m_session, &atHut, kWidth, kHeight, kWidth / 2.0f, kHeight / 2.0f, picked));
    EXPECT_EQ(picked.kuid.ToString(), Zel::PString(kHut));
    EXPECT_FALSE(
        drive::DrivePickAtScreen(m_session, &atHut, kWidth, kHeight, kWidth / 2.0f, kHeight / 2.0f, picked, true));
    EXPECT_FALSE(drive::DriveClickAtScreen(m_session, &atHut, kWidth, kHeight, kWidth / 2.0f, kHeight / 2.0f, clicked));
    EXPECT_EQ(clicked.picked.id, 0u) << "passed over";
    drive::DriveView sky = atHut;
    sky.target.z = sky.eye.z + 50.0f;
    EXPECT_FALSE(drive::DriveClickAtScreen(m_session, &sky, kWidth, kHeight, kWidth / 2.0f, kHeight / 2.0f, clicked));
    EXPECT_EQ(clicked.picked.id, 0u);
    EXPECT_EQ(direction(), first) << "no click reached the lever";
}

// A view from inside a placed object's cab leaves that object out of the
// picture: the hut's meshes name it by its id, and with the hut hidden its
// walls and roof are gone, while hiding another object's id changes nothing.
TEST_F(DriveRendererTest, AViewFromInsideAPlacedObjectLeavesThatObjectOut)
{
    const drive::DriveSceneryView hut = Placed(kHut);
    ASSERT_NE(hut.id, drive::kDriveNoObject);
    m_session.ShowFrom(hut.position);
    size_t named = 0;
    for (const drive::DriveMeshView& mesh : m_session.WorldMeshes())
        if (mesh.kuid.ToString() == Zel::PString(kHut)) {
            EXPECT_EQ(mesh.placedObject, hut.id);
            ++named;
        } else if (mesh.vehicle >= 0) {
            EXPECT_EQ(mesh.placedObject, drive::kDriveNoObject) << "a vehicle's is no placed object's";
        }
    EXPECT_GT(named, 0u) << "the hut's meshes";
    drive::DriveView view = LookingAt(hut.position, 9.0f, 9.0f, 7.0f, 1.5f);
    const auto hutPixels = [&](uint32_t hidden) {
        view.hiddenObject = hidden;
        drive::DrivePicture picture;
        std::string error;
        EXPECT_TRUE(m_renderer.Draw(m_session, picture, error, &view)) << error;
        return Count(picture, kHutColour, 1.0f) + Count(picture, kHutFrameColour, 1.0f);
    };
    const size_t whole = hutPixels(drive::kDriveNoObject);
    EXPECT_GT(whole, size_t(kWidth) * kHeight / 40) << "the hut's roof in full sun";
    EXPECT_LT(hutPixels(hut.id), whole / 20) << "the hut is left out";
    EXPECT_EQ(hutPixels(hut.id + 100000u), whole) << "another object's id hides nothing of it";
}

} // namespace driverenderertest

namespace driveposetest {

using driverenderertest::DriveRendererTest;

const char* const kBogey = "<kuid:-1:990022>";
const char* const kRedWagon = "<kuid:-1:990001>";

// The session's world as a frame shows it, each mesh view first given to
// pose (which may change its skinning matrices).
class PosedScene final : public drive::DriveScene
{
public:
    PosedScene(drive::DriveSession& session, std::function<void(drive::DriveMeshView&)> pose)
        : m_session(session), m_pose(std::move(pose))
    {
    }
    bool WithTrackAndGround(const std::function<void(WorldCel&, Ground&)>& body) override
    {
        return m_session.WithTrackAndGround(body);
    }
    void ShowFrom(const WorldCoordinate& at) override { m_session.ShowFrom(at); }
    std::vector<drive::DriveSceneryView> Scenery() const override { return m_session.Scenery(); }
    std::vector<drive::DriveMeshView> WorldMeshes() const override
    {
        std::vector<drive::DriveMeshView> meshes = m_session.WorldMeshes();
        for (drive::DriveMeshView& mesh : meshes)
            m_pose(mesh);
        return meshes;
    }
    std::vector<drive::DriveCarView> Cars() const override { return m_session.Cars(); }
    std::vector<drive::DriveVehicleView> TrainVehicles() const override { return m_session.TrainVehicles(); }

private:
    drive::DriveSession& m_session;
    std::function<void(drive::DriveMeshView&)> m_pose;
};

bool SameMatrix(const Zel::Matrix4& a, const Zel::Matrix4& b)
{
    for (int i = 0; i < 16; ++i)
        if (std::fabs(a.m[i] - b.m[i]) > 1e-4f)
            return false;
    return true;
}

// The red wagon stands on two sample bogeys, each a mesh object of the
// world whose wheel bones the bogey's animation turns as the train rolls;
// the frame draws each bogey posed by its skinning matrices, not as made:
// the turned wheels differ from the made pose, its bones lifted 2 m (into
// the wagon's body) the picture changes where the bogeys were, and
// identity matrices draw it as made.
TEST_F(DriveRendererTest, TheRedWagonsBogeysTurnTheirWheelsAsTheTrainRollsAndAreDrawnPosed)
{
    const std::vector<drive::DriveVehicleView> vehicles = m_session.TrainVehicles();
    int32_t red = -1;
    for (size_t i = 0; i < vehicles.size(); ++i)
        if (vehicles[i].kuid.ToString() == Zel::PString(kRedWagon))
            red = int32_t(i);
    ASSERT_GE(red, 0);
    auto bogeys = [&] {
        std::vector<drive::DriveMeshView> out;
        for (const drive::DriveMeshView& mesh : m_session.WorldMeshes())
            if (mesh.kuid.ToString() == Zel::PString(kBogey)) {
                EXPECT_EQ(mesh.vehicle, red);
                out.push_back(mesh);
            }
        return out;
    };
    std::vector<drive::DriveMeshView> before = bogeys();
    ASSERT_EQ(before.size(), 2u);
    ASSERT_EQ(before[0].skinning.size(), 3u) << "the frame and its two wheelsets";

    // Rolling, the wheels turn: their matrices change, the frame's does not.
    m_session.SetThrottle(1.0f);
    for (int i = 0; i < 90; ++i)
        m_session.Step(1.0f / 30.0f);
    std::vector<drive::DriveMeshView> after = bogeys();
    ASSERT_EQ(after.size(), 2u);
    ASSERT_EQ(after[0].skinning.size(), 3u);
    size_t turned = 0, still = 0;
    for (size_t b = 0; b < 3; ++b)
        (SameMatrix(before[0].skinning[b], after[0].skinning[b]) ? still : turned) += 1;
    EXPECT_EQ(turned, 2u);
    EXPECT_EQ(still, 1u);
    m_session.SetThrottle(0.0f);

    // Beside the red wagon, looking at its middle.
    const WorldCoordinate middle = Middle(m_session.TrainVehicles()[size_t(red)]);
    const drive::DriveView view = LookingAt(middle, 0.0f, -16.0f, 3.0f, 1.0f);
    auto draw = [&](const std::function<void(drive::DriveMeshView&)>& pose) {
        PosedScene scene(m_session, pose);
        drive::DrivePicture picture;
        std::string error;
        EXPECT_TRUE(m_renderer.Draw(scene, picture, error, &view)) << error;
        return picture.rgb;
    };
    auto differing = [](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
        size_t n = 0;
        for (size_t i = 0; i + 2 < a.size() && i + 2 < b.size(); i += 3)
            n += a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2];
        return n;
    };
    auto isBogey = [](const drive::DriveMeshView& mesh) { return mesh.kuid.ToString() == Zel::PString(kBogey); };
    const std::vector<uint8_t> asPosed = draw([](drive::DriveMeshView&) {});
    const std::vector<uint8_t> asMade = draw([&](drive::DriveMeshView& mesh) {
        if (isBogey(mesh))
            mesh.skinning.clear();
    });
    const std::vector<uint8_t> identity = draw([&](drive::DriveMeshView& mesh) {
        if (isBogey(mesh))
            mesh.skinning.assign(mesh.skinning.size(), Zel::Matrix4{});
    });
    const std::vector<uint8_t> lifted = draw([&](drive::DriveMeshView& mesh) {
        if (isBogey(mesh))
            for (Zel::Matrix4& bone : mesh.skinning)
                bone.m[14] += 2.0f;
    });
    EXPECT_EQ(differing(asMade, identity), 0u) << "identity matrices draw the mesh as made";
    EXPECT_GT(differing(asMade, asPosed), 20u) << "the wheels turned from their made pose";
    // Lifted into the body, the bogeys are gone from under it.
    EXPECT_GT(differing(asPosed, lifted), size_t(kWidth) * kHeight / 200) << "the lifted bogeys";
    EXPECT_LT(differing(asPosed, lifted), size_t(kWidth) * kHeight / 4) << "only where the bogeys are";
}

// The sample level crossing's barrier arms are bones of its mesh (its
// first arm's pivot at (5, -6, 1.3) in the crossing's frame, its tip at
// (-4, -6, 1.3)), which the crossing's animation raises a quarter turn. The
// loaded crossing, closed, has them down; with no train near it opens and
// they rise; the train driven round the oval toward it closes it and they
// come down across the road again, and once it has gone by they rise again.
TEST_F(DriveRendererTest, TheLevelCrossingsBarriersComeDownForTheTrainAndRiseBehindIt)
{
    const char* const kCrossing = "<kuid:-1:990020>";
    // How high the first arm's tip stands over the crossing, as the frame
    // poses it, looking at the crossing; -1 when its mesh is not shown posed.
    const WorldCoordinate at = Placed(kCrossing).position;
    auto tip = [&] {
        m_session.ShowFrom(at);
        for (const drive::DriveMeshView& mesh : m_session.WorldMeshes())
            if (mesh.kuid.ToString() == Zel::PString(kCrossing) && mesh.skinning.size() == 3) {
                const float* m = mesh.skinning[1].m;
                return -4.0f * m[2] - 6.0f * m[6] + 1.3f * m[10] + m[14];
            }
        return -1.0f;
    };
    auto state = [&] { return Placed(kCrossing).crossingState; };
    EXPECT_EQ(state(), 2) << "loaded closed";
    EXPECT_NEAR(tip(), 1.3f, 0.05f) << "its arms down";
    // A frame of the drive; false once the condition holds, or after the frames.
    auto until = [&](const std::function<bool()>& done, int frames) {
        for (int i = 0; i < frames && !done(); ++i)
            m_session.Step(1.0f / 30.0f);
        return done();
    };
    // Opening with no train near: the arms on their way, then straight up.
    ASSERT_TRUE(until([&] { return state() == 3; }, 5));
    ASSERT_TRUE(until([&] { return tip() > 4.0f; }, 30));
    EXPECT_LT(tip(), 9.0f) << "on its way up";
    ASSERT_TRUE(until([&] { return state() == 0; }, 60));
    ASSERT_TRUE(until([&] { return tip() > 10.25f; }, 30));
    EXPECT_NEAR(tip(), 10.3f, 0.05f) << "a quarter turn up";

    // Driven round toward it, the train closes it: the arms come down.
    m_session.SetThrottle(1.0f);
    ASSERT_TRUE(until([&] { return state() == 1; }, 1800)) << "the train came near";
    const float closing = tip();
    ASSERT_TRUE(until([&] { return state() == 2; }, 60));
    EXPECT_LT(tip(), closing) << "coming down while it closes";
    ASSERT_TRUE(until([&] { return tip() < 1.35f; }, 30));
    EXPECT_NEAR(tip(), 1.3f, 0.05f) << "down across the road";
    // Once the train has gone by, it opens and they rise.
    ASSERT_TRUE(until([&] { return state() == 3; }, 1200)) << "the train went by";
    ASSERT_TRUE(until([&] { return tip() > 10.25f; }, 60));
    m_session.SetThrottle(0.0f);
}

// The sample crossing's warning lamp (its mesh "lamp") hangs from a point
// at its first arm's tip (-4, -6, 1.3), on the arm's bone. Each frame of the
// drive draws it where that frame's pose puts the tip, never a frame
// behind: while the crossing's own timed move raises the arm, and while a
// loop the world's animation pass advances swings it.
TEST_F(DriveRendererTest, TheCrossingsLampStaysOnItsArmsTipInEveryFrameTheArmMoves)
{
    const char* const kCrossing = "<kuid:-1:990020>";
    const WorldCoordinate at = Placed(kCrossing).position;
    struct Seen
    {
        bool found = false;
        float tip[3] = {0, 0, 0};  // the posed tip, in the frame's metres
        float lamp[3] = {0, 0, 0}; // where the frame draws the lamp
    };
    auto look = [&] {
        m_session.ShowFrom(at);
        Seen seen;
        const drive::DriveMeshView* arms = nullptr;
        const drive::DriveMeshView* lamp = nullptr;
        const std::vector<drive::DriveMeshView> meshes = m_session.WorldMeshes();
        for (const drive::DriveMeshView& mesh : meshes)
            if (mesh.kuid.ToString() == Zel::PString(kCrossing)) {
                if (mesh.mesh == "default" && mesh.skinning.size() == 3)
                    arms = &mesh;
                else if (mesh.mesh == "lamp")
                    lamp = &mesh;
            }
        if (!arms || !lamp)
            return seen;
        const float* m = arms->skinning[1].m;
        const Zel::Vector3 local{-4.0f * m[0] - 6.0f * m[4] + 1.3f * m[8] + m[12],
                                 -4.0f * m[1] - 6.0f * m[5] + 1.3f * m[9] + m[13],
                                 -4.0f * m[2] - 6.0f * m[6] + 1.3f * m[10] + m[14]};
        const Zel::Quaternion q{arms->orientation[0], arms->orientation[1], arms->orientation[2], arms->orientation[3]};
        const Zel::Vector3 turned = q.RotateVector(local);
        const float tip[3] = {turned.x, turned.y, turned.z};
        seen.found = true;
        for (int k = 0; k < 3; ++k) {
            seen.tip[k] = arms->position[k] + tip[k];
            seen.lamp[k] = lamp->position[k];
        }
        return seen;
    };
    // A frame, then the lamp where the tip is; the tip's height back.
    auto step = [&](const char* what) {
        m_session.Step(1.0f / 30.0f);
        const Seen seen = look();
        EXPECT_TRUE(seen.found) << what;
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(seen.lamp[k], seen.tip[k], 0.02f) << what << ", axis " << k;
        return seen.tip[2] - at.z;
    };
    const Seen loaded = look();
    ASSERT_TRUE(loaded.found) << "the crossing's arms posed and its lamp shown";
    EXPECT_NEAR(loaded.tip[2] - at.z, 1.3f, 0.05f) << "loaded closed, its arms down";
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(loaded.lamp[k], loaded.tip[k], 0.02f) << "axis " << k;

    // Opening with no train near: the crossing's timed move raises the arm.
    float height = 0.0f, before = 1.3f;
    size_t rising = 0;
    for (int i = 0; i < 90 && height < 10.25f; ++i) {
        height = step("opening");
        rising += height > before + 0.05f ? 1 : 0;
        before = height;
    }
    EXPECT_GT(rising, 10u) << "frames in which the arm rose";
    EXPECT_NEAR(height, 10.3f, 0.05f) << "a quarter turn up";

    // A loop the world's animation pass advances: the arm swings and the lamp
    // goes with it frame for frame.
    ASSERT_TRUE(m_session.WithWorld([&](W2WorldState&, WorldList* list) {
        ASSERT_NE(list, nullptr);
        list->ForEach([&](WorldListItem* item) {
            auto* object = dynamic_cast<MapKindBase*>(item);
            if (!object || object->GetAssetKUID().ToString() != Zel::PString(kCrossing) || !object->GetMeshObject())
                return;
            object->GetMeshObject()->SetMeshAnimationSpeed(0, 1.0f);
            object->GetMeshObject()->StartMeshAnimationLoop(0);
        });
    }));
    std::set<int> heights;
    for (int i = 0; i < 20; ++i)
        heights.insert(int(std::lround(step("looping") * 10.0f)));
    EXPECT_GT(heights.size(), 10u) << "the arm kept moving";
}

// The sample turntable stands alone inside the oval: its deck (mesh 1)
// carries 20 m of track between its ends 10 m either side of its centre
// along x, and the pit has radial tracks east and north from 10 m out. A
// click by the target over the deck's eastern end sends it to its next
// stop, a quarter turn on (as its targets stand where its meshes do); the
// drive steps it there, turning the deck's mesh and its track, and at rest
// the deck's western end is the northern radial's inner end.
TEST_F(DriveRendererTest, AClickSendsTheTurntableToItsNextStopAndTheDriveTurnsItsDeckThere)
{
    const char* const kTurntable = "<kuid:-1:990029>";
    const drive::DriveSceneryView placed = Placed(kTurntable);
    const WorldCoordinate centre = placed.position;
    auto off = [&](float dx, float dy, float dz) {
        WorldCoordinate p = centre;
        p.x += dx;
        p.y += dy;
        p.z += dz;
        p.Normalise();
        return p;
    };
    auto withTable = [&](const std::function<void(MOTurntable&)>& body) {
        bool found = false;
        EXPECT_TRUE(m_session.WithWorld([&](W2WorldState&, WorldList* list) {
            list->ForEach([&](WorldListItem* item) {
                if (auto* table = dynamic_cast<MOTurntable*>(item)) {
                    found = true;
                    body(*table);
                }
            });
        }));
        EXPECT_TRUE(found) << "a turntable on the route";
    };
    // Where the deck's western end ("a.deck0", the deck track's first
    // vertex) stands, relative to the turntable, and how many stretches meet there.
    auto deckEnd = [&](float& dx, float& dy, int32_t& links) {
        int32_t vertex = -1;
        withTable([&](MOTurntable& table) { vertex = table.GetAttachedVertexId(0); });
        dx = dy = 1e9f;
        links = -1;
        ASSERT_GE(vertex, 0);
        ASSERT_TRUE(m_session.WithTrackAndGround([&](WorldCel& cel, Ground&) {
            if (TrackVertex* v = cel.GetTrackVertex(uint32_t(vertex))) {
                const WorldCoordinate at = v->GetPosition();
                dx = at.x - centre.x + float(int32_t(at.cellX) - int32_t(centre.cellX)) * WorldCoordinate::kCellSize;
                dy = at.y - centre.y + float(int32_t(at.cellY) - int32_t(centre.cellY)) * WorldCoordinate::kCellSize;
                links = int32_t(v->CountLinks());
            }
        }));
    };
    float dx = 0, dy = 0;
    int32_t links = 0;
    deckEnd(dx, dy, links);
    EXPECT_NEAR(dx, -10.0f, 0.01f);
    EXPECT_NEAR(dy, 0.0f, 0.01f);
    EXPECT_EQ(links, 1) << "no radial to the west";

    // Looking down past the deck's eastern end: the click's ray passes 1.35 m
    // from the target 3 m over it.
    m_session.ShowFrom(centre);
    const drive::DriveView view = LookingAt(off(9.0f, 0.0f, 0.0f), 0.0f, -6.0f, 20.0f);
    drive::DriveClicked clicked;
    const bool taken =
        drive::DriveClickAtScreen(m_session, &view, kWidth, kHeight, kWidth / 2.0f, kHeight / 2.0f, clicked);
    EXPECT_EQ(clicked.picked.kuid.ToString(), Zel::PString(kTurntable));
    ASSERT_TRUE(taken);
    float travel = 0.0f;
    withTable([&](MOTurntable& table) {
        EXPECT_EQ(table.GetTargetStop(), 1);
        travel = table.GetRemainingTravel();
    });
    EXPECT_NEAR(travel, 1.5707964f, 1e-4f) << "a quarter turn to go";

    // The drive turns it at its speed, 0.1 rad/s: on its way after 5 s, at rest by 20 s.
    for (int i = 0; i < 150; ++i)
        m_session.Step(1.0f / 30.0f);
    withTable([&](MOTurntable& table) {
        EXPECT_NEAR(table.GetPosition(), 0.5f, 0.01f);
        EXPECT_NEAR(table.GetRemainingTravel(), 1.5707964f - 0.5f, 0.01f);
    });
    deckEnd(dx, dy, links);
    EXPECT_NEAR(dx, -10.0f * std::cos(0.5f), 0.05f) << "the deck's track turns with it";
    EXPECT_NEAR(dy, 10.0f * std::sin(0.5f), 0.05f);
    for (int i = 0; i < 450; ++i)
        m_session.Step(1.0f / 30.0f);
    withTable([&](MOTurntable& table) {
        EXPECT_EQ(table.GetRemainingTravel(), 0.0f) << "at rest";
        EXPECT_FLOAT_EQ(table.GetPosition(), 1.5707964f);
        const Zel::Vector3 east = table.GetMeshObject()->GetMeshOrientation(1).RotateVector(Zel::Vector3{1, 0, 0});
        EXPECT_NEAR(east.x, 0.0f, 1e-4f);
        EXPECT_NEAR(east.y, -1.0f, 1e-4f) << "the deck's mesh turned by minus a quarter";
    });
    deckEnd(dx, dy, links);
    EXPECT_NEAR(dx, 0.0f, 0.05f);
    EXPECT_NEAR(dy, 10.0f, 0.05f);
    EXPECT_EQ(links, 2) << "joined to the northern radial";
}

// The turntable's name label goes over the picture: white text standing over
// it where its raised point projects, centred on it, from a camera 20 m off
// (q 0.05: raised 5 + 3 f m, f 0.72); none from a camera turned away from it
// or standing beyond its reach (400 m off: q below 0.003).
TEST_F(DriveRendererTest, TheTurntablesNameLabelStandsOverItInThePictureAndNotBehindOrBeyondReach)
{
    const drive::DriveSceneryView placed = Placed("<kuid:-1:990029>");
    const WorldCoordinate centre = placed.position;
    // Pixels whose channels are all at least 250: the label's full ink.
    struct Ink
    {
        int32_t count = 0, left = 1 << 30, right = -1, bottom = -1;
    };
    auto white = [](const drive::DrivePicture& p) {
        Ink ink;
        for (int32_t y = 0; y < p.height; ++y)
            for (int32_t x = 0; x < p.width; ++x) {
                const uint8_t* c = &p.rgb[size_t(y * p.width + x) * 3];
                if (std::min({c[0], c[1], c[2]}) < 250)
                    continue;
                ++ink.count;
                ink.left = std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
                ink.bottom = std::max(ink.bottom, y);
            }
        return ink;
    };
    std::string error;
    drive::DrivePicture picture;
    m_session.ShowFrom(centre);
    // Looking north past it, at a point 6 m east of it: the label stands left of the middle.
    WorldCoordinate east = centre;
    east.x += 6.0f;
    east.Normalise();
    const drive::DriveView ahead = LookingAt(east, 0.0f, -20.0f, 6.0f, 5.0f);
    ASSERT_TRUE(m_renderer.Draw(m_session, picture, error, &ahead)) << error;
    const Ink ink = white(picture);
    ASSERT_GT(ink.count, 20) << "the label's white text";
    EXPECT_GT(ink.right - ink.left, 40) << "a name's width";
    EXPECT_LT(ink.right, kWidth / 2) << "left of the middle";
    // The ray through the middle of its baseline passes by the raised point.
    float origin[3], direction[3];
    ASSERT_TRUE(drive::DriveScreenRay(&ahead, kWidth, kHeight, (ink.left + ink.right) / 2.0f, float(ink.bottom) + 1.0f,
                                      origin, direction));
    // Its depth ahead: (-6, 20, -6) from the eye along the look (0, 20, -1).
    const float depth = (20.0f * 20.0f + 6.0f) / std::sqrt(20.0f * 20.0f + 1.0f);
    const float f = std::min((1.0f / depth - 0.01f) * 10.0f + 1.0f / 3.0f, 1.0f);
    const float point[3] = {float(centre.cellX) * WorldCoordinate::kCellSize + centre.x,
                            float(centre.cellY) * WorldCoordinate::kCellSize + centre.y, centre.z + 5.0f + 3.0f * f};
    const float v[3] = {point[0] - origin[0], point[1] - origin[1], point[2] - origin[2]};
    const float along = v[0] * direction[0] + v[1] * direction[1] + v[2] * direction[2];
    const float off = std::sqrt(std::max(v[0] * v[0] + v[1] * v[1] + v[2] * v[2] - along * along, 0.0f));
    EXPECT_LT(off, 0.3f) << "the label stands on its projected point";

    // Standing where it did, looking south: the turntable behind the camera.
    drive::DriveView away = ahead;
    away.target = ahead.eye;
    away.target.y -= 20.0f;
    away.target.Normalise();
    const struct
    {
        const char* what;
        drive::DriveView view;
    } none[] = {
        {"turned away", away},
        {"beyond reach", LookingAt(centre, 0.0f, -400.0f, 20.0f, 5.0f)},
    };
    for (const auto& c : none) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(m_renderer.Draw(m_session, picture, error, &c.view)) << error;
        EXPECT_EQ(white(picture).count, 0);
    }
}

// With the drive's vehicle switch on, the player's front vehicle's name
// stands over it in the picture: white text round the middle of a picture
// looking at the point 6 m over the vehicle from 20 m off its side; with the
// switch off again and the label faded, the same view shows no such text.
TEST_F(DriveRendererTest, TheVehicleSwitchDrawsTheVehiclesNameOverItInThePicture)
{
    WorldCoordinate at;
    std::string name;
    ASSERT_TRUE(m_session.WithTrainVehicle(0, 0, [&](TrainVehicle& v) {
        auto* vehicle = dynamic_cast<MOVehicle*>(&v);
        ASSERT_NE(vehicle, nullptr);
        at = vehicle->GetPosition();
        name = vehicle->GetDisplayName();
    }));
    ASSERT_FALSE(name.empty());
    // Full white ink left of, right of and across the picture's middle.
    struct Ink
    {
        int32_t count = 0, left = 1 << 30, right = -1;
    };
    auto white = [](const drive::DrivePicture& p) {
        Ink ink;
        for (int32_t y = 0; y < p.height; ++y)
            for (int32_t x = 0; x < p.width; ++x) {
                const uint8_t* c = &p.rgb[size_t(y * p.width + x) * 3];
                if (std::min({c[0], c[1], c[2]}) < 250)
                    continue;
                ++ink.count;
                ink.left = std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
            }
        return ink;
    };
    const drive::DriveView side = LookingAt(at, 20.0f, 0.0f, 6.0f, 6.0f);
    m_session.ShowFrom(at);
    std::string error;
    drive::DrivePicture off, on, again;
    ASSERT_TRUE(m_renderer.Draw(m_session, off, error, &side)) << error;
    m_session.SetVehicleLabels(true);
    for (int i = 0; i < 5; ++i)
        m_session.Step(0.1f);
    ASSERT_TRUE(m_renderer.Draw(m_session, on, error, &side)) << error;
    m_session.SetVehicleLabels(false);
    for (int i = 0; i < 5; ++i)
        m_session.Step(0.1f);
    ASSERT_TRUE(m_renderer.Draw(m_session, again, error, &side)) << error;
    const Ink before = white(off), shown = white(on), after = white(again);
    EXPECT_GT(shown.count, before.count + 20) << "the name's white text";
    EXPECT_LT(shown.left, kWidth / 2);
    EXPECT_GT(shown.right, kWidth / 2) << "across the middle, where the raised point projects";
    EXPECT_EQ(after.count, before.count) << "faded out with the switch off";
}

} // namespace driveposetest

namespace driveorigintest {

using driverenderertest::DriveRendererTest;
using driverenderertest::kHut;
using driverenderertest::kHutColour;

// The world's render origin is the cell the camera looks into: looking
// from just across the hut's cell's western edge, the hut's mesh object
// stands a cell further east in render space than looking from the hut,
// while the frame's views stay in cell (0, 0)'s frame, the frame draws the
// hut where it was and a pixel of its roof still picks it.
TEST_F(DriveRendererTest, TheRenderOriginIsTheCellLookedIntoAndTheFrameAndPicksFollowIt)
{
    const drive::DriveSceneryView hut = Placed(kHut);
    auto hutInRenderSpace = [&] {
        Zel::Vector3 at{0, 0, 0};
        EXPECT_TRUE(m_session.WithWorld([&](W2WorldState&, WorldList* list) {
            list->ForEach([&](WorldListItem* item) {
                auto* stub = dynamic_cast<MapObjectStub*>(item);
                if (stub && stub->GetAssetKUID().ToString() == Zel::PString(kHut))
                    at = stub->GetMeshObject()->GetWorldPosition();
            });
        }));
        return at;
    };
    auto hutView = [&] {
        for (const drive::DriveMeshView& mesh : m_session.WorldMeshes())
            if (mesh.kuid.ToString() == Zel::PString(kHut))
                return std::pair<bool, drive::DriveMeshView>{true, mesh};
        return std::pair<bool, drive::DriveMeshView>{false, {}};
    };
    const float absolute[2] = {float(hut.position.cellX) * WorldCoordinate::kCellSize + hut.position.x,
                               float(hut.position.cellY) * WorldCoordinate::kCellSize + hut.position.y};
    m_session.ShowFrom(hut.position);
    EXPECT_NEAR(hutInRenderSpace().x, hut.position.x, 0.01f);
    EXPECT_NEAR(hutInRenderSpace().y, hut.position.y, 0.01f);

    // Half a metre into the cell to the west.
    WorldCoordinate west = hut.position;
    west.x = -0.5f;
    west.Normalise();
    ASSERT_EQ(int32_t(west.cellX), int32_t(hut.position.cellX) - 1);
    m_session.ShowFrom(west);
    EXPECT_NEAR(hutInRenderSpace().x, hut.position.x + WorldCoordinate::kCellSize, 0.01f);
    EXPECT_NEAR(hutInRenderSpace().y, hut.position.y, 0.01f);
    const auto [shown, mesh] = hutView();
    ASSERT_TRUE(shown);
    EXPECT_NEAR(mesh.position[0], absolute[0], 0.01f);
    EXPECT_NEAR(mesh.position[1], absolute[1], 0.01f);

    // Drawn looking at that point, the hut shows; its roof's pixel picks it.
    drive::DriveView view = LookingAt(hut.position, 9.0f, 9.0f, 7.0f, 1.5f);
    view.target = west;
    view.target.z = hut.position.z + 1.5f;
    view.eye = west;
    view.eye.x += hut.position.x + 0.5f + 9.0f;
    view.eye.y += 9.0f;
    view.eye.z = hut.position.z + 7.0f;
    view.eye.Normalise();
    drive::DrivePicture picture;
    std::string error;
    ASSERT_TRUE(m_renderer.Draw(m_session, picture, error, &view)) << error;
    EXPECT_NEAR(hutInRenderSpace().x, hut.position.x + WorldCoordinate::kCellSize, 0.01f) << "drawn from the west cell";
    std::pair<int32_t, int32_t> roof{-1, -1};
    size_t roofPixels = 0;
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x) {
            const uint8_t* p = &picture.rgb[(size_t(y) * kWidth + size_t(x)) * 3];
            if (std::abs(p[0] - kHutColour.r) <= 3 && std::abs(p[1] - kHutColour.g) <= 3 &&
                std::abs(p[2] - kHutColour.b) <= 3) {
                ++roofPixels;
                if (roof.first < 0)
                    roof = {x, y};
            }
        }
    EXPECT_GT(roofPixels, size_t(kWidth) * kHeight / 100);
    ASSERT_GE(roof.first, 0) << "the picture shows the hut's roof";
    drive::DrivePicked picked;
    ASSERT_TRUE(drive::DrivePickAtScreen(m_session, &view, kWidth, kHeight, float(roof.first), float(roof.second), picked));
    EXPECT_EQ(picked.kuid.ToString(), Zel::PString(kHut));
}

} // namespace driveorigintest

namespace drivetracktest {

using driverenderertest::Colour;
using driverenderertest::DriveRendererTest;

// The sample track's ballast, as its texture shows it; level, in full sun.
constexpr Colour kBallast{90, 75, 60};

class DriveTrackTest : public DriveRendererTest
{
protected:
    // The middle of the route's westmost stretch (on the loop's west curve,
    // clear of the platforms and the train), read on the world's thread.
    WorldCoordinate WestmostStretch()
    {
        WorldCoordinate at;
        float west = 1e9f;
        EXPECT_TRUE(m_session.WithTrackAndGround([&](WorldCel& cel, Ground&) {
            for (uint32_t id = 0; id < cel.GetTrackStretchIdLimit(); ++id)
                if (TrackStretch* stretch = cel.GetTrackStretch(id)) {
                    const WorldCoordinate middle = stretch->PointAtDistanceFromStart(stretch->GetLength() / 2);
                    const float x = float(middle.cellX) * WorldCoordinate::kCellSize + middle.x;
                    if (x < west) {
                        west = x;
                        at = middle;
                    }
                }
        }));
        return at;
    }
    // A point 10 m from a place where the ground's texture changes within
    // 20 m eastwards (the textures west and east of it); false when the
    // route has none.
    bool TwoTexturesEdge(WorldCoordinate& edge, KUID* west = nullptr, KUID* east = nullptr)
    {
        bool found = false;
        EXPECT_TRUE(m_session.WithTrackAndGround([&](WorldCel&, Ground& ground) {
            for (int32_t i = 0; i < ground.CountSections() && !found; ++i) {
                GSECTION* section = ground.GetSectionByIndex(uint32_t(i));
                for (float y = 15.0f; section && y < 705.0f && !found; y += 10.0f)
                    for (float x = 15.0f; x + 20.0f < 705.0f && !found; x += 10.0f) {
                        KUID here, there;
                        int32_t rotation = 0, scale = 0;
                        const WorldCoordinate p(section->CellX(), section->CellY(), x, y, 0.0f, true);
                        const WorldCoordinate q(section->CellX(), section->CellY(), x + 20.0f, y, 0.0f, true);
                        if (ground.PickTexture(p, here, rotation, scale) &&
                            ground.PickTexture(q, there, rotation, scale) && !(here == there)) {
                            edge = WorldCoordinate(section->CellX(), section->CellY(), x + 10.0f, y,
                                                   section->GetHeightAt(x + 10.0f, y), true);
                            if (west)
                                *west = here;
                            if (east)
                                *east = there;
                            found = true;
                        }
                    }
            }
        }));
        return found;
    }
    // The textures of the ground's blending passes, as they stand.
    std::set<KUID> BlendingTextures()
    {
        std::set<KUID> out;
        EXPECT_TRUE(m_session.WithTrackAndGround([&](WorldCel&, Ground& ground) {
            drive::DriveWorldGround* passes = drive::DriveWorldGround::Find(ground);
            ASSERT_NE(passes, nullptr);
            passes->Read([&](std::span<const StitchedBufferRead> stitched) {
                for (const StitchedBufferRead& buffer : stitched)
                    for (const StitchedBufferRead::Piece& piece : buffer.pieces)
                        if (const auto* pass = dynamic_cast<const StitchedMeshRequestGroundPass*>(piece.request);
                            pass && pass->IsBlend() && !pass->IsGrid())
                            out.insert(pass->asset);
            });
        }));
        return out;
    }
    // The server's ground pass chunks of the type and flag byte.
    static size_t ChunksOf(const drive::DriveRenderer& renderer, const char* type, uint8_t kind)
    {
        size_t n = 0;
        for (const auto& [t, k] : renderer.ServerGroundPassChunks())
            n += t == type && k == kind ? 1 : 0;
        return n;
    }
    // A point of level ground that one texture covers 30 m all round, and
    // that texture; false when the route has none.
    bool OneTextureAround(WorldCoordinate& at, KUID& texture)
    {
        bool found = false;
        EXPECT_TRUE(m_session.WithTrackAndGround([&](WorldCel&, Ground& ground) {
            for (int32_t i = 0; i < ground.CountSections() && !found; ++i) {
                GSECTION* section = ground.GetSectionByIndex(uint32_t(i));
                for (float y = 60.0f; section && y < 660.0f && !found; y += 40.0f)
                    for (float x = 60.0f; x < 660.0f && !found; x += 40.0f) {
                        KUID first;
                        bool same = true;
                        for (float dy = -30.0f; dy <= 30.0f && same; dy += 10.0f)
                            for (float dx = -30.0f; dx <= 30.0f && same; dx += 10.0f) {
                                KUID here;
                                int32_t rotation = 0, scale = 0;
                                const WorldCoordinate p(section->CellX(), section->CellY(), x + dx, y + dy, 0.0f, true);
                                same = ground.PickTexture(p, here, rotation, scale) &&
                                       (dx == -30.0f && dy == -30.0f ? (first = here, true) : here == first);
                            }
                        if (same) {
                            at = WorldCoordinate(section->CellX(), section->CellY(), x, y, section->GetHeightAt(x, y),
                                                 true);
                            texture = first;
                            found = true;
                        }
                    }
            }
        }));
        return found;
    }
    // The ballast's pixels seen from 10 m above the point, a little south.
    size_t BallastFrom(const WorldCoordinate& at)
    {
        const drive::DriveView view = LookingAt(at, 0.0f, -4.0f, 10.0f);
        drive::DrivePicture picture;
        std::string error;
        EXPECT_TRUE(m_renderer.Draw(m_session, picture, error, &view)) << error;
        return Count(picture, kBallast, 1.0f);
    }
};

// The track is drawn from its stretches' meshes: each stretch lays its
// asset's 10 m of ballast and rails along itself, the parts stitched into
// buffers the server draws from its own copies. Once the stretches' meshes
// go, nothing draws the track any more: the frame paints none of its own.
TEST_F(DriveTrackTest, TheTracksStretchesAreDrawnFromTheServersCopiesOfTheirStitchedMeshes)
{
    const WorldCoordinate at = WestmostStretch();
    EXPECT_EQ(m_renderer.ServerTrackMeshCount(), 0u);
    const size_t first = BallastFrom(at);
    EXPECT_GT(first, size_t(kWidth) * kHeight / 10) << "the ballast fills much of the view";
    const size_t copies = m_renderer.ServerTrackMeshCount();
    EXPECT_GT(copies, 0u);
    EXPECT_EQ(BallastFrom(at), first);
    EXPECT_EQ(m_renderer.ServerTrackMeshCount(), copies) << "each buffer copied once while it stands";

    ASSERT_TRUE(m_session.WithTrackAndGround([](WorldCel& cel, Ground&) { cel.SetMeshServices(nullptr); }));
    EXPECT_LT(BallastFrom(at), first / 100) << "no stretch has a mesh";
    EXPECT_EQ(m_renderer.ServerTrackMeshCount(), 0u);
}

// The track's meshes load with the drive, before its picture server starts:
// the first frame finds every stretch's mesh ready to build and opens no
// texture, so none is ever made on a server that stops before the
// process's texture cache lets its textures go.
TEST_F(DriveTrackTest, TheTracksMeshesAndTexturesLoadWithTheDriveNotWhileItsServerDraws)
{
    const uint32_t textures = TextureCache::CountEntries();
    EXPECT_GT(BallastFrom(WestmostStretch()), size_t(kWidth) * kHeight / 10) << "drawn at the first frame";
    EXPECT_GT(m_renderer.ServerTrackMeshCount(), 0u);
    EXPECT_EQ(TextureCache::CountEntries(), textures) << "no texture opened while the server draws";
}


// The ground is drawn from the server's copies of its sections: each
// section's grid of heights over its cell, each vertex in its ground
// texture's colour, and its water cells at their level in the water's
// colour. A section is copied again only when what it holds changed: once
// the pond is drained, the next frame shows grass where it was.
TEST_F(DriveTrackTest, TheGroundAndItsWaterAreDrawnFromTheServersCopiesOfItsSections)
{
    WorldCoordinate pond;
    int32_t sections = 0, wet = 0;
    Colour water{};
    ASSERT_TRUE(m_session.WithTrackAndGround([&](WorldCel&, Ground& ground) {
        float rgba[4];
        ground.GetWaterColour(rgba);
        water = {int(rgba[0] * 255), int(rgba[1] * 255), int(rgba[2] * 255)};
        sections = ground.CountSections();
        for (int32_t i = 0; i < sections; ++i) {
            GSECTION* section = ground.GetSectionByIndex(uint32_t(i));
            for (int iy = 0; section && iy < GSECTION::kWaterSide; ++iy)
                for (int ix = 0; ix < GSECTION::kWaterSide; ++ix) {
                    float h = 0.0f;
                    if (!section->GetWaterHeight(ix, iy, h))
                        continue;
                    if (wet++ == 0)
                        pond = WorldCoordinate(section->CellX(), section->CellY(), ix * 20.0f + 10.0f,
                                               iy * 20.0f + 10.0f, h, true);
                }
        }
    }));
    ASSERT_GT(wet, 0) << "the sample route has a pond";
    const drive::DriveView view = LookingAt(pond, 0.0f, -5.0f, 30.0f);
    auto waterPixels = [&] {
        drive::DrivePicture picture;
        std::string error;
        EXPECT_TRUE(m_renderer.Draw(m_session, picture, error, &view)) << error;
        return Count(picture, water, 1.0f);
    };
    EXPECT_EQ(m_renderer.ServerGroundMeshCount(), 0u);
    const size_t before = waterPixels();
    EXPECT_GT(before, size_t(kWidth) * kHeight / 20) << "the pond";
    EXPECT_EQ(m_renderer.ServerGroundMeshCount(), size_t(sections)) << "a copy a section";
    EXPECT_EQ(waterPixels(), before);

    ASSERT_TRUE(m_session.WithTrackAndGround([&](WorldCel&, Ground& ground) {
        for (int32_t i = 0; i < ground.CountSections(); ++i)
            if (GSECTION* section = ground.GetSectionByIndex(uint32_t(i)))
                for (int iy = 0; iy < GSECTION::kWaterSide; ++iy)
                    for (int ix = 0; ix < GSECTION::kWaterSide; ++ix)
                        section->ClearWater(ix, iy);
    }));
    EXPECT_LT(waterPixels(), before / 100) << "the drained pond's section was copied again";
    EXPECT_EQ(m_renderer.ServerGroundMeshCount(), size_t(sections));
}

// The drive's ground is drawn through its areas' stitched passes: before the
// frame every area the world shows is built at the level its distance
// chooses (nothing building, no completion waiting), the buffers hold its
// texture layers, and a second texture's blending layer mixes into the
// first by its weights, opening no texture. Seen from above where the
// gravel meets the grass, the picture goes from one to the other through
// colours between them rather than in a step at a square's edge.
TEST_F(DriveTrackTest, TheGroundIsDrawnThroughItsAreasPassesWithTheBlendingLayerMixedIn)
{
    int32_t sections = 0;
    ASSERT_TRUE(m_session.WithTrackAndGround([&](WorldCel&, Ground& ground) {
        EXPECT_NE(drive::DriveWorldGround::Find(ground), nullptr) << "the drive's ground draws through its passes";
        sections = ground.CountSections();
    }));
    WorldCoordinate edge;
    ASSERT_TRUE(TwoTexturesEdge(edge)) << "the sample route's ground has two textures";
    const uint32_t textures = TextureCache::CountEntries();
    const drive::DriveView view = LookingAt(edge, 0.0f, -0.5f, 40.0f);
    drive::DrivePicture picture;
    std::string error;
    ASSERT_TRUE(m_renderer.Draw(m_session, picture, error, &view)) << error;
    EXPECT_EQ(TextureCache::CountEntries(), textures) << "no texture opened for the ground's passes";
    EXPECT_EQ(m_renderer.ServerGroundMeshCount(), size_t(sections)) << "a copy a cell";

    size_t layers = 0, blending = 0;
    ASSERT_TRUE(m_session.WithTrackAndGround([&](WorldCel&, Ground& ground) {
        drive::DriveWorldGround* passes = drive::DriveWorldGround::Find(ground);
        ASSERT_NE(passes, nullptr);
        EXPECT_TRUE(passes->IsSettled()) << "every shown area at its level";
        passes->Read([&](std::span<const StitchedBufferRead> stitched) {
            for (const StitchedBufferRead& buffer : stitched)
                for (const StitchedBufferRead::Piece& piece : buffer.pieces)
                    if (const auto* pass = dynamic_cast<const StitchedMeshRequestGroundPass*>(piece.request)) {
                        ++layers;
                        blending += pass->IsBlend() ? 1 : 0;
                    }
        });
    }));
    EXPECT_GT(layers, 0u);
    EXPECT_GT(blending, 0u) << "the gravel blends over the grass";
    // Both drawn as the ground's terrain type in the terrain's two passes
    // (filed by blend group, that type draws flat grey), none as another.
    EXPECT_GT(ChunksOf(m_renderer, "TerrainStd", 11), 0u) << "the opaque layers, in the first pass";
    EXPECT_GT(ChunksOf(m_renderer, "TerrainStd", 12), 0u) << "the blending layer, in the later pass";
    for (const auto& [type, kind] : m_renderer.ServerGroundPassChunks())
        if (type.rfind("Terrain", 0) == 0)
            EXPECT_TRUE(kind == 11 || kind == 12) << type << " filed as " << int(kind);
        else if (type == "StdOneTex")
            EXPECT_EQ(int(kind), 13) << "only the edge walls are of the wall material's type";
        else
            EXPECT_TRUE(type == "ZeroTex" || type == "UnlitZeroTex") << type << ": a layer not of its terrain type";

    // The picture's two commonest colours are the two textures' (lit alike:
    // the ground is level there); count the pixels on the line between them.
    std::map<uint32_t, size_t> counts;
    for (size_t at = 0; at + 2 < picture.rgb.size(); at += 3)
        ++counts[uint32_t(picture.rgb[at]) | uint32_t(picture.rgb[at + 1]) << 8 | uint32_t(picture.rgb[at + 2]) << 16];
    std::vector<std::pair<size_t, uint32_t>> common;
    for (const auto& [colour, n] : counts)
        common.emplace_back(n, colour);
    std::sort(common.rbegin(), common.rend());
    ASSERT_GE(common.size(), 2u);
    const auto channel = [](uint32_t c, int k) { return float((c >> (8 * k)) & 0xFFu); };
    const uint32_t a = common[0].second;
    uint32_t b = 0;
    float span = 0.0f;
    for (const auto& [n, colour] : common) {
        float d = 0.0f;
        for (int k = 0; k < 3; ++k)
            d += (channel(colour, k) - channel(a, k)) * (channel(colour, k) - channel(a, k));
        if (n > picture.rgb.size() / 3 / 20 && d > 900.0f) {
            b = colour;
            span = d;
            break;
        }
    }
    ASSERT_GT(span, 0.0f) << "both textures fill a part of the view";
    size_t between = 0;
    for (size_t at = 0; at + 2 < picture.rgb.size(); at += 3) {
        float t = 0.0f, off = 0.0f;
        for (int k = 0; k < 3; ++k)
            t += (float(picture.rgb[at + size_t(k)]) - channel(a, k)) * (channel(b, k) - channel(a, k));
        t /= span;
        for (int k = 0; k < 3; ++k) {
            const float d = float(picture.rgb[at + size_t(k)]) - (channel(a, k) + t * (channel(b, k) - channel(a, k)));
            off += d * d;
        }
        between += t > 0.2f && t < 0.8f && off < 64.0f ? 1 : 0;
    }
    EXPECT_GT(between, picture.rgb.size() / 3 / 20) << "the edge is a blend, not a step";
}

// Each ground layer samples its texture: straight above level ground that
// one texture covers all round, the picture shows the texture's own texels
// (its two colours: the sample textures draw lines over a fill), level
// ground in full sun keeping their colours, not one colour all over.
TEST_F(DriveTrackTest, AGroundLayerShowsItsTexturesTexels)
{
    WorldCoordinate at;
    KUID texture;
    ASSERT_TRUE(OneTextureAround(at, texture)) << "one texture covers part of the sample route";

    // The texture's two commonest texels, as its file holds them.
    KOBAssetHandle handle;
    ASSERT_TRUE(KOBAssetHandle::Open(handle, texture, kKOBOpenQuiet, nullptr));
    const CXAutoReference<HolvarAssetAccessor> accessor = handle.GetAccessor();
    ASSERT_TRUE(accessor);
    const Zel::PString file = KOBGetAssetConfig(texture).GetString(TagContainer::MakeTagName("texture"));
    std::vector<uint8_t> bytes;
    W2WorldFileIO::ReadWhole(*accessor, file.TextOrEmpty(), bytes);
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> words;
    ASSERT_TRUE(texturefile::DecodeFullLevel(bytes, width, height, words)) << file.TextOrEmpty();
    std::map<uint32_t, size_t> texels;
    for (uint32_t w : words)
        ++texels[w & 0xFFFFFFu];
    std::vector<std::pair<size_t, uint32_t>> byCount;
    for (const auto& [colour, n] : texels)
        byCount.emplace_back(n, colour);
    std::sort(byCount.rbegin(), byCount.rend());
    ASSERT_GE(byCount.size(), 2u) << "a texture of more than one colour";

    // From 4 m straight above the point.
    drive::DriveView view = LookingAt(at, 0.0f, 0.0f, 4.0f);
    view.nearest = 0.5f;
    drive::DrivePicture picture;
    std::string error;
    ASSERT_TRUE(m_renderer.Draw(m_session, picture, error, &view)) << error;
    const size_t pixels = picture.rgb.size() / 3;
    ASSERT_GT(pixels, 0u);
    size_t shown[2] = {0, 0};
    for (size_t at3 = 0; at3 + 2 < picture.rgb.size(); at3 += 3)
        for (int t = 0; t < 2; ++t) {
            const uint32_t c = byCount[size_t(t)].second; // 0xRRGGBB
            const int r = int((c >> 16) & 0xFF), g = int((c >> 8) & 0xFF), b = int(c & 0xFF);
            if (std::abs(picture.rgb[at3] - r) <= 8 && std::abs(picture.rgb[at3 + 1] - g) <= 8 &&
                std::abs(picture.rgb[at3 + 2] - b) <= 8)
                ++shown[t];
        }
    EXPECT_GT(shown[0], pixels / 20) << "the commonest texel";
    EXPECT_GT(shown[1], pixels / 50) << "the next commonest texel";
    EXPECT_GT(shown[0] + shown[1], pixels / 2) << "the texture's texels cover the view";
}

// Ground textures made with a "normal-texture" while a test names one: the
// texture's own image stands in as its normal map. Two of a kind, so that the
// test database puts them ahead of the program's factory of ground textures.
std::atomic<KUID*> g_bumpedGround{nullptr};

class BumpedGroundTextures final : public MWSpecFactory
{
public:
    BumpedGroundTextures() : MWSpecFactory("groundtexture") {}
    MarrowinSpec* CreateSpec(const KUID& kuid, HolvarAssetAccessor* accessor, const TagContainer& config) override
    {
        const KUID* bumped = g_bumpedGround.load();
        if (bumped == nullptr || !(*bumped == kuid))
            return new GroundTextureAssetSpec(kuid, accessor, config);
        TagContainer copy = TagContainer::MakeNew();
        copy.CopyFrom(config);
        copy.SetString(TagContainer::MakeTagName("normal-texture"),
                       config.GetString(TagContainer::MakeTagName("texture")));
        return new GroundTextureAssetSpec(kuid, accessor, copy);
    }
};

void RegisterBumpedGroundTextures(SpecsManager& m)
{
    m.RegisterFactory(new BumpedGroundTextures());
    m.RegisterFactory(new BumpedGroundTextures());
}

// While one kind's spec is made with its normal texture; the plain one
// again afterwards (the database outlives the test).
class BumpedGroundScope
{
public:
    explicit BumpedGroundScope(const KUID& texture) : m_texture(texture)
    {
        g_bumpedGround.store(&m_texture);
        vosktest::SpecAssetDatabase::ForgetAsset(m_texture);
    }
    ~BumpedGroundScope()
    {
        g_bumpedGround.store(nullptr);
        vosktest::SpecAssetDatabase::ForgetAsset(m_texture);
    }

private:
    KUID m_texture;
};

// A ground layer whose texture has a normal texture is drawn with it, as the
// ground's bump material draws it: its normals tilted by the normal
// texture's texels and a little shine, so the same ground seen the same way
// shows otherwise lit than the plain layer, its texture still there, and the
// server holds that normal texture as well.
TEST_F(DriveTrackTest, AGroundLayerWithANormalTextureIsDrawnWithItsBump)
{
    ASSERT_TRUE(vosktest::SpecAssetDatabase::Ensure(VOSK_SOURCE_DIR "/data/sample", {}, &RegisterBumpedGroundTextures)
                    .Ready());
    WorldCoordinate at;
    KUID texture;
    ASSERT_TRUE(OneTextureAround(at, texture));
    drive::DriveView view = LookingAt(at, 0.0f, 0.0f, 4.0f);
    view.nearest = 0.5f;
    std::string error;

    drive::DrivePicture bumped;
    size_t bumpedTextures = 0;
    {
        const BumpedGroundScope scope(texture);
        {
            const SpecReference spec = GetGroundTextureSpec(texture);
            const auto* asset = spec.As<GroundTextureAssetSpec>();
            ASSERT_NE(asset, nullptr);
            ASSERT_TRUE(asset->GetVariant(0).normal) << "the spec made with its normal texture";
        }
        ASSERT_TRUE(m_renderer.Draw(m_session, bumped, error, &view)) << error;
        bumpedTextures = m_renderer.ServerGroundTextureCount();
    }
    drive::DrivePicture plain;
    size_t plainTextures = 0;
    {
        drive::DriveRenderer beside;
        ASSERT_TRUE(beside.Start(kWidth, kHeight, VOSK_SOURCE_DIR "/data", error)) << error;
        ASSERT_TRUE(beside.Draw(m_session, plain, error, &view)) << error;
        plainTextures = beside.ServerGroundTextureCount();
    }
    EXPECT_EQ(bumpedTextures, plainTextures + 1) << "the layer's normal texture held beside its texture";
    ASSERT_EQ(bumped.rgb.size(), plain.rgb.size());
    const size_t pixels = plain.rgb.size() / 3;
    size_t changed = 0;
    std::map<uint32_t, size_t> colours[2];
    for (size_t i = 0; i + 2 < plain.rgb.size(); i += 3) {
        int most = 0;
        for (int c = 0; c < 3; ++c)
            most = std::max(most, std::abs(int(bumped.rgb[i + size_t(c)]) - int(plain.rgb[i + size_t(c)])));
        changed += most > 6 ? 1 : 0;
        for (int k = 0; k < 2; ++k) {
            const drive::DrivePicture& p = k == 0 ? plain : bumped;
            ++colours[k][uint32_t(p.rgb[i]) << 16 | uint32_t(p.rgb[i + 1]) << 8 | p.rgb[i + 2]];
        }
    }
    EXPECT_GT(changed, pixels / 2) << "lit otherwise across the layer";
    // The texture's two colours (lines over a fill) show in both, each lit
    // its own way: the two commonest colours cover most of either picture.
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k == 0 ? "plain" : "bumped");
        std::vector<size_t> counts;
        for (const auto& [colour, n] : colours[k])
            counts.push_back(n);
        std::sort(counts.rbegin(), counts.rend());
        ASSERT_GE(counts.size(), 2u);
        EXPECT_GT(counts[1], pixels / 50) << "the texture's second colour";
        EXPECT_GT(counts[0] + counts[1], pixels / 2) << "the texture's texels cover the view";
    }
}

// A blending layer whose texture has a normal texture is mixed in with it,
// as its ground texture's bump material draws it in the terrain's later
// pass: the band where it mixes over the layer under it shows otherwise lit
// than where the plain layer mixes in, and the normal texture is held.
TEST_F(DriveTrackTest, ABlendingGroundLayerWithANormalTextureIsMixedInWithItsBump)
{
    ASSERT_TRUE(vosktest::SpecAssetDatabase::Ensure(VOSK_SOURCE_DIR "/data/sample", {}, &RegisterBumpedGroundTextures)
                    .Ready());
    WorldCoordinate edge;
    KUID west, east;
    ASSERT_TRUE(TwoTexturesEdge(edge, &west, &east)) << "the sample route's ground has two textures";
    const drive::DriveView view = LookingAt(edge, 0.0f, -0.5f, 40.0f);
    std::string error;
    drive::DrivePicture plain;
    ASSERT_TRUE(m_renderer.Draw(m_session, plain, error, &view)) << error;
    // The east texture blends over the west one along the edge.
    ASSERT_EQ(BlendingTextures().count(east), 1u) << "the east texture has blending passes";
    const KUID blends = east;
    EXPECT_GT(ChunksOf(m_renderer, "TerrainStd", 12), 0u);
    EXPECT_EQ(ChunksOf(m_renderer, "TerrainBump", 12), 0u);

    drive::DrivePicture bumped;
    size_t bumpedChunks = 0, plainChunks = 0;
    {
        const BumpedGroundScope scope(blends);
        drive::DriveRenderer beside;
        ASSERT_TRUE(beside.Start(kWidth, kHeight, VOSK_SOURCE_DIR "/data", error)) << error;
        ASSERT_TRUE(beside.Draw(m_session, bumped, error, &view)) << error;
        bumpedChunks = ChunksOf(beside, "TerrainBump", 12);
        plainChunks = ChunksOf(beside, "TerrainStd", 12);
    }
    EXPECT_GT(bumpedChunks, 0u) << "the blending layer of the bump type, in the later pass";
    EXPECT_LT(plainChunks, ChunksOf(m_renderer, "TerrainStd", 12)) << "only the other texture's blending plain";

    // The band where the plain picture mixes the two textures' colours.
    std::map<uint32_t, size_t> counts;
    for (size_t at = 0; at + 2 < plain.rgb.size(); at += 3)
        ++counts[uint32_t(plain.rgb[at]) | uint32_t(plain.rgb[at + 1]) << 8 | uint32_t(plain.rgb[at + 2]) << 16];
    std::vector<std::pair<size_t, uint32_t>> common;
    for (const auto& [colour, n] : counts)
        common.emplace_back(n, colour);
    std::sort(common.rbegin(), common.rend());
    ASSERT_GE(common.size(), 2u);
    const auto channel = [](uint32_t c, int k) { return float((c >> (8 * k)) & 0xFFu); };
    const uint32_t a = common[0].second;
    uint32_t b = 0;
    float span = 0.0f;
    for (const auto& [n, colour] : common) {
        float d = 0.0f;
        for (int k = 0; k < 3; ++k)
            d += (channel(colour, k) - channel(a, k)) * (channel(colour, k) - channel(a, k));
        if (n > plain.rgb.size() / 3 / 20 && d > 900.0f) {
            b = colour;
            span = d;
            break;
        }
    }
    ASSERT_GT(span, 0.0f) << "both textures fill a part of the view";
    ASSERT_EQ(bumped.rgb.size(), plain.rgb.size());
    size_t band = 0, changed = 0;
    for (size_t at = 0; at + 2 < plain.rgb.size(); at += 3) {
        float t = 0.0f;
        for (int k = 0; k < 3; ++k)
            t += (float(plain.rgb[at + size_t(k)]) - channel(a, k)) * (channel(b, k) - channel(a, k));
        t /= span;
        if (t <= 0.2f || t >= 0.8f)
            continue;
        ++band;
        int most = 0;
        for (int k = 0; k < 3; ++k)
            most = std::max(most, std::abs(int(bumped.rgb[at + size_t(k)]) - int(plain.rgb[at + size_t(k)])));
        changed += most > 6 ? 1 : 0;
    }
    ASSERT_GT(band, plain.rgb.size() / 3 / 20) << "the layers mix over a band";
    // Mixed in by its weights, the bump shows less than on an opaque layer;
    // the plain layer there would leave every pixel of the band as it was.
    EXPECT_GT(changed, band / 20) << "lit otherwise where the bumped layer mixes in: " << changed << " of " << band;
}

// An area far from the focus draws its whole section in one pass, which the
// picture draws with the section's minimap (64 x 64 texels across the
// section, as the section renders it), its texture the server's while the
// copy stands: one a far section.
TEST_F(DriveTrackTest, AFarAreasWholeSectionPassShowsTheSectionsMinimap)
{
    int32_t sections = 0;
    WorldCoordinate west, east;
    ASSERT_TRUE(m_session.WithTrackAndGround([&](WorldCel&, Ground& ground) {
        sections = ground.CountSections();
        GSECTION* w = nullptr;
        GSECTION* e = nullptr;
        for (int32_t i = 0; i < sections; ++i) {
            GSECTION* section = ground.GetSectionByIndex(uint32_t(i));
            w = section && (!w || section->CellX() < w->CellX()) ? section : w;
            e = section && (!e || section->CellX() > e->CellX()) ? section : e;
        }
        ASSERT_NE(w, nullptr);
        west = WorldCoordinate(w->CellX(), w->CellY(), 0.0f, 360.0f, w->GetHeightAt(0.0f, 360.0f), true);
        east = WorldCoordinate(e->CellX(), e->CellY(), 720.0f, 360.0f, 0.0f, true);
    }));
    // Looking west over the ground at a point 800 m west of it, from above
    // its eastern edge: at the lowest scenery detail the east is far from
    // the focus (past 1500 m) yet in its reach.
    drive::DriveView view;
    view.target = west;
    view.target.x -= 800.0f;
    view.target.Normalise();
    view.eye = east;
    view.eye.z += 300.0f;
    // The areas choose their levels from the world's focus (a finer level
    // chosen lately holds a while): the focus moves there, and the ground is
    // updated until the far areas have switched (bounded).
    const uint32_t textures = TextureCache::CountEntries();
    m_session.WithWorld([&](W2WorldState& world, WorldList*) { world.SetFocusCoordinate(view.target); });
    ASSERT_TRUE(m_session.WithTrackAndGround([&](WorldCel&, Ground& ground) { ground.ApplySceneryDetail(0); }));
    size_t whole = 0;
    std::set<std::pair<int16_t, int16_t>> wholeCells;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (whole == 0 && std::chrono::steady_clock::now() < until) {
        ASSERT_TRUE(m_session.WithTrackAndGround([&](WorldCel&, Ground& ground) {
            drive::DriveWorldGround* passes = drive::DriveWorldGround::Find(ground);
            ASSERT_NE(passes, nullptr);
            passes->Settle(false);
            passes->Read([&](std::span<const StitchedBufferRead> stitched) {
                for (const StitchedBufferRead& buffer : stitched)
                    for (const StitchedBufferRead::Piece& piece : buffer.pieces)
                        if (const auto* pass = dynamic_cast<const StitchedMeshRequestGroundPass*>(piece.request);
                            pass && pass->IsSectionPass()) {
                            ++whole;
                            wholeCells.insert({buffer.cellX, buffer.cellY});
                        }
            });
        }));
        if (whole == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_GT(whole, 0u) << "the east is far from a focus west of the ground";
    drive::DrivePicture picture;
    std::string error;
    ASSERT_TRUE(m_renderer.Draw(m_session, picture, error, &view)) << error;
    // The passes as the frame drew them: beside the layers' and the edge
    // walls' textures (one a ground texture, a wall sharing its layer's), a
    // minimap a far section.
    std::set<std::string> layerTextures;
    wholeCells.clear();
    ASSERT_TRUE(m_session.WithTrackAndGround([&](WorldCel&, Ground& ground) {
        drive::DriveWorldGround::Find(ground)->Read([&](std::span<const StitchedBufferRead> stitched) {
            for (const StitchedBufferRead& buffer : stitched)
                for (const StitchedBufferRead::Piece& piece : buffer.pieces)
                    if (dynamic_cast<const StitchedMeshRequestGroundWall*>(piece.request) && !buffer.vertices.empty())
                        layerTextures.insert(piece.request->asset.ToString().TextOrEmpty());
                    else if (const auto* pass = dynamic_cast<const StitchedMeshRequestGroundPass*>(piece.request);
                             pass && !buffer.vertices.empty()) {
                        if (pass->IsSectionPass())
                            wholeCells.insert({buffer.cellX, buffer.cellY});
                        else if (!pass->IsGrid())
                            layerTextures.insert(pass->asset.ToString().TextOrEmpty());
                    }
        });
    }));
    ASSERT_FALSE(wholeCells.empty());
    EXPECT_EQ(m_renderer.ServerGroundTextureCount(), wholeCells.size() + layerTextures.size());
    EXPECT_EQ(TextureCache::CountEntries(), textures) << "the minimap is no asset's texture";
    EXPECT_GT(m_renderer.ServerGroundMeshCount(), 0u);
}

// The ground's edge walls are drawn through its stitched buffers too: seen
// from outside the route's ground, below its southern border, the view
// shows the deep wall hanging from the border in its texture (the built-in
// wall textures are not installed: one grey texel), not the sky behind it.
// Their material's draw group files their chunks 13, after the terrain's
// passes, as their stitched buffers file them.
TEST_F(DriveTrackTest, TheGroundsEdgeWallsAreDrawnUnderItsBorder)
{
    WorldCoordinate border;
    ASSERT_TRUE(m_session.WithTrackAndGround([&](WorldCel&, Ground& ground) {
        GSECTION* south = nullptr;
        for (int32_t i = 0; i < ground.CountSections(); ++i) {
            GSECTION* section = ground.GetSectionByIndex(uint32_t(i));
            if (section && (!south || section->CellY() < south->CellY()))
                south = section;
        }
        ASSERT_NE(south, nullptr);
        border = WorldCoordinate(south->CellX(), south->CellY(), 360.0f, 0.0f, south->GetHeightAt(360.0f, 0.0f), true);
    }));
    // 60 m south of the border and 80 m below it, looking north.
    drive::DriveView view;
    view.target = border;
    view.target.z -= 80.0f;
    view.eye = view.target;
    view.eye.y -= 60.0f;
    view.eye.Normalise();
    drive::DrivePicture picture;
    std::string error;
    ASSERT_TRUE(m_renderer.Draw(m_session, picture, error, &view)) << error;

    size_t walls = 0;
    ASSERT_TRUE(m_session.WithTrackAndGround([&](WorldCel&, Ground& ground) {
        drive::DriveWorldGround* passes = drive::DriveWorldGround::Find(ground);
        ASSERT_NE(passes, nullptr);
        passes->Read([&](std::span<const StitchedBufferRead> stitched) {
            for (const StitchedBufferRead& buffer : stitched)
                for (const StitchedBufferRead::Piece& piece : buffer.pieces)
                    walls += dynamic_cast<const StitchedMeshRequestGroundWall*>(piece.request) ? 1 : 0;
        });
    }));
    EXPECT_GT(walls, 0u) << "the shown sections' borders towards no neighbour have their walls";
    size_t wallChunks = 0;
    for (const auto& [type, kind] : m_renderer.ServerGroundPassChunks())
        if (type == "StdOneTex") {
            ++wallChunks;
            EXPECT_EQ(int(kind), 13) << "a wall's chunk is filed by its material's draw group";
        }
    EXPECT_GT(wallChunks, 0u) << "the walls are drawn as their wall material, not plain in a colour";
    ASSERT_EQ(picture.width, kWidth);
    const size_t centre = (size_t(picture.height / 2) * size_t(picture.width) + size_t(picture.width / 2)) * 3;
    const int r = picture.rgb[centre], g = picture.rgb[centre + 1], b = picture.rgb[centre + 2];
    EXPECT_FALSE(r == 135 && g == 185 && b == 235) << "not the sky";
    EXPECT_LE(std::abs(r - g), 3) << r << " " << g << " " << b;
    EXPECT_LE(std::abs(g - b), 3) << r << " " << g << " " << b;
    EXPECT_GT(r, 40) << "lit by the normal it carries";
}

// A hole cut into the ground (an object's pit, a tunnel's mouth) leaves
// the section's copy open there, as the drawn ground leaves it: seen from
// straight above the hole, the ground under it is gone and the ground round
// it stays. Filling the hole again copies the section again, as it was.
TEST_F(DriveTrackTest, AHoleInTheGroundLeavesItsCopyOpenThereUntilItGoes)
{
    GSECTION* holed = nullptr;
    int32_t sections = 0;
    ASSERT_TRUE(m_session.WithTrackAndGround([&](WorldCel&, Ground& ground) {
        sections = ground.CountSections();
        holed = sections > 0 ? ground.GetSectionByIndex(0) : nullptr;
    }));
    ASSERT_NE(holed, nullptr);
    struct Case
    {
        const char* name;
        int32_t kind;
        float x, y;           // the hole's position in the section's cell
        float lookX, lookY;   // the hole's middle, under the camera
        float above;          // the camera's height over it
    };
    const Case cases[] = {
        // 70 m square round its position.
        {"an area hole", GroundHole::kArea, 365.0f, 365.0f, 365.0f, 365.0f, 150.0f},
        // A tunnel's mouth facing north: the two 10 m squares south of its position.
        {"a portal", GroundHole::kPortalOut, 370.0f, 370.0f, 370.0f, 365.0f, 40.0f},
    };
    // The share of a box of the picture (fractions of its sides) whose pixels differ.
    const auto changed = [](const drive::DrivePicture& a, const drive::DrivePicture& b, float x0, float y0, float x1,
                            float y1) {
        size_t differ = 0, all = 0;
        for (int32_t y = int32_t(y0 * kHeight); y < int32_t(y1 * kHeight); ++y)
            for (int32_t x = int32_t(x0 * kWidth); x < int32_t(x1 * kWidth); ++x, ++all) {
                const size_t at = (size_t(y) * kWidth + size_t(x)) * 3;
                int32_t d = 0;
                for (size_t c = 0; c < 3; ++c)
                    d = std::max(d, std::abs(int32_t(a.rgb[at + c]) - int32_t(b.rgb[at + c])));
                differ += d > 24 ? 1 : 0;
            }
        return all ? float(differ) / float(all) : 0.0f;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorldCoordinate at, look;
        ASSERT_TRUE(m_session.WithTrackAndGround([&](WorldCel&, Ground&) {
            at = WorldCoordinate(holed->CellX(), holed->CellY(), c.x, c.y, holed->GetHeightAt(c.x, c.y), true);
            look = WorldCoordinate(holed->CellX(), holed->CellY(), c.lookX, c.lookY,
                                   holed->GetHeightAt(c.lookX, c.lookY), true);
        }));
        const drive::DriveView view = LookingAt(look, 0.0f, -1.0f, c.above);
        const auto draw = [&] {
            drive::DrivePicture picture;
            std::string error;
            EXPECT_TRUE(m_renderer.Draw(m_session, picture, error, &view)) << error;
            return picture;
        };
        const drive::DrivePicture whole = draw();
        const int owner = 0;
        const float north[3] = {0.0f, 1.0f, 0.0f};
        ASSERT_TRUE(m_session.WithTrackAndGround([&](WorldCel&, Ground&) {
            if (c.kind == GroundHole::kArea)
                holed->AddAreaHole(&owner, at, GroundHole::kArea, 7, 7, false);
            else
                holed->AddPortalHole(&owner, at, north, c.kind, -8.0f, 0.0f);
        }));
        const drive::DrivePicture open = draw();
        EXPECT_EQ(m_renderer.ServerGroundMeshCount(), size_t(sections)) << "still a copy a section";
        EXPECT_GT(changed(whole, open, 0.45f, 0.45f, 0.55f, 0.55f), 0.9f) << "the ground under the hole is gone";
        EXPECT_LT(changed(whole, open, 0.0f, 0.0f, 1.0f, 0.05f), 0.05f) << "the ground beyond it stays";
        EXPECT_LT(changed(whole, open, 0.0f, 0.0f, 0.05f, 1.0f), 0.05f);

        ASSERT_TRUE(m_session.WithTrackAndGround([&](WorldCel&, Ground&) { holed->RemoveHole(&owner, c.kind); }));
        EXPECT_LT(changed(whole, draw(), 0.0f, 0.0f, 1.0f, 1.0f), 0.001f) << "filled as it was";
    }
}

} // namespace drivetracktest

namespace driverenderertest {

// The drive drawn on a second server of its own while the first still runs
// (the program's, say): what that server loads (its copies' buffers and
// textures, loaded from this thread) is its own, not the first server's, so
// it draws the frame as the first does, the texts from copies of their
// pictures (their quads are the first server's). When it goes, the first
// still draws, and ends its threads at its own shutdown.
TEST_F(DriveServerFirstTest, ADriveDrawnOnASecondServerBesideTheFirstDrawsAsTheFirstDoes)
{
    drive::DriveSession& session = *m_drive;
    drive::DriveSceneryView platform;
    for (const drive::DriveSceneryView& object : session.Scenery())
        if (object.kuid.ToString() == Zel::PString("<kuid:-1:990018>"))
            platform = object;
    ASSERT_FALSE(platform.kuid.IsNull()) << "the platform is on the route";
    const drive::DriveView view = LookingAt(platform.position, 0.0f, -2.0f, 9.0f, 1.0f);
    drive::DrivePicture first, second, again;
    std::string error;
    ASSERT_TRUE(m_first->Draw(session, first, error, &view)) << error;
    {
        drive::DriveRenderer beside;
        ASSERT_TRUE(beside.Start(kWidth, kHeight, VOSK_SOURCE_DIR "/data", error)) << error;
        ASSERT_TRUE(beside.Draw(session, second, error, &view)) << error;
        EXPECT_EQ(beside.ServerTextCopyCount(), 1u) << "the platform's name, from a copy of its picture";
    }
    ASSERT_EQ(second.rgb.size(), first.rgb.size());
    // The copy's letters differ at most at a few of their edges' texels.
    const TextPixels same = CompareTexts(second, first, kWidth);
    EXPECT_EQ(same.letters, 0u) << "drawn as the first server draws it";
    EXPECT_LT(same.changed, size_t(kWidth) * kHeight / 1000);
    ASSERT_TRUE(m_first->Draw(session, again, error, &view)) << error;
    EXPECT_EQ(again.rgb, first.rgb);
}

// A signal's lit light shows its corona where the light's point stands on
// its head (red over orange over green): the corona chunk of the built-in
// corona asset's entry for it adds its glow, in the light's colour, to the
// signal head behind it (nothing of the picture comes out darker than with
// the signal put out); its unlit lights show none, and a signal put out
// shows none at all.
TEST_F(DriveRendererTest, ALitSignalsCoronaGlowsOverItsHeadAtItsLightsPointAndItsUnlitLightsShowNone)
{
    const char* const kSignal = "<kuid:-1:990016>";
    const drive::DriveSceneryView placed = Placed(kSignal);
    struct Case
    {
        const char* what;
        int32_t state;
        bool lit;
        const char* file; // the corona's texture; null for none
        float height;     // of its point over the signal's foot
        int strongest;    // the channel the glow raises most (0 red, 1 green)
        int weakest;      // and least
    };
    const Case cases[] = {
        {"put out", 2, false, nullptr, 0.0f, 0, 0},
        {"danger", 0, true, "corona5.texture", 6.9f, 0, 2},
        {"caution", 1, true, "corona4.texture", 6.0f, 0, 2},
        {"clear", 2, true, "corona3.texture", 5.1f, 1, 0},
    };
    // Eight metres in front of the lamps' face (the signal's -y), at the head's height.
    const float c = std::cos(placed.yaw), s = std::sin(placed.yaw);
    const drive::DriveView view = LookingAt(placed.position, 8.0f * s, -8.0f * c, 6.0f, 6.0f);
    drive::DrivePicture dark;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        bool found = false;
        ASSERT_TRUE(m_session.WithWorld([&](W2WorldState&, WorldList* list) {
            list->ForEach([&](WorldListItem* item) {
                auto* signal = dynamic_cast<MOSignal*>(item);
                if (found || !signal || signal->GetAssetKUID().ToString() != Zel::PString(kSignal))
                    return;
                found = true;
                signal->SetSignalState(test.state, "");
                signal->LightSignal(test.lit);
            });
        }));
        ASSERT_TRUE(found);
        m_session.ShowFrom(placed.position);
        const drive::DriveSceneryView now = Placed(kSignal);
        ASSERT_EQ(now.signalState, test.state);
        drive::DrivePicture picture;
        std::string error;
        ASSERT_TRUE(m_renderer.Draw(m_session, picture, error, &view)) << error;
        if (!test.file) {
            EXPECT_TRUE(now.coronas.empty());
            dark = picture;
            continue;
        }
        ASSERT_EQ(now.coronas.size(), 1u) << "the lit light's alone";
        const drive::DriveCoronaView& corona = now.coronas[0];
        EXPECT_EQ(corona.textureAsset, (KUID{570470, 100004, 0}));
        EXPECT_EQ(corona.textureFile, test.file);
        EXPECT_FLOAT_EQ(corona.brightness, 1.0f);
        // Its point: 0.65 m in front of the signal's post, at its light's height.
        const float foot[2] = {float(placed.position.cellX) * WorldCoordinate::kCellSize + placed.position.x,
                               float(placed.position.cellY) * WorldCoordinate::kCellSize + placed.position.y};
        EXPECT_NEAR(corona.position[0], foot[0] + 0.65f * s, 1e-3f);
        EXPECT_NEAR(corona.position[1], foot[1] - 0.65f * c, 1e-3f);
        EXPECT_NEAR(corona.position[2], placed.position.z + test.height, 1e-3f);
        // The glow over the put-out picture: light added, in the light's
        // colour, and the ray through its middle passes by its point.
        const Glow glow = GlowOver(picture, dark);
        EXPECT_FALSE(glow.darker) << "blended over what lies behind it";
        ASSERT_GT(glow.pixels, 8u) << "the corona's glow";
        EXPECT_LT(glow.pixels, size_t(picture.width) * picture.height / 20) << "a lamp's glow, not the frame";
        EXPECT_GT(glow.rise[test.strongest], glow.rise[(test.strongest + 1) % 3]);
        EXPECT_GT(glow.rise[test.strongest], glow.rise[(test.strongest + 2) % 3]);
        EXPECT_LT(glow.rise[test.weakest], 0.5 * glow.rise[test.strongest]);
        float origin[3], direction[3];
        ASSERT_TRUE(drive::DriveScreenRay(&view, kWidth, kHeight, float(glow.x), float(glow.y), origin, direction));
        const float d[3] = {corona.position[0] - origin[0], corona.position[1] - origin[1],
                            corona.position[2] - origin[2]};
        const float along = d[0] * direction[0] + d[1] * direction[1] + d[2] * direction[2];
        const float off[3] = {d[0] - along * direction[0], d[1] - along * direction[1], d[2] - along * direction[2]};
        EXPECT_LT(std::sqrt(off[0] * off[0] + off[1] * off[1] + off[2] * off[2]), 0.1f) << "at its point";
    }
}

// The drive's steps run the lamps' corona pass from the camera its pictures
// look from. Seen from past its 600 m reach a lit lamp stays dark; once a
// picture has looked at it from in front and above, each 0.05 s step fades
// it in by a quarter (the fade's 5 a second) up to the share of its facing
// the eye sees, and the picture's red glow grows with it. Looked away from,
// it is hidden at once; looked at again, it shows as bright as it was at
// once.
TEST_F(DriveRendererTest, TheDrivesStepsFadeALitLampInAsItsPicturesCameraSeesIt)
{
    const char* const kSignal = "<kuid:-1:990016>";
    const drive::DriveSceneryView placed = Placed(kSignal);
    constexpr float kStep = 0.05f;
    MOSignal* signal = nullptr;
    ASSERT_TRUE(m_session.WithWorld([&](W2WorldState&, WorldList* list) {
        list->ForEach([&](WorldListItem* item) {
            auto* found = dynamic_cast<MOSignal*>(item);
            if (!signal && found && found->GetAssetKUID().ToString() == Zel::PString(kSignal))
                signal = found;
        });
    }));
    ASSERT_NE(signal, nullptr);
    // The lit lamp's brightness as the last step left it; 0 while none shows.
    auto step = [&] {
        ASSERT_TRUE(m_session.WithWorld([&](W2WorldState&, WorldList*) {
            signal->SetSignalState(0, "");
            signal->LightSignal(true);
        }));
        m_session.Step(kStep);
    };
    auto shown = [&]() -> float {
        const drive::DriveSceneryView now = Placed(kSignal);
        EXPECT_LE(now.coronas.size(), 1u) << "the red light's alone";
        if (now.coronas.empty())
            return 0.0f;
        EXPECT_EQ(now.coronas[0].textureFile, "corona5.texture") << "red";
        return now.coronas[0].brightness;
    };
    m_session.ShowFrom(placed.position);

    // From 700 m south of it, past its reach.
    const float c = std::cos(placed.yaw), s = std::sin(placed.yaw);
    m_session.LookFrom(LookingAt(placed.position, 700.0f * s, -700.0f * c, 20.0f).eye, placed.position);
    for (int i = 0; i < 6; ++i)
        step();
    EXPECT_EQ(shown(), 0.0f) << "past its reach";

    // In front of its lamps' face (the signal's -y) and above them.
    const drive::DriveView view = LookingAt(placed.position, 6.0f * s, -6.0f * c, 14.0f, 6.0f);
    drive::DrivePicture picture;
    std::string error;
    ASSERT_TRUE(m_renderer.Draw(m_session, picture, error, &view)) << error;
    EXPECT_EQ(shown(), 0.0f) << "not faded in before a step";
    const drive::DrivePicture dark = picture;
    float fades[6] = {};
    Glow quarter;
    for (float& fade : fades) {
        step();
        fade = shown();
        if (&fade == fades) {
            ASSERT_TRUE(m_renderer.Draw(m_session, picture, error, &view)) << error;
            quarter = GlowOver(picture, dark);
        }
    }
    const float seen = fades[5];
    ASSERT_GT(seen, 0.3f);
    EXPECT_LT(seen, 0.99f) << "the share of its facing the eye sees";
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(fades[i], seen * std::min(float(i + 1) * 0.25f, 1.0f), 1e-3f) << "step " << i + 1;
    EXPECT_FLOAT_EQ(fades[4], seen) << "no brighter than it is seen";
    ASSERT_TRUE(m_renderer.Draw(m_session, picture, error, &view)) << error;
    const Glow full = GlowOver(picture, dark);
    EXPECT_FALSE(full.darker);
    EXPECT_GT(full.pixels, 4u) << "its glow at the brightness it is seen";
    EXPECT_GT(full.rise[0], full.rise[1]) << "red";
    EXPECT_GT(quarter.rise[0], 0.0) << "a quarter's glow";
    EXPECT_LT(quarter.rise[0], 0.6 * full.rise[0]) << "fainter than once faded in";

    // Looked away from (the camera turned round) and back.
    drive::DriveView away = view;
    away.target = view.eye;
    away.target.x += 8.0f * s;
    away.target.y -= 8.0f * c;
    away.target.Normalise();
    ASSERT_TRUE(m_renderer.Draw(m_session, picture, error, &away)) << error;
    step();
    EXPECT_EQ(shown(), 0.0f) << "behind the eye";
    ASSERT_TRUE(m_renderer.Draw(m_session, picture, error, &view)) << error;
    step();
    EXPECT_FLOAT_EQ(shown(), seen) << "its fade kept";
}

// A shown signal's lights are coronas of the world (its mesh objects'
// lamps): red, orange and green each hang from its light's point on the
// signal's meshes, set up as every signal corona is (600 m reach, 0.1 m near,
// sizes 0.15, 3 and 30, directional with distance fade, its point's place as
// its vector). A change of aspect turns them: the aspect's corona takes
// brightness 1 and the others 0, and put out all are dark. The coronas go
// with the meshes and come back with them, lit by the aspect then.
TEST_F(DriveRendererTest, ASignalsAspectChangeTurnsItsCoronas)
{
    const char* const kSignal = "<kuid:-1:990016>";
    const drive::DriveSceneryView placed = Placed(kSignal);
    m_session.ShowFrom(placed.position);
    MOSignal* signal = nullptr;
    ASSERT_TRUE(m_session.WithWorld([&](W2WorldState&, WorldList* list) {
        list->ForEach([&](WorldListItem* item) {
            auto* found = dynamic_cast<MOSignal*>(item);
            if (!signal && found && found->GetAssetKUID().ToString() == Zel::PString(kSignal))
                signal = found;
        });
    }));
    ASSERT_NE(signal, nullptr);
    ASSERT_NE(signal->GetMeshObject(), nullptr);
    const char* const kPoints[3] = {"a.red", "a.orange", "a.green"};
    // Each light's corona id, and where its point stands on the meshes.
    struct Light
    {
        uint64_t id = 0;
        Zel::Vector3 point;
        Zel::Vector3 local;
    };
    auto lights = [&] {
        std::array<Light, 3> out;
        EXPECT_TRUE(m_session.WithWorld([&](W2WorldState&, WorldList*) {
            EXPECT_EQ(signal->CountLights(), 3u);
            for (size_t i = 0; i < 3; ++i) {
                out[i].id = signal->GetLightCoronaId(i);
                MeshObject* meshes = signal->GetMeshObject();
                const W2AttachmentPoint* point = meshes ? meshes->FindAttachmentPoint(Zel::PString(kPoints[i])) : nullptr;
                if (point) {
                    out[i].point = point->GetWorldPosition();
                    out[i].local = point->GetLocalPosition();
                }
            }
        }));
        return out;
    };
    // Each light's corona's target brightness (-1: no corona).
    auto brightness = [&](const std::array<Light, 3>& of) {
        std::array<float, 3> out{-1.0f, -1.0f, -1.0f};
        EXPECT_TRUE(m_session.WithLampCoronas([&](const drive::DriveLampCoronas& lamps) {
            for (size_t i = 0; i < 3; ++i)
                if (const FXCorona* corona = lamps.Find(of[i].id))
                    out[i] = corona->maximumIntensity;
        }));
        return out;
    };
    const std::array<Light, 3> made = lights();
    size_t live = 0;
    ASSERT_TRUE(m_session.WithLampCoronas([&](const drive::DriveLampCoronas& lamps) {
        live = lamps.CountCoronas();
        for (size_t i = 0; i < 3; ++i) {
            SCOPED_TRACE(kPoints[i]);
            const FXCorona* corona = lamps.Find(made[i].id);
            ASSERT_NE(corona, nullptr) << "a corona at its point";
            const Zel::Vector3& at = corona->GetWorldPosition();
            EXPECT_NEAR(at.x, made[i].point.x, 1e-4f);
            EXPECT_NEAR(at.y, made[i].point.y, 1e-4f);
            EXPECT_NEAR(at.z, made[i].point.z, 1e-4f);
            EXPECT_FLOAT_EQ(corona->maximumDistanceSquared, 600.0f * 600.0f);
            EXPECT_FLOAT_EQ(corona->minimumDistanceSquared, 0.1f * 0.1f);
            EXPECT_FLOAT_EQ(corona->objectSize, 0.15f);
            EXPECT_FLOAT_EQ(corona->maximumSizeMultiplier, 3.0f);
            EXPECT_FLOAT_EQ(corona->multiplyDistance, 30.0f);
            EXPECT_FLOAT_EQ(corona->gain, 1.0f);
            EXPECT_EQ(corona->twoSided, 0);
            EXPECT_EQ(corona->flags & (FXCorona::kDirectional | FXCorona::kDistanceFade),
                      FXCorona::kDirectional | FXCorona::kDistanceFade);
            EXPECT_FLOAT_EQ(corona->direction[2], made[i].local.z) << "its point's place";
        }
    }));
    EXPECT_NE(made[0].id, made[1].id);
    EXPECT_NE(made[1].id, made[2].id);
    ASSERT_GE(live, 3u);

    struct Case
    {
        const char* what;
        int32_t state;
        bool lit;
        std::array<float, 3> expected; // red, orange, green
    };
    const Case cases[] = {
        {"danger", 0, true, {1, 0, 0}},
        {"clear", 2, true, {0, 0, 1}},
        {"caution", 1, true, {0, 1, 0}},
        {"put out", 1, false, {0, 0, 0}},
        {"lit again", 0, true, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(m_session.WithWorld([&](W2WorldState&, WorldList*) {
            signal->SetSignalState(c.state, "");
            signal->LightSignal(c.lit);
        }));
        const std::array<float, 3> now = brightness(made);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_FLOAT_EQ(now[i], c.expected[i]) << kPoints[i];
        // The frame's view of the signal shows the lit corona alone.
        m_session.ShowFrom(placed.position);
        const drive::DriveSceneryView view = Placed(kSignal);
        EXPECT_EQ(view.coronas.size(), c.lit ? 1u : 0u);
    }

    // Its meshes go: so do its coronas. Made again, they light the aspect.
    ASSERT_TRUE(m_session.WithWorld([&](W2WorldState&, WorldList*) {
        signal->SetSignalState(2, "");
        signal->GetMeshObject()->DestroyMeshes();
    }));
    const std::array<Light, 3> gone = lights();
    size_t left = 0;
    ASSERT_TRUE(m_session.WithLampCoronas([&](const drive::DriveLampCoronas& lamps) {
        left = lamps.CountCoronas();
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(lamps.Find(made[i].id), nullptr) << kPoints[i];
    }));
    EXPECT_EQ(left, live - 3);
    for (const Light& light : gone)
        EXPECT_EQ(light.id, 0u);
    ASSERT_TRUE(m_session.WithWorld([&](W2WorldState&, WorldList*) { signal->GetMeshObject()->CreateMeshes(); }));
    const std::array<Light, 3> again = lights();
    const std::array<float, 3> shown = brightness(again);
    EXPECT_FLOAT_EQ(shown[0], 0.0f);
    EXPECT_FLOAT_EQ(shown[1], 0.0f);
    EXPECT_FLOAT_EQ(shown[2], 1.0f) << "green, as the aspect is";
}

// A signal is picked by its lit lamps too: a ray that misses its meshes but
// passes within 1.5 m of the lit red lamp meets the signal, at the distance
// of the signal's own place; with the red lamp dark (clear, the green lamp
// 1.8 m lower) the same ray meets nothing, nor with the signal put out.
TEST_F(DriveRendererTest, ARayPassingNearALitLampPicksItsSignal)
{
    const char* const kSignal = "<kuid:-1:990016>";
    const drive::DriveSceneryView placed = Placed(kSignal);
    m_session.ShowFrom(placed.position);
    struct Case
    {
        const char* what;
        int32_t state;
        bool lit;
        bool picked;
    };
    const Case cases[] = {
        {"danger", 0, true, true},
        {"clear", 2, true, false},
        {"put out", 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(m_session.WithWorld([&](W2WorldState&, WorldList* list) {
            MOSignal* signal = nullptr;
            list->ForEach([&](WorldListItem* item) {
                auto* found = dynamic_cast<MOSignal*>(item);
                if (!signal && found && found->GetAssetKUID().ToString() == Zel::PString(kSignal))
                    signal = found;
            });
            ASSERT_NE(signal, nullptr);
            signal->SetSignalState(c.state, "");
            signal->LightSignal(c.lit);
            MeshObject* mesh = signal->GetMeshObject();
            ASSERT_NE(mesh, nullptr);
            const W2AttachmentPoint* red = mesh->FindAttachmentPoint(Zel::PString("a.red"));
            ASSERT_NE(red, nullptr);
            // Level, 1.2 m over the red lamp, across the signal's face from 20 m to its side.
            const Zel::Vector3 lamp = red->GetWorldPosition();
            const Zel::Vector3 side = mesh->GetWorldOrientation().RotateVector(Zel::Vector3{1.0f, 0.0f, 0.0f});
            const Zel::Ray ray(Zel::Vector3{-side.x, -side.y, 0.0f},
                               Zel::Vector3{lamp.x + side.x * 20.0f, lamp.y + side.y * 20.0f, lamp.z + 1.2f});
            float meshes = FLT_MAX;
            EXPECT_FALSE(mesh->IntersectRay(ray, meshes, nullptr, -1)) << "over the signal's meshes";
            float distance = FLT_MAX;
            EXPECT_EQ(signal->IntersectPickRay(ray, distance), c.picked);
            if (c.picked) {
                const Zel::Vector3& at = mesh->GetWorldPosition();
                const float h = std::sqrt((at.x - ray.origin.x) * (at.x - ray.origin.x) +
                                          (at.y - ray.origin.y) * (at.y - ray.origin.y) +
                                          (at.z - ray.origin.z) * (at.z - ray.origin.z));
                EXPECT_NEAR(distance, h, 1e-3f) << "the signal's own distance";
            }
            EXPECT_EQ(Objects::Pick(*list, ray, 0, 0, false) == signal, c.picked);
        }));
    }
}

// What a pixel shows of a lever and a signal, as the driver's pointer hovers
// them: each with how far off it was met; the lever hints nothing while the
// user may throw it and says so once it may not; the signal hints its
// reason, in debug mode after its extended state.
TEST_F(DriveRendererTest, APickedLeverHintsWhenItCannotBeThrownByHandAndASignalItsReason)
{
    struct Case
    {
        const char* kuid;
        float off[4]; // the camera's standing off and the height looked at
    };
    for (const Case& c : {Case{"<kuid:-1:990017>", {3.0f, 3.0f, 2.0f, 0.5f}},
                          Case{"<kuid:-1:990016>", {4.0f, 4.0f, 2.5f, 2.0f}}}) {
        SCOPED_TRACE(c.kuid);
        const drive::DriveSceneryView placed = Placed(c.kuid);
        m_session.ShowFrom(placed.position);
        const drive::DriveView view = LookingAt(placed.position, c.off[0], c.off[1], c.off[2], c.off[3]);
        const float eye = std::sqrt(c.off[0] * c.off[0] + c.off[1] * c.off[1] + c.off[2] * c.off[2]);
        drive::DrivePicked picked;
        bool found = false;
        for (int32_t y = 0; y < kHeight && !found; y += 2)
            for (int32_t x = 0; x < kWidth && !found; x += 2)
                found = drive::DrivePickAtScreen(m_session, &view, kWidth, kHeight, float(x), float(y), picked, true) &&
                        picked.kuid.ToString() == Zel::PString(c.kuid);
        ASSERT_TRUE(found) << "the picture shows it";
        EXPECT_GT(picked.distance, 0.5f);
        EXPECT_LT(picked.distance, eye + 2.0f);
        const drive::DrivePicked first = picked;
        auto pickAgain = [&] {
            drive::DrivePicked again;
            // The same object is met where it was, whatever its hint now.
            for (int32_t y = 0; y < kHeight; y += 2)
                for (int32_t x = 0; x < kWidth; x += 2)
                    if (drive::DrivePickAtScreen(m_session, &view, kWidth, kHeight, float(x), float(y), again, true) &&
                        again.id == first.id)
                        return again;
            return again;
        };
        MOJunction* lever = nullptr;
        MOSignal* signal = nullptr;
        m_session.WithWorld([&](W2WorldState&, WorldList* list) {
            list->ForEach([&](WorldListItem* item) {
                if (item->GetId() != first.id)
                    return;
                lever = dynamic_cast<MOJunction*>(item);
                signal = dynamic_cast<MOSignal*>(item);
            });
        });
        if (lever) {
            EXPECT_EQ(first.classId, drive::kDriveLeverClass);
            EXPECT_EQ(first.hint, "") << "the user may throw it";
            m_session.WithWorld([&](W2WorldState&, WorldList*) { lever->SetManualControl(false); });
            const drive::DrivePicked locked = pickAgain();
            EXPECT_EQ(locked.hint, "$junction_tooltip_no_manual_control");
            EXPECT_EQ(locked.debugHint, "$junction_tooltip_no_manual_control");
            m_session.WithWorld([&](W2WorldState&, WorldList*) { lever->SetManualControl(true); });
        } else {
            ASSERT_NE(signal, nullptr);
            EXPECT_EQ(first.classId, drive::kDriveSignalClass);
            std::string hint, debugHint;
            m_session.WithWorld([&](W2WorldState&, WorldList*) {
                hint = signal->GetHintText(false);
                debugHint = signal->GetHintText(true);
            });
            EXPECT_EQ(first.hint, hint);
            EXPECT_EQ(first.debugHint, debugHint);
            EXPECT_NE(first.debugHint.find(" - "), std::string::npos) << first.debugHint;
        }
    }
}

// The diesel's lights: none burn while its headlight is off; switched on,
// its headlight and its two ditch lights (its body mesh's "a.light0",
// "a.ditch0" and "a.ditch1") burn at the train's front end in the spec's
// colours, each where its point stands on the body, and the frame shows
// each at its point as a corona chunk's glow added to what lies behind it
// (no pixel darker). Flashed, the ditch lights take turns.
TEST_F(DriveRendererTest, TheDieselsHeadlightAndDitchLightsBurnAtItsFrontOnceItsHeadlightIsOn)
{
    const std::vector<drive::DriveVehicleView> vehicles = m_session.TrainVehicles();
    ASSERT_FALSE(vehicles.empty());
    ASSERT_EQ(vehicles[0].kuid.ToString(), Zel::PString("<kuid:-1:990004>")) << "the diesel leads";
    EXPECT_TRUE(m_session.VehicleCoronas().empty()) << "its headlight is off";

    // The diesel, and the train's headlight switch.
    auto withDiesel = [&](const std::function<void(MOVehicle&)>& body) {
        EXPECT_TRUE(m_session.WithPlayerTrain([&](TrainControls& train) {
            auto* diesel = train.GetVehicles().empty() ? nullptr : dynamic_cast<MOVehicle*>(train.GetVehicles().front());
            ASSERT_NE(diesel, nullptr);
            body(*diesel);
        }));
    };
    auto headlights = [&](bool on) {
        EXPECT_TRUE(m_session.WithPlayerTrain([&](TrainControls& train) { train.SetHeadlightState(on); }));
    };
    float light[3] = {}, ditch[3] = {};
    withDiesel([&](MOVehicle& diesel) {
        for (int i = 0; i < 3; ++i) {
            light[i] = diesel.Spec().GetLightColor()[i];
            ditch[i] = diesel.Spec().GetDitchLightColor()[i];
        }
    });
    headlights(true);
    // The steps' corona pass looks from above the train, and fades them in.
    const drive::DriveView above = LookingAt(vehicles[0].front, 30.0f, 30.0f, 60.0f);
    m_session.LookFrom(above.eye, above.target);
    for (int i = 0; i < 5; ++i)
        m_session.Step(0.05f);
    m_session.ShowFrom(vehicles[0].front);
    const std::vector<drive::DriveCoronaView> lit = m_session.VehicleCoronas();
    ASSERT_EQ(lit.size(), 3u) << "the headlight and the two ditch lights";
    // The lights' end of the body: the one of its two track ends the
    // headlight stands over.
    auto metres = [](const WorldCoordinate& at) {
        return std::array<float, 3>{float(at.cellX) * WorldCoordinate::kCellSize + at.x,
                                    float(at.cellY) * WorldCoordinate::kCellSize + at.y, at.z};
    };
    const std::array<float, 3> a = metres(vehicles[0].front), b = metres(vehicles[0].rear);
    const bool atA = std::hypot(lit[0].position[0] - a[0], lit[0].position[1] - a[1]) <
                     std::hypot(lit[0].position[0] - b[0], lit[0].position[1] - b[1]);
    const std::array<float, 3> front = atA ? a : b, back = atA ? b : a;
    const WorldCoordinate& f = atA ? vehicles[0].front : vehicles[0].rear;
    size_t high = 0;
    for (const drive::DriveCoronaView& corona : lit) {
        EXPECT_EQ(corona.vehicle, 0);
        EXPECT_EQ(corona.textureAsset, (KUID{570470, 100004, 0}));
        EXPECT_EQ(corona.textureFile, "corona6.texture");
        EXPECT_GT(corona.brightness, 0.0f);
        EXPECT_LT(std::hypot(corona.position[0] - front[0], corona.position[1] - front[1]), 2.5f)
            << "at the lights' end";
        const bool headlight = corona.position[2] - front[2] > 2.0f;
        high += headlight;
        for (int i = 0; i < 3; ++i)
            EXPECT_FLOAT_EQ(corona.tint[i], std::clamp(headlight ? light[i] : ditch[i], 0.0f, 1.0f)) << i;
    }
    EXPECT_EQ(high, 1u) << "one headlight on the cab, the ditch lights low";

    // Seen from ahead of the train, each light shows at its point.
    const float dx = front[0] - back[0];
    const float dy = front[1] - back[1];
    const float length = std::hypot(dx, dy);
    ASSERT_GT(length, 1.0f);
    drive::DriveView view = LookingAt(f, dx / length * 20.0f, dy / length * 20.0f, 2.0f, 2.0f);
    drive::DrivePicture on, off;
    std::string error;
    ASSERT_TRUE(m_renderer.Draw(m_session, on, error, &view)) << error;
    view.hiddenVehicle = 0;
    drive::DrivePicture fromCab;
    ASSERT_TRUE(m_renderer.Draw(m_session, fromCab, error, &view)) << error;
    view.hiddenVehicle = -1;
    headlights(false);
    m_session.Step(0.05f);
    m_session.ShowFrom(f);
    EXPECT_TRUE(m_session.VehicleCoronas().empty()) << "switched off again";
    ASSERT_TRUE(m_renderer.Draw(m_session, off, error, &view)) << error;
    view.hiddenVehicle = 0;
    drive::DrivePicture offFromCab;
    ASSERT_TRUE(m_renderer.Draw(m_session, offFromCab, error, &view)) << error;
    view.hiddenVehicle = -1;
    EXPECT_EQ(fromCab.rgb, offFromCab.rgb) << "a view from its cab shows none of its lights";
    const float eye[3] = {float(view.eye.cellX) * WorldCoordinate::kCellSize + view.eye.x,
                          float(view.eye.cellY) * WorldCoordinate::kCellSize + view.eye.y, view.eye.z};
    auto changedNear = [&](const drive::DrivePicture& a, const drive::DrivePicture& b, float px, float py) {
        for (int32_t y = std::max(0, int32_t(py) - 2); y <= std::min(kHeight - 1, int32_t(py) + 2); ++y)
            for (int32_t x = std::max(0, int32_t(px) - 2); x <= std::min(kWidth - 1, int32_t(px) + 2); ++x) {
                const size_t at = (size_t(y) * kWidth + size_t(x)) * 3;
                if (a.rgb[at] != b.rgb[at] || a.rgb[at + 1] != b.rgb[at + 1] || a.rgb[at + 2] != b.rgb[at + 2])
                    return true;
            }
        return false;
    };
    for (const drive::DriveCoronaView& corona : lit) {
        const float d[3] = {corona.position[0] - eye[0], corona.position[1] - eye[1], corona.position[2] - eye[2]};
        float px = 0, py = 0;
        ASSERT_TRUE(drive::DriveScreenPointOfDirection(&view, kWidth, kHeight, d, px, py));
        EXPECT_TRUE(changedNear(on, off, px, py)) << "a light at (" << px << ", " << py << ")";
    }
    size_t differing = 0;
    for (size_t i = 0; i < on.rgb.size(); ++i)
        differing += on.rgb[i] != off.rgb[i];
    EXPECT_LT(differing, on.rgb.size() / 10) << "lamps, not the frame";
    const Glow glow = GlowOver(on, off);
    EXPECT_FALSE(glow.darker) << "blended over what lies behind them";
    EXPECT_GT(glow.pixels, 3u) << "the lights' glow";
    // Its texture's alpha fades each glow out towards its rim, so the changed
    // pixels take many shades (a painted disc would be one colour a light).
    std::set<uint32_t> shades;
    for (size_t at = 0; at + 2 < on.rgb.size(); at += 3)
        if (on.rgb[at] != off.rgb[at] || on.rgb[at + 1] != off.rgb[at + 1] || on.rgb[at + 2] != off.rgb[at + 2])
            shades.insert(uint32_t(on.rgb[at]) << 16 | uint32_t(on.rgb[at + 1]) << 8 | on.rgb[at + 2]);
    EXPECT_GT(shades.size(), 6u) << "a soft glow";

    // Flashed: the two ditch lights take turns over a second and a half.
    headlights(true);
    withDiesel([](MOVehicle& diesel) { diesel.SetDitchFlashing(true); });
    bool leftBrighter = false, rightBrighter = false;
    for (int step = 0; step < 16; ++step) {
        m_session.Step(0.1f);
        m_session.ShowFrom(f);
        float left = 0.0f, right = 0.0f;
        for (const drive::DriveCoronaView& corona : m_session.VehicleCoronas()) {
            if (corona.position[2] - front[2] > 2.0f)
                continue;
            // Left of the way the train faces, or right.
            const float across = (corona.position[0] - front[0]) * -dy + (corona.position[1] - front[1]) * dx;
            (across > 0.0f ? left : right) = corona.brightness;
        }
        leftBrighter = leftBrighter || left > right + 0.2f;
        rightBrighter = rightBrighter || right > left + 0.2f;
    }
    EXPECT_TRUE(leftBrighter);
    EXPECT_TRUE(rightBrighter);
}

// The train's headlight and ditch lights go through the steps' corona pass
// as the lamps do: switched on, they fade in by a quarter (5 a second) each
// 0.05 s step up to the brightness they aim at, from the camera the pass
// looks from; behind that camera none shows, and looked at again each shows
// as bright as it was at once; seen from past the ditch lights' 200 m reach
// they fade out while the headlight (1000 m) stays.
TEST_F(DriveRendererTest, TheTrainsHeadAndDitchLightsFadeAsThePassesCameraSeesThem)
{
    const std::vector<drive::DriveVehicleView> vehicles = m_session.TrainVehicles();
    ASSERT_FALSE(vehicles.empty());
    const WorldCoordinate& front = vehicles[0].front;
    float alpha = 0.0f;
    EXPECT_TRUE(m_session.WithPlayerTrain([&](TrainControls& train) {
        auto* diesel = train.GetVehicles().empty() ? nullptr : dynamic_cast<MOVehicle*>(train.GetVehicles().front());
        ASSERT_NE(diesel, nullptr);
        alpha = diesel->Spec().GetLightColor()[3];
        train.SetHeadlightState(true);
    }));
    ASSERT_GT(alpha, 0.0f);
    // The headlight's brightness (0: not shown) and the ditch lights' shown.
    struct Shown
    {
        float head = 0.0f;
        std::vector<float> ditch;
    };
    auto step = [&](float seconds) {
        m_session.Step(seconds);
        m_session.ShowFrom(front);
        Shown shown;
        for (const drive::DriveCoronaView& corona : m_session.VehicleCoronas()) {
            if (corona.position[2] - front.z > 2.0f)
                shown.head = corona.brightness;
            else
                shown.ditch.push_back(corona.brightness);
        }
        return shown;
    };
    const drive::DriveView above = LookingAt(front, 30.0f, 30.0f, 60.0f);
    m_session.LookFrom(above.eye, above.target);
    float fades[6] = {};
    for (float& fade : fades) {
        const Shown shown = step(0.05f);
        fade = shown.head;
        EXPECT_EQ(shown.ditch.size(), 2u);
        for (float ditch : shown.ditch)
            EXPECT_GT(ditch, 0.0f);
    }
    const float seen = fades[5];
    ASSERT_GT(seen, 0.5f * alpha) << "it aims above half";
    EXPECT_NEAR(fades[0], 0.25f * alpha, 1e-3f) << "a quarter after the first step";
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(fades[i], std::min(float(i + 1) * 0.25f * alpha, seen), 1e-3f) << "step " << i + 1;

    // Turned round (the lights behind the eye), then back.
    drive::DriveView away = above;
    away.target = above.eye;
    away.target.x += 30.0f;
    away.target.y += 30.0f;
    away.target.Normalise();
    m_session.LookFrom(away.eye, away.target);
    const Shown behind = step(0.05f);
    EXPECT_EQ(behind.head, 0.0f) << "behind the eye";
    EXPECT_TRUE(behind.ditch.empty());
    m_session.LookFrom(above.eye, above.target);
    EXPECT_FLOAT_EQ(step(0.05f).head, seen) << "its fade kept";

    // From some 430 m off: past the ditch lights' reach, within the headlight's.
    const drive::DriveView far = LookingAt(front, 300.0f, 300.0f, 50.0f);
    m_session.LookFrom(far.eye, far.target);
    const Shown first = step(0.05f);
    EXPECT_FLOAT_EQ(first.head, seen);
    ASSERT_EQ(first.ditch.size(), 2u) << "fading out, not gone at once";
    Shown last = first;
    for (int i = 0; i < 5; ++i)
        last = step(0.05f);
    EXPECT_FLOAT_EQ(last.head, seen);
    EXPECT_TRUE(last.ditch.empty()) << "faded out past their reach";
}

// A texture asset of one of the built-in coronas' glows, and a scenery asset
// of the sample signal's mesh whose "corona" effect hangs at its point
// "a.green" with that texture; each installed once for the program.
KUID InstallGlowTexture(const char* folderName, const char* kuid, const char* glow)
{
    static vosktest::TempFolder temp("vosk-drive-lamps");
    const std::filesystem::path folder = std::filesystem::path(temp.Path()) / folderName;
    std::filesystem::create_directories(folder);
    const std::filesystem::path coronas(VOSK_SOURCE_DIR "/data/sample/coronas");
    for (const char* ending : {".texture", ".texture.txt", ".tga"})
        std::filesystem::copy_file(coronas / (std::string(glow) + ending), folder / (std::string(glow) + ending));
    std::ofstream(folder / "config.txt") << "kuid " << kuid << "\nkind \"texture\"\nusername \"" << folderName
                                         << "\"\nholvar-build 3.5\ntexture \"" << glow << ".texture\"\n";
    return vosktest::InstallFixtureFolder(folder.string());
}
KUID GreenGlow()
{
    static const KUID kuid = InstallGlowTexture("green-glow", "<kuid:-1:990961>", "corona3");
    return kuid;
}
KUID RedGlow()
{
    static const KUID kuid = InstallGlowTexture("red-glow", "<kuid:-1:990962>", "corona5");
    return kuid;
}
KUID LampPost()
{
    static const KUID kuid = [] {
        static vosktest::TempFolder temp("vosk-drive-lamp-post");
        const std::filesystem::path folder = std::filesystem::path(temp.Path()) / "lamp-post";
        std::filesystem::create_directories(folder);
        const std::filesystem::path signal(VOSK_SOURCE_DIR "/data/sample/signal");
        for (const char* file : {"default.im", "body.texture", "body.texture.txt", "body.tga"})
            std::filesystem::copy_file(signal / file, folder / file);
        std::ofstream(folder / "config.txt")
            << "kuid <kuid:-1:990963>\nkind \"scenery\"\nusername \"lamp-post\"\nholvar-build 3.5\n"
               "mesh-table\n{\n  default\n  {\n    mesh \"default.im\"\n    auto-create 1\n    effects\n    {\n"
               "      lamp\n      {\n        kind \"corona\"\n        att \"a.green\"\n        object-size 0.3\n"
               "        texture-kuid <kuid:-1:990961>\n      }\n    }\n  }\n}\n";
        return vosktest::InstallFixtureFolder(folder.string());
    }();
    return kuid;
}

// The sample diesel with a tail light: its body's "corona" effect "tail" at
// its back headlight's point ("a.light1", 3.6 m up at its back end) in the
// red glow, named by its "tail-lights" as a back-end light.
KUID TailLitDiesel()
{
    static const KUID kuid = [] {
        if (RedGlow().IsNull())
            return KUID::Null();
        static vosktest::TempFolder temp("vosk-drive-tail-lit");
        const std::filesystem::path folder = std::filesystem::path(temp.Path()) / "tail-lit-diesel";
        std::filesystem::create_directories(folder);
        const std::filesystem::path diesel(VOSK_SOURCE_DIR "/data/sample/diesel-loco");
        for (const char* file : {"body.im", "body.texture", "body.texture.txt", "body.tga", "shadow.im"})
            std::filesystem::copy_file(diesel / file, folder / file);
        std::ifstream in(diesel / "config.txt");
        std::string config((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string kuidLine = "kuid <kuid:-1:990004>";
        const std::string meshLine = "    mesh \"body.im\"\n    auto-create 1\n";
        if (config.find(kuidLine) != 0 || config.find(meshLine) == std::string::npos)
            return KUID::Null();
        config.replace(0, kuidLine.size(), "kuid <kuid:-1:990964>");
        config.insert(config.find(meshLine) + meshLine.size(),
                      "    effects\n    {\n      tail\n      {\n        kind \"corona\"\n        att \"a.light1\"\n"
                      "        object-size 0.3\n        texture-kuid <kuid:-1:990962>\n      }\n    }\n");
        config += "tail-lights\n{\n  0\n  {\n    effect \"tail\"\n  }\n}\n";
        std::ofstream(folder / "config.txt") << config;
        return vosktest::InstallFixtureFolder(folder.string());
    }();
    return kuid;
}

// A placed scenery object whose mesh has a "corona" effect shows it: a
// corona of the drive's lamps hangs at the effect's point (the post's
// "a.green", 5.1 m up and 0.65 m before it) with its texture asset's file;
// once the drive's steps have faded it in from the picture's camera (below
// the lamp: it shines along its point's -z, down), the picture shows its
// green glow added there. Given another texture (a script's
// SetFXCoronaTexture), it glows red; given none, it goes.
TEST_F(DriveRendererTest, APlacedSceneryMeshsCoronaEffectGlowsAtItsPoint)
{
    ASSERT_FALSE(GreenGlow().IsNull());
    ASSERT_FALSE(RedGlow().IsNull());
    ASSERT_FALSE(LampPost().IsNull());
    // The drive's steps run the corona pass: a lamp made since shows once
    // it has faded in.
    m_session.Step(0.05f);
    // Beside the hut, 15 m east of it.
    WorldCoordinate at = Placed(kHut).position;
    at.x += 15.0f;
    at.Normalise();
    MeshObjectWorld* meshes = nullptr;
    ASSERT_TRUE(m_session.WithMeshWorld([&](MeshObjectWorld& world) { meshes = &world; }));
    MapKindBase* post = nullptr;
    ASSERT_TRUE(m_session.WithWorld([&](W2WorldState& state, WorldList* list) {
        ASSERT_NE(list, nullptr);
        SpecReference spec;
        KUID wanted = LampPost();
        KOBGetSpecFromAsset(spec, nullptr, wanted, nullptr, false, false);
        auto* scenery = dynamic_cast<MapObjectAssetSpec*>(spec.Get());
        ASSERT_NE(scenery, nullptr);
        post = scenery->ConstructObject(MapKindWorld::Find(&state));
        ASSERT_NE(post, nullptr);
        post->StorePosition(at);
        post->OnCreated();
        ASSERT_NE(list->Add(post, WorldList::kModeEven), kWorldNoId);
        ASSERT_NE(state.GetSpatialManager(), nullptr);
        ASSERT_TRUE(drive::DriveMeshObjects::EmbedLoaded(*post, *meshes, *state.GetSpatialManager()));
        post->OnPlacementChanged();
    }));
    ASSERT_NE(post, nullptr);
    auto lampsOf = [&]() {
        m_session.ShowFrom(at);
        for (const drive::DriveSceneryView& object : m_session.Scenery())
            if (object.kuid == LampPost())
                return object.coronas;
        ADD_FAILURE() << "the post is not placed";
        return std::vector<drive::DriveCoronaView>{};
    };
    // Four metres before the post's face, 1.5 m up, looking at the lamp.
    drive::DriveView view = LookingAt(at, 0.0f, -4.0f, 1.5f, 5.1f);
    view.target.y -= 0.65f;
    view.target.Normalise();
    view.nearest = 1.0f;
    std::string error;
    drive::DrivePicture dark, picture;
    ASSERT_TRUE(m_renderer.Draw(m_session, dark, error, &view)) << error;
    EXPECT_TRUE(lampsOf().empty()) << "not faded in before a step";
    for (int i = 0; i < 6; ++i)
        m_session.Step(0.05f);
    const std::vector<drive::DriveCoronaView> lamps = lampsOf();
    ASSERT_EQ(lamps.size(), 1u) << "the effect's corona";
    const drive::DriveCoronaView& lamp = lamps[0];
    EXPECT_EQ(lamp.textureAsset, GreenGlow());
    EXPECT_EQ(lamp.textureFile, "corona3.texture");
    EXPECT_FLOAT_EQ(lamp.objectSize, 0.3f);
    const float foot[3] = {float(at.cellX) * WorldCoordinate::kCellSize + at.x,
                           float(at.cellY) * WorldCoordinate::kCellSize + at.y, at.z};
    EXPECT_NEAR(lamp.position[0], foot[0], 1e-3f);
    EXPECT_NEAR(lamp.position[1], foot[1] - 0.65f, 1e-3f);
    EXPECT_NEAR(lamp.position[2], foot[2] + 5.1f, 1e-3f);
    // Seen from below at the share of its facing the eye sees (its 3.6 m
    // rise over 4.9 m), its distance fade near none this close.
    EXPECT_NEAR(lamp.brightness, 3.6f / std::hypot(3.35f, 3.6f), 0.02f);
    ASSERT_TRUE(m_renderer.Draw(m_session, picture, error, &view)) << error;
    const Glow green = GlowOver(picture, dark);
    EXPECT_FALSE(green.darker) << "blended over what lies behind it";
    ASSERT_GT(green.pixels, 8u) << "its glow";
    EXPECT_LT(green.pixels, size_t(kWidth) * kHeight / 10) << "a lamp's glow, not the frame";
    EXPECT_GT(green.rise[1], green.rise[0]) << "green";
    EXPECT_GT(green.rise[1], green.rise[2]);
    float origin[3], direction[3];
    ASSERT_TRUE(drive::DriveScreenRay(&view, kWidth, kHeight, float(green.x), float(green.y), origin, direction));
    const float d[3] = {lamp.position[0] - origin[0], lamp.position[1] - origin[1], lamp.position[2] - origin[2]};
    const float along = d[0] * direction[0] + d[1] * direction[1] + d[2] * direction[2];
    const float off[3] = {d[0] - along * direction[0], d[1] - along * direction[1], d[2] - along * direction[2]};
    EXPECT_LT(std::sqrt(off[0] * off[0] + off[1] * off[1] + off[2] * off[2]), 0.15f) << "at its point";

    // Another texture: the same corona glows red.
    ASSERT_TRUE(m_session.WithWorld(
        [&](W2WorldState&, WorldList*) { post->GetMeshObject()->SetFXCoronaTexture(Zel::PString("lamp"), RedGlow()); }));
    m_session.Step(0.05f);
    const std::vector<drive::DriveCoronaView> red = lampsOf();
    ASSERT_EQ(red.size(), 1u);
    EXPECT_EQ(red[0].textureAsset, RedGlow());
    EXPECT_EQ(red[0].textureFile, "corona5.texture");
    ASSERT_TRUE(m_renderer.Draw(m_session, picture, error, &view)) << error;
    const Glow redGlow = GlowOver(picture, dark);
    ASSERT_GT(redGlow.pixels, 8u);
    EXPECT_GT(redGlow.rise[0], redGlow.rise[1]) << "red";

    // None: the corona goes, and the picture is as it was without it.
    ASSERT_TRUE(m_session.WithWorld([&](W2WorldState&, WorldList*) {
        post->GetMeshObject()->SetFXCoronaTexture(Zel::PString("lamp"), KUID::Null());
    }));
    m_session.Step(0.05f);
    EXPECT_TRUE(lampsOf().empty());
    ASSERT_TRUE(m_renderer.Draw(m_session, picture, error, &view)) << error;
    EXPECT_EQ(GlowOver(picture, dark).pixels, 0u);
}

// A drive behind the tail-lit diesel alone.
class DriveTailLightTest : public DriveRendererTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(s_ready);
        ASSERT_FALSE(TailLitDiesel().IsNull());
        drive::DriveRequest request;
        request.consist = {TailLitDiesel()};
        std::string error;
        ASSERT_TRUE(m_session.Load(request, error)) << error;
        ASSERT_TRUE(m_renderer.Start(kWidth, kHeight, VOSK_SOURCE_DIR "/data", error)) << error;
    }
};

// A vehicle's tail light is its body's "corona" effect, switched by its
// vehicle: the train's driver has it lit at first (the train's automatic
// tail light, its last vehicle's); dark while its tail lights are off,
// burning at its back end once they are on (the train's lights with the
// vehicle's place), its red glow
// added to the picture seen from behind and below it (it shines along its
// point's -z), none of it from the vehicle's own cab; switched off, it goes,
// and on again it burns again.
TEST_F(DriveTailLightTest, AVehiclesTailLightIsItsBodysCoronaEffectAndGlowsAtItsBackWhileOn)
{
    m_session.Step(0.05f);
    const std::vector<drive::DriveVehicleView> vehicles = m_session.TrainVehicles();
    ASSERT_EQ(vehicles.size(), 1u);
    ASSERT_EQ(vehicles[0].kuid, TailLitDiesel());
    auto metres = [](const WorldCoordinate& at) {
        return std::array<float, 3>{float(at.cellX) * WorldCoordinate::kCellSize + at.x,
                                    float(at.cellY) * WorldCoordinate::kCellSize + at.y, at.z};
    };
    const std::array<float, 3> front = metres(vehicles[0].front), rear = metres(vehicles[0].rear);
    const float length = std::hypot(rear[0] - front[0], rear[1] - front[1]);
    ASSERT_GT(length, 1.0f);
    const float back[2] = {(rear[0] - front[0]) / length, (rear[1] - front[1]) / length};
    auto tailLights = [&](bool on) {
        EXPECT_TRUE(m_session.WithPlayerTrain([&](TrainControls& train) {
            auto* diesel = dynamic_cast<MOVehicle*>(train.GetVehicles().front());
            ASSERT_NE(diesel, nullptr);
            diesel->SetTailLights(on);
        }));
    };
    EXPECT_TRUE(m_session.WithPlayerTrain([&](TrainControls& train) {
        auto* diesel = dynamic_cast<MOVehicle*>(train.GetVehicles().front());
        ASSERT_NE(diesel, nullptr);
        ASSERT_NE(train.GetActiveDriver(), nullptr);
        EXPECT_EQ(diesel->GetTailLightStates(), std::vector<bool>{true}) << "lit for the train's driver";
    }));
    tailLights(false);
    // Six metres behind its back end, 1.5 m over the rails, looking at the
    // light's point.
    drive::DriveView view = LookingAt(vehicles[0].rear, back[0] * 6.0f, back[1] * 6.0f, 1.5f, 3.6f);
    view.nearest = 1.0f;
    std::string error;
    drive::DrivePicture dark, lit, picture;
    ASSERT_TRUE(m_renderer.Draw(m_session, dark, error, &view)) << error;
    for (int i = 0; i < 6; ++i)
        m_session.Step(0.05f);
    m_session.ShowFrom(vehicles[0].rear);
    EXPECT_TRUE(m_session.VehicleCoronas().empty()) << "its tail lights are off";

    tailLights(true);
    for (int i = 0; i < 6; ++i)
        m_session.Step(0.05f);
    m_session.ShowFrom(vehicles[0].rear);
    const std::vector<drive::DriveCoronaView> burning = m_session.VehicleCoronas();
    ASSERT_EQ(burning.size(), 1u) << "the tail light";
    EXPECT_EQ(burning[0].vehicle, 0);
    EXPECT_EQ(burning[0].textureAsset, RedGlow());
    EXPECT_EQ(burning[0].textureFile, "corona5.texture");
    EXPECT_LT(std::hypot(burning[0].position[0] - rear[0], burning[0].position[1] - rear[1]), 1.5f)
        << "at its back end";
    EXPECT_NEAR(burning[0].position[2], rear[2] + 3.6f, 0.3f);
    EXPECT_GT(burning[0].brightness, 0.1f);
    ASSERT_TRUE(m_renderer.Draw(m_session, lit, error, &view)) << error;
    const Glow glow = GlowOver(lit, dark);
    EXPECT_FALSE(glow.darker) << "blended over what lies behind it";
    ASSERT_GT(glow.pixels, 8u) << "its glow";
    EXPECT_LT(glow.pixels, size_t(kWidth) * kHeight / 10);
    EXPECT_GT(glow.rise[0], 2.0 * glow.rise[1]) << "red";
    view.hiddenVehicle = 0;
    drive::DrivePicture darkFromCab, fromCab;
    ASSERT_TRUE(m_renderer.Draw(m_session, fromCab, error, &view)) << error;

    tailLights(false);
    m_session.Step(0.05f);
    m_session.ShowFrom(vehicles[0].rear);
    EXPECT_TRUE(m_session.VehicleCoronas().empty()) << "switched off";
    ASSERT_TRUE(m_renderer.Draw(m_session, darkFromCab, error, &view)) << error;
    EXPECT_EQ(GlowOver(fromCab, darkFromCab).pixels, 0u) << "none of it from its own cab";
    view.hiddenVehicle = -1;
    ASSERT_TRUE(m_renderer.Draw(m_session, picture, error, &view)) << error;
    EXPECT_EQ(GlowOver(picture, dark).pixels, 0u);

    tailLights(true);
    for (int i = 0; i < 6; ++i)
        m_session.Step(0.05f);
    m_session.ShowFrom(vehicles[0].rear);
    EXPECT_EQ(m_session.VehicleCoronas().size(), 1u) << "on again";
}

// The sample train's bogeys roll with the sample track sound: each of its
// vehicles' bogeys has chosen it for the stretch under it (its rule names
// the bogey), so the drive's trains are heard rolling.
TEST_F(DriveRendererTest, TheSampleTrainsBogeysRollWithTheSampleTrackSound)
{
    m_session.Step(0.05f);
    size_t bogeys = 0;
    EXPECT_TRUE(m_session.WithPlayerTrain([&](TrainControls& train) {
        for (TrainVehicle* v : train.GetVehicles()) {
            auto* vehicle = dynamic_cast<MOVehicle*>(v);
            ASSERT_NE(vehicle, nullptr);
            for (const oBogey* bogey : vehicle->GetBogeys()) {
                ++bogeys;
                ASSERT_TRUE(bogey->GetTrackSound()) << vehicle->GetName();
                EXPECT_EQ(bogey->GetTrackSound()->GetKUID().ToString(), Zel::PString("<kuid:-1:990069>"));
            }
        }
    }));
    EXPECT_GT(bogeys, 0u) << "the sample wagons stand on bogeys";
}

} // namespace driverenderertest

namespace driverenderertest {

// The diesel's exhaust stands on its hood's roof (3.45 m up, 2 m from its
// middle towards its front). Standing, its engine does no work and the
// exhaust gives no smoke. Under full power its smoke comes from there:
// every particle stands high by the diesel, some above the exhaust, the
// picture shows it in its grey (and its shade on the ground where the sun
// casts it), and a view from the diesel's cab shows none.
// With the throttle closed the load dies away and the last puffs fade.
TEST_F(DriveRendererTest, TheDieselsExhaustSmokesAboveItsHoodUnderPowerAndNotWithTheThrottleClosed)
{
    const std::vector<drive::DriveVehicleView> vehicles = m_session.TrainVehicles();
    ASSERT_FALSE(vehicles.empty());
    ASSERT_EQ(vehicles[0].kuid.ToString(), Zel::PString("<kuid:-1:990004>")) << "the diesel leads";
    // Its track is in the best condition, so the bodies ride it without
    // random sway and the clear and the smoky pictures below are of one
    // train standing the same way run after run.
    size_t smoothed = 0;
    EXPECT_TRUE(m_session.WithPlayerTrain([&](TrainControls& train) {
        for (TrainVehicle* v : train.GetVehicles())
            if (auto* vehicle = dynamic_cast<MOVehicle*>(v))
                if (WorldCel* cel = vehicle->MOTrackside::GetTrackpos().cel)
                    for (uint32_t id = 0; id < cel->GetTrackStretchIdLimit(); ++id)
                        if (TrackStretch* stretch = cel->GetTrackStretch(id)) {
                            stretch->SetTrackCondition(1.0f);
                            ++smoothed;
                        }
    }));
    ASSERT_GT(smoothed, 0u);
    m_session.Step(0.05f);
    m_session.ShowFrom(vehicles[0].front);
    EXPECT_TRUE(m_session.VehicleParticles().empty()) << "standing";

    m_session.SetThrottle(1.0f);
    for (int i = 0; i < 120; ++i)
        m_session.Step(1.0f / 30.0f);
    const drive::DriveVehicleView diesel = m_session.TrainVehicles()[0];
    m_session.ShowFrom(diesel.front);
    const std::vector<drive::DriveParticleView> smoke = m_session.VehicleParticles();
    ASSERT_GE(smoke.size(), 5u) << "four seconds under power";
    auto metres = [](const WorldCoordinate& at) {
        return std::array<float, 3>{float(at.cellX) * WorldCoordinate::kCellSize + at.x,
                                    float(at.cellY) * WorldCoordinate::kCellSize + at.y, at.z};
    };
    const std::array<float, 3> a = metres(diesel.front), b = metres(diesel.rear);
    const std::array<float, 3> middle{(a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2};
    float high = 0.0f;
    for (const drive::DriveParticleView& p : smoke) {
        EXPECT_EQ(p.vehicle, 0);
        EXPECT_GT(p.position[2] - middle[2], 2.0f) << "high over the frame";
        EXPECT_LT(std::hypot(p.position[0] - middle[0], p.position[1] - middle[1]), 12.0f) << "by the diesel";
        EXPECT_NEAR(p.colour[0], 0.4f, 0.05f) << "its shade";
        EXPECT_GT(p.size, 0.0f);
        high = std::max(high, p.position[2] - middle[2]);
    }
    EXPECT_GT(high, 3.45f) << "some above the exhaust";

    // From beside the diesel, looking at the air over its hood.
    const float dx = a[0] - b[0], dy = a[1] - b[1];
    const float length = std::hypot(dx, dy);
    ASSERT_GT(length, 1.0f);
    WorldCoordinate over = diesel.front;
    over.x += (b[0] - a[0]) / 2;
    over.y += (b[1] - a[1]) / 2;
    over.Normalise();
    drive::DriveView view = LookingAt(over, -dy / length * 25.0f, dx / length * 25.0f, 2.0f, 4.0f);
    std::string error;
    drive::DrivePicture smoky, clear, smokyCab, clearCab;
    // Without the signals' lamps: a glow standing before a puff would add
    // its light to the puff's grey.
    SessionWithoutTexts smokeless(m_session, false, false), smoking(m_session, true, false);
    ASSERT_TRUE(m_renderer.Draw(smoking, smoky, error, &view)) << error;
    ASSERT_TRUE(m_renderer.Draw(smokeless, clear, error, &view)) << error;
    view.hiddenVehicle = 0;
    ASSERT_TRUE(m_renderer.Draw(smoking, smokyCab, error, &view)) << error;
    ASSERT_TRUE(m_renderer.Draw(smokeless, clearCab, error, &view)) << error;
    view.hiddenVehicle = -1;
    EXPECT_EQ(smokyCab.rgb, clearCab.rgb) << "a view from its cab shows none of its smoke";
    size_t differing = 0;
    for (size_t i = 0; i + 2 < smoky.rgb.size(); i += 3)
        differing += smoky.rgb[i] != clear.rgb[i] || smoky.rgb[i + 1] != clear.rgb[i + 1] ||
                     smoky.rgb[i + 2] != clear.rgb[i + 2];
    EXPECT_GT(differing, 20u) << "the smoke shows";
    EXPECT_LT(differing, smoky.rgb.size() / 3 / 4) << "puffs, not the frame";
    // Only the smoke differs: it shows in its own grey, and where its puffs
    // stand between the sun and the ground they shade it (every channel of
    // the clear picture darkened by one factor; a channel too dark in it to
    // give a factor, 20 or less, is only no brighter).
    const int grey = int(std::lround(smoke.front().colour[0] * 255.0f));
    size_t greyPixels = 0, shadePixels = 0;
    for (size_t i = 0; i + 2 < smoky.rgb.size(); i += 3) {
        if (smoky.rgb[i] == clear.rgb[i] && smoky.rgb[i + 1] == clear.rgb[i + 1] && smoky.rgb[i + 2] == clear.rgb[i + 2])
            continue;
        const bool isGrey = std::abs(smoky.rgb[i] - grey) <= 3 && std::abs(smoky.rgb[i + 1] - grey) <= 3 &&
                            std::abs(smoky.rgb[i + 2] - grey) <= 3;
        greyPixels += isGrey;
        if (isGrey)
            continue;
        float least = 1.0f, most = 0.0f;
        bool factors = false, brighter = false;
        for (size_t c = 0; c < 3; ++c) {
            if (clear.rgb[i + c] <= 20) {
                brighter = brighter || smoky.rgb[i + c] > clear.rgb[i + c];
                continue;
            }
            const float f = float(smoky.rgb[i + c]) / float(clear.rgb[i + c]);
            least = std::min(least, f);
            most = std::max(most, f);
            factors = true;
        }
        shadePixels += !brighter && (!factors || (least > 0.2f && most < 0.9f && most - least < 0.05f));
    }
    EXPECT_GT(greyPixels, shadePixels) << "mostly the puffs themselves";
    EXPECT_EQ(greyPixels + shadePixels, differing) << "every changed pixel is the smoke's or its shade";

    // Throttle closed: no new smoke, and the last fades within its life.
    m_session.SetThrottle(0.0f);
    bool gone = false;
    for (int i = 0; i < 300 && !gone; ++i) {
        m_session.Step(1.0f / 30.0f);
        gone = m_session.VehicleParticles().empty();
    }
    EXPECT_TRUE(gone) << "no smoke ten seconds after the throttle closed";
}

} // namespace driverenderertest

namespace driverenderertest {

// The diesel's headlight beam: by day none lights the world, whatever its
// headlight does. At night the picture is dark (no sun, a fifth of the
// ambient light) and, its headlight on, its beam stands 2 m over its lit
// end, shining along the track away from the train: the track 25 m ahead is
// brightened, the ground beside the cab is not. Switched off, the track
// ahead is as dark as the rest.
TEST_F(DriveRendererTest, AtNightTheDieselsBeamBrightensTheTrackAheadOnlyWhileItsHeadlightIsOn)
{
    const std::vector<drive::DriveVehicleView> vehicles = m_session.TrainVehicles();
    ASSERT_FALSE(vehicles.empty());
    ASSERT_EQ(vehicles[0].kuid.ToString(), Zel::PString("<kuid:-1:990004>")) << "the diesel leads";
    auto step = [&] {
        m_session.Step(0.05f);
        m_session.ShowFrom(vehicles[0].front);
    };
    m_session.SetHeadlights(true);
    step();
    EXPECT_TRUE(m_session.VehicleBeams().empty()) << "by day";

    m_session.SetNightLevel(1.0f);
    step();
    const std::vector<drive::DriveBeamView> beams = m_session.VehicleBeams();
    ASSERT_EQ(beams.size(), 1u) << "the diesel's beam at night";
    const drive::DriveBeamView beam = beams[0];
    EXPECT_EQ(beam.vehicle, 0);
    EXPECT_FLOAT_EQ(beam.intensity, 200000.0f) << "full night, high beams";
    EXPECT_FLOAT_EQ(beam.coneAngle, 0.6981317f);
    EXPECT_FLOAT_EQ(beam.colour[0], 0.6f);
    auto metres = [](const WorldCoordinate& at) {
        return std::array<float, 3>{float(at.cellX) * WorldCoordinate::kCellSize + at.x,
                                    float(at.cellY) * WorldCoordinate::kCellSize + at.y, at.z};
    };
    const std::array<float, 3> a = metres(vehicles[0].front), b = metres(vehicles[0].rear);
    const bool atA = std::hypot(beam.position[0] - a[0], beam.position[1] - a[1]) <
                     std::hypot(beam.position[0] - b[0], beam.position[1] - b[1]);
    const std::array<float, 3> end = atA ? a : b, other = atA ? b : a;
    EXPECT_LT(std::hypot(beam.position[0] - end[0], beam.position[1] - end[1]), 3.0f) << "at the lit end";
    EXPECT_GT(beam.position[2] - end[2], 2.0f) << "over its coupler";
    const float length = std::hypot(end[0] - other[0], end[1] - other[1]);
    ASSERT_GT(length, 1.0f);
    const float dir[2] = {(end[0] - other[0]) / length, (end[1] - other[1]) / length};
    EXPECT_GT(beam.direction[0] * dir[0] + beam.direction[1] * dir[1], 0.99f) << "away from the train, along it";

    // From beside the lit end, high up: the track ahead and the ground beside.
    WorldCoordinate lit = atA ? vehicles[0].front : vehicles[0].rear;
    lit.x += dir[0] * 10.0f;
    lit.y += dir[1] * 10.0f;
    lit.Normalise();
    const drive::DriveView view = LookingAt(lit, -dir[1] * 50.0f, dir[0] * 50.0f, 25.0f);
    const float eye[3] = {float(view.eye.cellX) * WorldCoordinate::kCellSize + view.eye.x,
                          float(view.eye.cellY) * WorldCoordinate::kCellSize + view.eye.y, view.eye.z};
    // The mean of a 7-pixel square's channels about a point on the ground.
    auto brightness = [&](const drive::DrivePicture& p, const std::array<float, 3>& at) {
        const float d[3] = {at[0] - eye[0], at[1] - eye[1], at[2] - eye[2]};
        float px = 0, py = 0;
        EXPECT_TRUE(drive::DriveScreenPointOfDirection(&view, kWidth, kHeight, d, px, py));
        EXPECT_TRUE(px >= 3 && py >= 3 && px < kWidth - 3 && py < kHeight - 3) << px << ", " << py;
        double sum = 0;
        int n = 0;
        for (int32_t y = int32_t(py) - 3; y <= int32_t(py) + 3; ++y)
            for (int32_t x = int32_t(px) - 3; x <= int32_t(px) + 3; ++x) {
                if (x < 0 || y < 0 || x >= kWidth || y >= kHeight)
                    continue;
                const size_t at3 = (size_t(y) * kWidth + size_t(x)) * 3;
                sum += p.rgb[at3] + p.rgb[at3 + 1] + p.rgb[at3 + 2];
                n += 3;
            }
        return n ? sum / n : 0.0;
    };
    const std::array<float, 3> ahead{end[0] + dir[0] * 25.0f, end[1] + dir[1] * 25.0f, end[2]};
    const std::array<float, 3> beside{end[0] - dir[1] * 20.0f, end[1] + dir[0] * 20.0f, end[2]};
    std::string error;
    drive::DrivePicture on, off, day;
    ASSERT_TRUE(m_renderer.Draw(m_session, on, error, &view)) << error;
    m_session.SetHeadlights(false);
    step();
    EXPECT_TRUE(m_session.VehicleBeams().empty()) << "switched off";
    ASSERT_TRUE(m_renderer.Draw(m_session, off, error, &view)) << error;
    m_session.SetNightLevel(0.0f);
    step();
    ASSERT_TRUE(m_renderer.Draw(m_session, day, error, &view)) << error;

    EXPECT_GT(brightness(day, beside), brightness(off, beside) + 40.0) << "the night is dark";
    EXPECT_GT(brightness(on, ahead), brightness(off, ahead) + 40.0) << "the beam lights the track ahead";
    EXPECT_NEAR(brightness(on, beside), brightness(off, beside), 2.0) << "but not the ground beside the cab";
}

} // namespace driverenderertest

namespace driverenderertest {

// A placed object's smoke: an object whose spec has a "smoke0" effect (at
// a point its mesh lacks, so at its own, puffed out slowly along its +y and
// rising by the effect's acceleration), its meshes made in the drive's mesh-object
// world 20 m beside the diesel, emits through the drive's particle manager.
// Its puffs rise over it in their own pale grey, none counted as the
// train's, and the picture shows them. When the render origin moves to
// another cell the puffs already up stay where they stood over it, as new
// ones rise there too. Its meshes released, its emitter goes with them.
TEST_F(DriveRendererTest, APlacedObjectsSmokeRisesOverItAndShowsInThePicture)
{
    const std::vector<drive::DriveVehicleView> vehicles = m_session.TrainVehicles();
    ASSERT_FALSE(vehicles.empty());
    const WorldCoordinate front = vehicles[0].front;
    m_session.ShowFrom(front);
    auto metres = [](const WorldCoordinate& at) {
        return std::array<float, 3>{float(at.cellX) * WorldCoordinate::kCellSize + at.x,
                                    float(at.cellY) * WorldCoordinate::kCellSize + at.y, at.z};
    };
    const std::array<float, 3> a = metres(vehicles[0].front), b = metres(vehicles[0].rear);
    const float length = std::hypot(a[0] - b[0], a[1] - b[1]);
    ASSERT_GT(length, 1.0f);
    const float across[2] = {-(a[1] - b[1]) / length, (a[0] - b[0]) / length};
    const std::array<float, 3> at{a[0] + across[0] * 20.0f, a[1] + across[1] * 20.0f, a[2]};

    const char* const config = "kind \"scenery\"\nholvar-build 3.5\n"
                               "mesh-table\n{\n  default\n  {\n    mesh \"body.im\"\n    auto-create 1\n  }\n}\n"
                               "smoke0\n{\n  attachment \"a.chimney\"\n  color 230,230,230,255\n"
                               "  endcolor 230,230,230,255\n  rate 10\n  velocity 0.3\n  lifetime 5\n  minsize 0.6\n"
                               "  maxsize 1.2\n  accel 2\n}\n";
    // The hut's mesh in a folder of its own (a folder's config.txt would be
    // read over the spec's).
    vosktest::TempFolder folder("vosk-drive-smoke");
    for (const char* file : {"body.im", "body.texture"})
        std::filesystem::copy_file(std::filesystem::path(VOSK_SOURCE_DIR "/data/sample/scenery-hut") / file,
                                   std::filesystem::path(folder.Path()) / file);
    std::unique_ptr<MapObjectAssetSpec> spec;
    std::unique_ptr<MapObject> object;
    std::unique_ptr<MeshObject> mesh;
    // Where the object stands in the world's render space.
    auto place = [&](MeshObjectWorld& world) {
        mesh->SetLocalTransform(Zel::Vector3{at[0] - float(world.renderOriginX) * WorldCoordinate::kCellSize,
                                             at[1] - float(world.renderOriginY) * WorldCoordinate::kCellSize, at[2]},
                                Zel::Quaternion());
        mesh->UpdatePlacement();
    };
    ASSERT_TRUE(m_session.WithMeshWorld([&](MeshObjectWorld& world) {
        TagContainer tags = TagContainer::MakeNew();
        CXStreamStaticBuffer in;
        in.AttachString(CXString(config));
        tags.LoadFromStream(in, false);
        auto files = CXAutoReference<HolvarAssetAccessor>::Adopt(
            new HolvarAssetAccessorFolder(CXString(folder.Path().c_str()), CXString("asset")));
        spec = std::make_unique<MapObjectAssetSpec>(KUID(-1, 990098, 0), files.Get(), tags);
        spec->Init();
        spec->LinkMeshes();
        for (uint32_t i = 0; i < spec->GetMeshCount(); ++i)
            spec->GetEntry(i)->resource.LoadResource();
        object = std::make_unique<MapObject>(nullptr, SpecReference(spec.get()));
        mesh = std::make_unique<MeshObject>(SpecReference(spec.get()), &world, false);
        mesh->SetOwner(object.get());
        place(world);
        mesh->ShowAutoCreateMeshes();
        mesh->LockMeshes(1);
    }));
    ASSERT_EQ(spec->GetEmitterSpecIds().size(), 1u);
    ASSERT_EQ(object->GetEmitters().GetKeys().size(), 1u) << "its meshes made, its emitter with them";

    for (int i = 0; i < 90; ++i)
        m_session.Step(1.0f / 30.0f);
    m_session.ShowFrom(front);
    EXPECT_TRUE(m_session.VehicleParticles().empty()) << "the train stands: no smoke of its own";
    // The puffs spread as they rise over the object, their middle over it.
    auto expectOverIt = [&](const std::vector<drive::DriveParticleView>& smoke) {
        ASSERT_FALSE(smoke.empty());
        float high = 0.0f, middle[2] = {0, 0};
        for (const drive::DriveParticleView& p : smoke) {
            EXPECT_EQ(p.vehicle, -1);
            EXPECT_LT(std::hypot(p.position[0] - at[0], p.position[1] - at[1]), 15.0f) << "by the object";
            EXPECT_GT(p.position[2], at[2] - 1.0f);
            EXPECT_NEAR(p.colour[0], 230.0f / 255.0f, 0.01f);
            high = std::max(high, p.position[2] - at[2]);
            middle[0] += p.position[0] / float(smoke.size());
            middle[1] += p.position[1] / float(smoke.size());
        }
        EXPECT_LT(std::hypot(middle[0] - at[0], middle[1] - at[1]), 3.0f) << "over the object";
        EXPECT_GT(high, 4.0f) << "risen above its roof";
    };
    const std::vector<drive::DriveParticleView> smoke = m_session.SceneryParticles();
    ASSERT_GE(smoke.size(), 10u) << "three seconds at 10 a second";
    expectOverIt(smoke);

    // Seen from the track's other side, looking at the air over the object.
    drive::DriveView view = LookingAt(front, -across[0] * 30.0f, -across[1] * 30.0f, 4.0f, 3.0f);
    view.target.x += across[0] * 20.0f;
    view.target.y += across[1] * 20.0f;
    view.target.Normalise();
    std::string error;
    drive::DrivePicture smoky, clear;
    SessionWithoutTexts smokeless(m_session), smoking(m_session, true);
    ASSERT_TRUE(m_renderer.Draw(smoking, smoky, error, &view)) << error;
    ASSERT_TRUE(m_renderer.Draw(smokeless, clear, error, &view)) << error;
    size_t differing = 0, pale = 0;
    for (size_t i = 0; i + 2 < smoky.rgb.size(); i += 3) {
        if (smoky.rgb[i] == clear.rgb[i] && smoky.rgb[i + 1] == clear.rgb[i + 1] &&
            smoky.rgb[i + 2] == clear.rgb[i + 2])
            continue;
        ++differing;
        pale += std::abs(smoky.rgb[i] - 230) <= 3 && std::abs(smoky.rgb[i + 1] - 230) <= 3 &&
                std::abs(smoky.rgb[i + 2] - 230) <= 3;
    }
    EXPECT_GT(differing, 20u) << "the smoke shows";
    EXPECT_EQ(pale, differing) << "every changed pixel is the smoke's";

    // The render origin moves a cell on; the object is placed anew in its
    // space. A placed object of the world's list is placed as the origin
    // moves; this one's emitter rests until its point's snapshots have
    // caught up (an emitter reads the one before the last).
    ASSERT_TRUE(m_session.WithMeshWorld([&](MeshObjectWorld&) { EXPECT_EQ(object->SwitchEmitters("-0"), 1u); }));
    WorldCoordinate away = front;
    away.x += WorldCoordinate::kCellSize;
    away.Normalise();
    m_session.ShowFrom(away);
    ASSERT_TRUE(m_session.WithMeshWorld([&](MeshObjectWorld& world) {
        EXPECT_NE(world.renderOriginX, front.cellX) << "another cell";
        place(world);
    }));
    for (int i = 0; i < 2; ++i)
        m_session.Step(1.0f / 30.0f);
    ASSERT_TRUE(m_session.WithMeshWorld([&](MeshObjectWorld&) { EXPECT_EQ(object->SwitchEmitters("+0"), 1u); }));
    for (int i = 0; i < 15; ++i)
        m_session.Step(1.0f / 30.0f);
    m_session.ShowFrom(away);
    expectOverIt(m_session.SceneryParticles());

    // Its meshes released, its emitter goes and its puffs are no longer shown.
    ASSERT_TRUE(m_session.WithMeshWorld([&](MeshObjectWorld&) {
        mesh->UnlockMeshes(1);
        EXPECT_TRUE(object->GetEmitters().GetKeys().empty());
        mesh.reset();
        object.reset();
    }));
    m_session.Step(1.0f / 30.0f);
    m_session.ShowFrom(front);
    EXPECT_TRUE(m_session.SceneryParticles().empty());
    ASSERT_TRUE(m_session.WithMeshWorld([&](MeshObjectWorld&) { spec.reset(); }));
}

} // namespace driverenderertest

namespace drivegoodstest {

using driverenderertest::Colour;
using driverenderertest::DriveRendererTest;

// The sample open wagon and the crates its queue holds.
const KUID kOpenWagon{-1, 990034, 127};
const char* const kCrate = "<kuid:-1:990033>";
constexpr Colour kCrateColour{230, 150, 30};

// Two open wagons stand braked in the passing loop (beside the southern
// straight, 4.5 m outside the main line), each loaded with its queue's four
// crates at the start.
class DriveGoodsTest : public DriveRendererTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(s_ready);
        std::string error;
        uint32_t loop = 0;
        float length = 0.0f;
        {
            // The loop's stretch from x 720 to 775 (its track centre at y 125.5).
            drive::DriveSession probe;
            ASSERT_TRUE(probe.Load(drive::DriveRequest{}, error)) << error;
            ASSERT_TRUE(probe.WithTrackAndGround([&](WorldCel& cel, Ground&) {
                const auto x = [](const WorldCoordinate& p) { return float(p.cellX) * WorldCoordinate::kCellSize + p.x; };
                const auto y = [](const WorldCoordinate& p) { return float(p.cellY) * WorldCoordinate::kCellSize + p.y; };
                for (uint32_t id = 0; id < cel.GetTrackStretchIdLimit(); ++id) {
                    TrackStretch* stretch = cel.GetTrackStretch(id);
                    if (!stretch || !stretch->GetStartVertex() || !stretch->GetEndVertex())
                        continue;
                    const WorldCoordinate& a = stretch->GetStartVertex()->GetPosition();
                    const WorldCoordinate& b = stretch->GetEndVertex()->GetPosition();
                    if (std::fabs(y(a) - 125.5f) < 0.5f && std::fabs(y(b) - 125.5f) < 0.5f &&
                        std::fabs(std::min(x(a), x(b)) - 720.0f) < 0.5f) {
                        loop = id;
                        length = stretch->GetLength();
                    }
                }
            }));
        }
        ASSERT_GT(length, 50.0f) << "the passing loop's stretch";
        drive::DriveRequest request;
        request.standing.push_back(drive::DriveStandingTrain{{kOpenWagon, kOpenWagon}, loop, length / 2.0f});
        ASSERT_TRUE(m_session.Load(request, error)) << error;
        ASSERT_TRUE(m_renderer.Start(kWidth, kHeight, VOSK_SOURCE_DIR "/data", error)) << error;
    }

    // The pixels of the colour under any light (its hue; the texture's darker
    // frame is of the same hue).
    static size_t CountHue(const drive::DrivePicture& p, Colour c)
    {
        size_t n = 0;
        for (size_t at = 0; at + 2 < p.rgb.size(); at += 3) {
            const float k = float(p.rgb[at]) / float(c.r);
            n += k > 0.15f && std::fabs(float(p.rgb[at + 1]) - k * float(c.g)) <= 4.0f &&
                 std::fabs(float(p.rgb[at + 2]) - k * float(c.b)) <= 4.0f;
        }
        return n;
    }
    // The queue of a standing wagon: its units, and (with empty) emptied first.
    int32_t Load(int32_t place, bool empty)
    {
        int32_t count = -1;
        EXPECT_TRUE(m_session.WithTrainVehicle(1, place, [&](TrainVehicle& vehicle) {
            auto* wagon = dynamic_cast<MOVehicle*>(&vehicle);
            auto* queue = wagon && wagon->CountQueues() == 1 ? dynamic_cast<GSOProductQueue*>(wagon->GetQueue(0)) : nullptr;
            if (!queue)
                return;
            EXPECT_EQ(queue->GetName(), "load");
            if (empty) {
                EXPECT_EQ(queue->DestroyMatching(nullptr, 4), 4u);
            }
            count = queue->GetCount();
        }));
        return count;
    }
    size_t CountCrates() const
    {
        size_t n = 0;
        for (const drive::DriveMeshView& mesh : m_session.WorldMeshes())
            n += mesh.kuid.ToString() == Zel::PString(kCrate) ? 1 : 0;
        return n;
    }
};

// A wagon's queue shows its load in the drive's picture: each loaded open
// wagon carries two crates (its four units on its two load points), drawn
// in the crates' colour over its floor; the rear wagon emptied, its crates
// fade out of the world and the picture over it shows none, while the front
// one, still loaded, shows its own as before and both wagons are drawn.
TEST_F(DriveGoodsTest, ALoadedWagonShowsItsCratesAndAnEmptiedOneNone)
{
    const std::vector<std::vector<drive::DriveVehicleView>> standing = m_session.StandingTrains();
    ASSERT_EQ(standing.size(), 1u);
    ASSERT_EQ(standing[0].size(), 2u);
    EXPECT_EQ(standing[0][0].kuid, kOpenWagon);
    EXPECT_EQ(Load(0, false), 4);
    EXPECT_EQ(Load(1, false), 4);
    EXPECT_EQ(CountCrates(), 4u) << "two crates a wagon";
    // Each crate stands on its wagon's floor, 1.3 m over the rails.
    for (const drive::DriveMeshView& mesh : m_session.WorldMeshes()) {
        if (mesh.kuid.ToString() != Zel::PString(kCrate))
            continue;
        float nearest = FLT_MAX;
        for (const drive::DriveVehicleView& wagon : standing[0]) {
            const WorldCoordinate m = Middle(wagon);
            nearest = std::min(nearest, std::hypot(mesh.position[0] - (float(m.cellX) * WorldCoordinate::kCellSize + m.x),
                                                   mesh.position[1] - (float(m.cellY) * WorldCoordinate::kCellSize + m.y)));
        }
        EXPECT_NEAR(nearest, 3.0f, 0.3f) << "on a load point 3 m from its wagon's middle";
    }

    auto over = [&](size_t place) {
        const drive::DriveView view = LookingAt(Middle(standing[0][place]), 0.0f, -6.0f, 8.0f, 1.5f);
        drive::DrivePicture picture;
        std::string error;
        EXPECT_TRUE(m_renderer.Draw(m_session, picture, error, &view)) << error;
        return picture;
    };
    const size_t many = size_t(kWidth) * kHeight / 40;
    const drive::DrivePicture front = over(0), rearLoaded = over(1);
    EXPECT_GT(CountHue(front, kCrateColour), many) << "the front wagon's crates";
    EXPECT_GT(CountHue(rearLoaded, kCrateColour), many) << "the rear wagon's crates";

    EXPECT_EQ(Load(1, true), 0);
    EXPECT_EQ(Load(0, false), 4) << "the front wagon keeps its load";
    for (int i = 0; i < 60; ++i)
        m_session.Step(1.0f / 30.0f);
    EXPECT_EQ(CountCrates(), 2u) << "the emptied wagon's crates faded out";
    const drive::DrivePicture rearEmpty = over(1), frontAfter = over(0);
    EXPECT_LT(CountHue(rearEmpty, kCrateColour), size_t(20)) << "no crate over the emptied wagon";
    EXPECT_GT(CountHue(frontAfter, kCrateColour), many) << "the loaded one still shows its crates";
    const Colour wagonColour{70, 110, 120};
    EXPECT_GT(CountHue(rearEmpty, wagonColour), many) << "the emptied wagon is drawn";
    EXPECT_GT(CountHue(rearEmpty, wagonColour), CountHue(rearLoaded, wagonColour)) << "its floor shows";
}

// A standing train's vehicles' meshes name their train and place in it (no
// place in the player's train), and a view from inside one of them (a
// standing train's cab) leaves that vehicle's body out of the picture and
// no other: the wagon's colour over it all but goes.
TEST_F(DriveGoodsTest, AViewFromInsideAStandingVehicleLeavesThatVehicleOut)
{
    const std::vector<std::vector<drive::DriveVehicleView>> standing = m_session.StandingTrains();
    ASSERT_EQ(standing.size(), 1u);
    ASSERT_EQ(standing[0].size(), 2u);
    size_t bodies[2] = {0, 0};
    for (const drive::DriveMeshView& mesh : m_session.WorldMeshes()) {
        if (mesh.kuid != kOpenWagon)
            continue;
        EXPECT_EQ(mesh.vehicle, -1) << "not of the player's train";
        EXPECT_EQ(mesh.standingTrain, 1);
        ASSERT_TRUE(mesh.standingPlace == 0 || mesh.standingPlace == 1) << mesh.standingPlace;
        bodies[mesh.standingPlace] += 1;
    }
    EXPECT_EQ(bodies[0], 1u);
    EXPECT_EQ(bodies[1], 1u);
    for (const drive::DriveMeshView& mesh : m_session.WorldMeshes()) {
        if (mesh.vehicle >= 0) {
            EXPECT_EQ(mesh.standingTrain, -1) << "the player's train's meshes name no standing train";
        }
    }

    const Colour wagonColour{70, 110, 120};
    // What is left of the rear wagon's colour: all of it, most (the front
    // wagon's end shows at the picture's edge), or next to none.
    enum class Left
    {
        All,
        Most,
        None
    };
    struct Case
    {
        const char* what;
        int32_t train, place;
        Left left;
    };
    const Case cases[] = {
        {"from outside", -1, -1, Left::All},
        {"from inside the rear wagon", 1, 1, Left::None},
        {"from inside the front wagon", 1, 0, Left::Most},
        {"from a train that is not there", 2, 1, Left::All},
        {"from the player's train's place of the same number", -1, 1, Left::All},
    };
    drive::DriveView view = LookingAt(Middle(standing[0][1]), 0.0f, -6.0f, 8.0f, 1.5f);
    size_t whole = 0, crates = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        view.hiddenStandingTrain = c.train;
        view.hiddenStandingPlace = c.place;
        view.hiddenVehicle = c.train < 0 ? c.place : -1;
        drive::DrivePicture picture;
        std::string error;
        ASSERT_TRUE(m_renderer.Draw(m_session, picture, error, &view)) << error;
        const size_t shown = CountHue(picture, wagonColour);
        if (c.train < 0 && c.place < 0) {
            whole = shown;
            crates = CountHue(picture, kCrateColour);
            EXPECT_GT(whole, size_t(kWidth) * kHeight / 10) << "the rear wagon fills the picture's middle";
            EXPECT_GT(crates, size_t(kWidth) * kHeight / 40) << "with its crates";
        } else if (c.left == Left::None) {
            EXPECT_LT(shown, whole / 4) << "its body is left out";
            EXPECT_LT(CountHue(picture, kCrateColour), crates / 4) << "and its load with it";
        } else if (c.left == Left::Most) {
            EXPECT_LT(shown, whole) << "the front wagon's end is left out";
            EXPECT_GT(shown, whole * 9 / 10) << "the rear wagon is drawn";
        } else {
            EXPECT_EQ(shown, whole) << "nothing else is left out";
        }
    }
}

// A wagon's load is its wagon's: the crates on the standing wagons name
// their wagon's standing train and place, and the crates on an open wagon
// in the player's own train name its place there, as its body does.
TEST_F(DriveGoodsTest, AWagonsLoadIsListedAsItsWagons)
{
    const std::vector<std::vector<drive::DriveVehicleView>> standing = m_session.StandingTrains();
    ASSERT_EQ(standing.size(), 1u);
    ASSERT_EQ(standing[0].size(), 2u);
    // The place of the wagon a crate stands on: the one whose middle is nearer.
    const auto nearest = [](const drive::DriveMeshView& mesh, const std::vector<drive::DriveVehicleView>& wagons) {
        int32_t place = -1;
        float best = FLT_MAX;
        for (size_t i = 0; i < wagons.size(); ++i) {
            const WorldCoordinate m = Middle(wagons[i]);
            const float d = std::hypot(mesh.position[0] - (float(m.cellX) * WorldCoordinate::kCellSize + m.x),
                                       mesh.position[1] - (float(m.cellY) * WorldCoordinate::kCellSize + m.y));
            if (d < best) {
                best = d;
                place = int32_t(i);
            }
        }
        return place;
    };
    size_t seen = 0;
    for (const drive::DriveMeshView& mesh : m_session.WorldMeshes()) {
        if (mesh.kuid.ToString() != Zel::PString(kCrate))
            continue;
        ++seen;
        EXPECT_EQ(mesh.vehicle, -1);
        EXPECT_EQ(mesh.standingTrain, 1);
        EXPECT_EQ(mesh.standingPlace, nearest(mesh, standing[0])) << "its wagon's place";
    }
    EXPECT_EQ(seen, 4u);

    // An open wagon behind the player's diesel.
    drive::DriveSession own;
    drive::DriveRequest request;
    request.consist = {KUID(-1, 990004, 127), kOpenWagon};
    std::string error;
    ASSERT_TRUE(own.Load(request, error)) << error;
    const std::vector<drive::DriveVehicleView> train = own.TrainVehicles();
    ASSERT_EQ(train.size(), 2u);
    own.ShowFrom(Middle(train[1]));
    seen = 0;
    for (const drive::DriveMeshView& mesh : own.WorldMeshes()) {
        if (mesh.kuid.ToString() != Zel::PString(kCrate))
            continue;
        ++seen;
        EXPECT_EQ(mesh.vehicle, 1) << "the wagon's place in the player's train";
        EXPECT_EQ(mesh.standingTrain, -1);
    }
    EXPECT_EQ(seen, 2u) << "the wagon's two crates";
}

} // namespace drivegoodstest

namespace driveoldwagontest {

using driverenderertest::DriveRendererTest;

// Two copies of the sample red wagon without a mesh table, their traincar
// data not cached: an old one (build 2.9) with its body at the default body
// mesh "default_body/default_body.pm", and one that borrows the red wagon's
// meshes through its "alias". Each call installs a new pair (<kuid:400:97000>
// on, two a call), so no earlier run has cached their data. Null when the
// sample wagon is not as expected.
std::pair<KUID, KUID> TablelessWagons()
{
    static vosktest::TempFolder temp("vosk-drive-old-wagons");
    static int32_t calls = 0;
    const int32_t first = 97000 + 2 * calls++;
    const std::filesystem::path red(VOSK_SOURCE_DIR "/data/sample/wagon-red");
    std::ifstream in(red / "config.txt");
    std::string config((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string kuidLine = "kuid <kuid:-1:990001>", build = "holvar-build 3.5";
    const size_t table = config.find("mesh-table\n{"), bogeys = config.find("bogeys\n{");
    if (config.find(kuidLine) != 0 || config.find(build) == std::string::npos || table == std::string::npos ||
        bogeys < table)
        return {};
    config.erase(table, bogeys - table);
    config.replace(config.find(build), build.size(), "holvar-build 2.9");
    const auto install = [&](const std::string& name, int32_t id, const std::string& extra, bool files) {
        const std::filesystem::path folder = std::filesystem::path(temp.Path()) / name;
        std::filesystem::create_directories(folder / "default_body");
        if (files) {
            std::filesystem::copy_file(red / "body.im", folder / "default_body" / "default_body.pm");
            for (const char* file : {"body.texture", "body.texture.txt", "body.tga"})
                std::filesystem::copy_file(red / file, folder / "default_body" / file);
        }
        std::string own = config;
        own.replace(0, kuidLine.size(), "kuid <kuid:400:" + std::to_string(id) + ">\n" + extra);
        std::ofstream(folder / "config.txt") << own;
        return vosktest::InstallFixtureFolder(folder.string());
    };
    const std::string n = std::to_string(first);
    return {install("old-red-wagon-" + n, first, "", true),
            install("aliased-red-wagon-" + n, first + 1, "alias <kuid:-1:990001>", false)};
}

// A vehicle without a mesh table is made in a drive: its lengths come from
// the body mesh it is drawn with (its own default body mesh, or the mesh of
// the vehicle its alias names), so each stands as long as the red wagon it
// copies, and each shows a mesh of its own in the player's train.
TEST_F(DriveRendererTest, AVehicleWithoutAMeshTableIsMadeFromItsDefaultBodyMeshOrItsAliassMesh)
{
    const auto [old, aliased] = TablelessWagons();
    ASSERT_FALSE(old.IsNull());
    ASSERT_FALSE(aliased.IsNull());
    ASSERT_FALSE(KOBHasCachedAssetSoup(old, ".traincar"));
    ASSERT_FALSE(KOBHasCachedAssetSoup(aliased, ".traincar"));
    const auto length = [](const drive::DriveVehicleView& v) {
        const WorldCoordinate::Vector d = v.front.Difference(v.rear);
        return std::hypot(d.x, d.y, d.z);
    };
    const KUID diesel(-1, 990004, 127), red(-1, 990001, 127);
    float redLength = 0.0f;
    {
        drive::DriveSession own;
        drive::DriveRequest request;
        request.consist = {diesel, red};
        std::string error;
        ASSERT_TRUE(own.Load(request, error)) << error;
        ASSERT_EQ(own.TrainVehicles().size(), 2u);
        redLength = length(own.TrainVehicles()[1]);
        ASSERT_GT(redLength, 1.0f);
    }
    drive::DriveSession own;
    drive::DriveRequest request;
    request.consist = {diesel, old, aliased};
    std::string error;
    ASSERT_TRUE(own.Load(request, error)) << error;
    const std::vector<drive::DriveVehicleView> train = own.TrainVehicles();
    ASSERT_EQ(train.size(), 3u);
    for (size_t i : {size_t(1), size_t(2)}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(train[i].kuid, i == 1 ? old : aliased);
        EXPECT_NEAR(length(train[i]), redLength, 0.01f) << "as long as the red wagon's mesh";
    }
    EXPECT_TRUE(KOBHasCachedAssetSoup(old, ".traincar"));
    EXPECT_TRUE(KOBHasCachedAssetSoup(aliased, ".traincar"));
    own.ShowFrom(train[1].front);
    std::set<int32_t> shown;
    for (const drive::DriveMeshView& mesh : own.WorldMeshes())
        shown.insert(mesh.vehicle);
    EXPECT_EQ(shown.count(1), 1u) << "the old wagon's body";
    EXPECT_EQ(shown.count(2), 1u) << "the aliased wagon's body";
}

} // namespace driveoldwagontest
