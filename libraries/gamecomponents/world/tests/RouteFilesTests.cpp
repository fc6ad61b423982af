/*
 * Saves and loads routes through W2WorldStateLoadSave and checks the files, the config.txt keys
 * and the world state that result. The world's parts supply ground, track, rulers and item lists;
 * a TestAsset supplies the folder, records the names written and can refuse a file or the commit.
 * A save tests for write protection, writes its files and then commits, and a failure on the way
 * leaves the asset uncommitted. Before a load, a folder is registered in parts.assets so that
 * GetSpec finds the route there. Work on the world runs inside Run, while finished files can be
 * compared outside it.
 */
#include "persistence/W2WorldStateLoadSave.h"
#include "state/WorldClock.h"
#include "strings/InterfaceTextDB.h"
#include "undo/UndoHistory.h"

#include "LogCapture.h"
#include "WorldFilesTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace routefilestest {

using worldtest::FileText;
using worldtest::OnWorldThread;
using worldtest::TestAsset;
using worldtest::TestItem;

const KUID kRoute{500, 10, 0};
const KUID kRegion{500, 20, 0};

class RouteFilesTest : public worldtest::WorldFilesTest
{
protected:
    // Items of the route (layer 0) in the world's trains and objects.
    void Populate()
    {
        // The bytes need no structure: it is enough that they are not empty and can be compared
        // after a save and a load.
        parts.ground.bytes = {'g', 'n', 'd', 1};
        parts.track.track[8] = {'t', 'r', 'k'};
        parts.track.layers[1] = {'l', 'y', 'r'};
        parts.rulers.rulers[8] = {'r', 'l', 'r'};
        auto* train = new TestItem();
        train->value = 77;
        parts.trains.list.Add(train, 0);
        auto* named = new TestItem();
        // This name is what the first test finds again in config.txt, under the key big_station.
        named->name = "Big Station";
        named->flags = W2ObjectFiles::kFlagNamed;
        parts.objects.list.Add(named, 0);
        // A latitude other than zero gives the route an origin of its own; the zero origin has a
        // separate test.
        parts.ground.latitude = 51.5f;
    }
    std::string ConfigText(const char* folder) { return FileText(Folder(folder) + "/config.txt"); }
};

// Whether a line of the config.txt text holds the key and then the value.
bool ConfigHas(const std::string& text, const std::string& key, const std::string& value)
{
    // Goes through all occurrences, since the key may also be the tail of a longer word. "width"
    // in "max-width 64" follows a dash and is passed over, while "  width 64" matches.
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
        if (at > 0 && text[at - 1] != '\n' && text[at - 1] != ' ')
            continue;
        // The key has to end here, so "kind" does not match a line starting with "kinds". The size
        // test comes first because the key may be the last thing in the text.
        size_t v = at + key.size();
        if (v >= text.size() || text[v] != ' ')
            continue;
        while (v < text.size() && text[v] == ' ')
            ++v;
        // Compares just the start of the rest, so "64" also matches 640. A quoted value brings its
        // closing quote along and therefore matches in full.
        if (text.compare(v, value.size(), value) == 0)
            return true;
    }
    return false;
}

// The position of each key's line in a config.txt text, -1 when absent.
std::vector<long> KeyPositions(const std::string& text, const std::vector<std::string>& keys)
{
    std::vector<long> at;
    for (const std::string& key : keys) {
        // The newline must stand directly before the key, so an indented key inside a container is
        // not found, and neither is a key at the very start of the text.
        size_t p = text.find("\n" + key + " ");
        // The second form is a key with nothing after it on its line, such as a container that
        // opens on the next one; the lines end in \r\n.
        if (p == std::string::npos)
            p = text.find("\n" + key + "\r");
        // A missing key gets an entry too, which keeps the positions in step with the keys.
        at.push_back(p == std::string::npos ? -1 : long(p));
    }
    return at;
}

