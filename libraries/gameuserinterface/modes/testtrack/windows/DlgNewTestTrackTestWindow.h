#pragma once

#include "dialogs/DlgNewTestTrackTest.h"
#include "dialogwindows/LayoutDialogWindow.h"

#include <memory>
#include <vector>

class IRadio;

// The new-test dialog's window over "Interface/TestTrack/
// DlgNewTestTrackTest.txt": "TYPE" the course, "DURA" the duration, "PANE"
// the section rows (made here, one set of "LNGT", "CURV", "INCL" entries and
// a "REMS" button a row), "ADDS" under them; OK and Cancel on the frame.
class DlgNewTestTrackTestWindow : public LayoutDialogWindow
{
public:
    DlgNewTestTrackTestWindow(UIWindowSystem* system, NewTestServices& services, DlgNewTestTrackTest::Callback callback);
    ~DlgNewTestTrackTestWindow() override;

    DlgNewTestTrackTest& GetDialog() { return *m_dialog; }
    // A row's element by its id (null when there is none).
    IElement* FindInRow(size_t row, const char* id) const;

    void OnChildEvent(IElement* source, int32_t code) override;
    // The view refreshed from the dialog (after the dialog was changed from outside).
    void Sync();

protected:
    void OnElement(const std::string& id, int32_t code) override;
    bool OnAction(const std::string& action) override;

private:
    class Services;
    struct RowElements
    {
        uint32_t rowId = 0;
        IEditBox* length = nullptr;
        IEditBox* curve = nullptr;
        IEditBox* gradient = nullptr;
        IRadio* remove = nullptr;
    };
    void RebuildRows();

    std::unique_ptr<Services> m_services;
    std::unique_ptr<DlgNewTestTrackTest> m_dialog;
    std::vector<RowElements> m_rows;
    bool m_syncing = false;
};
