/*
 * Checks where account data and settings end up when the dialogs run on real services: a loopback
 * HTTP server, a DownloadManager with its cache in a temporary folder, and the process-wide
 * settings store. The network tests start a server, poll with a deadline until the reply is in,
 * then look at what was sent, cached and logged. The storage tests write through a service and
 * read back through the KOB functions or the file system, so they do not rely on the service's own
 * memory. Tests that make a DownloadManager shut it down at their end.
 */
#include "account/AccountFormPost.h"
#include "account/DlgVYLogin.h"
#include "account/OnlineAccountServices.h"
#include "dialogwindows/DlgEulaPromptWindow.h"
#include "settings/GeneralSettingsLiveHTML.h"
#include "settings/UserSettingsServices.h"

#include "account/ZorviaLogin.h"
#include "containers/TagContainer.h"
#include "download/DownloadManager.h"
#include "index/AssetIndex.h"
#include "strings/InterfaceTextDB.h"
#include "tests/LocalServers.h"
#include "tests/NetTestFixture.h"

#include "LogCapture.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <thread>

namespace accountservicestests {

std::string ReadAll(const std::string& path)
{
    // Binary mode keeps line ends as they are on disk. A file that cannot be opened gives an empty
    // string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every file below a folder, read whole, joined.
std::string FolderText(const std::string& folder)
{
    std::string all;
    // With an error code the iterator's constructor does not throw on a folder that cannot be
    // opened; the loop then has no entries and the result is empty.
    std::error_code ignored;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, ignored))
        if (entry.is_regular_file())
            all += ReadAll(entry.path().string());
    return all;
}

// Login state, settings and string tables are global to the process, so they are reset both before
// and after a test; otherwise one test's stored user name or check box would be another's starting
// point. The temporary folder belongs to the fixture object, which gtest makes anew for each test.
class AccountTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ZorviaLogin::ResetForTests();
        AssetIndex::Global().Reset();
        AssetIndex::Global().StartEmptySettings();
        for (const char* section : {"internet", "general", "screenshot", "interface"})
            AssetIndex::Global().DeleteSettingsSection(section);
        InterfaceTextDB::SetFolder(CXString(VOSK_RESOURCES_DIR));
        InterfaceTextDB::Invalidate();
        // No name service: only the loopback host resolves.
        nettestfixture::ResolveOnlyLoopback();
    }
    void TearDown() override
    {
        // Name resolution is switched for the whole process and has to be put back, or later tests
        // would still resolve loopback only.
        nettestfixture::ResolveNormally();
        for (const char* section : {"internet", "general", "screenshot", "interface"})
            AssetIndex::Global().DeleteSettingsSection(section);
        ZorviaLogin::ResetForTests();
        InterfaceTextDB::SetFolder(CXString(""));
        InterfaceTextDB::Invalidate();
    }
    vosktest::TempFolder folder{"appdialogs-account"};
};

TEST(AccountFormPostTest, OnlyTLSLeavesTheMachine)
{
    // Plain HTTP passes for the loopback hosts alone; the same scheme with another host name is
    // refused, as are another scheme and an empty address.
    const struct
    {
        const char* url;
        bool allowed;
    } cases[] = {
        {"https://account.example/index.php", true}, {"http://127.0.0.1:8080/index.php", true},
        {"http://localhost/index.php", true},        {"http://account.example/index.php", false},
        {"ftp://account.example/index.php", false},  {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AccountFormPost::IsAllowedAddress(c.url), c.allowed) << c.url;

    // Splitting comes before decoding, so the %26 in "a%26b" ends up as an ampersand inside the
    // value instead of starting a new field. A plus becomes a space, the empty piece between the
    // two ampersands is dropped, and "e=" stays as a field with an empty value.
    const auto fields = AccountFormPost::DecodeFields("cmd=create&u=a%26b&p=%25x+y&&e=");
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"cmd", "create"}, {"u", "a&b"}, {"p", "%x y"}, {"e", ""}};
    EXPECT_EQ(fields, expected);
}

TEST_F(AccountTest, APlainAddressToAnotherMachineIsRefusedUnsent)
{
    DownloadManager manager(folder.Path() + "/cache");
    {
        // The inner block ends the post's life before the manager it refers to is shut down. A
        // refused post counts as finished although it never started, so a caller that polls
        // IsFinished does not wait for a reply that cannot come.
        AccountFormPost post(manager, "http://account.example/index.php", "p=secret");
        EXPECT_FALSE(post.IsStarted());
        EXPECT_TRUE(post.IsFinished());
        EXPECT_EQ(post.GetError(), AccountFormPost::kRefused);
        EXPECT_EQ(post.GetReply(), "");
    }
    manager.Shutdown();
}

