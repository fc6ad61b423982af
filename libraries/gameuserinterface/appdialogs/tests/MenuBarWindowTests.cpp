#include "dialogwindows/DialogWindows.h"
#include "dialogwindows/DlgHelpSearchWindow.h"
#include "menubar/DlgMenuBar.h"

#include "bus/NuMessageData.h"
#include "clock/AppClock.h"
#include "controls/IEditBox.h"
#include "controls/IRadio.h"
#include "draw/DisplayInterface.h"
#include "element/UIServices.h"
#include "element/UIWindowSystem.h"
#include "fonts/FontManager.h"
#include "layout/WidgetLayoutElements.h"
#include "menu/ContextualMenu.h"
#include "menu/MenuSoup.h"
#include "static/IStatic.h"
#include "tests/ElementTestSupport.h"
#include "tests/LayoutTestSupport.h"
#include "window/VWindow.h"

#include "storage/HolvarAssetAccessorFolder.h"
#include "strings/InterfaceTextDB.h"

#include <gtest/gtest.h>

#include <cmath>

namespace menubarwindowtests {

class MenuBarStripTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FontManager::Get().ResetForTests();
        AppClock::Set(50.0);
        system.SetScreenSize(1024, 768);
        system.SetPointerPosition(UIPoint{500, 500});
    }
    void TearDown() override
    {
        std::vector<IElement*> windows;
        for (IElement* c = system.FirstChild(); c; c = c->NextSibling())
            windows.push_back(c);
        for (IElement* window : windows)
            window->Close();
        system.Update();
        FontManager::Get().ResetForTests();
    }
    DlgMenuBar* MakeBar()
    {
        DlgMenuBar::Services services;
        lyrMenuBar::Services& s = services.actions;
        s.canCloseAll = [this] { return agree; };
        s.postToGameWindow = [this](const std::string& m) { toWindow.push_back(m); };
        s.shellOpen = [this](const std::string& a) { opened.push_back(a); };
        s.activeModule = [] { return lyrMenuBar::Module::None; };
        s.openSettings = [this] { ++settings; };
        services.lockSetting = [this] { return lockSetting; };
        return new DlgMenuBar(&system, std::move(services));
    }
    static void Click(IElement* element, int32_t code = 1)
    {
        ASSERT_NE(element, nullptr);
        element->OnChildEvent(element, code);
    }
    // The window buttons shown, by the windows they stand for.
    std::vector<int> Shown(const DlgMenuBar& bar)
    {
        std::vector<int> shown;
        const auto& buttons = bar.GetWindowButtons().GetButtons();
        for (size_t i = 0; i < buttons.size(); ++i)
            if (buttons[i].visible)
                shown.push_back(int(i));
        return shown;
    }

    uitest::FixedFaces faces;
    uitest::InstalledLayouts layouts{VOSK_RESOURCES_DIR};
    UIWindowSystem system;
    bool agree = true, lockSetting = true;
    int32_t settings = 0;
    std::vector<std::string> toWindow, opened;
};

