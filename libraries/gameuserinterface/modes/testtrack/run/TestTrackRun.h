#pragma once

#include "worker/TestTrackWorker.h"

#include "containers/TagContainer.h"
#include "kuid/KUID.h"
#include "persistence/TestTrackCourse.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

// The hand controls of the focus train as the displayed world holds them.
struct TestTrackControls
{
    int32_t controlMode = 0;
    uint32_t control0 = 0;
    float throttle = 0.0f;
    uint8_t controlByte = 0;
    float trainBrake = 0.0f;
    float independentBrake = 0.0f;
    int32_t dynamicBrake = 0;
    uint32_t control1 = 0, control2 = 0, control3 = 0;
    int32_t reverser = 1;
    uint64_t control4 = 0;
};

// The displayed world as the test run uses it, on its world-state thread.
class TestTrackDisplayedWorld
{
public:
    virtual ~TestTrackDisplayedWorld() = default;
    virtual float GetClockTime() = 0;
    virtual void SetClockTime(float t) = 0;
    // The clock advances (not paused, or run-while-paused).
    virtual bool IsClockRunning() = 0;
    // Mode 0 is testing.
    virtual int32_t GetMode() = 0;
    // False without a focus train.
    virtual bool GetFocusControls(TestTrackControls& controls) = 0;
    // The focus train's driver's orders as the run compares them (their
    // commands and settings, in order); empty without a driver.
    virtual std::vector<uint8_t> GetFocusOrders() { return {}; }
    virtual std::unique_ptr<TestTrackSnapshot> TakeSnapshot() = 0;
    // Loads the snapshot and keeps the driver's view as it was.
    virtual void ApplySnapshot(const TestTrackSnapshot& snapshot) = 0;
    // The HUD's graph list.
    virtual TagContainer SaveGraphList() = 0;
    virtual void ClearGraphs() = 0;
    virtual void LoadGraphList(const TagContainer& list) = 0;
};

// The worker world as the displayed world reaches it: created, destroyed
// and sent jobs through its queue (false when the queue refused a job).
class TestTrackWorkerLink
{
public:
    virtual ~TestTrackWorkerLink() = default;
    // A new worker world seeded from the displayed world, its module to carry
    // the generation.
    virtual bool Start(uint64_t generation) = 0;
    // The recorded graphs the next worker fills (owned by the module) and
    // the test's duration.
    virtual void UseBuffers(TestTrackPhysicsBuffers* /*buffers*/, float /*duration*/) {}
    virtual void Destroy() = 0;
    virtual bool PostPlay(float from, float to) = 0;
    virtual bool PostSeek(float time) = 0;
    virtual bool PostRestart(std::unique_ptr<TestTrackSnapshot> snapshot, bool fromZero, TagContainer selection) = 0;
};

// The displayed world's side of a test run: starts workers, follows them
// each frame, sends the state back when the driver changes a control, and
// takes the worker's snapshots. Every worker gets a generation number of
// its own, carried in each job it posts; a job of an earlier generation
// (a replaced or destroyed worker) is dropped. The controls are compared in
// every control mode, so any change of a hand control restarts the worker;
// the driver's orders are compared with them, so an order added, moved or
// removed in the order bar restarts it too, from the displayed time.
class TestTrackRun
{
public:
    TestTrackRun(TestTrackDisplayedWorld& world, TestTrackWorkerLink& worker) : m_world(world), m_worker(worker) {}

    void StartWorker();
    void DestroyWorker();
    bool HasWorker() const { return m_hasWorker; }
    uint64_t GetGeneration() const { return m_generation; }

    // Once a frame.
    void UpdateModule();
    // Whether a restart was sent.
    bool CaptureControlState();
    void ResetControlState() { m_lastControls.reset(); }
    void ResyncWorker(bool fromZero);
    void SeekTo(float time);

    // Jobs from a worker.
    void ApplySnapshot(uint64_t generation, std::unique_ptr<TestTrackSnapshot> snapshot);
    void OnWorkerGraphsReady(uint64_t generation, TagContainer selection);

    static std::vector<uint8_t> SerialiseControls(const TestTrackControls& controls);

private:
    TestTrackDisplayedWorld& m_world;
    TestTrackWorkerLink& m_worker;
    bool m_hasWorker = false;
    uint64_t m_generation = 0;
    bool m_snapshotApplied = false;
    float m_lastClockTime = 0.0f;
    std::optional<std::vector<uint8_t>> m_lastControls;
};

// A test as kept between sessions in the settings section
// "testtrack-previous-test".
struct TestTrackPreviousTest
{
    struct Car
    {
        KUID kuid;
        bool reversed = false;
    };
    KUID course;
    int32_t duration = 0;
    std::vector<TestTrackTrackSection> sections;
    int32_t interfaceUnits = 0;
    std::vector<Car> train;
    bool hasTrain = false;
    TagContainer graphs;

    // courseExists: the course's spec can be had (then only "kuid" names it).
    TagContainer Write(bool courseExists) const;
    // Missing tags keep the values given as defaults.
    static TestTrackPreviousTest Read(const TagContainer& section, const TestTrackPreviousTest& defaults);
};

// A train of the world as the test's train choice sees it.
struct TestTrackTrainInfo
{
    uint32_t id = 0;
    int32_t vehicles = 0;
    bool allDerailed = false;
    bool hasLead = false;
    bool hasSteam = false;
};

// Which train takes part in a test: of the trains not wholly derailed, one
// with a lead vehicle before one without, then the one with more vehicles,
// the earlier of equals. Only the chosen train is checked for steam.
struct TestTrackTrainChoice
{
    std::optional<uint32_t> chosen;
    bool steam = false;
    // Trains to destroy: derailed ones, and, unless refused for steam, every
    // train other than the chosen one.
    std::vector<uint32_t> destroy;
};
TestTrackTrainChoice TestTrackChooseTrain(const std::vector<TestTrackTrainInfo>& trains);

// The engine specs edited in memory only; on a confirmed exit each is read
// again from its asset's configuration.
class TestTrackEngineEdits
{
public:
    void SetEdited(const KUID& engine, bool edited);
    bool IsEmpty() const { return m_edited.empty(); }
    const std::set<KUID>& GetEdited() const { return m_edited; }
    // The exit prompt's text key.
    const char* ExitPromptKey() const
    {
        return m_edited.empty() ? "$testtrack_prompt_exit" : "$testtrack_warn_in_memory_edits";
    }
    // reload re-reads one engine spec from its asset (false: none loaded).
    template <typename Reload>
    void RevertAll(Reload&& reload)
    {
        for (const KUID& kuid : m_edited)
            reload(kuid);
        m_edited.clear();
    }

private:
    std::set<KUID> m_edited;
};

class EngineSpec;
// Undoes in-memory edits of an engine spec: it re-reads the asset's own
// configuration (KOBGetAssetConfig). False, the spec untouched, without one.
bool TestTrackRevertEngine(EngineSpec* spec, const TagContainer& assetConfig);

// Whether the test-track module lets the world go to an editor mode.
inline bool TestTrackIsModeAllowed(int32_t mode)
{
    return mode == 0 || mode == 11 || mode == 12;
}
