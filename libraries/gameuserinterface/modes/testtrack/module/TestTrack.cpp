/*
 * Runs the test track session: it sets up the course, train, camera and graphs, and hands the
 * calculation to a worker through m_run and m_worker. InitInterface, StartNewTest and RestartTest
 * all end in StartRun, which makes the sample buffers and then starts the worker on them. Teardown
 * goes the other way: the worker is destroyed, the link lets go of the buffers, and only then are
 * they freed. m_course is the shared state that spawning, resetting, running and saving read, so
 * it has to be set before any of them.
 */
#include "module/TestTrack.h"

#include "hud/DrivingHUDPanels.h"
#include "module/lyrTestTrackHUD.h"

#include "log/ZelLogChannel.h"

#include <algorithm>

namespace {

// The one settings section that SavePreviousTest writes and LoadPreviousTest reads; changing it
// orphans the tests users have stored.
constexpr const char* kPreviousTest = "testtrack-previous-test";

} // namespace

TestTrack::TestTrack(DrivingWorld& world, DrivingCameraRig& cameras, DrivingDialogs& dialogs,
                     TestTrackWorld& testWorld, TestTrackDisplayedWorld& displayed, TestTrackWorkerLink& worker)
    : HolvarDriverInterface(world, cameras, dialogs), m_testWorld(testWorld), m_worker(worker), m_run(displayed, worker)
{
    // A test runs the full cab model, never the DCC controls.
    m_testWorld.SetDCCMode(false);
    // The roaming camera looks down on the course's ground until a test's
    // view is set: (360 m, 360 m) of the cell (0, 0), where the run-in ends.
    SafeSetCameraMode(kModeRoaming);
    GetCameras().RoamingJumpTo(WorldCoordinate(0, 0, 360.0f, 360.0f, 0.0f), 1.2f, 1.5707964f, 160.0f);
}

TestTrack::~TestTrack()
{
    // The worker goes before the graphs it fills.
    m_run.DestroyWorker();
    // The link is only referenced here and m_buffers is freed with the members after this body, so
    // the link must drop its pointer first.
    m_worker.UseBuffers(nullptr, 0.0f);
}

std::unique_ptr<HolvarDriverInterfaceHUD> TestTrack::MakeHUD()
{
    // Without parts the base HUD is made, and GetTestTrackHUD then gives null; its callers have to
    // allow for that.
    if (!m_hudParts)
        return HolvarDriverInterface::MakeHUD();
    return std::make_unique<lyrTestTrackHUD>(*this, m_hudParts->windows, m_hudParts->saver, m_hudParts->display,
                                             m_hudParts->screenHeight);
}

lyrTestTrackHUD* TestTrack::GetTestTrackHUD() const
{
    return dynamic_cast<lyrTestTrackHUD*>(GetHUD());
}

std::shared_ptr<DriverCommands> TestTrack::GetOrderBarCommands()
{
    DrivingTrain* focus = GetFocusTrain();
    return focus ? m_testWorld.GetDriverCommands(*focus) : nullptr;
}

bool TestTrack::AddOrder(const KUID& command)
{
    DrivingTrain* focus = GetFocusTrain();
    return focus && m_testWorld.QueueOrder(*focus, command);
}

void TestTrack::InitInterface()
{
    // An existing HUD means the start-up has already been done, so a second call changes nothing.
    if (GetHUD())
        return;
    HolvarDriverInterface::InitInterface();
    KUID course;
    int32_t duration = 0;
    std::vector<TestTrackTrackSection> sections;
    if (m_testWorld.GetLoadedCourse(course, duration, sections)) {
        m_course = {course, duration, sections};
        m_testName = m_testWorld.GetAssetName(course);
    }
    // Comes after the loaded course is stored, because the previous test's sections are taken only
    // when m_course has none. Graphs and units are taken from it in either case.
    LoadPreviousTest();
    ResetTest();
    // Without a course the new-test dialog is open: its test starts the run.
    if (m_course.sections.empty())
        return;
    TagContainer selection = TagContainer::MakeNew();
    if (m_pendingGraphs.IsAssigned())
        selection.CopyFrom(m_pendingGraphs);
    StartRun(std::move(selection));
}

// Lists the focus train's vehicles in train order with their facing, skipping null entries: three
// entries with a null in the middle give two cars. Without a focus train the list is empty.
std::vector<TestTrackPreviousTest::Car> TestTrack::FocusConsist()
{
    std::vector<TestTrackPreviousTest::Car> consist;
    if (DrivingTrain* train = GetFocusTrain())
        for (DrivingVehicle* vehicle : train->GetVehicles())
            if (vehicle)
                consist.push_back({m_testWorld.GetVehicleKUID(*vehicle), vehicle->IsReversed()});
    return consist;
}

