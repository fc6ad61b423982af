/*
 * Runs the login and registration dialog against a fake account service, with no network or real
 * clock. The dialog queries login status, stores credentials and posts the registration form
 * through the service; the fake records these calls and gives scripted answers. Time moves when a
 * test raises now, and the dialog acts on it at the next Update. Registration has a fixed order:
 * RGST, the fields, VW_L, the answer to the terms, then the posted request, whose reply Update
 * picks up.
 */
#include "account/DlgVYLogin.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

#include <deque>

namespace logintests {

struct Request : RegistrationRequest
{
    bool finished = false;
    int32_t error = 0;
    std::string reply;
    bool IsFinished() const override { return finished; }
    int32_t GetError() const override { return error; }
    std::string GetReply() const override { return reply; }
};

struct Service : AccountServices
{
    std::string user = "driver1";
    std::deque<int32_t> statuses; // answered in turn; the last one repeats
    std::vector<bool> attempts;
    std::vector<std::pair<std::string, std::string>> stored;
    int32_t refreshes = 0, closes = 0;
    double now = 100.0;
    std::vector<std::pair<std::string, std::string>> posts;
    Request* lastRequest = nullptr;
    std::function<void(bool)> terms;

    std::string GetUserName() const override { return user; }
    bool HasStoredCredential() const override { return true; }
    // Takes the next scripted status but keeps the last one, so {2, 1} answers 2, 1, 1 and so on.
    // An empty script answers 2.
    int32_t QueryLoginStatus(bool start) override
    {
        attempts.push_back(start);
        const int32_t s = statuses.empty() ? 2 : statuses.front();
        if (statuses.size() > 1)
            statuses.pop_front();
        return s;
    }
    void StoreCredentials(const std::string& u, const std::string& p) override { stored.emplace_back(u, p); }
    void RefreshCredentials() override { ++refreshes; }
    double Now() const override { return now; }
    // Returns the key itself, so tests compare keys rather than wording; the two templates show
    // that the dialog fills in $(USERNAME) and $(ERROR).
    std::string Localise(const std::string& key) const override
    {
        if (key == "$dlg_vylogin_register_err_username")
            return "The name $(USERNAME) is taken.";
        if (key == "$dlg_vylogin_register_err_unknown")
            return "Error $(ERROR).";
        return key;
    }
    std::unique_ptr<RegistrationRequest> PostForm(const std::string& url, const std::string& body) override
    {
        posts.emplace_back(url, body);
        auto r = std::make_unique<Request>();
        // Ownership goes to the caller, so this raw pointer is good just as long as the dialog
        // keeps the request.
        lastRequest = r.get();
        return r;
    }
    void OpenTermsPrompt(std::function<void(bool)> onClosed) override { terms = std::move(onClosed); }
    void CloseWindow() override { ++closes; }
};

TEST(DlgVYLogin, StatusesWalkFromQueryingToValid)
{
    Service s;
    s.statuses = {2, 1, 1, 3, 4, 5};
    std::vector<DlgVYLogin*> calls;
    DlgVYLogin d(s, nullptr);
    EXPECT_EQ(d.GetText(DlgVYLogin::kUser), "driver1");
    EXPECT_EQ(d.GetText(DlgVYLogin::kPass), "") << "the password never comes back out";
    EXPECT_TRUE(DlgVYLogin::IsMasked(DlgVYLogin::kPass));
    EXPECT_EQ(d.GetLoginStatus(), 2);
    EXPECT_EQ(d.GetStatusText(), "$lnch_net_status_no_login\r\n\r\n$lnch_net_status_invalid_extra");

    d.Type(DlgVYLogin::kPass, "secret_1");
    d.OnChildEvent("VW_L", 1); // log in
    EXPECT_EQ(s.stored.back(), std::make_pair(std::string("driver1"), std::string("secret_1")));
    EXPECT_EQ(d.GetLoginStatus(), 1);
    EXPECT_EQ(d.GetStatusText(), "$lnch_net_status_querying");
    EXPECT_FALSE(d.IsAcceptEnabled());
    std::vector<int32_t> seen = {d.GetLoginStatus()};
    // Each step passes the 0.5 s interval. The first Update takes the second 1 and the next takes
    // 3; the remaining four ask nothing, as another query would have taken 4 and put it in seen.
    for (int i = 0; i < 6; ++i) {
        s.now += 0.6;
        d.Update();
        if (seen.back() != d.GetLoginStatus())
            seen.push_back(d.GetLoginStatus());
    }
    EXPECT_EQ(seen, (std::vector<int32_t>{1, 3})) << "queried every 0.5 s until it settles";
    d.OnChildEvent("VW_L", 1);
    EXPECT_EQ(d.GetLoginStatus(), 4);
    d.OnChildEvent("VW_L", 1);
    EXPECT_EQ(d.GetLoginStatus(), 5);
    EXPECT_EQ(d.GetStatusText(), "$lnch_net_status_valid");
    // Asked to log in, a valid status closes the dialog after 5 s.
    s.now += 5.1;
    d.Update();
    EXPECT_TRUE(d.IsClosed());
    EXPECT_EQ(s.closes, 1);
}

TEST(DlgVYLogin, ACallbackHearsOfTheLogin)
{
    Service s;
    s.statuses = {5};
    std::vector<DlgVYLogin*> calls;
    DlgVYLogin d(s, [&](DlgVYLogin* dialog) { calls.push_back(dialog); });
    // The status is already valid, so the click reports the dialog itself and closes it without
    // the 5 s wait.
    d.OnChildEvent("VW_L", 1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], &d);
    EXPECT_TRUE(d.IsClosed());

