/*
 * Installs one asset into the database, from a package entry or from a folder or archive that is
 * first turned into such an entry. KOBInstallAssetFromPath loads the configuration, lists the
 * files as references and passes the entry to KOBInstallAsset. That function settles whether an
 * installed asset may be replaced, checks the file tree, writes into an editing copy and, if
 * asked, commits it. From the moment the editing copy is ready, each failure exit reverts it
 * first. Pinning and the success message come after the last step that can fail.
 */
#include "packages/KOBInstallAsset.h"

#include "assetapi/KOBAssetEdits.h"
#include "assetapi/KOBAssetHandle.h"
#include "assetapi/KOBAssetInfo.h"
#include "assetapi/KOBAssetMessages.h"
#include "containers/TagContainer.h"
#include "files/HolvarAssetAccessor.h"
#include "index/AssetIndex.h"
#include "index/AssetIndexRec.h"
#include "packages/KOBPackageFileTree.h"
#include "packages/KOBPackageFormat.h"
#include "packages/KOBSourceTextures.h"
#include "paths/CXFileSystem.h"
#include "paths/CXFolderNameCache.h"
#include "results/ResultsLog.h"
#include "results/VoskLogToResultsLog.h"
#include "text/CXTextBuilder.h"

#include <cstring>

namespace {

constexpr uint32_t kOpenReplace = kKOBOpenForEdit | kKOBOpenEmptyEditFolder;
// Used when installed assets are to be skipped: the open must not succeed on an asset that has
// gained files since it was looked up.
constexpr uint32_t kOpenReplaceOnlyWithoutFiles = kOpenReplace | kKOBOpenOnlyWithoutFiles;
constexpr uint32_t kCommitPristine = kKOBCommitToOriginal | kKOBCommitSkipValidation;
// Used by the discard step of KOBInstallAsset to throw away the editing copy of a failed install.
constexpr uint32_t kDiscardCopy = kKOBRevertDiscardEdits | kKOBRevertAllowDelete | kKOBRevertQuiet | kKOBRevertNoTrash;

Zel::PString Name(const char* text)
{
    return TagContainer::MakeTagName(text);
}

void Warn(ResultsLog* log, const char* key, const KUID& kuid)
{
    KOBReportAsset(log, ResultsLevelWarning, key, kuid, kuid);
}

void Fail(ResultsLog* log, const char* key, const KUID& kuid)
{
    KOBReportAsset(log, ResultsLevelError, key, kuid, kuid);
}

Zel::String LocalisedText(const char* key)
{
    CXTextBuilder text = CXTextBuilder::InitFromTextTag(key);
    return Zel::String(text.Text());
}

// The first matching state wins, so an asset that is both built in and pristine gets the built-in
// text. The last branch takes whatever is left, so both keys are set on return.
void PromptKeys(const KOBAssetInfo& info, const char*& prompt, const char*& logText)
{
    if (info.status[1] & KOBAssetInfo::kOpenForEdit) {
        prompt = "$kob_prompt_openforedit";
        logText = "$kob_prompt_openforedit_log";
    } else if (info.IsBuiltIn()) {
        prompt = "$kob_prompt_builtin";
        logText = "$kob_prompt_builtin_log";
    } else if (info.IsPristine()) {
        prompt = "$kob_prompt_tsy_item";
        logText = "$kob_prompt_tsy_item_log";
    } else {
        prompt = "$kob_prompt_alreadyinstalled";
        logText = "$kob_prompt_alreadyinstalled_log";
    }
}

bool KnownAndLocal(const KUID& kuid, KOBAssetInfo& info)
{
    return KOBGetAssetInfo(kuid, info, 0) && info.IsLocal();
}

} // namespace

// An empty text counts as missing: with "username" empty and "name" set to "Shed" the result is
// "Shed". When none of the three has text the result is empty.
CXString KOBGetConfigDisplayName(const TagContainer& config)
{
    for (const char* tag : {"username", "name", "asset-filename"}) {
        const Zel::PString text = config.GetString(Name(tag));
        if (!text.IsNull() && text.Length() > 0)
            return CXString(text.TextOrEmpty());
    }
    return CXString();
}

bool KOBSetAssetPinned(const KUID& kuid, bool on)
{
    AssetIndex& index = AssetIndex::Global();
    // The record stays locked until the function returns, while the index is held only for the
    // change itself and is let go before it is marked dirty.
    AssetRecordLock record = index.LockRecord(kuid, true);
    if (!record)
        return false;
    {
        AssetIndexHold hold(index);
        // 5 is the pinned rating and 255 stands for unrated.
        record->localRating = on ? 5 : 255;
    }
    index.MarkDirty(AssetIndex::kDirtyRecords);
    return true;
}

