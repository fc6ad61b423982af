/*
 * Checks how a session is kept in files, first at the level of the block container and then
 * through a whole save and load. The SessionData tests build byte streams by hand and read them
 * back, so the layout is fixed independently of the writer. The fixture tests fill the fake world
 * held in parts, call SaveSession on a TestAsset backed by a folder, and then inspect the files
 * written or load them again. Work on the world goes through Run, and a test that loads what it
 * saved must first register the folder with parts.assets, because GetSpec finds it there.
 */
#include "persistence/SessionData.h"
#include "persistence/W2WorldStateLoadSave.h"
#include "strings/InterfaceTextDB.h"

#include "LogCapture.h"
#include "WorldFilesTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sessionfilestest {

using worldtest::FileText;
using worldtest::OnWorldThread;
using worldtest::Put32;
using worldtest::TestAsset;
using worldtest::TestItem;

// Keys under which the folders are registered and looked up. They differ so that a route and its
// session resolve to separate folders.
const KUID kRoute{500, 10, 0};
const KUID kSession{500, 30, 0};

// A 32-bit length comes first, then the bytes with no terminator: "b0" becomes the count 2
// followed by two characters.
std::string Block(const std::string& bytes)
{
    std::string out;
    Put32(out, uint32_t(bytes.size()));
    return out + bytes;
}

// Copies by GetSize rather than up to a zero byte, so an empty block gives an empty string and
// embedded zeros would survive.
std::string BlockText(SessionData& data, int i)
{
    CXStreamDynamicBuffer& b = data.BlockAt(i);
    return std::string(reinterpret_cast<const char*>(b.GetData()), b.GetSize());
}

// A block's place in the file is not its index. In version 1 the second block stored is block 2,
// because block 1 first appears in version 2, so the reader needs the list for each version. Every
// block's text carries its own index, which makes a misplaced block show up.
TEST(SessionData, EachVersionHoldsTheBlocksItListsInOrder)
{
    struct Case
    {
        uint32_t version;
        std::vector<int> blocks;
    };
    const Case cases[] = {
        {0, {0, 2, 3}}, {1, {0, 2, 3, 4}}, {2, {0, 1, 2, 3, 4}}, {3, {0, 1, 2, 3, 4, 5}}, {4, {0, 1, 2, 3, 4, 5, 6}},
    };
    for (const Case& c : cases) {
        std::string file;
        Put32(file, c.version);
        for (int b : c.blocks)
            file += Block("b" + std::to_string(b));
        // Read has to succeed with bytes left over after the last listed block, so it cannot
        // insist on reaching the end of the stream.
        file += "environment copy that nobody reads";
        CXStreamDynamicBuffer stream;
        stream.Write(file.data(), file.size());
        // The same stream is written and then read, so its position must go back to the start
        // before Read.
        stream.Seek(0, 0);
        SessionData data;
        ASSERT_TRUE(data.Read(stream)) << c.version;
        for (int i = 0; i < SessionData::kBlockCount; ++i) {
            // Blocks the version does not list must come out empty: for version 1, block 1 is
            // expected as "" and block 4 as "b4".
            const bool present = std::find(c.blocks.begin(), c.blocks.end(), i) != c.blocks.end();
            EXPECT_EQ(BlockText(data, i), present ? "b" + std::to_string(i) : "")
                << "version " << c.version << " block " << i;
        }
    }
}

// Refused whole means three things here: Read returns false, no block keeps data, and something is
// logged.
TEST(SessionData, ALaterVersionOrABlockLongerThanTheFileIsRefusedWhole)
{
    struct Case
    {
        const char* what;
        std::string file;
    };
    std::string v5, longBlock, shortFile;
    Put32(v5, 5);
    v5 += Block("x");
    Put32(longBlock, 4);
    // The first block is sound, so it can be read before the bad one is met. HasData must still be
    // false afterwards, which means a late failure also discards what came before it.
    longBlock += Block("rules");
    // The length claims 0x7FFFFFFF bytes while four follow, so it has to be checked against what
    // the stream still holds.
    Put32(longBlock, 0x7FFFFFFF);
    longBlock += "tiny";
    const Case cases[] = {{"version 5", v5}, {"a block past the end", longBlock}};
    for (const Case& c : cases) {
        CXStreamDynamicBuffer stream;
        stream.Write(c.file.data(), c.file.size());
        stream.Seek(0, 0);
        SessionData data;
        LogCapture log;
        EXPECT_FALSE(data.Read(stream)) << c.what;
        EXPECT_FALSE(data.HasData()) << c.what;
        EXPECT_FALSE(log.Take().empty()) << c.what;
    }
}

