#pragma once

#include "layers/LayerDialogs.h"

class W2WorldState;

// What the layer dialogs show and start in the editor: the message box, the
// global clock, texts and the merge-into-layer tool.
class LayerDialogWindow
{
public:
    virtual ~LayerDialogWindow() = default;
    virtual void StartMergeIntoLayer(uint8_t id) = 0;
    virtual void ShowMessage(const std::string& text, int32_t style) = 0;
    virtual double Now() const = 0;
    virtual std::string Localise(const std::string& key) const = 0;
};

// The layer dialogs' services over a real world: the undo step is the
// world's undo history's (each layer slot recorded as it was), what a layer
// holds is read from the world's track cell and object list, and a layer
// change reaches both: a deleted layer's track and objects go (recorded in
// the open step), the rest follow their layers' new ids. A world without a
// track cell or object list holds nothing of either.
//
// World thread only: every call runs inside a job of the world.
class WorldLayerServices : public LayerDialogServices
{
public:
    WorldLayerServices(W2WorldState& world, LayerDialogWindow& window) : m_world(world), m_window(window) {}

    void BeginUndoStep() override;
    void RecordLayer(uint8_t id) override;
    void EndUndoStep() override;
    bool HasObjectsOnLayer(uint8_t id) const override;
    bool HasTrackOnLayer(uint8_t id) const override;
    bool LayerCarriesLaterObjects(uint8_t layer) const override;
    bool HasLayerOrderConflict(const std::array<int16_t, 256>& order, uint8_t& stretchLayer) const override;
    void ApplyLayerChange(const LayerChange& change) override;
    void StartMergeIntoLayer(uint8_t id) override { m_window.StartMergeIntoLayer(id); }
    void ShowMessage(const std::string& text, int32_t style) override { m_window.ShowMessage(text, style); }
    double Now() const override { return m_window.Now(); }
    std::string Localise(const std::string& key) const override { return m_window.Localise(key); }

private:
    W2WorldState& m_world;
    LayerDialogWindow& m_window;
    bool m_stepOpened = false;
};
