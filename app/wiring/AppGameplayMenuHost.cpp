/*
 * Serves a gameplay menu: it answers questions about assets, deletes and clones them, passes load
 * commands on and opens the menu's dialogs. World commands are posted as jobs rather than run
 * inside the call. Each dialog is entered in m_open under a handle, which its closing callback or
 * CloseDialog removes again. Those callbacks reach the host through a weak pointer to m_alive, so
 * a dialog may outlive the host.
 */
#include "AppGameplayMenuHost.h"

#include "AppDlgPromptAssets.h"
#include "AppGameplayMenuDownloads.h"

#include "assetapi/KOBAssetEdits.h"
#include "assetapi/KOBAssetHandle.h"
#include "assetapi/KOBAssetInfo.h"
#include "dialogwindows/DialogWindows.h"
#include "element/UIWindowSystem.h"
#include "index/AssetRelationTable.h"
#include "kinds/SpecKinds.h"
#include "manager/KOBSpecLookup.h"
#include "packages/KOBInstallAsset.h"
#include "persistence/W2AssetServices.h"
#include "restrictions/AssetRestrictionList.h"
#include "results/ResultsLog.h"
#include "sessionprompts/DlgPromptRevertWindow.h"
#include "specs/ProfileAssetSpec.h"
#include "specs/SavegameAssetSpec.h"
#include "state/W2WorldState.h"
#include "strings/InterfaceTextDB.h"
#include "system/VoskLog.h"

#include <optional>
#include <utility>

namespace AppGameplayMenuHostLocal {

// Looks the asset up with a type test for Spec, so the IsRoute, IsSession, IsSavedGame and IsMenu
// questions come down to whether the reference is empty. A null KUID gives an empty reference
// without a lookup.
template <typename Spec>
SpecReference MenuSpecOf(const KUID& kuid)
{
    if (kuid.IsNull())
        return SpecReference();
    return W2AssetServices::Get().GetSpec(kuid, &SpecTypeTestFor<Spec>);
}

// The restriction list over the content database as it is when built.
class MenuSessionAssets final : public GSOSessionAssets
{
public:
    explicit MenuSessionAssets(const KUID& session) { m_list.Build(session); }
    bool HasMissingAssets() const override { return m_list.ContainsMissingAssets(); }
    bool HasModifiedAssets() const override { return m_list.ContainsModifiedAssets(); }
    bool HasUnofficialAssets() const override { return m_list.ContainsUnofficialAssets(); }
    const KUIDSet& GetKUIDs() const override { return m_list.GetAllowed(); }

private:
    AssetRestrictionList m_list;
};

// An asset whose info cannot be read counts as not local, which keeps it out of the list
// FindDependentSessions returns.
bool IsLocalNotBuiltIn(const KUID& kuid)
{
    KOBAssetInfo info;
    return KOBGetAssetInfo(kuid, info, -3) && !info.IsBuiltIn();
}

// True means the job was queued, not that the load has succeeded or even begun. The world pointer
// is captured raw, so the world must still exist when the job runs.
bool PostToWorld(W2WorldState* world, const GSOMenuCommand& command)
{
    // Copied out because the jobs run later, when the caller's command may be gone.
    const KUID kuid = command.kuid;
    const int32_t mode = command.mode;
    switch (command.kind) {
    case GSOMenuCommand::Kind::LoadRoute:
        return world->PostJob([world, kuid] { world->LoadRoute(kuid); });
    case GSOMenuCommand::Kind::LoadSession:
        return world->PostJob([world, kuid] { world->LoadSession(kuid); });
    case GSOMenuCommand::Kind::LoadDriverSavedSession:
        return world->PostJob([world, kuid] { world->LoadDriverSavedSession(kuid); });
    case GSOMenuCommand::Kind::LoadDriverUserInterface:
        return world->PostJob([world] { world->LoadDriverUserInterface(); });
    // Any mode other than 0 becomes true: 0 gives false, while 1 and 2 both give true.
    case GSOMenuCommand::Kind::LoadPlannerUserInterface:
        // The menu's session mode is the world's argument as it stands.
        return world->PostJob([world, mode] { world->LoadPlannerUserInterface(mode != 0); });
    case GSOMenuCommand::Kind::LoadMenuUserInterface:
        return world->PostJob([world, kuid] { world->LoadMenuUserInterface(kuid); });
    }
    // Reached only by a kind that none of the cases names; nothing is posted for it.
    return false;
}

} // namespace AppGameplayMenuHostLocal

