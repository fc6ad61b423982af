#pragma once

#include "driver/HolvarDriverInterface.h"
#include "hud/TestTrackCourseSaver.h"
#include "hud/TestTrackHUD.h"
#include "series/GraphSampleBuffer.h"
#include "graphs/TestTrackPhysicsBuffers.h"
#include "run/TestTrackRun.h"

#include "containers/TagContainer.h"
#include "kuid/KUID.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class DriverCommands;

// An order the test's order bar offers: the driver command that makes it
// and the caption its menu item shows.
struct TestTrackOrderChoice
{
    KUID command;
    std::string caption;
};

// What the test track needs of the driving world beyond the driver module's.
class TestTrackWorld
{
public:
    virtual ~TestTrackWorld() = default;
    virtual bool IsWhollyDerailed(DrivingTrain& train) = 0;
    // The train has a vehicle that may lead it.
    virtual bool HasLeadVehicle(DrivingTrain& train) = 0;
    virtual void DestroyTrain(DrivingTrain& train) = 0;
    // Throttle to 0, brakes applied, every vehicle stopped.
    virtual void StopTrain(DrivingTrain& train) = 0;
    // Placed at the course's start with the course's driver commands.
    virtual void PlaceAtCourseStart(DrivingTrain& train, const KUID& course) = 0;
    virtual KUID GetVehicleKUID(DrivingVehicle& vehicle) = 0;
    virtual void ShowWarning(const std::string& text) = 0;
    // OK and Cancel; the answer comes back once.
    virtual void Confirm(const std::string& text, std::function<void(bool)> answer) = 0;
    // The close goes on (true) or is withdrawn.
    virtual void ContinueClose(bool close) = 0;
    virtual TagContainer GetSettingsSection(const char* name) = 0;
    virtual void SetSettingsSection(const char* name, const TagContainer& section) = 0;
    // The course asset's spec can be had.
    virtual bool CourseExists(const KUID& course) = 0;
    // The engine spec re-reads its asset's configuration.
    virtual void ReloadEngineSpec(const KUID& engine) = 0;
    virtual int32_t GetInterfaceUnits() = 0;
    virtual void SetInterfaceUnits(int32_t units) = 0;
    // The HUD's graph list.
    virtual TagContainer SaveGraphList() = 0;
    virtual void ClearGraphs() = 0;
    // The railyard rule's default consist.
    virtual std::vector<TestTrackPreviousTest::Car> GetDefaultConsist() = 0;
    // The course of the sections built into the world (its start kept).
    virtual bool BuildCourse(const std::vector<TestTrackTrackSection>& sections) = 0;
    // The world's trains replaced by the consist at the course's start with
    // a driver and the course's commands; the errors and warnings it logged.
    virtual int32_t SpawnTestTrain(const std::vector<TestTrackPreviousTest::Car>& consist, const KUID& course,
                                   std::string& log) = 0;
    virtual void ShowResults(const std::string& title, const std::string& log) = 0;
    virtual std::string GetAssetName(const KUID& kuid) = 0;
    // The view's set-up.
    virtual void RunScriptsOnce() = 0;
    virtual void OpenNewTestDialog() = 0;
    // The train's replication node gets the world's local owner.
    virtual void TakeOwnership(DrivingTrain& train) = 0;
    // The interface library's "ForceUpdateControls" for the train.
    virtual void ForceUpdateControls(DrivingTrain& train) = 0;
    // The track position of the train's front end becomes the course's start;
    // its place in the world is given back.
    virtual WorldCoordinate MarkCourseStart(DrivingTrain& train) = 0;
    virtual WorldCoordinate GetCourseStartPosition() = 0;
    // The editor's vehicle-adding tool (tool 96 of mode 11).
    virtual void SelectAddVehicleTool() = 0;
    // The world's DCC mode (the world's interface flag): on, the driver's
    // keys are the DCC ones rather than the cab's.
    virtual void SetDCCMode(bool /*on*/) {}
    // The course the world's course load left (its asset, duration and
    // sections); false when it left none.
    virtual bool GetLoadedCourse(KUID& /*course*/, int32_t& /*duration*/,
                                 std::vector<TestTrackTrackSection>& /*sections*/)
    {
        return false;
    }
    // The order queue of the train's driver; none when it has no driver.
    virtual std::shared_ptr<DriverCommands> GetDriverCommands(DrivingTrain& /*train*/) { return nullptr; }
    // The orders the world's driver commands offer, in the list's order.
    virtual std::vector<TestTrackOrderChoice> GetOrderChoices() { return {}; }
    // A new order of the command for the train's driver, where its queue's
    // insert position says; false when none was queued.
    virtual bool QueueOrder(DrivingTrain& /*train*/, const KUID& /*command*/) { return false; }
};

// What the module's HUD is made with: its dialogs' windows, the course
// saver, the graphs' display and the screen's height.
struct TestTrackHUDParts
{
    TestTrackHUDWindows& windows;
    TestTrackCourseSaver& saver;
    GraphSampleBuffer::Attachment& display;
    float screenHeight = 768.0f;
};

