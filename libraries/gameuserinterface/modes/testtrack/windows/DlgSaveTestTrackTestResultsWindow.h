#pragma once

#include "dialogs/DlgSaveTestTrackTestResults.h"
#include "dialogwindows/LayoutDialogWindow.h"

#include <memory>

class IDropList;

// The save-results dialog's window over "Interface/TestTrack/
// DlgSaveTestTrackTestResults.txt": "VEHC" what to save, "FLOC" where, "FILE"
// the name (or the whole path), "INFO" the explanation; save and cancel on
// the frame. Prompts and notices open as warnings over it; a whole save
// closes it.
class DlgSaveTestTrackTestResultsWindow : public LayoutDialogWindow
{
public:
    DlgSaveTestTrackTestResultsWindow(UIWindowSystem* system, TestTrackResults& results,
                                      const CXString& resourcesFolder);
    ~DlgSaveTestTrackTestResultsWindow() override;

    DlgSaveTestTrackTestResults& GetDialog() { return *m_dialog; }

protected:
    void OnElement(const std::string& id, int32_t code) override;
    bool OnAction(const std::string& action) override;

private:
    class Services;
    void Sync();

    std::unique_ptr<Services> m_services;
    std::unique_ptr<DlgSaveTestTrackTestResults> m_dialog;
    bool m_syncing = false;
};
