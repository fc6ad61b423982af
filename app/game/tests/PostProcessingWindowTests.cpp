// The post-processing settings window on the headless desktop: one window,
// its rows shown from the settings, enabled by mode and group, edits shown
// clamped, and every change handed to the current world's chain, whose
// effects a reopened window shows again.

#include "UIWindowPostProcessingSettings.h"

#include "RecordingServerInterface.h"
#include "Win32Controls.h"
#include "Win32TestSupport.h"
#include "controls/UIEditTextControl.h"
#include "controls/UISimpleControls.h"
#include "labels/UICageStaticText.h"
#include "native/NativeUIElement.h"
#include "postprocess/PostProcessingController.h"
#include "postprocess/PostProcessingEffectBloom.h"
#include "postprocess/PostProcessingWorld.h"
#include "shell/CXMenu.h"
#include "strings/InterfaceTextDB.h"
#include "view/ClientView.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace postprocessingwindowtest {

// Has no environment to offer; bloom is the one effect these tests switch on.
class World : public PostProcessingWorld
{
public:
    PostProcessingEnvironment* GetEnvironment() override { return nullptr; }
    bool IsInCabView() override { return false; }
    int32_t GetPostProcessingSetting() override { return 1; }
};

// The chain source, the text folder and the toolkit's windows are global state, so whatever SetUp
// or a test installs is undone in TearDown before the next test.
class PostProcessingWindowTest : public win32test::Win32Test
{
protected:
    void SetUp() override
    {
        // The base fixture goes first here and last in TearDown, so the desktop is there for as
        // long as any window is.
        Win32Test::SetUp();
        win32::RegisterControlClasses();
        UIWindow::ResetApplicationState();
        InterfaceTextDB::SetFolder(CXString(VOSK_RESOURCES_DIR));
        InterfaceTextDB::Invalidate();
        server.SetAutoFinish(true);
        view = new ClientView();
        view->Init(8, 0, 1024, 768, nullptr);
        // Another window keeps the program from ending when this one closes.
        other = new UIWindow();
        other->SetHasMenuBar(false);
        other->Open();
        other->SetAnchors(10, 10, 110, 110, 0, 0);
        other->SetVisible(true);
    }
    void TearDown() override
    {
        // The source captures a raw pointer to the chain. Clearing it first keeps closing windows,
        // and the next test, from reaching a chain that is about to be destroyed.
        UIWindowPostProcessingSettings::SetChainSource(nullptr);
        // Closes the settings window, if open, and then the extra one. The limit of 100 ends the
        // loop even if some window refuses to close.
        for (int i = 0; i < 100; ++i) {
            UIWindow* w = UIWindow::GetFrontWindow(true);
            if (!w)
                break;
            w->RaiseMessage("ForceClose");
        }
        // The toolkit's holder window goes through the toolkit, or the next
        // test's controls would be made under the window the desktop's
        // clean-up destroyed.
        DestroyHolderWindow();
        // Work left over from closing runs now, while the chain and the view still exist.
        win32test::Pump();
        // Before the view is released, because the controller was built with a pointer to it. In a
        // test without a chain this does nothing.
        chain.reset();
        view->Release();
        InterfaceTextDB::SetFolder(CXString());
        InterfaceTextDB::Invalidate();
        Win32Test::TearDown();
    }
    // Gives an empty string for a missing control, for one that is no edit box, and for a null
    // text, from which a std::string must not be built.
    static std::string TextOf(UIControl* control)
    {
        auto* edit = dynamic_cast<UIEditTextControl*>(control);
        const CXString text = edit ? edit->GetText() : CXString();
        return text.Text() ? text.Text() : "";
    }
    // Enters text as a user would: the text first, then the message for the enter key, on which
    // the window stores the edit. A failed ASSERT leaves only this helper, and the calling test
    // goes on.
    static void Type(UIWindowPostProcessingSettings& window, const char* id, const char* text)
    {
        auto* edit = dynamic_cast<UIEditTextControl*>(window.GetControl(id));
        ASSERT_NE(edit, nullptr) << id;
        edit->SetText(CXString(text));
        edit->RaiseMessage("UIEditTextControl::enter");
    }
    static void Tick(UIWindowPostProcessingSettings& window, const char* id, bool on)
    {
        auto* box = dynamic_cast<UICheckbox*>(window.GetControl(id));
        ASSERT_NE(box, nullptr) << id;
        // The state is set before the click is raised, so that the window's handler reads the new
        // one.
        box->SetChecked(on);
        box->RaiseMessage("click");
    }
    // The popup must not be null; unlike Type and Tick, this does not check.
    static void Choose(UIPopupMenuButton* popup, int32_t index)
    {
        popup->SetSelection(index);
        popup->RaiseMessage("click");
    }

