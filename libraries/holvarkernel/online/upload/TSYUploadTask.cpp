#include "upload/TSYUploadTask.h"

#include "assetapi/KOBAssetInfo.h"
#include "containers/BCSRawData.h"
#include "containers/TagContainer.h"
#include "download/DownloadManager.h"
#include "kuid/KUIDGenerator.h"
#include "math/CXBuildHundredths.h"
#include "packages/KOBExportPackages.h"
#include "packages/KOBPackageFormat.h"
#include "storage/HolvarAssetAccessorFolder.h"
#include "streams/CXStreamFile.h"
#include "time/CXClock.h"

#include <chrono>
#include <cstring>
#include <thread>
#include <ctime>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

struct Registry
{
    std::mutex lock;
    std::vector<TSYUploadTask*> active;
    std::vector<TSYUploadTask*> finished;
    int32_t counter = 0;
    DownloadManager* manager = nullptr;
};

Registry& TheRegistry()
{
    static Registry registry;
    return registry;
}

std::string TextOf(const Zel::PString& text) { return text.Text() ? std::string(text.Text()) : std::string(); }

Zel::PString N(const char* name) { return TagContainer::MakeTagName(name); }

} // namespace

void TSYUploadTask::SetDownloadManager(DownloadManager* manager)
{
    std::lock_guard<std::mutex> hold(TheRegistry().lock);
    TheRegistry().manager = manager;
}

TSYUploadTask::TSYUploadTask(int32_t id, const std::vector<KUID>& assets, bool preview, DownloadManager* manager)
    : CXThread("TSYUploadTask"), m_id(id), m_assets(assets), m_preview(preview), m_manager(manager)
{
}

TSYUploadTask* TSYUploadTask::Create(const std::vector<KUID>& assets, bool preview)
{
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> hold(registry.lock);
    TSYUploadTask* upload = new TSYUploadTask(++registry.counter, assets, preview, registry.manager);
    registry.active.push_back(upload);
    upload->Start();
    return upload;
}

void TSYUploadTask::Abandon(TSYUploadTask* upload)
{
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> hold(registry.lock);
    for (auto at = registry.active.begin(); at != registry.active.end(); ++at) {
        if (*at == upload) {
            registry.active.erase(at);
            upload->m_cancelled = true;
            registry.finished.push_back(upload);
            return;
        }
    }
}

void TSYUploadTask::ReapFinished()
{
    TSYUploadTask* ended = nullptr;
    {
        Registry& registry = TheRegistry();
        std::lock_guard<std::mutex> hold(registry.lock);
        for (auto at = registry.finished.begin(); at != registry.finished.end(); ++at) {
            if (!(*at)->IsRunning()) {
                ended = *at;
                registry.finished.erase(at);
                break;
            }
        }
    }
    delete ended;
}

void TSYUploadTask::ShutdownAll()
{
    std::vector<TSYUploadTask*> all;
    {
        Registry& registry = TheRegistry();
        std::lock_guard<std::mutex> hold(registry.lock);
        for (TSYUploadTask* upload : registry.active)
            upload->m_cancelled = true;
        all = registry.active;
        all.insert(all.end(), registry.finished.begin(), registry.finished.end());
        registry.active.clear();
        registry.finished.clear();
    }
    for (TSYUploadTask* upload : all)
        delete upload;
}

TSYUploadTask::~TSYUploadTask()
{
    m_cancelled = true;
    WaitUntilEnded();
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_download && m_manager)
        m_manager->ReleaseDownload(m_download, true);
    m_download = nullptr;
}

float TSYUploadTask::GetProgress()
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_uploadId != 0)
        return 1.0f;
    if (m_download) {
        const float progress = m_download->GetProgress();
        return progress > 0.99f ? 0.99f : progress;
    }
    return m_finished.load() ? 1.0f : 0.0f;
}

int32_t TSYUploadTask::GetUploadId()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_uploadId;
}

void TSYUploadTask::Say(int32_t level, const char* key, const KUID& kuid, const char* name, const char* value)
{
    TagContainer parameters = TagContainer::MakeNew();
    if (!kuid.IsNull())
        parameters.SetString(N("asset_kuid"), kuid.ToString());
    if (name)
        parameters.SetString(N(name), Zel::PString(value ? value : ""));
    m_log.AddEntry(level, CXString(key), parameters, kuid);
}

bool TSYUploadTask::CanUpload(const KUID& kuid)
{
    std::lock_guard<std::mutex> hold(m_lock);
    KOBAssetInfo info;
    if (!KOBGetAssetInfo(kuid, info, kKOBInfoName) || !info.IsLocal()) {
        Say(ResultsLevelError, "$kob_asset_not_local", kuid);
        return false;
    }
    if (info.IsBuiltIn()) {
        Say(ResultsLevelError, "$kob_asset_not_built_in", kuid);
        return false;
    }
    if (info.IsOnTessary()) {
        Say(ResultsLevelError, "$kob_asset_already_on_tsy", kuid);
        return false;
    }
    if (info.status[1] & KOBAssetInfo::kOpenForEdit) {
        Say(ResultsLevelError, "$kob_already_open_for_edit", kuid);
        return false;
    }
    if (CXBuildHundredths(info.build) <= 349) {
        Say(ResultsLevelError, "$kob_upload_asset_obsolete", kuid, "lowest_holvarbuild", "3.5");
        return false;
    }
    if (info.status[1] & KOBAssetInfo::kFaulty) {
        Say(ResultsLevelError, "$kob_upload_asset_faulty", kuid);
        return false;
    }
    if (kuid.userId != KUIDGenerator::GetUserId()) {
        Say(ResultsLevelError, "$kob_upload_asset_not_local", kuid);
        return false;
    }
    return true;
}