// Each block gets its own letter and length, so swapped or shortened blocks would break the
// comparison.
TEST(SessionData, WrittenAndReadBackTheBlocksAreTheSame)
{
    SessionData data;
    for (int i = 0; i < SessionData::kBlockCount; ++i) {
        // Lengths run 0, 3, 6 and so on: block 0 is empty and block 2 is "cccccc". The empty one
        // shows that a zero length also survives the trip.
        const std::string text(size_t(i) * 3, char('a' + i));
        data.BlockAt(i).Write(text.data(), text.size());
    }
    CXStreamDynamicBuffer file;
    data.Write(file);
    file.Seek(0, 0);
    SessionData back;
    ASSERT_TRUE(back.Read(file));
    EXPECT_TRUE(back.Equals(data));
    // Clearing must leave nothing that Equals can tell apart from a newly built SessionData.
    back.ClearBlocks();
    EXPECT_FALSE(back.Equals(data));
    EXPECT_TRUE(back.Equals(SessionData()));
}

// Adds a route with known categories and a quick way to place objects to the shared world fixture.
class SessionFilesTest : public worldtest::WorldFilesTest
{
protected:
    void LoadARoute()
    {
        // The region and era written here are what a session saved on this route is later expected
        // to carry in its own config.
        worldtest::WriteFileText(Folder("route") + "/config.txt",
                                 "kind \"map\"\ncategory-region \"AU\"\ncategory-era \"1950s\"\n");
        parts.assets.SetFolder<MapSpec>(kRoute, Folder("route"));
        ASSERT_TRUE(LoadSave().LoadRoute(parts.assets.GetSpec(kRoute, nullptr)));
    }
    // ownLayer and layer are set separately because the bindings change layer, while ownLayer
    // stays as given. The item goes into list 0, and a pointer returned here is not used again
    // once that list has been emptied.
    TestItem* AddObject(uint32_t value, uint8_t ownLayer, uint8_t layer)
    {
        auto* item = new TestItem();
        item->value = value;
        item->ownLayer = ownLayer;
        item->layer = layer;
        parts.objects.list.Add(item, 0);
        return item;
    }
};

TEST_F(SessionFilesTest, LayerBindingsOfAnotherFormatAreRefusedAndShortOnesAreWhole)
{
    Run([&] {
        TestItem* a = AddObject(1, 0, 0);
        TestItem* b = AddObject(2, 0, 0);
        // Stretch 4 exists with layer 0; stretch 77, named further down, is never set up.
        parts.track.stretches[4] = 0;
        // Builds the binding bytes: format, object count, then a 32-bit id and a one-byte layer
        // for each object. The stretch part repeats that shape and can be left out altogether,
        // which is different from a stretch count of zero.
        auto bindings = [](uint32_t format, std::vector<std::pair<uint32_t, uint8_t>> objects,
                           std::vector<std::pair<uint32_t, uint8_t>> stretches, bool withStretches) {
            std::string s;
            Put32(s, format);
            Put32(s, uint32_t(objects.size()));
            for (auto [id, layer] : objects) {
                Put32(s, id);
                s += char(layer);
            }
            if (withStretches) {
                Put32(s, uint32_t(stretches.size()));
                for (auto [id, layer] : stretches) {
                    Put32(s, id);
                    s += char(layer);
                }
            }
            return s;
        };
        auto apply = [&](const std::string& bytes) {
            CXStreamDynamicBuffer stream;
            stream.Write(bytes.data(), bytes.size());
            stream.Seek(0, 0);
            LoadSave().LoadLayerBindings(stream);
        };
        LogCapture log;
        // The entry itself would be valid under format 1, so the unchanged layer shows that the
        // format is checked before anything is applied.
        apply(bindings(2, {{a->GetId(), 130}}, {}, false));
        EXPECT_EQ(a->layer, 0);
        const std::vector<LogCapture::Line> lines = log.Take();
        ASSERT_FALSE(lines.empty());
        EXPECT_NE(lines.back().text.find(
                      "W2WorldStateLoadSave::LoadLayerBindings> ERROR: Unsupported layer bindings file format 2"),
                  std::string::npos);

        apply(bindings(1, {{a->GetId(), 130}, {999, 131}}, {}, false));
        EXPECT_EQ(a->layer, 130) << "the object part alone is whole; a missing object is skipped";
        // Layer 200 is refused for the object, yet stretch 4 still gets 129. A refused entry must
        // therefore be consumed like any other, or the stretch part would be read from the wrong
        // place.
        apply(bindings(1, {{b->GetId(), 200}}, {{4, 129}, {77, 3}}, true));
        EXPECT_EQ(b->layer, 0) << "neither a route nor a session layer";
        EXPECT_EQ(parts.track.stretches[4], 129);

        // A count far beyond the bytes reads what is there and stops.
        std::string huge;
        Put32(huge, 1);
        Put32(huge, 0xFFFFFFF0u);
        // One complete five-byte entry follows the huge count. It is applied, and the loop must
        // end when the bytes run out rather than when the count does.
        Put32(huge, b->GetId());
        huge += char(140);
        apply(huge);
        EXPECT_EQ(b->layer, 140);
    });
}

