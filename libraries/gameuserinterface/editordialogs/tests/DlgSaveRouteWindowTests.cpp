// The route save dialog in its window: the radios and name boxes show the
// dialog's choices, clicks and typed names reach it, the accept button follows
// whether the answer is complete, and accept, Enter or a close from outside
// end it; every call on the dialog goes through the window's runner.

#include "save/DlgSaveRouteWindow.h"

#include "SaveDialogTestSupport.h"

#include "controls/IButton.h"
#include "controls/IEditBox.h"
#include "controls/IRadio.h"
#include "element/UIWindowSystem.h"
#include "tests/ElementTestSupport.h"
#include "tests/LayoutTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace dlgsaveroutewindowtests
{

using savedialogtest::Services;

// Services that note whether the window's runner was running when the dialog called them.
struct RunnerServices : Services
{
    // Points at the fixture's flag and has to be set before a dialog can close its window, since
    // CloseWindow reads through it unchecked.
    const bool* inside = nullptr;
    int32_t closesOutside = 0;
    void CloseWindow() override
    {
        // The base class still counts every close, and the second counter only adds those made
        // outside the runner.
        Services::CloseWindow();
        closesOutside += *inside ? 0 : 1;
    }
};

// Each test makes its dialog first and then opens a window on it, because the window works on the
// dialog by reference. The fixture holds the screen, the services and the flag that tells whether
// the runner is active.
class SaveRouteWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        system.SetScreenSize(1024, 768);
        services.inside = &inside;
    }
    // A last update lets the system remove windows the test has closed while the fixture's members
    // still exist.
    void TearDown() override { system.Update(); }

    DlgSaveRouteWindow* Open(DlgSaveRoute& dialog)
    {
        // The window is created on the system and is not deleted by the tests. Its runner raises
        // the flag for just as long as the body runs, which is how the services tell a call made
        // through it from one made around it.
        return new DlgSaveRouteWindow(&system, dialog, [this](const std::function<void()>& body) {
            ++runs;
            inside = true;
            body();
            inside = false;
        });
    }
    static void Press(LayoutDialogWindow& window, const char* id)
    {
        IElement* element = window.Find(id);
        ASSERT_NE(element, nullptr) << id;
        // The element gets the event with itself as the sender, so the press takes the element's
        // own route to the window. A failed assertion above leaves only this helper, and the test
        // goes on.
        element->OnChildEvent(element, 1);
    }
    static void Type(LayoutDialogWindow& window, const char* id, const std::string& text)
    {
        auto* box = dynamic_cast<IEditBox*>(window.Find(id));
        ASSERT_NE(box, nullptr) << id;
        box->SetText(text, false);
        // The change is announced by hand after the text is set, so the window hears of the typed
        // name even if setting it sends no event.
        window.OnChildEvent(box, IEditBox::kTextChanged);
    }
    static bool Checked(LayoutDialogWindow& window, const char* id)
    {
        auto* radio = dynamic_cast<IRadio*>(window.Find(id));
        // A missing element or one that is no radio counts as unchecked, so a false answer alone
        // does not prove that the radio exists.
        return radio && radio->IsChecked();
    }
    static bool Enabled(LayoutDialogWindow& window, const char* id)
    {
        IElement* element = window.Find(id);
        return element && element->IsEnabled();
    }

    // Faces and layouts are declared before the system and are therefore destroyed after it.
    uitest::FixedFaces faces;
    uitest::InstalledLayouts layouts{VOSK_RESOURCES_DIR};
    UIWindowSystem system;
    RunnerServices services;
    bool inside = false;
    int32_t runs = 0;
};

TEST_F(SaveRouteWindowTest, SavingAsANewRouteTakesTheTypedNameAndAcceptFollowsWhetherOneIsGiven)
{
    int32_t calls = 0;
    DlgSaveRoute dialog(services, [&](DlgSaveRoute& d) {
        ++calls;
        // Checked inside the callback, so these are the choices at the moment of the accept. 3 is
        // the route choice that "SNEW" makes.
        EXPECT_EQ(d.routeChoice, 3);
        EXPECT_EQ(d.newRouteName, "Hill line");
    });
    DlgSaveRouteWindow* window = Open(dialog);
    ASSERT_TRUE(window->IsShown());
    // The user's own route with its session: over both, the name greyed.
    EXPECT_TRUE(Checked(*window, "SOVR"));
    EXPECT_FALSE(Checked(*window, "SNEW"));
    EXPECT_TRUE(Checked(*window, "S_OW"));
    EXPECT_FALSE(Enabled(*window, "LROU"));
    EXPECT_EQ(dynamic_cast<IEditBox*>(window->Find("LROU"))->GetText(), "Valley line");
    ASSERT_NE(window->GetOverlay(0), nullptr);
    EXPECT_TRUE(window->GetOverlay(0)->IsEnabled());

    Press(*window, "SNEW");
    EXPECT_TRUE(Checked(*window, "SNEW"));
    EXPECT_FALSE(Checked(*window, "SOVR"));
    EXPECT_TRUE(Enabled(*window, "LROU"));
    // A new route leaves no choice about the session, so all three session radios are greyed.
    for (const char* session : {"S_NO", "S_OW", "S_NW"})
        EXPECT_FALSE(Enabled(*window, session)) << session;

    Type(*window, "LROU", "");
    EXPECT_FALSE(window->GetOverlay(0)->IsEnabled()) << "no name, no save";
    // The press is sent although the button is disabled, to show that the incomplete answer is
    // refused and not merely greyed out.
    Press(*window, "VW_L");
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(window->IsWindowClosed());

    Type(*window, "LROU", "Hill line");
    EXPECT_TRUE(window->GetOverlay(0)->IsEnabled());
    Press(*window, "VW_L");
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(window->IsWindowClosed());
    EXPECT_TRUE(dialog.IsClosed());
    // Guards the last check: no closes outside the runner would also hold if the runner had never
    // been used.
    EXPECT_GT(runs, 0);
    EXPECT_EQ(services.closes, 1);
    EXPECT_EQ(services.closesOutside, 0) << "the dialog was only called through the runner";
}

TEST_F(SaveRouteWindowTest, EnterSavesACompleteAnswerAndACloseFromOutsideCancels)
{
    struct Case
    {
        bool byEnter;
        int32_t calls, cancelledExits;
    };
    for (const Case c : {Case{true, 1, 0}, Case{false, 0, 1}}) {
        SCOPED_TRACE(c.byEnter);
        // Both rows share the fixture's services, so the counters start again for each.
        services.cancelledExits = services.closes = 0;
        int32_t calls = 0;
        DlgSaveRoute dialog(services, [&](DlgSaveRoute& d) {
            ++calls;
            // The untouched defaults, over both the route and its session, which the other test
            // sees as "SOVR" and "S_OW".
            EXPECT_EQ(d.routeChoice, 2);
            EXPECT_EQ(d.sessionChoice, 1);
        });
        DlgSaveRouteWindow* window = Open(dialog);
        if (c.byEnter) {
            UIKeyEvent enter;
            // 13 is the carriage return code, which the window's layer treats as an accept.
            enter.keyCode = 13;
            window->GetLayer().OnKey(enter);
        } else {
            // Closing the window directly has to end the dialog too: it counts as one cancelled
            // exit, and the callback is not run.
            window->Close();
        }
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(services.cancelledExits, c.cancelledExits);
        EXPECT_TRUE(window->IsWindowClosed());
        EXPECT_TRUE(dialog.IsClosed());
        EXPECT_EQ(services.closesOutside, 0);
        system.Update(); // the closed window goes before its dialog
    }
}

} // namespace dlgsaveroutewindowtests
