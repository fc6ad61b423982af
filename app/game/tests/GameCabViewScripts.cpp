#include "GameCabViewScripts.h"

#include "AppWorldScripts.h"
#include "ScriptCompileSupport.h"
#include "WorldScriptProbe.h"
#include "WorldScriptStandIns.h"
#include "objects/MapKindBase.h"
#include "script/TrainScriptNatives.h"
#include "tracksearch/GSOTrackSearch.h"
#include "world/GSOWorld.h"

#include <gtest/gtest.h>

namespace gametest {

namespace {

const char* const kProbeSource = R"(
include "world.gs"
game class CabProbe isclass GameObject {
  public void LookFrom(Vehicle vehicle, int mode) { World.SetCamera(vehicle, mode); }
  public int Mode() { return World.GetCameraMode(); }
};
)";

class Started final : public CabViewScripts
{
public:
    Started()
        : m_libraries("game-cab-views", worldscripttest::WithStandIns({{"cabprobe.gs", kProbeSource}}),
                      worldscripttest::Installed(), worldscripttest::CompileOrder({"cabprobe"}))
    {
        // Find is static, so this lookup waits until m_libraries has been constructed; a null
        // result makes Ready false.
        m_probe.cls = vosktest::ScriptLibraries::Find("cabprobe.gsl", "CabProbe");
    }
    bool Ready() const { return m_probe.cls != nullptr; }

    bool Start(W2WorldState& world) override { return m_probe.Start(world); }
    void Stop() override
    {
        // Goes before m_probe.Stop(), while the context's router can still be reached. The raw
        // pointer requires the vehicle to live until here.
        if (m_routed && m_probe.context)
            m_probe.context->router->RemoveNode(m_routed);
        m_routed = nullptr;
        m_probe.Stop();
        m_probe.object.reset();
    }
    bool LookFrom(MapKindBase& vehicle, int32_t mode) override
    {
        // A second call for the same vehicle finds its class set and goes straight to the script.
        if (!vehicle.ScriptClass()) {
            GSRuntime::GSClass* vehicleClass = vosktest::ScriptLibraries::Find("vehicle.gsl", "Vehicle");
            if (!vehicleClass || !vehicle.SetScriptClass(vehicleClass, m_probe.context) ||
                !m_probe.context->router->AddNode(&vehicle))
                return false;
            m_routed = &vehicle;
        }
        // The signature must match the method declared in kProbeSource.
        return m_probe.Run("$void@CabProbe::LookFrom(Vehicle,int)", vosktest::ScriptLibraries::Arg(&vehicle), mode);
    }
    int32_t Mode() override { return m_probe.Int("$int@CabProbe::Mode()"); }

private:
    vosktest::ScriptLibraries m_libraries;
    wiringtest::WorldScriptProbe m_probe;
    MapKindBase* m_routed = nullptr;
};

} // namespace

std::unique_ptr<CabViewScripts> StartCabViewScripts()
{
    GSOWorld::RegisterNatives();
    GSOTrackSearch::RegisterNatives();
    TrainScriptNatives::RegisterNatives();
    auto started = std::make_unique<Started>();
    InstallWorldScripts();
    EXPECT_TRUE(started->Ready()) << "the probe's class";
    // EXPECT_TRUE records the failure but carries on, so null needs its own return.
    if (!started->Ready())
        return nullptr;
    return started;
}

} // namespace gametest
