/*
 * Shows the program-wide log in its own window and keeps it current from the main thread's task
 * host. Open builds the panel, switches it to global mode and attaches the window as a task; from
 * then on Step polls the panel until Close or the destructor detaches it.
 */
#include "results/KOBLogWindow.h"

#include "results/ResultsLogPanel.h"

#include "strings/InterfaceTextDB.h"
#include "tasks/CXTaskHost.h"
#include "time/CXTime.h"

KOBLogWindow::KOBLogWindow() : CXTask("KOBLogWindow") {}

KOBLogWindow::~KOBLogWindow()
{
    CXMainTaskHost().Detach(this);
}

KOBLogWindow* KOBLogWindow::OpenNew()
{
    auto* window = new KOBLogWindow();
    window->Open();
    window->SetText(CXString(InterfaceTextDB::GetString("$koblog_apptitle", true).TextOrEmpty()));
    window->SetVisible(true);
    return window;
}

void KOBLogWindow::Open()
{
    UIWindow::Open();
    SetAnchors(150, 200, 600, 450, 0, 0);
    SetResizable(true);
    m_panel = new ResultsLogPanel();
    m_panel->Open();
    AddChild(m_panel);
    m_panel->SetAnchors(0, 0, 0, 0, 2, 2);
    m_panel->ShowGlobalLog();
    CXMainTaskHost().Attach(this);
}

void KOBLogWindow::Close()
{
    CXMainTaskHost().Detach(this);
    UIWindow::Close();
}

void KOBLogWindow::Step()
{
    // ShowGlobalLog reads nothing itself, so the first Step, finding a last refresh time of 0,
    // fills the rows.
    if (m_panel && CXUnixTimeMillis() - m_panel->LastRefreshMillis() > 250)
        m_panel->Refresh();
}
