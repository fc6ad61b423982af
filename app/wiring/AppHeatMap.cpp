#include "AppHeatMap.h"

#include "UIWindowPerformanceHeatMap.h"
#include "ground/GroundWorldMember.h"
#include "state/W2WorldMembers.h"
#include "state/W2WorldState.h"
#include "time/CXClock.h"
#include "strings/InterfaceTextDB.h"

#include <cmath>
#include <memory>
#include <mutex>

namespace AppHeatMapLocal {

std::mutex g_lock; // the registered world
W2WorldState* g_world = nullptr;

// Absolute metres from the world's origin cell to a coordinate and back.
WorldCoordinate At(double x, double y, double z)
{
    const double cellX = std::floor(x / WorldCoordinate::kCellSize);
    const double cellY = std::floor(y / WorldCoordinate::kCellSize);
    WorldCoordinate at(int16_t(cellX), int16_t(cellY), float(x - cellX * WorldCoordinate::kCellSize),
                       float(y - cellY * WorldCoordinate::kCellSize), float(z));
    at.Normalise();
    return at;
}

// The scan's questions answered by one world's ground and view, on its thread.
class WorldGround final : public HeatMapWorld
{
public:
    explicit WorldGround(W2WorldState& world) : m_world(world) {}
    bool GetBounds(double& minX, double& minY, double& maxX, double& maxY) override
    {
        Ground* ground = GroundWorldMember::FindGround(m_world);
        WorldBox box;
        if (!ground || !ground->GetBounds(box))
            return false;
        const double baseX = double(box.cellX) * WorldCoordinate::kCellSize;
        const double baseY = double(box.cellY) * WorldCoordinate::kCellSize;
        minX = baseX + box.minX;
        maxX = baseX + box.maxX;
        minY = baseY + box.minY;
        maxY = baseY + box.maxY;
        return true;
    }
    double GetHeightAt(double x, double y) override
    {
        Ground* ground = GroundWorldMember::FindGround(m_world);
        return ground ? ground->GetHeightAt(At(x, y, 0.0)) : 0.0;
    }
    bool HasSection(double x, double y) override
    {
        Ground* ground = GroundWorldMember::FindGround(m_world);
        return ground && ground->FindSection(At(x, y, 0.0), true) != nullptr;
    }
    void SetFocusCoordinate(double x, double y, double z) override { m_world.SetFocusCoordinate(At(x, y, z)); }
    void SetFocusDirection(float x, float y, float z) override
    {
        // About x, then y, then z, each in the world's frame.
        const W2Quaternion rx = W2Quaternion::AboutAxis({1, 0, 0}, x);
        const W2Quaternion ry = W2Quaternion::AboutAxis({0, 1, 0}, y);
        const W2Quaternion rz = W2Quaternion::AboutAxis({0, 0, 1}, z);
        m_world.SetFocusDirection(Multiply(rz, Multiply(ry, rx)));
    }

private:
    static W2Quaternion Multiply(const W2Quaternion& a, const W2Quaternion& b)
    {
        W2Quaternion q;
        q.w = a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z;
        q.x = a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y;
        q.y = a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x;
        q.z = a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w;
        return q;
    }
    W2WorldState& m_world;
};

// A scan with the ground it asks, kept together by one count.
struct ScanOnWorld
{
    ScanOnWorld(W2WorldState& world, std::function<void()> notify) : ground(world), scan(ground, std::move(notify)) {}
    WorldGround ground;
    HeatMapScan scan;
};

// The scan as the world's interface module: measured once a frame. The
// world runs unfenced meanwhile, so a world that takes no step of its own
// (its thread's speed is 0, as the drive's: stepped from outside) runs
// frames too, each timed by the clock; its run mode comes back when the
// module goes (world thread).
class HeatMapModule final : public W2InterfaceModuleHooks
{
public:
    HeatMapModule(W2WorldState& world, std::shared_ptr<HeatMapScan> scan)
        : m_world(world), m_scan(std::move(scan)), m_fenced(world.IsFenced()), m_waitMs(world.CommandWaitMs())
    {
        world.SetRunMode(false, m_waitMs < 1 ? m_waitMs : 1);
    }
    ~HeatMapModule() override { m_world.SetRunMode(m_fenced, m_waitMs); }
    void UpdateInFence(float step) override
    {
        const int64_t now = CXClock::MonotonicNanos();
        if (step > 0.0f)
            m_scan->Update(step);
        else if (m_last != 0 && now > m_last)
            m_scan->Update(float(double(now - m_last) * 1e-9));
        m_last = now;
    }
    const HeatMapScan* Scan() const { return m_scan.get(); }

private:
    W2WorldState& m_world;
    std::shared_ptr<HeatMapScan> m_scan;
    bool m_fenced;
    int32_t m_waitMs;
    int64_t m_last = 0;
};

// The registered world, answered on the thread a call comes from.
class ProgramHeatMapHost final : public HeatMapGameHost
{
public:
    std::shared_ptr<HeatMapScan> MakeScan(std::function<void()> notify) override
    {
        std::lock_guard<std::mutex> hold(g_lock);
        if (!g_world)
            return nullptr;
        auto both = std::make_shared<ScanOnWorld>(*g_world, std::move(notify));
        return std::shared_ptr<HeatMapScan>(both, &both->scan);
    }
    bool Post(std::function<void()> job) override
    {
        std::lock_guard<std::mutex> hold(g_lock);
        return g_world && g_world->PostJob(std::move(job));
    }
    // Both run as jobs on the world's thread: the world there is the one
    // registered, unless another took its place meanwhile.
    void Install(std::shared_ptr<HeatMapScan> scan) override
    {
        if (W2WorldState* world = WorldOfThisThread())
            world->SetInterfaceModule(std::make_unique<HeatMapModule>(*world, std::move(scan)));
    }
    void Detach(std::shared_ptr<HeatMapScan> scan) override
    {
        W2WorldState* world = WorldOfThisThread();
        if (!world)
            return;
        const auto* module = dynamic_cast<const HeatMapModule*>(world->GetInterfaceModule());
        if (module && module->Scan() == scan.get())
            world->SetInterfaceModule(nullptr);
    }

private:
    static W2WorldState* WorldOfThisThread()
    {
        std::lock_guard<std::mutex> hold(g_lock);
        return g_world && g_world->IsCurrentThread() ? g_world : nullptr;
    }
};

ProgramHeatMapHost g_host;

// Worlds with a ground register when the world has made its vehicle
// registry (after its ground part) and clear when it deletes it (before).
class HeatMapWorldMembers final : public W2ChainedMemberServices
{
public:
    using W2ChainedMemberServices::W2ChainedMemberServices;
    void OnOwnMember(W2WorldMemberKind kind, bool created, W2WorldState& world) override
    {
        if (kind == W2WorldMemberKind::Vehicles) {
            std::lock_guard<std::mutex> hold(g_lock);
            if (created && GroundWorldMember::FindGround(world))
                g_world = &world;
            else if (!created && g_world == &world)
                g_world = nullptr;
        }
        W2ChainedMemberServices::OnOwnMember(kind, created, world);
    }

protected:
    W2WorldMember* CreateOwnMember(W2WorldMemberKind, W2WorldState&) override { return nullptr; }
};

} // namespace AppHeatMapLocal

void InstallHeatMapWorlds()
{
    static std::once_flag once;
    std::call_once(once, [] {
        static AppHeatMapLocal::HeatMapWorldMembers members(W2WorldMemberServices::Get());
        W2WorldMemberServices::Install(&members);
    });
}

void InstallHeatMapWorld(W2WorldState* world)
{
    std::lock_guard<std::mutex> hold(AppHeatMapLocal::g_lock);
    AppHeatMapLocal::g_world = world;
}

UIWindowPerformanceHeatMap* OpenPerformanceHeatMapWindow()
{
    auto* window = new UIWindowPerformanceHeatMap(AppHeatMapLocal::g_host);
    window->Open();
    window->SetText(CXString(InterfaceTextDB::GetString("$devheatmap_title", true).TextOrEmpty()));
    window->SetVisible(true);
    return window;
}
