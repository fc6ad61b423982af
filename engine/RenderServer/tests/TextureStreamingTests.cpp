// Texture streaming: the sizes a cull phase reports become stream-in and
// reduce requests in priority order; the manager's reference and its
// pending releases; render textures' buffers, flags and polls.

#include "textures/RenderTexture.h"
#include "textures/RenderTextureBuffer.h"
#include "textures/RenderTextureManager.h"

#include "server/ServerInterfaceMain.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace texturestreamingtests {

using namespace E2;

// A texture buffer with the level counts a test gives it.
class LevelledBuffer : public RenderTextureBuffer
{
public:
    LevelledBuffer(int32_t supplied, int32_t resident)
    {
        SetSuppliedLevels(supplied);
        m_resident.store(resident);
    }
};

// A texture that says when it goes.
class WatchedTexture : public RenderTexture
{
public:
    WatchedTexture(RenderTextureManager* manager, bool* gone) : RenderTexture(manager), m_gone(gone) {}
    ~WatchedTexture() override { *m_gone = true; }

private:
    bool* m_gone;
};

// A manager whose device reduces are recorded.
class RecordingManager : public RenderTextureManager
{
public:
    using RenderTextureManager::RenderTextureManager;
    std::vector<uint32_t> reduced;

protected:
    bool ReduceBuffer(RenderTextureBuffer*, void*, uint32_t levels) override
    {
        reduced.push_back(levels);
        return true;
    }
};

std::string Describe(const RenderTextureManager::Request& r)
{
    return std::to_string(r.levels) + "@" + std::to_string(int(r.priority));
}

// Each case: a texture reported (or not) some frames before the phase ends.
TEST(TextureStreaming, ReportedSizesBecomeRequestsByTheirRules)
{
    const struct
    {
        const char* name;
        float size;         // reported this many frames ago (below)
        uint32_t framesAgo; // 0: this phase
        int32_t supplied, resident;
        bool withBuffer;
        const char* client; // "levels@priority", "" none
        const char* reduce;
    } cases[] = {
        {"too few levels streams in", 300, 0, 11, 5, true, "10@10", ""},
        {"capped at the full count", 5000, 0, 11, 5, true, "11@11", ""},
        {"too many levels reduces", 16, 0, 11, 10, true, "", "7@13"},
        {"never below the minimum", 1, 0, 11, 7, true, "", ""},
        {"enough levels, nothing", 100, 0, 11, 8, true, "", ""},
        {"no resident level, nothing", 300, 0, 11, 0, true, "", ""},
        {"no buffer, nothing", 300, 0, 11, 5, false, "", ""},
        {"unseen for ten frames, nothing", 300, 10, 11, 9, true, "", ""},
        {"unseen for eleven frames reduces", 300, 11, 11, 9, true, "", "7@156"},
        {"unseen at the minimum, nothing", 300, 30, 11, 7, true, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool serverSide : {false, true}) {
            RecordingManager manager(nullptr);
            manager.Init(serverSide);
            auto* texture = new RenderTexture(&manager);
            auto* buffer = new LevelledBuffer(c.supplied, c.resident);
            if (c.withBuffer)
                texture->SetTextureBuffer(buffer, 1);
            buffer->Release();
            const int32_t reportFrame = 100;
            manager.StartCullPhase(reportFrame);
            texture->RequestSize(c.size);
            EXPECT_EQ(texture->GetLastFrame(), reportFrame);
            manager.EndCullPhase();
            if (c.framesAgo) {
                manager.StartCullPhase(reportFrame + int32_t(c.framesAgo));
                manager.EndCullPhase();
            }
            RenderTextureManager::Request r;
            std::string client;
            if (manager.PopClientRequest(r)) {
                client = Describe(r);
                EXPECT_EQ(r.texture, texture);
                RenderTextureBuffer* current = texture->AcquireTextureBuffer();
                EXPECT_EQ(r.buffer, current);
                if (current)
                    current->Release();
                r.texture->Release();
                r.buffer->Release();
            }
            std::string reduce;
            if (serverSide) {
                manager.StreamOutTextures(nullptr);
                if (!manager.reduced.empty())
                    reduce = std::to_string(manager.reduced[0]);
            }
            const std::string wantReduce = std::string(c.reduce);
            if (serverSide) {
                EXPECT_EQ(client, c.client);
                EXPECT_EQ(reduce, wantReduce.substr(0, wantReduce.find('@')));
            } else {
                // Without the device's reduce, reduces go to the client too.
                EXPECT_EQ(client, std::string(c.client) + wantReduce);
            }
            // Client work is announced once a phase.
            if (!client.empty()) {
                EXPECT_GE(manager.GetStreamEventsPosted(), 1u);
            } else if (!c.framesAgo) {
                EXPECT_EQ(manager.GetStreamEventsPosted(), 0u);
            }
            texture->Release();
        }
    }
}

