#pragma once

#include "text/CXString.h"

#include <cstdint>

class KOBTaskFileOp;

// The 12 bytes of an asset's KUID as the asset list stores them; the KUID
// type itself belongs to the tag-container layer.
struct KOBTaskAssetKUID
{
    uint8_t bytes[12] = {};
};

// What the file-operation task's body needs of the layers above the kernel:
// the task object (texts, progress, stop request, results log), the content
// database's operation log, localised texts, the cache folder and asset
// creation. The content manager provides it when it creates the task.
class KOBTaskFileOpServices
{
public:
    virtual ~KOBTaskFileOpServices() = default;

    // The task object.
    virtual void SetStatusText(const CXString& text) = 0;
    virtual void SetTitle(const CXString& text) = 0;
    virtual void SetProgress(float fraction) = 0;
    virtual bool IsStopRequested() = 0;
    // The results log: its error count, and a new entry (severity 3 error,
    // 4 note) about an asset or about nothing.
    virtual int64_t ResultsErrorCount() = 0;
    virtual void AddResultEntry(int32_t severity, const CXString& text, const KOBTaskAssetKUID* subject) = 0;

    // The operation log: an entry opened with a text (0 when none could be
    // opened) and later given its final text, status and asset unchanged.
    virtual uint64_t BeginLogEntry(const CXString& text) = 0;
    virtual void UpdateLogEntry(uint64_t entry, const CXString& text) = 0;

    // The localised text of a "$..." tag; a missing tag yields the tag.
    virtual CXString LocalisedText(const char* tag) = 0;
    // The user-data folder followed by "cache"; empty without one.
    virtual CXString CacheFolder() = 0;
    // A new local asset opened for editing; false when none was made.
    virtual bool CreateAsset(KOBTaskAssetKUID& created) = 0;
    // The KUID's text without a prefix.
    virtual CXString KUIDText(const KOBTaskAssetKUID& kuid) = 0;

    // The per-asset operation of the task's kind: writes its results into the
    // results log and calls KOBTaskFileOp::RaiseSuccessCount when the asset
    // succeeded. Runs on a worker thread.
    virtual void RunAssetOperation(KOBTaskFileOp& task, const KOBTaskAssetKUID& kuid) = 0;
    // More than 100 MiB free on the folder's volume; on failure shows the
    // low-space message for the kinds that have one.
    virtual bool CheckFreeSpace(KOBTaskFileOp& task, const CXString& folder) = 0;
};
