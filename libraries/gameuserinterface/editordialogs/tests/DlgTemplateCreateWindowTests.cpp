// The template creation window opened for a session's rule list: rows of
// properties added, typed, refused and removed with real clicks and keys, the
// save through the save-asset window, the saved template taken into the
// session in place of the rules it was made from; a cancelled copy's clone
// deleted and a failed clone announced.

#include "templates/TemplateCreateWindows.h"

#include "TemplateTestSupport.h"
#include "controls/IEditBox.h"
#include "dialogwindows/DialogWindows.h"
#include "droplist/IDropList.h"
#include "element/UIWindowSystem.h"
#include "index/AssetIndex.h"
#include "rulelist/IRuleList.h"
#include "scroll/IScrollBar.h"
#include "rules/ScenarioBehaviorTemplate.h"
#include "save/DlgSaveAssetWindow.h"
#include "static/IStatic.h"
#include "templates/AssetTemplateCreateServices.h"
#include "templates/DlgTemplateCreate.h"
#include "templates/DlgTemplateCreateWindow.h"
#include "tests/ElementTestSupport.h"
#include "tests/LayoutTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace templatecreatewindowtests
{
using namespace templatetest;

// The asset database's part in memory (clones of the host's templates); the
// window's part goes to the window's own host.
struct Assets
{
    Host* host = nullptr;
    bool cloneFails = false;
    std::vector<KUID> clones, deleted;
};
struct Services final : TemplateCreateServices
{
    Services(Assets& a, TemplateCreateHost& h) : assets(a), window(h) {}
    KUID CloneTemplateAsset(const KUID& asset, bool) override
    {
        if (assets.cloneFails || !assets.host->templates.count(asset.contentId))
            return KUID::Null();
        const KUID clone = Rule(assets.host->nextContent++);
        assets.host->templates[clone.contentId] = assets.host->templates[asset.contentId];
        assets.clones.push_back(clone);
        return clone;
    }
    void DeleteAsset(const KUID& asset) override
    {
        assets.deleted.push_back(asset);
        assets.host->templates.erase(asset.contentId);
    }
    void ShowWarning(const std::string& t, const std::string& s, Answer a) override { window.ShowWarning(t, s, a); }
    void ShowResults(const std::string& t, const std::vector<BehaviorResult>& l) override { window.ShowResults(t, l); }
    void OpenSaveAsset(const std::string& n, const std::string& d, SaveStep s) override { window.OpenSaveAsset(n, d, s); }
    std::vector<std::string> GetPropertyTypes() const override { return {"int", "float", "string", "list"}; }
    std::string Localise(const std::string& key) const override { return window.Localise(key); }
    void CloseWindow() override { window.CloseWindow(); }

    Assets& assets;
    TemplateCreateHost& window;
};

// The key codes the boxes answer.
constexpr int32_t kBackspace = 8, kEnd = 35;

UIPoint MiddleOf(const IElement& element)
{
    return element.ToScreen(UIPoint{(element.left + element.right) / 2.0f, (element.top + element.bottom) / 2.0f});
}

class DlgTemplateCreateWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterRuleListLayoutElements();
        system.SetScreenSize(1024, 768);
        assets.host = &host;
        host.templates[50] = TemplateAsset("Run $(count) trains", {{"count", "int", "Trains", "3"}},
                                           {{20, 0, {{"trains", "count"}}}});
        for (int32_t content : {20, 21}) {
            auto* rule = new ScenarioBehavior(session, Rule(content));
            rule->SetOrderIndex(uint32_t(content));
            ASSERT_NE(session.Add(rule, WorldList::kModeEven), kWorldNoId);
            rule->InitialiseScript();
        }
        list = new IRuleList(nullptr);
        list->left = 10;
        list->top = 10;
        list->right = 300;
        list->bottom = 200;
        IElement::AttachChild(&system, list);
        list->SetRuleList(&session);
        templates.SetRuleList(list);
    }
    void TearDown() override
    {
        templates.CloseWindow();
        system.TearDown();
    }

    DlgTemplateCreateWindow* Window() const { return templates.GetWindow(); }
    template <class Window>
    Window* OpenWindowOf() const
    {
        for (IElement* child = system.LastChild(); child; child = child->PreviousSibling())
            if (auto* window = dynamic_cast<Window*>(child); window && !window->IsWindowClosed())
                return window;
        return nullptr;
    }
    void Click(const IElement* element)
    {
        ASSERT_NE(element, nullptr);
        const UIPoint at = MiddleOf(*element);
        system.OnMouseButton(0, at.x, at.y, UIMouse::kLeftDown);
        system.OnMouseButton(0, at.x, at.y, UIMouse::kLeftWasDown);
    }
    void Key(int32_t code)
    {
        system.OnKey(UIKeyEvent{code, true});
        system.OnKey(UIKeyEvent{code, false});
    }
    void Type(const std::string& text)
    {
        for (char c : text)
            static_cast<W2WindowSystem&>(system).OnChar(uint32_t(uint8_t(c)));
    }
    IEditBox* RowBox(size_t row, DlgTemplateCreateWindow::RowElement element) const
    {
        return dynamic_cast<IEditBox*>(Window()->GetRowElement(row, element));
    }
    std::vector<std::string> RowIds() const
    {
        std::vector<std::string> ids;
        for (size_t i = 0; i < Window()->GetRowCount(); ++i)
            ids.push_back(RowBox(i, DlgTemplateCreateWindow::kIdBox)->GetText());
        return ids;
    }
    // Answers the open warning with its accept.
    void AcceptWarning()
    {
        DlgWarningWindow* warning = OpenWindowOf<DlgWarningWindow>();
        ASSERT_NE(warning, nullptr);
        Click(warning->GetOverlay(0));
        system.Update();
    }

    uitest::FixedFaces faces;
    uitest::InstalledLayouts layouts{VOSK_RESOURCES_DIR};
    UIWindowSystem system;
    Host host;
    BehaviorList session{host};
    AssetIndex index;
    Assets assets;
    IRuleList* list = nullptr;
    TemplateCreateWindows templates{
        &system, session, index,
        [this](TemplateCreateHost& h) { return std::make_unique<Services>(assets, h); },
        [](const std::function<void()>& body) { body(); }};
};

