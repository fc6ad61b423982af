/*
 * Plays the render client so that resource code can run without a render server. Constructing the
 * fake installs it as the client; texture loads, binds and UI component calls then land in public
 * vectors for a test to inspect, with one mutex held while they change. A load leaves its buffer
 * pending or failed according to accept, and WaitForLoad moves a buffer on to loaded. The two
 * scope types change the texture settings or the clock for one test and undo that when they end.
 */
#pragma once

// The render server's client side as the resource tests see it: every load,
// binding and interface component is recorded, and loads are accepted (or
// refused when asked).

#include "renderclient/ClientTexture.h"
#include "time/CXTestClock.h"
#include "workers/KOBPumpMainThread.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <utility>
#include <mutex>
#include <vector>

namespace restest {

class FakeRenderClient : public ResourceRenderClient
{
public:
    // Level loads fill the counts, sizes and firstBytes; pixel loads leave those at zero and fill
    // pixels instead. The buffer pointer is not owned: compare it, but do not follow it once the
    // buffer may be gone.
    struct Load
    {
        int32_t residentLevels = 0;
        int32_t fullLevels = 0;
        int32_t slices = 0;
        int32_t fullWidth = 0;
        int32_t fullHeight = 0;
        // The first byte of each image, [level][slice], largest resident level first.
        std::vector<std::vector<uint8_t>> firstBytes;
        std::vector<uint8_t> pixels; // pixel loads only
        ClientTextureBuffer* buffer = nullptr;
    };
    struct Component
    {
        uint64_t view;
        uint64_t vertexBytes;
        std::vector<uint8_t> vertices;
        std::vector<uint16_t> indices;
        uint64_t texture;
        float order;
        uint8_t flagA, flagB;
    };

    // The destructor installs null whatever was there before, so fakes do not nest: ending an
    // inner one leaves the outer one uninstalled.
    FakeRenderClient() { Install(this); }
    ~FakeRenderClient() override { Install(nullptr); }

    // As the server's client: without a server no texture object is made.
    bool WaitsForServer() const override { return !hasServer.load(); }
    uint64_t RegisterTexture(ClientTexture& texture) override
    {
        return hasServer.load() ? ResourceRenderClient::RegisterTexture(texture) : 0;
    }

    bool LoadTextureData(ClientTextureBuffer& buffer, std::unique_ptr<MipSource> source) override
    {
        // A server stop while the levels are on their way (once).
        if (std::function<void()> stop = std::exchange(stopWhileLoading, nullptr))
            stop();
        // Locked only after the callback has run, because the callback may come back into this
        // client and one thread cannot lock a std::mutex twice.
        std::lock_guard<std::mutex> hold(m_lock);
        Load load;
        load.residentLevels = source->levelsProvided;
        load.fullLevels = source->levelCount;
        load.slices = source->sliceCount;
        load.fullWidth = source->width;
        load.fullHeight = source->height;
        load.buffer = &buffer;
        // Only the levels the source provides are visited. With 5 levels in full, 3 provided and 2
        // slices, firstBytes becomes three rows of two bytes. The bytes are copied because this
        // method owns the source and does not keep it.
        for (int32_t level = 0; level < source->levelsProvided; ++level) {
            load.firstBytes.emplace_back();
            for (int32_t s = 0; s < source->sliceCount; ++s)
                load.firstBytes.back().push_back(**MipSource::LevelAt(source->SliceAt(s), level));
        }
        // Refused loads are recorded too, so the size of loads counts attempts, not successes.
        loads.push_back(load);
        buffer.SetLoadState(accept ? kTextureLoadPending : kTextureLoadFailed);
        return accept;
    }
    bool LoadTexturePixels(ClientTextureBuffer& buffer, std::unique_ptr<uint8_t[]> pixels, uint64_t bytes) override
    {
        std::lock_guard<std::mutex> hold(m_lock);
        Load load;
        load.pixels.assign(pixels.get(), pixels.get() + bytes);
        load.buffer = &buffer;
        loads.push_back(load);
        buffer.SetLoadState(accept ? kTextureLoadPending : kTextureLoadFailed);
        return accept;
    }
    // Completes the load at once without looking at the earlier state, so even a refused buffer
    // ends up loaded.
    void WaitForLoad(ClientTextureBuffer& buffer) override
    {
        std::lock_guard<std::mutex> hold(m_lock);
        ++waits;
        buffer.SetLoadState(kTextureLoaded);
    }
    void BindTextureBuffer(ClientTexture& texture, ClientTextureBuffer*, bool streamable) override
    {
        std::lock_guard<std::mutex> hold(m_lock);
        binds.push_back({texture.GetServerHandle(), streamable});
    }
    uint64_t CreateUIComponent(uint64_t view, const uint8_t* vertices, uint64_t vertexBytes, const uint16_t* indices,
                               uint32_t indexCount, uint64_t texture, float order, uint8_t flagA,
                               uint8_t flagB) override
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // Copies of both arrays let a test look at them after the caller's memory is gone.
        // vertexBytes is a length in bytes, while indexCount counts 16-bit indices.
        components.push_back(Component{view, vertexBytes, std::vector<uint8_t>(vertices, vertices + vertexBytes),
                                       std::vector<uint16_t>(indices, indices + indexCount), texture, order, flagA,
                                       flagB});
        // Numbers start at 1 and are not used again after a removal.
        return ++m_nextComponent;
    }
    void RemoveUIComponent(uint64_t, uint64_t component) override
    {
        std::lock_guard<std::mutex> hold(m_lock);
        removed.push_back(component);
    }

    bool accept = true;
    std::atomic<bool> hasServer{true};
    // Run once by the next texture-data load, before it is recorded.
    std::function<void()> stopWhileLoading;
    int32_t waits = 0;
    std::vector<Load> loads;
    std::vector<std::pair<uint64_t, bool>> binds;
    std::vector<Component> components;
    std::vector<uint64_t> removed;

private:
    std::mutex m_lock;
    uint64_t m_nextComponent = 0;
};

// The render settings for one test, put back afterwards.
class SettingsScope
{
public:
    SettingsScope(int32_t detail, bool streaming) : m_saved(TextureSettings::Get())
    {
        // Starting from the saved settings keeps the fields that are not set here as they were.
        TextureSettings s = m_saved;
        s.textureDetail = detail;
        s.streaming = streaming;
        TextureSettings::Set(s);
    }
    ~SettingsScope() { TextureSettings::Set(m_saved); }

private:
    TextureSettings m_saved;
};

// A test clock that also moves the application clock.
class ClockScope
{
public:
    ClockScope()
    {
        m_clock.Install();
        // Pumping after the install brings the application clock to the test clock's time before
        // the test goes on. AdvanceSeconds pumps for the same reason: 2 seconds move the test
        // clock by 2000 ms, and the pump passes that on.
        KOBPumpMainThread();
    }
    ~ClockScope() { m_clock.Uninstall(); }
    void AdvanceSeconds(int64_t seconds)
    {
        m_clock.AdvanceMillis(seconds * 1000);
        KOBPumpMainThread();
    }

private:
    CXTestClock m_clock;
};

} // namespace restest
