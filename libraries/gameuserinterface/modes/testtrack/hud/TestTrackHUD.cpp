/*
 * Holds the state and logic of the test track's panels without drawing anything. Menu items,
 * buttons and the seek bar come in as calls, which are passed on to the module or to the windows.
 * Refresh works out the values that the panels then read through the getters. The list of graph
 * rows is kept in step with the graphs attached in the module: a row is added after its graph
 * attached and the graph is detached when the row goes.
 */
#include "hud/TestTrackHUD.h"

#include <algorithm>
#include <cstdio>

const TestTrackHUD::MenuItem TestTrackHUD::kMenuItems[7] = {
    {"NEWT", "$grps_menu_new_test"},  {"EDTT", "$grps_menu_edit_test"}, {"SAVT", "$grps_menu_save_test"},
    {"-", "-"},                        {"EDES", "$grps_menu_edit_spec"}, {"-", "-"},
    {"QTEN", "$grps_menu_exit_testtrack"},
};

// The pause is registered with windows at once, so windows must be ready for calls when the HUD is
// constructed.
TestTrackHUD::TestTrackHUD(TestTrackHUDModule& module, TestTrackHUDWindows& windows, TestTrackCourseSaver& saver)
    : m_module(module), m_windows(windows), m_saver(saver)
{
    // The test track starts paused.
    SetPaused(true);
}

bool TestTrackHUD::HandleMenuItem(const std::string& minor)
{
    if (minor == "NEWT" || minor == "EDTT") {
        OpenNewTestDialog(minor == "EDTT");
    } else if (minor == "SAVT") {
        // The callback runs later and uses this, so the HUD must outlive the dialog. It asks the
        // module for the course again then, so the save takes the course as it is at that time.
        m_windows.OpenSaveAsset(m_module.GetCourse().courseKuid, [this](const TestTrackCourseSaver::Request& request) {
            m_saver.Save(request, m_module.GetCourse());
        });
    } else if (minor == "EDES") {
        KUID vehicle;
        if (m_module.GetEngineToEdit(vehicle))
            m_windows.EditEngine(vehicle);
    } else if (minor == "QTEN") {
        m_module.CloseWindow();
    } else if (minor == "save") {
        // Results are complete once recording has reached the test's duration: with 120 s and 90 s
        // recorded the user is asked first, at 120 s the dialog opens directly.
        if (m_module.GetRecordedTime() >= float(m_module.GetCourse().duration))
            m_windows.OpenSaveResults();
        else
            m_windows.Confirm(m_windows.Localise("$dlg_save_testtrack_results_not_buffered"),
                              [this] { m_windows.OpenSaveResults(); });
    } else if (minor == "grid") {
        m_grid = m_grid != 0.0f ? 0.0f : 1.0f;
        m_windows.SetGridHidden(m_grid == 0.0f);
    } else if (minor == "clear-anchors") {
        m_windows.ClearGraphAnchors();
    } else if (minor == "reset") {
        m_grid = 1.0f;
        m_windows.SetGridHidden(false);
        ClearGraphs();
    } else {
        // A minor that matches no command is tried as a graph path, so a path equal to one of the
        // ids above could not be added from a menu. An unknown path gives the false that hands the
        // event on.
        return AddGraph(minor);
    }
    return true;
}

void TestTrackHUD::OpenNewTestDialog(bool edit)
{
    // The fill function captures edit by value because a window may call it after this method has
    // returned.
    m_module.SetMode(0, true);
    // Editing fills the dialog from the current test.
    auto fill = [this, edit](DlgNewTestTrackTest& dialog) {
        if (!edit)
            return;
        const TestTrackCourse& course = m_module.GetCourse();
        // A test without a course asset can only be shown by its own duration and sections;
        // otherwise the dialog selects the asset.
        if (course.courseKuid.IsNull())
            dialog.FillCustom(float(course.duration), course.sections);
        else
            dialog.SelectCourse(course.courseKuid);
    };
    auto chosen = [this](DlgNewTestTrackTest& dialog) { OnNewTestChosen(dialog); };
    if (m_windows.OpenNewTestWindow(chosen, fill)) {
        // A dialog left from an earlier call is dropped, so GetNewTestDialog returns null while
        // the window has the dialog.
        m_newTest.reset();
        return;
    }
    m_newTest = std::make_unique<DlgNewTestTrackTest>(m_windows.GetNewTestServices(), chosen);
    fill(*m_newTest);
}

