#include "AssetImageRecorder.h"
#include "FakeReplaceServices.h"
#include "replace/DlgReplace.h"
#include "replace/DlgReplaceWindow.h"
#include "replace/ReplaceAssetList.h"
#include "search/DlgSearchPanelWindow.h"
#include "search/EditedWorldSearchPanelWindow.h"
#include "propedit/DlgPropEdit.h"
#include "propedit/DlgPropEditWindow.h"

#include "draw/DisplayInterface.h"
#include "droplist/IDropList.h"
#include "element/WindowPlacement.h"
#include "grids/AssetCellServices.h"
#include "menu/MenuSoup.h"
#include "pane/IScrollablePane.h"
#include "scroll/IScrollBar.h"
#include "tests/ElementTestSupport.h"
#include "tests/LayoutTestSupport.h"
#include "static/IStatic.h"

#include "clock/AppClock.h"
#include "controls/IEditBox.h"
#include "controls/IRadio.h"
#include "element/UIWindowSystem.h"
#include "fonts/FontManager.h"

#include "bus/NuMessageData.h"
#include "index/AssetIndex.h"
#include "index/AssetIndexRec.h"
#include "index/AssetRecordLock.h"
#include "strings/InterfaceTextDB.h"

#include "time/TTimeDate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace search_panel_window_tests {

class FakeServices : public SearchPanelServices
{
public:
    explicit FakeServices(AssetIndex& index) : m_assets(index) {}
    bool GetAssetInfo(const KUID& kuid, std::string& name, std::string& categories) override
    {
        return m_assets.GetAssetInfo(kuid, name, categories);
    }
    TagContainer GetSettingsSection(const char* section) override { return m_assets.GetSettingsSection(section); }
    void SetSettingsSection(const char* section, TagContainer container) override
    {
        m_assets.SetSettingsSection(section, std::move(container));
    }
    double Now() override { return now; }
    void RefreshAssetLists() override { ++refreshes; }
    KUID GetCurrentTabAsset() override { return KUID(); }
    void ShowMessage(const std::string& text, int32_t) override { messages.push_back(text); }
    void RunEditorCommand(const char* command) override { commands.push_back(command); }
    bool IsBookmarkSet(int32_t bookmark) override { return set[size_t(bookmark)]; }
    void Bookmark(int32_t bookmark, BookmarkOp op) override
    {
        bookmarks.push_back(std::to_string(bookmark) + (op == BookmarkOp::Go ? " go" : " other"));
    }

    void FocusEditorLayer() override { ++editorFocus; }

    double now = 100.0;
    int editorFocus = 0;
    int refreshes = 0;
    std::vector<std::string> messages;
    std::vector<std::string> commands;
    std::vector<std::string> bookmarks;
    std::array<bool, 10> set{};

private:
    SearchPanelIndexAssets m_assets;
};

class NoEditor : public SearchPanelEditor
{
public:
    void SelectTool(int32_t, int32_t) override {}
    void SetTabAsset(int32_t, const KUID&) override {}
};

class SearchPanelWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FontManager::Get().ResetForTests();
        InterfaceTextDB::SetLanguage("US");
        AppClock::Set(50.0);
        system.SetScreenSize(1024, 768);
        index.StartEmptySettings();
        AssetIndexRec record(KUID(9, 1, 0));
        record.name = CXString("Oak 1");
        record.kindCodes = CXString("SCEN");
        record.build = 3.5f;
        record.localPath = Zel::String("local/asset");
        ASSERT_TRUE(index.AddOrMergeRecord(record, nullptr));
        index.SortRecords(false);
        window = new DlgSearchPanelWindow(&system, services, editor, index, Today);
        add = window->Find("ADDF");
        pick = window->Find("PKLS");
        ASSERT_NE(add, nullptr);
        ASSERT_NE(pick, nullptr);
        addTop = add->top;
        pickTop = pick->top;
    }
    void TearDown() override
    {
        std::vector<IElement*> windows;
        for (IElement* c = system.FirstChild(); c; c = c->NextSibling())
            windows.push_back(c);
        for (IElement* w : windows)
            w->Close();
        system.Update();
        FontManager::Get().ResetForTests();
    }
    // One drawn frame of every window.
    void Frame()
    {
        uitest::RecordingDrawTarget target(1024, 768);
        DisplayInterface display;
        display.Begin(0, 0, 1024, 768, &target);
        system.SetDisplay(&display);
        system.Draw();
        system.SetDisplay(nullptr);
        display.End();
    }
    static bool Today(const std::string&, uint64_t& seconds)
    {
        seconds = 0;
        return true;
    }
    // Chooses the open menu's item with this id, as the menu would.
    void Choose(const std::string& id)
    {
        const std::vector<SearchPanelMenuItem>& items = window->MenuItems();
        for (size_t i = 0; i < items.size(); ++i) {
            if (items[i].id != id)
                continue;
            TagContainer soup = TagContainer::MakeNew();
            TagContainer item = MenuSoup::AddItem(soup);
            MenuSoup::SetID(item, id.c_str());
            MenuSoup::SetPointer(item, uint64_t(i + 1));
            MenuSelectMessageData message(Zel::PString("menu-item-selected"), nullptr, item);
            window->HandleMessage(message);
            return;
        }
        ADD_FAILURE() << "no menu item " << id;
    }
    static void Send(IElement* element, int32_t code)
    {
        ASSERT_NE(element, nullptr);
        element->OnChildEvent(element, code);
    }

    uitest::FixedFaces faces;
    uitest::InstalledLayouts layouts{VOSK_SOURCE_DIR "/data"};
    UIWindowSystem system;
    AssetIndex index;
    FakeServices services{index};
    NoEditor editor;
    DlgSearchPanelWindow* window = nullptr;
    IElement* add = nullptr;
    IElement* pick = nullptr;
    float addTop = 0.0f;
    float pickTop = 0.0f;
};

