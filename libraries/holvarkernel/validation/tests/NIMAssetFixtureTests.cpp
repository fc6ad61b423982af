// Small asset folders validated end to end against the installation's own
// definitions: both passes, every finding that reaches the log, in order.

#include "AssetFixtures.h"
#include "container/NIMContainer.h"
#include "entry/NIMValidateAsset.h"
#include "manager/NIMDataManager.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using nimtest::FixtureAsset;
using Findings = std::vector<std::pair<std::string, int32_t>>;

// One row of the table: the files of an asset folder and what a run over them must give. The
// findings are (key, level) pairs in the order they reach the log.
struct Case
{
    const char* what;
    FixtureAsset asset;
    bool firstPass;
    // A pass and its log are judged apart: a level 3 entry can come with a pass that is true, as
    // the row at build 3.80 expects. When the first pass is false the second is not run, so this
    // must be false too.
    bool secondPass;
    Findings findings;
};

using nimtest::Show;

TEST(NIMAssetFixtures, EachAssetGivesExactlyItsFindings)
{
    // Must come before the runs, which are checked against these definitions, and is destroyed
    // after them, when the store is freed.
    nimtest::InstalledDefinitions definitions;
    nimtest::StubMeshes meshes({{"body/body.im", 300}, {"shadow/shadow.im", 40}});
    const std::string traincar = nimtest::TraincarConfig;
    // The same traincar with a small body mesh.
    std::string small = traincar;
    // The 12 is the length of "body/body.im", so just that path is swapped. The stub does not list
    // the new one and counts 100 polygons for it, which keeps the finding of the 300-polygon body
    // out of the running-number rows.
    small.replace(small.find("body/body.im"), 12, "small/small.im");
    // Several rows sit on the two sides of one limit: build 3.4 against 3.5 for the era, height
    // 100 against 128 for a power of two, 15 inside 10-20 against 25 outside it, and 3.79 against
    // 3.80, where the same mesh finding goes from level 2 to level 3.
    const Case cases[] = {
        {"a future asset",
         {{"config.txt", "kuid <kuid:12:1>\nkind \"scenery\"\nholvar-build 4.21\n"}},
         false,
         false,
         {{"$nim_future_asset", 3}}},
        {"a water asset is not looked at",
         {{"config.txt", "kuid <kuid:12:2>\nkind \"Water\"\nholvar-build 3.5\nnonsense\n{\n}\n"}},
         true,
         true,
         {{"$nim_obsolete_water", 2}}},
        {"a compulsory tag of 3.5 missing at 3.4",
         {{"config.txt", nimtest::SceneryConfig("3.4", "")}, {"model.im", "mesh"}},
         true,
         true,
         {{"$nim_obsolete_asset", 2}, {"$nim_container_missingtag", 2}}},
        // From 3.5 the missing era is made, empty, and exported as an empty list value.
        {"a compulsory tag of 3.5 missing at 3.5",
         {{"config.txt", nimtest::SceneryConfig("3.5", "")}, {"model.im", "mesh"}},
         true,
         false,
         {{"$nim_container_missingtag", 3}, {"$nim_container_emptylistbox", 3}}},
        {"the same asset with the tag",
         {{"config.txt", nimtest::SceneryConfig("3.5", nimtest::kEra)}, {"model.im", "mesh"}},
         true,
         true,
         {}},
        {"a primary texture of 256 x 100",
         {{"config.txt", nimtest::SceneryConfig("3.5", nimtest::kEra)},
          {"model.im", "mesh"},
          {"wall.texture.txt", "Primary=wall.tga\r\n"},
          {"wall.tga", nimtest::Tga(256, 100)}},
         true,
         false,
         {{"$nim_texture_notpower2", 3}}},
        {"a primary texture of 256 x 128",
         {{"config.txt", nimtest::SceneryConfig("3.5", nimtest::kEra)},
          {"model.im", "mesh"},
          {"wall.texture.txt", "Primary=wall.tga\r\n"},
          {"wall.tga", nimtest::Tga(256, 128)}},
         true,
         true,
         {}},
        {"running numbers 10-20,15",
         {{"config.txt", small + "holvar-build 3.8\nrunning-numbers \"10-20,15\"\n"},
          {"small/small.im", "mesh"},
          {"shadow/shadow.im", "mesh"},
          {"preview.im", "mesh"}},
         true,
         false,
         {{"$nim_running_number_duplicate", 3}}},
        {"running numbers 10-20,25",
         {{"config.txt", small + "holvar-build 3.8\nrunning-numbers \"10-20,25\"\n"},
          {"small/small.im", "mesh"},
          {"shadow/shadow.im", "mesh"},
          {"preview.im", "mesh"}},
         true,
         true,
         {}},
        {"a 300-polygon traincar mesh at 3.79",
         {{"config.txt", traincar + "holvar-build 3.79\n"},
          {"body/body.im", "mesh"},
          {"shadow/shadow.im", "mesh"},
          {"preview.im", "mesh"}},
         true,
         true,
         {{"$nim_im_unsupportedformat", 2}}},
        {"a 300-polygon traincar mesh at 3.80",
         {{"config.txt", traincar + "holvar-build 3.80\n"},
          {"body/body.im", "mesh"},
          {"shadow/shadow.im", "mesh"},
          {"preview.im", "mesh"}},
         true,
         true,
         {{"$nim_im_unsupportedformat", 3}}},
    };
    for (const Case& c : cases) {
        // The constructor writes the files and runs both passes, so the lines below only read
        // results. A new run for each row starts with an empty log and its own manager.
        nimtest::Run run(c.asset);
        EXPECT_EQ(run.firstPass, c.firstPass) << c.what;
        EXPECT_EQ(run.secondPass, c.secondPass) << c.what;
        // Compared as text, such as "$nim_texture_notpower2/3 ", so that a failure prints both
        // lists whole. Order and number count, and a row without findings demands an empty log.
        EXPECT_EQ(Show(run.Findings()), Show(c.findings)) << c.what;
        for (const nimtest::LoggedEntry& entry : run.log.entries)
            EXPECT_EQ(entry.subject, run.kuid) << c.what << ": " << entry.text;
    }
}

