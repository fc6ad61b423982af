#pragma once

#include "downloads/DownloadTaskSource.h"

class DownloadManager;

// The download list's tasks as the content download service makes them:
// each KUID download is an AssetDownloadInstallTask over the program's
// download manager; installed content is what the asset database holds
// complete. The service fetches assets by KUID only, so a download named by
// a URL alone fails at its start with "Downloads by address are not
// available". Install it with DownloadTaskSource::Set.
class ContentDownloadTaskSource : public DownloadTaskSource
{
public:
    explicit ContentDownloadTaskSource(DownloadManager& manager) : m_manager(manager) {}

    std::unique_ptr<DownloadListTask> MakeTask(const KUID& kuid, const CXURL& url) override;
    bool IsInstalled(const KUID& kuid) override;
    std::string FormatAmount(double bytes) override;

private:
    DownloadManager& m_manager;
};
