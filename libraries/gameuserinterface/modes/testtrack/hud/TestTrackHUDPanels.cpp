/*
 * Builds the time panel and the graph panel out of interface elements and ties them to the HUD
 * logic. Events of the parts go up through Panel to the handler with the part's id as text, and
 * Route turns such an event into a call on the HUD. Update goes the other way and copies the HUD's
 * state into the elements. A click on a graph row therefore changes the HUD's list first, and the
 * buttons follow at the next Update.
 */
#include "hud/TestTrackHUDPanels.h"

#include "hud/TestTrackHUD.h"

#include "controls/IProgress.h"
#include "controls/IRadio.h"
#include "display/IGraphDisplay.h"
#include "element/IElement.h"
#include "kuid/KUID.h"
#include "pane/IScrollablePane.h"
#include "scroll/IScrollBar.h"
#include "static/IStatic.h"

#include <algorithm>

namespace {

void SetRect(IElement& e, float left, float top, float right, float bottom)
{
    e.left = left;
    e.top = top;
    e.right = right;
    e.bottom = bottom;
}

// A plain rectangle of the colour (no skin is drawn under it).
void Solid(IStatic& e, float r, float g, float b, float a)
{
    e.SetImageColour(r, g, b, a);
    e.SetFill(true);
}

// Unpacks an id of four characters, highest byte first: 0x504C4159 gives "PLAY". Zero bytes are
// left out, so a shorter id gives a shorter text and an id of 0 an empty one.
std::string IdText(uint32_t id)
{
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8)
        if (const char c = char((id >> shift) & 0xFF))
            text += c;
    return text;
}

} // namespace

// A panel hands its parts' events to the handler, then on up the tree.
class TestTrackHUDPanels::Panel : public IStatic
{
public:
    // The owner defaults to null because Make constructs its elements without arguments; SetOwner
    // follows directly after.
    explicit Panel(TestTrackHUDPanels* owner = nullptr) : m_owner(owner) {}
    void SetOwner(TestTrackHUDPanels* owner) { m_owner = owner; }
    void OnChildEvent(IElement* source, int32_t code) override
    {
        // The handler is looked up at each event, so it may be set after the panels are built.
        // Until then events just go on to the base class.
        if (m_owner && m_owner->m_handler && source && source != this)
            m_owner->m_handler(IdText(source->GetId()), code, source);
        IStatic::OnChildEvent(source, code);
    }

private:
    TestTrackHUDPanels* m_owner;
};

// Creates an element, places it, attaches it to the parent and keeps it in m_elements. The
// returned pointer stays valid when the vector grows, since only the owning pointers move. A
// parent must be made before its parts, which the destructor relies on.
template <typename T>
T* TestTrackHUDPanels::Make(IElement& parent, float left, float top, float right, float bottom, const char* id)
{
    auto element = std::make_unique<T>();
    T* made = element.get();
    SetRect(*made, left, top, right, bottom);
    if (id)
        made->SetIdFromText(id);
    IElement::AttachChild(&parent, made);
    m_elements.push_back(std::move(element));
    return made;
}

