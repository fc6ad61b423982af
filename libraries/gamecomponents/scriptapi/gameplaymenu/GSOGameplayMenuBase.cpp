/*
 * Carries out what a menu script asks for: loading worlds, deleting routes and sessions, showing
 * prompts and inspecting the assets of a session. A native checks that the menu is usable, reads
 * its arguments and then either posts commands to the host or opens a host dialog whose callback
 * finishes the work later. Such callbacks reach the object through the shared cell m_alive, which
 * the destructor empties. The asset restriction part keeps a session and a lazily built asset list
 * under m_lock, because a worker thread may drop the list while the menu is in use.
 */
#include "gameplaymenu/GSOGameplayMenuBase.h"

#include "args/GSNativeArgs.h"
#include "interp/GSThread.h"
#include "kuids/GSOKUID.h"
#include "library/GSClass.h"
#include "library/GSMachine.h"
#include "natives/GSNativeFunction.h"
#include "objects/HolvarScriptLibrary.h"
#include "startup/GSScriptStartup.h"
#include "router/GSMessage.h"
#include "stack/GSStack.h"
#include "system/VoskLog.h"

#include <atomic>
#include <mutex>
#include <utility>

using GSRuntime::GSStack;

namespace GSOGameplayMenuBaseLocal {

using MenuBaseNative = GSRuntime::GSCPPNativeFunction<GSOGameplayMenuBase>;

// The result type in a signature must match what the method leaves on the stack: a $bool native
// that completes pushes one integer, a $void native pushes nothing.
const struct
{
    const char* signature;
    MenuBaseNative::Function method;
} kMenuBaseNatives[] = {
    {"$bool@GameplayMenuBase::LoadDriverQuickDrive(KUID)", &GSOGameplayMenuBase::NativeLoadDriverQuickDrive},
    {"$bool@GameplayMenuBase::LoadDriverSession(KUID)", &GSOGameplayMenuBase::NativeLoadDriverSession},
    {"$void@GameplayMenuBase::SetDriverSessionTrain(KUID)", &GSOGameplayMenuBase::NativeSetDriverSessionTrain},
    {"$bool@GameplayMenuBase::LoadPlannerNew()", &GSOGameplayMenuBase::NativeLoadPlannerNew},
    {"$bool@GameplayMenuBase::LoadPlannerMap(KUID)", &GSOGameplayMenuBase::NativeLoadPlannerMap},
    {"$bool@GameplayMenuBase::LoadPlannerMapNewSession(KUID)", &GSOGameplayMenuBase::NativeLoadPlannerMapNewSession},
    {"$bool@GameplayMenuBase::LoadPlannerSession(KUID)", &GSOGameplayMenuBase::NativeLoadPlannerSession},
    {"$bool@GameplayMenuBase::LoadPlannerSessionClone(KUID)", &GSOGameplayMenuBase::NativeLoadPlannerSessionClone},
    {"$bool@GameplayMenuBase::LoadRailyard(KUID)", &GSOGameplayMenuBase::NativeLoadRailyard},
    {"$bool@GameplayMenuBase::LoadMenu(KUID)", &GSOGameplayMenuBase::NativeLoadMenu},
    {"$bool@GameplayMenuBase::DeleteMap(KUID)", &GSOGameplayMenuBase::NativeDeleteMap},
    {"$bool@GameplayMenuBase::DeleteSession(KUID)", &GSOGameplayMenuBase::NativeDeleteSession},
    {"$void@GameplayMenuBase::BeginAssetRestriction(KUID)", &GSOGameplayMenuBase::NativeBeginAssetRestriction},
    {"$void@GameplayMenuBase::EndAssetRestriction()", &GSOGameplayMenuBase::NativeEndAssetRestriction},
    {"$bool@GameplayMenuBase::IsAssetRestrictionBusy()", &GSOGameplayMenuBase::NativeIsAssetRestrictionBusy},
    {"$bool@GameplayMenuBase::DoesSessionContainUnofficialAssets()",
     &GSOGameplayMenuBase::NativeDoesSessionContainUnofficialAssets},
    {"$bool@GameplayMenuBase::DoesSessionContainModifiedAssets()",
     &GSOGameplayMenuBase::NativeDoesSessionContainModifiedAssets},
    {"$bool@GameplayMenuBase::DoesSessionContainMissingAssets()",
     &GSOGameplayMenuBase::NativeDoesSessionContainMissingAssets},
    {"$void@GameplayMenuBase::ShowSessionUnofficialAssets()",
     &GSOGameplayMenuBase::NativeShowSessionUnofficialAssets},
    {"$void@GameplayMenuBase::RevertSessionModifiedAssets()",
     &GSOGameplayMenuBase::NativeRevertSessionModifiedAssets},
    {"$void@GameplayMenuBase::DownloadSessionMissingAssets()",
     &GSOGameplayMenuBase::NativeDownloadSessionMissingAssets},
    {"$void@GameplayMenuBase::ShowPrompt(string,string,string)", &GSOGameplayMenuBase::NativeShowPrompt},
};
// Adding or removing a row without adjusting kNativeCount stops the build.
static_assert(sizeof kMenuBaseNatives / sizeof kMenuBaseNatives[0] == GSOGameplayMenuBase::kNativeCount);

constexpr const char* kRestrictionNotInitialised = "Attempted to use the Asset Restriction list while not initialised.";

std::atomic<size_t> g_menuBaseRegistered{0};
std::atomic<GSRuntime::GSClass*> g_menuBaseClass{nullptr};

void MenuPushBool(GSStack* stack, bool value)
{
    stack->PushInt(value ? 1 : 0);
}

// "$(NAME)" in the text becomes the value.
std::string MenuReplace(std::string text, const std::string& name, const std::string& value)
{
    // The search goes on behind the inserted value, so a value that contains the name itself is
    // not expanded again and the loop ends. With "Delete $(ROUTE_NAME)?" and the value "Coast",
    // the match is at 7 and the next search starts at 12.
    for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + value.size()))
        text.replace(at, name.size(), value);
    return text;
}

