/*
 * Saves a game through LoadSave() into a test folder, resumes from that folder and checks what the
 * world, the files and the log hold afterwards. The fixture loads a route first, and its parts
 * stand in for the assets, driver, session and log around the world under test. SaveGame writes
 * config.txt and data.save into the asset's folder. That folder is then registered under kSave,
 * and LoadSavedSession reads it back. Other tests feed hand-made data.save files or make a write
 * or commit fail, and one checks the played-time text alone.
 */
#include "persistence/SavegameConfigWriter.h"
#include "persistence/W2WorldStateLoadSave.h"
#include "state/W2WorldSettings.h"
#include "state/WorldClock.h"
#include "strings/InterfaceTextDB.h"

#include "WorldFilesTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace savedgametest {

using worldtest::FileText;
using worldtest::OnWorldThread;
using worldtest::Put32;
using worldtest::TestAsset;
using worldtest::TestItem;

// In text a KUID shows its first two numbers, so kRoute is looked for as <kuid:500:10>. The 500s
// are the route and the save, the 600s what they depend on.
const KUID kRoute{500, 10, 0};
const KUID kSave{500, 40, 0};
const KUID kLocal{600, 1, 0};
const KUID kOnline{600, 2, 0};

// Each test starts with the route already loaded, since a saved game names that route as its
// parent and lists it in its table.
class SavedGameTest : public worldtest::WorldFilesTest
{
protected:
    void SetUp() override
    {
        // The base set-up goes first because the rest uses its folders and parts.
        WorldFilesTest::SetUp();
        Run([&] {
            worldtest::WriteFileText(Folder("route") + "/config.txt", "kind \"map\"\n");
            parts.assets.SetFolder<MapSpec>(kRoute, Folder("route"));
            parts.assets.names[kRoute] = "Hill Line";
            // An ASSERT inside a lambda returns from that lambda only, not from the function
            // around it.
            ASSERT_TRUE(LoadSave().LoadRoute(parts.assets.GetSpec(kRoute, nullptr)));
        });
    }
    // Returns the error lines logged since the previous call. The tests count on Take emptying the
    // log: a save that logs one error is followed by a resume that must show none.
    std::vector<std::string> Errors()
    {
        std::vector<std::string> errors;
        for (const std::string& line : parts.log.Take())
            if (line.rfind("error ", 0) == 0)
                errors.push_back(line);
        return errors;
    }
};