using namespace AppGameplayMenuHostLocal;

AppGameplayMenuHost::AppGameplayMenuHost(W2WorldState& world)
    : m_world(&world), m_alive(std::make_shared<AppGameplayMenuHost*>(this))
{
    W2WorldState* w = &world;
    // Looked up at each call, not cached. A world whose window system is absent or no
    // UIWindowSystem gives null, and the Show methods then return 0.
    m_services.windows = [w] { return dynamic_cast<UIWindowSystem*>(w->GetWindowSystem()); };
    m_services.post = [w](const GSOMenuCommand& command) { return PostToWorld(w, command); };
}

AppGameplayMenuHost::AppGameplayMenuHost(Services services)
    : m_services(std::move(services)), m_alive(std::make_shared<AppGameplayMenuHost*>(this))
{
}

// Clearing the shared pointer tells the callbacks of dialogs still open that the host is gone:
// they skip Forget but still run the menu's own callback. The dialogs themselves are not closed
// here.
AppGameplayMenuHost::~AppGameplayMenuHost()
{
    *m_alive = nullptr;
}

bool AppGameplayMenuHost::IsRoute(const KUID& kuid)
{
    return bool(MenuSpecOf<MapSpec>(kuid));
}

bool AppGameplayMenuHost::IsSession(const KUID& kuid, bool)
{
    return bool(MenuSpecOf<ProfileSpec>(kuid));
}

bool AppGameplayMenuHost::IsSavedGame(const KUID& kuid, bool)
{
    return bool(MenuSpecOf<SavegameSpec>(kuid));
}

bool AppGameplayMenuHost::IsMenu(const KUID& kuid)
{
    return bool(MenuSpecOf<GSOGameplayMenuSpec>(kuid));
}

// builtIn is written only on success; on false it keeps the caller's value.
bool AppGameplayMenuHost::GetAssetInfo(const KUID& kuid, bool& builtIn)
{
    KOBAssetInfo info;
    if (!KOBGetAssetInfo(kuid, info, -3))
        return false;
    builtIn = info.IsBuiltIn();
    return true;
}

std::string AppGameplayMenuHost::GetAssetName(const KUID& kuid)
{
    const CXString name = KOBGetAssetName(kuid);
    return name.Text() ? name.Text() : "";
}

// Collects the local, not built-in sessions and saved games that depend on the asset, in an order
// fit for deleting them one by one. For a route R with session S, and a saved game G that depends
// on both, the first pass finds S and G, the second meets G again and drops it, and the result is
// G, S.
std::vector<KUID> AppGameplayMenuHost::FindDependentSessions(const KUID& kuid)
{
    KUIDSet direct;
    AssetRelationTable::Dependencies().GetDependantsOfSet(KUIDSet{kuid}, direct);
    std::vector<KUID> sessions, saved;
    KUIDSet seen;
    for (const KUID& dependant : direct) {
        // seen.Insert stands last in the condition, so only saved games that passed the other
        // tests are marked as taken. Sessions need no such guard, as they come from one pass over
        // a set.
        if (IsSession(dependant, false) && IsLocalNotBuiltIn(dependant))
            sessions.push_back(dependant);
        else if (IsSavedGame(dependant, false) && IsLocalNotBuiltIn(dependant) && seen.Insert(dependant).second)
            saved.push_back(dependant);
    }
    // A saved game names its session: it goes with it.
    for (const KUID& session : sessions) {
        KUIDSet onSession;
        AssetRelationTable::Dependencies().GetDependantsOfSet(KUIDSet{session}, onSession);
        for (const KUID& dependant : onSession)
            if (IsSavedGame(dependant, false) && IsLocalNotBuiltIn(dependant) && seen.Insert(dependant).second)
                saved.push_back(dependant);
    }
    // Saved games first: none is left naming a session that has gone.
    saved.insert(saved.end(), sessions.begin(), sessions.end());
    return saved;
}

bool AppGameplayMenuHost::DeleteAsset(const KUID& kuid)
{
    return KOBDeleteAsset(kuid, true, nullptr);
}

