/*
 * Connects the engine editor's logic to the elements of its layout. Events go one way, from an
 * element through OnElement or OnAction into the editor; the view comes back the other way, when
 * Sync reads the editor's state and sets visibility, graphs, list and texts from it. The window
 * decides nothing about the engine itself, so a new piece of view state belongs in the editor with
 * a line in Sync to show it. A flag keeps changes made by Sync from being taken for the user's
 * input.
 */
#include "windows/DlgEditEngineWindow.h"

#include "controls/IEditBox.h"
#include "display/IGraphDisplay.h"
#include "droplist/IDropList.h"
#include "element/IElement.h"

namespace {

// Finds the row by comparing entry pointers, so two vehicles with the same name stay distinct.
// Gives -1 when no row is the selected one.
int32_t EngineListRow(IDropList& list)
{
    DLEntryList& entries = list.GetEntryList();
    for (size_t i = 0; i < entries.rows.size(); ++i)
        if (entries.rows[i] == entries.selectedEntry)
            return int32_t(i);
    return -1;
}

} // namespace

// The order matters: the layout must be read before Find can give elements, and the editor must
// exist before the pages are built from its engine configuration.
DlgEditEngineWindow::DlgEditEngineWindow(UIWindowSystem* system, EngineEditorServices& services, const KUID& vehicle,
                                         DlgEditEngine::Callback callback)
    : LayoutDialogWindow(system, "DlgEditEngine")
{
    ReadLayout("Interface/TestTrack/DlgEditEngine.txt");
    m_editor = std::make_unique<DlgEditEngine>(services, vehicle, std::move(callback));
    if (IElement* panel = Find("ADVP")) {
        m_pages.Build(*panel, m_editor->GetEngineConfig());
        m_editor->SetPages(&m_pages);
    }
    // Speed (unit kind 8) against tractive or braking effort (unit kind 12).
    const Zel::PString speed(Localise("$testtrack_dlg_edit_speed_axis_lbl").c_str());
    // A dynamic_cast of null is null, so a layout without this element and one with another type
    // under the id are both skipped.
    if (auto* power = dynamic_cast<IGraphDisplay*>(Find("PWRG")))
        power->SetAxisTitles(speed, 8, Zel::PString(Localise("$testtrack_dlg_edit_tractive_axis_lbl").c_str()), 12);
    if (auto* brake = dynamic_cast<IGraphDisplay*>(Find("DBKG")))
        brake->SetAxisTitles(speed, 8, Zel::PString(Localise("$testtrack_dlg_edit_braking_axis_lbl").c_str()), 12);
    if (auto* vehicles = dynamic_cast<IDropList*>(Find("VEHC"))) {
        // Unsorted, so that row i stays choices[i]; OnElement uses the row as an index into the
        // same choices.
        vehicles->noSort = true;
        vehicles->noFillRequests = true;
        const auto& choices = m_editor->GetVehicleChoices();
        for (size_t i = 0; i < choices.size(); ++i)
            vehicles->GetEntryList().AddEntry(Zel::PString(choices[i].name.c_str()), int32_t(i), choices[i].kuid, 0,
                                              false, false);
    }
    Show(kAccept, kCloseButton);
    Sync();
}

// Members go in reverse order of declaration, so m_editor is destroyed while m_pages still exists.
DlgEditEngineWindow::~DlgEditEngineWindow()
{
    // The editor forgets the pages before they go.
    if (m_editor)
        m_editor->SetPages(nullptr);
}

void DlgEditEngineWindow::SetGraphUnits(uint8_t system)
{
    for (const char* id : {"PWRG", "DBKG"})
        if (auto* graph = dynamic_cast<IGraphDisplay*>(Find(id)))
            graph->SetUnitSystem(system);
}

void DlgEditEngineWindow::SetShown(const char* id, bool shown)
{
    if (IElement* element = Find(id))
        element->SetVisible(shown);
}