// Smaller stream-ins first; reduces of textures seen this phase before
// long-unseen ones; the client takes each request once.
TEST(TextureStreaming, RequestsComeOutInPriorityOrder)
{
    RenderTextureManager manager(nullptr);
    manager.Init(false);
    std::vector<RenderTexture*> textures;
    auto add = [&](int32_t supplied, int32_t resident) {
        auto* t = new RenderTexture(&manager);
        auto* b = new LevelledBuffer(supplied, resident);
        t->SetTextureBuffer(b, 1);
        b->Release();
        textures.push_back(t);
        return t;
    };
    RenderTexture* unseen = add(11, 9);
    manager.StartCullPhase(1);
    unseen->RequestSize(300);
    manager.EndCullPhase();
    RenderTexture* big = add(11, 5);
    RenderTexture* small = add(11, 2);
    RenderTexture* shrink = add(11, 10);
    manager.StartCullPhase(20);
    big->RequestSize(1000); // 11 levels
    small->RequestSize(20); // 6 levels
    shrink->RequestSize(8); // reduce to 7, priority 13
    manager.EndCullPhase();
    std::vector<std::string> order;
    RenderTextureManager::Request r;
    while (manager.PopClientRequest(r)) {
        order.push_back(Describe(r));
        r.texture->Release();
        r.buffer->Release();
    }
    EXPECT_EQ(order, (std::vector<std::string>{"6@6", "11@11", "7@13", "7@260"}));
    EXPECT_FALSE(manager.PopClientRequest(r));
    for (RenderTexture* t : textures)
        t->Release();
}

// The client takes the phase's requests through the interface as stream
// items, smallest first, until none is left.
TEST(TextureStreaming, TheClientDrainsThePhasesRequestsAsStreamItems)
{
    RenderTextureManager manager(nullptr);
    manager.Init(false);
    ASSERT_EQ(RenderTextureManager::GetGlobal(), &manager);
    ServerInterfaceMain iface;
    EXPECT_EQ(iface.GetNextTextureStreamItem(), nullptr);
    auto make = [&](int32_t supplied, int32_t resident) {
        auto* t = new RenderTexture(&manager);
        auto* b = new LevelledBuffer(supplied, resident);
        t->SetTextureBuffer(b, 1);
        b->Release();
        return t;
    };
    RenderTexture* seen = make(11, 5);
    RenderTexture* unseen = make(11, 9);
    manager.StartCullPhase(100);
    unseen->RequestSize(300);
    manager.EndCullPhase();
    manager.StartCullPhase(111);
    seen->RequestSize(300);
    manager.EndCullPhase();
    const struct
    {
        RenderTexture* texture;
        int32_t level;
    } want[] = {{seen, 10}, {unseen, 7}}; // priorities 10 and 156
    for (const auto& w : want) {
        RenderIface::TextureStreamItem* item = iface.GetNextTextureStreamItem();
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->level, w.level);
        EXPECT_EQ(item->texture, static_cast<Zel::ReferenceCount*>(w.texture));
        item->Release();
    }
    EXPECT_EQ(iface.GetNextTextureStreamItem(), nullptr);
    seen->Release();
    unseen->Release();
}