// Rows taller than their pane: its scroll bar shows, and each row added
// scrolls the rows so that the add button stays in view; the wheel over the
// pane scrolls back to the first row and on again to the end; once the rows
// fit again the bar hides.
TEST_F(DlgTemplateCreateWindowTest, RowsTallerThanThePaneScrollIntoItWithItsBar)
{
    templates.OpenTemplateDialog(0, nullptr, {});
    DlgTemplateCreateWindow* window = Window();
    ASSERT_NE(window, nullptr);
    IElement* pane = window->Find("GRPT");
    auto* bar = dynamic_cast<IScrollBar*>(window->Find("SCRL"));
    ASSERT_NE(pane, nullptr);
    ASSERT_NE(bar, nullptr);
    IElement* add = window->Find("ADDP");
    // Four rows fill the pane's 180 pixels (32 a row and 52 for the button).
    for (int i = 0; i < 4; ++i)
        Click(add);
    EXPECT_FALSE(bar->IsVisible()) << "four rows fit";
    EXPECT_FLOAT_EQ(bar->GetValue(), 0.0f);
    IElement* first = window->GetRowElement(0, DlgTemplateCreateWindow::kIdBox);
    const float firstTop = first->top;
    for (size_t rows = 5; rows <= 6; ++rows) {
        SCOPED_TRACE(rows);
        Click(add);
        ASSERT_EQ(window->GetRowCount(), rows) << "the button in view took the click";
        EXPECT_TRUE(bar->IsVisible());
        const float overflow = float(rows) * 32.0f + 52.0f - 180.0f;
        EXPECT_FLOAT_EQ(bar->UpperLimit(), overflow);
        EXPECT_FLOAT_EQ(bar->GetValue(), overflow) << "scrolled to the end";
        EXPECT_FLOAT_EQ(first->top, firstTop - overflow) << "the rows moved with the bar";
        EXPECT_LE(add->bottom, pane->bottom) << "the add button in view";
        EXPECT_GE(add->top, pane->top);
    }

    // The wheel over the pane: back to the first row, then on to the end.
    const UIPoint over = MiddleOf(*window->GetRowElement(5, DlgTemplateCreateWindow::kIdCaption));
    system.OnMouseButton(0, over.x, over.y, UIMouse::kLeftDown);
    system.OnMouseButton(0, over.x, over.y, UIMouse::kLeftWasDown);
    for (const float notch : {1.0f, -1.0f}) {
        SCOPED_TRACE(notch);
        const float end = uitest::WheelToEnd(system, *bar, notch);
        EXPECT_FLOAT_EQ(bar->GetValue(), end);
        EXPECT_FLOAT_EQ(first->top, firstTop - end);
    }

    // All but one removed: the rows fit, the bar hides and they stand where they began.
    while (window->GetRowCount() > 1) {
        Click(window->GetRowElement(window->GetRowCount() - 1, DlgTemplateCreateWindow::kDelete));
        AcceptWarning();
    }
    EXPECT_FALSE(bar->IsVisible());
    EXPECT_FLOAT_EQ(bar->GetValue(), 0.0f);
    EXPECT_FLOAT_EQ(first->top, firstTop);
}