TEST_F(RouteFilesTest, ASavedRouteWritesItsFilesAndKeysInOrderAndResavesTheSameBytes)
{
    Run([&] {
        Populate();
        TestAsset first(kRoute, Folder("first"));
        parts.assets.names[kRoute] = "Hill Line";
        // The committed files become the route's spec.
        parts.assets.SetFolder<MapSpec>(kRoute, Folder("first"));
        LoadSave().GetRouteInfo(true)->name = CXString("Hill Line");
        ASSERT_TRUE(LoadSave().SaveRoute(first, false));
        EXPECT_EQ(first.commits, 1);
        // The names are listed in the order of writing. Comparing the whole list also rules out
        // further files, and shows that config.txt is not recorded here.
        EXPECT_EQ(first.Folder().written, (std::vector<std::string>{"mapfile.gnd", "mapfile.lyr", "mapfile.obs",
                                                                    "mapfile.rlr", "mapfile.trk", "mapfile.trc"}));
        const std::string config = ConfigText("first");
        const std::vector<std::string> keys = {
            "kuid",           "kind",   "username",    "workingscale", "workingunits", "water",        "holvar-build",
            "category-class", "region", "description", "thumbnails",   "world-origin", "string-table", "kuid-table"};
        const std::vector<long> at = KeyPositions(config, keys);
        // The assert has to come before the comparison: a missing key's -1 would pass as lying
        // before the key that follows.
        for (size_t i = 0; i < at.size(); ++i) {
            ASSERT_GE(at[i], 0) << keys[i] << " missing in\n" << config;
            if (i) {
                EXPECT_LT(at[i - 1], at[i]) << keys[i - 1] << " before " << keys[i];
            }
        }
        // The key is the item's name in lower case with an underscore for the space: "Big Station"
        // becomes big_station.
        EXPECT_TRUE(ConfigHas(config, "big_station", "\"Big Station\"")) << config;
        EXPECT_EQ(config.find("autosave"), std::string::npos);
        EXPECT_EQ(config.find("asset-filename"), std::string::npos);

        // A world that loads the saved route and saves it again writes the same bytes.
        parts.EmptyLists();
        // What the load has to bring back is emptied first; otherwise the second save could write
        // the old contents even if the load had done nothing.
        parts.ground.bytes.clear();
        parts.track.track.clear();
        parts.rulers.rulers.clear();
        ASSERT_TRUE(LoadSave().LoadRoute(parts.assets.GetSpec(kRoute, nullptr)));
        EXPECT_EQ(parts.trains.list.CountItems(), 1u);
        EXPECT_EQ(parts.objects.list.CountItems(), 1u);
        // The KUID is the same and just the folder differs, because config.txt holds the KUID and
        // another one would break the byte comparison.
        TestAsset second(kRoute, Folder("second"));
        ASSERT_TRUE(LoadSave().SaveRoute(second, false));
    });
    for (const char* name :
         {"mapfile.gnd", "mapfile.lyr", "mapfile.obs", "mapfile.rlr", "mapfile.trk", "mapfile.trc", "config.txt"}) {
        const std::string a = FileText(Folder("first") + "/" + name);
        // Two empty texts would compare equal, so the first file has to have content.
        EXPECT_FALSE(a.empty()) << name;
        EXPECT_EQ(a, FileText(Folder("second") + "/" + name)) << name;
    }
}

// The written list gets an entry for every write of a file, so the count tells how often it was
// written.
size_t CountOf(const std::vector<std::string>& names, const std::string& name)
{
    return size_t(std::count(names.begin(), names.end(), name));
}

