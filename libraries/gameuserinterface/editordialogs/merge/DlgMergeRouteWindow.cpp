/*
 * Button presses and list edits go to the merge dialog through the runner, and what the dialog
 * then holds is shown again. OnElement and OnAction take the input in, Sync copies the dialog's
 * state back onto the controls and maps, and Refresh rebuilds the two layer lists from the plan.
 * While a list is filled or selected from code, m_syncing is up, so OnElement ignores the events
 * this raises. The delete question and the merge-into prompt are separate windows whose answers
 * come back through callbacks that end in Refresh and Sync.
 */
#include "merge/DlgMergeRouteWindow.h"

#include "merge/DlgMergeRoute.h"
#include "merge/MergeMiniMaps.h"

#include "layers/DlgDeleteLayerWindow.h"
#include "propedit/DlgPropEdit.h"
#include "propedit/DlgPropEditWindow.h"

#include "clock/AppClock.h"
#include "controls/IButton.h"

#include <utility>
#include <vector>

namespace
{
// Controls that belong to one page only; Sync shows one set and hides the other. "LERR" is in
// neither, since it also depends on there being an error to show.
constexpr const char* kTerrainPage[] = {"OFFS", "MOVL", "MOVU", "MOVD", "MOVR"};
constexpr const char* kLayerPage[] = {"RLYR", "SLYR", "LDEL", "LMRG"};
} // namespace

DlgMergeRouteWindow::DlgMergeRouteWindow(UIWindowSystem* system, DlgMergeRoute& dialog, Runner run,
                                         DialogRect** ownerSlot)
    : EditedWorldDialogWindow(system, "lyrMerge", dialog, std::move(run), ownerSlot)
{
    ReadLayout("Interface/planner/Merge.txt");
    m_route = dynamic_cast<ILayerList*>(Find("RLYR"));
    m_session = dynamic_cast<ILayerList*>(Find("SLYR"));
    for (auto [list, kind] : {std::pair{m_route, 1}, std::pair{m_session, 2}})
        if (list) {
            list->SetListKind(kind);
            list->SetInterface(this);
            list->SetIconsShown(false);
            list->SetListLocked(false);
        }
    if (IElement* area = Find("MAPA")) {
        std::vector<MergeRouteServices::Cell> destination, source;
        std::vector<MiniMapStretch> destinationTrack, sourceTrack;
        // Both worlds are read in a single runner call into locals. The maps draw from these
        // copies afterwards, so drawing needs no runner.
        m_run([&] {
            destination = m_dialog.GetServices().GetDestinationSections();
            source = m_dialog.GetServices().GetSourceSections();
            destinationTrack = m_dialog.GetServices().GetTrack(false);
            sourceTrack = m_dialog.GetServices().GetTrack(true);
        });
        const auto clock = [] { return AppClock::Get(); };
        m_destinationWorld =
            std::make_unique<MergeMapWorld>(std::move(destination), clock, std::move(destinationTrack));
        m_sourceWorld = std::make_unique<MergeMapWorld>(std::move(source), clock, std::move(sourceTrack));
        m_destinationMap = new IMiniMapMergeDst();
        m_sourceMap = new IMiniMapMergeSrc();
        for (auto [map, id] : {std::pair<IMiniMap*, const char*>{m_destinationMap, "NORM"},
                               std::pair<IMiniMap*, const char*>{m_sourceMap, "MERG"}}) {
            map->SetIdFromText(id);
            map->left = area->left;
            map->top = area->top;
            map->right = area->right;
            map->bottom = area->bottom;
            IElement::AttachChild(area->GetParent(), map);
        }
        m_destinationMap->BindWorld(m_destinationWorld.get());
        m_sourceMap->BindWorld(m_sourceWorld.get());
        m_sourceMap->Link(m_destinationMap);
        // Both look at the middle of the open route's ground.
        const MiniMapBox bounds = m_destinationWorld->GetGroundBounds();
        if (!bounds.IsEmpty())
            m_destinationMap->SetViewCentre(MiniMapPoint{(bounds.x0 + bounds.x1) / 2.0, (bounds.y0 + bounds.y1) / 2.0, 0.0},
                                            true);
    }
    // Accept starts greyed and stays so until Sync has asked the dialog whether the merge is
    // allowed.
    Show(kAcceptDisabled, kCloseButton);
    Refresh();
    Sync();
}

// Members are destroyed after this body, so the maps must let go of their worlds here, before the
// unique_ptrs free them.
DlgMergeRouteWindow::~DlgMergeRouteWindow()
{
    // The maps stay with the layer a little longer than their worlds.
    if (m_sourceMap)
        m_sourceMap->BindWorld(nullptr);
    if (m_destinationMap)
        m_destinationMap->BindWorld(nullptr);
    // The prompt's window writes its close into this window's slot.
    if (m_mergePrompt)
        m_mergePrompt->Close();
}