KUID KOBInstallAsset(const KOBPackageEntry& source, ResultsLog* log, uint32_t options, bool* commitFlag,
                     KOBInstallPrompt* prompt)
{
    // An asset's files are written into folders this install owns: each is
    // listed once, not once a file.
    const CXFolderNameCache::Scope names;
    // The new entry is built from the configuration alone, so the mark for entries built in this
    // process has to be carried over separately.
    KOBPackageEntry entry(source.config);
    if (source.IsBuiltInProcess())
        entry.MarkBuiltInProcess();
    const TagContainer files = entry.GetFiles();
    const KUID kuid = entry.GetKUID();
    const Zel::PString compression = entry.GetCompression();
    if (kuid.IsNull()) {
        Fail(log, "$kob_install_no_kuid", kuid);
        return KUID::Null();
    }

    // The pristine bit is cleared first, so a caller can't pass it in. It comes back only for a
    // verified download whose digest is valid: 0x102 then becomes 0x106, while a plain 6 becomes
    // 2.
    options &= ~kKOBInstallPristine;
    if ((options & kKOBInstallVerifiedDownload) && entry.IsDigestValid())
        options |= kKOBInstallPristine;
    const bool skipIfInstalled = (options & kKOBInstallSkipIfInstalled) != 0;

    KOBAssetInfo info;
    const bool known = KOBGetAssetInfo(kuid, info, 0);
    const CXString name = KOBGetConfigDisplayName(entry.config);

    bool replacement = false;
    if (known && info.IsLocal()) {
        Warn(log, "$kob_already_installed_warn", kuid);
        // Returns the KUID although nothing was written, so for the caller a skipped asset counts
        // as installed.
        if (skipIfInstalled)
            return kuid;
        if (info.status[1] & KOBAssetInfo::kOpenForEdit) {
            // Emptying the editing copy would lose its unsaved edits.
            Warn(log, "$kob_install_open_for_edit", kuid);
            return KUID::Null();
        }
        // Without a prompt the installed asset is replaced unasked.
        if (prompt) {
            const char* promptKey = nullptr;
            const char* logKey = nullptr;
            PromptKeys(info, promptKey, logKey);
            const int32_t answer = prompt->Ask(LocalisedText(promptKey), LocalisedText(logKey), kuid, log);
            if (answer != 2 && answer != 3)
                return KUID::Null();
        }
        replacement = true;
    }
    // Local assets in this state have returned above; this catches one that the index knows and
    // that is open for editing without being local.
    if (known && (info.status[1] & KOBAssetInfo::kOpenForEdit)) {
        // Emptying the editing copy would lose its unsaved edits.
        Warn(log, "$kob_install_open_for_edit", kuid);
        return KUID::Null();
    }

    // Outside input is checked whole before anything is written.
    const int32_t treeFlags = entry.IsBuiltInProcess() ? kKOBTreeReferencesAllowed : 0;
    // File references are accepted only from an entry built in this process; other entries must
    // carry their contents. The extraction below gets the same flags, so it works by the rules
    // that were checked here.
    if (!KOBCheckPackageFileTree(files, compression.TextOrEmpty(), treeFlags, log)) {
        Fail(log, "$kob_failed_install", kuid);
        return KUID::Null();
    }

    KOBAssetHandle handle;
    if (known) {
        // The result isn't tested here, because the handle is examined below in the same way for
        // an opened and a created asset.
        KOBAssetHandle::Open(handle, kuid, skipIfInstalled ? kOpenReplaceOnlyWithoutFiles : kOpenReplace, log);
    } else {
        handle = KOBCreateAsset(kuid, name.Text(), 0);
    }
    // The asset may have been installed by someone else since the first lookup, which makes the
    // restricted open fail. A second lookup tells that case, which counts as already installed,
    // from a real failure.
    if (!handle.IsValid() && skipIfInstalled) {
        KOBAssetInfo again;
        if (KnownAndLocal(kuid, again)) {
            Warn(log, "$kob_already_installed_warn", kuid);
            return kuid;
        }
    }
    // Stays null unless the handle is valid and open for editing, so the one test below covers
    // both conditions.
    const CXAutoReference<HolvarAssetAccessor> editing =
        handle.IsValid() && handle.IsOpenForEdit() ? handle.GetAccessor() : CXAutoReference<HolvarAssetAccessor>();
    if (!editing) {
        Fail(log, "$kob_write_error", kuid);
        return KUID::Null();
    }
    auto discard = [&]() { handle.Revert(nullptr, kDiscardCopy); };

    // Only an asset that was local has old files to clear. The storage is prepared again
    // afterwards because the extraction writes into it.
    if (replacement) {
        if (!editing->DeleteStorage(false)) {
            Fail(log, "$kob_overwrite_error", kuid);
            discard();
            return KUID::Null();
        }
        editing->PrepareStorage();
    }

    const bool commit = (options & kKOBInstallCommit) != 0;
    {
        // The asset's files reach the disk in one sync, before anything
        // records them.
        CXSyncBatch syncs;
        // A failure can leave part of the files written, which is why the editing copy is
        // discarded and not kept.
        if (!KOBExtractFileTree(files, editing.Get(), CXString(), compression.TextOrEmpty(), log, treeFlags)) {
            Fail(log, "$kob_failed_install", kuid);
            discard();
            return KUID::Null();
        }
        TagContainer config = entry.MakeConfig();
        // A committed asset gets "config.chump", an uncommitted one "config.txt".
        const char* configName = commit ? "config.chump" : "config.txt";
        if (!commit) {
            // Only the text form drops a raw or null "thumbnail"; a thumbnail tag of another kind
            // stays.
            const uint32_t kind = config.GetTagKind(Name("thumbnail"));
            if (config.HasTag(Name("thumbnail")) && (kind == BCSKindRaw || kind == BCSKindNull))
                config.RemoveTag(Name("thumbnail"));
        }
        config.SaveToFile(editing.Get(), CXString(configName));
        // Must succeed before the commit, so that the database doesn't record files that never
        // reached the disk.
        if (syncs.Flush() != CXResultOK) {
            Fail(log, "$kob_write_error", kuid);
            discard();
            return KUID::Null();
        }
    }

    if (commit) {
        // Only the pristine bit worked out above selects the pristine commit; other installs
        // commit with no options.
        const uint32_t commitOptions = (options & kKOBInstallPristine) ? kCommitPristine : 0;
        if (!KOBCommitAssetEdits(handle, commitOptions, log, commitFlag)) {
            Fail(log, "$kob_failed_install", kuid);
            discard();
            return KUID::Null();
        }
    }
    handle.Reset();
    KOBSetAssetPinned(kuid, true);
    KOBReportAsset(log, ResultsLevelSuccess, "$kob_installed", kuid, kuid);
    return kuid;
}