// Places the parts by offsets from their panel's edges. On a 1024 by 768 screen the time panel
// runs from 10 to 804 across and from 718 to 760 down, with the closed graph panel directly above
// it from 698 to 718. Update later moves both to the positions the HUD works out.
TestTrackHUDPanels::TestTrackHUDPanels(IElement& root, float width, float height, IGraphDisplay* graph)
{
    // Rectangles are on the screen; a panel moves its parts with it.
    Panel* timePanel = Make<Panel>(root, 10.0f, height - 50.0f, width - 220.0f, height - 8.0f, nullptr);
    timePanel->SetOwner(this);
    m_timePanel = timePanel;
    Solid(*m_timePanel, 0.0f, 0.0f, 0.0f, 0.8f);
    const float pl = m_timePanel->left, pt = m_timePanel->top, pr = m_timePanel->right;
    Solid(*Make<IStatic>(*m_timePanel, pl, pt, pr, pt + 2.0f, nullptr), 0.8f, 0.8f, 0.8f, 0.8f);
    m_play = Make<IRadio>(*m_timePanel, pl + 4.0f, pt + 6.0f, pl + 36.0f, pt + 38.0f, "PLAY");
    m_play->SetAssetImage(KUID(-1, 6403, 0));
    // Checked while the test is paused.
    m_play->SetToggle(true);
    m_clock = Make<IStatic>(*m_timePanel, pl + 44.0f, pt + 6.0f, pl + 90.0f, pt + 38.0f, nullptr);
    m_clock->SetText(Zel::PString("00:00"));
    m_clock->SetJustify('l');
    // In the order of the time panel's parts: each one made stands under the ones before it.
    m_seek = Make<IScrollBar>(*m_timePanel, pl + 120.0f, pt + 10.0f, pr - 30.0f, pt + 30.0f, "TIME");
    m_seek->SetHorizontal(true);
    // The range of 0 to 1 makes the bar's value the fraction that OnSeekBar expects and Refresh
    // delivers.
    m_seek->SetRange(0.0f, 1.0f, 0.0f);
    m_rewind = Make<IRadio>(*m_timePanel, pl + 96.0f, pt + 8.0f, pl + 120.0f, pt + 32.0f, "RWND");
    m_rewind->SetAssetImage(KUID(-1, 6375, 0));
    // Repeating clicks while the button is held are what make a held rewind or fast forward go on
    // in steps.
    m_rewind->SetRepeat(true);
    m_forward = Make<IRadio>(*m_timePanel, pr - 30.0f, pt + 8.0f, pr - 6.0f, pt + 32.0f, "FFWD");
    m_forward->SetAssetImage(KUID(-1, 6375, 0));
    m_forward->SetRepeat(true);
    Solid(*Make<IStatic>(*m_timePanel, pl + 120.0f, pt + 19.0f, pr - 30.0f, pt + 21.0f, nullptr), 1.0f, 1.0f, 1.0f,
          1.0f);
    // It has the same rectangle as the seek bar, so the recorded part and the seek position are
    // read on one scale.
    m_progress = Make<IProgress>(*m_timePanel, pl + 120.0f, pt + 10.0f, pr - 30.0f, pt + 30.0f, nullptr);
    const float fill[4] = {0.192f, 0.333f, 0.388f, 1.0f}, empty[4] = {0.227f, 0.227f, 0.227f, 0.6f};
    std::copy(fill, fill + 4, m_progress->fillColour);
    std::copy(empty, empty + 4, m_progress->emptyColour);
    m_progress->progress = 0.0f;

    // The panel starts at the closed height of 20, but its parts are laid out for the open height
    // of 200: the list and the graph reach down to 195.
    Panel* graphPanel = Make<Panel>(root, 10.0f, height - 70.0f, width - 220.0f, height - 50.0f, nullptr);
    graphPanel->SetOwner(this);
    m_graphPanel = graphPanel;
    Solid(*m_graphPanel, 0.0f, 0.0f, 0.0f, 0.8f);
    const float gl = m_graphPanel->left, gt = m_graphPanel->top, gr = m_graphPanel->right;
    m_showHide = Make<IRadio>(*m_graphPanel, gl + 10.0f, gt + 6.0f, gl + 40.0f, gt + 14.0f, "GVIS");
    m_showHide->SetAssetImage(KUID(-1, 6274, 0));
    m_options = Make<IRadio>(*m_graphPanel, gr - 18.0f, gt + 6.0f, gr - 10.0f, gt + 14.0f, "GOPT");
    m_options->SetAssetImage(KUID(-1, 6274, 0));
    m_pane = Make<IScrollablePane>(*m_graphPanel, gl, gt + 25.0f, gl + 120.0f, gt + 195.0f, "PANE");
    m_add = Make<IRadio>(*m_pane, gl + 2.0f, gt + 27.0f, gl + 10.0f, gt + 35.0f, "GADD");
    m_add->SetAssetImage(KUID(-1, 6209, 0));
    // A display passed in is taken from its present parent and attached here. It is not put into
    // m_elements, so it is not destroyed with the panels.
    if (graph) {
        m_graph = graph;
        m_ownGraph = false;
        graph->DetachFromParent();
        SetRect(*graph, gl + 120.0f, gt + 20.0f, gr - 30.0f, gt + 195.0f);
        graph->SetIdFromText("GRPH");
        IElement::AttachChild(m_graphPanel, graph);
    } else {
        // The same rectangle is used for a display made here, so the cursor fits either one.
        m_graph = Make<IGraphDisplay>(*m_graphPanel, gl + 120.0f, gt + 20.0f, gr - 30.0f, gt + 195.0f, "GRPH");
    }
    m_cursor = Make<IStatic>(*m_graphPanel, gl + 120.0f, gt + 20.0f, gl + 121.0f, gt + 195.0f, nullptr);
    Solid(*m_cursor, 0.8f, 0.8f, 0.8f, 0.8f);
}

TestTrackHUDPanels::~TestTrackHUDPanels()
{
    // Parts before their panels; an outside graph display stays its owner's.
    m_rowButtons.clear();
    // The caller's display may live on after the panels, so it must not stay attached to a panel
    // that is about to be destroyed.
    if (!m_ownGraph)
        m_graph->DetachFromParent();
    // Elements are removed from the back because each part was made after its panel. Clearing the
    // vector in one call would leave that order to the library.
    while (!m_elements.empty())
        m_elements.pop_back();
}

