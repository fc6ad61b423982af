// The search panel's services over a real editor module and the asset index
// with sample content installed: choosing an installed ground texture selects
// the ground-painting tool and gives its tab the asset, an asset no tool
// places changes nothing, and the pick list keeps to the index's settings.

#include "search/EditorSearchPanelServices.h"

#include "SampleRouteDatabase.h"
#include "index/AssetIndex.h"
#include "module/WorldEditor.h"
#include "search/SearchPickList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace editorsearchpaneltests
{

// Writes what the panel passes on into one list, so a single comparison checks both the calls and
// their order. Now and IsBookmarkSet answer fixed values and leave no entry.
struct Host : SearchPanelHost
{
    std::vector<std::string> seen;
    double Now() override { return 3.0; }
    void RefreshAssetLists() override { seen.push_back("refresh"); }
    void ShowMessage(const std::string& text, int32_t style) override
    {
        seen.push_back(text + " " + std::to_string(style));
    }
    void RunEditorCommand(const char* command) override { seen.push_back(command); }
    bool IsBookmarkSet(int32_t bookmark) override { return bookmark == 4; }
    void Bookmark(int32_t bookmark, SearchPanelServices::BookmarkOp) override
    {
        // The operation itself is not recorded, so the list shows the bookmark number but not what
        // was asked of it.
        seen.push_back("bookmark " + std::to_string(bookmark));
    }
    void FocusEditorLayer() override { seen.push_back("focus"); }
};

// Carries an id and ignores input: the tests look at which tool is selected and never press one.
struct Tool : WorldEditorTool
{
    explicit Tool(int32_t id) : id(id) {}
    int32_t GetID() const override { return id; }
    void Update(float) override {}
    void Press() override {}
    void Drag() override {}
    void Release() override {}
    int32_t id;
};

struct Editor
{
    // The module is given the tools' addresses, and the services work on module and host, so each
    // is declared before what uses it and destroyed after it.
    Tool paint{17}, place{21}, track{43};
    WorldEditor module{nullptr, nullptr};
    Host host;
    EditorSearchPanelServices services{module, AssetIndex::Global(), host};
    Editor()
    {
        // Three modes with one tool each, ids 17, 21 and 43, so a mode and a tool id together tell
        // which one a choice picked.
        module.AddTool(2, &paint);
        module.AddTool(3, &place);
        module.AddTool(5, &track);
    }
};

TEST(EditorSearchPanelServices, AnInstalledGroundTextureSelectsTheGroundPaintingToolWithTheAsset)
{
    ASSERT_TRUE(editortest::SampleInstalled());
    Editor e;
    std::string name, categories;
    ASSERT_TRUE(e.services.GetAssetInfo(editortest::kSampleGrass, name, categories));
    EXPECT_EQ(name, "Sample Grass");
    EXPECT_EQ(categories, "TX;ENV;GRND");
    EXPECT_TRUE(e.services.GetCurrentTabAsset().IsNull());

    // The same object is passed twice because it fills both service roles of the call. Mode 2,
    // tool 17 and the tab's asset must all change together.
    ASSERT_TRUE(ChooseSearchPanelAsset(editortest::kSampleGrass, e.services, e.services));
    EXPECT_EQ(e.module.GetMode(), 2);
    EXPECT_EQ(e.module.GetActiveToolID(-1), 17);
    EXPECT_EQ(e.module.GetTabAsset(2), editortest::kSampleGrass);
    EXPECT_EQ(e.services.GetCurrentTabAsset(), editortest::kSampleGrass);
}

TEST(EditorSearchPanelServices, AnAssetNoToolPlacesOrOneNotInstalledChangesNothing)
{
    ASSERT_TRUE(editortest::SampleInstalled());
    Editor e;
    // Starts in mode 3 with tool 21 so that a wrong switch to another tool would show; the refused
    // choices must leave both as they are.
    ASSERT_TRUE(e.module.SelectTool(3, 21));
    const KUID cases[] = {editortest::kSampleRoute, KUID(-1, 424242, 127), KUID::Null()};
    for (const KUID& kuid : cases)
    {
        EXPECT_FALSE(ChooseSearchPanelAsset(kuid, e.services, e.services));
        EXPECT_EQ(e.module.GetMode(), 3);
        EXPECT_EQ(e.module.GetActiveToolID(-1), 21);
        EXPECT_TRUE(e.services.GetCurrentTabAsset().IsNull());
    }
    std::string name, categories;
    EXPECT_FALSE(e.services.GetAssetInfo(KUID(-1, 424242, 127), name, categories));
}

TEST(EditorSearchPanelServices, ThePickListIsKeptInTheIndexSettingsAndTheHostHearsTheRest)
{
    ASSERT_TRUE(editortest::SampleInstalled());
    Editor e;
    // The settings outlive the test in the program's shared database: an
    // earlier round (--gtest_repeat) left its list there.
    SearchPickList().Save(e.services);
    {
        SearchPickList list;
        list.Load(e.services);
        ASSERT_TRUE(list.Entries().empty());
        EXPECT_TRUE(list.Drop(editortest::kSampleGrass, e.services));
        EXPECT_TRUE(list.Drop(editortest::kSampleRoute, e.services));
        EXPECT_FALSE(list.Drop(KUID(-1, 424242, 127), e.services)) << "not installed";
        list.Save(e.services);
    }
    // A new list holds nothing by itself, so its two entries come from the settings, in the order
    // they were dropped. The refused KUID was not saved.
    SearchPickList again;
    again.Load(e.services);
    ASSERT_EQ(again.Entries().size(), 2u);
    EXPECT_EQ(again.Entries()[0].kuid, editortest::kSampleGrass);
    EXPECT_EQ(again.Entries()[1].kuid, editortest::kSampleRoute);

    EXPECT_DOUBLE_EQ(e.services.Now(), 3.0);
    EXPECT_TRUE(e.services.IsBookmarkSet(4));
    EXPECT_FALSE(e.services.IsBookmarkSet(5));
    e.services.RefreshAssetLists();
    e.services.ShowMessage("text", 16);
    e.services.RunEditorCommand("search");
    e.services.Bookmark(4, SearchPanelServices::BookmarkOp::Go);
    e.services.FocusEditorLayer();
    // Five entries for five calls: saving, loading and dropping on the pick list go to the index
    // and never reach the host.
    EXPECT_EQ(e.host.seen, (std::vector<std::string>{"refresh", "text 16", "search", "bookmark 4", "focus"}));
}

} // namespace editorsearchpaneltests
