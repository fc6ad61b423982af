#include "account/DlgEulaPrompt.h"

#include <gtest/gtest.h>

namespace termstests {

struct Download : TermsDownload
{
    // Points into the Fixture, so the fixture must outlive the download. The tests declare it
    // before the prompt, which is therefore destroyed first.
    bool* done;
    bool* ok;
    std::string text;
    bool IsDone() const override { return *done; }
    bool GetText(std::string& out) const override
    {
        if (!*ok)
            return false;
        out = text;
        return true;
    }
};

struct Fixture
{
    bool done = false, ok = true;
    std::string text = "Be kind.";
    // Holds & and = on purpose: the address must carry them as %26 and %3D, or they would read as
    // a further query parameter.
    std::string language = "en&x=1";
    std::vector<std::string> addresses;
    std::vector<bool> answers;
    int32_t closes = 0;

    DlgEulaPrompt::Services Services()
    {
        DlgEulaPrompt::Services s;
        s.localise = [](const std::string& k) { return k; };
        s.language = [this] { return language; };
        s.download = [this](const std::string& a) {
            addresses.push_back(a);
            auto d = std::make_unique<Download>();
            d->done = &done;
            d->ok = &ok;
            // The text is copied when the download starts, while done and ok stay live. A test
            // that wants another text must set it before it builds the prompt.
            d->text = text;
            return d;
        };
        s.closeWindow = [this] { ++closes; };
        return s;
    }
    std::function<void(DlgEulaPrompt&)> Callback()
    {
        // Reads the answer during the callback, so the prompt must have settled IsAccepted before
        // it calls.
        return [this](DlgEulaPrompt& p) { answers.push_back(p.IsAccepted()); };
    }
};

TEST(DlgEulaPrompt, TheTermsArriveAndMayBeAccepted)
{
    Fixture f;
    DlgEulaPrompt p(f.Services(), f.Callback(), 1);
    ASSERT_EQ(f.addresses.size(), 1u);
    EXPECT_EQ(f.addresses[0], std::string(DlgEulaPrompt::kTermsHost) +
                                  "/games/gamefiles/holvar/scripts/VY_License_Text.php?lang=en%26x%3D1&type=1");
    EXPECT_EQ(p.GetPrompt(), "$eula_prompt_vycoc");
    EXPECT_EQ(p.GetText(), "$eula_downloading");
    p.OnChildEvent("ACPT", 1);
    EXPECT_TRUE(f.answers.empty()) << "nothing to accept yet";
    f.done = true;
    p.Draw();
    EXPECT_EQ(p.GetText(), "Be kind.");
    EXPECT_TRUE(p.IsAcceptEnabled());
    EXPECT_FALSE(p.HoldsDownload());
    p.OnChildEvent("ACPT", 1);
    EXPECT_EQ(f.answers, std::vector<bool>{true});
    // A close after the answer adds neither a second answer nor a second closeWindow call.
    p.Close();
    EXPECT_EQ(f.answers.size(), 1u);
    EXPECT_EQ(f.closes, 1);
}

TEST(DlgEulaPrompt, FailuresAndEarlyCloses)
{
    Fixture failed;
    failed.ok = false;
    DlgEulaPrompt p(failed.Services(), failed.Callback(), 2);
    EXPECT_TRUE(p.GetPrompt().empty());
    failed.done = true;
    p.Draw();
    EXPECT_EQ(p.GetText(), "$eula_download_failed");
    EXPECT_FALSE(p.IsAcceptEnabled());
    p.OnChildEvent("CNCL", 1);
    EXPECT_EQ(failed.answers, std::vector<bool>{false});

    Fixture early;
    DlgEulaPrompt q(early.Services(), early.Callback(), 1);
    q.Close(); // the frame's close, before the text came
    EXPECT_EQ(early.answers, std::vector<bool>{false});
    EXPECT_FALSE(q.HoldsDownload());

    Fixture empty;
    // Emptied before the prompt is built, because the constructor already starts the download that
    // copies it.
    empty.text.clear();
    DlgEulaPrompt r(empty.Services(), empty.Callback(), 1);
    empty.done = true;
    r.Draw();
    EXPECT_EQ(r.GetText(), "");
    EXPECT_TRUE(r.IsAcceptEnabled()) << "an empty terms file still lets the user accept";
}

} // namespace termstests
