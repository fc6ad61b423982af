#pragma once

#include "kuid/KUID.h"
#include "kuid/KUIDSet.h"
#include "tasks/KOBTask.h"
#include "text/CXString.h"

#include <memory>
#include <vector>

class ResultsLog;

// Saves a set of assets into one content package (".cdp") on its own thread
// ("KOBTaskSaveToCDP"): each asset is exported into the package's "assets",
// the user's name goes under "username", and the package is written whole
// (never a part of it) to the path; then the folder holding it is shown in
// the desktop's file browser. An asset the database does not know is
// skipped; one that cannot be exported fails the save, which then writes
// nothing. Free space is checked on the package's own volume before any
// asset is exported.
class KOBTaskSaveToCDP : public KOBTaskThread
{
public:
    // An empty user name is recorded as "unknown".
    KOBTaskSaveToCDP(const KUIDSet& assets, const char* userName, const CXString& filePath);

    void Run() override;
    // The base check; when it fails, tells the user in an error box.
    bool CanStart(const CXString& folder) override;

    int32_t GetSavedCount() const { return m_saved; }

private:
    const KUIDSet m_assets;
    const CXString m_userName;
    const CXString m_filePath;
    int32_t m_saved = 0;
};

// One upload to the content service as the task sees it: the online layer
// makes it, and takes it back when it is dropped (it then finishes or stops
// on its own). Asked only from the task's thread.
class KOBUploadWorker
{
public:
    virtual ~KOBUploadWorker() = default;
    virtual bool IsDone() = 0;
    // At most 0.99 until done.
    virtual float GetProgress() = 0;
    virtual ResultsLog& GetLog() = 0;
};

struct KOBUploadDescription
{
    std::vector<KUID> assets;
    bool preview = false;
};

// Makes and starts the worker for a description; null when the service is
// not there. The program installs the online layer's; without one no upload
// is made.
using KOBUploadWorkerFactory = std::unique_ptr<KOBUploadWorker> (*)(const KOBUploadDescription& description);
void KOBSetUploadWorkerFactory(KOBUploadWorkerFactory factory);

// Mirrors an upload into its task on its own thread ("KOBTaskUpload"): the
// worker's progress once a second of the kernel clock while it runs, then
// every message of its log. A cancelled task stops waiting and drops the
// worker, which ends on its own.
class KOBTaskUpload : public KOBTaskThread
{
public:
    // Makes the worker, so the upload starts at once.
    explicit KOBTaskUpload(const KOBUploadDescription& description);
    ~KOBTaskUpload() override;

    void Run() override;

    bool HasWorker() const { return m_worker != nullptr; }

private:
    std::unique_ptr<KOBUploadWorker> m_worker;
};
