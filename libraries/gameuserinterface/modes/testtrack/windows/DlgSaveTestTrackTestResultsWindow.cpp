/*
 * Fills two drop lists and a file box from a DlgSaveTestTrackTestResults and keeps them in step
 * with it. A change in a control goes through OnElement into the dialog, then Sync copies the
 * dialog's selection, file text and overlay width back. m_syncing makes OnElement ignore events
 * raised by Sync's own writes. The dialog reaches folders, prompts and the window's close through
 * Services, so Services is built before it.
 */
#include "windows/DlgSaveTestTrackTestResultsWindow.h"

#include "windows/TestTrackWindowServices.h"

#include "controls/IEditBox.h"
#include "droplist/IDropList.h"
#include "element/UIWindowSystem.h"
#include "static/IStatic.h"

#include "kuid/KUID.h"

namespace {

// The entry list's row of the selected entry, or -1.
int32_t SelectedRow(IDropList& list)
{
    // Compares entry pointers, not names, so two rows with the same text stay distinct. The result
    // is -1 when no row holds the selected entry, which OnElement hands on to SelectEntry as it
    // is.
    DLEntryList& entries = list.GetEntryList();
    for (size_t i = 0; i < entries.rows.size(); ++i)
        if (entries.rows[i] == entries.selectedEntry)
            return int32_t(i);
    return -1;
}

} // namespace

// The dialog's prompts as warnings over the window system, its close as the window's.
class DlgSaveTestTrackTestResultsWindow::Services final : public TestTrackWindowServices<SaveResultsServices>
{
public:
    Services(DlgSaveTestTrackTestResultsWindow& window, UIWindowSystem* system, const CXString& resources)
        : TestTrackWindowServices(window, system), m_resources(resources)
    {
    }
    CXString GetDocumentsFolder() override { return TestTrackKnownFolder(false); }
    CXString GetDesktopFolder() override { return TestTrackKnownFolder(true); }
    CXString GetResourcesFolder() override { return m_resources; }
    void Confirm(const std::string& text, std::function<void()> onOK) override
    {
        // The callback holds its own copy of onOK, so it does not depend on the caller's argument
        // still existing when the warning is answered. A declined warning or an empty onOK does
        // nothing.
        new DlgWarningWindow(
            m_system, text,
            [onOK](DlgWarning& warning) {
                if (warning.IsAccepted() && onOK)
                    onOK();
            },
            false, "", false);
    }

private:
    CXString m_resources;
};

DlgSaveTestTrackTestResultsWindow::DlgSaveTestTrackTestResultsWindow(UIWindowSystem* system, TestTrackResults& results,
                                                                     const CXString& resourcesFolder)
    : LayoutDialogWindow(system, "DlgSaveTestTrackTestResults"),
      m_services(std::make_unique<Services>(*this, system, resourcesFolder))
{
    ReadLayout("Interface/TestTrack/DlgSaveTestTrackTestResults.txt");
    m_dialog = std::make_unique<DlgSaveTestTrackTestResults>(*m_services, results);
    if (auto* what = dynamic_cast<IDropList*>(Find("VEHC"))) {
        // Sorting is turned off before the entries go in, so that row i stays the dialog's entry
        // i. Sync and SelectedRow both exchange plain row numbers with the dialog: the third entry
        // must be row 2 on both sides.
        what->noSort = true;
        for (const DlgSaveTestTrackTestResults::Entry& entry : m_dialog->GetEntries())
            what->GetEntryList().AddEntry(Zel::PString(entry.text.c_str()), entry.value, KUID::Null(),
                                          int32_t(entry.flags), false, false);
    }
    if (auto* where = dynamic_cast<IDropList*>(Find("FLOC"))) {
        where->noSort = true;
        // The position of a key is the value of its entry, and OnElement casts that value to
        // Location. The keys must therefore stay in the order of that enum.
        const char* keys[] = {"$dlg_save_testtrack_results_loc_mydoc", "$dlg_save_testtrack_results_loc_desk",
                              "$dlg_save_testtrack_results_loc_gamedir", "$dlg_save_testtrack_results_loc_custom"};
        for (int32_t value = 0; value < 4; ++value)
            where->GetEntryList().AddEntry(Zel::PString(Localise(keys[value]).c_str()), value, KUID::Null(), 0, false,
                                           false);
        where->SelectValue(DlgSaveTestTrackTestResults::kDocuments);
    }
    if (auto* info = dynamic_cast<IStatic*>(Find("INFO")))
        info->SetWrap(true);
    Show(m_dialog->GetOverlayWidth(), kCloseButton);
    if (IElement* file = Find("FILE"))
        file->TakeFocus();
    Sync();
}

DlgSaveTestTrackTestResultsWindow::~DlgSaveTestTrackTestResultsWindow() = default;

void DlgSaveTestTrackTestResultsWindow::Sync()
{
    m_syncing = true;
    if (auto* what = dynamic_cast<IDropList*>(Find("VEHC"))) {
        DLEntryList& entries = what->GetEntryList();
        const int32_t row = m_dialog->GetSelectedEntry();
        // A row outside the list leaves the shown entry as it is, and so does a row that is
        // already selected.
        if (row >= 0 && row < int32_t(entries.rows.size()) && entries.selectedEntry != entries.rows[size_t(row)]) {
            entries.selectedEntry = entries.rows[size_t(row)];
            what->SetDisplayText(entries.selectedEntry->name);
        }
    }
    if (auto* file = dynamic_cast<IEditBox*>(Find("FILE")))
        if (file->GetText() != m_dialog->GetFileText())
            file->SetText(m_dialog->GetFileText(), false);
    // The width is asked for again on each Sync, since a changed choice may change what the dialog
    // returns.
    SetOverlays(m_dialog->GetOverlayWidth(), kCloseButton);
    m_syncing = false;
}

void DlgSaveTestTrackTestResultsWindow::OnElement(const std::string& id, int32_t code)
{
    if (m_syncing || IsWindowClosed())
        return;
    // The frame's left button saves and its right one closes the window without asking the dialog.
    // Both return before Sync, because the window may be closed by then.
    if (id == "VW_L" && code == 1) {
        m_dialog->OnSave();
        return;
    }
    if (id == "VW_R" && code == 1) {
        CloseWindow();
        return;
    }
    if (code != UIEvent::kValueChanged)
        return;
    if (id == "FILE") {
        if (auto* file = dynamic_cast<IEditBox*>(Find("FILE")))
            m_dialog->SetFileText(file->GetText());
    } else if (id == "VEHC") {
        if (auto* what = dynamic_cast<IDropList*>(Find("VEHC")))
            m_dialog->SelectEntry(SelectedRow(*what));
    } else if (id == "FLOC") {
        if (auto* where = dynamic_cast<IDropList*>(Find("FLOC")))
            m_dialog->SelectLocation(DlgSaveTestTrackTestResults::Location(
                where->GetSelectedValue(DlgSaveTestTrackTestResults::kDocuments)));
    } else {
        return;
    }
    // One change can affect the other controls, for instance a new location the file text, so the
    // whole view is refreshed and not just the source.
    Sync();
}

bool DlgSaveTestTrackTestResultsWindow::OnAction(const std::string& action)
{
    // OK takes the same path as the frame's save button. Once the window is closed the action is
    // reported as not handled.
    if (action == "std_ok" && !IsWindowClosed()) {
        m_dialog->OnSave();
        return true;
    }
    return false;
}
