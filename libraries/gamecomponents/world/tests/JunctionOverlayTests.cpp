/*
 * Checks which overlay records the junction overlay manager builds and what it sends to the render
 * server. The fakes below stand for levers, couplings, vehicles and triggers; a test inserts them
 * into the manager's containers and calls Update, which uploads to a recording server, or Collect,
 * which builds the records without one. Uploaded reads the floats back from the server's call log,
 * while Take empties that log so that the next counts concern one step only. The containers hold
 * plain pointers, so tests clear them before their fakes go away.
 */
#include "material/ClientMaterial.h"
#include "mesh/ClientMesh.h"
#include "nodes/ClientGeometryNode.h"
#include "nodes/ClientScene.h"
#include "overlays/JunctionOverlayManager.h"

#include "RecordingServerInterface.h"
#include "WorldThreadTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace overlaytest {

// A lever at a fixed place whose public fields select the case under test: opacity, number of
// branches, lock and camera target.
struct Lever : JunctionOverlayLever
{
    Zel::Vector3 at{10.0f, 20.0f, 5.0f};
    float opacity = 1.0f;
    int32_t branches = 2;
    bool locked = false;
    bool target = false;
    Zel::Vector3 GetOverlayPosition() override { return at; }
    Step ArrowStep(float, float h, const Zel::Vector3&, JunctionOverlayData* records) override
    {
        // Fills three records whatever the branch count is, so the array passed in must have room
        // for three; the manager decides how many of them count.
        for (int i = 0; i < 3; ++i) {
            records[i].words[4] = at.x;
            records[i].words[5] = at.y;
            records[i].words[6] = at.z + float(i);
            records[i].words[7] = 1.0f;
        }
        // Opacity, a size and an alpha. The size comes back in the height of the lock icon (3.5
        // times 0.5 h) and the 0.7 in its last word.
        return {opacity, 0.5f * h, 0.7f};
    }
    int32_t GetBranchCount() override { return branches; }
    bool IsLockedForUser() override { return locked; }
    bool IsCameraTargetActive() override { return target; }
};

struct Coupling : JunctionOverlayCoupling
{
    // The answer picks the kind of icon: 1 coupled, 2 uncoupled, 0 none.
    int32_t answer = 1;
    int32_t IconStep(JunctionOverlayIcon& record) override
    {
        record.words[0] = 100.0f;
        record.words[4] = 2.0f;
        return answer;
    }
};

struct Vehicle : JunctionOverlayVehicle
{
    int32_t arrows = 1;
    bool derailed = true;
    int32_t GetArrowRecordCount() override { return arrows; }
    void ArrowStep(JunctionOverlayData* records, int32_t count) override
    {
        for (int32_t i = 0; i < count; ++i) {
            records[i].words[4] = -50.0f;
            records[i].words[7] = 1.0f;
            records[i].words[11] = 1.0f;
        }
    }
    bool IsDerailed() override { return derailed; }
    // The shift by 200 shows whether a point went through the vehicle's transform; directions stay
    // unchanged, so the icon's half axes keep their lengths.
    Zel::Vector3 TransformPoint(const Zel::Vector3& p) override { return {p.x + 200.0f, p.y, p.z}; }
    Zel::Vector3 TransformDirection(const Zel::Vector3& d) override { return d; }
    float GetIconSpinPhase() override { return 0.0f; }
};

struct Trigger : JunctionOverlayTrigger
{
    bool mark = false;
    float GetTriggerRadius() override { return 5.0f; }
    void GetTrackHeights(float, float& behind, float& ahead) override
    {
        // The track rises by 1 over twice the radius of 5, a slope of 0.1.
        behind = 0.0f;
        ahead = 1.0f;
    }
    Zel::Vector3 TransformPoint(const Zel::Vector3& p) override { return p; }
    Zel::Vector3 TransformDirection(const Zel::Vector3& d) override { return d; }
    bool IsTrackMark() override { return mark; }
};

