#include "index/AssetCategoryCodes.h"
#include "index/AssetIndex.h"
#include "index/AssetRelationTable.h"
#include "index/KOBCodeList.h"
#include "kuid/KUIDGenerator.h"
#include "kuid/KUIDSet.h"
#include "streams/CXStreamDynamicBuffer.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

// A configuration in the text form of "config.txt".
TagContainer Config(const std::string& text)
{
    CXStreamDynamicBuffer stream;
    stream.Write(text.data(), text.size());
    stream.Seek(0, 0);
    TagContainer config = TagContainer::MakeNew();
    EXPECT_TRUE(config.LoadFromStream(stream, false)) << text;
    return config;
}

TEST(CodeLists, TokensPatternsAndEdits)
{
    EXPECT_TRUE(KOBCodeList::ContainsToken("TR;;TV", "TV"));
    EXPECT_FALSE(KOBCodeList::ContainsToken("TR;TV", "tv"));
    EXPECT_TRUE(KOBCodeList::ContainsPattern(";track", "track"));
    EXPECT_TRUE(KOBCodeList::ContainsPattern("road;tunnels", "road;tunnels"));
    EXPECT_FALSE(KOBCodeList::ContainsPattern("road", "road;tunnels"));
    EXPECT_TRUE(KOBCodeList::ContainsPattern("road", "rails|road"));
    EXPECT_TRUE(KOBCodeList::ContainsPattern("road", "road;-tunnels"));
    EXPECT_FALSE(KOBCodeList::ContainsPattern("road;tunnels", "road;-tunnels"));
    EXPECT_TRUE(KOBCodeList::ContainsPattern("x", ""));
    std::string list = "TR;TV";
    KOBCodeList::AddTokens(list, "TV;TEND");
    EXPECT_EQ(list, "TR;TV;TEND");
    KOBCodeList::RemoveTokens(list, "TR;TEND");
    EXPECT_EQ(list, "TV");
}

