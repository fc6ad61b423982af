#pragma once

#include "graph/LayerTable.h"
#include "merge/DlgMergeRoute.h"
#include "merge/WorldMergeItems.h"

#include <memory>

class W2WorldState;

// What the merge dialog shows and starts outside the worlds: warnings, the
// ground copy (the ground's own merge), the editor's refresh, texts, the window.
class MergeRouteHost
{
public:
    virtual ~MergeRouteHost() = default;
    virtual void ShowWarning(const std::string& text, const std::string& warningId,
                             MergeRouteServices::Confirm confirm) = 0;
    virtual void CopyGround(int16_t offsetX, int16_t offsetY) = 0;
    virtual void OnMerged() = 0;
    virtual std::string Localise(const std::string& key) const = 0;
    virtual void CloseWindow() = 0;
};

// The merge dialog's worlds: the destination (the edited world) and the
// merge world holding the other route. Ground sections are the worlds'
// grounds' cells, layers their layer tables, items their track cells and
// object lists (WorldMergeItems), and the order checks read the objects on
// each world's track: an object may not end on a layer below (a lower id
// than) the layer its stretch ends on. A world without a part has none of it
// (an empty layer table of its own stands in for a missing one).
//
// World thread only: both worlds' contents are touched inside a job of the
// destination while the merge world runs no frames.
class WorldMergeRouteServices : public MergeRouteServices
{
public:
    WorldMergeRouteServices(W2WorldState& destination, W2WorldState& source, MergeRouteHost& host);
    ~WorldMergeRouteServices() override;

    std::vector<Cell> GetSourceSections() const override;
    std::vector<Cell> GetDestinationSections() const override;
    std::vector<MiniMapStretch> GetTrack(bool source) const override;
    LayerTable& GetDestinationLayers() override;
    LayerTable& GetSourceLayers() override;
    MergeWorldItems& GetDestinationItems() override { return *m_dItems; }
    MergeWorldItems& GetSourceItems() override { return *m_mItems; }
    int32_t CheckObjectOrder(const MergeLayerPlan::NewIds& ids) const override;
    bool CheckTrackOrder(const MergeLayerPlan::NewIds& ids) const override;
    void ShowWarning(const std::string& text, const std::string& warningId, Confirm confirm) override
    {
        m_host.ShowWarning(text, warningId, std::move(confirm));
    }
    void CopyGround(int16_t offsetX, int16_t offsetY) override { m_host.CopyGround(offsetX, offsetY); }
    void OnMerged() override { m_host.OnMerged(); }
    std::string Localise(const std::string& key) const override { return m_host.Localise(key); }
    void CloseWindow() override { m_host.CloseWindow(); }
    // Each world's layer contents as the layer dialogs read them (WorldLayerServices).
    LayerDialogServices* GetLayerContents(bool source) override;

private:
    class QuietWindow;
    // The merge id of the first stretch whose object would end below it, -1 when none.
    int32_t FirstOutOfOrder(const MergeLayerPlan::NewIds& ids) const;

    W2WorldState& m_d;
    W2WorldState& m_m;
    MergeRouteHost& m_host;
    std::unique_ptr<QuietWindow> m_quiet;
    std::unique_ptr<LayerDialogServices> m_dContents, m_mContents;
    LayerTable m_noDLayers, m_noMLayers;
    std::unique_ptr<WorldMergeItems> m_dItems, m_mItems;
};