// Reads the course from m_course, so StartNewTest stores the new course before calling this. The
// results window opens only when the spawn returns a count above zero.
void TestTrack::SpawnTrain(const std::vector<TestTrackPreviousTest::Car>& consist)
{
    std::string log;
    if (m_testWorld.SpawnTestTrain(consist, m_course.courseKuid, log) > 0)
        m_testWorld.ShowResults(GetWorld().Localise("$testtrack_load_results"), log);
    ResetTest();
}

void TestTrack::ResetTest()
{
    m_testWorld.RunScriptsOnce();
    if (m_course.sections.empty()) {
        m_testWorld.OpenNewTestDialog();
    } else {
        // Takes the first train that has vehicles and stops there. With a null entry, an empty
        // train, a train of five and a train of two, the train of five is followed and the last
        // one is not touched.
        for (size_t i = 0; i < GetWorld().GetTrainCount(); ++i) {
            DrivingTrain* train = GetWorld().GetTrainAt(i);
            if (!train || train->GetVehicles().empty())
                continue;
            m_testWorld.TakeOwnership(*train);
            SetCameraTarget(train);
            SwitchCameraMode(kModeExternal);
            GetCameras().SetExternalView(1.74533f, -0.279253f, 75.0f);
            UpdateCamera();
            m_testWorld.ForceUpdateControls(*train);
            m_testWorld.MarkCourseStart(*train);
            break;
        }
        if (!GetFocusTrain()) {
            SafeSetCameraMode(kModeRoaming);
            GetCameras().RoamingJumpTo(m_testWorld.GetCourseStartPosition(), 1.2f, 1.5707964f, 160.0f);
            m_testWorld.SelectAddVehicleTool();
        }
    }
    // Done on every path, also when the dialog was opened, and after the set-up above so that the
    // capture sees the state it left.
    m_run.ResetControlState();
    m_run.CaptureControlState();
}

// The trains come from the virtual SampleTrains, whose version in this class clears the sample; a
// subclass has to override it for the menu to list any.
void TestTrack::BuildGraphMenu(TagContainer& menu, int32_t windowHeight)
{
    TestTrackWorldSample trains;
    SampleTrains(trains);
    TestTrackBuildGraphMenu(menu, trains, windowHeight, [this](const char* key) { return GetWorld().Localise(key); });
}

// Expects the old worker to be gone and the link cleared, since assigning m_buffers frees the
// previous buffers. The new ones are sized by m_course.duration and given to the link before the
// worker starts.
void TestTrack::StartRun(TagContainer selection)
{
    m_buffers = std::make_unique<TestTrackPhysicsBuffers>(
        m_course.duration, std::move(selection),
        [this](const char* key) { return GetWorld().Localise(key); });
    m_worker.UseBuffers(m_buffers.get(), float(m_course.duration));
    m_run.StartWorker();
}

void TestTrack::StartNewTest(const KUID& course, int32_t duration, const std::vector<TestTrackTrackSection>& sections,
                             const std::vector<TestTrackPreviousTest::Car>* consist, const TagContainer* graphs)
{
    // Returns before anything is torn down, so a request without sections leaves the running test
    // as it is.
    if (sections.empty())
        return;
    std::vector<TestTrackPreviousTest::Car> cars;
    if (consist) {
        cars = *consist;
    } else if (DrivingTrain* focus = GetFocusTrain()) {
        // The consist has to be read before the train is destroyed; afterwards there is nothing
        // left to read it from.
        cars = FocusConsist();
        m_testWorld.DestroyTrain(*focus);
    } else {
        cars = m_testWorld.GetDefaultConsist();
    }
    // The selection is saved before ClearGraphs empties the list. A given container counts as soon
    // as it is assigned, and otherwise the current graphs carry over to the new test.
    TagContainer selection = TagContainer::MakeNew();
    if (graphs && graphs->IsAssigned())
        selection.CopyFrom(*graphs);
    else
        selection = m_testWorld.SaveGraphList();
    m_testWorld.ClearGraphs();
    m_run.DestroyWorker();
    m_worker.UseBuffers(nullptr, 0.0f);
    m_buffers.reset();
    m_testWorld.BuildCourse(sections);
    // Set before SpawnTrain, which passes the course KUID on and whose ResetTest opens the
    // new-test dialog if the sections are empty.
    m_course = {course, duration, sections};
    SpawnTrain(cars);
    // A null KUID marks a course without an asset, which gets the localised custom name instead of
    // an asset name.
    m_testName = course.IsNull() ? GetWorld().Localise("$testtrack_test_summary_custom") : m_testWorld.GetAssetName(course);
    StartRun(std::move(selection));
}