// Succeeds only when the copy was made, opened and committed without a logged error. After a
// failed commit copy still holds the new KUID, so callers must go by the return value and not by
// copy being null.
bool AppGameplayMenuHost::CloneSessionForEditing(const KUID& session, KUID& copy)
{
    ResultsLog log;
    copy = KOBCloneAsset(session, kKOBCloneNewAsset, &log);
    if (copy.IsNull())
        return false;
    KOBAssetHandle handle;
    // The steps run left to right and stop at the first failure. The log is shared with the clone
    // step, so an error logged there also makes this fail, even if the commit itself returned
    // true.
    if (!KOBAssetHandle::Open(handle, copy, 0, &log) || !KOBCommitAssetEdits(handle, 0, &log, nullptr) ||
        log.GetErrorCount() > 0) {
        VoskLog::LogToCurrent(1, "AppGameplayMenuHost::CloneSessionForEditing> the copy could not be committed");
        return false;
    }
    // Pinned only once the commit has gone through.
    KOBSetAssetPinned(copy, true);
    return true;
}

// True means locked, with the reason in text. False covers an asset that is not locked as well as
// one that is neither session nor saved game, and leaves text alone.
bool AppGameplayMenuHost::GetUnmetPrerequisites(const KUID& kuid, std::string& text)
{
    // The reference lives as long as the if block, which keeps it held while the raw session
    // pointer is in use. An asset found as a session is settled here and not tried as a saved
    // game.
    if (const SpecReference spec = MenuSpecOf<ProfileSpec>(kuid)) {
        auto* session = dynamic_cast<ProfileAssetSpec*>(spec.Get());
        if (!session || !session->IsLockedByPrerequisites(m_world))
            return false;
        text = session->GetLockedReasonText(m_world);
        return true;
    }
    if (const SpecReference spec = MenuSpecOf<SavegameSpec>(kuid)) {
        auto* saved = dynamic_cast<SavegameAssetSpec*>(spec.Get());
        if (!saved || !saved->IsLockedByPrerequisites(m_world))
            return false;
        text = saved->GetLockedReasonText(m_world);
        return true;
    }
    return false;
}

// False also when the asset is no saved game; the three sets are then left as they came in.
bool AppGameplayMenuHost::CheckSavedGameDependencies(const KUID& savedGame, KUIDSet& unknown, KUIDSet& notLocal,
                                                     KUIDSet& changed)
{
    const SpecReference spec = MenuSpecOf<SavegameSpec>(savedGame);
    auto* saved = spec ? dynamic_cast<SavegameAssetSpec*>(spec.Get()) : nullptr;
    return saved && saved->CheckDependencies(unknown, notLocal, changed);
}

std::unique_ptr<GSOSessionAssets> AppGameplayMenuHost::BuildSessionAssets(const KUID& session)
{
    return std::make_unique<MenuSessionAssets>(session);
}

// False when there is no post service or when it refused the command.
bool AppGameplayMenuHost::PostCommand(const GSOMenuCommand& command)
{
    return m_services.post && m_services.post(command);
}

std::string AppGameplayMenuHost::GetString(const char* key)
{
    const Zel::PString text = InterfaceTextDB::GetString(key, true);
    return text.TextOrEmpty();
}

// Takes the same number the Show methods read from m_next before building their window. Numbers
// only go up, so an old handle cannot reach a later dialog.
uint64_t AppGameplayMenuHost::Keep(LayoutDialogWindow* window)
{
    const uint64_t handle = m_next++;
    m_open[handle] = window;
    return handle;
}

// Harmless for a handle already removed, as happens when CloseDialog has erased the entry before
// the window's callback runs.
void AppGameplayMenuHost::Forget(uint64_t handle)
{
    m_open.erase(handle);
}

uint64_t AppGameplayMenuHost::ShowWarning(const std::string& text, int32_t kind,
                                          std::function<void(bool accepted)> onClose)
{
    UIWindowSystem* system = m_services.windows ? m_services.windows() : nullptr;
    if (!system) {
        VoskLog::LogToCurrent(1, "AppGameplayMenuHost::ShowWarning> the menu world has no window system");
        return 0;
    }
    // Read ahead because the callback must know the handle before Keep assigns it. With m_next at
    // 7 the callback captures 7, then Keep stores the window under 7 and moves on to 8. No other
    // dialog may be kept in between, or the callback would forget the wrong one.
    const uint64_t handle = m_next;
    std::weak_ptr<AppGameplayMenuHost*> alive = m_alive;
    auto* window = new DlgWarningWindow(
        system, text,
        [alive, handle, onClose](DlgWarning& warning) {
            // Forgotten before onClose runs, so the menu can open its next dialog from there with
            // this one already off the list.
            if (auto self = alive.lock(); self && *self)
                (*self)->Forget(handle);
            if (onClose)
                onClose(warning.IsAccepted());
        },
        kind == 1, std::string(), true);
    return Keep(window);
}