// A load, then the interface that runs it, straight to the host.
void PostLaunchTo(GSOGameplayMenuHost& host, GSOMenuCommand::Kind load, const KUID& kuid, GSOMenuCommand::Kind ui)
{
    host.PostCommand(GSOMenuCommand{load, kuid, 0});
    host.PostCommand(GSOMenuCommand{ui, KUID(), 0});
}

} // namespace GSOGameplayMenuBaseLocal

using namespace GSOGameplayMenuBaseLocal;

// m_alive is a shared cell that holds this object's address. Dialog callbacks keep only a weak
// pointer to it, so after destruction they find the cell expired or holding null.
GSOGameplayMenuBase::GSOGameplayMenuBase(GSOGameplayMenuHost& host, GSRuntime::GSContext* owner)
    : m_host(host), m_alive(std::make_shared<GSOGameplayMenuBase*>(this))
{
    context = owner;
}

GSOGameplayMenuBase::~GSOGameplayMenuBase()
{
    // No callback of a dialog still open may reach this object.
    *m_alive = nullptr;
    // The cell is already empty here, so a callback the host might run while closing a dialog does
    // not touch the object.
    if (m_revertDialog)
        m_host.CloseDialog(m_revertDialog);
    if (m_downloadDialog)
        m_host.CloseDialog(m_downloadDialog);
    if (m_openWarning)
        m_host.CloseDialog(m_openWarning);
    // Set before the join, so a worker that has not yet tested it leaves the list alone. The join
    // itself is essential, since RevertBody works on members of this object.
    m_cancel = true;
    WaitForRevert();
}

void GSOGameplayMenuBase::RegisterNatives()
{
    static std::once_flag once;
    std::call_once(once, [] {
        GSMachine& machine = GSMachine::Get();
        for (const auto& n : kMenuBaseNatives) {
            // Signatures already in the machine are skipped and not counted, so the count covers
            // only what this call added.
            if (machine.FindNative("GameplayMenuBase", n.signature))
                continue;
            machine.AddNative(new MenuBaseNative("GameplayMenuBase", n.signature, n.method));
            ++g_menuBaseRegistered;
        }
    });
}

size_t GSOGameplayMenuBase::CountRegistered()
{
    return g_menuBaseRegistered.load();
}

bool GSOGameplayMenuBase::LoadScriptClasses()
{
    GSRuntime::GSClass* cls = nullptr;
    const bool found = GSFindScriptClass("gameplaymenubase.gsl", "GameplayMenuBase", cls);
    // Null replaces the earlier class when the lookup fails, so a stale pointer is not handed out.
    g_menuBaseClass.store(found ? cls : nullptr);
    return found;
}

GSRuntime::GSClass* GSOGameplayMenuBase::ScriptClass()
{
    return g_menuBaseClass.load();
}

