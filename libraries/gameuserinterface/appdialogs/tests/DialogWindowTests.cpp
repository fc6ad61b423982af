/*
 * Runs the message box, warning, results, want-save and login windows on the installed layouts and
 * checks what each reports. A window is made as a child of the window system, pressed by element
 * id or key, and answers through a callback that writes into the test's variables. It closes at
 * once but stays in the system until system.Update() sweeps it, so its state is read before that
 * call. Settings, control sets and silenced warnings are shared static state, which fakes install
 * and tests reset.
 */
#include "dialogwindows/DialogWindows.h"
#include "dialogwindows/DlgVYLoginWindow.h"

#include "controls/IEditBox.h"

#include "controls/IRadio.h"
#include "droplist/IDropList.h"
#include "element/UIServices.h"
#include "element/UIWindowSystem.h"
#include "layout/WidgetLayoutElements.h"
#include "results/ResultsLog.h"
#include "static/IStatic.h"
#include "tests/ElementTestSupport.h"
#include "tests/LayoutTestSupport.h"

#include "storage/HolvarAssetAccessorFolder.h"
#include "strings/InterfaceTextDB.h"

#include <gtest/gtest.h>

#include <map>

namespace dialogwindowtests {

// Keeps settings in memory under "section/key". A missing key reads as an empty string, the same
// as a stored empty one.
class MemorySettings : public UISettingsStore
{
public:
    MemorySettings() { UISettingsStore::Set(this); }
    ~MemorySettings() override { UISettingsStore::Set(nullptr); }
    std::string GetString(const char* section, const char* key) override
    {
        auto it = values.find(std::string(section) + "/" + key);
        return it == values.end() ? std::string() : it->second;
    }
    bool SetString(const char* section, const char* key, const std::string& value) override
    {
        values[std::string(section) + "/" + key] = value;
        return true;
    }
    std::map<std::string, std::string> values;
};

// The installation's own layouts and string table, read from data/.
class DialogWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        system.SetScreenSize(1024, 768);
    }
    void TearDown() override
    {
        // Sweeps windows that a test closed but did not sweep itself.
        system.Update();
    }
    // An element's click, as a button reports it.
    static void Click(LayoutDialogWindow& window, const char* id)
    {
        // The assertion ends only this helper, not the calling test.
        IElement* element = window.Find(id);
        ASSERT_NE(element, nullptr) << id;
        element->OnChildEvent(element, 1);
    }

    // The system is declared last and so destroyed first, while the settings and layouts its
    // windows were built with are still in place.
    uitest::FixedFaces faces;
    MemorySettings settings;
    uitest::InstalledLayouts layouts{VOSK_RESOURCES_DIR};
    UIWindowSystem system;
};

// Each case gives the box one way to be answered and expects exactly one result, even if it is
// closed again afterwards.
TEST_F(DialogWindowTest, TheMessageBoxAnswersThroughItsElementsKeysAndClose)
{
    struct Case
    {
        const char* how; // an element id, a key code ("key 27") or "close"
        std::vector<int32_t> results;
    };
    // Enter (13) answers like the first button and Escape (27) like the second, while Close() has
    // a result of its own, 2.
    const Case cases[] = {{"BTN0", {0}}, {"BTN1", {1}}, {"key 27", {1}}, {"key 13", {0}}, {"close", {2}}};
    for (const Case& c : cases) {
        std::vector<int32_t> results;
        auto* box = new DlgMsgBoxWindow(
            &system, "Leave the route?", [&](DlgMsgBox& b) { results.push_back(b.GetResult()); }, 0x321);
        ASSERT_TRUE(box->IsShown());
        // The new box takes the focus, which is how a key given to the system reaches it.
        EXPECT_EQ(system.GetFocusChild(), box);
        // A "key " prefix is cut off and the rest read as a number: "key 27" sends key 27.
        const std::string how = c.how;
        if (how == "close")
            box->Close();
        else if (how.rfind("key ", 0) == 0)
            EXPECT_TRUE(system.OnKey(UIKeyEvent{std::stoi(how.substr(4))})) << how;
        else
            Click(*box, c.how);
        EXPECT_EQ(results, c.results) << how;
        EXPECT_TRUE(box->IsWindowClosed()) << how;
        // Still a valid pointer, since the sweep comes only after these checks.
        box->Close(); // a closing box ignores it
        EXPECT_EQ(results, c.results) << how << ": one answer";
        system.Update();
        EXPECT_EQ(system.GetChildCount(), 0u) << how;
    }
}