void DlgMergeRouteWindow::OpenMergePrompt()
{
    std::vector<MergeLayerPlan::Entry> targets;
    m_run([&] { targets = m_dialog.MergeTargets(); });
    // The slot doubles as the guard: a second press while the prompt is open does nothing. With no
    // other layer to merge into there is no question to ask.
    if (m_mergePrompt || targets.empty())
        return;
    auto* prompt = new DlgPropEditWindow(
        GetWindowSystem(),
        [this](DlgPropEdit& answered) {
            if (answered.GetResult() != 0 || IsWindowClosed())
                return;
            const int32_t into = answered.GetWholeValue();
            // Layer ids are bytes, so the range is checked before the cast; 256 would otherwise
            // turn into layer 0.
            if (into >= 0 && into < 256)
                m_run([&] { m_dialog.MergeSelectedInto(uint8_t(into)); });
            answered.Close();
            Refresh();
            Sync();
        },
        std::string(), "$dlg_deletelayer_merge_text", DlgPropEdit::kList, 0.0f, 255.0f, 1.0f,
        DlgPropEdit::kListReadOnly, &m_mergePrompt);
    m_mergePrompt = prompt;
    // Each row carries its layer's id as its value, and the callback takes the chosen value as the
    // target layer.
    for (const MergeLayerPlan::Entry& e : targets)
        prompt->AddListEntry(e.name, e.id, KUID());
    prompt->TakeFocus();
}

void DlgMergeRouteWindow::Refresh()
{
    if (IsWindowClosed())
        return;
    std::vector<MergeLayerPlan::Entry> route, session;
    m_run([&] {
        route = m_dialog.GetPlan().GetRouteEntries();
        session = m_dialog.GetPlan().GetSessionEntries();
    });
    // Emptying and refilling the lists can raise selection or change events; without the flag
    // OnElement would take them for the user's edits.
    m_syncing = true;
    for (auto [list, entries] : {std::pair{m_route, &route}, std::pair{m_session, &session}}) {
        if (!list)
            continue;
        // An edit in place is ended before the row it belongs to is deleted.
        list->FinishRename();
        list->DeleteAllEntries();
        for (const MergeLayerPlan::Entry& e : *entries)
            list->AddLayer(e.id, 0, Zel::PString(e.name.c_str()));
    }
    m_syncing = false;
}

void DlgMergeRouteWindow::Sync()
{
    if (IsWindowClosed())
        return;
    bool closed = false, overlap = false;
    int32_t accept = kAcceptDisabled;
    int32_t offsetX = 0, offsetY = 0;
    std::string listError;
    // One runner call gathers everything shown, and the controls are touched only after it.
    // RenderFrame comes before the getters so that they give the state after this frame's checks.
    m_run([&] {
        closed = m_dialog.IsClosed();
        m_dialog.RenderFrame();
        accept = m_dialog.GetLeftOverlay();
        overlap = m_dialog.IsOverlapping();
        listError = m_dialog.GetListError();
        offsetX = m_dialog.GetOffsetX();
        offsetY = m_dialog.GetOffsetY();
        m_layerPage = m_dialog.IsLayerPageShown();
    });
    if (closed) {
        if (m_mergePrompt)
            m_mergePrompt->Close();
        CloseWindow();
        return;
    }
    if (IButton* button = GetOverlay(0))
        button->SetDisabled(accept != kAccept);
    for (const char* id : kTerrainPage)
        if (IElement* e = Find(id))
            e->SetVisible(!m_layerPage);
    // The constructor makes both maps or neither, so testing the source map covers the destination
    // map too.
    if (m_sourceMap) {
        m_sourceMap->SetMergeOffset(int16_t(offsetX), int16_t(offsetY));
        m_sourceMap->SetVisible(!m_layerPage);
        m_destinationMap->SetVisible(!m_layerPage);
    }
    for (const char* id : kLayerPage)
        if (IElement* e = Find(id))
            e->SetVisible(m_layerPage);
    if (IElement* tab = Find("TABT"))
        tab->SetDisabled(!m_layerPage);
    if (IElement* tab = Find("TABL"))
        tab->SetDisabled(m_layerPage);
    if (IElement* text = Find("LERR")) {
        text->SetText(Zel::PString(listError.c_str()));
        text->SetVisible(m_layerPage && !listError.empty());
    }
    // Overlap goes before a list error. With both present "_ERR" names the overlap, while "LERR"
    // still gives the list error on the layers page.
    m_error = overlap ? Localise("$plnr_merge_overlap") : listError;
    if (IElement* text = Find("_ERR"))
        text->SetText(Zel::PString(m_error.c_str()));
    // An offset of 2 cells in x and -1 in y ends the text with "2, -1".
    m_offset = Localise("$plnr_merge_offset") + " " + std::to_string(offsetX) + ", " + std::to_string(offsetY);
    if (IElement* text = Find("OFFS"))
        text->SetText(Zel::PString(m_offset.c_str()));
}