bool GSOGameplayMenuBase::AcceptScriptClass(GSRuntime::GSClass* cls)
{
    return cls && cls->IsA("GameplayMenuBase");
}

bool GSOGameplayMenuBase::SetScriptClass(GSRuntime::GSClass* cls, GSRuntime::GSContext* owner)
{
    // Only a class of the wrong kind is refused here; null passes on to the base implementation.
    if (cls && !AcceptScriptClass(cls)) {
        VoskLog::LogToCurrent(1, "GSOGameplayMenuBase::SetScriptClass> the class is no GameplayMenuBase");
        return false;
    }
    return GSRuntime::GSGameObject::SetScriptClass(cls, owner);
}

bool GSOGameplayMenuBase::ReadKUID(GSStack* stack, KUID& out)
{
    GSOKUID* kuid = nullptr;
    // With the flag true a successful read may still leave the pointer null, hence the second
    // test. On failure out keeps its value.
    if (!GSNativeArgs(stack).GetObject(1, kuid, true) || !kuid)
        return false;
    out = *kuid;
    return true;
}

bool GSOGameplayMenuBase::ReadUsableKUID(GSStack* stack, KUID& out)
{
    // False covers both a closed menu and an unreadable KUID, and callers then return without
    // pushing a result. Natives that must answer false for a missing KUID call the two checks
    // separately.
    return IsUsable() && ReadKUID(stack, out);
}

bool GSOGameplayMenuBase::ReadKUIDObject(GSStack* stack, KUID& out)
{
    GSOKUID* kuid = nullptr;
    // With the flag false the pointer is used untested, so this relies on GetObject failing for a
    // null argument.
    if (!GSNativeArgs(stack).GetObject(1, kuid, false))
        return false;
    out = *kuid;
    return true;
}

void GSOGameplayMenuBase::Post(GSOMenuCommand::Kind kind, const KUID& kuid, int32_t mode)
{
    // A closed queue is logged but not reported to the caller. A native's true therefore means
    // that its checks passed, not that the command was queued.
    if (!m_host.PostCommand(GSOMenuCommand{kind, kuid, mode}))
        VoskLog::LogToCurrent(1, "GSOGameplayMenuBase::Post> the world's command queue is closed");
}

void GSOGameplayMenuBase::PostLaunch(GSOMenuCommand::Kind load, const KUID& kuid, GSOMenuCommand::Kind ui,
                                     int32_t mode)
{
    // Two separate queue entries whose order matters: the world is loaded before its interface.
    // The mode given here travels with the interface command only.
    Post(load, kuid);
    Post(ui, KUID(), mode);
}

void GSOGameplayMenuBase::Refuse(GSStack* stack, const char* noticeKey)
{
    // Gives a bool native its complete answer, the notice and the false, so the caller must return
    // at once or a second value would land on the stack.
    ShowNotice(m_host.GetString(noticeKey));
    MenuPushBool(stack, false);
}

bool GSOGameplayMenuBase::RefusedByPrerequisites(const KUID& kuid)
{
    std::string unmet;
    // A true result from the host means something is unmet, with the list as text in unmet; this
    // function then returns true for "refused".
    if (!m_host.GetUnmetPrerequisites(kuid, unmet))
        return false;
    ShowPrerequisitesError(unmet);
    return true;
}

bool GSOGameplayMenuBase::IsDeletable(const KUID& kuid)
{
    bool builtIn = false;
    // An asset the database does not know counts as not deletable, just like a built-in one.
    return m_host.GetAssetInfo(kuid, builtIn) && !builtIn;
}

void GSOGameplayMenuBase::ShowNotice(const std::string& text, bool setOpenWarning)
{
    std::weak_ptr<GSOGameplayMenuBase*> alive = m_alive;
    // The callback has to exist before ShowWarning returns the dialog's handle, so the handle
    // reaches it through this shared cell, filled in afterwards. Comparing handles keeps an old
    // dialog from clearing a newer one: if notice 5 was followed by notice 6, closing 5 leaves
    // m_openWarning at 6.
    auto handle = std::make_shared<uint64_t>(0);
    const uint64_t shown = m_host.ShowWarning(text, 1, [alive, handle](bool) {
        auto self = alive.lock();
        if (self && *self && (*self)->m_openWarning == *handle)
            (*self)->m_openWarning = 0;
    });
    *handle = shown;
    // A notice that is not recorded neither blocks NativeShowPrompt nor gets closed by the
    // destructor.
    if (setOpenWarning)
        m_openWarning = shown;
}

