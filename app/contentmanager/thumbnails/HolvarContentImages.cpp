/*
 * Serves thumbnails to drawing code from a cache that a background thread fills. GetThumbnail
 * answers from the cache or queues a request, starting the thread on first need; Run takes
 * requests from the front, asks the source for a file or a generation to wait for, and stores a
 * picture, a null or a wait. NotifyViews later drops the finished waits and redraws the views,
 * whose next GetThumbnail queues the asset again. One mutex guards the cache, waits, queue, views
 * and flags, and is released around slow work.
 */
#include "thumbnails/HolvarContentImages.h"

#include "thumbnails/ContentThumbnailSource.h"

#include "draw/UIBitmap.h"
#include "image/ZelBitmap.h"
#include "io/ZelMemoryBuffer.h"
#include "log/ZelLogChannel.h"
#include "textures/TextureFile.h"
#include "tree/UIElement.h"

#include <algorithm>
#include <chrono>

namespace {

// Picture files larger than this are not thumbnails.
constexpr uint64_t kMaxFileBytes = 16u * 1024 * 1024;

} // namespace

HolvarContentImages::HolvarContentImages(ContentThumbnailSource& source)
    : CXThread("HolvarContentImages"), m_source(source)
{
}

// The thread runs this object's Run and uses its members, so it must have ended before they are
// destroyed.
HolvarContentImages::~HolvarContentImages()
{
    Shutdown();
}

namespace {
struct GlobalImages
{
    std::mutex lock;
    AssetConfigThumbnailSource source;
    std::unique_ptr<HolvarContentImages> loader;
};
GlobalImages& TheGlobal()
{
    // Created on first use and never deleted, so no static destructor runs against the loader at
    // exit; ShutdownGlobal is what stops its thread.
    static GlobalImages* global = new GlobalImages();
    return *global;
}
} // namespace

HolvarContentImages& HolvarContentImages::Global()
{
    GlobalImages& global = TheGlobal();
    std::lock_guard<std::mutex> hold(global.lock);
    if (!global.loader)
        global.loader = std::make_unique<HolvarContentImages>(global.source);
    return *global.loader;
}

void HolvarContentImages::ShutdownGlobal()
{
    GlobalImages& global = TheGlobal();
    std::lock_guard<std::mutex> hold(global.lock);
    // The stopped loader is kept, so a later Global call returns it and its GetThumbnail gives
    // null rather than starting a new thread.
    if (global.loader)
        global.loader->Shutdown();
}

std::shared_ptr<UIBitmap> HolvarContentImages::GetThumbnail(const KUID& asset, UIElement* view)
{
    bool startThread = false;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        auto cached = m_cache.find(asset);
        // A cached null is returned too: the asset is known to have no picture, and asking again
        // would repeat the search on every draw.
        if (cached != m_cache.end())
            return cached->second;
        bool finished = false;
        auto pending = m_pending.find(asset);
        if (pending != m_pending.end()) {
            if (!pending->second->IsSignalled()) {
                if (view)
                    WatchView(view);
                return nullptr;
            }
            m_pending.erase(pending);
            // Tells the thread that a generation has already ended for this asset, so a reply
            // without a file is final and is not waited for again.
            finished = true;
        }
        if (m_stop)
            return nullptr;
        m_queue.push_back(Request{asset, finished});
        m_woken = true;
        if (view)
            WatchView(view);
        // Read under the lock but acted on after it is released, since the new thread's first step
        // is to take the same lock.
        startThread = !IsRunning();
    }
    m_wake.notify_one();
    if (startThread)
        Start();
    return nullptr;
}

void HolvarContentImages::WatchView(UIElement* view)
{
    // Called with the lock held, or on the main thread before the thread runs.
    for (const CXSafePointer<UIElement>& watched : m_views) {
        // A list asks once per visible row, so without this check one view would be stored and
        // redrawn many times.
        if (watched.Get() == view)
            return;
    }
    m_views.emplace_back(view);
}

void HolvarContentImages::NotifyViews()
{
    std::vector<UIElement*> redraw;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        bool removed = false;
        for (auto it = m_pending.begin(); it != m_pending.end();) {
            if (it->second->IsSignalled()) {
                it = m_pending.erase(it);
                removed = true;
            } else {
                ++it;
            }
        }
        // With no wait finished there is nothing new to show, which keeps the call cheap on most
        // turns.
        if (!removed)
            return;
        for (const CXSafePointer<UIElement>& watched : m_views) {
            if (UIElement* view = watched.Get())
                redraw.push_back(view);
        }
        // The views are kept while other assets are still queued or generating, since those will
        // need a redraw as well.
        if (m_pending.empty() && m_queue.empty())
            m_views.clear();
    }
    // Main thread: the views live at least until this turn ends.
    for (UIElement* view : redraw)
        view->Invalidate();
}

void HolvarContentImages::ClearAll()
{
    std::lock_guard<std::mutex> hold(m_lock);
    ClearAllLocked();
}

void HolvarContentImages::ClearAllLocked()
{
    // Callers keep their references: a picture being drawn outlives the clear.
    m_cache.clear();
    m_pending.clear();
    m_views.clear();
}

void HolvarContentImages::Shutdown()
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // Set under the lock so the thread cannot miss it between testing its condition and going
        // to sleep. It is never reset, so a loader that was shut down accepts no more requests.
        m_stop = true;
        m_woken = true;
    }
    m_wake.notify_all();
    StopAndWait();
    ClearAll();
    ClearAll();
}

size_t HolvarContentImages::QueuedCount()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_queue.size();
}

size_t HolvarContentImages::CachedCount()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_cache.size();
}

size_t HolvarContentImages::PendingCount()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_pending.size();
}

