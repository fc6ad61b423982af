/*
 * Covers the service settings file, the protected file that holds the login, and the account
 * settings that tie the two to the asset index. Service settings are loaded from text, with
 * defaults kept for whatever is missing or bad, and then applied to a download manager. Account
 * settings take the user name from the "internet" section and keep the password out of it, in a
 * file only its owner can read, and pass both to the login object. Index and login state belong to
 * the process, so the account fixture resets them around each test, while files live in a
 * temporary folder.
 */
#include "account/AccountSecretStore.h"
#include "account/ZorviaLogin.h"
#include "containers/TagContainer.h"
#include "download/DownloadManager.h"
#include "index/AssetIndex.h"
#include "LogCapture.h"
#include "settings/OnlineAccountSettings.h"
#include "settings/OnlineServiceSettings.h"
#include "streams/CXStreamDynamicBuffer.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

namespace {

// Matches the text anywhere in a line, so a prefix added by the logger does not matter.
bool Logged(LogCapture& log, const std::string& text)
{
    bool found = false;
    for (const LogCapture::Line& line : log.Take())
        found = found || line.text.find(text) != std::string::npos;
    return found;
}

// A file that cannot be opened reads as an empty string. Searches that expect to find nothing
// would then pass, which is why the tests also check the file's mode.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

mode_t ModeOf(const std::string& path)
{
    // Zeroed first, so a failed stat gives mode 0 and cannot be mistaken for 0600. The mask drops
    // the file type bits.
    struct stat info
    {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 0777;
}

TEST(OnlineServiceSettings, TheFileChangesWhatItNamesAndBadValuesKeepTheirDefaults)
{
    vosktest::TempFolder folder("online-settings");
    const std::string path = folder.Path() + "/online.txt";
    OnlineServiceSettings defaults;
    EXPECT_TRUE(defaults.Load(path)); // no file: the service's own values
    EXPECT_EQ(defaults.accountHost, "https://login.zorvia.com:10443");
    EXPECT_EQ(defaults.webHost, "https://www.zorvia.com");
    EXPECT_EQ(defaults.contentHost, "https://www.tessary.com");
    EXPECT_EQ(defaults.listingWaitSeconds, 300);
    EXPECT_TRUE(defaults.trustFile.empty());

    // The temporary stream closes at the end of the statement, so the text is on disk before Load
    // opens the file.
    std::ofstream(path) << "account-host \"https://127.0.0.1:4000\"\ncontent-host \"http://mirror.example:81\"\n"
                           "trust-file \"/etc/vosk/ca.pem\"\nlisting-wait-seconds 5\nstatistics-domain-hash 77\n";
    OnlineServiceSettings read;
    EXPECT_TRUE(read.Load(path));
    EXPECT_EQ(read.accountHost, "https://127.0.0.1:4000");
    EXPECT_EQ(read.contentHost, "http://mirror.example:81");
    // The file does not name this key, so the default must remain.
    EXPECT_EQ(read.webHost, defaults.webHost);
    EXPECT_EQ(read.trustFile, "/etc/vosk/ca.pem");
    EXPECT_EQ(read.listingWaitSeconds, 5);
    EXPECT_EQ(read.statisticsDomainHash, 77u);

    // Each text breaks one rule: a scheme other than http or https, an address without one,
    // numbers just below and above the range, a negative number, and text where a number belongs.
    // The last is reported as out of range too.
    const struct
    {
        const char* text;
        const char* line;
    } bad[] = {
        {"web-host \"file:///etc/passwd\"\n", "'web-host' is not an http or https address"},
        {"content-host \"nohost\"\n", "'content-host' is not an http or https address"},
        {"listing-wait-seconds 0\n", "'listing-wait-seconds' lies outside 1 to 86400"},
        {"listing-wait-seconds 90000\n", "'listing-wait-seconds' lies outside 1 to 86400"},
        {"download-limit-package-mib -1\n", "'download-limit-package-mib' lies outside 0 to 16777216"},
        {"download-free-space-mib \"lots\"\n", "'download-free-space-mib' lies outside 0 to 16777216"},
    };
    for (const auto& c : bad) {
        // Truncating leaves one bad line per round, so a message can come only from the case being
        // tried.
        std::ofstream(path, std::ios::trunc) << c.text;
        LogCapture log;
        OnlineServiceSettings settings;
        // Load reports failure, yet the object stays usable: the checks below expect the defaults
        // in the fields, whichever one was named.
        EXPECT_FALSE(settings.Load(path)) << c.text;
        EXPECT_EQ(settings.webHost, defaults.webHost) << c.text;
        EXPECT_EQ(settings.contentHost, defaults.contentHost) << c.text;
        EXPECT_EQ(settings.listingWaitSeconds, 300) << c.text;
        EXPECT_EQ(settings.packageLimitMiB, defaults.packageLimitMiB) << c.text;
        EXPECT_EQ(settings.freeSpaceReserveMiB, defaults.freeSpaceReserveMiB) << c.text;
        EXPECT_TRUE(Logged(log, c.line)) << c.text;
    }
}

TEST(OnlineServiceSettings, DownloadLimitsReachTheManager)
{
    vosktest::TempFolder folder("online-limits");
    const std::string path = folder.Path() + "/online.txt";
    DownloadManager manager(folder.Path() + "/cache");
    OnlineServiceSettings defaults;
    // Applying untouched settings must give the manager's own defaults, so the two sets of values
    // have to be changed together.
    defaults.ApplyDownloadLimits(manager);
    EXPECT_EQ(manager.GetSizeLimit(DownloadManager::Kind::kPackage), DownloadManager::kDefaultPackageLimit);
    EXPECT_EQ(manager.GetSizeLimit(DownloadManager::Kind::kImage), DownloadManager::kDefaultImageLimit);
    EXPECT_EQ(manager.GetSizeLimit(DownloadManager::Kind::kOther), DownloadManager::kDefaultOtherLimit);
    EXPECT_EQ(manager.GetFreeSpaceReserve(), DownloadManager::kDefaultFreeSpaceReserve);

    std::ofstream(path) << "download-limit-package-mib 100000\ndownload-limit-image-mib 0\n"
                           "download-limit-other-mib 16777216\ndownload-free-space-mib 1\n";
    OnlineServiceSettings read;
    ASSERT_TRUE(read.Load(path));
    read.ApplyDownloadLimits(manager);
    // The file counts in MiB and the manager in bytes. 100000 shifted by 20 is 104857600000, more
    // than 32 bits hold, so the value must be widened before the shift.
    EXPECT_EQ(manager.GetSizeLimit(DownloadManager::Kind::kPackage), uint64_t(100000) << 20);
    // An explicit 0 arrives as 0 and is not taken for a missing value.
    EXPECT_EQ(manager.GetSizeLimit(DownloadManager::Kind::kImage), 0u);
    EXPECT_EQ(manager.GetSizeLimit(DownloadManager::Kind::kOther), uint64_t(16777216) << 20);
    EXPECT_EQ(manager.GetFreeSpaceReserve(), uint64_t(1) << 20);
}

TEST(AccountSecretStore, ThePairRoundTripsInAnOwnerOnlyFileAndDamageGivesNothing)
{
    vosktest::TempFolder folder("online-secret");
    const std::string path = folder.Path() + "/account-login.dat";
    // Filled beforehand so that the check after the failed Load proves it clears both strings.
    std::string user = "x", password = "y";
    EXPECT_FALSE(AccountSecretStore::Load(folder.Path(), user, password));
    EXPECT_TRUE(user.empty() && password.empty());

    // Holds a space, a line break, quotes and a two-byte UTF-8 character, which would break a
    // store that wrote the password as a plain line of text.
    const std::string secret = "p@ss w&rd\n\"quoted\"\xc3\xa9";
    {
        LogCapture log;
        ASSERT_TRUE(AccountSecretStore::Save(folder.Path(), "alice", secret));
        EXPECT_FALSE(Logged(log, "p@ss"));
    }
    EXPECT_EQ(ModeOf(path), 0600u);
    EXPECT_EQ(ReadAll(path).find("p@ss"), std::string::npos);
    ASSERT_TRUE(AccountSecretStore::Load(folder.Path(), user, password));
    EXPECT_EQ(user, "alice");
    EXPECT_EQ(password, secret);

    // Opened to others by hand: closed again on the next read.
    ::chmod(path.c_str(), 0644);
    // Loose permissions do not make the load fail; the pair is still returned and the mode goes
    // back to 0600.
    ASSERT_TRUE(AccountSecretStore::Load(folder.Path(), user, password));
    EXPECT_EQ(ModeOf(path), 0600u);

    const std::string good = ReadAll(path);
    // Damage in five forms: an empty file, the last byte missing, another number in the header,
    // "6x" where the digits should be, and an extra line after a complete file.
    for (const std::string& damaged :
         std::vector<std::string>{std::string(), good.substr(0, good.size() - 1), "vosk-account-login 2\n61\n62\n",
                                  "vosk-account-login 1\n6x\n62\n", good + "00\n"}) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << damaged;
        EXPECT_FALSE(AccountSecretStore::Load(folder.Path(), user, password)) << damaged;
        // In the first round the strings still hold alice's pair from the last good load, so this
        // shows that a failed load wipes them.
        EXPECT_TRUE(user.empty() && password.empty());
    }
    // A link in its place is not followed.
    ::unlink(path.c_str());
    // symlink fails if the name exists, hence the unlink before it.
    ASSERT_EQ(::symlink("/etc/hostname", path.c_str()), 0);
    EXPECT_FALSE(AccountSecretStore::Load(folder.Path(), user, password));
    EXPECT_TRUE(AccountSecretStore::Forget(folder.Path()));
    // Forgetting twice succeeds both times, so callers need not check whether a login is stored.
    EXPECT_TRUE(AccountSecretStore::Forget(folder.Path()));
}

// The folder is a member, so each test starts with an empty one and no stored login from another
// test.
class OnlineAccountSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Login state and the global index outlive a test. Both are reset here as well as in
        // TearDown, so tests elsewhere in the same process cannot leak a name or password into
        // these.
        ZorviaLogin::ResetForTests();
        AssetIndex::Global().Reset();
        AssetIndex::Global().StartEmptySettings();
        AssetIndex::Global().DeleteSettingsSection("internet");
    }
    void TearDown() override
    {
        AssetIndex::Global().DeleteSettingsSection("internet");
        ZorviaLogin::ResetForTests();
    }
    // Reads what the login object would use, which shows that a password reached it and not just
    // the file. The cookie is dropped.
    static void Credentials(std::string& user, std::string& password)
    {
        std::string cookie;
        ZorviaLogin::GetCredentials(user, password, cookie);
    }
    vosktest::TempFolder folder{"online-account"};
};