TEST_F(SearchPanelWindow, RowsAreMadeInThePanePlacedAndFollowedByTheFixedElements)
{
    IElement* pane = window->Find("PANE");
    ASSERT_NE(pane, nullptr);
    EXPECT_FLOAT_EQ(window->top, DlgSearchPanelWindow::kWindowTop);
    EXPECT_EQ(window->RowCount(), 0u);
    EXPECT_NE(window->Find("FLBL"), nullptr);
    EXPECT_NE(window->Find("KEYW"), nullptr);
    EXPECT_NE(window->Find("BMK3"), nullptr);

    Send(add, UIEvent::kClicked);
    Send(add, UIEvent::kClicked);
    ASSERT_EQ(window->RowCount(), 2u);
    ASSERT_EQ(window->GetPanel().Filter().rows.size(), 2u);
    for (size_t k = 0; k < 2; ++k) {
        const DlgSearchPanelWindow::RowElements* r = window->Row(k);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->handle->GetParent(), pane);
        const float y = pane->top + 60.0f + 30.0f * float(k);
        EXPECT_FLOAT_EQ(r->handle->top, y) << k;
        EXPECT_FLOAT_EQ(r->handle->left, pane->left + 8.0f) << k;
        EXPECT_FLOAT_EQ(r->type->top, y + 3.0f) << k;
        EXPECT_FLOAT_EQ(r->remove->right, pane->left + 266.0f) << k;
        // A new row names the asset: its type list on "Name", the text box shown alone.
        EXPECT_EQ(r->type->GetSelectedValue(-1), 19) << k;
        EXPECT_STREQ(r->type->GetSelectedName().TextOrEmpty(), "Name") << k;
        EXPECT_EQ(window->ValueControl(k), r->text) << k;
        EXPECT_TRUE(r->text->IsVisible()) << k;
        EXPECT_FALSE(r->choice->IsVisible()) << k;
        EXPECT_FALSE(r->date->IsVisible()) << k;
    }
    EXPECT_FLOAT_EQ(add->top, addTop + 60.0f);
    EXPECT_FLOAT_EQ(pick->top, pickTop + 60.0f);

    // The second row's remove button takes it out; the fixed elements move back up.
    Send(window->Row(1)->remove, UIEvent::kClicked);
    EXPECT_EQ(window->RowCount(), 1u);
    EXPECT_EQ(window->GetPanel().Filter().rows.size(), 1u);
    EXPECT_FLOAT_EQ(add->top, addTop + 30.0f);
    Send(window->Find("CLER"), UIEvent::kClicked);
    EXPECT_EQ(window->RowCount(), 0u);
    EXPECT_FLOAT_EQ(add->top, addTop);
    EXPECT_FLOAT_EQ(pick->top, pickTop);
}

TEST_F(SearchPanelWindow, ValueControlsFollowTheFieldAndFeedTheFilter)
{
    Send(add, UIEvent::kClicked);
    const DlgSearchPanelWindow::RowElements* r = window->Row(0);
    ASSERT_NE(r, nullptr);
    r->text->SetText("Oak", false);
    Send(r->text, UIEvent::kValueChanged);
    EXPECT_EQ(window->GetPanel().Filter().rows[0].value, "Oak");
    EXPECT_DOUBLE_EQ(window->GetPanel().SearchDeadline(), 101.0);
    Send(r->text, IEditBox::kEnter);
    EXPECT_DOUBLE_EQ(window->GetPanel().SearchDeadline(), 100.0);

    // A yes/no field: the choice list alone, holding the field's choices at its default.
    ASSERT_TRUE(r->type->SelectValue(7));
    Send(r->type, UIEvent::kValueChanged);
    EXPECT_EQ(window->GetPanel().Filter().rows[0].field, 7);
    EXPECT_EQ(window->GetPanel().Filter().rows[0].value, "True");
    EXPECT_EQ(window->ValueControl(0), r->choice);
    EXPECT_TRUE(r->choice->IsVisible());
    EXPECT_FALSE(r->text->IsVisible());
    EXPECT_EQ(r->text->GetText(), "");
    EXPECT_EQ(r->choice->GetEntryList().RowCount(), 2);
    EXPECT_STREQ(r->choice->GetSelectedName().TextOrEmpty(), "True");
    ASSERT_TRUE(r->choice->SelectText("False"));
    Send(r->choice, UIEvent::kValueChanged);
    EXPECT_EQ(window->GetPanel().Filter().rows[0].value, "False");

    // A date field shows the date picker; an operator shows no value control.
    ASSERT_TRUE(r->type->SelectValue(4));
    Send(r->type, UIEvent::kValueChanged);
    EXPECT_EQ(window->ValueControl(0), r->date);
    EXPECT_TRUE(r->date->IsVisible());
    ASSERT_TRUE(r->type->SelectValue(30));
    Send(r->type, UIEvent::kValueChanged);
    EXPECT_EQ(window->ValueControl(0), nullptr);
    EXPECT_FALSE(r->text->IsVisible() || r->choice->IsVisible() || r->date->IsVisible());

    // Keywords typed, then entered.
    auto* keywords = dynamic_cast<IEditBox*>(window->Find("KEYW"));
    ASSERT_NE(keywords, nullptr);
    keywords->SetText("red", false);
    Send(keywords, IEditBox::kEnter);
    EXPECT_EQ(window->GetPanel().Filter().keywords, "red");
    // The Enter key itself enters them: the box is one line, no line break is typed.
    keywords->SetText("red oak", false);
    UIKeyEvent enter;
    enter.keyCode = 13;
    enter.down = true;
    keywords->OnKey(enter);
    EXPECT_EQ(keywords->GetText(), "red oak");
    EXPECT_EQ(window->GetPanel().Filter().keywords, "red oak");
}