void GSOGameplayMenuBase::ShowQuestion(const std::string& text, void (GSOGameplayMenuBase::*onAccept)())
{
    std::weak_ptr<GSOGameplayMenuBase*> alive = m_alive;
    auto handle = std::make_shared<uint64_t>(0);
    *handle = m_host.ShowWarning(text, 0, [alive, handle, onAccept](bool accepted) {
        auto self = alive.lock();
        if (!self || !*self)
            return;
        GSOGameplayMenuBase* menu = *self;
        // Cleared before onAccept runs, so the handler may open and record a dialog of its own.
        if (menu->m_openWarning == *handle)
            menu->m_openWarning = 0;
        if (accepted)
            (menu->*onAccept)();
    });
    m_openWarning = *handle;
}

void GSOGameplayMenuBase::NativeLoadDriverQuickDrive(GSStack* stack)
{
    KUID route;
    if (!ReadUsableKUID(stack, route))
        return;
    // A KUID that is no route gives the script a plain false, without a notice to the user.
    const bool isRoute = m_host.IsRoute(route);
    if (isRoute)
        PostLaunch(GSOMenuCommand::Kind::LoadRoute, route, GSOMenuCommand::Kind::LoadDriverUserInterface);
    MenuPushBool(stack, isRoute);
}

void GSOGameplayMenuBase::NativeLoadDriverSession(GSStack* stack)
{
    KUID kuid;
    if (!ReadUsableKUID(stack, kuid))
        return;
    bool builtIn = false;
    bool launched = false;
    if (!m_host.GetAssetInfo(kuid, builtIn)) {
        // Unknown to the database: nothing starts.
    } else if (m_host.IsSession(kuid, true)) {
        launched = !RefusedByPrerequisites(kuid);
        if (launched)
            PostLaunch(GSOMenuCommand::Kind::LoadSession, kuid, GSOMenuCommand::Kind::LoadDriverUserInterface);
    } else if (m_host.IsSavedGame(kuid, true)) {
        // The dependency check runs only once the prerequisites are met, so the user sees at most
        // one of the two messages. False can also mean "not yet": the dependency prompt posts the
        // launch itself if the user goes ahead.
        launched = !RefusedByPrerequisites(kuid) && CheckSavedGameDependencies(kuid);
        if (launched)
            PostLaunch(GSOMenuCommand::Kind::LoadDriverSavedSession, kuid,
                       GSOMenuCommand::Kind::LoadDriverUserInterface);
    }
    MenuPushBool(stack, launched);
}

void GSOGameplayMenuBase::NativeSetDriverSessionTrain(GSStack* stack)
{
    // Checked, and nothing more: a session's train is the session's choice.
    KUID train;
    ReadKUID(stack, train);
}

void GSOGameplayMenuBase::NativeLoadPlannerNew(GSStack* stack)
{
    if (!IsUsable())
        return;
    Post(GSOMenuCommand::Kind::LoadPlannerUserInterface, KUID(), 0);
    MenuPushBool(stack, true);
}

void GSOGameplayMenuBase::NativeLoadPlannerMap(GSStack* stack)
{
    if (!IsUsable())
        return;
    KUID route;
    // A missing KUID answers false here, whereas natives built on ReadUsableKUID end without a
    // result.
    if (!ReadKUID(stack, route) || !m_host.IsRoute(route)) {
        MenuPushBool(stack, false);
        return;
    }
    PostLaunch(GSOMenuCommand::Kind::LoadRoute, route, GSOMenuCommand::Kind::LoadPlannerUserInterface, 0);
    MenuPushBool(stack, true);
}

void GSOGameplayMenuBase::NativeLoadPlannerMapNewSession(GSStack* stack)
{
    KUID route;
    if (!ReadUsableKUID(stack, route))
        return;
    const bool isRoute = m_host.IsRoute(route);
    if (isRoute)
        PostLaunch(GSOMenuCommand::Kind::LoadRoute, route, GSOMenuCommand::Kind::LoadPlannerUserInterface, 1);
    MenuPushBool(stack, isRoute);
}

void GSOGameplayMenuBase::NativeLoadPlannerSession(GSStack* stack)
{
    if (!IsUsable())
        return;
    KUID session;
    if (!ReadKUID(stack, session)) {
        MenuPushBool(stack, false);
        return;
    }
    // The world's load tells what the asset is.
    PostLaunch(GSOMenuCommand::Kind::LoadSession, session, GSOMenuCommand::Kind::LoadPlannerUserInterface, 1);
    MenuPushBool(stack, true);
}