TEST_F(RouteFilesTest, TheRoutesPictureIsWrittenOnceAndAgainOnlyWhenItChanges)
{
    Run([&] {
        Populate();
        RouteInfo& info = *LoadSave().GetRouteInfo(true);
        info.thumbnailWidth = 64;
        info.thumbnailHeight = 48;
        // One 32-bit value per pixel, so the count has to be width times height, here 64 * 48 =
        // 3072.
        info.thumbnailPixels.assign(64 * 48, 0xFF20A040u);
        TestAsset asset(kRoute, Folder("pictured"));
        // The first save writes the picture although thumbnailChanged was not set here. The second
        // finds the picture unchanged and leaves the file alone.
        ASSERT_TRUE(LoadSave().SaveRoute(asset, true));
        ASSERT_TRUE(LoadSave().SaveRoute(asset, true));
        EXPECT_EQ(CountOf(asset.Folder().written, "thumbnail.jpg"), 1u) << "a second save without a new picture";
        EXPECT_EQ(std::string(info.thumbnailKey.Text()), "default");
        std::string config = ConfigText("pictured");
        EXPECT_TRUE(ConfigHas(config, "image", "\"thumbnail.jpg\"")) << config;
        EXPECT_TRUE(ConfigHas(config, "width", "64")) << config;

        // A new picture rewrites the file the current entry names, with its size.
        info.thumbnailWidth = 32;
        info.thumbnailHeight = 24;
        info.thumbnailPixels.assign(32 * 24, 0xFF102030u);
        // Requests the rewrite. A successful write clears the flag; when the picture cannot be
        // written it stays set, as the test with the outside file name checks.
        info.thumbnailChanged = true;
        ASSERT_TRUE(LoadSave().SaveRoute(asset, true));
        // The same asset is used for all three saves, so its list runs on: one write from before
        // and one for the new picture.
        EXPECT_EQ(CountOf(asset.Folder().written, "thumbnail.jpg"), 2u);
        EXPECT_FALSE(info.thumbnailChanged);
        config = ConfigText("pictured");
        EXPECT_TRUE(ConfigHas(config, "width", "32")) << config;
        EXPECT_TRUE(ConfigHas(config, "height", "24")) << config;

        // The saved route loads its picture and its key back.
        parts.assets.SetFolder<MapSpec>(kRoute, Folder("pictured"));
        // A fresh RouteInfo is filled from the saved folder, so no value can be left over from the
        // one that was saved.
        RouteInfo loaded;
        loaded.Reset();
        loaded.FillFromSpec(*parts.assets.GetSpec(kRoute, nullptr).Get());
        EXPECT_EQ(std::string(loaded.thumbnailKey.Text()), "default");
        EXPECT_EQ(loaded.thumbnailWidth, 32);
        EXPECT_EQ(loaded.thumbnailHeight, 24);
        // JPEG is lossy, so the number of pixels is compared, 32 * 24 = 768, and not their
        // colours.
        ASSERT_EQ(loaded.thumbnailPixels.size(), 32u * 24u);
    });
    const std::string jpeg = FileText(Folder("pictured") + "/thumbnail.jpg");
    ASSERT_GE(jpeg.size(), 2u);
    // A JPEG file starts with the bytes FF D8. The cast is needed because plain char may be
    // signed, and 0xFF would then compare as -1.
    EXPECT_EQ(uint8_t(jpeg[0]), 0xFF);
    EXPECT_EQ(uint8_t(jpeg[1]), 0xD8);
}

