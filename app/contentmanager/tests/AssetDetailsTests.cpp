#include "window/AssetDetailsWindow.h"

#include "tasks/ContentAssetServices.h"

#include "Win32Controls.h"
#include "native/NativeUIElement.h"
#include "strings/InterfaceTextDB.h"
#include "threads/CXThread.h"

#include "ThreeAssetFixture.h"
#include "Win32TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Records the folders shown instead of opening a file manager.
class RecordingShell : public ContentAssetServices
{
public:
    bool ShowFolder(const CXString& path, ResultsLog& log) override
    {
        (void)log;
        shown.push_back(std::string(path.View()));
        return true;
    }
    std::vector<std::string> shown;
};

class AssetDetailsTest : public win32test::Win32Test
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
        ContentAssetServices::Install(&shell);
    }
    void TearDown() override
    {
        ContentAssetServices::Install(nullptr);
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
    RecordingShell shell;
};

TEST_F(AssetDetailsTest, OneWindowPerAssetWithItsDetails)
{
    vosktest::ThreeAssetDatabase database;
    ASSERT_TRUE(database.Ready());
    EXPECT_EQ(AssetDetailsWindow::ShowForAsset(KUID::Null()), nullptr);
    AssetDetailsWindow* shed = AssetDetailsWindow::ShowForAsset(KUID(400, 101, 0));
    ASSERT_NE(shed, nullptr);
    EXPECT_EQ(AssetDetailsWindow::ShowForAsset(KUID(400, 101, 0)), shed);
    EXPECT_EQ(AssetDetailsWindow::ShowForFirstSelected({KUID(400, 101, 0), KUID(400, 103, 0)}), shed);
    EXPECT_EQ(AssetDetailsWindow::OpenCount(), 1u);
    EXPECT_EQ(shed->NameText(), "Fixture Shed");
    EXPECT_EQ(shed->DescriptionText(), "A small shed beside the line.");
    EXPECT_EQ(shed->TitleText(), "Asset: Fixture Shed");
    EXPECT_TRUE(shed->CanEdit());
    EXPECT_FALSE(shed->CanDownload());

    AssetDetailsWindow* unknown = AssetDetailsWindow::ShowForAsset(KUID(400, 999, 0));
    ASSERT_NE(unknown, nullptr);
    EXPECT_NE(unknown, shed);
    EXPECT_EQ(unknown->NameText(), "");
    EXPECT_EQ(unknown->TitleText(), "Asset");
    EXPECT_FALSE(unknown->CanEdit());
    EXPECT_FALSE(unknown->CanDownload());
    EXPECT_EQ(AssetDetailsWindow::OpenCount(), 2u);
}

TEST_F(AssetDetailsTest, EditInTheFileManagerShowsTheEditingFolderAndCloses)
{
    vosktest::ThreeAssetDatabase database;
    ASSERT_TRUE(database.Ready());
    AssetDetailsWindow* shed = AssetDetailsWindow::ShowForAsset(KUID(400, 101, 0));
    ASSERT_NE(shed, nullptr);
    ASSERT_TRUE(shed->CanEdit());
    // The edit button was added last, so it is the topmost child.
    UIElement* edit = shed->FirstChild();
    ASSERT_NE(edit, nullptr);
    CXResult result = CXResultNotHandled;
    shed->HandleMessage(result, CXMessage("click", edit));
    EXPECT_EQ(result, CXResultOK);
    ASSERT_EQ(shell.shown.size(), 1u);
    EXPECT_NE(shell.shown[0].find("editing"), std::string::npos) << shell.shown[0];
    EXPECT_EQ(AssetDetailsWindow::OpenCount(), 0u) << "closed";
}

} // namespace
