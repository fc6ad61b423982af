/*
 * Takes the save-engine window through one full save as a new asset: typing a name, being stopped
 * for the missing description, dismissing the warning, then saving. The callback copies the mode
 * and name out of the dialog, so those two variables show whether a save went through.
 */
#include "windows/DlgSaveEngineWindow.h"

#include "dialogwindows/DialogWindows.h"

#include "controls/IEditBox.h"
#include "controls/IRadio.h"
#include "element/UIServices.h"
#include "element/UIWindowSystem.h"
#include "layout/WidgetLayoutElements.h"
#include "tests/ElementTestSupport.h"
#include "tests/LayoutTestSupport.h"

#include "storage/HolvarAssetAccessorFolder.h"
#include "strings/InterfaceTextDB.h"

#include <gtest/gtest.h>

namespace {

class SaveEngineWindowTest : public ::testing::Test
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
    static void Press(LayoutDialogWindow& window, const char* id)
    {
        IElement* element = window.Find(id);
        ASSERT_NE(element, nullptr) << id;
        element->OnChildEvent(element, 1);
    }

    uitest::FixedFaces faces;
    uitest::InstalledLayouts layouts{VOSK_RESOURCES_DIR};
    UIWindowSystem system;
};

TEST_F(SaveEngineWindowTest, ANewAssetTakesTheTypedNameAndDescription)
{
    std::string name;
    // A marker no accepted save leaves behind: while it is still -1, the callback has not run.
    int32_t mode = -1;
    auto* window = new DlgSaveEngineWindow(
        &system,
        [&](DlgSaveEngine& dialog) {
            mode = dialog.GetMode();
            name = dialog.GetName();
        },
        KUID(88, 5, 0), 77, 0);
    ASSERT_TRUE(window->IsShown());
    EXPECT_FALSE(window->Find("OVRW")->IsEnabled());
    EXPECT_FALSE(window->Find("NEWV")->IsEnabled());
    EXPECT_TRUE(window->Find("IMEM")->IsEnabled());
    auto* nameBox = dynamic_cast<IEditBox*>(window->Find("NAME"));
    auto* descBox = dynamic_cast<IEditBox*>(window->Find("DESC"));
    ASSERT_TRUE(nameBox && descBox);
    EXPECT_EQ(nameBox->GetText(), "Enter a name for the new asset");

    // A press on the name box also selects "NEWA" and clears the prompt text, so it has to come
    // before the name is set.
    Press(*window, "NAME");
    EXPECT_TRUE(dynamic_cast<IRadio*>(window->Find("NEWA"))->IsChecked());
    EXPECT_EQ(nameBox->GetText(), "");
    nameBox->SetText("My loco", false);
    window->OnChildEvent(nameBox, IEditBox::kTextChanged);
    Press(*window, "VW_L");
    EXPECT_EQ(mode, -1);
    EXPECT_FALSE(window->IsWindowClosed());
    // The missing-description warning over it; its OK only closes it.
    DlgWarningWindow* warning = nullptr;
    // The warning is a child of the window system, not of the save window, so it is searched for
    // there; closed ones are passed over because they may still be in the list.
    for (IElement* child = system.FirstChild(); child; child = child->NextSibling())
        if (auto* open = dynamic_cast<DlgWarningWindow*>(child))
            if (!open->IsWindowClosed())
                warning = open;
    ASSERT_NE(warning, nullptr);
    Press(*warning, "VW_L");
    EXPECT_TRUE(warning->IsWindowClosed());

    // The name typed earlier must have outlived the refused attempt, as only the description is
    // added before the second OK.
    Press(*window, "DESC");
    descBox->SetText("Faster", false);
    window->OnChildEvent(descBox, IEditBox::kTextChanged);
    Press(*window, "VW_L");
    EXPECT_EQ(mode, DlgSaveEngine::kNewAsset);
    EXPECT_EQ(name, "My loco");
    EXPECT_TRUE(window->IsWindowClosed());
}

} // namespace