// The entry's files are references that KOBInstallAsset reads while it extracts, so the source
// must stay readable until this call returns.
KUID KOBInstallAssetFromPath(HolvarAssetAccessor* root, const CXString& path, ResultsLog* log, uint32_t options,
                             bool* commitFlag, KOBInstallPrompt* prompt)
{
    // The KUID isn't known yet, so this context carries the null one; a second context with the
    // real KUID follows once the configuration has been read.
    VoskLogToResultsLog outer(CXString("KOBInstallAssetFromPath"), KUID::Null(), log);
    // Shared by the cases of a missing asset, a missing or empty configuration and a configuration
    // without a KUID; each gives the null KUID.
    auto unreadable = [&]() {
        if (log) {
            TagContainer parameters = TagContainer::MakeNew();
            parameters.SetString(Name("file_path"), Zel::PString(path.Text()));
            log->AddMessage(ResultsLevelWarning, "$kob_unable_read_config_at", &parameters);
        }
        return KUID::Null();
    };

    CXAutoReference<HolvarAssetAccessor> asset;
    if (!root || !root->GetSubAccessor(asset, path) || !asset)
        return unreadable();
    KOBPackageEntry entry;
    // This mark is what lets the file references pass the tree check in KOBInstallAsset.
    entry.MarkBuiltInProcess();
    entry.SetCompression(kKOBCompressionFilePath);

    TagContainer config;
    bool loaded = false;
    // The first file that exists decides. When "config.chump" is there, "config.txt" isn't tried,
    // even if the first fails to load.
    for (const char* file : {"config.chump", "config.txt"}) {
        if (!asset->FileExists(CXString(file)))
            continue;
        loaded = config.LoadFromFile(asset.Get(), CXString(file)) && config.GetTagCount() > 0;
        break;
    }
    const KUID kuid = loaded ? config.GetAsKUID(Name("kuid"), KUID::Null()) : KUID::Null();
    if (kuid.IsNull())
        return unreadable();

    VoskLogToResultsLog inner(CXString("KOBInstallAssetFromPath"), kuid, log);
    TagContainer files;
    if (!KOBImportFileTree(files, asset.Get(), CXString(), kKOBCompressionFilePath, log, kKOBTreeSkipUnknownTypes)) {
        if (log) {
            TagContainer parameters = TagContainer::MakeNew();
            parameters.SetString(Name("file_path"), Zel::PString(path.Text()));
            log->AddMessage(ResultsLevelWarning, "$kob_skipping_asset_at", &parameters);
        }
        return KUID::Null();
    }
    // The install writes the configuration itself from the entry, so its files must not be in the
    // tree as well.
    KOBRemoveConfigFileEntries(files);

    // A missing "holvar-build" reads as 0 and so counts as older than 2.5. Such an asset gets its
    // folder name as "asset-filename", which KOBGetConfigDisplayName can fall back on.
    if (config.GetFloat(Name("holvar-build"), 0.0f) < 2.5f && !config.HasTag(Name("asset-filename"))) {
        CXString trimmed(path);
        // Without this a path ending in a slash would give an empty name: "assets/shed/" is cut to
        // "assets/shed", and the part after the last slash is "shed". A path with no slash is used
        // whole.
        trimmed.RemoveTrailingSlashes();
        const std::string_view text = trimmed.View();
        const size_t slash = text.rfind('/');
        const std::string_view last = slash == std::string_view::npos ? text : text.substr(slash + 1);
        config.SetString(Name("asset-filename"), Zel::PString(last.data(), uint32_t(last.size())));
    }
    entry.SetConfig(config);
    entry.SetFiles(files);
    return KOBInstallAsset(entry, log, options, commitFlag, prompt);
}
