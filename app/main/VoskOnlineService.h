#pragma once

#include "services/AppOnlineService.h"

#include <string>

// The online services in the program: the download manager and the
// resolver, the account login with its credentials from the user settings
// (the password from its protected file), the author name cache and the
// listing client's state in the database file, the listing client's thread,
// uploads and usage statistics. Where the services are comes from
// "online.txt" in the user data folder when there is one (see
// OnlineServiceSettings), otherwise from the services' own defaults.
//
// Start-up and shutdown call the AppOnlineService steps on the main thread;
// the periodic steps run on the database's idle thread (settings, author
// names) and the application's housekeeping thread (login, uploads).
class VoskOnlineService final : public AppOnlineService
{
public:
    void SetApplicationIdentity(const char* name, int32_t build, float version) override;
    void EnableHostNameResolver() override;
    void CreateDownloadManager(const CXString& cacheFolder) override;
    void SetOnlineLanguage(const char* language) override;
    void ApplyProxySettings() override;
    void StartContentServiceThread() override;
    void StopContentServiceThread() override;
    void StopContentServiceListings() override;
    void CloseNetworkConnections() override;
    void ShutdownDownloadManager() override;
};

// Installs the online service, the database's online steps and blocks, the
// command utility's online commands and the asset commands' author names.
void InstallVoskOnlineServices();

// One housekeeping turn of the account login and the uploads.
void VoskOnlineHousekeeping();

// The program's download manager (null while the online services do not
// run) and the folder of the account's password file, for the in-game login.
class DownloadManager;
DownloadManager* VoskOnlineDownloadManager();
std::string VoskOnlineSecretFolder();

// A usage statistics hit, unless the user settings turned them off.
void VoskSendUsageStatisticsHit(const char* name, const char* detail);

// What the database repair asks of the listing client and the download
// cache: the listing thread paused and resumed around the repair (resumed
// only while the online services run), its cached listing state dropped
// with a fresh listing asked for, and every cached download removed.
void VoskPauseContentListings();
void VoskResumeContentListings();
void VoskResetContentListings();
void VoskPurgeDownloadCache();
