#pragma once

#include "download/DownloadManager.h"
#include "packages/KOBDownloadServices.h"

// The asset database's way to the download manager: installed at start-up
// with KOBDownloadServices::Install, removed before the manager goes.
class NetDownloadServices : public KOBDownloadServices
{
public:
    explicit NetDownloadServices(DownloadManager& manager) : m_manager(manager) {}

    // The value is the request's priority.
    std::shared_ptr<KOBDownloadTask> RequestDownload(const CXString& url, uint32_t flags, int32_t value) override;
    // Once per task; a handle dropped without it releases itself.
    void ReleaseDownload(const std::shared_ptr<KOBDownloadTask>& task, bool keep) override;

private:
    DownloadManager& m_manager;
};
