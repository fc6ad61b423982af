/*
 * Checks how HolvarMeshCollisionData turns meshes, boxes and bounds into collision shapes, stores
 * them as raw bytes, restores them, answers picking rays and makes actors for the scene. The
 * helpers build small meshes in memory, cast rays and capture log lines, since several failures
 * show up as a message as well as a return value. Meshes go in through AddMesh, GetRawData yields
 * the stored block, and InitFromRawData must rebuild an equivalent object from it or refuse it.
 */
#include "RecordingServerInterface.h"
#include "containers/BCSRawData.h"
#include "geometry/ZelGeometry.h"
#include "interface/VertexDecl.h"
#include "mesh/ClientLOD.h"
#include "HolvarMeshCollisionData.h"
#include "system/VoskLog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

namespace {

// The log lines written while it lives.
class LogLines
{
public:
    // The sink captures nothing, so the lines live in function statics instead of the object. Two
    // LogLines alive at once would therefore share one list, and the later one clears it.
    LogLines()
    {
        Lines().clear();
        m_previous = VoskLog::SetSink([](int32_t, const char* text) {
            std::lock_guard<std::mutex> lock(Mutex());
            Lines().push_back(text ? text : "");
        });
    }
    // Puts the earlier sink back, so messages after this scope no longer reach the list.
    ~LogLines() { VoskLog::SetSink(m_previous); }
    bool Has(const std::string& text) const
    {
        std::lock_guard<std::mutex> lock(Mutex());
        for (const std::string& line : Lines())
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }
    bool Empty() const
    {
        std::lock_guard<std::mutex> lock(Mutex());
        return Lines().empty();
    }

private:
    static std::vector<std::string>& Lines()
    {
        static std::vector<std::string> lines;
        return lines;
    }
    static std::mutex& Mutex()
    {
        static std::mutex mutex;
        return mutex;
    }
    VoskLog::Sink m_previous = nullptr;
};

// A level of detail of one chunk of the points and 16-bit indices, with
// client-side data in the position-normal-texture format.
CXAutoReference<ClientLOD> Lod(const std::vector<vx::Vec3>& points, const std::vector<uint16_t>& indices,
                               uint32_t intParam = 0)
{
    E2::VertexDecl* decl = E2::GetVertexDecl(Zel::PString("S0_P3fN3fT02f"));
    // 32 bytes are three floats of position, three of normal and two of texture coordinates. Only
    // the first 12 are filled; the trailing () on the array zeroes the rest.
    const size_t stride = 32;
    std::unique_ptr<uint8_t[]> vertices(new uint8_t[points.size() * stride]());
    for (size_t i = 0; i < points.size(); ++i)
        std::memcpy(vertices.get() + i * stride, &points[i], 12);
    std::unique_ptr<uint8_t[]> index(new uint8_t[indices.size() * 2]);
    std::memcpy(index.get(), indices.data(), indices.size() * 2);
    auto* chunk = new ClientChunk();
    chunk->SetVertexData(decl, points.size(), std::move(vertices));
    chunk->SetIndexData(indices.size(), std::move(index));
    chunk->SetIntParam(intParam);
    auto lod = CXAutoReference<ClientLOD>::Adopt(new ClientLOD());
    lod->AddChunk(chunk);
    // Drops the count that came with new, leaving the chunk to the level of detail that is
    // returned.
    chunk->Release();
    return lod;
}

// A unit cube about the origin: 8 corners, 12 triangles.
CXAutoReference<ClientLOD> Cube(uint32_t intParam = 0)
{
    std::vector<vx::Vec3> corners;
    // The low three bits of i pick the sign of x, y and z: i = 5 gives (0.5, -0.5, 0.5). The
    // triangle list below depends on this numbering.
    for (int i = 0; i < 8; ++i)
        corners.push_back(vx::Vec3{(i & 1) ? 0.5f : -0.5f, (i & 2) ? 0.5f : -0.5f, (i & 4) ? 0.5f : -0.5f});
    const std::vector<uint16_t> triangles = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                             2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
    return Lod(corners, triangles, intParam);
}

const Zel::Vector3 kOrigin(0, 0, 0);
const Zel::Vector3 kUnit(1, 1, 1);

// Gives the hit distance, or -1 for a miss, so a test can check a miss with "less than zero"
// without reading the distance that IntersectRay leaves behind.
float Cast(const HolvarMeshCollisionData& data, Zel::Vector3 from, Zel::Vector3 direction, int32_t filter = -1)
{
    float distance = -1.0f;
    return data.IntersectRay(Zel::Ray(direction, from), distance, filter) ? distance : -1.0f;
}

} // namespace

