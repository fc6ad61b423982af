// The file dialogs driven headlessly in a temporary folder: each test puts
// its keys, clicks and messages to the dialog once it shows, and reads the
// choice back from the caller's buffer in the layouts Windows code splits.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "Win32Controls.h"
#include "Win32Dialogs.h"
#include "Win32Log.h"
#include "Win32TestSupport.h"
#include "internal/FileDialog.h"

using win32::dialogs::FileDialog;

namespace {

// Checks the open, save and folder dialogs from start to finish against real files, with no person
// at the keyboard. A test first sets its actions with OnDialog and then makes the call, which does
// not return until the dialog ends. Messages that are sent act at once, so their effect can be
// read inside the callback; posted ones wait in the queue and are handled in order after the
// callback returns. The fixture holds the folder, the caller's buffer and the count of dialogs
// seen, and clears the observer after each test.
std::u16string W(const std::string& s)
{
    return std::u16string(s.begin(), s.end());
}

// Copies unit by unit, as W does the other way, so both are right for ASCII text only; the names
// in these tests keep to that.
std::string N(std::u16string_view s)
{
    return std::string(s.begin(), s.end());
}

void Touch(const std::string& path)
{
    std::ofstream(path) << "x";
}

std::vector<std::string> ListBoxItems(HWND dialog)
{
    HWND list = GetDlgItem(dialog, lst1);
    std::vector<std::string> out;
    const LRESULT n = SendMessageW(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
        // LB_GETTEXT is given no buffer size, so an entry must stay under 256 units with its
        // terminator.
        char16_t text[256] = {};
        SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        out.push_back(N(text));
    }
    return out;
}

// Returns void because ASSERT_TRUE needs it. A failed post marks the test as failed but leaves
// only this helper, not the test.
void Post(HWND hwnd, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0)
{
    ASSERT_TRUE(PostMessageW(hwnd, msg, wParam, lParam));
}

// Only the pointer is queued, and it is read after the callback has returned. The name must
// therefore outlive the callback, which is why the tests pass string literals and never a local
// buffer.
void PostName(HWND dialog, LPCWSTR name)
{
    Post(GetDlgItem(dialog, edt1), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(name));
}

void PostOk(HWND dialog)
{
    Post(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
}

// Tests that expect a refusal post this last: the dialog stays open after refusing, and the call
// would otherwise never return.
void PostCancel(HWND dialog)
{
    Post(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
}

class FileDialogTest : public win32test::Win32Test
{
protected:
    // Each entry has a part in the listings: "a.cdp" and "b.CDP2" match the first file type, the
    // second only when case is ignored; "notes.txt" shows under All Files alone; ".hidden.cdp"
    // matches a pattern but is a dot file; "sub" gives a folder to enter. Adding an entry here
    // changes the lists that several tests compare in full.
    void SetUp() override
    {
        Win32Test::SetUp();
        ASSERT_FALSE(dir_.Path().empty());
        Touch(dir_ / "a.cdp");
        Touch(dir_ / "b.CDP2");
        Touch(dir_ / "notes.txt");
        Touch(dir_ / ".hidden.cdp");
        std::filesystem::create_directory(dir_ / "sub");
        Touch(dir_ / "sub/inner.cdp");
        win32::Log::SetSink([this](const std::string& line) { log_.push_back(line); });
    }
    void TearDown() override
    {
        // The observer and the log sink both capture this fixture, so they must be gone before it
        // is destroyed.
        win32::SetCommonDialogObserver(nullptr);
        win32::Log::SetSink(nullptr);
        Win32Test::TearDown();
    }

    // An open-file structure over buffer_, starting in the test folder.
    OPENFILENAMEW Structure(DWORD flags, LPCWSTR filter = u"Packages\0*.cdp;*.cdp2\0All Files\0*.*\0")
    {
        // Kept in a member because the structure stores only a pointer to the text, which has to
        // stay valid after this method returns.
        folder16_ = W(dir_.Path());
        OPENFILENAMEW ofn{};
        ofn.lStructSize = sizeof(ofn);
        // The default filter ends in an explicit NUL, and the literal's own terminator adds the
        // empty string that closes the list.
        ofn.lpstrFilter = filter;
        // The buffer is input as well as output: what it holds is the dialog's initial name. It is
        // not cleared here, so a second call in one test must do that itself.
        ofn.lpstrFile = buffer_;
        ofn.nMaxFile = sizeof(buffer_) / sizeof(buffer_[0]);
        ofn.lpstrInitialDir = folder16_.c_str();
        ofn.Flags = flags;
        return ofn;
    }

    // Runs fn with the dialog once it shows, counting the dialogs seen.
    void OnDialog(std::function<void(HWND)> fn)
    {
        // Replaces any earlier observer. The tests' callbacks capture locals by reference, so
        // those must live until the dialog call returns.
        win32::SetCommonDialogObserver([this, fn](HWND dialog) {
            ++shown_;
            fn(dialog);
        });
    }

    vosktest::TempFolder dir_{"vosk-filedialog"};
    std::u16string folder16_;
    char16_t buffer_[1040] = {};
    std::vector<std::string> log_;
    int shown_ = 0;
};

} // namespace

TEST(FileDialogRules, PatternsNamesAndListingOrder)
{
    struct MatchCase
    {
        const char* name;
        std::vector<std::string> patterns;
        bool expected;
    };
    // A pattern has to cover the whole name, so "*.cdp" refuses "a.cdp2". "*.*" takes even a name
    // without a dot, and an empty pattern list matches nothing.
    const MatchCase matches[] = {
        {"a.cdp", {"*.cdp"}, true},   {"A.CDP", {"*.cdp"}, true},
        {"a.cdp2", {"*.cdp"}, false}, {"a.cdp2", {"*.cdp", "*.cdp2"}, true},
        {"README", {"*.*"}, true},    {"README", {"*"}, true},
        {"x.txt", {}, false},
    };
    for (const MatchCase& c : matches)
        EXPECT_EQ(FileDialog::Matches(c.name, c.patterns), c.expected) << c.name;

    // Blanks around a single name are trimmed, quotes keep a blank inside a name, and a repeated
    // name is returned once.
    EXPECT_EQ(FileDialog::SplitNames("  a.cdp ", true), (std::vector<std::string>{"a.cdp"}));
    EXPECT_EQ(FileDialog::SplitNames("\"a b.cdp\"", false), (std::vector<std::string>{"a b.cdp"}));
    EXPECT_EQ(FileDialog::SplitNames("\"a.cdp\" \"b.cdp\" \"a.cdp\"", true),
              (std::vector<std::string>{"a.cdp", "b.cdp"}));
    EXPECT_EQ(FileDialog::SplitNames("\"a.cdp\" \"b.cdp\"", false), (std::vector<std::string>{"\"a.cdp\" \"b.cdp\""}))
        << "one name when only one may be chosen";

    vosktest::TempFolder dir("vosk-filedialog-list");
    Touch(dir / "b.cdp");
    Touch(dir / "A.cdp");
    Touch(dir / "c.txt");
    Touch(dir / ".secret.cdp");
    std::filesystem::create_directory(dir / "zeta");
    std::filesystem::create_directory(dir / "Alpha");
    std::vector<std::string> names;
    // The slash marks folders in the result. Sorted by name alone, "zeta" would follow "b.cdp";
    // here it comes before "A.cdp", which shows that folders form the first group. "c.txt" fails
    // the pattern and ".secret.cdp" is hidden.
    for (const FileDialog::Entry& e : FileDialog::List(dir.Path(), {"*.cdp"}, true, false))
        names.push_back(e.folder ? e.name + "/" : e.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha/", "zeta/", "A.cdp", "b.cdp"}));
    names.clear();
    // Hidden entries are asked for here, yet ".secret.cdp" stays out because files are off. The
    // folders appear although "*.cdp" does not match them: patterns apply to files only.
    for (const FileDialog::Entry& e : FileDialog::List(dir.Path(), {"*.cdp"}, false, true))
        names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "zeta"})) << "folders only for the folder form";
    EXPECT_TRUE(FileDialog::List(dir / "missing", {"*"}, true, false).empty());
}

