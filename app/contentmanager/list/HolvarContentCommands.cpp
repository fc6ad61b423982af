/*
 * Builds the asset contextual menu and carries out the command chosen from it. The selected
 * assets' records decide which entries are enabled; the menu then hands back a command text, which
 * Run matches step by step until one branch takes it. A branch usually starts a task with a
 * results window, opens another window or gathers a set of assets to list in a new content window.
 * The one piece of state kept here is the launcher pointer, which has to be set before the in-game
 * commands are run.
 */
#include "list/HolvarContentCommands.h"
#include "window/ContentWindowParts.h"

#include "tasks/ContentDownloadServices.h"

#include "list/HolvarContentList.h"
#include "list/HolvarContentMenu.h"
#include "tasks/ContentFileOpTask.h"
#include "tasks/KOBTaskDisable.h"
#include "tasks/KOBTaskGenThumbnails.h"
#include "tasks/KOBTaskHolvarContent.h"
#include "tasks/KOBTaskValidate.h"
#include "window/AssetDetailsWindow.h"
#include "window/HolvarContentWindow.h"
#include "window/KOBTaskGenThumbnailsOptionsPrompt.h"
#include "window/UIWindowVYLicenseAgreement.h"

#include "Win32Clipboard.h"
#include "assetapi/KOBAssetData.h"
#include "index/AssetIndex.h"
#include "sheets/UIWindowSheet.h"
#include "dbtasks/KOBSaveTasks.h"
#include "dialogs/CXSaveFileDialog.h"
#include "kuid/KUIDBlockList.h"
#include "kuid/KUIDGenerator.h"
#include "kuid/KUIDSet.h"
#include "log/ZelLogChannel.h"
#include "paths/CXPath.h"
#include "restrictions/KOBAssetInfo.h"
#include "shell/CXMenu.h"
#include "strings/InterfaceTextDB.h"
#include "toplevel/UIWindow.h"

#include <atomic>
#include <cstring>
#include <utility>
#include <string>

namespace {

using ContentWindowParts::Localised;

void PutOnClipboard(const std::string& text)
{
    if (!OpenClipboard(nullptr))
        return;
    EmptyClipboard();
    // CF_TEXT is read up to its terminating null, so the block and the copy take size() + 1 bytes:
    // "AB" needs 3. The clipboard takes movable global memory, hence the lock around the copy.
    if (HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1)) {
        if (void* bytes = GlobalLock(block)) {
            std::memcpy(bytes, text.c_str(), text.size() + 1);
            GlobalUnlock(block);
            SetClipboardData(CF_TEXT, block);
        }
    }
    CloseClipboard();
}

// One row of the file command table: the menu command, the code handed to the file task, the
// window title, which is shown as written rather than looked up, and the flag passed on when the
// window is started.
struct FileOp
{
    const char* command;
    int32_t code;
    const char* title;
    bool closeWhenDone;
};

// Run walks this table, so a further file command needs a row here and no branch there. The three
// revert commands share a title and are told apart by their codes.
constexpr FileOp kFileOps[] = {
    {"context-delete-asset", KOBTaskFileOp::kDelete, "Deleting", true},
    {"context-duplicate-asset", KOBTaskFileOp::kDuplicate, "Duplicate", false},
    {"context-open-asset-for-editing", KOBTaskFileOp::kOpenForEditing, "Open for Edit", true},
    {"context-edit-asset-config-file", KOBTaskFileOp::kEditConfigFile, "Edit Config File", true},
    {"context-edit-asset-in-finder", KOBTaskFileOp::kEditInFinder, "Edit In Explorer", true},
    {"context-edit-asset-primary-script", KOBTaskFileOp::kEditPrimaryScript, "Edit Script", true},
    {"context-submit-asset-edits", KOBTaskFileOp::kCommit, "Submit", true},
    {"context-revert-asset-unsubmitted-edits", KOBTaskFileOp::kRevertUnsubmitted, "Revert", true},
    {"context-revert-asset-if-unchanged", KOBTaskFileOp::kRevertIfUnchanged, "Revert", true},
    {"context-revert-asset-to-original", KOBTaskFileOp::kRevertToOriginal, "Revert", true},
};

// The commands that open the game on each asset, with their launch modes.
constexpr std::pair<const char*, int32_t> kLaunches[] = {
    {"context-view-asset-in-game", 0},
    {"context-edit-asset-in-planner", 1},
    {"context-open-asset-in-driver", 2},
};

// Atomic, so SetLauncher and Run need no lock between them; null until one is installed.
std::atomic<HolvarContentCommands::Launcher> g_launcher{nullptr};

KUIDSet ToSet(const std::vector<KUID>& assets)
{
    KUIDSet set;
    for (const KUID& kuid : assets)
        set.Insert(kuid);
    return set;
}

