#pragma once

#include "layers/ILayerList.h"
#include "windows/EditedWorldDialogWindow.h"

#include <memory>
#include <string>

class DlgMergeRoute;
class IMiniMapMergeDst;
class IMiniMapMergeSrc;
class MergeMapWorld;

// The merge dialog's window: "planner/Merge.txt" with two pages the tabs
// "TABT" and "TABL" switch between (the current one greyed). The terrain
// page's move buttons "MOVU", "MOVD", "MOVL" and "MOVR" shift the other
// route a cell at a time ("OFFS" says how far). The layers page lists the
// layers the merged route will have ("RLYR": both routes' route layers,
// "SLYR": the open route's session layers), without icons or dragging: a
// name given in place renames the layer in the dialog's plan (a name in use
// is refused by the list), "LDEL" asks whether to delete the selected one
// (DlgDeleteLayerWindow, over the world it belongs to: delete takes it out of
// the plan, merge opens the merge-into prompt, cancel nothing),
// "LMRG" asks which layer takes the selected one's contents (a list prompt,
// DlgPropEditWindow) and merges it there in the plan, and "LERR" says what
// is wrong with the lists. Accept ("VW_L") is greyed
// while the routes' ground overlaps or the lists are refused, "_ERR" says
// why; close ("VW_R"). The worlds change only when accept merges.
//
// The terrain page shows the two routes' ground on two maps in "MAPA": the
// open route's ("NORM") and, over it with the same view, the other route's
// ("MERG") where the offset puts it, with a red square on every section that
// lands on one of the open route's. The maps show the sections both worlds
// had when the window opened.
// A button goes to the dialog; the window closes once the dialog has.
// Escape or a close from outside cancels.
// Calls on the dialog go through the runner (EditedWorldDialogWindow).
class DlgMergeRouteWindow : public EditedWorldDialogWindow<DlgMergeRoute>, public LayerListInterface
{
public:
    DlgMergeRouteWindow(UIWindowSystem* system, DlgMergeRoute& dialog, Runner run, DialogRect** ownerSlot = nullptr);
    ~DlgMergeRouteWindow() override;

    // The text "_ERR" shows (empty when the merge may go ahead).
    const std::string& GetShownError() const { return m_error; }
    // The text "OFFS" shows: how far the other route was moved, in cells.
    const std::string& GetShownOffset() const { return m_offset; }
    bool IsLayerPageShown() const { return m_layerPage; }
    // The merge-into prompt while it is open (null otherwise).
    DialogRect* GetMergePrompt() const { return m_mergePrompt; }
    // The delete question while it is open (null otherwise).
    DialogRect* GetDeleteQuestion() const { return m_deleteWindow; }
    // The maps (null when the layout has no "MAPA").
    IMiniMapMergeDst* GetDestinationMap() const { return m_destinationMap; }
    IMiniMapMergeSrc* GetSourceMap() const { return m_sourceMap; }

    // LayerListInterface: the lists show the dialog's plan; nothing moves.
    bool ValidateMove(uint8_t, uint8_t) override { return false; }
    bool NeedsMoveWarning(uint8_t, uint8_t) override { return false; }
    void SelectLayer(uint8_t id) override;
    void Refresh() override;
    Zel::PString GetLayerName(uint8_t id) override;
    bool MoveLayer(uint8_t, uint8_t) override { return false; }
    bool IsLayerNameUsed(const Zel::PString& name) override;

protected:
    void OnElement(const std::string& id, int32_t code) override;
    bool OnAction(const std::string& action) override;
    void OnOutsideClose() override;

private:
    // Shows the dialog's state; closes once the dialog has.
    void Sync();
    // Names given in the lists go to the plan.
    void ApplyNames();
    void OpenMergePrompt();
    void OpenDeleteQuestion();

    ILayerList* m_route = nullptr;
    ILayerList* m_session = nullptr;
    std::string m_error;
    std::string m_offset;
    bool m_layerPage = false;
    DialogRect* m_mergePrompt = nullptr;
    DialogRect* m_deleteWindow = nullptr;
    // The maps' worlds outlive the maps, which the window's layer owns.
    std::unique_ptr<MergeMapWorld> m_destinationWorld, m_sourceWorld;
    IMiniMapMergeDst* m_destinationMap = nullptr;
    IMiniMapMergeSrc* m_sourceMap = nullptr;
};