TEST_F(FileDialogTest, OneFileTypedInTheNameField)
{
    std::vector<std::string> listed;
    std::string title;
    OnDialog([&](HWND dialog) {
        listed = ListBoxItems(dialog);
        char16_t text[64] = {};
        GetWindowTextW(dialog, text, 64);
        title = N(text);
        EXPECT_EQ(SendDlgItemMessageW(dialog, cmb1, CB_GETCOUNT, 0, 0), 2);
        // Typed as a user would: the name field has the focus.
        driver_->TypeText(u"a.cdp");
        driver_->TypeKey(VK_RETURN);
    });
    OPENFILENAMEW ofn = Structure(OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST);
    ASSERT_TRUE(GetOpenFileNameW(&ofn));
    EXPECT_EQ(shown_, 1);
    EXPECT_EQ(title, "Open");
    EXPECT_EQ(listed, (std::vector<std::string>{"sub/", "a.cdp", "b.CDP2"})) << "hidden and unmatched files stay out";
    const std::string expected = dir_.Path() + "/a.cdp";
    EXPECT_EQ(N(buffer_), expected);
    // The offset is an index into the full path. For a folder "/tmp/x" of 6 characters the slash
    // is at 6 and the name starts at 7.
    EXPECT_EQ(ofn.nFileOffset, dir_.Path().size() + 1);
    EXPECT_EQ(N(buffer_ + ofn.nFileExtension), "cdp");
    // The structure went in with 0, which takes the first type, and comes back with that type's
    // 1-based number.
    EXPECT_EQ(ofn.nFilterIndex, 1u);
    EXPECT_EQ(CommDlgExtendedError(), 0u);
}