// The view commands list their assets in a content window of their own.
void OpenAssetsWindow(const KUIDSet& assets)
{
    if (HolvarContentWindow* window = HolvarContentWindow::OpenNew())
        window->ShowAssets(assets);
}

} // namespace

KUIDSet HolvarContentCommands::DirectDependencies(const KUIDSet& assets)
{
    KUIDSet found;
    KOBAddDependenciesOfSet(assets, found);
    // Works on the gathered set in place, so two dependencies that lead to the same installed
    // version end as one entry.
    KOBResolveObsoletionSetPreferInstalled(found);
    return found;
}

KUIDSet HolvarContentCommands::AllDependencies(const KUIDSet& assets)
{
    // The closure call gets a copy of its own, so the caller's set stays as it was.
    KUIDSet start = assets;
    KUIDSet found;
    KOBGetDependencyClosure(start, found);
    return found;
}

KUIDSet HolvarContentCommands::Dependants(const KUIDSet& assets)
{
    KUIDSet found;
    // All results go into the one set, so an asset that depends on two of the given ones is listed
    // once.
    for (const KUID& kuid : assets)
        KOBGetAssetDependants(kuid, found);
    return found;
}

KUIDSet HolvarContentCommands::Versions(const std::vector<KUID>& assets)
{
    AssetIndex& index = AssetIndex::Global();
    KUIDSet found;
    for (const KUID& kuid : assets) {
        if (kuid.IsNull())
            continue;
        // Inserted before any lookup, so the asset is listed even when the index does not know it;
        // with a negative userId it is the sole result.
        found.Insert(kuid);
        // Only an author's own numbering carries versions (0 to 126).
        if (kuid.userId < 0)
            continue;
        // Each version is asked of the index in turn, 127 lookups for an asset: version 3 with 1
        // and 3 known gives versions 1 and 3.
        for (int32_t version = 0; version <= 126; ++version) {
            const KUID other(kuid.userId, kuid.contentId, version);
            if (index.IsKnown(other))
                found.Insert(other);
        }
    }
    return found;
}

void HolvarContentCommands::FillMenu(CXMenu& menu, const std::vector<KOBAssetInfo>& records, int32_t localUser)
{
    const auto entries = HolvarContentMenu::Build(HolvarContentMenu::Summarise(records.size(), records, localUser));
    for (const HolvarContentMenu::Entry& entry : entries) {
        if (entry.IsSeparator()) {
            menu.AddItem(CXString("-"), CXString("-"));
            continue;
        }
        // What the selection does not allow is shown, disabled.
        const int32_t item = menu.AddItem(Localised(entry.textKey), CXString(entry.command.c_str()));
        menu.SetItemEnabled(item, entry.enabled);
    }
}

void HolvarContentShowContextualMenu(UIElement* view, CagePoint screenPoint, const KUIDBlockList& kuids)
{
    if (!view)
        return;
    std::vector<KOBAssetInfo> records;
    HolvarContentGetAssetInfos(view, kuids, records);
    // The menu is a local whose target is the view; ShowPopup runs it to its end before returning,
    // so it outlives the user's choice.
    CXMenu menu(view);
    HolvarContentCommands::FillMenu(menu, records, KUIDGenerator::GetUserId());
    menu.SetPopupMode(true);
    menu.ShowPopup(screenPoint.x, screenPoint.y);
}

std::string HolvarContentCommands::CopyText(const std::vector<KOBAssetInfo>& records)
{
    // Every record ends in a newline, the last too, and no records give an empty text.
    std::string text;
    for (const KOBAssetInfo& record : records)
        text += std::string(record.kuid.ToString().TextOrEmpty()) + " " + std::string(record.name.View()) + "\n";
    return text;
}

void HolvarContentCommands::SetLauncher(Launcher launcher)
{
    g_launcher.store(launcher);
}