// Can be called at any time, as it compares before it replaces graphs, selection or text; on a
// closed window it does nothing.
void DlgEditEngineWindow::Sync()
{
    if (IsWindowClosed())
        return;
    // OnElement drops what arrives while this is set, so the changes below cannot loop back into
    // the editor.
    m_syncing = true;
    const DlgEditEngine& e = *m_editor;
    const bool brakes = e.GetPage() == "BRKS";
    const bool advanced = e.IsAdvanced();
    const bool editing = e.IsEditingCurve();
    SetShown("ADVP", advanced);
    SetShown("BSCP", !advanced);
    // These two go against the mode: "ADVD" shows in the basic view and "BSIC" in the advanced
    // one.
    SetShown("ADVD", !advanced);
    SetShown("BSIC", advanced);
    SetShown("PWRL", !brakes);
    SetShown("DBKL", brakes);
    // For example, editing the brake curve in the advanced view shows "DBKL" and "DBKE" and hides
    // both graphs, "PWRL" and "PWRE".
    SetShown("PWRG", !brakes && !editing);
    SetShown("DBKG", brakes && !editing);
    SetShown("PWRE", advanced && editing && !brakes);
    SetShown("DBKE", advanced && editing && brakes);
    SetShown("EDTC", advanced);
    SetShown("REVC", advanced && e.IsRevertShown());
    SetShown("MSSC", e.IsMissingCurveShown());
    if (IElement* caption = Find("EDTC"))
        caption->SetText(Zel::PString(
            Localise(editing ? "$testtrack_dlg_edit_curve_view" : "$testtrack_dlg_edit_curve_edit").c_str()));
    // Each graph shows its curve's current series (a reload makes new ones).
    for (const char* id : {"PWRG", "DBKG"})
        if (auto* graph = dynamic_cast<IGraphDisplay*>(Find(id))) {
            const DlgEditEngine::CurveSeries& series = e.GetCurveSeries(std::string(id) == "DBKG");
            // Compared by pointer and position: a graph holding A and B against a series of A and
            // C differs at the second, so both are detached and A and C attached. The graph gets
            // raw pointers into the editor's series, which is why replaced buffers must be swapped
            // here.
            bool same = graph->GetBuffers().size() == series.size();
            for (size_t i = 0; same && i < series.size(); ++i)
                same = graph->GetBuffers()[i] == series[i].get();
            if (!same) {
                graph->DetachAll();
                for (const auto& buffer : series)
                    graph->Attach(buffer.get());
            }
        }
    if (auto* vehicles = dynamic_cast<IDropList*>(Find("VEHC"))) {
        DLEntryList& entries = vehicles->GetEntryList();
        const int32_t row = e.GetSelectedVehicle();
        // A row outside the list, such as -1, leaves the shown selection as it was.
        if (row >= 0 && row < int32_t(entries.rows.size()) && entries.selectedEntry != entries.rows[size_t(row)]) {
            entries.selectedEntry = entries.rows[size_t(row)];
            vehicles->SetDisplayText(entries.selectedEntry->name);
        }
    }
    for (const char* id : {"PWRE", "DBKE"})
        if (auto* box = dynamic_cast<IEditBox*>(Find(id))) {
            const std::string& text = e.GetCurveText(std::string(id) == "DBKE");
            // The box being typed in is left alone when the editor already holds the same text.
            if (box->GetText() != text)
                box->SetText(text, true);
            box->SetToolTip(Zel::PString(e.GetCurveTooltip(std::string(id) == "DBKE").c_str()));
        }
    m_syncing = false;
}

// Vehicle choices and curve texts need a value read from their element first; other events go to
// the editor by id and code alone. The view is refreshed after each of them, as one event can
// change page, mode and curves together.
void DlgEditEngineWindow::OnElement(const std::string& id, int32_t code)
{
    if (m_syncing || IsWindowClosed())
        return;
    if (code == DlgEditEngine::kValueChanged && id == "VEHC") {
        auto* vehicles = dynamic_cast<IDropList*>(Find("VEHC"));
        const int32_t row = vehicles ? EngineListRow(*vehicles) : -1;
        const auto& choices = m_editor->GetVehicleChoices();
        if (row >= 0 && size_t(row) < choices.size())
            m_editor->ChooseVehicle(choices[size_t(row)].kuid);
    } else if (code == IEditBox::kTextChanged && (id == "PWRE" || id == "DBKE")) {
        if (auto* box = dynamic_cast<IEditBox*>(Find(id.c_str())))
            m_editor->TypeCurve(id, box->GetText());
    } else {
        // A property row's box changing is a value change of the editor's.
        m_editor->OnChildEvent(id, code);
    }
    Sync();
}

bool DlgEditEngineWindow::OnAction(const std::string& action)
{
    if (IsWindowClosed())
        return false;
    if (action == "std_ok") {
        // The OK action takes the same path as a click on "VW_L", so both end in the same editor
        // code.
        m_editor->OnChildEvent("VW_L", DlgEditEngine::kClick);
        Sync();
        return true;
    }
    return false;
}
