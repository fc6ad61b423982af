#pragma once

#include "context/GSGameObject.h"
#include "gameplaymenu/GSOGameplayMenuHost.h"
#include "kuid/KUID.h"
#include "text/ZelPString.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace GSRuntime {
class GSClass;
class GSContext;
class GSStack;
} // namespace GSRuntime

// The native side of the script class "GameplayMenuBase": how a main-menu
// entry's script leaves the menu (driving, editing, another menu), deletes
// routes and sessions after asking, shows a two-button prompt answered by a
// script message, and checks a session's assets before it starts. The
// natives only check their argument and the content database and queue
// world commands; they never load anything.
//
// Lock order: m_lock alone. It guards the restriction session and the
// restriction list, which the revert thread "RvtModfdAssets" also touches;
// everything else is the menu world's thread's.
class GSOGameplayMenuBase : public GSRuntime::GSGameObject
{
public:
    static constexpr size_t kNativeCount = 22;

    GSOGameplayMenuBase(GSOGameplayMenuHost& host, GSRuntime::GSContext* context);
    ~GSOGameplayMenuBase() override;

    static void RegisterNatives();
    static size_t CountRegistered();
    static bool LoadScriptClasses();
    static GSRuntime::GSClass* ScriptClass();

    // The script class must derive from "GameplayMenuBase".
    virtual bool AcceptScriptClass(GSRuntime::GSClass* cls);
    bool SetScriptClass(GSRuntime::GSClass* cls, GSRuntime::GSContext* context) override;

    // Asked first by every native but SetDriverSessionTrain: false, and the
    // native does nothing. A plain menu base is never usable.
    virtual bool IsUsable() { return false; }
    // The confirmed deletions: the dependent local sessions and saved games
    // first, then the asset; nothing when none is pending.
    virtual void FinishDeleteMap();
    virtual void FinishDeleteSession();
    virtual void ShowPrerequisitesError(const std::string& listText);
    // True when the saved game may start now; else a notice or the
    // dependency prompt shows, whose continue starts it.
    virtual bool CheckSavedGameDependencies(const KUID& savedGame);

    KUID GetPendingRouteDeletion() const { return m_pendingRoute; }
    KUID GetPendingSessionDeletion() const { return m_pendingSession; }
    uint64_t GetOpenWarning() const { return m_openWarning; }
    bool IsRestrictionBusy();
    // Waits for a started revert thread to end (the program's shutdown and
    // tests); the thread itself only takes m_lock.
    void WaitForRevert();

    void NativeLoadDriverQuickDrive(GSRuntime::GSStack* stack);
    void NativeLoadDriverSession(GSRuntime::GSStack* stack);
    void NativeSetDriverSessionTrain(GSRuntime::GSStack* stack);
    void NativeLoadPlannerNew(GSRuntime::GSStack* stack);
    void NativeLoadPlannerMap(GSRuntime::GSStack* stack);
    void NativeLoadPlannerMapNewSession(GSRuntime::GSStack* stack);
    void NativeLoadPlannerSession(GSRuntime::GSStack* stack);
    void NativeLoadPlannerSessionClone(GSRuntime::GSStack* stack);
    void NativeLoadRailyard(GSRuntime::GSStack* stack);
    void NativeLoadMenu(GSRuntime::GSStack* stack);
    void NativeDeleteMap(GSRuntime::GSStack* stack);
    void NativeDeleteSession(GSRuntime::GSStack* stack);
    void NativeBeginAssetRestriction(GSRuntime::GSStack* stack);
    void NativeEndAssetRestriction(GSRuntime::GSStack* stack);
    void NativeIsAssetRestrictionBusy(GSRuntime::GSStack* stack);
    void NativeDoesSessionContainUnofficialAssets(GSRuntime::GSStack* stack);
    void NativeDoesSessionContainModifiedAssets(GSRuntime::GSStack* stack);
    void NativeDoesSessionContainMissingAssets(GSRuntime::GSStack* stack);
    void NativeShowSessionUnofficialAssets(GSRuntime::GSStack* stack);
    void NativeRevertSessionModifiedAssets(GSRuntime::GSStack* stack);
    void NativeDownloadSessionMissingAssets(GSRuntime::GSStack* stack);
    void NativeShowPrompt(GSRuntime::GSStack* stack);

protected:
    GSOGameplayMenuHost& Host() { return m_host; }

private:
    enum class QueryKind : uint8_t { Unofficial, Modified, Missing };