// Compares the command with one group after another; the first match acts and returns. True means
// the command was recognised, even if the user then cancels or there was nothing to show. The
// in-game commands return false without a launcher, and the download returns what its service
// reports. The assets say what to work on; the records serve only the copied text and the proposed
// archive name.
bool HolvarContentCommands::Run(const CXString& command, const std::vector<KUID>& assets,
                                const std::vector<KOBAssetInfo>& records, UIElement* owner)
{
    for (const auto& [name, mode] : kLaunches) {
        if (!command.EqualsText(name))
            continue;
        // Loaded once, so the pointer tested is the one called even if SetLauncher runs meanwhile.
        const Launcher launcher = g_launcher.load();
        if (!launcher) {
            Zel::LogWarning("HolvarContentCommands::Run> '%s' has no launcher to go to", command.Text());
            return false;
        }
        for (const KUID& kuid : assets)
            launcher(mode, kuid);
        return true;
    }
    if (command.EqualsText("edit-copy") || command.EqualsText("context-copy-asset-details")) {
        PutOnClipboard(CopyText(records));
        return true;
    }
    if (command.EqualsText("context-get-asset-info")) {
        if (AssetDetailsWindow* window = AssetDetailsWindow::ShowForFirstSelected(assets))
            window->BringToFront();
        return true;
    }
    if (command.EqualsText("context-enable-asset") || command.EqualsText("context-disable-asset")) {
        const int32_t mode =
            command.EqualsText("context-enable-asset") ? KOBTaskDisable::kEnable : KOBTaskDisable::kDisable;
        KOBTaskHolvarContent::StartWithWindow(Localised("$kobtask_disable_title"), new KOBTaskDisable(assets, mode),
                                              true);
        return true;
    }
    for (const FileOp& op : kFileOps) {
        if (command.EqualsText(op.command)) {
            KOBTaskHolvarContent::StartWithWindow(CXString(op.title), new ContentFileOpTask(op.code, assets),
                                                  op.closeWhenDone);
            return true;
        }
    }
    if (command.EqualsText("context-download-asset"))
        return ContentDownloadServices::StartDownload(assets);
    if (command.EqualsText("context-view-asset-errors")) {
        KOBTaskHolvarContent::StartWithWindow(Localised("$kobtask_validate_asset"), new KOBTaskValidate(assets), false);
        return true;
    }
    if (command.EqualsText("context-generate-thumbnails")) {
        KUIDSet set;
        for (const KUID& kuid : assets)
            set.Insert(kuid);
        // With an owner the prompt takes the set and the job is left to it; without one the job
        // starts here with fixed options.
        if (owner) {
            auto* prompt = new KOBTaskGenThumbnailsOptionsPrompt(set, owner);
            prompt->Open();
            prompt->SetVisible(true);
            return true;
        }
        KOBTaskHolvarContent::StartWithWindow(Localised("$kobtask_gen_thumbnails_title"),
                                              new KOBTaskGenThumbnails(set, false, true, false), false);
        return true;
    }
    if (command.EqualsText("context-export-asset-to-cdp")) {
        KUIDSet set;
        for (const KUID& kuid : assets)
            set.Insert(kuid);
        CXString proposed("content-archive.cdp");
        // The asset's own name is proposed only when the one record given belongs to the one asset
        // in the set. Two assets, or a record of another asset, keep content-archive.cdp.
        if (set.Size() == 1 && records.size() == 1 && records[0].kuid == *set.begin()) {
            proposed = CXMakeSafeFileName(records[0].name);
            proposed.SetPathExtension("cdp");
        }
        const CXSaveFileDialog dialog(proposed, CXString("Export to CDP archive."), {CXString("cdp")});
        const CXString path = dialog.Run();
        // A cancelled dialog is an answer too.
        if (path.IsEmpty())
            return true;
        KOBTaskHolvarContent::StartWithWindow(Localised("$kobtask_save_title"), new KOBTaskSaveToCDP(set, "", path),
                                              false);
        return true;
    }
    if (command.EqualsText("context-upload-asset-to-tsy")) {
        // The terms window goes on with the upload and gives the owner back.
        UIWindow* window = dynamic_cast<UIWindow*>(owner);
        // The owner may itself be a window; any other element is traced to the window it sits in,
        // and no owner leaves the terms window with null.
        if (!window && owner)
            window = UIWindow::GetWindowOf(owner);
        auto* terms = new UIWindowVYLicenseAgreement(window, assets);
        terms->Open();
        terms->SetVisible(true);
        return true;
    }
    // Both dependency commands share what follows; only the gathering differs.
    const bool direct = command.EqualsText("context-view-asset-dependencies");
    if (direct || command.EqualsText("context-view-asset-dependencies-recursive")) {
        const KUIDSet set = ToSet(assets);
        const KUIDSet found = direct ? DirectDependencies(set) : AllDependencies(set);
        if (found.IsEmpty()) {
            // Said over the window that asked; no window opens.
            if (owner)
                ShowMessageSheet(owner, Localised("$cm_prompt_dependencies_none"));
            return true;
        }
        OpenAssetsWindow(found);
        return true;
    }
    if (command.EqualsText("context-view-asset-dependants")) {
        // A window even when nothing depends on them: it shows that.
        OpenAssetsWindow(Dependants(ToSet(assets)));
        return true;
    }
    if (command.EqualsText("context-view-asset-versions")) {
        OpenAssetsWindow(Versions(assets));
        return true;
    }
    if (command.EqualsText("context-view-asset-in-new-window")) {
        OpenAssetsWindow(ToSet(assets));
        return true;
    }
    Zel::LogWarning("HolvarContentCommands::Run> '%s' is not one of the asset commands", command.Text());
    return false;
}