TEST_F(DialogWindowTest, TheMessageBoxTakesItsTextsAndSizeFromTheMessage)
{
    // Made without an answer callback; the box must cope with that when it is closed below.
    auto* box = new DlgMsgBoxWindow(&system, "one\ntwo\nthree", nullptr, 0x041);
    const float line = box->GetLineHeight();
    // With a line height of zero the height checks below would prove nothing.
    ASSERT_GT(line, 0.0f);
    IElement* message = box->Find("MESG");
    ASSERT_NE(message, nullptr);
    EXPECT_FLOAT_EQ(message->Height(), 3.0f * line);
    // The layer is a fixed 130 plus the text: a line height of 20 would give 130 + 60 = 190.
    EXPECT_FLOAT_EQ(box->GetLayer().Height(), 130.0f + 3.0f * line);
    auto* yes = dynamic_cast<IButton*>(box->Find("BTN0"));
    auto* no = dynamic_cast<IButton*>(box->Find("BTN1"));
    ASSERT_TRUE(yes && no);
    EXPECT_STREQ(yes->GetText().TextOrEmpty(), "Yes");
    EXPECT_STREQ(no->GetText().TextOrEmpty(), "No");
    EXPECT_STREQ(no->GetToolTip().TextOrEmpty(), "Answer no");
    // The button's place is taken from the right edge, so it holds for any box width.
    EXPECT_FLOAT_EQ(no->left, box->GetLayer().Width() - 150.0f);
    auto* icon = box->Find("ICON");
    ASSERT_NE(icon, nullptr);
    EXPECT_TRUE(icon->IsVisible()) << "icon code 4 shows image 3";
    // Flags 1 without 0x100: No closes without an answer.
    int32_t answers = 0;
    auto* plain = new DlgMsgBoxWindow(
        &system, "x", [&](DlgMsgBox&) { ++answers; }, 0x001);
    // The same button answers 1 in the test above, where the flags include 0x100.
    Click(*plain, "BTN1");
    EXPECT_EQ(answers, 0);
    EXPECT_TRUE(plain->IsWindowClosed());
    box->Close();
}

TEST_F(DialogWindowTest, AWarningTheUserSilencedAnswersWhileItIsBuilt)
{
    // Silenced names are kept statically and outlive the windows, so they are cleared before and
    // after the test.
    DlgWarning::ResetSuppressed();
    int32_t accepted = 0;
    auto* first = new DlgWarningWindow(
        &system, "Deleting cannot be undone.", [&](DlgWarning& w) { accepted += w.IsAccepted() ? 1 : 0; }, false,
        "delete", false);
    ASSERT_TRUE(first->IsShown());
    ASSERT_NE(first->GetOverlay(1), nullptr) << "a warning has its cancel button";
    auto* dont = dynamic_cast<IRadio*>(first->Find("DONT"));
    ASSERT_NE(dont, nullptr);
    EXPECT_TRUE(dont->IsVisible());
    // Setting the mark is not a click; the click that follows reports the change to the dialog.
    dont->SetChecked(true);
    Click(*first, "DONT");
    Click(*first, "VW_L");
    EXPECT_EQ(accepted, 1);
    EXPECT_TRUE(DlgWarning::IsSuppressed("delete"));

    // The callback runs before the constructor returns, when "again" has no value yet, so it must
    // use the dialog it is handed.
    auto* again = new DlgWarningWindow(
        &system, "Deleting cannot be undone.", [&](DlgWarning& w) { accepted += w.IsAccepted() ? 1 : 0; }, false,
        "delete", false);
    EXPECT_EQ(accepted, 2) << "answered from its constructor";
    EXPECT_FALSE(again->IsShown());
    // Answered without being shown, yet it was added to the system and is swept like the others.
    EXPECT_TRUE(again->IsWindowClosed());

    // Cancelled: no answer without always-report, and nothing is silenced.
    auto* other = new DlgWarningWindow(
        &system, "x", [&](DlgWarning&) { ++accepted; }, false, "other", false);
    Click(*other, "VW_R");
    EXPECT_EQ(accepted, 2);
    EXPECT_FALSE(DlgWarning::IsSuppressed("other"));
    system.Update();
    EXPECT_EQ(system.GetChildCount(), 0u);
    DlgWarning::ResetSuppressed();
}

