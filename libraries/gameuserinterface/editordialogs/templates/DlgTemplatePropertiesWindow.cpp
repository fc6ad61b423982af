/*
 * Shows a DlgTemplateProperties as a window, with a caption and a value element for each of its
 * rows. The rows are copied through the runner once, at construction, and elements are built to
 * suit their types. From then on changes flow one way, from the elements to the dialog, with the
 * row number carried in the element's id. After accept or cancel the window checks whether the
 * dialog has closed and closes with it.
 */
#include "templates/DlgTemplatePropertiesWindow.h"

#include "templates/DlgTemplateProperties.h"

#include "controls/IEditBox.h"
#include "droplist/IDropList.h"
#include "static/IStatic.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Where a row's elements stand in the group (the dialog gives each row's top).
constexpr float kCaptionLeft = 8.0f, kCaptionWidth = 160.0f, kValueLeft = 176.0f, kValueWidth = 276.0f,
                kRowHeight = 22.0f;

void Place(IElement& element, const IElement& group, float x, float top, float width)
{
    // With the group at 100, 50 and a row top of 15, the caption spans 108 to 268 across and 65 to
    // 87 down, and the value starts at 276.
    element.left = group.left + x;
    element.top = group.top + top;
    element.right = element.left + width;
    element.bottom = element.top + kRowHeight;
}

} // namespace

std::string DlgTemplatePropertiesWindow::ValueId(size_t row)
{
    char id[8];
    // Row 7 becomes "RV07": two letters and two digits, the four characters OnElement looks for.
    std::snprintf(id, sizeof id, "RV%02u", unsigned(row % 100));
    return id;
}

DlgTemplatePropertiesWindow::DlgTemplatePropertiesWindow(UIWindowSystem* system, DlgTemplateProperties& dialog,
                                                         Runner run, DialogRect** ownerSlot)
    : EditedWorldDialogWindow(system, "LyrTemplateProperties", dialog, std::move(run), ownerSlot)
{
    ReadLayout("Interface/planner/DlgTemplateProperties.txt");
    std::string name;
    std::vector<DlgTemplateProperties::Row> rows;
    // The dialog is read only inside the runner; the elements are then built from these copies.
    m_run([&] {
        name = m_dialog.GetNameText();
        rows = m_dialog.GetRows();
    });
    // Filling the boxes and lists below can raise change events, which OnElement drops while this
    // is set, so no row gets marked as edited by its own initial text.
    m_syncing = true;
    if (auto* box = dynamic_cast<IEditBox*>(Find("NAME"))) {
        box->multiLine = false;
        box->SetText(name, true);
    }
    IElement* group = Find("GRPT");
    // A layout without the group gives a window with just the name.
    for (size_t i = 0; group && i < rows.size(); ++i) {
        const DlgTemplateProperties::Row& row = rows[i];
        auto* caption = new IStatic();
        caption->SetText(Zel::PString(row.caption.c_str()));
        Place(*caption, *group, kCaptionLeft, float(row.top), kCaptionWidth);
        IElement::AttachChild(group, caption);
        m_captions.push_back(caption);
        IElement* value = nullptr;
        // A plain static text cannot be edited, so the row stays unedited and accepting keeps the
        // rule's value.
        if (row.invalid) {
            auto* notice = new IStatic();
            notice->SetText(Zel::PString(row.text.c_str()));
            notice->SetTextColour(1.0f, 0.25f, 0.2f, 1.0f);
            value = notice;
        } else if (row.type == "list") {
            auto* list = new IDropList(group, nullptr);
            list->noEdit = true;
            // Entry 0 is the current value, shown chosen among the choices that follow it.
            int32_t current = -1;
            // Starts at 1 to leave out the copy of the current value, and gives each entry its
            // index in choices as its value. For b, a, b the entries are 1 for a and 2 for b, and
            // 2 is selected.
            for (size_t c = 1; c < row.choices.size(); ++c) {
                list->GetEntryList().AddEntry(Zel::PString(row.choices[c].c_str()), int32_t(c), KUID(), 0, false,
                                              false);
                if (current < 0 && row.choices[c] == row.choices[0])
                    current = int32_t(c);
            }
            // A current value that no bound rule offers is shown as text without a selection. The
            // row keeps it until another entry is picked.
            if (current > 0)
                list->SelectValue(current);
            else if (!row.choices.empty())
                list->SetDisplayText(Zel::PString(row.choices[0].c_str()));
            value = list;
        } else {
            auto* box = new IEditBox(group);
            box->SetupForDialog(true);
            box->multiLine = false;
            box->SetText(row.text, true);
            value = box;
        }
        value->SetIdFromText(ValueId(i).c_str());
        Place(*value, *group, kValueLeft, float(row.top), kValueWidth);
        IElement::AttachChild(group, value);
        // Notices are added too, so an element's place in m_values equals its row number.
        m_values.push_back(value);
    }
    m_syncing = false;
    Show(kAccept, kCloseButton);
    if (auto* box = dynamic_cast<IEditBox*>(Find("NAME")))
        box->TakeFocus();
    CloseWhenDialogClosed();
}