TEST(MeshCollision, ABoxMeshCooksStoresRestoresAndPicks)
{
    RecordingServerInterface server;
    LogLines log;
    HolvarMeshCollisionData fresh;
    // Nothing has been added yet, so there is no actor to store: the result is null and the reason
    // is logged.
    EXPECT_FALSE(fresh.GetRawData());
    EXPECT_TRUE(log.Has("HolvarMeshCollisionData::GetRawData> No PhysX actor."));

    auto cooked = CXAutoReference<HolvarMeshCollisionData>::Adopt(new HolvarMeshCollisionData());
    CXAutoReference<ClientLOD> cube = Cube();
    // Mode 0 gathers the corners as pending points; the single merged hull is looked at after
    // GetRawData has run.
    cooked->AddMesh(Zel::Vector3(0, 0, 1), Zel::Quaternion(), cube.Get(), Zel::Vector3(2, 2, 2), 0, 7);
    EXPECT_EQ(cooked->GetPendingPointCount(), 8u);
    // The corners scale from 0.5 to 1 and then move up by 1, so the farthest is (1, 1, 2), with
    // squared length 6.
    EXPECT_FLOAT_EQ(cooked->GetBoundingRadiusSquared(), 1 + 1 + 4);
    BCSRawDataPtr raw = cooked->GetRawData();
    ASSERT_TRUE(raw);
    // Compared by length, not as a string, because the tenth byte is zero.
    EXPECT_EQ(std::memcmp(raw->GetBytes(), "HMCD\x01\x02\x03\x03\x02\x00", 10), 0);
    ASSERT_EQ(cooked->GetSourceActor()->GetShapeCount(), 1u);
    const vx::Shape& hull = *cooked->GetSourceActor()->GetShape(0);
    EXPECT_EQ(hull.userData, -1) << "the merged hull";
    EXPECT_EQ(hull.GetGeometry().type, vx::GeometryType::kConvexMesh);
    EXPECT_EQ(hull.GetGeometry().convex->GetVertices().size(), 8u);

    HolvarMeshCollisionData restored;
    ASSERT_TRUE(restored.InitFromRawData(raw));
    ASSERT_EQ(restored.GetSourceActor()->GetShapeCount(), 1u);
    const vx::Shape& back = *restored.GetSourceActor()->GetShape(0);
    EXPECT_EQ(back.GetGeometry().type, vx::GeometryType::kConvexMesh);
    ASSERT_EQ(back.GetGeometry().convex->GetVertices().size(), 8u);
    // Exact comparison on purpose: the stored vertices must come back in the same order and
    // without rounding.
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(back.GetGeometry().convex->GetVertices()[i].x, hull.GetGeometry().convex->GetVertices()[i].x);
        EXPECT_EQ(back.GetGeometry().convex->GetVertices()[i].z, hull.GetGeometry().convex->GetVertices()[i].z);
    }
    EXPECT_FLOAT_EQ(restored.GetMaterial()->restitution, 0.1f);
    EXPECT_EQ(restored.GetBoundingRadiusSquared(), 0.0f) << "the spec keeps its own";
    // The cube spans z 0 .. 2 after the move and the scale: picking from 10 m
    // above meets its top 8 m down.
    for (const HolvarMeshCollisionData* data : {static_cast<const HolvarMeshCollisionData*>(cooked.Get()),
                                                static_cast<const HolvarMeshCollisionData*>(&restored)})
        EXPECT_NEAR(Cast(*data, Zel::Vector3(0.2f, -0.3f, 10), Zel::Vector3(0, 0, -1)), 8.0f, 1e-3);
    // At height 1 the ray runs along x from -5 and meets the side at x = -1, 4 away.
    EXPECT_NEAR(Cast(restored, Zel::Vector3(-5, 0, 1), Zel::Vector3(1, 0, 0)), 4.0f, 1e-3);
    float distance = 0;
    // From the cube's centre, with a direction that is not of unit length, no hit is reported, and
    // the distance is overwritten with the largest float instead of keeping its 0.
    EXPECT_FALSE(restored.IntersectRay(Zel::Ray(Zel::Vector3(0, 0, 1), Zel::Vector3(5, 5, 5)), distance, -1));
    EXPECT_EQ(distance, std::numeric_limits<float>::max());
}