TEST_F(MenuBarStripTest, TheBarSpansTheScreenAndReservesItsStrip)
{
    DlgMenuBar* bar = MakeBar();
    EXPECT_EQ(system.GetHelpHost(), bar);
    EXPECT_FLOAT_EQ(bar->left, 0.0f);
    EXPECT_FLOAT_EQ(bar->top, 0.0f);
    EXPECT_FLOAT_EQ(bar->right, 1024.0f);
    EXPECT_EQ(bar->GetZLevel(), DlgMenuBar::kZLevel);
    EXPECT_FLOAT_EQ(bar->GetReservedHeight(), 36.0f);
    IElement* help = bar->Find("HLPM");
    ASSERT_NE(help, nullptr);
    EXPECT_FLOAT_EQ(help->left, 985.0f);
    EXPECT_FALSE(bar->Find("IWEB")->IsVisible());
    // Over the strip the bar takes the pointer; below it, the pointer passes.
    EXPECT_TRUE(bar->HitTest(UIPoint{300, 10}));
    EXPECT_FALSE(bar->HitTest(UIPoint{300, 100}));

    // A wider screen: the help button keeps its distance from the right edge.
    system.SetScreenSize(1280, 800);
    EXPECT_FLOAT_EQ(bar->right, 1280.0f);
    EXPECT_FLOAT_EQ(help->left, 985.0f + 256.0f);

    // A dialog opened now starts below the strip, however small the screen.
    system.SetScreenSize(1024, 60);
    auto* box = new DlgMsgBoxWindow(&system, "x", nullptr, 0);
    EXPECT_GE(box->top, 36.0f);

    // A lockable bar with "lock-menubar" off slides out of the way.
    bar->lockable = true;
    lockSetting = false;
    AppClock::Advance(1.0);
    bar->UpdateFrame();
    EXPECT_FLOAT_EQ(bar->GetReservedHeight(), 0.0f);
    bar->SetShown(true, 2.0);
    AppClock::Advance(1.0);
    bar->UpdateFrame();
    EXPECT_FLOAT_EQ(bar->GetReservedHeight(), 36.0f) << "slid back in and kept there for two seconds";
    AppClock::Advance(1.5);
    bar->UpdateFrame();
    EXPECT_FLOAT_EQ(bar->GetReservedHeight(), 0.0f);
    bar->SetBarVisible(false);
    EXPECT_FLOAT_EQ(bar->GetReservedHeight(), 0.0f);
}

// The button menu a caller holds shown or hidden stays so, frame after
// frame and whatever the lock setting says, until asked again; an open main
// menu still shows it. A time keeps it only that long; 0 lets go.
TEST_F(MenuBarStripTest, TheButtonMenuHeldWithoutATimeOutStaysUntilAskedAgain)
{
    struct Case
    {
        bool lockable, locked, show;
        double seconds;
        // The reserved height once the strip has slid (1 s on), after 10 s more of frames, and the held state.
        float now, later;
        int32_t held;
    };
    const Case cases[] = {
        {false, true, false, -1.0, 0.0f, 0.0f, 0},   {false, true, true, -1.0, 36.0f, 36.0f, 1},
        {true, false, true, -1.0, 36.0f, 36.0f, 1},  {true, true, false, -1.0, 0.0f, 0.0f, 0},
        {false, true, false, 2.0, 0.0f, 36.0f, -1},  {true, false, true, 2.0, 36.0f, 0.0f, -1},
        {false, true, false, 0.0, 36.0f, 36.0f, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lockable << c.locked << c.show << " " << c.seconds);
        DlgMenuBar* bar = MakeBar();
        bar->lockable = c.lockable;
        lockSetting = c.locked;
        bar->UpdateFrame();
        bar->ShowButtonMenu(c.show, c.seconds);
        EXPECT_EQ(bar->GetHeldButtonMenu(), c.held);
        AppClock::Advance(1.0);
        bar->UpdateFrame();
        EXPECT_FLOAT_EQ(bar->GetReservedHeight(), c.now);
        for (int frame = 0; frame < 20; ++frame) {
            AppClock::Advance(0.5);
            bar->UpdateFrame();
        }
        EXPECT_FLOAT_EQ(bar->GetReservedHeight(), c.later);
        bar->Close();
        system.Update();
    }

    // Held hidden: the main menu opened still shows the strip,
    // which hides again once it closes; asked again, it shows.
    DlgMenuBar* bar = MakeBar();
    const auto frameOn = [&] {
        AppClock::Advance(1.0);
        bar->UpdateFrame();
    };
    bar->ShowButtonMenu(false, -1.0);
    frameOn();
    EXPECT_FLOAT_EQ(bar->GetReservedHeight(), 0.0f);
    bar->ShowMainMenu(true);
    ASSERT_TRUE(bar->IsMenuOpen());
    frameOn();
    EXPECT_FLOAT_EQ(bar->GetReservedHeight(), 36.0f);
    bar->ShowMainMenu(false);
    system.Update();
    ASSERT_FALSE(bar->IsMenuOpen());
    frameOn();
    EXPECT_FLOAT_EQ(bar->GetReservedHeight(), 0.0f);
    bar->ShowButtonMenu(true, 0.0);
    EXPECT_EQ(bar->GetHeldButtonMenu(), -1);
    frameOn();
    EXPECT_FLOAT_EQ(bar->GetReservedHeight(), 36.0f);
}