TEST_F(SavedGameTest, AGameSavedAndResumedGetsBackItsStateAndKeepsTheDriversPart)
{
    Run([&] {
        // The route depends on both assets but only kLocal is in the local list, so kOnline must
        // be reported and left out of the table.
        parts.assets.dependencies[kRoute] = {kLocal, kOnline};
        parts.assets.local = {kRoute, kLocal};
        parts.assets.names[kOnline] = "Far Away Coach";
        parts.replication.state = 0x1234;
        parts.session.rules = {'s', 'r'};
        auto* object = new TestItem();
        object->state = 0x5151;
        parts.objects.list.Add(object, 0);
        // These values are all turned round before the resume, so a field that was never restored
        // cannot pass by still holding its old value.
        parts.driver.dcc = true;
        parts.driver.metric = false;
        parts.driver.driverState = "the driver module's own bytes";
        W2WorldSettings& settings = *world->GetWorldSettings();
        settings.SetOnScreenHelp(false);
        settings.SetAutopilot(true);
        settings.SetDerailLevel(2);
        // This is 11045.7 seconds. The expected text is 03:04:05, so the fraction is dropped and
        // not rounded up to 06.
        world->GetWorldClock()->SetGameTime(3 * 3600 + 4 * 60 + 5.7);

        TestAsset asset(kSave, Folder("save"));
        EXPECT_EQ(LoadSave().SaveGame(asset, CXString("Lunch"), nullptr), kSave);
        EXPECT_EQ(asset.commits, 1);
        const std::vector<std::string> errors = Errors();
        // The count is asserted before errors[0] is read, as an empty vector has no first element.
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find("<kuid:600:2>, Far Away Coach"), std::string::npos) << errors[0];
        EXPECT_EQ(errors[0].find("<kuid:600:1>"), std::string::npos);

        const std::string config = FileText(Folder("save") + "/config.txt");
        EXPECT_NE(config.find("03:04:05"), std::string::npos) << config;
        EXPECT_NE(config.find("\"SG\""), std::string::npos);
        EXPECT_NE(config.find("<kuid:500:10>"), std::string::npos) << "the route is the parent";
        EXPECT_NE(config.find("the route Hill Line, saved on 1 May 2024 after 03:04:05"), std::string::npos) << config;
        // The null picture passed to SaveGame means no thumbnail is written.
        EXPECT_FALSE(std::filesystem::exists(Folder("save") + "/thumbnail.jpg"));

        const std::string data = FileText(Folder("save") + "/data.save");
        // The file opens with two 32-bit words, the version and then the number of table entries.
        // Both must be present before they are copied out.
        ASSERT_GE(data.size(), 8u);
        uint32_t version = 0, count = 0;
        std::memcpy(&version, data.data(), 4);
        std::memcpy(&count, data.data() + 4, 4);
        EXPECT_EQ(version, 4u);
        EXPECT_EQ(count, 2u) << "the route and the local asset; the online one is left out";

        // Resumed into a world that lost that state.
        parts.assets.SetFolder<SavegameSpec>(kSave, Folder("save"));
        parts.replication.state = 0;
        parts.session.rules.clear();
        // The same object is saved, cleared and restored, so it has to stay alive in the list
        // throughout.
        object->state = 0;
        parts.driver.dcc = false;
        parts.driver.metric = true;
        settings.SetOnScreenHelp(true);
        settings.SetAutopilot(false);
        settings.SetDerailLevel(0);
        LoadSave().LoadSavedSession(parts.assets.GetSpec(kSave, nullptr));
        EXPECT_TRUE(Errors().empty());
        EXPECT_EQ(parts.replication.state, 0x1234u);
        EXPECT_EQ(parts.session.rules, (std::vector<uint8_t>{'s', 'r'}));
        EXPECT_EQ(object->state, 0x5151u);
        EXPECT_TRUE(parts.driver.dcc);
        EXPECT_FALSE(parts.driver.metric);
        EXPECT_FALSE(settings.GetOnScreenHelp());
        EXPECT_TRUE(settings.GetAutopilot());
        EXPECT_EQ(settings.GetDerailLevel(), 2);
        EXPECT_EQ(LoadSave().GetSavedGameVersion(), 4u);
        EXPECT_TRUE(LoadSave().IsResumedFromSavedGame());
        // The resume reads the world's own part and leaves the stream at the start of the driver's
        // part. What remains must be as long as driverState, 29 bytes here; only the length is
        // compared.
        CXStream* rest = LoadSave().GetSavedGameStream();
        ASSERT_NE(rest, nullptr);
        EXPECT_EQ(worldtest::ReadAll(*rest).size(), parts.driver.driverState.size());
    });
}

// The table's KUIDs, in file order (each entry: content id, packed word, flag, word).
std::vector<KUID> TableKUIDs(const std::string& data)
{
    // Reads the table straight from the bytes, independently of the loader, so a change to the
    // file layout must be made here too.
    std::vector<KUID> kuids;
    uint32_t count = 0;
    if (data.size() < 8)
        return kuids;
    std::memcpy(&count, data.data() + 4, 4);
    // An entry takes 4 + 4 + 1 + 4 = 13 bytes after the 8-byte header, so two entries need 34
    // bytes. A file cut short yields the whole entries it has, and nothing is read past its end.
    for (uint32_t i = 0; i < count && 8 + (i + 1) * 13 <= data.size(); ++i) {
        int32_t content = 0;
        uint32_t packed = 0;
        std::memcpy(&content, data.data() + 8 + i * 13, 4);
        // The packed word follows the content id, hence 12 = 8 + 4. Unpack takes the two in the
        // opposite order.
        std::memcpy(&packed, data.data() + 12 + i * 13, 4);
        kuids.push_back(KUID::Unpack(packed, content));
    }
    return kuids;
}