TEST_F(DialogWindowTest, AThreeLineTitleMovesTheResultsListDown)
{
    ResultsLog log;
    log.AddMessage(3, "Missing texture");
    log.AddMessage(1, "Checked 4 assets");
    float listTop[2] = {0, 0};
    const char* titles[2] = {"One line", "Three\nline\ntitle"};
    // Builds the same window with a one-line and a three-line title and notes where the list
    // starts each time.
    for (int32_t i = 0; i < 2; ++i) {
        bool accepted = false;
        auto* window = new DlgResultsWindow(
            &system, titles[i], log, [&](DlgResults& r) { accepted = r.IsAccepted(); }, true);
        auto* list = dynamic_cast<IDropList*>(window->Find("LIST"));
        ASSERT_NE(list, nullptr);
        listTop[i] = list->top;
        ASSERT_EQ(list->GetEntryList().RowCount(), 2);
        // Kind 3 gets an "Error: " prefix and kind 1 none; the rows keep the order of the log.
        EXPECT_STREQ(list->GetEntryList().RowAt(0)->name.TextOrEmpty(), "Error: Missing texture");
        EXPECT_STREQ(list->GetEntryList().RowAt(1)->name.TextOrEmpty(), "Checked 4 assets");
        Click(*window, "VW_L");
        EXPECT_TRUE(accepted);
        system.Update();
    }
    // Two more title lines push the list down by 28 in all.
    EXPECT_FLOAT_EQ(listTop[1] - listTop[0], 28.0f);
}

TEST_F(DialogWindowTest, TheWantSavePromptAnswersByItsButtons)
{
    struct Case
    {
        bool offerSave;
        const char* press;
        int32_t result;
    };
    // Closing the prompt counts as cancel, 1. Without the offer to save there is no SAVE element,
    // and the other answers keep their numbers.
    const Case cases[] = {
        {true, "SAVE", 0}, {true, "DONT", 2}, {true, "CNCL", 1}, {false, "DONT", 2}, {false, "close", 1}};
    for (const Case& c : cases) {
        std::vector<int32_t> results;
        auto* prompt = new DlgWantSaveWindow(
            &system, nullptr, "Save the route?", [&](DlgWantSave& p) { results.push_back(p.GetResult()); },
            c.offerSave);
        EXPECT_EQ(prompt->Find("SAVE") != nullptr, c.offerSave);
        auto* mess = dynamic_cast<IStatic*>(prompt->Find("MESS"));
        ASSERT_NE(mess, nullptr);
        EXPECT_STREQ(mess->GetText().TextOrEmpty(), "Save the route?");
        if (std::string(c.press) == "close")
            prompt->Close();
        else
            Click(*prompt, c.press);
        EXPECT_EQ(results, std::vector<int32_t>{c.result}) << c.press;
        // Only "don't save" lets the query agree. It has to be asked before the sweep below.
        EXPECT_EQ(prompt->QueryClose(), c.result == 2);
        system.Update();
    }
}

// The want-save control set: S and D in the route editor, Q for the driver.
struct ControlSets : LayoutDialogWindow::ControlSetSource
{
    // Installs itself for all layout windows and is taken back by the destructor, so it must
    // outlive the prompts that ask it.
    ControlSets() { LayoutDialogWindow::SetControlSetSource(this); }
    ~ControlSets() override { LayoutDialogWindow::SetControlSetSource(nullptr); }
    std::vector<KeyboardMap::KeyBinding> GetBindings(const std::string& set, uint32_t mask) override
    {
        std::vector<KeyboardMap::KeyBinding> bindings;
        // Other control sets get no keys, so only the want-save prompt is affected.
        if (set != DlgWantSave::kControlSet)
            return bindings;
        // The bits are tested separately, so a mask with both would bind S, D and Q.
        if (mask & 2) {
            bindings.push_back({"exit_prompt_save", 'S', 0});
            bindings.push_back({"exit_prompt_dont_save", 'D', 0});
        }
        if (mask & 0x200)
            bindings.push_back({"exit_prompt_save", 'Q', 0});
        return bindings;
    }
};

TEST_F(DialogWindowTest, TheWantSavePromptTakesItsKeysFromTheControlSet)
{
    ControlSets sets;
    const struct
    {
        // Q has no effect because the prompt's mask does not select that binding, so its list of
        // results stays empty.
        int32_t key;
        std::vector<int32_t> results;
    } cases[] = {{'S', {0}}, {'D', {2}}, {'Q', {}}, {27, {1}}}; // Escape closes: cancel
    for (const auto& c : cases) {
        std::vector<int32_t> results;
        auto* prompt = new DlgWantSaveWindow(
            &system, nullptr, "Save?", [&](DlgWantSave& p) { results.push_back(p.GetResult()); }, true);
        EXPECT_EQ(prompt->GetPrompt().GetBoundActions(),
                  (std::vector<std::string>{"exit_prompt_save", "exit_prompt_dont_save"}));
        system.OnKey(UIKeyEvent{c.key});
        // Checked before Close(), which would itself answer 1 on a prompt that the key left open,
        // as with Q.
        EXPECT_EQ(results, c.results) << c.key;
        prompt->Close();
        system.Update();
    }
}