TEST_F(MenuBarStripTest, APressFromTheWindowSystemReachesTheMenuButtonOnTheStrip)
{
    DlgMenuBar* bar = MakeBar();
    EXPECT_EQ(system.GetFocusChild(), nullptr) << "the bar takes no keys";
    // The bar went to the corner without its layer: the strip is where it is drawn.
    EXPECT_FLOAT_EQ(bar->GetLayer().top, 0.0f);
    EXPECT_FLOAT_EQ(bar->GetLayer().left, 0.0f);
    // The pointer's press, as the window system hands it on, opens the main menu.
    system.IElement::OnMouseButton(0, UIPoint{60, 18}, UIMouse::kLeftDown);
    EXPECT_TRUE(bar->IsMenuOpen());
    system.IElement::OnMouseButton(0, UIPoint{60, 18}, UIMouse::kLeftWasDown);
    EXPECT_TRUE(bar->IsMenuOpen()) << "the release on the button keeps it open";
}

TEST_F(MenuBarStripTest, WindowButtonsPageBetweenFourHundredPixels)
{
    DlgMenuBar* bar = MakeBar();
    IElement* next = bar->Find("NXTM");
    IElement* previous = bar->Find("PRVM");
    ASSERT_TRUE(next && previous);
    // Narrow the screen until 400 pixels lie between the arrows.
    const float gap = next->left - previous->right;
    system.SetScreenSize(1024.0f - (gap - 400.0f), 768.0f);
    ASSERT_FLOAT_EQ(next->left - previous->right, 400.0f);
    EXPECT_EQ(bar->GetWindowButtons().Fit(), 2u);

    std::vector<VWindow*> windows;
    for (int i = 0; i < 5; ++i)
        windows.push_back(new VWindow(&system));
    bar->AddWindowButton("one", "", windows[0]);
    bar->AddWindowButton("two", "", windows[1]);
    EXPECT_EQ(Shown(*bar), (std::vector<int>{0, 1}));
    EXPECT_FALSE(next->IsVisible());
    EXPECT_FALSE(windows[0]->IsVisible()) << "minimised to the bar";
    for (int i = 2; i < 5; ++i)
        bar->AddWindowButton("w" + std::to_string(i), "", windows[size_t(i)]);
    EXPECT_EQ(Shown(*bar), (std::vector<int>{2, 3, 4}));
    EXPECT_TRUE(next->IsVisible() && previous->IsVisible());
    EXPECT_TRUE(next->IsEnabled());
    EXPECT_FALSE(previous->IsEnabled());
    MenuBarButton* oldestShown = bar->FindWindowButton(windows[2]);
    ASSERT_NE(oldestShown, nullptr);
    EXPECT_FLOAT_EQ(oldestShown->left, next->left - 118.0f) << "right to left in list order";

    Click(next);
    Click(next);
    EXPECT_EQ(Shown(*bar), (std::vector<int>{0, 1, 2}));
    EXPECT_FALSE(next->IsEnabled());

    // A window button's click gives its window back.
    Click(bar->FindWindowButton(windows[1]));
    EXPECT_TRUE(windows[1]->IsVisible());
    EXPECT_EQ(bar->FindWindowButton(windows[1]), nullptr);
    EXPECT_EQ(bar->GetWindowButtons().GetButtons().size(), 4u);

    // A minimised window that closes without being restored loses its button.
    windows[3]->Close();
    system.Update();
    bar->UpdateFrame();
    EXPECT_EQ(bar->FindWindowButton(windows[3]), nullptr);
    EXPECT_EQ(bar->GetWindowButtons().GetButtons().size(), 3u);
}