class lyrTestTrackHUD;

// The interface module of the test track: the driver module with a test
// (course, duration, sections, one train) run ahead by a worker world.
// Only testing (mode 0) and the train edit modes 11 and 12 are allowed;
// leaving testing stops or removes the trains, entering it keeps one train,
// places it at the course's start and restarts the run from time 0.
class TestTrack : public HolvarDriverInterface
{
public:
    // Starts on the roaming camera over the end of the course's run-in.
    TestTrack(DrivingWorld& world, DrivingCameraRig& cameras, DrivingDialogs& dialogs, TestTrackWorld& testWorld,
              TestTrackDisplayedWorld& displayed, TestTrackWorkerLink& worker);
    ~TestTrack() override;

    static KUID GetInterfaceLibraryKUID() { return KUID(401543, 3000, 0); }

    // Given before InitInterface, the module's HUD is the test track's
    // layer; without them it is the driver HUD. The parts outlive the module.
    void SetHUDParts(const TestTrackHUDParts& parts) { m_hudParts = std::make_unique<TestTrackHUDParts>(parts); }
    // The driver module's start-up with the test track's HUD, then the
    // world's loaded course (or the previous test), the test's view, and,
    // with a course, its run on a new worker.
    void InitInterface() override;
    // The test track's layer when it is the module's HUD.
    lyrTestTrackHUD* GetTestTrackHUD() const;

    bool IsModeAllowed(int32_t mode) const override { return TestTrackIsModeAllowed(mode); }
    bool SetMode(int32_t mode, bool notify) override;
    void UpdateModule(float dt) override;

    bool PrepareTrainEdit();
    bool BeginTest();

    // The exit: a prompt, then on OK the in-memory engine edits reverted,
    // the test kept for the next session and the worker gone.
    void RequestExit();
    void OnExitPromptResult(bool confirmed);
    bool IsExitPromptOpen() const { return m_exitPromptOpen; }

    void SetEngineSpecEdited(const KUID& engine, bool edited) { m_engineEdits.SetEdited(engine, edited); }
    const TestTrackEngineEdits& GetEngineEdits() const { return m_engineEdits; }

    // A new test: the given consist (none: the focus train's, which goes, or
    // the default one) and graph selection (none: the HUD's), a new course,
    // train, graphs and worker. Nothing without sections.
    void StartNewTest(const KUID& course, int32_t duration, const std::vector<TestTrackTrackSection>& sections,
                      const std::vector<TestTrackPreviousTest::Car>* consist, const TagContainer* graphs);
    // The same course again with the current train.
    void RestartTest();
    // The view of the current test: the first train with vehicles followed
    // by the external camera, else the roaming camera at the course's start
    // with the tool that adds vehicles; without sections, the new-test dialog.
    void ResetTest();
    TestTrackPhysicsBuffers* GetBuffers() const { return m_buffers.get(); }
    // The world's trains as the add-graph menu lists them (none without a world of trains).
    virtual void SampleTrains(TestTrackWorldSample& sample) { sample.clear(); }
    // The HUD's add-graph menu for the world's trains in a window so high.
    void BuildGraphMenu(TagContainer& menu, int32_t windowHeight);

    void LoadPreviousTest();
    void SavePreviousTest();

    TestTrackCourse& GetCourse() { return m_course; }
    const std::string& GetTestName() const { return m_testName; }
    void SetTestName(const std::string& name) { m_testName = name; }
    TestTrackRun& GetRun() { return m_run; }
    KUID GetVehicleKUID(DrivingVehicle& vehicle) { return m_testWorld.GetVehicleKUID(vehicle); }
    // What the HUD's order bar shows: the focus train's driver's orders.
    std::shared_ptr<DriverCommands> GetOrderBarCommands();
    // What its order menu offers, and a pick of it: a new order for the
    // focus train's driver (false without one). The run sees the change at
    // its next capture and restarts the worker from the displayed time.
    std::vector<TestTrackOrderChoice> GetOrderChoices() { return m_testWorld.GetOrderChoices(); }
    bool AddOrder(const KUID& command);
    const TagContainer& GetPendingGraphs() const { return m_pendingGraphs; }

protected:
    std::unique_ptr<HolvarDriverInterfaceHUD> MakeHUD() override;

private:
    std::vector<TestTrackPreviousTest::Car> FocusConsist();
    void SpawnTrain(const std::vector<TestTrackPreviousTest::Car>& consist);
    void StartRun(TagContainer selection);

    TestTrackWorld& m_testWorld;
    TestTrackWorkerLink& m_worker;
    std::unique_ptr<TestTrackPhysicsBuffers> m_buffers;
    TestTrackRun m_run;
    TestTrackCourse m_course;
    std::string m_testName;
    TestTrackEngineEdits m_engineEdits;
    TagContainer m_pendingGraphs;
    std::unique_ptr<TestTrackHUDParts> m_hudParts;
    bool m_exitPromptOpen = false;
};