// An account service that holds "bob" with a password it never gives out.
struct FakeAccount : AccountServices
{
    // The test expects the text about a refused user name or password for this status.
    int32_t status = 4, closes = 0;
    double now = 10.0;
    std::vector<std::pair<std::string, std::string>> stored;
    std::string GetUserName() const override { return "bob"; }
    bool HasStoredCredential() const override { return true; }
    int32_t QueryLoginStatus(bool) override { return status; }
    // Records the pairs in order, so a test sees both what was handed over and how often.
    void StoreCredentials(const std::string& u, const std::string& p) override { stored.emplace_back(u, p); }
    void RefreshCredentials() override {}
    double Now() const override { return now; }
    std::string Localise(const std::string& key) const override
    {
        return InterfaceTextDB::GetString(key.c_str(), true).TextOrEmpty();
    }
    std::unique_ptr<RegistrationRequest> PostForm(const std::string&, const std::string&) override { return nullptr; }
    // Declines at once, inside the call, so the caller gets its answer before this returns.
    void OpenTermsPrompt(std::function<void(bool)> closed) override { closed(false); }
    // Counts requests to close through the service; the login window is expected to make none.
    void CloseWindow() override { ++closes; }
};

// Covers the stored login, an accepted new password, and the change to registration, which makes
// the window taller.
TEST_F(DialogWindowTest, TheLoginWindowMasksThePasswordAndNeverShowsTheStoredOne)
{
    FakeAccount account;
    auto* window = new DlgVYLoginWindow(&system, account, nullptr);
    auto* user = dynamic_cast<IEditBox*>(window->Find("USER"));
    auto* pass = dynamic_cast<IEditBox*>(window->Find("PASS"));
    auto* pass2 = dynamic_cast<IEditBox*>(window->Find("PAS2"));
    ASSERT_TRUE(user && pass && pass2);
    EXPECT_EQ(user->GetText(), "bob");
    // Empty although the account reports a stored credential; only the user name is filled in.
    EXPECT_EQ(pass->GetText(), "") << "the stored password stays with the service";
    EXPECT_TRUE(pass->password);
    EXPECT_TRUE(pass2->password);
    EXPECT_FALSE(pass2->IsVisible()) << "registration rows wait for RGST";
    auto* status = dynamic_cast<IStatic*>(window->Find("STAT"));
    ASSERT_NE(status, nullptr);
    // Compares the start only, so the message may go on after this sentence.
    EXPECT_EQ(std::string(status->GetText().TextOrEmpty()).rfind("The user name or password was not accepted.", 0), 0u);
    ASSERT_NE(window->GetOverlay(0), nullptr);

    // Typed credentials are handed to the service on accept.
    pass->SetText("Open_2", false);
    // The login logic must see what was typed into the box before accepting hands it on.
    EXPECT_EQ(window->GetLogin().GetText(DlgVYLogin::kPass), "Open_2");
    Click(*window, "VW_L");
    ASSERT_EQ(account.stored.size(), 1u);
    EXPECT_EQ(account.stored[0].first, "bob");
    EXPECT_EQ(account.stored[0].second, "Open_2");

    // Taken before the change, so the checks below compare distances and not fixed positions.
    const float top = window->top, height = window->Height(), statusTop = status->top;
    Click(*window, "RGST");
    EXPECT_TRUE(pass2->IsVisible());
    EXPECT_FALSE(window->Find("RGST")->IsVisible());
    // Moving up by 60 while growing by 120 keeps the centre in place: top - 60 + (height + 120) /
    // 2 is top + height / 2.
    EXPECT_FLOAT_EQ(window->top, top - 60.0f);
    EXPECT_FLOAT_EQ(window->Height(), height + 120.0f);
    EXPECT_FLOAT_EQ(status->top, statusTop + 150.0f);
    // Another frame must not add the 120 a second time.
    window->UpdateFrame();
    EXPECT_FLOAT_EQ(window->Height(), height + 120.0f) << "grown once";

    Click(*window, "VW_R");
    EXPECT_TRUE(window->IsWindowClosed());
    EXPECT_EQ(account.closes, 0) << "the window closes itself, not the service's";
}

} // namespace dialogwindowtests