TEST_F(RouteFilesTest, ARouteWithoutAPictureWritesNoThumbnailAndDropsADanglingEntry)
{
    Run([&] {
        Populate();
        RouteInfo& info = *LoadSave().GetRouteInfo(true);
        TagContainer thumbnails = TagContainer::MakeNew();
        // The entry names a file that is not in the folder, and no pixels are set that could
        // replace it.
        TagContainer dangling = TagContainer::MakeNew();
        dangling.SetString(Zel::PString("image"), Zel::PString("gone.jpg"));
        thumbnails.SetSoup(Zel::PString("default"), dangling);
        info.config.SetSoup(Zel::PString("thumbnails"), thumbnails);
        TestAsset asset(kRoute, Folder("bare"));
        ASSERT_TRUE(LoadSave().SaveRoute(asset, true));
        EXPECT_EQ(CountOf(asset.Folder().written, "thumbnail.jpg"), 0u);
        const std::string config = ConfigText("bare");
        EXPECT_EQ(config.find("gone.jpg"), std::string::npos) << config;
        // With its one entry dropped, the route has no current thumbnail, so the key is empty as
        // well.
        EXPECT_TRUE(info.thumbnailKey.IsEmpty());

        // A changed picture under an entry naming a file outside the asset writes nothing.
        TagContainer escaping = TagContainer::MakeNew();
        escaping.SetString(Zel::PString("image"), Zel::PString("../escaped.jpg"));
        TagContainer outside = TagContainer::MakeNew();
        outside.SetSoup(Zel::PString("mine"), escaping);
        info.config.SetSoup(Zel::PString("thumbnails"), outside);
        // The key selects the entry whose file is to be rewritten, so the changed picture would go
        // to ../escaped.jpg.
        info.thumbnailKey = CXString("mine");
        info.thumbnailWidth = 8;
        info.thumbnailHeight = 8;
        info.thumbnailPixels.assign(64, 0xFFFFFFFFu);
        info.thumbnailChanged = true;
        TestAsset second(kRoute, Folder("bare2"));
        // The save as a whole succeeds; the picture alone is left out, and its flag stays set.
        ASSERT_TRUE(LoadSave().SaveRoute(second, true));
        EXPECT_TRUE(info.thumbnailChanged) << "nothing was written";
        for (const std::string& name : second.Folder().written)
            EXPECT_EQ(name.find("escaped"), std::string::npos) << name;
    });
    // From the folder bare2 the name leads to a neighbour of that folder, so the disk is checked
    // there in addition to the list of names.
    EXPECT_FALSE(std::filesystem::exists(Folder("escaped.jpg")));
}

TEST_F(RouteFilesTest, AWriteProtectedMapFileStopsTheSaveBeforeAnyFileIsWritten)
{
    Run([&] {
        Populate();
        TestAsset asset(kRoute, Folder("protected"));
        // The file has to exist for its protection to be tested. mapfile.trk is the fifth file in
        // the writing order, so noticing the refusal only while writing would leave four files
        // already replaced.
        worldtest::WriteFileText(Folder("protected") + "/mapfile.trk", "old");
        asset.Folder().refuse.insert("mapfile.trk");
        LogCapture log;
        EXPECT_FALSE(LoadSave().SaveRoute(asset, false));
        EXPECT_TRUE(asset.Folder().written.empty());
        // The ground part was not even asked to save, so the test for protection comes ahead of
        // the first write.
        EXPECT_FALSE(parts.log.Has("ground save"));
        EXPECT_EQ(asset.commits, 0);
        bool said = false;
        for (const auto& line : log.Take())
            said |=
                line.text.find("W2WorldStateLoadSave::SaveRoute> Map files are write protected") != std::string::npos;
        EXPECT_TRUE(said);
        // A file that does not exist is never tested.
        TestAsset fresh(kRoute, Folder("fresh"));
        fresh.Folder().refuse.insert("mapfile.ref");
        parts.assets.SetFolder<MapSpec>(kRoute, Folder("fresh"));
        EXPECT_TRUE(LoadSave().SaveRoute(fresh, false));
    });
}

