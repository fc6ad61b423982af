/*
 * Saves a rule template as a real asset in a temporary database, reads it back and saves it again.
 * The host passes opening, saving and committing on to BehaviorTemplateAssets, and GetTemplateSpec
 * reads the committed config through the asset's accessor. The fixture has to set up the data
 * paths, folders, accessor services and index before a test opens an asset. Since the config goes
 * through files, the test also covers what that does to the case of tag names.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "assetapi/KOBAssetHandle.h"
#include "containers/TagContainer.h"
#include "files/HolvarAssetAccessor.h"
#include "folders/KOBDatabaseFolders.h"
#include "index/AssetIndex.h"
#include "kuid/KUIDGenerator.h"
#include "manager/KOBSpecLookup.h"
#include "paths/ZelDataPaths.h"
#include "rules/BehaviorList.h"
#include "rules/BehaviorTemplateAssets.h"
#include "rules/ScenarioBehaviorTemplate.h"
#include "storage/HolvarAccessorServices.h"

namespace rule_template_asset_test {

namespace fs = std::filesystem;

Zel::PString T(const char* text)
{
    return Zel::PString(text);
}

struct Script : BehaviorScript
{
    bool GetProperties(TagContainer& out) override
    {
        out = properties.IsNull() ? TagContainer::MakeNew() : properties;
        return true;
    }
    bool SetProperties(const TagContainer& p) override
    {
        properties = p;
        return true;
    }
    bool SetPropertyValue(const std::string& name, int32_t value) override
    {
        // Writes into the same container that GetProperties hands out, so a value sent through a
        // binding can be read back from the script.
        properties.SetInt(Zel::PString(name.c_str()), value);
        return true;
    }
    TagContainer properties;
};

// Template assets live in the asset database: saved through its edits, read
// back from the committed files.
struct Host : BehaviorHost
{
    bool GetBehaviorSpec(const KUID& k, std::string& name) override
    {
        name = "Rule " + std::to_string(k.contentId);
        return true;
    }
    // Returns false when the asset does not open, its config does not load, or its kind is not a
    // behavior template. The config argument is already replaced by then in the last two cases, so
    // it says nothing after a false result.
    bool GetTemplateSpec(const KUID& k, TagContainer& config, std::string& name, std::string& description) override
    {
        KOBAssetHandle handle;
        if (!KOBAssetHandle::Open(handle, k, 0, nullptr))
            return false;
        const CXAutoReference<HolvarAssetAccessor> files = handle.GetAccessor();
        config = TagContainer::MakeNew();
        // The accessor is tested first, so Get is not reached on an empty reference.
        if (!files || !KOBLoadAssetConfig(files.Get(), config))
            return false;
        if (std::string(config.GetString(T("kind")).TextOrEmpty()) != "behavior-template")
            return false;
        name = config.GetString(T("username")).TextOrEmpty();
        description = config.GetString(T("description")).TextOrEmpty();
        return true;
    }
    std::unique_ptr<BehaviorScript> CreateScript(const KUID&, bool) override { return std::make_unique<Script>(); }
    bool OpenTemplateAsset(KUID& asset, TagContainer& config) override { return assets.Open(asset, config); }
    bool SaveTemplateConfig(const KUID& asset, const TagContainer& config) override
    {
        return assets.SaveConfig(asset, config);
    }
    bool CommitTemplateAsset(const KUID& asset) override { return assets.Commit(asset); }

    // Holds an asset between opening and commit, so the same host must serve the whole save.
    BehaviorTemplateAssets assets;
};

class RuleTemplateAssetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::string install = m_temp / "install";
        fs::create_directories(install + "/Resources/builtin");
        fs::create_directories(m_temp / "user");
        // The temporary stream closes at the end of this statement, so the file is complete when
        // SetupDataPaths runs.
        std::ofstream(install + "/override-data-path.txt") << std::string(m_temp / "user");
        ASSERT_TRUE(Zel::SetupDataPaths(CXString(install.c_str())));
        KOBSetupDatabaseFolders();
        HolvarAccessorServices::Install();
        // The index is shared by the whole process, so entries from an earlier test are dropped
        // before this one starts.
        AssetIndex::Global().Reset();
        AssetIndex::Global().StartEmptySettings();
        KOBInstallIndexServices();
        ASSERT_TRUE(KUIDGenerator::SetBase(KUID(400, 1000, 0)));
    }
    // Runs before m_temp is destroyed, so the index lets go of its entries while their folder
    // still exists.
    void TearDown() override { AssetIndex::Global().Reset(); }

    vosktest::TempFolder m_temp{"vosk-rule-templates"};
};

// A new template goes into a new asset of the database; the committed asset
// reads back with the same properties, members and bindings, and a second
// save edits the same asset.
TEST_F(RuleTemplateAssetTest, ATemplateIsSavedIntoTheDatabaseAndReadBack)
{
    Host host;
    BehaviorList source(host);
    std::vector<ScenarioBehavior*> rules;
    for (int i = 0; i < 2; ++i) {
        TagContainer p = TagContainer::MakeNew();
        // The limits are 40 and 41 and the indents 1 and 2; in the template the indents become 0
        // and 1.
        p.SetInt(T("limit"), 40 + i);
        rules.push_back(source.AddBehavior(KUID(700013, 1 + i, 0), &p));
        ASSERT_NE(rules.back(), nullptr);
        rules.back()->SetIndent(1 + i);
    }
    BehaviorList editing(host);
    editing.CreateTemplateFromRules(rules);
    ScenarioBehaviorTemplate& root = *editing.GetTemplateEditRoot();
    root.AddTemplateProperty("Speed", "int");
    // Old and new name are the same, so just the display name changes.
    root.RenameTemplateProperty("Speed", "Speed", "Top speed", "int");
    // Only the second member is bound, which leaves the first to show that unbound data stays as
    // it was.
    root.SetBinding(*editing.GetRulesInOrder()[1], "limit", "Speed");
    root.SetTemplateDescription("Keep to $(Speed)");

    std::vector<BehaviorResult> log;
    ASSERT_TRUE(root.SaveTemplateAsset(log));
    EXPECT_TRUE(log.empty());
    // The root was made from rules and had no asset; the save gives it the KUID of the new one.
    const KUID saved = root.GetAssetKUID();
    ASSERT_FALSE(saved.IsNull());
    EXPECT_TRUE(root.HasTemplateSpec());
    TagContainer config;
    std::string name, description;
    ASSERT_TRUE(host.GetTemplateSpec(saved, config, name, description));
    EXPECT_EQ(config.GetAsKUID(T("kuid"), KUID::Null()), saved) << "the asset's own tags stay";
    EXPECT_STREQ(config.GetString(T("category-class")).TextOrEmpty(), "YR");

    BehaviorList again(host);
    auto placed = std::make_unique<ScenarioBehaviorTemplate>(again, saved);
    // The test keeps ownership of the placed template, and the editing goes on through the list's
    // edit root.
    again.EditTemplate(placed.get());
    ScenarioBehaviorTemplate& reloaded = *again.GetTemplateEditRoot();
    EXPECT_EQ(reloaded.ListTemplateProperties(""), (std::vector<std::string>{"speed"}))
        << "the asset's tag names are lower-cased";
    // The property is listed as "speed" yet found as "Speed", so the map compares names without
    // regard to case.
    EXPECT_EQ(reloaded.GetTemplateProperties().at("Speed").displayName, "Top speed");
    const std::vector<ScenarioBehavior*> back = again.GetRulesInOrder();
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0]->GetAssetKUID(), KUID(700013, 1, 0));
    EXPECT_EQ(back[0]->GetIndent(), 0);
    EXPECT_EQ(back[1]->GetIndent(), 1);
    EXPECT_EQ(reloaded.GetBoundTemplateProperty(*back[1], "limit"), "Speed");
    TagContainer data;
    ASSERT_TRUE(back[0]->GetScript()->GetProperties(data));
    EXPECT_EQ(data.GetInt(T("limit"), 0), 40) << "an unbound property keeps the member's data";
    // The binding made as "Speed" still reaches the property read back as "speed".
    EXPECT_EQ(reloaded.CountBindings("speed"), 1u);
    EXPECT_FALSE(back[1]->HasUnresolvedBinding());
    // The text "55" reaches the script as the number 55, because the property's type is int.
    reloaded.SetTemplatePropertyValue("speed", "55");
    ASSERT_TRUE(back[1]->GetScript()->GetProperties(data));
    EXPECT_EQ(data.GetInt(T("limit"), 0), 55);

    // Saved again, the same asset is edited and committed.
    reloaded.AddTemplateProperty("Count", "int");
    ASSERT_TRUE(reloaded.SaveTemplateAsset(log));
    EXPECT_EQ(reloaded.GetAssetKUID(), saved);
    ASSERT_TRUE(host.GetTemplateSpec(saved, config, name, description));
    EXPECT_TRUE(config.GetSoup(T("template-properties")).HasTag(T("count")));
    EXPECT_FALSE(host.assets.Commit(saved)) << "nothing is held once committed";
}

} // namespace rule_template_asset_test