// Makes the full trip: fill the world, save, wipe what was saved, load, compare.
TEST_F(SessionFilesTest, ASavedSessionLoadsBackItsBlocksAndRulesAfterEverything)
{
    Run([&] {
        LoadARoute();
        TestItem* object = AddObject(3, 0, 129);
        object->profile = 0xBEEF;
        parts.session.rules = {'r', 'u', 'l', 'e'};
        parts.environment.state = 0xE11;
        parts.session.ruleData.SetInt(W2WorldStateLoadSave::kRestrictionRule.ToString(), 1);
        auto* consist = new TestItem();
        consist->ownLayer = 130;
        parts.trains.list.Add(consist, 1);
        // A successful save that is not an autosave clears this flag again, as checked below.
        LoadSave().SetSessionChanged(true);
        TestAsset asset(kSession, Folder("session"));
        // Starts as null so that kRoute afterwards can only have come from SaveSession, which
        // reports the loaded route through this argument.
        KUID route = KUID::Null();
        ASSERT_TRUE(LoadSave().SaveSession(asset, false, route));
        EXPECT_EQ(route, kRoute);
        EXPECT_FALSE(LoadSave().IsSessionChanged());
        const std::string config = FileText(Folder("session") + "/config.txt");
        // Nothing in this test sets a region or era on the session, so both values come from the
        // route's config.
        EXPECT_NE(config.find("\"AU\""), std::string::npos) << config;
        EXPECT_NE(config.find("\"1950s\""), std::string::npos);
        EXPECT_NE(config.find("\"YP\""), std::string::npos);
        const std::string dat = FileText(Folder("session") + "/profile.dat");
        ASSERT_GE(dat.size(), 4u);
        // The file begins with its version. Version 4 is the one that lists blocks 0 to 6 in the
        // table of the first test.
        EXPECT_EQ(dat[0], 4);

        // Into a fresh session part of the world.
        parts.assets.SetFolder<ProfileSpec>(kSession, Folder("session"));
        // Everything the load should bring back is reset first; otherwise the checks below would
        // pass on leftovers. The new object has the same value, 3, but layer 0, so 129 and 0xBEEF
        // have to come from the files.
        parts.objects.list.RemoveAll();
        object = AddObject(3, 0, 0);
        parts.trains.list.RemoveAll();
        parts.session.rules.clear();
        parts.environment.state = 0;
        // Drops the calls recorded so far, leaving only those of the load to be examined.
        parts.log.Take();
        ASSERT_TRUE(LoadSave().LoadSession(parts.assets.GetSpec(kSession, nullptr)));
        EXPECT_EQ(object->layer, 129);
        EXPECT_EQ(object->profile, 0xBEEFu);
        EXPECT_EQ(parts.session.rules, (std::vector<uint8_t>{'r', 'u', 'l', 'e'}));
        EXPECT_EQ(parts.environment.state, 0xE11u);
        EXPECT_EQ(parts.trains.list.CountItems(), 1u);
        const std::vector<std::string> calls = parts.log.Take();
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.back(), "restrict") << "asset restriction begins after every other step";
        EXPECT_FALSE(LoadSave().GetSessionData(false)->HasData()) << "the blocks are cleared";
    });
}

