// Many assets validated as jobs of the worker pool give what one thread gives.

#include "AssetFixtures.h"
#include "entry/NIMValidateAssets.h"
#include "workers/CXWorkerHost.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Kinds of assets in turn: clean and faulty sceneries, textures, traincars.
nimtest::FixtureAsset Asset(int i)
{
    // The number makes each asset's kuid its own, from 1000 to 1023 in the batch below, so entries
    // of two assets of the same kind still differ by subject.
    const std::string kuid = "kuid <kuid:12:" + std::to_string(1000 + i) + ">\n";
    switch (i % 4) {
    case 0:
        // The first 17 characters of the shared text are cut off and the asset's own kuid line
        // takes their place. The cut is a fixed count, so it has to follow if the start of
        // SceneryConfig's text changes length.
        return {{"config.txt", kuid + nimtest::SceneryConfig("3.5", nimtest::kEra).substr(17)}, {"model.im", "m"}};
    case 1:
        return {{"config.txt", kuid + nimtest::SceneryConfig("3.4", "").substr(17)},
                {"model.im", "m"},
                {"t.texture.txt", "primary=t.tga\n"},
                {"t.tga", nimtest::Tga(64, 48)}};
    case 2:
        // The same replacement with the traincar text, where 18 characters are cut.
        return {{"config.txt", kuid + std::string(nimtest::TraincarConfig).substr(18) +
                                   "holvar-build 3.8\nrunning-numbers \"1-9,4\"\n"},
                {"body/body.im", "m"},
                {"shadow/shadow.im", "m"}};
    default:
        return {
            {"config.txt", kuid + "kind \"traincar\"\nholvar-build 2.4\nasset-filename \"old\"\nbogey <kuid:1:2>\n"},
            {"old_body/old_body.pm", "m"}};
    }
}

TEST(NIMWorkerPool, ABatchOnFourWorkersLogsWhatOneThreadLogs)
{
    nimtest::InstalledDefinitions definitions;
    // The folders have to stay until the batch is done, because the workers read the files through
    // their accessors. Holding them by pointer keeps them in place while the vector grows.
    std::vector<std::unique_ptr<nimtest::AssetFolder>> folders;
    std::vector<NIMLib::AssetToValidate> assets;
    std::vector<std::unique_ptr<nimtest::Run>> alone;
    // 24 assets are six rounds of the four kinds.
    for (int i = 0; i < 24; ++i) {
        folders.push_back(std::make_unique<nimtest::AssetFolder>());
        for (const auto& [name, bytes] : Asset(i))
            folders.back()->Put(name, bytes);
        assets.push_back({folders.back()->Accessor(), CXString("config.txt")});
        // The same asset is also validated by itself on this thread, before the pool is used; this
        // gives the expected result and log.
        alone.push_back(std::make_unique<nimtest::Run>(Asset(i)));
    }
    CXWorkerHost::Get().SetPoolSize(4, 4);
    nimtest::CollectingLog log;
    const std::vector<bool> valid = NIMLib::ValidateAssetsOnWorkers(assets, log);
    // The loops below index valid by asset, so a wrong size has to stop the test here.
    ASSERT_EQ(valid.size(), assets.size());
    std::vector<nimtest::LoggedEntry> expected;
    size_t invalid = 0;
    for (size_t i = 0; i < alone.size(); ++i) {
        // The batch gives one answer for both passes: an asset is valid if neither failed.
        EXPECT_EQ(valid[i], alone[i]->firstPass && alone[i]->secondPass) << i;
        invalid += valid[i] ? 0 : 1;
        // The single logs are joined in the order of the assets. The batch must therefore log
        // asset by asset in that order, whichever worker finishes first.
        expected.insert(expected.end(), alone[i]->log.entries.begin(), alone[i]->log.entries.end());
    }
    // Three of the four kinds are faulty, and 3 times 6 is 18.
    EXPECT_EQ(invalid, 18u) << "all but the clean sceneries";
    // Steps of 4 visit the assets with i % 4 == 0, the clean sceneries.
    for (size_t i = 0; i < valid.size(); i += 4)
        EXPECT_TRUE(valid[i]) << i;
    ASSERT_EQ(log.entries.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(log.entries[i].text, expected[i].text) << i;
        EXPECT_EQ(log.entries[i].level, expected[i].level) << i;
        EXPECT_EQ(log.entries[i].subject, expected[i].subject) << i;
    }
    // An empty batch returns an empty result and does not wait for jobs.
    EXPECT_TRUE(NIMLib::ValidateAssetsOnWorkers({}, log).empty());
}

} // namespace

namespace {

// A thread's own copy of the definitions answers as the store, gives copies
// that a run may change, and follows the store when it is replaced.
TEST(NIMWorkerPool, ThreadCopiesOfTheDefinitionsAnswerAsTheStore)
{
    // Runs the same questions against an installation with one top-level kind and a "part" that is
    // not top-level. The installation frees the store when the lambda returns, so the next call
    // starts from another one.
    const auto check = [](const char* kinds, const char* kind, const char* subpossibility) {
        nimtest::Installation installation("", kinds, "");
        NIMLib::DataManager dm;
        dm.UseThreadDefinitions(true);
        TagContainer out;
        EXPECT_TRUE(dm.GetDefinition(Zel::PString(kind), out, true)) << kind;
        EXPECT_TRUE(out.GetSoup("subpossibilities").HasTag(subpossibility)) << kind;
        // Changes the answer just given; asking again must still show the tag, or a run could
        // spoil the definitions for the next one on this thread.
        out.GetSoup("subpossibilities").RemoveTag(subpossibility);
        TagContainer again;
        EXPECT_TRUE(dm.GetDefinition(Zel::PString(kind), again, true));
        EXPECT_TRUE(again.GetSoup("subpossibilities").HasTag(subpossibility)) << "each answer is a copy";
        // "part" is defined but not top-level, so with true as the last argument it is refused,
        // and out loses its earlier content.
        EXPECT_FALSE(dm.GetDefinition(Zel::PString("part"), out, true));
        EXPECT_FALSE(out.IsAssigned());
        // With false an unknown name is no failure: the answer is an empty container.
        EXPECT_TRUE(dm.GetDefinition(Zel::PString("undefined"), out, false));
        EXPECT_EQ(out.GetTagCount(), 0u);
    };
    check("first\n{\n  top-level 1\n  subpossibilities\n  {\n    a\n    {\n    }\n  }\n}\npart\n{\n}\n", "first", "a");
    // Another installation on the same thread: the copy is made again.
    check("second\n{\n  top-level 1\n  subpossibilities\n  {\n    b\n    {\n    }\n  }\n}\npart\n{\n}\n", "second",
          "b");
    // Before the definitions can be read, the store answers.
    ValidationDefinitions::SetBasePath(CXString("/nonexistent/vosk-nim"));
    NIMLib::DataManager dm;
    dm.UseThreadDefinitions(true);
    TagContainer out;
    EXPECT_FALSE(dm.GetDefinition(Zel::PString("first"), out, true));
    // No Installation owns this base path, so the store is freed by hand for the tests that
    // follow.
    ValidationDefinitions::Free();
}

} // namespace
