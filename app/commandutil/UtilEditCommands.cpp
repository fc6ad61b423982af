#include "UtilAssetCommands.h"

#include "ForEachKUIDParallel.h"
#include "UtilAssetCommandServices.h"
#include "UtilCommandContext.h"
#include "assetapi/KOBAssetData.h"
#include "assetapi/KOBAssetEdits.h"
#include "assetapi/KOBAssetHandle.h"
#include "assetapi/KOBAssetInfo.h"
#include "dbtasks/KOBReportAssetStatus.h"
#include "files/HolvarAssetAccessor.h"
#include "filters/KOBFilterElementBool.h"
#include "folders/KOBLocation.h"
#include "index/AssetIndex.h"
#include "index/AssetIndexRec.h"
#include "kuid/KUIDGenerator.h"
#include "paths/CXFileSystem.h"
#include "results/ResultsLog.h"
#include "results/VoskLogContext.h"
#include "source/GSSourceFile.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

using utilcmd::Add;
using utilcmd::Fill;
using utilcmd::ParseStrict;
using utilcmd::Text;

namespace {

bool IsKey(const std::string& key, const char* name)
{
    return key == name;
}

// The common rule of the KUID-list commands: an empty argument is skipped,
// one that does not parse is reported with the command's text and fails the
// command; the valid KUIDs in argument order.
std::vector<KUID> CollectKUIDArguments(ResultsLog* log, const char* command, int32_t argc, const char* const* argv,
                                       bool& failed)
{
    std::vector<KUID> kuids;
    for (int32_t i = 2; i < argc; ++i) {
        const char* argument = argv[i] ? argv[i] : "";
        if (!*argument)
            continue;
        const KUID kuid = ParseStrict(argument);
        if (kuid.IsNull()) {
            Add(log, ResultsLevelError,
                Fill(std::string("Invalid AssetID parameter for '") + command + "': $(assetid).", "assetid", argument));
            failed = true;
            continue;
        }
        kuids.push_back(kuid);
    }
    return kuids;
}

bool HasExtension(const CXString& path, const char* extension)
{
    return path.GetPathExtensionLower() == CXString(extension);
}

} // namespace

// Commits an asset's edits when it has any; on a worker thread.
bool CommitAssetIfOpen(const KUID& kuid, ResultsLog* log)
{
    KOBAssetInfo info;
    if (!KOBGetAssetInfo(kuid, info, 0)) {
        Add(log, ResultsLevelError, Fill("Failed to query asset: $(ASSET)", "asset", Text(kuid)));
        return false;
    }
    if (!(info.status[1] & KOBAssetInfo::kOpenForEdit)) {
        Add(log, ResultsLevelInformation, Fill("Asset not open for editing: $(ASSET)", "asset", Text(kuid)));
        return true;
    }
    KOBAssetHandle handle;
    if (!KOBAssetHandle::Open(handle, kuid, kKOBOpenForEdit, log) || !handle.IsValid())
        return false;
    return KOBCommitAssetEdits(handle, 0, log, nullptr);
}

// Protects the ".gs" sources at the path (a file, or every file below a
// folder) into ".gse" files beside them.
bool EncryptScriptFiles(bool encrypt, const CXString& path, ResultsLog* log)
{
    if (CXFileSystem::IsDirectory(path)) {
        std::error_code error;
        std::vector<std::string> entries;
        for (const auto& entry : std::filesystem::directory_iterator(path.Text(), error))
            entries.push_back(entry.path().filename().string());
        std::sort(entries.begin(), entries.end());
        for (const std::string& name : entries) {
            CXString child = path;
            child.AppendPathComponent(name.c_str());
            // Links are not followed: a folder of sources never leads out of itself.
            std::error_code linkError;
            if (std::filesystem::is_symlink(child.Text(), linkError))
                continue;
            if (CXFileSystem::IsDirectory(child) || HasExtension(child, "gs") || HasExtension(child, "gse"))
                EncryptScriptFiles(encrypt, child, log);
        }
        return true;
    }
    CXString output;
    if (encrypt && HasExtension(path, "gs")) {
        output = path;
        output.SetPathExtension("gse");
    }
    if (output.IsEmpty()) {
        Add(log, ResultsLevelError, Fill("Invalid input file path: $(filepath)", "filepath", path.Text()));
        return false;
    }
    const CXAutoReference<HolvarAssetAccessor> root = GetHolvarAssetAccessorForLocalFolder(CXString("/"), CXString());
    GSSourceFile source;
    if (!root || !source.Load(root.Get(), path)) {
        Add(log, ResultsLevelError, Fill("Invalid input file: $(filepath)", "filepath", path.Text()));
        return false;
    }
    const CXResult result = source.Save(output);
    if (result != CXResultOK) {
        const std::string text =
            Fill("Invalid output file path: $(filepath) (err $(resultcode))", "filepath", path.Text());
        Add(log, ResultsLevelError, Fill(text, "resultcode", std::to_string(int32_t(result))));
        return false;
    }
    return true;
}

