/*
 * Carries out asset jobs against the global index and validator, and starts outside programs for
 * the user. Callers go through Get, which returns the installed object or else a built-in default,
 * so a replacement can override single operations. Failures come back as false, and the editor and
 * folder calls also write an error to the caller's log.
 */
#include "tasks/ContentAssetServices.h"

#include "assetapi/KOBAssetHandle.h"
#include "containers/TagContainer.h"
#include "database/KOBAssetValidator.h"
#include "files/HolvarAssetAccessor.h"
#include "index/AssetIndex.h"
#include "index/AssetIndexRec.h"
#include "results/ResultsLog.h"
#include "results/VoskLogToResultsLog.h"
#include "tables/ObsoleteAssetHash.h"
#include "system/CXShell.h"

#include <atomic>
#include <cstdlib>
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Not owned: Install stores only the pointer, so the object must live as long as Get may return
// it. Installing null brings the default back.
std::atomic<ContentAssetServices*> s_installed{nullptr};

// Starts the program with one argument and does not wait for it: the
// intermediate child ends at once, so the editor is nobody's zombie.
bool Spawn(const std::string& program, const std::string& argument)
{
    if (program.empty())
        return false;
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(argument.c_str()), nullptr};
    int pipeEnds[2];
    // O_CLOEXEC makes a successful exec close the write end, which the parent reads as end of
    // file. Without it the started program would hold the pipe open and the parent would wait
    // until that program ends.
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
        return false;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
        return false;
    }
    if (child == 0) {
        ::close(pipeEnds[0]);
        const pid_t grandchild = ::fork();
        if (grandchild == 0) {
            ::setsid();
            ::execvp(argv[0], argv);
            const char failed = 1;
            (void)!::write(pipeEnds[1], &failed, 1);
            ::_exit(127);
        }
        ::_exit(grandchild < 0 ? 1 : 0);
    }
    ::close(pipeEnds[1]);
    int status = 0;
    // Collects the intermediate child, which exits right after its own fork; a signal only
    // restarts the wait.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // The pipe closes without a byte when exec succeeded.
    char failed = 0;
    ssize_t got;
    do {
        got = ::read(pipeEnds[0], &failed, 1);
    } while (got < 0 && errno == EINTR);
    ::close(pipeEnds[0]);
    // Needs a normal exit with status 0, meaning the second fork worked, and no byte read. For a
    // program that does not exist, exec returns, one byte is written, got is 1 and the result is
    // false.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && got == 0;
}

} // namespace

ContentAssetServices& ContentAssetServices::Get()
{
    static ContentAssetServices defaults;
    ContentAssetServices* installed = s_installed.load();
    return installed ? *installed : defaults;
}

void ContentAssetServices::Install(ContentAssetServices* services)
{
    s_installed.store(services);
}

bool ContentAssetServices::SetAssetEnabled(const KUID& asset, bool enabled)
{
    AssetRecordLock record = AssetIndex::Global().LockRecord(asset, true);
    if (!record)
        return false;
    if (enabled)
        record->status0 |= AssetIndexRec::kLocallyEnabled;
    else
        record->status0 &= uint8_t(~AssetIndexRec::kLocallyEnabled);
    // Marks the index's records as changed; it is reached only when a record was found and its bit
    // written.
    AssetIndex::Global().MarkDirty(AssetIndex::kDirtyRecords);
    return true;
}

void ContentAssetServices::RefreshAssetStatus(const KUID& asset)
{
    // An asset without a record is passed over silently, as there is no result to report it with.
    AssetRecordLock record = AssetIndex::Global().LockRecord(asset, true);
    if (record)
        AssetIndex::Global().RefreshRecord(record);
}

bool ContentAssetServices::ValidateAsset(const KUID& asset, ResultsLog& log)
{
    const CXString title = CXString::Format("Validating %s", asset.ToString().TextOrEmpty());
    // Lives until the method returns, so failures to open the asset fall under the same title as
    // the validator's findings.
    VoskLogToResultsLog scope(title, asset, &log);
    KOBAssetHandle handle;
    if (!KOBAssetHandle::Open(handle, asset, 0, &log))
        return false;
    const CXAutoReference<HolvarAssetAccessor> storage = handle.GetAccessor();
    if (!storage)
        return false;
    return KOBAssetValidator::Get().ValidateAsset(asset, storage.Get(), log);
}

KUID ContentAssetServices::ReplacementOf(const KUID& asset)
{
    const KUID latest = AssetIndex::Global().AllKnownObsoletions().GetLatest(asset);
    // A null KUID from the look-up means nothing replaces the asset, so callers always get
    // something they can use in its place.
    return latest.IsNull() ? asset : latest;
}

bool ContentAssetServices::OpenInTextEditor(const CXString& path, ResultsLog& log)
{
    std::string editor(KOBGetSettingString("content-manager", "text-editor").TextOrEmpty());
    // Each source is tried only while the name is still empty, so a VISUAL that is set but empty
    // still falls through to EDITOR.
    if (editor.empty()) {
        if (const char* visual = std::getenv("VISUAL"))
            editor = visual;
    }
    if (editor.empty()) {
        if (const char* fallback = std::getenv("EDITOR"))
            editor = fallback;
    }
    TagContainer parameters = TagContainer::MakeNew();
    parameters.SetString(Zel::PString("file_path"), Zel::PString(path.Text(), uint32_t(path.Length())));
    if (editor.empty()) {
        log.AddMessage(3, "$cm_edit_no_editor", &parameters);
        return false;
    }
    // The editor value is used whole as the program name and is not split at spaces: "vi -R" would
    // be looked up as a program of that name. True means the program started, not that the user
    // has finished editing.
    if (!Spawn(editor, std::string(path.View()))) {
        log.AddMessage(3, "$cm_edit_editor_failed", &parameters);
        return false;
    }
    return true;
}

bool ContentAssetServices::ShowFolder(const CXString& path, ResultsLog& log)
{
    // The log is written to only when the folder could not be shown, with the path as the
    // message's parameter.
    if (CXShowInExplorer(path) == CXResultOK)
        return true;
    TagContainer parameters = TagContainer::MakeNew();
    parameters.SetString(Zel::PString("file_path"), Zel::PString(path.Text(), uint32_t(path.Length())));
    log.AddMessage(3, "$cm_edit_editor_failed", &parameters);
    return false;
}
