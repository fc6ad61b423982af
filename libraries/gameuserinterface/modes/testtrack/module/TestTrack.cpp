#include "module/TestTrack.h"

#include "hud/DrivingHUDPanels.h"

#include "log/ZelLogChannel.h"

#include <algorithm>

namespace {

constexpr const char* kPreviousTest = "testtrack-previous-test";

} // namespace

TestTrack::TestTrack(DrivingWorld& world, DrivingCameraRig& cameras, DrivingDialogs& dialogs,
                     TestTrackWorld& testWorld, TestTrackDisplayedWorld& displayed, TestTrackWorkerLink& worker)
    : HolvarDriverInterface(world, cameras, dialogs), m_testWorld(testWorld), m_run(displayed, worker)
{
}

TestTrack::~TestTrack()
{
    m_run.DestroyWorker();
}

bool TestTrack::SetMode(int32_t mode, bool notify)
{
    const int32_t current = GetMode();
    if (mode == current || !IsModeAllowed(mode))
        return false;
    const bool leaving = current == 0 && mode != 0;
    const bool entering = current != 0 && mode == 0;
    if (leaving && !PrepareTrainEdit())
        return false;
    if (entering && !BeginTest())
        return false;
    const bool result = HolvarDriverInterface::SetMode(mode, notify);
    if (entering)
        m_run.ResetControlState();
    return result;
}

bool TestTrack::PrepareTrainEdit()
{
    std::vector<DrivingTrain*> trains;
    for (size_t i = 0; i < GetWorld().GetTrainCount(); ++i)
        trains.push_back(GetWorld().GetTrainAt(i));
    for (DrivingTrain* train : trains) {
        if (!train)
            continue;
        if (train->GetVehicles().empty() || m_testWorld.IsWhollyDerailed(*train))
            m_testWorld.DestroyTrain(*train);
        else
            m_testWorld.StopTrain(*train);
    }
    return true;
}

bool TestTrack::BeginTest()
{
    std::vector<DrivingTrain*> trains;
    std::vector<TestTrackTrainInfo> infos;
    for (size_t i = 0; i < GetWorld().GetTrainCount(); ++i) {
        DrivingTrain* train = GetWorld().GetTrainAt(i);
        if (!train)
            continue;
        TestTrackTrainInfo info;
        info.id = train->GetId();
        info.vehicles = int32_t(train->GetVehicles().size());
        info.allDerailed = info.vehicles > 0 && m_testWorld.IsWhollyDerailed(*train);
        info.hasLead = m_testWorld.HasLeadVehicle(*train);
        for (DrivingVehicle* vehicle : train->GetVehicles())
            info.hasSteam = info.hasSteam || (vehicle && vehicle->IsSteamLocomotive());
        trains.push_back(train);
        infos.push_back(info);
    }
    if (trains.empty())
        return false;
    const TestTrackTrainChoice choice = TestTrackChooseTrain(infos);
    if (choice.steam) {
        m_testWorld.ShowWarning(GetWorld().Localise("$testtrack_err_steam_not_supported"));
        return false;
    }
    DrivingTrain* chosen = nullptr;
    for (DrivingTrain* train : trains) {
        if (choice.chosen && train->GetId() == *choice.chosen)
            chosen = train;
        else if (std::find(choice.destroy.begin(), choice.destroy.end(), train->GetId()) != choice.destroy.end())
            m_testWorld.DestroyTrain(*train);
    }
    if (!chosen)
        return false;
    m_testWorld.PlaceAtCourseStart(*chosen, m_course.courseKuid);
    m_run.ResyncWorker(true);
    return true;
}

void TestTrack::UpdateModule(float dt)
{
    m_run.UpdateModule();
    HolvarDriverInterface::UpdateModule(dt);
}

void TestTrack::RequestExit()
{
    quitPromptOpen = true;
    m_exitPromptOpen = true;
    m_testWorld.Confirm(GetWorld().Localise(m_engineEdits.ExitPromptKey()),
                        [this](bool confirmed) { OnExitPromptResult(confirmed); });
}

void TestTrack::OnExitPromptResult(bool confirmed)
{
    quitPromptOpen = false;
    m_exitPromptOpen = false;
    if (!confirmed) {
        m_testWorld.ContinueClose(false);
        return;
    }
    // The engine specs, not the vehicles' specs, carried the edits.
    m_engineEdits.RevertAll([this](const KUID& engine) { m_testWorld.ReloadEngineSpec(engine); });
    SavePreviousTest();
    m_run.DestroyWorker();
    m_testWorld.ContinueClose(true);
}

void TestTrack::LoadPreviousTest()
{
    const TagContainer section = m_testWorld.GetSettingsSection(kPreviousTest);
    TestTrackPreviousTest defaults;
    defaults.duration = m_course.duration;
    defaults.interfaceUnits = m_testWorld.GetInterfaceUnits();
    const TestTrackPreviousTest previous = TestTrackPreviousTest::Read(section, defaults);
    if (m_course.sections.empty()) {
        m_course.courseKuid = KUID();
        m_testName = GetWorld().Localise("$testtrack_test_summary_custom");
        m_course.duration = previous.duration;
        m_course.sections = previous.sections;
    }
    m_pendingGraphs = previous.graphs;
    m_testWorld.SetInterfaceUnits(previous.interfaceUnits);
}

void TestTrack::SavePreviousTest()
{
    TestTrackPreviousTest test;
    test.course = m_course.courseKuid;
    test.duration = m_course.duration;
    test.sections = m_course.sections;
    test.interfaceUnits = m_testWorld.GetInterfaceUnits();
    if (DrivingTrain* train = GetFocusTrain()) {
        test.hasTrain = true;
        for (DrivingVehicle* vehicle : train->GetVehicles())
            if (vehicle)
                test.train.push_back({m_testWorld.GetVehicleKUID(*vehicle), vehicle->IsReversed()});
    }
    test.graphs = m_testWorld.SaveGraphList();
    const bool courseExists = !m_course.courseKuid.IsNull() && m_testWorld.CourseExists(m_course.courseKuid);
    m_testWorld.SetSettingsSection(kPreviousTest, test.Write(courseExists));
}
