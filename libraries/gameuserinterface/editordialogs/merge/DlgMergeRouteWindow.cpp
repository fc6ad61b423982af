#include "merge/DlgMergeRouteWindow.h"

#include "merge/DlgMergeRoute.h"

#include "controls/IButton.h"

DlgMergeRouteWindow::DlgMergeRouteWindow(UIWindowSystem* system, DlgMergeRoute& dialog, Runner run,
                                         DialogRect** ownerSlot)
    : EditedWorldDialogWindow(system, "lyrMerge", dialog, std::move(run), ownerSlot)
{
    ReadLayout("Interface/planner/Merge.txt");
    if (IElement* tab = Find("TABL"))
        tab->SetDisabled(true);
    if (IElement* tab = Find("TABT"))
        tab->SetDisabled(true);
    Show(kAcceptDisabled, kCloseButton);
    Sync();
}

DlgMergeRouteWindow::~DlgMergeRouteWindow() = default;

void DlgMergeRouteWindow::Sync()
{
    if (IsWindowClosed())
        return;
    bool closed = false, overlap = false;
    int32_t accept = kAcceptDisabled;
    int32_t offsetX = 0, offsetY = 0;
    std::string listError;
    m_run([&] {
        closed = m_dialog.IsClosed();
        m_dialog.RenderFrame();
        accept = m_dialog.GetLeftOverlay();
        overlap = m_dialog.IsOverlapping();
        listError = m_dialog.GetListError();
        offsetX = m_dialog.GetOffsetX();
        offsetY = m_dialog.GetOffsetY();
    });
    if (closed) {
        CloseWindow();
        return;
    }
    if (IButton* button = GetOverlay(0))
        button->SetDisabled(accept != kAccept);
    m_error = overlap ? Localise("$plnr_merge_overlap") : listError;
    if (IElement* text = Find("_ERR"))
        text->SetText(Zel::PString(m_error.c_str()));
    m_offset = Localise("$plnr_merge_offset") + " " + std::to_string(offsetX) + ", " + std::to_string(offsetY);
    if (IElement* text = Find("OFFS"))
        text->SetText(Zel::PString(m_offset.c_str()));
}

void DlgMergeRouteWindow::OnElement(const std::string& id, int32_t code)
{
    if (m_syncing || IsWindowClosed() || code != 1)
        return;
    if (id == "MOVU" || id == "MOVD" || id == "MOVL" || id == "MOVR" || id == "VW_L" || id == "VW_R")
        m_run([&] { m_dialog.OnChildEvent(id, 1); });
    else
        return;
    Sync();
}

bool DlgMergeRouteWindow::OnAction(const std::string& action)
{
    if (IsWindowClosed())
        return false;
    if (action == "std_ok")
        m_run([&] { m_dialog.OnChildEvent("VW_L", 1); });
    else if (action == "std_cancel")
        m_run([&] { m_dialog.OnChildEvent("VW_R", 1); });
    else
        return false;
    Sync();
    return true;
}

void DlgMergeRouteWindow::OnOutsideClose()
{
    m_run([&] {
        if (!m_dialog.IsClosed())
            m_dialog.OnChildEvent("VW_R", 1);
    });
}