// Does the same teardown and start as StartNewTest, but keeps m_course, the test name and the
// built track. Consist and graph selection are again read before anything is cleared.
void TestTrack::RestartTest()
{
    std::vector<TestTrackPreviousTest::Car> cars = GetFocusTrain() ? FocusConsist() : m_testWorld.GetDefaultConsist();
    TagContainer selection = m_testWorld.SaveGraphList();
    m_testWorld.ClearGraphs();
    m_run.DestroyWorker();
    m_worker.UseBuffers(nullptr, 0.0f);
    m_buffers.reset();
    SpawnTrain(cars);
    StartRun(std::move(selection));
}

bool TestTrack::SetMode(int32_t mode, bool notify)
{
    const int32_t current = GetMode();
    if (mode == current || !IsModeAllowed(mode))
        return false;
    // Only crossing mode 0 does extra work: 0 to 11 prepares the trains for editing, 11 to 0
    // begins a test, and 11 to 12 goes straight to the base class. If BeginTest refuses, the base
    // is never called and the mode stays.
    const bool leaving = current == 0 && mode != 0;
    const bool entering = current != 0 && mode == 0;
    if (leaving && !PrepareTrainEdit())
        return false;
    if (entering && !BeginTest())
        return false;
    const bool result = HolvarDriverInterface::SetMode(mode, notify);
    if (entering)
        ResetTest();
    return result;
}

bool TestTrack::PrepareTrainEdit()
{
    // The pointers are gathered first because destroying a train can change the world's list, and
    // an index running over it could then skip one.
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
        // A train without vehicles is not reported as derailed; the chooser can tell it by its
        // vehicle count of 0.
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
    // Checked before any train is destroyed, so after the steam warning all trains are still there
    // to edit.
    if (choice.steam) {
        m_testWorld.ShowWarning(GetWorld().Localise("$testtrack_err_steam_not_supported"));
        return false;
    }
    DrivingTrain* chosen = nullptr;
    // Walks the gathered pointers, not the world's list, as trains are destroyed on the way. A
    // train that is neither chosen nor listed for destruction stays.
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
    // Both flags are set before Confirm, because the answer clears them; set afterwards, they
    // would stay on if it came back at once.
    quitPromptOpen = true;
    m_exitPromptOpen = true;
    m_testWorld.Confirm(GetWorld().Localise(m_engineEdits.ExitPromptKey()),
                        [this](bool confirmed) { OnExitPromptResult(confirmed); });
}

// The answer to RequestExit's prompt. Cancelling clears the flags and withdraws the close, leaving
// worker, engine edits and stored test as they were.
void TestTrack::OnExitPromptResult(bool confirmed)
{
    quitPromptOpen = false;
    m_exitPromptOpen = false;
    if (!confirmed) {
        m_testWorld.ContinueClose(false);
        return;
    }
    // The worker goes first: its trains share the engine specs the revert re-reads.
    m_run.DestroyWorker();
    // The engine specs, not the vehicles' specs, carried the edits.
    m_engineEdits.RevertAll([this](const KUID& engine) { m_testWorld.ReloadEngineSpec(engine); });
    // Has to come before the close goes on, as it reads the focus train and the graph list while
    // they still exist.
    SavePreviousTest();
    m_testWorld.ContinueClose(true);
}

void TestTrack::LoadPreviousTest()
{
    const TagContainer section = m_testWorld.GetSettingsSection(kPreviousTest);
    TestTrackPreviousTest defaults;
    defaults.duration = m_course.duration;
    defaults.interfaceUnits = m_testWorld.GetInterfaceUnits();
    const TestTrackPreviousTest previous = TestTrackPreviousTest::Read(section, defaults);
    // Only the previous test's sections and duration are taken over, not its course KUID, so it
    // runs under the custom name and is saved again without a course asset.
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
    // The null check comes first, so the world is asked only about real KUIDs. The result tells
    // Write whether the course asset can be relied on.
    const bool courseExists = !m_course.courseKuid.IsNull() && m_testWorld.CourseExists(m_course.courseKuid);
    m_testWorld.SetSettingsSection(kPreviousTest, test.Write(courseExists));
}
