#include "tasks/ContentDownloadServices.h"

#include "tasks/KOBTaskHolvarContent.h"

#include "log/ZelLogChannel.h"
#include "net/CXURL.h"
#include "text/ZelPString.h"
#include "tessary/KOBTaskDownloadContent.h"

#include <algorithm>
#include <strings.h>

// One process-wide manager serves every content download job: the one the
// program's online start-up hands the download job.
void ContentDownloadServices::SetManager(DownloadManager* manager)
{
    KOBTaskDownloadContent::SetProgramManager(manager);
}

DownloadManager* ContentDownloadServices::Manager()
{
    return KOBTaskDownloadContent::ProgramManager();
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
    DownloadManager* manager = Manager();
    if (!manager) {
        Zel::LogWarning(
            "ContentDownloadServices::StartDownload> downloads are off: the program has no download manager");
        return false;
    }
    KOBTaskHolvarContent::StartWithWindow(CXString("Asset Download"), new KOBTaskDownloadContent(*manager, wanted),
                                          true);
    return true;
}

KUID ContentDownloadServices::KUIDFromInstallLink(const char* link)
{
    CXURL url;
    url.Parse(link);
    if (strcasecmp(url.scheme, "holvar") != 0 || strcasecmp(url.host, "install") != 0)
        return KUID();
    // The path keeps its leading "/"; what follows it, query and all, must be
    // one KUID and nothing else.
    const Zel::PString rest = url.GetPathAndQuery();
    const char* text = rest.TextOrEmpty();
    if (*text == '/')
        ++text;
    return KUID::Parse(text, true);
}