void GSOGameplayMenuBase::NativeLoadPlannerSessionClone(GSStack* stack)
{
    if (!IsUsable())
        return;
    KUID session, copy;
    // The copy is made before anything is posted, and only its KUID is posted, so a failed clone
    // starts no load and the original is not the one opened.
    if (!ReadKUID(stack, session) || !m_host.CloneSessionForEditing(session, copy)) {
        MenuPushBool(stack, false);
        return;
    }
    PostLaunch(GSOMenuCommand::Kind::LoadSession, copy, GSOMenuCommand::Kind::LoadPlannerUserInterface, 1);
    MenuPushBool(stack, true);
}

void GSOGameplayMenuBase::NativeLoadRailyard(GSStack* stack)
{
    KUID consist;
    if (!ReadUsableKUID(stack, consist))
        return;
    MenuPushBool(stack, false);
}

void GSOGameplayMenuBase::NativeLoadMenu(GSStack* stack)
{
    KUID menu;
    if (!IsUsable() || !ReadKUIDObject(stack, menu))
        return;
    // A KUID that is no menu fails the assertion and the native ends without pushing a value,
    // unlike the route natives, which push false.
    if (!GSRuntime::GSAssert(m_host.IsMenu(menu), "GameplayMenuBase.LoadMenu> Failed to load menu asset"))
        return;
    Post(GSOMenuCommand::Kind::LoadMenuUserInterface, menu);
    MenuPushBool(stack, true);
}

void GSOGameplayMenuBase::NativeDeleteMap(GSStack* stack)
{
    KUID route;
    if (!ReadUsableKUID(stack, route))
        return;
    if (!m_host.IsRoute(route))
        return Refuse(stack, "$plnr_menu_warn_delete_epicfail");
    if (!IsDeletable(route))
        return Refuse(stack, "$plnr_menu_warn_delete_builtin");
    // Stored before the question opens, because FinishDeleteMap takes the route from this member
    // and not from the callback. Nothing is deleted in this native: the true it pushes means only
    // that the user is being asked.
    m_pendingRoute = route;
    ShowQuestion(MenuReplace(m_host.GetString("$plnr_menu_warn_delete_map_x"), "$(ROUTE_NAME)",
                         m_host.GetAssetName(route)),
                 &GSOGameplayMenuBase::FinishDeleteMap);
    MenuPushBool(stack, true);
}

void GSOGameplayMenuBase::NativeDeleteSession(GSStack* stack)
{
    KUID session;
    if (!ReadUsableKUID(stack, session))
        return;
    const bool isSession = m_host.IsSession(session, false);
    if (!isSession && !m_host.IsSavedGame(session, false))
        return Refuse(stack, "$plnr_menu_warn_delete_epicfail");
    if (!IsDeletable(session))
        return Refuse(stack, "$plnr_menu_warn_delete_builtin");
    m_pendingSession = session;
    // Sessions and saved games share the whole path, pending member included; only the wording of
    // the question differs.
    const char* key = isSession ? "$plnr_menu_warn_delete_profile_x" : "$plnr_menu_warn_delete_saved_session_x";
    ShowQuestion(MenuReplace(m_host.GetString(key), "$(SESSION_NAME)", m_host.GetAssetName(session)),
                 &GSOGameplayMenuBase::FinishDeleteSession);
    MenuPushBool(stack, true);
}

void GSOGameplayMenuBase::DeleteWithDependents(const KUID& kuid)
{
    // Dependent sessions go before the asset they depend on. The host's list may contain the asset
    // itself, which is skipped here so that it is deleted once, at the end. A failed deletion is
    // logged and the others still go ahead.
    for (const KUID& dependent : m_host.FindDependentSessions(kuid))
        if (dependent != kuid && !m_host.DeleteAsset(dependent))
            VoskLog::LogToCurrent(1, ("GSOGameplayMenuBase::Delete> could not delete " +
                                      std::string(dependent.ToString().TextOrEmpty()))
                                         .c_str());
    if (!m_host.DeleteAsset(kuid))
        VoskLog::LogToCurrent(
            1, ("GSOGameplayMenuBase::Delete> could not delete " + std::string(kuid.ToString().TextOrEmpty())).c_str());
}

void GSOGameplayMenuBase::FinishDeleteMap()
{
    if (m_pendingRoute.IsNull())
        return;
    // Copied and cleared before the deletion starts, so a repeated call finds a null KUID and does
    // nothing.
    const KUID route = m_pendingRoute;
    m_pendingRoute = KUID();
    DeleteWithDependents(route);
}