TEST_F(SessionFilesTest, AnAutosaveIsPrefixedOnceAndANewSessionGetsTheDefaultCategories)
{
    Run([&] {
        LoadSave().SetSessionChanged(true);
        parts.session.rules = {1};
        // Passing true makes the session data exist if it does not yet; with false the call may
        // return null.
        LoadSave().GetSessionData(true)->name = CXString("Morning");
        TestAsset asset(kSession, Folder("auto"));
        KUID route = kRoute;
        // The second argument asks for an autosave, which adds the prefix to the name and keeps
        // the changed flag set.
        ASSERT_TRUE(LoadSave().SaveSession(asset, true, route));
        const std::string first = FileText(Folder("auto") + "/config.txt");
        EXPECT_NE(first.find("\"Autosave - Morning\""), std::string::npos) << first;
        // No route is loaded in this test, so there are no categories to take over and the
        // defaults are written.
        EXPECT_NE(first.find("\"00\""), std::string::npos);
        EXPECT_NE(first.find("\"2010s\""), std::string::npos);
        EXPECT_TRUE(LoadSave().IsSessionChanged()) << "an autosave leaves the session changed";

        // The asset already says it is an autosave: no second prefix.
        parts.assets.configs[kSession].LoadFromFile(asset.GetAccessor().Get(), CXString("config.txt"), "txt");
        LoadSave().GetSessionData(true)->name = CXString("Autosave - Morning");
        ASSERT_TRUE(LoadSave().SaveSession(asset, true, route));
        // The opening quote is part of the search text, so a doubled prefix, "Autosave - Autosave
        // - Morning", would not match.
        EXPECT_NE(FileText(Folder("auto") + "/config.txt").find("\"Autosave - Morning\""), std::string::npos);
        // Whatever the two saves did to the cursor must be undone by the time they return.
        EXPECT_EQ(parts.shell.cursor, 0);
    });
}

// Mended: a session whose files were not written whole is not committed, and
// the failed save leaves no edit open.
TEST_F(SessionFilesTest, AFileNotWrittenWholeFailsTheSaveAndRevertsTheEdit)
{
    // Each file is refused in turn, in a folder of its own, so a failure is caught whichever file
    // it strikes and one round's files cannot help the next.
    for (const char* refused : {"profile.dat", "profile.lyr", "profile.obs", "profile.rlr", "profile.trk"}) {
        Run([&] {
            LoadSave().SetSessionChanged(true);
            parts.session.rules = {1};
            TestAsset asset(kSession, Folder(refused));
            asset.Folder().refuse.insert(refused);
            KUID route = kRoute;
            EXPECT_FALSE(LoadSave().SaveSession(asset, false, route)) << refused;
            EXPECT_EQ(asset.commits, 0) << refused;
            // Exactly one revert and no commit: the edit opened for the save is closed once, on
            // the failing path.
            EXPECT_EQ(asset.reverts, 1) << refused;
        });
    }
}

TEST_F(SessionFilesTest, NothingToSaveWritesNothing)
{
    Run([&] {
        // The premise of the test: with false, GetSessionData creates nothing, so there is no
        // session to save.
        ASSERT_EQ(LoadSave().GetSessionData(false), nullptr);
        TestAsset asset(kSession, Folder("nothing"));
        KUID route = kRoute;
        EXPECT_FALSE(LoadSave().SaveSession(asset, false, route));
        EXPECT_TRUE(asset.Folder().written.empty());
        EXPECT_EQ(asset.commits, 0);
        // With the changed flag now set, an asset that is not valid must still make the save fail.
        asset.valid = false;
        LoadSave().SetSessionChanged(true);
        EXPECT_FALSE(LoadSave().SaveSession(asset, false, route));
    });
}

TEST_F(SessionFilesTest, ASetPictureIsWrittenAsTheDefaultThumbnail)
{
    Run([&] {
        LoadSave().SetSessionChanged(true);
        parts.session.rules = {1};
        // A 300 x 200 picture; its top-left 240 x 180 becomes the thumbnail.
        std::vector<uint32_t> pixels(300 * 200, 0xFF336699u);
        // The picture only points at the pixels, so the vector stays in scope until the save is
        // done.
        const W2WorldStateLoadSave::Picture picture{300, 200, pixels.data()};
        LoadSave().SetThumbnailImage(picture, 240.0f, 180.0f);
        EXPECT_TRUE(LoadSave().IsThumbnailSet());
        TestAsset asset(kSession, Folder("pictured"));
        KUID route = kRoute;
        ASSERT_TRUE(LoadSave().SaveSession(asset, false, route));
        const std::string jpeg = FileText(Folder("pictured") + "/thumbnail.jpg");
        ASSERT_GT(jpeg.size(), 4u);
        // The cast matters where char is signed: 0xFF would otherwise compare as -1.
        EXPECT_EQ(uint8_t(jpeg[0]), 0xFF);
        EXPECT_EQ(uint8_t(jpeg[1]), 0xD8) << "a JPEG file";
        const std::string config = FileText(Folder("pictured") + "/config.txt");
        EXPECT_NE(config.find("default"), std::string::npos) << config;
        EXPECT_NE(config.find("thumbnail.jpg"), std::string::npos);
        EXPECT_NE(config.find("240"), std::string::npos);
    });
}