// Call it after the HUD's Refresh, whose results it reads. The order inside matters too: the graph
// panel stands on the time panel's new top, and the list and the cursor use the positions both
// panels have by then.
void TestTrackHUDPanels::Update(TestTrackHUD& hud)
{
    // The time panel's bottom 10 above the order bar or the screen's edge,
    // the graph panel on top of it at its current height.
    const float timeHeight = m_timePanel->bottom - m_timePanel->top;
    // With a screen height of 768 and no order bar the bottom is 758, so the panel, 42 high, gets
    // its top at 716. An open graph panel of 200 then starts at 516.
    m_timePanel->MoveTo(m_timePanel->left, hud.GetTimePanelBottom() - timeHeight);
    const float graphHeight = hud.GetGraphPanelHeight();
    m_graphPanel->SetSize(m_graphPanel->right - m_graphPanel->left, graphHeight);
    m_graphPanel->MoveTo(m_graphPanel->left, m_timePanel->top - graphHeight);

    m_progress->progress = hud.GetProgress();
    m_play->SetChecked(hud.IsPaused());
    m_seek->SetValue(hud.GetSeekValue(), false);
    m_clock->SetText(Zel::PString(hud.GetClockText().c_str()));
    m_showHide->SetText(Zel::PString(hud.GetShowHideText().c_str()));

    // The graph list: a row button a shown graph, rebuilt when the list
    // changed (a click only asks the logic, so no button goes inside its own
    // event), "GADD" below the last row.
    const std::vector<TestTrackHUD::GraphRow>& rows = hud.GetGraphRows();
    // Comparing paths, order included, tells whether the rows changed. While they are the same the
    // buttons are kept, so one that is being pressed is not replaced under the mouse.
    std::vector<std::string> paths;
    for (const TestTrackHUD::GraphRow& row : rows)
        paths.push_back(row.path);
    if (paths != m_rowPaths) {
        // The old buttons are destroyed before the new ones are attached to the pane. Button i
        // belongs to row i, which Route depends on.
        m_rowButtons.clear();
        for (const TestTrackHUD::GraphRow& row : rows) {
            auto button = std::make_unique<IRadio>();
            button->SetIdFromText("GREM");
            button->SetText(Zel::PString(row.caption.c_str()));
            button->SetToolTip(Zel::PString(row.tooltip.c_str()));
            button->SetAssetImage(KUID(-1, 6209, 0));
            IElement::AttachChild(m_pane, button.get());
            m_rowButtons.push_back(std::move(button));
        }
        m_rowPaths = paths;
    }
    // Positions are set at every call, not just after a rebuild, because the rows' tops are
    // relative to the pane and the pane moves with its panel.
    for (size_t i = 0; i < rows.size(); ++i)
        SetRect(*m_rowButtons[i], m_pane->left + 2.0f, m_pane->top + rows[i].top, m_pane->left + 10.0f,
                m_pane->top + rows[i].top + 8.0f);
    SetRect(*m_add, m_pane->left + 2.0f, m_pane->top + hud.GetAddTop(), m_pane->left + 10.0f,
            m_pane->top + hud.GetAddTop() + 8.0f);

    // The cursor at the seek bar's fraction, from under the graph panel's
    // buttons down to the seek bar's bottom.
    const float x = m_seek->left + m_seek->GetValue() * (m_seek->right - m_seek->left);
    m_cursor->left = x;
    m_cursor->right = x + 1.0f;
    m_cursor->top = m_graphPanel->top + 20.0f;
    m_cursor->bottom = m_seek->bottom;
}

// Turns a part's event into the HUD call it stands for. An id or code without a branch, such as a
// click on GADD or GOPT, does nothing here.
void TestTrackHUDPanels::Route(TestTrackHUD& hud, const std::string& id, int32_t code, IElement* source)
{
    constexpr int32_t kClick = 1, kValueChanged = 108;
    if (id == "GREM" && code == kClick) {
        // Row buttons share one id, so the source pointer tells which row was clicked. RemoveGraph
        // changes the HUD's rows but not m_rowButtons, so the loop can run on and the clicked
        // button still exists when its event ends.
        for (size_t i = 0; i < m_rowButtons.size(); ++i)
            if (m_rowButtons[i].get() == source)
                hud.RemoveGraph(i);
    } else if (id == "PLAY" && code == kClick) {
        // PLAY is a toggle, so its checked state is passed on as the new pause state.
        hud.OnPlay(m_play->IsChecked());
    } else if ((id == "RWND" || id == "FFWD") && code == kClick) {
        // The button's pressed state goes along so that the world is held paused while it is down.
        hud.OnSeekButton(id == "FFWD", (id == "FFWD" ? m_forward : m_rewind)->IsPressed());
    } else if ((id == "RWND" || id == "FFWD") && code == IRadio::kCheckedChanged) {
        // The change of the checked state is taken as the button's release and ends the pause that
        // its click registered.
        hud.OnSeekButtonReleased(id == "FFWD");
    } else if (id == "TIME" && code == kValueChanged) {
        hud.OnSeekBar(m_seek->GetValue());
    } else if (id == "GVIS" && code == kClick) {
        hud.ToggleGraphPanel();
    }
}

void TestTrackHUDPanels::SetVisible(bool visible)
{
    // Switching the two panels is enough, as the other elements are attached beneath them.
    m_timePanel->SetVisible(visible);
    m_graphPanel->SetVisible(visible);
}