void TestTrackHUD::OnNewTestChosen(DlgNewTestTrackTest& dialog)
{
    KUID course;
    int32_t duration = 0;
    std::vector<TestTrackTrackSection> sections;
    dialog.GetResult(course, duration, sections);
    m_module.StartNewTest(course, duration, sections);
    SetPaused(true);
    m_addTop = m_paneTop + 2.0f;
}

void TestTrackHUD::OnEngineSaved(const KUID& engine, int32_t mode)
{
    m_module.SetEngineSpecEdited(engine, mode == 0);
    // The pause is lifted for the restart and then put back as it was, so an engine edit does not
    // start a paused test or stop a running one.
    const bool paused = m_windows.IsPauseRegistered("hud");
    SetPaused(false);
    m_module.RestartTest();
    SetPaused(paused);
}

void TestTrackHUD::SetPaused(bool paused)
{
    // The flag and the registry entry change together. The seek buttons register under their own
    // names, so letting go of one does not lift this pause.
    m_paused = paused;
    m_windows.PauseRegister("hud", paused);
}

void TestTrackHUD::OnSeekButton(bool forward, bool pressed)
{
    m_windows.PauseRegister(forward ? "FFWD" : "RWND", pressed);
    // Each click steps from the current time: at 12 s, forward asks for 17 and rewind for 7. A
    // held button repeats the click and so keeps stepping.
    const float now = m_module.GetCurrentTime();
    m_module.SeekTo(forward ? now + 5.0f : now - 5.0f);
}

void TestTrackHUD::OnSeekButtonReleased(bool forward)
{
    m_windows.PauseRegister(forward ? "FFWD" : "RWND", false);
}

void TestTrackHUD::OnSeekBar(float value)
{
    // The value is a fraction of the duration, so 0.25 of a 120 s test seeks to 30 s. It is stored
    // at once, so the bar need not wait for the next Refresh.
    m_seekValue = value;
    m_module.SeekTo(float(m_module.GetCourse().duration) * value);
}

std::string TestTrackHUD::ClockText(float seconds)
{
    // The upper limit of 5999 s is 99:59, the last time that fits two digits of minutes. Fractions
    // are cut off, so 125.9 gives 02:05, and a negative time gives 00:00.
    const int32_t whole = int32_t(std::clamp(seconds, 0.0f, 5999.0f));
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d", whole / 60, whole % 60);
    return text;
}

void TestTrackHUD::Refresh(float dt, float screenHeight, bool orderBarVisible, float orderBarTop)
{
    m_timeBottom = (orderBarVisible ? orderBarTop : screenHeight) - 10.0f;
    const float target = m_graphOpen ? 200.0f : 20.0f;
    // The height closes part of the gap to its target each frame: opening from 20 with dt 0.02
    // moves a fifth of 180, to 56. The limit of 1 keeps a frame longer than 0.1 s from
    // overshooting.
    m_graphHeight += (target - m_graphHeight) * std::min(10.0f * dt, 1.0f);
    const float duration = float(m_module.GetCourse().duration);
    m_progress = duration > 0.0f ? std::clamp(m_module.GetRecordedTime() / duration, 0.0f, 1.0f) : 0.0f;
    const float t = m_module.GetCurrentTime();
    // While the user drags, the bar keeps the user's value; the clock goes on showing the module's
    // time. A duration of 0 puts the bar at 0 instead of dividing by it.
    if (!m_dragging)
        m_seekValue = duration > 0.0f ? std::min(t / duration, 1.0f) : 0.0f;
    m_clock = ClockText(t);
}