DlgTemplatePropertiesWindow::~DlgTemplatePropertiesWindow() = default;

void DlgTemplatePropertiesWindow::OnElement(const std::string& id, int32_t code)
{
    if (m_syncing || IsWindowClosed())
        return;
    if (id == "NAME" && code == IEditBox::kTextChanged) {
        auto* box = dynamic_cast<IEditBox*>(Find("NAME"));
        const std::string text = box ? box->GetText() : std::string();
        m_run([&] { m_dialog.SetNameText(text); });
        return;
    }
    // Enter takes the same path as the accept button.
    if (id == "NAME" && code == IEditBox::kEnter) {
        OnAction("std_ok");
        return;
    }
    if (id.size() == 4 && id.compare(0, 2, "RV") == 0) {
        // Reverses ValueId: the digits after "RV" are read as decimal, so "RV07" gives row 7.
        const size_t row = size_t(std::atoi(id.c_str() + 2));
        // A notice is neither an edit box nor a list, so it matches none of the branches below.
        IElement* value = GetValueElement(row);
        if (dynamic_cast<IEditBox*>(value) && code == IEditBox::kEnter) {
            // Enter in a value box accepts, as in the name.
            OnAction("std_ok");
        } else if (auto* box = dynamic_cast<IEditBox*>(value); box && code == IEditBox::kTextChanged) {
            const std::string text = box->GetText();
            m_run([&] { m_dialog.SetRowText(row, text); });
        } else if (auto* list = dynamic_cast<IDropList*>(value); list && code == UIEvent::kValueChanged) {
            // The entries' values are the choices' places in the row.
            const int32_t chosen = list->GetSelectedValue(-1);
            // The choice is looked up inside the runner because the rows belong to the dialog.
            // With nothing selected, chosen is -1 and the row stays as it is.
            m_run([&] {
                const std::vector<std::string>& choices = m_dialog.GetRows()[row].choices;
                if (chosen >= 0 && size_t(chosen) < choices.size())
                    m_dialog.SetRowText(row, choices[size_t(chosen)]);
            });
        }
        return;
    }
    if ((id == "VW_L" || id == "VW_R") && code == 1) {
        m_run([&] { m_dialog.OnChildEvent(id, 1); });
        // The dialog may have closed itself during the press; the window follows once the runner
        // has returned.
        CloseWhenDialogClosed();
    }
}

bool DlgTemplatePropertiesWindow::OnAction(const std::string& action)
{
    // Actions other than accept and cancel are left to the caller by returning false.
    if (!PressOkOrCancel(action))
        return false;
    CloseWhenDialogClosed();
    return true;
}

void DlgTemplatePropertiesWindow::OnOutsideClose()
{
    CancelUnlessClosed();
}
