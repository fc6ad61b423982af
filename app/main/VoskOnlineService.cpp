#include "VoskOnlineService.h"

#include "AppState.h"
#include "UtilAssetCommandServices.h"
#include "UtilCommandServices.h"
#include "account/ZorviaLogin.h"
#include "authors/AuthorNameCache.h"
#include "database/KOBDatabaseServices.h"
#include "database/OnlineDatabaseBlocks.h"
#include "dbtasks/KOBAssetImageCache.h"
#include "dbtasks/KOBContentServiceWait.h"
#include "dbtasks/KOBDatabaseStatus.h"
#include "AppPatchDownload.h"
#include "AppScreenshotUploads.h"
#include "PatchDownload.h"
#include "download/DownloadManager.h"
#include "downloadtasks/ContentDownloadTaskSource.h"
#include "download/NetDownloadServices.h"
#include "identity/ApplicationIdentity.h"
#include "index/AssetIndex.h"
#include "log/ZelLogChannel.h"
#include "packages/KOBPackageServices.h"
#include "net/CXURL.h"
#include "resolver/DNSResolver.h"
#include "services/AppToolkitService.h"
#include "settings/OnlineAccountSettings.h"
#include "settings/OnlineServiceSettings.h"
#include "stats/UsageStatistics.h"
#include "tessary/KOBAssetDescriptionCache.h"
#include "tessary/KOBTaskDownloadContent.h"
#include "tessary/KOBTessary.h"
#include "upload/TSYUploadTask.h"
#include "workers/KOBPumpMainThread.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>

