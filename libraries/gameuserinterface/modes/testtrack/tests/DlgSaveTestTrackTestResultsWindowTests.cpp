/*
 * Runs the same save dialog through its real window, built from the installed layout and string
 * table. The tests look elements up by their four-character ids, change a control directly and
 * then deliver the matching event by hand. Saved files land below a temporary HOME, and prompts
 * and notices appear as DlgWarningWindow children of the window system, which Warnings collects.
 */
#include "windows/DlgSaveTestTrackTestResultsWindow.h"

#include "dialogwindows/DialogWindows.h"

#include "controls/IEditBox.h"
#include "droplist/IDropList.h"
#include "element/UIServices.h"
#include "element/UIWindowSystem.h"
#include "layout/WidgetLayoutElements.h"
#include "tests/ElementTestSupport.h"
#include "tests/LayoutTestSupport.h"

#include "storage/HolvarAssetAccessorFolder.h"
#include "streams/CXStream.h"
#include "strings/InterfaceTextDB.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

class OneTrain : public TestTrackResults
{
public:
    std::string GetTestName() override { return "Run"; }
    bool GetFocusVehicle(uint32_t&, std::string&) override { return false; }
    void ListTrains(std::map<std::string, int32_t>& out) override { out = {{"Express", 3}}; }
    // Ids 3 and 4 give outputs of equal length, "3\r\n" and "4\r\n", so a replaced file is told
    // apart by its content and not by its size.
    void ListVehicles(std::map<std::string, int32_t>& out) override { out = {{"Loco", 4}}; }
    bool WriteTrainResults(uint32_t id, CXStream& stream) override { return Write(id, stream); }
    bool WriteVehicleResults(uint32_t id, CXStream& stream) override { return Write(id, stream); }
    bool Write(uint32_t id, CXStream& stream)
    {
        const std::string text = std::to_string(id) + "\r\n";
        // Success means that the stream took every byte.
        return stream.Write(text.data(), text.size()) == text.size();
    }
};

// The window over the installation's own layout and string table.
class SaveResultsWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        system.SetScreenSize(1024, 768);
        ::setenv("HOME", home.c_str(), 1);
        ::unsetenv("XDG_DOCUMENTS_DIR");
        fs::create_directories(home / "Documents");
    }
    void TearDown() override
    {
        // One more update runs here, while the layouts, faces and results that a window may refer
        // to still exist.
        system.Update();
    }
    static void Click(LayoutDialogWindow& window, const char* id)
    {
        IElement* element = window.Find(id);
        // A failed assertion here ends only this helper; the calling test goes on.
        ASSERT_NE(element, nullptr) << id;
        element->OnChildEvent(element, 1);
    }
    // The warnings open over the dialog, newest last.
    std::vector<DlgWarningWindow*> Warnings()
    {
        // A warning that is closed but still among the children is not counted.
        std::vector<DlgWarningWindow*> found;
        for (IElement* child = system.FirstChild(); child; child = child->NextSibling())
            if (auto* warning = dynamic_cast<DlgWarningWindow*>(child))
                if (!warning->IsWindowClosed())
                    found.push_back(warning);
        return found;
    }

    vosktest::TempFolder temp{"vosk-testtrack-window"};
    fs::path home{fs::path(temp.Path()) / "home"};
    vosktest::EnvironmentGuard environment{"HOME", "XDG_DOCUMENTS_DIR"};
    uitest::FixedFaces faces;
    uitest::InstalledLayouts layouts{VOSK_RESOURCES_DIR};
    // Declared after the faces and layouts, so it is destroyed before them.
    UIWindowSystem system;
    OneTrain results;
};