// A traincar of build 2.4 in the old layout: one base file name and loose
// bogey tags. The upgrade gives it a mesh table and a bogey list.
TEST(NIMAssetFixtures, AnOldTraincarIsUpgradedBeforeItIsWalked)
{
    nimtest::InstalledDefinitions definitions;
    // The map type is spelled out to pick the map constructor over the initializer-list one. With
    // no path listed, each mesh has one level of 100 polygons.
    nimtest::StubMeshes meshes(std::map<std::string, nimtest::StubMesh>{});
    nimtest::Run run({{"config.txt", "kuid <kuid:12:40>\nkind \"traincar\"\nholvar-build 2.4\nname \"Old loco\"\n"
                                     "asset-filename \"loco\"\nbogey <kuid:12:41>\nbogey-r <kuid:12:42>\n"
                                     "category-class \"BR\"\ncategory-region-0 \"australia\"\ncategory-era-0 \"1950\"\n"
                                     "mass 1000\n"},
                      {"loco_body/loco_body.pm", "mesh"},
                      {"loco_shadow/loco_shadow.pm", "mesh"},
                      {"loco.im", "mesh"}});
    EXPECT_TRUE(run.firstPass);
    const NIMLib::Container& root = *run.root;
    std::vector<std::string> children;
    for (const NIMLib::Container* child : root.GetChildren())
        children.emplace_back(child->GetName().TextOrEmpty());
    // Compared with their order, since the indexes 0 and 1 below rely on it.
    EXPECT_EQ(children, (std::vector<std::string>{"mesh-table", "bogeys"}));
    ASSERT_EQ(root.GetChildren().size(), 2u);
    const NIMLib::Container* table = root.GetChildren()[0];
    ASSERT_EQ(table->GetChildren().size(), 2u);
    EXPECT_EQ(std::string(table->GetChildren()[0]->GetName().TextOrEmpty()), "default");
    EXPECT_EQ(std::string(table->GetChildren()[1]->GetName().TextOrEmpty()), "shadow");
    const NIMLib::Container* bogeys = root.GetChildren()[1];
    ASSERT_EQ(bogeys->GetChildren().size(), 2u);
    const TagContainer soup = root.GetSourceSoup();
    // The base name "loco" is spread over folder and file: "loco_body/loco_body.pm" becomes the
    // mesh of the "default" entry.
    EXPECT_EQ(std::string(soup.GetSoup("mesh-table").GetSoup("default").GetString("mesh").TextOrEmpty()),
              "loco_body/loco_body.pm");
    // The loose tags become entries numbered from 0: "bogey" gives entry 0, "bogey-r" gives entry
    // 1 with "reversed" set. The default of -1 tells a missing tag from a stated 0.
    EXPECT_EQ(soup.GetSoup("bogeys").GetSoup("0").GetAsKUID("bogey", KUID::Null()), KUID(12, 41, 0));
    EXPECT_EQ(soup.GetSoup("bogeys").GetSoup("1").GetInt("reversed", -1), 1);
    EXPECT_FALSE(soup.HasTag("bogey"));
    EXPECT_FALSE(soup.HasTag("asset-filename"));
    EXPECT_EQ(std::string(soup.GetString("username").TextOrEmpty()), "Old loco");
    EXPECT_EQ(std::string(soup.GetString("category-region").TextOrEmpty()), "AUSTRALIA");
    EXPECT_EQ(std::string(soup.GetString("category-era").TextOrEmpty()), "1950s");
    // The upgraded configuration states 2.9 in place of the 2.4 in the file; a lost tag would read
    // as 0 and fail here.
    EXPECT_FLOAT_EQ(soup.GetFloat("holvar-build", 0.0f), 2.9f);
    // The old "pm" meshes are refused, below build 2.9 as warnings.
    EXPECT_EQ(Show(run.Findings()),
              Show({{"$nim_obsolete_asset", 2}, {"$nim_dm_unsupportedformat", 2}, {"$nim_dm_unsupportedformat", 2}}));
}

} // namespace
