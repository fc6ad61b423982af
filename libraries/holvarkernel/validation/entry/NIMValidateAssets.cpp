/*
 * Spreads the validation of a batch over the worker pool and gathers the outcome on the calling
 * thread. A job writes to its own buffer and its own result slot, so jobs share no output and the
 * caller's log is not touched while they run. After the wait the caller replays the buffers in
 * list order.
 */
#include "entry/NIMValidateAssets.h"

#include "container/NIMContainer.h"
#include "containers/TagContainer.h"
#include "entry/NIMValidateAsset.h"
#include "fileops/KOBResultsSink.h"
#include "manager/NIMDataManager.h"
#include "workers/CXWorkerHost.h"

#include <memory>

namespace NIMLib {

namespace {

// One asset's findings, kept until the batch hands them on.
class BufferedLog : public KOBResultsSink
{
public:
    struct Entry
    {
        int32_t level;
        CXString text;
        TagContainer parameters;
        KUID subject;
    };
    void AddEntry(int32_t level, const CXString& text, const TagContainer& parameters, const KUID& subject) override
    {
        entries.push_back({level, text, parameters, subject});
    }
    std::vector<Entry> entries;
};

bool ValidateOne(const AssetToValidate& asset, KOBResultsSink& log)
{
    // Declared before the container that points to it, so it is destroyed after the container.
    DataManager manager;
    // The definitions copy belongs to the worker thread, so a later job there reuses it although
    // its manager is new.
    manager.UseThreadDefinitions(true);
    Container root(&manager);
    // A failed first pass skips the second; what it logged is still handed on.
    if (!ValidateAssetConfigFile(asset.accessor, asset.configFileName, log, root))
        return false;
    return root.ValidateSecondPass(log);
}

} // namespace

std::vector<bool> ValidateAssetsOnWorkers(const std::vector<AssetToValidate>& assets, KOBResultsSink& log)
{
    std::vector<std::unique_ptr<BufferedLog>> logs(assets.size());
    // Plain bools, not a vector<bool>: that packs neighbours into one byte, which jobs on
    // different threads would then write at once. They start as false.
    std::unique_ptr<bool[]> valid(new bool[assets.size()]());
    CXWorkerHost& host = CXWorkerHost::Get();
    // The batch's own address marks its jobs for the wait.
    const void* owner = &logs;
    for (size_t i = 0; i < assets.size(); ++i) {
        logs[i] = std::make_unique<BufferedLog>();
        BufferedLog* assetLog = logs[i].get();
        bool* result = &valid[i];
        const AssetToValidate* asset = &assets[i];
        // The job holds bare pointers into the batch, so the vectors must not be resized before
        // the wait ends.
        host.QueueJob(owner, [asset, assetLog, result] { *result = ValidateOne(*asset, *assetLog); });
    }
    host.WaitForOwner(owner);
    std::vector<bool> results(assets.size());
    for (size_t i = 0; i < assets.size(); ++i) {
        results[i] = valid[i];
        for (const BufferedLog::Entry& entry : logs[i]->entries)
            log.AddEntry(entry.level, entry.text, entry.parameters, entry.subject);
    }
    return results;
}

} // namespace NIMLib