TEST_F(SearchPanelWindow, TheFrameRunsTheDeadlinesAndShowsTitleDragAndBookmarks)
{
    Send(add, UIEvent::kClicked);
    Send(add, UIEvent::kClicked);
    window->Row(0)->text->SetText("Oak", false);
    Send(window->Row(0)->text, UIEvent::kValueChanged);
    services.now = 101.0;
    window->UpdateFrame();
    EXPECT_EQ(services.refreshes, 1);
    auto* title = dynamic_cast<IStatic*>(window->Find("FLBL"));
    ASSERT_NE(title, nullptr);
    EXPECT_STREQ(title->GetText().TextOrEmpty(), "Asset filter");

    // Pressing a handle drags its row: it is switched on and a gap opens below the rows.
    Send(window->Row(0)->handle, UIEvent::kMouseDown);
    EXPECT_TRUE(window->GetPanel().IsDragging());
    EXPECT_TRUE(window->Row(0)->handle->IsChecked());
    EXPECT_FLOAT_EQ(add->top, addTop + 90.0f);
    Send(window->Row(0)->handle, UIEvent::kMouseUp);
    EXPECT_FALSE(window->GetPanel().IsDragging());
    EXPECT_FALSE(window->Row(0)->handle->IsChecked());
    EXPECT_FLOAT_EQ(add->top, addTop + 60.0f);

    // Dragged below the last row, the first row goes last; its elements show the row now there.
    window->Row(1)->text->SetText("Elm", false);
    Send(window->Row(1)->text, UIEvent::kValueChanged);
    Send(window->Row(0)->handle, UIEvent::kMouseDown);
    window->OnMouseButton(1, UIPoint{window->left + 20.0f, window->top + 400.0f}, 0);
    EXPECT_FLOAT_EQ(window->Row(0)->handle->top, window->Find("PANE")->top + 60.0f + 75.0f - 13.0f);
    Send(window->Row(0)->handle, UIEvent::kMouseUp);
    ASSERT_EQ(window->GetPanel().Filter().rows.size(), 2u);
    EXPECT_EQ(window->GetPanel().Filter().rows[0].value, "Elm");
    EXPECT_EQ(window->GetPanel().Filter().rows[1].value, "Oak");
    EXPECT_EQ(window->Row(0)->text->GetText(), "Elm");
    EXPECT_EQ(window->Row(1)->text->GetText(), "Oak");

    // Bookmark buttons show the editor's bookmarks; a click on a set one jumps there.
    services.set[3] = true;
    window->GetPanel().UpdateBookmarkButtons();
    window->Sync();
    auto* three = dynamic_cast<IRadio*>(window->Find("BMK3"));
    auto* four = dynamic_cast<IRadio*>(window->Find("BMK4"));
    ASSERT_NE(three, nullptr);
    ASSERT_NE(four, nullptr);
    EXPECT_TRUE(three->IsChecked());
    EXPECT_FALSE(four->IsChecked());
    Send(three, UIEvent::kClicked);
    EXPECT_EQ(services.bookmarks, std::vector<std::string>{"3 go"});

    // The search toggle: on, the keywords box takes the focus and keeps the window's; off, the
    // editor layer takes it, and any focus the window gains goes on to the editor.
    window->SetSearchMode(true);
    EXPECT_EQ(window->GetDeepestFocus(), window->Find("KEYW"));
    const int before = services.editorFocus;
    window->OnFocusGained();
    EXPECT_EQ(services.editorFocus, before);
    window->SetSearchMode(false);
    EXPECT_EQ(services.editorFocus, before + 1);
    window->OnFocusGained();
    EXPECT_EQ(services.editorFocus, before + 2);
    // Out of search mode Escape runs no command, nor closes the window (its
    // keys are the panel's: the editor's toggle shows and hides it).
    UIKeyEvent early;
    early.keyCode = 27;
    EXPECT_FALSE(window->OnKey(early));
    EXPECT_TRUE(services.commands.empty());
    EXPECT_FALSE(window->IsWindowClosed());

    // Escape in search mode runs the search toggle's command.
    window->SetSearchMode(true);
    UIKeyEvent escape;
    escape.keyCode = 27;
    EXPECT_TRUE(window->OnKey(escape));
    EXPECT_EQ(services.commands, std::vector<std::string>{DlgSearchPanel::kSearchCommand});
}

TEST_F(SearchPanelWindow, MenusOpenOneAtATimeAndTheirItemsReachThePanel)
{
    IElement* load = window->Find("LDMN");
    ASSERT_NE(load, nullptr);
    Send(load, UIEvent::kMouseDown);
    ASSERT_TRUE(window->IsMenuOpen());
    // Pressing the button again closes the menu.
    Send(load, UIEvent::kMouseDown);
    EXPECT_FALSE(window->IsMenuOpen());
    EXPECT_TRUE(window->MenuItems().empty());

    // A saved default filter: its rows appear and the title names it.
    Send(load, UIEvent::kMouseDown);
    ASSERT_TRUE(window->IsMenuOpen());
    const std::vector<SearchPanelMenuItem> items = window->MenuItems();
    ASSERT_GE(items.size(), 4u);
    EXPECT_EQ(items.back().id, "___delete");
    const SearchPanelMenuItem mine = items.front();
    EXPECT_FALSE(mine.fromHistory);
    Choose(mine.id);
    ASSERT_EQ(window->GetPanel().Filter().rows.size(), 1u);
    EXPECT_EQ(window->RowCount(), 1u);
    EXPECT_EQ(window->GetPanel().Title(), mine.name);
    EXPECT_FLOAT_EQ(add->top, addTop + 30.0f);
    system.Update();

    // The pick-list menu's view switch.
    Send(load, UIEvent::kMouseDown); // closes the load menu
    EXPECT_FALSE(window->IsMenuOpen());
    Send(window->Find("PKMN"), UIEvent::kMouseDown);
    ASSERT_TRUE(window->IsMenuOpen());
    EXPECT_FALSE(window->GetPanel().IsThumbnailView());
    Choose("___thumb_view");
    EXPECT_TRUE(window->GetPanel().IsThumbnailView());
    Send(window->Find("PKMN"), UIEvent::kMouseDown);
    EXPECT_FALSE(window->IsMenuOpen());

    // An unset bookmark's click opens its menu; "set" goes to that bookmark.
    Send(window->Find("BMK2"), UIEvent::kClicked);
    ASSERT_TRUE(window->IsMenuOpen());
    Choose("___bmk_set");
    EXPECT_EQ(services.bookmarks, std::vector<std::string>{"2 other"});
    // The menu's close refreshes the buttons from the editor.
    services.set[2] = true;
    NuMessageData close(Zel::PString("close"), nullptr);
    window->HandleMessage(close);
    EXPECT_TRUE(dynamic_cast<IRadio*>(window->Find("BMK2"))->IsChecked());
}