// A train the driver module made of vehicles the route does not name: they
// and what they depend on are in the table, so a machine without them is
// told what is missing before it loads the game.
TEST_F(SavedGameTest, TheTableListsTheAssetsTheDriversStateNamesWithTheirDependencies)
{
    Run([&] {
        const KUID engine{600, 3, 0}, bogey{600, 4, 0}, wagon{600, 5, 0}, farWagon{600, 6, 0};
        parts.assets.dependencies[kRoute] = {kLocal};
        // The driver names the engine but not the bogey, so the bogey reaches the table only if
        // dependencies of named assets are followed.
        parts.assets.dependencies[engine] = {bogey};
        parts.assets.local = {kRoute, kLocal, engine, bogey, wagon};
        parts.assets.names[farWagon] = "Far Wagon";
        parts.driver.named = {engine, wagon, farWagon};

        TestAsset asset(kSave, Folder("save"));
        ASSERT_EQ(LoadSave().SaveGame(asset, CXString("Named train"), nullptr), kSave);
        const std::vector<KUID> table = TableKUIDs(FileText(Folder("save") + "/data.save"));
        // The set makes the comparison independent of table order. Comparing its size with the
        // table's then catches an asset listed twice, which the set alone would hide.
        std::set<KUID> listed(table.begin(), table.end());
        EXPECT_EQ(listed, (std::set<KUID>{kRoute, kLocal, engine, bogey, wagon}));
        EXPECT_EQ(table.size(), listed.size());
        const std::vector<std::string> errors = Errors();
        ASSERT_EQ(errors.size(), 1u) << "the one not installed here is named to the player";
        EXPECT_NE(errors[0].find("<kuid:600:6>, Far Wagon"), std::string::npos) << errors[0];
    });
}

// Each bad file must give exactly one error, leave the world's state as it was and offer no stream
// to the driver.
TEST_F(SavedGameTest, AVersionItDoesNotReadIsRefusedWithNothingApplied)
{
    Run([&] {
        struct Case
        {
            const char* what;
            std::string file;
            const char* error;
        };
        std::string v5, v0, hugeTable;
        // v5 is a complete header with an empty table, so only its version is at odds. v0 stops
        // after the version word and has no count at all.
        Put32(v5, 5);
        Put32(v5, 0);
        Put32(v0, 0);
        Put32(hugeTable, 4);
        // 0x10000000 entries of 13 bytes would need about 3.5 billion bytes, while the file ends
        // right after this count.
        Put32(hugeTable, 0x10000000);
        const Case cases[] = {
            {"version 5", v5, "cannot be resumed"},
            {"version 0", v0, "cannot be resumed"},
            {"a table past the end", hugeTable, "cannot be resumed"},
        };
        int n = 0;
        for (const Case& c : cases) {
            // Every case gets its own folder, bad0 to bad2, while kSave is pointed at the new one
            // each time round.
            const std::string folder = Folder(("bad" + std::to_string(n++)).c_str());
            worldtest::WriteFileText(folder + "/config.txt", "kind \"savegame\"\n");
            worldtest::WriteFileText(folder + "/data.save", c.file);
            parts.assets.SetFolder<SavegameSpec>(kSave, folder);
            // 77 and 9 are markers: if any part of a refused file were applied, one of them could
            // change.
            parts.replication.state = 77;
            world->GetWorldSettings()->SetDerailLevel(9);
            LoadSave().LoadSavedSession(parts.assets.GetSpec(kSave, nullptr));
            const std::vector<std::string> errors = Errors();
            ASSERT_EQ(errors.size(), 1u) << c.what;
            EXPECT_NE(errors[0].find(c.error), std::string::npos) << c.what << ": " << errors[0];
            EXPECT_EQ(parts.replication.state, 77u) << c.what;
            EXPECT_EQ(world->GetWorldSettings()->GetDerailLevel(), 9) << c.what;
            EXPECT_EQ(LoadSave().GetSavedGameStream(), nullptr) << c.what;
        }
        // With a config.txt but no data.save the player gets a different message from the one for
        // an unreadable file.
        const std::string missing = Folder("missing");
        worldtest::WriteFileText(missing + "/config.txt", "kind \"savegame\"\n");
        parts.assets.SetFolder<SavegameSpec>(kSave, missing);
        LoadSave().LoadSavedSession(parts.assets.GetSpec(kSave, nullptr));
        const std::vector<std::string> errors = Errors();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find("game file is missing"), std::string::npos);
    });
}

