#pragma once

#include "module/TestTrack.h"
#include "run/TestTrackDisplayedState.h"
#include "world/TestTrackDrivers.h"
#include "world/TestTrackDrivingWorld.h"
#include "world/TestTrackTrainWorld.h"
#include "worker/TestTrackWorkerJobs.h"
#include "worker/TestTrackWorkerWorldState.h"

#include "actors/ActorList.h"
#include "cameras/CameraWorld.h"
#include "driver/DrivingCameraAdapter.h"
#include "graph/Trackpos.h"
#include "persistence/TestTrackCourse.h"
#include "train/TrainList.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class oCameraExternal;
class oCameraRoaming;
class W2WorldState;
class Ground;
class WorldCel;

// A world's train list and the track cell its trains run on; the program
// finds them (the trains lie in the world's vehicles' part).
struct TestTrackWorldTrains
{
    TrainList* list = nullptr;
    WorldCel* cel = nullptr;
    // The world's ground, laid under the course (null: the world has none).
    Ground* ground = nullptr;
};

// What a world's course load leaves for the module: the course (its asset,
// null for the user's own sections), its duration and sections, the start
// of the track it built, and the problems it met (one line each).
struct TestTrackLoadedCourse
{
    KUID course;
    int32_t duration = 0;
    std::vector<TestTrackTrackSection> sections;
    Trackpos start;
    std::vector<std::string> problems;
};

// The course load of a world: the course asset's sections (a null KUID: the
// previous test's, from the user settings, or its course asset), the world's
// trains removed, the course built into the cell and the consist (the given
// vehicle, else the previous test's train, else the default one) spawned at
// its start. Without a course and a previous test the default sections
// for the default duration (none: the course stays empty, for a new test). False, with the world
// untouched, when a given course has no spec. World thread.
bool LoadTestTrackCourseInto(const TestTrackWorldTrains& trains, const KUID& course, const KUID& vehicle,
                             const std::vector<TrainConsistEntry>& defaultConsist, TestTrackLoadedCourse& loaded,
                             const std::vector<TestTrackTrackSection>& defaultSections = {},
                             int32_t defaultDuration = 0, const TestTrackMarkPlacer& marks = {});

// The course a test train stands on: its sections and the start the
// course's build answered (the run-in's stretch, at 1080 m).
struct TestTrackTrainCourse
{
    std::vector<TestTrackTrackSection> sections;
    Trackpos start;
};

// The test train as a world holds it: the course's sections, every train of
// the list with its vehicles (KUID and direction), its front's place, its
// hand controls and its vehicles' speeds; a step runs the list's frame.
// Places are course-relative (a stretch by its offset from the run-in's id,
// which the build gives in order), so a state saved in one world loads into
// another world's copy of the course. Trains are matched by their place in
// the list, not their ids (each world numbers its own).
//
// A copy that builds its own course (the worker's) lays the saved sections
// and makes the saved trains at the start when its course or trains differ
// from the state; the displayed world's copy never builds.
class TestTrackWorldTrainState final : public TestTrackTrainState
{
public:
    static constexpr uint32_t kMagic = 0x54545733u;
    using CourseSource = std::function<TestTrackTrainCourse()>;

    // course: where the displayed world's course stands now.
    TestTrackWorldTrainState(TrainList& trains, WorldCel& cel, CourseSource course)
        : m_trains(trains), m_cel(cel), m_course(std::move(course))
    {
    }
    // A copy that builds the saved course and trains itself, with the
    // course's marks when given a placer (their world emptied of its
    // objects first by clearMarks), so its drivers find the marks they drive to.
    TestTrackWorldTrainState(TrainList& trains, WorldCel& cel, TestTrackMarkPlacer marks = {},
                             std::function<void()> clearMarks = {})
        : m_trains(trains), m_cel(cel), m_builds(true), m_marks(std::move(marks)), m_clearMarks(std::move(clearMarks))
    {
    }
    void Save(CXStream& stream) override;
    bool Load(CXStream& stream) override;
    void Step(float dt) override;
    void Sample(TestTrackWorldSample& sample) override;
    // The course this copy built (the builder's) or stands on.
    TestTrackTrainCourse GetCourse() const;
    // The world's drivers: each train's driver is saved and loaded with it,
    // and a step runs them after the trains (null: none, a train's driver
    // is saved as absent).
    void SetDrivers(TestTrackDrivers* drivers) { m_drivers = drivers; }

private:
    TrainList& m_trains;
    WorldCel& m_cel;
    CourseSource m_course;
    const bool m_builds = false;
    TestTrackMarkPlacer m_marks;
    std::function<void()> m_clearMarks;
    TestTrackTrainCourse m_built;
    TestTrackDrivers* m_drivers = nullptr;
};