uint64_t AppGameplayMenuHost::ShowAssetPrompt(const std::string& text, const KUIDSet& assets, const KUID& savedGame,
                                              std::function<void()> onContinue)
{
    UIWindowSystem* system = m_services.windows ? m_services.windows() : nullptr;
    if (!system) {
        VoskLog::LogToCurrent(1, "AppGameplayMenuHost::ShowAssetPrompt> the menu world has no window system");
        return 0;
    }
    const uint64_t handle = m_next;
    std::weak_ptr<AppGameplayMenuHost*> alive = m_alive;
    // Continuing and closing are separate callbacks here: only the closing one forgets the handle,
    // and onContinue runs just when the prompt reports it.
    auto* window = new DlgPromptAssetsWindow(
        system, text, assets, savedGame,
        [onContinue](DlgPromptAssets&) {
            if (onContinue)
                onContinue();
        },
        [this](const KUID& kuid) { return GetAssetName(kuid); },
        [alive, handle] {
            if (auto self = alive.lock(); self && *self)
                (*self)->Forget(handle);
        });
    return Keep(window);
}

uint64_t AppGameplayMenuHost::ShowRevertPrompt(const GSOSessionAssets& assets, int32_t mode,
                                               std::function<void(bool cancelled)> onClose)
{
    UIWindowSystem* system = m_services.windows ? m_services.windows() : nullptr;
    if (!system)
        return 0;
    const uint64_t handle = m_next;
    std::weak_ptr<AppGameplayMenuHost*> alive = m_alive;
    // Copied so that the prompt does not depend on assets, which the caller may drop while the
    // dialog is still open.
    std::vector<KUID> restricted(assets.GetKUIDs().begin(), assets.GetKUIDs().end());
    // Captures nothing, so the prompt can call it at any time, even after the host is gone. An
    // asset without info gives no value instead of an empty entry.
    auto lookup = [](const KUID& kuid) -> std::optional<RestrictedAsset> {
        KOBAssetInfo info;
        if (!KOBGetAssetInfo(kuid, info, -3))
            return std::nullopt;
        RestrictedAsset asset;
        const CXString name = KOBGetAssetName(kuid);
        asset.name = name.Text() ? name.Text() : "";
        asset.unofficial = info.IsUnofficial();
        asset.status = info.status[0];
        return asset;
    };
    auto* window = new DlgPromptRevertWindow(
        system,
        [alive, handle, onClose](DlgPromptRevert& prompt) {
            if (auto self = alive.lock(); self && *self)
                (*self)->Forget(handle);
            // No host member is touched from here on, so onClose may even destroy the host.
            if (onClose)
                onClose(prompt.IsCancelled());
        },
        std::move(restricted), uint32_t(mode), lookup);
    return Keep(window);
}

uint64_t AppGameplayMenuHost::ShowDownload(const KUIDSet& assets, std::function<void()> onClose)
{
    UIWindowSystem* system = m_services.windows ? m_services.windows() : nullptr;
    if (!system) {
        VoskLog::LogToCurrent(1, "AppGameplayMenuHost::ShowDownload> the menu world has no window system");
        return 0;
    }
    const uint64_t handle = m_next;
    std::weak_ptr<AppGameplayMenuHost*> alive = m_alive;
    // The name lookup may capture this directly, because the window uses it only while being
    // constructed and does not keep it.
    auto* window = new DlgMenuDownloadWindow(
        system, assets, [this](const KUID& kuid) { return GetAssetName(kuid); },
        [alive, handle, onClose] {
            if (auto self = alive.lock(); self && *self)
                (*self)->Forget(handle);
            if (onClose)
                onClose();
        });
    return Keep(window);
}

void AppGameplayMenuHost::CloseDialog(uint64_t handle)
{
    // An unknown handle is normal: the user may have closed the dialog already, and its callback
    // then removed the entry.
    auto it = m_open.find(handle);
    if (it == m_open.end())
        return;
    // The pointer is taken out and the entry erased before Close, since closing can run the
    // callback that calls Forget on the same handle. Erasing afterwards would use an iterator that
    // is no longer valid.
    LayoutDialogWindow* window = it->second;
    m_open.erase(it);
    window->Close();
}