void DlgMergeRouteWindow::ApplyNames()
{
    // Names are copied out of the rows first, so the runner call works on plain strings and not on
    // list controls.
    std::vector<std::pair<uint8_t, std::string>> names;
    for (ILayerList* list : {m_route, m_session})
        if (list)
            for (const LayerEntry* entry : list->rows)
                names.emplace_back(entry->id, entry->name.TextOrEmpty());
    m_run([&] {
        for (const auto& [id, name] : names)
            for (const auto* entries : {&m_dialog.GetPlan().GetRouteEntries(), &m_dialog.GetPlan().GetSessionEntries()})
                for (const MergeLayerPlan::Entry& e : *entries)
                    if (e.id == id && e.name != name) {
                        // Leaving the entry loop right after the rename matters, as Rename may
                        // change the very entries being walked. Its result isn't needed: the
                        // Refresh that follows in OnElement shows the plan's names again, whether
                        // or not the new one was taken.
                        m_dialog.Rename(id, name);
                        break;
                    }
    });
}

void DlgMergeRouteWindow::SelectLayer(uint8_t id)
{
    m_run([&] { m_dialog.Select(id); });
    // Selecting in a list can raise the event that led here; the flag keeps OnElement from calling
    // back in.
    m_syncing = true;
    // One layer is selected across both lists.
    for (ILayerList* list : {m_route, m_session})
        if (list && !list->SelectLayer(id))
            list->ClearSelection();
    m_syncing = false;
}

Zel::PString DlgMergeRouteWindow::GetLayerName(uint8_t id)
{
    // Stays empty when neither list of the plan has the id.
    std::string name;
    m_run([&] {
        for (const auto* entries : {&m_dialog.GetPlan().GetRouteEntries(), &m_dialog.GetPlan().GetSessionEntries()})
            for (const MergeLayerPlan::Entry& e : *entries)
                if (e.id == id)
                    name = e.name;
    });
    return Zel::PString(name.c_str());
}

bool DlgMergeRouteWindow::IsLayerNameUsed(const Zel::PString& name)
{
    bool used = false;
    const std::string text = name.TextOrEmpty();
    m_run([&] { used = m_dialog.GetPlan().IsNameInUse(text); });
    return used;
}

void DlgMergeRouteWindow::OnElement(const std::string& id, int32_t code)
{
    // Events raised by the window's own updates end here, as do those arriving after it has
    // closed.
    if (m_syncing || IsWindowClosed())
        return;
    if ((id == "RLYR" || id == "SLYR") && code == UIEvent::kValueChanged) {
        ApplyNames();
        Refresh();
    } else if ((id == "RLYR" || id == "SLYR") && code == ILayerList::kSelectionChanged) {
        ILayerList* list = id == "RLYR" ? m_route : m_session;
        uint8_t layer = 0;
        if (list && list->GetSelectedLayerId(layer))
            SelectLayer(layer);
    } else if (id == "LMRG" && code == 1) {
        // Opening a prompt changes nothing in the dialog yet, so Sync is left to the prompt's
        // callback.
        OpenMergePrompt();
        return;
    } else if (id == "LDEL" && code == 1) {
        OpenDeleteQuestion();
        return;
    } else if (code == 1 && (id == "MOVU" || id == "MOVD" || id == "MOVL" || id == "MOVR" || id == "TABT" ||
                             id == "TABL" || id == "VW_L" || id == "VW_R")) {
        m_run([&] { m_dialog.OnChildEvent(id, 1); });
    } else {
        return;
    }
    Sync();
}

bool DlgMergeRouteWindow::OnAction(const std::string& action)
{
    // An action that is neither accept nor cancel is reported as unhandled. After a handled one,
    // Sync closes the window if the dialog has closed.
    if (!PressOkOrCancel(action))
        return false;
    Sync();
    return true;
}

void DlgMergeRouteWindow::OpenDeleteQuestion()
{
    // The old window refers to a question the dialog owns, and asking again replaces that
    // question, so the window has to close first.
    if (m_deleteWindow)
        m_deleteWindow->Close();
    DlgDeleteLayer* question = nullptr;
    m_run([&] { question = m_dialog.AskDeleteSelected(); });
    if (!question)
        return;
    m_deleteWindow = new DlgDeleteLayerWindow(
        GetWindowSystem(), *question, m_run,
        [this] {
            // The dialog carried out a delete; a merge is the prompt's to ask.
            std::string answer;
            // The answer is read before the lists are rebuilt, and the prompt opens last, over
            // lists that already show the plan as it stands.
            m_run([&] { answer = m_dialog.GetDeleteAnswer(); });
            Refresh();
            Sync();
            if (answer == "MRGE")
                OpenMergePrompt();
        },
        &m_deleteWindow);
}

void DlgMergeRouteWindow::OnOutsideClose()
{
    // Both child windows hold callbacks and slots pointing into this window, so they close before
    // the merge is cancelled.
    if (m_deleteWindow)
        m_deleteWindow->Close();
    if (m_mergePrompt)
        m_mergePrompt->Close();
    CancelUnlessClosed();
}
