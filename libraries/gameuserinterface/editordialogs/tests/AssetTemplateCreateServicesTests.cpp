// The template dialog's services over the asset database with the sample
// content installed: a clone is a committed asset of the user's own that a
// delete removes again, an unknown asset gives no clone, and the property
// types are the installation's list.

#include "templates/AssetTemplateCreateServices.h"

#include "SampleRouteDatabase.h"
#include "assetapi/KOBAssetData.h"
#include "containers/TagContainer.h"
#include "kuid/KUIDGenerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace assettemplatetests
{

// Stands in for the dialog on the other side of the services. Warnings, result titles, save
// requests and closes go into one list in call order, so a test can compare the whole sequence.
// The answer and save callbacks are dropped, so nothing continues after a warning or a save.
struct Host : TemplateCreateHost
{
    std::vector<std::string> seen;
    void ShowWarning(const std::string& text, const std::string&, TemplateCreateServices::Answer) override
    {
        seen.push_back(text);
    }
    void ShowResults(const std::string& title, const std::vector<BehaviorResult>&) override { seen.push_back(title); }
    void OpenSaveAsset(const std::string& name, const std::string&, TemplateCreateServices::SaveStep) override
    {
        seen.push_back("save " + name);
    }
    std::string Localise(const std::string& key) const override { return key; }
    void CloseWindow() override { seen.push_back("close"); }
};

TEST(AssetTemplateCreateServices, ACloneIsACommittedAssetOfTheUsersOwnThatADeleteRemoves)
{
    ASSERT_TRUE(editortest::SampleInstalled());
    // Sets the base for new KUIDs before anything is cloned; the check below that the clone's user
    // id is 400 relies on it.
    ASSERT_TRUE(KUIDGenerator::SetBase(KUID(400, 9700, 0)));
    Host host;
    AssetTemplateCreateServices services(VOSK_SOURCE_DIR "/data", host);
    const KUID clone = services.CloneTemplateAsset(editortest::kSampleSession, false);
    ASSERT_FALSE(clone.IsNull());
    EXPECT_EQ(clone.userId, 400);
    const TagContainer config = KOBGetAssetConfig(clone);
    ASSERT_TRUE(config.IsAssigned());
    // The clone carries its source's username, which shows that its config was copied and not just
    // an empty record made.
    EXPECT_EQ(std::string(config.GetString(Zel::PString("username")).TextOrEmpty()), "Sample Session");
    services.DeleteAsset(clone);
    EXPECT_FALSE(KOBGetAssetConfig(clone).IsAssigned()) << "the clone went, record and all";
    EXPECT_TRUE(KOBGetAssetConfig(editortest::kSampleSession).IsAssigned()) << "its source stays";
    // An asset that isn't installed gives a null KUID, so callers have to test the result before
    // they use it.
    EXPECT_TRUE(services.CloneTemplateAsset(KUID(-1, 424242, 127), false).IsNull());
}

TEST(AssetTemplateCreateServices, ThePropertyTypesAreTheInstallationsList)
{
    Host host;
    AssetTemplateCreateServices services(VOSK_SOURCE_DIR "/data", host);
    const std::vector<std::string> types = services.GetPropertyTypes();
    // The expected list is read from the same installation, so a change to the list file needs no
    // change here.
    EXPECT_EQ(types, LoadTemplatePropertyTypes(VOSK_SOURCE_DIR "/data/bin/NIMData/lists/template-property-types.txt"));
    // Needed beside the comparison above, which would also hold if both lists came back empty.
    EXPECT_FALSE(types.empty());
    // A data folder that doesn't exist gives an empty list and no failure.
    AssetTemplateCreateServices nowhere("/nonexistent-vosk-data", host);
    EXPECT_TRUE(nowhere.GetPropertyTypes().empty());
    // The window's parts go to the host.
    services.ShowWarning("Bound twice", "", nullptr);
    services.CloseWindow();
    // Both calls arrive in the order they were made, the warning by its text and the close by its
    // marker.
    EXPECT_EQ(host.seen, (std::vector<std::string>{"Bound twice", "close"}));
}

} // namespace assettemplatetests