// The bytes last bound to the kind's material, as floats.
std::vector<float> Uploaded(RecordingServerInterface& server, JunctionOverlayManager& overlays,
                            JunctionOverlayManager::Kind kind)
{
    const uint64_t material = overlays.GetMaterial(kind)->GetServerHandle();
    // The space after the handle matters: without it, handle 1 would also match the lines of
    // handle 12.
    const std::string prefix = "SetMaterialObject #" + std::to_string(material) + " ";
    const std::vector<std::string> binds = server.Matching(prefix);
    // No bind at all gives an empty vector, which a test sees as a size of zero.
    if (binds.empty())
        return {};
    const std::string& last = binds.back();
    // The buffer's handle is the number after the last # of the line; the first # belongs to the
    // material.
    const uint64_t buffer = std::stoull(last.substr(last.rfind('#') + 1));
    const std::vector<uint8_t> bytes = server.CopiedBytes(buffer);
    std::vector<float> words(bytes.size() / 4);
    // Copied as bytes, because the recorded buffer is a byte array and need not be aligned for
    // floats.
    std::memcpy(words.data(), bytes.data(), words.size() * 4);
    return words;
}

using K = JunctionOverlayManager;

TEST(JunctionOverlayManager, AnUpdateUploadsEachKindsRecordsAndResizesOnlyChangedKinds)
{
    RecordingServerInterface server;
    server.SetAutoFinish(true);
    auto world = worldtest::StartedWorld("UIWindowHolvarGame");
    ClientScene scene;
    ASSERT_TRUE(worldtest::OnWorldThread(*world, [&] {
        server.Take(); // the world's own overlays (without a scene)
        JunctionOverlayManager overlays(world.get(), &scene);
        // A clock that stands still keeps anything animated by time the same from run to run.
        overlays.SetClock([] { return 0.0; });
        ASSERT_TRUE(overlays.IsInScene());
        EXPECT_EQ(server.Count("AddNodeToScene"), 1u);
        EXPECT_EQ(server.Count("SetChunkIntParam"), 2u);

        // Nothing registered: every kind draws one zero instance.
        overlays.Update();
        for (int k = 0; k < K::kKinds; ++k) {
            EXPECT_EQ(overlays.GetInstanceCount(K::Kind(k)), 1u) << k;
            const std::vector<float> words = Uploaded(server, overlays, K::Kind(k));
            // Kinds from kDerailed on use records of 16 floats, the earlier ones 12; an index of
            // the wrong stride would read a neighbouring word.
            ASSERT_EQ(words.size(), k >= K::kDerailed ? 16u : 12u) << k;
            for (float w : words)
                EXPECT_EQ(w, 0.0f);
        }
        EXPECT_EQ(server.Count("SetMeshBounds"), 1u) << "only the construction's empty box";

        // The four levers cover three branches with a lock, two branches, a locked one too faint
        // to show, and a single branch.
        Lever three, two, faded, single;
        three.branches = 3;
        three.locked = true;
        faded.opacity = 0.0005f;
        faded.locked = true;
        single.branches = 1;
        Coupling coupled, uncoupled, none;
        uncoupled.answer = 2;
        none.answer = 0;
        Vehicle vehicle;
        Trigger trigger;
        for (Lever* lever : {&three, &two, &faded, &single})
            overlays.Levers().insert(lever);
        for (Coupling* coupling : {&coupled, &uncoupled, &none})
            overlays.Couplings().insert(coupling);
        overlays.Vehicles().insert(&vehicle);
        overlays.Triggers().insert(&trigger);
        server.Take();
        overlays.Update();
        // Outside the editor: three arrows, two arrows, none for one branch,
        // plus the vehicle's one; a spot per shown lever; one lock icon.
        EXPECT_EQ(overlays.GetRecordCount(K::kArrows), 6u);
        // The single-branch lever gets its spot although it has no arrows; only the faded one is
        // left out.
        EXPECT_EQ(overlays.GetRecordCount(K::kSpots), 3u);
        // Two levers are locked, but the faded one shows no lock either.
        EXPECT_EQ(overlays.GetRecordCount(K::kLocks), 1u);
        EXPECT_EQ(overlays.GetRecordCount(K::kCoupled), 1u);
        EXPECT_EQ(overlays.GetRecordCount(K::kUncoupled), 1u);
        EXPECT_EQ(overlays.GetRecordCount(K::kDerailed), 1u);
        EXPECT_EQ(overlays.GetRecordCount(K::kTriggers), 0u) << "trigger areas only in the editor";
        EXPECT_EQ(Uploaded(server, overlays, K::kArrows).size(), 6u * 12u);
        // The buffer the material was given lives on: the material names it by handle only.
        const std::vector<std::string> binds =
            server.Matching("SetMaterialObject #" + std::to_string(overlays.GetMaterial(K::kArrows)->GetServerHandle()) + " ");
        ASSERT_FALSE(binds.empty());
        EXPECT_FALSE(server.IsReleased(std::stoull(binds.back().substr(binds.back().rfind('#') + 1))));
        EXPECT_EQ(Uploaded(server, overlays, K::kSpots).size(), 3u * 12u);
        // Only the kinds whose count changed get a new vertex buffer of 6 n.
        const std::vector<std::string> counts = server.Matching("SetVertexBufferCount");
        // Spots went from 1 to 3 instances (6 x 3 = 18) and arrows from 1 to 6 (6 x 6 = 36). Kinds
        // with one record, or with none, still draw one instance as before and keep their buffers.
        ASSERT_EQ(counts.size(), 2u);
        EXPECT_NE(counts[0].find(" 18"), std::string::npos) << counts[0];
        EXPECT_NE(counts[1].find(" 36"), std::string::npos) << counts[1];
        EXPECT_EQ(server.Count("SetMeshBounds"), 1u);

        // A spot: above the lever, three times the icon scale, red when no
        // camera follows it.
        const std::vector<float> spots = Uploaded(server, overlays, K::kSpots);
        // 5 for the lever plus 0.5. All levers stand at the same place, so the first record can be
        // checked whichever lever it came from.
        EXPECT_EQ(spots[2], 5.5f);
        EXPECT_EQ(spots[4], 3.0f);
        EXPECT_EQ(spots[8], 1.0f);
        EXPECT_FLOAT_EQ(spots[11], 0.2f);
        // The lock icon: 2 m plus 3.5 icon sizes above, alpha z x o.
        const std::vector<float> locks = Uploaded(server, overlays, K::kLocks);
        // 5 + 2 + 1.75 = 8.75; the camera's up adds nothing to z here, as it points along y.
        EXPECT_FLOAT_EQ(locks[2], 5.0f + 2.0f + 3.5f * 0.5f);
        EXPECT_FLOAT_EQ(locks[1], 21.0f) << "one unit along the camera's up";
        EXPECT_FLOAT_EQ(locks[4], 0.2f * 1.5f);
        EXPECT_FLOAT_EQ(locks[11], 0.7f);
        // The derailed icon stands 6 m above the vehicle with half axes of 0.8.
        const std::vector<float> derailed = Uploaded(server, overlays, K::kDerailed);
        // The vehicle's origin moved by its transform, so the icon is placed through
        // TransformPoint.
        EXPECT_EQ(derailed[0], 200.0f);
        EXPECT_EQ(derailed[2], 6.0f);
        EXPECT_FLOAT_EQ(derailed[6], 0.8f);
        EXPECT_FLOAT_EQ(derailed[8], 0.8f);
        EXPECT_FLOAT_EQ(derailed[15], 0.6f);

        // Again with nothing changed: no vertex buffer is replaced.
        server.Take();
        overlays.Update();
        EXPECT_EQ(server.Count("SetVertexBufferCount"), 0u);
        // Unchanged counts save only the vertex buffers; the materials are still bound again,
        // eight binds in one update.
        EXPECT_EQ(server.Count("SetMaterialObject"), 8u);

        // A render-origin shift moves the node at once; the next update puts it back.
        overlays.OnRenderOriginMoved({720.0f, 0.0f, 0.0f});
        // The node alone carries the shift until the records are rebuilt against the new origin;
        // without it they would be drawn out of place for that time.
        EXPECT_EQ(overlays.GetNode()->GetPosition().x, 720.0f);
        EXPECT_TRUE(overlays.IsMoved());
        overlays.Update();
        EXPECT_EQ(overlays.GetNode()->GetPosition().x, 0.0f);
        EXPECT_FALSE(overlays.IsMoved());
        // The fakes were declared after the manager and are destroyed first, so the manager must
        // let go of their addresses here.
        overlays.Levers().clear();
        overlays.Couplings().clear();
        overlays.Vehicles().clear();
        overlays.Triggers().clear();
    }));
}

