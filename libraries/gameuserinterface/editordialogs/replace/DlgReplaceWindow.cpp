/*
 * Puts the state of DlgReplace on the screen and turns element events and drags into calls on it.
 * OnElement and OnDrop change the dialog inside m_run, and Sync then reads the whole state back
 * and updates the elements from it, so the dialog stays the one place that decides. While the
 * window itself changes elements, m_syncing is set and OnElement ignores the events this may
 * cause.
 */
#include "replace/DlgReplaceWindow.h"

#include "replace/DlgReplace.h"
#include "replace/ReplaceAssetList.h"

#include "controls/IRadio.h"
#include "droplist/IDropList.h"
#include "element/WindowPlacement.h"
#include "preview/ObjectPreviewCameraInterface.h"

#include <vector>

DlgReplaceWindow::DlgReplaceWindow(UIWindowSystem* system, DlgReplace& dialog, ReplaceServices& services, Runner run,
                                   DialogRect** ownerSlot)
    : EditedWorldDialogWindow(system, "DlgReplace", dialog, std::move(run), ownerSlot), m_services(services)
{
    // The keyword must be registered before the layout is read, or the reader could not make the
    // two asset lists and the casts below would find none.
    ReplaceAssetList::RegisterLayoutKeyword();
    ReadLayout("Interface/planner/DlgReplace.txt");
    for (const char* id : {"SRCE", "TRGT"})
        if (auto* list = dynamic_cast<ReplaceAssetList*>(Find(id))) {
            const std::string name = id;
            // Each handler keeps its own copy of the list's name, which tells the dialog whether
            // the source or the targets are meant.
            list->onDrop = [this, name](const KUID& kuid) { OnDrop(name, kuid, false); };
            list->onDragOut = [this, name](const KUID& kuid) { OnDrop(name, kuid, true); };
            // One column as wide as the list: its rows are drawn and pressed there.
            list->AddColumn(list->right - list->left);
        }
    m_syncing = true;
    if (auto* list = dynamic_cast<IDropList*>(Find("AREA"))) {
        int32_t row = 0;
        // The entries get the values 0, 1 and 2, which are the rows that DlgReplace::SelectArea
        // expects, so the order of these keys must not change.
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
    std::vector<std::pair<KUID, std::string>> source;
    std::vector<std::pair<KUID, std::string>> targets;
    bool sourceTexture = false;
    bool areaShown = false, areaPressed = false, keep = false;
    int32_t area = 0;
    struct Enabled
    {
        const char* id;
        bool on;
    };
    std::vector<Enabled> enabled = {{"CLRS", false}, {"CLRT", false}, {"_GO_", false}, {"TRSC", false}};
    // The dialog and the services are read only inside the runner, into locals that the element
    // code below uses. The lambda fills those locals by reference, so the runner has to finish it
    // before it returns.
    m_run([&] {
        if (m_dialog.HasSource())
            source.emplace_back(m_dialog.GetSourceEntry(), m_services.Describe(m_dialog.GetSourceEntry()).name);
        sourceTexture = m_dialog.IsSourceTexture();
        for (const KUID& target : m_dialog.GetTargets())
            targets.emplace_back(target, m_services.Describe(target).name);
        areaShown = m_dialog.IsAreaToolShown();
        areaPressed = m_dialog.IsAreaToolPressed();
        keep = m_dialog.IsKeepTransform();
        area = m_dialog.GetAreaRow();
        for (Enabled& e : enabled)
            e.on = m_dialog.IsEnabled(e.id);
    });
    m_syncing = true;
    // The lists' rows, rebuilt when the assets change; the last target is selected.
    const auto show = [&](const char* id, const std::vector<std::pair<KUID, std::string>>& assets,
                          std::vector<KUID>& shown) {
        auto* list = dynamic_cast<ReplaceAssetList*>(Find(id));
        std::vector<KUID> kuids;
        for (const auto& asset : assets)
            kuids.push_back(asset.first);
        // Rows whose assets have not changed are left alone. When the targets A and B become B
        // alone, the two vectors differ, so all rows are deleted and B is added again.
        if (!list || kuids == shown)
            return;
        list->DeleteAllEntries();
        // Each new row takes over the selection, so the last one keeps it. An empty list adds
        // nothing and ends with no rows.
        for (size_t i = 0; i < assets.size(); ++i)
            list->selectedEntry = list->AddEntry(Zel::PString(assets[i].second.c_str()), int32_t(i), assets[i].first,
                                                 0, false, false);
        shown = std::move(kuids);
    };
    show("SRCE", source, m_shownSource);
    show("TRGT", targets, m_shownTargets);
    // The source's preview: a ground texture's picture, else the asset's view.
    const KUID shownSource = source.empty() ? KUID::Null() : source.front().first;
    if (auto* view = dynamic_cast<IView3D*>(Find("PRVO"))) {
        const bool on = !shownSource.IsNull() && !sourceTexture;
        if (on)
            view->SetAsset(shownSource);
        // The view is hidden for a texture source and for no source, but keeps the asset it was
        // last given.
        view->SetVisible(on);
    }
    if (IElement* picture = Find("PRVT")) {
        const KUID texture = sourceTexture ? shownSource : KUID::Null();
        if (picture->GetAssetImageKUID() != texture)
            picture->SetAssetImage(texture);
        picture->SetVisible(!texture.IsNull());
    }
    // With nothing selected the list answers -1, which differs from rows 0 to 2, so the dialog's
    // row is selected then too.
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

void DlgReplaceWindow::OnDrop(const std::string& list, const KUID& kuid, bool out)
{
    if (IsWindowClosed())
        return;
    m_run([&] {
        if (out)
            m_dialog.DragOut(list, kuid);
        else
            m_dialog.Drop(list, kuid);
    });
    Sync();
}

void DlgReplaceWindow::OnElement(const std::string& id, int32_t code)
{
    if (m_syncing || IsWindowClosed())
        return;
    if (id == "AREA" && code == UIEvent::kValueChanged) {
        auto* list = dynamic_cast<IDropList*>(Find("AREA"));
        // -1 stands both for a missing list and for no selection; neither is passed on to the
        // dialog.
        const int32_t row = list ? list->GetSelectedValue(-1) : -1;
        if (row < 0)
            return;
        // The area button shows for the marked area alone.
        m_run([&] { m_dialog.SelectArea(row); });
    } else if ((id == "CLRS" || id == "CLRT" || id == "_GO_" || id == "TRSC" || id == "SELA") && code == 1) {
        m_run([&] {
            // The dialog's present state decides, not the greyed look, which dates from the last
            // Sync. "SELA" passes because IsEnabled answers true for ids it does not name.
            if (m_dialog.IsEnabled(id))
                m_dialog.OnChildEvent(id, 1);
        });
    } else {
        return;
    }
    Sync();
}