TEST_F(SaveResultsWindow, TheLayoutsElementsDriveTheSaveAndAReplacementIsAskedFirst)
{
    auto* window = new DlgSaveTestTrackTestResultsWindow(&system, results, CXString(temp.Path().c_str()));
    ASSERT_TRUE(window->IsShown());
    auto* what = dynamic_cast<IDropList*>(window->Find("VEHC"));
    auto* where = dynamic_cast<IDropList*>(window->Find("FLOC"));
    auto* file = dynamic_cast<IEditBox*>(window->Find("FILE"));
    ASSERT_TRUE(what && where && file);
    // The entries in the order added, texts from the string table.
    ASSERT_EQ(what->GetEntryList().RowCount(), 5);
    EXPECT_STREQ(what->GetEntryList().rows[0]->name.TextOrEmpty(), "All trains and vehicles");
    EXPECT_STREQ(what->GetEntryList().rows[3]->name.TextOrEmpty(), "Express");
    EXPECT_EQ(where->GetSelectedValue(-1), 0);
    EXPECT_EQ(file->GetText(), "Run");

    // Picking the train names the file after it.
    what->GetEntryList().selectedEntry = what->GetEntryList().rows[3];
    window->OnChildEvent(what, UIEvent::kValueChanged);
    EXPECT_EQ(file->GetText(), "Run (Express)");
    // An empty name disables the save button.
    file->SetText("", false);
    window->OnChildEvent(file, UIEvent::kValueChanged);
    // The dialog reports 6 while the name is empty and 5 once there is one.
    EXPECT_EQ(window->GetDialog().GetOverlayWidth(), 6);
    file->SetText("express", false);
    window->OnChildEvent(file, UIEvent::kValueChanged);
    EXPECT_EQ(window->GetDialog().GetOverlayWidth(), 5);

    // No location was picked, so the default one, value 0, puts the file under Documents/Holvar.
    Click(*window, "VW_L");
    const fs::path saved = home / "Documents" / "Holvar" / "express.csv";
    EXPECT_EQ(fs::file_size(saved), 3u);
    EXPECT_TRUE(window->IsWindowClosed());
    // The test does not use this window again after the update; the second save gets a window of
    // its own.
    system.Update();

    // Again, into the same file: the prompt first; OK replaces it.
    auto* again = new DlgSaveTestTrackTestResultsWindow(&system, results, CXString(temp.Path().c_str()));
    auto* list = dynamic_cast<IDropList*>(again->Find("VEHC"));
    list->GetEntryList().selectedEntry = list->GetEntryList().rows[4];
    again->OnChildEvent(list, UIEvent::kValueChanged);
    auto* name = dynamic_cast<IEditBox*>(again->Find("FILE"));
    // Typed after the choice of entry, because choosing one renames the file.
    name->SetText("express", false);
    again->OnChildEvent(name, UIEvent::kValueChanged);
    Click(*again, "VW_L");
    ASSERT_EQ(Warnings().size(), 1u);
    EXPECT_FALSE(again->IsWindowClosed());
    // Accepting the prompt finishes the save and closes the dialog as well.
    Click(*Warnings()[0], "VW_L");
    EXPECT_EQ(fs::file_size(saved), 3u); // "4\r\n": the vehicle's results now
    std::ifstream in(saved);
    std::string line;
    std::getline(in, line);
    // getline strips the "\n" and leaves the "\r".
    EXPECT_EQ(line, "4\r");
    EXPECT_TRUE(again->IsWindowClosed());
}

TEST_F(SaveResultsWindow, APlaceThatCannotBeUsedIsANoticeAndTheDialogStays)
{
    auto* window = new DlgSaveTestTrackTestResultsWindow(&system, results, CXString(temp.Path().c_str()));
    auto* where = dynamic_cast<IDropList*>(window->Find("FLOC"));
    ASSERT_NE(where, nullptr);
    ASSERT_TRUE(where->SelectValue(DlgSaveTestTrackTestResults::kDesktop));
    window->OnChildEvent(where, UIEvent::kValueChanged);
    Click(*window, "VW_L");
    ASSERT_EQ(Warnings().size(), 1u);
    EXPECT_FALSE(window->IsWindowClosed());
    // Here the same button id dismisses the notice alone; the dialog stays open until VW_R closes
    // it.
    Click(*Warnings()[0], "VW_L");
    EXPECT_TRUE(Warnings().empty());
    Click(*window, "VW_R");
    EXPECT_TRUE(window->IsWindowClosed());
}

} // namespace