TEST_F(OnlineAccountSettingsTest, APasswordInTheSettingsMovesToTheProtectedFile)
{
    TagContainer internet = TagContainer::MakeNew();
    internet.SetString(TagContainer::MakeTagName("username"), Zel::PString("alice"));
    internet.SetString(TagContainer::MakeTagName("password"), Zel::PString("s3cret"));
    internet.SetInt(TagContainer::MakeTagName("usage_statistics"), 0);
    ASSERT_TRUE(KOBSetSettingsSection("internet", internet));
    LogCapture log;
    // A section without proxy values sets no proxy.
    DownloadManager manager(folder.Path() + "/cache");
    // A proxy set earlier, so that the empty result below shows Apply clearing it and not merely
    // leaving it unset.
    manager.SetHTTPProxy("stale.example", 8080);
    // The result is false here, where usage_statistics is 0, and true in the next test, whose
    // section has no such tag.
    EXPECT_FALSE(OnlineAccountSettings::Apply(folder.Path(), &manager));
    std::string proxy;
    // Starts at 1 so that reading 0 proves the port was written.
    uint16_t port = 1;
    manager.GetHTTPProxy(proxy, port);
    EXPECT_EQ(proxy, "");
    EXPECT_EQ(port, 0);
    manager.Shutdown();
    EXPECT_FALSE(Logged(log, "s3cret"));
    // Only the password leaves the section; the user name stays there and is later compared with
    // the one in the protected file.
    EXPECT_FALSE(KOBGetSettingsSection("internet").HasTag(TagContainer::MakeTagName("password")));
    EXPECT_EQ(std::string(KOBGetSettingString("internet", "username").Text()), "alice");
    EXPECT_EQ(ReadAll(folder.Path() + "/account-login.dat").find("s3cret"), std::string::npos);
    EXPECT_EQ(ModeOf(folder.Path() + "/account-login.dat"), 0600u);
    std::string user, password;
    Credentials(user, password);
    EXPECT_EQ(user, "alice");
    EXPECT_EQ(password, "s3cret");
    // The whole settings container, as the database file would carry it.
    CXStreamDynamicBuffer copy;
    AssetIndex::Global().CopySettings().SaveTextToStream(copy);
    const std::string all(reinterpret_cast<const char*>(copy.GetData()), size_t(copy.GetSize()));
    EXPECT_EQ(all.find("s3cret"), std::string::npos);
    // Finding the user name proves that the dump has the account's settings in it, so the missing
    // password above means something.
    EXPECT_NE(all.find("alice"), std::string::npos);
}

