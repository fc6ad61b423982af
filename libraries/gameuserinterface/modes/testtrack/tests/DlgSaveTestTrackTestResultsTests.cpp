/*
 * Drives the save dialog's logic with no window, using real files below a temporary home folder.
 * FakeResults supplies the trains and vehicles and writes one short line per id, while
 * FakeServices records notices, prompts and closes and answers a prompt at once. The tests pick an
 * entry, a location and a file text, call OnSave, and then compare the folder on disk with what
 * the fakes recorded.
 */
#include "dialogs/DlgSaveTestTrackTestResults.h"

#include "streams/CXStream.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

class FakeResults : public TestTrackResults
{
public:
    std::string GetTestName() override { return "Hill climb"; }
    bool GetFocusVehicle(uint32_t& id, std::string& assetName) override
    {
        id = focus;
        assetName = "BR 101.1";
        return focus != 0;
    }
    void ListTrains(std::map<std::string, int32_t>& out) override { out = trains; }
    void ListVehicles(std::map<std::string, int32_t>& out) override { out = vehicles; }
    bool WriteTrainResults(uint32_t id, CXStream& stream) override { return Write("train", id, stream); }
    bool WriteVehicleResults(uint32_t id, CXStream& stream) override { return Write("vehicle", id, stream); }

    bool Write(const std::string& what, uint32_t id, CXStream& stream)
    {
        const std::string text = what + " " + std::to_string(id) + "\r\n";
        // The bytes go out before the failure is reported, so a failing id has already put text in
        // the stream and the dialog has something to clean up. Id 1 as a train gives "train
        // 1\r\n".
        stream.Write(text.data(), text.size());
        return id != failing;
    }

    uint32_t focus = 0;
    uint32_t failing = 0;
    std::map<std::string, int32_t> trains{{"Freight", 1}};
    // Chosen to collide: "Box/van" and "Box_van" meet once the slash is replaced, and "Freight" is
    // also the train's name.
    std::map<std::string, int32_t> vehicles{{"BR 101.1", 11}, {"Box/van", 12}, {"Box_van", 13}, {"Freight", 14}};
};

class FakeServices : public SaveResultsServices
{
public:
    // Keys come back unchanged except for two templates, whose filled-in placeholders let a test
    // see the path or the count.
    std::string Localise(const char* key) override
    {
        if (std::string(key) == "$dlg_save_testtrack_results_prompt_dir")
            return "replace $(PATH)?";
        if (std::string(key) == "$dlg_save_testtrack_results_err_multiple")
            return "$(ERROR_COUNT) failed";
        return key;
    }
    CXString GetDocumentsFolder() override { return TestTrackKnownFolder(false); }
    CXString GetDesktopFolder() override { return TestTrackKnownFolder(true); }
    CXString GetResourcesFolder() override { return CXString(resources.c_str()); }
    void ShowNotice(const std::string& text) override { notices.push_back(text); }
    void Confirm(const std::string& text, std::function<void()> onOK) override
    {
        prompts.push_back(text);
        // The callback runs inside Confirm, so an accepted replacement is finished by the time
        // OnSave returns. Declining is simply not calling it.
        if (accept)
            onOK();
    }
    void CloseDialog() override { ++closed; }

    std::string resources;
    bool accept = false;
    std::vector<std::string> notices;
    std::vector<std::string> prompts;
    int closed = 0;
};

