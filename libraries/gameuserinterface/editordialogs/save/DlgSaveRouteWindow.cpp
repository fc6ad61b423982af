/*
 * Keeps a layout window and a DlgSaveRoute in step without either touching the other's state
 * directly. Input goes one way: an element or action event becomes a call on the dialog inside
 * m_run, and Sync follows. Sync goes the other way: it copies the dialog's state into a plain
 * snapshot inside m_run, then writes that snapshot to the elements outside it. Because the
 * snapshot is read as soon as m_run returns, the runner has to finish the call before returning.
 */
#include "save/DlgSaveRouteWindow.h"

#include "save/SaveDialogs.h"

#include "controls/IButton.h"
#include "controls/IEditBox.h"
#include "controls/IRadio.h"

#include <iterator>

namespace dlgsaveroutewindow
{
// The position of an id here is its index in Shown's arrays, and kNames indexes m_focused too, so
// a new id needs those arrays enlarged.
constexpr const char* kRadios[] = {"SOVR", "SNEW", "S_NO", "S_OW", "S_NW"};
constexpr const char* kNames[] = {"LROU", "LSES"};

// What the window shows of the dialog, read where the dialog lives.
struct Shown
{
    bool on[5] = {}, enabled[5] = {};
    std::string text[2];
    bool textEnabled[2] = {}, focused[2] = {}, allSelected[2] = {};
    std::string caption;
    int32_t leftOverlay = LayoutDialogWindow::kAcceptDisabled;
    bool closed = false;
};
} // namespace dlgsaveroutewindow

// The layout is read first because Find and Sync work on its elements. m_focused starts false, so
// a name box the dialog activated in its own constructor gets the focus in this first Sync.
DlgSaveRouteWindow::DlgSaveRouteWindow(UIWindowSystem* system, DlgSaveRoute& dialog, Runner run,
                                       DialogRect** ownerSlot)
    : EditedWorldDialogWindow(system, "SaveRoute", dialog, std::move(run), ownerSlot)
{
    ReadLayout("Interface/planner/SaveRoute.txt");
    // Names are one line: Enter saves.
    for (const char* id : dlgsaveroutewindow::kNames)
        if (auto* box = dynamic_cast<IEditBox*>(Find(id)))
            box->multiLine = false;
    Show(kAcceptDisabled, kCloseButton);
    Sync();
}

DlgSaveRouteWindow::~DlgSaveRouteWindow() = default;

void DlgSaveRouteWindow::Sync()
{
    using namespace dlgsaveroutewindow;
    if (IsWindowClosed())
        return;
    Shown shown;
    m_run([&] {
        // Refreshes the accept state from the current answer before it is read below; otherwise
        // the button would lag one edit behind.
        m_dialog.RenderFrame();
        const SaveDialogControls& controls = m_dialog.Controls();
        for (size_t i = 0; i < std::size(kRadios); ++i) {
            shown.on[i] = controls.IsOn(kRadios[i]);
            shown.enabled[i] = controls.IsEnabled(kRadios[i]);
        }
        for (size_t i = 0; i < std::size(kNames); ++i)
            if (const SaveDialogControls::NameList* list = controls.FindList(kNames[i])) {
                shown.text[i] = list->text;
                shown.textEnabled[i] = list->enabled;
                shown.focused[i] = list->focused && list->enabled;
                shown.allSelected[i] = list->allSelected;
            }
        shown.caption = m_dialog.GetCaption();
        shown.leftOverlay = m_dialog.GetLeftOverlay();
        shown.closed = m_dialog.IsClosed();
    });
    // The dialog closes itself on save or cancel; the window notices it here, and the elements are
    // left as they were.
    if (shown.closed) {
        CloseWindow();
        return;
    }
    // Writing to the elements may report events as if the user had acted; OnElement drops them
    // while this is set, so a sync cannot feed back into the dialog.
    m_syncing = true;
    for (size_t i = 0; i < std::size(kRadios); ++i)
        if (auto* radio = dynamic_cast<IRadio*>(Find(kRadios[i]))) {
            radio->SetChecked(shown.on[i]);
            radio->SetDisabled(!shown.enabled[i]);
        }
    for (size_t i = 0; i < std::size(kNames); ++i)
        if (auto* box = dynamic_cast<IEditBox*>(Find(kNames[i]))) {
            // Text that already matches is not written again, so a sync after a keystroke leaves
            // the box being typed in alone.
            if (box->GetText() != shown.text[i])
                box->SetText(shown.text[i], false);
            box->SetDisabled(!shown.textEnabled[i]);
            // A name the dialog activates takes the focus, selected so that typing replaces it.
            if (shown.focused[i] && !m_focused[i]) {
                box->TakeFocus();
                if (shown.allSelected[i])
                    box->SetSelection(0, int32_t(shown.text[i].size()));
            }
            // Remembering the state makes the focus step run only on the change from unfocused to
            // focused, not after each typed letter.
            m_focused[i] = shown.focused[i];
        }
    if (IElement* caption = Find("CAPT"); caption && !shown.caption.empty())
        caption->SetText(Zel::PString(shown.caption.c_str()));
    if (IButton* accept = GetOverlay(0))
        accept->SetDisabled(shown.leftOverlay == kAcceptDisabled);
    m_syncing = false;
}

void DlgSaveRouteWindow::OnElement(const std::string& id, int32_t code)
{
    if (m_syncing || IsWindowClosed())
        return;
    if (code == IEditBox::kTextChanged) {
        if (auto* box = dynamic_cast<IEditBox*>(Find(id.c_str()))) {
            const std::string text = box->GetText();
            m_run([&] { m_dialog.TypeName(id, text); });
            Sync();
        }
        return;
    }
    if (code == IEditBox::kEnter && (id == "LROU" || id == "LSES")) {
        OnAction("std_ok");
        return;
    }
    if (code != 1)
        return;
    // The check and the click share one run, so the answer cannot change between two separate
    // calls to the runner.
    m_run([&] {
        // Accept saves a complete answer only, as its greyed button shows.
        if (id != "VW_L" || m_dialog.IsComplete())
            m_dialog.OnChildEvent(id, 1);
    });
    Sync();
}

// Answers true for an incomplete name as well: the action counts as handled, and the window stays
// open with nothing saved.
bool DlgSaveRouteWindow::OnAction(const std::string& action)
{
    if (action != "std_ok" || IsWindowClosed())
        return false;
    bool complete = false;
    m_run([&] {
        complete = m_dialog.IsComplete();
        if (complete)
            m_dialog.OnEnter();
    });
    Sync();
    return true;
}

// OnChildEvent ignores this once the dialog is closed, so a close that follows a save does not
// also cancel a pending exit.
void DlgSaveRouteWindow::OnOutsideClose()
{
    // A close from outside is the dialog's cancel.
    m_run([&] { m_dialog.OnChildEvent("VW_R", 1); });
}
