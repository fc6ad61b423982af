#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class IElement;
class IGraphDisplay;
class IProgress;
class IRadio;
class IScrollBar;
class IStatic;
class TestTrackHUD;

// The HUD's drawn panels, built in code under the HUD's root element: the
// time panel along the bottom (play, clock, rewind, the seek bar over the
// computed-ahead progress, fast forward) and above it the graph panel
// (show/hide, options, the graph display and the time cursor over it). The
// seek bar, the progress and the graph display share one horizontal extent,
// so the cursor stands at the seek bar's fraction of the test. Each frame
// the panels take the HUD's values. The panels own their elements; the root
// only holds them. UI thread only.
class TestTrackHUDPanels
{
public:
    // width, height: the screen's when the HUD is built. graph: the graph
    // display the panel shows (its owner's, placed in the panel and taken
    // out again at the end); none: one of the panels' own.
    TestTrackHUDPanels(IElement& root, float width, float height, IGraphDisplay* graph = nullptr);
    ~TestTrackHUDPanels();
    TestTrackHUDPanels(const TestTrackHUDPanels&) = delete;
    TestTrackHUDPanels& operator=(const TestTrackHUDPanels&) = delete;

    // The events of the panels' parts, by id ("PLAY", "RWND", "FFWD",
    // "TIME", "GVIS", "GOPT", "GADD", "GREM") and element, before they go on
    // to the root.
    using EventHandler = std::function<void(const std::string& id, int32_t code, IElement* source)>;
    void SetEventHandler(EventHandler handler) { m_handler = std::move(handler); }
    // A part's event as the HUD logic takes it: play and the seek buttons by
    // their pressed state, the seek bar by its value, show/hide by its click.
    // A row's "GREM" removes its graph.
    void Route(TestTrackHUD& hud, const std::string& id, int32_t code, IElement* source);
    void SetVisible(bool visible);

    // After the HUD's Refresh: the panels moved to its edges, the progress,
    // the seek bar (without its change event), the cursor, the clock and
    // the show/hide text.
    void Update(TestTrackHUD& hud);

    IStatic* GetTimePanel() const { return m_timePanel; }
    IStatic* GetGraphPanel() const { return m_graphPanel; }
    IRadio* GetPlay() const { return m_play; }
    IStatic* GetClock() const { return m_clock; }
    IScrollBar* GetSeekBar() const { return m_seek; }
    IProgress* GetProgress() const { return m_progress; }
    IGraphDisplay* GetGraphDisplay() const { return m_graph; }
    IStatic* GetTimeCursor() const { return m_cursor; }
    IRadio* GetShowHide() const { return m_showHide; }

    // The graph list: its pane, "GADD" below the rows, a "GREM" button a shown graph.
    IElement* GetListPane() const { return m_pane; }
    IRadio* GetAddButton() const { return m_add; }
    IRadio* GetOptionsButton() const { return m_options; }
    size_t GetRowCount() const { return m_rowButtons.size(); }
    IRadio* GetRow(size_t i) const { return i < m_rowButtons.size() ? m_rowButtons[i].get() : nullptr; }
    IRadio* GetRewind() const { return m_rewind; }
    IRadio* GetForward() const { return m_forward; }

private:
    class Panel;
    template <typename T>
    T* Make(IElement& parent, float left, float top, float right, float bottom, const char* id);

    std::vector<std::unique_ptr<IElement>> m_elements;
    IStatic* m_timePanel = nullptr;
    IStatic* m_graphPanel = nullptr;
    IRadio* m_play = nullptr;
    IStatic* m_clock = nullptr;
    IScrollBar* m_seek = nullptr;
    IProgress* m_progress = nullptr;
    IGraphDisplay* m_graph = nullptr;
    bool m_ownGraph = true;
    IStatic* m_cursor = nullptr;
    IRadio* m_showHide = nullptr;
    IRadio* m_rewind = nullptr;
    IRadio* m_forward = nullptr;
    IElement* m_pane = nullptr;
    IRadio* m_add = nullptr;
    IRadio* m_options = nullptr;
    std::vector<std::unique_ptr<IRadio>> m_rowButtons;
    std::vector<std::string> m_rowPaths;
    EventHandler m_handler;
};