// The prompts the module asks in a world without a window system of its
// own: held until the window that shows them answers.
class TestTrackWorldDialogs final : public DrivingDialogs
{
public:
    void OpenWantSave(const std::string& text, bool offerSave, std::function<void(int32_t)> onResult) override;
    void OpenWarning(const std::string& text) override { m_warnings.push_back(text); }
    bool IsExitRequestPending() const override { return false; }
    void PostCancelClose() override { ++m_cancelledCloses; }
    void ShowExitPrompt() override {}
    void OpenFindObject() override {}
    void OpenSessionRulesEditor() override {}
    // Held for the window that shows the module: its menu bar and what it
    // draws of the module's own (the interface the user hid or showed).
    void SetMenuBarVisible(bool visible) override { m_menuBarVisible = visible; }
    void SetModuleWindowVisible(bool visible) override { m_windowVisible = visible; }
    bool IsMenuBarVisible() const { return m_menuBarVisible; }
    bool IsModuleWindowVisible() const { return m_windowVisible; }
    // The test track saves no games: the dialog closes unaccepted.
    void OpenSaveDialog(const std::string&,
                        std::function<void(bool, const std::string&, const std::string&)> onClosed) override
    {
        if (onClosed)
            onClosed(false, std::string(), std::string());
    }

    // An OK/Cancel question; a new one replaces one not answered.
    void Ask(const std::string& text, std::function<void(bool)> answer);
    bool HasQuestion() const { return static_cast<bool>(m_answer); }
    const std::string& GetQuestion() const { return m_question; }
    // Answers the open question once; false without one.
    bool Answer(bool confirmed);
    const std::vector<std::string>& GetWarnings() const { return m_warnings; }
    int32_t GetCancelledCloses() const { return m_cancelledCloses; }

private:
    std::vector<std::string> m_warnings;
    std::string m_question;
    std::function<void(bool)> m_answer;
    int32_t m_cancelledCloses = 0;
    bool m_menuBarVisible = true;
    bool m_windowVisible = true;
};

// The test track's world over a real world: trains and vehicles of the
// world's list, prompts through the dialogs, the course the world's load
// left. A train whose every vehicle is derailed counts as derailed; no
// vehicle is barred from leading, so any train with a vehicle has a lead.
// The interface library, replication, scripts and the editor's tools are
// not in this world: those answers do nothing.
class TestTrackWorldServices final : public TestTrackTrainWorld
{
public:
    TestTrackWorldServices(W2WorldState& world, TestTrackDrivingWorld& driving, TestTrackWorldDialogs& dialogs, TrainList& trains,
                           WorldCel& cel, TestTrackLoadedCourse loaded, std::vector<TrainConsistEntry> defaultConsist);

    // Tells the world to leave the module once the close is confirmed.
    void SetCloser(std::function<void()> close) { m_close = std::move(close); }
    void SetGraphHooks(std::function<TagContainer()> save, std::function<void()> clear, std::function<void()> newTest)
    {
        m_saveGraphs = std::move(save);
        m_clearGraphs = std::move(clear);
        m_openNewTest = std::move(newTest);
    }

    // The world's drivers: the test train's driver gets the course's orders.
    void SetDrivers(TestTrackDrivers* drivers) { m_drivers = drivers; }

    bool IsWhollyDerailed(DrivingTrain& train) override;
    bool HasLeadVehicle(DrivingTrain& train) override;
    // Its driver leaves it first.
    void DestroyTrain(DrivingTrain& train) override;
    // At the start, its driver given the course's orders in place of its own.
    void PlaceAtCourseStart(DrivingTrain& train, const KUID& course) override;
    void ShowWarning(const std::string& text) override { m_dialogs.OpenWarning(text); }
    void Confirm(const std::string& text, std::function<void(bool)> answer) override
    {
        m_dialogs.Ask(text, std::move(answer));
    }
    void ContinueClose(bool close) override;
    void SetDCCMode(bool on) override { m_driving.SetDCCMode(on); }
    // The running engine spec re-reads its asset's own configuration.
    void ReloadEngineSpec(const KUID& engine) override;
    int32_t GetInterfaceUnits() override { return m_units; }
    void SetInterfaceUnits(int32_t units) override { m_units = units; }
    TagContainer SaveGraphList() override;
    void ClearGraphs() override;
    std::vector<TestTrackPreviousTest::Car> GetDefaultConsist() override;
    // The world's trains go and the consist's train stands at the course's
    // start with a driver given the course's orders; the cars that could
    // not be made and the orders that could not be given are the problems counted.
    int32_t SpawnTestTrain(const std::vector<TestTrackPreviousTest::Car>& consist, const KUID& course,
                           std::string& log) override;
    void ShowResults(const std::string& title, const std::string& log) override;
    void RunScriptsOnce() override {}
    void OpenNewTestDialog() override;
    void TakeOwnership(DrivingTrain&) override {}
    void ForceUpdateControls(DrivingTrain&) override {}
    void SelectAddVehicleTool() override {}
    bool GetLoadedCourse(KUID& course, int32_t& duration, std::vector<TestTrackTrackSection>& sections) override;
    std::shared_ptr<DriverCommands> GetDriverCommands(DrivingTrain& train) override;
    // One order of each command the world's list offers, captioned with its asset's name.
    std::vector<TestTrackOrderChoice> GetOrderChoices() override;
    bool QueueOrder(DrivingTrain& train, const KUID& command) override;
    const std::vector<std::string>& GetLoadProblems() const { return m_problems; }
    // The first train's driver given the course's orders (the world's course
    // load spawned the train before the drivers stood); what failed joins
    // the load's problems.
    void DriveLoadedTrain();

private:
    // The train's driver with the course's orders; the problems' lines.
    std::vector<std::string> GiveCourseOrders(DrivingTrain& train, const KUID& course);
    TestTrackDrivers* m_drivers = nullptr;
    std::vector<std::string> m_problems;
    TestTrackDrivingWorld& m_driving;
    TestTrackWorldDialogs& m_dialogs;
    TrainList& m_list;
    const TestTrackLoadedCourse m_loaded;
    const std::vector<TrainConsistEntry> m_defaultConsist;
    std::function<void()> m_close;
    std::function<TagContainer()> m_saveGraphs;
    std::function<void()> m_clearGraphs;
    std::function<void()> m_openNewTest;
    int32_t m_units = 0;
};

