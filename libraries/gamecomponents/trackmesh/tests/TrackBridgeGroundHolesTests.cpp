/*
 * Lays a tunnel bridge through a ground section and follows the two mouths it cuts from the mesh
 * build to the mesh's removal. TunnelSpecs makes the asset count as a tunnel, TunnelMaker supplies
 * piece lengths and empty pieces, and TrackBridgeGroundHoles, passed to BuildMesh, carries the
 * mouths to the ground. The order matters: the section has to be loaded before a build begins, and
 * holes leave it only when the host runs its queued world calls.
 */
#include "graph/TrackBridge.h"
#include "graph/TrackBridgeMeshBuild.h"
#include "graph/TrackSpecLookup.h"
#include "graph/TrackVertex.h"
#include "graph/WorldCel.h"
#include "ground/Ground.h"
#include "ground/GroundHost.h"
#include "sections/GroundGridSection.h"
#include "sections/GroundHole.h"
#include "stretchmesh/TrackBridgeGroundHoles.h"

#include <gtest/gtest.h>

#include <memory>

namespace bridgegroundtest {

const KUID kTunnel(88, 4300, 1);

struct TunnelSpecs : TrackSpecLookup
{
    bool FindTrackSpec(const KUID& kuid, TrackSpecMarks& marks) const override
    {
        if (!(kuid == kTunnel))
            return false;
        // Starts from fresh marks, so nothing the caller left in them from an earlier lookup
        // survives beside the two flags set here.
        marks = TrackSpecMarks();
        marks.bridge = true;
        marks.tunnelLike = true;
        return true;
    }
    bool IsTrackCompatible(const KUID&, const KUID&) const override { return true; }
};

// A tunnel spec: 30 m sections, 10 m end pieces, a mouth 6 m high.
struct TunnelMaker : TrackBridgeMeshMaker
{
    float GetSectionLength() const override { return 30.0f; }
    float GetEndLength() const override { return 10.0f; }
    float GetHeight() const override { return 6.0f; }
    std::unique_ptr<TrackStretchMeshPart> MakePiece(const TrackBridgePieceInput&) override
    {
        // An empty part is enough, since the test counts the mesh's children and never looks
        // inside them.
        return std::make_unique<TrackStretchMeshPart>();
    }
};

// A tunnel laid through loaded ground cuts its mouths into the ground's
// sections, keyed by its ends, and they go (on the ground's work list) when
// its mesh goes; nothing is begun before the ground under it is loaded.
TEST(TrackBridgeGroundHoles, ATunnelsMouthsAreCutInTheGroundWhileItsMeshExists)
{
    // Declared before the ground that is built on it, so it is destroyed after it.
    GroundWorkerHost host;
    Ground ground{host};
    auto* section = static_cast<GroundGridSection*>(ground.AddSection(PackedCellKey(0, 0), GSECTION::kTagClassic));
    ASSERT_NE(section, nullptr);

    TunnelSpecs specs;
    WorldCel cel;
    cel.SetTrackSpecLookup(&specs);
    const uint32_t a = cel.NewTrackVertex(WorldCoordinate(0, 0, 100.0f, 300.0f, 0.0f));
    const uint32_t b = cel.NewTrackVertex(WorldCoordinate(0, 0, 400.0f, 300.0f, 0.0f));
    const uint32_t id = cel.NewTrackBridge(0);
    // The first vertex linked becomes the bridge's start, which is the end the holes later know as
    // key 0.
    cel.GetTrackVertex(a)->AddLink(int32_t(id));
    cel.GetTrackVertex(b)->AddLink(int32_t(id));
    auto* tunnel = dynamic_cast<TrackBridge*>(cel.GetTrackStretch(id));
    ASSERT_NE(tunnel, nullptr);
    tunnel->SetTrackAsset(kTunnel);

    TunnelMaker maker;
    TrackBridgeGroundHoles holes(ground);
    // With the section not loaded the call returns null and leaves no build in progress, so the
    // same call can simply be made again after LoadNow.
    EXPECT_EQ(tunnel->BuildMesh(maker, &holes), nullptr);
    EXPECT_FALSE(tunnel->IsBuildingMesh()) << "the section under it is not loaded yet";
    section->LoadNow();
    ASSERT_NE(tunnel->BuildMesh(maker, &holes), nullptr) << "300 m: 10 pieces, one call";
    // The 300 m less two 10 m end pieces leave 280 m; at 30 m a section that is 9.33, laid as nine
    // sections of about 31.1 m each.
    EXPECT_EQ(tunnel->GetMesh()->GetChildren().size(), 11u) << "two end pieces and nine sections";

    ASSERT_EQ(section->HoleCount(), 2u);
    const float mouths[2] = {100.0f, 400.0f};
    for (int key : {0, 1}) {
        SCOPED_TRACE(key);
        GroundHole hole;
        // A hole is found by the tunnel together with the key of its end: 0 for the start at x =
        // 100, 1 for the end at x = 400.
        ASSERT_TRUE(section->GetHole(tunnel, key, hole));
        EXPECT_NEAR(hole.position.x, mouths[key], 0.05f);
        EXPECT_NEAR(hole.position.y, 300.0f, 0.05f);
        EXPECT_NEAR(hole.direction[0], key == 0 ? -1.0f : 1.0f, 1e-3f) << "pointing out of the tunnel";
        // The maker's height of 6 m arrives unchanged as the hole's height offset.
        EXPECT_FLOAT_EQ(hole.heightOffset, 6.0f);
    }

    tunnel->DestroyMesh();
    EXPECT_EQ(section->HoleCount(), 2u) << "the removal waits for the ground's work list";
    // One queued call for each mouth; the section's count drops to zero only once they have run.
    EXPECT_EQ(host.RunWorldCalls(), 2u);
    EXPECT_EQ(section->HoleCount(), 0u);
}

} // namespace bridgegroundtest
