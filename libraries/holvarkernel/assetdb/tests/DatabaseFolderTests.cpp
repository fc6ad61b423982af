/*
 * Checks how the database's folders are made, named and told apart from what lies outside them.
 * The tests work below the roots that DatabaseRoots hands out through User(), Resources() and
 * Outside(); those that need the fixed folders on disk call KOBSetupDatabaseFolders themselves,
 * because the fixture here adds no set-up of its own. Containment is tested in several forms: on
 * the path text, against the database's own folders, and against a given folder with links
 * followed. The last tests take an absolute path apart into a location root and a rest, and put it
 * together again.
 */
#include "folders/KOBDatabaseFolders.h"

#include "files/TagFolderAccessor.h"
#include "kuid/KUID.h"
#include "memory/CXAutoReference.h"

#include "AssetDBTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using assetdbtest::DatabaseRoots;
using assetdbtest::WriteFile;
namespace fs = std::filesystem;

// Copies the text into a std::string, so that it compares by value with the paths the tests build
// by concatenation.
std::string S(const CXString& s)
{
    return std::string(s.View());
}

// Goes through c_str(), so the text ends at the first null character; the paths used here hold
// none.
CXString C(const std::string& s)
{
    return CXString(s.c_str());
}

class DatabaseFolders : public DatabaseRoots
{};

TEST_F(DatabaseFolders, StartUpMakesTheFixedFoldersAndTurnsAnOldTrashIntoBackups)
{
    // The item inside is the witness: finding it under backups proves that the old folder was
    // moved, not that an empty one was made beside it.
    fs::create_directories(User() + "/trash/old-item");
    KOBSetupDatabaseFolders();
    EXPECT_TRUE(fs::is_directory(User() + "/backups/old-item"));
    EXPECT_FALSE(fs::exists(User() + "/trash"));
    for (const char* folder : {"cache", "cache/bookmarks", "cache/sessions", "cache/water", "local", "packages",
                               "original", "editing", "libraries"})
        EXPECT_TRUE(fs::is_directory(User() + "/" + folder)) << folder;

    // With both present, both stay.
    fs::create_directories(User() + "/trash/again");
    // backups exists by now, so the new trash can't take its name. The call also shows that set-up
    // can be repeated over folders that are already there.
    KOBSetupDatabaseFolders();
    EXPECT_TRUE(fs::is_directory(User() + "/trash/again"));
    EXPECT_TRUE(fs::is_directory(User() + "/backups/old-item"));
}

