#pragma once

#include "layers/LayerPanel.h"
#include "windows/EditedWorldDialogWindow.h"

#include "layers/ILayerList.h"

#include <functional>
#include <string>

class ILayerList;

// The layer panel's window: "planner/LayerPanel.txt" with the route's layers
// in the list "RLYR" and the session's in "SLYR" (their icons hide and lock,
// a double click renames, a drag moves, also between the lists), the delete
// button "LDEL" for the selected layer (its question in a DlgDeleteLayerWindow)
// and "LADD" for a new layer (the opener's). The lists show the table as the
// panel reads it; what the user changes in them goes to the panel at once
// (one undo step each) and the lists are read again. A locked route's list
// is locked. The window is the lists' owner (LayerListInterface).
// Calls on the panel go through the runner (EditedWorldDialogWindow).
class LayerPanelWindow : public EditedWorldDialogWindow<LayerPanel>, public LayerListInterface
{
public:
    // What the panel asks of its opener: a new layer's window, and a note
    // that the layers changed (the view is drawn again).
    struct Opener
    {
        std::function<void()> addLayer;
        std::function<void()> changed;
    };
    LayerPanelWindow(UIWindowSystem* system, LayerPanel& panel, Runner run, Opener opener,
                     DialogRect** ownerSlot = nullptr);
    ~LayerPanelWindow() override;

    ILayerList* GetRouteList() const { return m_route; }
    ILayerList* GetSessionList() const { return m_session; }
    // The delete question's window while it is open (null otherwise).
    DialogRect* GetDeleteWindow() const { return m_deleteWindow; }
    // Asks to delete the selected layer; false when none is selected or the
    // panel offers no question for it.
    bool DeleteSelected();

    // LayerListInterface.
    bool ValidateMove(uint8_t from, uint8_t to) override;
    bool NeedsMoveWarning(uint8_t from, uint8_t to) override;
    void SelectLayer(uint8_t id) override;
    void Refresh() override;
    Zel::PString GetLayerName(uint8_t id) override;
    bool MoveLayer(uint8_t from, uint8_t to) override;
    bool IsLayerNameUsed(const Zel::PString& name) override;

protected:
    void OnElement(const std::string& id, int32_t code) override;
    void OnOutsideClose() override;

private:
    // The rows of both lists back to the panel.
    void ApplyRows();

    void Changed();

    Opener m_opener;
    ILayerList* m_route = nullptr;
    ILayerList* m_session = nullptr;
    DialogRect* m_deleteWindow = nullptr;
};
