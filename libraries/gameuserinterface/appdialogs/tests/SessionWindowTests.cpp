/*
 * Runs the session dialog inside its real window, with the installed layout and a window system.
 * Events sent to the layout's elements must reach the DlgSession behind them, and its state must
 * come back as the window's visibility, the warning window and the final close. The clock is a
 * function handed to the window, so the tests move time by changing a variable and calling
 * UpdateFrame.
 */
#include "session/DlgSessionWindow.h"

#include "dialogwindows/DialogWindows.h"

#include "controls/IEditBox.h"
#include "droplist/IDropList.h"
#include "element/UIServices.h"
#include "element/UIWindowSystem.h"
#include "layout/WidgetLayoutElements.h"
#include "tests/ElementTestSupport.h"
#include "tests/LayoutTestSupport.h"

#include "storage/HolvarAssetAccessorFolder.h"
#include "strings/InterfaceTextDB.h"

#include <gtest/gtest.h>

namespace sessionwindowtests {

class SessionWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        system.SetScreenSize(1024, 768);
    }
    void TearDown() override
    {
        system.Update();
    }
    // Sends the event as if the element itself had raised it. The assertion leaves only this
    // helper, so after a missing element the test goes on, marked as failed.
    static void Send(LayoutDialogWindow& window, const char* id, int32_t code)
    {
        IElement* element = window.Find(id);
        ASSERT_NE(element, nullptr) << id;
        element->OnChildEvent(element, code);
    }
    DlgWarningWindow* OpenWarning()
    {
        for (IElement* child = system.FirstChild(); child; child = child->NextSibling())
            if (auto* warning = dynamic_cast<DlgWarningWindow*>(child))
                if (!warning->IsWindowClosed())
                    return warning;
        return nullptr;
    }

    // Members are built in this order and destroyed in reverse, so the faces and layouts are there
    // before the window system and outlast it.
    uitest::FixedFaces faces;
    uitest::InstalledLayouts layouts{VOSK_RESOURCES_DIR};
    UIWindowSystem system;
    double now = 100.0;
};

TEST_F(SessionWindowTest, ReplacingAnInstalledSessionAsksAndReportsItsKuid)
{
    int32_t reports = 0;
    std::string name;
    KUID replaced;
    auto* window = new DlgSessionWindow(
        &system, "My run",
        [&](DlgSession& d) {
            ++reports;
            // The report also comes for a cancelled dialog, so the result is read only after an
            // accept. It is copied out here for the checks after the close.
            if (d.IsAccepted()) {
                name = d.GetResult().name;
                replaced = d.GetResult().replace;
            }
        },
        {{"Valley", KUID(5, 2, 0)}, {"Coast", KUID(5, 1, 0)}}, [this] { return now; });
    EXPECT_FALSE(window->IsVisible()); // hidden for the capture
    Zel::Bitmap view(Zel::Size{1920, 1080}, Zel::Bitmap::ARGB32);
    view.Fill(0xFF203040);
    window->OnThumbnailCaptured(&view);
    EXPECT_TRUE(window->IsVisible());
    ASSERT_NE(window->GetDialog().GetThumbnail(), nullptr);
    EXPECT_EQ(512, window->GetDialog().GetThumbnail()->Width());

    auto* box = dynamic_cast<IEditBox*>(window->Find("NAME"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ("My run", box->GetText());
    box->SetText("valley", false);
    // The test raises the edit event itself after setting the text; on it the dialog reads the new
    // name and looks for it in the list.
    Send(*window, "NAME", 108);
    EXPECT_EQ(1, window->GetDialog().GetSelected());
    Send(*window, "VW_L", 1);
    EXPECT_FALSE(window->IsVisible()); // behind the warning
    DlgWarningWindow* warning = OpenWarning();
    ASSERT_NE(warning, nullptr);
    Send(*warning, "VW_R", 1); // cancel: another name
    EXPECT_TRUE(window->IsVisible());
    // Refusing the replacement is not an outcome of the dialog, so nothing is reported yet.
    EXPECT_EQ(0, reports);
    system.Update();

    Send(*window, "VW_L", 1);
    warning = OpenWarning();
    ASSERT_NE(warning, nullptr);
    Send(*warning, "VW_L", 1);
    EXPECT_EQ(1, reports);
    EXPECT_EQ("valley", name);
    EXPECT_EQ(KUID(5, 2, 0), replaced);
    EXPECT_TRUE(window->IsWindowClosed());
}

TEST_F(SessionWindowTest, AnEmptyNameDisablesAcceptAndANeverAnsweredCaptureShowsTheWindow)
{
    auto* window = new DlgSessionWindow(&system, "", nullptr, {}, [this] { return now; });
    EXPECT_EQ(DlgSession::kAcceptDisabled, window->GetDialog().GetAcceptKind());
    now = 104.0;
    // The window opened at 100.0, so four seconds have passed and the capture is still awaited. At
    // 105.0 the five seconds are up and the window appears without a thumbnail.
    window->UpdateFrame();
    EXPECT_FALSE(window->IsVisible());
    now = 105.0;
    window->UpdateFrame();
    EXPECT_TRUE(window->IsVisible());
    auto* box = dynamic_cast<IEditBox*>(window->Find("NAME"));
    ASSERT_NE(box, nullptr);
    box->SetText("x", false);
    Send(*window, "NAME", 108);
    // One typed character is enough to enable the accept button.
    EXPECT_EQ(DlgSession::kAccept, window->GetDialog().GetAcceptKind());
    Send(*window, "VW_R", 1);
    EXPECT_TRUE(window->IsWindowClosed());
    EXPECT_FALSE(window->GetDialog().IsAccepted());
}

} // namespace sessionwindowtests