    Service t;
    t.statuses = {5};
    std::vector<DlgVYLogin*> later;
    DlgVYLogin e(t, [&](DlgVYLogin* dialog) { later.push_back(dialog); });
    // With no click, a dialog that starts out valid still closes by itself after 5 s, passing null
    // instead of itself.
    t.now += 5.1;
    e.Update();
    EXPECT_EQ(later, std::vector<DlgVYLogin*>{nullptr}) << "the automatic close reports null";
}

TEST(DlgVYLogin, TypingWaitsThreeSecondsBeforeChecking)
{
    Service s;
    s.statuses = {2};
    DlgVYLogin d(s, nullptr);
    const size_t before = s.attempts.size();
    d.Type(DlgVYLogin::kUser, "driver2");
    // Typing drops the status to 0 and empties its text until the pause ends. After 2.9 s there is
    // no query; after 3.1 s there is one, and the typed name has been stored by then.
    EXPECT_EQ(d.GetLoginStatus(), 0);
    EXPECT_TRUE(d.GetStatusText().empty());
    s.now += 2.9;
    d.Update();
    EXPECT_EQ(s.attempts.size(), before);
    s.now += 0.2;
    d.Update();
    EXPECT_EQ(s.attempts.size(), before + 1);
    EXPECT_EQ(s.stored.back().first, "driver2");
}

// Where a row breaks several rules, the earliest wins: the first has an empty password that also
// differs from its repeat, and the missing field is reported. An empty email repeat counts as a
// mismatch, not as a missing field. An address needs text before the @ and a dot after it, so
// a.b@c fails.
TEST(DlgVYLogin, RegistrationRulesInOrder)
{
    struct Case
    {
        std::array<const char*, 7> fields; // user, pass, pass2, email, email2, first, last
        const char* text;
    };
    const Case cases[] = {
        {{"u", "", "x", "a@b.c", "a@b.c", "Al", "Bo"}, "$dlg_vylogin_register_err_all_fields"},
        {{"u", "abcd", "abcd", "a@b.c", "a@b.c", "Al", "Bo"}, "$dlg_vylogin_register_err_pass_invalid"},
        {{"u", "abc-de", "abc-de", "a@b.c", "a@b.c", "Al", "Bo"}, "$dlg_vylogin_register_err_pass_invalid"},
        {{"u", "abc_9", "abc_8", "a@b.c", "a@b.c", "Al", "Bo"}, "$dlg_vylogin_register_err_pass_match"},
        {{"u", "abc_9", "abc_9", "@b.c", "@b.c", "Al", "Bo"}, "$dlg_vylogin_register_err_email_invalid"},
        {{"u", "abc_9", "abc_9", "a@bc", "a@bc", "Al", "Bo"}, "$dlg_vylogin_register_err_email_invalid"},
        {{"u", "abc_9", "abc_9", "a.b@c", "a.b@c", "Al", "Bo"}, "$dlg_vylogin_register_err_email_invalid"},
        {{"u", "abc_9", "abc_9", "a@b.c", "", "Al", "Bo"}, "$dlg_vylogin_register_err_email_match"},
        {{"u", "abc_9", "abc_9", "a@b.c", "a@b.c", "A", "Bo"}, "$dlg_vylogin_register_err_name"},
        {{"u", "abc_9", "abc_9", "a@b.c", "a@b.c", "Al", "Bo"}, "$dlg_vylogin_register_good_details"},
    };
    for (const Case& c : cases) {
        Service s;
        DlgVYLogin d(s, nullptr);
        d.OnChildEvent("RGST", 1);
        for (int32_t f = 0; f < DlgVYLogin::kFieldCount; ++f)
            d.Type(DlgVYLogin::Field(f), c.fields[size_t(f)]);
        d.OnChildEvent("NAM2", 109);
        EXPECT_EQ(d.GetStatusText(), c.text) << c.fields[1] << " " << c.fields[3];
    }
}

// Takes a dialog through registration: Fill ends with the request posted, Reply finishes it. s and
// calls are declared before d because d uses the service and its callback writes to calls. That
// callback captures this, so the object must stay where it was made.
struct Registered
{
    Service s;
    std::vector<DlgVYLogin*> calls;
    DlgVYLogin d{s, [this](DlgVYLogin* dialog) { calls.push_back(dialog); }};

