#pragma once

#include "kuid/KUID.h"
#include "net/CXURL.h"

#include <cstdint>
#include <memory>
#include <string>

// What the download list needs of a download-and-install task: its state
// (0 idle, 1 resolving, 2 downloading, 3 installing, 5 complete, 6 to 8
// failed, 9 stopped), its progress and texts, and the calls that drive it.
// The list calls every operation under its own lock, from its worker or from
// the interface thread, never from two threads at once.
class DownloadListTask
{
public:
    static constexpr int32_t kIdle = 0;
    static constexpr int32_t kResolving = 1;
    static constexpr int32_t kDownloading = 2;
    static constexpr int32_t kInstalling = 3;
    static constexpr int32_t kComplete = 5;
    static constexpr int32_t kFailedFirst = 6;
    static constexpr int32_t kFailedLast = 8;
    static constexpr int32_t kStopped = 9;

    virtual ~DownloadListTask() = default;
    virtual int32_t GetState() const = 0;
    virtual void SetState(int32_t state) = 0;
    // States 1 to 3, and 9 while the installation step is still ending.
    virtual bool IsRunning() const = 0;
    virtual float GetProgress() const = 0;
    // Bytes of the finished transfers and of the current one.
    virtual double GetDownloadedBytes() const = 0;
    virtual std::string GetStatusText(bool withDetail) const = 0;
    virtual void Retry() = 0;
    virtual void Update(float seconds) = 0;
    // Releases the transfers; true when the task may be deleted now (false
    // while its installation step still runs, unless abort).
    virtual bool Release(bool abort) = 0;

    bool IsFailed() const { return GetState() >= kFailedFirst && GetState() <= kFailedLast; }
};

// Where the download list gets its tasks and asks about installed content:
// installed by the program, replaced by tests. Called from the list's
// worker and from the interface thread; an implementation is thread-safe.
class DownloadTaskSource
{
public:
    virtual ~DownloadTaskSource() = default;
    // An idle task for the asset, or for the URL when the KUID is null.
    virtual std::unique_ptr<DownloadListTask> MakeTask(const KUID& kuid, const CXURL& url) = 0;
    // The asset is present locally and misses no dependency.
    virtual bool IsInstalled(const KUID& kuid) = 0;
    // The amount text of a byte count ("12.5 MB").
    virtual std::string FormatAmount(double bytes) = 0;

    // The source in use (never null): without one installed, tasks fail at
    // once with "Downloads are not available".
    static DownloadTaskSource& Get();
    static void Set(DownloadTaskSource* source);
};