TEST(CategoryCodes, TablesAAndBOverTheKinds)
{
    struct Case
    {
        const char* config;
        const char* codes;
    };
    const Case cases[] = {
        // Table A class "AS" with the traincar type from table B.
        {"kind \"traincar\"\ncategory-class \"AS\"\ntender 1\n", "TR;TV;TDR;TEND"},
        {"kind \"traincar\"\ncategory-class \"AS\"\nengine 1\n", "TR;TV;TDR;LOCO"},
        {"kind \"traincar\"\ncategory-class \"AS\"\n", "TR;TV;TDR;ROLL"},
        {"kind \"traincar\"\n", "TR;TV;ROLL"},
        // Scenery: trackside or not.
        {"kind \"scenery\"\ntrackside 0.5\n", "TO"},
        {"kind \"scenery\"\n", "SY;SCEN"},
        // A track whose class codes lack "TK" while it is a track.
        {"kind \"track\"\ncategory-class \"SS\"\nistrack 1\n", "TK"},
        {"kind \"track\"\ncategory-class \"SS\"\n", "SY;PWL;SPLN"},
        {"kind \"track\"\nisroad 1\n", "SPLN"},
        {"kind \"bridge\"\ntype \"road;tunnels\"\nistrack 0\nisroad 1\n", "SPLN;TUN"},
        {"kind \"bridge\"\ncategory-class \"TB\"\nistrack 1\n", "TK;BRG"},
        // Signals and speed boards by their registered kind names keep "TO".
        {"kind \"mosignal\"\n", "TO;?WA"},
        {"kind \"mospeedboard\"\n", "TO;?WS"},
        {"kind \"mojunction\"\n", "TO;?WX"},
        // A class code "TO" of a non-trackside object goes.
        {"kind \"scenery\"\ncategory-class \"WX\"\n", "SY;SCEN"},
        {"kind \"scenery\"\ncategory-class \"BC\"\n", "BD;COM;SY;SCEN"},
        {"kind \"profile\"\ncategory-class \"YT\"\n", "SS;TUT"},
        {"kind \"map\"\n", "RT"},
        {"kind \"water2\"\ncategory-class \"ew\"\n", "TX;ENV;AQUA;?EW"},
        {"category-class \"FT\"\n", "FL;SCEN"},
        {"kind \"library\"\ntype \"achievementvariable\"\n", "SLIB"},
        {"kind \"mesh\"\ncustom-category-list \" ab;cd \"\n", "CMP;MESH;#AB;#CD"},
        {"kind \"unknown-kind\"\n", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BuildCategoryCodes(Config(c.config)), c.codes) << c.config;

    const std::string long65 = "kind \"mesh\"\ncustom-category-list \"" + std::string(65, 'x') + "\"\n";
    EXPECT_EQ(BuildCategoryCodes(Config(long65)), "CMP;MESH");
    const std::string long64 = "kind \"mesh\"\ncustom-category-list \"" + std::string(64, 'x') + "\"\n";
    EXPECT_EQ(BuildCategoryCodes(Config(long64)), "CMP;MESH;#" + std::string(64, 'X'));
    EXPECT_EQ(AssetCategoryCodes::KindOfCodes("TR;TV;TDR"), "traincar");
    EXPECT_EQ(AssetCategoryCodes::KindOfCodes("QQ"), "");
}

// The index rounds its sum down in double: ordinary builds as ever, -1.0 is
// -100; a build past the range is the nearest end of it, not a number is 0.
TEST(CategoryCodes, BuildHundredthsOfAnyNumberStayWithinTheirRange)
{
    struct Case
    {
        float build;
        int32_t hundredths;
    };
    const float inf = std::numeric_limits<float>::infinity();
    for (const Case& c : {Case{2.59f, 259}, Case{3.5f, 350}, Case{4.6f, 460}, Case{1.0f, 100}, Case{0.0f, 0},
                          Case{0.00995f, 0}, Case{-1.0f, -100}, Case{8.19855e20f, INT32_MAX}, Case{inf, INT32_MAX},
                          Case{-inf, INT32_MIN}, Case{-3e9f, INT32_MIN},
                          Case{std::numeric_limits<float>::quiet_NaN(), 0}}) {
        EXPECT_EQ(AssetCategoryCodes::BuildHundredths(c.build), c.hundredths) << c.build;
    }
}

TEST(RecordFromConfig, NamesKeywordsParentsAndPrivileges)
{
    struct Case
    {
        std::string config;
        const char* name;
        const char* keywords;
        KUID related;
        uint8_t privileges; // commit, edit, listing bits of status2
        bool builtIn;
    };
    const uint8_t all =
        AssetIndexRec::kCommitPrivilege | AssetIndexRec::kEditPrivilege | AssetIndexRec::kListingPrivilege;
    const uint8_t noList = AssetIndexRec::kCommitPrivilege | AssetIndexRec::kEditPrivilege;
    const Case cases[] = {
        {"kuid <kuid:1:1>\nkind \"profile\"\nusername \"My_Session\"\nholvar-build 2.8\nmap-kuid <kuid:5:6>\n"
         "company \"Q8M (Games), Ltd\"\n",
         "My Session", "q8m;games;ltd", KUID(5, 6, 0), all, false},
        {"kuid <kuid:1:1>\nkind \"savegame\"\nname \"Save_1\"\nholvar-build 3.5\nparent-asset <kuid:7:8>\n"
         "category-keyword \"Rail;STEAM\"\n",
         "Save_1", "rail;steam", KUID(7, 8, 0), all, false},
        {"kuid <kuid:1:1>\nkind \"mesh\"\nasset-filename \"box\"\nsecret 1\n", "box", "", KUID::Null(), noList, false},
        {"kuid <kuid:1:1>\nkind \"mesh\"\nproduct-type \"Template\"\n", "", "", KUID::Null(), noList, false},
        {"kuid <kuid:1:1>\nkind \"mesh\"\nholvar-build 3.5\nprivileges\n{\n  permit-listing 0\n  permit-commit 0\n}\n",
         "", "", KUID::Null(), noList, false},
        {"kuid <kuid:1:1>\nkind \"mesh\"\nholvar-build 3.5\nprivileges\n{\n  permit-commit 0\n  permit-edit 0\n}\n", "",
         "", KUID::Null(), AssetIndexRec::kListingPrivilege, true},
        {"kuid <kuid:1:1>\nkind \"mesh\"\nholvar-build 3.5\nprivileges\n{\n  permit-listing 0\n}\nsecret 0\n", "", "",
         KUID::Null(), all, false},
    };
    for (const Case& c : cases) {
        AssetIndexRec record(KUID(1, 1, 0));
        if (c.builtIn)
            record.status1 |= AssetIndexRec::kBuiltIn;
        ASSERT_TRUE(record.ReadFromConfig(Config(c.config), false, false)) << c.config;
        EXPECT_EQ(std::string(record.name.View()), c.name) << c.config;
        EXPECT_EQ(std::string(record.keywords.View()), c.keywords) << c.config;
        EXPECT_EQ(record.relatedKUID, c.related) << c.config;
        EXPECT_EQ(record.status2 & all, c.privileges) << c.config;
    }
}

TEST(RecordFromConfig, KUIDsMustFitAndGroupsAreRecorded)
{
    AssetIndexRec record(KUID(1, 1, 0));
    EXPECT_FALSE(record.ReadFromConfig(TagContainer::MakeNew(), false, false));
    EXPECT_FALSE(record.ReadFromConfig(Config("kuid <kuid:2:2>\nkind \"mesh\"\nname \"x\"\n"), false, false));
    EXPECT_TRUE(record.name.IsEmpty());
    EXPECT_FALSE(record.ReadFromConfig(Config("kind \"mesh\"\n"), true, false));
    ASSERT_TRUE(
        record.ReadFromConfig(Config("kuid <kuid:2:2>\nkind \"traincar\"\nproduct-type \"reskin\"\n"), true, true));
    EXPECT_EQ(record.kuid, KUID(2, 2, 0));
    EXPECT_TRUE(record.status0 & AssetIndexRec::kFromReskin);
    KUIDSet groups;
    AssetRelationTable::Groups().GetForward(KUID(2, 2, 0), groups);
    EXPECT_EQ(std::vector<KUID>(groups.begin(), groups.end()), (std::vector<KUID>{KUID(30501, 100047, 0)}));

    AssetIndexRec member(KUID(3, 3, 0));
    ASSERT_TRUE(member.ReadFromConfig(
        Config(
            "kuid <kuid:3:3>\nkind \"track\"\nholvar-build 3.7\nistrack 1\nmember-of-groups\n{\n  0 <kuid:9:9>\n}\n"),
        false, false));
    KUIDSet explicitGroups;
    AssetRelationTable::Groups().GetForward(KUID(3, 3, 0), explicitGroups);
    EXPECT_EQ(std::vector<KUID>(explicitGroups.begin(), explicitGroups.end()), (std::vector<KUID>{KUID(9, 9, 0)}));
    KUIDSet implicitGroups;
    AssetIndexRec::AddImplicitGroups(
        Config("kind \"track\"\nholvar-build 3.7\nistrack 1\nisroad 1\ntunnel-roof-height 4\n"), implicitGroups);
    EXPECT_EQ(implicitGroups.Size(), 3u);
    KUIDSet bridge;
    AssetIndexRec::AddImplicitGroups(Config("kind \"bridge\"\nheight -2\n"), bridge);
    EXPECT_TRUE(bridge.Contains(KUID(30501, 100046, 0)));
    AssetRelationTable::Groups().Clear();
}

TEST(RecordFromConfig, CreatedRecordsAreNamedAndFoundAgain)
{
    AssetIndex index;
    index.StartEmptySettings();
    {
        AssetRecordLock created = index.CreateRecord(KUID(4, 4, 0), "");
        ASSERT_TRUE(created);
        EXPECT_EQ(std::string(created->name.View()), "New Asset");
        created->localRating = 3;
    }
    EXPECT_TRUE(index.GetDirtyFlags() & AssetIndex::kDirtyRecordsAdded);
    AssetRecordLock again = index.CreateRecord(KUID(4, 4, 0), "Other");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->localRating, 3);
    EXPECT_EQ(std::string(again->name.View()), "New Asset");
    again.Release();
    EXPECT_EQ(index.ActiveCount(), 0u);
    AssetRecordLock fresh = index.CreateRecord(KUID::Null(), "Made");
    ASSERT_TRUE(fresh);
    EXPECT_FALSE(fresh->kuid.IsNull());
    EXPECT_EQ(index.GetRecordCount(), 2u);
}

} // namespace