// Made from the session's two rules: three rows from "prop0", the middle one
// removed (asked first), the next row "prop3"; an id with a space is refused
// in the error colour and kept back; the rest typed, the type chosen, the
// description typed; save asks the name in the save-asset window, and the
// saved template stands in the session where its rules were.
TEST_F(DlgTemplateCreateWindowTest, ATemplateMadeFromRulesWithClicksAndKeysIsSavedIntoTheSession)
{
    list->SelectRule(session.GetRulesInOrder()[0]);
    list->SelectRule(session.GetRulesInOrder()[1]);
    templates.OpenTemplateDialog(0, nullptr, session.GetRulesInOrder());
    DlgTemplateCreateWindow* window = Window();
    ASSERT_NE(window, nullptr);
    ASSERT_NE(window->GetRuleList(), nullptr);
    EXPECT_EQ(window->GetRuleList()->RowCount(), 2) << "the rules' copies";
    EXPECT_TRUE(window->GetRuleList()->IsTemplateContentsMode()) << "every rule editable";

    IElement* add = window->Find("ADDP");
    const float addTop = add->top;
    for (int i = 0; i < 3; ++i)
        Click(window->Find("ADDP"));
    EXPECT_EQ(RowIds(), (std::vector<std::string>{"prop0", "prop1", "prop2"}));
    EXPECT_FLOAT_EQ(add->top, addTop + 96.0f) << "below the last row";
    EXPECT_FLOAT_EQ(window->GetRowElement(1, DlgTemplateCreateWindow::kIdBox)->top, addTop + 32.0f + 7.0f);

    Click(window->GetRowElement(1, DlgTemplateCreateWindow::kDelete));
    DlgWarningWindow* question = OpenWindowOf<DlgWarningWindow>();
    ASSERT_NE(question, nullptr) << "a removal is asked first";
    EXPECT_EQ(window->GetRowCount(), 3u);
    AcceptWarning();
    EXPECT_EQ(RowIds(), (std::vector<std::string>{"prop0", "prop2"}));
    EXPECT_FLOAT_EQ(add->top, addTop + 64.0f);
    EXPECT_FLOAT_EQ(window->GetRowElement(1, DlgTemplateCreateWindow::kIdBox)->top, addTop + 32.0f + 7.0f)
        << "the rows after it move up";
    Click(window->Find("ADDP"));
    EXPECT_EQ(RowIds(), (std::vector<std::string>{"prop0", "prop2", "prop3"})) << "prop2 is taken";
    // Two of them go again.
    for (int i = 0; i < 2; ++i) {
        Click(window->GetRowElement(1, DlgTemplateCreateWindow::kDelete));
        AcceptWarning();
    }
    ASSERT_EQ(RowIds(), std::vector<std::string>{"prop0"});

    // The id rubbed out and typed again; a space is refused.
    IEditBox* id = RowBox(0, DlgTemplateCreateWindow::kIdBox);
    Click(id);
    Key(kEnd);
    for (int i = 0; i < 5; ++i)
        Key(kBackspace);
    Type("count");
    EXPECT_EQ(window->GetDialog().GetRows()[0].committedId, "count");
    EXPECT_EQ(id->textColour[2], 1.0f);
    Type(" ");
    EXPECT_EQ(window->GetDialog().GetRows()[0].committedId, "count") << "not taken over";
    EXPECT_EQ(id->textColour[0], 1.0f);
    EXPECT_EQ(id->textColour[2], 0.0f) << "the error colour";
    Key(kBackspace);
    EXPECT_EQ(id->textColour[2], 1.0f);
    Click(RowBox(0, DlgTemplateCreateWindow::kNameBox));
    Type("Trains");
    auto* types = dynamic_cast<IDropList*>(window->GetRowElement(0, DlgTemplateCreateWindow::kTypeList));
    ASSERT_NE(types, nullptr);
    ASSERT_EQ(types->GetEntryList().RowCount(), 4);
    ASSERT_TRUE(types->SelectValue(0));
    types->OnChildEvent(types, UIEvent::kValueChanged);
    Click(window->Find("DESC"));
    Type("Run $(count) trains");
    EXPECT_EQ(window->GetDialog().GetDescriptionText(), "Run $(count) trains");

    Click(window->GetOverlay(0));
    auto* save = OpenWindowOf<DlgSaveAssetWindow>();
    ASSERT_NE(save, nullptr) << "valid: the save-asset window";
    EXPECT_EQ(window->GetSaveWindow(), save);
    EXPECT_EQ(OpenWindowOf<DlgWarningWindow>(), nullptr);
    Click(save->Find("NAME"));
    Type("Yard shunting");
    Click(save->Find("DESC"));
    Type("Shunts a yard");
    Click(save->GetOverlay(0));
    EXPECT_TRUE(save->IsWindowClosed());
    EXPECT_TRUE(window->IsWindowClosed());
    EXPECT_EQ(Window(), nullptr);

    ASSERT_EQ(host.templates.count(900), 1u) << "saved as a new asset";
    const TagContainer& config = host.templates[900];
    auto text = [](const TagContainer& c, const char* tag) { return std::string(c.GetString(T(tag)).TextOrEmpty()); };
    EXPECT_EQ(text(config, "username"), "Yard shunting");
    EXPECT_EQ(text(config, "description"), "Shunts a yard");
    const TagContainer count = config.GetSoup(T("template-properties")).GetSoup(T("count"));
    EXPECT_EQ(text(count, "type"), "int");
    EXPECT_EQ(text(config.GetSoup(T("string-table")), "display-name-count"), "Trains");
    EXPECT_EQ(text(config.GetSoup(T("string-table")), "template-description"), "Run $(count) trains");
    EXPECT_EQ(config.GetSoup(T("rule-properties")).GetTagCount(), 2u);

    std::vector<std::pair<KUID, bool>> rules;
    for (ScenarioBehavior* rule : session.GetRulesInOrder())
        rules.emplace_back(rule->GetAssetKUID(), rule->IsTemplate());
    const std::vector<std::pair<KUID, bool>> expected = {{Rule(900), true}, {Rule(20), false}, {Rule(21), false}};
    EXPECT_EQ(rules, expected) << "the template in place of its rules, its members after it";
    system.Update();
}

