#pragma once

#include "search/DlgSearchPanel.h"

#include "dialogwindows/LayoutDialogWindow.h"

#include "bus/NuMessagePipe.h"
#include "bus/NuMessageRecipient.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

class IDropList;
class IEditBox;
class IRadio;

// The search panel's window over "Interface/planner/DlgSearchPanel.txt": it
// forwards its elements' events to the DlgSearchPanel it owns and shows the
// panel's state after each one (and once a frame, after the deadlines ran).
// Each filter row is six elements it makes in "PANE": the handle "MOVF", the
// type list "FTYP", the value box, choice list and date picker (all "FTXT",
// one shown by the field's kind) and the remove button "REMF"; the fixed
// elements below the rows follow the panel's offset. The load, pick-list and
// bookmark menus are context menus joined to the window by one pipe:
// pressing a menu button while a menu is open closes it instead. UI thread only.
class DlgSearchPanelWindow : public LayoutDialogWindow, public NuMessageRecipient
{
public:
    static constexpr const char* kLayout = "Interface/planner/DlgSearchPanel.txt";
    static constexpr float kWindowTop = 36.0f;

    DlgSearchPanelWindow(UIWindowSystem* system, SearchPanelServices& services, SearchPanelEditor& editor,
                         AssetIndex& index, SearchPanelDayStart dayStart, DialogRect** ownerSlot = nullptr);
    ~DlgSearchPanelWindow() override;

    DlgSearchPanel& GetPanel() { return *m_panel; }

    // The elements of row k (null past the last row).
    struct RowElements
    {
        IRadio* handle = nullptr;
        IDropList* type = nullptr;
        IEditBox* text = nullptr;
        IDropList* choice = nullptr;
        IEditBox* date = nullptr;
        IRadio* remove = nullptr;
        int32_t filledField = -1; // the field the value controls were made for
        int32_t shownField = -1;  // the field the type list was last given
        std::string shownValue;   // the value the choice list was last given
    };
    const RowElements* Row(size_t k) const { return k < m_rows.size() ? &m_rows[k] : nullptr; }
    size_t RowCount() const { return m_rows.size(); }
    // The value control row k shows (null for an operator row).
    IElement* ValueControl(size_t k) const;

    // The editor's search toggle: on, the keywords box takes the focus; off, the editor layer.
    void SetSearchMode(bool on);
    // Out of search mode the focus goes on to the editor layer.
    void OnFocusGained() override;

    bool IsMenuOpen() const { return m_menuPipe.IsLinked(); }
    // The save button's name prompt while it is open (null otherwise): a
    // DlgPropEditWindow whose answers go to the panel's save; a saved name
    // closes it, and it closes with the panel.
    DialogRect* GetSavePrompt() const { return m_savePrompt; }
    // The load menu's delete item's prompt while it is open: the saved
    // filters by name; the chosen one is deleted and the prompt closes.
    DialogRect* GetDeletePrompt() const { return m_deletePrompt; }
    // The open menu's items (an item's pointer is its index + 1).
    const std::vector<SearchPanelMenuItem>& MenuItems() const { return m_menuItems; }

    void OnChildEvent(IElement* source, int32_t code) override;
    // "menu-item-selected" acts by the item's id; "close" refreshes the bookmark buttons.
    int HandleMessage(NuMessageData& message) override;
    void Close() override;
    bool OnKey(const UIKeyEvent& key) override;
    // The window's handling, then the dragged row follows the pointer.
    bool OnMouseButton(uint64_t pointer, UIPoint point, uint32_t flags) override;
    void UpdateFrame() override;
    // Shows the panel's rows, offsets, title and bookmark buttons, then lays
    // the window out: the pick list's rows as tall as their content (at
    // least as tall as the layout makes them), the
    // window as tall as the panel wants (at most the screen less 100, the
    // pane then scrolling over the wanted height with "SCRL", shown only
    // then, and the wheel), the layout's root 100 taller than the window and
    // "PANE" ending 10 above its bottom.
    void Sync();
    // The layout's root answers, the point taken into the window's frame
    // (at its place 36 below the screen's top, moved up by 36).
    bool HitTest(UIPoint point) const override;

protected:
    void OnElement(const std::string& id, int32_t code) override;

private:
    void LayOutWindow();
    // How far "SCRL" has scrolled the pane: rows and fixed elements are
    // placed this much higher than their places in the content.
    float Scrolled() const;
    // The rows take the entries just pressed in their type and choice lists.
    void TakeListPicks();
    // Each row's type and choice lists open below their box, or above it
    // where the pane has no room below.
    void OpenRowListsWhereTheyFit();
    void MakeRow();
    void CloseRow(RowElements& row);
    void FillRow(size_t k);
    std::string ValueOf(size_t k) const;
    // Opens the items below the button, or closes the open menu.
    void ToggleMenu(const char* button, std::vector<SearchPanelMenuItem> items, int32_t bookmark);
    void CloseMenu();
    // The panel's pick list takes the selection "PKLS" shows.
    void TakePickListSelection();
    // An entry dragged out of "PKLS" that nothing took.
    void OnPickListDragRejected(IDropList& list);

    SearchPanelServices& m_services;
    std::unique_ptr<DlgSearchPanel> m_panel;
    IElement* m_pane = nullptr;
    IElement* m_root = nullptr;
    float m_layoutListHeight = -1.0f; // the pick list's height as the layout gives it
    std::vector<RowElements> m_rows;
    // The fixed elements and their tops as laid out.
    std::vector<std::pair<IElement*, float>> m_fixed;
    // The pick list's KUIDs as "PKLS" shows them.
    std::vector<KUID> m_shownPickList;
    // Opens the save button's name prompt (once).
    void OpenSavePrompt();
    void OpenDeletePrompt();

    DialogRect* m_savePrompt = nullptr;
    DialogRect* m_deletePrompt = nullptr;
    // The keys of the delete prompt's entries, by their values.
    std::vector<std::string> m_deleteKeys;
    // The prompt's answers find the panel gone once this is.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    NuMessagePipe m_menuPipe;
    std::vector<SearchPanelMenuItem> m_menuItems;
    int32_t m_menuBookmark = -1;
    float m_shownOffset = 0.0f;
    int32_t m_eventRow = -1;
    bool m_syncing = false;
};