TEST_F(DatabaseFolders, GettersAndLocationTags)
{
    KOBSetupDatabaseFolders();
    // The strings are compared exactly, trailing slash included: scripts and the user libraries
    // end in one and the other folders don't. Code that joins names to these folders depends on
    // that difference.
    EXPECT_EQ(S(KOBGetResourcesFolder()), Resources());
    EXPECT_EQ(S(KOBGetBuiltinFolder()), Resources() + "/builtin");
    EXPECT_EQ(S(KOBGetPrebuiltFolder()), Resources() + "/prebuilt");
    EXPECT_EQ(S(KOBGetScriptsFolder()), Resources() + "/scripts/");
    EXPECT_EQ(S(KOBGetInstallationFolder()), Resources() + "/..");
    EXPECT_EQ(S(KOBGetCacheFolder()), User() + "/cache");
    EXPECT_EQ(S(KOBGetUserLibrariesFolder()), User() + "/libraries/");
    EXPECT_EQ(S(KOBGetLibraryCacheFolder()), User() + "/cache/libraries");
    // The path is asked for first and the folder looked for afterwards, so a getter that makes its
    // folder on demand passes too.
    EXPECT_EQ(S(KOBGetThumbnailsFolder()), User() + "/cache/thumbnails");
    EXPECT_TRUE(fs::is_directory(User() + "/cache/thumbnails"));
    EXPECT_EQ(S(KOBGetTempFolder()), User() + "/cache/temp");
    EXPECT_TRUE(fs::is_directory(User() + "/cache/temp"));
    EXPECT_EQ(S(KOBGetScreenshotsFolder()), User() + "/screenshots");
    EXPECT_TRUE(fs::is_directory(User() + "/screenshots"));
    // The version chooses the form of the name: version 0 gives "kuid 12 34", while version 5
    // gives "kuid2 12 34 5" with the version at the end.
    EXPECT_EQ(S(KOBGetAssetLibraryCacheFolder(KUID(12, 34, 0), true)), User() + "/cache/libraries/kuid 12 34");
    EXPECT_EQ(S(KOBGetAssetLibraryCacheFolder(KUID(12, 34, 5), false)), User() + "/cache/libraries/kuid2 12 34 5");
    // Asking for the name must not make the folder, not even in the call that passed true.
    EXPECT_FALSE(fs::exists(User() + "/cache/libraries/kuid 12 34"));

    struct Case
    {
        const char* tag;
        std::string folder;
    };
    // A tag has to give the same text as the matching getter, so libraries and scripts keep their
    // trailing slash here as well.
    const Case cases[] = {
        {"cache", User() + "/cache"},          {"local", User() + "/local"},
        {"settings", User() + "/settings"},    {"editing", User() + "/editing"},
        {"libraries", User() + "/libraries/"}, {"scripts", Resources() + "/scripts/"},
        {"builtin", Resources() + "/builtin"}, {"base", Resources() + "/base"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(S(KOBGetLocationFolder(c.tag)), c.folder) << c.tag;
}

// A shared beginning is not enough: "/DataX" starts with "/Data", but its next character is no
// separator. The folder counts as inside itself, and an empty folder or path is never a match.
TEST_F(DatabaseFolders, PathInsideComparesExactlyAndNeedsAWholeComponent)
{
    struct Case
    {
        const char* folder;
        const char* path;
        bool inside;
    };
    // Dots are worked out before the comparison. "/Data/a/../../etc" climbs from a to /Data, then
    // to the root, and ends as /etc, so it is outside; "/Data/./a" is just "/Data/a".
    const Case cases[] = {
        // Another spelling is another folder on this file system.
        {"/Data", "/data/local", false},
        {"/data", "/DATA", false},
        {"/Data", "/Data/local", true},
        {"/Data", "/Data", true},
        {"/Data", "/DataX", false},
        {"", "/Data", false},
        {"/Data", "", false},
        {"/Data/", "/Data/x", true},
        {"/Data", "/Data/a/../../etc", false},
        {"/Data", "/Data/./a", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KOBIsPathInside(CXString(c.folder), CXString(c.path)), c.inside) << c.folder << " " << c.path;
}

TEST_F(DatabaseFolders, HostilePathsAreNotInsideTheDatabaseFolders)
{
    KOBSetupDatabaseFolders();
    fs::create_directories(Outside());
    // A link below local that leads out of the database's folders, so a path can look right as
    // text and still end elsewhere.
    fs::create_symlink(Outside(), User() + "/local/escape");
    struct Case
    {
        std::string path;
        bool inside;
    };
    // The first two paths were never made on disk, so a path needn't exist to count as inside. In
    // the fourth, the two ".." climb from local past the user folder before going down again.
    const Case cases[] = {
        {User() + "/local/kuid 1 2", true},
        {User() + "/cache/libraries/x", true},
        {User() + "/../outside", false},
        {User() + "/local/../../outside/x", false},
        {User() + "/local/escape/x", false},
        // The link itself lies inside: removing it removes only the link.
        {User() + "/local/escape", true},
        {Outside(), false},
        {"/", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KOBIsPathInDatabaseFolders(C(c.path)), c.inside) << c.path;
}

// Plain names below the folder are settled by looking at each name; a link on
// the way is followed the whole way, so either answer is the one both paths
// give fully resolved.
TEST_F(DatabaseFolders, ResolvesInsideFollowsEveryLinkOnThePath)
{
    // The links cover the ways a path can turn: again and config-link.txt stay within the asset,
    // linked and leak.txt lead out to a folder and a file, dangling.txt points out at a file that
    // doesn't exist, and asset-link is a second name for the asset itself.
    const std::string asset = User() + "/local/asset";
    fs::create_directories(asset + "/Art/deep");
    fs::create_directories(Outside() + "/private");
    WriteFile(asset + "/config.txt", "x");
    WriteFile(asset + "/Art/deep/body.im", "m");
    WriteFile(Outside() + "/secret.txt", "s");
    fs::create_directory_symlink(asset + "/Art", asset + "/again");
    fs::create_directory_symlink(Outside() + "/private", asset + "/linked");
    fs::create_symlink(Outside() + "/secret.txt", asset + "/leak.txt");
    fs::create_symlink(Outside() + "/none.txt", asset + "/dangling.txt");
    fs::create_symlink(asset + "/config.txt", asset + "/Art/config-link.txt");
    fs::create_directory_symlink(asset, User() + "/local/asset-link");
    struct Case
    {
        std::string folder;
        std::string path;
        bool inside;
    };
    // Names match here whatever their letter case, and a backslash separates like a slash. That
    // matters for links: if "/LINKED/file.txt" were not matched to the link linked, it would pass
    // as a missing plain name, and missing names count as inside.
    const Case cases[] = {
        {asset, asset + "/config.txt", true},
        {asset, asset + "/art/DEEP/Body.im", true},
        {asset, asset + "/missing.txt", true},
        {asset, asset + "/missing/deeper/file.txt", true},
        {asset, asset + "/config.txt/below", true},
        {asset, asset + "/again/deep/body.im", true},
        {asset, asset + "/Art/config-link.txt", true},
        {asset, asset + "/again/new.txt", true},
        {asset, asset + "/linked", false},
        {asset, asset + "/linked/file.txt", false},
        {asset, asset + "/linked/new/deeper.txt", false},
        {asset, asset + "/LINKED/file.txt", false},
        {asset, asset + "/Leak.TXT", false},
        {User() + "/local/ASSET", User() + "/local/ASSET/Linked/file.txt", false},
        {User() + "/local/ASSET", User() + "/local/ASSET/config.txt", true},
        {asset, asset + "\\art\\deep\\body.im", true},
        {asset, asset + "\\linked\\file.txt", false},
        {asset, asset + "/leak.txt", false},
        {asset, asset + "/dangling.txt", false},
        {asset, asset + "/Art/../../outside", false},
        {asset, asset + "/Art/../config.txt", true},
        {asset, asset + "/./config.txt", true},
        {asset, asset + "//config.txt", true},
        {asset, Outside() + "/secret.txt", false},
        {asset + "/", asset + "/config.txt", true},
        {User() + "/local/asset-link", User() + "/local/asset-link/config.txt", true},
        {User() + "/local/asset-link", User() + "/local/asset-link/linked/file.txt", false},
        {asset, User() + "/local/asset-link/config.txt", true},
        {User() + "/local/missing", User() + "/local/missing/x", true},
        {"", asset + "/config.txt", false},
        {asset, "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KOBResolvesInside(C(c.folder), C(c.path)), c.inside) << c.folder << " " << c.path;
}

TEST_F(DatabaseFolders, RelativePathUnderKeepsLetterCase)
{
    // The same variable is used throughout, so that what a failing call leaves in it can be seen
    // as well.
    CXString rest;
    EXPECT_TRUE(KOBRelativePathUnder(CXString("/Data"), CXString("/Data"), rest));
    EXPECT_TRUE(rest.IsEmpty());
    // The folder itself gives true with an empty rest, but the same folder with a slash and
    // nothing after it gives false.
    EXPECT_FALSE(KOBRelativePathUnder(CXString("/Data"), CXString("/Data/"), rest));
    EXPECT_TRUE(KOBRelativePathUnder(CXString("/Data"), CXString("/Data/a/b"), rest));
    EXPECT_EQ(S(rest), "a/b");
    EXPECT_FALSE(KOBRelativePathUnder(CXString("/Data"), CXString("/data/a"), rest));
    EXPECT_FALSE(KOBRelativePathUnder(CXString("/Data"), CXString("/DataX/a"), rest));
    // The rest held "a/b" after the last success, so its being empty shows that a failed call
    // clears it.
    EXPECT_TRUE(rest.IsEmpty());
}

TEST_F(DatabaseFolders, SplitLocationRoot)
{
    // The path goes in absolute and comes back relative to the root. "Local" is matched despite
    // its capital, and the root comes back as the tag "local", the spelling KOBGetLocationFolder
    // is given.
    CXString root;
    CXString path = C(User() + "/Local/x");
    EXPECT_TRUE(KOBSplitLocationRoot(root, path));
    EXPECT_EQ(S(root), "local");
    EXPECT_EQ(S(path), "x");

    // The root has to be emptied before each split, because one that is already filled in is kept,
    // as the "kept" case below shows.
    root.Clear();
    path = C(Resources() + "/builtin/y/z");
    EXPECT_TRUE(KOBSplitLocationRoot(root, path));
    EXPECT_EQ(S(root), "builtin");
    EXPECT_EQ(S(path), "y/z");

    root.Clear();
    // On failure the path is emptied too, so a caller who still needs the absolute path must keep
    // a copy.
    path = C(Outside() + "/w");
    EXPECT_FALSE(KOBSplitLocationRoot(root, path));
    EXPECT_TRUE(root.IsEmpty());
    EXPECT_TRUE(path.IsEmpty());

    // A folder of the user's that is no root of the database's stays absolute.
    root.Clear();
    path = C(User() + "/incoming/shed");
    EXPECT_FALSE(KOBSplitLocationRoot(root, path));
    EXPECT_TRUE(root.IsEmpty());

    // With a root given, the answer is true even for a path outside the database's folders, and
    // the root stays as it was.
    root = CXString("kept");
    path = C(Outside());
    EXPECT_TRUE(KOBSplitLocationRoot(root, path));
    EXPECT_EQ(S(root), "kept");

    // The folder comes back from its root and path.
    root.Clear();
    path = C(User() + "/local/kuid 1 2");
    ASSERT_TRUE(KOBSplitLocationRoot(root, path));
    CXString again = KOBGetLocationFolder(root.Text());
    again.AppendPathComponent(path.Text());
    EXPECT_EQ(S(again), User() + "/local/kuid 1 2");
}

TEST_F(DatabaseFolders, AssetsStoredLocally)
{
    // Adopt takes over the reference that new created. The temporary lives to the end of the full
    // expression, so the raw pointer from Get() stays valid during the call it is passed to.
    auto folder = [](const std::string& path) {
        return CXAutoReference<HolvarAssetAccessor>::Adopt(new TagFolderAccessor(C(path), CXString()));
    };
    // No asset folder is made here, so the answers rest on the path. Assets built into the
    // resources count as local, just like the user's own.
    EXPECT_TRUE(KOBIsAssetStoredLocally(folder(User() + "/local/kuid 1 2").Get()));
    EXPECT_TRUE(KOBIsAssetStoredLocally(folder(Resources() + "/builtin/kuid 3 4").Get()));
    EXPECT_FALSE(KOBIsAssetStoredLocally(folder(Outside() + "/kuid 5 6").Get()));
    EXPECT_FALSE(KOBIsAssetStoredLocally(nullptr));
}

} // namespace