// A copy (mode 3) clones the template asset; cancel deletes the clone and
// leaves the session alone. A clone that fails is announced and the window
// closes.
TEST_F(DlgTemplateCreateWindowTest, ACancelledCopyDeletesItsCloneAndAFailedCloneIsAnnounced)
{
    auto* made = new ScenarioBehaviorTemplate(session, Rule(50));
    made->SetOrderIndex(0);
    ASSERT_NE(session.Add(made, WorldList::kModeEven), kWorldNoId);
    made->InitialiseScript();
    const size_t before = session.GetRulesInOrder().size();

    templates.OpenTemplateDialog(3, made, {});
    DlgTemplateCreateWindow* window = Window();
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(assets.clones.size(), 1u);
    EXPECT_EQ(window->GetDialog().GetTemplateAsset(), assets.clones[0]);
    ASSERT_EQ(window->GetRowCount(), 1u) << "the asset's property";
    EXPECT_EQ(RowBox(0, DlgTemplateCreateWindow::kIdBox)->GetText(), "count");
    EXPECT_EQ(RowBox(0, DlgTemplateCreateWindow::kNameBox)->GetText(), "Trains");
    EXPECT_EQ(window->GetRuleList()->RowCount(), 1) << "the asset's member";
    Click(window->GetOverlay(1));
    EXPECT_TRUE(window->IsWindowClosed());
    EXPECT_EQ(assets.deleted, assets.clones) << "the clone went";
    EXPECT_EQ(session.GetRulesInOrder().size(), before);
    system.Update();

    assets.cloneFails = true;
    templates.OpenTemplateDialog(3, made, {});
    EXPECT_EQ(Window(), nullptr) << "closed at once";
    DlgWarningWindow* warning = OpenWindowOf<DlgWarningWindow>();
    ASSERT_NE(warning, nullptr);
    auto* message = dynamic_cast<IStatic*>(warning->Find("MESS"));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(std::string(message->GetText().TextOrEmpty()), "The template could not be copied.");
    AcceptWarning();
    EXPECT_EQ(assets.clones.size(), 1u);
}

} // namespace templatecreatewindowtests