    // Argument 1 as a KUID: false for a null reference (silently) and for
    // another object (raised).
    bool ReadKUID(GSRuntime::GSStack* stack, KUID& out);
    // Usable, then argument 1 as ReadKUID reads it.
    bool ReadUsableKUID(GSRuntime::GSStack* stack, KUID& out);
    // Argument 1 as a KUID, a null reference raised too.
    static bool ReadKUIDObject(GSRuntime::GSStack* stack, KUID& out);
    void Post(GSOMenuCommand::Kind kind, const KUID& kuid = KUID(), int32_t mode = 0);
    // A load, then the interface that runs it.
    void PostLaunch(GSOMenuCommand::Kind load, const KUID& kuid, GSOMenuCommand::Kind ui, int32_t mode = 0);
    // The notice of the string-table key, and false for the script.
    void Refuse(GSRuntime::GSStack* stack, const char* noticeKey);
    // True (the notice shown) when the asset's prerequisites are not met.
    bool RefusedByPrerequisites(const KUID& kuid);
    // Neither a built-in asset nor one the database does not know.
    bool IsDeletable(const KUID& kuid);
    // A restriction dialog may open: usable, initialised, no dialog open
    // and, with reap, no revert thread running (an ended one is joined);
    // without reap, none running.
    bool MayOpenRestrictionDialog(bool reap);
    // Opens a restriction dialog: open(callback) shows it and returns its
    // handle, kept in the slot. The callback's own work (done, given the menu
    // and the dialog's answer) runs only while this menu lives and the slot
    // still holds that handle, so a late answer of a dialog that was replaced
    // or outlived its menu does nothing. Clearing the slot is done's: each
    // dialog clears it at its own step. The caller holds m_lock.
    template <typename Open, typename Done>
    void OpenRestrictionDialog(uint64_t GSOGameplayMenuBase::*slot, Open&& open, Done done);
    // The restriction's list goes (kept while the revert dialog shows it);
    // the caller holds m_lock.
    void DropListLocked();
    // A notice: both buttons accept, nothing runs; it becomes the open warning.
    void ShowNotice(const std::string& text, bool setOpenWarning = true);
    void ShowQuestion(const std::string& text, void (GSOGameplayMenuBase::*onAccept)());
    void DeleteWithDependents(const KUID& kuid);
    // The restriction is chosen (raises when not); the caller holds m_lock
    // for EnsureList.
    bool CheckInitialised();
    void EnsureList();
    void RunQuery(GSRuntime::GSStack* stack, QueryKind which);
    // A revert thread that has ended is joined; false while one runs.
    bool ReapRevertThread();
    void RevertBody();

    GSOGameplayMenuHost& m_host;
    // Guards the dialog callbacks against an object that went first.
    std::shared_ptr<GSOGameplayMenuBase*> m_alive;
    uint64_t m_openWarning = 0;
    KUID m_pendingRoute;
    KUID m_pendingSession;
    Zel::PString m_promptAccepted;
    Zel::PString m_promptDeclined;
    std::mutex m_lock;
    KUID m_restrictionSession;                    // m_lock
    std::unique_ptr<GSOSessionAssets> m_list;     // m_lock
    // Lists an open revert dialog still shows; freed when it closes.
    std::unique_ptr<GSOSessionAssets> m_shownList; // m_lock
    uint64_t m_revertDialog = 0;
    uint64_t m_downloadDialog = 0;
    std::atomic<bool> m_cancel{false};
    std::atomic<bool> m_revertRunning{false};
    std::unique_ptr<std::thread> m_revertThread;
};