    void Fill()
    {
        d.OnChildEvent("RGST", 1);
        const char* fields[] = {"new&user",         "pa55_word", "pa55_word", "me+1@example.org",
                                "me+1@example.org", "Jo",        "O'Neil"};
        for (int32_t f = 0; f < DlgVYLogin::kFieldCount; ++f)
            d.Type(DlgVYLogin::Field(f), fields[f]);
        d.OnChildEvent("VW_L", 1); // valid: the terms open
        ASSERT_TRUE(s.terms);
        s.terms(true);
    }
    // Needs Fill first, as lastRequest is null until the form is posted. The reply takes effect in
    // Update, not when the request's fields are set.
    void Reply(const std::string& reply, int32_t error = 0)
    {
        ASSERT_NE(s.lastRequest, nullptr);
        s.lastRequest->finished = true;
        s.lastRequest->error = error;
        s.lastRequest->reply = reply;
        d.Update();
    }
};

TEST(DlgVYLogin, TheAccountRequestIsAFormPostWithoutSecretsInTheAddress)
{
    LogCapture log;
    Registered r;
    r.Fill();
    ASSERT_EQ(r.s.posts.size(), 1u);
    EXPECT_EQ(r.s.posts[0].first, "https://account.q8mgames.com/index.php");
    // Reserved characters are percent-encoded, & as %26, + as %2B, @ as %40 and ' as %27, so a &
    // inside a name cannot start a new field. The repeated password and email are left out of the
    // form.
    EXPECT_EQ(r.s.posts[0].second, "cmd=create_vy_account&u=new%26user&p=pa55_word&e=me%2B1%40example.org&fn=Jo"
                                   "&ln=O%27Neil");
    EXPECT_EQ(r.s.posts[0].first.find("pa55_word"), std::string::npos);
    EXPECT_FALSE(r.d.IsInputEnabled());
    EXPECT_EQ(r.d.GetStatusText(), "$dlg_vylogin_register_wait");
    for (const auto& line : log.Take())
        EXPECT_EQ(line.text.find("pa55_word"), std::string::npos) << "no password in the log";
}

// A reply that does not start with result, or a request error, becomes -2. A number without a text
// of its own, such as 7, gets the general text with the number filled in. Results 3 and 0 leave
// the inputs locked; the other rows unlock them.
TEST(DlgVYLogin, RegistrationResults)
{
    struct Case
    {
        std::string reply;
        int32_t error;
        int32_t result;
        std::string text;
        bool inputs;
    };
    const Case cases[] = {
        {"result 1\n", 0, 1, "The name new&user is taken.", true},
        {"result 2\n", 0, 2, "$dlg_vylogin_register_err_email_in_use", true},
        {"result 4\n", 0, 4, "$dlg_vylogin_register_err_params", true},
        {"result 7\n", 0, 7, "Error 7.", true},
        {"nothing 1\n", 0, -2, "$dlg_vylogin_register_err_network", true},
        {"", 5, -2, "$dlg_vylogin_register_err_network", true},
        {"result 3\n", 0, 3, "$dlg_vylogin_register_err_banned", false},
        {"result 0\n", 0, 0, "$dlg_vylogin_register_success $dlg_vylogin_register_success_continue", false},
    };
    for (const Case& c : cases) {
        Registered r;
        r.Fill();
        r.Reply(c.reply, c.error);
        EXPECT_EQ(r.d.GetRegistrationResult(), c.result) << c.reply;
        EXPECT_EQ(r.d.GetStatusText(), c.text) << c.reply;
        EXPECT_EQ(r.d.IsInputEnabled(), c.inputs) << c.reply;
    }
}

TEST(DlgVYLogin, ABannedAccountIsNoLogin)
{
    Registered r;
    r.Fill();
    r.Reply("result 3\n");
    EXPECT_FALSE(r.d.IsAcceptEnabled());
    r.d.OnChildEvent("VW_L", 1);
    EXPECT_TRUE(r.calls.empty()) << "banned: no login callback";

    Registered ok;
    ok.Fill();
    ok.Reply("result 0\n");
    EXPECT_EQ(ok.s.stored.back().first, "new&user");
    // The fake has no script here and answers 2, so this login goes through on the registration
    // result, without a status of 5.
    ok.d.OnChildEvent("VW_L", 1);
    EXPECT_EQ(ok.calls, std::vector<DlgVYLogin*>{&ok.d});
    EXPECT_TRUE(ok.d.IsClosed());
}

TEST(DlgVYLogin, DeclinedTermsSendNothing)
{
    // Fill is not used here because it accepts the terms. Declining leaves the inputs open, so the
    // user can try again.
    Registered r;
    r.d.OnChildEvent("RGST", 1);
    const char* fields[] = {"user1", "pa55_word", "pa55_word", "a@b.org", "a@b.org", "Jo", "Li"};
    for (int32_t f = 0; f < DlgVYLogin::kFieldCount; ++f)
        r.d.Type(DlgVYLogin::Field(f), fields[f]);
    r.d.OnChildEvent("VW_L", 1);
    r.s.terms(false);
    EXPECT_TRUE(r.s.posts.empty());
    EXPECT_TRUE(r.d.IsInputEnabled());
}

} // namespace logintests
