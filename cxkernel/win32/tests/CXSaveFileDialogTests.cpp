// The save-file dialog over the window layer's own dialog, driven headlessly:
// the proposed path, the extension added to a typed name, a cancel, and the
// answerer that stands in for the dialog.

#include "dialogs/CXSaveFileDialog.h"

#include "TestSupport.h"
#include "Win32Controls.h"
#include "Win32Dialogs.h"
#include "Win32TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

namespace {

// Keeps the low byte of each unit up to the NUL, which is exact for ASCII text only. The pointer
// must not be null.
std::string Narrow(const char16_t* text)
{
    std::string out;
    for (; *text; ++text)
        out += char(*text);
    return out;
}

class SaveFileDialogTest : public win32test::Win32Test
{
protected:
    // Both hooks outlive a single test and hold references to its locals, so they are cleared even
    // when a test set only one of them.
    void TearDown() override
    {
        win32::SetCommonDialogObserver(nullptr);
        CXSaveFileDialog::SetAnswerer(nullptr);
        Win32Test::TearDown();
    }
    // Runs the script for each dialog shown and counts it, which lets a test prove that no dialog
    // appeared.
    void OnDialog(std::function<void(HWND)> fn)
    {
        win32::SetCommonDialogObserver([this, fn](HWND dialog) {
            ++shown;
            fn(dialog);
        });
    }
    // A failed ASSERT returns from this helper only; the failure is recorded, but the calling
    // script goes on.
    static void Post(HWND hwnd, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0)
    {
        ASSERT_TRUE(PostMessageW(hwnd, msg, wParam, lParam));
    }

    vosktest::TempFolder folder{"vosk-savefile"};
    int shown = 0;
};

TEST_F(SaveFileDialogTest, TheDialogStartsAtTheProposedPathAndAddsTheExtension)
{
    std::filesystem::create_directory(folder / "out");
    std::string shownName, title;
    OnDialog([&](HWND dialog) {
        char16_t text[256] = {};
        GetWindowTextW(GetDlgItem(dialog, edt1), text, 256);
        shownName = Narrow(text);
        GetWindowTextW(dialog, text, 256);
        title = Narrow(text);
        // The text is posted, so it is read after this script has returned; a string literal lives
        // long enough for that, a local buffer would not. It is queued ahead of OK, so the name is
        // in place when the button is handled.
        Post(GetDlgItem(dialog, edt1), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u"typed"));
        Post(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
    // The proposed path is split: its folder "out" is where the dialog starts and "proposed.cdp"
    // fills the name field. Typing "typed" then gives "out/typed.cdp", with the extension taken
    // from the list.
    const CXSaveFileDialog dialog(CXString((folder / "out/proposed.cdp").c_str()), CXString("Export to CDP archive."),
                                  {CXString("cdp")});
    const CXString chosen = dialog.Run();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(shownName, "proposed.cdp");
    EXPECT_EQ(title, "Export to CDP archive.");
    EXPECT_EQ(std::string(chosen.View()), folder / "out/typed.cdp");
}

TEST_F(SaveFileDialogTest, ACancelAnswersAnEmptyPathAndTheAnswererStandsInForTheDialog)
{
    OnDialog([&](HWND dialog) { Post(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0); });
    const CXSaveFileDialog dialog(CXString((folder / "a.cdp").c_str()), CXString("Save"), {CXString("cdp")});
    // A cancel has no code of its own; callers recognise it by the empty path.
    EXPECT_TRUE(dialog.Run().IsEmpty());
    EXPECT_EQ(shown, 1);

    std::string asked;
    // The answerer receives the dialog object itself, so it can look at the proposed path, and
    // what it returns becomes the result of Run unchanged.
    CXSaveFileDialog::SetAnswerer([&](const CXSaveFileDialog& seen) {
        asked = std::string(seen.DefaultPath().View());
        return CXString("/chosen/by/test.cdp");
    });
    EXPECT_EQ(std::string(dialog.Run().View()), "/chosen/by/test.cdp");
    EXPECT_EQ(asked, folder / "a.cdp");
    // The 1 is left over from the cancelled run above.
    EXPECT_EQ(shown, 1) << "no dialog was shown for the answerer";
}

} // namespace