// The terms prompt's download through the manager: the served text whole;
// a page the server does not have gives no text.
TEST_F(AccountTest, TheTermsDownloadReadsTheServedTextOrNothing)
{
    localserver::HTTPServer service;
    // The base address below ends in "type=", so appending "1" gets the text and appending "2"
    // gets the 404.
    ASSERT_TRUE(service.Start([](const localserver::HTTPRequest& request) {
        return request.target.find("type=1") != std::string::npos ? localserver::MakeReply(200, "Play fair.\nBe kind.")
                                                                   : localserver::MakeReply(404, "gone");
    }));
    DownloadManager manager(folder.Path() + "/cache");
    const std::string base = "http://127.0.0.1:" + std::to_string(service.Port()) + "/terms.php?lang=en&type=";
    const struct
    {
        const char* type;
        bool read;
        const char* text;
    } cases[] = {{"1", true, "Play fair.\nBe kind."}, {"2", false, ""}};
    for (const auto& c : cases) {
        std::unique_ptr<TermsDownload> download = DlgEulaPromptWindow::Download(manager, base + c.type);
        ASSERT_NE(download, nullptr);
        // The deadline turns a download that never ends into a failed assertion instead of a
        // hanging test run.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!download->IsDone() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_TRUE(download->IsDone()) << c.type;
        // The marker text shows that a failed GetText leaves its argument alone: for type 2 it
        // returns false and "unread" is still there.
        std::string text = "unread";
        EXPECT_EQ(download->GetText(text), c.read) << c.type;
        EXPECT_EQ(text, c.read ? std::string(c.text) : std::string("unread")) << c.type;
    }
    manager.Shutdown();
}

