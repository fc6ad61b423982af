/*
 * Answers the HUD's questions from the module at the moment of each call, and keeps no times or
 * graphs of its own. Recorded time and graphs need the module's buffers: without them the time is
 * 0 and attaching fails. Both graph calls pass the same display, so a path is detached from the
 * display it was attached to.
 */
#include "module/TestTrackHUDLink.h"

#include "hud/DrivingHUDPanels.h"
#include "state/WorldClock.h"

float TestTrackHUDLink::GetRecordedTime()
{
    TestTrackPhysicsBuffers* buffers = m_module.GetBuffers();
    return buffers ? buffers->GetRecordedTime() : 0.0f;
}

float TestTrackHUDLink::GetCurrentTime()
{
    return float(m_module.GetWorld().GetClock().GetGameTime());
}

bool TestTrackHUDLink::AttachGraph(const std::string& path, std::string& shortName, std::string& longName,
                                   float colour[4])
{
    TestTrackPhysicsBuffers* buffers = m_module.GetBuffers();
    return buffers && buffers->GetGraphInfo(path, m_display, shortName, longName, colour);
}

void TestTrackHUDLink::DetachGraph(const std::string& path)
{
    if (TestTrackPhysicsBuffers* buffers = m_module.GetBuffers())
        buffers->ApplyToGraph(path, m_display);
}

bool TestTrackHUDLink::GetEngineToEdit(KUID& vehicle)
{
    DrivingVehicle* focus = m_module.GetFocusVehicle();
    if (!focus)
        return false;
    DrivingVehicle* engine = focus->IsPoweredEngine() ? focus : nullptr;
    if (!engine)
        if (DrivingTrain* train = focus->GetTrain())
            for (DrivingVehicle* v : train->GetVehicles())
                if (v && v->IsPoweredEngine()) {
                    engine = v;
                    break;
                }
    if (!engine)
        return false;
    // Written only on success. With a wagon in focus and a train of wagon, engine A, engine B,
    // this is A's KUID.
    vehicle = m_module.GetVehicleKUID(*engine);
    return true;
}
