#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <set>
#include <unordered_set>
#include <vector>

namespace E2 {

class RenderServerManager;
class RenderTexture;
class RenderTextureBuffer;

// Decides once a frame which textures should gain or drop mip levels. While
// the cull collects a frame's views, drawn materials report their textures'
// screen sizes; at the end of the cull phase the manager turns them into
// requests: stream-in requests for the client, which loads the larger data,
// and reduce requests, which the draw stage runs itself when the device can
// drop levels in place and the client gets otherwise. The manager also holds
// one reference to every texture until it has taken it off its books.
//
// Threads: cull phases and size reports on the cull thread (the texture set
// is that thread's, no lock); StreamOutTextures on the draw thread;
// PopClientRequest on the client's; AddPendingRelease on whatever thread
// drops a texture's last outside reference. The request lock guards the
// queues and the published flag, the pending lock the pending releases and
// the enabled flag; they are never held together and texture buffers are
// reduced outside both.
class RenderTextureManager
{
public:
    static constexpr int32_t kMinimumLevels = 7;
    static constexpr uint32_t kUnseenFrames = 10;
    static constexpr int32_t kReducesPerFrame = 100;

    // What the client or the draw stage is asked to do: the texture and its
    // buffer at request time (both counted) and the level count wanted.
    struct Request
    {
        RenderTexture* texture = nullptr;
        RenderTextureBuffer* buffer = nullptr;
        uint32_t levels = 0;
        float priority = 0.0f;
    };

    // The first manager made is the process's.
    explicit RenderTextureManager(RenderServerManager* server);
    virtual ~RenderTextureManager();
    RenderTextureManager(const RenderTextureManager&) = delete;
    RenderTextureManager& operator=(const RenderTextureManager&) = delete;

    static RenderTextureManager* GetGlobal();

    // Reads whether the device drops levels in place.
    void Init(bool serverSideReduce);
    // Disabled from now on: pending textures go at once.
    void Shutdown();

    // Lists the texture once; answers the cull frame.
    int32_t RegisterTexture(RenderTexture* texture);
    void StartCullPhase(int32_t frame);
    void EndCullPhase();
    // The first client request, its references moved to out; false when
    // none is published.
    bool PopClientRequest(Request& out);
    // Runs up to 100 of the server queue's reduces (the draw thread).
    virtual void StreamOutTextures(void* argument);
    void AddPendingRelease(RenderTexture* texture);

    // What tests look at.
    size_t GetListedCount() const { return m_textures.size(); }
    size_t GetClientQueueSize() const;
    size_t GetServerQueueSize() const;
    size_t GetPendingCount() const;
    int32_t GetCullFrame() const { return m_cullFrame; }
    uint32_t GetStreamEventsPosted() const { return m_eventsPosted.load(); }

protected:
    // The buffer drops to the level count; the back end's, false here.
    virtual bool ReduceBuffer(RenderTextureBuffer* buffer, void* argument, uint32_t levels);

private:
    struct Pending
    {
        RenderTexture* texture;
        bool held;
    };
    struct ByPriority
    {
        bool operator()(const Request& a, const Request& b) const
        {
            if (a.priority != b.priority)
                return a.priority < b.priority;
            return a.texture < b.texture;
        }
    };
    struct PointerHash
    {
        size_t operator()(const RenderTexture* p) const;
    };
    using Queue = std::multiset<Request, ByPriority>;

    static void ReleaseRequest(const Request& r);
    // Empties both queues and unpublishes; the caller lets the references go
    // outside the lock.
    std::vector<Request> TakeQueues();
    static void ReleaseAll(const std::vector<Request>& requests);
    void Enqueue(Queue& queue, RenderTexture* texture, RenderTextureBuffer* buffer, uint32_t levels, float priority);
    void FlushPendingReleases();
    void RecheckPending();

    [[maybe_unused]] RenderServerManager* m_server;
    std::unordered_set<RenderTexture*, PointerHash> m_textures;
    int32_t m_cullFrame = 0;
    int32_t m_minimumLevels = kMinimumLevels;
    bool m_enabled = true;
    bool m_serverSideReduce = false;
    std::vector<Pending> m_pending;
    mutable std::mutex m_pendingLock;
    Queue m_clientQueue;
    Queue m_serverQueue;
    bool m_published = false;
    mutable std::mutex m_requestLock;
    std::atomic<uint32_t> m_eventsPosted{0};
};

} // namespace E2