// The save button's name prompt: a name typed and accepted saves the filter
// under it (the title shows it) and closes the prompt; cancel closes it
// without a save; the panel's close takes an open prompt with it.
TEST_F(SearchPanelWindow, TheSaveButtonsPromptSavesTheFilterUnderTheTypedName)
{
    DlgSearchPanel& panel = window->GetPanel();
    Send(add, UIEvent::kClicked);
    IElement* save = window->Find("SAVF");
    Send(save, UIEvent::kClicked);
    auto* prompt = dynamic_cast<DlgPropEditWindow*>(window->GetSavePrompt());
    ASSERT_NE(prompt, nullptr);
    EXPECT_TRUE(panel.IsSavePromptOpen());
    Send(save, UIEvent::kClicked);
    EXPECT_EQ(window->GetSavePrompt(), prompt) << "one prompt at a time";
    auto* box = dynamic_cast<IEditBox*>(prompt->Find("EDIT"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(system.GetFocusChild(), prompt) << "the prompt takes the typed keys";
    EXPECT_EQ(prompt->GetLayer().GetFocusChild(), box);
    box->SetText("Oaks", false);
    Send(box, IEditBox::kTextChanged);
    Send(prompt->GetOverlay(0), UIEvent::kClicked);
    EXPECT_TRUE(panel.Store().HasSaved("Oaks"));
    EXPECT_FALSE(panel.IsSavePromptOpen());
    EXPECT_EQ(window->GetSavePrompt(), nullptr) << "a saved name closes the prompt";
    EXPECT_EQ(panel.Title(), "Oaks");

    // Cancel: no filter saved.
    Send(save, UIEvent::kClicked);
    prompt = dynamic_cast<DlgPropEditWindow*>(window->GetSavePrompt());
    ASSERT_NE(prompt, nullptr);
    box = dynamic_cast<IEditBox*>(prompt->Find("EDIT"));
    ASSERT_NE(box, nullptr);
    box->SetText("Elms", false);
    Send(box, IEditBox::kTextChanged);
    Send(prompt->GetOverlay(1), UIEvent::kClicked);
    EXPECT_EQ(window->GetSavePrompt(), nullptr);
    EXPECT_FALSE(panel.IsSavePromptOpen());
    EXPECT_FALSE(panel.Store().HasSaved("Elms"));

    // The panel closes with its prompt open: both go.
    Send(save, UIEvent::kClicked);
    ASSERT_NE(window->GetSavePrompt(), nullptr);
    window->Close();
    system.Update();
    for (IElement* c = system.FirstChild(); c; c = c->NextSibling())
        EXPECT_EQ(dynamic_cast<DlgPropEditWindow*>(c), nullptr) << "the prompt closed with the panel";
}

// The load menu's delete item: a prompt of the saved filters by name whose
// chosen one is deleted; a filter saved while it is open does not shift the
// choice; cancel deletes nothing.
TEST_F(SearchPanelWindow, TheDeleteItemsPromptDeletesTheChosenSavedFilter)
{
    DlgSearchPanel& panel = window->GetPanel();
    Send(add, UIEvent::kClicked);
    panel.OnSaveButton();
    panel.OnSaveNameEntered(0, "Oaks");
    ASSERT_TRUE(panel.Store().HasSaved("Oaks"));
    const auto openPrompt = [&] {
        // A menu still open closes at the first press (a chosen item leaves it to its pipe).
        if (window->IsMenuOpen())
            Send(window->Find("LDMN"), UIEvent::kMouseDown);
        Send(window->Find("LDMN"), UIEvent::kMouseDown);
        EXPECT_TRUE(window->IsMenuOpen());
        Choose("___delete");
        return dynamic_cast<DlgPropEditWindow*>(window->GetDeletePrompt());
    };
    DlgPropEditWindow* prompt = openPrompt();
    ASSERT_NE(prompt, nullptr);
    // Cancel: nothing deleted.
    Send(prompt->GetOverlay(1), UIEvent::kClicked);
    EXPECT_EQ(window->GetDeletePrompt(), nullptr);
    EXPECT_TRUE(panel.Store().HasSaved("Oaks"));

    prompt = openPrompt();
    ASSERT_NE(prompt, nullptr);
    // A save while the prompt is open ("Ashes" sorts before "Oaks").
    panel.OnSaveButton();
    panel.OnSaveNameEntered(0, "Ashes");
    ASSERT_TRUE(panel.Store().HasSaved("Ashes"));
    prompt->GetPrompt().SetListText("Oaks");
    Send(prompt->GetOverlay(0), UIEvent::kClicked);
    EXPECT_FALSE(panel.Store().HasSaved("Oaks")) << "the chosen filter is deleted";
    EXPECT_TRUE(panel.Store().HasSaved("Ashes")) << "and only that one";
    EXPECT_EQ(window->GetDeletePrompt(), nullptr);
}

TEST_F(SearchPanelWindow, ThePickListShowsItsEntriesAndLosesTheSelectedOneToBackspace)
{
    auto* list = dynamic_cast<IDropList*>(pick);
    ASSERT_NE(list, nullptr);
    window->GetPanel().OnAssetsDropped({KUID(9, 1, 0), KUID(77, 77, 0)}); // the second is unknown
    window->Sync();
    ASSERT_EQ(list->GetEntryList().RowCount(), 1);
    EXPECT_EQ(list->GetSelectedKUID(), KUID(9, 1, 0));
    EXPECT_STREQ(list->GetSelectedName().TextOrEmpty(), "Oak 1");

    // Backspace only while the pick list has the focus.
    UIKeyEvent backspace;
    backspace.keyCode = 8;
    window->OnKey(backspace);
    EXPECT_EQ(window->GetPanel().PickList().Entries().size(), 1u);
    pick->TakeFocus();
    ASSERT_EQ(window->GetDeepestFocus(), pick);
    EXPECT_TRUE(window->OnKey(backspace));
    EXPECT_TRUE(window->GetPanel().PickList().Entries().empty());
    EXPECT_EQ(list->GetEntryList().RowCount(), 0);
}

// The pick list is shown open under its text line; the menu's view switch
// turns it into 72-pixel rows, each with its asset's thumbnail (4:3, asked at
// its width) before the name, and back into rows as high as the font with
// no images.
TEST_F(SearchPanelWindow, ThePickListsThumbnailViewShowsEachEntrysThumbnailIn72PixelRows)
{
    AssetRecordLock ash = index.CreateRecord(KUID(9, 2, 0), "Ash 2");
    ASSERT_TRUE(ash);
    ash->kindCodes = CXString("SCEN");
    ash = AssetRecordLock();
    auto* list = dynamic_cast<IDropList*>(pick);
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->listAlways) << "the entries are in view";
    EXPECT_GT(list->GetListHeight(), 100.0f);
    window->GetPanel().OnAssetsDropped({KUID(9, 1, 0), KUID(9, 2, 0)});
    window->Sync();
    ASSERT_EQ(list->GetEntryList().RowCount(), 2);
    editordialogstest::AssetImageRecorder images;
    AssetCellServices::Install(&images);
    uitest::RecordingDrawTarget target(1024, 768);
    auto frame = [&] {
        images.draws.clear();
        DisplayInterface display;
        display.Begin(0, 0, 1024, 768, &target);
        system.SetDisplay(&display);
        system.Draw();
        system.SetDisplay(nullptr);
        display.End();
    };
    struct Step
    {
        bool thumbnails;
        float rowHeight;
        size_t images;
    };
    const DLEntryList& rows = list->GetEntryList();
    for (const Step& step : {Step{false, 15.0f, 0}, Step{true, 72.0f, 2}, Step{false, 15.0f, 0}}) {
        SCOPED_TRACE(step.thumbnails ? "thumbnails" : "list");
        if (window->GetPanel().IsThumbnailView() != step.thumbnails) {
            if (window->IsMenuOpen())
                Send(window->Find("PKMN"), UIEvent::kMouseDown); // the last choice's menu
            Send(window->Find("PKMN"), UIEvent::kMouseDown);
            Choose("___thumb_view");
        }
        ASSERT_EQ(window->GetPanel().IsThumbnailView(), step.thumbnails);
        frame();
        EXPECT_EQ(rows.IsThumbnailView(), step.thumbnails);
        EXPECT_FLOAT_EQ(rows.rowHeight, step.rowHeight);
        ASSERT_EQ(images.draws.size(), step.images);
        for (size_t k = 0; k < images.draws.size(); ++k) {
            const editordialogstest::AssetImageRecorder::Draw& d = images.draws[k];
            EXPECT_EQ(d.kuid, rows.RowAt(int32_t(k))->asset) << k;
            EXPECT_EQ(d.pixels, int32_t(DLEntryList::kThumbnailWidth)) << k;
            EXPECT_FLOAT_EQ(d.x1 - d.x0, DLEntryList::kThumbnailWidth) << k;
            EXPECT_FLOAT_EQ(d.y1 - d.y0, DLEntryList::kThumbnailHeight) << k;
            EXPECT_FLOAT_EQ(d.y0 - images.draws[0].y0, 72.0f * float(k)) << "a row each";
        }
    }
    AssetCellServices::Install(nullptr);
}

// The window is as tall as the panel wants: rows and pick-list entries make
// it taller, by 30 a row and by their content, up to the screen less 100;
// "PANE" ends 10 above the window's bottom, and the layout's root, 100
// taller than the window, answers the window's hit test.
TEST_F(SearchPanelWindow, TheWindowGrowsWithItsRowsAndPickListUpToTheScreenLess100)
{
    auto* list = dynamic_cast<IDropList*>(pick);
    IElement* pane = window->Find("PANE");
    ASSERT_TRUE(list && pane);
    const float laidOut = list->GetListHeight();
    const float first = window->Height();
    EXPECT_FLOAT_EQ(first, 20.0f + laidOut + 198.0f) << "no rows, the layout's pick list";
    EXPECT_FLOAT_EQ(pane->bottom, first - 10.0f);
    EXPECT_FLOAT_EQ(window->GetLayer().Height(), first + 100.0f);
    Send(add, UIEvent::kClicked);
    Send(add, UIEvent::kClicked);
    EXPECT_FLOAT_EQ(window->Height(), first + 60.0f);
    EXPECT_FLOAT_EQ(pane->bottom, first + 50.0f);

    // Entries beyond the layout's height make the list and the window taller.
    std::vector<KUID> many;
    for (int32_t i = 0; i < 12; ++i) {
        AssetRecordLock record = index.CreateRecord(KUID(9, 100 + i, 0), ("Elm " + std::to_string(i)).c_str());
        ASSERT_TRUE(record);
        record->kindCodes = CXString("SCEN");
        many.push_back(KUID(9, 100 + i, 0));
    }
    window->GetPanel().OnAssetsDropped(many);
    window->Sync();
    const DLEntryList& rows = list->GetEntryList();
    const float content = rows.headerLength + rows.GetContentLength() + 2.0f;
    ASSERT_GT(content, laidOut);
    EXPECT_FLOAT_EQ(list->GetListHeight(), content);
    EXPECT_FLOAT_EQ(window->Height(), 20.0f + content + 60.0f + 198.0f);

    // At most the screen less 100.
    for (int i = 0; i < 20; ++i)
        Send(add, UIEvent::kClicked);
    EXPECT_FLOAT_EQ(window->Height(), 768.0f - 100.0f);
    EXPECT_FLOAT_EQ(pane->bottom, 768.0f - 110.0f);

    // The hit test is the root's: 100 below the window still answers.
    const float x = window->left + 10.0f;
    EXPECT_TRUE(window->HitTest(UIPoint{x, window->bottom + 60.0f}));
    EXPECT_FALSE(window->HitTest(UIPoint{x, window->bottom + 120.0f}));
    EXPECT_FALSE(window->HitTest(UIPoint{x, window->top - 1.0f}));
}

// More rows than the window holds at its most: "SCRL" beside the pane shows
// and scrolls the pane over the wanted height, its bar or the wheel over the
// pane moving the rows and the fixed elements alike (and the next layout
// keeps them there); at the end the pick list is in view.
TEST_F(SearchPanelWindow, APaneTallerThanTheWindowScrollsByItsBarAndByTheWheel)
{
    auto* pane = dynamic_cast<IScrollablePane*>(window->Find("PANE"));
    auto* bar = dynamic_cast<IScrollBar*>(window->Find("SCRL"));
    auto* list = dynamic_cast<IDropList*>(pick);
    ASSERT_TRUE(pane && bar && list);
    EXPECT_EQ(pane->GetVerticalBar(), bar) << "the pane scrolls with the layout's bar";
    EXPECT_LE(pane->right, bar->left) << "the bar stands beside the pane";
    EXPECT_LE(bar->right, window->GetLayer().right) << "inside the window";
    EXPECT_FALSE(bar->IsVisible()) << "everything fits";

    for (int i = 0; i < 20; ++i)
        Send(add, UIEvent::kClicked);
    ASSERT_FLOAT_EQ(window->Height(), 768.0f - 100.0f);
    const float wanted = window->GetPanel().GetWantedHeight(list->bottom - list->top, list->GetListHeight());
    const float overflow = wanted - window->Height();
    ASSERT_GT(overflow, 100.0f);
    EXPECT_TRUE(bar->IsVisible());
    EXPECT_FLOAT_EQ(bar->UpperLimit(), overflow);
    EXPECT_FLOAT_EQ(bar->top, pane->top);
    EXPECT_FLOAT_EQ(bar->bottom, pane->bottom) << "the bar as tall as the pane";
    const float firstTop = pane->top + 60.0f;
    const float addAt = addTop + 600.0f;
    EXPECT_FLOAT_EQ(window->Row(0)->handle->top, firstTop);

    const auto scrolledBy = [&](float by) {
        EXPECT_FLOAT_EQ(window->Row(0)->handle->top, firstTop - by);
        EXPECT_FLOAT_EQ(window->Row(19)->type->top, firstTop + 570.0f + 3.0f - by);
        EXPECT_FLOAT_EQ(add->top, addAt - by);
    };
    bar->SetValue(40.0f, true);
    ASSERT_FLOAT_EQ(bar->GetValue(), 40.0f);
    scrolledBy(40.0f);
    window->Sync();
    Frame();
    scrolledBy(40.0f);

    bar->SetValue(overflow, true);
    Frame();
    scrolledBy(overflow);
    const DLEntryList& entries = list->GetEntryList();
    EXPECT_GE(entries.top, pane->top);
    EXPECT_LE(entries.bottom, pane->bottom) << "the pick list in view at the end";

    // The wheel over the pane's empty margin: back to the top, then on to the end.
    const UIPoint over = pane->ToScreen(UIPoint{pane->left + 4.0f, pane->top + 300.0f});
    system.OnMouseButton(0, over.x, over.y, UIMouse::kLeftDown);
    system.OnMouseButton(0, over.x, over.y, UIMouse::kLeftWasDown);
    for (const float notch : {1.0f, -1.0f}) {
        SCOPED_TRACE(notch);
        const float end = uitest::WheelToEnd(system, *bar, notch);
        EXPECT_FLOAT_EQ(bar->GetValue(), end);
        scrolledBy(end);
    }

    // Rows removed until everything fits: the bar hides and nothing stays scrolled.
    Send(window->Find("CLER"), UIEvent::kClicked);
    EXPECT_FALSE(bar->IsVisible());
    EXPECT_FLOAT_EQ(bar->GetValue(), 0.0f);
    EXPECT_FLOAT_EQ(add->top, addTop);
}

// A row's type list opens below its box while the pane has room for it there
// and above the box where it would pass the pane's bottom (the window shows
// and takes presses only inside itself); a press on one of its entries
// through the window system gives the row that field.
TEST_F(SearchPanelWindow, ARowsTypeListOpensWhereThePaneHasRoomAndAPressedEntryBecomesTheRowsField)
{
    IElement* pane = window->Find("PANE");
    ASSERT_NE(pane, nullptr);
    for (int i = 0; i < 20; ++i)
        Send(add, UIEvent::kClicked);
    ASSERT_FLOAT_EQ(window->Height(), 768.0f - 100.0f);
    // The last row whose box is in view.
    size_t last = 0;
    for (size_t k = 0; k < window->RowCount(); ++k)
        if (window->Row(k)->type->bottom <= pane->bottom)
            last = k;
    IDropList* type = window->Row(last)->type;
    const float open = std::min(type->GetEntryList().GetContentLength(), type->GetListHeight());
    ASSERT_GT(type->bottom + open, pane->bottom) << "no room below the last row in view";
    EXPECT_FALSE(window->Row(0)->type->opensUpward) << "room below the first row";
    EXPECT_TRUE(type->opensUpward);

    // A press on a list's box through the window system, frames until it is open.
    const auto openList = [&](IDropList& list) {
        const UIPoint box = list.ToScreen(UIPoint{(list.left + list.right) / 2.0f, (list.top + list.bottom) / 2.0f});
        system.OnMouseButton(0, box.x, box.y, UIMouse::kLeftDown);
        system.OnMouseButton(0, box.x, box.y, UIMouse::kLeftWasDown);
        for (int i = 0; i < 12; ++i)
            Frame();
    };
    // The pointer over the open list's nth shown row (from 0), a press and
    // frames; the entry that was under it.
    const auto pressShown = [&](IDropList& list, int32_t nth) -> const DLEntry* {
        const DLEntryList& entries = list.GetEntryList();
        const IScrollBar* listBar = list.GetScrollBarElement();
        const float scrolled = listBar != nullptr && listBar->IsVisible() ? listBar->GetValue() : 0.0f;
        const int32_t shown = int32_t(scrolled / entries.rowHeight) + nth;
        if (shown >= entries.RowCount())
            return nullptr;
        const UIPoint at = entries.ToScreen(
            UIPoint{(entries.left + entries.right) / 2.0f,
                    entries.top + entries.headerLength + entries.rowHeight * (float(shown) + 0.5f) - scrolled});
        system.OnMouseButton(0, at.x, at.y, 0);
        Frame();
        system.OnMouseButton(0, at.x, at.y, UIMouse::kLeftDown);
        system.OnMouseButton(0, at.x, at.y, UIMouse::kLeftWasDown);
        for (int i = 0; i < 3; ++i)
            Frame();
        return entries.RowAt(shown);
    };
    openList(*type);
    const DLEntryList& entries = type->GetEntryList();
    ASSERT_TRUE(type->IsListOpen());
    ASSERT_TRUE(entries.IsVisible());
    EXPECT_FLOAT_EQ(entries.bottom, type->top - IDropList::kUpwardGap);
    EXPECT_FLOAT_EQ(entries.bottom - entries.top, open);
    EXPECT_GE(entries.top, pane->top) << "inside the pane";

    // The list scrolled to "Name": the entry under its second shown row.
    const DLEntry* pressed = pressShown(*type, 1);
    ASSERT_NE(pressed, nullptr);
    const int32_t field = pressed->value;
    ASSERT_NE(field, SearchPanelRow::kNameField);
    EXPECT_EQ(window->GetPanel().Filter().rows[last].field, field) << "the pressed entry reached the row";
    EXPECT_EQ(type->GetSelectedValue(-1), field) << "and stays picked";
    EXPECT_EQ(window->GetPanel().Filter().rows[0].field, SearchPanelRow::kNameField) << "the other rows keep theirs";

    // A yes/no row's choice list: its pressed entry is the row's value.
    window->GetPanel().OnFilterTypeChanged(0, 2);
    window->Sync();
    IDropList* choice = window->Row(0)->choice;
    ASSERT_EQ(window->ValueControl(0), choice);
    ASSERT_GE(choice->GetEntryList().RowCount(), 2);
    openList(*choice);
    ASSERT_TRUE(choice->IsListOpen());
    EXPECT_FALSE(choice->opensUpward);
    const std::string before = window->GetPanel().Filter().rows[0].value;
    pressed = pressShown(*choice, 0);
    ASSERT_NE(pressed, nullptr);
    ASSERT_NE(pressed->name.TextOrEmpty(), before) << "another choice than the row's";
    EXPECT_EQ(window->GetPanel().Filter().rows[0].value, pressed->name.TextOrEmpty());
    EXPECT_EQ(choice->GetSelectedName().TextOrEmpty(), window->GetPanel().Filter().rows[0].value);

    // Scrolled to the end the rows stand higher: the same row's list opens below again.
    auto* bar = dynamic_cast<IScrollBar*>(window->Find("SCRL"));
    ASSERT_NE(bar, nullptr);
    bar->SetValue(bar->UpperLimit(), true);
    window->Sync();
    ASSERT_LE(type->bottom + open, pane->bottom);
    EXPECT_FALSE(type->opensUpward);
}

// Assets go between windows by dragging with the pointer: a pick-list entry
// let go over the replace window's target or source list becomes a target or
// the source there and stays in the pick list; the replace window's source
// dragged onto the pick list joins it (and leaves the replace window); a
// pick-list entry let go where nothing takes it leaves the pick list.
TEST_F(SearchPanelWindow, AssetsDraggedBetweenThePickListAndTheReplaceWindowsListsLandWhereTheyAreLetGo)
{
    for (const auto& [kuid, name] : {std::pair{KUID(9, 3, 0), "Oak"}, std::pair{KUID(9, 4, 0), "Birch"}}) {
        AssetRecordLock record = index.CreateRecord(kuid, name);
        ASSERT_TRUE(record);
        record->kindCodes = CXString("SCEN");
    }
    replacetests::Services replaceServices;
    DlgReplace replace(replaceServices);
    auto* replaceWindow = new DlgReplaceWindow(&system, replace, replaceServices,
                                               [](const std::function<void()>& body) { body(); });
    // Well away from the panel (and from the screen's origin).
    windowplacement::PlaceWindow(*replaceWindow, 420.0f, 300.0f);
    auto* targets = dynamic_cast<ReplaceAssetList*>(replaceWindow->Find("TRGT"));
    auto* source = dynamic_cast<ReplaceAssetList*>(replaceWindow->Find("SRCE"));
    auto* list = dynamic_cast<IDropList*>(pick);
    ASSERT_TRUE(targets && source && list);
    EXPECT_TRUE(list->allowDrag && list->allowDrop) << "the layout lets assets out of and into the pick list";
    window->GetPanel().OnAssetsDropped({KUID(9, 3, 0), KUID(9, 4, 0)});
    window->Sync();
    Frame();
    const DLEntryList& rows = list->GetEntryList();
    ASSERT_EQ(rows.RowCount(), 2);
    ASSERT_TRUE(rows.IsVisible());

    const auto centre = [](const IElement& e) {
        const UIPoint a = e.ToScreen(UIPoint{e.left, e.top});
        const UIPoint b = e.ToScreen(UIPoint{e.right, e.bottom});
        return UIPoint{(a.x + b.x) / 2.0f, (a.y + b.y) / 2.0f};
    };
    const auto rowAt = [&](const std::string& name) {
        for (int32_t row = 0; row < rows.RowCount(); ++row)
            if (name == rows.RowAt(row)->name.TextOrEmpty()) {
                const float y = rows.top + rows.headerLength + rows.rowHeight * (float(row) + 0.5f);
                return rows.ToScreen(UIPoint{rows.left + 30.0f, y});
            }
        ADD_FAILURE() << "no pick-list row " << name;
        return UIPoint{};
    };
    constexpr uint32_t kPress = UIMouse::kLeftDown;
    constexpr uint32_t kHeld = UIMouse::kLeftDown | UIMouse::kLeftWasDown;
    constexpr uint32_t kRelease = UIMouse::kLeftWasDown;
    // Press at one point, move a little and then to the other, let go there.
    const auto drag = [&](UIPoint from, UIPoint to) {
        system.OnMouseButton(0, from.x, from.y, kPress);
        system.OnMouseButton(0, from.x + 6.0f, from.y, kHeld);
        for (int i = 0; i < 3; ++i) {
            system.OnMouseButton(0, to.x, to.y, kHeld);
            Frame();
        }
        system.OnMouseButton(0, to.x, to.y, kRelease);
        Frame();
    };

    drag(rowAt("Oak"), centre(*targets));
    EXPECT_EQ(replace.GetTargets(), std::vector<KUID>{KUID(9, 3, 0)});
    EXPECT_EQ(targets->RowCount(), 1);
    EXPECT_EQ(window->GetPanel().PickList().Entries().size(), 2u) << "a drag out of the pick list copies";
    ASSERT_EQ(rows.RowCount(), 2);

    drag(rowAt("Birch"), centre(*source));
    EXPECT_EQ(replace.GetSourceEntry(), KUID(9, 4, 0));
    EXPECT_EQ(window->GetPanel().PickList().Entries().size(), 2u);

    // Birch leaves the pick list over empty screen; the replace window's source brings it back.
    drag(rowAt("Birch"), UIPoint{960.0f, 740.0f});
    ASSERT_EQ(window->GetPanel().PickList().Entries().size(), 1u);
    EXPECT_EQ(window->GetPanel().PickList().Entries()[0].kuid, KUID(9, 3, 0));
    EXPECT_EQ(rows.RowCount(), 1);
    EXPECT_EQ(replace.GetSourceEntry(), KUID(9, 4, 0)) << "the replace window keeps its own";
    drag(centre(*source), centre(rows));
    ASSERT_EQ(window->GetPanel().PickList().Entries().size(), 2u);
    EXPECT_EQ(window->GetPanel().PickList().Entries()[1].kuid, KUID(9, 4, 0));
    EXPECT_EQ(list->GetSelectedKUID(), KUID(9, 4, 0)) << "the dropped asset is selected";
    EXPECT_FALSE(replace.HasSource()) << "dragged out of the source list";

    // An entry let go over its own pick list stays, once; a press without a move picks it.
    drag(rowAt("Oak"), centre(rows));
    EXPECT_EQ(window->GetPanel().PickList().Entries().size(), 2u);
    const UIPoint oak = rowAt("Oak");
    system.OnMouseButton(0, oak.x, oak.y, kPress);
    system.OnMouseButton(0, oak.x, oak.y, kRelease);
    Frame();
    EXPECT_EQ(list->GetSelectedKUID(), KUID(9, 3, 0));
    EXPECT_EQ(window->GetPanel().PickList().Entries().size(), 2u);
    EXPECT_EQ(replace.GetTargets(), std::vector<KUID>{KUID(9, 3, 0)});
    replaceWindow->Close();
}

// Every call of the runner's services runs inside the runner; one that does
// not run (the editor gone) is answered "no" or empty.
TEST(SearchPanelRunnerServicesTest, EveryCallGoesThroughTheRunnerAndAnUnrunCallAnswersEmpty)
{
    AssetIndex index;
    FakeServices services(index);
    services.set[3] = true;
    struct Editor : SearchPanelEditor
    {
        std::vector<std::string> calls;
        void SelectTool(int32_t tab, int32_t tool) override
        {
            calls.push_back("select " + std::to_string(tab) + " " + std::to_string(tool));
        }
        void SetTabAsset(int32_t tab, const KUID& kuid) override
        {
            calls.push_back("asset " + std::to_string(tab) + " " + kuid.ToString().TextOrEmpty());
        }
    } editor;
    bool running = true;
    int runs = 0;
    SearchPanelRunnerServices runner(
        [&](const std::function<void()>& body) {
            ++runs;
            if (!running)
                return;
            body();
        },
        services, editor);

    EXPECT_DOUBLE_EQ(runner.Now(), 100.0);
    EXPECT_TRUE(runner.IsBookmarkSet(3));
    runner.Bookmark(3, SearchPanelServices::BookmarkOp::Go);
    runner.ShowMessage("note", 16);
    runner.SelectTool(3, 21);
    runner.SetTabAsset(3, KUID(-1, 990014, 127));
    runner.FocusEditorLayer();
    EXPECT_EQ(runs, 7);
    EXPECT_EQ(services.bookmarks, std::vector<std::string>{"3 go"});
    EXPECT_EQ(services.messages, std::vector<std::string>{"note"});
    EXPECT_EQ(editor.calls, (std::vector<std::string>{"select 3 21", "asset 3 <kuid:-1:990014>"}));
    EXPECT_EQ(services.editorFocus, 1);

    running = false;
    EXPECT_DOUBLE_EQ(runner.Now(), 0.0);
    EXPECT_FALSE(runner.IsBookmarkSet(3));
    EXPECT_TRUE(runner.GetCurrentTabAsset().IsNull());
    std::string name = "kept", categories;
    EXPECT_FALSE(runner.GetAssetInfo(KUID(-1, 990014, 127), name, categories));
    runner.SelectTool(2, 17);
    EXPECT_EQ(editor.calls.size(), 2u) << "nothing reached the editor";
}

// The date field's text in the locale's short form: today for an empty text,
// a local midnight for a date, refused for no date.
TEST(SearchPanelRunnerServicesTest, ADateTextIsTheSecondsOfItsLocalMidnight)
{
    TTimeDate::SetDateFormat("d/M/yyyy", "/");
    uint64_t today = 0, other = 0;
    ASSERT_TRUE(EditedWorldSearchPanelWindow::LocalDayStart("", today));
    TTimeDate date;
    date.SetDate(2024, 3, 5);
    ASSERT_TRUE(EditedWorldSearchPanelWindow::LocalDayStart("5/3/2024", other));
    EXPECT_EQ(int64_t(other), date.DateToTime64());
    EXPECT_GT(today, other);
    EXPECT_FALSE(EditedWorldSearchPanelWindow::LocalDayStart("no date", other));
    TTimeDate::SetDateFormat(nullptr, nullptr);
}

} // namespace search_panel_window_tests
