/*
 * Checks that the thumbnail options prompt reports its choices to its owner on OK and stays silent
 * on Cancel. Each test opens a prompt over a visible owner window, hands it a click message naming
 * one of its buttons, and reads what the owner recorded. The owner copies the choices while it
 * handles the confirmation, so the tests need not ask the prompt afterwards.
 */
#include "window/KOBTaskGenThumbnailsOptionsPrompt.h"

#include "controls/UISimpleControls.h"
#include "Win32Controls.h"
#include "native/NativeUIElement.h"
#include "strings/InterfaceTextDB.h"
#include "tasks/CXMessage.h"
#include "threads/CXThread.h"

#include "Win32TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The owner of the prompt: takes its confirmation and keeps the choices.
class PromptOwner : public UIWindow
{
public:
    void HandleMessage(CXResult& result, const CXMessage& message) override
    {
        if (message.Is(KOBTaskGenThumbnailsOptionsPrompt::kConfirmMessage)) {
            // The message's subject is the prompt itself. If it were another kind of object, the
            // confirmation would still count but the choices would keep their starting values.
            auto* prompt = dynamic_cast<KOBTaskGenThumbnailsOptionsPrompt*>(message.Subject());
            ++confirmations;
            if (prompt) {
                main = prompt->MainThumbnail();
                icon = prompt->TrainIcon();
                missing = prompt->OnlyMissing();
                assets = prompt->Assets().Size();
            }
            result = CXResultOK;
            return;
        }
        // Everything else goes to the base window, including the ForceClose that TearDown raises.
        UIWindow::HandleMessage(result, message);
    }
    // Each starting value differs from what the OK test expects (main true, icon true, missing
    // false, two assets), so a confirmation that delivered nothing cannot pass.
    int confirmations = 0;
    bool main = false;
    bool icon = false;
    bool missing = true;
    size_t assets = 0;
};

class ThumbnailPromptTest : public win32test::Win32Test
{
protected:
    void SetUp() override
    {
        CXThreadInitMain();
        Win32Test::SetUp();
        win32::RegisterControlClasses();
        UIWindow::ResetApplicationState();
        InterfaceTextDB::SetFolder(CXString(VOSK_RESOURCES_DIR));
        InterfaceTextDB::Invalidate();
        owner = new PromptOwner();
        owner->Open();
        owner->SetAnchors(100, 100, 700, 500, 0, 0);
        owner->SetVisible(true);
        win32test::Pump();
    }
    void TearDown() override
    {
        // Closes whichever window is in front until none is left, which covers both the owner and
        // a prompt a test left open. The limit of 100 keeps a window that will not close from
        // looping forever.
        for (int i = 0; i < 100; ++i) {
            UIWindow* w = UIWindow::GetFrontWindow(true);
            if (!w)
                break;
            w->RaiseMessage("ForceClose");
        }
        DestroyHolderWindow();
        UIWindow::ResetApplicationState();
        win32test::Pump();
        InterfaceTextDB::SetFolder(CXString());
        InterfaceTextDB::Invalidate();
        Win32Test::TearDown();
    }
    KOBTaskGenThumbnailsOptionsPrompt* Show()
    {
        // Two different assets, so the owner should count 2 on confirmation.
        KUIDSet assets;
        assets.Insert(KUID(400, 101, 0));
        assets.Insert(KUID(400, 102, 1));
        auto* prompt = new KOBTaskGenThumbnailsOptionsPrompt(assets, owner);
        prompt->Open();
        prompt->SetVisible(true);
        win32test::Pump();
        return prompt;
    }
    PromptOwner* owner = nullptr;
};

TEST_F(ThumbnailPromptTest, OkConfirmsTheChoicesToTheOwner)
{
    KOBTaskGenThumbnailsOptionsPrompt* prompt = Show();
    EXPECT_TRUE(prompt->MainThumbnail());
    EXPECT_FALSE(prompt->TrainIcon());
    EXPECT_FALSE(prompt->OnlyMissing());
    // Only this box is changed; the other two choices must arrive with the defaults checked above.
    prompt->TrainIconBox()->SetChecked(true);
    CXResult result = CXResultNotHandled;
    prompt->HandleMessage(result, CXMessage("click", prompt->OkButton()));
    // Nothing is pumped after the click, so the confirmation has to reach the owner before
    // HandleMessage returns.
    EXPECT_EQ(owner->confirmations, 1);
    EXPECT_TRUE(owner->main);
    EXPECT_TRUE(owner->icon);
    EXPECT_FALSE(owner->missing);
    EXPECT_EQ(owner->assets, 2u);
}

TEST_F(ThumbnailPromptTest, CancelSendsNothing)
{
    KOBTaskGenThumbnailsOptionsPrompt* prompt = Show();
    CXResult result = CXResultNotHandled;
    prompt->HandleMessage(result, CXMessage("click", prompt->CancelButton()));
    EXPECT_EQ(owner->confirmations, 0);
}

} // namespace
