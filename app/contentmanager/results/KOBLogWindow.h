#pragma once

#include "tasks/CXTask.h"
#include "toplevel/UIWindow.h"

class ResultsLogPanel;

// The program-wide operation log in a window: a results panel in global
// mode, re-read at most every 250 ms when the log's revision moved.
class KOBLogWindow : public UIWindow, public CXTask
{
public:
    KOBLogWindow();
    ~KOBLogWindow() override;

    // Opens and shows the window titled "$koblog_apptitle".
    static KOBLogWindow* OpenNew();

    void Open() override;
    void Close() override;
    void Step() override;
    ResultsLogPanel* Panel() const { return m_panel; }

private:
    ResultsLogPanel* m_panel = nullptr;
};
