#pragma once

#include "merge/RouteMerge.h"

#include "world/MiniMapWorld.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

class DlgDeleteLayer;
class LayerDialogServices;
class WorldEditor;

// The two worlds of a merge as the dialog sees them: ground section cells,
// layer tables and items, the trackside checks of a planned layer merge, and
// the warnings it may need.
class MergeRouteServices
{
public:
    using Cell = std::pair<int16_t, int16_t>;
    using Confirm = std::function<void()>;
    virtual ~MergeRouteServices() = default;
    virtual std::vector<Cell> GetSourceSections() const = 0;
    virtual std::vector<Cell> GetDestinationSections() const = 0;
    // The world's track as the merge maps draw it: each stretch's curve from
    // its reference cell. None: the maps show the ground alone.
    virtual std::vector<MiniMapStretch> GetTrack(bool /*source*/) const { return {}; }
    virtual LayerTable& GetDestinationLayers() = 0;
    virtual LayerTable& GetSourceLayers() = 0;
    virtual MergeWorldItems& GetDestinationItems() = 0;
    virtual MergeWorldItems& GetSourceItems() = 0;
    // Objects on track that would end below their stretch's layer (merging
    // down): the offending stretch's merge layer id, or -1.
    virtual int32_t CheckObjectOrder(const MergeLayerPlan::NewIds& ids) const = 0;
    // Track that would carry objects ending below it (merging up).
    virtual bool CheckTrackOrder(const MergeLayerPlan::NewIds& ids) const = 0;
    // A warning with only a confirm button, or with confirm and cancel (then
    // confirm runs the callback; a ticked don't-show-again runs it at once).
    virtual void ShowWarning(const std::string& text, const std::string& warningId, Confirm confirm) = 0;
    // The source's ground goes to the destination at the offset; the editor refreshes.
    virtual void CopyGround(int16_t offsetX, int16_t offsetY) = 0;
    virtual void OnMerged() = 0;
    virtual std::string Localise(const std::string& key) const = 0;
    virtual void CloseWindow() = 0;
    // What the layers of the source (or the destination) world hold, for the
    // delete question; its changing calls are never made. None: no question.
    virtual LayerDialogServices* GetLayerContents(bool /*source*/) { return nullptr; }
};

// Places another route beside the open one and plans how its layers join:
// the source is moved in whole cells and may not land a ground section on
// one of the destination's; layers may be renamed, deleted or merged into
// others. The worlds change only on confirm, when the merge runs.
class DlgMergeRoute
{
public:
    DlgMergeRoute(MergeRouteServices& services);
    ~DlgMergeRoute();

    void OnChildEvent(const std::string& id, int32_t code);
    void RenderFrame();
    // The layer lists' edits.
    void Select(uint8_t id) { m_selected = id; }
    bool Rename(uint8_t id, const std::string& name);
    bool DeleteSelected();
    // The delete question for the selected layer, over the world it belongs
    // to (a source layer by its own id, merge id - 64), owned by the dialog;
    // null when none is selected or the worlds give no contents. Its answer:
    // "DELT" deletes the layer from the plan, "MRGE" is the merge-into
    // prompt's to start (GetDeleteAnswer), "CNCL" nothing. A second question
    // replaces the first.
    DlgDeleteLayer* AskDeleteSelected();
    DlgDeleteLayer* GetDeleteQuestion() const { return m_deleteQuestion.get(); }
    // The last question's answer ("DELT", "MRGE", "CNCL"; empty before one).
    const std::string& GetDeleteAnswer() const { return m_deleteAnswer; }
    // The merge prompt's entries: every layer but the one that moves.
    std::vector<MergeLayerPlan::Entry> MergeTargets() const;
    void MergeSelectedInto(uint8_t target);

    int16_t GetOffsetX() const { return m_offsetX; }
    int16_t GetOffsetY() const { return m_offsetY; }
    bool IsOverlapping() const { return m_overlap; }
    bool AreListsValid() const { return m_listError.empty(); }
    const std::string& GetListError() const { return m_listError; }
    bool IsMergeAllowed() const { return !m_overlap && AreListsValid(); }
    int32_t GetLeftOverlay() const { return m_leftOverlay; }
    bool IsTerrainTabOn() const { return m_overlap; }
    bool IsLayerTabOn() const { return !AreListsValid(); }
    bool IsLayerPageShown() const { return m_layerPage; }
    const std::set<MergeRouteServices::Cell>& GetRedCells() const { return m_red; }
    const MergeLayerPlan& GetPlan() const { return m_plan; }
    bool IsClosed() const { return m_closed; }
    bool HasMerged() const { return m_merged; }
    // The two worlds (for their maps).
    MergeRouteServices& GetServices() const { return m_services; }

private:
    void CheckLists();
    void CheckOverlap();
    void ApplyMerge(uint8_t from, uint8_t into);
    void Close();

    MergeRouteServices& m_services;
    MergeLayerPlan m_plan;
    int16_t m_offsetX = 0, m_offsetY = 0;
    bool m_overlap = false;
    std::set<MergeRouteServices::Cell> m_red;
    std::string m_listError;
    int32_t m_leftOverlay = 6;
    bool m_layerPage = false;
    int32_t m_selected = -1;
    bool m_closed = false, m_merged = false;
    std::unique_ptr<DlgDeleteLayer> m_deleteQuestion;
    std::string m_deleteAnswer;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