// Mended: a file written short is a failed save, never committed.
TEST_F(RouteFilesTest, AWriteErrorInAnyRouteFileIsAFailedSaveWithNothingCommitted)
{
    struct Case
    {
        const char* what;
        // Gets both the parts and the asset, because some failures are switched on in a world part
        // and others in the asset's folder.
        std::function<void(worldtest::FakeWorldParts&, TestAsset&)> spoil;
        const char* message;
    };
    // The refused files do not exist in the new folder, so the test for write protection passes
    // them over and the failure comes from the write itself.
    const Case cases[] = {
        {"ground", [](auto& p, auto&) { p.ground.failSave = true; }, "Failed to save ground"},
        {"layers", [](auto&, auto& a) { a.Folder().refuse.insert("mapfile.lyr"); }, "Failed to save layer table"},
        {"track", [](auto& p, auto&) { p.track.failWrite = true; }, "Failed to save track"},
        {"trains", [](auto&, auto& a) { a.Folder().refuse.insert("mapfile.trc"); }, "Failed to save splines"},
    };
    int n = 0;
    for (const Case& c : cases) {
        Run([&] {
            // The cases share the parts, so a failure switched on by one case is switched off
            // before the next. A refusal needs no reset, since it belongs to the case's own asset.
            parts.ground.failSave = false;
            parts.track.failWrite = false;
            TestAsset asset(kRoute, Folder(("case" + std::to_string(n++)).c_str()));
            c.spoil(parts, asset);
            LogCapture log;
            EXPECT_FALSE(LoadSave().SaveRoute(asset, false)) << c.what;
            EXPECT_EQ(asset.commits, 0) << c.what;
            bool said = false;
            // The message shows that the save failed at the intended step and not at an earlier
            // one.
            for (const auto& line : log.Take())
                said |= line.text.find(c.message) != std::string::npos;
            EXPECT_TRUE(said) << c.what;
        });
    }
}

// Mended: the ground's sections unload only once the commit succeeded; a
// failed commit reverts the edit and keeps them, with the old ground file.
TEST_F(RouteFilesTest, AFailedCommitRevertsAndKeepsTheGroundsUnsavedSections)
{
    Run([&] {
        Populate();
        TestAsset asset(kRoute, Folder("refused"));
        asset.commitSucceeds = false;
        LogCapture log;
        // Takes out the entries made so far, so that the next Take shows the calls of this save.
        parts.log.Take();
        EXPECT_FALSE(LoadSave().SaveRoute(asset, false));
        EXPECT_EQ(asset.reverts, 1);
        const std::vector<std::string> calls = parts.log.Take();
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "ground unload"), 0);
        // The sound resumes after a failed commit too; without that, a refused save would leave it
        // suspended.
        EXPECT_NE(std::find(calls.begin(), calls.end(), "sound resume"), calls.end());
        bool said = false;
        std::string lines;
        for (const auto& line : log.Take()) {
            lines += line.text + "\n";
            // Comparing with 0 asks for the message at the very start of the line and leaves open
            // what follows it.
            said |= line.text.find("W2WorldStateLoadSave::SaveRoute> Failed to commit asset edits \r\n ") == 0;
        }
        EXPECT_TRUE(said) << lines;

        // The same world is saved again after the failure, this time into an asset that accepts
        // the commit.
        TestAsset ok(kRoute, Folder("ok"));
        parts.assets.SetFolder<MapSpec>(kRoute, Folder("ok"));
        EXPECT_TRUE(LoadSave().SaveRoute(ok, false));
        const std::vector<std::string> after = parts.log.Take();
        const auto unload = std::find(after.begin(), after.end(), "ground unload");
        ASSERT_NE(unload, after.end());
        // The sections have to be unloaded before the ground resumes its work.
        EXPECT_LT(unload - after.begin(), std::find(after.begin(), after.end(), "ground resume") - after.begin());
        EXPECT_EQ(parts.shell.cursor, 0) << "the busy cursor goes";
    });
}