    RecordingServerInterface server;
    World world;
    ClientView* view = nullptr;
    // Made only by the test that needs one; while it is null the window has no chain to work on.
    std::unique_ptr<PostProcessingController> chain;
    UIWindow* other = nullptr;
};

// No chain source is set, so the window runs on its own settings; edits are stored and shown even
// though the rows are disabled.
TEST_F(PostProcessingWindowTest, WithoutAWorldItShowsTheInitialValuesWithTheEffectRowsDisabled)
{
    UIWindowPostProcessingSettings* window = UIWindowPostProcessingSettings::Show();
    ASSERT_NE(window, nullptr);
    EXPECT_STREQ(window->GetText().Text(), "Post-Processing Settings");
    EXPECT_EQ(window->GetModePopup()->GetMenu().GetItemCount(), 4);
    EXPECT_EQ(window->GetModePopup()->GetSelection(), 2);
    EXPECT_EQ(TextOf(window->GetControl("sun.radius")), "4.000000");
    EXPECT_EQ(TextOf(window->GetControl("sun.samplecount")), "8");
    EXPECT_EQ(static_cast<UIPopupMenuButton*>(window->GetControl("tone.method"))->GetSelection(), 1);
    EXPECT_TRUE(static_cast<UICheckbox*>(window->GetControl("dof.foreground"))->IsChecked());
    for (const PostProcessingSettings::Row& row : PostProcessingSettings::Rows()) {
        ASSERT_NE(window->GetControl(row.id), nullptr) << row.id;
        EXPECT_FALSE(window->GetControl(row.id)->IsEnabled()) << row.id;
        // A row may have no caption, so a null one is passed over; the control itself is required
        // for every row.
        if (UICageStaticText* caption = window->GetCaption(row.id)) {
            EXPECT_FALSE(caption->IsEnabled()) << row.id;
        }
    }
    // Edits are shown as stored: clamped, or kept when not a number.
    Type(*window, "sun.radius", "25");
    EXPECT_EQ(TextOf(window->GetControl("sun.radius")), "12.000000");
    Type(*window, "sun.radius", "q");
    // Kept is the last stored value, the clamped 12, and not the initial 4.
    EXPECT_EQ(TextOf(window->GetControl("sun.radius")), "12.000000");
    Type(*window, "sun.samplecount", "-3");
    EXPECT_EQ(TextOf(window->GetControl("sun.samplecount")), "32");
    Type(*window, "dof.d0", "0.9");
    // Only d0 was typed; the other two boxes must have been refreshed for the sum to hold. An
    // empty text would make std::stod throw.
    const double sum = std::stod(TextOf(window->GetControl("dof.d0"))) + std::stod(TextOf(window->GetControl("dof.d1"))) +
                       std::stod(TextOf(window->GetControl("dof.d2")));
    EXPECT_NEAR(sum, 1.0, 1e-5) << "all three weights are shown again";
    // The menu command again: the same window, in front.
    EXPECT_EQ(UIWindowPostProcessingSettings::Show(), window);
}

