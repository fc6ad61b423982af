#pragma once

#include "kuid/KUID.h"
#include "memory/CXSafePointer.h"
#include "threads/CXThread.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class ContentThumbnailSource;
class ContentThumbnailWait;
class UIBitmap;
class UIElement;

// The asset thumbnails that lists draw, loaded on one background thread into
// a bounded cache. Drawing asks with GetThumbnail and gets the cached picture
// at once or nothing for now; the thread finds, reads and decodes the file.
// When the database finishes generating a thumbnail, the views that asked are
// redrawn (NotifyViews, every turn of the main loop).
//
// Pictures are shared: the cache and every caller hold a reference, so a
// full clear on the loader thread never frees a bitmap the main thread is
// drawing. Limits: more than 32 generations waited for pauses the thread in
// 10 ms steps; more than 256 cached pictures or waits clear everything; only
// the newest 64 requests are kept.
//
// Lock order: the loader's lock is a leaf. The database request, the file
// read and the decoding run without it, so drawing never waits for them.
class HolvarContentImages : private CXThread
{
public:
    static constexpr int32_t kThumbnailKind = 3;
    static constexpr int32_t kThumbnailSize = 240;
    static constexpr size_t kMaxQueued = 64;
    static constexpr size_t kClearAbove = 256;
    static constexpr size_t kPauseAbovePending = 32;

    // The loader takes the source (not owned) for its life.
    explicit HolvarContentImages(ContentThumbnailSource& source);
    ~HolvarContentImages() override;

    // The process-wide loader over the installed assets' pictures.
    static HolvarContentImages& Global();
    // The process-wide loader's shutdown, when it was ever made.
    static void ShutdownGlobal();

    // Main thread. The picture, or null for now (also for an asset without
    // one); a miss queues a request and remembers the view for a redraw.
    std::shared_ptr<UIBitmap> GetThumbnail(const KUID& asset, UIElement* view);
    // Main thread: whether the loader found that the asset has no picture
    // (false while it is still looking, or before it was asked).
    bool HasNoPicture(const KUID& asset);
    // A picture file's bytes decoded by its name: ".texture" files of the
    // installation's own format, else TGA, BMP, PCX or JPEG. Null when they
    // do not decode.
    static std::shared_ptr<UIBitmap> DecodePicture(const std::vector<uint8_t>& bytes, const CXString& name);
    // Main thread: releases finished generations and redraws the views that
    // wait for them.
    void NotifyViews();
    void WatchView(UIElement* view);
    // Empties the cache and the pending waits and forgets the views; the
    // queue stays.
    void ClearAll();
    // Stops the thread, then clears twice.
    void Shutdown();

    // For tests and diagnostics.
    size_t QueuedCount();
    size_t CachedCount();
    size_t PendingCount();
    size_t WatchedCount();
    // Waits (bounded) until the queue is empty and the thread is idle.
    bool WaitUntilIdle(int64_t limitMillis);

private:
    struct Request
    {
        KUID asset;
        bool generationFinished = false;
    };

    void Run() override;
    void ClearAllLocked();
    std::shared_ptr<UIBitmap> Decode(const KUID& asset, const CXString& path);

    ContentThumbnailSource& m_source;
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    bool m_woken = false;
    bool m_busy = false;
    bool m_stop = false;
    std::map<KUID, std::shared_ptr<UIBitmap>> m_cache;
    std::map<KUID, std::unique_ptr<ContentThumbnailWait>> m_pending;
    std::deque<Request> m_queue;
    std::vector<CXSafePointer<UIElement>> m_views;
};
