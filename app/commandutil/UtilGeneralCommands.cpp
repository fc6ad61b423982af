#include "UtilGeneralCommands.h"

#include "UtilCommandContext.h"
#include "UtilCommandReply.h"
#include "UtilCommandServices.h"
#include "Win32.h"
#include "containers/TagContainer.h"
#include "index/AssetIndex.h"
#include "io/ZelDirIterator.h"
#include "paths/CXFileSystem.h"
#include "paths/CXPath.h"
#include "paths/ZelDataPaths.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <strings.h>

namespace {

constexpr const char* kLanguageCodes[] = {"us", "uk", "cn", "cz", "nl", "fr", "de", "it", "pl", "ru",
                                          "es", "hu", "sv", "fi", "da", "jp", "no", "pt", "za"};

// Settings are read and written only once the database has read them;
// before that a reader would wait for a load that may never come.
bool SettingsReady(UtilCommandContext& context)
{
    if (UtilCommandServices::Get().AreSettingsAvailable())
        return true;
    context.Log(ResultsLevelError, "The asset database's settings are not loaded.");
    return false;
}

// The entries of the data folder that uninstalling keeps: the map of
// installations to their folders, the folders of other builds, and our mark.
bool KeptByUninstall(const CXString& name)
{
    return strcasecmp(name.Text(), "userdata-redirect-map.txt") == 0 || strncasecmp(name.Text(), "build ", 6) == 0 ||
           name.EqualsText(Zel::kUserDataMarkerName);
}

} // namespace

int32_t RunGetInstallationDataPath(UtilCommandContext& context)
{
    // Kernel paths are this system's native form.
    context.Log(ResultsLevelSuccess, UtilCommandServices::Get().GetInstallationDataPath().Text());
    return 0;
}

int32_t RunUninstallUserData(UtilCommandContext& context)
{
    // Another process must not be able to wipe the user's data.
    if (context.IsRemote()) {
        context.Log(ResultsLevelError, "uninstall-userdata is only accepted on the program's own command line.");
        return -1;
    }
    UtilCommandServices& services = UtilCommandServices::Get();
    const int32_t answer = services.AskYesNoCancel(services.GetInterfaceText("$uninstall_userdata_prompt"),
                                                   services.GetInterfaceText("$uninstall_userdata_title"));
    if (answer == IDNO)
        return 0;
    if (answer != IDYES)
        return -1;
    CXString folder = services.GetInstallationDataPath();
    CXPath::NormalizePath(folder);
    if (!CXPath::IsAbsolutePath(folder) || folder.EqualsText("/"))
        return 0;
    // Only a folder this program made is emptied: an override may name any
    // folder of the user's.
    if (!Zel::IsMarkedUserDataFolder(folder)) {
        context.LogFilled(ResultsLevelError, "The folder '$(PATH)' was not made by this program; nothing was deleted.",
                          "$(PATH)", folder.Text());
        return -1;
    }
    std::vector<CXString> doomed;
    Zel::DirIterator entries;
    entries.Open(folder);
    for (; entries.IsValid(); entries.Next())
        if (!KeptByUninstall(entries.GetName()))
            doomed.push_back(entries.GetPath());
    int32_t result = 0;
    for (const CXString& path : doomed) {
        if (CXFileSystem::DeleteTreeAtPath(path) == CXResultOK)
            continue;
        context.LogFilled(ResultsLevelError, "Unable to delete '$(PATH)'.", "$(PATH)", path.Text());
        result = -1;
    }
    return result;
}

int32_t RunSetLanguage(UtilCommandContext& context, const std::string& firstKey)
{
    if (firstKey.empty()) {
        context.Log(ResultsLevelError, "Missing input langauge id parameter.");
        return -1;
    }
    if (std::find_if(std::begin(kLanguageCodes), std::end(kLanguageCodes),
                     [&](const char* code) { return firstKey == code; }) == std::end(kLanguageCodes)) {
        context.Log(ResultsLevelError, "Unknown language code.");
        return -1;
    }
    if (!SettingsReady(context))
        return -1;
    UtilCommandServices::Get().SetInterfaceLanguage(firstKey.c_str());
    return 0;
}

int32_t RunRegisterAccount(UtilCommandContext& context, const char* name, const char* password)
{
    if (!UtilCommandServices::Get().AreSettingsAvailable()) {
        context.Log(ResultsLevelError, "Unable to read internet settings.");
        return -1;
    }
    if (!UtilCommandServices::Get().StoreAccountCredentials(name, password)) {
        context.Log(ResultsLevelError, "Unable to write internet settings.");
        return -1;
    }
    return 0;
}

int32_t RunSetNextContentId(UtilCommandContext& context, const std::string& firstKey)
{
    int32_t contentId = 0;
    if (firstKey.empty() || std::sscanf(firstKey.c_str(), "%d", &contentId) != 1 || contentId <= 0) {
        context.Log(ResultsLevelError, "Missing or invalid ContentID parameter.");
        return -1;
    }
    UtilCommandServices::Get().SetNextContentIdHint(contentId);
    return 0;
}

int32_t RunDownloadContentListings(UtilCommandContext& context)
{
    if (UtilCommandServices::Get().UpdateContentListingsNow())
        return 0;
    context.Log(ResultsLevelError, "Failed to update/validate Tessary content listings.");
    return -1;
}

int32_t RunListBuilds(UtilCommandContext& context, int32_t argc, const char* const* argv)
{
    // The user's spelling is kept: on this file system case names another file.
    if (argc < 3 || !argv[2][0]) {
        context.Log(ResultsLevelError, "Missing path parameter.");
        return -1;
    }
    const CXString path = ResolveCommandPath(context, argv[2]);
    const CXString text = UtilCommandServices::Get().GetInstalledBuildsText();
    if (!WriteCommandOutputFile(path, text.Text(), text.Length())) {
        context.Log(ResultsLevelError, "Failed to open output file.");
        return -1;
    }
    return 0;
}

int32_t RunPatchFinalise(UtilCommandContext& context, int32_t argc, const char* const* argv,
                         const std::string& firstKey)
{
    int32_t from = 0;
    int32_t to = 0;
    int32_t seconds = 0;
    const bool valid = argc == 6 && (firstKey == "success" || firstKey == "failed" || firstKey == "cancelled") &&
                       std::sscanf(argv[3], "%d", &from) == 1 && std::sscanf(argv[4], "%d", &to) == 1 &&
                       std::sscanf(argv[5], "%d", &seconds) == 1;
    if (!valid) {
        context.Log(ResultsLevelError, "Invalid parameters");
        return -1;
    }
    const CXString name = CXString::Format("patch-%s", firstKey.c_str());
    const CXString detail = CXString::Format("from:%d to:%d min:%d", from, to, seconds / 60);
    UtilCommandServices::Get().SendUsageStatisticsHit(name.Text(), detail.Text());
    return 0;
}

int32_t RunSetMaxBackupFolders(UtilCommandContext& context, int32_t argc, const char* const* argv)
{
    if (argc < 3)
        return -1;
    if (!SettingsReady(context))
        return -1;
    const int32_t count = std::clamp(std::atoi(argv[2]), 0, 30);
    KOBSetSettingInt("developer", "max_backup_folders", count);
    return 0;
}
