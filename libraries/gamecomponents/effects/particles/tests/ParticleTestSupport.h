#pragma once

#include "PFXEmitterRegistry.h"
#include "PFXManager.h"
#include "RecordingServerInterface.h"
#include "ScriptedFrameClock.h"

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <vector>

namespace particletest {

// Flat ground at a fixed height, covering everything.
class FlatGround : public PFXTerrainVolume
{
public:
    explicit FlatGround(float height, uint64_t identity = 1) : m_height(height), m_id(identity) {}
    uint64_t GetId() const override { return m_id; }
    WorldBox GetBox() const override
    {
        WorldBox box;
        WorldCoordinate low(0, 0, -100000, -100000, -1000), high(0, 0, 100000, 100000, 1000);
        box.InitSpanning(low, high);
        return box;
    }
    bool GetGround(const WorldCoordinate&, float& height, float normal[3]) const override
    {
        height = m_height;
        normal[0] = normal[1] = 0;
        normal[2] = 1;
        return true;
    }

private:
    float m_height;
    uint64_t m_id;
};

// A world whose weather, camera and ground the test sets; materials are
// real client materials (a recording server stands in for the renderer).
class TestWorld : public PFXWorld
{
public:
    float rain = 0;
    float snow = 0;
    float sway = 0;
    float light = 1;
    WorldCoordinate camera;
    bool materials = true;
    int madeMaterials = 0;
    // Replies at once with the ground when set; otherwise keeps the replies.
    CXAutoReference<PFXTerrainVolume> ground;
    std::vector<std::function<void(CXAutoReference<PFXTerrainVolume>)>> replies;
    std::vector<WorldBox> queries;

    float GetRainRate() const override { return rain; }
    float GetSnowRate() const override { return snow; }
    float GetSnowSway() const override { return sway; }
    float GetLightLevel() const override { return light; }
    WorldCoordinate GetCameraPosition() const override { return camera; }
    void RequestTerrainVolume(const WorldBox& box,
                              std::function<void(CXAutoReference<PFXTerrainVolume>)> reply) override
    {
        queries.push_back(box);
        if (ground.Get())
            reply(ground);
        else
            replies.push_back(std::move(reply));
    }
    CXAutoReference<ClientMaterial> MakeMaterial(const KUID&, uint32_t faceMode) override
    {
        ++madeMaterials;
        if (!materials)
            return CXAutoReference<ClientMaterial>();
        auto material = CXAutoReference<ClientMaterial>::Adopt(new ClientMaterial());
        material->SetDescriptor({Zel::PString("PFXMaterial"), Zel::PString(PFXMaterialVariant(faceMode))});
        return material;
    }
};

// A manager over the test world, with no thread and no weather grids
// unless the test starts them.
struct Fixture
{
    RecordingServerInterface server;
    TestWorld world;
    PFXManager manager{world, nullptr, nullptr, 64 * 8192};

    Fixture() { PFXChunk::ResetMaxParticlesForTests(); }
    ~Fixture() { PFXChunk::ResetMaxParticlesForTests(); }
};

// A started manager with no physics: nothing ticks the emitters, so each
// keeps the transform it took when it was made.
struct RunningManager
{
    RecordingServerInterface server;
    ScriptedFrameClock clock;
    TestWorld world;
    PFXManager manager{world, nullptr, &PFXManagerStatic::Get(), 64 * 64};

    RunningManager() { manager.Start(); }
    ~RunningManager()
    {
        manager.StopFrameLoop();
        manager.Close();
        manager.StopAndWait();
    }
    // Runs on the manager's thread after every command posted before.
    template <typename F>
    auto OnItsThread(F f)
    {
        std::promise<decltype(f())> done;
        auto result = done.get_future();
        EXPECT_TRUE(manager.Post([&] { done.set_value(f()); }));
        return result.get();
    }
};

// A base emitter at the origin that only ground-tests, registered under key.
inline PFXEmitter* AddEmitter(PFXManager& manager, uint64_t key, float rate = 100)
{
    auto emitter = CXAutoReference<PFXEmitter>::Adopt(new PFXEmitter(&manager, nullptr, key));
    emitter->rate = rate;
    PFXEmitter* raw = emitter.Get();
    manager.RegisterEmitter(key, std::move(emitter));
    return raw;
}

} // namespace particletest
