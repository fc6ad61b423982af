#pragma once

#include "containers/TagContainer.h"
#include "graph/TrackStretch.h"
#include "graph/TriggerBase.h"
#include "graph/WorldCel.h"
#include "manager/KOBSpecLookup.h"
#include "manager/SpecsManager.h"
#include "objects/MapKindSpecFactories.h"
#include "objects/MapKindWorld.h"
#include "LogContextCapture.h"
#include "results/VoskLogContext.h"
#include "streams/CXStreamDynamicBuffer.h"
#include "streams/CXStreamStaticBuffer.h"

#include <gtest/gtest.h>

#include <atomic>

#include <memory>
#include <string>
#include <vector>

namespace kindstest {

inline WorldCoordinate At(float x, float y, float z = 0.0f)
{
    return WorldCoordinate(0, 0, x, y, z, false);
}

inline TagContainer ConfigFromText(const std::string& text)
{
    CXStreamDynamicBuffer stream;
    stream.Write(text.data(), text.size());
    stream.Seek(0, 0);
    TagContainer config = TagContainer::MakeNew();
    EXPECT_TRUE(config.LoadFromStream(stream, false)) << text;
    return config;
}

inline std::vector<uint8_t> Bytes(CXStreamDynamicBuffer& stream)
{
    const uint8_t* data = stream.GetData();
    return std::vector<uint8_t>(data, data + stream.GetSize());
}

// A stream over bytes for a reader.
struct ReadStream
{
    explicit ReadStream(std::vector<uint8_t> bytes) : data(std::move(bytes))
    {
        stream.Attach(data.data(), data.size(), data.size());
    }
    std::vector<uint8_t> data;
    CXStreamStaticBuffer stream;
};

inline void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}
inline void PutF32(std::vector<uint8_t>& out, float f)
{
    uint32_t v;
    std::memcpy(&v, &f, 4);
    PutU32(out, v);
}

// Specs made from configuration text, outside any database: by the
// process's spec manager when there is one (the database suites keep one),
// else by a manager of the test's own with the kinds' factories.
class SpecMaker
{
public:
    SpecMaker()
    {
        if (!SpecsManager::Get()) {
            m_own = std::make_unique<SpecsManager>();
            RegisterMapKindSpecFactories(*m_own);
        }
    }
    ~SpecMaker()
    {
        m_made.clear();
        if (m_own)
            m_own->Clear();
        // The look-ups its specs made leave no remembered failures behind.
        KOBInvalidateSpecResolution();
    }
    // Each spec under a KUID of its own: the spec cache keeps them by KUID.
    SpecReference Make(const std::string& text)
    {
        static std::atomic<int32_t> next{100000};
        SpecReference spec = SpecsManager::Get()->CreateSpec(KUID(400, next++, 0), nullptr, ConfigFromText(text));
        EXPECT_TRUE(MarrowinSpec::EnsureInitialised(spec.Get())) << text;
        m_made.push_back(spec);
        return spec;
    }

private:
    std::unique_ptr<SpecsManager> m_own;
    std::vector<SpecReference> m_made;
};

// Two stretches in a row along x: 0 -> 100 -> 250 m.
struct TwoStretchTrack
{
    WorldCel cel;
    uint32_t vertices[3] = {0, 0, 0};
    uint32_t first = 0;
    uint32_t second = 0;
    TwoStretchTrack()
    {
        vertices[0] = cel.NewTrackVertex(At(0, 0));
        vertices[1] = cel.NewTrackVertex(At(100, 0));
        vertices[2] = cel.NewTrackVertex(At(250, 0));
        first = cel.Connect(vertices[0], vertices[1]);
        second = cel.Connect(vertices[1], vertices[2]);
    }
    TrackStretch* Stretch(uint32_t id) { return cel.GetTrackStretch(id); }
};

// The messages a trigger posts, in order, as "source>destination major minor".
class RecordingTriggerRouter : public TriggerRouter
{
public:
    bool NodeExists(int32_t) const override { return true; }
    bool NodeDeleting(int32_t) const override { return false; }
    void Post(int32_t source, int32_t destination, const char* major, const char* minor) override
    {
        posted.push_back(std::to_string(source) + ">" + std::to_string(destination) + " " + major + " " + minor);
    }
    double Now() const override { return now; }
    std::vector<std::string> posted;
    double now = 0.0;
};

// A world of the kinds over the test's track with a recording router for
// every script router.
class TestKindWorld : public MapKindWorld
{
public:
    explicit TestKindWorld(WorldCel* cel, TrackCircuitBlockManager* circuits = nullptr)
        : MapKindWorld(nullptr, cel, circuits)
    {
    }
    TriggerRouter* GetTriggerRouter(GSRouter*) override { return &router; }
    void OnTrainAtObject(const TracksideTrain& train, MOTrackside&) override { trainsAt.push_back(train.scriptNode); }
    RecordingTriggerRouter router;
    std::vector<int32_t> trainsAt;
};

// Log lines of the calling thread, kept for the test.
using CapturedLog = vosktest::LogContextCapture;

} // namespace kindstest