TEST_F(MenuBarStripTest, TheMenusOpenFromTheBarAndRunTheirEntries)
{
    DlgMenuBar* bar = MakeBar();
    IElement module;
    bar->AddMenuItem("Find", "FIND", &module);
    bar->AddMenuSeparator(&module);
    IRadio* left = bar->AddLeftButton(&module, KUID(), "tip", "LEFT", "Topic", 4);
    EXPECT_FLOAT_EQ(left->left, 128.0f + 8.0f);

    // The Menu button's press opens the main menu under the strip, and toggles it.
    Click(bar->Find("MENU"), 102);
    ASSERT_TRUE(bar->IsMenuOpen());
    ContextualMenu* menu = bar->GetOpenMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_FLOAT_EQ(menu->top, 36.0f);
    Click(bar->Find("MENU"), 102);
    EXPECT_FALSE(bar->IsMenuOpen());
    system.Update();
    EXPECT_EQ(ContextualMenu::GetOpenCount(), 0) << "the menu itself closed";

    // The entries act through the bar: options open, QUIT asks the game window once.
    auto choose = [&](const char* id) {
        TagContainer item = TagContainer::MakeNew();
        MenuSoup::SetName(item, id);
        MenuSoup::SetID(item, id);
        MenuSelectMessageData message(Zel::PString("menu-item-selected"), nullptr, item);
        return bar->HandleMessage(message);
    };
    choose("SETS");
    EXPECT_EQ(settings, 1);
    // Achievements that cannot show say so in a notice.
    choose("ACHV");
    DlgWarningWindow* notice = nullptr;
    for (IElement* c = system.FirstChild(); c; c = c->NextSibling())
        if (auto* w = dynamic_cast<DlgWarningWindow*>(c))
            notice = w;
    ASSERT_NE(notice, nullptr);
    EXPECT_STREQ(dynamic_cast<IStatic*>(notice->Find("MESS"))->GetText().TextOrEmpty(),
                 "The achievements are not available.");
    notice->Close();
    choose("QUIT");
    EXPECT_TRUE(bar->IsCloseRequested());
    EXPECT_EQ(toWindow, std::vector<std::string>{"Close"});
    bar->UpdateFrame();
    bar->RequestClose();
    EXPECT_EQ(toWindow, std::vector<std::string>{"Close"}) << "one Close per request";
    bar->PostCancelClose();
    EXPECT_EQ(toWindow, (std::vector<std::string>{"Close", "Cancel-Close"}));

    // Clicks of a left button reach its owner as 1, for either mouse button.
    struct Owner : IElement
    {
        std::vector<int32_t> codes;
        void OnChildEvent(IElement*, int32_t code) override { codes.push_back(code); }
    } owner;
    IRadio* second = bar->AddLeftButton(&owner, KUID(), "", "SCND", "", 0);
    EXPECT_FLOAT_EQ(second->left, left->right + 4.0f + 8.0f);
    Click(second, 2);
    EXPECT_EQ(owner.codes, std::vector<int32_t>{1});

    // The module's entries and buttons go; the bar's own stay.
    const float previousBefore = bar->Find("PRVM")->left;
    bar->RemoveOwnerItems(&module);
    const auto& entries = bar->GetMainMenu();
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[0].id, "SETS");
    EXPECT_EQ(entries[4].name, "-");
    EXPECT_FLOAT_EQ(bar->Find("PRVM")->left, previousBefore - (26.0f + 8.0f + 4.0f));
}

