/*
 * Checks a list of assets for unknown dependencies and has each one validated on a worker thread.
 * The task's own thread first refreshes the status of all assets, then looks up dependencies asset
 * by asset and posts the validation jobs. Dependency errors and the results of the jobs go to the
 * same task, so their messages may interleave.
 */
#include "tasks/KOBTaskValidate.h"

#include "tasks/ContentAssetServices.h"

#include "assetapi/KOBAssetData.h"
#include "assetapi/KOBAssetInfo.h"
#include "containers/TagContainer.h"
#include "kuid/KUIDSet.h"
#include "strings/InterfaceTextDB.h"
#include "tasks/TCXCallback.h"
#include "workers/HolvarWorker.h"
#include "workers/HolvarWorkerCallChainSet.h"

#include <memory>

KOBTaskValidate::KOBTaskValidate(std::vector<KUID> assets) : KOBTaskThread("KOBTaskValidate"), m_assets(std::move(assets))
{
}

void KOBTaskValidate::Run()
{
    KOBTask* task = GetTask();
    if (!task)
        return;
    task->SetTitle(InterfaceTextDB::GetString("$kobtask_validate_asset", true).TextOrEmpty());
    task->SetStatusText(InterfaceTextDB::GetString("$kobtask_validate_asset_ttl", true).TextOrEmpty());
    ContentAssetServices& services = ContentAssetServices::Get();

    HolvarWorker* worker = HolvarWorker::Singleton();
    if (!worker) {
        task->AddMessage(3, "KOBTaskValidate::Run> no worker to run the jobs");
        return;
    }
    HolvarWorkerCallChainSet jobs(worker);

    for (const KUID& asset : m_assets)
        services.RefreshAssetStatus(asset);

    const size_t total = m_assets.size();
    for (size_t i = 0; i < total; ++i) {
        // Shows the assets already passed: four assets give 0, 0.25, 0.5 and 0.75. An empty list
        // never enters the loop, so nothing is divided by zero.
        task->SetProgress(float(i) / float(total));
        if (task->IsCancelRequested())
            break;
        const KUID asset = m_assets[i];
        KUIDSet dependencies;
        KOBGetAssetDependencies(asset, dependencies);
        // Dependencies are checked after replacement, so two that lead to the same asset are
        // looked up and reported once.
        KUIDSet resolved;
        for (const KUID& dependency : dependencies)
            resolved.Insert(services.ReplacementOf(dependency));
        std::vector<KOBAssetInfo> infos;
        KOBGetAssetInfoForSet(resolved, infos, 0);
        size_t n = 0;
        for (const KUID& dependency : resolved) {
            // Infos are matched to the set by position, so both must keep the same order. A
            // dependency beyond the end of a shorter list counts as unknown.
            const bool known = n < infos.size() && infos[n].valid != 0;
            ++n;
            if (known)
                continue;
            TagContainer parameters = TagContainer::MakeNew();
            parameters.SetString(Zel::PString("asset_kuid"), dependency.ToString());
            task->AddMessage(3, "$kob_validating_unknown_dependencies", &parameters);
        }
        // Posted even when dependencies are unknown. The asset is copied because the loop variable
        // is gone by the time the job runs.
        jobs.Post(HolvarWorker::kWorkerThread,
                  TCXCallback::FromFunction([task, asset, &services](void*) { services.ValidateAsset(asset, *task); }));
    }
    // Also reached after a cancel: jobs already posted still use the task and must end before Run
    // returns.
    jobs.WaitAll();
}