namespace {

// Where the patch window patches from and to. No patch notice pins a digest
// yet, so a fetched patcher is refused until one does.
AppPatchDownloadSetup PatchSetup()
{
    const AppState& state = AppState::Get();
    AppPatchDownloadSetup setup;
    const std::string userData = state.userDataFolder.Text() ? state.userDataFolder.Text() : "";
    setup.window.cacheFolder = userData + "/cache";
    std::error_code error;
    setup.window.executable = std::filesystem::read_symlink("/proc/self/exe", error).string();
    setup.window.resources = state.resourceFolder.Text() ? state.resourceFolder.Text() : "";
    setup.window.freeBytes = [folder = setup.window.cacheFolder] {
        std::error_code spaceError;
        const auto space = std::filesystem::space(folder, spaceError);
        return spaceError ? uint64_t(0) : uint64_t(space.available);
    };
    setup.window.now = [] { return int64_t(std::time(nullptr)); };
    // A reminder marks every patch notice prompted and keeps its time with them.
    setup.window.storeReminder = [](int64_t when) { KOBSetPatchReminder(uint64_t(std::max<int64_t>(0, when))); };
    // The patcher that may run is the one the kept notice from this build pins.
    setup.window.pinnedDigestSource = [] {
        return PatchDownload::PinnedDigestOf(AssetIndex::Global().CopyPatchNotices(), PatchDownload::kBuild);
    };
    setup.quit = [] { AppToolkitService::Get().RequestQuit(); };
    return setup;
}

CXURL URLOf(const std::string& text)
{
    CXURL url;
    url.Parse(text.c_str());
    return url;
}

// The host of a URL setting, with its port when it names one.
CXString HostOf(const std::string& text)
{
    const CXURL url = URLOf(text);
    std::string host = url.host;
    if (url.port > 0)
        host += ":" + std::to_string(url.port);
    return CXString(host.c_str());
}

// The program's one set of online services. The manager is made and
// destroyed on the main thread while no periodic step runs; the other
// threads read it through the atomic.
struct Online
{
    std::unique_ptr<DownloadManager> owned;
    std::unique_ptr<NetDownloadServices> downloads;
    // The in-game download lists' tasks (the asset details window's).
    std::unique_ptr<ContentDownloadTaskSource> listTasks;
    std::atomic<DownloadManager*> manager{nullptr};
    OnlineServiceSettings settings;
    std::string secretFolder;
    std::atomic<bool> settingsTaken{false};
    std::atomic<bool> usageStatistics{false};
    OnlineDatabaseBlocks blocks{AuthorNameCache::Get(), KOBTessary::Get()};
};

Online& TheOnline()
{
    static Online online;
    return online;
}

// The "internet" section into the login, the proxy and the statistics
// switch; once the settings are there.
void TakeInternetSettings()
{
    Online& online = TheOnline();
    DownloadManager* manager = online.manager.load();
    if (!manager || !AssetIndex::Global().AreSettingsLoaded())
        return;
    online.usageStatistics.store(OnlineAccountSettings::Apply(online.secretFolder, manager));
    online.settingsTaken.store(true);
}

// The "internet" section is the online settings store: each change is a
// new revision of it for the database.
std::atomic<int32_t> g_internetRevision{0};

void OnSettingsChanged(const char* section)
{
    if (std::strcmp(section, "internet") == 0) {
        TakeInternetSettings();
        KOBOnOnlineSettingsChanged(g_internetRevision.fetch_add(1) + 1);
    }
}

// The listing client as the database's content service client: a request
// ends with each finished pass. Without its thread a waiter on the main
// thread steps it.
class TessaryServiceClient final : public KOBContentServiceClient
{
public:
    uint32_t GetStateCounter() override { return KOBTessary::Get().PassCount(); }
    int32_t GetLastStatus() override { return KOBTessary::Get().LastPassStatus(); }
    void ServeMainThread() override
    {
        KOBTessary& listings = KOBTessary::Get();
        if (!listings.IsThreadRunning())
            listings.Idle();
    }
};

TessaryServiceClient& TheServiceClient()
{
    static TessaryServiceClient client;
    return client;
}

// What the database asks of the online layer while it is open.
class VoskOnlineDatabaseServices final : public KOBDatabaseServices
{
public:
    void InstallAccountHooks() override { AssetIndex::SetSettingsChangeHook(&OnSettingsChanged); }
    void RemoveAccountHooks() override { AssetIndex::SetSettingsChangeHook(nullptr); }
    void StopContentService() override { KOBTessary::Get().StopThread(); }
    // After the final write: nothing of this database is kept for the next.
    void ClearContentService() override
    {
        KOBTessary::Get().Shutdown();
        AuthorNameCache::Get().Clear();
        KOBAssetDescriptionCache::Get().Clear();
    }
    void ResetContentServiceState() override { KOBTessary::Get().Reset(true); }
    void RunIdleSteps() override
    {
        if (!TheOnline().settingsTaken.load())
            TakeInternetSettings();
        AuthorNameCache::Get().Update();
        KOBAssetDescriptionCache::Get().Poll();
    }
};

// The command utility's online commands.
class VoskOnlineCommandServices final : public UtilCommandServices
{
public:
    bool UpdateContentListingsNow() override
    {
        if (!TheOnline().manager.load()) {
            Zel::LogWarning("UtilCommandServices::UpdateContentListingsNow> the download manager is not running");
            return false;
        }
        return KOBTessary::Get().UpdateListingsNow();
    }
    void SendUsageStatisticsHit(const char* name, const char* detail) override
    {
        VoskSendUsageStatisticsHit(name, detail);
    }
    bool StoreAccountCredentials(const char* name, const char* password) override
    {
        Online& online = TheOnline();
        return OnlineAccountSettings::StoreCredentials(online.secretFolder, name, password, online.manager.load());
    }
};

// The asset commands' author names come from the author name cache; an id
// it does not know yet is queued for the account service and shown as
// "#<id>" until the answer is in.
class VoskAssetCommandServices final : public UtilAssetCommandServices
{
public:
    CXString GetAuthorName(int32_t userId) override
    {
        int32_t profileId = 0;
        std::string name;
        AuthorNameCache::Get().GetName(userId, profileId, name);
        return CXString(name.c_str());
    }
};

} // namespace

void VoskOnlineService::SetApplicationIdentity(const char* name, int32_t build, float version)
{
    // What the HTTP client's User-Agent and the messaging login name.
    SetApplicationName(name);
    SetBuildNumber(uint32_t(build));
    SetVersion(version);
}

