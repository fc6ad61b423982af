#pragma once

#include "hud/TestTrackHUD.h"
#include "module/TestTrack.h"

#include "series/GraphSampleBuffer.h"

// The test-track HUD's view of its module: the test, the run's times and
// graphs (through the HUD's graph display), the engine under test.
class TestTrackHUDLink : public TestTrackHUDModule
{
public:
    TestTrackHUDLink(TestTrack& module, GraphSampleBuffer::Attachment& display) : m_module(module), m_display(display)
    {
    }

    TestTrackCourse& GetCourse() override { return m_module.GetCourse(); }
    void SetMode(int32_t mode, bool notify) override { m_module.SetMode(mode, notify); }
    void StartNewTest(const KUID& course, int32_t duration, const std::vector<TestTrackTrackSection>& sections) override
    {
        m_module.StartNewTest(course, duration, sections, nullptr, nullptr);
    }
    void RestartTest() override { m_module.RestartTest(); }
    void SeekTo(float t) override { m_module.GetRun().SeekTo(t); }
    float GetRecordedTime() override;
    float GetCurrentTime() override;
    bool AttachGraph(const std::string& path, std::string& shortName, std::string& longName, float colour[4]) override;
    void DetachGraph(const std::string& path) override;
    void SetEngineSpecEdited(const KUID& engine, bool inMemory) override
    {
        m_module.SetEngineSpecEdited(engine, inMemory);
    }
    // The focus vehicle when it is a powered engine, else its train's first one.
    bool GetEngineToEdit(KUID& vehicle) override;
    void CloseWindow() override { m_module.RequestExit(); }

private:
    TestTrack& m_module;
    GraphSampleBuffer::Attachment& m_display;
};