void GSOGameplayMenuBase::FinishDeleteSession()
{
    if (m_pendingSession.IsNull())
        return;
    const KUID session = m_pendingSession;
    m_pendingSession = KUID();
    DeleteWithDependents(session);
}

void GSOGameplayMenuBase::ShowPrerequisitesError(const std::string& listText)
{
    ShowNotice(MenuReplace(m_host.GetString("$menu_error_session_prerequisites"), "$(ACHIEVEMENT_LIST)", listText));
}

bool GSOGameplayMenuBase::CheckSavedGameDependencies(const KUID& savedGame)
{
    KUIDSet unknown, notLocal, changed;
    if (!m_host.CheckSavedGameDependencies(savedGame, unknown, notLocal, changed)) {
        // The false keeps this notice out of m_openWarning, so a script prompt can still open
        // while it is showing.
        ShowNotice(m_host.GetString("$savegame_err_file_read"), false);
        return false;
    }
    const char* key = nullptr;
    KUIDSet* listed = nullptr;
    // Assets that are unknown or not local take precedence over changed ones and are shown as one
    // list. With A unknown, B not local and C changed, the prompt lists A and B and does not
    // mention C.
    if (!unknown.IsEmpty() || !notLocal.IsEmpty()) {
        for (const KUID& kuid : unknown)
            notLocal.Insert(kuid);
        key = "$savegame_err_nonlocal_deps";
        listed = &notLocal;
    } else if (!changed.IsEmpty()) {
        key = "$savegame_err_modified_deps";
        listed = &changed;
    } else {
        return true;
    }
    GSOGameplayMenuHost* host = &m_host;
    m_host.ShowAssetPrompt(m_host.GetString(key), *listed, savedGame, [host, savedGame] {
        // The host outlives the world's dialogs; the object may not.
        PostLaunchTo(*host, GSOMenuCommand::Kind::LoadDriverSavedSession, savedGame,
                     GSOMenuCommand::Kind::LoadDriverUserInterface);
    });
    // The launch is now up to the prompt, so the caller must not post it as well.
    return false;
}

void GSOGameplayMenuBase::NativeShowPrompt(GSStack* stack)
{
    // While a recorded dialog is open a new prompt is dropped without an error, and the script
    // gets no message for it.
    if (!IsUsable() || m_openWarning)
        return;
    GSNativeArgs args(stack);
    Zel::PString text, accepted, declined;
    if (!args.GetString(1, text, false) || !args.GetString(2, accepted, true) || !args.GetString(3, declined, true))
        return;
    // The callback runs long after the script's arguments are gone, so both message names are kept
    // in members until the user answers.
    m_promptAccepted = accepted;
    m_promptDeclined = declined;
    std::weak_ptr<GSOGameplayMenuBase*> alive = m_alive;
    auto handle = std::make_shared<uint64_t>(0);
    *handle = m_host.ShowWarning(text.TextOrEmpty(), 0, [alive, handle](bool isAccepted) {
        auto self = alive.lock();
        if (!self || !*self)
            return;
        GSOGameplayMenuBase* menu = *self;
        if (menu->m_openWarning == *handle)
            menu->m_openWarning = 0;
        const Zel::PString minor = isAccepted ? menu->m_promptAccepted : menu->m_promptDeclined;
        // An empty name sends nothing, so a script can leave either answer without a message.
        if (minor.TextOrEmpty()[0] != '\0') {
            if (GSRuntime::GSMessage* message =
                    menu->RequestMessageByName("GameplayMenu", minor.TextOrEmpty(), menu->nodeId, 0)) {
                menu->PostMessage(message);
                // Gives up the reference obtained with the request. It comes after posting,
                // because an earlier release could destroy the message before it is sent.
                message->Release();
            }
        }
        menu->m_promptAccepted = Zel::PString();
        menu->m_promptDeclined = Zel::PString();
    });
    m_openWarning = *handle;
}

// The session asset restriction.

bool GSOGameplayMenuBase::CheckInitialised()
{
    bool initialised = false;
    {
        // The lock covers only the read and is gone before the assertion can raise. Callers must
        // not hold m_lock, since a std::mutex cannot be locked twice by one thread.
        std::lock_guard<std::mutex> hold(m_lock);
        initialised = !m_restrictionSession.IsNull();
    }
    return GSRuntime::GSAssert(initialised, kRestrictionNotInitialised);
}