std::string Read(const fs::path& path)
{
    // Binary mode keeps the "\r\n" visible to the comparison. A file that can't be opened reads as
    // an empty string.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> Names(const fs::path& folder)
{
    std::vector<std::string> names;
    // The iterator throws for a missing folder, so an empty result also proves that the folder
    // exists. Its order is unspecified, hence the sort below.
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class SaveResults : public ::testing::Test
{
protected:
    SaveResults()
    {
        ::setenv("HOME", home.c_str(), 1);
        ::unsetenv("XDG_DOCUMENTS_DIR");
        ::unsetenv("XDG_DESKTOP_DIR");
        // Documents exists but no Desktop folder does, which the refusal test depends on. The
        // resources path is named without being created.
        fs::create_directories(home / "Documents");
        services.resources = (root / "resources").string();
    }

    vosktest::TempFolder temp{"vosk-testtrack-save"};
    fs::path root{temp.Path()};
    fs::path home{root / "home"};
    vosktest::EnvironmentGuard environment{"HOME", "XDG_DOCUMENTS_DIR", "XDG_DESKTOP_DIR"};
    FakeResults results;
    FakeServices services;
};

TEST_F(SaveResults, AllGoesToOneSafeUniqueFilePerTrainAndVehicleUnderHolvarAndASecondSaveAsksFirst)
{
    DlgSaveTestTrackTestResults dialog(services, results);
    // Three fixed entries come before the one train and the four vehicles, so index 3 is the
    // train.
    ASSERT_EQ(dialog.GetEntries().size(), 3u + 1u + 4u);
    EXPECT_EQ(dialog.GetFileText(), "Hill climb");
    dialog.SelectEntry(0);
    dialog.SetFileText("run1");
    dialog.OnSave();
    const fs::path folder = home / "Documents" / "Holvar" / "run1";
    ASSERT_TRUE(fs::is_directory(folder));
    // A '.' stays in a name; a separator does not; names that meet, and a
    // train and a vehicle of one name, get files of their own.
    EXPECT_EQ(Names(folder), (std::vector<std::string>{"BR 101.1.csv", "Box_van (2).csv", "Box_van.csv",
                                                       "Freight (2).csv", "Freight.csv"}));
    EXPECT_EQ(Read(folder / "Freight.csv"), "train 1\r\n");
    EXPECT_EQ(Read(folder / "Freight (2).csv"), "vehicle 14\r\n");
    EXPECT_EQ(services.closed, 1);
    EXPECT_TRUE(services.prompts.empty());

    // Again: the folder prompt first; declined, nothing changes.
    results.vehicles = {{"Other", 15}};
    dialog.OnSave();
    ASSERT_EQ(services.prompts.size(), 1u);
    EXPECT_EQ(services.prompts[0], "replace " + folder.string() + "?");
    EXPECT_EQ(Names(folder).size(), 5u);
    services.accept = true;
    dialog.OnSave();
    // Five earlier files plus the one for Other make 6: the lists are read again at save time, and
    // a confirmed save adds to the folder without emptying it.
    EXPECT_EQ(Names(folder).size(), 6u);
    EXPECT_EQ(services.closed, 2);
}

TEST_F(SaveResults, ACustomPathMakesItsFoldersAndKeepsOneExtension)
{
    // Set before the dialog is built, since the entry and the default name are already chosen when
    // the constructor returns.
    results.focus = 11;
    DlgSaveTestTrackTestResults dialog(services, results);
    // The focus vehicle is chosen and named.
    ASSERT_GE(dialog.GetSelectedEntry(), 0);
    EXPECT_EQ(dialog.GetEntries()[size_t(dialog.GetSelectedEntry())].value, 11);
    EXPECT_EQ(dialog.GetFileText(), "Hill climb (BR 101.1)");
    dialog.SelectLocation(DlgSaveTestTrackTestResults::kCustom);
    // Neither folder exists yet, and the text already ends in .csv, which must not be doubled.
    const fs::path target = root / "tests" / "deeper" / "run2.csv";
    dialog.SetFileText(target.string());
    dialog.OnSave();
    EXPECT_EQ(Read(target), "vehicle 11\r\n");
    EXPECT_EQ(Names(target.parent_path()), std::vector<std::string>{"run2.csv"});
    EXPECT_EQ(services.closed, 1);

    // The documents location with the default name: the '.' in it stays.
    dialog.SelectLocation(DlgSaveTestTrackTestResults::kDocuments);
    // Selecting the entry again replaces the typed path with the default name.
    dialog.SelectEntry(dialog.GetSelectedEntry());
    dialog.OnSave();
    EXPECT_EQ(Read(home / "Documents" / "Holvar" / "Hill climb (BR 101.1).csv"), "vehicle 11\r\n");
}

TEST_F(SaveResults, BadPlacesAreRefusedWithoutWritingAnything)
{
    DlgSaveTestTrackTestResults dialog(services, results);
    dialog.SelectEntry(3);
    const struct
    {
        DlgSaveTestTrackTestResults::Location location;
        std::string text;
    } cases[] = {
        {DlgSaveTestTrackTestResults::kCustom, "run3.csv"},    // no folder part
        {DlgSaveTestTrackTestResults::kCustom, "tests\\run3"}, // backslashes are no separators here
        {DlgSaveTestTrackTestResults::kCustom, (root / "file.txt" / "run3").string()},
        {DlgSaveTestTrackTestResults::kDesktop, "run3"},   // no desktop folder in this home
        {DlgSaveTestTrackTestResults::kResources, "run3"}, // no resource folder
        {DlgSaveTestTrackTestResults::kDocuments, ""},
    };
    // A plain file in the middle of the third path makes it impossible to create folders there.
    // The temporary stream closes at the end of the statement.
    std::ofstream(root / "file.txt") << "a file";
    for (const auto& c : cases) {
        services.notices.clear();
        dialog.SelectLocation(c.location);
        dialog.SetFileText(c.text);
        dialog.OnSave();
        EXPECT_EQ(services.notices, std::vector<std::string>{"$dlg_save_testtrack_results_err_path"}) << c.text;
        EXPECT_STREQ(dialog.GetFolder().Text(), "") << c.text;
    }
    EXPECT_EQ(dialog.GetOverlayWidth(), 6);
    EXPECT_FALSE(fs::exists(home / "Documents" / "Holvar"));
    EXPECT_FALSE(fs::exists(root / "resources"));
    EXPECT_EQ(services.closed, 0);
}

TEST_F(SaveResults, AFailedWriteLeavesNoPartFileAndOffersARetry)
{
    results.failing = 1;
    DlgSaveTestTrackTestResults dialog(services, results);
    dialog.SelectEntry(3); // the train
    dialog.SetFileText("run4");
    dialog.OnSave();
    const fs::path folder = home / "Documents" / "Holvar";
    EXPECT_EQ(services.prompts, std::vector<std::string>{"$dlg_save_testtrack_results_err_single"});
    // Names would throw if the folder were missing, so the folder was made and stays while the
    // partial file is gone.
    EXPECT_TRUE(Names(folder).empty());
    EXPECT_EQ(services.closed, 0);

    // Several files: the count of those that failed; the others are whole.
    services.prompts.clear();
    dialog.SelectEntry(0);
    dialog.SetFileText("run5");
    dialog.OnSave();
    EXPECT_EQ(services.prompts, std::vector<std::string>{"1 failed"});
    EXPECT_EQ(Names(folder / "run5").size(), 4u);
    // Train 1 fails and the four vehicles succeed. The vehicle Freight does not inherit the failed
    // train's plain name.
    EXPECT_FALSE(fs::exists(folder / "run5" / "Freight.csv"));

    // With nothing recorded "all" makes the folder and closes.
    results.trains.clear();
    results.vehicles.clear();
    dialog.SetFileText("run6");
    dialog.OnSave();
    EXPECT_TRUE(fs::is_directory(folder / "run6"));
    EXPECT_TRUE(Names(folder / "run6").empty());
    EXPECT_EQ(services.closed, 1);
}

TEST(SaveResultsNames, NamesBecomeOneSafeFileName)
{
    // Separators and reserved characters become underscores one for one, while inner dots stay. A
    // bare ".." would mean the parent folder, and Windows drops a trailing dot or space, so those
    // are replaced too.
    const std::pair<const char*, const char*> cases[] = {
        {"BR 101.1", "BR 101.1"},
        {"../../etc/passwd", ".._.._etc_passwd"},
        {"..", "__"},
        {"a\\b:c*d?\"e<f>g|h", "a_b_c_d__e_f_g_h"},
        {"tab\there", "tab_here"},
        {"", "_"},
        {"end. ", "end__"},
    };
    for (const auto& [name, safe] : cases)
        EXPECT_EQ(DlgSaveTestTrackTestResults::SafeFileName(name), safe) << name;
}

} // namespace
