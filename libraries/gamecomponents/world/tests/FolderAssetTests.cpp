/*
 * Checks that routes and sessions survive a round trip through plain folders. The first test fills
 * the fake world parts, saves a route and then a session, empties the parts, loads both back
 * through specs made from the folders and saves them into second folders, whose files must match
 * the first. The order matters: the session is saved while its route is current, and the route is
 * loaded before the session. The second test covers folders and ids that give no spec or no valid
 * asset.
 */
#include "persistence/W2FolderAsset.h"
#include "persistence/W2WorldStateLoadSave.h"

#include "WorldFilesTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace folderassettest {

using worldtest::FileText;
using worldtest::TestItem;

// The two ids differ, so a check for the route's id cannot pass with the session's.
const KUID kRoute{600, 10, 0};
const KUID kSession{600, 11, 0};

class FolderAssetTest : public worldtest::WorldFilesTest
{
protected:
    // Gives the same directory as Folder, so a file written through an asset can be read back
    // below with FileText.
    CXString Path(const char* name) { return CXString(Folder(name).c_str()); }
};

// A tool saves a route into a folder of its own, a world loads it from there,
// and saving it again gives the same bytes; the session on top goes the same way.
TEST_F(FolderAssetTest, ARouteAndSessionSavedIntoAFolderLoadBackAndResaveTheSameBytes)
{
    Run([&] {
        // Each part gets bytes of its own, and the track differs between keys 8 and 16, so parts
        // mixed up on loading would show in the second save.
        parts.ground.bytes = {'g', 'n', 'd', 2};
        parts.track.track[8] = {'t', 'r', 'k', 8};
        parts.track.track[16] = {'t', 'r', 'k', 16};
        parts.track.layers[1] = {'l', 'y', 'r'};
        parts.rulers.rulers[8] = {'r', 'l', 'r'};
        auto* named = new TestItem();
        named->name = "Low Siding";
        named->flags = W2ObjectFiles::kFlagNamed;
        parts.objects.list.Add(named, 0);
        LoadSave().GetRouteInfo(true)->name = CXString("Folder Line");

        W2FolderAsset route(kRoute, Path("route"));
        ASSERT_TRUE(route.IsValid());
        ASSERT_TRUE(LoadSave().SaveRoute(route, false));
        // The route now current is the folder's, read back from its files.
        ASSERT_TRUE(LoadSave().GetRouteSpec());
        EXPECT_EQ(LoadSave().GetRouteKUID(), kRoute);
        EXPECT_TRUE(LoadSave().GetRouteSpec().As<MapSpec>());
        EXPECT_STREQ(LoadSave().GetRouteInfo(false)->name.Text(), "Folder Line");

        parts.session.rules = {'r', 'u', 'l', 'e'};
        SessionData& data = *LoadSave().GetSessionData(true);
        data.name = CXString("Morning Run");
        data.description = CXString("about it");
        LoadSave().SetSessionChanged(true);
        W2FolderAsset session(kSession, Path("session"));
        // Starts as null, so the check after the save proves that SaveSession filled in the id of
        // the route the session belongs to.
        KUID map = KUID::Null();
        ASSERT_TRUE(LoadSave().SaveSession(session, false, map));
        EXPECT_EQ(map, kRoute);
        ASSERT_TRUE(LoadSave().GetSessionSpec().As<ProfileSpec>());

        // A fresh start from the folders alone.
        parts.EmptyLists();
        // What the fakes hold after this point can only come from the loads, not from the values
        // set above.
        parts.ground.bytes.clear();
        parts.track.track.clear();
        parts.rulers.rulers.clear();
        parts.session.rules.clear();
        LoadSave().ClearRoute(true);
        const SpecReference routeSpec = W2FolderAsset::MakeSpec(kRoute, Path("route"), &SpecTypeTestFor<MapSpec>);
        ASSERT_TRUE(routeSpec);
        ASSERT_TRUE(LoadSave().LoadRoute(routeSpec));
        // One object was saved and the list was emptied since, so this one was read from the
        // folder.
        EXPECT_EQ(parts.objects.list.CountItems(), 1u);
        const SpecReference sessionSpec =
            W2FolderAsset::MakeSpec(kSession, Path("session"), &SpecTypeTestFor<ProfileSpec>);
        ASSERT_TRUE(sessionSpec);
        // The fake database tells nothing of the name; the folder's configuration does.
        parts.assets.names.erase(kSession);
        ASSERT_TRUE(LoadSave().LoadSession(sessionSpec));
        EXPECT_EQ(parts.session.rules, (std::vector<uint8_t>{'r', 'u', 'l', 'e'}));
        EXPECT_STREQ(LoadSave().GetSessionData(false)->name.Text(), "Morning Run");

        // The same id goes into a different folder: config.txt is compared too, and the first
        // files must stay as they were for the comparison.
        W2FolderAsset routeAgain(kRoute, Path("route2"));
        ASSERT_TRUE(LoadSave().SaveRoute(routeAgain, false));
        LoadSave().SetSessionChanged(true);
        W2FolderAsset sessionAgain(kSession, Path("session2"));
        map = KUID::Null();
        ASSERT_TRUE(LoadSave().SaveSession(sessionAgain, false, map));
    });
    // A failed ASSERT above leaves only the lambda, not the test. The check for empty text is
    // needed because two empty texts would compare equal.
    for (const char* name :
         {"mapfile.gnd", "mapfile.lyr", "mapfile.obs", "mapfile.rlr", "mapfile.trk", "mapfile.trc", "config.txt"}) {
        const std::string a = FileText(Folder("route") + "/" + name);
        EXPECT_FALSE(a.empty()) << name;
        EXPECT_EQ(a, FileText(Folder("route2") + "/" + name)) << name;
    }
    for (const char* name : {"profile.dat", "profile.lyr", "profile.obs", "profile.rlr", "profile.trk", "config.txt"})
        EXPECT_EQ(FileText(Folder("session") + "/" + name), FileText(Folder("session2") + "/" + name)) << name;
    // The object named "Low Siding" is listed in the route's configuration in lower case, with an
    // underscore for the space.
    EXPECT_NE(FileText(Folder("route") + "/config.txt").find("low_siding"), std::string::npos);
}

TEST_F(FolderAssetTest, AFolderWithoutItsConfigurationOrOfAnotherKindGivesNoSpec)
{
    // No test step writes this folder, so there is no config.txt to read.
    EXPECT_FALSE(W2FolderAsset::MakeSpec(kRoute, Path("nothing")));
    worldtest::WriteFileText(Folder("other") + "/config.txt", "kind \"profile\"\n");
    EXPECT_FALSE(W2FolderAsset::MakeSpec(kRoute, Path("other"), &SpecTypeTestFor<MapSpec>));
    // The same folder passes with the matching type test, so the refusal above comes from the kind
    // and not from an unreadable file.
    EXPECT_TRUE(W2FolderAsset::MakeSpec(kRoute, Path("other"), &SpecTypeTestFor<ProfileSpec>));
    // A relative folder or a null KUID is no asset to save into.
    EXPECT_FALSE(W2FolderAsset(kRoute, CXString("relative/folder")).IsValid());
    // This folder gave a spec above, which leaves the null id as the reason for the refusal.
    EXPECT_FALSE(W2FolderAsset(KUID::Null(), Path("other")).IsValid());
}

} // namespace folderassettest
