#pragma once

#include "dialogs/DlgNewTestTrackTest.h"
#include "hud/TestTrackCourseSaver.h"

#include "containers/TagContainer.h"
#include "kuid/KUID.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// What the test-track HUD asks of its module.
class TestTrackHUDModule
{
public:
    virtual ~TestTrackHUDModule() = default;
    virtual TestTrackCourse& GetCourse() = 0;
    // Mode 0 is the test mode.
    virtual void SetMode(int32_t mode, bool notify) = 0;
    virtual void StartNewTest(const KUID& course, int32_t duration, const std::vector<TestTrackTrackSection>& sections) = 0;
    virtual void RestartTest() = 0;
    virtual void SeekTo(float t) = 0;
    virtual float GetRecordedTime() = 0;
    virtual float GetCurrentTime() = 0;
    // The graph display takes the path's graph; false for an unknown path.
    virtual bool AttachGraph(const std::string& path, std::string& shortName, std::string& longName, float colour[4]) = 0;
    virtual void DetachGraph(const std::string& path) = 0;
    virtual void SetEngineSpecEdited(const KUID& engine, bool inMemory) = 0;
    // The engine the engine editor opens on: the focus vehicle when it is an
    // engine, else the first engine of its train; false for none.
    virtual bool GetEngineToEdit(KUID& vehicle) = 0;
    virtual void CloseWindow() = 0;
};

// The windows the HUD opens and the world's pause state it uses.
class TestTrackHUDWindows
{
public:
    virtual ~TestTrackHUDWindows() = default;
    virtual std::string Localise(const char* key) = 0;
    virtual NewTestServices& GetNewTestServices() = 0;
    // The new-test dialog's window on the window system, its dialog filled
    // by fill before it shows; false when there is none (the HUD then keeps
    // a dialog of its own for the caller to show).
    virtual bool OpenNewTestWindow(DlgNewTestTrackTest::Callback /*onChosen*/,
                                   const std::function<void(DlgNewTestTrackTest&)>& /*fill*/)
    {
        return false;
    }
    // The save-as-asset dialog for the course, answering with a request.
    virtual void OpenSaveAsset(const KUID& course, std::function<void(const TestTrackCourseSaver::Request&)> onSave) = 0;
    virtual void OpenSaveResults() = 0;
    // OK and Cancel; onOK runs only on OK.
    virtual void Confirm(const std::string& text, std::function<void()> onOK) = 0;
    // Opens the engine editor, or loads the vehicle into the open one.
    virtual void EditEngine(const KUID& vehicle) = 0;
    // The pause registry of the displayed world, by element name.
    virtual void PauseRegister(const std::string& element, bool add) = 0;
    virtual bool IsPauseRegistered(const std::string& element) = 0;
    // The graph display's grid and anchors.
    virtual void SetGridHidden(bool hidden) = 0;
    virtual void ClearGraphAnchors() = 0;
};

// The test track's heads-up layer: the test menu items, the time panel
// (play, rewind and fast forward by 5 s, a seek bar over the computed-ahead
// progress, the clock), the graph panel with its list of shown graphs and
// options, and the course save. It reads the test only through its module.
class TestTrackHUD
{
public:
    struct MenuItem
    {
        const char* id;
        const char* text;
    };
    static const MenuItem kMenuItems[7];
    struct GraphRow
    {
        std::string path;
        std::string caption;
        std::string tooltip;
        float colour[4] = {1, 1, 1, 1};
        float top = 0.0f;
    };

    TestTrackHUD(TestTrackHUDModule& module, TestTrackHUDWindows& windows, TestTrackCourseSaver& saver);

    // "menu-item-selected" with the item's id (menus and context menus);
    // false when the minor is none of the HUD's (the driver HUD's then).
    bool HandleMenuItem(const std::string& minor);
    void OpenNewTestDialog(bool edit);
    // The HUD's own new-test dialog (null while a window holds it).
    DlgNewTestTrackTest* GetNewTestDialog() { return m_newTest.get(); }
    void OnNewTestChosen(DlgNewTestTrackTest& dialog);
    // The engine editor saved: mode 0 kept the edit in memory.
    void OnEngineSaved(const KUID& engine, int32_t mode);

    // Time panel.
    void SetPaused(bool paused);
    bool IsPaused() const { return m_paused; }
    void OnPlay(bool pressed) { SetPaused(pressed); }
    // A click (repeating while held) of "RWND" (back) or "FFWD".
    void OnSeekButton(bool forward, bool pressed);
    void OnSeekButtonReleased(bool forward);
    void OnSeekBar(float value);
    void SetDraggingSeekBar(bool dragging) { m_dragging = dragging; }
    // Once a frame.
    void Refresh(float dt, float screenHeight, bool orderBarVisible, float orderBarTop);
    float GetProgress() const { return m_progress; }
    float GetSeekValue() const { return m_seekValue; }
    const std::string& GetClockText() const { return m_clock; }
    float GetTimePanelBottom() const { return m_timeBottom; }
    float GetGraphPanelHeight() const { return m_graphHeight; }
    static std::string ClockText(float seconds);

    // Graph panel.
    void ToggleGraphPanel();
    bool IsGraphPanelOpen() const { return m_graphOpen; }
    std::string GetShowHideText();
    bool AddGraph(const std::string& path);
    void RemoveGraph(size_t row);
    void ClearGraphs();
    void LoadGraphList(const TagContainer& list);
    void SaveGraphList(TagContainer& list) const;
    const std::vector<GraphRow>& GetGraphRows() const { return m_rows; }
    float GetAddTop() const { return m_addTop; }
    float GetListContentHeight() const { return float(m_rows.size() + 1) * kRowHeight; }
    bool IsGridShown() const { return m_grid != 0.0f; }
    // The options menu's captions and ids, in order.
    std::vector<std::pair<std::string, std::string>> GraphOptions();

    static constexpr float kRowHeight = 20.0f;

private:
    void Relayout();

    TestTrackHUDModule& m_module;
    TestTrackHUDWindows& m_windows;
    TestTrackCourseSaver& m_saver;
    std::unique_ptr<DlgNewTestTrackTest> m_newTest;
    bool m_paused = false;
    bool m_dragging = false;
    float m_progress = 0.0f;
    float m_seekValue = 0.0f;
    std::string m_clock = "00:00";
    float m_timeBottom = 0.0f;
    float m_graphHeight = 20.0f;
    bool m_graphOpen = false;
    float m_grid = 1.0f;
    float m_paneTop = 0.0f;
    float m_addTop = 2.0f;
    std::vector<GraphRow> m_rows;
};
