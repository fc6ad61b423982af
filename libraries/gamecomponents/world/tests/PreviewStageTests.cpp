/*
 * Checks what W2WorldStateLoadSave places to preview an asset, where it places it and how it takes
 * it away again. LoadObjectPreview and ClearPreview act through the installed W2PreviewServices;
 * RecordingPreview takes that place, answers from small tables and writes the changes down as
 * text. The fixture installs it for the length of a test, and Show returns the calls of one load.
 * A preview stays placed until the next load or clear, so the calls a test sees depend on what was
 * shown before.
 */
#include "persistence/W2PreviewServices.h"
#include "persistence/W2WorldStateLoadSave.h"

#include "WorldFilesTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace previewstagetest {

using Kind = W2PreviewServices::Kind;

const KUID kConsist{600, 1, 0};
const KUID kVehicle{600, 2, 0};
const KUID kTrackside{600, 3, 0};
const KUID kScenery{600, 4, 0};
const KUID kBridge{600, 5, 0};
const KUID kPlainTrack{600, 6, 0};
const KUID kGround{600, 7, 0};
const KUID kMesh{600, 8, 0};
const KUID kUnknown{600, 99, 0};

// The third part of the KUID is left out, so ids that differ there alone read the same.
std::string Text(const KUID& kuid)
{
    return std::to_string(kuid.userId) + ":" + std::to_string(kuid.contentId);
}

// Absolute metres of a coordinate, rounded to centimetres.
std::string Place(const WorldCoordinate& at)
{
    // Cells are 720 m wide, so x 360 in cell 0 and x -360 in cell 1 both print 360.00, and the
    // expectations do not depend on the cell chosen.
    char text[96];
    std::snprintf(text, sizeof text, "(%.2f %.2f %.2f)", double(at.cellX) * 720.0 + double(at.x),
                  double(at.cellY) * 720.0 + double(at.y), double(at.z));
    return text;
}

// Records every call in order and answers from its tables.
class RecordingPreview : public W2PreviewServices
{
public:
    Kind GetKind(const SpecReference& spec) override
    {
        // An id without an entry is of kind None, which is how kUnknown becomes an asset that
        // cannot be previewed.
        auto it = kinds.find(spec->GetKUID());
        return it == kinds.end() ? Kind::None : it->second;
    }
    int32_t GetConsistVehicleCount(const SpecReference&) override { return 4; }
    bool IsBridge(const SpecReference& spec) override { return spec->GetKUID() == kBridge; }
    float GetBridgeHeight(const SpecReference&) override { return 6.5f; }
    SpecReference GetSplineSpec(const KUID& kuid) override
    {
        // The presence of the key decides, not the bool stored with it. An empty reference tells
        // the caller that this track is not installed.
        return splines.count(kuid) ? W2AssetServices::Get().GetSpec(kuid, nullptr) : SpecReference();
    }
    void EnsureDefaultRouteLayer(W2WorldState&) override { calls.push_back("layer"); }
    int32_t BuildTrack(W2WorldState&, const SpecReference& spec, const WorldCoordinate& a,
                       const WorldCoordinate& b) override
    {
        calls.push_back("track " + (spec ? Text(spec->GetKUID()) : std::string("none")) + " " + Place(a) + " " +
                        Place(b));
        // The create calls return ids that differ from each other (11 for track, 21 and 22 for a
        // train, 31, 41 and 51 for the rest), so a recorded delete shows which thing was removed.
        return 11;
    }
    void DeleteTrack(W2WorldState&, int32_t stretch) override
    {
        calls.push_back("delete track " + std::to_string(stretch));
    }
    Train CreateTrain(W2WorldState&, const SpecReference& spec, int32_t stretch, float distance) override
    {
        calls.push_back("train " + Text(spec->GetKUID()) + " on " + std::to_string(stretch) + " at " +
                        std::to_string(int(distance)));
        return {21, 22};
    }
    void DestroyTrain(W2WorldState&, int32_t train) override
    {
        calls.push_back("destroy train " + std::to_string(train));
    }
    int32_t CreateTracksideObject(W2WorldState&, const SpecReference& spec, int32_t stretch, float distance) override
    {
        calls.push_back("trackside " + Text(spec->GetKUID()) + " on " + std::to_string(stretch) + " at " +
                        std::to_string(int(distance)));
        return 31;
    }
    int32_t CreateMapObject(W2WorldState&, const SpecReference& spec, const WorldCoordinate& at) override
    {
        calls.push_back("object " + Text(spec->GetKUID()) + " " + Place(at));
        // -1 means that nothing was placed, after which the loader shows the asset's mesh instead.
        return sceneryPlaces ? 41 : -1;
    }
    void DeleteObject(W2WorldState&, int32_t object) override
    {
        calls.push_back("delete object " + std::to_string(object));
    }
    int32_t CreateMeshRenderable(W2WorldState&, const SpecReference& spec, const WorldCoordinate& at) override
    {
        calls.push_back("mesh " + Text(spec->GetKUID()) + " " + Place(at));
        return 51;
    }
    void DeleteRenderable(W2WorldState&, int32_t renderable) override
    {
        calls.push_back("delete mesh " + std::to_string(renderable));
    }
    void SetAllGroundTexture(W2WorldState&, const KUID& texture) override
    {
        calls.push_back("ground " + Text(texture));
    }
    void SuspendGroundBuilding(W2WorldState&, bool suspend) override
    {
        calls.push_back(suspend ? "suspend ground" : "build ground");
    }
    void ResetEnvironment(W2WorldState&) override { calls.push_back("environment"); }