TEST_F(SavedGameTest, APictureIsSavedAsTheThumbnailAndAFailedSaveLeavesNoEdit)
{
    Run([&] {
        std::vector<uint32_t> pixels(240 * 180, 0xFF336699u);
        // The picture only points at the pixels, so the vector must outlive the SaveGame call.
        W2WorldStateLoadSave::Picture picture{240, 180, pixels.data()};
        TestAsset asset(kSave, Folder("pictured"));
        ASSERT_EQ(LoadSave().SaveGame(asset, CXString("With picture"), &picture), kSave);
        const std::string jpeg = FileText(Folder("pictured") + "/thumbnail.jpg");
        ASSERT_GE(jpeg.size(), 2u);
        // A JPEG starts with the bytes FF D8. The cast matters where char is signed, since FF
        // would otherwise compare as -1.
        EXPECT_EQ(uint8_t(jpeg[0]), 0xFF);
        EXPECT_EQ(uint8_t(jpeg[1]), 0xD8);
        const std::string config = FileText(Folder("pictured") + "/config.txt");
        EXPECT_NE(config.find("thumbnail.jpg"), std::string::npos);
        EXPECT_NE(config.find("240"), std::string::npos);

        TestAsset refused(kSave, Folder("refused"));
        // The folder refuses this one file, so the save fails before the commit: a null KUID, no
        // commit and one revert.
        refused.Folder().refuse.insert("data.save");
        EXPECT_TRUE(LoadSave().SaveGame(refused, CXString("x"), nullptr).IsNull());
        EXPECT_EQ(refused.commits, 0);
        EXPECT_EQ(refused.reverts, 1);
        TestAsset failing(kSave, Folder("failing"));
        failing.commitSucceeds = false;
        EXPECT_TRUE(LoadSave().SaveGame(failing, CXString("x"), nullptr).IsNull());
        EXPECT_EQ(failing.reverts, 1) << "a refused commit leaves no edit open";
        // Checked after one good save and two failed ones, so the failing paths must put the
        // cursor back as well.
        EXPECT_EQ(parts.shell.cursor, 0);
    });
}

TEST(SavegameConfigWriter, TimePlayedIsHoursMinutesAndSeconds)
{
    struct Case
    {
        double seconds;
        const char* text;
    };
    // 11045.9 is 3 * 3600 + 4 * 60 + 5.9 and loses its fraction. A negative time counts as zero,
    // and hours run past 24 and past two digits: 360000 / 3600 = 100.
    const Case cases[] = {{0, "00:00:00"}, {11045.9, "03:04:05"}, {-3, "00:00:00"}, {360000, "100:00:00"}};
    for (const Case& c : cases)
        EXPECT_STREQ(SavegameConfigWriter::TimePlayedText(c.seconds).Text(), c.text) << c.seconds;
}

} // namespace savedgametest