void TestTrackHUD::ToggleGraphPanel()
{
    m_graphOpen = !m_graphOpen;
}

std::string TestTrackHUD::GetShowHideText()
{
    return m_windows.Localise(m_graphOpen ? "$testtrack_graph_panel_hide" : "$testtrack_graph_panel_show");
}

bool TestTrackHUD::AddGraph(const std::string& path)
{
    GraphRow row;
    std::string longName;
    // The module fills caption, name and colour; when it refuses the path nothing has been added
    // yet and the list stays as it was.
    if (!m_module.AttachGraph(path, row.caption, longName, row.colour))
        return false;
    row.path = path;
    row.tooltip = longName + "\n" + m_windows.Localise("$testtrack_graph_panel_rem_tt");
    row.top = m_addTop;
    m_addTop += kRowHeight;
    m_rows.push_back(std::move(row));
    return true;
}

// Rows stand kRowHeight apart from the pane's top: with m_paneTop 0, three rows get 2, 22 and 42,
// and the add button 62. AddGraph continues the same spacing without a new layout.
void TestTrackHUD::Relayout()
{
    float y = m_paneTop;
    for (GraphRow& row : m_rows) {
        row.top = y + 2.0f;
        y += kRowHeight;
    }
    m_addTop = y + 2.0f;
}

void TestTrackHUD::RemoveGraph(size_t row)
{
    if (row >= m_rows.size())
        return;
    // The detach needs the row's path, so it comes before the erase. The rows below then move up
    // one place.
    m_module.DetachGraph(m_rows[row].path);
    m_rows.erase(m_rows.begin() + std::ptrdiff_t(row));
    Relayout();
}

void TestTrackHUD::ClearGraphs()
{
    for (const GraphRow& row : m_rows)
        m_module.DetachGraph(row.path);
    m_rows.clear();
    Relayout();
}

void TestTrackHUD::LoadGraphList(const TagContainer& list)
{
    // A saved list fills an empty panel only; with rows already shown it is ignored, so they are
    // not added twice.
    if (!m_rows.empty() || !list.IsAssigned())
        return;
    bool added = false;
    list.ForEachTag([&](const TagView& tag) {
        if (tag.IsSoup())
            return;
        const Zel::PString path = tag.GetString();
        // Text is checked for null before a string is made from it. Paths the module does not know
        // are skipped, and the panel opens only if at least one graph was added.
        if (path.Text() && AddGraph(path.Text()))
            added = true;
    });
    if (added)
        m_graphOpen = true;
}

// Writes each path under its row number, "0", "1" and so on, into a new container, so entries of a
// longer earlier list do not survive.
void TestTrackHUD::SaveGraphList(TagContainer& list) const
{
    list = TagContainer::MakeNew();
    for (size_t i = 0; i < m_rows.size(); ++i)
        list.SetString(TagContainer::MakeTagName(std::to_string(i).c_str()), Zel::PString(m_rows[i].path.c_str()));
}

std::vector<std::pair<std::string, std::string>> TestTrackHUD::GraphOptions()
{
    // The second string of each pair is a minor that HandleMenuItem handles. The grid entry's
    // caption names what a click would do, so it follows the current state.
    return {
        {m_windows.Localise("$testtrack_graph_panel_option_save"), "save"},
        {m_windows.Localise(m_grid != 0.0f ? "$testtrack_graph_panel_option_hide_grid"
                                           : "$testtrack_graph_panel_option_show_grid"),
         "grid"},
        {m_windows.Localise("$testtrack_graph_panel_option_clear_anchors"), "clear-anchors"},
        {m_windows.Localise("$testtrack_graph_panel_option_reset"), "reset"},
    };
}
