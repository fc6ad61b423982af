/*
 * Asks what to do with a layer and reports the answer once. The constructor copies the dialog's
 * texts and button visibility into the controls; after that, buttons and the cancel action all
 * meet in Answer. m_answeredOnce is shared by Answer and OnOutsideClose, so whichever comes first
 * settles the question.
 */
#include "layers/DlgDeleteLayerWindow.h"

#include "layers/LayerDialogs.h"

#include "controls/IButton.h"

DlgDeleteLayerWindow::DlgDeleteLayerWindow(UIWindowSystem* system, DlgDeleteLayer& dialog, Runner run,
                                           std::function<void()> answered, DialogRect** ownerSlot)
    : EditedWorldDialogWindow(system, "DlgDeleteLayer", dialog, std::move(run), ownerSlot),
      m_answered(std::move(answered))
{
    ReadLayout("Interface/planner/DlgDeleteLayer.txt");
    std::string text, warning, cancel;
    bool shown[4] = {false, false, false, false};
    static const char* const kButtons[4] = {"MRGE", "DELT", "_YES", "CNCL"};
    m_run([&] {
        text = m_dialog.GetText();
        warning = m_dialog.GetWarning();
        cancel = m_dialog.GetCancelCaption();
        // shown[i] belongs to kButtons[i]; the loop that sets visibility relies on this pairing.
        for (size_t i = 0; i < 4; ++i)
            shown[i] = m_dialog.IsShown(kButtons[i]);
    });
    m_syncing = true;
    if (IElement* box = Find("TEXT"))
        box->SetText(Zel::PString(text.empty() ? " " : text.c_str()));
    if (IElement* box = Find("ERRT"))
        box->SetText(Zel::PString(warning.empty() ? " " : warning.c_str()));
    for (size_t i = 0; i < 4; ++i)
        if (IElement* button = Find(kButtons[i]))
            button->SetVisible(shown[i]);
    // The dialog gives a caption only for a layer without objects or track; otherwise the layout's
    // own caption stays.
    if (IElement* button = Find("CNCL"); button && !cancel.empty())
        button->SetText(Zel::PString(cancel.c_str()));
    m_syncing = false;
    Show(0, kCloseButton);
}

DlgDeleteLayerWindow::~DlgDeleteLayerWindow() = default;

void DlgDeleteLayerWindow::Answer(const std::string& button)
{
    if (m_answeredOnce || IsWindowClosed())
        return;
    bool answered = false;
    m_run([&] {
        // A hidden button counts as no answer, and the window stays open.
        if (!m_dialog.IsShown(button))
            return;
        m_dialog.OnChildEvent(button, 1);
        answered = !m_dialog.GetResult().empty();
    });
    if (!answered)
        return;
    // Set before CloseWindow, so a close reported back to OnOutsideClose doesn't send a second
    // answer.
    m_answeredOnce = true;
    // The opener reads the world again before the window goes.
    const std::function<void()> answeredCall = m_answered;
    // The callback was copied to a local, so calling it after the close reads no member of this
    // window.
    CloseWindow();
    if (answeredCall)
        answeredCall();
}

void DlgDeleteLayerWindow::OnElement(const std::string& id, int32_t code)
{
    if (m_syncing || code != 1)
        return;
    if (id == "MRGE" || id == "DELT" || id == "_YES" || id == "CNCL")
        Answer(id);
    else if (id == "VW_R")
        Answer("CNCL");
}

bool DlgDeleteLayerWindow::OnAction(const std::string& action)
{
    if (action == "std_cancel") {
        Answer("CNCL");
        return true;
    }
    return false;
}

void DlgDeleteLayerWindow::OnOutsideClose()
{
    if (m_answeredOnce)
        return;
    // Cancels the dialog without calling m_answered, unlike the path through Answer.
    m_answeredOnce = true;
    m_run([&] { m_dialog.OnChildEvent("CNCL", 1); });
}