void GSOGameplayMenuBase::EnsureList()
{
    // Expects m_lock to be held. The list is built once and reused until something resets it; a
    // build that returned null is tried again at the next call.
    if (!m_list)
        m_list = m_host.BuildSessionAssets(m_restrictionSession);
}

bool GSOGameplayMenuBase::IsRestrictionBusy()
{
    // A restriction counts as busy from the opening of a dialog until the worker that follows it
    // has finished.
    return m_revertDialog != 0 || m_downloadDialog != 0 || m_revertRunning.load();
}

void GSOGameplayMenuBase::WaitForRevert()
{
    // Blocks until the worker has ended, unlike ReapRevertThread, which gives up on one that is
    // still running.
    if (m_revertThread && m_revertThread->joinable())
        m_revertThread->join();
    m_revertThread.reset();
}

bool GSOGameplayMenuBase::ReapRevertThread()
{
    if (!m_revertThread)
        return true;
    // Only a worker that has reported its end is joined, so the menu does not wait for a long one.
    // The old thread must be joined before a new one takes its place, because destroying a
    // joinable std::thread terminates the process.
    if (m_revertRunning)
        return false;
    if (m_revertThread->joinable())
        m_revertThread->join();
    m_revertThread.reset();
    return true;
}

void GSOGameplayMenuBase::RevertBody()
{
    // Runs on the worker thread. After a cancelled dialog the list is kept, as it still describes
    // the session.
    if (!m_cancel) {
        std::lock_guard<std::mutex> hold(m_lock);
        // The next query rebuilds the list from the database as it is now.
        m_list.reset();
    }
    // Comes last, after the lock is released: whoever reads false may join the thread and expect
    // the list work to be over.
    m_revertRunning = false;
}

void GSOGameplayMenuBase::DropListLocked()
{
    // A revert dialog may still show the old list: it goes when it closes.
    if (m_revertDialog && m_list)
        m_shownList = std::move(m_list);
    m_list.reset();
}

bool GSOGameplayMenuBase::MayOpenRestrictionDialog(bool reap)
{
    // Closed or uninitialised menus raise an error in the script, while an open dialog refuses
    // silently. CheckInitialised locks m_lock, so callers take the lock only after this function
    // returns.
    if (!IsUsable() || !CheckInitialised() || m_revertDialog || m_downloadDialog)
        return false;
    // With reap, a finished worker is also joined, which an action that may start a new one needs.
    // Without it, a running worker merely causes a refusal.
    return reap ? ReapRevertThread() : !m_revertRunning;
}

void GSOGameplayMenuBase::NativeBeginAssetRestriction(GSStack* stack)
{
    KUID session;
    if (!IsUsable() || !ReadKUIDObject(stack, session))
        return;
    // Taken after the argument has been read, so an error raised by a bad argument does not occur
    // under the lock.
    std::lock_guard<std::mutex> hold(m_lock);
    m_restrictionSession = session;
    // Dropped even if the same session is named again, so beginning anew always leads to a fresh
    // list.
    DropListLocked();
}

void GSOGameplayMenuBase::NativeEndAssetRestriction(GSStack*)
{
    if (!IsUsable())
        return;
    std::lock_guard<std::mutex> hold(m_lock);
    // A null session is the "not initialised" state that CheckInitialised tests for.
    m_restrictionSession = KUID();
    DropListLocked();
}

void GSOGameplayMenuBase::NativeIsAssetRestrictionBusy(GSStack* stack)
{
    if (!IsUsable())
        return;
    MenuPushBool(stack, IsRestrictionBusy());
}

void GSOGameplayMenuBase::RunQuery(GSStack* stack, QueryKind which)
{
    if (!IsUsable() || !CheckInitialised())
        return;
    // Held until the answer is found, so the worker cannot reset the list between building and
    // asking it.
    std::lock_guard<std::mutex> hold(m_lock);
    EnsureList();
    bool answer = false;
    // If the host could build no list, the answer stays false for each kind of query.
    if (m_list) {
        switch (which) {
        case QueryKind::Unofficial:
            answer = m_list->HasUnofficialAssets();
            break;
        case QueryKind::Modified:
            answer = m_list->HasModifiedAssets();
            break;
        case QueryKind::Missing:
            answer = m_list->HasMissingAssets();
            break;
        }
    }
    MenuPushBool(stack, answer);
}

void GSOGameplayMenuBase::NativeDoesSessionContainUnofficialAssets(GSStack* stack)
{
    RunQuery(stack, QueryKind::Unofficial);
}