void VoskOnlineService::EnableHostNameResolver()
{
    DNSResolver::Enable();
}

void VoskOnlineService::CreateDownloadManager(const CXString& cacheFolder)
{
    Online& online = TheOnline();
    if (online.owned)
        return;
    online.secretFolder = AppState::Get().userDataFolder.Text() ? AppState::Get().userDataFolder.Text() : "";
    online.settings = OnlineServiceSettings();
    online.settings.Load(online.secretFolder + "/" + OnlineServiceSettings::kFileName);
    const OnlineServiceSettings& settings = online.settings;

    online.owned = std::make_unique<DownloadManager>(cacheFolder.Text() ? cacheFolder.Text() : "");
    DownloadManager& manager = *online.owned;
    if (!settings.trustFile.empty() && !manager.SetTrustFile(settings.trustFile))
        Zel::LogError("VoskOnlineService::CreateDownloadManager> the certificates of '%s' cannot be read; https "
                      "uses the system's",
                      settings.trustFile.c_str());
    manager.SetWebHosts(URLOf(settings.webHost), URLOf(settings.testHost));
    settings.ApplyDownloadLimits(manager);
    manager.StartHousekeeping();
    online.downloads = std::make_unique<NetDownloadServices>(manager);
    KOBDownloadServices::Install(online.downloads.get());

    ZorviaLogin::SetAccountHost(URLOf(settings.accountHost));
    ZorviaLogin::SetAccountPagesHost(URLOf(settings.webHost));
    ZorviaLogin::SetDownloadManager(&manager);
    AuthorNameCache& authors = AuthorNameCache::Get();
    authors.SetProfileHost(URLOf(settings.webHost));
    authors.SetModifiedHook([] { AssetIndex::Global().MarkDirty(4); });
    authors.SetDownloadManager(&manager);
    UsageStatistics::Settings statistics;
    statistics.trackingHost = settings.trackingHost;
    statistics.statisticsHost = settings.statisticsHost;
    statistics.accountId = settings.statisticsAccount;
    statistics.domainHash = settings.statisticsDomainHash;
    UsageStatistics::SetSettings(statistics);
    UsageStatistics::SetDownloadManager(&manager);
    TSYUploadTask::SetDownloadManager(&manager);
    // Screenshots are sent by the upload thread over the same manager.
    InstallScreenshotUploads(&manager);
    InstallPatchDownloads(&manager, PatchSetup());
    // The in-game asset details window fetches and installs over the same manager.
    online.listTasks = std::make_unique<ContentDownloadTaskSource>(manager);
    DownloadTaskSource::Set(online.listTasks.get());
    KOBTessary& listings = KOBTessary::Get();
    listings.SetServiceHost(URLOf(settings.contentHost));
    listings.SetUpdateWaitLimitMs(settings.listingWaitSeconds * 1000);
    listings.SetDownloadManager(&manager);
    listings.SetEnabled(true);
    KOBAssetDescriptionCache::Get().SetServiceHost(URLOf(settings.contentHost));
    KOBAssetDescriptionCache::Get().SetDownloadManager(&manager);
    // Pictures of assets not held locally (the pages' thumbnails) come from the web site's image service.
    KOBAssetImageCache::Global().SetService(HostOf(settings.webHost), CXString(MakeClientIdentity().c_str()));
    // A forced update on the main thread keeps its service step running.
    listings.SetMainThreadStep([] { KOBPumpMainThread(); });
    // The content manager's downloads go through the program's manager.
    KOBTaskDownloadContent::SetProgramManager(&manager);
    // The author names and the listing state are read with the database.
    AssetDatabaseBlocks::Install(&online.blocks);
    KOBContentServiceClient::Install(&TheServiceClient());
    online.manager.store(&manager);
}

void VoskOnlineService::SetOnlineLanguage(const char* language)
{
    ZorviaLogin::SetInterfaceLanguage(language ? language : "");
    if (DownloadManager* manager = TheOnline().manager.load())
        manager->SetInterfaceLanguage(language ? language : "");
}

