#pragma once

#include "downloads/DownloadTaskSource.h"

class DownloadManager;

// The download list's tasks as the content download service makes them:
// each download, by KUID or by URL, is an AssetDownloadInstallTask over the
// program's download manager; installed content is what the asset database
// holds complete. A URL that is not https on the service host fails at its
// start without a request. Install it with DownloadTaskSource::Set.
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
