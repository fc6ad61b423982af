#include "UtilCommandServices.h"

#include "AppState.h"
#include "AppStopSignals.h"
#include "Win32.h"
#include "database/KOBDatabase.h"
#include "folders/KOBDatabaseFolders.h"
#include "index/AssetIndex.h"
#include "index/HolvarSettings.h"
#include "kuid/KUIDGenerator.h"
#include "log/ZelLogChannel.h"
#include "paths/ZelDataPaths.h"
#include "strings/InterfaceTextDB.h"
#include "text/CXUTF16.h"
#include "text/ZelPStringPool.h"
#include "threads/CXThread.h"
#include "workers/KOBPumpMainThread.h"

#include <string>

void UtilCommandServices::WaitForDatabaseLoad()
{
    KOBWaitForDatabaseLoad();
}

CXString UtilCommandServices::GetDatabaseFolder(const char* which)
{
    return KOBGetLocationFolder(which);
}

CXString UtilCommandServices::GetUserDataFolder()
{
    return AppState::Get().userDataFolder;
}

CXString UtilCommandServices::GetInstallationDataPath()
{
    return Zel::GetUserDataPath();
}

void UtilCommandServices::RequestQuit()
{
    AppState& state = AppState::Get();
    state.SetQuitFlag();
    // Commands run on session and job threads: the quit goes to the main thread's queue.
    if (state.mainThreadId != 0)
        PostThreadMessageW(state.mainThreadId, WM_QUIT, 0, 0);
}

bool UtilCommandServices::IsQuitRequested()
{
    // A stop signal the message loop has not taken yet counts: start-up
    // commands run before the loop does.
    return AppState::Get().IsQuitRequested() || AppIsStopSignalPending();
}

bool UtilCommandServices::AreSettingsAvailable()
{
    return AssetIndex::Global().AreSettingsLoaded();
}

void UtilCommandServices::SetInterfaceLanguage(const char* code)
{
    HolvarSettings::SetLanguage(Zel::PString(code));
}

CXString UtilCommandServices::GetInterfaceText(const char* key)
{
    return CXString(InterfaceTextDB::GetString(key, true).Text());
}

void UtilCommandServices::SetNextContentIdHint(int32_t contentId)
{
    KUIDGenerator::SetNextContentId(contentId);
}

bool UtilCommandServices::UpdateContentListingsNow()
{
    Zel::LogWarning("UtilCommandServices::UpdateContentListingsNow> the content download service is not available");
    return false;
}

bool UtilCommandServices::StoreAccountCredentials(const char* name, const char* password)
{
    // An absent section reads as an empty one.
    TagContainer internet = KOBGetSettingsSection("internet");
    if (internet.IsNull())
        internet = TagContainer::MakeNew();
    internet.SetString(TagContainer::MakeTagName("username"), Zel::PString(name));
    internet.SetString(TagContainer::MakeTagName("password"), Zel::PString(password));
    return KOBSetSettingsSection("internet", internet);
}

CXString UtilCommandServices::GetInstalledBuildsText()
{
    // No installer records builds here yet: this program's build is the one installed.
    return CXString("76401,");
}

void UtilCommandServices::SendUsageStatisticsHit(const char* name, const char*)
{
    Zel::LogWarning("UtilCommandServices::SendUsageStatisticsHit> the usage statistics service is not available (%s)",
                    name);
}

int32_t UtilCommandServices::AskYesNoCancel(const CXString& prompt, const CXString& title)
{
    auto wide = [](const CXString& text) {
        std::u16string units(text.Length() + 1, u'\0');
        units.resize(CXConvertUTF8ToUTF16(units.data(), units.size() - 1, text.Text(), text.Length()));
        return units;
    };
    const std::u16string widePrompt = wide(prompt);
    const std::u16string wideTitle = wide(title);
    return MessageBoxW(nullptr, widePrompt.c_str(), wideTitle.c_str(), MB_YESNOCANCEL | MB_SYSTEMMODAL);
}

void UtilCommandServices::RunHousekeeping()
{
    // The pool is trimmed only on the main thread; its service step sweeps
    // on every turn, so a request from another thread is already served.
    if (CXIsMainThread()) {
        if (Zel::PStringPool* pool = Zel::PStringPool::Global())
            pool->Sweep();
        KOBPumpMainThread();
    }
}
