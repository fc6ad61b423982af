/*
 * Runs TSYUploadTask from start to finish against an account service on the loopback address.
 * Assets are created and committed in a temporary package database, a task is started for them,
 * and the test waits for it to finish before reading its log and the requests the service
 * recorded. The login, the upload task and the name resolver keep static state, so SetUp wires
 * them together and TearDown undoes it. The file name test needs none of this.
 */
#include "../../operations/tests/PackageTestSupport.h"
#include "FakeAccountService.h"
#include "account/ZorviaLogin.h"
#include "assetapi/KOBAssetEdits.h"
#include "strings/InterfaceTextDB.h"
#include "text/CXTextBuilder.h"
#include "upload/TSYUploadTask.h"

#include <gtest/gtest.h>

namespace {

using nettestfixture::URL;
using nettestfixture::WaitFor;

class UploadTest : public packagetest::PackageDatabase
{
protected:
    // The base class goes first because the manager's folder lies under m_temp. The trust file
    // lets the manager accept the test certificate, and the service has to be running before its
    // base address is handed to the manager.
    void SetUp() override
    {
        PackageDatabase::SetUp();
        nettestfixture::ResolveOnlyLoopback();
        manager = std::make_unique<DownloadManager>(m_temp / "internet");
        ASSERT_TRUE(manager->SetTrustFile(localserver::TestCertificates::Get().ca));
        // Only the upload path gets an id; the 77 is what GetUploadId later reports.
        service.pages = [](const std::string& target) -> std::string {
            return target == TSYUploadTask::kUploadPath ? "upload_id 77\n" : "";
        };
        ASSERT_TRUE(service.Start());
        manager->SetWebHosts(URL(service.Base()), URL("https://test.invalid"));
        ZorviaLogin::ResetForTests();
        ZorviaLogin::SetDownloadManager(manager.get());
        ZorviaLogin::SetCredentials(service.user, service.password);
        TSYUploadTask::SetDownloadManager(manager.get());
    }
    void TearDown() override
    {
        // Tasks hold on to the manager through a plain pointer, so they are shut down and the
        // pointer is cleared before the manager is destroyed.
        TSYUploadTask::ShutdownAll();
        TSYUploadTask::SetDownloadManager(nullptr);
        ZorviaLogin::ResetForTests();
        manager.reset();
        nettestfixture::ResolveNormally();
        PackageDatabase::TearDown();
    }
    // Creates an asset, fills its edit folder and commits it. The KUID from the handle is written
    // into config.txt so the two agree, and the build is a parameter because uploads are refused
    // by build. Checks here are EXPECT, since ASSERT can't be used in a function that returns a
    // value.
    KUID MakeAsset(const char* name, const char* build)
    {
        KOBAssetHandle handle = KOBCreateAsset(KUID::Null(), name, kKOBCreateWriteConfig);
        EXPECT_TRUE(handle.IsValid());
        const KUID kuid = handle.GetKUID();
        const std::string folder = packagetest::Native(handle.GetAccessor());
        packagetest::WriteFile(folder + "/config.txt", "kuid " + std::string(kuid.ToString().TextOrEmpty()) +
                                                          "\nkind \"scenery\"\nname \"" + name +
                                                          "\"\nholvar-build " + build + "\n");
        packagetest::WriteFile(folder + "/body.txt", std::string("text of ") + name);
        EXPECT_TRUE(KOBCommitAssetEdits(handle, kKOBCommitSkipValidation, nullptr, nullptr));
        return kuid;
    }
    // The service's log also holds the login's requests, so only those to the upload path are
    // kept.
    std::vector<localserver::HTTPRequest> Uploads()
    {
        std::vector<localserver::HTTPRequest> uploads;
        for (const localserver::HTTPRequest& request : service.Log())
            if (request.target == TSYUploadTask::kUploadPath)
                uploads.push_back(request);
        return uploads;
    }