TEST_F(OnlineAccountSettingsTest, AnotherUserNameGetsNoStoredPasswordAndStoringSetsBoth)
{
    ASSERT_TRUE(OnlineAccountSettings::StoreCredentials(folder.Path(), "alice", "pw1", nullptr));
    std::string user, password;
    Credentials(user, password);
    EXPECT_EQ(user, "alice");
    EXPECT_EQ(password, "pw1");
    EXPECT_EQ(ModeOf(folder.Path() + "/account-login.dat"), 0600u);

    // Changes the name in the settings only; the protected file still holds alice with "pw1".
    ASSERT_TRUE(KOBSetSettingString("internet", "username", Zel::PString("bob")));
    EXPECT_TRUE(OnlineAccountSettings::Apply(folder.Path(), nullptr));
    Credentials(user, password);
    EXPECT_EQ(user, "bob");
    // The stored password belongs to alice, so bob gets an empty one. Without the comparison of
    // names, "pw1" would be sent under the wrong account.
    EXPECT_EQ(password, "");

    // A store that cannot be written keeps the settings as they were.
    EXPECT_FALSE(OnlineAccountSettings::StoreCredentials(folder.Path() + "/missing", "carol", "pw3", nullptr));
    // The folder "missing" does not exist, so the store fails, and the name must still be bob: a
    // changed name without its password would leave the two out of step.
    EXPECT_EQ(std::string(KOBGetSettingString("internet", "username").Text()), "bob");
}

} // namespace