    std::map<KUID, Kind> kinds{{kConsist, Kind::Consist},      {kVehicle, Kind::Vehicle}, {kTrackside, Kind::Trackside},
                               {kScenery, Kind::MapObject},    {kBridge, Kind::Spline},   {kPlainTrack, Kind::Spline},
                               {kGround, Kind::GroundTexture}, {kMesh, Kind::Mesh}};
    std::map<KUID, bool> splines{{W2WorldStateLoadSave::kPreviewTrack, true}};
    bool sceneryPlaces = true;
    std::vector<std::string> calls;
};

class PreviewStageTest : public worldtest::WorldFilesTest
{
protected:
    void SetUp() override
    {
        worldtest::WorldFilesTest::SetUp();
        // The services are installed by address. The recorder is a member of the fixture, so it is
        // still alive when TearDown uninstalls it.
        W2PreviewServices::Install(&preview);
        // kUnknown is not in this list, so no folder is registered for it.
        for (const KUID& kuid : {kConsist, kVehicle, kTrackside, kScenery, kBridge, kPlainTrack, kGround, kMesh,
                                 W2WorldStateLoadSave::kPreviewTrack, W2WorldStateLoadSave::kAlternativePreviewTrack})
            parts.assets.SetFolder<MapSpec>(kuid, Folder(Text(kuid).c_str()));
    }
    void TearDown() override
    {
        // Clearing calls the services to delete what the test left placed, so it has to run before
        // they are uninstalled.
        Run([&] { LoadSave().ClearPreview(); });
        W2PreviewServices::Install(nullptr);
        worldtest::WorldFilesTest::TearDown();
    }
    // The calls one preview makes, the previous preview's clearing included.
    std::vector<std::string> Show(const KUID& kuid)
    {
        // Emptying the list first limits the result to this load. The caller gets a copy, which a
        // later Show does not change.
        preview.calls.clear();
        LoadSave().LoadObjectPreview(kuid);
        return preview.calls;
    }
    RecordingPreview preview;
};

using Calls = std::vector<std::string>;

TEST_F(PreviewStageTest, EachKindIsPlacedOnTrackOfItsLengthAroundThePreviewCentre)
{
    const std::string track = Text(W2WorldStateLoadSave::kPreviewTrack);
    struct Case
    {
        KUID asset;
        Calls placed; // between the layer and the ground
    };
    // The tracks run along y with their middle at (360, 360), the centre of a 720 m cell, and what
    // stands on them is put at half their length. A vehicle gets 460 - 260 = 200 m and stands at
    // 100, a trackside object gets 50 m and stands at 25. The recorder's bridge height of 6.5
    // shows up as z -6.50, while plain track gets 10 m at height 0. A map object and a mesh need
    // no track.
    const Case cases[] = {
        // Four vehicles: 400 m of track, the train 200 m along it.
        {kConsist, {"track " + track + " (360.00 160.00 0.00) (360.00 560.00 0.00)", "train 600:1 on 11 at 200"}},
        {kVehicle, {"track " + track + " (360.00 260.00 0.00) (360.00 460.00 0.00)", "train 600:2 on 11 at 100"}},
        {kTrackside, {"track " + track + " (360.00 335.00 0.00) (360.00 385.00 0.00)", "trackside 600:3 on 11 at 25"}},
        {kScenery, {"object 600:4 (360.00 360.00 0.00)"}},
        // A bridge is 100 m long with its vertices its height below the centre.
        {kBridge, {"track 600:5 (360.00 310.00 -6.50) (360.00 410.00 -6.50)"}},
        {kPlainTrack, {"track 600:6 (360.00 355.00 0.00) (360.00 365.00 0.00)"}},
        {kMesh, {"mesh 600:8 (360.00 360.00 0.00)"}},
    };
    Run([&] {
        for (const Case& c : cases) {
            // Clearing here and not inside Show keeps the deletions of the case before out of the
            // comparison, because Show empties the recorded calls first.
            LoadSave().ClearPreview();
            Calls expected = {"layer"};
            expected.insert(expected.end(), c.placed.begin(), c.placed.end());
            expected.push_back("suspend ground");
            expected.push_back("environment");
            EXPECT_EQ(Show(c.asset), expected) << Text(c.asset);
            // Guards the dereference on the next line. A failed ASSERT leaves just the lambda,
            // which here ends the loop as well.
            ASSERT_NE(LoadSave().GetPreviewState(false), nullptr);
            EXPECT_TRUE(LoadSave().GetPreviewState(false)->previewedSpec);
        }
    });
}

