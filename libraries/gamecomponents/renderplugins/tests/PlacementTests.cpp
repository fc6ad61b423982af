#include "library/RenderPluginPlacement.h"

#include "files/HolvarAssetAccessor.h"
#include "meshes/HolvarIndexedMeshDefinition.h"
#include "resource/MeshResourceServices.h"
#include "spec/MeshObjectAssetSpec.h"
#include "streams/CXStreamStaticBuffer.h"
#include "table/MeshTableSpecMixin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

Zel::Quaternion Turn(float degrees)
{
    Zel::Quaternion q;
    q.FromEuler(0.0f, 0.0f, degrees * 3.14159265f / 180.0f);
    return q;
}

TEST(RenderPluginPlacementTest, WithoutAWorldCoordinateTheOffsetIsAddedAsItStands)
{
    RenderPluginPlacementSource source;
    source.position = {1, 2, 3};
    source.meshOffset = {1, 0, 0};
    source.orientation = Turn(90);
    source.variation = 0.25f;
    const RenderPluginPlacement out = PlaceRenderPluginMesh(source);
    EXPECT_EQ(out.cellX, 0);
    EXPECT_EQ(out.cellY, 0);
    EXPECT_FLOAT_EQ(out.position.x, 2);
    EXPECT_FLOAT_EQ(out.position.y, 2);
    EXPECT_FLOAT_EQ(out.position.z, 3);
    EXPECT_NEAR(out.angle, 3.14159265f / 2, 1e-5);
    EXPECT_FLOAT_EQ(out.value, 0.25f);
}

TEST(RenderPluginPlacementTest, AWorldCoordinateGivesTheCellsAndAnOffsetStandsOnTheGround)
{
    std::vector<WorldCoordinate> asked;
    RenderPluginPlacementSource source;
    source.hasWorldCoordinate = true;
    source.coordinate = WorldCoordinate(2, 3, 10, 20, 5);
    source.groundHeight = [&](const WorldCoordinate& at) {
        asked.push_back(at);
        return 100.0f;
    };
    // No offset: the coordinate as it is, and the ground is not asked.
    RenderPluginPlacement out = PlaceRenderPluginMesh(source);
    EXPECT_EQ(out.cellX, 2);
    EXPECT_EQ(out.cellY, 3);
    EXPECT_FLOAT_EQ(out.position.x, 10);
    EXPECT_FLOAT_EQ(out.position.y, 20);
    EXPECT_FLOAT_EQ(out.position.z, 5);
    EXPECT_TRUE(asked.empty());

    // An offset turns with the object and puts the mesh its height above the ground.
    source.orientation = Turn(90);
    source.meshOffset = {2, 0, 1};
    source.meshOrientation = Turn(45);
    out = PlaceRenderPluginMesh(source);
    EXPECT_NEAR(out.position.x, 10, 1e-4);
    EXPECT_NEAR(out.position.y, 22, 1e-4);
    EXPECT_FLOAT_EQ(out.position.z, 101);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].cellX, 2);
    EXPECT_NEAR(asked[0].y, 22, 1e-4);
    EXPECT_NEAR(out.angle, 3.14159265f * 0.75f, 1e-5);

    // A coordinate outside its cell is normalised first.
    source.coordinate = WorldCoordinate(2, 3, 730, 20, 5);
    source.meshOffset = {0, 0, 0};
    out = PlaceRenderPluginMesh(source);
    EXPECT_EQ(out.cellX, 3);
    EXPECT_NEAR(out.position.x, 10, 1e-3);
}

// Mesh files read as levels made in code: "base.im" has the point "a.top"
// 2 m up, turned a quarter about z; "arm.im" has "a.tip" 1 m along x.
class PointedMeshes : public MeshResourceServices
{
public:
    PointedMeshes() { MeshResourceServices::Install(this); }
    ~PointedMeshes() override { MeshResourceServices::Install(nullptr); }
    CXAutoReference<HolvarIndexedMeshDefinition> ReadIndexedMesh(HolvarAssetAccessor&, const CXString& subPath,
                                                                 bool) override
    {
        auto lod = HolvarIndexedMeshDefinition::Create(subPath);
        const std::string file(subPath.View());
        MeshAttachmentPoint point;
        if (file == "base.im") {
            point.name = Zel::PString("a.top");
            point.position[2] = 2.0f;
            const Zel::Quaternion q = Turn(90);
            point.orientation[2] = q.z;
            point.orientation[3] = q.w;
        } else if (file == "arm.im") {
            point.name = Zel::PString("a.tip");
            point.position[0] = 1.0f;
        }
        if (point.name.Length())
            lod->attachmentPoints[point.name] = point;
        return lod;
    }
    void Upload(const MeshLODTable&) override {}
    int32_t GetLoadState(const MeshLODTable&) override { return 1; }
};

