#pragma once

#include "graphs/TestTrackSamples.h"
#include "series/GraphSampleBuffer.h"

#include "containers/TagContainer.h"
#include "sync/CXMutex.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CXStream;

// Turns a "$" key into the user's text (the interface string table).
using TestTrackLocalise = std::function<std::string(const char* key)>;

// One recorded value of a test run: a sample buffer of one sample a second
// with the short name and the long name ("speed of <train>") the graph
// display and the results file show.
class TestTrackGraph : public GraphSampleBuffer
{
public:
    struct Kind
    {
        const char* nameKey;
        // The last element of the graph's variable path; null: no path (CSV only).
        const char* pathName;
        uint8_t unit;
        float range;
        bool isSigned;
    };

    TestTrackGraph(const Kind& kind, float duration, float interval, const std::string& ownerName,
                   const TestTrackLocalise& localise);

    const std::string& GetShortName() const { return m_shortName; }
    const std::string& GetLongName() const { return m_longName; }

private:
    std::string m_shortName;
    std::string m_longName;
};

// The graphs of one test run, written once per simulated second by the worker
// world's thread and read by the displayed world's (the HUD, the graph
// display, the results dialog). Trains are keyed 0, 1, ... in the order of the
// world's train list when their graphs were made, vehicles 0, 1, ... in each
// train's order; a graph is addressed as "t<i>/<name>" or "t<i>/v<j>/<name>".
//
// Lock order: the buffers' mutex, then the graph lock, then a graph's own
// lock (GraphSampleBuffer). Every operation holds the mutex for its whole run;
// FindGraph expects it held (Lock()).
class TestTrackPhysicsBuffers
{
public:
    static constexpr int32_t kTrainGraphs = 14;
    static constexpr int32_t kVehicleGraphs = 17;
    static const TestTrackGraph::Kind kTrainKinds[kTrainGraphs];
    static const TestTrackGraph::Kind kVehicleKinds[kVehicleGraphs];

    struct VehicleGraphs
    {
        std::string displayName;
        uint32_t id = 0;
        std::vector<std::unique_ptr<TestTrackGraph>> graphs;
    };
    struct TrainGraphs
    {
        std::string displayName;
        uint32_t id = 0;
        std::vector<std::unique_ptr<TestTrackGraph>> graphs;
        std::map<uint32_t, std::unique_ptr<VehicleGraphs>> vehicles;
    };

    // pendingGraphs: the graph selection to hand over once (unassigned: none).
    TestTrackPhysicsBuffers(int32_t duration, TagContainer pendingGraphs, TestTrackLocalise localise);
    ~TestTrackPhysicsBuffers();
    TestTrackPhysicsBuffers(const TestTrackPhysicsBuffers&) = delete;
    TestTrackPhysicsBuffers& operator=(const TestTrackPhysicsBuffers&) = delete;

    // Makes the graphs of every train of the world when none are recorded
    // (after clearing them first when asked).
    void CreateTrainGraphs(const TestTrackWorldSample& world, bool clearFirst);
    void ClearTrains();
    // The pending selection, once; unassigned after.
    TagContainer TakePendingGraphs();
    // Once per worker step: a sample of every graph each whole second.
    void Record(const TestTrackWorldSample& world, float dt);
    // Drops every sample from t on (all at 0); recording goes on from t.
    void TruncateAt(float t);
    // The graph a variable path names, or null. Call with the mutex held.
    TestTrackGraph* FindGraph(const std::string& path);

    // The module's view: false, zero or empty where nothing matches.
    // Attaches the graph to the attachment; names and colour only when it took it.
    bool GetGraphInfo(const std::string& path, GraphSampleBuffer::Attachment& attachment, std::string& shortName,
                      std::string& longName, float colour[4]);
    bool ApplyToGraph(const std::string& path, GraphSampleBuffer::Attachment& attachment);
    float GetRecordedTime();
    float GetDuration() const { return m_duration; }
    // Display name to id of every recorded train (vehicle); equal names keep the last.
    void ListTrains(std::map<std::string, int32_t>& out);
    void ListVehicles(std::map<std::string, int32_t>& out);
    // The CSV text of a recorded train's (vehicle's) graphs, one line a
    // second from 0 while below the recorded time. False and nothing written
    // for an id that is not recorded.
    bool WriteTrainResults(uint32_t id, CXStream& stream);
    bool WriteVehicleResults(uint32_t id, CXStream& stream);

    CXMutex& Lock() { return m_mutex; }

private:
    std::unique_ptr<TrainGraphs> MakeTrain(const TestTrackTrainSample& train);
    std::string Header(const std::vector<std::unique_ptr<TestTrackGraph>>& graphs);
    bool WriteResults(const std::vector<std::unique_ptr<TestTrackGraph>>& graphs, std::initializer_list<size_t> groups,
                      CXStream& stream);

    CXMutex m_mutex;
    TestTrackLocalise m_localise;
    std::map<uint32_t, std::unique_ptr<TrainGraphs>> m_trains;
    TagContainer m_pendingGraphs;
    const float m_duration;
    const float m_sampleInterval = 1.0f;
    float m_recordedTime = 0.0f;
    float m_accumulator = 0.0f;
};

// The add-graph menu of the HUD for the world's trains: values are variable
// paths, captions localised; vehicle lists are split into submenus that fit
// a window of windowHeight pixels (at least 5 entries each).
void TestTrackBuildGraphMenu(TagContainer& menu, const TestTrackWorldSample& world, int32_t windowHeight,
                             const TestTrackLocalise& localise);
// The largest number of vehicle entries one submenu shows in a window so high.
int32_t TestTrackGraphMenuLimit(int32_t windowHeight);
