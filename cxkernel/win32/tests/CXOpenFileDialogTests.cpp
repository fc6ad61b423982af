// The open-file dialog and the folder picker over the window layer's own
// dialogs, driven headlessly in a temporary folder.

#include "dialogs/CXOpenFileDialog.h"

#include "TestSupport.h"
#include "Win32Controls.h"
#include "Win32Dialogs.h"
#include "Win32TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

// Each byte becomes one UTF-16 unit, with no UTF-8 decoding, so the helper suits ASCII text only.
std::u16string Units(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

TEST(CXFileDialogFilter, OneEntryListsThePatternsOrAllFiles)
{
    // The explicit length keeps the embedded NULs, where the plain constructor would stop at the
    // first one. "All Files" (9) + NUL + "*.*" (3) + two NULs makes 15; in the second case 13 + 1
    // + 12 + 2 makes 28.
    EXPECT_EQ(CXFileDialogFilter({}), std::u16string(u"All Files\0*.*\0\0", 15));
    EXPECT_EQ(CXFileDialogFilter({CXString("*.cdp"), CXString("*.cdp2")}),
              std::u16string(u"*.cdp, *.cdp2\0*.cdp;*.cdp2\0\0", 28));
}

TEST(CXOpenFileDialogSelection, NamesJoinTheirFolderWithOneSlash)
{
    struct Case
    {
        const char* what;
        std::string buffer; // '|' stands for NUL
        // Index of the first file name in the buffer. "/data/pkgs/" has 11 characters, so 11
        // points at "a.cdp" whether a slash or a NUL precedes the name.
        uint32_t offset;
        std::vector<std::string> results;
    };
    const Case cases[] = {
        {"one file", "/data/pkgs/a.cdp||", 11, {"/data/pkgs/a.cdp"}},
        {"three files",
         "/data/pkgs|a.cdp|b.cdp|c.cdp2||",
         11,
         {"/data/pkgs/a.cdp", "/data/pkgs/b.cdp", "/data/pkgs/c.cdp2"}},
        {"one file at the root", "/a.cdp||", 1, {"/a.cdp"}},
        {"an offset past the buffer", "/x||", 40, {}},
        {"no offset", "/x||", 0, {}},
    };
    for (const Case& c : cases) {
        // The cases are written with '|' because a std::string built from a literal ends at the
        // first NUL; the real separators are put in here, after the length is fixed.
        std::u16string units = Units(c.buffer);
        for (char16_t& u : units)
            if (u == u'|')
                u = u'\0';
        // The size counts the closing NULs as well, and it is the bound that the case with offset
        // 40 goes beyond.
        const std::vector<CXString> got =
            CXOpenFileDialog::ParseSelection(units.data(), uint32_t(units.size()), c.offset);
        std::vector<std::string> texts;
        for (const CXString& r : got)
            texts.emplace_back(r.Text());
        EXPECT_EQ(texts, c.results) << c.what;
    }
}

// Each test gets its own folder with two files that match the patterns, one that does not, and a
// single subfolder for the picker to find.
class OpenFileDialogTest : public win32test::Win32Test
{
protected:
    void SetUp() override
    {
        Win32Test::SetUp();
        for (const char* name : {"a.cdp", "b.cdp2", "notes.txt"})
            std::ofstream(dir_ / name) << "x";
        std::filesystem::create_directory(dir_ / "sub");
    }
    void TearDown() override
    {
        // The observer captures this fixture and often a test's locals, so it must be gone before
        // they are used again by a later dialog.
        win32::SetCommonDialogObserver(nullptr);
        Win32Test::TearDown();
    }
    // Installs the script that plays the user for the dialogs that follow. The count is not reset
    // by a second call, so shown_ adds up over the whole test.
    void OnDialog(std::function<void(HWND)> fn)
    {
        win32::SetCommonDialogObserver([this, fn](HWND dialog) {
            ++shown_;
            fn(dialog);
        });
    }
    // Types into the name field and presses OK. The text is sent, so the local string is still
    // alive when the control reads it; the button press is posted, so it waits in the queue until
    // the observer has returned.
    void Answer(HWND dialog, const std::string& typed)
    {
        const std::u16string text = Units(typed);
        SendMessageW(GetDlgItem(dialog, edt1), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    }

    vosktest::TempFolder dir_{"vosk-openfile"};
    int shown_ = 0;
};

TEST_F(OpenFileDialogTest, SeveralFilesComeBackAsProgramPathsAndACancelAsNone)
{
    // The dialog starts in the current folder.
    const std::filesystem::path before = std::filesystem::current_path();
    // The dialog is given no folder of its own, so the bare names typed below resolve against this
    // one, and the expected paths can be built from dir_.Path().
    std::filesystem::current_path(dir_.Path());
    OnDialog([&](HWND dialog) {
        // Both patterns share one entry of the filter box, which is why the count is 1 and not 2.
        EXPECT_EQ(SendDlgItemMessageW(dialog, cmb1, CB_GETCOUNT, 0, 0), 1) << "one filter entry";
        // Several names are typed in quotes with a space between them, the form the multiple
        // selection reads back as separate files.
        Answer(dialog, "\"a.cdp\" \"b.cdp2\"");
    });
    CXOpenFileDialog dialog;
    dialog.SetPatterns({CXString("*.cdp"), CXString("*.cdp2")});
    dialog.SetMultipleSelection(true);
    dialog.Run();
    ASSERT_EQ(shown_, 1);
    std::vector<CXString> results;
    dialog.CopyResults(results);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(std::string(results[0].Text()), dir_.Path() + "/a.cdp");
    EXPECT_EQ(std::string(results[1].Text()), dir_.Path() + "/b.cdp2");

    // The same dialog object runs again while it still holds two results, so an empty list
    // afterwards shows that the cancel cleared them.
    OnDialog([&](HWND dialog) { PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0); });
    dialog.Run();
    EXPECT_TRUE(dialog.Results().empty()) << "a cancel empties the earlier results";
    EXPECT_TRUE(dialog.GetFirstResult().IsEmpty());
    std::filesystem::current_path(before);
}

TEST_F(OpenFileDialogTest, TheFolderFormPicksAFolderAndTellsACancelFromAFailure)
{
    const std::u16string start = Units(dir_.Path());
    OnDialog([&](HWND dialog) {
        // Setting the selection by message does not make a list box notify its parent, so the test
        // sends LBN_SELCHANGE itself before it presses OK. Row 0 is "sub", the only subfolder of
        // the start folder.
        SendDlgItemMessageW(dialog, lst1, LB_SETCURSEL, 0, 0);
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(lst1, LBN_SELCHANGE), 0);
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
    char16_t buffer[261] = {};
    // The picker answers 0 for a chosen folder, 1 for a cancel and -1 for a failure; the checks
    // below go through all three.
    ASSERT_EQ(CXPickFolder(nullptr, buffer, start.c_str()), 0);
    EXPECT_EQ(std::u16string(buffer), Units(dir_.Path() + "/sub"));
    OnDialog([&](HWND dialog) { PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0); });
    EXPECT_EQ(CXPickFolder(nullptr, buffer, start.c_str()), 1);
    // A start folder that does not exist counts as a failure and not as a cancel, and so does a
    // missing result buffer.
    EXPECT_EQ(CXPickFolder(nullptr, buffer, u"/no/such/folder/anywhere"), -1);
    EXPECT_EQ(CXPickFolder(nullptr, nullptr, nullptr), -1);
}

} // namespace
