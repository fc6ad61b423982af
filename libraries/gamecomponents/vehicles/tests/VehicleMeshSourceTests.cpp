/*
 * Checks that a vehicle spec takes its dimensions from its mesh's attachment points, and which
 * path is tried when no mesh table exists. An in-memory mesh service answers the loads and records
 * the paths asked for. Each test creates that service first, finds an installed spec, then calls
 * LoadVehicleMeshPoints, whose reads arrive at the service.
 */
#include "VehiclesTestSupport.h"

#include "LogContextCapture.h"
#include "meshes/HolvarIndexedMeshDefinition.h"
#include "resource/MeshResourceServices.h"
#include "specs/VehicleMeshSource.h"

#include <map>
#include <mutex>

namespace vehicletest::meshsourcetests {

// Mesh files made in code, by the path asked for.
class MadeMeshes : public MeshResourceServices
{
public:
    // The installed pointer is global and not owning, so one instance may live at a time:
    // destroying a second would leave none installed for the first.
    MadeMeshes() { MeshResourceServices::Install(this); }
    ~MadeMeshes() override { MeshResourceServices::Install(nullptr); }
    CXAutoReference<HolvarIndexedMeshDefinition> ReadIndexedMesh(HolvarAssetAccessor&, const CXString& path,
                                                                 bool) override
    {
        std::lock_guard<std::mutex> guard(lock);
        // Recorded before the lookup, so paths that find nothing are listed too.
        asked.push_back(path.Text() ? path.Text() : "");
        auto it = meshes.find(asked.back());
        return it == meshes.end() ? CXAutoReference<HolvarIndexedMeshDefinition>() : it->second;
    }
    int32_t GetLoadState(const MeshLODTable&) override { return 1; }
    // A mesh whose points stand at those y positions.
    void Add(const std::string& path, const std::vector<std::pair<const char*, float>>& points)
    {
        // Fills the map without taking the lock, so add every mesh before anything loads. Adding a
        // path again replaces its mesh.
        CXAutoReference<HolvarIndexedMeshDefinition> lod = HolvarIndexedMeshDefinition::Create(CXString(path.c_str()));
        for (const auto& [name, y] : points) {
            MeshAttachmentPoint p;
            p.name = Zel::PString(name);
            p.position[1] = y;
            lod->attachmentPoints[p.name] = p;
        }
        meshes[path] = lod;
    }
    std::mutex lock;
    std::map<std::string, CXAutoReference<HolvarIndexedMeshDefinition>> meshes;
    std::vector<std::string> asked;
};

class VehicleMeshSourceTest : public ::testing::Test
{
public:
    static void SetUpTestSuite() { EnsureVehicleAssets(); }
};

TEST_F(VehicleMeshSourceTest, TheDefaultMeshsPointsGiveTheTraincarData)
{
    MadeMeshes made;
    made.Add("body/body.im", {{"a.limfront", -7.5f},
                              {"a.limback", 7.0f},
                              {"a.bog0", -4.0f},
                              {"a.bog1", 4.5f},
                              {"a.pant0", 0.0f},
                              {"a.pant1", 1.0f},
                              {"a.pant2", 2.0f},
                              {"a.cabback", 6.0f}});
    // A decoy: were this mesh read, both lengths would come out as 1.0.
    made.Add("lod/lod.im", {{"a.limfront", -1.0f}, {"a.limback", 1.0f}});
    SpecReference found = FindVehicleSpec(kMeshed);
    ASSERT_TRUE(found);
    MOVehicleAssetSpec& spec = *found.As<MOVehicleAssetSpec>();
    std::unique_ptr<VehicleMeshPoints> points = LoadVehicleMeshPoints(spec, nullptr);
    ASSERT_NE(points, nullptr);
    float y = 0.0f;
    EXPECT_TRUE(points->GetPointY("a.limfront", y));
    EXPECT_FLOAT_EQ(y, -7.5f) << "the mesh named default, not the first";
    EXPECT_FALSE(points->HasPoint("a.bog2"));
    ASSERT_TRUE(spec.PrecacheMesh(*points));
    EXPECT_FLOAT_EQ(spec.GetFrontLength(), 7.5f);
    EXPECT_FLOAT_EQ(spec.GetBackLength(), 7.0f);
    // The front lies towards negative y and pivots take the opposite sign: a.bog0 at -4.0 gives
    // 4.0, a.bog1 at 4.5 gives -4.5.
    EXPECT_FLOAT_EQ(spec.GetFrontPivot(), 4.0f);
    EXPECT_FLOAT_EQ(spec.GetBackPivot(), -4.5f);
    EXPECT_EQ(spec.GetBogeyCount(), 2);
    // Three pantograph points were added, but the count stops at 2.
    EXPECT_EQ(spec.GetPantographCount(), 2) << "two slots";
    EXPECT_TRUE(spec.HasDualCabs());
    // Kept in the asset's cached data for the next build of the spec.
    spec.ReadTraincarData();
    EXPECT_FLOAT_EQ(spec.GetFrontLength(), 7.5f);
}

TEST_F(VehicleMeshSourceTest, WithoutAMeshTableTheBodyMeshOfTheAssetsStemIsRead)
{
    MadeMeshes made;
    SpecReference found = FindVehicleSpec(kWagon);
    ASSERT_TRUE(found);
    MOVehicleAssetSpec& spec = *found.As<MOVehicleAssetSpec>();
    const std::string stem = spec.GetFileNameBase().Text() ? spec.GetFileNameBase().Text() : "";
    ASSERT_FALSE(stem.empty());
    EXPECT_EQ(LoadVehicleMeshPoints(spec, nullptr), nullptr) << "no such mesh";
    // Calling back() on an empty vector is undefined, so this must stop the test first.
    ASSERT_FALSE(made.asked.empty());
    // A stem "Wagon" gives "wagon_body/wagon_body.pm" once lowered. Only the last path asked is
    // compared, so earlier tries may differ.
    std::string wanted = stem + "_body/" + stem + "_body.pm";
    for (char& c : wanted)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(made.asked.back(), wanted);
}

} // namespace vehicletest::meshsourcetests