TEST(MeshCollision, RawDataIsCheckedWholeBeforeUse)
{
    RecordingServerInterface server;
    HolvarMeshCollisionData cooked;
    CXAutoReference<ClientLOD> cube = Cube();
    cooked.AddMesh(kOrigin, Zel::Quaternion(), cube.Get(), kUnit, 2, 3);
    BCSRawDataPtr raw = cooked.GetRawData();
    ASSERT_TRUE(raw);
    // Each case damages a fresh copy of this valid block, so a refusal can come only from that one
    // change.
    const std::vector<uint8_t> good(raw->GetBytes(), raw->GetBytes() + raw->GetLength());
    struct Case
    {
        const char* what;
        size_t at;
        int value; // -1: cut the block to `at` bytes
        bool accepted;
    };
    // The written block has 1 in byte 4 and 2 in byte 8. Byte 8 may also be 1, but 3 is refused.
    // Byte 4 of 0x80 would read as -128 if taken as signed and could slip under an upper limit,
    // hence its own case. Byte 14 lies past the 10-byte header, in the payload.
    const Case cases[] = {
        {"as written", 0, 'H', true},
        {"byte 8 of 1", 8, 1, true},
        {"byte 8 of 3", 8, 3, false},
        {"byte 4 of 2", 4, 2, false},
        {"byte 4 of 0x80 (not signed)", 4, 0x80, false},
        {"a 9-byte block", 9, -1, false},
        {"only the header", 10, -1, false},
        {"cut short", good.size() - 1, -1, false},
        {"a flipped payload byte", good.size() - 5, 0x5A, false},
        {"another layer version", 14, 99, false},
    };
    LogLines log;
    for (const Case& c : cases) {
        // A value of -1 cuts the copy to c.at bytes; otherwise one byte is replaced. If the
        // payload byte already happens to be 0x5A, its complement 0xA5 is written, so that case is
        // sure to change something.
        std::vector<uint8_t> bytes = good;
        if (c.value < 0)
            bytes.resize(c.at);
        else
            bytes[c.at] = uint8_t(bytes[c.at] == uint8_t(c.value) && c.at == good.size() - 5 ? ~c.value : c.value);
        HolvarMeshCollisionData data;
        EXPECT_EQ(data.InitFromRawData(BCSRawData::CreateCopy(bytes.data(), bytes.size())), c.accepted) << c.what;
        // A refused block must leave no half-built actor behind.
        EXPECT_EQ(data.GetSourceActor() != nullptr, c.accepted) << c.what;
    }
    EXPECT_TRUE(log.Has("HolvarMeshCollisionData::InitFromRawData> bad version format"));
    HolvarMeshCollisionData none;
    EXPECT_FALSE(none.InitFromRawData(BCSRawDataPtr()));
    EXPECT_TRUE(log.Has("HolvarMeshCollisionData::InitFromRawData> no input data"));
}