TEST_F(FileDialogTest, SeveralFilesSplitAtTheFileOffset)
{
    OnDialog([&](HWND dialog) {
        // "notes.txt" is not listed under the current type but is accepted when typed: the type
        // narrows the list, not the choice.
        PostName(dialog, u"\"a.cdp\" \"b.CDP2\" \"notes.txt\"");
        PostOk(dialog);
    });
    OPENFILENAMEW ofn = Structure(OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_ALLOWMULTISELECT);
    ASSERT_TRUE(GetOpenFileNameW(&ofn));
    // The folder and its NUL, then each name and its NUL, then an empty name.
    ASSERT_EQ(ofn.nFileOffset, dir_.Path().size() + 1);
    EXPECT_EQ(N(buffer_), dir_.Path());
    // The offset equals that of a single choice, but the unit before the name is now a NUL, where
    // a single path has its slash. This is how a caller can tell the two layouts apart.
    EXPECT_EQ(buffer_[ofn.nFileOffset - 1], 0);
    std::vector<std::string> names;
    // Each step passes a name and its NUL, 6 units for "a.cdp", until the empty name at the end
    // stops the loop.
    for (const char16_t* p = buffer_ + ofn.nFileOffset; *p; p += std::char_traits<char16_t>::length(p) + 1)
        names.push_back(N(p));
    EXPECT_EQ(names, (std::vector<std::string>{"a.cdp", "b.CDP2", "notes.txt"}));
}

TEST_F(FileDialogTest, AMissingFileIsRefusedAndTheDialogStaysOpen)
{
    OnDialog([&](HWND dialog) {
        // All four messages are queued before the first is handled. If the first OK were accepted,
        // the call would end with "missing.cdp" in the buffer, so the final path proves that the
        // dialog refused it and carried on.
        PostName(dialog, u"missing.cdp");
        PostOk(dialog);
        PostName(dialog, u"a.cdp");
        PostOk(dialog);
    });
    OPENFILENAMEW ofn = Structure(OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST);
    // Message boxes reach stderr in these tests, so the capture has to start before the dialog
    // runs.
    testing::internal::CaptureStderr();
    ASSERT_TRUE(GetOpenFileNameW(&ofn));
    const std::string boxes = testing::internal::GetCapturedStderr();
    EXPECT_NE(boxes.find("missing.cdp\nFile not found."), std::string::npos) << boxes;
    EXPECT_EQ(N(buffer_), dir_.Path() + "/a.cdp");
}

