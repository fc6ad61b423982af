#pragma once

#include "services/AppServiceSlot.h"
#include "text/CXString.h"

#include <cstdint>

// What the commands need of the layers that are not built yet or sit beside
// them: the asset database's load and folders, the installation's data
// folder, the interface language and texts, the content service, usage
// statistics, the user's answer to a question and the program's quit. The
// defaults answer from the layers that exist; where a service has no layer
// yet the default says so in the log and reports failure.
class UtilCommandServices : public AppServiceSlot<UtilCommandServices>
{
public:
    virtual ~UtilCommandServices() = default;

    // Blocks until the asset database has finished loading.
    virtual void WaitForDatabaseLoad();
    // The folder of "packages", "builtin" or "local".
    virtual CXString GetDatabaseFolder(const char* which);
    virtual CXString GetUserDataFolder();
    // The installation's data folder: the user data folder after any
    // redirection.
    virtual CXString GetInstallationDataPath();
    // The quit flag set and the main thread's message loop ended.
    virtual void RequestQuit();
    virtual bool IsQuitRequested();

    // The database's user settings have been read, so settings can be read
    // and written without waiting for them.
    virtual bool AreSettingsAvailable();
    // Makes the lower-case code the interface language: nothing when a
    // language was set in this process and it is the code; otherwise the
    // setting "interface"/"language" is written and the texts reloaded.
    virtual void SetInterfaceLanguage(const char* code);
    // The text of a "$" key; the key itself when there is none.
    virtual CXString GetInterfaceText(const char* key);
    // The KUID generator's hint for the next content id.
    virtual void SetNextContentIdHint(int32_t contentId);
    // Forces a pass of the content service's listings and waits for its
    // end; false when it failed.
    virtual bool UpdateContentListingsNow();
    // "%d," for each installed build record; "76401," when none is recorded.
    virtual CXString GetInstalledBuildsText();
    // The account's user name and password for the online services; false
    // when they could not be stored. The default writes both into the
    // settings' "internet" section; the program keeps the password out of
    // the settings, in a file only its user can read.
    virtual bool StoreAccountCredentials(const char* name, const char* password);
    virtual void SendUsageStatisticsHit(const char* name, const char* detail);
    // A system-modal question with Yes, No and Cancel: IDYES, IDNO or
    // IDCANCEL (or any other answer the box gives).
    virtual int32_t AskYesNoCancel(const CXString& prompt, const CXString& title);
    // One second's housekeeping of "wait": the work the main thread's service
    // step would otherwise do for the caches.
    virtual void RunHousekeeping();
};