// The parts a test-track module over a world holds, made before it and
// gone after it.
struct TestTrackWorldModuleParts
{
    // The worker's copy of the test train, made on the worker's thread; null
    // while the program gives none (then no worker starts).
    using MakeWorkerTrain = TestTrackWorkerThread::MakeTrain;
    // Makes the world's driver command of an asset (null: none).
    using MakeDriverCommand = std::function<std::shared_ptr<DriverCommand>(W2WorldState& world, const KUID& kuid)>;

    // toMainThread: where the driver's messages for the main thread go; none
    // posts them to the world's owner window.
    TestTrackWorldModuleParts(W2WorldState& world, const TestTrackWorldTrains& trains, TestTrackLoadedCourse loaded,
                              std::vector<TrainConsistEntry> defaultConsist, MakeWorkerTrain makeWorkerTrain,
                              TestTrackDrivingWorld::Poster toMainThread = {}, MakeDriverCommand makeCommand = {});
    ~TestTrackWorldModuleParts();

    // Resolves the module's camera target (a train or a vehicle of ours) to
    // the world's train.
    CameraTarget* ResolveTarget(const void* target);

    W2WorldState& world;
    TestTrackDrivingWorld driving;
    CameraWorld cameraWorld;
    ActorList actors{cameraWorld};
    uint32_t inputBits = 0, buttonBits = 0;
    oCameraExternal* external;
    oCameraRoaming* roaming;
    DrivingCameraRigOverCameras cameras;
    TestTrackWorldDialogs dialogs;
    // The world's drivers hold their orders; the worker's copy runs them.
    TestTrackDrivers drivers;
    TestTrackWorldServices services;
    TestTrackWorldTrainState trainState;
    TestTrackDisplayedQueue queue;
    TestTrackWorkerThread worker;
    // Set once the module stands.
    TestTrack* module = nullptr;
    TestTrackDisplayedState displayed;
};

// The test-track module of a world, with the parts it runs on. A confirmed
// exit quits as the driver module does (its close goes to the main thread).
class TestTrackWorldModule final : private TestTrackWorldModuleParts, public TestTrack
{
public:
    // The world's driver-command list offers every installed general
    // command ("SQ;GEN"), and the loaded train's driver has the course's orders.
    TestTrackWorldModule(W2WorldState& world, const TestTrackWorldTrains& trains, TestTrackLoadedCourse loaded,
                         std::vector<TrainConsistEntry> defaultConsist, MakeWorkerTrain makeWorkerTrain,
                         TestTrackDrivingWorld::Poster toMainThread = {}, MakeDriverCommand makeCommand = {});
    ~TestTrackWorldModule() override;

    // The world's frame runs the module's: the run follows its worker and
    // the HUD refreshes (the driver module's per-frame update).
    void UpdateInFence(float step) override;
    void SampleTrains(TestTrackWorldSample& sample) override { trainState.Sample(sample); }

