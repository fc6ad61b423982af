#pragma once

#include "windows/EditedWorldDialogWindow.h"

#include "kuid/KUID.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class WorldEditor;

// The editor's tool tabs, at the screen's top right: "planner/ToolTabs.txt" with the mode tabs
// "M_TL" (topology), "M_PT" (paint), "M_OB" (objects), "M_TK" (track), "M_TS" (trackside) and
// "M_LY" (layers), and below them a button for each tool of the chosen tab
// ("TO_0" ...), captioned by the tool ("$plnr_tool_raise" ...) and showing its
// picture (the tool's texture group; none drawn when it is not installed). A tab chooses its
// first tool, a tool button that tool; "M_LY" opens the opener's layer
// panel. The buttons show the editor's tab and tool as they stand after each
// click and whenever the owner asks (Sync), the current ones greyed.
// Calls on the editor go through the runner (EditedWorldDialogWindow).
class EditorToolTabsWindow : public EditedWorldDialogWindow<WorldEditor>
{
public:
    struct Tool
    {
        int32_t id;
        const char* caption;
        // The button's picture, <kuid:-1:icon> (an installed texture group).
        int32_t icon;
        KUID Icon() const { return KUID(-1, icon, 127); }
    };
    struct Tab
    {
        const char* id;
        int32_t tab;
        std::vector<Tool> tools;
    };
    // The tabs the window offers and their tools, in order.
    static const std::vector<Tab>& Tabs();
    static constexpr size_t kToolButtons = 9;
    // How far right of the button's middle its label stands (clear of the sign).
    static constexpr float kLabelOffset = 12.0f;
    static constexpr float kTop = 36.0f;
    // Between the window's right edge and the screen's.
    static constexpr float kMargin = 8.0f;

    EditorToolTabsWindow(UIWindowSystem* system, WorldEditor& editor, Runner run, std::function<void()> openLayers,
                         DialogRect** ownerSlot = nullptr);
    ~EditorToolTabsWindow() override;

    // Shows the editor's current tab and tool.
    void Sync();
    // Stands at the screen's top right (again after the screen's size changed).
    void PlaceOnScreen();
    // The tab whose tools the buttons show (-1 none).
    int32_t GetShownTab() const { return m_shownTab; }

    // The tabs take no keys: with the tabs focused the keys stay the editor's.
    bool OnKey(const UIKeyEvent&) override { return false; }

protected:
    void OnElement(const std::string& id, int32_t code) override;

private:
    void Choose(int32_t tab, int32_t tool);

    std::function<void()> m_openLayers;
    int32_t m_shownTab = -1;
};
