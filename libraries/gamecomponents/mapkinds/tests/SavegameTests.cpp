/*
 * Covers saved games from reading to writing: finding the session and route, formatting play time,
 * checking the dependency table in data.save, and writing config.txt. The first test uses a saved
 * game from the fixture's database. The dependency test makes its own specs over a temporary
 * folder, filling data.save with bytes built by hand, and the writing test uses the same kind of
 * folder as its target and reads the result back.
 */
#include "KindsDatabaseFixture.h"

#include "assetapi/KOBAssetInfo.h"
#include "files/HolvarAssetAccessor.h"
#include "storage/HolvarAssetAccessorFolder.h"
#include "TestSupport.h"
#include "kuid/KUIDSet.h"
#include "strings/InterfaceTextDB.h"
#include "specs/MapAssetSpec.h"
#include "specs/ProfileAssetSpec.h"
#include "specs/SavegameAssetSpec.h"

#include <cstring>
#include <filesystem>
#include <fstream>

using namespace kindstest;

namespace {

constexpr KUID kSavegame{400, 620, 0};

class SavegameTest : public KindsDatabaseTest
{
protected:
    SpecReference Savegame() { return Find(kSavegame, &IsSavegameSpec); }

    // A dependency table: each entry a KUID, a flag and a stamp.
    static std::vector<uint8_t> Table(uint32_t version, const std::vector<std::tuple<KUID, uint8_t, int32_t>>& entries)
    {
        // The version and the count take 8 bytes, then each entry takes 13 without padding: the
        // two KUID words with the content number first, one flag byte and the stamp.
        std::vector<uint8_t> out;
        PutU32(out, version);
        PutU32(out, uint32_t(entries.size()));
        for (const auto& [kuid, flag, stamp] : entries) {
            uint32_t packed;
            int32_t content;
            kuid.GetPacked(packed, content);
            PutU32(out, uint32_t(content));
            PutU32(out, packed);
            out.push_back(flag);
            PutU32(out, uint32_t(stamp));
        }
        return out;
    }
    // A saved game of the session in a folder of the test's own, whose
    // "data.save" holds the bytes.
    SpecReference SavegameWith(const std::vector<uint8_t>& bytes)
    {
        // Every spec made here shares one folder and one data.save, which each call replaces. A
        // test has to be done with one saved game before it makes the next.
        std::ofstream out(m_folder.Path() + "/data.save", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        // Closing writes out what is still buffered, so the file is complete before a spec is made
        // over it.
        out.close();
        // The counter is static, so every saved game gets a KUID of its own, across tests as well,
        // and cannot meet a spec registered earlier.
        static int32_t next = 700;
        const CXAutoReference<HolvarAssetAccessor> accessor =
            HolvarAssetAccessorFolder::Make(CXString(m_folder.Path().c_str()), CXString());
        SpecReference spec = SpecsManager::Get()->CreateSpec(
            KUID(400, next++, 0), accessor.Get(),
            ConfigFromText("kind \"savegame\"\nparent-asset <kuid:400:603>\n"));
        return spec;
    }
    vosktest::TempFolder m_folder{"vosk-savegame"};
};

} // namespace

TEST_F(SavegameTest, ASavedGameOfASessionFindsItsRouteThroughIt)
{
    SpecReference found = Savegame();
    ASSERT_TRUE(found);
    const SavegameAssetSpec* save = found.As<SavegameAssetSpec>();
    EXPECT_EQ(save->GetParentKUID(), kSession);
    EXPECT_TRUE(save->GetParentProfileSpec());
    ASSERT_TRUE(save->GetMapSpec());
    EXPECT_EQ(save->GetMapSpec()->GetKUID(), kRoute);
}

TEST_F(SavegameTest, PlayTimeReadsAsHoursMinutesAndSeconds)
{
    // 3725.9 s is 1 h, 2 min and 5.9 s; the fraction is dropped, not rounded up to 6. Hours may
    // grow past two digits, and negative times count as zero.
    EXPECT_EQ(SavegameAssetSpec::PlayTimeText(3725.9), "01:02:05");
    EXPECT_EQ(SavegameAssetSpec::PlayTimeText(360000.0), "100:00:00");
    EXPECT_EQ(SavegameAssetSpec::PlayTimeText(-4.0), "00:00:00");
}

TEST_F(SavegameTest, TheDependencyTableSortsAbsentUnavailableAndChangedAssets)
{
    KOBAssetInfo coal;
    ASSERT_TRUE(KOBGetAssetInfo(kCoal, coal, 0));
    // The flag coal should have is worked out from its present state, not assumed, so the test
    // holds whether or not the database counts the asset as modified.
    const uint8_t current = !coal.IsLocallyModified() && coal.IsPristine() ? 1 : 0;
    const KUID absent{400, 999, 0};
    // One entry for each outcome: an asset that is not installed, one that matches in flag and
    // stamp, one with the flag turned round, and one with the same flag beside a different stamp
    // from coal's.
    SpecReference save = SavegameWith(Table(2, {{absent, 1, 0},
                                               {kCoal, current, coal.localStamp},
                                               {kGravel, uint8_t(1 - current), 0},
                                               {kSand, current, coal.localStamp + 1}}));
    ASSERT_NE(save.As<SavegameAssetSpec>(), nullptr);
    KUIDSet missing, unavailable, changed;
    ASSERT_TRUE(save.As<SavegameAssetSpec>()->CheckDependencies(missing, unavailable, changed));
    EXPECT_TRUE(missing.Contains(absent));
    EXPECT_EQ(missing.Size(), 1u);
    EXPECT_EQ(unavailable.Size(), 0u);
    EXPECT_FALSE(changed.Contains(kCoal)) << "the same flag and stamp";
    EXPECT_TRUE(changed.Contains(kGravel)) << "another flag";
    // Where current is 1 both flags are 1 and the stamp is not weighed, so sand counts as
    // unchanged. Where it is 0 the stamp decides.
    EXPECT_EQ(changed.Contains(kSand), current == 0) << "flags of 1 match whatever the stamps";

    for (uint32_t version : {0u, 5u}) {
        KUIDSet a, b, c;
        EXPECT_FALSE(SavegameWith(Table(version, {})).As<SavegameAssetSpec>()->CheckDependencies(a, b, c)) << version;
    }
    KUIDSet a, b, c;
    // A table without entries is valid and leaves all three sets empty, unlike an unknown version,
    // which fails.
    EXPECT_TRUE(SavegameWith(Table(1, {})).As<SavegameAssetSpec>()->CheckDependencies(a, b, c));
    EXPECT_EQ(a.Size() + b.Size() + c.Size(), 0u);
    // A count the file cannot hold.
    std::vector<uint8_t> lying = Table(1, {});
    // The count starts at byte 4, so these two bytes make it 65535 while no entry follows.
    lying[4] = 0xFF;
    lying[5] = 0xFF;
    EXPECT_FALSE(SavegameWith(lying).As<SavegameAssetSpec>()->CheckDependencies(a, b, c));
}

TEST_F(SavegameTest, SavingWritesTheConfigurationAndReportsAFileThatCannotBeWritten)
{
    const CXAutoReference<HolvarAssetAccessor> folder =
        HolvarAssetAccessorFolder::Make(CXString(m_folder.Path().c_str()), CXString());
    // The description is built from interface texts, so they must be loaded from the resources
    // before WriteConfig runs; Invalidate drops those held from before.
    InterfaceTextDB::SetFolder(CXString(VOSK_RESOURCES_DIR));
    InterfaceTextDB::Invalidate();
    SavegameWorldInfo world;
    EXPECT_FALSE(SavegameAssetSpec::WriteConfig(*folder, world, "Tester", true)) << "neither session nor route";
    world.session = Find(kSession, &IsProfileSpec);
    world.route = Find(kRoute, &IsMapSpec);
    world.playTime = 3725.9;
    ASSERT_TRUE(SavegameAssetSpec::WriteConfig(*folder, world, "Tester", true));
    TagContainer config = TagContainer::MakeNew();
    ASSERT_TRUE(config.LoadFromFile(folder.Get(), CXString("config.txt")));
    EXPECT_STREQ(config.GetString(TagContainer::MakeTagName("kind")).Text(), "savegame");
    EXPECT_EQ(config.GetAsKUID(TagContainer::MakeTagName("parent-asset"), KUID::Null()), kSession);
    EXPECT_STREQ(config.GetString(TagContainer::MakeTagName("time-played")).Text(), "01:02:05");
    const std::string description = config.GetString(TagContainer::MakeTagName("description")).TextOrEmpty();
    // Searching backwards from position 0 can match just at the very start, so this tests the
    // beginning of the text. The date after it changes from run to run and is left out.
    EXPECT_EQ(description.rfind("Saved game of the session Fixture Session, saved on ", 0), 0u) << description;
    EXPECT_NE(description.find("after 01:02:05 of play"), std::string::npos) << description;
    EXPECT_EQ(config.GetSoup(TagContainer::MakeTagName("thumbnails")).GetSoup(TagContainer::MakeTagName("thumbnail"))
                  .GetInt(TagContainer::MakeTagName("width"), 0),
              240);

    // The interface texts are shared by the whole program, so the folder set above is taken back
    // before other tests run.
    InterfaceTextDB::SetFolder(CXString());
    InterfaceTextDB::Invalidate();

    // A folder standing where the file goes: the write fails and says so.
    std::filesystem::remove(m_folder.Path() + "/config.txt");
    // The file from the successful write has to be removed first, because a directory cannot be
    // created where a file stands. A directory also blocks the write whatever rights the test runs
    // with, which a read-only file would not.
    std::filesystem::create_directory(m_folder.Path() + "/config.txt");
    EXPECT_FALSE(SavegameAssetSpec::WriteConfig(*folder, world, "Tester", false)) << "config.txt cannot be written";
}