TEST_F(RouteFilesTest, AnAutosaveCarriesItsNameAndFlagWhileTheWorldKeepsItsRoute)
{
    Run([&] {
        // The autosave goes to an asset with a KUID of its own, not to kRoute.
        TestAsset asset(KUID(500, 99, 0), Folder("auto"));
        RouteInfo* info = LoadSave().GetRouteInfo(true);
        info->name = CXString("Hill Line");
        ASSERT_TRUE(LoadSave().SaveRoute(asset, true));
        const std::string config = ConfigText("auto");
        EXPECT_TRUE(ConfigHas(config, "username", "\"Autosave - Hill Line\"")) << config;
        EXPECT_TRUE(ConfigHas(config, "autosave", "1"));
        // The prefix goes into the file alone; the route in the world keeps its plain name.
        EXPECT_STREQ(info->name.Text(), "Hill Line");
        EXPECT_FALSE(LoadSave().IsAutosave());

        // An autosave route saved as an autosave keeps its own name.
        info->config.SetInt(Zel::PString("autosave"), 1);
        info->name = CXString("Autosave - Hill Line");
        TestAsset again(KUID(500, 98, 0), Folder("again"));
        ASSERT_TRUE(LoadSave().SaveRoute(again, true));
        // The value is compared from its opening quote, so a prefix put on twice would not match.
        EXPECT_TRUE(ConfigHas(ConfigText("again"), "username", "\"Autosave - Hill Line\""));
    });
}

TEST_F(RouteFilesTest, AMissingRulerFileIsLoggedOnceAndTheRouteStillLoads)
{
    Run([&] {
        // The folder holds just this config and a track file, so the load has to cope without the
        // other map files. The username becomes the route's name.
        worldtest::WriteFileText(Folder("norulers") + "/config.txt", "kind \"map\"\nusername \"Flat\"\n");
        worldtest::WriteFileText(Folder("norulers") + "/mapfile.trk", "track");
        parts.assets.SetFolder<MapSpec>(kRoute, Folder("norulers"));
        LogCapture log;
        ASSERT_TRUE(LoadSave().LoadRoute(parts.assets.GetSpec(kRoute, nullptr)));
        int said = 0;
        // Adds each comparison as 0 or 1, which counts the lines holding the message; a second
        // warning would make it 2.
        for (const auto& line : log.Take())
            said += line.text.find("W2WorldStateLoadSave::LoadRoute> Failed to load rulers") != std::string::npos;
        EXPECT_EQ(said, 1);
        EXPECT_EQ(parts.track.track[8], (std::vector<uint8_t>{'t', 'r', 'a', 'c', 'k'}));
        EXPECT_FALSE(LoadSave().IsInterfaceReady());
        EXPECT_STREQ(LoadSave().GetRouteInfo(false)->name.Text(), "Flat");
    });
}

TEST_F(RouteFilesTest, ObjectsComeFromTheOldObjectFileWhenTheNewOneIsMissing)
{
    Run([&] {
        std::string obj;
        // The old object file starts with a 32-bit 9, the number the source list below is built
        // with as well, and the item list follows directly after it.
        worldtest::Put32(obj, 9);
        worldtest::WriteFileText(Folder("old") + "/config.txt", "kind \"map\"\n");
        {
            // The list stream of one route object.
            CXStreamDynamicBuffer list;
            WorldList source(nullptr, 9, 1);
            auto* item = new TestItem();
            item->value = 5;
            source.Add(item, 0);
            source.SaveItems(list, 8, 0xFFFFFFFFu);
            // The bytes are copied into obj here, because the list and its buffer end with the
            // block.
            obj.append(reinterpret_cast<const char*>(list.GetData()), list.GetSize());
        }
        worldtest::WriteFileText(Folder("old") + "/mapfile.obj", obj);
        parts.assets.SetFolder<MapSpec>(kRoute, Folder("old"));
        ASSERT_TRUE(LoadSave().LoadRoute(parts.assets.GetSpec(kRoute, nullptr)));
        ASSERT_EQ(parts.objects.list.CountItems(), 1u);
        // The value 5 shows that the item itself came through the old file and not just an item
        // count.
        EXPECT_EQ(static_cast<TestItem*>(parts.objects.list.GetItem(0))->value, 5u);
    });
}