// Nothing here calls Apply: each choice, tick or edit in the window has to reach the chain by
// itself.
TEST_F(PostProcessingWindowTest, TheManualModeEnablesTheGroupsAndEveryChangeReachesTheWorldsChain)
{
    chain = std::make_unique<PostProcessingController>(&world, view);
    // The lambda takes a plain pointer, as the fixture keeps ownership of the chain.
    PostProcessingController* source = chain.get();
    // Must come before Show, which asks for the chain while opening and fills its manual list.
    UIWindowPostProcessingSettings::SetChainSource([source] { return source; });
    UIWindowPostProcessingSettings* window = UIWindowPostProcessingSettings::Show();
    ASSERT_EQ(chain->GetManualList().size(), 8u) << "the window's effects go into the chain at once";
    EXPECT_EQ(window->GetModePopup()->GetSelection(), PostProcessingController::kAutoLow) << "the chain's mode";

    Choose(window->GetModePopup(), 3);
    EXPECT_EQ(chain->GetMode(), PostProcessingController::kManual);
    EXPECT_TRUE(window->GetControl("bloom.enabled")->IsEnabled());
    EXPECT_FALSE(window->GetControl("bloom.threshold")->IsEnabled());
    Tick(*window, "bloom.enabled", true);
    EXPECT_TRUE(window->GetControl("bloom.threshold")->IsEnabled());
    EXPECT_TRUE(window->GetCaption("bloom.threshold")->IsEnabled());
    // Place 1 of the manual list is bloom. The list keeps the effect alive, so this pointer stays
    // good after the window closes.
    auto* bloom = static_cast<PostProcessingEffectBloom*>(chain->GetManualList()[1].Get());
    EXPECT_TRUE(bloom->IsEnabled());
    Choose(static_cast<UIPopupMenuButton*>(window->GetControl("bloom.samplecount")), 3);
    // Index 3 gives 3 + 2 * 3 = 9 taps.
    EXPECT_EQ(bloom->GetKernelSize(), 9u);
    Type(*window, "bloom.threshold", "12");
    EXPECT_EQ(TextOf(window->GetControl("bloom.threshold")), "10.000000");
    // The effect holds the clamped 10, not the 12 that was typed.
    EXPECT_FLOAT_EQ(bloom->GetThreshold(), 10.0f);
    // No blur passes: the rows that blur take no input.
    Choose(static_cast<UIPopupMenuButton*>(window->GetControl("bloom.blurpasses")), 0);
    EXPECT_FALSE(window->GetControl("bloom.spread")->IsEnabled());
    EXPECT_TRUE(window->GetControl("bloom.intensity")->IsEnabled());

    // Closed and opened again: the chain's effects, as they stand.
    window->RaiseMessage("ForceClose");
    // Closing finishes only once the messages have run; from here the old window pointer must not
    // be used until Show replaces it.
    win32test::Pump();
    EXPECT_EQ(UIWindowPostProcessingSettings::Get(), nullptr);
    window = UIWindowPostProcessingSettings::Show();
    EXPECT_EQ(window->GetModePopup()->GetSelection(), 3);
    EXPECT_TRUE(static_cast<UICheckbox*>(window->GetControl("bloom.enabled"))->IsChecked());
    EXPECT_EQ(TextOf(window->GetControl("bloom.threshold")), "10.000000");
    // The reopened window adopted the eight effects instead of adding eight more.
    EXPECT_EQ(chain->GetManualList().size(), 8u);

    // Another mode: every effect goes off and the rows with it.
    Choose(window->GetModePopup(), 1);
    EXPECT_EQ(chain->GetMode(), PostProcessingController::kAutoLow);
    // Still the effect fetched before the window was closed, so the new window controls the same
    // object.
    EXPECT_FALSE(bloom->IsEnabled());
    EXPECT_FALSE(window->GetControl("bloom.enabled")->IsEnabled());
}

} // namespace postprocessingwindowtest