// A texture only the manager holds is skipped and leaves at the next flush;
// one taken again before then stays.
TEST(TextureStreaming, TheManagersReferenceGoesAtTheNextFlush)
{
    RenderTextureManager manager(nullptr);
    bool gone = false, keptGone = false;
    auto* texture = new WatchedTexture(&manager, &gone);
    EXPECT_EQ(texture->GetCount(), 2); // the client's and the manager's
    auto* buffer = new LevelledBuffer(11, 5);
    texture->SetTextureBuffer(buffer, 1);
    buffer->Release();
    auto* kept = new WatchedTexture(&manager, &keptGone);
    manager.StartCullPhase(1);
    texture->RequestSize(300);
    kept->RequestSize(300);
    EXPECT_EQ(manager.GetListedCount(), 2u);
    texture->Release();
    EXPECT_FALSE(gone);
    EXPECT_TRUE(texture->GetFlags() & RenderTexture::kManagerOnly);
    EXPECT_EQ(manager.GetPendingCount(), 1u);
    // The end of the phase flushes first: the texture goes and asks for nothing.
    manager.EndCullPhase();
    EXPECT_TRUE(gone);
    EXPECT_EQ(manager.GetListedCount(), 1u);
    EXPECT_EQ(manager.GetClientQueueSize(), 0u);
    EXPECT_EQ(manager.GetStreamEventsPosted(), 0u);

    // Let go and taken again before the recheck: it stays listed.
    kept->Release();
    EXPECT_EQ(manager.GetPendingCount(), 1u);
    kept->AddRef();
    manager.StartCullPhase(2); // flushes: the manager's reference goes
    EXPECT_FALSE(keptGone);
    EXPECT_EQ(kept->GetCount(), 1);
    EXPECT_EQ(manager.GetListedCount(), 0u);
    kept->Release();
    EXPECT_TRUE(keptGone);
}

TEST(TextureStreaming, AfterShutdownAReleaseDestroysAtOnce)
{
    RenderTextureManager manager(nullptr);
    bool gone = false;
    auto* texture = new WatchedTexture(&manager, &gone);
    manager.Shutdown();
    texture->Release();
    EXPECT_TRUE(gone);
    EXPECT_EQ(manager.GetPendingCount(), 1u); // the address, forgotten at the next flush
    manager.StartCullPhase(1);
    EXPECT_EQ(manager.GetPendingCount(), 0u);
}

// The draw stage runs at most 100 device reduces a frame.
TEST(TextureStreaming, AFrameRunsAtMostAHundredReduces)
{
    RecordingManager manager(nullptr);
    manager.Init(true);
    std::vector<RenderTexture*> textures;
    manager.StartCullPhase(5);
    for (int i = 0; i < 120; ++i) {
        auto* t = new RenderTexture(&manager);
        auto* b = new LevelledBuffer(11, 10);
        t->SetTextureBuffer(b, 1);
        b->Release();
        t->RequestSize(4);
        textures.push_back(t);
    }
    manager.EndCullPhase();
    EXPECT_EQ(manager.GetServerQueueSize(), 120u);
    EXPECT_EQ(manager.GetClientQueueSize(), 0u);
    EXPECT_EQ(manager.GetStreamEventsPosted(), 0u);
    manager.StreamOutTextures(nullptr);
    EXPECT_EQ(manager.reduced.size(), 100u);
    EXPECT_EQ(manager.GetServerQueueSize(), 20u);
    for (RenderTexture* t : textures)
        t->Release();
}

TEST(RenderTextures, BuffersFlagsAndPolls)
{
    auto* texture = new RenderTexture(nullptr);
    EXPECT_EQ(texture->PollLoad(false), RenderTexture::kNotLoaded);
    EXPECT_EQ(texture->PollLoad(true), RenderTexture::kNotLoaded);
    EXPECT_FALSE(texture->MatchesTargetState(0));
    auto* levelled = new LevelledBuffer(4, 4);
    texture->SetTextureBuffer(levelled, 1);
    EXPECT_TRUE(texture->HasLevels());
    EXPECT_TRUE(texture->MatchesTargetState(0)); // no device target
    EXPECT_FALSE(texture->MatchesTargetState(1));
    texture->SetTextureBuffer(levelled, 3); // the lowest bit: kept
    EXPECT_TRUE(texture->HasLevels());
    texture->SetTextureBuffer(levelled, 0);
    EXPECT_FALSE(texture->HasLevels());
    auto* single = new LevelledBuffer(1, 1);
    texture->SetTextureBuffer(single, 1);
    EXPECT_FALSE(texture->HasLevels());
    EXPECT_EQ(levelled->GetRefCount(), 1);
    EXPECT_EQ(single->GetRefCount(), 2);
    // A buffer never loaded is pending; waiting cannot load it here.
    EXPECT_EQ(texture->PollLoad(false), RenderTexture::kPending);
    EXPECT_EQ(texture->PollLoad(true), RenderTexture::kNotLoaded);
    texture->RequestSize(50);
    texture->RequestSize(20);
    EXPECT_EQ(texture->GetRequestedSize(), 50.0f);
    texture->ResetRequestedSize();
    EXPECT_EQ(texture->GetRequestedSize(), 0.0f);
    texture->Release();
    levelled->Release();
    EXPECT_EQ(single->GetRefCount(), 1);
    single->Release();
}

} // namespace texturestreamingtests
