/*
 * Runs the terms prompt inside its real window, with the installed layouts and text table and only
 * the download faked. Open builds a window whose services and answer callback write into the test
 * class. The tests move the shared download state, call UpdateFrame so that the window notices,
 * then read the elements found by their ids. A closed window stays readable until the system's
 * Update removes it, so the checks on it come before that call.
 */
#include "dialogwindows/DlgEulaPromptWindow.h"

#include "element/UIWindowSystem.h"
#include "static/IStatic.h"
#include "textbox/ITextBox.h"
#include "tests/ElementTestSupport.h"
#include "tests/LayoutTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace termswindowtests {

// A download the test finishes: ok gives the text, else it failed.
struct Download : TermsDownload
{
    // Shared with the test class, so one store changes the outcome of a download that the window
    // already owns.
    std::shared_ptr<std::atomic<int>> state; // 0 running, 1 done, 2 failed
    std::string text;
    bool IsDone() const override { return state->load() != 0; }
    bool GetText(std::string& out) const override
    {
        if (state->load() != 1)
            return false;
        out = text;
        return true;
    }
};

class TermsWindowTest : public ::testing::Test
{
protected:
    void SetUp() override { system.SetScreenSize(1024, 768); }
    // Runs before the members are destroyed, so closed windows are removed while the answers their
    // callbacks write to still exist.
    void TearDown() override { system.Update(); }

    DlgEulaPromptWindow* Open(int32_t type)
    {
        DlgEulaPrompt::Services services;
        services.localise = [](const std::string& key) {
            // Looks the keys up in the real text table, which is why the tests compare with whole
            // sentences and not with keys.
            return InterfaceTextDB::GetString(key.c_str(), true).TextOrEmpty();
        };
        services.language = [] { return std::string("en"); };
        services.download = [this](const std::string& address) {
            addresses.push_back(address);
            auto download = std::make_unique<Download>();
            download->state = state;
            download->text = "Be kind to other players.";
            ++downloads;
            return download;
        };
        // The tests never delete the window: it is given the system as its parent, and the
        // system's child count is back at 0 after Update.
        return new DlgEulaPromptWindow(
            &system, std::move(services), [this](DlgEulaPrompt& p) { answers.push_back(p.IsAccepted()); }, type);
    }
    static std::string TextOf(DlgEulaPromptWindow& window)
    {
        auto* text = dynamic_cast<ITextBox*>(window.Find("TEXT"));
        return text ? text->GetText().TextOrEmpty() : std::string("(no text box)");
    }
    static void Click(DlgEulaPromptWindow& window, const char* id)
    {
        // A failed assertion here leaves only Click, not the calling test.
        IElement* element = window.Find(id);
        ASSERT_NE(element, nullptr) << id;
        // Hands the event straight to the element with itself as the source, bypassing mouse
        // handling. A click on a disabled button therefore still arrives, which lets a test check
        // that accept is refused and not merely greyed out.
        element->OnChildEvent(element, 1);
    }

    uitest::FixedFaces faces;
    // Members are built in this order, so the faces and layouts are in place before the window
    // system and outlast it.
    uitest::InstalledLayouts layouts{VOSK_RESOURCES_DIR};
    UIWindowSystem system;
    std::shared_ptr<std::atomic<int>> state = std::make_shared<std::atomic<int>>(0);
    std::vector<std::string> addresses;
    std::vector<bool> answers;
    int32_t downloads = 0;
};

TEST_F(TermsWindowTest, TheTermsArriveInTheBoxAndAcceptAnswersOnce)
{
    DlgEulaPromptWindow* window = Open(1);
    ASSERT_TRUE(window->IsShown());
    ASSERT_EQ(addresses.size(), 1u);
    auto* prompt = dynamic_cast<IStatic*>(window->Find("PRMT"));
    ASSERT_NE(prompt, nullptr);
    EXPECT_STREQ(prompt->GetText().TextOrEmpty(), "Read and accept the terms of the account service.");
    EXPECT_EQ(TextOf(*window), "Downloading the terms...");
    ASSERT_NE(window->Find("ACPT"), nullptr);
    EXPECT_FALSE(window->Find("ACPT")->IsEnabled());
    Click(*window, "ACPT");
    EXPECT_TRUE(answers.empty()) << "accept waits for the terms";

    window->UpdateFrame();
    EXPECT_EQ(TextOf(*window), "Downloading the terms...") << "still downloading";
    // The store alone changes nothing on screen; the next UpdateFrame picks it up.
    state->store(1);
    window->UpdateFrame();
    EXPECT_EQ(TextOf(*window), "Be kind to other players.");
    EXPECT_TRUE(window->Find("ACPT")->IsEnabled());
    Click(*window, "ACPT");
    EXPECT_EQ(answers, std::vector<bool>{true});
    EXPECT_TRUE(window->IsWindowClosed());
    window->Close();
    EXPECT_EQ(answers, std::vector<bool>{true}) << "one answer";
}

// A failed download shows its text and leaves accept off; every other way
// of closing answers once, not accepted.
TEST_F(TermsWindowTest, AFailedDownloadOrAnyOtherCloseAnswersNotAccepted)
{
    const char* const ways[] = {"CNCL", "VW_R", "escape", "outside"};
    for (const char* how : ways) {
        // All ways share one test object, so the answers of the previous pass must go first.
        answers.clear();
        // Set before Open, so the download has already failed when the window first looks at it.
        state->store(2);
        DlgEulaPromptWindow* window = Open(0);
        window->UpdateFrame();
        EXPECT_EQ(TextOf(*window), "The terms could not be downloaded. Please try again later.") << how;
        EXPECT_FALSE(window->Find("ACPT")->IsEnabled()) << how;
        EXPECT_STREQ(dynamic_cast<IStatic*>(window->Find("PRMT"))->GetText().TextOrEmpty(), "") << "type 0 has none";
        // As a std::string the comparisons below look at the characters, not at the pointers.
        const std::string way = how;
        if (way == "escape")
            system.OnKey(UIKeyEvent{27});
        else if (way == "outside")
            window->Close();
        else
            Click(*window, how);
        EXPECT_TRUE(window->IsWindowClosed()) << how;
        EXPECT_EQ(answers, std::vector<bool>{false}) << how;
        // The window pointer must not be used after this call, which removes the closed window
        // from the system.
        system.Update();
        EXPECT_EQ(system.GetChildCount(), 0u) << how;
    }
}

} // namespace termswindowtests