std::string TSYUploadTask::PackageFileName(const std::vector<KUID>& assets)
{
    if (assets.size() == 1) {
        const Zel::String text = assets[0].ToSpacedText();
        return std::string(text.Text() ? text.Text() : "") + ".cdp";
    }
    const std::time_t now = std::time_t(CXClock::RealtimeNanos() / 1000000000);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[64];
    std::strftime(stamp, sizeof stamp, "%H:%M, %x", &local);
    std::string name;
    for (const char* c = stamp; *c; ++c)
        if (!std::strchr("/\\:*?\"<>|", *c))
            name += *c;
    return name + ".cdp";
}

void TSYUploadTask::Run()
{
    TagContainer package = TagContainer::MakeNew();
    for (const KUID& kuid : m_assets) {
        if (m_cancelled.load())
            break;
        if (!CanUpload(kuid))
            continue;
        KOBPackageEntry entry = KOBReadAssetForPackage(kuid, &m_log, kKOBReadCompressed | kKOBReadDropCompiledTextures);
        if (!entry.HasValidKUID() || !KOBPackageAddAsset(package, entry).IsNull())
            Say(ResultsLevelError, "$kob_upload_read_error", kuid);
    }
    std::string bytes;
    if (!m_cancelled.load() && m_log.GetErrorCount() == 0 && m_manager) {
        // The chunked form goes through a private temporary file beside the
        // download cache.
        const std::string path = m_manager->CacheFolder() + "/upload-" + std::to_string(::getpid()) + "-" +
                                 std::to_string(m_id) + ".cdp";
        const CXAutoReference<HolvarAssetAccessor> root =
            HolvarAssetAccessorFolder::Make(CXString("/"), CXString());
        if (KOBPackageSave(package, root.Get(), CXString(path.c_str())).IsNull()) {
            std::ifstream in(path, std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            bytes = text.str();
        }
        ::unlink(path.c_str());
    }
    if (!bytes.empty() && !m_cancelled.load()) {
        TagContainer form = TagContainer::MakeNew();
        TagContainer file = TagContainer::MakeNew();
        file.SetRawData(N("filedata"), BCSRawData::CreateCopy(bytes.data(), bytes.size()));
        file.SetString(N("filename"), Zel::PString(PackageFileName(m_assets).c_str()));
        form.SetSoup(Zel::PString("UL_File"), file);
        form.SetString(Zel::PString("UL_LanguageID"), Zel::PString("EN"));
        form.SetString(Zel::PString("UL_PreviewArea"), Zel::PString(m_preview ? "1" : "0"));
        form.SetString(Zel::PString("Agreetotext"), Zel::PString("1"));
        form.SetString(Zel::PString("UL_ProductID"), Zel::PString("5"));
        form.SetString(Zel::PString("UL_UploadType"), Zel::PString("INSERT"));
        form.SetString(Zel::PString("UL_ClientVersion"), Zel::PString("1"));
        form.SetString(Zel::PString("ProfileGroupID"), Zel::PString("0"));
        CXURL url = m_manager->GetWebHost();
        url.SetPath(kUploadPath);
        url.query[0] = '\0';
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_download = m_manager->RequestUpload(url, form);
        }
        // Polled in short steps so that abandoning stops it at once.
        for (;;) {
            {
                std::lock_guard<std::mutex> hold(m_lock);
                if (!m_download || m_download->IsDone() || m_cancelled.load())
                    break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_download) {
            if (m_cancelled.load()) {
                m_manager->ReleaseDownload(m_download, true);
                m_download = nullptr;
            } else if (m_download->GetError() != 0) {
                Say(ResultsLevelError, "$kob_upload_failed_network", KUID::Null(), "error_code",
                    std::to_string(m_download->GetError()).c_str());
            } else {
                std::string path;
                TagContainer reply;
                if (m_download->GetResult(path)) {
                    CXStreamFile in;
                    if (in.Open(path.c_str(), CXStreamFile::kModeRead))
                        reply.LoadFromStream(in, false);
                }
                if (reply.IsAssigned() && reply.HasTag(N("result"))) {
                    Say(ResultsLevelError, "$kob_upload_failed_generic", KUID::Null(), "result",
                        TextOf(reply.GetString(N("result"))).c_str());
                } else {
                    for (const KUID& kuid : m_assets)
                        Say(ResultsLevelSuccess, "$kob_upload_complete", kuid);
                    m_uploadId = reply.IsAssigned() ? reply.GetInt(N("upload_id"), 0) : 0;
                    m_manager->ReleaseDownload(m_download, true);
                    m_download = nullptr;
                }
            }
        }
    }
    m_finished = true;
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> hold(registry.lock);
    for (auto at = registry.active.begin(); at != registry.active.end(); ++at) {
        if (*at == this) {
            registry.active.erase(at);
            registry.finished.push_back(this);
            break;
        }
    }
}
