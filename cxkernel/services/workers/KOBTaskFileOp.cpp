/*
 * Applies one file operation to a list of assets, or creates an asset when the kind is kNew and
 * the list is empty. Run looks up the texts for the kind, opens a log entry, posts one job per
 * asset to a call chain set and waits for the jobs before it fills in the counts. The jobs run on
 * worker threads beside the posting loop, so the success count they can raise is atomic.
 */
#include "workers/KOBTaskFileOp.h"

#include "workers/HolvarWorker.h"
#include "workers/HolvarWorkerCallChainSet.h"
#include "system/VoskLog.h"

#include <string>

namespace {

// Every occurrence of the field replaced by the value.
CXString ReplaceField(const CXString& text, const char* field, const std::string& value)
{
    std::string s(text.Text(), text.Length());
    const std::string f(field);
    // The search resumes after the inserted value, so a value that contains the field is not
    // replaced again. The field must not be empty, as find would match at each step and the loop
    // would not end.
    for (size_t at = s.find(f); at != std::string::npos; at = s.find(f, at + value.size()))
        s.replace(at, f.size(), value);
    return CXString(s.data(), s.size());
}

} // namespace

KOBTaskFileOp::KOBTaskFileOp(int32_t kind, std::vector<KOBTaskAssetKUID> assets, bool report,
                             KOBTaskFileOpServices& services)
    : m_services(services), m_assets(std::move(assets)), m_kind(kind), m_report(report)
{
}

KOBTaskFileOp::Tags KOBTaskFileOp::TagsForKind(int32_t kind)
{
    static constexpr const char* kOpenStart = "$kob_log_openforedit_start";
    static constexpr const char* kOpenEnd = "$kob_log_openforedit_end";
    static constexpr const char* kRevertStart = "$kob_log_revert_start";
    static constexpr const char* kRevertEnd = "$kob_log_revert_end";
    switch (kind) {
    case kOpenForEditing:
    case kEditInFinder:
    case kEditConfigFile:
    case kEditPrimaryScript:
        return {"$kobtask_fileop_open", "$kobtask_fileop_open_ttl", kOpenStart, kOpenEnd};
    case kRevertUnsubmitted:
        return {"$kobtask_fileop_revert", "$kobtask_fileop_revert_ttl", kRevertStart, kRevertEnd};
    case kRevertToOriginal:
        return {"$kobtask_fileop_revert_orig", "$kobtask_fileop_revert_orig_ttl", kRevertStart, kRevertEnd};
    case kRevertIfUnchanged:
        return {"$kobtask_fileop_revert_unchanged", "$kobtask_fileop_revert_unchanged_ttl", kRevertStart, kRevertEnd};
    case kCommit:
        return {"$kobtask_fileop_commit", "$kobtask_fileop_commit_ttl", "$kob_log_commit_start", "$kob_log_commit_end"};
    case kDelete:
        return {"$kobtask_fileop_delete", "$kobtask_fileop_delete_ttl", "$kob_log_delete_start", "$kob_log_delete_end"};
    case kNew:
        return {"$kobtask_fileop_new", "$kobtask_fileop_new_ttl", "$kob_log_new_start", "$kob_log_new_end"};
    case kDuplicate:
        return {"$kobtask_fileop_duplicate", "$kobtask_fileop_duplicate_ttl", "$kob_log_duplicate_start",
                "$kob_log_duplicate_end"};
    default:
        return {"$kobtask_fileop_unknown", "$kobtask_fileop_unknown_ttl", nullptr, nullptr};
    }
}

void KOBTaskFileOp::Run()
{
    m_successCount.store(0);
    const uint64_t count = m_assets.size();

    const Tags tags = TagsForKind(m_kind);
    m_services.SetStatusText(m_services.LocalisedText(tags.status));
    m_services.SetTitle(m_services.LocalisedText(tags.title));
    // An unknown kind has null line tags; the log texts are then empty and no null tag is looked
    // up.
    const CXString startText = tags.start ? m_services.LocalisedText(tags.start) : CXString();
    const CXString endText = tags.end ? m_services.LocalisedText(tags.end) : CXString();

    if (count > 0) {
        // Checked before the log line opens, so no line is left without its end.
        HolvarWorker* worker = HolvarWorker::Singleton();
        if (!worker) {
            VoskLog::LogToCurrent(3, "KOBTaskFileOp::Run> no worker to run the asset operations");
            return;
        }
        const uint64_t entry =
            m_services.BeginLogEntry(ReplaceField(startText, "$(ASSET_COUNT)", std::to_string(count)));
        {
            HolvarWorkerCallChainSet chain(worker);
            for (uint64_t i = 0; i < count; ++i) {
                // Shows the share posted, not finished: with 4 assets it goes 0, 0.25, 0.5, 0.75.
                m_services.SetProgress(static_cast<float>(i) / static_cast<float>(count));
                // A stop only ends the posting; jobs already posted still run to their end.
                if (m_services.IsStopRequested())
                    break;
                const KOBTaskAssetKUID kuid = m_assets[i];
                // kuid is copied into the job, since the loop moves on before the job runs; this
                // stays valid because Run waits for the chain.
                chain.Post(HolvarWorker::kWorkerThread,
                           TCXCallback::FromFunction([this, kuid](void*) { RunAssetOperation(kuid); }));
                // Space is checked only once errors exist, and those can stem from the jobs of
                // earlier assets. A false answer ends the posting.
                if (m_services.ResultsErrorCount() > 0 && !CheckFreeSpace(m_services.CacheFolder()))
                    break;
            }
            // The counts are final only when no job runs, so this wait comes before they are read.
            // The space check is repeated for jobs that failed after the loop's last look.
            chain.WaitAll();
            if (m_services.ResultsErrorCount() > 0)
                CheckFreeSpace(m_services.CacheFolder());
            if (entry != 0) {
                CXString text = ReplaceField(endText, "$(SUCCESS_COUNT)", std::to_string(m_successCount.load()));
                text = ReplaceField(text, "$(ERROR_COUNT)", std::to_string(m_services.ResultsErrorCount()));
                m_services.UpdateLogEntry(entry, text);
            }
        }
        return;
    }

    // Reached only with an empty list; given assets, kNew goes through the jobs like the other
    // kinds.
    if (m_kind == kNew) {
        KOBTaskAssetKUID created;
        if (m_services.CreateAsset(created)) {
            const CXString text = ReplaceField(m_services.LocalisedText("$kob_log_asset_created"), "$(ASSET_KUID)",
                                               std::string(m_services.KUIDText(created).View()));
            m_services.AddResultEntry(4, text, &created);
        } else {
            m_services.AddResultEntry(3, m_services.LocalisedText("$kob_log_asset_creation_failed"), nullptr);
        }
    }
}
