#include "tasks/ContentDownloadServices.h"

#include "tasks/KOBTaskHolvarContent.h"

#include "log/ZelLogChannel.h"
#include "tessary/KOBTaskDownloadContent.h"

#include <algorithm>

namespace {

DownloadManager* g_manager = nullptr;

} // namespace

void ContentDownloadServices::SetManager(DownloadManager* manager)
{
    g_manager = manager;
}

DownloadManager* ContentDownloadServices::Manager()
{
    return g_manager;
}

bool ContentDownloadServices::StartDownload(const std::vector<KUID>& assets)
{
    std::vector<KUID> wanted;
    for (const KUID& kuid : assets) {
        if (!kuid.IsNull() && std::find(wanted.begin(), wanted.end(), kuid) == wanted.end())
            wanted.push_back(kuid);
    }
    if (wanted.empty()) {
        Zel::LogWarning("ContentDownloadServices::StartDownload> no asset to download");
        return false;
    }
    if (!g_manager) {
        Zel::LogWarning(
            "ContentDownloadServices::StartDownload> downloads are off: the program has no download manager");
        return false;
    }
    KOBTaskHolvarContent::StartWithWindow(CXString("Asset Download"), new KOBTaskDownloadContent(*g_manager, wanted),
                                          true);
    return true;
}
