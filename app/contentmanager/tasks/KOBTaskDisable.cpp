/*
 * Holds two jobs that run for a content task: one switches a list of assets on or off, the other
 * runs a single utility command line. Both return at once when there is no task, and report
 * through its log. The switching job changes the state through ContentAssetServices and then reads
 * it back from the database, so the logged line tells what holds and not what was asked for.
 */
#include "tasks/KOBTaskDisable.h"

#include "tasks/ContentAssetServices.h"

#include "UtilCommandContext.h"
#include "assetapi/KOBAssetInfo.h"
#include "containers/TagContainer.h"
#include "paths/CXFileSystem.h"
#include "results/VoskLogToResultsLog.h"

KOBTaskDisable::KOBTaskDisable(std::vector<KUID> assets, int32_t mode)
    : KOBTaskThread("KOBTaskDisable"), m_assets(std::move(assets)), m_mode(mode)
{
}

void KOBTaskDisable::Run()
{
    KOBTask* task = GetTask();
    if (!task)
        return;
    ContentAssetServices& services = ContentAssetServices::Get();
    const size_t total = m_assets.size();
    // Cancelling takes effect between assets; those already switched stay switched.
    for (size_t i = 0; i < total && !task->IsCancelRequested(); ++i) {
        const KUID& asset = m_assets[i];
        KOBAssetInfo info;
        const bool known = KOBGetAssetInfo(asset, info, kKOBInfoName);
        TagContainer parameters = TagContainer::MakeNew();
        parameters.SetString(Zel::PString("asset_name"),
                             known ? Zel::PString(info.name.Text(), uint32_t(info.name.Length())) : Zel::PString(""));
        if (known && info.IsLocal()) {
            // Any mode other than kEnable disables.
            services.SetAssetEnabled(asset, m_mode == kEnable);
            task->AddMessage(1, KOBIsAssetEnabled(asset) ? "$kobtask_disable_enabled" : "$kobtask_disable_disabled",
                             &parameters);
        } else {
            task->AddMessage(3, "$kobtask_disable_notlocal", &parameters);
        }
        // The third of four assets gives 0.6 * 3 / 4 = 0.45. An empty list never gets here, so the
        // division is by at least one.
        task->SetProgress(0.6f * float(i + 1) / float(total));
    }
}

KOBTaskCommandLine::KOBTaskCommandLine(const CXString& line) : KOBTaskThread("KOBTaskCommandLine"), m_line(line) {}

void KOBTaskCommandLine::Run()
{
    KOBTask* task = GetTask();
    if (!task)
        return;
    UtilCommandContext context(task);
    // This must be a named local made before the command runs, since it works for as long as it is
    // in scope.
    VoskLogToResultsLog scope(CXString("KOBTaskCommandLine"), KUID::Null(), task);
    // A failed command leaves its errors in the log; the job still completes.
    context.ParseAndRun(CXGetExecutablePath(), m_line.Text());
}