void VoskOnlineService::ApplyProxySettings()
{
    // The settings may still be loading (another program may hold the
    // database): the database's idle step takes them in once they are there.
    TakeInternetSettings();
}

void VoskOnlineService::StartContentServiceThread()
{
    if (TheOnline().manager.load())
        KOBTessary::Get().StartIfEnabled();
}

void VoskOnlineService::StopContentServiceThread()
{
    KOBTessary::Get().StopThread();
}

void VoskOnlineService::StopContentServiceListings()
{
    KOBTessary::Get().StopListings();
}

void VoskOnlineService::CloseNetworkConnections()
{
    ZorviaLogin::Shutdown();
    TSYUploadTask::ShutdownAll();
    if (DownloadManager* manager = TheOnline().manager.load())
        manager->CancelAll();
}

void VoskOnlineService::ShutdownDownloadManager()
{
    Online& online = TheOnline();
    if (!online.owned)
        return;
    online.manager.store(nullptr);
    KOBTaskDownloadContent::SetProgramManager(nullptr);
    KOBContentServiceClient::Install(nullptr);
    AssetDatabaseBlocks::Install(nullptr);
    KOBDownloadServices::Install(nullptr);
    KOBTessary::Get().StopListings();
    KOBTessary::Get().SetDownloadManager(nullptr);
    AuthorNameCache::Get().Clear();
    AuthorNameCache::Get().SetDownloadManager(nullptr);
    KOBAssetDescriptionCache::Get().SetDownloadManager(nullptr);
    ZorviaLogin::SetDownloadManager(nullptr);
    UsageStatistics::SetDownloadManager(nullptr);
    TSYUploadTask::SetDownloadManager(nullptr);
    InstallScreenshotUploads(nullptr);
    InstallPatchDownloads(nullptr);
    // The game windows and their lists' tasks have gone already.
    DownloadTaskSource::Set(nullptr);
    online.listTasks.reset();
    online.owned->BeginShutdown();
    online.owned->Shutdown();
    online.downloads.reset();
    online.owned.reset();
}

void VoskOnlineHousekeeping()
{
    if (!TheOnline().manager.load())
        return;
    ZorviaLogin::Idle();
    TSYUploadTask::ReapFinished();
}

DownloadManager* VoskOnlineDownloadManager()
{
    return TheOnline().manager.load();
}

std::string VoskOnlineSecretFolder()
{
    // Set at start-up, before any game window opens.
    return TheOnline().secretFolder;
}

void VoskSendUsageStatisticsHit(const char* name, const char* detail)
{
    if (TheOnline().manager.load() && TheOnline().usageStatistics.load())
        UsageStatistics::SendUsageStatisticsHit(name, detail);
}

void VoskPauseContentListings()
{
    KOBTessary::Get().StopThread();
}

void VoskResumeContentListings()
{
    if (TheOnline().manager.load())
        KOBTessary::Get().StartIfEnabled();
}

void VoskResetContentListings()
{
    KOBTessary& listings = KOBTessary::Get();
    listings.Reset(true);
    listings.RequestCheck();
}

void VoskPurgeDownloadCache()
{
    if (DownloadManager* manager = TheOnline().manager.load())
        manager->ClearCache();
}

namespace {

// Installing and updating packages report their usage statistics; the
// rest keeps the operations' own defaults.
class VoskPackageServices final : public KOBPackageServices
{
public:
    void SendUsageStatisticsHit(const char* event, const char* text) override
    {
        VoskSendUsageStatisticsHit(event, text);
    }
};

} // namespace

void InstallVoskOnlineServices()
{
    static VoskPackageServices packages;
    KOBPackageServices::Install(&packages);
    static VoskOnlineService online;
    AppOnlineService::Install(&online);
    static VoskOnlineDatabaseServices database;
    KOBDatabaseServices::Install(&database);
    static VoskOnlineCommandServices commands;
    UtilCommandServices::Install(&commands);
    static VoskAssetCommandServices assets;
    UtilAssetCommandServices::Install(&assets);
}