TEST_F(AccountTest, ARegistrationGoesAsAPostAndItsReplyIsReadOnce)
{
    localserver::HTTPServer service;
    ASSERT_TRUE(
        service.Start([](const localserver::HTTPRequest&) { return localserver::MakeReply(200, "result 1\n"); }));
    const std::string cache = folder.Path() + "/cache";
    DownloadManager manager(cache);
    // Capturing starts before the services and the dialog exist, so the search for the password at
    // the end covers their log lines from the beginning.
    LogCapture log;

    OnlineAccountServices::Wiring wiring;
    wiring.manager = &manager;
    wiring.secretFolder = folder.Path();
    wiring.accountApi = "http://127.0.0.1:" + std::to_string(service.Port()) + "/index.php";
    // This clock stands still, so nothing measured with it can run out during the wait.
    wiring.clock = [] { return 100.0; };
    int32_t termsShown = 0;
    // The terms are accepted inside the call itself, so the registration goes on within the same
    // button event and the checks right after it already see the inputs disabled.
    wiring.openTerms = [&](std::function<void(bool)> closed) {
        ++termsShown;
        closed(true);
    };
    int32_t closes = 0;
    wiring.closeWindow = [&] { ++closes; };
    OnlineAccountServices services(wiring);

    DlgVYLogin login(services, nullptr);
    EXPECT_EQ(login.GetLoginStatus(), 2) << "no account yet";
    login.OnChildEvent("RGST", 1);
    login.Type(DlgVYLogin::kUser, "alice");
    login.Type(DlgVYLogin::kPass, "Secret_1");
    login.Type(DlgVYLogin::kPass2, "Secret_1");
    login.Type(DlgVYLogin::kEmail, "alice@example.org");
    login.Type(DlgVYLogin::kEmail2, "alice@example.org");
    login.Type(DlgVYLogin::kFirstName, "Alice");
    login.Type(DlgVYLogin::kLastName, "Liddell");
    login.OnChildEvent("VW_L", 1);
    EXPECT_EQ(termsShown, 1);
    EXPECT_FALSE(login.IsInputEnabled()) << "inputs wait for the reply";

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The result stays at -1 until the reply has been read. Update has to be called in the loop,
    // since the dialog takes up the reply there.
    while (login.GetRegistrationResult() == -1 && std::chrono::steady_clock::now() < deadline) {
        login.Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(login.GetRegistrationResult(), 1);
    EXPECT_EQ(login.GetStatusText(), "The user name alice is taken.");
    EXPECT_TRUE(login.IsInputEnabled());

    const auto requests = service.Log();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/index.php") << "nothing in the address";
    // The quotes around the field name and the line break after the value make these match a whole
    // field: a longer name or a value with more text behind it would not be found.
    EXPECT_NE(requests[0].body.find("name=\"cmd\"\r\n\r\ncreate_vy_account\r\n"), std::string::npos);
    EXPECT_NE(requests[0].body.find("name=\"p\"\r\n\r\nSecret_1\r\n"), std::string::npos);
    EXPECT_NE(requests[0].body.find("name=\"e\"\r\n\r\nalice@example.org\r\n"), std::string::npos);

    manager.Update();
    EXPECT_EQ(manager.CacheEntryCount(), 0u) << "the reply is not cached";
    EXPECT_EQ(FolderText(cache).find("result 1"), std::string::npos) << "its file was removed once read";
    for (const LogCapture::Line& line : log.Take())
        EXPECT_EQ(line.text.find("Secret_1"), std::string::npos) << line.text;
    manager.Shutdown();
}

TEST_F(AccountTest, StoredCredentialsKeepThePasswordOutOfTheSettings)
{
    OnlineAccountServices::Wiring wiring;
    // No manager and no address are wired, so this also shows that storing an account needs
    // neither.
    wiring.secretFolder = folder.Path();
    OnlineAccountServices services(wiring);
    services.StoreCredentials("bob", "hunter_2");
    EXPECT_EQ(services.GetUserName(), "bob");
    EXPECT_TRUE(services.HasStoredCredential());
    EXPECT_EQ(std::string(KOBGetSettingString("internet", "username").TextOrEmpty()), "bob");
    EXPECT_FALSE(KOBGetSettingsSection("internet").HasTag(TagContainer::MakeTagName("password")));
    const std::string file = folder.Path() + "/account-login.dat";
    struct stat info
    {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // The mask strips the file type bits from the mode; 0600 leaves reading and writing to the
    // owner and nothing to others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // Even the private file must not hold the password as readable text.
    EXPECT_EQ(ReadAll(file).find("hunter_2"), std::string::npos);

    // The login dialog gets the user name back, never the password.
    DlgVYLogin login(services, nullptr);
    EXPECT_EQ(login.GetText(DlgVYLogin::kUser), "bob");
    EXPECT_EQ(login.GetText(DlgVYLogin::kPass), "");
}

TEST_F(AccountTest, SettingsOkWritesOnlyTheChangedKeysAndCancelNone)
{
    // One key is stored beforehand, to tell a box that was set and left alone from those that were
    // never stored.
    ASSERT_TRUE(KOBSetSettingBool("general", "show-kuids", true));
    UserSettingsServices::Wiring wiring;
    wiring.secretFolder = folder.Path();
    std::vector<bool> debugChanges;
    wiring.debugModeChanged = [&](bool on) { debugChanges.push_back(on); };
    {
        UserSettingsServices services(wiring);
        GeneralSettingsLiveHTML page(services);
        // A link flips its box. Both keys are unset and start as off, so one click each turns them
        // on, and these two are what the save has to write.
        page.OnLink("live://property/show-location");
        page.OnLink("live://property/debug-mode");
        page.SaveSettings();
    }
    EXPECT_TRUE(KOBGetSettingBool("general", "show-location", false));
    EXPECT_TRUE(KOBGetSettingBool("general", "show-kuids", false)) << "unchanged, still set";
    EXPECT_TRUE(KOBGetSettingBool("interface", "debug_mode", false));
    EXPECT_EQ(debugChanges, std::vector<bool>{true});
    const TagContainer general = KOBGetSettingsSection("general");
    // The page showed these boxes with their defaults; saving must not turn a default into a
    // stored value.
    for (const char* untouched : {"conc-downloads", "auto-dlc-downloads", "multiplayer-names", "disable-undo"})
        EXPECT_FALSE(general.HasTag(TagContainer::MakeTagName(untouched))) << untouched << " was written";
    // The section may not exist at all, so the null test has to come before the tag lookup.
    EXPECT_TRUE(KOBGetSettingsSection("screenshot").IsNull() ||
                !KOBGetSettingsSection("screenshot").HasTag(TagContainer::MakeTagName("always-review")));

    // A page left without OK writes nothing.
    {
        UserSettingsServices services(wiring);
        GeneralSettingsLiveHTML page(services);
        page.OnLink("live://property/show-location");
    }
    // The click turned the box from on to off in the page alone. With false as the fallback, true
    // can only come from the stored value.
    EXPECT_TRUE(KOBGetSettingBool("general", "show-location", false));
}

} // namespace accountservicestests
