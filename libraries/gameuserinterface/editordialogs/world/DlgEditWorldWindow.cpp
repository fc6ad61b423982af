/*
 * Connects the controls of one planner layout to a DlgEditWorld. Control events arrive in
 * OnElement, which passes the new value to the dialog or its services, and Sync then reads the
 * resulting state back into the controls. Work on the dialog is handed to m_run as lambdas that
 * fill locals by reference, so those locals are used only after m_run has returned. Keyframes
 * holds the window's copy of the environment's keyframes, which the clock, the colour panels and
 * the fog slider share. While m_syncing is set, OnElement ignores events, so changes the window
 * makes itself are not taken for the user's.
 */
#include "world/DlgEditWorldWindow.h"

#include "world/DlgEditWorld.h"

#include "controls/IClock.h"
#include "controls/IColors.h"
#include "controls/IDatePicker.h"
#include "controls/IEditBox.h"
#include "controls/IRadio.h"
#include "droplist/IDropList.h"
#include "scroll/IScrollBar.h"
#include "static/IStatic.h"
#include "time/TTimeDate.h"
#include "draw/DisplayInterface.h"
#include "draw/JUITexture.h"
#include "ui/TextureGroup.h"

#include <cstdio>
#include <functional>
#include <utility>
#include <vector>
#include <algorithm>
#include <iterator>

// The clock's and colour panels' view of the environment: a copy of its
// keyframes the controls edit in place (on the window's thread); the window
// writes a changed keyframe back. The clock's adds, moves and deletes go to
// the environment at once and the copy is read again, so a control's next
// look sees the keyframes in their new order. Editing is locked while the
// route is.
class DlgEditWorldWindow::Keyframes final : public UIClockEnvironment, public UIClockEditor
{
public:
    explicit Keyframes(DlgEditWorldWindow& window) : m_window(window) {}

    // One entry per keyframe, in the environment's order. In an entry, index 0 is the time, 13 the
    // value behind "FOGD", and the colours start at the offsets GetKeyframeColour lists.
    std::vector<EditWorldServices::KeyframeValues> values;
    bool running = false;
    // Sync sets this to the opposite of the dialog's reset being enabled. It stops both
    // WriteSelectedKeyframe and the water colour's edits.
    bool locked = false;
    int32_t tool = 0;

    void Assign(std::vector<EditWorldServices::KeyframeValues> keyframes)
    {
        // Keyframes past the limit are dropped from the copy only: with two too many, the last two
        // stay in the environment but the clock does not get them.
        if (keyframes.size() > size_t(IClock::kMaxKeyframes))
            keyframes.resize(size_t(IClock::kMaxKeyframes));
        // Within the reserved room: the colour sliders' pointers stay valid.
        values.assign(keyframes.begin(), keyframes.end());
    }

