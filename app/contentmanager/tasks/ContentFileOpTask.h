#pragma once

#include "kuid/KUID.h"
#include "tasks/KOBTask.h"
#include "tasks/KOBTaskFileOpServices.h"
#include "workers/KOBTaskFileOp.h"

#include <vector>

// The content manager's file operations on a list of assets (open for
// editing, show the folder, revert, commit, delete, duplicate, edit the
// configuration or the primary script, create a new asset) as a job of a
// content task. The kernel's KOBTaskFileOp runs the batch (eight assets at a
// time on the worker pool, one operation-log entry); this job gives it the
// task, the texts and the asset operations.
//
// A file is opened for the user only in a text editor and only when it is
// the asset's own "config.txt" or a ".gs"/".gse" script that lies inside the
// asset's editing folder; whatever else a configuration names is refused
// with an error, so a downloaded asset cannot have a program run.
class ContentFileOpTask : public KOBTaskThread, private KOBTaskFileOpServices
{
public:
    ContentFileOpTask(int32_t kind, std::vector<KUID> assets);

    void Run() override;

    // The script file the configuration names, confined to the folder: the
    // absolute path, or empty when it is not a ".gs"/".gse" file inside it.
    static CXString ConfinedScriptPath(const CXString& folder, const CXString& scriptName);
    static KOBTaskAssetKUID Pack(const KUID& kuid);
    static KUID Unpack(const KOBTaskAssetKUID& kuid);

private:
    void SetStatusText(const CXString& text) override;
    void SetTitle(const CXString& text) override;
    void SetProgress(float fraction) override;
    bool IsStopRequested() override;
    int64_t ResultsErrorCount() override;
    void AddResultEntry(int32_t severity, const CXString& text, const KOBTaskAssetKUID* subject) override;
    uint64_t BeginLogEntry(const CXString& text) override;
    void UpdateLogEntry(uint64_t entry, const CXString& text) override;
    CXString LocalisedText(const char* tag) override;
    CXString CacheFolder() override;
    bool CreateAsset(KOBTaskAssetKUID& created) override;
    CXString KUIDText(const KOBTaskAssetKUID& kuid) override;
    void RunAssetOperation(KOBTaskFileOp& task, const KOBTaskAssetKUID& kuid) override;
    bool CheckFreeSpace(KOBTaskFileOp& task, const CXString& folder) override;

    void OpenOperation(KOBTaskFileOp& job, const KUID& asset, int32_t kind);

    KOBTaskFileOp m_job;
};