int32_t DispatchEditCommand(UtilCommandContext& context, const std::string& key, const std::string& firstKey,
                            int32_t argc, const char* const* argv, bool& handled)
{
    ResultsLog* log = context.CurrentLog();
    handled = true;
    if (IsKey(key, "edit")) {
        bool failed = false;
        for (const KUID& kuid : CollectKUIDArguments(log, "edit", argc, argv, failed)) {
            KOBAssetHandle handle;
            if (KOBAssetHandle::Open(handle, kuid, kKOBOpenForEdit, log) && handle.IsValid())
                continue;
            // An asset the database holds has said why it did not open.
            if (!AssetIndex::Global().IsKnown(kuid))
                Add(log, ResultsLevelError, "Unknown AssetID.", kuid);
            failed = true;
        }
        return failed ? -1 : 0;
    }
    if (IsKey(key, "commit")) {
        bool failed = false;
        KUIDBlockList list;
        for (const KUID& kuid : CollectKUIDArguments(log, "commit", argc, argv, failed))
            list.Append(kuid);
        if (!ForEachKUIDParallel(list, [log](const KUID& kuid) { return CommitAssetIfOpen(kuid, log); }, true))
            failed = true;
        return failed ? -1 : 0;
    }
    if (IsKey(key, "revert")) {
        bool failed = false;
        // The revert's own messages (reverted, nothing to revert to) go into
        // the reply.
        for (const KUID& kuid : CollectKUIDArguments(log, "revert", argc, argv, failed))
            if (!KOBRevertAsset(kuid, log, kKOBRevertDiscardEdits))
                failed = true;
        return failed ? -1 : 0;
    }
    if (IsKey(key, "delete")) {
        bool failed = false;
        for (const KUID& kuid : CollectKUIDArguments(log, "delete", argc, argv, failed))
            if (!KOBDeleteAsset(kuid, true, log))
                failed = true;
        return failed ? -1 : 0;
    }
    if (IsKey(key, "printconfig")) {
        if (firstKey.empty()) {
            Add(log, ResultsLevelError, "Missing AssetID parameter.");
            return -1;
        }
        const KUID kuid = ParseStrict(firstKey.c_str());
        const TagContainer config = kuid.IsNull() ? TagContainer() : KOBGetAssetConfig(kuid);
        if (config.IsNull() || config.GetTagCount() == 0) {
            Add(log, ResultsLevelError, "Asset is not local.", kuid);
            return -1;
        }
        return 0;
    }
    if (IsKey(key, "generatekuid")) {
        const KUID kuid = KUIDGenerator::NewKUID();
        Add(log, ResultsLevelSuccess, Text(kuid));
        return kuid.IsNull() ? -1 : 0;
    }
    if (IsKey(key, "status")) {
        if (firstKey.empty()) {
            Add(log, ResultsLevelError, "Missing AssetID parameter.");
            return -1;
        }
        return KOBReportAssetStatus(ParseStrict(firstKey.c_str()), log, std::string()) ? 0 : -1;
    }
    if (IsKey(key, "filterbystatus") && argc > 2) {
        const std::string letters = argv[2];
        bool failed = false;
        for (int32_t i = 3; i < argc; ++i) {
            const char* argument = argv[i] ? argv[i] : "";
            if (!*argument)
                continue;
            const KUID kuid = ParseStrict(argument);
            if (kuid.IsNull()) {
                Add(log, ResultsLevelError,
                    Fill("Invalid AssetID parameter for 'filterbystatus': $(assetid).", "assetid", argument));
                continue;
            }
            if (!KOBReportAssetStatus(kuid, log, letters))
                failed = true;
        }
        return failed ? -1 : 0;
    }
    if (IsKey(key, "validate")) {
        if (firstKey.empty()) {
            Add(log, ResultsLevelError, "Missing AssetID parameter.");
            return -1;
        }
        const KUID kuid = ParseStrict(firstKey.c_str());
        // The check answers true for an asset it looked at, whatever it
        // found: the command fails on the errors it added.
        const int32_t errorsBefore = log ? log->GetErrorCount() : 0;
        const bool checked = KOBCheckAssetForUpload(kuid, log);
        return checked && (!log || log->GetErrorCount() == errorsBefore) ? 0 : -1;
    }
    if (IsKey(key, "compresstexture")) {
        if (firstKey.empty()) {
            Add(log, ResultsLevelError, "Missing AssetID parameter.");
            return -1;
        }
        const CXString path = ResolveCommandPath(context, argv[2]);
        return UtilAssetCommandServices::Get().CompressTextures(path, log) == 2 ? 0 : -1;
    }
    if (IsKey(key, "encrypt")) {
        // Encrypting needs no deletion outside the user folder (each output
        // replaces its file through a fresh one), so no process-wide
        // permission is given for it.
        if (firstKey.empty())
            return -1;
        return EncryptScriptFiles(true, ResolveCommandPath(context, argv[2]), log) ? 0 : -1;
    }
    handled = false;
    return -1;
}