TEST_F(FileDialogTest, AMissingFolderIsRefusedEvenWithoutFileMustExist)
{
    OnDialog([&](HWND dialog) {
        // Without OFN_FILEMUSTEXIST "new.cdp" itself may be missing; it is the folder "nowhere"
        // that gets the name refused.
        PostName(dialog, u"nowhere/new.cdp");
        PostOk(dialog);
        PostCancel(dialog);
    });
    OPENFILENAMEW ofn = Structure(OFN_EXPLORER | OFN_PATHMUSTEXIST);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(GetOpenFileNameW(&ofn));
    const std::string boxes = testing::internal::GetCapturedStderr();
    EXPECT_NE(boxes.find("Path does not exist."), std::string::npos) << boxes;
    EXPECT_EQ(CommDlgExtendedError(), 0u) << "a cancel is no failure";
}

TEST_F(FileDialogTest, FoldersOpenFromTheListAndUpGoesBack)
{
    std::vector<std::string> inside, back;
    OnDialog([&](HWND dialog) {
        // "sub/" is the first entry; a double click on it opens it.
        SendDlgItemMessageW(dialog, lst1, LB_SETCURSEL, 0, 0);
        // LB_SETCURSEL moves the selection without notifying the parent, so the test sends the
        // notification a real click would cause.
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(lst1, LBN_DBLCLK), 0);
        inside = ListBoxItems(dialog);
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(psh1, BN_CLICKED), 0);
        back = ListBoxItems(dialog);
        SendDlgItemMessageW(dialog, lst1, LB_SETCURSEL, 0, 0);
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(lst1, LBN_DBLCLK), 0);
        // Choosing a file in the list fills the name field.
        SendDlgItemMessageW(dialog, lst1, LB_SETCURSEL, 0, 0);
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(lst1, LBN_SELCHANGE), 0);
        // The field holds just "inner.cdp"; the "/sub/" in the expected path comes from the folder
        // the dialog is showing.
        PostOk(dialog);
    });
    OPENFILENAMEW ofn = Structure(OFN_EXPLORER | OFN_FILEMUSTEXIST);
    ASSERT_TRUE(GetOpenFileNameW(&ofn));
    EXPECT_EQ(inside, (std::vector<std::string>{"inner.cdp"}));
    EXPECT_EQ(back, (std::vector<std::string>{"sub/", "a.cdp", "b.CDP2"}));
    EXPECT_EQ(N(buffer_), dir_.Path() + "/sub/inner.cdp");
}

TEST_F(FileDialogTest, TheFileTypeChangesWhatIsListed)
{
    std::vector<std::string> all;
    OnDialog([&](HWND dialog) {
        // List indexes count from 0, so 1 is All Files, which the structure reports as 2.
        SendDlgItemMessageW(dialog, cmb1, CB_SETCURSEL, 1, 0);
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(cmb1, CBN_SELCHANGE), 0);
        all = ListBoxItems(dialog);
        PostName(dialog, u"notes.txt");
        PostOk(dialog);
    });
    OPENFILENAMEW ofn = Structure(OFN_EXPLORER | OFN_FILEMUSTEXIST);
    ASSERT_TRUE(GetOpenFileNameW(&ofn));
    EXPECT_EQ(all, (std::vector<std::string>{"sub/", "a.cdp", "b.CDP2", "notes.txt"}));
    EXPECT_EQ(ofn.nFilterIndex, 2u);
}

