/*
 * Ties the edit boxes and radios of the origin window to a DlgOrigin. OnElement sends accepted
 * input through m_run to the dialog, then Sync reads the dialog's fields back and writes them to
 * the controls, so rules the dialog applies show at once. m_syncing keeps those writes from being
 * taken for new input.
 */
#include "origin/DlgOriginWindow.h"

#include "origin/DlgOrigin.h"

#include "controls/IEditBox.h"
#include "controls/IRadio.h"

#include <cstdio>
#include <cstdlib>

namespace dlgoriginwindow
{
// Each box's kind and range: whole degrees, decimal minutes and metres.
struct BoxRange
{
    const char* id;
    bool whole;
    float low, high;
};
// Sync pairs these rows with its values by position, so both lists must keep the same order:
// latitude degrees and minutes, longitude degrees and minutes, altitude.
constexpr BoxRange kBoxes[] = {
    {"LATD", true, 0.0f, 90.0f},       {"LATM", false, 0.0f, 60.0f},     {"LNGD", true, 0.0f, 180.0f},
    {"LNGM", false, 0.0f, 60.0f},      {"ALTD", false, -1000.0f, 9000.0f},
};

// Whole values are cut to an integer and the rest get three decimals: 12.5 gives "12" or "12.500".
std::string Text(float value, bool whole)
{
    char buffer[64];
    if (whole)
        std::snprintf(buffer, sizeof buffer, "%d", int(value));
    else
        std::snprintf(buffer, sizeof buffer, "%.3f", double(value));
    return buffer;
}
} // namespace dlgoriginwindow

DlgOriginWindow::DlgOriginWindow(UIWindowSystem* system, DlgOrigin& dialog, Runner run, DialogRect** ownerSlot)
    : EditedWorldDialogWindow(system, "DlgOrigin", dialog, std::move(run), ownerSlot)
{
    // The layout is read first, since Box looks the controls up by id; an id without an edit box
    // is skipped.
    ReadLayout("Interface/planner/Origin.txt");
    for (const dlgoriginwindow::BoxRange& range : dlgoriginwindow::kBoxes)
        if (IEditBox* box = Box(range.id)) {
            box->multiLine = false;
            box->mode = range.whole ? IEditBox::kWhole : IEditBox::kDecimal;
            box->intMin = int32_t(range.low);
            box->intMax = int32_t(range.high);
            box->floatMin = range.low;
            box->floatMax = range.high;
        }
    Show(kAccept, kCloseButton);
    Sync();
}

DlgOriginWindow::~DlgOriginWindow() = default;

IEditBox* DlgOriginWindow::Box(const char* id) const
{
    return dynamic_cast<IEditBox*>(Find(id));
}

void DlgOriginWindow::Sync(const std::string& typedIn)
{
    if (CloseWhenDialogClosed())
        return;
    DlgOrigin::Fields fields;
    std::string title;
    // The job fills locals by reference, so m_run must have finished it before returning; the
    // controls are then set from these copies outside the job.
    m_run([&] {
        fields = m_dialog.GetFields();
        title = m_dialog.GetTitle();
    });
    m_syncing = true;
    if (IElement* caption = Find("TITL"))
        caption->SetText(Zel::PString(title.c_str()));
    const float values[] = {float(fields.latitudeDegrees), fields.latitudeMinutes, float(fields.longitudeDegrees),
                            fields.longitudeMinutes, fields.altitude};
    for (size_t i = 0; i < std::size(dlgoriginwindow::kBoxes); ++i) {
        const dlgoriginwindow::BoxRange& range = dlgoriginwindow::kBoxes[i];
        // Rewriting the box being typed in would reformat the user's text, turning a typed "5"
        // into "5.000" in a minutes box.
        if (IEditBox* box = Box(range.id); box && typedIn != range.id)
            box->SetText(dlgoriginwindow::Text(values[i], range.whole), true);
    }
    // Both radios of a pair are set from one flag, so they are given opposite states.
    for (const auto& [id, on] : {std::pair{"NRTH", fields.north}, std::pair{"SOTH", !fields.north},
                                 std::pair{"EAST", fields.east}, std::pair{"WEST", !fields.east}})
        if (auto* radio = dynamic_cast<IRadio*>(Find(id)))
            radio->SetChecked(on);
    m_syncing = false;
}

void DlgOriginWindow::OnElement(const std::string& id, int32_t code)
{
    if (m_syncing || IsWindowClosed())
        return;
    if (code == IEditBox::kTextChanged && (id == "LATD" || id == "LATM" || id == "LNGD" || id == "LNGM" || id == "ALTD")) {
        IEditBox* box = Box(id.c_str());
        if (!box)
            return;
        // The box holds its text to its kind and range as it is typed.
        const std::string text = box->GetText();
        // Both readings stop at the first character that doesn't fit: "12.5" is 12 or 12.5, and
        // empty text is 0.
        const int whole = int(std::strtol(text.c_str(), nullptr, 10));
        const float decimal = std::strtof(text.c_str(), nullptr);
        m_run([&] {
            DlgOrigin::Fields& fields = m_dialog.Edit();
            if (id == "LATD")
                fields.latitudeDegrees = whole;
            else if (id == "LATM")
                fields.latitudeMinutes = decimal;
            else if (id == "LNGD")
                fields.longitudeDegrees = whole;
            else if (id == "LNGM")
                fields.longitudeMinutes = decimal;
            else
                fields.altitude = decimal;
            // The field must be stored first, as the dialog's handler for 108 checks the new
            // longitudeDegrees and may clear the minutes.
            m_dialog.OnChildEvent(id, 108);
        });
        Sync(id);
        return;
    }
    if (code != 1 && code != 2)
        return;
    if (id != "NRTH" && id != "SOTH" && id != "EAST" && id != "WEST" && id != "RSET" && id != "VW_L" && id != "VW_R")
        return;
    m_run([&] { m_dialog.OnChildEvent(id, code); });
    Sync();
}

bool DlgOriginWindow::OnAction(const std::string& action)
{
    if (!PressOkOrCancel(action))
        return false;
    // Closes this window if the press has closed the dialog.
    Sync();
    return true;
}

void DlgOriginWindow::OnOutsideClose()
{
    CancelUnlessClosed();
}
