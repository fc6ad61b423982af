/*
 * Connects the controls of the new-route and route-properties windows to the dialog object behind
 * them. The constructor copies the dialog's state into local variables inside one runner job, then
 * fills the controls from those copies. Each user event goes the other way: OnElement or OnAction
 * passes it to the dialog in a job, and Sync then reads the result back and closes the window if
 * the dialog has closed. m_syncing marks the changes the window makes itself, so that they are not
 * taken for user input.
 */
#include "route/DlgNewMapWindow.h"

#include "route/DlgNewMap.h"

#include "controls/IEditBox.h"
#include "controls/IRadio.h"
#include "droplist/IDropList.h"

#include <vector>

DlgNewMapWindow::DlgNewMapWindow(UIWindowSystem* system, DlgNewMap& dialog, bool isNew, Runner run,
                                 DialogRect** ownerSlot)
    : EditedWorldDialogWindow(system, isNew ? "NewMap" : "EditMap", dialog, std::move(run), ownerSlot), m_new(isNew)
{
    ReadLayout(isNew ? "Interface/planner/NewMap.txt" : "Interface/planner/EditMap.txt");
    std::string name, session, description;
    std::vector<std::string> regions, scales;
    int32_t region = -1;
    // The job writes to these locals by reference and they are read right after, so the runner
    // must have finished the job when it returns.
    m_run([&] {
        name = m_dialog.GetNameText();
        session = m_dialog.GetSessionNameText();
        description = m_dialog.GetDescriptionText();
        const KUID selected = m_dialog.GetSelectedRegion();
        for (size_t i = 0; i < m_dialog.GetRegions().size(); ++i) {
            regions.push_back(m_dialog.GetRegions()[i].name);
            // The index kept here is also the list value given to the row below, so SelectValue
            // can find it. It stays -1 when no region is selected.
            if (!selected.IsNull() && m_dialog.GetRegions()[i].kuid == selected)
                region = int32_t(i);
        }
    });
    for (const DlgNewMap::Scale& scale : DlgNewMap::kScales)
        scales.push_back(Localise(scale.key));
    // Filling the boxes and lists can raise change events; OnElement ignores them while this is
    // set.
    m_syncing = true;
    for (const auto& [id, text] : {std::pair{"NAME", &name}, std::pair{"PROF", &session}, std::pair{"DESC", &description}})
        if (auto* box = dynamic_cast<IEditBox*>(Find(id))) {
            box->multiLine = std::string(id) == "DESC";
            box->SetText(*text, true);
        }
    for (const auto& [id, rows] : {std::pair{"RSPC", &regions}, std::pair{"SCAL", &scales}})
        if (auto* list = dynamic_cast<IDropList*>(Find(id)))
            for (size_t row = 0; row < rows->size(); ++row)
                list->GetEntryList().AddEntry(Zel::PString((*rows)[row].c_str()), int32_t(row), KUID(), 0, false,
                                              false);
    if (auto* list = dynamic_cast<IDropList*>(Find("RSPC")); list && region >= 0)
        list->SelectValue(region);
    m_syncing = false;
    Show(kAccept, kCloseButton);
    if (auto* box = dynamic_cast<IEditBox*>(Find("NAME")))
        box->TakeFocus();
    Sync();
}

DlgNewMapWindow::~DlgNewMapWindow() = default;

void DlgNewMapWindow::Sync()
{
    if (IsWindowClosed())
        return;
    bool closed = false, imperial = false, metric = false;
    std::string regionText;
    // All values are read in one job, so they belong to the same moment. The controls are touched
    // only after it, outside the job.
    m_run([&] {
        closed = m_dialog.IsClosed();
        imperial = m_dialog.IsImperialOn();
        metric = m_dialog.IsMetricOn();
        regionText = m_dialog.GetRegionDescription();
    });
    if (closed) {
        CloseWindow();
        return;
    }
    // Both radios are set from the route's units: after a click on "EMPI" the units are 1, so
    // "EMPI" is checked and "METR" is cleared.
    m_syncing = true;
    if (auto* radio = dynamic_cast<IRadio*>(Find("EMPI")))
        radio->SetChecked(imperial);
    if (auto* radio = dynamic_cast<IRadio*>(Find("METR")))
        radio->SetChecked(metric);
    if (IElement* text = Find("RDIS"))
        text->SetText(Zel::PString(regionText.empty() ? " " : regionText.c_str()));
    m_syncing = false;
}