TEST_F(MenuBarStripTest, RightButtonsLineUpLeftOfTheHelpButtonAndCloseUpWhenOneGoes)
{
    DlgMenuBar* bar = MakeBar();
    struct Recipient : NuMessageRecipient
    {
        std::vector<std::string> heard;
        int HandleMessage(NuMessageData& message) override
        {
            heard.push_back(message.name.TextOrEmpty());
            return 0;
        }
    } script;
    IElement* next = bar->Find("NXTM");
    const float nextLeft = next->left;
    IRadio* first = bar->AddRightButton(KUID(), "Screenshot", "capture", "Capture_Screenshot", &script);
    IRadio* second = bar->AddRightButton(KUID(), "Library", "click", "", &script);
    EXPECT_FLOAT_EQ(first->left, 985.0f - 34.0f);
    EXPECT_FLOAT_EQ(second->left, 985.0f - 68.0f);
    EXPECT_FLOAT_EQ(next->left, nextLeft - 68.0f);

    Click(second, 2);
    EXPECT_EQ(script.heard, std::vector<std::string>{"click"});

    IElement stranger;
    EXPECT_FALSE(bar->RemoveRightButton(&stranger));
    EXPECT_TRUE(bar->RemoveRightButton(first));
    EXPECT_FLOAT_EQ(second->left, 985.0f - 34.0f) << "the row closes up";
    EXPECT_FLOAT_EQ(next->left, nextLeft - 34.0f);
    EXPECT_FALSE(bar->RemoveRightButton(first));

    // A wider screen re-places the row from the right.
    system.SetScreenSize(1280, 768);
    EXPECT_FLOAT_EQ(second->left, 985.0f + 256.0f - 34.0f);
}

// A right button's text is drawn over its icon; a blinking button's place
// is lit behind it every other half second until its end (-1: until
// changed), after which its end reads 0; a button not of the bar has none.
TEST_F(MenuBarStripTest, ARightButtonsTextIsDrawnAndABlinkingButtonIsLitEveryOtherHalfSecond)
{
    DlgMenuBar* bar = MakeBar();
    IRadio* button = bar->AddRightButton(KUID(), "Mail", "click", "", nullptr);
    ASSERT_NE(button, nullptr);
    const UIPoint at = button->ToScreen(UIPoint{button->left, button->top});
    // What one draw of the bar puts on the button's place: the light's quad, and glyphs.
    auto drawn = [&](size_t& lights, size_t& glyphs) {
        uitest::RecordingDrawTarget target(1024, 768);
        uitest::DrawOnce(*bar, target);
        lights = glyphs = 0;
        for (const auto& call : target.calls) {
            bool inside = true;
            for (const UIVertex& v : call.vertices)
                inside = inside && v.x >= at.x - 0.5f && v.x <= at.x + button->Width() + 0.5f && v.y >= at.y - 0.5f &&
                         v.y <= at.y + button->Height() + 0.5f;
            if (!inside)
                continue;
            const bool whole = call.vertices.size() == 4 && std::abs(call.vertices[0].x - at.x) < 0.5f &&
                               std::abs(call.vertices[2].x - at.x - button->Width()) < 0.5f &&
                               std::abs(call.vertices[2].y - at.y - button->Height()) < 0.5f;
            ++(whole ? lights : glyphs);
        }
    };
    size_t lights = 0, glyphs = 0;
    drawn(lights, glyphs);
    EXPECT_EQ(lights + glyphs, 0u) << "an icon with no text and no blink";

    bar->SetRightButtonText(button, "3");
    EXPECT_EQ(bar->GetRightButtonText(button), "3");
    drawn(lights, glyphs);
    EXPECT_EQ(lights, 0u);
    EXPECT_GT(glyphs, 0u) << "its text over the icon";

    struct Step
    {
        double advance;
        bool lit;
        double endAfter;
    };
    bar->SetButtonBlinkEnd(button, AppClock::Get() + 1.75);
    const double end = AppClock::Get() + 1.75;
    const Step steps[] = {{0.0, false, end}, {0.5, true, end}, {0.5, false, end}, {0.5, true, end},
                          {0.5, false, 0.0}, {0.5, false, 0.0}};
    for (const Step& step : steps) {
        AppClock::Advance(step.advance);
        SCOPED_TRACE(AppClock::Get());
        EXPECT_EQ(bar->IsButtonLit(button), step.lit);
        drawn(lights, glyphs);
        EXPECT_EQ(lights, step.lit ? 1u : 0u);
        EXPECT_DOUBLE_EQ(bar->GetButtonBlinkEnd(button), step.endAfter);
    }
    bar->SetButtonBlinkEnd(button, -1.0);
    for (int i = 0; i < 6; ++i) {
        AppClock::Advance(0.5);
        EXPECT_EQ(bar->IsButtonLit(button), (int64_t(std::floor(AppClock::Get() * 2.0)) & 1) != 0);
    }
    EXPECT_DOUBLE_EQ(bar->GetButtonBlinkEnd(button), -1.0) << "until changed";
    bar->SetButtonBlinkEnd(button, 0.0);
    EXPECT_FALSE(bar->IsButtonLit(button));

    IRadio stranger;
    bar->SetButtonBlinkEnd(&stranger, -1.0);
    bar->SetRightButtonText(&stranger, "x");
    EXPECT_DOUBLE_EQ(bar->GetButtonBlinkEnd(&stranger), 0.0);
    EXPECT_EQ(bar->GetRightButtonText(&stranger), "");
}