TEST(JunctionOverlayManager, TheEditorShowsTriggerAreasAndArrowsOfSingleBranchLevers)
{
    // The role is what makes the world report an editor module, and with it the editor's extra
    // overlays.
    struct Editor : W2InterfaceModuleHooks
    {
        Role GetRole() const override { return Role::Editor; }
    };
    RecordingServerInterface server;
    server.SetAutoFinish(true);
    auto world = worldtest::StartedWorld("UIWindowHolvarGame");
    ClientScene scene;
    ASSERT_TRUE(worldtest::OnWorldThread(*world, [&] {
        world->SetInterfaceModule(std::make_unique<Editor>());
        ASSERT_NE(world->GetEditorModule(), nullptr);
        JunctionOverlayManager overlays(world.get(), &scene);
        overlays.SetClock([] { return 0.0; });
        Lever single;
        single.branches = 1;
        Trigger green, red;
        red.mark = true;
        overlays.Levers().insert(&single);
        overlays.Triggers().insert(&green);
        overlays.Triggers().insert(&red);
        overlays.Update();
        // Two arrows for one branch; outside the editor the same lever has none.
        EXPECT_EQ(overlays.GetRecordCount(K::kArrows), 2u);
        EXPECT_EQ(overlays.GetRecordCount(K::kTriggers), 0u) << "not without the trackside display";
        // Trigger areas need both conditions, the editor and this switch.
        overlays.SetTracksideDisplay(true);
        overlays.Update();
        ASSERT_EQ(overlays.GetRecordCount(K::kTriggers), 2u);
        const std::vector<float> areas = Uploaded(server, overlays, K::kTriggers);
        // Two records of 16 floats.
        ASSERT_EQ(areas.size(), 32u);
        // The first half axis rises with the track: slope (1 - 0) / 10.
        EXPECT_FLOAT_EQ(areas[5], 5.0f);
        // Half axis 5 times the slope 0.1 gives a rise of 0.5.
        EXPECT_FLOAT_EQ(areas[6], 0.5f);
        EXPECT_EQ(areas[8], 5.0f);
        float greens = 0.0f, reds = 0.0f;
        // The container does not promise which trigger comes first, so the colours are summed over
        // both records. Words 12 and 13 of a record are red and green.
        for (int i = 0; i < 2; ++i) {
            greens += areas[size_t(i) * 16 + 13];
            reds += areas[size_t(i) * 16 + 12];
        }
        EXPECT_FLOAT_EQ(greens, 1.0f) << "one green area";
        EXPECT_FLOAT_EQ(reds, 1.0f) << "0.8 red plus the green's 0.2";
        overlays.Levers().clear();
        overlays.Triggers().clear();
        world->SetInterfaceModule(nullptr);
    }));
}