    // Where the module's active camera looks from and at: the external
    // camera orbiting the train it follows, or the roaming camera over its
    // focus; false for any other camera or one without a target.
    bool GetView(WorldCoordinate& eye, WorldCoordinate& target);
    TestTrackWorldDialogs& GetDialogs() { return dialogs; }
    TestTrackDrivingWorld& GetDrivingWorld() { return driving; }
    TestTrackWorldServices& GetServices() { return services; }
    // The worker world running the test ahead (its finish can be waited for on any thread).
    TestTrackWorkerThread& GetWorker() { return worker; }
    TestTrackWorldTrainState& GetTrainState() { return trainState; }
    TestTrackDrivers& GetDrivers() { return drivers; }
    // The driver order bar's commands, as a course saves them: the focus
    // train's driver's orders ("0", "1", ... with "kuid" and "properties").
    TagContainer WriteDriverCommands();
};

// The world jobs of the test track: a world's course load builds the course
// and spawns its train in the world's trains (found by the finder the
// program installs); the world's TestTrack module is a TestTrackWorldModule
// over them, started as the world's job asks (the driver's session, its
// driving, then the test's interface). A world whose trains the finder does
// not find goes to the services installed before these.
//
// Lock: m_lock guards the finder, the worker train's and commands' makers, the posters, the
// driver keys, the default consist, the course grounds, the HUD parts and the loaded courses; never held
// while a job runs.
class TestTrackModuleJobs final : public TestTrackJobsRelay
{
public:
    using Finder = std::function<TestTrackWorldTrains(W2WorldState& world)>;

    explicit TestTrackModuleJobs(W2WorldJobServices& inner) : TestTrackJobsRelay(inner) {}

    // Installs the services once, over those installed now (the worker's
    // among them); any thread.
    static TestTrackModuleJobs& Install();
    void SetFinder(Finder finder);
    void SetWorkerTrainMaker(TestTrackWorldModuleParts::MakeWorkerTrain make);
    // How the worlds' driver commands are made (none: no command is made).
    void SetDriverCommandMaker(TestTrackWorldModuleParts::MakeDriverCommand make);
    TestTrackWorldModuleParts::MakeDriverCommand GetDriverCommandMaker();
    // Where the modules' messages for the main thread go (none: the world's
    // owner window); one set for a world goes before it (none: removed), for
    // a world whose module's window is not the world's owner window.
    void SetMainThreadPoster(TestTrackDrivingWorld::Poster poster);
    void SetMainThreadPoster(const W2WorldState& world, TestTrackDrivingWorld::Poster poster);
    // The driver's key bindings the world's next test-track modules bind
    // (none: no keys); an empty list removes them.
    void SetDriverKeys(const W2WorldState& world, std::vector<KeyboardMap::KeyBinding> keys);
    // The train a course gets when neither the load nor the previous test names one.
    void SetDefaultConsist(std::vector<TrainConsistEntry> consist);
    // The sections a load builds when it names no course and no previous
    // test left any (none: an empty course waits for a new test), run for
    // the duration in seconds.
    void SetDefaultSections(std::vector<TestTrackTrackSection> sections, int32_t duration = 0);
    // The vehicle the world's next course load puts on the course (the null
    // KUID: none named).
    void SetNextVehicle(const W2WorldState& world, const KUID& vehicle);
    // The ground the world's course loads lay their terrain in (null: none,
    // the course is laid on no ground). Kept until set again; the ground
    // must outlive the world's course loads.
    void SetCourseGround(const W2WorldState& world, Ground* ground);
    // The parts of the HUD the world's next test-track modules are made
    // with (null: none, the driver HUD); they must outlive those modules.
    void SetHUDParts(const W2WorldState& world, const TestTrackHUDParts* parts);

    void LoadTestTrackCourse(W2WorldState& world, const KUID& course, CXStream* data) override;
    std::unique_ptr<HolvarInterfaceModule> CreateModule(W2WorldState& world, W2ModuleKind kind) override;
    void StartDriverModule(HolvarInterfaceModule& module, W2ModuleKind kind) override;

private:
    TestTrackWorldTrains Find(W2WorldState& world);

    std::mutex m_lock;
    Finder m_finder;
    TestTrackWorldModuleParts::MakeWorkerTrain m_makeWorkerTrain;
    TestTrackWorldModuleParts::MakeDriverCommand m_makeCommand;
    TestTrackDrivingWorld::Poster m_poster;
    std::vector<TrainConsistEntry> m_defaultConsist;
    std::vector<TestTrackTrackSection> m_defaultSections;
    int32_t m_defaultDuration = 0;
    std::map<const W2WorldState*, KUID> m_nextVehicle;
    std::map<const W2WorldState*, Ground*> m_grounds;
    std::map<const W2WorldState*, TestTrackHUDParts> m_hudParts;
    std::map<const W2WorldState*, TestTrackDrivingWorld::Poster> m_posters;
    std::map<const W2WorldState*, std::vector<KeyboardMap::KeyBinding>> m_keys;
    std::map<const W2WorldState*, TestTrackLoadedCourse> m_loaded;
};