TEST(MeshCollision, MeshModesDoubleSidedTrianglesAndFlatHulls)
{
    RecordingServerInterface server;
    HolvarMeshCollisionData data;
    // The chunk parameter 2 makes the mesh two-sided, which turns its 12 triangles into 24.
    CXAutoReference<ClientLOD> twoSided = Cube(2);
    // Mode 2 makes a triangle mesh shape at once, with no GetRawData in between, and the last
    // argument becomes the shape's userData.
    data.AddMesh(kOrigin, Zel::Quaternion(), twoSided.Get(), kUnit, 2, 4);
    ASSERT_EQ(data.GetSourceActor()->GetShapeCount(), 1u);
    const vx::Shape& mesh = *data.GetSourceActor()->GetShape(0);
    EXPECT_EQ(mesh.GetGeometry().type, vx::GeometryType::kTriangleMesh);
    EXPECT_EQ(mesh.GetGeometry().mesh->GetTriangleCount(), 24u) << "each triangle once per winding";
    EXPECT_EQ(mesh.userData, 4);
    // The top is at 0.5, so a ray from 5 travels 4.5. Filter 4 matches the shape's userData;
    // filter 5 in the next check does not.
    EXPECT_NEAR(Cast(data, Zel::Vector3(0, 0, 5), Zel::Vector3(0, 0, -1), 4), 4.5f, 1e-4);
    EXPECT_LT(Cast(data, Zel::Vector3(0, 0, 5), Zel::Vector3(0, 0, -1), 5), 0.0f) << "filtered out";

    // A flat square: its hull fails twice and it becomes a box 0.01 thick.
    CXAutoReference<ClientLOD> flat = Lod({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {0, 1, 2, 0, 2, 3});
    data.AddMesh(kOrigin, Zel::Quaternion(), flat.Get(), kUnit, 1, 9);
    ASSERT_EQ(data.GetSourceActor()->GetShapeCount(), 2u);
    const vx::Shape& box = *data.GetSourceActor()->GetShape(1);
    ASSERT_EQ(box.GetGeometry().type, vx::GeometryType::kBox);
    // Half of the 0.01 thickness. The square spans 0 .. 1 in x, which gives the half extent 0.5
    // and the centre 0.5 below.
    EXPECT_FLOAT_EQ(box.GetGeometry().halfExtents.z, 0.005f);
    EXPECT_FLOAT_EQ(box.GetGeometry().halfExtents.x, 0.5f);
    EXPECT_FLOAT_EQ(box.GetLocalPose().p.x, 0.5f);
    // Other modes add nothing.
    data.AddMesh(kOrigin, Zel::Quaternion(), flat.Get(), kUnit, 7, 9);
    EXPECT_EQ(data.GetSourceActor()->GetShapeCount(), 2u);
}

TEST(MeshCollision, BoxesBoundsAndInstances)
{
    HolvarMeshCollisionData data;
    // The radius takes the corners before they are moved.
    data.AddBox(Zel::Vector3(100, 0, 0), Zel::Quaternion(), Zel::Vector3(-1, -1, -1), Zel::Vector3(1, 2, 2));
    // The farthest corner is (1, 2, 2): 1 + 4 + 4 = 9. Had the move by 100 counted, the value
    // would exceed 10000.
    EXPECT_FLOAT_EQ(data.GetBoundingRadiusSquared(), 9.0f);
    EXPECT_EQ(data.GetPendingPointCount(), 8u);
    const float centre[3] = {0, 0, 0};
    const float axes[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const float none[3] = {0, 0, 0};
    // Bounds replace what was gathered: the eight pending points are gone and one shape stands
    // ready. Half extents of zero fall back to 0.5 each, so the squared radius is 3 x 0.25 = 0.75.
    data.SetFromBounds(centre, axes, none);
    EXPECT_EQ(data.GetPendingPointCount(), 0u);
    EXPECT_FLOAT_EQ(data.GetBoundingRadiusSquared(), 0.75f) << "the unit cube stands in";
    ASSERT_EQ(data.GetSourceActor()->GetShapeCount(), 1u);

    LogLines log;
    // The 64-bit id is split over the filter words, 0x12345678 in word0 and 9 in word1, and the
    // instance scale of 2 ends up in the shape's geometry.
    auto actor = data.InstantiatePhysxActor(0x1234567800000009ull, Zel::Vector3(1, 2, 3), Zel::Quaternion(),
                                            Zel::Vector3(2, 2, 2), true, -1, CXString("lamp"));
    ASSERT_TRUE(actor);
    EXPECT_EQ(actor->GetKind(), vx::RigidActor::Kind::kDynamic);
    EXPECT_EQ(actor->GetRigidBodyFlags(), vx::RigidActor::kKinematic | vx::RigidActor::kKinematicTargetForQueries);
    ASSERT_EQ(actor->GetShapeCount(), 1u);
    EXPECT_EQ(actor->GetShape(0)->simulationFilter.word0, 0x12345678u);
    EXPECT_EQ(actor->GetShape(0)->simulationFilter.word1, 9u);
    EXPECT_EQ(actor->GetShape(0)->GetGeometry().scale.x, 2.0f);
    // The filter matches no shape, so the result is null and the log stays empty. An object
    // without a source actor, tried below, also gives null but does log the actor's name.
    EXPECT_FALSE(data.InstantiatePhysxActor(1, kOrigin, Zel::Quaternion(), kUnit, false, 5, CXString("lamp")))
        << "no shape of that id";
    EXPECT_TRUE(log.Empty()) << "without a message";
    HolvarMeshCollisionData empty;
    EXPECT_FALSE(empty.InstantiatePhysxActor(1, kOrigin, Zel::Quaternion(), kUnit, false, -1, CXString("lamp")));
    EXPECT_TRUE(log.Has("no source actor or material for lamp"));
}