TEST(JunctionOverlayManager, WithoutASceneNothingIsUploaded)
{
    RecordingServerInterface server;
    // Neither a world nor a scene: the manager must cope with both being null.
    JunctionOverlayManager overlays(nullptr, nullptr);
    EXPECT_FALSE(overlays.IsInScene());
    // No server object is made, so none is left behind by a server that goes first.
    EXPECT_EQ(server.LiveObjects(), 0u);
    EXPECT_EQ(overlays.GetMesh(), nullptr);
    EXPECT_EQ(overlays.GetNode(), nullptr);
    overlays.OnRenderOriginMoved({1.0f, 2.0f, 3.0f});
    // There is no node to move, so the shift is ignored and leaves no mark for a later update.
    EXPECT_FALSE(overlays.IsMoved());
    Lever lever;
    overlays.Levers().insert(&lever);
    server.Take();
    overlays.Update();
    EXPECT_EQ(server.Count("SetMaterialObject"), 0u);
    // Although a lever is registered, Update builds no records without a scene; Collect is the way
    // to get them.
    EXPECT_EQ(overlays.GetRecordCount(K::kSpots), 0u);
    // The scale is held between 0.5 and 1: 3 comes back as 1, and 0.1 as 0.5.
    overlays.SetHelperIconScale(3.0f);
    EXPECT_EQ(overlays.GetHelperIconScale(), 1.0f);
    overlays.SetHelperIconScale(0.1f);
    EXPECT_EQ(overlays.GetHelperIconScale(), 0.5f);
    overlays.Levers().clear();
}

