/*
 * Maps a fixed table of tabs and tools onto one shared row of numbered buttons. Sync reads the
 * editor's mode and tool through the runner and redraws the buttons from the matching table entry,
 * remembering that tab in m_shownTab. A click comes in through OnElement, which finds its tab and
 * tool in the table and hands them to Choose; that asks the editor and then syncs again. The
 * buttons therefore follow the editor's answer, not the click.
 */
#include "tooltabs/EditorToolTabsWindow.h"

#include "module/WorldEditor.h"
#include "tools/EditorTools.h"
#include "tools/EditorWaterTools.h"
#include "element/WindowPlacement.h"

#include "controls/IButton.h"
#include "element/UIWindowSystem.h"
#include "log/ZelLogChannel.h"


namespace
{
std::string ToolButtonId(size_t i)
{
    return "TO_" + std::to_string(i);
}
} // namespace

const std::vector<EditorToolTabsWindow::Tab>& EditorToolTabsWindow::Tabs()
{
    using namespace EditorToolIds;
    // The order of the tools is the order of the buttons, and a tab's first tool is the one its
    // tab button picks, so no list may be empty. The longest list has 8 tools; one longer than
    // kToolButtons would have tools without a button.
    static const std::vector<Tab> tabs = {
        {"M_TL",
         kTopologyTab,
         {{kRaiseGround, "$plnr_tool_raise", 990170},
          {kLowerGround, "$plnr_tool_lower", 990171},
          {kSetHeight, "$plnr_tool_level", 990172},
          {kPaintWater, "$plnr_tool_water", 990173},
          {kClearWater, "$plnr_tool_dry", 990174},
          {kFloodWater, "$plnr_tool_flood", 990175},
          {kAreaSelect, "$plnr_tool_mark_area", 990183},
          {kSectionDelete, "$plnr_tool_delete_section", 990190}}},
        {"M_PT", kPaintTab, {{kPaintDraw, "$plnr_tool_paint", 990176}, {kPaintSet, "$plnr_tool_set_texture", 990177}}},
        {"M_OB",
         kObjectsTab,
         {{kObjectAdd, "$plnr_tool_place", 990178}, {kObjectDelete, "$plnr_tool_delete", 990179}, {kObjectMove, "$plnr_tool_move", 990180}}},
        {"M_TK",
         kTrackTab,
         {{kTrackAdd, "$plnr_tool_lay_track", 990181},
          {kTrackFlatten, "$plnr_tool_flatten", 990182},
          {kTrackSplit, "$plnr_tool_split", 990184},
          {kTrackVertexMove, "$plnr_tool_move_point", 990185},
          {kTrackVertexDelete, "$plnr_tool_delete_point", 990186},
          {kTrackVertexSeparate, "$plnr_tool_separate_point", 990187}}},
        {"M_TS",
         kTracksideTab,
         {{kTracksideAdd, "$plnr_tool_place_trackside", 990188}, {kCameraAdd, "$plnr_tool_camera", 990189}}},
    };
    return tabs;
}

EditorToolTabsWindow::EditorToolTabsWindow(UIWindowSystem* system, WorldEditor& editor, Runner run,
                                           std::function<void()> openLayers, DialogRect** ownerSlot)
    : EditedWorldDialogWindow(system, "ToolTabs", editor, std::move(run), ownerSlot),
      m_openLayers(std::move(openLayers))
{
    // The layout has to be read first, since the buttons looked up below come from it.
    ReadLayout("Interface/planner/ToolTabs.txt");
    // The label stands to the right of the tool's sign at the picture's left end.
    for (size_t i = 0; i < kToolButtons; ++i)
        if (auto* button = dynamic_cast<IButton*>(Find(ToolButtonId(i).c_str()))) {
            button->SetJustify('c');
            button->SetTextOffset(kLabelOffset, 0.0f);
        }
    Show(0, 0);
    PlaceOnScreen();
    Sync();
}

EditorToolTabsWindow::~EditorToolTabsWindow() = default;

void EditorToolTabsWindow::PlaceOnScreen()
{
    // At the top right, clear of the search panel at the top left.
    const UIWindowSystem* screen = GetWindowSystem();
    // Without a window system there is no screen width to align to, and the window goes to the
    // left edge.
    windowplacement::PlaceWindow(
        *this, screen ? windowplacement::RightAlignedLeft(*this, screen->right - screen->left, kMargin) : 0.0f, kTop);
}

void EditorToolTabsWindow::Sync()
{
    if (IsWindowClosed())
        return;
    int32_t mode = -1, tool = -1;
    // Only plain numbers are fetched inside the runner; the elements are changed after it has
    // returned, on the window's own side.
    m_run([&] {
        mode = m_dialog.GetMode();
        tool = m_dialog.GetActiveToolID(-1);
    });
    const Tab* shown = nullptr;
    for (const Tab& tab : Tabs()) {
        if (tab.tab == mode)
            shown = &tab;
        if (IElement* button = Find(tab.id))
            button->SetDisabled(tab.tab == mode);
    }
    // A mode that matches no tab gives -1, and every tool button found is then hidden.
    m_shownTab = shown ? shown->tab : -1;
    for (size_t i = 0; i < kToolButtons; ++i) {
        IElement* button = Find(ToolButtonId(i).c_str());
        if (!button)
            continue;
        // With the paint tab shown, which has two tools, TO_0 and TO_1 are visible and TO_2 to
        // TO_8 are hidden. A hidden button keeps its old caption and picture, which are rewritten
        // before it is shown again.
        const bool offered = shown && i < shown->tools.size();
        button->SetVisible(offered);
        if (!offered)
            continue;
        const Tool& offeredTool = shown->tools[i];
        button->SetText(Zel::PString(Localise(offeredTool.caption).c_str()));
        button->SetAssetImage(offeredTool.Icon());
        button->SetDisabled(offeredTool.id == tool);
    }
}

void EditorToolTabsWindow::Choose(int32_t tab, int32_t tool)
{
    bool chosen = false;
    m_run([&] { chosen = m_dialog.SelectTool(tab, tool); });
    if (!chosen)
        Zel::LogWarning("EditorToolTabsWindow::Choose> tab %d offers no tool %d", tab, tool);
    // Also runs after a refusal, so the buttons show what the editor really has.
    Sync();
}

void EditorToolTabsWindow::OnElement(const std::string& id, int32_t code)
{
    if (m_syncing || IsWindowClosed() || code != 1)
        return;
    // The layers button is not in the table, as it picks no tool, so it is handled before the tabs
    // are searched.
    if (id == "M_LY") {
        if (m_openLayers)
            m_openLayers();
        return;
    }
    for (const Tab& tab : Tabs())
        if (id == tab.id)
            return Choose(tab.tab, tab.tools.front().id);
    for (size_t i = 0; i < kToolButtons; ++i)
        if (id == ToolButtonId(i)) {
            // Goes by the tab last drawn instead of asking the editor, so a click means the tool
            // the user saw: TO_1 with the paint tab shown is kPaintSet. An index past the tab's
            // tools does nothing.
            for (const Tab& tab : Tabs())
                if (tab.tab == m_shownTab && i < tab.tools.size())
                    return Choose(tab.tab, tab.tools[i].id);
            return;
        }
}