void DlgNewMapWindow::OnElement(const std::string& id, int32_t code)
{
    if (m_syncing || IsWindowClosed())
        return;
    if ((id == "NAME" || id == "PROF" || id == "DESC") && code == IEditBox::kTextChanged) {
        auto* box = dynamic_cast<IEditBox*>(Find(id.c_str()));
        const std::string text = box ? box->GetText() : std::string();
        m_run([&] {
            if (id == "NAME")
                m_dialog.SetNameText(text);
            else if (id == "PROF")
                m_dialog.SetSessionNameText(text);
            else
                m_dialog.SetDescriptionText(text);
            // The names are live: the route and the session take them now.
            m_dialog.RenderFrame();
        });
    } else if ((id == "NAME" || id == "PROF") && code == IEditBox::kEnter) {
        // Enter in a name box accepts, as the OK button does.
        OnAction("std_ok");
        // OnAction has already synced, and may have closed the window, so the Sync at the end is
        // skipped.
        return;
    } else if ((id == "RSPC" || id == "SCAL") && code == UIEvent::kValueChanged) {
        auto* list = dynamic_cast<IDropList*>(Find(id.c_str()));
        // Without a list or a selection the row is -1, which clears the region but leaves the
        // scale unchanged.
        const int32_t row = list ? list->GetSelectedValue(-1) : -1;
        m_run([&] {
            if (id == "RSPC") {
                // The row must be selected before code 108 is sent, because the dialog then looks
                // up the description of the selected region. Only a new route's dialog acts on
                // that code.
                m_dialog.SelectRegion(row);
                m_dialog.OnChildEvent("RSPC", 108);
            } else {
                m_dialog.SetScaleIndex(row);
            }
        });
    } else if ((id == "EMPI" || id == "METR" || id == "SETT" || id == "VW_L" || id == "VW_R") && code == 1) {
        m_run([&] { m_dialog.OnChildEvent(id, 1); });
    } else {
        return;
    }
    Sync();
}

bool DlgNewMapWindow::OnAction(const std::string& action)
{
    if (IsWindowClosed())
        return false;
    // The dialog acts on key 27, Escape, in edit mode only.
    if (action == "std_cancel")
        m_run([&] { m_dialog.OnKey(27); });
    else if (action == "std_ok")
        m_run([&] { m_dialog.OnChildEvent("VW_L", 1); });
    else
        return false;
    Sync();
    // True means the action was recognised, not that the dialog closed: accepting on a locked
    // route also ends here with the window still open.
    return true;
}

bool DlgNewMapWindow::OnChar(uint32_t codePoint)
{
    const int32_t drop = m_dropChar;
    // Cleared whether or not the character matches, so only the very next one can be dropped. For
    // key code 78 ('N') a following 'n' is swallowed; if 'x' comes first, it is passed on and a
    // later 'n' is typed normally.
    m_dropChar = 0;
    const auto lower = [](uint32_t c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; };
    if (drop > 0 && lower(codePoint) == lower(uint32_t(drop)))
        return true;
    return EditedWorldDialogWindow::OnChar(codePoint);
}

void DlgNewMapWindow::OnOutsideClose()
{
    m_run([&] {
        // A new route is confirmed by Close. In edit mode Close would neither apply nor restore,
        // so the right button's event is sent to reach Cancel.
        if (m_new)
            m_dialog.Close();
        else
            m_dialog.OnChildEvent("VW_R", 1);
    });
}