void GSOGameplayMenuBase::NativeDoesSessionContainModifiedAssets(GSStack* stack)
{
    RunQuery(stack, QueryKind::Modified);
}

void GSOGameplayMenuBase::NativeDoesSessionContainMissingAssets(GSStack* stack)
{
    RunQuery(stack, QueryKind::Missing);
}

template <typename Open, typename Done>
void GSOGameplayMenuBase::OpenRestrictionDialog(uint64_t GSOGameplayMenuBase::*slot, Open&& open, Done done)
{
    // Shared opening sequence of the restriction dialogs: open shows one and returns its handle,
    // slot names the member that records it, and done handles the answer. The host must not answer
    // from within open, because the callers hold m_lock and the done handlers lock it again.
    std::weak_ptr<GSOGameplayMenuBase*> alive = m_alive;
    auto handle = std::make_shared<uint64_t>(0);
    *handle = open([alive, handle, slot, done](auto... answer) {
        auto self = alive.lock();
        // An answer is dropped when the object is gone or the slot no longer holds this dialog.
        // The slot is not cleared here; done has to do that, or the menu stays busy.
        if (!self || !*self || (*self)->*slot != *handle)
            return;
        done(**self, answer...);
    });
    this->*slot = *handle;
}

void GSOGameplayMenuBase::NativeShowSessionUnofficialAssets(GSStack*)
{
    // No worker is started from this dialog, so a finished one may stay unjoined for now.
    if (!MayOpenRestrictionDialog(false))
        return;
    std::lock_guard<std::mutex> hold(m_lock);
    EnsureList();
    if (!m_list)
        return;
    OpenRestrictionDialog(
        &GSOGameplayMenuBase::m_revertDialog,
        [this](auto callback) { return m_host.ShowRevertPrompt(*m_list, 0, std::move(callback)); },
        [](GSOGameplayMenuBase& menu, bool) {
            menu.m_revertDialog = 0;
            std::lock_guard<std::mutex> hold(menu.m_lock);
            // Releases the list that DropListLocked set aside if the restriction was changed while
            // the dialog was open.
            menu.m_shownList.reset();
        });
}

void GSOGameplayMenuBase::NativeRevertSessionModifiedAssets(GSStack*)
{
    if (!MayOpenRestrictionDialog(true))
        return;
    std::lock_guard<std::mutex> hold(m_lock);
    EnsureList();
    if (!m_list)
        return;
    // An earlier cancelled dialog leaves this true, which would make the next worker keep its
    // outdated list.
    m_cancel = false;
    OpenRestrictionDialog(
        &GSOGameplayMenuBase::m_revertDialog,
        [this](auto callback) { return m_host.ShowRevertPrompt(*m_list, 1, std::move(callback)); },
        [](GSOGameplayMenuBase& menu, bool cancelled) {
            // The worker is started even after a cancel; the flag only makes it leave the list in
            // place.
            if (cancelled)
                menu.m_cancel = true;
            {
                std::lock_guard<std::mutex> hold(menu.m_lock);
                menu.m_shownList.reset();
            }
            // Set before the thread starts: set afterwards, it could overwrite the worker's final
            // false and leave the menu busy for good.
            menu.m_revertRunning = true;
            GSOGameplayMenuBase* self = &menu;
            menu.m_revertThread = std::make_unique<std::thread>([self] { self->RevertBody(); });
            // Cleared only once m_revertRunning is set, so IsRestrictionBusy sees no idle gap
            // between dialog and worker.
            menu.m_revertDialog = 0;
        });
}

void GSOGameplayMenuBase::NativeDownloadSessionMissingAssets(GSStack*)
{
    if (!MayOpenRestrictionDialog(true))
        return;
    std::lock_guard<std::mutex> hold(m_lock);
    EnsureList();
    if (!m_list)
        return;
    // The download gets the KUIDs of the whole list, not only of the missing assets.
    OpenRestrictionDialog(
        &GSOGameplayMenuBase::m_downloadDialog,
        [this](auto callback) { return m_host.ShowDownload(m_list->GetKUIDs(), std::move(callback)); },
        [](GSOGameplayMenuBase& menu) {
            {
                std::lock_guard<std::mutex> hold(menu.m_lock);
                // Dropped however the download ended, so the next query builds its answer from the
                // assets then present.
                menu.m_list.reset();
            }
            menu.m_downloadDialog = 0;
        });
}