TEST_F(SessionFilesTest, ASessionWithoutAPictureTakesItsRoutesPicture)
{
    Run([&] {
        LoadSave().SetSessionChanged(true);
        parts.session.rules = {1};
        RouteInfo& info = *LoadSave().GetRouteInfo(true);
        // The pixel vector holds width times height entries, here 16 * 12 = 192, so the three
        // fields must be changed together.
        info.thumbnailWidth = 16;
        info.thumbnailHeight = 12;
        info.thumbnailPixels.assign(16 * 12, 0xFF808080u);
        TestAsset asset(kSession, Folder("routes"));
        KUID route = kRoute;
        ASSERT_TRUE(LoadSave().SaveSession(asset, false, route));
        const std::string jpeg = FileText(Folder("routes") + "/thumbnail.jpg");
        ASSERT_GT(jpeg.size(), 4u);
        EXPECT_EQ(uint8_t(jpeg[1]), 0xD8);
        EXPECT_NE(FileText(Folder("routes") + "/config.txt").find("thumbnail.jpg"), std::string::npos);

        // Neither picture: no file and no entry naming one.
        info.thumbnailPixels.clear();
        TestAsset bare(kSession, Folder("bare"));
        ASSERT_TRUE(LoadSave().SaveSession(bare, false, route));
        // FileText yields an empty string for a file that is not there, which the check relies on.
        EXPECT_TRUE(FileText(Folder("bare") + "/thumbnail.jpg").empty());
        EXPECT_EQ(FileText(Folder("bare") + "/config.txt").find("thumbnail.jpg"), std::string::npos);
    });
}

} // namespace sessionfilestest

namespace sessionclearstest {

using worldtest::TestItem;

// Adds nothing to the shared fixture; it gives this test a suite name of its own.
class SessionLoadTest : public worldtest::WorldFilesTest
{};

// A second session must not inherit the first one's items; the route keeps its own.
TEST_F(SessionLoadTest, LoadingASessionFirstRemovesTheItemsOfTheSessionBefore)
{
    Run([&] {
        const KUID route{500, 70, 0}, session{500, 71, 0};
        worldtest::WriteFileText(Folder("route") + "/config.txt", "kind \"map\"\n");
        parts.assets.SetFolder<MapSpec>(route, Folder("route"));
        ASSERT_TRUE(LoadSave().LoadRoute(parts.assets.GetSpec(route, nullptr)));
        // The two items differ in list and layer: this one sits in list 0 as the route's, the next
        // in list 1 with ownLayer 130 as the session's. Loading must remove the second and leave
        // the first.
        auto* routeItem = new TestItem();
        routeItem->value = 1;
        parts.objects.list.Add(routeItem, 0);
        auto* sessionItem = new TestItem();
        sessionItem->value = 2;
        sessionItem->ownLayer = 130;
        parts.objects.list.Add(sessionItem, 1);
        parts.track.track[16] = {'o', 'l', 'd'};
        // The folder holds a config and no data files, and loading it must still succeed.
        worldtest::WriteFileText(Folder("session") + "/config.txt", "kind \"profile\"\nusername \"Second\"\n");
        parts.assets.SetFolder<ProfileSpec>(session, Folder("session"));
        ASSERT_TRUE(LoadSave().LoadSession(parts.assets.GetSpec(session, nullptr)));
        EXPECT_EQ(parts.objects.list.CountItems(), 1u);
        // No item has the value 0, so a list that was emptied completely would fail the check
        // below.
        uint32_t left = 0;
        parts.objects.list.ForEach([&](WorldListItem* item) { left = static_cast<TestItem*>(item)->value; });
        EXPECT_EQ(left, 1u) << "the route's item stays";
        EXPECT_EQ(parts.track.track.count(16), 0u) << "the session's track went";
        EXPECT_STREQ(LoadSave().GetSessionData(false)->name.Text(), "Second") << "named by its configuration";
    });
}

} // namespace sessionclearstest
