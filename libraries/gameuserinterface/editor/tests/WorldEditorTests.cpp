#include "module/WorldEditor.h"
#include "module/lyrWorldEditor.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace worldeditortests
{

// Keeps the messages an editor posts. The poster it hands out captures this object by address, so
// a Posted has to be declared before the editor that uses it and must not be moved or copied in
// between.
struct Posted
{
    std::vector<std::pair<std::string, std::string>> messages;
    ModuleClosePoster::Poster Poster()
    {
        return [this](const std::string& m, const std::string& a) { messages.emplace_back(m, a); };
    }
};

TEST(WorldEditor, CloseModulePostsOnceAndNothingWithoutAWorld)
{
    Posted posted;
    WorldEditor editor(nullptr, posted.Poster());
    EXPECT_TRUE(editor.CloseModule(""));
    EXPECT_FALSE(editor.CloseModule("close-window"));
    editor.OnCloseRequest();
    // One message after three close attempts: the first call posts, while the call with a reason
    // and the close request that follow find the module closing already and add nothing.
    ASSERT_EQ(posted.messages.size(), 1u);
    EXPECT_EQ(posted.messages[0].first, "close-holvar-interface-module");
    EXPECT_EQ(posted.messages[0].second, "");

    // Without a poster the request cannot be delivered, so it fails and must not leave the editor
    // marked as closing.
    WorldEditor orphan(nullptr, nullptr);
    EXPECT_FALSE(orphan.CloseModule(""));
    EXPECT_FALSE(orphan.IsClosing());
}

TEST(WorldEditor, ModeMaskDecidesWhichTabsOpen)
{
    WorldEditor editor(nullptr, nullptr);
    lyrWorldEditor gui(editor);
    editor.SetGUILayer(&gui);
    editor.SetEditorModeMask(0);
    EXPECT_FALSE(editor.SetMode(3, true));
    EXPECT_EQ(editor.GetMode(), 0);
    // Bit n of the mask permits mode n, so 1u << 3, which is 8, opens tab 3 and no other.
    editor.SetEditorModeMask(1u << 3);
    EXPECT_TRUE(editor.SetMode(3, true));
    EXPECT_FALSE(editor.SetMode(3, true)); // unchanged
    EXPECT_FALSE(editor.SetMode(13, true));
    EXPECT_TRUE(editor.SetMode(0, true)); // back to no tab is always allowed
    // Two accepted changes, 0 to 3 and 3 to 0, give two refreshes; the refused and unchanged calls
    // must not refresh the buttons.
    EXPECT_EQ(gui.GetModeButtonRefreshes(), 2);
    editor.OnLayersChanged();
    EXPECT_EQ(gui.GetLayerListRefreshes(), 1);
}

TEST(WorldEditor, ActiveToolOfTheCurrentTab)
{
    struct Tool : WorldEditorTool
    {
        int32_t GetID() const override { return 101; }
        void Update(float) override {}
        void Press() override {}
        void Drag() override {}
        void Release() override {}
    } tool;
    WorldEditor editor(nullptr, nullptr);
    editor.SetTool(5, &tool);
    EXPECT_EQ(editor.GetActiveToolID(-1), -1); // no tab current
    EXPECT_EQ(editor.GetActiveToolID(5), 101);
    ASSERT_TRUE(editor.SetMode(5, false));
    EXPECT_EQ(editor.GetActiveToolID(-1), 101);
}

struct IdTool : WorldEditorTool
{
    explicit IdTool(int32_t id) : id(id) {}
    int32_t GetID() const override { return id; }
    void Update(float) override {}
    void Press() override {}
    void Drag() override {}
    void Release() override {}
    int32_t id;
};

TEST(WorldEditor, SelectingAToolByItsIdOpensItsTabOnlyWhereTheTabOffersIt)
{
    IdTool paint(17), smooth(18), place(21);
    WorldEditor editor(nullptr, nullptr);
    editor.AddTool(2, &paint);
    editor.AddTool(2, &smooth);
    editor.AddTool(3, &place);
    editor.SetEditorModeMask(~(1u << 4));
    struct Case
    {
        int32_t tab, id;
        bool selected;
        int32_t mode, active;
    };
    const Case cases[] = {
        {2, 18, true, 2, 18},  // offered
        {2, 21, false, 2, 18}, // another tab's tool
        {3, 21, true, 3, 21},
        {4, 21, false, 3, 21}, // a tab the module does not permit
        {0, 17, false, 3, 21}, // driving has no tools
        {13, 17, false, 3, 21},
        {2, 17, true, 2, 17},
    };
    // The rows run on one editor, so a refused row expects the mode and tool of the row before it.
    // After row one selects 18 on tab 2, the refused 21 on tab 2 still leaves mode 2 and tool 18.
    for (const Case& c : cases)
    {
        EXPECT_EQ(editor.SelectTool(c.tab, c.id), c.selected) << c.tab << " " << c.id;
        EXPECT_EQ(editor.GetMode(), c.mode) << c.tab << " " << c.id;
        EXPECT_EQ(editor.GetActiveToolID(-1), c.active) << c.tab << " " << c.id;
    }
}

TEST(WorldEditor, EachTabKeepsItsOwnAsset)
{
    WorldEditor editor(nullptr, nullptr);
    const KUID grass(400, 1, 0), tree(400, 2, 0);
    editor.SetTabAsset(2, grass);
    editor.SetTabAsset(3, tree);
    EXPECT_EQ(editor.GetTabAsset(2), grass);
    EXPECT_EQ(editor.GetTabAsset(3), tree);
    EXPECT_TRUE(editor.GetTabAsset(-1).IsNull()) << "no tab is current";
    ASSERT_TRUE(editor.SetMode(3, false));
    EXPECT_EQ(editor.GetTabAsset(-1), tree);
    editor.SetTabAsset(-1, grass);
    EXPECT_EQ(editor.GetTabAsset(3), grass);
    editor.SetTabAsset(13, tree);
    EXPECT_TRUE(editor.GetTabAsset(13).IsNull());
    EXPECT_TRUE(editor.GetTabAsset(0).IsNull());
}

TEST(WorldEditor, TheViewsButtonDrivesTheCurrentTabsToolAtThePointerTarget)
{
    // Each call as the tool saw it: what and where.
    struct Recorder : WorldEditorTool
    {
        WorldEditor* editor = nullptr;
        std::vector<std::pair<std::string, float>> seen;
        int32_t GetID() const override { return 21; }
        void Update(float) override {}
        void Note(const char* what)
        {
            WorldCoordinate at;
            // Minus one stands for a call made without a pointer target, so a lost target shows up
            // in the comparison.
            seen.emplace_back(what, editor->GetPointerTarget(at) ? at.x : -1.0f);
        }
        void Press() override { Note("press"); }
        void Drag() override { Note("drag"); }
        void Release() override { Note("release"); }
    } tool;
    WorldEditor editor(nullptr, nullptr);
    tool.editor = &editor;
    editor.AddTool(3, &tool);
    WorldCoordinate at;
    EXPECT_FALSE(editor.GetPointerTarget(at));
    // Driving: no tool takes the button, though the target moves.
    EXPECT_FALSE(editor.PressTool(WorldCoordinate(0, 0, 5.0f, 5.0f, 0.0f, true)));
    ASSERT_TRUE(editor.GetPointerTarget(at));
    EXPECT_FLOAT_EQ(at.x, 5.0f);
    ASSERT_TRUE(editor.SelectTool(3, 21));
    EXPECT_TRUE(editor.PressTool(WorldCoordinate(0, 0, 10.0f, 5.0f, 0.0f, true)));
    EXPECT_TRUE(editor.DragTool(WorldCoordinate(0, 0, 12.0f, 5.0f, 0.0f, true)));
    EXPECT_TRUE(editor.ReleaseTool());
    // ReleaseTool takes no coordinate: the tool sees the target left by the last drag, hence 12
    // twice.
    const std::vector<std::pair<std::string, float>> expected = {{"press", 10.0f}, {"drag", 12.0f}, {"release", 12.0f}};
    EXPECT_EQ(tool.seen, expected);
    editor.ClearPointerTarget();
    EXPECT_FALSE(editor.GetPointerTarget(at));
    ASSERT_TRUE(editor.SetMode(2, true)); // a tab without a chosen tool
    EXPECT_FALSE(editor.ReleaseTool());
    EXPECT_EQ(tool.seen.size(), 3u);
}

TEST(lyrWorldEditor, ModeTabsToggleOnClick)
{
    WorldEditor editor(nullptr, nullptr);
    lyrWorldEditor gui(editor);
    // Tabs clicked earlier stay as they are, so this also checks that clicking one tab does not
    // select a later one.
    for (const char* id : lyrWorldEditor::kModeTabIds)
    {
        EXPECT_FALSE(gui.IsTabSelected(id));
        gui.OnChildEvent(id, 1);
        EXPECT_TRUE(gui.IsTabSelected(id)) << id;
        gui.OnChildEvent(id, 100); // hover does not toggle
        EXPECT_TRUE(gui.IsTabSelected(id));
    }
    EXPECT_FALSE(lyrWorldEditor::IsModeTab("PAUS"));
}

} // namespace worldeditortests
