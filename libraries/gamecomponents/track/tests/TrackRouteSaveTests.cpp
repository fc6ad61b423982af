/*
 * Checks that a route with track survives a round trip: saved to a folder, loaded back and saved
 * to a second folder, it must give the same files byte for byte. The fixture installs the track's
 * world members and file handlers before it makes the world, and takes them out only after the
 * world is gone. Work on the world goes through Run, which posts it as a job. The saved files are
 * read from disk afterwards, outside the job.
 */
#include "TrackTestSupport.h"

#include "graph/LayerTable.h"
#include "graph/TrackSpecLookup.h"
#include "graph/TrackWorldFiles.h"
#include "graph/TrackWorldMembers.h"
#include "index/AssetIndex.h"
#include "kinds/SpecKinds.h"
#include "persistence/W2FolderAsset.h"
#include "persistence/W2WorldStateLoadSave.h"
#include "state/W2WorldState.h"

#include "PostedJobSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace trackroutesavetest {

const KUID kRail{88, 1000, 0};
const KUID kRoute{88, 2000, 0};

// Knows a single asset, kRail, which is the one Track lays. For another KUID it returns false and
// leaves marks untouched.
class RailOnly : public TrackSpecLookup
{
public:
    bool FindTrackSpec(const KUID& kuid, TrackSpecMarks& marks) const override
    {
        if (!(kuid == kRail))
            return false;
        // Clears whatever the caller had in marks, so only the two fields set below differ from
        // the defaults.
        marks = TrackSpecMarks();
        marks.isTrack = true;
        marks.build = 4.2f;
        return true;
    }
    bool IsTrackCompatible(const KUID& a, const KUID& b) const override { return a == kRail && b == kRail; }
};

// Binary mode keeps line ends as they are on disk, so the comparison is of bytes. A file that
// cannot be opened reads as an empty string, not as an error.
std::string FileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A world whose track and layers are the track's own, saved as a route into a
// folder through the world's route saver.
class TrackRouteSaveTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AssetIndex::Global().StartEmptySettings();
        // Both services are installed before the world is made, so that they are already there
        // while it is constructed.
        W2WorldMemberServices::Install(&members);
        W2TrackFiles::Install(&files);
        world = std::make_unique<W2WorldState>(nullptr, nullptr, nullptr, CXString("route"));
        Run([&] { Cel().SetTrackSpecLookup(&specs); });
    }
    void TearDown() override
    {
        // The route is cleared in a job while the world and both services still exist; the rest is
        // then undone in the reverse order of SetUp.
        Run([&] { world->GetLoadSave()->ClearRoute(true); });
        world.reset();
        W2TrackFiles::Install(nullptr);
        W2WorldMemberServices::Install(nullptr);
    }
    template <typename F>
    void Run(F&& body)
    {
        ASSERT_TRUE(vosktest::RunPostedJob(*world, body));
    }
    WorldCel& Cel() { return *TrackWorldMembers::GetWorldCel(*world); }
    LayerTable& Layers() { return *TrackWorldMembers::GetLayerTable(*world); }
    W2WorldStateLoadSave& LoadSave() { return *world->GetLoadSave(); }
    void Track(float x0, float y0, float x1, float y1, uint8_t layer)
    {
        // Makes two new vertices on each call, even where an earlier stretch ends at the same
        // point, so n calls give n stretches and 2n vertices.
        const uint32_t a = Cel().NewTrackVertex(At(x0, y0));
        const uint32_t b = Cel().NewTrackVertex(At(x1, y1));
        Cel().GetTrackStretch(Cel().Connect(a, b, layer))->SetTrackAsset(kRail);
    }
    CXString Path(const char* name) { return CXString((temp / name).c_str()); }
    std::string File(const char* folder, const char* name) { return FileText(temp / folder + "/" + name); }

    // Members are destroyed in reverse order, so the folder, services and lookup outlive the world
    // declared last. The cel keeps using specs through the pointer set in SetUp.
    vosktest::TempFolder temp{"vosk-track-route"};
    TrackWorldMembers members{nullptr, nullptr};
    TrackWorldFiles files;
    RailOnly specs;
    std::unique_ptr<W2WorldState> world;
};

TEST_F(TrackRouteSaveTest, ARouteWithTrackSavedLoadedAndSavedAgainHasTheSameFiles)
{
    Run([&] {
        uint8_t main = 0, yard = 0;
        ASSERT_TRUE(Layers().AddLayer("main", 1, main));
        ASSERT_TRUE(Layers().AddLayer("yard", 1, yard));
        Track(0, 0, 200, 0, main);
        Track(200, 0, 400, 30, main);
        Track(0, 40, 150, 40, yard);
        LoadSave().GetRouteInfo(true)->name = CXString("Two Layers");
        // Both saves use the same KUID and differ only in folder, so the route's identity cannot
        // make the files differ.
        W2FolderAsset first(kRoute, Path("first"));
        ASSERT_TRUE(LoadSave().SaveRoute(first, false));
        EXPECT_EQ(LoadSave().GetRouteKUID(), kRoute);

        // The load replaces the track the world had with the route's own.
        Track(500, 500, 600, 500, main);
        const SpecReference spec = W2FolderAsset::MakeSpec(kRoute, Path("first"), &SpecTypeTestFor<MapSpec>);
        ASSERT_TRUE(LoadSave().LoadRoute(spec));
        // The extra stretch at y = 500 is gone. Three Track calls made 3 stretches and 6 vertices,
        // as the two ends at (200, 0) are separate vertices.
        EXPECT_EQ(Cel().CountStretches(), 3u);
        EXPECT_EQ(Cel().CountVertices(), 6u);
        EXPECT_EQ(Layers().CountLayers(1), 2);

        W2FolderAsset second(kRoute, Path("second"));
        ASSERT_TRUE(LoadSave().SaveRoute(second, false));
    });
    // Two missing files would also compare equal as empty strings, so the size shows that track
    // was really written.
    EXPECT_GT(File("first", "mapfile.trk").size(), 100u);
    for (const char* name : {"mapfile.lyr", "mapfile.obs", "mapfile.rlr", "mapfile.trk", "mapfile.trc", "config.txt"})
        EXPECT_EQ(File("first", name), File("second", name)) << name;
    const std::string config = File("first", "config.txt");
    EXPECT_NE(config.find("Two Layers"), std::string::npos);
    // kRail is {88, 1000, 0}, and it reaches the config only through the stretches that use it.
    EXPECT_NE(config.find("<kuid:88:1000>"), std::string::npos) << "the track's asset is a dependency";
}

} // namespace trackroutesavetest