size_t HolvarContentImages::WatchedCount()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_views.size();
}

bool HolvarContentImages::WaitUntilIdle(int64_t limitMillis)
{
    std::unique_lock<std::mutex> hold(m_lock);
    // True also when the loader is stopping; false means the time ran out. Generations still
    // waited for do not by themselves count as work.
    return m_idle.wait_for(hold, std::chrono::milliseconds(limitMillis),
                           [&] { return m_stop || (m_queue.empty() && !m_busy); });
}

std::shared_ptr<UIBitmap> HolvarContentImages::Decode(const KUID& asset, const CXString& path)
{
    std::vector<uint8_t> bytes;
    // Either failure gives null, which Run caches, so an unreadable file is not tried again until
    // the cache is cleared.
    if (!m_source.ReadAssetFile(asset, path, bytes) || bytes.empty() || bytes.size() > kMaxFileBytes)
        return nullptr;
    return DecodePicture(bytes, path);
}

std::shared_ptr<UIBitmap> HolvarContentImages::DecodePicture(const std::vector<uint8_t>& bytes, const CXString& name)
{
    if (bytes.empty() || bytes.size() > kMaxFileBytes)
        return nullptr;
    // Texels as 0xAARRGGBB, row after row from the top.
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> texels;
    if (name.HasPathExtension("texture")) {
        if (!texturefile::DecodeFullLevel(bytes, width, height, texels))
            return nullptr;
    } else {
        Zel::MemoryBuffer buffer;
        if (!buffer.Wrap(bytes.data(), uint32_t(bytes.size())))
            return nullptr;
        Zel::Bitmap decoded;
        if (!decoded.LoadFromMemory(buffer, name.Text()) || decoded.Width() <= 0 || decoded.Height() <= 0)
            return nullptr;
        width = uint32_t(decoded.Width());
        height = uint32_t(decoded.Height());
        // The product is formed as size_t, since two 32-bit sides could overflow a 32-bit result.
        texels.resize(size_t(width) * height);
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x)
                texels[size_t(y) * width + x] = decoded.GetPixel(Zel::Point{int32_t(x), int32_t(y)});
    }
    if (width == 0 || height == 0)
        return nullptr;
    auto bitmap = std::make_shared<UIBitmap>();
    if (bitmap->Create(int32_t(width), int32_t(height)) != CXResultOK)
        return nullptr;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t argb = texels[size_t(y) * width + x];
            // The shell's order (red in the low byte); Premultiply swaps red
            // and blue into the toolkit's.
            const uint32_t packed = (argb & 0xFF00FF00u) | ((argb >> 16) & 0xFFu) | ((argb & 0xFFu) << 16);
            bitmap->SetPixel(int32_t(x), int32_t(y), packed);
        }
    }
    bitmap->Premultiply();
    return bitmap;
}

bool HolvarContentImages::HasNoPicture(const KUID& asset)
{
    std::lock_guard<std::mutex> hold(m_lock);
    const auto cached = m_cache.find(asset);
    // A missing entry means not yet known, a null entry means looked for and not found; only the
    // second returns true.
    return cached != m_cache.end() && !cached->second;
}

void HolvarContentImages::Run()
{
    std::unique_lock<std::mutex> hold(m_lock);
    while (!m_stop && !IsStopRequested()) {
        // Bounded, so a stop request that missed the wake is still seen.
        m_wake.wait_for(hold, std::chrono::milliseconds(200), [&] { return m_woken || m_stop; });
        if (m_stop || IsStopRequested())
            break;
        if (!m_woken)
            continue;
        // Exactly 32 waits still let the next request through; 33 pause. The thread does not
        // remove finished waits itself, so the pause ends when NotifyViews, GetThumbnail or a
        // clear brings the number down.
        if (m_pending.size() > kPauseAbovePending) {
            // The event stays set: the queue is served once generations end.
            m_wake.wait_for(hold, std::chrono::milliseconds(10), [&] { return m_stop; });
            continue;
        }
        if (m_cache.size() > kClearAbove || m_pending.size() > kClearAbove)
            ClearAllLocked();
        if (m_queue.empty()) {
            // Reset only once the queue is empty, so while requests remain the wait above returns
            // at once.
            m_woken = false;
            m_busy = false;
            m_idle.notify_all();
            continue;
        }
        // With 70 requests queued, the six oldest go, along with any waits for their assets. The
        // dropped assets get no cache entry, so a later draw can ask again.
        while (m_queue.size() > kMaxQueued) {
            m_pending.erase(m_queue.front().asset);
            m_queue.pop_front();
        }
        // Copied, but left at the front until its result is stored: GetThumbnail only appends
        // meanwhile, and QueuedCount still includes the request being worked on.
        const Request request = m_queue.front();
        m_busy = true;
        hold.unlock();

        ContentThumbnailSource::Reply reply = m_source.RequestThumbnail(request.asset, kThumbnailKind, kThumbnailSize);
        std::shared_ptr<UIBitmap> picture;
        const bool havePath = !reply.path.IsEmpty();
        if (havePath) {
            // A file is already there, so the wait is released before the slow decoding.
            reply.wait.reset();
            picture = Decode(request.asset, reply.path);
        }

        hold.lock();
        if (havePath) {
            m_cache[request.asset] = picture;
        } else if (reply.wait && !request.generationFinished) {
            m_pending[request.asset] = std::move(reply.wait);
        } else {
            // No generation, or one that ended without a file.
            m_cache[request.asset] = nullptr;
        }
        // A clear or a drop while unlocked may have emptied the queue.
        if (!m_queue.empty())
            m_queue.pop_front();
    }
    // Wakes WaitUntilIdle callers, who would otherwise sleep on until their limit after a stop.
    m_busy = false;
    m_idle.notify_all();
}