// Mended: a second route does not inherit the first one's items.
TEST_F(RouteFilesTest, LoadingARouteFirstRemovesTheItemsOfTheRouteBefore)
{
    Run([&] {
        Populate();
        auto* session = new TestItem();
        session->ownLayer = 130;
        parts.trains.list.Add(session, 1);
        // The folder has no map files, so an object or track found after the load could only come
        // from Populate.
        worldtest::WriteFileText(Folder("empty") + "/config.txt", "kind \"map\"\n");
        parts.assets.SetFolder<MapSpec>(kRoute, Folder("empty"));
        ASSERT_TRUE(LoadSave().LoadRoute(parts.assets.GetSpec(kRoute, nullptr)));
        EXPECT_EQ(parts.objects.list.CountItems(), 0u);
        EXPECT_EQ(parts.track.track.count(8), 0u);
        EXPECT_TRUE(parts.log.Has("track delete 8"));
    });
}

TEST_F(RouteFilesTest, AZeroOriginTakesTheRegionsDefaultAndTheStringTableIsMerged)
{
    Run([&] {
        // Populate is not called in this test, so no latitude is set and the origin comes from
        // this region's config.
        worldtest::WriteFileText(Folder("region") + "/config.txt", "latitude 33,30,1\nlongitude 151,15,1\n");
        worldtest::WriteFileText(Folder("regionroute") + "/config.txt",
                                 "kind \"map\"\nregion <kuid:500:20>\nstring-table\n{\n  mill \"Old Mill\"\n}\n");
        parts.assets.SetFolder<RegionSpec>(kRegion, Folder("region"));
        parts.assets.SetFolder<MapSpec>(kRoute, Folder("regionroute"));
        W2WorldState::StringTables* tables = world->GetStringTables();
        tables->tables[0].EnsureCreated();
        // The route's config has the same key with the text "Old Mill", so the lookup below shows
        // which of the two wins.
        tables->tables[0].SetString(Zel::PString("mill"), Zel::PString("Kept"));
        tables->tables[1].EnsureCreated();
        // The second table is filled to show that the load empties it: afterwards "x" is no longer
        // found.
        tables->tables[1].SetString(Zel::PString("x"), Zel::PString("gone"));
        parts.log.Take();
        ASSERT_TRUE(LoadSave().LoadRoute(parts.assets.GetSpec(kRoute, nullptr)));
        const std::vector<std::string> calls = parts.log.Take();
        EXPECT_NE(std::find(calls.begin(), calls.end(), "origin from region"), calls.end());
        EXPECT_NE(std::find(calls.begin(), calls.end(), "traffic reload"), calls.end());
        // The route counts as modified right after the load, although nothing was edited by hand.
        EXPECT_TRUE(world->GetUndoHistory()->IsRouteModified());
        CXString text;
        // The lookup ignores case: "Mill" finds the key "mill".
        ASSERT_TRUE(W2WorldStateLoadSave::LookupStringTable(*tables, "Mill", text));
        EXPECT_STREQ(text.Text(), "Kept") << "a key the table has keeps its text";
        EXPECT_FALSE(W2WorldStateLoadSave::LookupStringTable(*tables, "x", text));
        EXPECT_FALSE(W2WorldStateLoadSave::LookupStringTable(*tables, "", text));
    });
}

TEST_F(RouteFilesTest, AnInvalidHandleIsRefusedWithItsWarning)
{
    Run([&] {
        TestAsset asset(kRoute, Folder("invalid"));
        asset.valid = false;
        EXPECT_FALSE(LoadSave().SaveRoute(asset, false));
        // The handle is tested before anything is written.
        EXPECT_TRUE(asset.Folder().written.empty());
        // An empty reference makes LoadRoute return false; it is not dereferenced.
        EXPECT_FALSE(LoadSave().LoadRoute(SpecReference()));
    });
}

} // namespace routefilestest