    std::unique_ptr<DownloadManager> manager;
    onlinetest::FakeAccountService service;
};

TEST_F(UploadTest, TheUploadBodyEqualsTheGoldenFileAndCarriesTheAssetsPackage)
{
    const KUID kuid = MakeAsset("Upload Me", "4.2");
    // The golden body is fixed text, so the KUID of the first asset made in a new database is
    // pinned before anything is compared.
    ASSERT_EQ(kuid, KUID(400, 1001, 0));
    TSYUploadTask* upload = TSYUploadTask::Create({kuid}, true);
    ASSERT_TRUE(WaitFor([&] { return upload->IsFinished(); }));
    EXPECT_EQ(upload->GetLog().GetErrorCount(), 0) << packagetest::Dump(upload->GetLog());
    EXPECT_EQ(upload->GetUploadId(), 77);
    EXPECT_EQ(upload->GetProgress(), 1.0f);
    // No interface texts are loaded in this test, so the entry is found by its raw tag.
    EXPECT_EQ(packagetest::CountEntries(upload->GetLog(), ResultsLevelSuccess, "$kob_upload_complete"), 1);

    const std::vector<localserver::HTTPRequest> uploads = Uploads();
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].method, "POST");
    // The web login ran first: the post carries its cookie.
    EXPECT_EQ(uploads[0].Header("Cookie"), "session=abc123");
    // The package bytes and their length are cut out of a copy of the body and replaced by
    // markers, leaving text that can be compared with the golden file. The length comes from the
    // Content-Length header inside the body, and the package starts four characters after that
    // number, past the blank line.
    std::string body = uploads[0].body;
    const std::string lengthKey = "Content-Length: ";
    const size_t lengthAt = body.find(lengthKey);
    ASSERT_NE(lengthAt, std::string::npos);
    const size_t lengthEnd = body.find("\r\n\r\n", lengthAt);
    const size_t length = std::stoul(body.substr(lengthAt + lengthKey.size(), lengthEnd - lengthAt - lengthKey.size()));
    const std::string package = body.substr(lengthEnd + 4, length);
    // The package is replaced before the length because it lies further back. Swapping a length
    // such as 1234 for the longer marker first would shift the package and make lengthEnd wrong.
    body.replace(lengthEnd + 4, length, "@PACKAGE@");
    body.replace(lengthAt + lengthKey.size(), lengthEnd - lengthAt - lengthKey.size(), "@LENGTH@");
    EXPECT_EQ(body, packagetest::ReadFile(std::string(VOSK_SOURCE_DIR) +
                                          "/libraries/holvarkernel/online/tests/golden/upload-body.txt"));

    // The file part is a package holding the asset.
    const std::string path = m_temp / "sent.cdp";
    packagetest::WriteFile(path, package);
    TagContainer opened;
    EXPECT_TRUE(KOBPackageOpen(opened, packagetest::Root().Get(), CXString(path.c_str())).IsNull());
    EXPECT_EQ(KOBPackageFindAsset(opened, kuid), 0);
    TSYUploadTask::Abandon(upload);
    EXPECT_TRUE(WaitFor([&] {
        TSYUploadTask::ReapFinished();
        return true;
    }));
}

// One asset has build 2.9, below the 3.5 limit, and one isn't installed. These two errors also
// hold back the good asset: nothing is posted and the upload id stays 0.
TEST_F(UploadTest, RefusedAssetsSendNothing)
{
    const KUID old = MakeAsset("Old One", "2.9");
    const KUID good = MakeAsset("Good One", "4.2");
    // The installed texts, so the messages' fields show.
    InterfaceTextDB::SetLanguage("US");
    InterfaceTextDB::SetFolder(CXString((std::string(VOSK_SOURCE_DIR) + "/data/").c_str()));
    // The lookup is global, so the previous one is kept and put back once the task has finished.
    const CXTextBuilder::TextTagLookup previous = CXTextBuilder::SetTextTagLookup(&InterfaceTextDB::LookupTextTag);
    TSYUploadTask* upload = TSYUploadTask::Create({old, good, KUID(999, 5, 0)}, false);
    ASSERT_TRUE(WaitFor([&] { return upload->IsFinished(); }));
    CXTextBuilder::SetTextTagLookup(previous);
    InterfaceTextDB::SetFolder(CXString());
    InterfaceTextDB::Clear();
    // The dump shows full sentences although the texts are already cleared, so this relies on the
    // messages being resolved while the task runs.
    const std::string text = packagetest::Dump(upload->GetLog());
    EXPECT_EQ(upload->GetLog().GetErrorCount(), 2) << text;
    EXPECT_NE(text.find(std::string("Asset ") + old.ToString().TextOrEmpty() + " is older than build 3.5"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Asset <kuid:999:5> is not installed on this computer."), std::string::npos) << text;
    EXPECT_TRUE(Uploads().empty());
    EXPECT_EQ(upload->GetUploadId(), 0);
    TSYUploadTask::Abandon(upload);
}

// A non-zero revision gives the "kuid2" form with three numbers; revision 0 gives "kuid" and
// leaves the revision out. For several assets the exact name is left open: it needs something
// before the extension and no character that Windows forbids in file names.
TEST(UploadNames, PackageFileNames)
{
    EXPECT_EQ(TSYUploadTask::PackageFileName({KUID(123, 456, 1)}), "kuid2 123 456 1.cdp");
    EXPECT_EQ(TSYUploadTask::PackageFileName({KUID(123, 456, 0)}), "kuid 123 456.cdp");
    const std::string two = TSYUploadTask::PackageFileName({KUID(1, 2, 0), KUID(1, 3, 0)});
    EXPECT_GT(two.size(), 4u);
    EXPECT_EQ(two.substr(two.size() - 4), ".cdp");
    EXPECT_EQ(two.find_first_of("/\\:*?\"<>|"), std::string::npos) << two;
}

} // namespace
