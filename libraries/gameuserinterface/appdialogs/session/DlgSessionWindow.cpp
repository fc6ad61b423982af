/*
 * Puts DlgSession on screen: element events, the clock and the captured image go into m_dialog,
 * and Apply copies its state back to the buttons and the window's visibility. The edit box and the
 * list mirror the dialog's name, and OnElement keeps them in step. Once the dialog is closed,
 * event handling no longer calls Apply.
 */
#include "session/DlgSessionWindow.h"

#include "dialogwindows/DialogWindows.h"

#include "controls/IEditBox.h"
#include "droplist/IDropList.h"

DlgSessionWindow::DlgSessionWindow(UIWindowSystem* system, const std::string& initialName,
                                   DlgSession::Callback callback, std::vector<DlgSession::Session> sessions,
                                   Clock clock)
    : LayoutDialogWindow(system, "LyrSession"), m_clock(std::move(clock)), m_system(system),
      m_alive(std::make_shared<DlgSessionWindow*>(this))
{
    ReadLayout("Interface/DlgSession.txt");
    // Without a clock the time stays 0, so the capture timeout does not come and only a capture
    // call shows the dialog.
    m_dialog = std::make_unique<DlgSession>(
        *this, initialName, std::move(callback), [this](const std::string& text) { OpenReplaceWarning(text); },
        m_clock ? m_clock() : 0.0);
    m_dialog->FillSessions(std::move(sessions));
    Show(m_dialog->GetAcceptKind(), DlgSession::kCancel);
    if (auto* name = dynamic_cast<IEditBox*>(Find("NAME")))
        name->SetText(m_dialog->GetName(), true);
    if (auto* list = dynamic_cast<IDropList*>(Find("LIST"))) {
        // The sessions are already sorted, and each entry's value is its index in GetSessions,
        // which OnElement passes to SelectSession.
        list->noSort = true;
        int32_t index = 0;
        for (const DlgSession::Session& session : m_dialog->GetSessions())
            list->GetEntryList().AddEntry(Zel::PString(session.name.c_str()), index++, session.kuid, 0, false, false);
        list->SetDisplayText(Zel::PString(m_dialog->GetName().c_str()));
    }
    // Until here "LIST" events come from the filling and must not replace the initial name.
    m_ready = true;
    Apply();
}

// A replace warning may still be open; with the pointer cleared, its answer does nothing.
DlgSessionWindow::~DlgSessionWindow()
{
    *m_alive = nullptr;
}

void DlgSessionWindow::OpenReplaceWarning(const std::string& text)
{
    std::weak_ptr<DlgSessionWindow*> alive = m_alive;
    new DlgWarningWindow(
        m_system, text,
        [alive](DlgWarning& warning) {
            const std::shared_ptr<DlgSessionWindow*> window = alive.lock();
            if (!window || !*window)
                return;
            (*window)->m_dialog->OnReplaceAnswered(warning.IsAccepted());
            // An accepted answer has closed the dialog; only a declined one has something to show
            // again.
            if (!(*window)->m_dialog->IsClosed())
                (*window)->Apply();
        },
        false, std::string(), true); // reported either way
}

void DlgSessionWindow::OnThumbnailCaptured(const Zel::Bitmap* image)
{
    m_dialog->OnThumbnailCaptured(image);
    Apply();
}

void DlgSessionWindow::UpdateFrame()
{
    LayoutDialogWindow::UpdateFrame();
    // Remembered before Tick, so Apply runs only in the frame where the timeout shows the dialog.
    const bool shown = m_dialog->IsShown();
    m_dialog->Tick(m_clock ? m_clock() : 0.0);
    if (shown != m_dialog->IsShown())
        Apply();
}

void DlgSessionWindow::OnElement(const std::string& id, int32_t code)
{
    auto* name = dynamic_cast<IEditBox*>(Find("NAME"));
    auto* list = dynamic_cast<IDropList*>(Find("LIST"));
    if (code == 108 && id == "NAME" && name) {
        m_dialog->SetName(name->GetText());
        m_dialog->OnChildEvent(id, code);
        if (list) // the dialog matches names exactly; the list only shows it
            list->SetDisplayText(Zel::PString(m_dialog->GetName().c_str()));
    } else if (code == 108 && id == "LIST" && list) {
        if (!m_ready)
            return; // the list filling itself
        // With nothing selected, -1 clears the dialog's selection and the name is kept.
        m_dialog->SelectSession(list->GetSelectedValue(-1));
        m_dialog->OnChildEvent(id, code);
        if (name)
            name->SetText(m_dialog->GetName(), true);
    } else {
        // Takes the box's text before a button is handled, so accepting uses what stands there
        // even if no "NAME" event reported it.
        if (name)
            m_dialog->SetName(name->GetText());
        m_dialog->OnChildEvent(id, code);
    }
    if (!m_dialog->IsClosed())
        Apply();
}

// Counts as a cancel: the callback runs with IsAccepted false.
void DlgSessionWindow::OnOutsideClose()
{
    m_dialog->Close();
}

// Called after each change of the dialog, as an empty name disables the accept button and the
// warning or the capture hides the window.
void DlgSessionWindow::Apply()
{
    SetOverlays(m_dialog->GetAcceptKind(), DlgSession::kCancel);
    SetVisible(m_dialog->IsShown());
}