TEST_F(MenuBarStripTest, HelpModeSearchesTheOnlineHelpThroughItsOwnWindow)
{
    DlgMenuBar* bar = MakeBar();
    Click(bar->Find("HLPM"));
    ASSERT_TRUE(bar->IsMenuOpen()) << "the help menu";
    EXPECT_FLOAT_EQ(bar->GetOpenMenu()->top, 36.0f);
    EXPECT_LE(bar->GetOpenMenu()->left, bar->Find("HLPM")->left);
    bar->ShowMainMenu(false);
    system.Update();
    // A press that reaches the help button from beneath a modal window still opens it.
    IElement* help = bar->Find("HLPM");
    help->OnMouseButton(0, UIPoint{help->left + 2, help->top + 2},
                        UIMouse::kOutsideMoved | (UIMouse::kLeftDown << UIMouse::kOutsideShift));
    EXPECT_TRUE(bar->IsMenuOpen());
    bar->ShowMainMenu(false);
    system.Update();

    TagContainer item = TagContainer::MakeNew();
    MenuSoup::SetID(item, "HPMD");
    MenuSelectMessageData message(Zel::PString("menu-item-selected"), nullptr, item);
    bar->HandleMessage(message);
    ASSERT_TRUE(bar->IsHelpMode());
    EXPECT_EQ(system.GetCursorKind(), 7);
    DlgHelpSearchWindow* search = bar->GetHelpSearch();
    ASSERT_NE(search, nullptr);
    EXPECT_FLOAT_EQ(search->right, 1024.0f);
    EXPECT_FLOAT_EQ(search->top, 36.0f);
    // Its elements stand inside it on the screen (placing the window must not
    // carry them out of its frame).
    for (const char* id : {"EDIT", "SRCH"}) {
        IElement* element = search->Find(id);
        ASSERT_NE(element, nullptr) << id;
        const UIPoint a = element->ToScreen(UIPoint{element->left, element->top});
        const UIPoint b = element->ToScreen(UIPoint{element->right, element->bottom});
        EXPECT_TRUE(a.x >= search->left && b.x <= search->right && a.y >= search->top && b.y <= search->bottom)
            << id << " at " << a.x << "," << a.y << " " << b.x << "," << b.y;
    }

    // An element's help text is offered until the user types.
    bar->SetHelpText(Zel::PString("Offered"));
    auto* edit = dynamic_cast<IEditBox*>(search->Find("EDIT"));
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->GetText(), "Offered");
    edit->SetText("a  b", false);
    bar->SetHelpText(Zel::PString("Another"));
    EXPECT_EQ(edit->GetText(), "a  b");

    Click(search->Find("SRCH"));
    EXPECT_EQ(opened, std::vector<std::string>{"https://help.q8mgames.com/help.php?text=a+b"});
    EXPECT_FALSE(bar->IsHelpMode());
    EXPECT_EQ(system.GetCursorKind(), 0);
    EXPECT_TRUE(search->IsWindowClosed());

    // A bar that closes in help mode takes its search window along and gives up the help host.
    bar->SetHelpMode(true);
    ASSERT_NE(bar->GetHelpSearch(), nullptr);
    bar->Close();
    EXPECT_EQ(system.GetHelpHost(), nullptr);
    EXPECT_EQ(bar->GetHelpSearch(), nullptr);
    system.Update();
    EXPECT_EQ(system.GetChildCount(), 0u) << "no menu or window left open";
}

} // namespace menubarwindowtests
