#pragma once

#include "dialogwindows/LayoutDialogWindow.h"

#include "menubar/DlgHelpSearch.h"

#include <memory>

// The help search window of help mode over "Interface/planner/DlgHelpSearch.txt":
// the edit box "EDIT" (Enter searches) and the button "SRCH". A help text
// offered while the user has not typed replaces the box's text, all of it
// selected.
class DlgHelpSearchWindow : public LayoutDialogWindow
{
public:
    // ownerSlot (may be null) is cleared when the window closes or goes.
    DlgHelpSearchWindow(UIWindowSystem* system, DlgHelpSearch::Services services, DialogRect** ownerSlot = nullptr);
    DlgHelpSearch& GetSearch() { return *m_search; }
    void SetSearchText(const std::string& text);

protected:
    void OnElement(const std::string& id, int32_t code) override;

private:
    std::unique_ptr<DlgHelpSearch> m_search;
    bool m_syncing = false;
};
