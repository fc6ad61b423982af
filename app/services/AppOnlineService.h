#pragma once

#include "AppServiceSlot.h"
#include "text/CXString.h"

#include <cstdint>

// The online services: identity, host names, downloads, the content service.
class AppOnlineService : public AppServiceSlot<AppOnlineService>
{
public:
    virtual ~AppOnlineService() = default;

    virtual void SetApplicationIdentity(const char* /*name*/, int32_t /*build*/, float /*version*/) {}
    virtual void EnableHostNameResolver() {}
    virtual void CreateDownloadManager(const CXString& /*cacheFolder*/) {}
    virtual void SetOnlineLanguage(const char* /*language*/) {}
    virtual void InstallAssetLinkHandler() {}
    // The user settings section "internet" as the download manager's proxy.
    virtual void ApplyProxySettings() {}
    virtual void StartContentServiceThread() {}
    virtual void StopContentServiceThread() {}
    virtual void StopContentServiceListings() {}
    // The account login stopped, its downloads released, the download
    // manager's transfers stopped.
    virtual void CloseNetworkConnections() {}
    virtual void ShutdownDownloadManager() {}
};