// A picture that draws the overlays itself rebuilds them for its own camera
// without a scene: the records are the update's (a single-branch lever shows
// two arrows only as the editor's, its lock icon stands over the camera's up
// vector), and nothing goes to a server.
TEST(JunctionOverlayManager, CollectRebuildsTheRecordsForACameraWithoutAScene)
{
    RecordingServerInterface server;
    JunctionOverlayManager overlays(nullptr, nullptr);
    overlays.SetClock([] { return 0.0; });
    Lever lever;
    lever.branches = 1;
    lever.locked = true;
    overlays.Levers().insert(&lever);
    struct Case
    {
        bool editor;
        uint32_t arrows;
    };
    // The case without the editor comes twice, so arrows left over from the editor's view in
    // between would be noticed.
    for (const Case c : {Case{false, 0u}, Case{true, 2u}, Case{false, 0u}}) {
        SCOPED_TRACE(c.editor);
        JunctionOverlayManager::CollectView view;
        view.camera = {0.0f, 0.0f, 0.0f};
        // Up along z, unlike the scene test, so that the one unit along it appears in the lock's
        // height: 5 + 1 + 2 + 1.75 = 9.75.
        view.up = {0.0f, 0.0f, 1.0f};
        view.editor = c.editor;
        server.Take();
        EXPECT_TRUE(overlays.Collect(view)) << "the spot at least";
        // The log was emptied just before Collect, so any server call in it would come from the
        // rebuild.
        EXPECT_EQ(server.Take().size(), 0u);
        EXPECT_EQ(overlays.GetRecordCount(K::kArrows), c.arrows);
        ASSERT_EQ(overlays.GetRecordCount(K::kSpots), 1u);
        ASSERT_EQ(overlays.GetRecordCount(K::kLocks), 1u);
        const float* spot = overlays.GetRecords(K::kSpots);
        EXPECT_FLOAT_EQ(spot[0], 10.0f);
        EXPECT_FLOAT_EQ(spot[2], 5.5f);
        EXPECT_FLOAT_EQ(spot[4], 3.0f);
        EXPECT_FLOAT_EQ(spot[11], 0.2f);
        const float* lock = overlays.GetRecords(K::kLocks);
        // z + up.z + 2 + 3.5 y, with y = 0.5 h.
        EXPECT_FLOAT_EQ(lock[2], 5.0f + 1.0f + 2.0f + 3.5f * 0.5f);
        if (c.arrows) {
            const float* arrow = overlays.GetRecords(K::kArrows);
            // The first record has the lever's own height, since the fake adds the record's index
            // to z.
            EXPECT_FLOAT_EQ(arrow[6], 5.0f);
            // The fake lever does not write this word, so the 1 was put there by the manager.
            EXPECT_FLOAT_EQ(arrow[11], 1.0f);
        }
    }
    // Below the limit for showing, though not zero; all of the lever's overlays vanish together,
    // the spot included.
    lever.opacity = 0.0005f;
    EXPECT_FALSE(overlays.Collect({})) << "a faded lever shows nothing";
    EXPECT_EQ(overlays.GetRecordCount(K::kSpots), 0u);
    overlays.Levers().clear();
    // With nothing registered the answer is false too, so a caller can skip drawing.
    EXPECT_FALSE(overlays.Collect({}));
}

// A world without a scene of its own (a precache's) makes its overlays but
// holds no server object for them; with a scene, every object the overlays
// made goes back to the server when they go.
TEST(JunctionOverlayManager, ASceneLessWorldsOverlaysHoldNoServerObjects)
{
    RecordingServerInterface server;
    server.SetAutoFinish(true);
    {
        auto world = worldtest::StartedWorld("PrecacheManager");
        ASSERT_NE(world->GetJunctionOverlays(), nullptr);
        EXPECT_EQ(world->GetJunctionOverlays()->GetMesh(), nullptr);
        // Checked while the world still lives, so it shows that nothing was registered, not that
        // it was released in time.
        EXPECT_EQ(server.Count("Register"), 0u);
    }
    ClientScene scene;
    // Counted after the scene exists, so objects of the scene itself do not enter the comparison.
    const size_t before = server.LiveObjects();
    {
        // The inner scope destroys the manager before the last count, while scene and server are
        // still there to take its objects back.
        JunctionOverlayManager overlays(nullptr, &scene);
        EXPECT_TRUE(overlays.IsInScene());
        EXPECT_GT(server.LiveObjects(), before + 8u);
    }
    EXPECT_EQ(server.LiveObjects(), before);
}

} // namespace overlaytest