    // The times keep the order of values, so a position in this list is also the index the other
    // methods take.
    std::vector<float> GetKeyframeTimes() const override
    {
        std::vector<float> times;
        for (const EditWorldServices::KeyframeValues& k : values)
            times.push_back(k[0]);
        return times;
    }
    bool IsRunning() const override { return running; }
    // Returns the index the services report for the new keyframe, which is valid in the copy
    // because Edit has read it again by then. The start value of -1 stands for no keyframe.
    int32_t AddKeyframe(float time) override
    {
        int32_t index = -1;
        Edit([&](EditWorldServices& services) { index = services.AddKeyframe(time); });
        return index;
    }
    void RemoveKeyframe(int32_t index) override
    {
        Edit([&](EditWorldServices& services) { services.RemoveKeyframe(index); });
    }
    // Returns where the keyframe ended up, since a move past a neighbour changes its index. The
    // result starts as the old index.
    int32_t MoveKeyframe(int32_t index, float time) override
    {
        int32_t moved = index;
        Edit([&](EditWorldServices& services) { moved = services.MoveKeyframe(index, time); });
        return moved;
    }
    // Each edit leaves the environment's keyframes in order.
    void RebuildKeyframes() override {}
    // Gives a pointer into the copy, so writing through it changes nothing in the environment
    // until the keyframe is sent there. Keyframe 2 with item 4 gives the address of values[2][5].
    // An index outside the copy, or an item outside 1 to 5, gives null; the -1 at the head of the
    // table only fills the place of item 0 and is never used.
    float* GetKeyframeColour(int32_t keyframe, int32_t item) override
    {
        // Items 1-3 the sky's top, middle and bottom (the fog colour), 4 ambient, 5 sun.
        static constexpr int32_t kOffsets[] = {-1, 15, 19, 23, 5, 1};
        if (keyframe < 0 || size_t(keyframe) >= values.size() || item < 1 || item > 5)
            return nullptr;
        return &values[size_t(keyframe)][size_t(kOffsets[item])];
    }
    bool IsEditingLocked() const override { return locked; }
    int32_t GetActiveEnvironmentTool() const override { return tool; }
    // The ground's water colour, as the window last read it (none without a ground).
    float water[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    bool hasWater = false;
    float* GetWaterColour() override { return hasWater ? water : nullptr; }
    // The keyframes are the route's.
    void MarkWorldChanged() override
    {
        m_window.m_run([&] { m_window.m_dialog.GetServices().MarkRouteModified(); });
    }

private:
    // The edit and the reading back share one runner call, so the keyframes read are those the
    // edit left. The copy itself is replaced after the call, on the thread the controls use it
    // from.
    void Edit(const std::function<void(EditWorldServices&)>& edit)
    {
        std::vector<EditWorldServices::KeyframeValues> now;
        m_window.m_run([&] {
            EditWorldServices& services = m_window.m_dialog.GetServices();
            edit(services);
            now = services.GetKeyframes();
        });
        Assign(std::move(now));
    }

    DlgEditWorldWindow& m_window;
};

namespace dlgeditworldwindow
{
// In the order of the dialog's panel number: Sync shows the pane whose index equals it.
const char* const kPanes[] = {"GRPT", "GRPL", "GRPE"};
// Disabled while the colour controls are off.
const char* const kColourControls[] = {"CL_A", "CL_M", "CL_D", "FOGD"};
const char* const kFogCaptions[] = {"FGDL", "FGDN", "FGDT"};
} // namespace dlgeditworldwindow

// The copy's storage is reserved before the layer receives the keyframes, and both come before the
// layout is read, so no control can take a pointer into storage that would still grow. The lists
// and limits are set up next, and the closing Sync fills in the rest of the state.
DlgEditWorldWindow::DlgEditWorldWindow(UIWindowSystem* system, DlgEditWorld& dialog, Runner run,
                                       DialogRect** ownerSlot)
    : EditedWorldDialogWindow(system, "lyrEditWorld", dialog, std::move(run), ownerSlot),
      m_keyframes(std::make_unique<Keyframes>(*this)),
      m_frameTextures(std::make_unique<TextureGroup>(CXString("lyrEditWorld::m_frameTexture"), nullptr))
{
    IElement::LoadAssetImage(IElement::kStandardDialogTextures, *m_frameTextures);
    // The colour sliders hold pointers into the copy: it never reallocates.
    m_keyframes->values.reserve(size_t(IClock::kMaxKeyframes));
    // One object is passed for both roles, as it implements the environment the clock reads and
    // the editor that changes it.
    GetLayer().SetClockServices(m_keyframes.get(), m_keyframes.get());
    ReadLayout("Interface/planner/EditWorld.txt");
    KUID environment, water;
    // Stays 0 unless the services supply a date; the picker is then left as the layout made it.
    int64_t date = 0;
    m_run([&] {
        environment = m_dialog.GetEnvironmentChoice();
        water = m_dialog.GetWaterChoice();
        date = m_dialog.GetServices().GetDate();
    });
    // Filling the lists and setting the date can raise the same events as a user's choice. Without
    // the flag they would be written back to the world while the window is still being built.
    m_syncing = true;
    FillAssetList("ENVI", "?ENV", environment);
    FillAssetList("WTER", "TX;ENV;AQUA", water);
    if (auto* picker = dynamic_cast<IDatePicker*>(Find("DATE")); picker && date > 0)
        picker->SetDateFromTime(date);
    // The clock works on m_time directly: Sync stores the world's time there, and the "TIME" event
    // reads the dragged time from it.
    if (auto* clock = dynamic_cast<IClock*>(Find("TIME")))
        clock->BindFloatVariable(&m_time);
    if (auto* box = dynamic_cast<IEditBox*>(Find("SLHT"))) {
        box->multiLine = false;
        box->mode = IEditBox::kDecimal;
        box->floatMin = -3000.0f;
        box->floatMax = 3000.0f;
    }
    // Shown once the editor offers the search panel.
    for (const char* id : {"SKYF", "WATF"})
        if (IElement* button = Find(id))
            button->SetVisible(false);
    // Cleared before the first Sync, which sets and clears the flag for itself.
    m_syncing = false;
    Show(0, kCloseButton);
    Sync();
}

// Defined here, where Keyframes and TextureGroup are complete types, because the unique_ptr
// members need that to delete them.
DlgEditWorldWindow::~DlgEditWorldWindow() = default;

// May be called again at a later time: an empty function hides the two buttons once more.
void DlgEditWorldWindow::SetSearchOpener(std::function<void()> open)
{
    m_openSearch = std::move(open);
    for (const char* id : {"SKYF", "WATF"})
        if (IElement* button = Find(id))
            button->SetVisible(static_cast<bool>(m_openSearch));
}

// Each row's entry value is its index in the asset list, which is what SelectValue is given: if
// the third asset is the chosen one, value 2 is selected. Should two assets carry the same KUID,
// the later row wins. When none matches, no selection is made here.
void DlgEditWorldWindow::FillAssetList(const char* id, const char* categories, const KUID& chosen)
{
    auto* list = dynamic_cast<IDropList*>(Find(id));
    if (!list)
        return;
    std::vector<EditWorldServices::Asset> assets;
    m_run([&] { assets = m_dialog.GetServices().ListAssets(categories); });
    list->GetEntryList().DeleteAllEntries();
    int32_t selected = -1;
    for (size_t row = 0; row < assets.size(); ++row) {
        list->GetEntryList().AddEntry(Zel::PString(assets[row].name.c_str()), int32_t(row), assets[row].kuid, 0, false,
                                      false);
        if (assets[row].kuid == chosen)
            selected = int32_t(row);
    }
    // An empty result still gets one row, a placeholder with the null KUID. It is not selected
    // here, as selected is still -1.
    if (assets.empty())
        list->GetEntryList().AddEntry(Zel::PString(Localise("$misc_undefined").c_str()), 0, KUID::Null(), 0, false,
                                      false);
    if (selected >= 0)
        list->SelectValue(selected);
}

// Works in two stages: one runner call copies the state of the dialog and the world into a local,
// then the controls are set from that local. The keyframe copy is replaced before the controls
// that depend on it are touched. Once the dialog is closed, the window closes instead and nothing
// is read.
void DlgEditWorldWindow::Sync(bool keepSnowText)
{
    if (CloseWhenDialogClosed())
        return;
    struct Shown
    {
        int32_t panel = 0;
        std::string title, traffic;
        bool colours = false, reset = true, running = false, trafficOn = false;
        int32_t colourTool = 0, colourRefreshes = 0;
        float fogOpacity = 0.4f, time = 0.0f, snow = 0.0f, wind = 0.0f, rain = 0.0f;
        KUID water;
        std::vector<EditWorldServices::KeyframeValues> keyframes;
        float waterColour[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        bool hasWater = false;
    } shown;
    // Gathering the values in a single call makes them belong to the same moment, and leaves no
    // dialog access for the part that works on the controls.
    m_run([&] {
        EditWorldServices& services = m_dialog.GetServices();
        shown.panel = m_dialog.GetPanel();
        shown.title = m_dialog.GetTitle();
        shown.traffic = m_dialog.GetTrafficLabel();
        shown.colours = m_dialog.AreColourControlsEnabled();
        shown.colourRefreshes = m_dialog.GetColourRefreshCount();
        shown.reset = m_dialog.IsResetEnabled();
        shown.fogOpacity = m_dialog.GetFogLabelOpacity();
        shown.running = services.GetDayCycleRate() != 0.0f;
        shown.trafficOn = services.GetTraffic();
        shown.time = services.GetTimeOfDay();
        shown.snow = services.GetSnowLine();
        shown.wind = services.GetWind();
        shown.rain = services.GetRain();
        shown.hasWater = services.GetWaterColour(shown.waterColour);
        shown.water = m_dialog.GetWaterChoice();
        shown.keyframes = services.GetKeyframes();
        shown.colourTool = services.GetColourTool();
    });
    // The environment's keyframes as they now are (a reset replaces them all).
    m_keyframes->Assign(std::move(shown.keyframes));
    std::copy(std::begin(shown.waterColour), std::end(shown.waterColour), m_keyframes->water);
    m_keyframes->hasWater = shown.hasWater;
    using namespace dlgeditworldwindow;
    // From here to the end the setters may raise change events; the flag keeps OnElement from
    // sending the shown values back as edits.
    m_syncing = true;
    if (IElement* caption = Find("TITL"))
        caption->SetText(Zel::PString(shown.title.c_str()));
    for (int32_t i = 0; i < 3; ++i)
        if (IElement* pane = Find(kPanes[i]))
            pane->SetVisible(i == shown.panel);
    m_keyframes->running = shown.running;
    // A disabled reset and locked editing are the same condition, so the clock's editor is locked
    // exactly when "RDIU" is disabled.
    m_keyframes->locked = !shown.reset;
    // The toggle of the colour tool in use is the pressed one.
    m_keyframes->tool = shown.colourTool;
    const std::pair<const char*, int32_t> kColourTools[] = {{"CL_A", DlgEditWorld::kAddKeyframe},
                                                            {"CL_M", DlgEditWorld::kMoveKeyframe},
                                                            {"CL_D", DlgEditWorld::kDeleteKeyframe}};
    // Each toggle is set from the one tool number, so at most one shows pressed, and none does
    // when the number matches no entry.
    for (const auto& [id, tool] : kColourTools)
        if (auto* radio = dynamic_cast<IRadio*>(Find(id)))
            radio->SetChecked(shown.colourTool == tool);
    for (const char* id : kColourControls)
        if (IElement* control = Find(id))
            control->SetDisabled(!shown.colours);
    // Must come after Assign, as the selection is checked against the new copy: if a reset leaves
    // three keyframes while the clock still has index 3 selected, this yields -1 and the fog
    // slider is left alone.
    const int32_t keyframe = SelectedKeyframe();
    if (auto* fog = dynamic_cast<IScrollBar*>(Find("FOGD")); fog && shown.colours && keyframe >= 0)
        fog->SetValue(m_keyframes->values[size_t(keyframe)][13], false);
    // With the colours off the panels drop their picks, the water's too,
    // but only when the dialog has refreshed its colour controls: the water
    // picked without a keyframe stays through the other changes. The
    // component sliders are bound to the pick that is left (or disabled).
    const bool refreshed = shown.colourRefreshes != m_colourRefreshesSeen;
    // Recorded whether or not the colours are on. Otherwise a refresh that came while they were on
    // would still count as new at a later Sync and clear a water pick made since.
    m_colourRefreshesSeen = shown.colourRefreshes;
    if (!shown.colours && refreshed)
        for (const char* id : {"COLS", "ESKY"})
            if (auto* colours = dynamic_cast<IColors*>(Find(id)))
                colours->ClearPick();
    // Runs after the picks may have been cleared, because it chooses the panel by the pick that
    // remains.
    RebindComponents();
    for (const char* id : kFogCaptions)
        if (auto* caption = dynamic_cast<IStatic*>(Find(id))) {
            // Only the opacity changes; the caption's own red, green and blue are read and put
            // back.
            const float* colour = caption->GetTextColour();
            caption->SetTextColour(colour[0], colour[1], colour[2], shown.fogOpacity);
        }
    if (IElement* reset = Find("RDIU"))
        reset->SetDisabled(!shown.reset);
    if (auto* radio = dynamic_cast<IRadio*>(Find("DIUR")))
        radio->SetChecked(shown.running);
    if (auto* radio = dynamic_cast<IRadio*>(Find("CART")))
        radio->SetChecked(shown.trafficOn);
    if (IElement* caption = Find("CARD"))
        caption->SetText(Zel::PString(shown.traffic.c_str()));
    m_time = shown.time;
    if (auto* wind = dynamic_cast<IScrollBar*>(Find("WIND")))
        wind->SetValue(shown.wind, false);
    if (auto* rain = dynamic_cast<IScrollBar*>(Find("RAIN")))
        rain->SetValue(shown.rain, false);
    // The text is rewritten with two decimals, so a box in which the user has just typed "5" would
    // turn into "5.00" under the cursor. The snow line's own event therefore asks for the text to
    // be kept.
    if (auto* box = dynamic_cast<IEditBox*>(Find("SLHT")); box && !keepSnowText) {
        char text[32];
        std::snprintf(text, sizeof text, "%.2f", double(shown.snow));
        box->SetText(text, true);
    }
    // A refused water choice went back to the ground's.
    if (auto* list = dynamic_cast<IDropList*>(Find("WTER")); list && !(list->GetSelectedKUID() == shown.water))
        list->SelectKUID(shown.water);
    m_syncing = false;
}

// Dispatches on the element's id and the event code. Branches that change the dialog's state fall
// through to the Sync at the end, so the controls show what the dialog made of the change.
// Branches that return early, such as the colour sliders, leave the other controls as they are.
void DlgEditWorldWindow::OnElement(const std::string& id, int32_t code)
{
    if (m_syncing || IsWindowClosed())
        return;
    bool keepSnowText = false;
    if ((id == "SKYF" || id == "WATF") && (code == 1 || code == 2)) {
        if (m_openSearch)
            m_openSearch();
        return;
    } else if ((id == "TABT" || id == "TABL" || id == "TABE") && (code == 1 || code == 2)) {
        m_run([&] { m_dialog.OnChildEvent(id, code); });
    } else if (id == "DATE" && (code == IEditBox::kTextChanged || code == IDatePicker::kCommitted)) {
        auto* picker = dynamic_cast<IDatePicker*>(Find("DATE"));
        // A date with a part still at zero is incomplete, as while it is being typed, and does not
        // reach the dialog.
        if (!picker || picker->Year() == 0 || picker->Month() == 0 || picker->Day() == 0)
            return;
        m_run([&] {
            m_dialog.SetDate(int32_t(picker->Year()), int32_t(picker->Month()), int32_t(picker->Day()));
            m_dialog.OnChildEvent("DATE", code);
        });
    } else if (id == "TIME" && (code == 1 || code == 108)) {
        auto* clock = dynamic_cast<IClock*>(Find("TIME"));
        if (!clock)
            return;
        // The time and the keyframe are taken from the controls before the runner call, so the
        // lambda works on locals and leaves the clock alone.
        const float time = m_time;
        const int32_t keyframe = clock->GetSelectedKeyframe();
        m_run([&] {
            // The clock's drag sets the time of day; its keyframe pick the colours shown.
            if (code == 1)
                m_dialog.GetServices().SetTimeOfDay(time);
            m_dialog.SetSelectedKeyframe(keyframe);
            // The dialog gets 108 for both codes, so a drag also refreshes what depends on the
            // selected keyframe.
            m_dialog.OnChildEvent("TIME", 108);
        });
    } else if ((id == "ENVI" || id == "WTER") && code == UIEvent::kValueChanged) {
        auto* list = dynamic_cast<IDropList*>(Find(id.c_str()));
        if (!list)
            return;
        const KUID chosen = list->GetSelectedKUID();
        m_run([&] {
            if (id == "ENVI")
                m_dialog.ChooseEnvironment(chosen);
            else
                m_dialog.ChooseWater(chosen);
            // Sent after the choice is stored, so the dialog already holds it when it handles the
            // event. The snow line and the toggles keep the same order.
            m_dialog.OnChildEvent(id, 108);
        });
    } else if (id == "RAIN" && code == UIEvent::kValueChanged) {
        // The editor's rain marks nothing modified (the route's environment keeps it).
        if (auto* rain = dynamic_cast<IScrollBar*>(Find("RAIN"))) {
            const float level = rain->GetValue();
            m_run([&] { m_dialog.GetServices().SetRain(level); });
        }
    } else if (id == "WIND" && code == UIEvent::kValueChanged) {
        auto* wind = dynamic_cast<IScrollBar*>(Find("WIND"));
        if (!wind)
            return;
        const float strength = wind->GetValue();
        m_run([&] {
            m_dialog.GetServices().SetWind(strength);
            m_dialog.OnChildEvent("WIND", 108);
        });
    } else if (id == "SLHT" && code == IEditBox::kTextChanged) {
        auto* box = dynamic_cast<IEditBox*>(Find("SLHT"));
        if (!box)
            return;
        // The raw text goes to the dialog, which does the interpreting.
        const std::string text = box->GetText();
        m_run([&] {
            m_dialog.SetSnowLineText(text);
            m_dialog.OnChildEvent("SLHT", 108);
        });
        keepSnowText = true;
    } else if ((id == "DIUR" || id == "CART" || id == "CL_A" || id == "CL_M" || id == "CL_D") &&
               code == IRadio::kCheckedChanged) {
        auto* radio = dynamic_cast<IRadio*>(Find(id.c_str()));
        // A missing control counts as not pressed.
        const bool pressed = radio && radio->IsChecked();
        m_run([&] {
            m_dialog.SetToggle(id, pressed);
            m_dialog.OnChildEvent(id, 110);
        });
    } else if ((id == "RDIU" || id == "WOAD" || id == "WOED" || id == "WOFD") && code == 1) {
        // These are plain presses with no checked state to read, so the toggle is set to true each
        // time before the event.
        m_run([&] {
            m_dialog.SetToggle(id, true);
            m_dialog.OnChildEvent(id, 110);
        });
    } else if ((id == "FRED" || id == "FGRE" || id == "FBLU" || id == "FOGD") && code == UIEvent::kValueChanged) {
        auto* slider = dynamic_cast<IScrollBar*>(Find(id.c_str()));
        if (!slider)
            return;
        // The water swatch picked: the component goes to the ground's water colour.
        if (id != "FOGD" && WaterPicked()) {
            // A locked route, or no ground to take the colour from, ends the edit before the world
            // is touched.
            if (m_keyframes->locked || !m_keyframes->hasWater)
                return;
            // The ground's colour with the one component changed (the panel's
            // copy may hold what the other sliders last wrote).
            const size_t component = id == "FRED" ? 0 : id == "FGRE" ? 1 : 2;
            const float value = slider->GetValue();
            float colour[4] = {0.0f, 0.0f, 0.0f, 1.0f};
            // Reading, changing and writing in one call leaves the other components at the
            // ground's current values. With the ground at (0.1, 0.2, 0.3) and "FGRE" moved to 0.5,
            // the ground receives (0.1, 0.5, 0.3).
            m_run([&] {
                EditWorldServices& services = m_dialog.GetServices();
                if (!services.GetWaterColour(colour))
                    return;
                colour[component] = value;
                services.SetWaterColour(colour);
            });
            // Brings the panel's copy in line with the colour just handled, since this branch
            // returns without a Sync.
            std::copy(std::begin(colour), std::end(colour), m_keyframes->water);
            return;
        }
        const int32_t keyframe = SelectedKeyframe();
        if (keyframe < 0)
            return;
        if (id == "FOGD") {
            // Changes the copy alone; WriteSelectedKeyframe below carries it to the environment.
            m_keyframes->values[size_t(keyframe)][13] = slider->GetValue();
        } else {
            // The component of the colour a panel has picked (a bound slider
            // writes its variable only as it draws, so the value goes now).
            const int32_t component = id == "FRED" ? 0 : id == "FGRE" ? 1 : 2;
            // The panels are asked in order and the first that yields a keyframe colour is used.
            // An item outside 1 to 5 yields null, so the search goes on to the next panel.
            float* colour = nullptr;
            for (const char* panel : {"COLS", "ESKY"})
                if (auto* colours = dynamic_cast<IColors*>(Find(panel)); colours && !colour)
                    colour = m_keyframes->GetKeyframeColour(keyframe, colours->GetEditItem());
            if (!colour)
                return;
            colour[component] = slider->GetValue();
        }
        // Sends the whole keyframe, not just the changed component, and does nothing while editing
        // is locked.
        WriteSelectedKeyframe();
        return;
    } else if ((id == "COLS" || id == "ESKY") && (code == 1 || code == 2)) {
        // A picked colour: the other panel lets its pick go, and the shared
        // component sliders are bound to the picked colour again (the other's
        // release bound them to its spare values; their rebinding writes no colour).
        m_syncing = true;
        // Clearing the other panel has to come before the refresh below, as both act on the same
        // sliders and the last one to bind them wins.
        if (auto* other = dynamic_cast<IColors*>(Find(id == "COLS" ? "ESKY" : "COLS")))
            other->ClearPick();
        if (auto* picked = dynamic_cast<IColors*>(Find(id.c_str())))
            picked->Refresh();
        m_syncing = false;
        return;
    } else if (id == "VW_R" && code == 1) {
        // Only closes the dialog; the Sync at the end finds it closed and closes the window.
        m_run([&] { m_dialog.Close(); });
    } else {
        return;
    }
    // Reads the state back even if the dialog refused the change, so a control cannot go on
    // showing a value the dialog did not take.
    Sync(keepSnowText);
}

// Takes only "std_cancel", and only while the window is open; otherwise it returns false and
// changes nothing. The dialog is closed first, because Sync closes the window on finding the
// dialog closed.
bool DlgEditWorldWindow::OnAction(const std::string& action)
{
    if (action != "std_cancel" || IsWindowClosed())
        return false;
    m_run([&] { m_dialog.Close(); });
    Sync();
    return true;
}

// Unlike OnAction, this leaves out the Sync and only tells the dialog.
void DlgEditWorldWindow::OnOutsideClose()
{
    m_run([&] { m_dialog.Close(); });
}

void DlgEditWorldWindow::DrawBehindElements(DisplayInterface& display)
{
    // The panels' frame: the strip of the standard dialog textures' atlas
    // (entry 2, 128 by 43 texels at (0, 32), insets of 4) in white.
    if (!m_frameTextures->IsTextureLoaded(kFrameEntry))
        return;
    JUITexture frame;
    frame.group = m_frameTextures.get();
    frame.textureIndex = kFrameEntry;
    frame.sourceX = 0;
    frame.sourceY = 32;
    frame.sourceWidth = 128;
    frame.sourceHeight = 43;
    // Four texels on each side form the borders, leaving a middle of 120 by 35 texels to stretch.
    frame.insetLeft = frame.insetTop = frame.insetRight = frame.insetBottom = 4;
    display.PushState();
    // The draw context is shared by JUITexture as a whole, so it is set just for this draw and put
    // back to null, leaving no pointer to the display behind.
    JUITexture::SetDrawContext(&display);
    JUITexture::Draw(frame, kFrameRect, 1.0f);
    JUITexture::SetDrawContext(nullptr);
    display.PopState();
}

// Turns the clock's selection into an index that is good for the copy, or -1. With three keyframes
// 2 passes and 3 becomes -1, so callers need only test for a negative result before indexing.
int32_t DlgEditWorldWindow::SelectedKeyframe() const
{
    auto* clock = dynamic_cast<IClock*>(Find("TIME"));
    const int32_t keyframe = clock ? clock->GetSelectedKeyframe() : -1;
    return keyframe >= 0 && size_t(keyframe) < m_keyframes->values.size() ? keyframe : -1;
}

// Both panels drive the same sliders, so just one may be refreshed. The first panel found is the
// fallback, and a later one replaces it only if it has a pick: with neither picked "COLS" is
// refreshed, with only "ESKY" picked that one is.
void DlgEditWorldWindow::RebindComponents()
{
    IColors* bind = nullptr;
    for (const char* panel : {"COLS", "ESKY"})
        if (auto* colours = dynamic_cast<IColors*>(Find(panel)); colours && (!bind || colours->GetEditItem() != IColors::kNone))
            bind = colours;
    if (bind)
        bind->Refresh();
}

// Decides where a component slider's value goes: to the ground's water colour if either panel has
// the water picked, otherwise to the selected keyframe.
bool DlgEditWorldWindow::WaterPicked()
{
    for (const char* panel : {"COLS", "ESKY"})
        if (auto* colours = dynamic_cast<IColors*>(Find(panel)); colours && colours->GetEditItem() == IColors::kWater)
            return true;
    return false;
}

void DlgEditWorldWindow::WriteSelectedKeyframe()
{
    const int32_t keyframe = SelectedKeyframe();
    if (keyframe < 0 || m_keyframes->locked)
        return;
    // A copy taken before the runner call, so the lambda does not read the entry the controls edit
    // in place.
    const EditWorldServices::KeyframeValues values = m_keyframes->values[size_t(keyframe)];
    m_run([&] { m_dialog.GetServices().SetKeyframe(keyframe, values); });
}