TEST_F(PreviewStageTest, ClearingTakesAwayWhatWasPlacedAndRestoresTheGround)
{
    Run([&] {
        // Leaves train 21 on track 11 for the next Show to take away.
        Show(kConsist);
        // The train goes with its vehicles: its first vehicle is not deleted apart.
        EXPECT_EQ(Show(kGround), (Calls{"layer", "destroy train 21", "delete track 11", "ground 600:7", "build ground",
                                        "environment"}));
        // Clearing a ground preview sets the texture -1:710 before the new track is built. There
        // is no track or object to delete, since the ground preview placed none.
        EXPECT_EQ(Show(kTrackside), (Calls{"layer", "ground -1:710",
                                           "track " + Text(W2WorldStateLoadSave::kPreviewTrack) +
                                               " (360.00 335.00 0.00) (360.00 385.00 0.00)",
                                           "trackside 600:3 on 11 at 25", "suspend ground", "environment"}));
        preview.calls.clear();
        LoadSave().ClearPreview();
        // The object goes before the track that carries it. No ground call follows, because this
        // preview did not change the texture.
        EXPECT_EQ(preview.calls, (Calls{"delete object 31", "delete track 11"}));
        // The preview state itself stays after a clear; its previewed spec is what becomes empty.
        EXPECT_FALSE(LoadSave().GetPreviewState(false)->previewedSpec);
    });
}

TEST_F(PreviewStageTest, VehiclesTakeTheAlternativeTrackOnlyWhenAskedAndItExists)
{
    Run([&] {
        // The flag alone is not enough: GetSplineSpec has no entry for the alternative track yet,
        // so the loader uses the normal one.
        LoadSave().GetPreviewState(true)->alternativeTrack = true;
        // Nothing was placed before, so the track follows directly after "layer", at index 1.
        EXPECT_EQ(Show(kVehicle)[1],
                  "track " + Text(W2WorldStateLoadSave::kPreviewTrack) + " (360.00 260.00 0.00) (360.00 460.00 0.00)")
            << "the alternative track is not installed";
        preview.splines[W2WorldStateLoadSave::kAlternativePreviewTrack] = true;
        // The earlier train and its track are removed after "layer", which moves the new track to
        // index 3.
        EXPECT_EQ(Show(kVehicle)[3], "track " + Text(W2WorldStateLoadSave::kAlternativePreviewTrack) +
                                         " (360.00 260.00 0.00) (360.00 460.00 0.00)");
        // A map object that cannot be placed shows as its mesh.
        preview.sceneryPlaces = false;
        // The map object is tried first and answers -1, then the mesh is created for the same
        // asset at the same place. The flag for the alternative track has no effect on a map
        // object.
        EXPECT_EQ(Show(kScenery),
                  (Calls{"layer", "destroy train 21", "delete track 11", "object 600:4 (360.00 360.00 0.00)",
                         "mesh 600:4 (360.00 360.00 0.00)", "suspend ground", "environment"}));
    });
}

TEST_F(PreviewStageTest, AnUnknownAssetLeavesOnlyTheDefaultLayer)
{
    Run([&] {
        // Kind None places nothing, yet the ground is still suspended and the environment reset.
        EXPECT_EQ(Show(kUnknown), (Calls{"layer", "suspend ground", "environment"}));
        EXPECT_FALSE(LoadSave().GetPreviewState(false)->previewedSpec);
        preview.calls.clear();
        LoadSave().ClearPreview();
        // Nothing was placed, so clearing has nothing to delete and makes no call.
        EXPECT_TRUE(preview.calls.empty());
    });
}

} // namespace previewstagetest
