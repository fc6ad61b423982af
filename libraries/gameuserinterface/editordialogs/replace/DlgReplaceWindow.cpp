#include "replace/DlgReplaceWindow.h"

#include "replace/DlgReplace.h"

#include "controls/IRadio.h"
#include "droplist/IDropList.h"
#include "element/WindowPlacement.h"

#include <vector>

DlgReplaceWindow::DlgReplaceWindow(UIWindowSystem* system, DlgReplace& dialog, ReplaceServices& services, Runner run,
                                   DialogRect** ownerSlot)
    : EditedWorldDialogWindow(system, "DlgReplace", dialog, std::move(run), ownerSlot), m_services(services)
{
    ReadLayout("Interface/planner/DlgReplace.txt");
    m_syncing = true;
    if (auto* list = dynamic_cast<IDropList*>(Find("AREA"))) {
        int32_t row = 0;
        for (const char* key : {"$dlgreplace_area_route", "$dlgreplace_area_section", "$dlgreplace_area_custom"})
            list->GetEntryList().AddEntry(Zel::PString(Localise(key).c_str()), row++, KUID(), 0, false, false);
        list->SelectValue(0);
    }
    m_syncing = false;
    Show(0, kCloseButton);
    // At the screen's top left, below the menu bar.
    windowplacement::PlaceWindow(*this, kLeft, kTop);
    Sync();
}

DlgReplaceWindow::~DlgReplaceWindow() = default;

void DlgReplaceWindow::Sync()
{
    if (IsWindowClosed())
        return;
    std::string source;
    std::string targets;
    bool areaShown = false, areaPressed = false, keep = false;
    int32_t area = 0;
    struct Enabled
    {
        const char* id;
        bool on;
    };
    std::vector<Enabled> enabled = {{"CLRS", false}, {"CLRT", false}, {"_GO_", false}, {"TRSC", false}};
    m_run([&] {
        if (m_dialog.HasSource())
            source = m_services.Describe(m_dialog.GetSourceEntry()).name;
        for (const KUID& target : m_dialog.GetTargets())
            targets += (targets.empty() ? "" : ", ") + m_services.Describe(target).name;
        areaShown = m_dialog.IsAreaToolShown();
        areaPressed = m_dialog.IsAreaToolPressed();
        keep = m_dialog.IsKeepTransform();
        area = m_dialog.GetAreaRow();
        for (Enabled& e : enabled)
            e.on = m_dialog.IsEnabled(e.id);
    });
    m_syncing = true;
    const std::string none = Localise("$dlgreplace_none");
    if (IElement* text = Find("SRCE"))
        text->SetText(Zel::PString((source.empty() ? none : source).c_str()));
    if (IElement* text = Find("TRGT"))
        text->SetText(Zel::PString((targets.empty() ? none : targets).c_str()));
    if (auto* list = dynamic_cast<IDropList*>(Find("AREA")); list && list->GetSelectedValue(-1) != area)
        list->SelectValue(area);
    if (auto* radio = dynamic_cast<IRadio*>(Find("SELA"))) {
        radio->SetVisible(areaShown);
        radio->SetChecked(areaPressed);
    }
    if (auto* radio = dynamic_cast<IRadio*>(Find("TRSC")))
        radio->SetChecked(keep);
    for (const Enabled& e : enabled)
        if (IElement* element = Find(e.id))
            element->SetDisabled(!e.on);
    m_syncing = false;
}

void DlgReplaceWindow::OnElement(const std::string& id, int32_t code)
{
    if (m_syncing || IsWindowClosed())
        return;
    if (id == "AREA" && code == UIEvent::kValueChanged) {
        auto* list = dynamic_cast<IDropList*>(Find("AREA"));
        const int32_t row = list ? list->GetSelectedValue(-1) : -1;
        if (row < 0)
            return;
        // The area button shows for the marked area alone.
        m_run([&] { m_dialog.SelectArea(row); });
    } else if ((id == "CLRS" || id == "CLRT" || id == "_GO_" || id == "TRSC" || id == "SELA") && code == 1) {
        m_run([&] {
            if (m_dialog.IsEnabled(id))
                m_dialog.OnChildEvent(id, 1);
        });
    } else {
        return;
    }
    Sync();
}
