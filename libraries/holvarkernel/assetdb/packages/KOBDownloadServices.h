#pragma once

#include "text/CXString.h"

#include <cstdint>
#include <memory>

// One download of the download manager (online services, above the
// database), as the package code sees it.
class KOBDownloadTask
{
public:
    // GetError codes the database tells apart.
    static constexpr int32_t kNoError = 0;
    static constexpr int32_t kRefused = 4;
    static constexpr int32_t kCancelled = 5;

    virtual ~KOBDownloadTask() = default;
    // 0 until bytes arrive, then up to 1.
    virtual float GetProgress() = 0;
    virtual bool IsDone() = 0;
    virtual int32_t GetError() = 0;
    // The local file of a completed download.
    virtual bool GetResult(CXString& localFile) = 0;
};

// What prebuilt packages need of the download manager. The online layer
// installs its implementation at start-up; until then nothing is fetched.
class KOBDownloadServices
{
public:
    // The request value the prebuilt fetch passes.
    static constexpr int32_t kPrebuiltRequest = 10;

    virtual ~KOBDownloadServices() = default;

    // A cached, running or new download of the URL; null while shutting
    // down (and always in the defaults). Flags 0: a valid cached file serves.
    virtual std::shared_ptr<KOBDownloadTask> RequestDownload(const CXString& url, uint32_t flags, int32_t value);
    // Drops this user of the download; with keep its cached file stays a
    // while after the last user goes.
    virtual void ReleaseDownload(const std::shared_ptr<KOBDownloadTask>& task, bool keep);
    // The host of the content service that serves prebuilt packages.
    virtual CXString PrebuiltHost();

    // The installed services, or the defaults.
    static KOBDownloadServices& Get();
    // Null puts the defaults back; returns the previous ones.
    static KOBDownloadServices* Install(KOBDownloadServices* services);
};

// "https://<host>/<platform>/prebuilt/<build>/prebuilt-<package>-<package
// build>-<build>.cdp", every text from outside percent-escaped, so a
// manifest cannot change where the request goes. Empty without a host.
CXString KOBPrebuiltDownloadURL(const CXString& host, const char* platform, const char* package,
                                const char* packageBuild);