TEST_F(FileDialogTest, EscapeCancelsWithNoFailure)
{
    OnDialog([&](HWND) { driver_->TypeKey(VK_ESCAPE); });
    OPENFILENAMEW ofn = Structure(OFN_EXPLORER);
    EXPECT_FALSE(GetOpenFileNameW(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    EXPECT_EQ(buffer_[0], 0);
}

TEST_F(FileDialogTest, AChoiceThatDoesNotFitIsRefusedWithTheSizeItNeeds)
{
    OnDialog([&](HWND dialog) {
        PostName(dialog, u"a.cdp");
        PostOk(dialog);
    });
    OPENFILENAMEW ofn = Structure(OFN_EXPLORER | OFN_FILEMUSTEXIST);
    // Only the stated size shrinks, not the array, so a write past 8 units would show up in the
    // test instead of damaging memory.
    ofn.nMaxFile = 8;
    EXPECT_FALSE(GetOpenFileNameW(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), FNERR_BUFFERTOOSMALL);
    // The first unit carries a count, not a character: folder, slash, the 5 of "a.cdp" and the
    // NUL. A folder of 20 characters gives 27.
    EXPECT_EQ(buffer_[0], dir_.Path().size() + 1 + 5 + 1);
    EXPECT_EQ(buffer_[1], 0) << "nothing past the size is written";
}

TEST_F(FileDialogTest, BadStructuresFailWithoutADialog)
{
    // No dialog should appear. If one did, this would close it, and the test would fail on shown_
    // instead of hanging.
    OnDialog([&](HWND dialog) { PostCancel(dialog); });
    OPENFILENAMEW ofn = Structure(OFN_EXPLORER);
    ofn.lStructSize = 12;
    EXPECT_FALSE(GetOpenFileNameW(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), CDERR_STRUCTSIZE);
    ofn = Structure(OFN_EXPLORER);
    ofn.lpstrFile = nullptr;
    EXPECT_FALSE(GetOpenFileNameW(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), CDERR_INITIALIZATION);
    EXPECT_FALSE(GetOpenFileNameW(nullptr));
    EXPECT_EQ(shown_, 0);
}

TEST_F(FileDialogTest, SaveAddsTheDefaultExtensionAndAsksBeforeReplacing)
{
    OnDialog([&](HWND dialog) {
        PostName(dialog, u"export");
        PostOk(dialog);
    });
    OPENFILENAMEW ofn = Structure(OFN_EXPLORER | OFN_OVERWRITEPROMPT);
    // A pattern given as the extension adds what it stands for.
    ofn.lpstrDefExt = u"*.cdp";
    ASSERT_TRUE(GetSaveFileNameW(&ofn));
    EXPECT_EQ(N(buffer_), dir_.Path() + "/export.cdp");
    EXPECT_EQ(N(buffer_ + ofn.nFileExtension), "cdp");

    // An existing file: the question's default is No, so the dialog stays.
    std::fill(std::begin(buffer_), std::end(buffer_), 0);
    OnDialog([&](HWND dialog) {
        // "a" becomes "a.cdp" before the check for an existing file; the fixture has no file named
        // plain "a".
        PostName(dialog, u"a");
        PostOk(dialog);
        PostCancel(dialog);
    });
    // Built afresh because the first call wrote its offsets into the old structure.
    ofn = Structure(OFN_EXPLORER | OFN_OVERWRITEPROMPT);
    ofn.lpstrDefExt = u"cdp";
    testing::internal::CaptureStderr();
    EXPECT_FALSE(GetSaveFileNameW(&ofn));
    const std::string boxes = testing::internal::GetCapturedStderr();
    EXPECT_NE(boxes.find("a.cdp already exists."), std::string::npos) << boxes;
    EXPECT_NE(boxes.find("[No]"), std::string::npos) << boxes;
}

TEST_F(FileDialogTest, SaveStartsFromThePathInTheBuffer)
{
    std::string shownName;
    OnDialog([&](HWND dialog) {
        char16_t text[128] = {};
        GetWindowTextW(GetDlgItem(dialog, edt1), text, 128);
        shownName = N(text);
        char16_t where[512] = {};
        GetWindowTextW(GetDlgItem(dialog, stc1), where, 512);
        EXPECT_EQ(N(where), dir_.Path() + "/sub");
        PostOk(dialog);
    });
    OPENFILENAMEW ofn = Structure(OFN_EXPLORER);
    // With no initial folder given, the path in the buffer has to supply both the folder and the
    // name.
    ofn.lpstrInitialDir = nullptr;
    const std::u16string start = W(dir_.Path() + "/sub/draft.cdp");
    // The copy brings no terminator and relies on the buffer still being all zero.
    std::copy(start.begin(), start.end(), buffer_);
    ASSERT_TRUE(GetSaveFileNameW(&ofn));
    EXPECT_EQ(shownName, "draft.cdp");
    EXPECT_EQ(N(buffer_), dir_.Path() + "/sub/draft.cdp");
    // The 5 is the length of "/sub/", which stands between the test folder and the name.
    EXPECT_EQ(ofn.nFileOffset, dir_.Path().size() + 5);
}

TEST_F(FileDialogTest, TheFolderPickerChoosesAFolderAndTellsCancelApart)
{
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    IFileOpenDialog* picker = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                               reinterpret_cast<void**>(&picker)),
              S_OK);
    DWORD options = 0;
    ASSERT_EQ(picker->GetOptions(&options), S_OK);
    // The new option is added to the ones read back, since SetOptions replaces the whole set.
    ASSERT_EQ(picker->SetOptions(options | FOS_PICKFOLDERS), S_OK);
    ASSERT_EQ(picker->SetTitle(u"Select a Folder"), S_OK);
    IShellItem* start = nullptr;
    // A temporary string made here lives until the call has finished, which is long enough for the
    // path to be read.
    ASSERT_EQ(SHCreateItemFromParsingName(folder16_.empty() ? W(dir_.Path()).c_str() : folder16_.c_str(), nullptr,
                                          IID_IShellItem, reinterpret_cast<void**>(&start)),
              S_OK);
    ASSERT_EQ(picker->SetDefaultFolder(start), S_OK);
    // The dialog copied the path out of the item, so the item can go before Show.
    start->Release();

    std::vector<std::string> listed;
    std::string title;
    OnDialog([&](HWND dialog) {
        listed = ListBoxItems(dialog);
        char16_t text[64] = {};
        GetWindowTextW(dialog, text, 64);
        title = N(text);
        // Selecting a folder names it; Select Folder chooses it.
        SendDlgItemMessageW(dialog, lst1, LB_SETCURSEL, 0, 0);
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(lst1, LBN_SELCHANGE), 0);
        PostOk(dialog);
    });
    ASSERT_EQ(picker->Show(nullptr), S_OK);
    EXPECT_EQ(title, "Select a Folder");
    EXPECT_EQ(listed, (std::vector<std::string>{"sub/"})) << "no files in the folder form";
    IShellItem* chosen = nullptr;
    ASSERT_EQ(picker->GetResult(&chosen), S_OK);
    LPWSTR path = nullptr;
    ASSERT_EQ(chosen->GetDisplayName(SIGDN_FILESYSPATH, &path), S_OK);
    EXPECT_EQ(N(path), dir_.Path() + "/sub");
    CoTaskMemFree(path);
    chosen->Release();

    OnDialog([&](HWND) { driver_->TypeKey(VK_ESCAPE); });
    // The same picker is used again on purpose: it still holds the first choice, which this
    // cancelled run must clear.
    EXPECT_EQ(picker->Show(nullptr), HRESULT_FROM_WIN32(ERROR_CANCELLED));
    // ERROR_CANCELLED is 1223, or 0x4C7, and is combined with 0x80070000.
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_CANCELLED), static_cast<HRESULT>(0x800704C7));
    EXPECT_EQ(picker->GetResult(&chosen), E_UNEXPECTED) << "a cancel leaves no result";
    // The picker is released while COM is still initialised on this thread.
    picker->Release();
    CoUninitialize();
}

TEST_F(FileDialogTest, ShellItemsNeedAPathThatExists)
{
    IShellItem* item = nullptr;
    const std::u16string missing = W(dir_.Path() + "/nothing");
    EXPECT_EQ(SHCreateItemFromParsingName(missing.c_str(), nullptr, IID_IShellItem, reinterpret_cast<void**>(&item)),
              HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(item, nullptr);
    // A path that does not start with "/" is refused before the file system is asked.
    EXPECT_EQ(SHCreateItemFromParsingName(u"relative/path", nullptr, IID_IShellItem, reinterpret_cast<void**>(&item)),
              HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    // Without COM on the thread nothing is made.
    IFileOpenDialog* picker = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                               reinterpret_cast<void**>(&picker)),
              CO_E_NOTINITIALIZED);
}