class NoFiles : public HolvarAssetAccessor
{
public:
    std::unique_ptr<CXStream> OpenForReading(const CXString&, uint32_t) override { return nullptr; }
    std::unique_ptr<CXStream> OpenForWriting(const CXString&, uint32_t) override { return nullptr; }
};

TagContainer TableConfig(const std::string& text)
{
    TagContainer c = TagContainer::MakeNew();
    CXStreamStaticBuffer in;
    in.AttachString(CXString(text.c_str()));
    c.LoadFromStream(in, false);
    return c;
}

// Outside a drive no mesh object places a plug-in's mesh: its table does,
// hanging each entry from its parent's loaded mesh as a mesh object would.
TEST(RenderPluginPlacementTest, AMeshInItsTableHangsFromTheAttachmentPointsOfItsParentsLoadedMeshes)
{
    const PointedMeshes meshes;
    auto files = CXAutoReference<HolvarAssetAccessor>::Adopt(new NoFiles());
    MeshObjectAssetSpec spec(KUID(600, 78, 0), files.Get(), TableConfig(R"(kind "scenery"
holvar-build 3.5
mesh-table
{
  base
  {
    mesh "base.im"
    position 0,0,1
    orientation 0,0,1.57079633
  }
  arm
  {
    mesh "arm.im"
    att "a.top"
    att-parent "base"
    position 1,0,0
  }
  tip
  {
    mesh "tip.im"
    att "a.tip"
    att-parent "arm"
    position 0,0,0.5
  }
  loose
  {
    mesh "loose.im"
    att "a.none"
    att-parent "base"
    position 0,0,3
  }
  beside
  {
    mesh "beside.im"
    position 2,3,4
  }
}
)"));
    spec.Init();
    spec.LinkMeshes();
    struct Case
    {
        const char* entry;
        Zel::Vector3 position;
        float degrees; // the turn about z in the object
    };
    const Case cases[] = {
        {"base", {0, 0, 1}, 90},
        // 1 m along the turned point 2 m up, then the base's turn and lift.
        {"arm", {-1, 0, 3}, 180},
        // Through the arm's tip and the arm's own place, up to the base.
        {"tip", {-2, 0, 3.5f}, 180},
        // A point the parent's mesh lacks leaves the mesh on the object.
        {"loose", {0, 0, 3}, 0},
        {"beside", {2, 3, 4}, 0},
    };
    for (const Case& c : cases) {
        const uint32_t index = spec.FindMeshIndex(TagContainer::MakeTagName(c.entry));
        ASSERT_NE(index, MeshTableSpecMixin::kNoMesh) << c.entry;
        Zel::Vector3 position;
        Zel::Quaternion orientation;
        RenderPluginMeshInTable(spec, index, position, orientation);
        EXPECT_NEAR(position.x, c.position.x, 1e-4) << c.entry;
        EXPECT_NEAR(position.y, c.position.y, 1e-4) << c.entry;
        EXPECT_NEAR(position.z, c.position.z, 1e-4) << c.entry;
        const Zel::Vector3 ahead = orientation.RotateVector(Zel::Vector3{1, 0, 0});
        const float radians = c.degrees * 3.14159265f / 180.0f;
        EXPECT_NEAR(ahead.x, std::cos(radians), 1e-4) << c.entry;
        EXPECT_NEAR(ahead.y, std::sin(radians), 1e-4) << c.entry;
        EXPECT_NEAR(ahead.z, 0.0f, 1e-4) << c.entry;
    }
    Zel::Vector3 position{9, 9, 9};
    Zel::Quaternion orientation;
    orientation.z = 1.0f;
    orientation.w = 0.0f;
    RenderPluginMeshInTable(spec, 99, position, orientation);
    EXPECT_EQ(position.x + position.y + position.z, 0.0f) << "nothing out of range";
    EXPECT_EQ(orientation.w, 1.0f);
}

} // namespace
